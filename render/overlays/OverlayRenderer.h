#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/analysis/AudioAnalysisFrame.h"
#include "engine/parameters/ColourPalette.h"
#include "render/overlays/OverlaySettings.h"

namespace kst
{

/** Draws the text and logo layers of the picture: the title or lyric line in one of five styles
    with a beat and bass bounce, and the user's logo (or the built-in emblem) with one of six
    audio-reactive effects. Each canvas owns one.

    Threads: loadLogo and the direct writes of titleText and userLogo run on the message thread
    (asset synchronisation, file drops, the editor's chooser); drawText and drawLogo run on the
    canvas's painting thread, which is the message thread or the GL render thread under the
    message-manager lock, so the two never overlap. Drawing changes nothing.
*/
class OverlayRenderer
{
public:
    /** The choice list of overlay_text_style; any other value draws NeonGlowShadow. */
    enum TextStyle
    {
        NeonGlowShadow = 0,
        BoldDropShadow,
        GlitchRgbSplit,
        LowerThirdPillBox,
        KaraokeBeatPulse
    };

    /** The choice list of overlay_logo_fx_mode. */
    enum LogoFx
    {
        PulseKickZoom = 0,
        SpinGyroTilt,
        NeonHaloBassAura,
        BeatGlitchRgbSplit,
        PendulumFloatSway,
        RadialBeatEchoStamp
    };

    static constexpr int emblemSize = 256;

    /** No logo, no title, and the emblem built. */
    OverlayRenderer();

    /** Reads an image file through the framework's image readers. False when the file does not
        exist as a file or does not decode; the previous logo then stays. */
    bool loadLogo (const juce::File& file);

    /** The title or lyric line across `area` (the compositor passes the whole frame). */
    void drawText (juce::Graphics&, juce::Rectangle<float> area, const OverlaySettings&,
                   const AudioAnalysisFrame&, const ColourPalette&) const;

    /** The logo, or the emblem when showEmblem is set and no logo is loaded, with its effect. */
    void drawLogo (juce::Graphics&, juce::Rectangle<float> area, const OverlaySettings&,
                   const AudioAnalysisFrame&, const ColourPalette&, double time) const;

    /** The loaded logo; null when none. The editor clears it by assigning a null image. */
    juce::Image userLogo;

    /** The built-in emblem, 256 x 256 ARGB; never changes. */
    juce::Image emblem;

    /** The title; when not empty it replaces the lyric line of every lyric track that shows text. */
    juce::String titleText;

private:
    void buildEmblem();

    JUCE_DECLARE_NON_COPYABLE (OverlayRenderer)
};

} // namespace kst
