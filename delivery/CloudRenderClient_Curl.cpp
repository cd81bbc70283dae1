// The cloud render client's `curl` calls: requests to the service, uploads of the job's files
// and the download of its finished video. Each call runs on the thread that asked for it, ends
// at its time limit, and ends at once (its child killed) when the client is interrupted.
#include "delivery/CloudRenderClient.h"

#include "delivery/CloudReplySafety.h"
#include "engine/platform/FileReplacement.h"
#include "engine/platform/Utf8Text.h"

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

ChildProcessRunner::Options mergedOutput()
{
    ChildProcessRunner::Options options;
    options.errorIntoOutput = true;
    return options;
}

/** Why a `curl` that has ended did not succeed, in words (curl's own messages are silenced). */
juce::String describeCurlEnd (const ProcessExitStatus& status)
{
    if (status.state == ProcessExitStatus::State::killedBySignal)
        return "curl was killed by signal " + juce::String (status.signalNumber);

    static const std::pair<int, const char*> meanings[] = {
        { 6, "the host name could not be resolved" },   { 7, "no connection to the server" },
        { 22, "the server answered with an HTTP error" }, { 23, "the file could not be written" },
        { 26, "the file could not be read" },            { 28, "the transfer timed out" },
        { 35, "the secure connection failed" },          { 52, "the server sent nothing" },
        { 55, "sending failed" },                        { 56, "receiving failed" },
        { 60, "the server's certificate was not accepted" },
    };
    juce::String text ("curl ended with exit code " + juce::String (status.exitCode));
    for (auto& [code, meaning] : meanings)
        if (code == status.exitCode)
            text << " (" << meaning << ")";
    return text;
}

juce::String seconds (int ms) { return juce::String (juce::jmax (1, ms / 1000)); }
} // namespace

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
    args.addArray ({ "--max-time", seconds (timeoutMs) });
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
    if (! CloudReplySafety::isFollowableUrl (url))
    {
        whyNot = "the " + CloudReplySafety::describeRefusedAddress (url);
        return false;
    }
    if (interrupted)
    {
        whyNot = "it was cancelled";
        return false;
    }

    juce::StringArray args { "curl", "-s", "-X", "PUT", "--upload-file", file.getFullPathName() };
    addCurlSafetyOptions (args);
    args.addArray ({ "--url", url });

    ChildProcessRunner curl;
    if (! curl.start (args, mergedOutput()))
    {
        whyNot = "curl could not be started";
        return false;
    }

    const auto status = waitForCurl (curl, limits.uploadTimeoutMs);
    if (! status.hasEnded())
    {
        if (interrupted)
        {
            curl.kill();
            whyNot = "it was cancelled";
            return false;
        }
        curl.detach(); // a slow upload may still finish; it counts as failed here
        whyNot = "it did not finish within " + seconds (limits.uploadTimeoutMs) + " s";
        return false;
    }
    if (! status.exitedWith (0))
    {
        whyNot = describeCurlEnd (status);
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
                             "--max-time", seconds (limits.downloadTimeoutMs),
                             "--speed-limit", "1", "--speed-time", juce::String (limits.downloadStallSeconds) };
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
        whyNot = describeCurlEnd (status);
        return false;
    }
    if (! partial.getFile().existsAsFile() || partial.getFile().getSize() <= 0)
    {
        whyNot = "the service sent an empty file";
        return false;
    }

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
