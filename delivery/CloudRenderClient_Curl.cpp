// The cloud render client's `curl` calls: requests to the service, uploads of the job's files
// and the download of its finished video. Each call runs on the thread that asked for it, ends
// at its time limit (a transfer: once it stalls), and ends at once (its child killed) when the
// client is interrupted; no curl outlives its call.
#include "delivery/CloudRenderClient.h"

#include "delivery/CloudReplySafety.h"
#include "delivery/ExportOutputCheck.h"
#include "engine/platform/FileReplacement.h"
#include "engine/platform/Utf8Text.h"

#include <limits>

namespace kst
{
namespace
{
/** Options that keep every URL a URL: no globbing of "[...]" or "{...}" (in URLs or upload
    file names), and no protocol but http and https. */
void addCurlSafetyOptions (juce::StringArray& args)
{
    args.addArray ({ "--globoff", "--proto", "=http,https" });
}

/** Options that end a transfer which moves nothing (less than a byte a second) for that long. */
void addStallOptions (juce::StringArray& args, int stallSeconds)
{
    args.addArray ({ "--speed-limit", "1", "--speed-time", juce::String (stallSeconds) });
}

ChildProcessRunner::Options mergedOutput()
{
    ChildProcessRunner::Options options;
    options.errorIntoOutput = true;
    return options;
}

/** Why a `curl` that has ended did not succeed, in words, with curl's exit code in brackets
    (curl's own messages are silenced). `timedOut` says what exit code 28 means for the call:
    which of its limits can end it. */
juce::String describeCurlEnd (const ProcessExitStatus& status, const juce::String& timedOut)
{
    if (status.state == ProcessExitStatus::State::killedBySignal)
        return "curl was killed by signal " + juce::String (status.signalNumber);

    // The ends a user meets: the service cannot be reached, refuses, or the transfer breaks.
    static const std::pair<int, const char*> meanings[] = {
        { 1, "the address's protocol is not allowed" },
        { 3, "the address is malformed" },
        { 5, "the proxy's name could not be resolved" },
        { 6, "the server's name could not be resolved" },
        { 7, "could not connect to the server" },
        { 16, "the HTTP/2 connection failed" },
        { 18, "the transfer was cut off before its end" },
        { 22, "the server answered with an HTTP error" },
        { 23, "the file could not be written" },
        { 26, "the file could not be read" },
        { 27, "curl ran out of memory" },
        { 35, "the secure connection failed" },
        { 47, "there were too many redirects" },
        { 52, "the server sent an empty reply" },
        { 55, "sending data failed" },
        { 56, "receiving data failed" },
        { 60, "the server's certificate was not accepted" },
    };
    const auto inBrackets = " (curl exit code " + juce::String (status.exitCode) + ")";
    if (status.exitCode == 28)
        return timedOut + inBrackets;
    for (auto& [code, meaning] : meanings)
        if (code == status.exitCode)
            return meaning + inBrackets;
    return "curl ended with exit code " + juce::String (status.exitCode);
}

/** Why a file the service sent cannot be the finished render, checked as a local export's output
    is; empty when it holds a video stream. A 200 answer may carry anything (an error page). */
juce::String checkServiceVideo (const juce::File& file)
{
    const auto found = ExportOutputCheck::probeStreams (file);
    if (found.unchecked.isNotEmpty())
        return "the service's file could not be checked (" + found.unchecked + ")";
    return found.hasVideo ? juce::String() : juce::String ("the service's file is not a video");
}

/** The three digits curl's "-w %{http_code}" printed last, after whatever the answer's body was;
    0 when they are not there. */
int lastHttpStatus (const juce::MemoryOutputStream& printed)
{
    const auto size = printed.getDataSize();
    if (size < 3)
        return 0;
    const auto* digits = static_cast<const char*> (printed.getData()) + size - 3;
    int status = 0;
    for (int i = 0; i < 3; ++i)
    {
        if (digits[i] < '0' || digits[i] > '9')
            return 0;
        status = status * 10 + (digits[i] - '0');
    }
    return status;
}

juce::String minutes (int ms) { return juce::String (juce::jmax (1, ms / 60000)); }
} // namespace

juce::String CloudRenderClient::maxTimeSeconds (int timeoutMs)
{
    return juce::String (juce::jmax (1, timeoutMs / 1000));
}

ProcessExitStatus CloudRenderClient::waitForCurl (ChildProcessRunner& curl, int timeoutMs,
                                                  juce::MemoryOutputStream* output)
{
    // No reply is kept past the size a reply may have: curl is killed there. An interruption
    // ends the wait at once; each caller then decides what becomes of the curl still running.
    return curl.waitForExit (timeoutMs, output, CloudReplySafety::maxReplyBytes,
                             [this] { return interrupted.load(); });
}

CloudRenderClient::CurlReply CloudRenderClient::runCurl (const juce::String& method, const juce::String& url,
                                                         const juce::String& body, int timeoutMs)
{
    using Outcome = CurlReply::Outcome;
    if (interrupted)
        return { Outcome::cancelled, {} };
    if (! CloudReplySafety::isFollowableUrl (url))
        return {};

    juce::StringArray args { "curl", "-s", "-X", method };
    if (body.isNotEmpty())
        args.addArray ({ "-H", "Content-Type: application/json", "-d", body });
    args.addArray ({ "--max-time", maxTimeSeconds (timeoutMs) });
    addCurlSafetyOptions (args);
    args.addArray ({ "--url", url });

    ChildProcessRunner curl;
    if (! curl.start (args, mergedOutput()))
        return {};

    juce::MemoryOutputStream output;
    const auto status = waitForCurl (curl, timeoutMs, &output);
    if (curl.wasOutputCapped())
        return { Outcome::oversized, {} };
    if (! status.hasEnded())
    {
        curl.kill();
        return { interrupted ? Outcome::cancelled : Outcome::noAnswer, {} };
    }
    if (output.getDataSize() == 0 && ! status.exitedWith (0))
        return {}; // curl -s prints nothing when it reaches no server
    return { Outcome::answered, Utf8Text::decodeReplacingInvalid (output.getData(), output.getDataSize()) };
}

bool CloudRenderClient::uploadFile (const juce::String& url, const juce::File& file, juce::String& whyNot)
{
    if (! file.existsAsFile())
    {
        whyNot = "the file " + file.getFullPathName() + " does not exist";
        return false;
    }
    if (interrupted)
    {
        whyNot = "it was cancelled";
        return false;
    }

    // curl ends with 0 whatever the service answered (403 for an expired signed address): it
    // prints the answer's HTTP status last, after the answer's body, and that decides.
    juce::StringArray args { "curl", "-s", "-X", "PUT", "--upload-file", file.getFullPathName(), "-w", "%{http_code}" };
    addStallOptions (args, limits.stallSeconds);
    addCurlSafetyOptions (args);
    args.addArray ({ "--url", url });

    ChildProcessRunner curl;
    if (! curl.start (args, mergedOutput()))
    {
        whyNot = "curl could not be started";
        return false;
    }

    // A real audio stem on a home connection takes minutes: the upload is waited for while it
    // moves, and curl ends it once it stalls. Only an interruption ends the wait before curl.
    juce::MemoryOutputStream answer;
    const auto status = waitForCurl (curl, std::numeric_limits<int>::max(), &answer);
    if (curl.wasOutputCapped())
    {
        whyNot = "the service's answer was larger than " + juce::String ((int) (CloudReplySafety::maxReplyBytes >> 20)) + " MiB";
        return false;
    }
    if (! status.hasEnded())
    {
        curl.kill();
        whyNot = "it was cancelled";
        return false;
    }
    // "000" when no answer came; an answer that is not a success counts even when the
    // connection broke after it (a service may refuse before it has read the whole body).
    const int httpStatus = lastHttpStatus (answer);
    if (httpStatus >= 300 || (status.exitedWith (0) && httpStatus / 100 != 2))
    {
        whyNot = httpStatus > 0 ? "the service answered with HTTP status " + juce::String (httpStatus)
                                : juce::String ("the service's answer had no HTTP status");
        return false;
    }
    if (! status.exitedWith (0))
    {
        whyNot = describeCurlEnd (status, "it stalled: nothing moved for " + juce::String (limits.stallSeconds) + " s");
        return false;
    }
    return true;
}

bool CloudRenderClient::downloadResult (const juce::String& url, juce::File& savedTo, juce::String& whyNot)
{
    if (downloadFile == juce::File())
    {
        whyNot = "no export path was given to save it to";
        return false;
    }
    // A link is followed as every write of the program follows one: the video lands where it
    // points, and the link stays.
    juce::File destination;
    if (const auto followed = FileReplacement::followLinks (downloadFile, destination); followed.failed())
    {
        whyNot = followed.getErrorMessage();
        return false;
    }
    const auto folder = destination.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        whyNot = "the folder " + folder.getFullPathName() + " could not be made";
        return false;
    }

