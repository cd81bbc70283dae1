#pragma once

#include <juce_graphics/juce_graphics.h>

#include "render/parallel/FrameWorkers.h"

#include <vector>

namespace kst
{

/** A juce::Image over the pixel memory of another software image: the same size, format and
    rows, no copy. Drawing into it draws into the other image.

    Several juce::Graphics must never draw into one juce::Image at once: every context and every
    fill of the framework notifies the image's listener list, which has no lock. So each band of a
    frame draws through an image of its own made by this function, and these images notify no one.
    The image keeps the other image's pixels alive. An image that is not a software image gives an
    invalid result (its pixels may not stay where they are).

    Any thread; the image it is made from must not change size or be re-created while it is used.
*/
juce::Image makeImageSharingPixels (const juce::Image& source);

/** The rows of the bands of one drawing, sized by what each band cost the last time, so that the
    busiest band (which sets the time of the whole drawing) gets fewer rows.

    Message or painting thread (whoever owns the drawing); setCost may be called from the worker
    that drew the band, each band from one thread.
*/
class BandLayout
{
public:
    /** Bands of equal height when the band count or the row range changed, otherwise the bands of
        the last rebalance. */
    void prepare (int numBands, int top, int bottom);

    int getNumBands() const noexcept { return (int) edges.size() - 1; }
    juce::Range<int> getRows (int band) const { return { edges[(size_t) band], edges[(size_t) band + 1] }; }

    void setCost (int band, double seconds) { costs[(size_t) band] = seconds; }

    /** Back to bands of equal height. */
    void makeEqual();

    /** Moves the band edges so that each band would have cost the same last time, assuming the
        cost was spread evenly over each band's rows; half way only, so one disturbed frame (a
        worker that was not scheduled in time) does not throw the bands about. */
    void rebalance();

    /** Fewest rows a band keeps. */
    static constexpr int minimumRows = 4;

private:
    std::vector<int> edges { 0, 0 };
    std::vector<double> costs { 0.0 };
};

/** Draws one picture as horizontal bands of its target image at the same time, one band per
    worker: each band has its own image over the target's pixels (makeImageSharingPixels) and its
    own juce::Graphics clipped to its rows, and draws the whole picture; the framework only fills
    the rows inside the clip, and builds each path's edges only over those rows. Because every band
    draws in the target's own coordinates, anti-aliased edges come out as from one pass. What the
    drawing advances (particles, clocks) must be kept per band by the caller: drawBand receives
    the band index.

    One object per drawing site, so that its band sizes follow that site's costs.

    Thread: the owner's painting thread; the bands run on the workers and on that thread.
*/
class BandedDrawing
{
public:
    /** Runs drawBand (juce::Graphics&, int band) for every band over target, the graphics clipped
        to the band's rows (and within them to `area`); returns when all bands are drawn. The bands
        are sized by their last costs, or of equal height when sizeByCost is false (a picture that
        must come out the same on every run: see below). A target that is not a software image is
        drawn in one band.

        Where the bands meet, a pixel can come out one level apart from one pass: the framework
        cuts a rectangle with fractional edges to the clip in float arithmetic before it measures
        its edge coverage, so the cut edge's rounding depends on where the band starts. */
    template <typename DrawBand>
    void draw (juce::Image& target, juce::Rectangle<int> area, FrameWorkers& workers, DrawBand&& drawBand,
               bool sizeByCost = true)
    {
        area = area.getIntersection (target.getBounds());
        if (area.isEmpty())
            return;

        prepareBands (target, area, workers.getNumWorkers(), sizeByCost);
        if (! sizeByCost)
            layout.makeEqual();

        workers.forEach (layout.getNumBands(), [&] (int band)
        {
            const auto start = juce::Time::getHighResolutionTicks();
            {
                juce::Graphics g (bandImages[(size_t) band]);
                const auto rows = layout.getRows (band);
                g.reduceClipRegion (area.getX(), rows.getStart(), area.getWidth(), rows.getLength());
                drawBand (g, band);
            }
            layout.setCost (band, juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start));
        });

        if (sizeByCost)
            layout.rebalance();
    }

    /** The bands a drawing on numWorkers uses: one per worker when the bands are sized by their
        cost; two per worker when they are equal, so that a band of little cost leaves its worker
        free for a share of a busy one. */
    static int getBandCount (int numWorkers, bool sizeByCost) noexcept { return sizeByCost ? numWorkers : 2 * numWorkers; }

    /** The number of bands the last draw used. */
    int getNumBands() const noexcept { return layout.getNumBands(); }
    juce::Range<int> getRows (int band) const { return layout.getRows (band); }

private:
    void prepareBands (const juce::Image& target, juce::Rectangle<int> area, int numWorkers, bool sizeByCost);

    BandLayout layout;
    juce::Image cachedTarget;             // the image the band images share pixels with
    bool targetIsSoftware = false;
    std::vector<juce::Image> bandImages;
};

} // namespace kst
