// The logo layer: the user's logo (or the emblem) placed by position, scale and rotation, with one
// of six audio-reactive effects drawn around or under it.

#include "render/overlays/OverlayColour.h"
#include "render/overlays/OverlayRenderer.h"

namespace kst
{

namespace
{
    using overlay::alpha;

    constexpr float logoHeightOfFrame = 0.18f; // logo height at scale 1, fraction of the shorter side
    constexpr float weakAmount = 0.02f;        // at or below, the halo, echo, glitch and spin are off
    constexpr int numHaloRays = 48;

    // Fits the image inside r with its proportions kept, at the context's current opacity, so
    // callers set the opacity first.
    void drawCentred (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> r)
    {
        g.drawImage (image, r, juce::RectanglePlacement::centred);
    }

    juce::Rectangle<float> centredRect (float cx, float cy, float w, float h)
    {
        return { cx - w / 2.0f, cy - h / 2.0f, w, h };
    }
}

// The effect switch either changes the centre and size, from which the logo's rectangle is built
// afterwards, or paints something that the logo then covers. Spin is a transform instead and is
// applied after the switch, to the logo alone.
void OverlayRenderer::drawLogo (juce::Graphics& g, juce::Rectangle<float> area, const OverlaySettings& s,
                                const AudioAnalysisFrame& a, const ColourPalette& palette, double time) const
{
    if (! s.enabled)
        return;

    // With no user logo and the emblem off this binds the invalid user logo, and the validity
    // check below ends the call.
    const auto& image = userLogo.isValid() ? userLogo : (s.showEmblem ? emblem : userLogo);

    if (! image.isValid() || s.logoOpacity <= 0.01f)
        return;

    const auto opacity = juce::jlimit (0.0f, 1.0f, s.logoOpacity);
    const auto c = juce::jlimit (0.0f, 1.0f, s.logoFxAmount);
    const auto weak = c <= weakAmount;
    const auto t = (float) time;
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    // On a 1920 x 1080 area at scale 1 the height is 1080 * 0.18 = 194.4, and a 400 x 200 image
    // becomes 388.8 wide.
    const auto lh = juce::jmin (w, h) * logoHeightOfFrame * s.logoScale;
    const auto lw = (float) image.getWidth() / (float) juce::jmax (image.getHeight(), 1) * lh;
    // Only the resting centre is held within 5 to 95 % of the area; the sway is added later and
    // may go past that.
    auto cx = w * juce::jlimit (0.05f, 0.95f, s.logoPosX) + area.getX();
    auto cy = h * juce::jlimit (0.05f, 0.95f, s.logoPosY) + area.getY();
    auto width = lw;
    auto height = lh;

    // The effect passes change the opacity before the logo's own state is saved; the whole
    // drawing is kept in a saved state so that none of it reaches the caller's next image.
    juce::Graphics::ScopedSaveState callerState (g);

    switch (s.logoFxMode)
    {
        case PulseKickZoom:
        {
            // Bass 0.5 and a full beat at amount 1 give 0.175 + 0.55 + 1 = 1.725 times the size.
            const auto k = (a.bass * 0.35f + a.beatPulse * 0.55f) * c + 1.0f;
            width = lw * k;
            height = lh * k;

            if (a.beatPulse > 0.05f && c > 0.05f)
            {
                g.setColour (alpha (palette.accent, a.beatPulse * c * 0.75f));
                // The ring widens as the beat dies away: at amount 1 its radius is 0.6 of the
                // longer side on a full pulse and 1.41 of it at pulse 0.1, while its alpha falls
                // with the pulse.
                const auto r = ((1.0f - a.beatPulse) * 0.9f * c + 0.6f) * juce::jmax (width, height);
                g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 3.0f);
            }
            break;
        }

        case PendulumFloatSway:
            // The vertical part runs at twice the horizontal rate, so the logo swings to and fro
            // along one arc, lowest in the middle and highest at both ends. At amount 1 without
            // bass or sub it moves 28 sideways and 14 up or down.
            cx += std::sin (2.2f * t) * 28.0f * c * (a.bass * 0.5f + 1.0f);
            cy += std::cos (4.4f * t) * 14.0f * c * (a.sub * 0.5f + 1.0f);
            break;

        case NeonHaloBassAura:
        {
            // Leaves only the switch: the logo itself is still drawn below.
            if (weak)
                break;

            const auto R = juce::jmax (width, height);
            const auto glowRadius = (a.bass * 0.25f * c + 0.58f) * R;
            const auto j = 1.35f * glowRadius;

            juce::ColourGradient aura (alpha (palette.primary, c * 0.65f * opacity), cx, cy,
                                       juce::Colours::transparentBlack, cx + j, cy + j, true);
            aura.addColour (0.5, alpha (palette.secondary, c * 0.35f * opacity));
            g.setGradientFill (aura);
            g.fillEllipse (cx - j, cy - j, 2.7f * glowRadius, 2.7f * glowRadius);

            // Just over half the longer side, so the rays start outside the unrotated logo's
            // nearest edges.
            const auto inner = 0.52f * R;
            for (int i = 0; i < numHaloRays; ++i)
            {
                const auto angle = (float) i * juce::MathConstants<float>::twoPi / (float) numHaloRays + 0.3f * t;
                // The rays read every second bin, 0 to 94, so the spectrum must hold at least 95
                // values.
                const auto outer = a.spectrum[2 * i] * height * 0.55f * c + inner;
                g.setColour (alpha (palette.primary.interpolatedWith (palette.accent, (float) i / (float) numHaloRays),
                                    opacity * 0.9f));
                g.drawLine (cx + inner * std::cos (angle), cy + inner * std::sin (angle),
                            cx + outer * std::cos (angle), cy + outer * std::sin (angle), 2.2f);
            }
            break;
        }

        case RadialBeatEchoStamp:
        {
            if (weak)
                break;

            // The largest and faintest stamp goes first, so the nearer ones lie over it. With bass
            // 0.5 at full amount and opacity, n = 3 gives 1.87 times the size at 0.06, and n = 1
            // gives 1.29 times at 0.18.
            for (int n = 3; n >= 1; --n)
            {
                g.setOpacity (0.18f / (float) n * opacity * c);
                const auto k = (a.bass * 0.22f + 0.18f) * (float) n * c + 1.0f;
                drawCentred (g, image, centredRect (cx, cy, k * width, k * height));
            }
            break;
        }

        case BeatGlitchRgbSplit:
        {
            if (weak)
                break;

            g.setOpacity (opacity * 0.45f * c);
            const auto d = (a.beatPulse * 18.0f + 4.0f + a.highMid * 8.0f) * c;
            drawCentred (g, image, centredRect (cx - d, cy, width, height));
            drawCentred (g, image, centredRect (cx + d, cy, width, height));
            break;
        }

        default:
            break;
    }

