/*
 * Sends a render job to a web service through curl and, when no usable answer comes, follows a
 * renderer on this machine or a counting queue instead. submitJob() settles which of the three a
 * job uses and leaves that choice in worker and offline; pollStatus() reads both to pick the
 * matching step. A job must therefore be submitted before it is polled, and polling has to stop
 * once the state is Completed or Failed. Results go into the caller's CloudRenderStatus, while the
 * worker's unread text, log and progress stay in the client between polls.
 */
#include "delivery/CloudRenderClient.h"

#include "delivery/CloudReplySafety.h"
#include "engine/platform/OutsideNumbers.h"
#include "engine/platform/Utf8Text.h"

namespace kst
{
namespace
{
// The cloud render service's API; the dialog's endpoint box starts with this address.
const char* const defaultServiceBase = "https://render.quorvane.example";

constexpr float offlineStartProgress = 0.05f;
constexpr float workerProgressStep = 0.02f;   // per poll of a running worker
constexpr float workerProgressCeiling = 0.96f; // a running worker never shows more
constexpr float simulatedQueueStep = 0.1f;     // per poll of the simulated queue
constexpr juce::int64 minimumOutputBytes = 100; // a smaller output file is a failed render
// Counted in characters, not bytes: the latest 65536 are kept.
constexpr int maxWorkerLogChars = 64 * 1024;

/** Collects a child's output up to a size limit; what comes after the limit is drained and
    dropped, and the overflow is remembered. */
class CappedOutput final : public juce::MemoryOutputStream
{
public:
    explicit CappedOutput (size_t capBytes) : cap (capBytes) {}

    // A block that would pass the limit is dropped whole, yet success is returned so that the
    // reader goes on draining the child. A later, smaller block may still fit and leave a gap in
    // the text, so the content may be used only while overflowed is false.
    bool write (const void* data, size_t numBytes) override
    {
        if (getDataSize() + numBytes > cap)
        {
            overflowed = true;
            return true;
        }
        return juce::MemoryOutputStream::write (data, numBytes);
    }