    // curl writes into a hidden temporary beside the target, which becomes the target only once
    // the whole video is there: a failed or cancelled download leaves nothing behind, and nothing
    // the service sends chooses a local name. It is named as the exporter's partial videos are,
    // so the clean-up that removes those also removes one a killed program left.
    FileReplacement::Temporary partial;
    if (const auto made = partial.make (destination, ".mp4"); made.failed())
    {
        whyNot = made.getErrorMessage();
        return false;
    }
    juce::StringArray args { "curl", "-s", "--fail", "-o", partial.getFile().getFullPathName(),
                             "--max-time", maxTimeSeconds (limits.downloadTimeoutMs) };
    addStallOptions (args, limits.stallSeconds);
    addCurlSafetyOptions (args);
    args.addArray ({ "--url", url });

    if (interrupted)
    {
        whyNot = "it was cancelled";
        return false;
    }
    ChildProcessRunner curl;
    if (! curl.start (args, mergedOutput()))
    {
        whyNot = "curl could not be started";
        return false;
    }

    const auto status = waitForCurl (curl, limits.downloadTimeoutMs + 5000);
    if (! status.hasEnded())
    {
        curl.kill();
        whyNot = interrupted ? "it was cancelled" : "it did not finish in time";
        return false;
    }
    if (! status.exitedWith (0))
    {
        whyNot = describeCurlEnd (status, "nothing arrived for " + juce::String (limits.stallSeconds)
                                              + " s, or it took longer than " + minutes (limits.downloadTimeoutMs) + " min");
        return false;
    }
    if (! partial.getFile().existsAsFile() || partial.getFile().getSize() <= 0)
    {
        whyNot = "the service sent an empty file";
        return false;
    }
    whyNot = checkServiceVideo (partial.getFile());
    if (whyNot.isNotEmpty())
        return false;

    // A file the user already has is never replaced: the video then goes beside it.
    savedTo = destination.exists() ? destination.getNonexistentSibling (true) : destination;
    if (const auto moved = partial.moveIntoPlace (savedTo); moved.failed())
    {
        whyNot = "it could not be saved as " + savedTo.getFullPathName() + " (" + moved.getErrorMessage() + ")";
        return false;
    }
    return true;
}

} // namespace kst
