/*
 * Draws text lines and logos into blank images through the renderer's drawText and drawLogo, then
 * judges the result by its pixels: how many are painted, how far they reach, and whether two
 * pictures match byte for byte. No reference pictures are stored, so expected values come from a
 * second drawing, from arithmetic on the frame size or from sampled points. The settings builders
 * give a centred starting point from which a test changes a few fields. Comparing bytes makes
 * sense because the drawing helpers fix the palette and the time. Further tests load logo files
 * from disk and write a contact sheet to look at.
 */
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "SyntheticAnalysis.h"
#include "TestHelpers.h"
#include "Watchdog.h"
#include "render/overlays/OverlayRenderer.h"

#include <sys/stat.h>

#include <cmath>
#include <functional>

using kst::AudioAnalysisFrame;
using kst::OverlayRenderer;
using kst::OverlaySettings;

namespace
{
    constexpr int frameW = 320;
    constexpr int frameH = 180;
    // Passed to drawLogo as its time, so two logo drawings with equal settings can be compared
    // byte for byte; a running clock would break that for effects that move.
    constexpr double fixedTime = 1.25;

    const kst::ColourPalette& testPalette()
    {
        // Built on the first call and kept until the program ends, so the returned reference stays
        // valid for callers that hold it.
        static const auto palette = kst::getPalette (0, 0.0f, 1.0f, 1.0f);
        return palette;
    }

    juce::Image drawInto (int w, int h, const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& draw)
    {
        // The last argument clears the image to transparent. The tests rely on it: a pixel with
        // any alpha must have come from the draw callback.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        draw (g, image.getBounds().toFloat());
        return image;
    }

    juce::Image drawText (const OverlayRenderer& r, const OverlaySettings& s, const AudioAnalysisFrame& a,
                          int w = frameW, int h = frameH)
    {
        // The area handed on is the full image, so positions such as textPosY = 0.5 refer to the
        // whole w x h frame.
        return drawInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> area) { r.drawText (g, area, s, a, testPalette()); });
    }

    juce::Image drawLogo (const OverlayRenderer& r, const OverlaySettings& s, const AudioAnalysisFrame& a,
                          int w = frameW, int h = frameH)
    {
        return drawInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> area) { r.drawLogo (g, area, s, a, testPalette(), fixedTime); });
    }

    /** Number of pixels with any alpha inside r. */
    int countPainted (const juce::Image& image, juce::Rectangle<int> r)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        // getPixelColour does not clip its coordinates, so a rectangle reaching past the image
        // must be cut to it before the loop. A rectangle wholly outside becomes empty and gives 0.
        r = r.getIntersection (image.getBounds());
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += data.getPixelColour (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    }

    int countPainted (const juce::Image& image) { return countPainted (image, image.getBounds()); }

    /** The smallest rectangle holding every pixel with any alpha; empty when none. */
    juce::Rectangle<int> paintedBounds (const juce::Image& image)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        // The limits start inside out, minimum at the image size and maximum at -1, so the first
        // painted pixel sets all four. If none is found, x1 is still -1, which marks the empty
        // case below.
        int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (data.getPixelColour (x, y).getAlpha() > 0)
                {
                    x0 = std::min (x0, x); x1 = std::max (x1, x);
                    y0 = std::min (y0, y); y1 = std::max (y1, y);
                }
        // x1 and y1 are the last painted pixels themselves, hence the + 1: a single pixel at x = 5
        // gives a width of 5 - 5 + 1 = 1.
        return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }

    // Exact comparison with no tolerance: one colour channel off by one makes the pictures differ.
    // The width times 4 assumes four bytes per pixel, which holds for the ARGB images made here.
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Must come first, because the loop below uses the size of a to read the rows of both
        // images.
        if (a.getBounds() != b.getBounds())
            return false;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        // Rows are compared one at a time because a line in memory may be longer than its visible
        // pixels, and the contents of such padding mean nothing.
        for (int y = 0; y < a.getHeight(); ++y)
            if (memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) a.getWidth() * 4) != 0)
                return false;
        return true;
    }

    OverlaySettings textSettings (int style, const juce::String& lyric = "Hello Overlay")
    {
        OverlaySettings s;
        s.lyricText = lyric;
        s.textStyle = style;
        // Half way down the frame, well inside the 0.08 to 0.92 range to which the position is
        // clamped, so a test sees clamping only when it asks for it.
        s.textPosY = 0.5f;
        return s;
    }

    OverlaySettings emblemSettings (int fxMode)
    {
        OverlaySettings s;
        s.showEmblem = true;
        s.logoFxMode = fxMode;
        // Puts the logo centre at (160, 90) in the default 320 x 180 frame; the tests that sample
        // or frame the centre depend on this.
        s.logoPosX = 0.5f;
        s.logoPosY = 0.5f;
        s.logoOpacity = 1.0f;
        return s;
    }

    juce::Image makeSolidImage (int w, int h, juce::Colour colour)
    {
        // Left uncleared, since the next call overwrites the whole image anyway.
        juce::Image image (juce::Image::ARGB, w, h, false);
        image.clear (image.getBounds(), colour);
        return image;
    }
}

