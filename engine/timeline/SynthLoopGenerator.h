#pragma once

#include "engine/timeline/TimelineRecords.h"

namespace kst
{

/** The generated 128 BPM two-channel synth loop of the demo timeline, also the placeholder for
    an audio clip whose file cannot be read. Deterministic: a shorter loop is an exact prefix of
    a longer one at the same rate. At most ten minutes are generated at 48 kHz (see the .cpp);
    past that a clip is silent. Needs no model; any thread.
*/
SharedAudioBuffer generateSynthLoop (double lengthSeconds, double sampleRate);

} // namespace kst
