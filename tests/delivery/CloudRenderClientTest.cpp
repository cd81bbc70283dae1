/*
 * Drives a render client through its two calls, submission and status poll, and compares the
 * state, message, progress and files it leaves with expected values. Most tests put a shell script
 * named curl in front of the real one: a test writes reply files or shell actions, the client runs
 * the script, and the test reads the logged arguments back. The status object filled by the
 * submission carries the job id into the polls. A submission without a usable reply turns the job
 * into an offline one, run by a fake renderer or by a simulated queue. The last fixture uses the
 * real curl against a local service. Both fixtures point the process-wide HOME at a scratch
 * folder, so tests cannot share one process at the same time.
 */
#include "delivery/CloudRenderClient.h"
#include "delivery/VideoExporter.h"
#include "engine/platform/FileReplacement.h"

#include "CloudServiceStandIn.h"
#include "FakePrograms.h"
#include "MediaFixtures.h"
#include "ProcessLiveness.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

using kst::CloudRenderClient;
using kst::CloudRenderRequest;
using kst::CloudRenderState;
using kst::CloudRenderStatus;

namespace
{
// Meant for measuring spans: only the difference between two readings is used.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The client appends "/submit" and "/status?jobId=..." to this address, and the fake curl tells
// the calls apart by those two pieces. The host lies under a reserved domain, so it would resolve
// nowhere if a real curl were started with it.
const juce::String endpoint ("http://svc.example/v1/render");

/** Splits a log written as arguments ended by \037 and calls ended by \036. */
std::vector<juce::StringArray> readCalls (const juce::File& log)
{
    // Control characters separate the entries because arguments hold spaces, quotes and, in the
    // JSON body, line breaks. "-s\037-X\037\036" becomes one call of two arguments. A log that
    // does not exist reads as empty text and gives no calls, which the tests that expect no curl
    // at all rely on.
    std::vector<juce::StringArray> calls;
    juce::StringArray current;
    juce::String arg;
    for (auto c : log.loadFileAsString())
    {
        if (c == 0x1f)
        {
            // The argument is added when its end mark arrives, not when it has text, so an empty
            // argument keeps its place and later indices stay right.
            current.add (arg);
            arg.clear();
        }
        else if (c == 0x1e)
        {
            // A call counts only once its end mark is there. Whatever follows the last mark is
            // dropped, so a test that waits for a number of calls does not see one whose arguments
            // are still being written.
            calls.push_back (current);
            current.clear();
        }
        else
        {
            arg += juce::String::charToString (c);
        }
    }
    return calls;
}

/** A headless renderer outside the test's home, which would run offline jobs. */
bool systemHasRenderer()
{
    // Looks only at fixed places outside HOME: the tests put their own renderer under HOME, and
    // that one must not count. Tests that need the simulated queue skip when this returns true,
    // because an installed program would really run their offline job.
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    return juce::File ("/usr/local/bin/quorvane-headless").existsAsFile()
        || exeFolder.getChildFile ("QuorvaneStudio_Headless").existsAsFile()
        || exeFolder.getParentDirectory().getChildFile ("QuorvaneStudio_Headless").existsAsFile();
}

// Single quotes keep spaces and dollar signs in a path literal when it is pasted into a shell
// script. The path must not hold a single quote itself, which would end the quoting early.
juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

/** A home folder of its own (the offline output and the first renderer location live there),
    a saved project, an audio file, a fake `curl` first on the search path and, on request, a
    fake headless renderer. */
class CloudRenderClientTest : public ::testing::Test
{
protected:
    // Builds a complete working setup, so a test changes only what it is about. HOME is read
    // before it is overwritten, since TearDown needs the old value, and it is set before a test
    // creates its client.
    void SetUp() override
    {
        oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ::setenv ("HOME", home.get().getFullPathName().toRawUTF8(), 1);
        project = home / "session.qvproj";
        // The fake curl does not open the project or the audio file; it only logs their paths.
        // What matters is that both exist, because submission checks for the project and leaves
        // out an audio file that is not there.
        project.replaceWithText ("<QuorvaneProject/>");
        audio = home / "mix.wav";
        audio.replaceWithText ("RIFF....WAVE");
        // With these defaults a submission succeeds without asking for uploads, so it costs
        // exactly one curl call, and each poll costs one more. The call counts expected in the
        // tests start from that.
        setSubmitReply ("{\"jobId\": \"job-42\"}");
        setStatusReply ("{\"status\": \"PROCESSING\"}");
        installCurl();
    }

    // Runs before the members are destroyed, so HOME no longer names the scratch folder by the
    // time that object goes.
    void TearDown() override { ::setenv ("HOME", oldHome.toRawUTF8(), 1); }

    /** The fake curl records its arguments and its process id, then answers a submission, a
        status request, a download (a call with "-o"; $out is the file it names; a real video
        unless told otherwise) or (anything else) an upload with the given shell actions. */
    void installCurl (const juce::String& submitAction = {}, const juce::String& statusAction = {},
                      const juce::String& uploadAction = "printf 200",
                      const juce::String& downloadAction = "cat " + quoted (qvtest::tinyVideo()) + " > \"$out\"")
    {
        // The log is opened for appending and survives a new installCurl, so counts run on across
        // the cases of a loop unless the test deletes the file. The process id file is overwritten
        // and names the latest call only.
        const auto log = quoted (fakes / "curl.log");
        // The script first logs, then writes its id, then acts, so a call that hangs in its action
        // has already been recorded. An empty submit or status action prints the reply file at the
        // time of the call, so a test may change a reply later without installing the script
        // again. The patterns are tried in order over all arguments joined: "/submit", then
        // "/status", then by whether "-o" named a file (download) or not (upload).
        fakes.addProgram ("curl",
                          "for a in \"$@\"; do printf '%s\\037' \"$a\"; done >> " + log + "; printf '\\036' >> " + log + "\n"
                          "echo $$ > " + quoted (fakes / "curl.pid") + "\n"
                          "out=''; prev=''\n"
                          "for a in \"$@\"; do [ \"$prev\" = -o ] && out=\"$a\"; prev=\"$a\"; done\n"
                          "case \"$*\" in\n"
                          "  *\"/submit\"*) " + (submitAction.isNotEmpty() ? submitAction : "cat " + quoted (fakes / "submit.reply")) + " ;;\n"
                          "  *\"/status\"*) " + (statusAction.isNotEmpty() ? statusAction : "cat " + quoted (fakes / "status.reply")) + " ;;\n"
                          "  *) if [ -n \"$out\" ]; then " + downloadAction + "; else " + uploadAction + "; fi ;;\n"
                          "esac");
    }

    // The null line ending makes JUCE write the text as it is. The default would turn line breaks
    // into CR LF and change the replies.
    void setSubmitReply (const juce::String& text) const { (fakes / "submit.reply").replaceWithText (text, false, false, nullptr); }
    void setStatusReply (const juce::String& text) const { (fakes / "status.reply").replaceWithText (text, false, false, nullptr); }
    std::vector<juce::StringArray> curlCalls() const { return readCalls (fakes / "curl.log"); }

    /** A renderer that records its arguments and id, prints what the test hands it through
        "say" until "stop" appears, then runs the shell text of "finish" ($out is its output). */
    void installRenderer (const juce::String& finish = "exit 0") const
    {
        (fakes / "finish").replaceWithText (finish);
        // The "finish" text is a file of its own that the script reads in with ".", so it runs in
        // the same shell: it sees $out, "exit" ends the renderer itself and "$$" is the renderer's
        // own id, which the kill case needs.
        const auto log = quoted (fakes / "renderer.log");
        auto file = home.get().getChildFile (".local/bin/quorvane-headless");
        file.getParentDirectory().createDirectory();
        // The explicit "\n" matters: with CR LF the system would look for an interpreter called
        // "/bin/sh\r". In the loop "say" is removed before "said" is created, so once a test sees
        // "said" it can write the next text without the script deleting it. A "stop" file that
        // exists beforehand skips the loop, and "finish" runs at once.
        file.replaceWithText ("#!/bin/sh\n"
                              "for a in \"$@\"; do printf '%s\\037' \"$a\"; done >> " + log + "; printf '\\036' >> " + log + "\n"
                              "echo $$ > " + quoted (fakes / "renderer.pid") + "\n"
                              "out=''; prev=''\n"
                              "for a in \"$@\"; do [ \"$prev\" = --output ] && out=\"$a\"; prev=\"$a\"; done\n"
                              "while [ ! -f " + quoted (fakes / "stop") + " ]; do\n"
                              "  if [ -f " + quoted (fakes / "say") + " ]; then cat " + quoted (fakes / "say") + "; rm -f " + quoted (fakes / "say") + "; touch " + quoted (fakes / "said") + "; fi\n"
                              "  sleep 0.01\n"
                              "done\n"
                              ". " + quoted (fakes / "finish") + "\n",
                              false, false, "\n");
        // A file without this permission counts as no renderer, as the simulated queue test shows
        // with a plain text file in the same place.
        file.setExecutePermission (true);
    }

