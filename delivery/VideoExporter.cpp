#include "delivery/VideoExporter.h"

#include "delivery/ExportOutputCheck.h"
#include "engine/platform/FileReplacement.h"
#include "engine/platform/RegularFileAccess.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"

namespace kst
{
namespace
{
    constexpr double fallbackSampleRate = 48000.0;

    /** How long a failed frame write waits for the encoder's exit and its error text. */
    constexpr int encoderLastWordsMs = 2000;

    /** The encoder writes into a temporary whose name ends in ".mp4": it picks its container
        from the name, and the argument list stays as it is but for the file it names. */
    const char* const partialExtension = ".mp4";

    /** The mixdown is a WAV file; ffmpeg reads it whatever its name. */
    const char* const mixdownExtension = ".wav";
}

VideoExporter::~VideoExporter()
{
    abandonOpenExport();
}

HardwareEncoderInfo VideoExporter::getHardwareEncoderInfo()
{
    return HardwareEncoderDetection::getShared().getResult();
}

HardwareEncoderInfo VideoExporter::detectHardwareEncoders()
{
    return EncoderCommands::detectHardwareEncoders();
}

bool VideoExporter::probeEncoder (const juce::String& preArgs, const juce::String& codecArgs)
{
    return EncoderCommands::probeEncoder (preArgs, codecArgs);
}

juce::String VideoExporter::getEncoderErrorText() const
{
    // The writer thread owns the encoder while a background render runs.
    return pipe != nullptr && ! isRenderingInBackground() ? pipe->getErrorText() : juce::String();
}

void VideoExporter::deleteMixdown()
{
    mixdown.discard();
    tempWavWritten = false;
}

bool VideoExporter::fail (const juce::String& reason)
{
    failed = true;
    failureReason = reason;
    return false;
}

juce::String VideoExporter::describeEncoderEnd (const ProcessExitStatus& status, const juce::String& errorText) const
{
    juce::String text;
    if (status.state == ProcessExitStatus::State::killedBySignal)
        text << "the encoder was killed by signal " << status.signalNumber;
    else if (status.state == ProcessExitStatus::State::exited)
        text << "the encoder ended with exit code " << status.exitCode;
    else
        text << "the encoder stopped";

    // The write error when there is one, else the encoder's last word.
    auto detail = ExportOutputCheck::findWriteError (errorText, partial.getFile());
    if (detail.isEmpty())
    {
        const auto lines = juce::StringArray::fromLines (errorText.trim().replaceCharacter ('\r', '\n'));
        detail = lines.isEmpty() ? juce::String() : lines[lines.size() - 1].trim();
    }
    if (detail.isNotEmpty())
        text << ": " << detail;
    return text;
}

void VideoExporter::releaseFrames()
{
    // The render state, the analyser, the workers' threads and the ring go with the export.
    frames.reset();
    frameRing.clear();
    rowBuffer = {};
}

void VideoExporter::abandonOpenExport()
{
    pipeline.reset(); // stops and joins its threads before the encoder goes
    releaseFrames();

    if (pipe == nullptr)
        return;

    // The partial video is deleted anyway, so the encoder is not given the time to finish it.
    // The file under the output's name was never touched.
    pipe->kill();
    pipe.reset();
    deleteMixdown();
    deletePartialFile();
}

void VideoExporter::deletePartialFile()
{
    partial.discard();
}

juce::File VideoExporter::getDefaultExportFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Videos")
        .getChildFile ("Quorvane_Export.mp4");
}

void VideoExporter::removeLeftoverTemporaries (const juce::File& folder)
{
    // The partial video and the mixdown of an export that was killed are both temporaries of
    // its program; an export that still runs (in this or another program) keeps both.
    FileReplacement::removeLeftovers (folder);
}

