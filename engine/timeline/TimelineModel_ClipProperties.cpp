// Clip property setters (fades, layer transforms, grids, modes, filters, lyric text) and the
// replacement of every scene clip by one visual mode. Message thread.
#include "engine/timeline/TimelineEditFrame.h"
#include "engine/parameters/ParameterLayout.h"

namespace kst
{

namespace
{
    // Bounds rows and columns alike, so a wall has at most 6 x 6 = 36 cells; the lower bound of 1
    // is written out at each clamp.
    constexpr int maxGridSize = 6;
    // Modes count from 0, so the highest valid one is one below the number of modes.
    constexpr int lastVisualMode = numVisualModes - 1;
    constexpr double minimumReplacedSceneSeconds = 16.0;

    // Layer geometry limits: the centre stays within -1..2 and the size within 0.05..4 of the view.
    constexpr float minLayerPosition = -1.0f, maxLayerPosition = 2.0f;
    constexpr float minLayerScale = 0.05f, maxLayerScale = 4.0f;

    // Serves scene and media clips alike, as both have these four fields. Each value is clamped on
    // its own, so one bad value does not reject the rest: posX 2.5 becomes 2, and scaleX 0 or -1
    // becomes 0.05, so a layer can neither vanish nor flip.
    template <typename Clip>
    void setLayerTransform (Clip& clip, float posX, float posY, float scaleX, float scaleY)
    {
        clip.posX = juce::jlimit (minLayerPosition, maxLayerPosition, posX);
        clip.posY = juce::jlimit (minLayerPosition, maxLayerPosition, posY);
        clip.scaleX = juce::jlimit (minLayerScale, maxLayerScale, scaleX);
        clip.scaleY = juce::jlimit (minLayerScale, maxLayerScale, scaleY);
    }

    // Clamps with the same limits as the code that stores a mode, so name and mode agree: -1 gives
    // the name of mode 0.
    juce::String getVisualModeName (int mode)
    {
        // StringArray's operator[] answers an empty string outside the list.
        return visualModeNames()[juce::jlimit (0, lastVisualMode, mode)];
    }