//==============================================================================
TEST (OverlayRendererText, EveryStyleDrawsInsideTheTextBandAtFullAndHalfOpacity)
{
    const OverlayRenderer renderer;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();
    // The arguments are x, y, width and height, so the band covers rows 40 to 139 over the full
    // width. That leaves some 18 rows around the box for outlines and glow.
    const juce::Rectangle<int> band (0, 40, frameW, 100); // the box is about y 58..122 here

    // 7 lies beyond the five styles drawn by the gallery test, so an out-of-range style must still
    // produce readable text instead of nothing.
    for (const int style : { 0, 1, 2, 3, 4, 7 })
        for (const float opacity : { 1.0f, 0.5f })
        {
            SCOPED_TRACE (juce::String ("style ") + juce::String (style) + ", opacity " + juce::String (opacity));
            auto s = textSettings (style);
            s.textOpacity = opacity;
            const auto image = drawText (renderer, s, analysis);
            // Counted inside the band first, then over the whole frame: the two counts can be
            // equal only when no pixel lies outside the band.
            const auto inBand = countPainted (image, band);
            EXPECT_GT (inBand, 300);
            EXPECT_EQ (countPainted (image), inBand) << "text outside its box";
        }
}

TEST (OverlayRendererText, DrawsNothingWithoutTextWhenDisabledOrInvisible)
{
    const OverlayRenderer renderer;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();

    struct Case { const char* name; std::function<void (OverlaySettings&)> change; };
    // The near-zero opacity stands beside the exact zero because the renderer is expected to skip
    // text below a small threshold, not just at 0.
    const Case cases[] {
        { "empty lyric, no title", [] (OverlaySettings& s) { s.lyricText = {}; } },
        { "overlays disabled",     [] (OverlaySettings& s) { s.enabled = false; } },
        { "opacity 0.001",         [] (OverlaySettings& s) { s.textOpacity = 0.001f; } },
        { "opacity 0",             [] (OverlaySettings& s) { s.textOpacity = 0.0f; } },
    };

    for (const auto& c : cases)
        for (const int style : { 0, 3 })
        {
            // Fresh settings for each combination, so a change made by one case cannot carry over
            // and hide a failure in the next.
            auto s = textSettings (style);
            c.change (s);
            EXPECT_EQ (countPainted (drawText (renderer, s, analysis)), 0) << c.name << ", style " << style;
        }
}

TEST (OverlayRendererText, TitleReplacesTheLyricLine)
{
    OverlayRenderer renderer;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();

    const auto lyricOnly = drawText (renderer, textSettings (1, "first lyric"), analysis);
    renderer.titleText = "THE TITLE";
    const auto titleOverFirst = drawText (renderer, textSettings (1, "first lyric"), analysis);
    const auto titleOverSecond = drawText (renderer, textSettings (1, "a different line"), analysis);

    // The first check shows that the title changes the picture; the second, that the lyric has no
    // influence while a title is set, since two different lyrics give identical bytes.
    EXPECT_FALSE (samePixels (lyricOnly, titleOverFirst));
    EXPECT_TRUE (samePixels (titleOverFirst, titleOverSecond));

    // Clearing the title must bring back the very same lyric picture, so the renderer may not keep
    // anything from the titled drawings.
    renderer.titleText = {};
    EXPECT_TRUE (samePixels (drawText (renderer, textSettings (1, "first lyric"), analysis), lyricOnly));
}

