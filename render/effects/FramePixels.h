#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kst::pixels
{

/** Pixel passes of the software effects: washes, radial gradients, stretched image copies and
    the half-size reduction, written straight into an ARGB image's rows through
    juce::Image::BitmapData instead of through the framework's per-pixel fills.

    They give the pictures of the framework's software renderer (JUCE 7's edge-table coverage,
    gradient tables and bilinear resampling with its rounding, premultiplied blending through
    juce::PixelARGB) to within a level or so; what they save is the framework's per-pixel
    dispatch, its float-to-table index maths and its per-fill edge tables.

    Every pass works on a range of rows, so the caller can hand the rows of one pass to several
    workers; passes on different rows of one image may run at the same time. They allocate
    nothing (their scratch is on the stack).
    ARGB images only (the frame and the trail are ARGB).
*/

/** The pixels of an image that a rectangle with fractional edges covers, with the coverage of
    its edge rows and columns measured in 1/256 pixel as the framework's rectangle edge tables
    measure it: a row level 0..255 (255 for a whole row) and a column coverage 0..256 (256 for a
    whole column); a pixel's coverage is their product >> 8. */
struct Coverage
{
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0; // the covered pixels: columns x0 .. x1 - 1, rows y0 .. y1 - 1
    int firstColumn = 256, lastColumn = 256;
    int firstRow = 255, lastRow = 255;

    /** `area` clipped to `clip` (normally the image bounds). Empty for empty, inverted or
        non-finite areas. */
    static Coverage of (juce::Rectangle<float> area, juce::Rectangle<int> clip);

    bool isEmpty() const noexcept { return x1 <= x0 || y1 <= y0; }
    int rowLevel (int y) const noexcept { return y == y0 ? firstRow : (y == y1 - 1 ? lastRow : 255); }
    int columnCoverage (int x) const noexcept { return x == x0 ? firstColumn : (x == x1 - 1 ? lastColumn : 256); }
};

/** Rows rowStart .. rowEnd - 1 of the whole image set to an opaque colour (what the framework's
    fill of an opaque colour leaves). */
void fillOpaque (const juce::Image::BitmapData&, juce::Colour colour, int rowStart, int rowEnd);

/** Rows rowStart .. rowEnd - 1 of an ARGB picture copied into an RGB image of its size, the alpha
    dropped: for an opaque picture the same colours, which the framework then copies to a target
    row by row where it blends an ARGB picture pixel by pixel. */
void copyToRGB (const juce::Image::BitmapData& argb, const juce::Image::BitmapData& rgb, int rowStart, int rowEnd);

/** Blends `colour` over the covered pixels of rows rowStart .. rowEnd - 1. */
void fillColour (const juce::Image::BitmapData&, const Coverage&, juce::Colour colour, int rowStart, int rowEnd);

/** A radial gradient as juce::ColourGradient describes it (isRadial: the radius is the distance
    from the centre to `edge`), with up to one stop between its two ends; beyond the radius it
    keeps the outer colour. Its colour table is built as the framework builds it. */
class RadialGradient
{
public:
    RadialGradient (juce::Point<float> centre, juce::Point<float> edge, juce::Colour inner, juce::Colour outer,
                    double stop = -1.0, juce::Colour stopColour = {});

    /** True when every entry of the table is fully transparent (the gradient changes nothing). */
    bool isInvisible() const noexcept { return invisible; }

private:
    friend void fillRadial (const juce::Image::BitmapData&, const Coverage&, const RadialGradient* const*, int, int, int);

    static constexpr int maximumEntries = 512; // two colour steps of 256 entries, as the framework caps them
    juce::PixelARGB table[maximumEntries];
    int lastEntry = 0;
    float centreX, centreY, maxDistanceSquared, entriesPerPixel;
    bool invisible = true;
    float clearRadius = -1.0f; // pixels nearer the centre than this get only clear entries
};

/** Blends the gradients, in order, over the covered pixels of rows rowStart .. rowEnd - 1 (each
    pixel gets the first, then the second, as consecutive gradient fills would give it). */
void fillRadial (const juce::Image::BitmapData&, const Coverage&, const RadialGradient* const* gradients,
                 int numGradients, int rowStart, int rowEnd);

/** A whole source image stretched into a rectangle of the destination (as juce::Graphics::drawImage
    with RectanglePlacement::stretchToFit and the default bilinear resampling places it), at an
    opacity. */
struct Stretch
{
    const juce::Image::BitmapData& source;
    juce::Rectangle<float> target;
    float opacity = 1.0f;
};

/** Draws the stretched source over the covered pixels of rows rowStart .. rowEnd - 1; with
    `replace` the pixels are set to the resampled source instead of blended (for a destination
    that the target covers whole and that is being overwritten). The source must not be the
    destination. */
void drawStretched (const juce::Image::BitmapData& destination, const Coverage&, const Stretch&,
                    int rowStart, int rowEnd, bool replace = false);

/** Destination rows rowStart .. rowEnd - 1 of an exact half-size copy: every destination pixel is
    the rounded mean of its 2 x 2 source pixels (what the bilinear resampling gives at exactly half
    size). The source must be at least twice the destination's size. */
void halve (const juce::Image::BitmapData& source, const juce::Image::BitmapData& destination, int rowStart, int rowEnd);

} // namespace kst::pixels
