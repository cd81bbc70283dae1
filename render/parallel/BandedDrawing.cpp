#include "render/parallel/BandedDrawing.h"

#include <cmath>

namespace kst
{

namespace
{
    /** Pixel data that points at another software image's pixels. It never notifies listeners:
        nothing listens to it, and the other image's own listeners are told by whoever takes its
        bitmap data for writing. */
    class SharedPixelData : public juce::ImagePixelData
    {
    public:
        SharedPixelData (const juce::Image& sourceImage, const juce::Image::BitmapData& pixels)
            : ImagePixelData (sourceImage.getFormat(), sourceImage.getWidth(), sourceImage.getHeight()),
              source (sourceImage), data (pixels.data), lineStride (pixels.lineStride), pixelStride (pixels.pixelStride)
        {
        }

        std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
        {
            return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (Ptr (this)));
        }

        Ptr clone() override
        {
            auto copy = juce::SoftwareImageType().create (pixelFormat, width, height, false);
            juce::Image copyImage (copy);
            const juce::Image::BitmapData to (copyImage, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < height; ++y)
                std::memcpy (to.getLinePointer (y), data + (size_t) y * (size_t) lineStride, (size_t) (width * pixelStride));
            return copy;
        }

        std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

        void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode) override
        {
            const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
            bitmap.data = data + offset;
            bitmap.size = (size_t) height * (size_t) lineStride - offset;
            bitmap.pixelFormat = pixelFormat;
            bitmap.lineStride = lineStride;
            bitmap.pixelStride = pixelStride;
        }

    private:
        const juce::Image source; // keeps the pixels alive
        juce::uint8* const data;
        const int lineStride, pixelStride;
    };

    bool isSoftwareImage (const juce::Image& image)
    {
        auto* pixelData = image.getPixelData();
        return pixelData != nullptr && pixelData->createType()->getTypeID() == juce::SoftwareImageType().getTypeID();
    }
}

juce::Image makeImageSharingPixels (const juce::Image& source)
{
    if (! source.isValid() || ! isSoftwareImage (source))
        return {};

    // The source's own data, taken for writing: its listeners (an OpenGL texture cache, say)
    // learn here that its pixels are about to change.
    const juce::Image::BitmapData pixels (source, juce::Image::BitmapData::readWrite);
    return juce::Image (juce::ImagePixelData::Ptr (new SharedPixelData (source, pixels)));
}

//==============================================================================
void BandLayout::prepare (int numBands, int top, int bottom)
{
    numBands = juce::jlimit (1, juce::jmax (1, (bottom - top) / minimumRows), numBands);

    if (getNumBands() == numBands && edges.front() == top && edges.back() == bottom)
        return;

    edges.resize ((size_t) numBands + 1);
    costs.assign ((size_t) numBands, 0.0);
    for (int i = 0; i <= numBands; ++i)
        edges[(size_t) i] = top + (int) ((juce::int64) (bottom - top) * i / numBands);
}

void BandLayout::makeEqual()
{
    const auto n = getNumBands(), top = edges.front(), bottom = edges.back();
    for (int i = 0; i <= n; ++i)
        edges[(size_t) i] = top + (int) ((juce::int64) (bottom - top) * i / n);
}

void BandLayout::rebalance()
{
    const auto n = getNumBands();
    if (n < 2)
        return;

    double total = 0.0;
    for (auto c : costs)
        total += c;
    if (! (total > 0.0) || ! std::isfinite (total))
        return;

    // A band that cost nothing still counts a little, so its rows are never taken for free.
    const auto floorCost = total * 0.02 / n;

    auto costOf = [&] (int band) { return juce::jmax (costs[(size_t) band], floorCost); };
    double weighted = 0.0;
    for (int i = 0; i < n; ++i)
        weighted += costOf (i);

    // Walk the cost, spread evenly over each band's rows, and cut at every n-th of it.
    std::vector<int> target ((size_t) n + 1);
    target.front() = edges.front();
    target.back() = edges.back();
    int band = 0;
    double before = 0.0; // cost of the bands wholly before `band`

    for (int k = 1; k < n; ++k)
    {
        const auto wanted = weighted * k / n;
        while (band < n - 1 && before + costOf (band) < wanted)
            before += costOf (band++);

        const auto rows = (double) (edges[(size_t) band + 1] - edges[(size_t) band]);
        const auto within = (wanted - before) / costOf (band) * rows;
        target[(size_t) k] = edges[(size_t) band] + (int) std::lround (juce::jlimit (0.0, rows, within));
    }

    // Half way there, and every band keeps its minimum height.
    for (int k = 1; k < n; ++k)
        edges[(size_t) k] = (edges[(size_t) k] + target[(size_t) k] + 1) / 2;

    for (int k = 1; k < n; ++k)
        edges[(size_t) k] = juce::jmax (edges[(size_t) k], edges[(size_t) k - 1] + minimumRows);
    for (int k = n - 1; k >= 1; --k)
        edges[(size_t) k] = juce::jmin (edges[(size_t) k], edges[(size_t) k + 1] - minimumRows);
}

//==============================================================================
void BandedDrawing::prepareBands (const juce::Image& target, juce::Rectangle<int> area, int numWorkers, bool sizeByCost)
{
    const auto sameTarget = target.getPixelData() == cachedTarget.getPixelData();
    if (! sameTarget)
        targetIsSoftware = isSoftwareImage (target);

    layout.prepare (targetIsSoftware ? getBandCount (numWorkers, sizeByCost) : 1, area.getY(), area.getBottom());

    if (sameTarget && (int) bandImages.size() == layout.getNumBands())
        return;

    cachedTarget = target;
    bandImages.clear();

    if (! targetIsSoftware)
    {
        bandImages.push_back (target);
        return;
    }

    for (int i = 0; i < layout.getNumBands(); ++i)
        bandImages.push_back (makeImageSharingPixels (target));
}

} // namespace kst
