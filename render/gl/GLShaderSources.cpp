/*
 * Supplies the GLSL for a ray-marched scene, for a pass that combines an image with its history
 * and a blur, and for a final pass that bends coordinates and grades colour. The texts are raw
 * strings, so a mistake inside one passes the C++ build and shows up when the driver compiles or
 * links the program. The fragment texts take vUV from the vertex text, so its name and type must
 * agree in all of them. Uniform names are likewise a contract with the code that sets them:
 * renaming one here needs the same change there.
 */
#include "render/gl/GLShaderSources.h"

namespace kst
{

// main() marches one ray per pixel through sceneDistance() for at most 48 steps, ending early
// within 0.002 of a surface or once past 20 units. A step covers 0.75 of the reported distance,
// because the twist, the repetition and the smooth blend make that value inexact and a full step
// could jump through thin shapes. No surface lighting is computed: brightness comes from glow,
// which gains 0.016 / (0.02 + |d|) per step, so 0.8 on a surface but about 0.016 at distance 1.
// The tunnel distance is positive inside the bore, so a ray starting on the axis begins in free
// space.
const char* const builtInSceneShaderSource = R"GLSL(#version 150 core
in vec2 vUV;
out vec4 fragColor;

uniform sampler2D uAudioFFTTexture;
uniform vec2  uResolution;
uniform float uTime;
uniform float uSub;
uniform float uBass;
uniform float uMid;
uniform float uHigh;
uniform float uBeat;
uniform float uCamYaw;
uniform float uCamPitch;
uniform float uCamRoll;
uniform float uCamDist;
uniform int   uSubMode;
uniform vec3  uPrimaryColor;
uniform vec3  uSecondaryColor;
uniform vec3  uAccentColor;

// v rotated counter-clockwise by a radians
vec2 rot(vec2 v, float a)
{
    float c = cos(a);
    float s = sin(a);
    return vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

float fft(float f)  { return texture(uAudioFFTTexture, vec2(clamp(f, 0.0, 1.0), 0.25)).r; }
float wave(float x) { return texture(uAudioFFTTexture, vec2(clamp(x, 0.0, 1.0), 0.75)).r * 2.0 - 1.0; }

// polynomial smooth minimum: b is blended into a
float smoothMin(float a, float b, float k)
{
    float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return mix(b, a, h) - k * h * (1.0 - h);
}

float sceneDistance(vec3 p)
{
    float t = uTime;
    float v = fft(abs(sin(0.25 * p.z + 0.5 * t)));

    if (uSubMode == 1) // metaballs
    {
        float d1 = length(p - vec3(0.9 * sin(1.3 * t), 0.6 * cos(0.9 * t), 0.0)) - (0.52 + 0.25 * uBass + 0.2 * v);
        float d2 = length(p - vec3(-0.8 * cos(1.1 * t), 0.7 * sin(1.5 * t), 0.5 * sin(t))) - (0.45 + 0.25 * uSub);
        float d3 = length(p - vec3(0.0, 0.8 * sin(2.1 * t), 0.6 * cos(1.4 * t))) - (0.38 + 0.25 * uHigh);
        return smoothMin(smoothMin(d1, d2, 0.45), d3, 0.45);
    }

    if (uSubMode == 2) // lattice
    {
        vec3 q = mod(p + vec3(0.0, 0.0, t * (1.8 + uBass)), 1.6) - 0.8;
        vec3 b = abs(q) - vec3(0.32 + 0.18 * v);
        return min(max(b.x, b.y), min(max(b.y, b.z), max(b.x, b.z)));
    }

    // tunnel
    p.xy = rot(p.xy, 0.14 * p.z + 0.22 * t);
    vec3 q = mod(p + vec3(0.0, 0.0, t * (2.5 + 2.0 * uBass)), 2.0) - 1.0;
    float cylinder = -(length(p.xy) - (1.25 + 0.25 * sin(1.5 * p.z + 3.0 * t) + 0.3 * uSub + 0.25 * v));
    float rings = length(q.xy) - (0.18 + 0.15 * uHigh);
    return max(cylinder, -rings);
}

void main()
{
    vec2 uv = vUV * 2.0 - 1.0;
    uv.x *= uResolution.x / max(1.0, uResolution.y);
    uv = rot(uv, radians(uCamRoll));

    vec3 origin = vec3(0.0, 0.0, -uCamDist + 0.45 * uBeat);
    vec3 direction = normalize(vec3(uv, 1.4));
    direction.yz = rot(direction.yz, radians(0.35 * uCamPitch));
    direction.xz = rot(direction.xz, radians(0.35 * uCamYaw));

    float travelled = 0.0;
    float glow = 0.0;

    for (int i = 0; i < 48; ++i)
    {
        float d = sceneDistance(origin + direction * travelled);
        glow += 0.016 / (0.02 + abs(d));
        if (abs(d) < 0.002 || travelled > 20.0)
            break;
        travelled += 0.75 * d;
    }

    float waveLine = exp(-abs(uv.y - 0.35 * wave(vUV.x)) * 28.0) * (0.35 + 0.65 * uMid);
    vec3 colour = mix(uPrimaryColor, uSecondaryColor, clamp(0.08 * travelled, 0.0, 1.0)) * glow * 0.22
                + uAccentColor * (0.25 * uBeat + waveLine);
    fragColor = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
)GLSL";

// aPos goes out as clip coordinates with no matrix applied, so a quad has to span -1..1 on both
// axes to cover the viewport. Texture coordinates are interpolated unchanged, which lets the
// fragment programs treat vUV as a 0..1 position on the target.
juce::String getQuadVertexShaderSource()
{
    return R"GLSL(#version 150 core
in vec2 aPos;
in vec2 aUV;
out vec2 vUV;

void main()
{
    vUV = aUV;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)GLSL";
}

// One run blurs along one axis, the direction of uTexelStep. The weights add up to 1 (0.227027 + 2
// x 0.316216 + 2 x 0.070270), so a flat area keeps its brightness before uBloomWeight scales it.
// The fractional offsets need linear filtering on uCurrentTex; with nearest filtering each tap
// would return a single texel and the weights would no longer fit.
juce::String getFeedbackBlurShaderSource()
{
    // The brighter of the current pixel and the decayed history wins, rather than their sum, and
    // the blur is added on top. History is read at 0.992 of the distance from the centre: the edge
    // at 1.0 samples 0.996.
    return R"GLSL(#version 150 core
in vec2 vUV;
out vec4 fragColor;

uniform sampler2D uCurrentTex;
uniform sampler2D uHistoryTex;
uniform vec2  uTexelStep;
uniform float uFeedbackDecay;
uniform float uBloomWeight;

vec3 tap(vec2 offset) { return texture(uCurrentTex, clamp(vUV + offset, 0.0, 1.0)).rgb; }

void main()
{
    // 5-tap separable Gaussian along uTexelStep (linear sampling between texel pairs)
    vec3 current = texture(uCurrentTex, vUV).rgb;
    vec3 blur = current * 0.227027
              + (tap(uTexelStep * 1.3846) + tap(-uTexelStep * 1.3846)) * 0.316216
              + (tap(uTexelStep * 3.2307) + tap(-uTexelStep * 3.2307)) * 0.070270;

    // the previous frame, zoomed in slightly so that trails drift outwards
    vec2 historyUV = clamp((vUV - 0.5) * 0.992 + 0.5, 0.0, 1.0);
    vec3 history = texture(uHistoryTex, historyUV).rgb * uFeedbackDecay;

    fragColor = vec4(clamp(max(current, history) + blur * uBloomWeight * 0.55, 0.0, 1.0), 1.0);
}
)GLSL";
}

// Pixelation, mirror, kaleidoscope and glitch each rewrite uv in turn, so their order shapes the
// picture; the scene is sampled only afterwards. With uKaleidoscope at 6 a segment is 60 degrees
// and angles fold into 0..30, while 0 or 1 skips the block and so avoids a division by zero. The
// vignette measures vUV instead of uv, which keeps it centred on the screen whatever the other
// effects do; at full strength a corner keeps about 0.11 of its brightness.
juce::String getPostFxShaderSource()
{
    return R"GLSL(#version 150 core
in vec2 vUV;
out vec4 fragColor;

uniform sampler2D uSceneTex;
uniform sampler2D uAudioFFTTexture; // bound for shaders that want it; unused here
uniform vec2  uResolution;
uniform float uTime;
uniform float uBloom;               // set with the others; the blur passes carry the bloom
uniform float uGlitch;
uniform float uChromatic;
uniform float uCRT;
uniform int   uKaleidoscope;
uniform int   uMirrorMode;
uniform float uPixelate;
uniform float uVignette;

void main()
{
    vec2 uv = vUV;

    if (uPixelate > 0.01)
    {
        float cells = mix(256.0, 24.0, uPixelate);
        uv = floor(uv * cells) / cells;
    }

    if (uMirrorMode == 1 || uMirrorMode == 3)
        uv.x = 0.5 - abs(uv.x - 0.5);
    if (uMirrorMode == 2 || uMirrorMode == 3)
        uv.y = 0.5 - abs(uv.y - 0.5);

    if (uKaleidoscope > 1)
    {
        vec2 p = uv - 0.5;
        float r = length(p);
        float a = atan(p.y, p.x);
        float seg = 6.2831853 / float(uKaleidoscope);
        a = abs(mod(a, seg) - seg / 2.0);
        uv = r * vec2(cos(a), sin(a)) + 0.5;
    }

    if (uGlitch > 0.02)
    {
        float band = floor(uv.y * 24.0);
        float n = fract(sin(band * 127.1 + floor(uTime * 18.0) * 311.7) * 43758.5453);
        if (n < 0.45 * uGlitch)
            uv.x = fract(uv.x + (n - 0.25) * 0.35 * uGlitch);
    }

    vec2 shift = (uv - 0.5) * 0.028 * uChromatic;
    vec3 colour = vec3(texture(uSceneTex, clamp(uv + shift, 0.0, 1.0)).r,
                       texture(uSceneTex, clamp(uv, 0.0, 1.0)).g,
                       texture(uSceneTex, clamp(uv - shift, 0.0, 1.0)).b);

    if (uCRT > 0.01)
        colour *= mix(1.0, 0.62 + 0.38 * (0.5 + 0.5 * sin(uv.y * uResolution.y * 3.14159)), uCRT);

    // falls from 1 at the centre to 0 towards the corners; written with rising edges, because
    // smoothstep with edge0 > edge1 is undefined in GLSL
    float vignette = 1.0 - smoothstep(0.32, 1.18, length(vUV - 0.5) * 1.414);
    colour *= mix(1.0, vignette, uVignette);

    fragColor = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
)GLSL";
}

} // namespace kst