bool VideoExporter::start (KestruneProcessor& processorToUse, VisualizerCanvas& canvasToUse,
                           const VideoExportSettings& requested)
{
    abandonOpenExport();

    failed = false;
    failureReason.clear();
    auto refuse = [this] { return fail ("the export settings are not valid"); };

    if (requested.width <= 0 || requested.height <= 0 || requested.fps <= 0
        || ! (requested.startSeconds < requested.endSeconds)
        || requested.outputFile == juce::File())
        return refuse();

    settings = requested;
    settings.width &= ~1;
    settings.height &= ~1;
    if (settings.width == 0 || settings.height == 0)
        return refuse();

    // Only a video file is ever replaced: a folder (or a device, a FIFO) of that name is
    // refused before anything is rendered, and left as it is.
    const auto& output = settings.outputFile;
    if (output.exists() && ! RegularFileAccess::isRegularFile (output))
        return fail (output.getFullPathName() + (output.isDirectory() ? " is a folder" : " is not a regular file")
                     + ", not a video file");

    // A link is followed (the video lands in the file it points to); a read-only video is
    // refused before anything is rendered, as a link into a folder that is not there is.
    if (const auto found = FileReplacement::findWriteTarget (output, destination); found.failed())
        return fail (found.getErrorMessage());

    // The dialog proposes a file in ~/Videos, which a fresh home does not have: the output's
    // folder is made as the file's place, as a save dialog would have made it.
    const auto folder = destination.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return fail ("the folder " + folder.getFullPathName() + " could not be made for the video");

    // The video is encoded into a temporary beside the output and moved onto the output's name
    // only once it is complete and checked: until then a video already there stays as it was,
    // whatever happens to the export (a cancel, a failure, a kill).
    removeLeftoverTemporaries (folder);
    if (const auto made = partial.make (destination, partialExtension); made.failed())
        return fail ("the video could not be written: " + made.getErrorMessage());

    processor = &processorToUse;
    canvas = &canvasToUse;
    auto& timeline = processor->timeline;

    sampleRate = timeline.getAudioSampleRate (fallbackSampleRate);
    samplesPerFrame = (int) (sampleRate / settings.fps);
    if (samplesPerFrame < 2)
        samplesPerFrame = 1;

    // The tiny bias keeps a range such as 0.7 s x 30 fps from losing its last frame to rounding.
    totalFrames = (int) ((settings.endSeconds - settings.startSeconds) * settings.fps + 1.0e-6);
    if (totalFrames < 2)
        totalFrames = 1;
    currentFrame = 0;

    // The mixdown is a temporary of this export too: a file of the user's that happens to
    // have a mixdown-like name, or another program's export to the same output, is never
    // touched.
    tempWavWritten = settings.includeAudio && mixdown.make (destination, mixdownExtension).wasOk()
                  && timeline.renderAudioMixdown (mixdown.getFile(), settings.startSeconds, settings.endSeconds, sampleRate);

    // A video that silently lost its sound is not what was asked for.
    if (settings.includeAudio && ! tempWavWritten)
    {
        deleteMixdown();
        deletePartialFile();
        return fail ("the audio mixdown could not be written in " + folder.getFullPathName() + " ("
                     + juce::File::descriptionOfSizeInBytes (folder.getBytesFreeOnVolume()) + " free there)");
    }

    int preset = settings.encoderPreset;
    HardwareEncoderInfo noHardware;
    const bool needsDetection = preset == Auto || preset == GpuH264 || preset == GpuHevc;
    auto& hardwareDetection = detection != nullptr ? *detection : HardwareEncoderDetection::getShared();
    const auto hardware = needsDetection ? hardwareDetection.getResult() : noHardware;
    if (preset == Auto)
        preset = hardware.recommendedPreset;

    auto encoder = EncoderCommands::chooseEncoder (preset, hardware, [] (const juce::String& codecArgs)
                                                   { return probeEncoder ({}, codecArgs); });
    encoderDescription = encoder.description;

    if (! openEncoderPipe (encoder))
    {
        const auto fallback = EncoderCommands::ultraFastCpuEncoder();
        encoderDescription = fallback.description;
        if (! openEncoderPipe (fallback))
        {
            deleteMixdown();
            deletePartialFile();
            return fail ("the encoder (ffmpeg) could not be started");
        }
    }

    // Software images of this format pack their rows, so each is written as it is.
    const auto frameBytes = (size_t) settings.width * (size_t) settings.height * 4;
    const auto ringSize = juce::jlimit (minFrameRingSize, maxFrameRingSize, (int) (frameRingBytes / frameBytes));
    frameRing.clear();
    for (int i = 0; i < ringSize; ++i)
        frameRing.emplace_back (juce::Image::ARGB, settings.width, settings.height, true, juce::SoftwareImageType());
    rowBuffer.clear();
    frames = std::make_unique<ExportFrameRenderer> (processorToUse, canvasToUse, settings, sampleRate, samplesPerFrame);
    return true;
}

