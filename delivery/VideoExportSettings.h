#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** Encoder choice of an export. Auto takes the recommendation of the hardware detection. */
enum EncoderPreset
{
    Auto = 0,
    CpuUltraFast = 1,
    CpuArchival = 2,
    CpuHevc = 3,
    GpuH264 = 4,
    GpuHevc = 5
};

/** What one local export renders and where it writes; copied by VideoExporter::start. */
struct VideoExportSettings
{
    juce::File outputFile;          // the MP4 file to write
    int width = 1920;               // rounded down to an even number by the exporter
    int height = 1080;
    int fps = 60;
    double startSeconds = 0.0;      // timeline range to render
    double endSeconds = 16.0;
    bool includeAudio = true;       // mix and mux the timeline audio
    int encoderPreset = Auto;       // an EncoderPreset value
};

/** The result of the one-time probe of the installed ffmpeg's hardware encoders. */
struct HardwareEncoderInfo
{
    juce::String osName;
    juce::String gpuDescription;
    juce::String recommendation;    // shown by the delivery dialog as a tooltip
    int recommendedPreset = CpuUltraFast;
    bool hasNvenc = false;
    bool hasAmf = false;
    bool hasQsv = false;
};

} // namespace kst