    /** Hands the running renderer a text to print and waits until it has. */
    void say (const juce::String& text) const
    {
        (fakes / "said").deleteFile();
        (fakes / "say").replaceWithText (text, false, false, nullptr);
        // The old "said" was deleted before "say" was written; otherwise this wait would end on
        // the mark of the previous text. The assertion leaves only this helper when it fails, and
        // the calling test goes on.
        ASSERT_TRUE (qvtest::waitUntil ([&] { return (fakes / "said").existsAsFile(); }));
    }

    // The file stays until a test deletes it, so renderers started later also pass straight
    // through their loop.
    void stopRenderer() const { (fakes / "stop").create(); }
    // Gives 0 while the file is missing or still empty, so callers wait for a value above 0 before
    // they use it as a process id.
    int rendererPid() const { return (fakes / "renderer.pid").loadFileAsString().trim().getIntValue(); }

    // Without audio the file is an empty juce::File, which stands for "no audio chosen". The
    // download path lies in a Videos folder that SetUp does not create.
    CloudRenderRequest request (bool withAudio = true) const
    {
        CloudRenderRequest r;
        r.projectFile = project;
        r.audioFile = withAudio ? audio : juce::File();
        r.width = 1920;
        r.height = 1080;
        r.fps = 30;
        // A hardware codec on purpose: the online request passes it on as it is, while the offline
        // worker is started with libx264. A test can tell from the codec which path a job took.
        r.codec = "hevc_nvenc";
        r.crf = 18;
        r.endpoint = endpoint;
        r.downloadFile = home.get().getChildFile ("Videos/cloud.mp4");
        return r;
    }

    /** Polls until the job leaves the given state (or qvtest::hangMs pass). */
    bool pollWhile (CloudRenderClient& client, CloudRenderStatus& status, int state) const
    {
        // Returns what the last poll returned. If the time runs out, that is the result of a poll
        // that still left the job in the given state, so callers check the state as well as the
        // result.
        bool result = true;
        qvtest::waitUntil ([&] { result = client.pollStatus (status.jobId, status); return status.state != state; });
        return result;
    }

    qvtest::ScratchFolder home;
    qvtest::FakeProgramFolder fakes;
    juce::String oldHome;
    juce::File project, audio;
};
} // namespace

TEST_F (CloudRenderClientTest, SubmissionUploadsAndStatusPollPassTheirExactArgumentLists)
{
    // The address holds "?", "&" and brackets, and must reach curl character for character.
    // Brackets are a range pattern to curl unless globbing is turned off.
    setSubmitReply (R"({"jobId": "job-42", "uploadUrls": {"project": "https://bucket.example/p?sig=1&x=[1]",
                        "audio": "https://bucket.example/a"}})");
    CloudRenderClient client;
    CloudRenderStatus status;
    // The uploads belong to the submission: submitJob returns only after both have been made, with
    // the job in the state Queued. The poll below therefore adds the fourth call, after the
    // submission, the project and the audio.
    ASSERT_TRUE (client.submitJob (request(), status));
    EXPECT_EQ (status.state, CloudRenderState::Queued);
    EXPECT_EQ (status.jobId, "job-42");
    EXPECT_EQ (status.message, "Job submitted successfully to AWS Batch.");

    EXPECT_TRUE (client.pollStatus ("job-42", status));

    const auto calls = curlCalls();
    ASSERT_EQ (calls.size(), 4u);
    // Index 6 is the value after "-d": -s, -X, POST, -H, the header and -d take 0 to 5. The body
    // is copied from the call into the expected list, so the comparison covers all the other
    // arguments and the body is examined on its own further down.
    const auto body = calls[0][6];
    // Appended to each expected call: no globbing in addresses, and no protocol but http and
    // https. The address then follows "--url", so curl takes it as that option's value even if it
    // starts with a dash.
    const juce::StringArray safety { "--globoff", "--proto", "=http,https" };
    auto expected = [&] (juce::StringArray head, const juce::String& url)
    {
        head.addArray (safety);
        head.addArray ({ "--url", url });
        return head;
    };
    EXPECT_EQ (calls[0], expected ({ "-s", "-X", "POST", "-H", "Content-Type: application/json", "-d", body, "--max-time", "3" },
                                   endpoint + "/submit"));
    // curl gives up when the transfer stays below 1 byte per second for 60 seconds. A large upload
    // on a slow line may thus take as long as it needs while bytes still move.
    const juce::StringArray stall { "--speed-limit", "1", "--speed-time", "60" }; // no time limit beside it
    auto upload = [&] (const juce::File& file)
    {
        juce::StringArray head { "-s", "-X", "PUT", "--upload-file", file.getFullPathName(), "-w", "%{http_code}" };
        head.addArray (stall);
        return head;
    };
    EXPECT_EQ (calls[1], expected (upload (project), "https://bucket.example/p?sig=1&x=[1]"));
    EXPECT_EQ (calls[2], expected (upload (audio), "https://bucket.example/a"));
    // The status request has a limit of its own, 5 seconds against 3 for the submission, and
    // carries the job id as a query parameter.
    EXPECT_EQ (calls[3], expected ({ "-s", "-X", "GET", "--max-time", "5" }, endpoint + "/status?jobId=job-42"));

    // The body: multi-line JSON with the five members in order.
    EXPECT_TRUE (body.contains ("\n"));
    auto parsed = juce::JSON::parse (body);
    ASSERT_TRUE (parsed.isObject());
    // The property set keeps the order in which members were read, so comparing names by index
    // checks the order in the body and not just that they are present.
    auto& props = parsed.getDynamicObject()->getProperties();
    ASSERT_EQ (props.size(), 5);
    const char* names[] = { "width", "height", "fps", "codec", "crf" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (props.getName (i).toString(), names[i]);
    EXPECT_EQ ((int) parsed["width"], 1920);
    EXPECT_EQ ((int) parsed["height"], 1080);
    EXPECT_EQ ((int) parsed["fps"], 30);
    EXPECT_EQ (parsed["codec"].toString(), "hevc_nvenc");
    EXPECT_EQ ((int) parsed["crf"], 18);
}