TEST (OverlayRendererText, FontSizeStopsAt14And96AndPositionIsClamped)
{
    const OverlayRenderer renderer;
    // Left at its defaults, to act as the reference without any beat; loud differs from it in
    // beatPulse and bass alone.
    const AudioAnalysisFrame silence;
    AudioAnalysisFrame loud;
    loud.beatPulse = 1.0f;
    loud.bass = 2.0f;

    auto withScale = [] (float scale, float bounce)
    {
        auto s = textSettings (1, "Hi");
        s.textScale = scale;
        s.textBounce = bounce;
        return s;
    };

    // 3 x 28 x (0.85 x 1 + 1) = 155 stops at 96 = (96 / 28) x 28 in silence.
    const auto biggest = drawText (renderer, withScale (3.0f, 1.0f), loud, 640, 360);
    // Both sides reach 96 by different routes, one cut down by the limit and one asked for
    // directly, so equal bytes prove the limit's exact value.
    EXPECT_TRUE (samePixels (biggest, drawText (renderer, withScale (96.0f / 28.0f, 1.0f), silence, 640, 360)));
    // Without the beat, scale 3 gives 3 x 28 = 84, below the limit. The difference proves that the
    // loud frame did enlarge the text and that the match above is no accident.
    EXPECT_FALSE (samePixels (biggest, drawText (renderer, withScale (3.0f, 1.0f), silence, 640, 360)));

    // 0.3 x 28 = 8.4 is raised to 14 = 0.5 x 28.
    const auto smallest = drawText (renderer, withScale (0.3f, 0.4f), silence);
    EXPECT_TRUE (samePixels (smallest, drawText (renderer, withScale (0.5f, 0.4f), silence)));
    // 0.6 x 28 = 16.8 is above the minimum of 14, so here the scale must take effect again.
    EXPECT_FALSE (samePixels (smallest, drawText (renderer, withScale (0.6f, 0.4f), silence)));

    auto atY = [] (float y) { auto s = textSettings (0); s.textPosY = y; return s; };
    // Positions past the ends are compared with the limits themselves: 1.5 must land on 0.92, and
    // -1 on 0.08. The last check rules out a renderer that ignores the position, which would pass
    // the first two.
    EXPECT_TRUE (samePixels (drawText (renderer, atY (1.5f), silence), drawText (renderer, atY (0.92f), silence)));
    EXPECT_TRUE (samePixels (drawText (renderer, atY (-1.0f), silence), drawText (renderer, atY (0.08f), silence)));
    EXPECT_FALSE (samePixels (drawText (renderer, atY (0.08f), silence), drawText (renderer, atY (0.92f), silence)));
}

