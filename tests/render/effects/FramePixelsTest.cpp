// The pixel passes of the effects: rectangle coverage as the framework's fills give it, row
// ranges on several workers giving the very pixels of one pass, and no allocation per frame once
// the sizes are stable.

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "AllocationCounter.h"
#include "engine/timeline/TimelineRecords.h"
#include "render/effects/FramePixels.h"
#include "render/effects/SnapFilters.h"
#include "render/effects/SoftwareEffects.h"

#include <functional>

namespace
{
juce::Image makeFrame (int w = 333, int h = 187)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF203050), 0.0f, 0.0f, juce::Colour (0xFFA06020),
                                             (float) w, (float) h, false));
    g.fillAll();
    g.setColour (juce::Colour (0xFF40E0C0));
    g.fillEllipse (20.0f, 30.0f, 0.4f * (float) w, 0.5f * (float) h);
    return image;
}

int maxByteDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int most = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int i = 0; i < a.getWidth() * 4; ++i)
            most = std::max (most, std::abs ((int) da.getLinePointer (y)[i] - (int) db.getLinePointer (y)[i]));
    return most;
}

kst::AudioAnalysisFrame busyAnalysis()
{
    kst::AudioAnalysisFrame a;
    a.rms = 0.5f;
    a.beatPulse = 0.8f;
    a.highMid = 0.6f;
    return a;
}

const kst::ColourPalette palette { "test", juce::Colour (0xFFFF2080), juce::Colour (0xFF20FF80),
                                   juce::Colour (0xFF2080FF), juce::Colour (0xFF101018) };

kst::PostFxSettings imageEffects()
{
    kst::PostFxSettings fx;
    fx.bloom = 1.0f;
    fx.mirrorMode = 3;
    fx.vignette = 1.0f;
    return fx;
}

/** Every pixel pass of the effects once over `frame`, with `trail` made from it first. */
void runAllPasses (juce::Image& frame, juce::Image& trail, kst::FrameWorkers& workers)
{
    using T = kst::SnapFilterType;
    const auto analysis = busyAnalysis();
    const auto whole = frame.getBounds().toFloat();
    const juce::Rectangle<float> layer { 17.4f, 9.7f, 211.3f, 140.45f };

    kst::updateTrailImage (trail, frame, workers);
    kst::drawTrailImage (trail, frame, whole, 0.9f, workers);
    kst::drawSoftwarePostFx (trail, frame, whole, imageEffects(), analysis, palette, 1.0, workers);

    for (auto type : { T::BloomGlow, T::InvertColors, T::MirrorSymmetry, T::FeedbackTrails, T::CinemaVignette,
                       T::HueSpectrumShift, T::BeatStrobeFlash })
    {
        kst::drawClipFx (trail, frame, whole, (int) type, 0.7f, analysis, palette, 1.0, workers);
        kst::drawClipFx (trail, frame, layer, (int) type, 0.7f, analysis, palette, 1.0, workers);
    }
}
} // namespace

// A wash through the pixel pass against the framework's own fill of the same rectangle: whole,
// fractional, reaching past the image, inside one pixel, one row high.
TEST (PixelPasses, WashCoverageMatchesTheFrameworksFill)
{
    const std::vector<juce::Rectangle<float>> areas {
        { 0.0f, 0.0f, 64.0f, 40.0f },   { 3.25f, 2.5f, 30.6f, 17.3f }, { -10.0f, -4.3f, 40.0f, 100.0f },
        { 12.2f, 7.1f, 0.5f, 0.6f },    { 5.0f, 9.4f, 50.0f, 0.3f },   { 50.7f, 30.9f, 40.0f, 40.0f },
        { 8.0f, 8.0f, 1.0f, 24.75f },
    };

    for (const auto& area : areas)
    {
        SCOPED_TRACE (area.toString().toStdString());
        const auto colour = juce::Colour (0xB0E0A040);

        auto framework = makeFrame (64, 40);
        {
            juce::Graphics g (framework);
            g.setColour (colour);
            g.fillRect (area);
        }

        auto passes = makeFrame (64, 40);
        {
            const juce::Image::BitmapData data (passes, juce::Image::BitmapData::readWrite);
            const auto cover = kst::pixels::Coverage::of (area, passes.getBounds());
            kst::pixels::fillColour (data, cover, colour, 0, passes.getHeight());
        }

        EXPECT_LE (maxByteDifference (framework, passes), 1);
    }

    EXPECT_TRUE (kst::pixels::Coverage::of ({ 5.0f, 5.0f, -3.0f, 4.0f }, { 0, 0, 64, 40 }).isEmpty());
    EXPECT_TRUE (kst::pixels::Coverage::of ({ 70.0f, 5.0f, 3.0f, 4.0f }, { 0, 0, 64, 40 }).isEmpty());
    EXPECT_TRUE (kst::pixels::Coverage::of ({ std::numeric_limits<float>::quiet_NaN(), 0.0f, 3.0f, 4.0f }, { 0, 0, 64, 40 }).isEmpty());
}

// Rows are independent in every pass, so handing them to several workers changes no pixel.
TEST (PixelPasses, RowRangesOnSeveralWorkersGiveThePixelsOfOnePass)
{
    kst::FrameWorkers four (4);

    for (const auto [w, h] : { std::pair { 333, 187 }, std::pair { 640, 360 }, std::pair { 90, 50 } })
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        auto serialFrame = makeFrame (w, h), parallelFrame = makeFrame (w, h);
        juce::Image serialTrail, parallelTrail;

        runAllPasses (serialFrame, serialTrail, kst::FrameWorkers::getSerial());
        runAllPasses (parallelFrame, parallelTrail, four);

        EXPECT_EQ (maxByteDifference (serialTrail, parallelTrail), 0);
        EXPECT_EQ (maxByteDifference (serialFrame, parallelFrame), 0);
    }
}

// Once the frame and trail sizes are stable, a frame's pixel passes allocate nothing on any
// thread: no trail image, no gradient table, no scratch row, no task record.
TEST (PixelPasses, NoAllocationPerFrameOnceSizesAreStable)
{
    {
        const qvtest::ScopedProcessAllocationCounter probe;
        const juce::Image counted (juce::Image::ARGB, 8, 8, true);
        ASSERT_GE (probe.getCount(), 1u) << "the counter sees allocations";
    }

    kst::FrameWorkers four (4);

    for (auto* workers : { &kst::FrameWorkers::getSerial(), &four })
    {
        SCOPED_TRACE (workers->getNumWorkers());
        auto frame = makeFrame (640, 360);
        juce::Image trail;
        runAllPasses (frame, trail, *workers); // sizes the trail and every thread's scratch rows
        runAllPasses (frame, trail, *workers);

        const qvtest::ScopedProcessAllocationCounter counter;
        runAllPasses (frame, trail, *workers);
        EXPECT_EQ (counter.getCount(), 0u);
    }
}
