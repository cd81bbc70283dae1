#include "render/effects/FramePixels.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>

namespace kst::pixels
{

namespace
{
    inline std::uint32_t* rowOf (const juce::Image::BitmapData& data, int y) noexcept
    {
        return reinterpret_cast<std::uint32_t*> (data.getLinePointer (y));
    }

    /** src over dest for premultiplied pixels, exactly as juce::PixelARGB::blend computes it; the
        clamp the framework adds never changes a premultiplied colour, and without it the loops
        below turn into vector code. */
    inline std::uint32_t over (std::uint32_t d, std::uint32_t s) noexcept
    {
        const auto inv = 256u - (s >> 24);
        return s + ((((d & 0x00ff00ffu) * inv) >> 8) & 0x00ff00ffu) + ((((d >> 8) & 0x00ff00ffu) * inv) & 0xff00ff00u);
    }

    /** A premultiplied pixel scaled by extra / 256, as juce::PixelARGB::blend (src, extra) scales
        its source (and multiplyAlpha scales a solid fill's colour). */
    inline std::uint32_t scaled (std::uint32_t s, std::uint32_t extra) noexcept
    {
        return ((((s & 0x00ff00ffu) * extra) >> 8) & 0x00ff00ffu) | ((((s >> 8) & 0x00ff00ffu) * extra) & 0xff00ff00u);
    }

    /** src blended at a coverage of 0..255 as the framework's fills do: whole pixels plainly,
        partly covered ones with the coverage as extra alpha (juce::PixelARGB::blend (src, alpha)). */
    inline void blendCovered (std::uint32_t& dest, std::uint32_t src, int alpha) noexcept
    {
        if (alpha >= 0xfe)
            dest = over (dest, src);
        else if (alpha > 0)
            dest = over (dest, scaled (src, (std::uint32_t) alpha));
    }

    void blendSpan (std::uint32_t* __restrict dest, const std::uint32_t* __restrict src, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            dest[i] = over (dest[i], src[i]);
    }

    void blendSpan (std::uint32_t* __restrict dest, std::uint32_t src, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            dest[i] = over (dest[i], src);
    }

    /** Coverage of one axis of [from, to) (in pixels) within 0 .. limit, as whole pixels first .. end
        and the coverage of the first and the last (in 1/256). */
    struct Axis
    {
        int first = 0, end = 0, firstCover = 0, lastCover = 0;
        bool empty = true;
    };