TEST (OverlayRendererText, HalfOpacityFadesShadowAndTextTogether)
{
    const OverlayRenderer renderer;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();

    auto at = [&] (float opacity) { auto s = textSettings (1); s.textOpacity = opacity; return drawText (renderer, s, analysis); };
    const auto full = at (1.0f);
    const auto half = at (0.5f);

    // One layer: every pixel is the full drawing at half alpha. Drawing the passes one by one
    // at half alpha would leave the shadow showing through the text (alpha above half).
    const juce::Image::BitmapData df (full, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dh (half, juce::Image::BitmapData::readOnly);
    int worst = 0;
    // Integer halving turns 255 into 127 while the renderer may round to 128, so a difference of
    // up to 2 is accepted. An opaque shadow and text blended separately at half would give 0.5 +
    // 0.5 x 0.5 = 0.75, about 191, and miss by some 64.
    for (int y = 0; y < frameH; ++y)
        for (int x = 0; x < frameW; ++x)
            worst = std::max (worst, std::abs ((int) dh.getPixelColour (x, y).getAlpha() - (int) df.getPixelColour (x, y).getAlpha() / 2));
    EXPECT_LE (worst, 2);

    // Compared byte for byte, unlike the half-opacity check above, because direct drawing leaves
    // no blending step that could round a value.
    EXPECT_TRUE (samePixels (at (0.9995f), full)) << "near-full opacity draws directly";
}

TEST (OverlayRendererText, LongLineInThePillStaysInsideTheBox)
{
    const OverlayRenderer renderer;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();
    // 34 repeats of six characters make 204, cut to exactly 200: far too long for a 320 px frame,
    // so the line has to be fitted to the box.
    const auto image = drawText (renderer, textSettings (3, juce::String::repeatedString ("lyric ", 34).substring (0, 200)), analysis);

    const auto painted = paintedBounds (image);
    // Stops here when nothing was drawn, because empty bounds have a right edge of 0 and would
    // satisfy the right-hand limit below.
    ASSERT_FALSE (painted.isEmpty());
    EXPECT_GE (painted.getX(), 22);              // box from x 24, outline 0.9 px outside
    // Mirror of the left limit: the box ends at 320 - 24 = 296, and the outline and edge smoothing
    // may reach to 298. The box is therefore 272 px wide, and the width check below asks for at
    // least 268.
    EXPECT_LE (painted.getRight(), frameW - 22);
    EXPECT_GE (painted.getWidth(), frameW - 52) << "the pill fills the box width";
}

TEST (OverlayRendererText, ShortLineInThePillIsNotShortened)
{
    const OverlayRenderer renderer;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();

    // Horizontal extent of the near-white pixels: the main text of both styles.
    auto whiteExtent = [] (const juce::Image& image)
    {
        // Starts inside out so that the first match sets both ends. Without a match the range
        // comes out empty, because juce::Range never lets its end fall below its start.
        int x0 = image.getWidth(), x1 = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // The high limits leave out coloured decoration, the pill's fill and the softened
                // glyph edges, so just the solid core of the letters is measured.
                if (c.getAlpha() > 200 && c.getRed() > 230 && c.getGreen() > 230 && c.getBlue() > 230)
                    x0 = std::min (x0, x), x1 = std::max (x1, x);
            }
        return juce::Range<int> (x0, x1 + 1);
    };

    // Wide capitals, well inside the box: a pill sized from the character count alone would cut them.
    const auto plain = whiteExtent (drawText (renderer, textSettings (1, "WOW MOM"), analysis));
    const auto inPill = whiteExtent (drawText (renderer, textSettings (3, "WOW MOM"), analysis));
    // Three pixels allow for letters falling differently on the pixel grid in the two styles, but
    // not for a missing wide capital.
    EXPECT_NEAR (inPill.getLength(), plain.getLength(), 3) << "the line in the pill lost characters";
}

//==============================================================================
TEST (OverlayRendererLogo, EveryEffectDrawsAroundTheLogoCentre)
{
    const OverlayRenderer renderer;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();

    // With an amount of 0 the effect is switched off, which gives the undecorated emblem that the
    // pictures in the loop are compared with.
    auto plainSettings = emblemSettings (OverlayRenderer::SpinGyroTilt);
    plainSettings.logoFxAmount = 0.0f;
    const auto plain = drawLogo (renderer, plainSettings, analysis);

    for (int mode = 0; mode <= 5; ++mode)
    {
        SCOPED_TRACE (juce::String ("fx mode ") + juce::String (mode));
        const auto image = drawLogo (renderer, emblemSettings (mode), analysis);
        const auto painted = paintedBounds (image);
        EXPECT_GT (countPainted (image), 150);
        // The rectangle spans x 70 to 250 and y 15 to 165, so its middle is (160, 90), the logo
        // centre. An effect may spread around the logo but not drift away or reach the frame's
        // edge.
        EXPECT_TRUE (juce::Rectangle<int> (70, 15, 180, 150).contains (painted)) << painted.toString();
        EXPECT_FALSE (samePixels (image, plain)) << "the effect changes the picture";
    }
}

