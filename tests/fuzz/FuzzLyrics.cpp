#include "engine/media/LyricFileParser.h"

#include <cmath>

// The bytes of a lyric file -> its timed lines: ordered, finite, within a day.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto lines = kst::parseLyricText (data, size);
    double previous = 0.0;

    for (const auto& line : lines)
    {
        if (! std::isfinite (line.timeSeconds) || line.timeSeconds < previous || line.timeSeconds > 86400.0)
            __builtin_trap();

        previous = line.timeSeconds;
    }

    return 0;
}
