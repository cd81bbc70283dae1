#pragma once

#include "delivery/VideoExportSettings.h"
#include "engine/analysis/AudioAnalyzer.h"
#include "engine/parameters/ParameterValues.h"
#include "engine/parameters/PresetManager.h"
#include "render/canvas/CanvasRenderState.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <vector>

namespace kst
{

class KestruneProcessor;
class VisualizerCanvas;

/** The frames of one export, drawn from a render state of their own.

    Made at the export's start: it takes a snapshot of the parameters, a copy of the factory
    presets, of the tile overrides and of the live-fallback switch, a fresh copy of the canvas's render state (the same
    model, logo and title; the particles at their start, no trail) and an analyser of its own at
    the timeline's audio rate. Each frame then moves the playhead to the frame's time, applies
    the frame's scene and automation to the snapshot (never to the shared parameters: the host
    hears nothing, and nothing the live view writes reaches the export), feeds the analyser the
    frame's audio and composes the frame with the canvas's compositor straight into the image
    that is written out, in bands on a small pool of workers of its own.

    Two exports of one timeline therefore draw the same frames, whatever the live view drew
    before or during them, and the same frames as a freshly started program.

    Threads: constructed on the message thread (where the canvas's assets and the processor's
    fields change). renderFrame then runs on one thread at a time, the export's render thread or
    the caller's: it reads the timeline under the model's lock, writes the playhead (an atomic)
    and touches nothing else that the live view or the user interface uses.
*/
class ExportFrameRenderer
{
public:
    ExportFrameRenderer (KestruneProcessor& processor, VisualizerCanvas& canvas, const VideoExportSettings& settings,
                         double sampleRate, int samplesPerFrame);

    /** Draws frame `index`, at startSeconds + index / fps, into `target`: an ARGB image of the
        export's size, in which the frame is composed (no copy). A frame under blackout is black. */
    void renderFrame (int index, juce::Image& target);

    /** The analysis and the parameter values of the last frame drawn. */
    const AudioAnalysisFrame& getAnalysisFrame() const noexcept { return analyzer->getFrame(); }
    const ParameterSnapshot& getParameters() const noexcept { return parameters; }

    /** Frames are drawn in this many bands at once, on every machine: an export then comes out
        the same everywhere (the band count decides the last level of a pixel where bands meet),
        and it leaves the rest of the machine to the encoder, which sets the pace. */
    static constexpr int numFrameWorkers = 2;

    /** The frame's time on the timeline. */
    double getFrameTime (int index) const noexcept { return index / (double) settings.fps + settings.startSeconds; }

private:
    void applySceneAt (double time);
    void feedAnalyserAt (double time);

    KestruneProcessor& processor;
    VisualizerCanvas& canvas;
    const VideoExportSettings settings;
    const double sampleRate;

    ParameterSnapshot parameters;
    const std::vector<VisualPreset> presets;
    const bool liveVisualFallback;
    std::array<TileOverride, numTileOverrides> tileOverrides;
    std::unique_ptr<CanvasRenderState> state;
    std::unique_ptr<AudioAnalyzer> analyzer;
    std::unique_ptr<FrameWorkers> workers;
    juce::AudioBuffer<float> audioBlock;

    JUCE_DECLARE_NON_COPYABLE (ExportFrameRenderer)
};

} // namespace kst