TEST (OverlayRendererLogo, DrawsNothingWithoutAnImageWhenDisabledOrInvisible)
{
    OverlayRenderer renderer;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();

    struct Case { const char* name; std::function<void (OverlaySettings&)> change; };
    const Case cases[] {
        { "no logo, emblem off", [] (OverlaySettings& s) { s.showEmblem = false; } },
        { "overlays disabled",   [] (OverlaySettings& s) { s.enabled = false; } },
        { "opacity 0.01",        [] (OverlaySettings& s) { s.logoOpacity = 0.01f; } },
    };

    // Each effect is tried with each case, since an effect that draws its own extras could paint
    // them even though the logo itself is skipped.
    for (const auto& c : cases)
        for (int mode = 0; mode <= 5; ++mode)
        {
            auto s = emblemSettings (mode);
            c.change (s);
            EXPECT_EQ (countPainted (drawLogo (renderer, s, analysis)), 0) << c.name << ", mode " << mode;
        }

    // A loaded logo is drawn with the emblem off, and takes the emblem's place with it on.
    renderer.userLogo = makeSolidImage (64, 64, juce::Colours::red);
    for (const bool emblemOn : { false, true })
    {
        auto s = emblemSettings (OverlayRenderer::SpinGyroTilt);
        s.showEmblem = emblemOn;
        s.logoFxAmount = 0.0f;
        const auto image = drawLogo (renderer, s, analysis);
        // With opacity 1 and no effect the source colour must arrive unblended, so an exact match
        // shows that the loaded logo, and not the emblem, covers the centre.
        EXPECT_EQ (image.getPixelAt (160, 90), juce::Colours::red) << "emblem " << emblemOn;
    }
}

TEST (OverlayRendererLogo, WideLogoOnFullHdHasTheSizeOfItsScale)
{
    OverlayRenderer renderer;
    // Four times as wide as high, which tells a size taken from the frame height apart from one
    // taken from the width or from a square box.
    renderer.userLogo = makeSolidImage (400, 100, juce::Colours::white);
    auto s = emblemSettings (OverlayRenderer::SpinGyroTilt);
    s.logoFxAmount = 0.0f;

    const auto painted = paintedBounds (drawLogo (renderer, s, AudioAnalysisFrame(), 1920, 1080));
    // 194.4 is 0.18 x 1080, and the width follows from the picture's shape: 194.4 x 4 = 777.6. The
    // 2 px allowance covers partly painted edge pixels, which paintedBounds counts in full.
    EXPECT_NEAR (painted.getHeight(), 194.4, 2.0);
    EXPECT_NEAR (painted.getWidth(), 777.6, 2.0);
    EXPECT_NEAR (painted.getCentreX(), 960, 2);
}

TEST (OverlayRendererLogo, WeakAmountSwitchesTheExtrasOffButStillScalesThePulse)
{
    const OverlayRenderer renderer;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();

    auto weak = [&] (int mode) { auto s = emblemSettings (mode); s.logoFxAmount = 0.02f; return drawLogo (renderer, s, analysis); };
    const auto plain = weak (OverlayRenderer::SpinGyroTilt);

    // At this amount these modes must add nothing at all, not even a faint trace, hence the exact
    // comparison with the plain picture.
    for (const int mode : { OverlayRenderer::NeonHaloBassAura, OverlayRenderer::BeatGlitchRgbSplit, OverlayRenderer::RadialBeatEchoStamp })
        EXPECT_TRUE (samePixels (weak (mode), plain)) << "mode " << mode;

    // k = (0.9 x 0.35 + 0.7 x 0.55) x 0.02 + 1 = 1.014: slightly larger, with no ring.
    const auto pulse = paintedBounds (weak (OverlayRenderer::PulseKickZoom));
    const auto plainBounds = paintedBounds (plain);
    // Equal heights are allowed because 1.4 percent of a logo some 32 px high is less than half a
    // pixel and may vanish in rounding. The upper limit catches a ring, which would reach well
    // beyond the logo.
    EXPECT_GE (pulse.getHeight(), plainBounds.getHeight());
    EXPECT_LE (pulse.getHeight(), plainBounds.getHeight() + 2);
}