bool VideoExporter::openEncoderPipe (const EncoderChoice& encoder)
{
    const bool withMixdown = tempWavWritten && mixdown.getFile().existsAsFile();
    const auto args = EncoderCommands::buildPipeArguments (settings, encoder, withMixdown ? &mixdown.getFile() : nullptr,
                                                           sampleRate, partial.getFile());

    ChildProcessRunner::Options options;
    options.inputFromPipe = true;
    options.captureError = true; // kept apart from the frames' path; readable for a report
    options.inputPipeBytes = encoderPipeBytes;

    auto runner = std::make_unique<ChildProcessRunner>();
    if (! runner->start (args, options))
        return false;

    pipe = std::move (runner);
    return true;
}

bool VideoExporter::renderNextFrame()
{
    if (pipe == nullptr || failed || frames == nullptr || pipeline != nullptr || currentFrame >= totalFrames)
        return false;

    auto& frame = frameRing.front();
    frames->renderFrame (currentFrame, frame);

    if (! writeFrameToEncoder (*pipe, frame, rowBuffer, frameWriteTimeoutMs))
        return failFrameWrite (currentFrame);

    ++currentFrame;
    return currentFrame < totalFrames;
}

bool VideoExporter::failFrameWrite (int frame)
{
    // An encoder that stopped reading is usually ending: give it a moment to say why.
    const auto status = pipe->waitForExit (encoderLastWordsMs);
    return fail ("the encoder stopped taking frames at frame " + juce::String (frame + 1) + " ("
                 + describeEncoderEnd (status, pipe->getErrorText()) + ")");
}

bool VideoExporter::startRenderingInBackground()
{
    if (pipe == nullptr || failed || frames == nullptr || pipeline != nullptr)
        return false;

    pipeline = std::make_unique<ExportPipeline> (*frames, *pipe, frameRing, rowBuffer, currentFrame.load(),
                                                 totalFrames, currentFrame, frameWriteTimeoutMs);
    pipeline->start();
    return true;
}

void VideoExporter::endBackgroundRender()
{
    if (pipeline == nullptr)
        return;

    pipeline->stop();
    const bool writeFailed = pipeline->hasFailed();
    const int failedFrame = pipeline->getFailedFrame();
    pipeline.reset();

    if (writeFailed)
        failFrameWrite (failedFrame);
}

bool VideoExporter::finish (bool cancelled)
{
    endBackgroundRender();
    releaseFrames();

    // Only an export that opened an encoder has a video of its own to keep or delete: a
    // refused start, or a second finish, must never delete a file that was already there.
    if (pipe == nullptr)
    {
        deleteMixdown();
        return false;
    }

    const bool complete = ! cancelled && ! failed && currentFrame >= totalFrames;
    ProcessExitStatus status;

    if (complete)
    {
        pipe->closeInput();
        do
            status = pipe->waitForExit (1000); // the encoder writes the file's index at the end
        while (! status.hasEnded() && status.state != ProcessExitStatus::State::notStarted);
    }
    else
    {
        pipe->kill(); // the partial video is deleted below; the encoder need not finish it
    }
    const auto errorText = pipe->getErrorText();
    pipe.reset();

    const bool muxedAudio = tempWavWritten;
    deleteMixdown();

    if (! complete)
    {
        deletePartialFile();
        if (cancelled)
            failureReason = "the export was cancelled";
        else if (failureReason.isEmpty())
            failureReason = "the export ended before its last frame";
        return false;
    }

    auto checkOutput = [&]
    {
        return ExportOutputCheck::checkOutputFile (partial.getFile(), muxedAudio, totalFrames / (double) settings.fps,
                                                   settings.fps);
    };

    if (! status.exitedWith (0))
    {
        // What the encoder left may still play: it takes the output's name when that is free.
        // It never replaces a file that was there, and a broken one goes.
        if (! destination.exists() && checkOutput().isEmpty())
            partial.moveIntoPlace (destination);
        deletePartialFile();
        return fail (describeEncoderEnd (status, errorText));
    }

    // Exit code 0 is not enough: with a full disk ffmpeg reports the failed trailer and still
    // ends with 0, leaving a file without streams.
    auto problem = ExportOutputCheck::findWriteError (errorText, partial.getFile());
    if (problem.isEmpty())
        problem = checkOutput();
    if (problem.isNotEmpty())
    {
        deletePartialFile();
        return fail ("the video could not be completed: " + problem);
    }

    // Complete and checked: now, and only now, the video takes the output's name, replacing
    // the old file there in one rename with the old file's permissions.
    const auto moved = partial.moveIntoPlace (destination);
    if (moved.failed())
        return fail ("the finished video could not be moved into place: " + moved.getErrorMessage());

    failureReason.clear();
    return true;
}

} // namespace kst