    // One test covers both ends: a negative index, one at or past the size, and every index into
    // an empty list all fail.
    template <typename Clip>
    bool isValidIndex (const std::vector<Clip>& clips, int index) noexcept
    {
        return juce::isPositiveAndBelow (index, (int) clips.size());
    }
}

//==============================================================================
bool TimelineModel::setAudioClipFades (int clip, double fadeIn, double fadeOut, bool commit)
{
    // The check and the edit are separate lambdas, and the edit indexes the vector without a test
    // of its own, so it depends on the check. Both capture by reference and must not outlive this
    // call. Setters without a commit parameter pass true here.
    return timeline_edit::runChange (*this, "Adjust Clip Fades", commit,
        [&] { return isValidIndex (audioClips, clip); },
        [&]
        {
            auto& c = audioClips[(size_t) clip];
            // Each fade gets at most half the clip, so the two can meet in the middle but not
            // overlap: in a 10 s clip a fadeIn of 7 is stored as 5.
            const double half = std::max (0.0, c.duration * 0.5);  // a damaged length (negative, NaN) fades nothing
            c.fadeIn = juce::jlimit (0.0, half, fadeIn);
            c.fadeOut = juce::jlimit (0.0, half, fadeOut);
        });
}

bool TimelineModel::setSceneClipTransform (int clip, float posX, float posY, float scaleX, float scaleY, bool commit)
{
    return timeline_edit::runChange (*this, "Transform Scene Layer", commit,
        [&] { return isValidIndex (sceneClips, clip); },
        [&] { setLayerTransform (sceneClips[(size_t) clip], posX, posY, scaleX, scaleY); });
}

bool TimelineModel::setMediaClipTransform (int clip, float posX, float posY, float scaleX, float scaleY, bool commit)
{
    return timeline_edit::runChange (*this, "Transform Media Layer", commit,
        [&] { return isValidIndex (mediaClips, clip); },
        [&] { setLayerTransform (mediaClips[(size_t) clip], posX, posY, scaleX, scaleY); });
}

bool TimelineModel::setSceneClipGrid (int clip, int gridRows, int gridCols)
{
    return timeline_edit::runChange (*this, "Set Scene Grid Size", true,
        [&] { return isValidIndex (sceneClips, clip); },
        [&]
        {
            auto& c = sceneClips[(size_t) clip];
            c.gridRows = juce::jlimit (1, maxGridSize, gridRows);
            c.gridCols = juce::jlimit (1, maxGridSize, gridCols);
        });
}

bool TimelineModel::setSceneClipVisualMode (int clip, int visualMode, const juce::String& name)
{
    return timeline_edit::runChange (*this, "Change Scene Visual Mode", true,
        [&] { return isValidIndex (sceneClips, clip); },
        [&]
        {
            auto& c = sceneClips[(size_t) clip];
            // Clamped before the name is chosen, because the fallback name is looked up from the
            // stored mode and not from the argument.
            c.visualMode = juce::jlimit (0, lastVisualMode, visualMode);
            c.factoryPreset = -1;       // the clip no longer follows a preset
            // The old name is replaced either way: by the caller's, or by the mode's own when that
            // is empty.
            c.name = name.isNotEmpty() ? name : getVisualModeName (c.visualMode);
        });
}

bool TimelineModel::setFXClipFilterType (int clip, int filterType)
{
    return timeline_edit::runChange (*this, "Change Snap Filter Mode", true,
        [&] { return isValidIndex (fxClips, clip); },
        [&]
        {
            auto& c = fxClips[(size_t) clip];
            c.filterType = filterType;  // stored unchecked; an unknown type draws no filter
            c.name = TimelineModel::getFilterTypeName (filterType);
        });
}

bool TimelineModel::setFXClipIntensity (int clip, float intensity)
{
    return timeline_edit::runChange (*this, "Change Snap Filter Intensity", true,
        [&] { return isValidIndex (fxClips, clip); },
        [&] { fxClips[(size_t) clip].intensity = juce::jlimit (0.0f, 1.0f, intensity); });
}

bool TimelineModel::setLyricClipText (int clip, const juce::String& text)
{
    return timeline_edit::runChange (*this, "Edit Lyric Text", true,
        [&] { return isValidIndex (lyricClips, clip); },
        [&] { lyricClips[(size_t) clip].text = text; });
}

//==============================================================================
void TimelineModel::replaceScenesWithVisualMode (int visualMode, int gridRows, int gridCols)
{
    // Held from the track lookup to the swap, so no other thread that takes the lock sees the list
    // between clear and push_back.
    const juce::ScopedLock sl (lock);

    SceneClip clip;
    clip.visualMode = juce::jlimit (0, lastVisualMode, visualMode);
    clip.gridRows = juce::jlimit (1, maxGridSize, gridRows);
    clip.gridCols = juce::jlimit (1, maxGridSize, gridCols);
    clip.name = getVisualModeName (clip.visualMode);
    clip.factoryPreset = -1;
    clip.start = 0.0;

    clip.track = findFirstTrackOfType (TrackType::Scene);

    // A negative index means there is no scene track yet, so one is made and its index used.
    if (clip.track < 0)
        clip.track = addTrack (TrackType::Scene, "Scene 1", "mesh_deform_amount");

    double length = minimumReplacedSceneSeconds;

    // The latest audio end wins, but never less than the minimum: ends at 12 and 40.5 give 40.5,
    // while 12 alone or no audio gives 16.
    for (const auto& audio : audioClips)
        length = std::max (length, getClipEnd (audio));

    // The clip starts at 0, so the end time found above is also its duration.
    clip.duration = length;

    // Drops the scene clips of every track, not only those on the target track.
    sceneClips.clear();
    sceneClips.push_back (std::move (clip));

    // A whole new scene track is a starting point, not an edit.
    clearUndoHistory();
}

} // namespace kst
