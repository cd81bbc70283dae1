/*
 * Checks the software drawing of the motion trail, the post effects and the snap filters by
 * comparing pixels of small in-memory images. Helpers make a known source image, run a drawing
 * function on a fresh copy, and predict the result with a plain alpha blend. Expected positions
 * and alphas are worked out by hand for a 64 x 36 image, so changing an effect's geometry or
 * strength means redoing those numbers. Touched pixels are compared with a tolerance, while pixels
 * an effect must not reach are compared exactly. The trail image stands for the previous frame and
 * is passed in where an effect needs one. The last test runs the drawing functions over empty,
 * tiny, negative and huge areas.
 */
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "engine/timeline/TimelineRecords.h"
#include "render/effects/SnapFilters.h"
#include "render/effects/SoftwareEffects.h"

#include <cmath>
#include <functional>
#include <vector>

using kst::AudioAnalysisFrame;
using kst::PostFxSettings;

namespace
{
// Many tests name pixels directly, such as the centre (32, 18), so a change of size breaks their
// positions as well as their distances.
constexpr int imageW = 64, imageH = 36;
const juce::Rectangle<float> wholeArea { 0.0f, 0.0f, (float) imageW, (float) imageH };

/** A 64 x 36 opaque image where every pixel differs: red grows along x, green along y. */
juce::Image makePattern()
{
    juce::Image image (juce::Image::ARGB, imageW, imageH, true);
    // The largest values are 40 + 3 x 63 = 229 and 30 + 5 x 35 = 205, so no channel overflows its
    // 8 bits. Nothing is fully black or white either, so a black or white overlay changes each
    // pixel it reaches noticeably.
    for (int y = 0; y < imageH; ++y)
        for (int x = 0; x < imageW; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (40 + 3 * x), (juce::uint8) (30 + 5 * y), (juce::uint8) 128));
    return image;
}

/** An opaque image, left half red and right half blue. */
juce::Image makeHalves (int w = imageW, int h = imageH)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::red);
    g.setColour (juce::Colours::blue);
    // The width is w - w / 2 so that an odd width is filled to its edge: for 65 the blue starts at
    // 32 and is 33 wide. At width 1 it covers the whole image.
    g.fillRect (w / 2, 0, w - w / 2, h);
    return image;
}

juce::Image copyOf (const juce::Image& image)
{
    // A juce::Image is a handle to shared pixels, so plain assignment would let the drawing change
    // the source as well. createCopy makes separate pixels.
    return image.createCopy();
}

/** Source colour `over` at alpha a blended onto opaque `under`, channel by channel. */
juce::Colour blend (juce::Colour under, juce::Colour over, float a)
{
    // The channels are promoted to int, so o - u may be negative. For example 124 under black at
    // 0.35 gives 124 - 43.4, rounded to 81.
    auto mix = [a] (juce::uint8 u, juce::uint8 o) { return (juce::uint8) juce::roundToInt (u + (o - u) * a); };
    return juce::Colour (mix (under.getRed(), over.getRed()), mix (under.getGreen(), over.getGreen()),
                         mix (under.getBlue(), over.getBlue()));
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // The result is the largest difference of the three colour channels; alpha is not compared.
    // The default tolerance of 2 leaves room for the renderer rounding its 8-bit blends
    // differently from blend.
    const auto d = juce::jmax (std::abs (actual.getRed() - expected.getRed()),
                               std::abs (actual.getGreen() - expected.getGreen()),
                               std::abs (actual.getBlue() - expected.getBlue()));
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

// Exact comparison including alpha, with images of different size counting as different. Tests use
// it both to prove that nothing was drawn and to prove that two runs match.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

kst::ColourPalette makePalette()
{
    return { "test", juce::Colour (0xFFFF2080), juce::Colour (0xFF20FF80), juce::Colour (0xFF2080FF), juce::Colour (0xFF101018) };
}

/** Runs `draw` on a copy of `source` and returns the result. */
juce::Image drawnOver (const juce::Image& source, const std::function<void (juce::Image&)>& draw)
{
    // Each run starts from the untouched source, so effects never accumulate between calls and two
    // results can be compared directly.
    auto image = copyOf (source);
    draw (image);
    return image;
}

// By default there is no trail, a default analysis frame and a fixed time of 1 s, so a test passes
// just the inputs its effect reacts to.
juce::Image postFx (const juce::Image& source, const PostFxSettings& fx, const juce::Image& trail = {},
                    const AudioAnalysisFrame& analysis = {}, double time = 1.0)
{
    return drawnOver (source, [&] (juce::Image& frame)
                      { kst::drawSoftwarePostFx (trail, frame, wholeArea, fx, analysis, makePalette(), time); });
}

// The filter type is a plain int so that a test can also pass numbers that are not in the list,
// such as -1.
juce::Image clipFx (const juce::Image& source, int type, float intensity, const juce::Image& trail = {},
                    const AudioAnalysisFrame& analysis = {}, double time = 1.0)
{
    return drawnOver (source, [&] (juce::Image& frame)
                      { kst::drawClipFx (trail, frame, wholeArea, type, intensity, analysis, makePalette(), time); });
}

// Valid types run from 0 to 11. This must grow with the filter list: the intensity test expects
// the type equal to this count to draw nothing, and the area test loops up to it.
constexpr int numSnapFilters = 12;
} // namespace

