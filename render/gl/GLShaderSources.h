#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** The GLSL texts of the OpenGL pipeline. Every program is "#version 150 core" and shares the
    quad vertex shader, which passes aUV on as vUV.

    The uniforms each program reads:
      - scene (builtInSceneShaderSource): uAudioFFTTexture, uResolution, uTime, uSub, uBass, uMid,
        uHigh, uBeat, uCamYaw, uCamPitch, uCamRoll, uCamDist, uSubMode (0..7: 1 metaballs,
        2 lattice, others the tunnel), uPrimaryColor, uSecondaryColor, uAccentColor;
      - feedback and blur: uCurrentTex, uHistoryTex, uTexelStep, uFeedbackDecay, uBloomWeight;
      - post effects: uSceneTex, uAudioFFTTexture, uResolution, uTime, uBloom, uGlitch,
        uChromatic, uCRT, uKaleidoscope, uMirrorMode, uPixelate, uVignette.
    Constant texts: any thread.
*/
extern const char* const builtInSceneShaderSource;

juce::String getQuadVertexShaderSource();
juce::String getFeedbackBlurShaderSource();
juce::String getPostFxShaderSource();

} // namespace kst
