#include "engine/media/MediaTools.h"

#include <cmath>

// ffprobe's standard output -> the probe result: sizes in range, rate and length finite.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    kst::MediaInfo info;
    kst::MediaTools::readProbeOutput (data, size, info);

    if (info.width < 0 || info.height < 0 || info.width > (1 << 16) || info.height > (1 << 16)
        || ! std::isfinite (info.fps) || ! std::isfinite (info.durationSeconds))
        __builtin_trap();

    return 0;
}