TEST_F (CloudRenderClientTest, AnAudioUploadNeedsAnExistingAudioFile)
{
    // An empty address means that no upload is wanted, which is not the same as an address that is
    // refused. Here the job goes on and submitJob returns true, although the project file exists
    // and an audio address was given.
    setSubmitReply (R"({"jobId": "job-1", "uploadUrls": {"project": "", "audio": "https://bucket.example/a"}})");
    CloudRenderClient client;
    CloudRenderStatus status;
    ASSERT_TRUE (client.submitJob (request (false), status));
    EXPECT_EQ (curlCalls().size(), 1u); // no project URL, no audio file: no upload
}

TEST_F (CloudRenderClientTest, MaxTimeIsTheTimeOutInWholeSecondsAndAtLeastOne)
{
    // Whole seconds come from integer division: 2500 / 1000 gives 2 and 999 / 1000 gives 0. The 0
    // is raised to 1, because curl reads a maximum time of 0 as no limit.
    const std::pair<int, const char*> cases[] = { { 3000, "3" }, { 999, "1" }, { 2500, "2" }, { 0, "1" }, { 30000, "30" } };
    for (auto& [timeoutMs, text] : cases)
        EXPECT_EQ (CloudRenderClient::maxTimeSeconds (timeoutMs), text) << timeoutMs;

    // The call carries it. The client waits for curl no longer than the limit, so the limit
    // here leaves the fake all the time a busy machine may take to start it.
    CloudRenderClient::Limits limits;
    limits.submitTimeoutMs = 30000;
    CloudRenderClient client (limits);
    CloudRenderStatus status;
    // The result is ignored: only the logged argument list counts here.
    client.submitJob (request(), status);
    const auto calls = curlCalls();
    ASSERT_FALSE (calls.empty());
    const int at = calls[0].indexOf ("--max-time");
    ASSERT_GE (at, 0);
    EXPECT_EQ (calls[0][at + 1], "30");
}

TEST_F (CloudRenderClientTest, StatusRepliesMapToStateProgressAndMessage)
{
    struct Case { const char* reply; int state; float progress; const char* message; bool result; };
    // Status words are matched without regard to case. An unknown word, a reply without "status",
    // HTML and an empty reply all have the same outcome, "still rendering" at 0.5, because the
    // poll comes soon after the submission. Only a reported failure makes pollStatus return false.
    // A completed job without a download address, or with an empty one, succeeds with no output
    // path.
    const Case cases[] = {
        { R"({"status": "COMPLETED"})", CloudRenderState::Completed, 1.0f, "Rendering finished on EC2 G5 instance.", true },
        { R"({"status": "completed", "downloadUrl": ""})", CloudRenderState::Completed, 1.0f, "Rendering finished on EC2 G5 instance.", true },
        { R"({"status": "processing"})", CloudRenderState::Rendering, 0.5f, "Rendering 4K 60fps on NVIDIA A10G NVENC...", true },
        { R"({"status": "Rendering"})", CloudRenderState::Rendering, 0.5f, "Rendering 4K 60fps on NVIDIA A10G NVENC...", true },
        { R"({"status": "failed"})", CloudRenderState::Failed, 0.0f, "AWS Batch job reported failure.", false },
        { R"({"status": "QUEUED"})", CloudRenderState::Rendering, 0.5f, "Polling AWS Batch Spot instance...", true },
        { R"({"state": "COMPLETED"})", CloudRenderState::Rendering, 0.5f, "Polling AWS Batch Spot instance...", true },
        { "<html>502 Bad Gateway</html>", CloudRenderState::Rendering, 0.5f, "Polling AWS Batch Spot instance...", true },
        { "", CloudRenderState::Rendering, 0.5f, "Polling AWS Batch Spot instance...", true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        setStatusReply (c.reply);
        // A new client and a new submission for each case, so the time during which unusable
        // replies are tolerated starts afresh and no state is carried over.
        CloudRenderClient client;
        CloudRenderStatus status;
        ASSERT_TRUE (client.submitJob (request(), status));
        EXPECT_EQ (client.pollStatus (status.jobId, status), c.result);
        EXPECT_EQ (status.state, c.state);
        EXPECT_EQ (status.message, c.message);
        EXPECT_FLOAT_EQ (status.progress, c.progress);
        EXPECT_TRUE (status.outputPath.isEmpty());
    }
    // Each case makes one submission and one status request, so the nine cases make 18 calls. An
    // empty download address therefore started no download.
    EXPECT_EQ (curlCalls().size(), 2 * std::size (cases));
}

TEST_F (CloudRenderClientTest, UnusableStatusRepliesFailOnlyAfterThePollWindow)
{
    // A window far longer than a poll takes; the second poll comes once it has passed for
    // certain (it began no later than the submission returned).
    CloudRenderClient::Limits limits;
    limits.onlinePollWindowMs = 3000;
    CloudRenderClient client (limits);
    CloudRenderStatus status;
    ASSERT_TRUE (client.submitJob (request(), status));
    const auto submitted = juce::Time::currentTimeMillis();
    setStatusReply ("not json");
    EXPECT_TRUE (client.pollStatus (status.jobId, status));
    EXPECT_EQ (status.state, CloudRenderState::Rendering);
    ASSERT_TRUE (qvtest::waitUntil ([&] { return juce::Time::currentTimeMillis() > submitted + limits.onlinePollWindowMs; }));
    // The reply is the same as at the poll above; only the time since the submission differs.
    // Unusable replies do not fail a job by their number but by the age of the job.
    EXPECT_FALSE (client.pollStatus (status.jobId, status));
    EXPECT_EQ (status.state, CloudRenderState::Failed);
    EXPECT_EQ (status.message, "Connection to cloud render fleet timed out.");
}

TEST_F (CloudRenderClientTest, AReplyThatIsNotJsonStartsTheOfflineWorkerAndFollowsItsProgress)
{
    setSubmitReply ("<html><body>502 Bad Gateway</body></html>");
    // The finishing step writes 200 bytes and ends with 0, which the client accepts as a finished
    // video. It does not run before stopRenderer() is called, so the progress can be driven step
    // by step until then.
    installRenderer ("head -c 200 /dev/zero > \"$out\"; exit 0");
    CloudRenderClient client;
    CloudRenderStatus status;
    ASSERT_TRUE (client.submitJob (request(), status));

    const auto id = status.jobId;
    EXPECT_TRUE (id.startsWith ("aws_g5_"));
    // The prefix has 7 characters and 8 hexadecimal digits follow, 15 in all. The tests recognise
    // an offline job by this prefix.
    EXPECT_EQ (id.length(), 15);
    EXPECT_TRUE (id.substring (7).containsOnly ("0123456789abcdef"));
    EXPECT_EQ (status.state, CloudRenderState::Rendering);
    EXPECT_EQ (status.message, "Cloud API offline: Running local offline worker (Job: " + id + ")...");
    EXPECT_FLOAT_EQ (status.progress, 0.05f);

    // An offline render goes into the Videos folder under HOME with the job id in its name, not to
    // the request's download path. The client creates the folder itself at submission.
    const auto output = home.get().getChildFile ("Videos/Quorvane_AWS_Cloud_" + id + ".mp4");
    EXPECT_TRUE (output.getParentDirectory().isDirectory());
    // The worker runs beside the test, so its argument list may not have been written yet when
    // submitJob returns.
    ASSERT_TRUE (qvtest::waitUntil ([&] { return readCalls (fakes / "renderer.log").size() == 1; }));
    juce::StringArray expectedArgs;
    // Everything is passed on from the request except the codec: hevc_nvenc was asked for and
    // libx264 is used.
    expectedArgs.addArray ({ "--project", project.getFullPathName(), "--audio", audio.getFullPathName(),
                             "--output", output.getFullPathName(), "--width", "1920", "--height", "1080",
                             "--fps", "30", "--codec", "libx264", "--crf", "18" });
    EXPECT_EQ (readCalls (fakes / "renderer.log")[0], expectedArgs);

    struct Step { const char* printed; float progress; const char* shown; };
    // Each poll adds 0.02 to the progress, after taking over a percentage if a usable one was
    // printed. From 0.05, "40%" gives 0.40 + 0.02 = 0.42; 150% and 0% are ignored, leaving 0.44
    // and 0.46. "5" without its "%" waits, giving 0.48, and joins "0%" to make 50%, so 0.52. A
    // usable value also moves the progress back: 20% gives 0.22. 95% would give 0.97 and is capped
    // at 0.96.
    const Step steps[] = {
        { "frame 1\n[PROGRESS] 40%\n", 0.42f, "42" },
        { "[PROGRESS] 150%\n", 0.44f, "44" },  // out of range: only the step
        { "[PROGRESS] 0%\n", 0.46f, "46" },
        { "[PROGRESS] 5", 0.48f, "48" },       // half a line: kept for the next read
        { "0%\n", 0.52f, "52" },
        { "[PROGRESS] 10%\r[PROGRESS] 20%\r", 0.22f, "22" }, // the last occurrence wins
        { "[PROGRESS] 95%\n", 0.96f, "96" },   // never above 96
        { "", 0.96f, "96" },
    };
    for (auto& s : steps)
    {
        SCOPED_TRACE (s.printed);
        // An empty text prints nothing and shows what a poll does on its own. Otherwise say()
        // returns only after the renderer has finished printing, so the single poll that follows
        // finds the text.
        if (*s.printed != 0)
            say (s.printed);
        EXPECT_TRUE (client.pollStatus (id, status));
        EXPECT_EQ (status.state, CloudRenderState::Rendering);
        EXPECT_NEAR (status.progress, s.progress, 1e-5);
        EXPECT_EQ (status.message, "Local CPU Fallback (Cloud API Offline): Rendering " + juce::String (s.shown) + "%...");
    }

    // Several polls may pass before the end of the process is noticed, hence the loop. Only then
    // does the progress go from its cap of 0.96 to 1.
    stopRenderer();
    EXPECT_TRUE (pollWhile (client, status, CloudRenderState::Rendering));
    EXPECT_EQ (status.state, CloudRenderState::Completed);
    EXPECT_FLOAT_EQ (status.progress, 1.0f);
    EXPECT_EQ (status.outputPath, output.getFullPathName());
    EXPECT_EQ (status.message, "Render complete (Local CPU)! Saved to: " + output.getFileName());
}

TEST_F (CloudRenderClientTest, HowTheWorkerEndsDecidesCompletionAndTheFailureMessage)
{
    setSubmitReply ("Service Unavailable");
    struct Case { const char* finish; int state; const char* message; };
    const juce::String prefix ("AWS Cloud worker encountered an error");
    // Exit code 0 is not enough: an empty file and one of 100 bytes both fail, while 200 bytes
    // pass. The output does not outweigh a bad end either, since the killed worker had written its
    // 200 bytes. The message quotes a printed line, trimmed, if one reports a failure; standard
    // error is read too. The lower-case "error" line is not taken for such a report, so the exit
    // code is shown instead.
    const Case cases[] = {
        { "head -c 200 /dev/zero > \"$out\"; exit 0", CloudRenderState::Completed, nullptr },
        { ": > \"$out\"; exit 0", CloudRenderState::Failed, " (exit code 0)" },
        { "head -c 100 /dev/zero > \"$out\"; exit 0", CloudRenderState::Failed, " (exit code 0)" },
        { "echo 'frame 3 ok'; echo '  encoder failed at frame 4  '; echo 'Error later'; exit 3", CloudRenderState::Failed, ": encoder failed at frame 4" },
        { "echo '[ERROR] no device' >&2; exit 1", CloudRenderState::Failed, ": [ERROR] no device" },
        { "echo 'an error in lower case'; exit 2", CloudRenderState::Failed, " (exit code 2)" },
        { "head -c 200 /dev/zero > \"$out\"; kill -KILL $$", CloudRenderState::Failed, " (killed by signal 9)" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.finish);
        installRenderer (c.finish);
        // The stop file is there before the worker starts, so the worker runs its finishing step
        // at once. It is deleted at the end of each case.
        stopRenderer();
        CloudRenderClient client;
        CloudRenderStatus status;
        ASSERT_TRUE (client.submitJob (request (false), status));
        // The worker may already have ended by now. Its end is noticed by a poll, not by the
        // submission, so the state is still Rendering here.
        ASSERT_EQ (status.state, CloudRenderState::Rendering);
        const bool result = pollWhile (client, status, CloudRenderState::Rendering);
        EXPECT_EQ (status.state, c.state);
        EXPECT_EQ (result, c.state == CloudRenderState::Completed);
        if (c.message != nullptr)
            EXPECT_EQ (status.message, prefix + c.message);
        // The log grows over the cases, so the last entry belongs to this one. Without an audio
        // file the option is left out entirely instead of being passed with an empty value.
        EXPECT_EQ (readCalls (fakes / "renderer.log").back().indexOf ("--audio"), -1);
        (fakes / "stop").deleteFile();
    }
}

TEST_F (CloudRenderClientTest, WithoutARendererTheSimulatedQueueFailsAfterTenPollsSayingWhy)
{
    if (systemHasRenderer())
        GTEST_SKIP() << "a headless renderer is installed on this machine";

    // No service at all, or a service whose answer could not be used: the last line says which.
    struct Case { bool presentButNotRunnable; const char* submitAction; const char* message; };
    // Three ways to get no job from the service. An exit code of 7 without output counts as no
    // service. HTML with exit code 0 is an answer, but not a JSON object. The last prints 3145728
    // bytes, which is 3 MiB and above the limit of 1 MiB. The final message must keep "nobody
    // answered" apart from "the answer was of no use".
    const Case cases[] = {
        { false, "exit 7", "Render failed: no cloud render service or headless renderer is available, so nothing was rendered." },
        { true, "echo '<html>offline</html>'", "Render failed: the cloud render service's reply could not be used "
                                               "(it is not a JSON object), and no headless renderer is available, so nothing was rendered." },
        { false, "head -c 3145728 /dev/zero | tr '\\0' x", "Render failed: the cloud render service's reply could not be used "
                                                           "(it is larger than 1 MiB), and no headless renderer is available, so nothing was rendered." },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.submitAction);
        installCurl (c.submitAction);
        if (c.presentButNotRunnable)
        {
            // Written without execute permission, so the client must go on as if no renderer were
            // there. Nothing removes the file, so it is still in place in the third case.
            auto file = home.get().getChildFile (".local/bin/quorvane-headless");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("not a program");
        }
        CloudRenderClient client;
        CloudRenderStatus status;
        ASSERT_TRUE (client.submitJob (request(), status));
        const auto id = status.jobId;
        EXPECT_EQ (status.state, CloudRenderState::Queued);
        EXPECT_EQ (status.message, "Cloud API offline: Queued job (Job: " + id + ")...");
        EXPECT_FLOAT_EQ (status.progress, 0.05f);

        // Each poll adds 0.1 to the initial 0.05, so the ninth shows 0.95. The tenth ends the job
        // as failed and sets the progress back to 0, as no real work stands behind the queue.
        for (int poll = 1; poll <= 9; ++poll)
        {
            EXPECT_TRUE (client.pollStatus (id, status));
            EXPECT_EQ (status.state, CloudRenderState::Rendering) << poll;
            EXPECT_NEAR (status.progress, 0.05f + 0.1f * poll, 1e-4) << poll;
            EXPECT_EQ (status.message, "Offline render queued (Job: " + id + ")...");
        }
        EXPECT_FALSE (client.pollStatus (id, status));
        EXPECT_EQ (status.state, CloudRenderState::Failed);
        EXPECT_EQ (status.progress, 0.0f);
        EXPECT_EQ (status.message, c.message);
        EXPECT_TRUE (status.outputPath.isEmpty());
        EXPECT_TRUE (status.downloadUrl.isEmpty());
    }
    // The log is not cleared between the cases, so three calls for three jobs show that the thirty
    // polls started no curl.
    EXPECT_EQ (curlCalls().size(), std::size (cases)); // the submissions; the queue asks nobody
}

TEST_F (CloudRenderClientTest, AnOfflineJobDoesNotMakeTheNextOneOffline)
{
    CloudRenderClient client;
    CloudRenderStatus status;
    setSubmitReply ("no json here");
    ASSERT_TRUE (client.submitJob (request(), status));
    EXPECT_TRUE (status.jobId.startsWith ("aws_g5_"));

    // The same client object is used again, so the offline mode of the first job must have been
    // dropped at this submission. The id is a JSON number this time and is accepted as its text,
    // "12345".
    setSubmitReply (R"({"jobId": 12345})");
    ASSERT_TRUE (client.submitJob (request(), status));
    EXPECT_EQ (status.jobId, "12345");
    EXPECT_EQ (status.state, CloudRenderState::Queued);
    EXPECT_TRUE (client.pollStatus (status.jobId, status));
    EXPECT_EQ (status.message, "Rendering 4K 60fps on NVIDIA A10G NVENC...");
    // The address is the last argument, so what follows the last "--url " in the joined list is
    // exactly the address.
    EXPECT_EQ (curlCalls().back().joinIntoString (" ").fromLastOccurrenceOf ("--url ", false, false),
               endpoint + "/status?jobId=12345");
}

TEST_F (CloudRenderClientTest, AMissingProjectFailsWithoutAskingTheService)
{
    // The project is looked for before curl is started, which the empty log shows at the end.
    // Unlike an unreachable service, a missing project does not lead to an offline job.
    project.deleteFile();
    CloudRenderClient client;
    CloudRenderStatus status;
    EXPECT_FALSE (client.submitJob (request(), status));
    EXPECT_EQ (status.state, CloudRenderState::Failed);
    EXPECT_EQ (status.message, "Project file does not exist");
    EXPECT_TRUE (curlCalls().empty());
}

TEST_F (CloudRenderClientTest, AHangingCurlIsKilledAtTheTimeLimitOfEachCall)
{
    // The script has logged itself before it sleeps, so its process id is known even though it
    // gives no answer.
    installCurl ("sleep 30", "sleep 30");
    CloudRenderClient client;
    CloudRenderStatus status;

    // Each call lasts its limit (3 s, 5 s) and ends long before the fake's own 30 s: the upper
    // bounds leave a busy machine 10 s of slack and still tell a kill at the limit from none.
    auto before = nowMs();
    // Running into the limit counts as no reply at all, so submitJob still returns true and the
    // job goes on offline. The lower bound below is 100 ms under the limit of 3 s, to allow for
    // small differences in timing.
    ASSERT_TRUE (client.submitJob (request(), status)); // no answer: offline
    auto elapsed = nowMs() - before;
    EXPECT_GE (elapsed, 2900.0);
    EXPECT_LT (elapsed, 3000.0 + 10000.0);
    EXPECT_TRUE (status.jobId.startsWith ("aws_g5_"));
    // Asks about the whole process group: the script starts "sleep" as a child, and killing only
    // the shell would leave that child running.
    EXPECT_TRUE (qvtest::waitUntil ([&] { return ! qvtest::isProcessGroupAlive (fakes.recordedPid ("curl")); }));

    // An online job whose status request hangs.
    installCurl ({}, "sleep 30");
    ASSERT_TRUE (client.submitJob (request(), status));
    before = nowMs();
    // A status request cut off by its limit is treated like an unusable reply: the job is still
    // young, so the poll returns true and leaves it rendering.
    EXPECT_TRUE (client.pollStatus (status.jobId, status));
    elapsed = nowMs() - before;
    EXPECT_GE (elapsed, 4900.0);
    EXPECT_LT (elapsed, 5000.0 + 10000.0);
    EXPECT_EQ (status.message, "Polling AWS Batch Spot instance...");
    EXPECT_TRUE (qvtest::waitUntil ([&] { return ! qvtest::isProcessGroupAlive (fakes.recordedPid ("curl")); }));
}

TEST_F (CloudRenderClientTest, AnUploadThatFailsEndsTheJobSayingWhichAndWhy)
{
    setSubmitReply (R"({"jobId": "job-7", "uploadUrls": {"project": "https://bucket.example/p?X-Amz-Signature=secret",
                                                         "audio": "https://bucket.example/a"}})");
    // Hides the fixture's member of the same name inside this test; request() still uses the file.
    // Both texts show the address without its query, which the messages must leave out.
    const juce::String project ("Upload of the project bundle failed (https://bucket.example/p): ");
    const juce::String stem ("Upload of the audio stem failed (https://bucket.example/a): ");
    struct Case { const char* uploadAction; juce::String message; };
    // curl prints the HTTP status after the body, so "...</Error>403" ends in the status 403. A
    // real status outweighs the exit code, as with 403 and exit 55, while 000 means that no answer
    // came and the exit code is explained instead. The two cases that look for mix.wav let the
    // project through and fail at the audio, so the message must name the second upload.
    const Case cases[] = {
        // curl ends with 0 after any answer: the status it prints last decides.
        { "printf '<Error>AccessDenied</Error>403'", project + "the service answered with HTTP status 403." },
        { "case \"$*\" in *mix.wav*) printf 500; exit 0 ;; esac; printf 200", stem + "the service answered with HTTP status 500." },
        { "printf 403; exit 55", project + "the service answered with HTTP status 403." },
        { "printf 'no status'", project + "the service's answer had no HTTP status." },
        { "printf 000; exit 7", project + "could not connect to the server (curl exit code 7)." },
        { "case \"$*\" in *mix.wav*) exit 26 ;; esac; printf 200", stem + "the file could not be read (curl exit code 26)." },
        { "kill -KILL $$", project + "curl was killed by signal 9." },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.uploadAction);
        installCurl ({}, {}, c.uploadAction);
        CloudRenderClient client;
        CloudRenderStatus status;
        EXPECT_FALSE (client.submitJob (request(), status));
        EXPECT_EQ (status.state, CloudRenderState::Failed);
        EXPECT_EQ (status.message, c.message);
        EXPECT_EQ (status.progress, 0.0f);
    }
}