    Axis coverAxis (float from, float to, int clipStart, int clipEnd, bool rows)
    {
        Axis axis;
        if (! std::isfinite (from) || ! std::isfinite (to))
            return axis;

        // 1/256 pixel steps, limited first so that huge areas cannot overflow.
        const auto limitLow = (float) clipStart - 2.0f, limitHigh = (float) clipEnd + 2.0f;
        auto a = juce::roundToInt (juce::jlimit (limitLow, limitHigh, from) * 256.0f);
        auto b = juce::roundToInt (juce::jlimit (limitLow, limitHigh, to) * 256.0f);
        a = juce::jmax (a, clipStart * 256);
        b = juce::jmin (b, clipEnd * 256);
        if (b <= a)
            return axis;

        axis.empty = false;
        axis.first = a >> 8;
        axis.end = ((b - 1) >> 8) + 1;

        // Rows: the first row's level is 255 - fraction (the framework's rectangle table), the
        // last row's the fraction; columns: 256 - fraction and the fraction.
        const auto full = rows ? 255 : 256;
        if (axis.end - axis.first == 1)
        {
            axis.firstCover = axis.lastCover = juce::jmin (full, b - a);
            if ((b & 255) == 0 && (a & 255) == 0)
                axis.firstCover = axis.lastCover = full;
        }
        else
        {
            axis.firstCover = (a & 255) == 0 ? full : (rows ? 255 - (a & 255) : 256 - (a & 255));
            axis.lastCover = (b & 255) == 0 ? full : (b & 255);
        }
        return axis;
    }
}

//==============================================================================
Coverage Coverage::of (juce::Rectangle<float> area, juce::Rectangle<int> clip)
{
    Coverage c;
    const auto cols = coverAxis (area.getX(), area.getRight(), clip.getX(), clip.getRight(), false);
    const auto rows = coverAxis (area.getY(), area.getBottom(), clip.getY(), clip.getBottom(), true);
    if (cols.empty || rows.empty)
        return c;

    c.x0 = cols.first;
    c.x1 = cols.end;
    c.firstColumn = cols.firstCover;
    c.lastColumn = cols.lastCover;
    c.y0 = rows.first;
    c.y1 = rows.end;
    c.firstRow = rows.firstCover;
    c.lastRow = rows.lastCover;
    return c;
}

//==============================================================================
void fillOpaque (const juce::Image::BitmapData& data, juce::Colour colour, int rowStart, int rowEnd)
{
    const auto value = colour.withAlpha ((juce::uint8) 255).getPixelARGB().getNativeARGB();
    for (int y = juce::jmax (0, rowStart); y < juce::jmin (rowEnd, data.height); ++y)
        std::fill_n (rowOf (data, y), data.width, value);
}

void copyToRGB (const juce::Image::BitmapData& argb, const juce::Image::BitmapData& rgb, int rowStart, int rowEnd)
{
    const auto width = juce::jmin (argb.width, rgb.width);
    for (int y = juce::jmax (0, rowStart); y < std::min ({ rowEnd, argb.height, rgb.height }); ++y)
    {
        const auto* from = argb.getLinePointer (y);
        auto* to = rgb.getLinePointer (y);
        int x = 0;

       #if JUCE_LITTLE_ENDIAN
        // Blue, green and red lie in the same order in both pixels: each ARGB word is stored whole
        // and its alpha byte overwritten by the next pixel (all but the last).
        for (; x < width - 1; ++x)
            std::memcpy (to + 3 * x, from + 4 * x, 4);
       #endif

        for (; x < width; ++x)
        {
            const auto* p = from + 4 * x;
            auto* q = to + 3 * x;
            q[juce::PixelRGB::indexR] = p[juce::PixelARGB::indexR];
            q[juce::PixelRGB::indexG] = p[juce::PixelARGB::indexG];
            q[juce::PixelRGB::indexB] = p[juce::PixelARGB::indexB];
        }
    }
}

//==============================================================================
void fillColour (const juce::Image::BitmapData& data, const Coverage& c, juce::Colour colour, int rowStart, int rowEnd)
{
    const auto src = colour.getPixelARGB().getNativeARGB();
    if (src == 0)
        return;

    for (int y = juce::jmax (rowStart, c.y0); y < juce::jmin (rowEnd, c.y1); ++y)
    {
        auto* row = rowOf (data, y);
        const auto level = c.rowLevel (y);

        blendCovered (row[c.x0], src, (c.firstColumn * level) >> 8);
        if (c.x1 - c.x0 > 1)
            blendCovered (row[c.x1 - 1], src, (c.lastColumn * level) >> 8);

        // The framework fills a partly covered row with its colour's alpha multiplied by the level.
        if (c.x1 - c.x0 > 2)
            blendSpan (row + c.x0 + 1, level >= 255 ? src : scaled (src, (std::uint32_t) level), c.x1 - c.x0 - 2);
    }
}

//==============================================================================
RadialGradient::RadialGradient (juce::Point<float> centre, juce::Point<float> edge, juce::Colour inner,
                                juce::Colour outer, double stop, juce::Colour stopColour)
    : centreX (centre.x - 0.5f), centreY (centre.y - 0.5f) // the framework measures from pixel centres
{
    // The table as juce::ColourGradient::createLookupTable makes it: 3 entries per pixel of
    // radius, at most 256 per colour step, each step tweened from its start colour.
    struct Point { double position; juce::PixelARGB colour; };
    Point points[3];
    int numPoints = 0;
    points[numPoints++] = { 0.0, inner.getPixelARGB() };
    if (stop >= 0.0)
        points[numPoints++] = { juce::jlimit (0.0, 1.0, stop), stopColour.getPixelARGB() };
    points[numPoints++] = { 1.0, outer.getPixelARGB() };

    const auto numEntries = juce::jlimit (1, juce::jmax (1, (numPoints - 1) << 8),
                                          3 * (int) centre.getDistanceFrom (edge));
    auto pix1 = points[0].colour;
    int index = 0;

    for (int j = 1; j < numPoints; ++j)
    {
        const auto numToDo = juce::roundToInt (points[j].position * (numEntries - 1)) - index;
        const auto pix2 = points[j].colour;

        for (int i = 0; i < numToDo; ++i)
        {
            table[index] = pix1;
            table[index].tween (pix2, (juce::uint32) ((i << 8) / numToDo));
            ++index;
        }

        pix1 = pix2;
    }

    while (index < numEntries)
        table[index++] = pix1;

    lastEntry = numEntries - 1;
    const auto diff = centre - edge;
    maxDistanceSquared = diff.x * diff.x + diff.y * diff.y;
    entriesPerPixel = maxDistanceSquared > 0.0f ? (float) (lastEntry / std::sqrt ((double) maxDistanceSquared)) : 0.0f;

    int clearEntries = 0;
    while (clearEntries < numEntries && table[clearEntries].getNativeARGB() == 0)
        ++clearEntries;
    invisible = clearEntries == numEntries;

    // An index rounds from distance x entriesPerPixel: a pixel whose index stays below the first
    // coloured entry is left alone. A pixel of margin covers the float rounding.
    if (clearEntries > 0 && entriesPerPixel > 0.0f)
        clearRadius = ((float) clearEntries - 0.5f) / entriesPerPixel - 1.0f;
}

void fillRadial (const juce::Image::BitmapData& data, const Coverage& c, const RadialGradient* const* gradients,
                 int numGradients, int rowStart, int rowEnd)
{
    constexpr int chunk = 256;
    constexpr int maximumGradients = 4;
    int indices[chunk];
    float squares[chunk], distances[chunk];
    std::uint32_t colours[maximumGradients][chunk];
    numGradients = juce::jmin (numGradients, maximumGradients);

    for (int y = juce::jmax (rowStart, c.y0); y < juce::jmin (rowEnd, c.y1); ++y)
    {
        auto* row = rowOf (data, y);
        const auto level = c.rowLevel (y);

        // The columns of this row that every gradient leaves clear (the vignette's middle) are
        // skipped: the row is drawn as the spans before and after them.
        int clearStart = c.x1, clearEnd = c.x1;
        for (int k = 0; k < numGradients; ++k)
        {
            const auto& gradient = *gradients[k];
            const auto dy = (float) y - gradient.centreY;
            const auto r2 = gradient.clearRadius * gradient.clearRadius - dy * dy;
            if (gradient.clearRadius <= 0.0f || r2 <= 0.0f)
            {
                clearStart = clearEnd = c.x1;
                break;
            }

            const auto half = std::sqrt (r2);
            const auto from = juce::jmax (c.x0, (int) std::ceil (gradient.centreX - half));
            const auto to = juce::jmin (c.x1, (int) std::floor (gradient.centreX + half) + 1);
            clearStart = k == 0 ? from : juce::jmax (clearStart, from);
            clearEnd = k == 0 ? to : juce::jmin (clearEnd, to);
        }
        if (clearEnd <= clearStart)
            clearStart = clearEnd = c.x1;

        for (int start = c.x0; start < c.x1;)
        {
            if (start == clearStart)
            {
                start = clearEnd;
                continue;
            }

            const auto n = juce::jmin (chunk, (start < clearStart ? clearStart : c.x1) - start);

            for (int k = 0; k < numGradients; ++k)
            {
                // The table index of every pixel from the distance of its centre to the
                // gradient's centre, as the framework's radial iterator finds it; all in float,
                // so that the loops become vector code. Gradients with one centre (the bloom's
                // two) share the distances.
                const auto& gradient = *gradients[k];

                if (k == 0 || gradient.centreX != gradients[k - 1]->centreX || gradient.centreY != gradients[k - 1]->centreY)
                {
                    const auto dy = (float) y - gradient.centreY;
                    const auto dy2 = dy * dy;
                    const auto x0 = (float) start - gradient.centreX;

                    for (int i = 0; i < n; ++i)
                    {
                        const auto dx = x0 + (float) i;
                        squares[i] = dx * dx + dy2;
                        distances[i] = std::sqrt (squares[i]);
                    }
                }

                const auto scale = gradient.entriesPerPixel;
                const auto limit = gradient.maxDistanceSquared;
                const auto last = (float) gradient.lastEntry;

                for (int i = 0; i < n; ++i)
                {
                    const auto index = std::min (distances[i] * scale + 0.5f, last);
                    indices[i] = (int) (squares[i] >= limit ? last : index);
                }

                for (int i = 0; i < n; ++i)
                    colours[k][i] = gradient.table[indices[i]].getNativeARGB();
            }

            // Whole pixels in one run, the partly covered ones as the framework blends them.
            const auto firstWhole = start == c.x0 && c.firstColumn < 256 ? 1 : 0;
            const auto endWhole = start + n == c.x1 && c.lastColumn < 256 && c.x1 - c.x0 > 1 ? n - 1 : n;

            for (int k = 0; k < numGradients; ++k)
            {
                if (level >= 255)
                {
                    blendSpan (row + start + firstWhole, colours[k] + firstWhole, endWhole - firstWhole);
                    if (firstWhole > 0)
                        blendCovered (row[start], colours[k][0], (c.firstColumn * level) >> 8);
                    if (endWhole < n)
                        blendCovered (row[start + n - 1], colours[k][n - 1], (c.lastColumn * level) >> 8);
                }
                else
                {
                    for (int i = 0; i < n; ++i)
                        blendCovered (row[start + i], colours[k][i], (c.columnCoverage (start + i) * level) >> 8);
                }
            }

            start += n;
        }
    }
}

//==============================================================================
namespace
{
    /** One axis of a bilinear stretch: for each destination pixel the first source pixel and the
        fraction (0..255) towards the next, as the framework's resampler finds them (the pixel's
        centre mapped back, less half a source pixel, in 1/256 steps). Outside the source's inner
        pixels the framework takes the edge pixel alone, which a fraction of 0 gives. */
    inline void sourcePosition (float destination, float origin, float sourcePerDestination, int sourceSize,
                                int& pixel, int& fraction) noexcept
    {
        const auto hiRes = (int) (((destination + 0.5f) - origin) * sourcePerDestination * 256.0f) - 128;
        pixel = hiRes >> 8;
        fraction = hiRes & 255;

        if (pixel < 0 || pixel >= sourceSize - 1)
        {
            pixel = juce::jlimit (0, sourceSize - 1, pixel);
            fraction = 0;
        }
    }
}

void drawStretched (const juce::Image::BitmapData& dest, const Coverage& c, const Stretch& s,
                    int rowStart, int rowEnd, bool replace)
{
    const auto sw = s.source.width, sh = s.source.height;
    if (c.isEmpty() || sw <= 0 || sh <= 0 || ! (s.target.getWidth() > 0.0f) || ! (s.target.getHeight() > 0.0f))
        return;

    const auto opacityAlpha = (int) juce::Colours::black.withAlpha (s.opacity).getAlpha();
    if (opacityAlpha == 0 && ! replace)
        return;
    const auto extraAlpha = (std::uint32_t) opacityAlpha + 1;
    // Whole pixels: the framework scales the source by 255 x (alpha + 1) / 256 unless that is
    // all but opaque.
    const auto wholeAlpha = (255 * extraAlpha) >> 8;

    const auto xScale = (float) sw / s.target.getWidth();
    const auto yScale = (float) sh / s.target.getHeight();
    const auto firstRow = juce::jmax (rowStart, c.y0), endRow = juce::jmin (rowEnd, c.y1);

    // Destination columns go in chunks, so that the scratch fits on the stack: the source column
    // and fraction of each (found once per chunk), and for each row the vertical step of the
    // resampling over the source columns the chunk reads.
    constexpr int chunk = 256, maximumSpan = 1024;
    int columns[2 * chunk];
    std::uint32_t mixed[maximumSpan + 1];
    std::uint32_t resampled[chunk];

    for (int start = c.x0; start < c.x1; start += chunk)
    {
        const auto n = juce::jmin (chunk, c.x1 - start);
        int firstSource = sw, lastSource = 0;
        bool wholeColumns = true; // consecutive source columns, no fraction: one column per pixel

        for (int i = 0; i < n; ++i)
        {
            sourcePosition ((float) (start + i), s.target.getX(), xScale, sw, columns[2 * i], columns[2 * i + 1]);
            firstSource = juce::jmin (firstSource, columns[2 * i]);
            lastSource = juce::jmax (lastSource, columns[2 * i] + (columns[2 * i + 1] != 0 ? 1 : 0));
            wholeColumns = wholeColumns && columns[2 * i + 1] == 0 && columns[2 * i] == columns[0] + i;
        }

        const auto separable = lastSource - firstSource < maximumSpan;
        const auto firstWhole = start == c.x0 && c.firstColumn < 256 ? 1 : 0;
        const auto endWhole = start + n == c.x1 && c.lastColumn < 256 && c.x1 - c.x0 > 1 ? n - 1 : n;

        for (int y = firstRow; y < endRow; ++y)
        {
            int sy, fy;
            sourcePosition ((float) y, s.target.getY(), yScale, sh, sy, fy);
            const auto* upperRow = s.source.getLinePointer (sy);
            const auto* lowerRow = s.source.getLinePointer (fy != 0 ? sy + 1 : sy);
            const auto wUpper = (std::uint32_t) (256 - fy), wLower = (std::uint32_t) fy;

            if (wholeColumns)
            {
                // Rows mixed column for column (the mirror's case): the four-pixel average with no
                // horizontal fraction is (256 v + 32768) >> 16, that is (v + 128) >> 8.
                const auto* upper = upperRow + columns[0] * 4;
                const auto* lower = lowerRow + columns[0] * 4;
                auto* bytes = reinterpret_cast<std::uint8_t*> (resampled);
                for (int i = 0; i < n * 4; ++i)
                    bytes[i] = (std::uint8_t) ((wUpper * upper[i] + wLower * lower[i] + 128) >> 8);
            }
            else if (separable)
            {
                // Both steps rounded (the framework rounds once, so a pixel may differ by one level):
                // the rows mixed into whole pixels, then each pixel from its two columns with the
                // packed two-channels-per-word arithmetic the framework's blends use.
                const auto* upper = upperRow + firstSource * 4;
                const auto* lower = lowerRow + firstSource * 4;
                auto* mixedBytes = reinterpret_cast<std::uint8_t*> (mixed);
                for (int i = 0; i < (lastSource - firstSource + 1) * 4; ++i)
                    mixedBytes[i] = (std::uint8_t) ((wUpper * upper[i] + wLower * lower[i] + 128) >> 8);

                for (int i = 0; i < n; ++i)
                {
                    const auto* pa = mixed + (columns[2 * i] - firstSource);
                    const auto fx = (std::uint32_t) columns[2 * i + 1];
                    const auto a = pa[0], b = fx != 0 ? pa[1] : pa[0];
                    const auto wa = 256 - fx;
                    const auto even = ((((a & 0x00ff00ffu) * wa + (b & 0x00ff00ffu) * fx + 0x00800080u) >> 8) & 0x00ff00ffu);
                    const auto odd = ((((a >> 8) & 0x00ff00ffu) * wa + ((b >> 8) & 0x00ff00ffu) * fx + 0x00800080u) & 0xff00ff00u);
                    resampled[i] = even | odd;
                }
            }
            else
            {
                // A chunk that reads too many source columns (a strong reduction): both steps here.
                for (int i = 0; i < n; ++i)
                {
                    const auto sx = columns[2 * i];
                    const auto fx = (std::uint32_t) columns[2 * i + 1];
                    const auto next = fx != 0 ? 4 : 0;
                    const auto wa = 256 - fx;
                    std::uint8_t bytes[4];
                    for (int ch = 0; ch < 4; ++ch)
                    {
                        const auto a = wUpper * upperRow[sx * 4 + ch] + wLower * lowerRow[sx * 4 + ch];
                        const auto b = wUpper * upperRow[sx * 4 + next + ch] + wLower * lowerRow[sx * 4 + next + ch];
                        bytes[ch] = (std::uint8_t) ((wa * a + fx * b + 32768) >> 16);
                    }
                    std::memcpy (resampled + i, bytes, sizeof (bytes));
                }
            }

            auto* row = rowOf (dest, y);
            auto* out = row + start;
            if (replace)
            {
                std::memcpy (out, resampled, (size_t) n * sizeof (std::uint32_t));
                continue;
            }

            const auto level = c.rowLevel (y);
            if (level < 255)
            {
                for (int i = 0; i < n; ++i)
                    blendCovered (out[i], resampled[i], (((c.columnCoverage (start + i) * level) >> 8) * (int) extraAlpha) >> 8);
                continue;
            }

            if (wholeAlpha < 0xfe)
                for (int i = firstWhole; i < endWhole; ++i)
                    resampled[i] = scaled (resampled[i], wholeAlpha);

            blendSpan (out + firstWhole, resampled + firstWhole, endWhole - firstWhole);

            // The partly covered edge pixels, as the framework blends them.
            if (firstWhole > 0)
                blendCovered (out[0], resampled[0], (((c.firstColumn * level) >> 8) * (int) extraAlpha) >> 8);
            if (endWhole < n)
                blendCovered (out[n - 1], resampled[n - 1], (((c.lastColumn * level) >> 8) * (int) extraAlpha) >> 8);
        }
    }
}

//==============================================================================
void halve (const juce::Image::BitmapData& source, const juce::Image::BitmapData& destination, int rowStart, int rowEnd)
{
    const auto width = destination.width;

    for (int y = juce::jmax (0, rowStart); y < juce::jmin (rowEnd, destination.height); ++y)
    {
        const auto* upper = source.getLinePointer (2 * y);
        const auto* lower = source.getLinePointer (2 * y + 1);
        auto* out = destination.getLinePointer (y);

        for (int x = 0; x < width; ++x)
        {
            for (int ch = 0; ch < 4; ++ch)
            {
                const auto sum = (unsigned) upper[8 * x + ch] + upper[8 * x + 4 + ch] + lower[8 * x + ch] + lower[8 * x + 4 + ch];
                out[4 * x + ch] = (std::uint8_t) ((sum + 2) >> 2);
            }
        }
    }
}

} // namespace kst::pixels
