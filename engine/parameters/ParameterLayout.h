#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kst
{

/** One row of the parameter table: what createParameterLayout builds, in host order. */
struct ParameterSpec
{
    enum class Kind { Float, Integer, Switch, Choice };

    const char* id;
    juce::String name;
    Kind kind;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float step = 0.0f;      // floats only
    float defaultValue = 0.0f;
    juce::StringArray choices; // choice parameters only
};

/** The 74 parameters in layout (host) order. Builds the rows anew on every call. */
std::vector<ParameterSpec> getParameterSpecs();

/** The processor's parameter tree layout, built from getParameterSpecs. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The choice lists of the layout (the processor offers them as its static get...Names). */
juce::StringArray visualModeNames();       // "1.1 Neon FFT Bars" ... "10.8 Studio Demo Showcase"
juce::StringArray paletteNames();
juce::StringArray textStyleNames();
juce::StringArray logoEffectNames();
juce::StringArray modulationSourceNames();
juce::StringArray modulationTargetNames();

/** Visual modes: 0..79, ten categories of eight. */
static constexpr int numVisualModes = 80;
static constexpr int modesPerCategory = 8;
static constexpr int numVisualCategories = 10;

} // namespace kst
