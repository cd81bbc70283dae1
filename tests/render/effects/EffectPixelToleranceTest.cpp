// The post effects, the motion trail and the snap filters against pictures captured from the
// framework-fill versions they replaced (JUCE 7.0.5's software renderer on this platform): every
// effect of the table, applied to the same fixture frame, must stay within 40 dB PSNR of its
// reference. The references are PNG files in references/ beside this file; with
// QV_WRITE_EFFECT_REFERENCES=1 the test writes the current pictures there instead (only ever do
// that from the framework-fill code, or the references stop meaning anything).

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "engine/timeline/TimelineRecords.h"
#include "render/effects/SnapFilters.h"
#include "render/effects/SoftwareEffects.h"
#include "TestHelpers.h"

#include <cmath>
#include <functional>

using kst::AudioAnalysisFrame;
using kst::PostFxSettings;

namespace
{
/** An opaque fixture frame with a gradient, hard and anti-aliased edges and a block of single
    pixels (the worst case for any resampling). Drawn the same way on every run. */
juce::Image makeFixtureFrame (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    const auto fw = (float) w, fh = (float) h;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF102040), 0.0f, 0.0f,
                                             juce::Colour (0xFF603010), fw, fh, false));
    g.fillAll();
    g.setColour (juce::Colour (0xFFE04080));
    g.fillEllipse (0.1f * fw, 0.15f * fh, 0.35f * fw, 0.5f * fh);
    g.setColour (juce::Colour (0xFF30D0A0));
    g.fillRect (0.55f * fw, 0.2f * fh, 0.3f * fw, 0.25f * fh);
    g.setColour (juce::Colour (0xFFF0E020));
    g.drawLine (0.0f, 0.9f * fh, fw, 0.3f * fh, 3.0f);

    for (int y = h * 3 / 5; y < h * 3 / 5 + 24 && y < h; ++y)
        for (int x = w * 3 / 5; x < w * 3 / 5 + 40 && x < w; ++x)
            image.setPixelAt (x, y, ((x + y) % 2) == 0 ? juce::Colours::white : juce::Colours::black);

    return image;
}

AudioAnalysisFrame makeAnalysis()
{
    AudioAnalysisFrame a;
    a.rms = 0.5f;
    a.beatPulse = 0.8f;
    a.highMid = 0.6f;
    for (int i = 0; i < AudioAnalysisFrame::numSpectrumBands; ++i)
        a.spectrum[i] = (float) (i % 17) / 16.0f;
    return a;
}

const kst::ColourPalette& palette()
{
    static const kst::ColourPalette p { "fixture", juce::Colour (0xFFFF2080), juce::Colour (0xFF20FF80),
                                        juce::Colour (0xFF2080FF), juce::Colour (0xFF101018) };
    return p;
}

constexpr double fixtureTime = 1.0;

/** What one row of the table does to a copy of the fixture frame. The trail has been made from
    the fixture frame before the row runs, as the compositor does before the post effects. */
using Effect = std::function<void (juce::Image& frame, juce::Image& trail)>;

PostFxSettings with (const std::function<void (PostFxSettings&)>& set)
{
    PostFxSettings fx;
    set (fx);
    return fx;
}

Effect postFx (PostFxSettings fx)
{
    return [fx] (juce::Image& frame, juce::Image& trail)
    { kst::drawSoftwarePostFx (trail, frame, frame.getBounds().toFloat(), fx, makeAnalysis(), palette(), fixtureTime); };
}

Effect snap (int type, juce::Rectangle<float> area = {})
{
    return [type, area] (juce::Image& frame, juce::Image& trail)
    {
        kst::drawClipFx (trail, frame, area.isEmpty() ? frame.getBounds().toFloat() : area, type, 1.0f,
                         makeAnalysis(), palette(), fixtureTime);
    };
}

struct Row
{
    const char* name;
    int width, height;
    Effect effect;
};

// A layer rectangle with fractional edges, reaching past the right edge of the frame.
const juce::Rectangle<float> layerArea { 23.3f, 17.6f, 310.45f, 120.7f };

