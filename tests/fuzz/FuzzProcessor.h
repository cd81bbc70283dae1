#pragma once

// Shared by the fuzz targets that feed a whole processor (the project loader, the host state):
// one processor for the whole run, made once, on the thread that runs the inputs (which is the
// message thread here). No outside program can start: the search path is emptied, so a clip
// that names a video never runs ffmpeg or ffprobe.

#include "engine/processor/KestruneProcessor.h"

#include <cmath>
#include <cstdlib>

namespace qvfuzz
{

inline kst::KestruneProcessor& sharedProcessor()
{
    struct Fixture
    {
        Fixture() { ::setenv ("PATH", "/nonexistent", 1); }
        juce::ScopedJuceInitialiser_GUI gui;
        kst::KestruneProcessor processor;
    };

    static auto* fixture = new Fixture(); // lives for the whole run, on purpose
    return fixture->processor;
}

/** Whatever the input, every parameter stays finite and the state still saves. */
inline void checkProcessor (kst::KestruneProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (! std::isfinite (parameter->getValue()))
            __builtin_trap();

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    if (state.isEmpty())
        __builtin_trap();
}

} // namespace qvfuzz