// ---------------------------------------------------------------------------------------------
// Motion trail

TEST (MotionTrail, TrailIsHalfTheFrameAtLeast64AndReusedWhileTheSizeHolds)
{
    struct Row { int frameW, frameH, trailW, trailH; };
    // Width and height are halved and raised to 64 separately, so the proportions may change: 100
    // x 60 would be 50 x 30 and becomes 64 x 64, while 128 x 300 gives 64 x 150.
    for (const auto& row : std::vector<Row> { { 100, 60, 64, 64 }, { 1920, 1080, 960, 540 },
                                               { 128, 300, 64, 150 }, { 130, 1, 65, 64 }, { 1, 1, 64, 64 } })
    {
        SCOPED_TRACE (juce::String (row.frameW) + "x" + juce::String (row.frameH));
        juce::Image trail;
        const auto frame = makeHalves (row.frameW, row.frameH);
        kst::updateTrailImage (trail, frame);
        ASSERT_TRUE (trail.isValid());
        EXPECT_EQ (trail.getWidth(), row.trailW);
        EXPECT_EQ (trail.getHeight(), row.trailH);
        EXPECT_EQ (trail.getFormat(), juce::Image::ARGB);
    }

    juce::Image trail;
    kst::updateTrailImage (trail, makeHalves (200, 200));
    // The address of the pixel data identifies the storage. If it is unchanged after a second
    // update, no new image was made for a frame of the same size.
    const auto* firstPixels = trail.getPixelData();
    kst::updateTrailImage (trail, makeHalves (200, 200));
    EXPECT_EQ (trail.getPixelData(), firstPixels) << "same size: the trail image is reused";
    // A frame 300 wide needs a trail of 150 instead of 100, so the old image cannot be kept.
    kst::updateTrailImage (trail, makeHalves (300, 200));
    EXPECT_EQ (trail.getWidth(), 150);

    juce::Image untouched;
    kst::updateTrailImage (untouched, juce::Image());
    EXPECT_FALSE (untouched.isValid()) << "an invalid frame leaves the trail alone";
}

TEST (MotionTrail, TrailIsACopyOfTheFrameNotLayeredOverTheLastOne)
{
    juce::Image trail;
    // The 200 x 100 frame gives a trail of 100 x 64, with red meeting blue at x = 50. The sample
    // columns 10 and 90 lie well away from the smoothing at that edge.
    kst::updateTrailImage (trail, makeHalves (200, 100));
    EXPECT_TRUE (near (trail.getPixelAt (10, 20), juce::Colours::red));
    EXPECT_TRUE (near (trail.getPixelAt (90, 20), juce::Colours::blue));

    // If the frame were drawn over the old trail, a transparent one would leave the red visible.
    // Alpha 0 shows that the old contents are replaced.
    juce::Image seeThrough (juce::Image::ARGB, 200, 100, true); // fully transparent frame
    kst::updateTrailImage (trail, seeThrough);
    EXPECT_EQ (trail.getPixelAt (10, 20).getAlpha(), 0);
}