std::vector<Row> makeTable()
{
    using T = kst::SnapFilterType;
    std::vector<Row> rows {
        { "trail_update", 320, 180, [] (juce::Image& frame, juce::Image& trail) { frame = trail.createCopy(); } },
        { "trail_update_odd", 257, 143, [] (juce::Image& frame, juce::Image& trail) { frame = trail.createCopy(); } },
        { "trail_update_small", 100, 60, [] (juce::Image& frame, juce::Image& trail) { frame = trail.createCopy(); } },
        { "trail_draw", 320, 180, [] (juce::Image& frame, juce::Image& trail)
          { kst::drawTrailImage (trail, frame, frame.getBounds().toFloat(), 0.9f); } },
        { "trail_draw_odd", 257, 143, [] (juce::Image& frame, juce::Image& trail)
          { kst::drawTrailImage (trail, frame, frame.getBounds().toFloat(), 0.5f); } },
        { "post_bloom", 320, 180, postFx (with ([] (auto& fx) { fx.bloom = 1.0f; })) },
        { "post_bloom_odd", 257, 143, postFx (with ([] (auto& fx) { fx.bloom = 0.6f; })) },
        { "post_kaleidoscope", 320, 180, postFx (with ([] (auto& fx) { fx.kaleidoscope = 6; })) },
        { "post_mirror_1", 320, 180, postFx (with ([] (auto& fx) { fx.mirrorMode = 1; })) },
        { "post_mirror_2", 320, 180, postFx (with ([] (auto& fx) { fx.mirrorMode = 2; })) },
        { "post_mirror_3", 320, 180, postFx (with ([] (auto& fx) { fx.mirrorMode = 3; })) },
        { "post_mirror_3_odd", 257, 143, postFx (with ([] (auto& fx) { fx.mirrorMode = 3; })) },
        { "post_chromatic", 320, 180, postFx (with ([] (auto& fx) { fx.chromatic = 1.0f; })) },
        { "post_glitch", 320, 180, postFx (with ([] (auto& fx) { fx.glitch = 1.0f; })) },
        { "post_pixel_grid", 320, 180, postFx (with ([] (auto& fx) { fx.pixelate = 0.5f; })) },
        { "post_scanlines", 320, 180, postFx (with ([] (auto& fx) { fx.crt = 1.0f; })) },
        { "post_vignette", 320, 180, postFx (with ([] (auto& fx) { fx.vignette = 1.0f; })) },
        { "post_vignette_odd", 257, 143, postFx (with ([] (auto& fx) { fx.vignette = 0.5f; })) },
        { "post_all", 320, 180, postFx (with ([] (auto& fx)
          {
              fx.bloom = fx.glitch = fx.chromatic = fx.crt = fx.vignette = 1.0f;
              fx.pixelate = 0.3f;
              fx.kaleidoscope = 6;
              fx.mirrorMode = 3;
          })) },
    };

    for (int type = 0; type < 12; ++type)
        rows.push_back ({ nullptr, 320, 180, snap (type) });

    for (auto type : { T::BloomGlow, T::MirrorSymmetry, T::FeedbackTrails, T::CinemaVignette, T::InvertColors })
        rows.push_back ({ nullptr, 320, 180, snap ((int) type, layerArea) });

    return rows;
}

juce::String rowName (const Row& row, int index, int firstSnapRow)
{
    if (row.name != nullptr)
        return row.name;

    const auto k = index - firstSnapRow;
    return k < 12 ? "snap_" + juce::String (k) : "snap_layer_" + juce::String (k - 12);
}

juce::File referenceFolder()
{
    return qvtest::getSourceDirectory().getChildFile ("tests/render/effects/references");
}

/** Peak signal-to-noise ratio over all four bytes of every pixel, in dB (infinite when equal). */
double psnr (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            for (auto [u, v] : { std::pair { pa.getRed(), pb.getRed() }, std::pair { pa.getGreen(), pb.getGreen() },
                                 std::pair { pa.getBlue(), pb.getBlue() }, std::pair { pa.getAlpha(), pb.getAlpha() } })
                sum += (double) ((int) u - (int) v) * ((int) u - (int) v);
        }
    }

    const auto mse = sum / (4.0 * a.getWidth() * a.getHeight());
    return mse <= 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10 (255.0 * 255.0 / mse);
}
} // namespace

TEST (EffectPixelTolerance, EveryEffectStaysWithin40dBOfItsReference)
{
    const bool write = juce::SystemStats::getEnvironmentVariable ("QV_WRITE_EFFECT_REFERENCES", {}).isNotEmpty();
    const auto folder = referenceFolder();
    ASSERT_TRUE (write || folder.isDirectory()) << folder.getFullPathName();
    if (write)
        folder.createDirectory();

    const auto table = makeTable();
    int firstSnapRow = 0;
    while (table[(size_t) firstSnapRow].name != nullptr)
        ++firstSnapRow;

    for (int i = 0; i < (int) table.size(); ++i)
    {
        const auto& row = table[(size_t) i];
        const auto name = rowName (row, i, firstSnapRow);
        SCOPED_TRACE (name.toStdString());

        auto frame = makeFixtureFrame (row.width, row.height);
        juce::Image trail;
        kst::updateTrailImage (trail, frame);
        row.effect (frame, trail);

        const auto file = folder.getChildFile (name + ".png");
        if (write)
        {
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (frame, out));
            continue;
        }

        auto reference = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (reference.isValid()) << "missing reference " << file.getFullPathName();
        reference = reference.convertedToFormat (juce::Image::ARGB);
        ASSERT_EQ (reference.getBounds(), frame.getBounds());

        const auto db = psnr (frame, reference);
        std::printf ("    %-22s %s\n", name.toRawUTF8(), std::isinf (db) ? "identical" : juce::String (db, 1).toRawUTF8());
        EXPECT_GE (db, 40.0) << name << ": " << db << " dB";
        if (! std::isinf (db)) // kept in the build tree, to be looked at beside the reference
        {
            const auto out = qvtest::getTestOutputDirectory().getChildFile ("effect_" + name + ".png");
            out.deleteFile();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat().writeImageToStream (frame, stream);
        }
    }
}
