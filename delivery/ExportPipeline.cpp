/*
 * Moves frames from a render thread to a writer thread through two queues of image indices guarded
 * by one mutex and one condition variable. An index goes from the free queue to the renderer,
 * through the drawn queue to the writer, and back, so an image is used by one thread at a time and
 * its pixels need no lock. A full ring holds the renderer back until the encoder has taken a
 * frame. Aborting the ring wakes both sides, whether the cause is stop() or a failed write.
 */
#include "delivery/ExportPipeline.h"

#include "delivery/ExportFrameRenderer.h"
#include "engine/platform/ChildProcessRunner.h"

#include <cstring>

namespace kst
{

namespace
{
    constexpr int encoderEndPollMs = 20; // the writer's wait for the encoder's end, between stop checks
}

bool writeFrameToEncoder (ChildProcessRunner& encoder, const juce::Image& frame, std::vector<juce::uint8>& rowBuffer,
                          int timeoutMs, const std::function<bool()>& shouldAbort)
{
    const auto width = frame.getWidth(), height = frame.getHeight();
    const size_t rowBytes = (size_t) width * 4;
    const size_t frameBytes = rowBytes * (size_t) height;
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);

    // Without gaps between rows, one write covers the frame: at 1920 x 1080 the row stride is 7680
    // bytes and the frame 8294400.
    if (pixels.pixelStride == 4 && (size_t) pixels.lineStride == rowBytes)
        return encoder.writeInput (pixels.data, frameBytes, timeoutMs, shouldAbort);

    // The caller's buffer is kept between frames, so after the first one the resize has nothing to
    // allocate while the size stays the same.
    rowBuffer.resize (frameBytes);
    for (int y = 0; y < height; ++y)
    {
        auto* row = rowBuffer.data() + (size_t) y * rowBytes;
        if (pixels.pixelStride == 4)
            std::memcpy (row, pixels.getLinePointer (y), rowBytes);
        else
            for (int x = 0; x < width; ++x)
                std::memcpy (row + (size_t) x * 4, pixels.getPixelPointer (x, y), 4);
    }
    return encoder.writeInput (rowBuffer.data(), frameBytes, timeoutMs, shouldAbort);
}

//==============================================================================
class ExportPipeline::Worker : public juce::Thread
{
public:
    Worker (const juce::String& name, std::function<void()> bodyToRun)
        : juce::Thread (name), body (std::move (bodyToRun)) {}

    // Waits without a time limit, because the running thread uses body, which is destroyed right
    // after this.
    ~Worker() override { waitForThreadToExit (-1); }

    void run() override { body(); }

private:
    std::function<void()> body;
};

//==============================================================================
ExportPipeline::ExportPipeline (ExportFrameRenderer& rendererToUse, ChildProcessRunner& encoderToFeed,
                                std::vector<juce::Image>& ring, std::vector<juce::uint8>& rows, int first, int total,
                                std::atomic<int>& written, int timeoutMs)
    : renderer (rendererToUse), encoder (encoderToFeed), frames (ring), rowBuffer (rows),
      firstFrame (first), totalFrames (total), framesWritten (written), writeTimeoutMs (timeoutMs)
{
    for (int i = 0; i < (int) frames.size(); ++i)
        freeImages.push_back (i);
}

ExportPipeline::~ExportPipeline()
{
    stop();
}

void ExportPipeline::start()
{
    renderThread = std::make_unique<Worker> ("Export render", [this] { renderLoop(); });
    writerThread = std::make_unique<Worker> ("Export writer", [this] { writeLoop(); });
    writerThread->startThread();
    renderThread->startThread();
}

// The stop flag is set before the ring is aborted, so a write cut short by it is not recorded as
// an encoder failure. Aborting then wakes a thread that waits for an image; without it the joins
// below could block for good. The done flags are set here as well, for a pipeline whose threads
// were never started. Calling this twice does no harm, as the destructor does after an explicit
// stop.
void ExportPipeline::stop()
{
    stopRequested = true;
    abortRing();
    renderThread.reset(); // each waits for its thread to end
    writerThread.reset();
    renderDone = true;
    writerDone = true;
}

