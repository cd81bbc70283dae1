// The hub's speaker tab on a real output device: a JACK server with its dummy driver, started by
// the test under a name of its own and with a /dev/shm of its own (so that other JACK servers on
// the machine cannot get in its way), gives a device with a paced callback thread. The tests skip
// when jackd is not installed.
#include <gtest/gtest.h>

#include "WaitUntil.h"
#include "JackTestServer.h"
#include "TestHelpers.h"
#include "ScopedWrapperType.h"
#include "engine/processor/KestruneProcessor.h"
#include "render/canvas/VisualizerCanvas.h"
#include "ui/hub/ProjectLauncher.h"

#include <atomic>

using kst::ProjectLauncher;

namespace
{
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

/** The server (joined by this thread, whose JACK clients then reach it), then a processor made
    as the given deliverable makes it, its canvas and the hub; destroyed the other way round, so
    the device closes before the server ends. */
struct JackHub
{
    explicit JackHub (juce::AudioProcessor::WrapperType type)
        : serverReady (server.start() && server.joinFromThisThread()),
          processor ([type] { qvtest::ScopedWrapperType wrapper (type); return std::make_unique<kst::KestruneProcessor>(); }())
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

    qvtest::JackTestServer server { "qvhub", qvtest::getTestOutputDirectory().getChildFile ("jack-servers") };
    const bool serverReady;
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
    if (! f.serverReady)
        GTEST_SKIP() << f.server.problem;

    // The program opens its preview device at start; the list shows the server's output.
    f.processor->startPreviewOutput();
    f.hub.selectAudioTab();
    auto* device = f.manager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << "no device opened on the JACK server " << f.server.name;
    const auto deviceName = device->getName();
    EXPECT_EQ (f.manager().getCurrentAudioDeviceType(), "JACK");

    // JACK's connection tools list the program's client under the program's name.
    const auto ports = f.server.listPorts();
    EXPECT_TRUE (ports.contains ("Quorvane Studio:out_1") && ports.contains ("Quorvane Studio:out_2"))
        << ports.joinIntoString (", ");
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
    if (! f.serverReady)
        GTEST_SKIP() << f.server.problem;

    f.hub.selectAudioTab();
    EXPECT_EQ (f.manager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (f.hub.activeOutputLabel.getText(), "Active Speaker Output: no output device");

    f.hub.testToneButton.onClick();

    auto* device = f.manager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (qvtest::waitUntil ([&] { return f.processor->isPreviewDeviceRunning(); }, 5000));
    EXPECT_GT (f.itemIdOf (device->getName()), 0);
    EXPECT_TRUE (f.server.listPorts().contains ("Quorvane Studio:out_1")) << f.server.listPorts().joinIntoString (", ");
    EXPECT_EQ (f.hub.activeOutputLabel.getText(), "Active Speaker Output: " + device->getName());

    f.manager().addAudioCallback (&f.counter);
    expectTheTestToneReachesTheDevice (f);
}