TEST_F (CloudRenderClientTest, AnInterruptionEndsAWaitingCallAtOnceAndKillsItsCurl)
{
    // Each call kept waiting far beyond the test's deadline; only the interruption ends it.
    setSubmitReply (R"({"jobId": "job-8", "uploadUrls": {"project": "https://bucket.example/p"}})");
    // Completed with an address, so a poll goes on from the status request to the download. That
    // is what the last case needs.
    setStatusReply (R"({"status": "COMPLETED", "downloadUrl": "https://cdn.example/out.mp4"})");
    struct Case { const char* what; bool poll; const char* submit; const char* status; const char* upload; const char* download; };
    // The flag says whether the call that hangs is a poll or a submission. A null action falls
    // back to the reply file. Each case has one action that sleeps for 60 s, far beyond the 20 s
    // the test waits.
    const Case cases[] = {
        { "submission", false, "sleep 60", nullptr, "printf 200", "exit 0" },
        { "upload", false, nullptr, nullptr, "sleep 60", "exit 0" },
        { "status request", true, nullptr, "sleep 60", "printf 200", "exit 0" },
        { "download", true, nullptr, nullptr, "printf 200", "sleep 60" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        installCurl (c.submit != nullptr ? c.submit : "", c.status != nullptr ? c.status : "", c.upload, c.download);
        CloudRenderClient::Limits limits;
        // Raised to 60 s so that none of these limits can end the call within the test's waiting
        // time and be taken for the interruption.
        limits.submitTimeoutMs = limits.statusTimeoutMs = limits.downloadTimeoutMs = 60000;
        CloudRenderClient client (limits);
        CloudRenderStatus status;
        // The poll cases need a job first, and that submission leaves a process id behind. The id
        // file is deleted afterwards, so the wait further down sees a curl started by the call
        // under test.
        if (c.poll)
            ASSERT_TRUE (client.submitJob (request (false), status));
        (fakes / "curl.pid").deleteFile();

        // This flag is the only value read while the thread is still running, so it is atomic. The
        // result and the status are plain variables and are read only after the join.
        std::atomic<bool> done { false };
        bool result = true;
        std::thread call ([&]
        {
            result = c.poll ? client.pollStatus (status.jobId, status) : client.submitJob (request (false), status);
            done = true;
        });
        // Its curl runs: the call waits on it (an interruption before its wait began is seen by
        // that wait all the same).
        ASSERT_TRUE (qvtest::waitUntil ([&] { return fakes.recordedPid ("curl") > 0; }));
        const int pid = fakes.recordedPid ("curl");

        // Far below the calls' own 60 s: only the interruption can end them in time.
        client.setInterrupted (true);
        const bool endedAtOnce = qvtest::waitUntil ([&] { return done.load(); }, 20000);
        // Joined before the checks, because the other thread writes the status object they read.
        call.join();
        EXPECT_TRUE (endedAtOnce);
        EXPECT_FALSE (result);
        EXPECT_EQ (status.state, CloudRenderState::Failed);
        // The curl must be gone as well: returning early from the call is not enough if its
        // process lives on.
        EXPECT_TRUE (qvtest::processGroupEnds (pid));
        EXPECT_EQ (juce::File (status.outputPath), juce::File());
        EXPECT_FALSE ((home.get().getChildFile ("Videos/cloud.mp4")).exists());
        // The search includes hidden files, and a download is written to a hidden file first, so a
        // partial one would be counted here.
        EXPECT_EQ ((home / "Videos").getNumberOfChildFiles (juce::File::findFiles), 0) << "a partial download was left";
    }
}

TEST_F (CloudRenderClientTest, CancelEndsTheWorkerAndDestructionLeavesItRunning)
{
    setSubmitReply ("offline");
    installRenderer();
    {
        CloudRenderClient client;
        CloudRenderStatus status;
        ASSERT_TRUE (client.submitJob (request(), status));
        // Waits for the worker's id, so the cancellation meets a process that is known to be
        // running.
        ASSERT_TRUE (qvtest::waitUntil ([&] { return rendererPid() > 0; }));
        const int pid = rendererPid();
        client.cancel();
        EXPECT_TRUE (qvtest::waitUntil ([&] { return ! qvtest::isProcessGroupAlive (pid); }));
        // A second call with no worker left must do nothing and return.
        client.cancel(); // nothing left to cancel
    }

    (fakes / "renderer.pid").deleteFile();
    // Declared outside the block because it is used after the client has been destroyed. The old
    // id file was deleted just before, so the wait below cannot pick up the first worker's id.
    int pid = 0;
    {
        CloudRenderClient client;
        CloudRenderStatus status;
        ASSERT_TRUE (client.submitJob (request(), status));
        // Assigns and compares in one step, so the id checked is the id kept.
        ASSERT_TRUE (qvtest::waitUntil ([&] { return (pid = rendererPid()) > 0; }));
    }
    EXPECT_TRUE (qvtest::isProcessAlive (pid));
    // Returns only when the renderer has answered, which shows that it still goes through its loop
    // and is not just an entry in the process table.
    say ("still printing after its client has gone\n");
    stopRenderer();
    // Signal 0 sends nothing and only asks whether the process exists. An ended process whose exit
    // nobody has collected still exists in this sense, so this also waits until it has been
    // collected.
    EXPECT_TRUE (qvtest::waitUntil ([&] { return ::kill (pid, 0) != 0; }));
}

TEST_F (CloudRenderClientTest, HostileJobIdsNeverReachAUrl)
{
    // Ids are refused for a leading dash or dot, for characters such as "@", "/", "&" and a space,
    // when empty or missing, and when they are an object. A number is accepted, as another test
    // shows.
    const char* replies[] = {
        R"({"jobId": "-o/tmp/evil"})", R"({"jobId": "a@b"})", R"({"jobId": "../../etc/passwd"})",
        R"({"jobId": "x y"})", R"({"jobId": "x&status=COMPLETED"})", R"({"jobId": ""})", R"({})",
        R"({"jobId": {"nested": 1}})", R"({"jobId": ".hidden"})",
    };
    for (auto* reply : replies)
    {
        SCOPED_TRACE (reply);
        (fakes / "curl.log").deleteFile();
        setSubmitReply (reply);
        CloudRenderClient client;
        CloudRenderStatus status;
        // The reply is valid JSON, so the job does not go offline as it does after HTML: it fails.
        // The status keeps no id, so a later poll has nothing to send.
        EXPECT_FALSE (client.submitJob (request(), status));
        EXPECT_EQ (status.state, CloudRenderState::Failed);
        EXPECT_EQ (status.message, "Cloud service returned an unusable job id.");
        EXPECT_TRUE (status.jobId.isEmpty());

        // Gives the same id straight to pollStatus, which must check it itself and not rely on
        // submitJob having done so. The call count stays at 1.
        const auto hostile = juce::JSON::parse (reply)["jobId"].toString();
        EXPECT_FALSE (client.pollStatus (hostile, status));
        EXPECT_EQ (status.message, "Invalid cloud job id.");
        EXPECT_EQ (curlCalls().size(), 1u); // the submission only
    }
}

TEST_F (CloudRenderClientTest, OnlyHttpUrlsFromRepliesAreFollowedAndARefusedOneFailsTheJob)
{
    struct Case { const char* url; bool followed; const char* shown; };
    const Case cases[] = {
        { "-o/etc/passwd", false, "-o/etc/passwd" }, { "@/etc/passwd", false, "@/etc/passwd" },
        { "</etc/passwd", false, "</etc/passwd" }, { "file:///etc/passwd", false, "file:///etc/passwd" },
        { "ftp://host.example/x", false, "ftp://host.example/x" }, { "https://", false, "https://" },
        { "https://ok.example/up\n-K/tmp/x", false, "https://ok.example/up?-K/tmp/x" },
        { "https://ok.example/a b", false, "https://ok.example/a?b" }, { "//host/x", false, "//host/x" },
        { "HTTPS://ok.example/up?sig=-o", true, nullptr }, { "http://ok.example/up", true, nullptr },
    };
    auto replyWith = [] (const char* member, const juce::var& value)
    {
        // The object is reference counted and has no owner yet. The caller puts it into a
        // juce::var, which then releases it, so the pointer must not be used after that var has
        // gone.
        auto* object = new juce::DynamicObject();
        object->setProperty (member, value);
        return object;
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        // Shared by the upload and the download half. Followed cases have no text to show and do
        // not use this string; the choice of "" keeps their null pointer out of it.
        const juce::String refused = juce::String ("address \"") + (c.followed ? "" : c.shown)
                                   + "\" was refused (only http and https addresses are followed).";

        // As the project's upload address: a refused one is never used, and the job fails.
        (fakes / "curl.log").deleteFile();
        // Builds {"uploadUrls": {"project": ...}, "jobId": "job-9"} through the JSON writer, which
        // escapes the line break in one of the addresses. Pasted in by hand it would make the
        // reply invalid.
        auto* submit = replyWith ("uploadUrls", juce::var (replyWith ("project", c.url)));
        submit->setProperty ("jobId", "job-9");
        setSubmitReply (juce::JSON::toString (juce::var (submit)));
        {
            CloudRenderClient client;
            CloudRenderStatus status;
            EXPECT_EQ (client.submitJob (request (false), status), c.followed);
            const auto calls = curlCalls();
            // Two calls are the submission and the upload; one call means that the refused address
            // did not reach curl.
            ASSERT_EQ (calls.size(), c.followed ? 2u : 1u);
            if (c.followed)
            {
                EXPECT_EQ (status.state, CloudRenderState::Queued);
                EXPECT_EQ (calls[1].indexOf ("PUT"), 2);
                EXPECT_EQ (calls[1][calls[1].size() - 2], "--url"); // the URL is an option's value
                EXPECT_EQ (calls[1][calls[1].size() - 1], c.url);
            }
            else
            {
                EXPECT_EQ (status.state, CloudRenderState::Failed);
                EXPECT_EQ (status.message, "Upload of the project bundle failed: the " + refused);
            }
        }

        // As the finished video's download address: the same.
        (fakes / "curl.log").deleteFile();
        // This reply asks for no uploads, so the submission succeeds and the address under test
        // comes up only at the poll.
        setSubmitReply (R"({"jobId": "job-9"})");
        auto* done = replyWith ("downloadUrl", c.url);
        done->setProperty ("status", "COMPLETED");
        setStatusReply (juce::JSON::toString (juce::var (done)));
        {
            CloudRenderClient client;
            CloudRenderStatus status;
            ASSERT_TRUE (client.submitJob (request (false), status));
            EXPECT_EQ (client.pollStatus (status.jobId, status), c.followed);
            const auto calls = curlCalls();
            // Submission, status request and download. A refused address leaves out the third, and
            // the job fails although the service reported it as completed.
            ASSERT_EQ (calls.size(), c.followed ? 3u : 2u);
            if (c.followed)
            {
                EXPECT_EQ (status.state, CloudRenderState::Completed);
                EXPECT_EQ (status.downloadUrl, c.url);
                EXPECT_EQ (calls[2][calls[2].size() - 2], "--url");
                EXPECT_EQ (calls[2][calls[2].size() - 1], c.url);
            }
            else
            {
                EXPECT_EQ (status.state, CloudRenderState::Failed);
                EXPECT_EQ (status.message, "Download of the finished render failed: its " + refused);
                EXPECT_TRUE (status.downloadUrl.isEmpty());
                EXPECT_TRUE (status.outputPath.isEmpty());
            }
        }
        (home / "Videos").deleteRecursively();
    }
}

TEST_F (CloudRenderClientTest, ACompletedJobsVideoIsDownloadedThroughAHiddenFileAndNeverReplacesOne)
{
    setStatusReply (R"({"status": "COMPLETED", "downloadUrl": "https://cdn.example/out.mp4?sig=secret"})");
    const auto target = home.get().getChildFile ("Videos/cloud.mp4");
    const auto beside = home.get().getChildFile ("Videos/cloud(2).mp4");

    // The order matters: the second round starts with the video that the first one saved and
    // overwrites it with a text that must survive.
    for (bool targetExists : { false, true })
    {
        SCOPED_TRACE (targetExists);
        (fakes / "curl.log").deleteFile();
        if (targetExists)
            target.replaceWithText ("the user's own video");
        CloudRenderClient client;
        CloudRenderStatus status;
        ASSERT_TRUE (client.submitJob (request (false), status));
        EXPECT_TRUE (client.pollStatus (status.jobId, status));
        EXPECT_EQ (status.state, CloudRenderState::Completed);
        EXPECT_EQ (status.message, "Rendering finished on EC2 G5 instance.");
        EXPECT_EQ (status.progress, 1.0f);

        // A taken name is not overwritten; the video gets "(2)" before its extension, and the
        // output path names the file really written.
        const auto saved = targetExists ? beside : target;
        EXPECT_EQ (status.outputPath, saved.getFullPathName());
        EXPECT_TRUE (saved.hasIdenticalContentTo (qvtest::tinyVideo()));
        if (targetExists)
            EXPECT_EQ (target.loadFileAsString(), "the user's own video");
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), targetExists ? 2 : 1);

        // curl writes into a hidden file beside the target, fails on HTTP errors and on a
        // stalled transfer, and takes the address only as a URL.
        const auto calls = curlCalls();
        ASSERT_EQ (calls.size(), 3u);
        const auto& download = calls[2];
        // Checked before the list is indexed. Index 3 is the value after "-o", the file curl
        // writes into.
        ASSERT_EQ (download.size(), 15);
        const juce::File partial (download[3]);
        // The same folder means the same file system, so the finished file can be moved into place
        // by a rename.
        EXPECT_EQ (partial.getParentDirectory(), target.getParentDirectory());
        EXPECT_TRUE (partial.getFileName().startsWithChar ('.'));
        const juce::StringArray expected { "-s", "--fail", "-o", partial.getFullPathName(), "--max-time", "3600",
                                           "--speed-limit", "1", "--speed-time", "60", "--globoff", "--proto", "=http,https",
                                           "--url", "https://cdn.example/out.mp4?sig=secret" };
        EXPECT_EQ (download, expected);

        // The hidden file is named as the exporter's partial videos are: what a program killed
        // during a download leaves (that name under the id of a process that has gone) goes with
        // the clean-up that removes theirs.
        EXPECT_EQ (kst::FileReplacement::findTarget (partial), target);
        EXPECT_TRUE (partial.hasFileExtension (".mp4"));
        // Swaps this process's id in the name for one far above what the system hands out, so the
        // file looks like the remains of a program that has ended.
        const auto leftover = partial.getSiblingFile (partial.getFileName().replace (".qvtmp-" + juce::String ((int) ::getpid()) + "@",
                                                                                     ".qvtmp-999999999@"));
        // If the hidden name did not contain the expected pattern, the replacement would change
        // nothing and the check below would prove nothing.
        ASSERT_NE (leftover, partial);
        ASSERT_TRUE (leftover.replaceWithText ("half a video"));
        kst::VideoExporter::removeLeftoverTemporaries (target.getParentDirectory());
        EXPECT_FALSE (leftover.exists());
    }
}

TEST_F (CloudRenderClientTest, ADownloadOntoALinkLandsWhereTheLinkPointsAndTheLinkStays)
{
    setStatusReply (R"({"status": "COMPLETED", "downloadUrl": "https://cdn.example/out.mp4"})");
    const auto videos = home.get().getChildFile ("Videos");
    const auto synced = home.get().getChildFile ("Synced");
    // Both folders are made here because a link can only be created in an existing folder, and
    // because the first case needs the folder it points into.
    ASSERT_TRUE (videos.createDirectory().wasOk());
    ASSERT_TRUE (synced.createDirectory().wasOk());
    const auto link = videos.getChildFile ("cloud.mp4");

    // A link to a video not made yet, in a folder that is there; then one into a missing folder.
    for (const auto* pointsTo : { "../Synced/cloud.mp4", "../Gone/cloud.mp4" })
    {
        SCOPED_TRACE (pointsTo);
        const bool folderThere = juce::String (pointsTo).contains ("Synced");
        // Removes the link and not the file behind it, so the first case's video stays in Synced
        // and is counted again at the end of the second.
        link.deleteFile();
        // The text is relative to the folder that holds the link, so "../Synced/cloud.mp4" means
        // the folder beside Videos. Neither link has a file behind it at this point.
        ASSERT_EQ (::symlink (pointsTo, link.getFullPathName().toRawUTF8()), 0);
        (fakes / "curl.log").deleteFile();

        CloudRenderClient client;
        CloudRenderStatus status;
        ASSERT_TRUE (client.submitJob (request (false), status));
        // The submission succeeds in both cases, as the target is not examined until there is
        // something to download. With the folder missing, the poll fails before a third curl call.
        EXPECT_EQ (client.pollStatus (status.jobId, status), folderThere);
        EXPECT_TRUE (link.isSymbolicLink());
        if (folderThere)
        {
            EXPECT_EQ (status.state, CloudRenderState::Completed) << status.message;
            EXPECT_TRUE (synced.getChildFile ("cloud.mp4").hasIdenticalContentTo (qvtest::tinyVideo()));
            EXPECT_TRUE (juce::File (status.outputPath).hasIdenticalContentTo (qvtest::tinyVideo()));
            const auto calls = curlCalls();
            ASSERT_EQ (calls.size(), 3u);
            EXPECT_EQ (juce::File (calls[2][3]).getParentDirectory().getFileName(), "Synced") << "its temporary is beside the real file";
        }
        else
        {
            EXPECT_EQ (status.state, CloudRenderState::Failed);
            EXPECT_TRUE (status.message.contains (link.getFullPathName())) << status.message;
            EXPECT_TRUE (status.message.contains ("Gone/cloud.mp4, whose folder does not exist")) << status.message;
            EXPECT_EQ (curlCalls().size(), 2u) << "nothing was downloaded";
        }
        EXPECT_EQ (videos.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), 1);
        // Hidden files are counted here, unlike in the line above, so a temporary left beside the
        // real file would raise the number to 2.
        EXPECT_EQ (synced.getNumberOfChildFiles (juce::File::findFiles), 1) << "the first case's video, and nothing else";
    }
}

TEST_F (CloudRenderClientTest, AFailedDownloadEndsTheJobWithTheReasonAndTheAddressAndLeavesNothing)
{
    setStatusReply (R"({"status": "COMPLETED", "downloadUrl": "https://cdn.example/out.mp4?sig=secret"})");
    const juce::String failed ("Download of the finished render failed (https://cdn.example/out.mp4): ");
    struct Case { const char* download; bool withTarget; const char* reason; };
    // In the second case curl leaves 4 bytes behind and reports a cut transfer: that piece must be
    // removed. In the third curl succeeds, yet an empty file does not count as a video. The last
    // would deliver a file, but the request names no place to keep it.
    const Case cases[] = {
        { "exit 22", true, "the server answered with an HTTP error (curl exit code 22)." },
        { "printf 'part' > \"$out\"; exit 18", true, "the transfer was cut off before its end (curl exit code 18)." },
        { ": > \"$out\"", true, "the service sent an empty file." },
        { "printf 'fake video' > \"$out\"", false, "no export path was given to save it to." },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.download);
        installCurl ({}, {}, "printf 200", c.download);
        auto r = request (false);
        if (! c.withTarget)
            r.downloadFile = juce::File();
        CloudRenderClient client;
        CloudRenderStatus status;
        ASSERT_TRUE (client.submitJob (r, status));
        EXPECT_FALSE (client.pollStatus (status.jobId, status));
        EXPECT_EQ (status.state, CloudRenderState::Failed);
        EXPECT_EQ (status.progress, 0.0f);
        // The address is shown up to its query, which is left out of the message as it is for
        // uploads.
        EXPECT_EQ (status.message, failed + c.reason);
        EXPECT_TRUE (status.outputPath.isEmpty());
        EXPECT_EQ ((home / "Videos").getNumberOfChildFiles (juce::File::findFiles), 0);
    }
}

TEST_F (CloudRenderClientTest, EveryCurlEndIsSaidInWordsWithItsExitCodeInBrackets)
{
    setStatusReply (R"({"status": "COMPLETED", "downloadUrl": "https://cdn.example/out.mp4"})");
    struct Case { const char* end; const char* words; };
    // Known exit codes get words with the code in brackets, while an unknown one such as 99 is
    // given as a bare number. The text for 28 names the download's own limits: 60 s without data
    // and 3600 s in all. An end by signal is reported separately, since such a process has no exit
    // code.
    const Case cases[] = {
        { "exit 6", "the server's name could not be resolved (curl exit code 6)" },
        { "exit 7", "could not connect to the server (curl exit code 7)" },
        { "exit 18", "the transfer was cut off before its end (curl exit code 18)" },
        { "exit 22", "the server answered with an HTTP error (curl exit code 22)" },
        { "exit 23", "the file could not be written (curl exit code 23)" },
        { "exit 28", "nothing arrived for 60 s, or it took longer than 60 min (curl exit code 28)" },
        { "exit 35", "the secure connection failed (curl exit code 35)" },
        { "exit 47", "there were too many redirects (curl exit code 47)" },
        { "exit 52", "the server sent an empty reply (curl exit code 52)" },
        { "exit 55", "sending data failed (curl exit code 55)" },
        { "exit 56", "receiving data failed (curl exit code 56)" },
        { "exit 60", "the server's certificate was not accepted (curl exit code 60)" },
        { "exit 99", "curl ended with exit code 99" },
        { "kill -TERM $$", "curl was killed by signal 15" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.end);
        installCurl ({}, {}, "printf 200", c.end);
        CloudRenderClient client;
        CloudRenderStatus status;
        ASSERT_TRUE (client.submitJob (request (false), status));
        EXPECT_FALSE (client.pollStatus (status.jobId, status));
        EXPECT_EQ (status.message, juce::String ("Download of the finished render failed (https://cdn.example/out.mp4): ")
                                       + c.words + ".");
    }
}

TEST_F (CloudRenderClientTest, HugeOrDeeplyNestedRepliesCountAsNoReply)
{
    // 200000 nested arrays would take a parser that calls itself for each level very deep into its
    // stack. At 400000 bytes the text is below the size limit of 1 MiB, so its depth has to be
    // noticed as well.
    const juce::String deep = juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000);
    // The first case is well formed and has a good id, but its 2 MiB of padding exceed the size
    // limit. The last is about 500 KB of objects that are opened and not closed.
    const juce::String cases[] = {
        "{\"jobId\": \"job-1\", \"pad\": \"" + juce::String::repeatedString ("x", 2 * 1024 * 1024) + "\"}",
        deep,
        "{\"jobId\": \"job-1\", \"more\": " + deep + "}",
        "{\"jobId\": \"job-1\", \"more\": " + juce::String::repeatedString ("{\"a\":", 100000) + "1",
    };
    for (auto& reply : cases)
    {
        // Traces the length, as the text itself would flood the output.
        SCOPED_TRACE (reply.length());
        setSubmitReply (reply);
        CloudRenderClient client;
        CloudRenderStatus status;
        ASSERT_TRUE (client.submitJob (request(), status));
        EXPECT_TRUE (status.jobId.startsWith ("aws_g5_")); // handled as no reply: offline
    }

    // The same at a status request: an unusable reply, still within the window.
    setSubmitReply (R"({"jobId": "job-2"})");
    // With an online job the same reply leads elsewhere: the poll returns true and the job stays
    // online and rendering.
    setStatusReply (deep);
    CloudRenderClient client;
    CloudRenderStatus status;
    ASSERT_TRUE (client.submitJob (request(), status));
    EXPECT_TRUE (client.pollStatus (status.jobId, status));
    EXPECT_EQ (status.message, "Polling AWS Batch Spot instance...");
}

TEST_F (CloudRenderClientTest, AnEndpointThatIsNotHttpIsNeverHandedToCurl)
{
    // A refused endpoint counts as having no service, so the job runs offline. That differs from a
    // refused upload address, which comes from a service that did answer and fails the job.
    for (auto* bad : { "file:///etc", "-K/tmp/config", "@/etc/passwd" })
    {
        SCOPED_TRACE (bad);
        auto r = request();
        r.endpoint = bad;
        CloudRenderClient client;
        CloudRenderStatus status;
        ASSERT_TRUE (client.submitJob (r, status));
        EXPECT_TRUE (status.jobId.startsWith ("aws_g5_"));
    }
    EXPECT_TRUE (curlCalls().empty());
    EXPECT_TRUE (CloudRenderClient::getDefaultEndpoint().endsWith ("/v1/render"));
}

//==============================================================================
/** The real curl against the loopback stand-in of the service. */
class CloudRenderClientRealHttp : public ::testing::Test
{
protected:
    // A skip here leaves SetUp at once, before HOME has been read or changed, and the test body
    // does not run. TearDown still does.
    void SetUp() override
    {
        if (! qvtest::CloudServiceStandIn::isAvailable())
            GTEST_SKIP() << "python3 or curl is missing";
        oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ::setenv ("HOME", scratch.get().getFullPathName().toRawUTF8(), 1);
        ASSERT_TRUE (service.start()) << "the stand-in did not start";

        project.replaceWithText ("<QuorvaneProject name=\"real\"/>", false, false, nullptr);
        audio.replaceWithText ("RIFF stem", false, false, nullptr);
        // The sizes matter later: the project has 30 bytes and the audio 9, and the service
        // reports both numbers. They hold because the null line ending writes the texts unchanged.
        request.projectFile = project;
        request.audioFile = audio;
        request.width = 1920;
        request.height = 1080;
        request.endpoint = service.endpoint();
        // The name contains spaces, so it also shows that the path reaches the real curl as a
        // single argument.
        request.downloadFile = scratch.get().getChildFile ("Videos/from the cloud.mp4");
    }

    void TearDown() override
    {
        // Empty when SetUp skipped before reading it. Setting HOME to an empty text then would
        // take the variable away from the tests that follow.
        if (oldHome.isNotEmpty())
            ::setenv ("HOME", oldHome.toRawUTF8(), 1);
    }

    void configure (const char* json) const { service.configure (juce::JSON::parse (json)); }

    qvtest::ScratchFolder scratch;
    qvtest::CloudServiceStandIn service;
    juce::String oldHome;
    // These initialisers use the scratch folder, so that member has to be declared before them.
    juce::File project = scratch / "session.qvproj", audio = scratch / "stem.wav";
    CloudRenderRequest request;
};

TEST_F (CloudRenderClientRealHttp, SubmitsUploadsPollsAndDownloadsTheFinishedVideo)
{
    // "{base}" stands for the service's own address, which the tests do not know beforehand. The
    // status is "completed" from the start, so one poll is enough to reach the download.
    configure (R"({"submit": {"jobId": "job-real", "uploadUrls": {"project": "{base}/upload/project", "audio": "{base}/upload/audio"}},
                   "status": {"status": "completed", "downloadUrl": "{base}/download/out.mp4?sig=abc"}})");
    juce::MemoryBlock video;
    ASSERT_TRUE (qvtest::tinyVideo().loadFileAsData (video));
    service.servedFile ("out.mp4").replaceWithData (video.getData(), video.getSize());

    CloudRenderClient client;
    CloudRenderStatus status;
    EXPECT_TRUE (client.submitJob (request, status));
    EXPECT_EQ (status.jobId, "job-real");
    EXPECT_EQ (status.state, CloudRenderState::Queued);
    EXPECT_EQ (service.receivedUpload ("project").loadFileAsString(), project.loadFileAsString());
    EXPECT_EQ (service.receivedUpload ("audio").loadFileAsString(), audio.loadFileAsString());
    const auto body = juce::JSON::parse (service.servedFile ("submit-body.json").loadFileAsString());
    EXPECT_EQ ((int) body["width"], 1920);
    EXPECT_EQ ((int) body["height"], 1080);

    EXPECT_TRUE (client.pollStatus (status.jobId, status)) << status.message;
    EXPECT_EQ (status.state, CloudRenderState::Completed);
    EXPECT_EQ (status.outputPath, request.downloadFile.getFullPathName());
    juce::MemoryBlock arrived;
    EXPECT_TRUE (request.downloadFile.loadFileAsData (arrived));
    // Compares the bytes, so a cut or altered transfer shows even if the file exists and the job
    // reports success.
    EXPECT_TRUE (arrived == video) << arrived.getSize() << " bytes arrived";
    // Fixes the order seen from the service's side: both uploads are over before the first status
    // request, and the numbers are the sizes of the files received.
    EXPECT_EQ (service.events().joinIntoString (" | "), "SUBMIT | PUT project 30 | PUT audio 9 | STATUS job-real | GET out.mp4");
}

TEST_F (CloudRenderClientRealHttp, ARefusedUploadAddressOrAFailedDownloadEndsTheJobFailed)
{
    // The flag is the expected result of submitJob: a bad upload address already fails there, a
    // bad download address only at the poll.
    struct Case { const char* config; bool submitted; const char* message; };
    const Case cases[] = {
        { R"({"submit": {"jobId": "j1", "uploadUrls": {"project": "file:///etc/passwd"}}})", false,
          "Upload of the project bundle failed: the address \"file:///etc/passwd\" was refused (only http and https addresses are followed)." },
        { R"({"submit": {"jobId": "j2", "uploadUrls": {"project": "{base}/upload/project", "audio": "-o/tmp/stolen"}}})", false,
          "Upload of the audio stem failed: the address \"-o/tmp/stolen\" was refused (only http and https addresses are followed)." },
        { R"({"submit": {"jobId": "j3"}, "status": {"status": "COMPLETED", "downloadUrl": "file:///etc/passwd"}})", true,
          "Download of the finished render failed: its address \"file:///etc/passwd\" was refused (only http and https addresses are followed)." },
        { R"({"submit": {"jobId": "j4"}, "status": {"status": "COMPLETED", "downloadUrl": "{base}/download/missing.mp4"}})", true,
          "Download of the finished render failed ({base}/download/missing.mp4): the server answered with an HTTP error (curl exit code 22)." },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.config);
        configure (c.config);
        CloudRenderClient client;
        CloudRenderStatus status;
        EXPECT_EQ (client.submitJob (request, status), c.submitted);
        if (c.submitted)
            EXPECT_FALSE (client.pollStatus (status.jobId, status));
        EXPECT_EQ (status.state, CloudRenderState::Failed);
        // The expected text gets the service's real address here. Refused addresses contain no
        // "{base}" and stay as they are.
        EXPECT_EQ (status.message, juce::String (c.message).replace ("{base}", service.base()));
        EXPECT_FALSE (request.downloadFile.exists());
        EXPECT_EQ (request.downloadFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 0);
    }
    EXPECT_FALSE (service.receivedUpload ("audio").exists());
    // Addresses are checked one at a time, just before use: j1 is refused at the project and sends
    // nothing, while j2 sends the project and is refused at the audio. The other two jobs ask for
    // no uploads.
    EXPECT_EQ (service.countEvents ("PUT"), 1); // j2's project only
}

