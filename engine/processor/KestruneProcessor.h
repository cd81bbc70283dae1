#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include "engine/analysis/AudioAnalyzer.h"
#include "engine/parameters/ParameterLayout.h"
#include "engine/parameters/PresetManager.h"
#include "engine/parameters/TileOverride.h"
#include "engine/timeline/TimelineModel.h"

#include <atomic>

namespace kst
{

/** The audio processor at the centre of both deliverables: one per standalone program or per
    plug-in instance. It owns the parameters, the presets, the tile overrides, the custom asset
    paths and its own preview output device; everything else holds a reference to it.

    Threads: construction, destruction and every operation of its own run on the message thread;
    processBlock runs on the host audio thread (plug-in only); the device callbacks run on the
    preview device thread; the host calls the state operations on a thread of its choosing.
    The shared code tells the builds apart only by `wrapperType`.
*/
class KestruneProcessor : public juce::AudioProcessor,
                          public juce::AudioIODeviceCallback,
                          private juce::AudioProcessorParameter::Listener
{
public:
    KestruneProcessor();
    ~KestruneProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    //==============================================================================
    /** Opens the preview output device (0 inputs, 2 outputs) once per processor and registers
        this processor as its callback. Later calls do nothing. Message thread.
    */
    void startPreviewOutput();

    /** True while the preview device actually runs: set when it starts, cleared when it stops.
        The audio paths decide by this, not by whether startPreviewOutput was called, so that a
        plug-in whose speaker test opened no device still plays its timeline itself.
    */
    bool isPreviewDeviceRunning() const noexcept { return previewDeviceRunning.load(); }

    //==============================================================================
    // The parameter layout and its choice lists (engine/parameters/ParameterLayout.h).
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout() { return kst::createParameterLayout(); }
    static juce::StringArray getVisualModeNames()           { return kst::visualModeNames(); }
    static juce::StringArray getPaletteNames()              { return kst::paletteNames(); }
    static juce::StringArray getTextStyleNames()            { return kst::textStyleNames(); }
    static juce::StringArray getLogoEffectNames()           { return kst::logoEffectNames(); }
    static juce::StringArray getModulationSourceNames()     { return kst::modulationSourceNames(); }
    static juce::StringArray getModulationTargetNames()     { return kst::modulationTargetNames(); }

    //==============================================================================
    /** Every slot back to {false, 0, -1}. */
    void clearTileOverrides();
    /** A copy of a slot; an index outside 0..35 yields the cleared slot. */
    TileOverride getTileOverride (int index) const;
    /** Stores a slot (mode clamped to 0..79, palette to -1..9); an index outside 0..35 is ignored. */
    void setTileOverride (int index, bool enabled, int mode, int palette);

    /** Writes a project file: root "QuorvaneProject", the parameter state with the tile
        overrides, the custom assets and the timeline. Fails, saying why, and changes nothing
        (the file that was there stays intact) when the file cannot be written or is refused (a
        read-only file, a link into a missing folder). The file is written through a hidden
        temporary beside it (FileReplacement) that is renamed onto it once whole, so a save
        that is killed leaves the old file and no file that looks like a project; the next save
        into the folder removes such leftovers. A link is followed (the file it points to is
        written, the link stays) and the file keeps its permissions.
    */
    juce::Result saveProject (const juce::File& file, const juce::String& name, int width, int height, int fps);

    /** Writes the same file as saveProject without making it the current project: the current
        project file and the unsaved-changes state stay as they were (a cloud job's copy).
    */
    juce::Result saveProjectCopy (const juce::File& file, const juce::String& name, int width, int height, int fps);

    /** Loads a project file or a bare "QuorvaneState" file; any out-pointer may be null.
        Returns false, having changed nothing, for a missing file, a file that is not a regular
        file or is larger than maxProjectFileBytes, XML that is refused (see OutsideXml) or
        another root. A stored width, height or fps out of reason keeps the caller's value.
        Never throws.
    */
    bool loadProject (const juce::File& file, juce::String* name, int* width, int* height, int* fps);

    static constexpr juce::int64 maxProjectFileBytes = (juce::int64) 256 << 20;
    static constexpr int maxProjectPictureSide = 16384;
    static constexpr int maxProjectFps = 1000;

    /** Puts the 41 audio-following parameters back to neutral values; the rest keep theirs. */
    void resetToNeutral();

    //==============================================================================
    /** True when the production changed since it was last saved or loaded: the timeline's
        content or the custom assets differ from what was saved, a parameter or a tile override
        was changed by the user or the host, or a change was reported with markProjectChanged.
        The writes the system makes itself (scenes, automation, presets, loads, host state
        restores) do not count.
        Message thread; compares the timeline's content, so it costs about as much as a save's
        timeline part.
    */
    bool hasUnsavedChanges() const;

    /** Reports a change the processor cannot see by itself (for instance the project's name,
        size or frame rate, which the editor holds). Any thread. */
    void markProjectChanged() noexcept   { changedSinceSave = true; }

    /** The production as it is now counts as saved: called by saveProject and loadProject on
        success, and by the editor after it starts a new or demo production. Message thread. */
    void markProjectSaved();

    //==============================================================================
    /** Learns that the processor is about to be destroyed while it still holds on to it: an
        editor whose host frees the plug-in before it closes the editor. It is told first, on
        the message thread (the message manager's lock is taken when the processor goes on
        another thread), while every member is still there, and must let go of the processor
        then: afterwards nothing of it may reach the processor again.
    */
    struct LifetimeListener
    {
        virtual ~LifetimeListener() = default;
        virtual void processorIsBeingDeleted() = 0;
    };

    /** Message thread. */
    void addLifetimeListener (LifetimeListener* listener)     { lifetimeListeners.add (listener); }
    void removeLifetimeListener (LifetimeListener* listener)  { lifetimeListeners.remove (listener); }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    AudioAnalyzer analyzer;
    PresetManager presetManager;
    TimelineModel timeline;

    juce::File currentProjectFile;
    juce::File lastProjectFolder;   // where the last project file was, kept when New or Demo forget the file
    juce::String overlayTitleText;
    juce::File logoFile;
    juce::File objFile;
    juce::File fragFile;

    juce::AudioDeviceManager previewDeviceManager;
    juce::AudioBuffer<float> previewBuffer { 2, 4096 };
    std::atomic<bool> previewOutputStarted { false };
    std::atomic<double> previewSampleRate { 48000.0 };

    bool liveVisualFallback = true;

    juce::CriticalSection tileOverrideLock;
    TileOverride tileOverrides[numTileOverrides];

private:
    /** The push gain of both audio paths: `master_gain` as a linear gain, read once per block. */
    float getPushGain() const;

    /** Adds the "ModularTileOverrides" child (one "Tile" per enabled slot) to a state element.
        The caller holds tileOverrideLock until the element has been handed on.
    */
    void writeTileOverrides (juce::XmlElement& stateElement) const;

    /** Reads the tile overrides of a "QuorvaneState" element and removes their child from it,
        so it never enters the parameter tree.
    */
    void readTileOverrides (juce::XmlElement& stateElement);

    /** Stores one slot (the caller holds tileOverrideLock), counting a change made outside the
        system's own writes as unsaved. */
    void storeTileOverride (TileOverride& slot, const TileOverride& value);

    // The two halves of loadProject, run once the file passed its checks; they may throw.
    void applyProject (juce::XmlElement& xml, const juce::File& file, juce::String* name, int* width, int* height, int* fps);
    void applyBareState (juce::XmlElement& xml, const juce::File& file, juce::String* name);

    /** The timeline's part of project files. */
    void addTimelineToProject (juce::XmlElement& projectRoot);
    void loadTimelineFromProject (const juce::XmlElement& projectRoot);
    void rebuildTimelineForBareState (int mode, int rows, int cols);

    std::atomic<bool> previewDeviceRunning { false };

    // Unsaved-changes tracking: parameter changes arrive on whichever thread made them.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    struct SavedProduction
    {
        juce::int64 timelineHash = 0;
        juce::String overlayTitleText;
        juce::File logoFile, objFile, fragFile;

        bool operator== (const SavedProduction&) const;
    };
    SavedProduction describeProduction() const;

    std::atomic<bool> changedSinceSave { false };
    SavedProduction savedProduction;

    juce::ListenerList<LifetimeListener> lifetimeListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneProcessor)
};

} // namespace kst