TEST (MotionTrail, DrawTrailOpacityFollowsTheAmount)
{
    juce::Image white (juce::Image::ARGB, 64, 64, true);
    white.clear (white.getBounds(), juce::Colours::white);
    // White over black makes the grey level a direct reading of the opacity: an amount of 0.5
    // gives 0.39, which is a level of about 99.
    juce::Image black (juce::Image::ARGB, imageW, imageH, true);
    black.clear (black.getBounds(), juce::Colours::black);

    struct Row { float amount, opacity; };
    // An amount of 0.02 still counts as off, and amounts are capped at 0.94 before the 0.78
    // factor, so 0.95 and 3 give the same opacity of about 0.733.
    for (const auto& row : std::vector<Row> { { 0.0f, 0.0f }, { 0.02f, 0.0f }, { 0.5f, 0.5f * 0.78f },
                                               { 0.95f, 0.94f * 0.78f }, { 3.0f, 0.94f * 0.78f } })
    {
        SCOPED_TRACE (row.amount);
        const auto out = drawnOver (black, [&] (juce::Image& frame) { kst::drawTrailImage (white, frame, wholeArea, row.amount); });
        EXPECT_TRUE (near (out.getPixelAt (32, 18), blend (juce::Colours::black, juce::Colours::white, row.opacity)));
        // The echo is 0.8 % larger on every side, so it still covers the corners.
        EXPECT_TRUE (near (out.getPixelAt (0, 0), blend (juce::Colours::black, juce::Colours::white, row.opacity), 3));
    }

    const auto out = drawnOver (black, [&] (juce::Image& frame) { kst::drawTrailImage ({}, frame, wholeArea, 0.9f); });
    EXPECT_TRUE (samePixels (out, black)) << "no trail, nothing drawn";
}

// ---------------------------------------------------------------------------------------------
// Software post effects

TEST (SoftwarePostFx, NewSettingsAndTheTrailAmountDrawNothing)
{
    const auto source = makePattern();
    PostFxSettings fx;
    fx.feedbackTrail = 0.9f;
    // These small amounts must still count as off. They fix the lowest point at which each effect
    // may begin to draw.
    fx.bloom = 0.02f;
    fx.chromatic = 0.02f;
    fx.crt = 0.02f;
    fx.pixelate = 0.04f;
    fx.vignette = 0.02f;
    EXPECT_TRUE (samePixels (postFx (source, fx), source));

    // Nothing else changes from the settings that drew nothing, so any difference comes from the
    // kaleidoscope.
    fx.kaleidoscope = 6;
    EXPECT_FALSE (samePixels (postFx (source, fx), source)) << "6 segments draw spokes";
}

TEST (SoftwarePostFx, KaleidoscopeDrawsTwoSpokesPerSegment)
{
    const auto source = makePattern();
    AudioAnalysisFrame analysis;
    // With full levels a spoke is about 17.3 px long and reaches past the sampling radius of 13
    // px. Lower levels would make shorter spokes, and the samples could miss them.
    for (auto& level : analysis.spectrum)
        level = 1.0f; // spokes of 0.48 x 36 px

    PostFxSettings fx;
    fx.kaleidoscope = 6;
    const auto out = postFx (source, fx, {}, analysis, 0.0); // at t = 0 spoke i points at i x 30 degrees

    auto pixelAt = [] (float degrees, float radius)
    {
        // Rounding down gives the pixel that contains the point: 0 degrees at radius 13 is (45,
        // 18), and 30 degrees is (43, 24).
        const auto a = juce::degreesToRadians (degrees);
        return juce::Point<int> ((int) std::floor (32.0f + radius * std::cos (a)), (int) std::floor (18.0f + radius * std::sin (a)));
    };
    // Six segments give 12 spokes, 30 degrees apart. A point halfway between two of them is 13 x
    // sin 15, or about 3.4 px, from either, which is too far for a thin line to touch.
    for (int i = 0; i < 12; ++i)
    {
        const auto on = pixelAt (30.0f * (float) i, 13.0f);
        const auto between = pixelAt (30.0f * (float) i + 15.0f, 13.0f);
        EXPECT_NE (out.getPixelAt (on.x, on.y), source.getPixelAt (on.x, on.y)) << "spoke " << i;
        EXPECT_EQ (out.getPixelAt (between.x, between.y), source.getPixelAt (between.x, between.y)) << "after spoke " << i;
    }

    // The segment count is bounded by the parameter's largest value, 12.
    fx.kaleidoscope = 12;
    const auto twelve = postFx (source, fx, {}, analysis, 0.0);
    // An oversized count must give the same picture as 12, which also keeps the number of spokes
    // drawn per frame bounded.
    fx.kaleidoscope = 100000;
    EXPECT_TRUE (samePixels (postFx (source, fx, {}, analysis, 0.0), twelve));
}