TEST_F (CloudRenderClientRealHttp, AnUploadThatStallsEndsTheJobSayingSoAndItsCurlIsGone)
{
    // The service takes the upload and never answers: nothing moves. The stall window is the
    // client's limit, shortened here from its 60 s.
    configure (R"({"submit": {"jobId": "j1", "uploadUrls": {"project": "{base}/upload/project?sig=s"}},
                   "uploads": {"project": {"hang": true}}})");
    CloudRenderClient::Limits limits;
    // Becomes the number of seconds curl may go without progress. Uploads have no total time
    // limit, so exit code 28 can only come from the stall here, and the message gives the
    // shortened 1 s.
    limits.stallSeconds = 1;
    CloudRenderClient client (limits);
    CloudRenderStatus status;
    EXPECT_FALSE (client.submitJob (request, status));
    EXPECT_EQ (status.state, CloudRenderState::Failed);
    EXPECT_EQ (status.message, "Upload of the project bundle failed (" + service.base()
                                   + "/upload/project): it stalled: nothing moved for 1 s (curl exit code 28).");
    // The service reports when the other end lets go of the connection, which shows that curl
    // really ended and was not just abandoned by the client.
    EXPECT_TRUE (service.waitForEvent ("DROPPED PUT project", 10000)) << "the stalled curl still holds the upload";
    EXPECT_EQ (service.countEvents ("STATUS "), 0);
}

