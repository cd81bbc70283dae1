#pragma once

#include "delivery/EncoderCommands.h"
#include "delivery/ExportFrameRenderer.h"
#include "delivery/ExportPipeline.h"
#include "delivery/HardwareEncoderDetection.h"
#include "delivery/VideoExportSettings.h"
#include "engine/platform/ChildProcessRunner.h"
#include "engine/platform/FileReplacement.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace kst
{

class KestruneProcessor;
class VisualizerCanvas;

/** Turns the timeline into an MP4 file: frame by frame on the caller's thread, or pipelined on
    threads of its own.

    start mixes the timeline's audio into a hidden temporary WAV beside the output (named, like
    the partial video below, after the output and this process, so it never touches a file of
    the user's) and opens an ffmpeg process whose standard input takes raw frames (B, G, R, A
    per pixel, rows top to bottom). renderNextFrame moves the playhead to the frame's time, applies the active scene
    and the automation, pushes the frame's audio block through an analyser, draws the frame
    with the canvas's compositor in export mode and writes its pixels to the encoder. finish
    closes the encoder's input, waits for it and removes the temporary WAV.

    startRenderingInBackground renders and writes the remaining frames off the caller's thread
    instead (ExportPipeline): frame k + 1 is drawn while frame k goes to the encoder, each
    straight into the ring image that is written, and the encoder finishes its file there too.
    The caller polls getCurrentFrame and isRenderingInBackground and calls finish when the
    render has ended; finish (true) cancels it at any moment. The frames are the same either way.

    An export renders from a state of its own (ExportFrameRenderer): its own trail, particles,
    3D scene, overlays, analyser and parameter snapshot, started fresh at the first frame. The
    scenes and the automation go into that snapshot, not into the shared parameters, so what an
    export writes never depends on what the live view drew, and the live view never sees it.

    The encoder writes into a hidden temporary beside the output (getPartialFile), which takes
    the output's name in one rename only once the export is complete and checked; a video
    already under that name stays as it was, byte for byte, until then, and for good when the
    export does not complete. The new video takes the old one's permissions (and group where
    allowed). An output that is a symbolic link is followed: the video lands in the file the
    link points to, and the link stays. An output path that names a folder or anything else
    that is not a regular file, a read-only video and a link into a missing folder are refused
    at start. Videos that are not complete never stay on disk: a cancelled export, an export
    that a new start replaces, one destroyed while open, one whose frame write failed and one
    finished before all its frames were written all delete the partial video. An encoder that
    ends with exit code 0 has its work checked before the export counts as written: its error
    output must report no failed write (a full disk makes ffmpeg print "Error writing trailer"
    and still end with 0), and ffprobe must find the video, the audio when it was muxed, and
    the length asked for; a file that fails the check is deleted.
    An encoder that ends with a non-zero exit code after the last frame leaves a video that
    passes the check under the output's name when no file was there, and the export reports
    failure. An export asked to include audio fails at start when the mixdown cannot be
    written. Every failure leaves its reason in getFailureReason. The partial videos and
    mixdowns of exports that were killed are removed by the next export or save into their
    folder (and by removeLeftoverTemporaries, which the program calls at start).

    The encoder choice never waits for the hardware detection: until it has finished, the
    automatic and GPU presets take the software encoder.

    Threads: every call on the message thread (the delivery dialog). A background render draws
    on the exporter's render thread and writes on its writer thread; neither touches the
    canvas's own state or the shared parameters, so the live view keeps painting beside them.
    While it runs, only getCurrentFrame, getProgress, isRenderingInBackground, hasFailed and the
    settings may be read; finish, a new start or the destructor stop the threads first. */
class VideoExporter
{
public:
    VideoExporter() = default;
    ~VideoExporter();

    VideoExporter (const VideoExporter&) = delete;
    VideoExporter& operator= (const VideoExporter&) = delete;

    /** The shared hardware detection's result; never waits. The first call starts the probes
        in the background, and until they end the software-only stand-in comes back. */
    static HardwareEncoderInfo getHardwareEncoderInfo();

    /** The detection whose result the encoder choice uses (the shared one unless set). */
    void setEncoderDetection (HardwareEncoderDetection& detectionToUse) noexcept { detection = &detectionToUse; }

    /** Ends an export that is still open (deleting its output), then validates the settings,
        writes the mixdown and opens the encoder. False when the settings are refused or no
        encoder could be started; nothing is left open or on disk then. */
    bool start (KestruneProcessor& processor, VisualizerCanvas& canvas, const VideoExportSettings& settings);

    /** Renders and writes the next frame. True while frames remain after this one; false when
        the export is done, has failed or is not open. */
    bool renderNextFrame();

    /** Renders and writes the frames not yet written on the exporter's own threads, and lets the
        encoder finish its file there. False, with nothing started, when no export is open, it
        has failed or a background render already runs. */
    bool startRenderingInBackground();

    /** True from startRenderingInBackground until every frame is written and the encoder has
        ended, or a frame write failed: then call finish, which reports the outcome. */
    bool isRenderingInBackground() const noexcept { return pipeline != nullptr && ! pipeline->hasEnded(); }

    /** Stops a background render (if any), closes the encoder and removes the mixdown. True exactly when the file was written
        completely: not cancelled, every frame written, the encoder ended with exit code 0 and
        the written file passed its check. */
    bool finish (bool cancelled);

    /** Why the last start or finish failed, or why the last frame could not be written, in
        one sentence; empty after a success. */
    const juce::String& getFailureReason() const noexcept { return failureReason; }

    bool isExporting() const noexcept { return pipe != nullptr; }
    bool hasFailed() const noexcept { return failed || (pipeline != nullptr && pipeline->hasFailed()); }
    int getCurrentFrame() const noexcept { return currentFrame; }
    int getTotalFrames() const noexcept { return totalFrames; }
    int getSamplesPerFrame() const noexcept { return samplesPerFrame; }
    double getProgress() const noexcept { return totalFrames > 0 ? currentFrame / (double) totalFrames : 0.0; }
    const juce::String& getEncoderDescription() const noexcept { return encoderDescription; }
    const VideoExportSettings& getSettings() const noexcept { return settings; }
    /** The hidden temporary mixdown beside the output, named as getPartialFile is. */
    const juce::File& getTempWavFile() const noexcept { return mixdown.getFile(); }

    /** The hidden temporary the encoder writes the video into, beside the output (the last
        export's name once it has ended); an invalid file before the first export. */
    const juce::File& getPartialFile() const noexcept { return partial.getFile(); }

    /** Where a video goes unless the user names another file: "Quorvane_Export.mp4" in the
        "Videos" folder of the home (the delivery dialog's first path, whose folder the program
        cleans at start). */
    static juce::File getDefaultExportFile();

    /** Deletes, in `folder`, the partial videos and mixdowns of exports whose program has ended
        (killed, crashed), and the other leftovers of interrupted writes there. Exports still
        running keep theirs. */
    static void removeLeftoverTemporaries (const juce::File& folder);

    /** The analysis and the parameter values the last frame was drawn with (the export's own);
        only between a start and its finish, and not while a background render runs. */
    const AudioAnalysisFrame& getAnalysisFrame() const noexcept { return frames->getAnalysisFrame(); }
    const ParameterSnapshot& getFrameParameters() const noexcept { return frames->getParameters(); }

    /** The encoder's own error text so far (its standard error, the last 64 KiB); empty while a
        background render runs. */
    juce::String getEncoderErrorText() const;

    /** The bytes the exporter asks the operating system to give the encoder's input pipe. */
    static constexpr int encoderPipeBytes = 1 << 20;

    /** A frame write that makes no progress for this long counts as a dead encoder. */
    static constexpr int frameWriteTimeoutMs = 30000;

    /** The background render's ring holds as many frame images as fit in this budget, at
        least two and at most eight: a deeper ring rides out frames that draw slowly (a scene
        change) while the encoder keeps taking the ones before them. */
    static constexpr size_t frameRingBytes = (size_t) 128 << 20;
    static constexpr int minFrameRingSize = 2, maxFrameRingSize = 8;

private:
    static HardwareEncoderInfo detectHardwareEncoders();
    static bool probeEncoder (const juce::String& preArgs, const juce::String& codecArgs);
    bool openEncoderPipe (const EncoderChoice& encoder);

    /** Kills an open encoder, removes the mixdown and deletes the output. */
    void abandonOpenExport();
    bool fail (const juce::String& reason);
    bool failFrameWrite (int frame);
    /** Stops a background render and takes over its outcome (a failed write fails the export). */
    void endBackgroundRender();
    juce::String describeEncoderEnd (const ProcessExitStatus& status, const juce::String& errorText) const;
    void deleteMixdown();
    void deletePartialFile();
    void releaseFrames();

    KestruneProcessor* processor = nullptr;
    VisualizerCanvas* canvas = nullptr;
    VideoExportSettings settings;
    juce::String encoderDescription;
    juce::String failureReason;
    HardwareEncoderDetection* detection = nullptr; // null: the shared one
    std::unique_ptr<ChildProcessRunner> pipe;     // the encoder; null when none is open
    std::unique_ptr<ExportFrameRenderer> frames;  // the export's own render state; from a start on
    std::unique_ptr<ExportPipeline> pipeline;     // a background render, until finish or a new start
    std::vector<juce::uint8> rowBuffer;           // packed rows of a frame whose stride is wider
    juce::File destination;                       // where the video lands: the output, or the file its link points to
    FileReplacement::Temporary partial;           // the video being encoded, until it is moved into place
    FileReplacement::Temporary mixdown;           // the audio the encoder muxes
    bool tempWavWritten = false;
    bool failed = false;
    int totalFrames = 0;
    std::atomic<int> currentFrame { 0 };          // frames written; counted by the writer thread
    int samplesPerFrame = 1;
    double sampleRate = 48000.0;
    std::vector<juce::Image> frameRing;           // composed into by the renderer, then written
};

} // namespace kst