    bool overflowed = false;

private:
    size_t cap;
};

/** Options that keep every URL a URL: no globbing of "[...]" or "{...}" (in URLs or upload
    file names), and no protocol but http and https. */
void addCurlSafetyOptions (juce::StringArray& args)
{
    args.addArray ({ "--globoff", "--proto", "=http,https" });
}

ChildProcessRunner::Options mergedOutput()
{
    ChildProcessRunner::Options options;
    // finishWorker() searches a single log for error lines, so what the renderer prints to its
    // error stream has to land there too.
    options.errorIntoOutput = true;
    return options;
}

juce::String percentText (float value)
{
    // The small bias keeps 0.42f (stored as 0.41999...) showing as 42.
    return juce::String ((int) (value * 100.0f + 0.001f));
}

// Progress, job id and paths stay as they were, so a failed job still holds the last progress it
// reached.
void setStatus (CloudRenderStatus& status, int state, const juce::String& message)
{
    status.state = state;
    status.message = message;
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
juce::String CloudRenderClient::runCurl (const juce::String& method, const juce::String& url,
                                         const juce::String& body, int timeoutMs)
{
    // A refused URL, a failed start, a timeout and an oversized reply all come back as the same
    // empty string, which callers treat as no answer.
    if (! CloudReplySafety::isFollowableUrl (url))
        return {};

    juce::StringArray args { "curl", "-s", "-X", method };
    // curl reads a "-d" value that begins with '@' as a file name; the body sent here is a JSON
    // object and begins with a brace.
    if (body.isNotEmpty())
        args.addArray ({ "-H", "Content-Type: application/json", "-d", body });
    // curl gets whole seconds: 3000 ms becomes 3, and anything under one second is raised to 1,
    // because curl takes 0 as no limit at all.
    args.addArray ({ "--max-time", juce::String (juce::jmax (1, timeoutMs / 1000)) });
    addCurlSafetyOptions (args);
    args.addArray ({ "--url", url });

    ChildProcessRunner runner;
    if (! runner.start (args, mergedOutput()))
        return {};

    CappedOutput output (CloudReplySafety::maxReplyBytes);
    const auto status = runner.waitForExit (timeoutMs, &output);
    if (! status.hasEnded())
    {
        // A reply cut off by the timeout is dropped together with the process, not parsed in part.
        runner.kill();
        return {};
    }
    if (output.overflowed)
        return {};
    return Utf8Text::decodeReplacingInvalid (output.getData(), output.getDataSize());
}

bool CloudRenderClient::uploadFile (const juce::String& url, const juce::File& file)
{
    // The address comes out of the service's reply, so it passes the same URL check as the
    // addresses in runCurl().
    if (! file.existsAsFile() || ! CloudReplySafety::isFollowableUrl (url))
        return false;

    juce::StringArray args { "curl", "-s", "-X", "PUT", "--upload-file", file.getFullPathName() };
    addCurlSafetyOptions (args);
    args.addArray ({ "--url", url });

    ChildProcessRunner runner;
    if (! runner.start (args, mergedOutput()))
        return false;

    const auto status = runner.waitForExit (limits.uploadTimeoutMs);
    if (! status.hasEnded())
    {
        runner.detach(); // a slow upload may still finish; it counts as failed here
        return false;
    }
    return status.exitedWith (0);
}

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
    // One client follows one job, so a worker left from the previous job is killed before its
    // output path and progress are overwritten.
    cancel();
    offline = false;
    startTimeMs = juce::Time::currentTimeMillis();
    endpoint = request.endpoint.trim().isNotEmpty() ? request.endpoint.trim() : getDefaultEndpoint();
    // Text left from an earlier worker would otherwise join the new worker's first line, or supply
    // its error message.
    workerLineTail.reset();
    workerLog.clear();
    status.downloadUrl.clear();
    // The dialog names the saved file from this path, so the file of an older job must not remain
    // here.
    status.outputPath.clear();

    if (! request.projectFile.existsAsFile())
    {
        setStatus (status, CloudRenderState::Failed, "Project file does not exist");
        return false;
    }

    setStatus (status, CloudRenderState::Connecting, "Connecting to AWS Cloud GPU Fleet...");

    // The var built from this pointer below shares ownership of the object and deletes it once the
    // JSON text is made.
    auto* settings = new juce::DynamicObject();
    settings->setProperty ("width", request.width);
    settings->setProperty ("height", request.height);
    settings->setProperty ("fps", request.fps);
    settings->setProperty ("codec", request.codec);
    settings->setProperty ("crf", request.crf);
    const auto body = juce::JSON::toString (juce::var (settings));

    const auto reply = CloudReplySafety::parseReply (runCurl ("POST", endpoint + "/submit", body, limits.submitTimeoutMs));
    // A missing answer does not fail the job: it moves offline, and true tells the caller to start
    // polling.
    if (! reply.isObject())
    {
        startOfflineJob (request, status);
        return true;
    }

    const auto jobId = reply["jobId"].toString();
    if (! CloudReplySafety::isSafeJobId (jobId))
    {
        // The job could never be followed: report it now instead of polling a bad address.
        status.jobId.clear();
        setStatus (status, CloudRenderState::Failed, "Cloud service returned an unusable job id.");
        return false;
    }
    status.jobId = jobId;

    const auto uploadUrls = reply["uploadUrls"];
    // Uploads are made only for the addresses the service returned. Each waits up to
    // uploadTimeoutMs, so with the default limits a submission can hold the message thread for
    // about 3 + 2 x 30 = 63 seconds.
    if (uploadUrls.isObject())
    {
        const auto projectUrl = uploadUrls["project"].toString();
        if (projectUrl.isNotEmpty())
        {
            status.message = "Uploading project bundle to S3...";
            uploadFile (projectUrl, request.projectFile);
        }
        const auto audioUrl = uploadUrls["audio"].toString();
        if (audioUrl.isNotEmpty() && request.audioFile.existsAsFile())
        {
            status.message = "Uploading audio stem to S3...";
            uploadFile (audioUrl, request.audioFile);
        }
    }

    setStatus (status, CloudRenderState::Queued, "Job submitted successfully to AWS Batch.");
    return true;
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

    // A live worker takes precedence. Once its process has ended, the same pointer leads one last
    // time to finishWorker(), which collects the result and clears it.
    if (worker != nullptr)
        return worker->isRunning() ? pollWorker (status) : finishWorker (status);

    if (! offline)
        return pollService (jobId, status);

    // The simulated queue only counts: nothing renders behind it, so at its end the job has
    // made no file and must not be reported as done.
    progress = juce::jmin (progress + simulatedQueueStep, 1.0f);
    // Starting from 0.05 in steps of 0.1, the ninth poll shows 0.95 and the tenth is cut to 1.0,
    // which ends the job here.
    if (progress >= 1.0f)
    {
        setStatus (status, CloudRenderState::Failed,
                   "Render failed: no cloud render service or headless renderer is available, so nothing was rendered.");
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
    // Reading goes on until a call returns nothing more, so that one poll sees the newest progress
    // line and not a backlog.
    for (int n; (n = worker->readOutput (buffer, (int) sizeof (buffer))) > 0;)
        fresh.append (buffer, (size_t) n);
    const auto text = takeWorkerLines (fresh, false);

    const juce::String marker ("[PROGRESS]");
    // Several progress lines may have arrived since the last poll; the last one is the current
    // one.
    const int at = text.lastIndexOf (marker);
    if (at >= 0)
    {
        const int percent = text.indexOfChar (at, '%');
        if (percent > at)
        {
            // In "[PROGRESS] 42%" the marker takes 10 characters and the percent sign is at index
            // 13, so " 42" is cut out and trimmed to 42.
            const int n = OutsideNumbers::parseInt (text.substring (at + marker.length(), percent).trim());
            // Zero and values above 100 are ignored, which leaves the earlier progress in place.
            if (n > 0 && n <= 100)
                progress = (float) n / 100.0f;
        }
    }
    // The step is added on every poll, even without a new progress line, so the bar keeps moving:
    // a reported 42 shows as 44. The ceiling holds it at 96 until finishWorker() has seen the
    // finished file.
    progress = juce::jmin (progress + workerProgressStep, workerProgressCeiling);

    status.state = CloudRenderState::Rendering;
    status.progress = progress;
    status.message = "Local CPU Fallback (Cloud API Offline): Rendering " + percentText (progress) + "%...";
    return true;
}

bool CloudRenderClient::finishWorker (CloudRenderStatus& status)
{
    juce::MemoryOutputStream rest;
    // The process has already ended, so no waiting time is needed; this call fetches the exit
    // status and the output that pollWorker() had not read yet.
    const auto exit = worker->waitForExit (0, &rest);
    // Passing true also takes a last line without a line end, which may be the very error message
    // searched for below.
    takeWorkerLines (rest.getMemoryBlock(), true);
    // A further poll would find no worker and go on to the simulated queue, so the caller has to
    // stop polling after this result.
    worker.reset();

    // Exit code 0 is not enough by itself: the output file must also exist and hold more than 100
    // bytes.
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
        // The first matching line of the kept log is reported, and the match is case-sensitive.
        for (auto& line : juce::StringArray::fromLines (workerLog))
        {
            if (line.contains ("[ERROR]") || line.contains ("Error") || line.contains ("failed"))
            {
                message << ": " << line.trim();
                break;
            }
        }
    }
    // The fixed text has no colon and the loop adds one, so a missing colon means that no error
    // line was found.
    if (! message.containsChar (':'))
    {
        // A worker killed by a signal has no exit code: say so rather than report a code.
        if (exit.state == ProcessExitStatus::State::killedBySignal)
            message << " (killed by signal " << exit.signalNumber << ")";
        else
            message << " (exit code " << exit.exitCode << ")";
    }
    setStatus (status, CloudRenderState::Failed, message);
    return false;
}

bool CloudRenderClient::pollService (const juce::String& jobId, CloudRenderStatus& status)
{
    // pollStatus() takes the id from its caller, so it is checked again before it becomes part of
    // an address.
    if (! CloudReplySafety::isSafeJobId (jobId))
    {
        setStatus (status, CloudRenderState::Failed, "Invalid cloud job id.");
        return false;
    }

    const auto reply = CloudReplySafety::parseReply (
        runCurl ("GET", endpoint + "/status?jobId=" + jobId, {}, limits.statusTimeoutMs));

    if (reply.isObject())
    {
        // Upper case first, so that "completed" and "Completed" are recognised as well.
        const auto state = reply["status"].toString().toUpperCase();
        if (state == "COMPLETED")
        {
            const auto url = reply["downloadUrl"].toString();
            status.state = CloudRenderState::Completed;
            status.progress = 1.0f;
            // A download address that may not be followed is left empty, but the job still counts
            // as completed.
            status.downloadUrl = CloudReplySafety::isFollowableUrl (url) ? url : juce::String();
            status.message = "Rendering finished on EC2 G5 instance.";
            return true;
        }
        if (state == "PROCESSING" || state == "RENDERING")
        {
            status.state = CloudRenderState::Rendering;
            // No percentage is read from the reply, so a running online job stands at one half
            // until it ends.
            status.progress = 0.5f;
            status.message = "Rendering 4K 60fps on NVIDIA A10G NVENC...";
            return true;
        }
        if (state == "FAILED")
        {
            setStatus (status, CloudRenderState::Failed, "AWS Batch job reported failure.");
            return false;
        }
    }

    // Reached without a usable reply, or with a status not handled above. The time runs from the
    // submission, not from the last good reply: with the default 25 seconds, such a poll at 20
    // seconds still counts as rendering, and at 26 it ends the job.
    if (juce::Time::currentTimeMillis() - startTimeMs <= limits.onlinePollWindowMs)
    {
        status.state = CloudRenderState::Rendering;
        status.progress = 0.5f;
        status.message = "Polling AWS Batch Spot instance...";
        return true;
    }
    setStatus (status, CloudRenderState::Failed, "Connection to cloud render fleet timed out.");
    return false;
}

} // namespace kst
