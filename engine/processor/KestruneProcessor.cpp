#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ParameterAccess.h"

namespace kst
{

KestruneProcessor::KestruneProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "QuorvaneState", createParameterLayout()),
      presetManager (parameters)
{
    for (auto* parameter : getParameters())
        parameter->addListener (this);

    markProjectSaved();
}

KestruneProcessor::~KestruneProcessor()
{
    // A host that frees the plug-in with its editor still open: the editor lets go of the
    // processor while all of it is still there.
    if (! lifetimeListeners.isEmpty())
    {
        const juce::MessageManagerLock messageThreadLock;
        lifetimeListeners.call ([] (LifetimeListener& listener) { listener.processorIsBeingDeleted(); });
    }

    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    // The device must stop calling us before any member dies; a processor whose device was
    // never started touches no device at all.
    if (previewOutputStarted.load())
    {
        previewDeviceManager.removeAudioCallback (this);
        previewDeviceManager.closeAudioDevice();
    }
}

const juce::String KestruneProcessor::getName() const { return "Quorvane Studio"; }

void KestruneProcessor::prepareToPlay (double sampleRate, int)
{
    analyzer.prepare (sampleRate);
}

void KestruneProcessor::releaseResources() {}

double KestruneProcessor::getTailLengthSeconds() const { return 0.0; }
bool KestruneProcessor::acceptsMidi() const { return true; }
bool KestruneProcessor::producesMidi() const { return false; }

// createEditor is defined beside the editor (ui/editor/KestruneEditorFactory.cpp).

bool KestruneProcessor::hasEditor() const { return true; }

//==============================================================================
bool KestruneProcessor::SavedProduction::operator== (const SavedProduction& other) const
{
    return timelineHash == other.timelineHash && overlayTitleText == other.overlayTitleText
        && logoFile == other.logoFile && objFile == other.objFile && fragFile == other.fragFile;
}

KestruneProcessor::SavedProduction KestruneProcessor::describeProduction() const
{
    // The timeline as its project element would be written: every edit, recorded or not,
    // changes it; the transport and the selection are not part of it.
    const auto timelineText = timeline.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    return { timelineText.hashCode64(), overlayTitleText, logoFile, objFile, fragFile };
}

bool KestruneProcessor::hasUnsavedChanges() const
{
    return changedSinceSave.load() || ! (describeProduction() == savedProduction);
}

void KestruneProcessor::markProjectSaved()
{
    changedSinceSave = false;
    savedProduction = describeProduction();
}

void KestruneProcessor::parameterValueChanged (int, float)
{
    if (! ScopedSystemParameterWrite::isActive())
        changedSinceSave = true;
}

int KestruneProcessor::getNumPrograms() { return (int) presetManager.presets.size(); }
int KestruneProcessor::getCurrentProgram() { return presetManager.currentIndex; }
void KestruneProcessor::setCurrentProgram (int index) { presetManager.applyPreset (index); }

const juce::String KestruneProcessor::getProgramName (int index)
{
    if (juce::isPositiveAndBelow (index, (int) presetManager.presets.size()))
        return presetManager.presets[(size_t) index].name;
    return {};
}

void KestruneProcessor::changeProgramName (int, const juce::String&) {}

bool KestruneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference (0);
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.inputBuses.getReference (0);
    return input.size() == 0 || input == output || input == juce::AudioChannelSet::mono();
}

float KestruneProcessor::getPushGain() const
{
    return decibelsToGain (getParameterPlainValue (parameters, "master_gain"));
}

//==============================================================================
void KestruneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A host that reports no rate gets the timeline rendered at this one.
    constexpr double fallbackSampleRate = 48000.0;

    juce::ScopedNoDenormals noDenormals;

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOn()) // a note-on with velocity 0 counts as a note-off
            analyzer.addMidiTrigger (message.getNoteNumber(), message.getFloatVelocity());
    }

    // Decided by whether the preview device really runs, not by whether it was asked to start:
    // a speaker test that opened no device must not silence the plug-in's own timeline.
    const bool deviceRuns = isPreviewDeviceRunning();

    if (timeline.playing.load())
    {
        // The preview device plays and analyses the timeline: the host's audio passes through.
        if (deviceRuns)
            return;

        // The timeline's audio replaces the host's and becomes the plug-in's output.
        const auto hostRate = getSampleRate();
        timeline.advancePlayback (buffer, hostRate > 0.0 ? hostRate : fallbackSampleRate);
    }

    analyzer.pushAudio (buffer, getPushGain());
}

//==============================================================================
void KestruneProcessor::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto deviceRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const auto rate = deviceRate > 0.0 ? deviceRate : 48000.0;
    previewSampleRate.store (rate);
    analyzer.prepare (rate);
    previewDeviceRunning.store (true);
}

void KestruneProcessor::audioDeviceStopped()
{
    previewDeviceRunning.store (false);
}

void KestruneProcessor::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                          float* const* outputChannelData, int numOutputChannels,
                                                          int numSamples,
                                                          const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;

    for (int i = 0; i < numOutputChannels; ++i)
        if (outputChannelData[i] != nullptr && numSamples > 0)
            juce::FloatVectorOperations::clear (outputChannelData[i], numSamples);

    // Stopped: silence, and nothing reaches the analyser from this path.
    if (numSamples <= 0 || ! timeline.playing.load())
        return;

    // Grows only: memory it already holds is kept, so blocks up to the largest seen so far
    // never allocate.
    if (previewBuffer.getNumSamples() < numSamples || previewBuffer.getNumChannels() < 2)
        previewBuffer.setSize (2, numSamples, false, false, true);

    juce::AudioBuffer<float> view (previewBuffer.getArrayOfWritePointers(), 2, numSamples);

    // When playback stops between the check above and the mix, the view stays silent.
    view.clear();
    timeline.advancePlayback (view, previewSampleRate.load());

    const auto gain = getPushGain();

    // A mono device plays the left channel; outputs past the second repeat the right one.
    for (int i = 0; i < numOutputChannels; ++i)
        if (auto* out = outputChannelData[i])
            juce::FloatVectorOperations::copyWithMultiply (out, view.getReadPointer (std::min (i, 1)), gain, numSamples);

    analyzer.pushAudio (view, gain);
}

//==============================================================================
void KestruneProcessor::startPreviewOutput()
{
    if (previewOutputStarted.load())
        return;

    // The error text is ignored: without a device the processor simply gets no callbacks.
    previewDeviceManager.initialise (0, 2, nullptr, true, {}, nullptr);

    if (auto* type = previewDeviceManager.getCurrentDeviceTypeObject())
    {
        const auto names = type->getDeviceNames (false);

        auto findName = [&names] (std::initializer_list<const char*> keys) -> juce::String {
            for (auto& name : names)
                for (auto* key : keys)
                    if (name.containsIgnoreCase (key))
                        return name;
            return {};
        };

        auto chosen = findName ({ "Default", "PipeWire" });
        if (chosen.isEmpty())
            chosen = findName ({ "PulseAudio", "pulse" });

        if (chosen.isNotEmpty())
        {
            auto setup = previewDeviceManager.getAudioDeviceSetup();
            setup.outputDeviceName = chosen;
            setup.useDefaultOutputChannels = true;
            previewDeviceManager.setAudioDeviceSetup (setup, true);
        }
    }

    previewDeviceManager.addAudioCallback (this);
    previewOutputStarted.store (true);
}

} // namespace kst