TEST_F (CloudRenderClientRealHttp, AnOversizedReplyIsAReplyThatCouldNotBeUsedNotAMissingService)
{
    // 3145728 bytes are 3 MiB, three times what the client accepts. The service does answer, so
    // the final message must speak of a reply that could not be used and not of a missing service.
    configure (R"({"submitPadBytes": 3145728})");
    CloudRenderClient client;
    CloudRenderStatus status;
    ASSERT_TRUE (client.submitJob (request, status));
    EXPECT_TRUE (status.jobId.startsWith ("aws_g5_")); // not followed: the job runs offline
    EXPECT_EQ (service.countEvents ("SUBMIT"), 1);

    if (systemHasRenderer())
        GTEST_SKIP() << "a headless renderer is installed on this machine: it runs the job and says nothing about the reply";

    // The simulated queue ends the job at its tenth poll.
    for (int poll = 0; poll < 20 && status.state != CloudRenderState::Failed && status.state != CloudRenderState::Completed; ++poll)
        client.pollStatus (status.jobId, status);
    // The loop stops as soon as the job has ended and makes at most 20 polls, so a job that never
    // ended would be caught here instead of hanging the test.
    EXPECT_EQ (status.state, CloudRenderState::Failed);
    EXPECT_EQ (status.message, "Render failed: the cloud render service's reply could not be used (it is larger than 1 MiB), "
                               "and no headless renderer is available, so nothing was rendered.");
}
