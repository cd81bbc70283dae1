/*
 * Tests that a bridge writes an image to a file as a 16-byte header, holding a four-byte tag and
 * then width, height and frame count as little-endian 32-bit integers, followed by tightly packed
 * rows of four bytes per pixel. The tests call writeFrame, read the file back from disk and
 * compare bytes at fixed offsets, or check that a refused write returns false. Files go to scratch
 * folders instead of the bridge's default path, because closing a bridge deletes the file it
 * points at. Later tests put folders, links, pipes and a file-size limit in the way, and most of
 * these then check that the same bridge can write again.
 */
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "TestHelpers.h"
#include "render/share/VjOutputBridge.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using kst::VjOutputBridge;

namespace
{
    juce::MemoryBlock readAll (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block;
    }

    // The block must hold at least four bytes from the offset on. The header fields sit at offsets
    // 4 (width), 8 (height) and 12 (frame count).
    int32_t readInt (const juce::MemoryBlock& block, size_t offset)
    {
        return (int32_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
    }

    // Returns an unsigned byte, so a full channel compares equal to 255 and not to -1.
    uint8_t byteAt (const juce::MemoryBlock& block, size_t offset)
    {
        return static_cast<const uint8_t*> (block.getData())[offset];
    }

    // The image is created without clearing its memory, so the fill over the full bounds is what
    // gives its pixels defined values.
    juce::Image makeFrame (int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, w, h, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    /** Points the bridge at a scratch file, so a test never touches another run's frame file. */
    struct BridgeInScratch
    {
        // Must stay declared before the bridge: members are destroyed in reverse order, so the
        // bridge deletes its frame file while the scratch folder object still exists.
        qvtest::ScratchFolder scratch;
        VjOutputBridge bridge;

        BridgeInScratch()
        {
            // A new bridge points into the temporary folder and is disabled, so both fields have
            // to be set before the first write.
            bridge.file = scratch / VjOutputBridge::fileName;
            bridge.enabled = true;
        }
    };
}

TEST (VjOutputBridge, StartsDisabledWithTheFixedNameInTheTemporaryFolder)
{
    const VjOutputBridge bridge;
    EXPECT_FALSE (bridge.enabled);
    EXPECT_EQ (bridge.frameCounter, 0);
    EXPECT_EQ (bridge.file, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorvane_vj_frame.bin"));
}

TEST (VjOutputBridge, WritesHeaderAndRowsAsBlueGreenRedAlpha)
{
    BridgeInScratch s;
    juce::Image image (juce::Image::ARGB, 3, 2, true);
    // The three channels get different ranges, so swapped channels or swapped pixels show up.
    // Pixel (2, 1) has red 12, green 21 and blue 30 + 2 + 3 = 35. The colours are opaque, so
    // premultiplied storage does not change them.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixelAt (x, y, juce::Colour ((uint8_t) (10 + x), (uint8_t) (20 + y), (uint8_t) (30 + x + 3 * y)));

    ASSERT_TRUE (s.bridge.writeFrame (image));
    const auto data = readAll (s.bridge.file);
    ASSERT_EQ (data.getSize(), 16u + 3 * 2 * 4);

    // The array has a fifth byte, the terminating zero, which is why the comparison is limited to
    // 4.
    const char magic[] = "NRVQ";
    EXPECT_EQ (0, memcmp (data.getData(), magic, 4));
    EXPECT_EQ (readInt (data, 4), 3);
    EXPECT_EQ (readInt (data, 8), 2);
    EXPECT_EQ (readInt (data, 12), 1);

    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // Rows follow each other without padding. Pixel (2, 1) starts at 16 + (1 * 3 + 2) * 4
            // = 36 and takes the last four of the file's 40 bytes.
            const auto p = 16u + (size_t) (y * 3 + x) * 4;
            SCOPED_TRACE (juce::String ("pixel ") + juce::String (x) + "," + juce::String (y));
            EXPECT_EQ (byteAt (data, p + 0), 30 + x + 3 * y); // blue
            EXPECT_EQ (byteAt (data, p + 1), 20 + y);         // green
            EXPECT_EQ (byteAt (data, p + 2), 10 + x);         // red
            EXPECT_EQ (byteAt (data, p + 3), 255);            // alpha
        }
}

TEST (VjOutputBridge, RgbAndClippedImagesComeOutAsOpaqueRowsOfTheirOwnSize)
{
    BridgeInScratch s;

    // This format stores no alpha, so the writer has to supply the 255 itself. Five pixels of
    // three bytes also make a 15-byte row, so copying rows straight from memory would give the
    // wrong layout.
    juce::Image rgb (juce::Image::RGB, 5, 3, false);
    rgb.clear (rgb.getBounds(), juce::Colour (0x11, 0x22, 0x33));
    ASSERT_TRUE (s.bridge.writeFrame (rgb));
    auto data = readAll (s.bridge.file);
    ASSERT_EQ (data.getSize(), 16u + 5 * 3 * 4);
    for (size_t p = 16; p < data.getSize(); p += 4)
    {
        ASSERT_EQ (byteAt (data, p), 0x33);
        ASSERT_EQ (byteAt (data, p + 1), 0x22);
        ASSERT_EQ (byteAt (data, p + 2), 0x11);
        ASSERT_EQ (byteAt (data, p + 3), 255);
    }

    // A clipped image shares its parent's wider rows: only its own width goes to the file.
    auto parent = makeFrame (8, 4, juce::Colours::red);
    // The blue rectangle is exactly the area clipped below, so a red byte in the output would mean
    // that pixels of the parent outside the clip were written.
    parent.clear ({ 2, 1, 3, 2 }, juce::Colours::blue);
    ASSERT_TRUE (s.bridge.writeFrame (parent.getClippedImage ({ 2, 1, 3, 2 })));
    data = readAll (s.bridge.file);
    EXPECT_EQ (readInt (data, 4), 3);
    EXPECT_EQ (readInt (data, 8), 2);
    // The loop ends at byte 40, computed from the clipped size, and not at the end of the data:
    // the 5 x 3 frame before it made the file 76 bytes long, and a smaller frame does not shorten
    // it.
    for (size_t p = 16; p < 16 + 3 * 2 * 4; p += 4)
    {
        ASSERT_EQ (byteAt (data, p), 255) << "blue at " << p;
        ASSERT_EQ (byteAt (data, p + 2), 0) << "red at " << p;
    }
}

TEST (VjOutputBridge, CountsOnlyWrittenFramesAndContinuesAfterReEnabling)
{
    BridgeInScratch s;
    const auto frame = makeFrame (4, 4, juce::Colours::green);

    EXPECT_TRUE (s.bridge.writeFrame (frame));
    EXPECT_TRUE (s.bridge.writeFrame (frame));
    EXPECT_EQ (readInt (readAll (s.bridge.file), 12), 2);

    s.bridge.enabled = false;
    EXPECT_FALSE (s.bridge.writeFrame (frame));
    // The refused call must not use up a number, so the next frame written after re-enabling is
    // number 3.
    EXPECT_EQ (s.bridge.frameCounter, 2);
    EXPECT_TRUE (s.bridge.file.existsAsFile()) << "disabling only stops the writes";

    s.bridge.enabled = true;
    EXPECT_TRUE (s.bridge.writeFrame (frame));
    EXPECT_EQ (readInt (readAll (s.bridge.file), 12), 3);

    // Nothing is written for an invalid or empty image.
    EXPECT_FALSE (s.bridge.writeFrame (juce::Image()));
    EXPECT_FALSE (s.bridge.writeFrame (juce::Image (juce::Image::ARGB, 0, 5, true)));
    EXPECT_EQ (s.bridge.frameCounter, 3);

    // The count wraps as a 32-bit integer.
    s.bridge.frameCounter = std::numeric_limits<int32_t>::max();
    // The write itself still succeeds at the wrap: the count goes from 2147483647 to -2147483648,
    // so a later frame can carry a lower number than an earlier one.
    EXPECT_TRUE (s.bridge.writeFrame (frame));
    EXPECT_EQ (s.bridge.frameCounter, std::numeric_limits<int32_t>::min());
}

TEST (VjOutputBridge, SmallerFrameKeepsTheLargerFileLength)
{
    BridgeInScratch s;
    ASSERT_TRUE (s.bridge.writeFrame (makeFrame (1920, 1080, juce::Colours::red)));
    ASSERT_TRUE (s.bridge.writeFrame (makeFrame (1280, 720, juce::Colours::blue)));

    const auto data = readAll (s.bridge.file);
    // The length is still that of the first frame, so the size of the current picture can only be
    // taken from the header.
    ASSERT_EQ (data.getSize(), 16u + 1920 * 1080 * 4);
    EXPECT_EQ (readInt (data, 4), 1280);
    EXPECT_EQ (readInt (data, 8), 720);
    EXPECT_EQ (readInt (data, 12), 2);

    // The new frame ends at 16 + 3686400 = 3686416. That is also a pixel boundary of the old
    // frame, so from there on the bytes read blue 0, green 0, red 255, alpha 255.
    const size_t smallEnd = 16u + 1280 * 720 * 4;
    EXPECT_EQ (byteAt (data, 16), 255);                 // blue pixel of the new frame
    EXPECT_EQ (byteAt (data, smallEnd - 4), 255);
    EXPECT_EQ (byteAt (data, smallEnd - 2), 0);
    EXPECT_EQ (byteAt (data, smallEnd + 2), 255);       // the larger frame's red left behind
    EXPECT_EQ (byteAt (data, smallEnd), 0);
}

TEST (VjOutputBridge, TwoWritersCountSeparatelyAndClosingOneDeletesTheFile)
{
    BridgeInScratch s;
    const auto frame = makeFrame (2, 2, juce::Colours::white);

    {
        // A second bridge on the same file with its own counter. It lives in an inner block so
        // that its destructor runs while the first bridge is still in use.
        VjOutputBridge stage;
        stage.file = s.bridge.file;
        stage.enabled = true;

        EXPECT_TRUE (s.bridge.writeFrame (frame));
        EXPECT_TRUE (s.bridge.writeFrame (frame));
        EXPECT_TRUE (stage.writeFrame (frame));
        EXPECT_EQ (readInt (readAll (s.bridge.file), 12), 1) << "the stage writer's own first frame";
        // The header carries the count of whichever bridge wrote last, so it jumps from 1 back up
        // to 3 here.
        EXPECT_TRUE (s.bridge.writeFrame (frame));
        EXPECT_EQ (readInt (readAll (s.bridge.file), 12), 3);
    }

    EXPECT_FALSE (s.bridge.file.exists()) << "the closing writer deletes the file";
    EXPECT_TRUE (s.bridge.writeFrame (frame));
    EXPECT_EQ (readInt (readAll (s.bridge.file), 12), 4) << "the remaining writer re-creates it";

    // A writer that never wrote still deletes the file when it goes.
    {
        // Never enabled and never written to; being pointed at the file is enough for its
        // destructor to delete it.
        VjOutputBridge idle;
        idle.file = s.bridge.file;
    }
    EXPECT_FALSE (s.bridge.file.exists());
}

TEST (VjOutputBridge, UnwritableTemporaryFolderFailsQuietlyAndTheNextFrameTriesAgain)
{
    qvtest::ScratchFolder scratch;
    const auto notAFolder = scratch / "plain_file";
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    // TMPDIR names a plain file, so the frame file's folder cannot exist.
    const auto oldTmp = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    // Has to happen before the bridge is constructed, since that is when the default path is taken
    // from the temporary folder.
    setenv ("TMPDIR", notAFolder.getFullPathName().toRawUTF8(), 1);
    VjOutputBridge bridge;
    // The environment belongs to the whole process, so it is put back at once, before an assertion
    // can leave the test early.
    if (oldTmp.isNotEmpty()) setenv ("TMPDIR", oldTmp.toRawUTF8(), 1); else unsetenv ("TMPDIR");

    // Without this check the refusal below could have another cause than the unusable folder.
    ASSERT_EQ (bridge.file.getParentDirectory(), notAFolder);
    bridge.enabled = true;
    const auto frame = makeFrame (8, 8, juce::Colours::orange);
    EXPECT_FALSE (bridge.writeFrame (frame));

    // The frame file's path is a folder.
    bridge.file = scratch / "frame_folder";
    ASSERT_TRUE (bridge.file.createDirectory());
    EXPECT_FALSE (bridge.writeFrame (frame));
    EXPECT_TRUE (bridge.file.isDirectory());

    bridge.file = scratch / VjOutputBridge::fileName;
    EXPECT_TRUE (bridge.writeFrame (frame));
}

TEST (VjOutputBridge, RefusesLinksAndPipesAtTheFixedName)
{
    BridgeInScratch s;
    const auto frame = makeFrame (8, 8, juce::Colours::orange);

    // A link placed at the shared name must not lead the writer into another file.
    const auto victim = s.scratch / "victim.txt";
    ASSERT_TRUE (victim.replaceWithText ("keep me"));
    ASSERT_TRUE (victim.createSymbolicLink (s.bridge.file, true));
    EXPECT_FALSE (s.bridge.writeFrame (frame));
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    // Removes the link and not the file it points to. The name must be free again, because mkfifo
    // fails on an existing path.
    ASSERT_TRUE (s.bridge.file.deleteFile());

    // A named pipe with no reader would block the painting thread for good.
    ASSERT_EQ (0, mkfifo (s.bridge.file.getFullPathName().toRawUTF8(), 0644));
    EXPECT_FALSE (s.bridge.writeFrame (frame));
    ASSERT_TRUE (s.bridge.file.deleteFile());

    EXPECT_TRUE (s.bridge.writeFrame (frame));
}

TEST (VjOutputBridge, FailedWriteIsReportedAsFailure)
{
    BridgeInScratch s;

    // A file-size limit makes the pixel write fail part way, like a full disk.
    rlimit old {};
    ASSERT_EQ (0, getrlimit (RLIMIT_FSIZE, &old));
    // The default action of this signal ends the process. Ignored, it lets the write past the
    // limit return an error instead.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so an ordinary process may raise it again afterwards. The
    // frame needs 16 + 64 * 64 * 4 = 16400 bytes, far more than 1000.
    small.rlim_cur = 1000;
    ASSERT_EQ (0, setrlimit (RLIMIT_FSIZE, &small));

    // The result is kept and checked only after the limit and the signal handler are restored, so
    // that neither stays in force for the rest of the program.
    const auto written = s.bridge.writeFrame (makeFrame (64, 64, juce::Colours::purple));

    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (written);
    EXPECT_TRUE (s.bridge.writeFrame (makeFrame (64, 64, juce::Colours::purple)));
}

TEST (VjOutputBridge, ALinkOrAPipeSwappedInAtAnyMomentIsNeitherFollowedNorBlockedOn)
{
    enum class Intruder { link, pipe };
    for (const auto intruder : { Intruder::link, Intruder::pipe })
    {
        const char* const what = intruder == Intruder::link ? "a link to another file" : "a pipe with no reader";
        SCOPED_TRACE (what);
        qvtest::ScratchFolder scratch;
        const auto path = (scratch / VjOutputBridge::fileName).getFullPathName().toStdString();
        const auto victim = scratch / "victim.txt";
        ASSERT_TRUE (victim.replaceWithText ("keep me"));
        // Both swap files lie in the same folder as the target, which keeps each rename within one
        // file system and therefore atomic.
        const auto swapIn = (scratch / "swap.in").getFullPathName().toStdString();
        const auto plain = (scratch / "swap.plain").getFullPathName().toStdString();

        // Another user's loop: the intruder and a plain file take turns at the shared name,
        // each renamed over it in one step.
        std::atomic<bool> stop { false };
        // Even rounds put the intruder in place and odd rounds a plain file. The thread uses this
        // scope's variables by reference, so it must be joined before they go; no assertion that
        // could return early stands between its start and the join.
        std::thread swapper ([&]
        {
            for (int i = 0; ! stop.load() && i < 10000000; ++i)
            {
                if (i % 2 == 0)
                {
                    const bool made = intruder == Intruder::link
                                        ? ::symlink (victim.getFullPathName().toRawUTF8(), swapIn.c_str()) == 0
                                        : ::mkfifo (swapIn.c_str(), 0644) == 0;
                    if (made)
                        ::rename (swapIn.c_str(), path.c_str());
                }
                else if (const int fd = ::open (plain.c_str(), O_WRONLY | O_CREAT, 0644); fd >= 0)
                {
                    ::close (fd);
                    ::rename (plain.c_str(), path.c_str());
                }
            }
        });

        // The painting thread's writes, on a thread of their own so that a write stuck in a
        // pipe fails the test instead of hanging it. A frame larger than a pipe's buffer blocks
        // a writer that got into one.
        struct Writes
        {
            VjOutputBridge bridge;
            std::atomic<int> done { 0 };
        };
        // The painter holds its own reference, so the bridge and the flag outlive this scope if
        // that thread has to be detached.
        auto writes = std::make_shared<Writes>();
        writes->bridge.file = juce::File (path);
        writes->bridge.enabled = true;
        // The frame has 160 * 120 * 4 = 76800 pixel bytes, more than the usual 65536-byte pipe
        // buffer on Linux.
        std::thread painter ([writes, frame = makeFrame (160, 120, juce::Colours::orange)]
        {
            // The results are ignored, because a write that meets the intruder is expected to be
            // refused.
            for (int i = 0; i < 3000; ++i)
                writes->bridge.writeFrame (frame);
            writes->done = 1;
        });

        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (writes->done.load() == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        stop = true;
        swapper.join();

        // A blocked writer cannot be freed: it is left to the end of the test program.
        const bool finished = writes->done.load() != 0;
        // Joining a stuck thread would wait forever, and destroying one that is neither joined nor
        // detached would terminate the program.
        if (finished)
            painter.join();
        else
            painter.detach();

        // Stops the test here if the painter is still running, so the bridge is not used from two
        // threads below.
        ASSERT_TRUE (finished) << "a write blocked on a pipe at the shared name";
        EXPECT_EQ (victim.loadFileAsString(), "keep me") << "a write followed a link";

        // Once the intruder is gone, frames are written again.
        ::unlink (path.c_str());
        EXPECT_TRUE (writes->bridge.writeFrame (makeFrame (4, 4, juce::Colours::orange)));
        ::unlink (path.c_str());
    }
}
