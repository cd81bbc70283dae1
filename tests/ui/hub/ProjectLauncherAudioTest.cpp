// The hub's speaker tab on a real output device: a JACK server with its dummy driver, started by
// the test under a name of its own, gives a device with a paced callback thread. The tests skip
// when jackd is not installed.
#include <gtest/gtest.h>

#include "FakePrograms.h"   // waitUntil
#include "ScopedWrapperType.h"
#include "engine/platform/ChildProcessRunner.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"
#include "ui/hub/ProjectLauncher.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

using kst::ProjectLauncher;

namespace
{
bool isOnSearchPath (const juce::String& program)
{
    for (auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (folder.isNotEmpty() && juce::File (folder).getChildFile (program).existsAsFile())
            return true;
    return false;
}

/** A JACK server with the dummy driver (48000 Hz, 512 frames) under a name no other test run
    uses, made the default server of this process while it lives. Ended by its process id. */
class DummyJackServer
{
public:
    DummyJackServer()
    {
        if (! isOnSearchPath ("jackd") || ! isOnSearchPath ("jack_wait"))
        {
            problem = "jackd or jack_wait is not installed (Debian package jackd2)";
            return;
        }

        name = "qvhub" + juce::String ((int) ::getpid());
        ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);

        if (! server.start ({ "jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512" }))
        {
            problem = "jackd did not start";
            return;
        }

        // jack_wait gives up after 10 s; its own run is cut off after 20 s.
        const auto waited = kst::ChildProcessRunner::run ({ "jack_wait", "-s", name, "-w", "-t", "10" }, 20000);
        if (! waited.status.exitedWith (0) || ! server.isRunning())
            problem = "the JACK server did not come up: " + server.getErrorText().trim();
    }

    ~DummyJackServer()
    {
        // Asked to end, the server removes its entry from JACK's shared registry; a killed one
        // leaves it behind, and the registry takes only a few servers.
        server.terminate (5000);
        ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    bool isReady() const { return problem.isEmpty(); }

    juce::String name, problem;

private:
    kst::ChildProcessRunner server;
};

/** Counts the device's callbacks. */
struct CallbackCounter : juce::AudioIODeviceCallback
{
    std::atomic<int> calls { 0 };

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        // Every callback writes its outputs: the device manager adds a second callback's into the
        // first one's from a scratch buffer it does not clear.
        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i] != nullptr)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);
        ++calls;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

/** The server, then a processor made as the given deliverable makes it, its canvas and the hub;
    destroyed the other way round, so the device closes before the server ends. */
struct JackHub
{
    explicit JackHub (juce::AudioProcessor::WrapperType type)
        : processor ([type] { qvtest::ScopedWrapperType wrapper (type); return std::make_unique<kst::KestruneProcessor>(); }())
    {
    }

    ~JackHub()
    {
        manager().removeAudioCallback (&counter);
    }

    juce::AudioDeviceManager& manager() { return processor->previewDeviceManager; }

    int itemIdOf (const juce::String& deviceName)
    {
        for (int i = 0; i < hub.deviceBox.getNumItems(); ++i)
            if (hub.deviceBox.getItemText (i) == deviceName)
                return hub.deviceBox.getItemId (i);
        return 0;
    }

    /** True once the device has run `count` more callbacks, within 5 s. */
    bool callbacksRun (int count)
    {
        const int target = counter.calls.load() + count;
        return qvtest::waitUntil ([&] { return counter.calls.load() >= target; }, 5000);
    }

    DummyJackServer server;
    std::unique_ptr<kst::KestruneProcessor> processor;
    kst::VisualizerCanvas canvas { *processor };
    ProjectLauncher hub { *processor, canvas };
    CallbackCounter counter;
};

/** The hub's test tone: the output level, measured after the tone is mixed in, rises above
    what the idle processor plays. */
