// The frame workers and the band drawing helpers: every task runs once, on several threads;
// batches from a task or from two threads at once neither deadlock nor mix; a failing task's
// exception reaches the caller; bands follow their costs; an image sharing another's pixels
// draws into them.

#include <gtest/gtest.h>

#include "render/parallel/BandedDrawing.h"
#include "render/parallel/FrameWorkers.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using kst::FrameWorkers;

TEST (FrameWorkers, EveryTaskRunsOnceSpreadOverTheWorkersAndTheCaller)
{
    for (const int count : { 1, 2, 4, 8 })
    {
        SCOPED_TRACE (count);
        FrameWorkers workers (count);
        EXPECT_EQ (workers.getNumWorkers(), count);

        constexpr int numTasks = 64;
        std::atomic<int> runs[numTasks] {};
        std::mutex lock;
        std::set<std::thread::id> threads;

        workers.forEach (numTasks, [&] (int task)
        {
            ++runs[task];
            std::this_thread::sleep_for (std::chrono::microseconds (200));
            const std::lock_guard<std::mutex> guard (lock);
            threads.insert (std::this_thread::get_id());
        });

        for (int i = 0; i < numTasks; ++i)
            EXPECT_EQ (runs[i].load(), 1) << i;
        EXPECT_LE ((int) threads.size(), count);
        if (count == 1)
            EXPECT_EQ (*threads.begin(), std::this_thread::get_id()) << "one worker is the caller alone";
        else
            EXPECT_GT ((int) threads.size(), 1);
        EXPECT_FALSE (workers.isBusy());
    }

    EXPECT_GE (FrameWorkers::getMachineWorkerCount(), 1);
    EXPECT_LE (FrameWorkers::getMachineWorkerCount(), FrameWorkers::maximumSharedWorkers);
    EXPECT_LE (FrameWorkers::getMachineWorkerCount(), juce::jmax (1, (int) std::thread::hardware_concurrency() - 1));
    EXPECT_EQ (FrameWorkers::getShared(), FrameWorkers::getShared()) << "one pool for the program";
    EXPECT_EQ (FrameWorkers::getShared()->getNumWorkers(), FrameWorkers::getMachineWorkerCount());
}

TEST (FrameWorkers, RowBandsCoverEveryRowOnceInContiguousRanges)
{
    FrameWorkers workers (4);

    for (const auto [top, bottom] : { std::pair { 0, 720 }, std::pair { 13, 14 }, std::pair { 5, 70 }, std::pair { 3, 3 } })
    {
        std::vector<std::atomic<int>> seen ((size_t) juce::jmax (1, bottom));
        std::atomic<int> bands { 0 };
        workers.forEachRowBand (top, bottom, [&] (int from, int to)
        {
            ++bands;
            EXPECT_LT (from, to);
            for (int y = from; y < to; ++y)
                ++seen[(size_t) y];
        });

        for (int y = 0; y < bottom; ++y)
            EXPECT_EQ (seen[(size_t) y].load(), y >= top ? 1 : 0) << y;
        EXPECT_LE (bands.load(), 4 * FrameWorkers::rangesPerWorker);
        EXPECT_LE (bands.load(), juce::jmax (1, (bottom - top) / 16));
    }
}

TEST (FrameWorkers, NestedAndConcurrentBatchesAndFailuresAreSafe)
{
    FrameWorkers workers (4);

    // A task that hands the pool a batch runs it itself.
    std::atomic<int> inner { 0 };
    workers.forEach (8, [&] (int) { workers.forEach (4, [&] (int) { ++inner; }); });
    EXPECT_EQ (inner.load(), 32);

    // Two threads at once: each batch completes whole.
    std::atomic<int> a { 0 }, b { 0 };
    std::thread other ([&] { for (int i = 0; i < 50; ++i) workers.forEach (16, [&] (int) { ++a; }); });
    for (int i = 0; i < 50; ++i)
        workers.forEach (16, [&] (int) { ++b; });
    other.join();
    EXPECT_EQ (a.load(), 800);
    EXPECT_EQ (b.load(), 800);

    // A failing task: the rest of the batch still runs, the exception reaches the caller, and the
    // pool keeps working.
    std::atomic<int> ran { 0 };
    EXPECT_THROW (workers.forEach (16, [&] (int i)
                  {
                      ++ran;
                      if (i == 5)
                          throw std::runtime_error ("band failed");
                  }), std::runtime_error);
    EXPECT_EQ (ran.load(), 16);
    std::atomic<int> after { 0 };
    workers.forEach (4, [&] (int) { ++after; });
    EXPECT_EQ (after.load(), 4);
}