TEST (OverlayRendererDrawing, TextAndLogoLeaveTheCallersOpacityAlone)
{
    const OverlayRenderer renderer;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();
    // Fully opaque, so the alpha it leaves in the image shows directly what opacity the graphics
    // context had when it was drawn.
    const auto square = makeSolidImage (8, 8, juce::Colours::white);

    for (int mode = 0; mode <= 5; ++mode)
    {
        const auto image = drawInto (frameW, frameH, [&] (juce::Graphics& g, juce::Rectangle<float> area)
        {
            renderer.drawLogo (g, area, emblemSettings (mode), analysis, testPalette(), fixedTime);
            // drawImageAt uses the context's current opacity. If drawLogo left it at 0.5, the
            // square would come out with an alpha near 128 instead of 255. The corner is used
            // because the centred logo does not reach it.
            g.drawImageAt (square, 0, 0);
        });
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 255) << "mode " << mode;
    }

    for (int style = 0; style <= 4; ++style)
        for (const float opacity : { 1.0f, 0.5f })
        {
            const auto image = drawInto (frameW, frameH, [&] (juce::Graphics& g, juce::Rectangle<float> area)
            {
                auto s = textSettings (style);
                s.textOpacity = opacity;
                renderer.drawText (g, area, s, analysis, testPalette());
                g.drawImageAt (square, 0, 0);
            });
            EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 255) << "text style " << style << ", opacity " << opacity;
        }
}

//==============================================================================
TEST (OverlayRendererEmblem, IsA256SquareHexagonWithClearCorners)
{
    const OverlayRenderer renderer;
    // A new renderer must already hold its emblem, with no loading call. This is an assertion
    // because the size and pixel checks below are meaningless on an invalid image.
    ASSERT_TRUE (renderer.emblem.isValid());
    EXPECT_EQ (renderer.emblem.getWidth(), 256);
    EXPECT_EQ (renderer.emblem.getHeight(), 256);
    EXPECT_EQ (renderer.emblem.getFormat(), juce::Image::ARGB);

    // Two opposite corners, just inside the edges of the 256 px square, must be fully transparent
    // so that the emblem shows no box when drawn over a picture.
    EXPECT_EQ (renderer.emblem.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (renderer.emblem.getPixelAt (253, 253).getAlpha(), 0);
    EXPECT_GT (renderer.emblem.getPixelAt (128, 40).getAlpha(), 150) << "inside the hexagon, above the triangle";
    EXPECT_GT (countPainted (renderer.emblem), 24000); // the hexagon is about 24600 px

    // The white letters stand on the dark triangle.
    const juce::Image::BitmapData data (renderer.emblem, juce::Image::BitmapData::readOnly);
    // The window is 64 x 32 = 2048 px around the middle of the lower half. More than 40 bright
    // pixels are enough to prove that letters are there, without depending on the exact glyph
    // shapes of the installed font.
    int white = 0;
    for (int y = 120; y < 152; ++y)
        for (int x = 96; x < 160; ++x)
            white += data.getPixelColour (x, y).getBrightness() > 0.9f ? 1 : 0;
    EXPECT_GT (white, 40);
}

TEST (OverlayRendererLogoFile, LoadsImagesAndKeepsThePreviousLogoOnFailure)
{
    qvtest::ScratchFolder scratch;
    OverlayRenderer renderer;

    const auto png = scratch / "logo.png";
    {
        // The stream lives in its own block so that it is flushed and closed before loadLogo reads
        // the file; otherwise the picture could still be incomplete.
        juce::FileOutputStream out (png);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (makeSolidImage (40, 20, juce::Colours::orange), out));
    }

    ASSERT_TRUE (renderer.loadLogo (png));
    ASSERT_TRUE (renderer.userLogo.isValid());
    // Unequal sides reveal swapped dimensions, and as PNG is lossless the colour can be checked
    // exactly.
    EXPECT_EQ (renderer.userLogo.getWidth(), 40);
    EXPECT_EQ (renderer.userLogo.getHeight(), 20);
    EXPECT_EQ (renderer.userLogo.getPixelAt (5, 5), juce::Colours::orange);

    const auto garbage = scratch / "garbage.png";
    // The name ends in .png although the content is text, so the refusal has to come from decoding
    // and not from the extension.
    ASSERT_TRUE (garbage.replaceWithText ("this is not an image"));
    const auto folder = scratch / "folder.png";
    ASSERT_TRUE (folder.createDirectory());

    // Tried one after another on the same renderer, which still holds the 40 px logo: a missing
    // file, an undecodable one and a directory must each return false without touching it.
    for (const auto& bad : { scratch / "missing.png", garbage, folder })
    {
        EXPECT_FALSE (renderer.loadLogo (bad)) << bad.getFileName();
        EXPECT_EQ (renderer.userLogo.getWidth(), 40) << "previous logo kept after " << bad.getFileName();
    }
}

