#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kst
{

class ChildProcessRunner;
class ExportFrameRenderer;

/** Writes the raw pixels of one frame image (B, G, R, A per pixel, rows top to bottom) to the
    encoder's input. Rows that are not packed go through `rowBuffer` first. False when the
    encoder did not take every byte (see ChildProcessRunner::writeInput). */
bool writeFrameToEncoder (ChildProcessRunner& encoder, const juce::Image& frame, std::vector<juce::uint8>& rowBuffer,
                          int timeoutMs, const std::function<bool()>& shouldAbort = {});

/** The frames of an export drawn on one thread while a second thread writes the frames before
    them to the encoder, through a small ring of frame images: frame k + 1 is drawn while frame
    k goes down the pipe. Each frame is composed straight into its ring image, which is then
    written as it is.

    When every frame is written, the writer closes the encoder's input and waits for the
    encoder to end (it writes the file's index then), so the caller never waits for that.

    A write that fails (the encoder died, or took nothing for the write time limit) stops both
    threads; the frame that failed is kept. stop() ends both threads at once: the render thread
    after the frame it is drawing, the writer within a few milliseconds, even in the middle of
    a write to an encoder that stopped reading.

    Threads: constructed, started, stopped and destroyed on one thread (the message thread for
    the exporter); while it runs, the render thread alone uses the frame renderer and the writer
    thread alone uses the encoder, so the caller must touch neither until the pipeline has
    ended or been stopped. The counters and flags can be read from any thread. */
class ExportPipeline
{
public:
    /** `frames` are the ring's images, all of the export's size (two or more). Frames
        firstFrame .. totalFrames - 1 are drawn and written; `framesWritten` counts them as
        they go down the pipe. */
    ExportPipeline (ExportFrameRenderer& renderer, ChildProcessRunner& encoder, std::vector<juce::Image>& frames,
                    std::vector<juce::uint8>& rowBuffer, int firstFrame, int totalFrames,
                    std::atomic<int>& framesWritten, int writeTimeoutMs);
    ~ExportPipeline();

    ExportPipeline (const ExportPipeline&) = delete;
    ExportPipeline& operator= (const ExportPipeline&) = delete;

    void start();

    /** Ends both threads and waits for them. Frames not yet written are dropped; the encoder is
        left as it is (the caller kills or finishes it). */
    void stop();

    /** True once both threads are done: every frame written and the encoder ended, or a write
        failed, or stop() was called. */
    bool hasEnded() const noexcept { return renderDone.load() && writerDone.load(); }

    /** A frame write failed; failedFrame is its index. */
    bool hasFailed() const noexcept { return writeFailed.load(); }
    int getFailedFrame() const noexcept { return failedFrame.load(); }

private:
    class Worker;

    void renderLoop();
    void writeLoop();

    /** The ring: free images for the renderer, drawn ones (in frame order) for the writer. */
    int takeFreeImage();
    void handOver (int image, int frame);
    bool takeDrawnImage (int& image, int& frame);
    void giveBack (int image);
    void abortRing();

    ExportFrameRenderer& renderer;
    ChildProcessRunner& encoder;
    std::vector<juce::Image>& frames;
    std::vector<juce::uint8>& rowBuffer;
    const int firstFrame, totalFrames;
    std::atomic<int>& framesWritten;
    const int writeTimeoutMs;

    std::mutex ringMutex;
    std::condition_variable ringChanged;
    std::deque<int> freeImages;
    std::deque<std::pair<int, int>> drawnImages; // (image, frame), in frame order
    bool allDrawn = false;
    bool aborted = false;

    std::atomic<bool> stopRequested { false };
    std::atomic<bool> renderDone { false }, writerDone { false };
    std::atomic<bool> writeFailed { false };
    std::atomic<int> failedFrame { -1 };

    std::unique_ptr<Worker> renderThread, writerThread;
};

} // namespace kst