void expectTheTestToneReachesTheDevice (JackHub& f)
{
    auto meter = f.manager().getOutputLevelGetter();   // held, so the manager measures
    ASSERT_TRUE (f.callbacksRun (10));
    EXPECT_TRUE (qvtest::waitUntil ([&] { return meter->getCurrentLevel() < 0.05; }, 5000))
        << "the idle level stayed at " << meter->getCurrentLevel();

    f.hub.testToneButton.onClick();

    EXPECT_TRUE (qvtest::waitUntil ([&] { return meter->getCurrentLevel() > 0.2; }, 5000))
        << "level stayed at " << meter->getCurrentLevel();
    EXPECT_TRUE (f.callbacksRun (10));
}
} // namespace

TEST (ProjectLauncherAudio, TheProgramListsTheJackOutputOpensItWhenChosenAndPlaysTheTone)
{
    JackHub f (juce::AudioProcessor::wrapperType_Standalone);
    if (! f.server.isReady())
        GTEST_SKIP() << f.server.problem;

    // The program opens its preview device at start; the list shows the server's output.
    f.processor->startPreviewOutput();
    f.hub.selectAudioTab();
    auto* device = f.manager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << "no device opened on the JACK server " << f.server.name;
    const auto deviceName = device->getName();
    EXPECT_EQ (f.manager().getCurrentAudioDeviceType(), "JACK");
    ASSERT_GT (f.itemIdOf (deviceName), 0) << "device list: " << f.hub.deviceBox.getNumItems() << " items";
    EXPECT_EQ (f.hub.deviceBox.getText(), deviceName);
    EXPECT_EQ (f.hub.activeOutputLabel.getText(), "Active Speaker Output: " + deviceName);

    // Closed, then chosen in the list: it opens and the label names it.
    f.manager().closeAudioDevice();
    f.hub.refreshAudioDeviceList();
    EXPECT_EQ (f.hub.activeOutputLabel.getText(), "Active Speaker Output: no output device");
    EXPECT_EQ (f.hub.deviceBox.getSelectedId(), 0);   // claims no device, so choosing the same one again works
    EXPECT_EQ (f.hub.deviceBox.getText(), "");

    f.hub.deviceBox.setSelectedId (f.itemIdOf (deviceName), juce::sendNotificationSync);
    ASSERT_NE (f.manager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (f.manager().getCurrentAudioDevice()->getName(), deviceName);
    EXPECT_EQ (f.hub.activeOutputLabel.getText(), "Active Speaker Output: " + deviceName);
    EXPECT_EQ (f.hub.activeOutputLabel.findColour (juce::Label::textColourId), juce::Colour (0xff34d399));

    f.manager().addAudioCallback (&f.counter);
    expectTheTestToneReachesTheDevice (f);

    // The server runs at 48000 Hz only: 44100 is not taken, and the label says so.
    f.hub.sampleRateBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (f.hub.activeOutputLabel.getText(),
               "Could not use \"44100 Hz\": the device runs at 48000 Hz. Active Speaker Output: " + deviceName);
    f.hub.sampleRateBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (f.hub.activeOutputLabel.getText(), "Active Speaker Output: " + deviceName);
}

TEST (ProjectLauncherAudio, ThePluginsFirstTestToneOpensThePreviewDevice)
{
    JackHub f (juce::AudioProcessor::wrapperType_VST3);
    if (! f.server.isReady())
        GTEST_SKIP() << f.server.problem;

    f.hub.selectAudioTab();
    EXPECT_EQ (f.manager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (f.hub.activeOutputLabel.getText(), "Active Speaker Output: no output device");

    f.hub.testToneButton.onClick();

    auto* device = f.manager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (qvtest::waitUntil ([&] { return f.processor->isPreviewDeviceRunning(); }, 5000));
    EXPECT_GT (f.itemIdOf (device->getName()), 0);
    EXPECT_EQ (f.hub.activeOutputLabel.getText(), "Active Speaker Output: " + device->getName());

    f.manager().addAudioCallback (&f.counter);
    expectTheTestToneReachesTheDevice (f);
}