//==============================================================================
int ExportPipeline::takeFreeImage()
{
    std::unique_lock<std::mutex> lock (ringMutex);
    // Blocks while every image is drawn or being written. An abort wins over a free image, and -1
    // tells the render loop to end.
    ringChanged.wait (lock, [this] { return aborted || ! freeImages.empty(); });
    if (aborted)
        return -1;
    const auto image = freeImages.front();
    freeImages.pop_front();
    return image;
}

void ExportPipeline::handOver (int image, int frame)
{
    {
        const std::lock_guard<std::mutex> lock (ringMutex);
        drawnImages.emplace_back (image, frame);
    }
    ringChanged.notify_all();
}

bool ExportPipeline::takeDrawnImage (int& image, int& frame)
{
    std::unique_lock<std::mutex> lock (ringMutex);
    // allDrawn alone does not end the writer: images still queued are handed out first, and false
    // comes once the queue is empty. After an abort the queued images are dropped.
    ringChanged.wait (lock, [this] { return aborted || allDrawn || ! drawnImages.empty(); });
    if (aborted || drawnImages.empty())
        return false;
    std::tie (image, frame) = drawnImages.front();
    drawnImages.pop_front();
    return true;
}

void ExportPipeline::giveBack (int image)
{
    {
        const std::lock_guard<std::mutex> lock (ringMutex);
        freeImages.push_back (image);
    }
    ringChanged.notify_all();
}

void ExportPipeline::abortRing()
{
    {
        const std::lock_guard<std::mutex> lock (ringMutex);
        aborted = true;
    }
    ringChanged.notify_all();
}

//==============================================================================
void ExportPipeline::renderLoop()
{
    for (int frame = firstFrame; frame < totalFrames && ! stopRequested.load(); ++frame)
    {
        const auto image = takeFreeImage();
        if (image < 0)
            break;

        renderer.renderFrame (frame, frames[(size_t) image]);
        handOver (image, frame);
    }

    {
        // Set under the mutex so that the writer cannot miss it between testing its wait condition
        // and going to sleep.
        const std::lock_guard<std::mutex> lock (ringMutex);
        allDrawn = true;
    }
    ringChanged.notify_all();
    renderDone = true;
}

void ExportPipeline::writeLoop()
{
    const auto shouldAbort = [this] { return stopRequested.load(); };
    int image = -1, frame = -1;

    while (takeDrawnImage (image, frame))
    {
        if (! writeFrameToEncoder (encoder, frames[(size_t) image], rowBuffer, writeTimeoutMs, shouldAbort))
        {
            // A write also returns false when stop() interrupts it, and that is not a failure of
            // the encoder.
            if (! stopRequested.load())
            {
                // The index is stored before the flag, so a thread that sees hasFailed() true also
                // reads the right frame.
                failedFrame = frame;
                writeFailed = true;
            }
            // The renderer may be waiting for an image that will not come back now.
            abortRing();
            break;
        }

        // Counted only after the encoder took the whole frame, and before the image is free to be
        // drawn over.
        ++framesWritten;
        giveBack (image);
    }

    // The last frame is in: the encoder finishes the file (its index comes last) while the
    // caller's thread stays free.
    if (! writeFailed.load() && ! stopRequested.load() && framesWritten.load() >= totalFrames)
    {
        // The end of its input tells the encoder that no more frames follow. The short waits let
        // stop() end this loop within about one poll, and notStarted leaves it because no exit
        // would ever be reported.
        encoder.closeInput();
        while (! stopRequested.load())
        {
            const auto status = encoder.waitForExit (encoderEndPollMs);
            if (status.hasEnded() || status.state == ProcessExitStatus::State::notStarted)
                break;
        }
    }

    writerDone = true;
}

} // namespace kst
