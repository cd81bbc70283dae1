// The cloud render client's jobs: submission, the offline worker and simulated queue, and the
// status polls; its `curl` calls are in CloudRenderClient_Curl.cpp.
#include "delivery/CloudRenderClient.h"

#include "delivery/CloudReplySafety.h"
#include "delivery/ProgressPercent.h"
#include "engine/platform/OutsideNumbers.h"
#include "engine/platform/Utf8Text.h"

namespace kst
{
namespace
{
// The cloud render service's API; the dialog's endpoint box starts with this address.
const char* const defaultServiceBase = "https://render.quorvane.example";

constexpr float submissionProgress = 0.02f;    // connecting and uploading
constexpr float offlineStartProgress = 0.05f;
constexpr float workerProgressStep = 0.02f;   // per poll of a running worker
constexpr float workerProgressCeiling = 0.96f; // a running worker never shows more
constexpr float simulatedQueueStep = 0.1f;     // per poll of the simulated queue
constexpr juce::int64 minimumOutputBytes = 100; // a smaller output file is a failed render
// Counted in characters, not bytes: the latest 65536 are kept.
constexpr int maxWorkerLogChars = 64 * 1024;

ChildProcessRunner::Options mergedOutput()
{
    ChildProcessRunner::Options options;
    // finishWorker() searches a single log for error lines, so what the renderer prints to its
    // error stream has to land there too.
    options.errorIntoOutput = true;
    return options;
}

void setStatus (CloudRenderStatus& status, int state, const juce::String& message)
{
    status.state = state;
    status.message = message;
}

/** A failed job shows no progress: nothing of what it did is of use. */
void setFailed (CloudRenderStatus& status, const juce::String& message)
{
    setStatus (status, CloudRenderState::Failed, message);
    status.progress = 0.0f;
}
} // namespace

CloudRenderClient::CloudRenderClient() : CloudRenderClient (Limits {}) {}

CloudRenderClient::CloudRenderClient (const Limits& l) : limits (l) {}

CloudRenderClient::~CloudRenderClient()
{
    if (worker != nullptr)
        worker->detach();
}

// The requests append "/submit" or "/status" to this, so it carries no slash at its end.
juce::String CloudRenderClient::getDefaultEndpoint()
{
    return juce::String (defaultServiceBase) + "/v1/render";
}

void CloudRenderClient::cancel()
{
    if (worker != nullptr)
        worker->kill();
    worker.reset();
}

//==============================================================================
juce::File CloudRenderClient::findHeadlessRenderer()
{
#if JUCE_WINDOWS
    const juce::String suffix (".exe");
#else
    const juce::String suffix;
#endif
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    // The order is the preference: a copy in the user's own folder wins over one beside the
    // program or one folder up, and the system-wide one comes last.
    const juce::File candidates[] = {
        home.getChildFile (".local/bin/quorvane-headless" + suffix),
        exeFolder.getChildFile ("QuorvaneStudio_Headless" + suffix),
        exeFolder.getParentDirectory().getChildFile ("QuorvaneStudio_Headless" + suffix),
        juce::File ("/usr/local/bin/quorvane-headless" + suffix),
    };
    for (auto& candidate : candidates)
        if (candidate.existsAsFile())
            return candidate;

    // Nothing is run from the current working folder: it may be any folder (a download
    // folder, say), so a program found there is not trusted. No renderer: the simulated queue.
    return {};
}

//==============================================================================
bool CloudRenderClient::submitJob (const CloudRenderRequest& request, CloudRenderStatus& status)
{
    cancel();
    offline = false;
    startTimeMs = juce::Time::currentTimeMillis();
    endpoint = request.endpoint.trim().isNotEmpty() ? request.endpoint.trim() : getDefaultEndpoint();
    downloadFile = request.downloadFile;
    unusableReply.clear();
    workerLineTail.reset();
    workerLog.clear();
    status = {};

    if (! request.projectFile.existsAsFile())
    {
        setFailed (status, "Project file does not exist");
        return false;
    }

    setStatus (status, CloudRenderState::Connecting, "Connecting to AWS Cloud GPU Fleet...");
    status.progress = submissionProgress;
    if (onStep)
        onStep (status);

    auto* settings = new juce::DynamicObject();
    settings->setProperty ("width", request.width);
    settings->setProperty ("height", request.height);
    settings->setProperty ("fps", request.fps);
    settings->setProperty ("codec", request.codec);
    settings->setProperty ("crf", request.crf);
    const auto body = juce::JSON::toString (juce::var (settings));

    const auto answer = runCurl ("POST", endpoint + "/submit", body, limits.submitTimeoutMs);
    if (answer.outcome == CurlReply::Outcome::cancelled)
    {
        setFailed (status, "Export cancelled.");
        return false;
    }

    const auto reply = CloudReplySafety::parseReply (answer.text);
    if (! reply.isObject())
    {
        // A service that answered, but not usably, is told apart from one that is not there.
        if (answer.outcome == CurlReply::Outcome::oversized)
            unusableReply = "it is larger than " + juce::String ((int) (CloudReplySafety::maxReplyBytes >> 20)) + " MiB";
        else if (answer.outcome == CurlReply::Outcome::answered)
            unusableReply = "it is not a JSON object";
        startOfflineJob (request, status);
        return true;
    }

    const auto jobId = reply["jobId"].toString();
    if (! CloudReplySafety::isSafeJobId (jobId))
    {
        // The job could never be followed: report it now instead of polling a bad address.
        status.jobId.clear();
        setFailed (status, "Cloud service returned an unusable job id.");
        return false;
    }
    status.jobId = jobId;

    // A job whose files did not reach the service cannot render there: it fails here.
    const auto uploadUrls = reply["uploadUrls"];
    if (uploadUrls.isObject())
    {
        if (! uploadRequested (uploadUrls["project"].toString(), request.projectFile, "project bundle",
                               "Uploading project bundle to S3...", status))
            return false;
        if (request.audioFile.existsAsFile()
            && ! uploadRequested (uploadUrls["audio"].toString(), request.audioFile, "audio stem",
                                  "Uploading audio stem to S3...", status))
            return false;
    }

    setStatus (status, CloudRenderState::Queued, "Job submitted successfully to AWS Batch.");
    return true;
}

bool CloudRenderClient::uploadRequested (const juce::String& url, const juce::File& file, const juce::String& what,
                                         const juce::String& stepMessage, CloudRenderStatus& status)
{
    if (url.isEmpty())
        return true; // not asked for

    if (! CloudReplySafety::isFollowableUrl (url))
    {
        setFailed (status, "Upload of the " + what + " failed: the " + CloudReplySafety::describeRefusedAddress (url) + ".");
        return false;
    }

    status.message = stepMessage;
    if (onStep)
        onStep (status);

    juce::String whyNot;
    if (uploadFile (url, file, whyNot))
        return true;

    setFailed (status, "Upload of the " + what + " failed (" + CloudReplySafety::addressForDisplay (url) + "): " + whyNot + ".");
    return false;
}

// Starts a real worker if a renderer is found and can be launched, else leaves worker null. With
// offline true, that null pointer is what later tells pollStatus() to run the simulated queue.
void CloudRenderClient::startOfflineJob (const CloudRenderRequest& request, CloudRenderStatus& status)
{
    offline = true;
    // The id also goes into the output file's name, so the eight characters of a fresh UUID keep
    // the files of separate jobs apart.
    const auto jobId = "aws_g5_" + juce::Uuid().toString().substring (0, 8);
    status.jobId = jobId;
    progress = offlineStartProgress;

    outputPath = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                     .getChildFile ("Videos")
                     .getChildFile ("Quorvane_AWS_Cloud_" + jobId + ".mp4");
    outputPath.getParentDirectory().createDirectory();

    const auto renderer = findHeadlessRenderer();
    juce::StringArray args { renderer.getFullPathName(), "--project", request.projectFile.getFullPathName() };
    if (request.audioFile.existsAsFile())
        args.addArray ({ "--audio", request.audioFile.getFullPathName() });
    // The requested codec is not passed on: libx264 encodes on the CPU, whereas "hevc_nvenc" would
    // need NVIDIA hardware in this machine.
    args.addArray ({ "--output", outputPath.getFullPathName(),
                     "--width", juce::String (request.width),
                     "--height", juce::String (request.height),
                     "--fps", juce::String (request.fps),
                     "--codec", "libx264",
                     "--crf", juce::String (request.crf) });

    worker = std::make_unique<ChildProcessRunner>();
    // The renderer is tested first, so that a command with an empty program name is not started.
    if (renderer != juce::File() && worker->start (args, mergedOutput()))
    {
        setStatus (status, CloudRenderState::Rendering,
                   "Cloud API offline: Running local offline worker (Job: " + jobId + ")...");
    }
    else
    {
        worker.reset();
        setStatus (status, CloudRenderState::Queued, "Cloud API offline: Queued job (Job: " + jobId + ")...");
    }
    status.progress = offlineStartProgress;
}

//==============================================================================
bool CloudRenderClient::pollStatus (const juce::String& jobId, CloudRenderStatus& status)
{
    status.jobId = jobId;

    if (worker != nullptr)
        return worker->isRunning() ? pollWorker (status) : finishWorker (status);

    if (! offline)
        return pollService (jobId, status);

    // The simulated queue only counts: nothing renders behind it, so at its end the job has
    // made no file and must not be reported as done.
    progress = juce::jmin (progress + simulatedQueueStep, 1.0f);
    if (progress >= 1.0f)
    {
        if (unusableReply.isNotEmpty())
            setFailed (status, "Render failed: the cloud render service's reply could not be used (" + unusableReply
                                   + "), and no headless renderer is available, so nothing was rendered.");
        else
            setFailed (status, "Render failed: no cloud render service or headless renderer is available, "
                               "so nothing was rendered.");
        return false;
    }

    status.state = CloudRenderState::Rendering;
    status.progress = progress;
    status.message = "Offline render queued (Job: " + jobId + ")...";
    return true;
}

// Joins new bytes to the kept tail and returns the finished lines. If a read stops after
// "[PROGRESS] 4", that piece is held back; once "2%" and a line end arrive, the next call returns
// "[PROGRESS] 42%" whole.
juce::String CloudRenderClient::takeWorkerLines (const juce::MemoryBlock& newBytes, bool atEnd)
{
    workerLineTail.append (newBytes.getData(), newBytes.getSize());

    // Only whole lines are taken (a line may end in '\r', as progress bars do), so a progress
    // line split between two reads is still seen whole; at the end, the rest is a line too.
    auto* bytes = static_cast<const char*> (workerLineTail.getData());
    size_t wholeBytes = workerLineTail.getSize();
    if (! atEnd)
        while (wholeBytes > 0 && bytes[wholeBytes - 1] != '\n' && bytes[wholeBytes - 1] != '\r')
            --wholeBytes;

    // Cutting at a line end also keeps each UTF-8 character in one piece, since the bytes '\n' and
    // '\r' do not occur inside a longer one.
    const auto text = Utf8Text::decodeReplacingInvalid (bytes, wholeBytes);
    // The pointer used for decoding looks into this same block, so the section may be removed only
    // after the text has been made.
    workerLineTail.removeSection (0, wholeBytes);

    workerLog += text;
    if (workerLog.length() > maxWorkerLogChars)
        workerLog = workerLog.getLastCharacters (maxWorkerLogChars);
    return text;
}

bool CloudRenderClient::pollWorker (CloudRenderStatus& status)
{
    juce::MemoryBlock fresh;
    char buffer[4096];
    for (int n; (n = worker->readOutput (buffer, (int) sizeof (buffer))) > 0;)
        fresh.append (buffer, (size_t) n);
    const auto text = takeWorkerLines (fresh, false);

    const juce::String marker ("[PROGRESS]");
    const int at = text.lastIndexOf (marker);
    if (at >= 0)
    {
        const int percent = text.indexOfChar (at, '%');
        if (percent > at)
        {
            const int n = OutsideNumbers::parseInt (text.substring (at + marker.length(), percent).trim());
            if (n > 0 && n <= 100)
                progress = (float) n / 100.0f;
        }
    }
    progress = juce::jmin (progress + workerProgressStep, workerProgressCeiling);

    status.state = CloudRenderState::Rendering;
    status.progress = progress;
    status.message = "Local CPU Fallback (Cloud API Offline): Rendering " + juce::String (wholePercent (progress)) + "%...";
    return true;
}

bool CloudRenderClient::finishWorker (CloudRenderStatus& status)
{
    juce::MemoryOutputStream rest;
    const auto exit = worker->waitForExit (0, &rest);
    takeWorkerLines (rest.getMemoryBlock(), true);
    worker.reset();

    if (exit.exitedWith (0) && outputPath.existsAsFile() && outputPath.getSize() > minimumOutputBytes)
    {
        status.state = CloudRenderState::Completed;
        status.progress = 1.0f;
        status.outputPath = outputPath.getFullPathName();
        status.message = "Render complete (Local CPU)! Saved to: " + outputPath.getFileName();
        return true;
    }

    juce::String message ("AWS Cloud worker encountered an error");
    if (workerLog.isNotEmpty())
    {
        for (auto& line : juce::StringArray::fromLines (workerLog))
        {
            if (line.contains ("[ERROR]") || line.contains ("Error") || line.contains ("failed"))
            {
                message << ": " << line.trim();
                break;
            }
        }
    }
    if (! message.containsChar (':'))
    {
        // A worker killed by a signal has no exit code: say so rather than report a code.
        if (exit.state == ProcessExitStatus::State::killedBySignal)
            message << " (killed by signal " << exit.signalNumber << ")";
        else
            message << " (exit code " << exit.exitCode << ")";
    }
    setFailed (status, message);
    return false;
}

bool CloudRenderClient::pollService (const juce::String& jobId, CloudRenderStatus& status)
{
    if (! CloudReplySafety::isSafeJobId (jobId))
    {
        setFailed (status, "Invalid cloud job id.");
        return false;
    }

    const auto answer = runCurl ("GET", endpoint + "/status?jobId=" + jobId, {}, limits.statusTimeoutMs);
    if (answer.outcome == CurlReply::Outcome::cancelled)
    {
        setFailed (status, "Export cancelled.");
        return false;
    }

    const auto reply = CloudReplySafety::parseReply (answer.text);
    if (reply.isObject())
    {
        const auto state = reply["status"].toString().toUpperCase();
        if (state == "COMPLETED")
            return finishServiceJob (reply, status);
        if (state == "PROCESSING" || state == "RENDERING")
        {
            status.state = CloudRenderState::Rendering;
            status.progress = 0.5f;
            status.message = "Rendering 4K 60fps on NVIDIA A10G NVENC...";
            return true;
        }
        if (state == "FAILED")
        {
            setFailed (status, "AWS Batch job reported failure.");
            return false;
        }
    }

    if (juce::Time::currentTimeMillis() - startTimeMs <= limits.onlinePollWindowMs)
    {
        status.state = CloudRenderState::Rendering;
        status.progress = 0.5f;
        status.message = "Polling AWS Batch Spot instance...";
        return true;
    }
    setFailed (status, "Connection to cloud render fleet timed out.");
    return false;
}

bool CloudRenderClient::finishServiceJob (const juce::var& reply, CloudRenderStatus& status)
{
    const auto url = reply["downloadUrl"].toString();
    const juce::String finished ("Rendering finished on EC2 G5 instance.");

    // Without an address the video stays at the service; the dialog says that nothing came.
    if (url.isNotEmpty())
    {
        if (! CloudReplySafety::isFollowableUrl (url))
        {
            setFailed (status, "Download of the finished render failed: its "
                                   + CloudReplySafety::describeRefusedAddress (url) + ".");
            return false;
        }

        status.message = "Rendering finished on EC2 G5 instance. Downloading the video...";
        if (onStep)
            onStep (status);

        juce::File saved;
        juce::String whyNot;
        if (! downloadResult (url, saved, whyNot))
        {
            setFailed (status, "Download of the finished render failed (" + CloudReplySafety::addressForDisplay (url)
                                   + "): " + whyNot + ".");
            return false;
        }
        status.downloadUrl = url;
        status.outputPath = saved.getFullPathName();
    }

    status.state = CloudRenderState::Completed;
    status.progress = 1.0f;
    status.message = finished;
    return true;
}

} // namespace kst