TEST (SoftwarePostFx, VignetteLeavesTheCentreAndDarkensTheCorner)
{
    const auto source = makePattern();
    PostFxSettings fx;
    fx.vignette = 1.0f;
    const auto out = postFx (source, fx);

    // Up to the stop at 0.55 of the radius (the distance to the corner) the gradient is clear.
    EXPECT_EQ (out.getPixelAt (32, 18), source.getPixelAt (32, 18));
    // The centre of this pixel is about 9.6 px from the middle, or 0.26 of the 36.7 px radius, so
    // it lies well inside the clear part.
    EXPECT_EQ (out.getPixelAt (40, 22), source.getPixelAt (40, 22));

    // Pixel (0, 0) lies at about 0.98 of the radius: alpha 0.85 x (0.98 - 0.55) / 0.45.
    const auto radius = std::hypot (32.0f, 18.0f);
    const auto proportion = std::hypot (31.5f, 17.5f) / radius;
    // Gives about 0.815, so the red of 40 falls to about 7. The wider tolerance of 4 allows for
    // the renderer's own steps along the gradient.
    const auto a = 0.85f * (proportion - 0.55f) / 0.45f;
    EXPECT_TRUE (near (out.getPixelAt (0, 0), blend (source.getPixelAt (0, 0), juce::Colours::black, a), 4));
}

TEST (SoftwarePostFx, PixelGridScanlinesAndChromaticOutlinesFallOnTheirPixels)
{
    const auto source = makePattern();
    auto at = [&source] (int x, int y) { return source.getPixelAt (x, y); };

    {
        PostFxSettings fx;
        fx.pixelate = 1.0f; // cell 28: lines at 0 and 28 (both directions) and 56
        const auto out = postFx (source, fx);
        // Row 10 is not a grid line, so this pixel is darkened once, by the vertical line: its red
        // goes from 124 to about 81.
        EXPECT_TRUE (near (out.getPixelAt (28, 10), blend (at (28, 10), juce::Colours::black, 0.35f)));
        EXPECT_TRUE (near (out.getPixelAt (56, 10), blend (at (56, 10), juce::Colours::black, 0.35f)));
        EXPECT_TRUE (near (out.getPixelAt (10, 28), blend (at (10, 28), juce::Colours::black, 0.35f)));
        // Columns 27 and 29 must be exactly unchanged, which shows that the line is one pixel wide
        // and sits on whole pixels. A line shifted by a fraction would darken a neighbour too.
        EXPECT_EQ (out.getPixelAt (27, 10), at (27, 10));
        EXPECT_EQ (out.getPixelAt (29, 10), at (29, 10));
        EXPECT_EQ (out.getPixelAt (10, 10), at (10, 10));
    }
    {
        PostFxSettings fx;
        fx.crt = 0.5f; // 1.5 px rows every 4 px at alpha 0.21
        const auto out = postFx (source, fx);
        // Rows 0 and 8 are fully covered. Row 1 is half covered by the 1.5 px height and is left
        // out, while rows 2 and 3 lie in the gap.
        EXPECT_TRUE (near (out.getPixelAt (5, 0), blend (at (5, 0), juce::Colours::black, 0.21f)));
        EXPECT_TRUE (near (out.getPixelAt (5, 8), blend (at (5, 8), juce::Colours::black, 0.21f)));
        EXPECT_EQ (out.getPixelAt (5, 2), at (5, 2));
        EXPECT_EQ (out.getPixelAt (5, 3), at (5, 3));
    }
    {
        PostFxSettings fx;
        fx.chromatic = 1.0f; // beat 0: d = 3; red outline from 3, cyan from 6, both 2 px
        const auto out = postFx (source, fx);
        // At half height a sample can meet just the upright edges of the outlines, so each colour
        // is seen alone: red on columns 3 and 4, cyan on 6 and 7. Column 20 lies inside both
        // rectangles and shows that they are not filled.
        EXPECT_TRUE (near (out.getPixelAt (3, 18), blend (at (3, 18), juce::Colour (0xFFFF0044), 0.24f)));
        EXPECT_TRUE (near (out.getPixelAt (6, 18), blend (at (6, 18), juce::Colour (0xFF00FFFF), 0.24f)));
        EXPECT_EQ (out.getPixelAt (1, 18), at (1, 18));
        EXPECT_EQ (out.getPixelAt (20, 18), at (20, 18));
    }
}

TEST (SoftwarePostFx, BloomLightsTheCentreButNotTheCorner)
{
    const auto source = makePattern();
    PostFxSettings fx;
    fx.bloom = 1.0f;
    const auto out = postFx (source, fx);
    // The glow reaches 0.48 x 73.4 = 35.2 px from the middle. The centre of the corner pixel is
    // about 36 px away, just outside, so it must stay exactly the same.
    EXPECT_NE (out.getPixelAt (32, 18), source.getPixelAt (32, 18));
    EXPECT_EQ (out.getPixelAt (0, 0), source.getPixelAt (0, 0)); // beyond 0.48 of the diagonal
}