//==============================================================================
TEST (OverlayRendererGallery, WritesAContactSheetOfAllStylesAndEffects)
{
    OverlayRenderer renderer;
    const auto analysis = qvtest::makeSyntheticAnalysisFrame();
    const auto& palette = testPalette();
    // The 12 tiles hold exactly five text styles, six effects and the emblem; adding a style or an
    // effect needs more rows.
    constexpr int cols = 4, rows = 3;

    juce::Image sheet (juce::Image::ARGB, cols * frameW, rows * frameH, true);
    juce::Graphics g (sheet);
    g.fillAll (palette.background);

    static const char* const textNames[] { "Neon Glow Shadow", "Bold Drop Shadow", "Glitch RGB Split",
                                           "Lower-Third Pill Box", "Karaoke Beat Pulse" };
    static const char* const fxNames[] { "1. Pulse & Kick Zoom", "2. 3D Spin & Gyro Tilt", "3. Neon Halo & Bass Aura",
                                         "4. Beat Glitch & RGB Split", "5. Pendulum Float & Sway", "6. Radial Beat Echo Stamp" };

    // Tiles fill row by row. Index 6 gives column 6 % 4 = 2 and row 6 / 4 = 1 in integer division,
    // so its top left corner is (640, 180).
    auto tile = [&] (int index) { return juce::Rectangle<float> ((float) (index % cols * frameW), (float) (index / cols * frameH), (float) frameW, (float) frameH); };
    // Called after a tile's content, so that the frame line and the name lie on top of it and stay
    // legible.
    auto label = [&] (int index, const juce::String& text)
    {
        g.setColour (juce::Colours::grey);
        g.drawRect (tile (index), 1.0f);
        g.setFont (juce::Font (12.0f));
        g.drawText (text, tile (index).reduced (6).removeFromTop (14), juce::Justification::topLeft, true);
    };

    // Shared by both loops and not reset: text takes tiles 0 to 4, effects 5 to 10, and the emblem
    // lands on 11, the last one.
    int index = 0;
    for (int style = 0; style < 5; ++style, ++index)
    {
        auto s = textSettings (style, "Quorvane Lights");
        renderer.drawText (g, tile (index), s, analysis, palette);
        label (index, textNames[style]);
    }

    for (int mode = 0; mode < 6; ++mode, ++index)
    {
        auto s = emblemSettings (mode);
        s.logoOpacity = 0.85f;
        renderer.drawLogo (g, tile (index), s, analysis, palette, fixedTime);
        label (index, fxNames[mode]);
    }

    g.drawImage (renderer.emblem, tile (index).reduced (10), juce::RectanglePlacement::centred);
    label (index, "emblem");

    const auto out = qvtest::getTestOutputDirectory().getChildFile ("overlay_contact_sheet.png");
    // A juce::FileOutputStream opened on an existing file appends to it, so without this step the
    // sheet of an earlier run would stay at the front of the file.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, stream));
}

TEST (OverlayRendererLogo, OnlyARegularFileIsOpenedAsTheLogo)
{
    qvtest::ScratchFolder dir;
    const auto fifo = dir / "logo.png";
    // Opening a pipe for reading blocks until something opens it for writing, which never happens
    // here. loadLogo must therefore look at the kind of file before opening it; the .png name
    // gives no hint.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    OverlayRenderer renderer;
    // Created before the two risky calls, because a wrong loadLogo would not fail but hang: on the
    // pipe while opening, on /dev/zero while reading data that never ends.
    qvtest::Watchdog watchdog ("logo from special files", 10000);
    EXPECT_FALSE (renderer.loadLogo (fifo));
    EXPECT_FALSE (renderer.loadLogo (juce::File ("/dev/zero")));

    const auto good = dir / "good.png";
    {
        juce::Image picture (juce::Image::ARGB, 8, 8, true);
        juce::FileOutputStream out (good);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }
    // The same renderer must still accept an ordinary file, which shows that the two refusals came
    // from the kind of file and left it usable.
    EXPECT_TRUE (renderer.loadLogo (good));
}
