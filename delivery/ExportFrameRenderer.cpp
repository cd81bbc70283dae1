#include "delivery/ExportFrameRenderer.h"

#include "engine/processor/KestruneProcessor.h"
#include "engine/timeline/SceneClipMode.h"
#include "render/canvas/VisualizerCanvas.h"

namespace kst
{

namespace
{
    /** The framework's typefaces load each glyph on its first use, without a lock, and the
        user interface draws with the same typefaces on the message thread. So every glyph the
        export's text can need (the title, every lyric, the labels of the modes) is loaded here,
        on the message thread, before any frame is drawn elsewhere; from then on the export's
        text only reads them. */
    void loadTextGlyphs (const TimelineModel& timeline, const juce::String& title)
    {
        juce::String text (title);
        for (juce::juce_wchar c = 32; c < 127; ++c)
            text << juce::String::charToString (c);
        {
            const juce::ScopedLock sl (timeline.lock);
            for (const auto& clip : timeline.lyricClips)
                text << clip.text;
        }

        for (const auto style : { juce::Font::plain, juce::Font::bold })
            juce::Font (12.0f, style).getStringWidthFloat (text);
    }
}

ExportFrameRenderer::ExportFrameRenderer (KestruneProcessor& processorToUse, VisualizerCanvas& canvasToUse,
                                          const VideoExportSettings& exportSettings, double rate, int samplesPerFrame)
    : processor (processorToUse),
      canvas (canvasToUse),
      settings (exportSettings),
      sampleRate (rate),
      parameters (processorToUse.parameters),
      presets (processorToUse.presetManager.presets),
      liveVisualFallback (processorToUse.liveVisualFallback),
      state (canvasToUse.liveState.makeFreshCopy()),
      analyzer (std::make_unique<AudioAnalyzer>()),
      workers (std::make_unique<FrameWorkers> (numFrameWorkers))
{
    for (int i = 0; i < numTileOverrides; ++i)
        tileOverrides[(size_t) i] = processor.getTileOverride (i);

    analyzer->prepare (sampleRate); // the blocks below come at the timeline's rate
    audioBlock.setSize (2, samplesPerFrame);
    audioBlock.clear();
    loadTextGlyphs (processor.timeline, state->overlays.titleText);
}

void ExportFrameRenderer::applySceneAt (double time)
{
    const auto& timeline = processor.timeline;
    SceneClip clip;
    {
        const juce::ScopedLock sl (timeline.lock);
        const int clipIndex = timeline.findActiveSceneClip (time, -1);
        if (! juce::isPositiveAndBelow (clipIndex, (int) timeline.sceneClips.size()))
            return;
        clip = timeline.sceneClips[(size_t) clipIndex];
    }

    const int mode = resolveSceneClipVisualMode (clip, presets);
    if (mode >= 0)
    {
        parameters.setPlain ("visual_mode", (float) mode);
        parameters.setPlain ("visual_category", (float) (mode / modesPerCategory));
    }
    parameters.setPlain ("grid_rows", (float) clip.gridRows);
    parameters.setPlain ("grid_cols", (float) clip.gridCols);
}

void ExportFrameRenderer::feedAnalyserAt (double time)
{
    processor.timeline.mixAudioInto (audioBlock, time, sampleRate);
    analyzer->pushAudio (audioBlock, 1.0f); // the only producer: never refused

    auto value = [this] (const char* id) { return parameters.getPlain (id); };
    analyzer->update (value ("master_reactivity"), value ("smoothing"), value ("beat_sensitivity"),
                      value ("band_sub_gain"), value ("band_bass_gain"), value ("band_lowmid_gain"),
                      value ("band_highmid_gain"), value ("band_air_gain"), 0.0f);
}

void ExportFrameRenderer::renderFrame (int index, juce::Image& target)
{
    const double t = getFrameTime (index);
    processor.timeline.playheadSeconds.store (juce::jmax (t, 0.0));

    // The scene's mode stays in the snapshot until another scene replaces it, as it would in
    // the parameters; the automation then writes every lane's value for this moment.
    applySceneAt (t);
    processor.timeline.applyAutomationTo (parameters, t);
    feedAnalyserAt (t);

    FrameInputs inputs;
    inputs.parameters = &parameters;
    inputs.analysis = &analyzer->getFrame();
    inputs.presets = &presets;
    inputs.liveVisualFallback = liveVisualFallback;
    inputs.tileOverrides = &tileOverrides;
    inputs.workers = workers.get();
    inputs.sceneTime = t;

    state->frameImage = target;
    if (! canvas.composeFrame (*state, inputs, target.getWidth(), target.getHeight(), t, true))
        target.clear (target.getBounds(), juce::Colours::black);
}

} // namespace kst