TEST (SoftwarePostFx, MirrorModesCopyTheTrailIntoTheRightAndBottomHalves)
{
    const auto source = makePattern();
    // One flat colour makes the expected value independent of how the trail is scaled or flipped.
    // The test therefore covers which halves are drawn and how strongly, but not the orientation
    // of the copy.
    juce::Image green (juce::Image::ARGB, 64, 64, true);
    green.clear (green.getBounds(), juce::Colours::lime);

    struct Row { int mode; bool right, bottom; };
    // Mode 4 is not in the list and must draw nothing.
    for (const auto& row : std::vector<Row> { { 1, true, false }, { 2, false, true }, { 3, true, true }, { 4, false, false } })
    {
        SCOPED_TRACE (row.mode);
        PostFxSettings fx;
        fx.mirrorMode = row.mode;
        const auto out = postFx (source, fx, green);

        // Applies the 0.32 blend once per copy. In mode 3 the bottom right quarter gets both
        // copies, so 0.68 x 0.68, about 0.46, of the source is left there.
        auto expectAt = [&] (int x, int y, int copies)
        {
            auto expected = source.getPixelAt (x, y);
            for (int n = 0; n < copies; ++n)
                expected = blend (expected, juce::Colours::lime, 0.32f);
            EXPECT_TRUE (near (out.getPixelAt (x, y), expected, 3)) << x << "," << y;
        };
        expectAt (10, 5, 0);                                     // top left: never
        expectAt (50, 5, row.right ? 1 : 0);                     // top right
        expectAt (10, 30, row.bottom ? 1 : 0);                   // bottom left
        expectAt (50, 30, (row.right ? 1 : 0) + (row.bottom ? 1 : 0)); // bottom right: both copies
    }

    PostFxSettings fx;
    fx.mirrorMode = 3;
    EXPECT_TRUE (samePixels (postFx (source, fx), source)) << "no trail, no mirror";
}

TEST (SoftwarePostFx, GlitchBarsRepeatForTheSameFrameTimeAndChangeWithIt)
{
    const auto source = makePattern();
    AudioAnalysisFrame analysis;
    analysis.beatPulse = 1.0f;
    PostFxSettings fx;
    fx.glitch = 1.0f;

    // The bars depend on the whole part of 60 t: 2.0 gives 120, half a sixtieth later still gives
    // 120, and a full sixtieth later gives 121. Repeated painting of one moment therefore looks
    // the same.
    const auto a = postFx (source, fx, {}, analysis, 2.0);
    EXPECT_FALSE (samePixels (a, source));
    EXPECT_TRUE (samePixels (postFx (source, fx, {}, analysis, 2.0 + 0.5 / 60.0), a)) << "same integer part of 60 t";
    EXPECT_FALSE (samePixels (postFx (source, fx, {}, analysis, 2.0 + 1.0 / 60.0), a));

    fx.glitch = 0.1f; // g = 0.1 x 1.0 = 0.1 > 0.05 draws; with no beat g = 0.03 does not
    EXPECT_FALSE (samePixels (postFx (source, fx, {}, analysis, 2.0), source));
    EXPECT_TRUE (samePixels (postFx (source, fx, {}, AudioAnalysisFrame(), 2.0), source));
}

// ---------------------------------------------------------------------------------------------
// Snap filters

TEST (SnapFilters, TinyIntensityDrawsNothingAndIntensityAboveOneDrawsAsOne)
{
    const auto source = makePattern();
    juce::Image trail;
    // Some filters draw nothing without a trail or a beat. Both are supplied so that each known
    // type has what it needs to change the picture.
    kst::updateTrailImage (trail, makeHalves());
    AudioAnalysisFrame analysis;
    analysis.beatPulse = 1.0f;
    analysis.rms = 0.5f;

    // The loop goes one step past both ends of the list, to -1 and 12, so unknown types are
    // covered too.
    for (int type = -1; type <= numSnapFilters; ++type)
    {
        SCOPED_TRACE (type);
        EXPECT_TRUE (samePixels (clipFx (source, type, 0.001f, trail, analysis), source));
        EXPECT_TRUE (samePixels (clipFx (source, type, 0.0f, trail, analysis), source));
        EXPECT_TRUE (samePixels (clipFx (source, type, 2.0f, trail, analysis), clipFx (source, type, 1.0f, trail, analysis)));

        const bool known = type >= 0 && type < numSnapFilters;
        // Comparing two booleans tests both directions at once: a known type that draws nothing
        // fails, and so does an unknown type that draws something.
        EXPECT_EQ (! samePixels (clipFx (source, type, 1.0f, trail, analysis), source), known)
            << "known types draw at full intensity, others draw nothing";
    }
}

