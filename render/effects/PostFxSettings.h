#pragma once

namespace kst
{

/** The post-effect amounts of one frame, built by the frame compositor from the fx_ parameters
    and the modulation output, and read by the software post effects and the OpenGL path.
    A plain value record: built and read on the thread that draws the frame.
*/
struct PostFxSettings
{
    float bloom = 0.0f;         // fx_bloom + modulation, 0..1
    float glitch = 0.0f;        // fx_glitch + modulation, 0..1
    float chromatic = 0.0f;     // fx_chromatic + modulation, 0..1
    float crt = 0.0f;           // fx_crt_scanlines
    int kaleidoscope = 1;       // fx_kaleidoscope, truncated; 1 = no spokes
    int mirrorMode = 0;         // fx_mirror_mode: 0 off, 1 horizontal, 2 vertical, 3 quad
    float pixelate = 0.0f;      // fx_pixelate
    float feedbackTrail = 0.0f; // fx_feedback_trail (used by the trail step, not the post effects)
    float vignette = 0.0f;      // fx_vignette
};

} // namespace kst