    const auto logoRect = centredRect (cx, cy, width, height);
    const auto angle = juce::degreesToRadians (s.logoRotation);

    juce::Graphics::ScopedSaveState logoState (g);

    // A weak spin takes the other branch, so the user's rotation still applies.
    if (s.logoFxMode == SpinGyroTilt && ! weak)
    {
        // Stays between 0.35 and 1: the absolute value prevents mirroring, and the offset keeps
        // the logo from collapsing to a line.
        const auto sx = std::abs (std::cos (1.8f * c * t)) * 0.65f + 0.35f;
        const auto sy = a.bass * 0.2f * c + 1.0f;
        const auto tilt = std::sin (a.beatPulse * 0.35f * c + 1.4f * c * t) * 0.45f * c + angle;
        // Scaling comes before rotation so that the squeeze follows the logo's own axes; the tilt
        // already includes the user's angle.
        g.addTransform (juce::AffineTransform::translation (-cx, -cy).scaled (sx, sy).rotated (tilt).translated (cx, cy));
    }
    else if (std::abs (angle) > 0.001f)
    {
        g.addTransform (juce::AffineTransform::rotation (angle, cx, cy));
    }

    // Set again because the effect passes may have left a fainter opacity behind.
    g.setOpacity (opacity);
    drawCentred (g, image, logoRect);
    g.setOpacity (1.0f);
}

} // namespace kst