TEST (SnapFilters, WashesBlendTheirColourOverEveryPixel)
{
    const auto source = makePattern();
    AudioAnalysisFrame beat;
    beat.beatPulse = 1.0f;

    struct Row { kst::SnapFilterType type; float intensity; juce::Colour colour; float alpha; AudioAnalysisFrame analysis; double time; };
    // Alphas scale with the intensity, for example 0.85 x 0.5 = 0.425. InvertColors is expected as
    // a white wash, not as a true inversion: at (5, 5) the red goes from 55 to 225.
    const std::vector<Row> rows {
        { kst::SnapFilterType::InvertColors, 1.0f, juce::Colours::white, 0.85f, {}, 1.0 },
        { kst::SnapFilterType::InvertColors, 0.5f, juce::Colours::white, 0.425f, {}, 1.0 },
        { kst::SnapFilterType::NoirMonochrome, 1.0f, juce::Colour (0xFF18181B), 0.38f, {}, 1.0 },
        { kst::SnapFilterType::NoirMonochrome, 0.5f, juce::Colour (0xFF18181B), 0.19f, {}, 1.0 },
        { kst::SnapFilterType::BeatStrobeFlash, 1.0f, juce::Colours::white, 0.65f, beat, 1.0 },
        { kst::SnapFilterType::BeatStrobeFlash, 0.5f, juce::Colours::white, 0.325f, beat, 1.0 },
        // Hue 0 at t = 0 and t = 4 (one turn every 4 s), saturation 0.85, brightness 0.95.
        { kst::SnapFilterType::HueSpectrumShift, 1.0f, juce::Colour (0.0f, 0.85f, 0.95f, 1.0f), 0.28f, {}, 0.0 },
        { kst::SnapFilterType::HueSpectrumShift, 1.0f, juce::Colour (0.0f, 0.85f, 0.95f, 1.0f), 0.28f, {}, 4.0 },
        { kst::SnapFilterType::HueSpectrumShift, 1.0f, juce::Colour (0.5f, 0.85f, 0.95f, 1.0f), 0.28f, {}, 2.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ((int) row.type);
        SCOPED_TRACE (row.intensity);
        const auto out = clipFx (source, (int) row.type, row.intensity, {}, row.analysis, row.time);
        // The points keep away from the image border, where the Noir filter adds an outline that
        // the plain wash formula does not include.
        for (const auto& point : { juce::Point<int> { 5, 5 }, { 32, 18 }, { 60, 30 } })
        {
            const int x = point.x, y = point.y;
            EXPECT_TRUE (near (out.getPixelAt (x, y), blend (source.getPixelAt (x, y), row.colour, row.alpha))) << x << "," << y;
        }
    }

    // Noir's 1.5 px white outline sits over the wash on the border.
    const auto noir = clipFx (source, (int) kst::SnapFilterType::NoirMonochrome, 1.0f);
    // The two blends have to be applied in drawing order, wash first and outline second; the other
    // way round predicts a different colour.
    const auto washed = blend (source.getPixelAt (0, 18), juce::Colour (0xFF18181B), 0.38f);
    EXPECT_TRUE (near (noir.getPixelAt (0, 18), blend (washed, juce::Colours::white, 0.12f)));

    AudioAnalysisFrame weakBeat;
    // A beat of 0.15 is still too weak for the flash, even at full intensity.
    weakBeat.beatPulse = 0.15f;
    EXPECT_TRUE (samePixels (clipFx (source, (int) kst::SnapFilterType::BeatStrobeFlash, 1.0f, {}, weakBeat), source));
}

TEST (SnapFilters, LineFiltersAndVignetteFallOnTheirPixels)
{
    const auto source = makePattern();
    auto at = [&source] (int x, int y) { return source.getPixelAt (x, y); };
    const auto black = juce::Colours::black;

    // 8-Bit Pixelate, e = 1: cell 32, lines at 0 and 32 (and y 0, 32) at alpha 0.45.
    auto grid = clipFx (source, (int) kst::SnapFilterType::Pixelate8Bit, 1.0f);
    EXPECT_TRUE (near (grid.getPixelAt (32, 10), blend (at (32, 10), black, 0.45f)));
    EXPECT_TRUE (near (grid.getPixelAt (10, 32), blend (at (10, 32), black, 0.45f)));
    // Two lines cross here, so the darkening is applied twice: the red of 136 falls to 75 and then
    // to 41.
    EXPECT_TRUE (near (grid.getPixelAt (32, 32), blend (blend (at (32, 32), black, 0.45f), black, 0.45f)));
    EXPECT_EQ (grid.getPixelAt (31, 10), at (31, 10));
    EXPECT_EQ (grid.getPixelAt (33, 10), at (33, 10));

    // e = 0.5: cell 19, lines at alpha 0.225 at 0, 19, 38, 57.
    grid = clipFx (source, (int) kst::SnapFilterType::Pixelate8Bit, 0.5f);
    // Both the cell size and the alpha follow the intensity. Row 10 lies between the grid rows 0
    // and 19, so each sample is blended once.
    for (int x : { 0, 19, 38, 57 })
        EXPECT_TRUE (near (grid.getPixelAt (x, 10), blend (at (x, 10), black, 0.225f))) << x;
    EXPECT_EQ (grid.getPixelAt (20, 10), at (20, 10));

    // CRT Scanlines, e = 1: alpha 0.52 rows at 0, 4, ...
    const auto crt = clipFx (source, (int) kst::SnapFilterType::CrtScanlines, 1.0f);
    // Row 12 is the fourth line of the 4 px pattern, and row 14 falls in the gap after it.
    EXPECT_TRUE (near (crt.getPixelAt (7, 12), blend (at (7, 12), black, 0.52f)));
    EXPECT_EQ (crt.getPixelAt (7, 14), at (7, 14));

    // Chromatic Prism, no beat, e = 1: d = 4; red from 4, cyan from 7.2, 2.5 px, alpha 0.35.
    const auto prism = clipFx (source, (int) kst::SnapFilterType::ChromaticPrism, 1.0f);
    // The red edge spans 4 to 6.5, so column 5 is fully covered. The cyan edge spans 7.2 to 9.7,
    // which makes column 8 the one column it covers completely; its neighbours would show a weaker
    // blend.
    EXPECT_TRUE (near (prism.getPixelAt (5, 18), blend (at (5, 18), juce::Colour (0xFFFF0044), 0.35f)));
    EXPECT_TRUE (near (prism.getPixelAt (8, 18), blend (at (8, 18), juce::Colour (0xFF00FFFF), 0.35f)));
    EXPECT_EQ (prism.getPixelAt (2, 18), at (2, 18));
    EXPECT_EQ (prism.getPixelAt (20, 18), at (20, 18));

    // Cinema Vignette: clear up to half the radius, then towards 0.9 black at the corner.
    const auto vignette = clipFx (source, (int) kst::SnapFilterType::CinemaVignette, 1.0f);
    EXPECT_EQ (vignette.getPixelAt (32, 18), at (32, 18));
    const auto proportion = std::hypot (31.5f, 17.5f) / std::hypot (32.0f, 18.0f);
    // At about 0.98 of the radius the alpha is 0.9 x 0.48 / 0.5, or about 0.87.
    EXPECT_TRUE (near (vignette.getPixelAt (0, 0), blend (at (0, 0), black, 0.9f * (proportion - 0.5f) / 0.5f), 4));
}

TEST (SnapFilters, MirrorAndFeedbackDrawThePreviousFrameFromTheTrail)
{
    const auto source = makePattern();
    juce::Image trail;
    kst::updateTrailImage (trail, makeHalves()); // the previous frame: red | blue

    // Mirror Symmetry: the whole previous frame squeezed into the right half at 0.45 e.
    const auto mirror = clipFx (source, (int) kst::SnapFilterType::MirrorSymmetry, 1.0f, trail);
    EXPECT_EQ (mirror.getPixelAt (10, 10), source.getPixelAt (10, 10));
    // Squeezed into columns 32 to 63, the previous frame shows red up to about 48 and blue after
    // it. Red at 36 and blue at 60 therefore also show that the copy is not flipped.
    EXPECT_TRUE (near (mirror.getPixelAt (36, 10), blend (source.getPixelAt (36, 10), juce::Colours::red, 0.45f), 3));
    EXPECT_TRUE (near (mirror.getPixelAt (60, 10), blend (source.getPixelAt (60, 10), juce::Colours::blue, 0.45f), 3));

    // Feedback Trails at e = 0.5: 3 % larger, centred, at 0.19.
    const auto echo = clipFx (source, (int) kst::SnapFilterType::FeedbackTrails, 0.5f, trail);
    // Scaling about the centre keeps the border between red and blue near x = 32, so columns 5 and
    // 60 are clear of it and show one pure colour each.
    EXPECT_TRUE (near (echo.getPixelAt (5, 10), blend (source.getPixelAt (5, 10), juce::Colours::red, 0.19f), 3));
    EXPECT_TRUE (near (echo.getPixelAt (60, 30), blend (source.getPixelAt (60, 30), juce::Colours::blue, 0.19f), 3));

    for (auto type : { kst::SnapFilterType::MirrorSymmetry, kst::SnapFilterType::FeedbackTrails })
        EXPECT_TRUE (samePixels (clipFx (source, (int) type, 1.0f), source)) << "no trail: nothing";
}

TEST (SnapFilters, GlitchBarsRepeatForTheSameFrameTime)
{
    const auto source = makePattern();
    const auto type = (int) kst::SnapFilterType::Glitch;
    // Here 60 t is 180. Adding 0.9 of a sixtieth stays within 180 and must repeat the bars, while
    // a full sixtieth moves on to 181.
    const auto a = clipFx (source, type, 1.0f, {}, {}, 3.0);
    EXPECT_TRUE (samePixels (clipFx (source, type, 1.0f, {}, {}, 3.0 + 0.9 / 60.0), a));
    EXPECT_FALSE (samePixels (clipFx (source, type, 1.0f, {}, {}, 3.0 + 1.0 / 60.0), a));
}

// ---------------------------------------------------------------------------------------------
// Every drawing function: degenerate areas, bounded work

TEST (EffectDrawing, DegenerateAndHugeAreasAreSafe)
{
    const auto source = makePattern();
    juce::Image trail;
    kst::updateTrailImage (trail, source);
    AudioAnalysisFrame analysis;
    analysis.beatPulse = 1.0f;

    // Effects are switched on together at full strength, with a trail and a full beat, so that one
    // call runs through their drawing code for each area.
    PostFxSettings all;
    all.bloom = all.glitch = all.chromatic = all.crt = all.pixelate = all.vignette = 1.0f;
    all.kaleidoscope = 12;
    all.mirrorMode = 3;

    // The 1 and 2 px areas lie at the size where drawing must stop, and 3 px lies just above it.
    // The huge area exposes loops that walk the area instead of the visible image: at 4 px per
    // scanline it would hold 5 million rows.
    const std::vector<juce::Rectangle<float>> areas {
        {}, { 10.0f, 10.0f, 1.0f, 1.0f }, { 10.0f, 10.0f, 2.0f, 2.0f }, { 5.0f, 5.0f, 3.0f, 3.0f },
        { 5.0f, 5.0f, -20.0f, -20.0f }, { -1.0e7f, -1.0e7f, 2.0e7f, 2.0e7f }, wholeArea,
    };

    using Draw = std::function<void (juce::Image&, juce::Rectangle<float>)>;
    std::vector<std::pair<juce::String, Draw>> draws {
        { "post fx", [&] (juce::Image& f, auto r) { kst::drawSoftwarePostFx (trail, f, r, all, analysis, makePalette(), 1.0); } },
        { "trail", [&] (juce::Image& f, auto r) { kst::drawTrailImage (trail, f, r, 0.9f); } },
    };
    // The type is captured by value because the functions run after this loop has ended; a
    // reference to the loop variable would dangle by then. The other captures refer to locals that
    // outlive the calls.
    for (int type = 0; type < numSnapFilters; ++type)
        draws.push_back ({ "filter " + juce::String (type), [&, type] (juce::Image& f, auto r)
                           { kst::drawClipFx (trail, f, r, type, 1.0f, analysis, makePalette(), 1.0); } });

    for (const auto& entry : draws)
        for (const auto& area : areas)
        {
            // Named references rather than a structured binding: lambdas capture these in C++17.
            const auto& name = entry.first;
            const auto& draw = entry.second;
            SCOPED_TRACE (name + " " + area.toString());
            const auto out = drawnOver (source, [&] (juce::Image& f) { draw (f, area); });
            // Areas of 2 px or less in either direction, including the empty and negative ones,
            // must leave the image unchanged. The trail is exempt from this rule. For the larger
            // areas there is no pixel check; the call just has to return.
            if (area.getWidth() <= 2.0f || area.getHeight() <= 2.0f)
                if (name != "trail")
                    EXPECT_TRUE (samePixels (out, source));
        }
}
