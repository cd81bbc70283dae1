#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** The text and logo settings of one frame. The compositor builds a new record for every frame
    from the parameters (after the timeline's automation was applied) and passes copies with the
    lyric text, text opacity and logo opacity of each lyric or logo track it draws. A new record
    holds the parameter defaults.
*/
struct OverlaySettings
{
    bool enabled = true;         // overlay_enabled > 0.5
    juce::String lyricText;      // the lyric text of the track being drawn
    float textScale = 1.0f;      // overlay_text_scale, 0.3..3
    float textBounce = 0.4f;     // overlay_text_bounce, 0..1
    float textPosY = 0.86f;      // overlay_text_pos_y, 0.08..0.92 (clamped again for drawing)
    float textOpacity = 1.0f;    // the text layer's alpha
    int textStyle = 0;           // overlay_text_style, 0..4 (see OverlayRenderer::TextStyle)
    float logoScale = 1.0f;      // overlay_logo_scale, 0.1..2.5
    float logoOpacity = 0.85f;   // the logo layer's alpha
    int logoFxMode = 2;          // overlay_logo_fx_mode, 0..5 (see OverlayRenderer::LogoFx)
    float logoFxAmount = 0.65f;  // overlay_logo_fx_amount, 0..1
    float logoPosX = 0.86f;      // overlay_logo_pos_x: centre, fraction of the width
    float logoPosY = 0.16f;      // overlay_logo_pos_y: centre, fraction of the height
    float logoRotation = 0.0f;   // overlay_logo_rotation, degrees
    bool showEmblem = false;     // overlay_show_emblem > 0.5
};

} // namespace kst
