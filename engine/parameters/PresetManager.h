#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace kst
{

/** A factory preset: the twelve parameters it sets, plus its name and a category label. */
struct VisualPreset
{
    juce::String name;
    juce::String category;
    int visualCategory = 0;
    int visualMode = 0;
    int paletteIndex = 0;
    int gridRows = 1;
    int gridCols = 1;
    float camDistance = 3.6f;
    float camAutoOrbit = 0.0f;
    float meshDeformAmount = 0.0f;
    float fxBloom = 0.0f;
    float fxGlitch = 0.0f;
    float fxChromatic = 0.0f;
    int fxKaleidoscope = 1;
};

/** Holds the twelve factory presets and applies them through parameter writes.

    A plain member of the processor. applyPreset runs on the message thread, or on the thread on
    which the host changes programs; it writes only through the parameters' host-notifying
    setters and takes no lock.
*/
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& tree);

    /** Replaces `presets` with the twelve factory presets. */
    void loadFactoryPresets();

    /** Sets the preset's twelve parameters; an index outside the list changes nothing. */
    void applyPreset (int index);

    juce::AudioProcessorValueTreeState& parameters;
    std::vector<VisualPreset> presets;
    int currentIndex = 0;
};

static constexpr int numFactoryPresets = 12;

} // namespace kst