TEST (BandLayout, BandsStartEqualAndMoveTowardsEqualCost)
{
    kst::BandLayout layout;
    layout.prepare (4, 0, 400);
    ASSERT_EQ (layout.getNumBands(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (layout.getRows (i), juce::Range<int> (100 * i, 100 * (i + 1)));

    // All the cost in the last band: it shrinks, the others grow, the rows stay covered.
    for (int round = 0; round < 12; ++round)
    {
        for (int i = 0; i < 4; ++i)
        {
            const auto rows = layout.getRows (i);
            // Cost 1 per row below 300, 20 per row from 300 on.
            const auto cheap = juce::jmax (0, juce::jmin (rows.getEnd(), 300) - rows.getStart());
            const auto dear = juce::jmax (0, rows.getEnd() - juce::jmax (rows.getStart(), 300));
            layout.setCost (i, (cheap + 20.0 * dear) * 1.0e-6);
        }
        layout.rebalance();
    }

    EXPECT_EQ (layout.getRows (0).getStart(), 0);
    EXPECT_EQ (layout.getRows (3).getEnd(), 400);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (layout.getRows (i).getStart(), layout.getRows (i - 1).getEnd());
    EXPECT_LT (layout.getRows (3).getLength(), 40);
    EXPECT_GT (layout.getRows (0).getLength(), 150);

    // Nothing measured (or a band of no cost at all) changes nothing wrong; the same count and
    // range keep the bands; a new range starts equal again; tiny ranges get fewer bands.
    const auto before = layout.getRows (2);
    for (int i = 0; i < 4; ++i)
        layout.setCost (i, 0.0);
    layout.rebalance();
    EXPECT_EQ (layout.getRows (2), before);
    layout.prepare (4, 0, 400);
    EXPECT_EQ (layout.getRows (2), before);
    layout.prepare (4, 0, 800);
    EXPECT_EQ (layout.getRows (1), juce::Range<int> (200, 400));
    layout.prepare (8, 10, 17);
    EXPECT_EQ (layout.getNumBands(), 1);
    EXPECT_EQ (layout.getRows (0), juce::Range<int> (10, 17));
}

TEST (BandedDrawing, AnImageSharingPixelsDrawsIntoTheOther)
{
    juce::Image frame (juce::Image::ARGB, 40, 30, true);
    auto shared = kst::makeImageSharingPixels (frame);
    ASSERT_TRUE (shared.isValid());
    EXPECT_EQ (shared.getBounds(), frame.getBounds());

    {
        juce::Graphics g (shared);
        g.fillAll (juce::Colours::red);
    }
    EXPECT_EQ (frame.getPixelAt (20, 15), juce::Colours::red);

    // A copy is a picture of its own.
    auto copy = shared.createCopy();
    frame.clear (frame.getBounds(), juce::Colours::blue);
    EXPECT_EQ (copy.getPixelAt (3, 3), juce::Colours::red);
    EXPECT_EQ (shared.getPixelAt (3, 3), juce::Colours::blue);

    // The pixels stay alive with the sharing image.
    juce::Image gone (juce::Image::ARGB, 8, 8, true);
    auto survivor = kst::makeImageSharingPixels (gone);
    gone = {};
    survivor.clear (survivor.getBounds(), juce::Colours::green);
    EXPECT_EQ (survivor.getPixelAt (7, 7), juce::Colours::green);

    EXPECT_FALSE (kst::makeImageSharingPixels ({}).isValid());
}

TEST (BandedDrawing, BandsDrawTheirOwnRowsOfOnePicture)
{
    FrameWorkers workers (4);
    juce::Image banded (juce::Image::ARGB, 301, 203, true), single (juce::Image::ARGB, 301, 203, true);

    auto draw = [] (juce::Graphics& g)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 10.0f, 10.0f, juce::Colours::navy, 280.0f, 190.0f, true));
        g.fillEllipse (12.3f, 7.9f, 250.5f, 180.2f);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.drawLine (0.0f, 200.0f, 300.0f, 3.7f, 2.5f);
    };

    {
        juce::Graphics g (single);
        draw (g);
    }

    kst::BandedDrawing bands;
    std::atomic<int> calls { 0 };
    for (int frame = 0; frame < 3; ++frame)
    {
        banded.clear (banded.getBounds());
        bands.draw (banded, banded.getBounds(), workers, [&] (juce::Graphics& g, int band)
        {
            EXPECT_LT (band, 4);
            ++calls;
            draw (g);
        });

        const juce::Image::BitmapData a (banded, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (single, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < 203; ++y)
            ASSERT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), 301 * 4), 0) << "row " << y;
    }

    EXPECT_EQ (bands.getNumBands(), 4);
    EXPECT_EQ (calls.load(), 12);
}
