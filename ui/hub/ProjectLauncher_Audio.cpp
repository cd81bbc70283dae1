// The hub's speaker and audio tab: the preview device manager's output devices, the sample
// rate, the test tone and the label that says which device is actually open.
#include "ui/hub/ProjectLauncher.h"

#include "engine/processor/KestruneProcessor.h"

namespace kst
{

namespace
{
    const juce::Colour workingOutputColour (0xff34d399);
    const juce::Colour problemOutputColour (0xfffb923c);
}

void ProjectLauncher::refreshAudioDeviceList()
{
    auto& manager = processorRef.previewDeviceManager;
    deviceBox.clear (juce::dontSendNotification);

    if (auto* type = manager.getCurrentDeviceTypeObject())
    {
        const auto names = type->getDeviceNames (false);
        for (int i = 0; i < names.size(); ++i)
            deviceBox.addItem (names[i], i + 1);

        // The open device is the selected one. With none open nothing is selected, so the box
        // claims nothing and choosing any device (the last one too) opens it.
        const auto setup = manager.getAudioDeviceSetup();
        const int index = names.indexOf (setup.outputDeviceName);
        if (manager.getCurrentAudioDevice() != nullptr)
            deviceBox.setSelectedId (index >= 0 ? index + 1 : 1, juce::dontSendNotification);
    }

    updateActiveOutputLabel();
}

void ProjectLauncher::outputDeviceChanged()
{
    const auto name = deviceBox.getText();
    if (name.isEmpty())
        return;

    auto setup = processorRef.previewDeviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = name;
    setup.useDefaultOutputChannels = true;
    applyDeviceSetup (setup, name, false);
}

void ProjectLauncher::sampleRateChanged()
{
    auto setup = processorRef.previewDeviceManager.getAudioDeviceSetup();
    setup.sampleRate = sampleRateBox.getSelectedId() == 1 ? 44100.0 : 48000.0;
    applyDeviceSetup (setup, juce::String (juce::roundToInt (setup.sampleRate)) + " Hz", true);
}

void ProjectLauncher::applyDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup,
                                        const juce::String& whatWasChosen, bool rateWasChosen)
{
    auto& manager = processorRef.previewDeviceManager;
    auto reason = manager.setAudioDeviceSetup (setup, true);

    // The manager may also "succeed" without opening what was asked for (no device type, or
    // a rate the device cannot run at, which it silently replaces by the nearest one).
    if (reason.isEmpty())
    {
        auto* device = manager.getCurrentAudioDevice();

        if (setup.outputDeviceName.isNotEmpty() && device == nullptr)
            reason = "the device did not open.";
        else if (device != nullptr && setup.outputDeviceName.isNotEmpty() && device->getName() != setup.outputDeviceName)
            reason = "\"" + device->getName() + "\" opened instead.";
        else if (rateWasChosen && device != nullptr
                 && std::abs (device->getCurrentSampleRate() - setup.sampleRate) > 0.5)
            reason = "the device runs at " + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz.";
    }

    refusedOutputName = reason.isEmpty() ? juce::String() : whatWasChosen;
    refusedOutputReason = reason.replaceCharacters ("\r\n", "  ").trim();
    updateActiveOutputLabel();
}

juce::String ProjectLauncher::describeActiveOutput() const
{
    auto* device = processorRef.previewDeviceManager.getCurrentAudioDevice();
    auto text = "Active Speaker Output: " + (device != nullptr ? device->getName() : juce::String ("no output device"));

    if (testToneHadNoDevice && device == nullptr)
        text = "Could not play the test tone: no output device is open. " + text;

    if (refusedOutputName.isNotEmpty())
        text = "Could not use \"" + refusedOutputName + "\": " + refusedOutputReason + " " + text;

    return text;
}

void ProjectLauncher::updateActiveOutputLabel()
{
    // Once a device is open, the test tone's complaint about none is old news.
    if (processorRef.previewDeviceManager.getCurrentAudioDevice() != nullptr)
        testToneHadNoDevice = false;

    const bool working = refusedOutputName.isEmpty() && processorRef.previewDeviceManager.getCurrentAudioDevice() != nullptr;
    activeOutputLabel.setText (describeActiveOutput(), juce::dontSendNotification);
    activeOutputLabel.setColour (juce::Label::textColourId, working ? workingOutputColour : problemOutputColour);
}

void ProjectLauncher::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The device manager reopened, lost or changed its device.
    updateActiveOutputLabel();
}

void ProjectLauncher::playTestTone()
{
    // In the plug-in the first test tone opens the preview device; the list then shows its type.
    const bool wasStarted = processorRef.previewOutputStarted.load();
    processorRef.startPreviewOutput();
    processorRef.previewDeviceManager.playTestSound();

    // Without a device the tone plays nowhere: the status line says why nothing is heard.
    testToneHadNoDevice = processorRef.previewDeviceManager.getCurrentAudioDevice() == nullptr;

    if (! wasStarted)
        refreshAudioDeviceList();
    else
        updateActiveOutputLabel();
}

} // namespace kst
