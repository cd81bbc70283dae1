/*
 * Adds single scene and lyric clips to the timeline, correcting times that are negative or too
 * short instead of refusing them. Both methods follow one order: fix the times, capture a
 * snapshot, build and append the clip under the lock, then push the snapshot as an undo step after
 * the lock's scope ends. The snapshot has to come before the append, or undo would bring back a
 * state that already has the clip.
 */
#include "engine/timeline/TimelineModel.h"

namespace kst
{

namespace
{
    constexpr double minSceneClipSeconds = 0.2;
    constexpr double minLyricClipSeconds = 0.2;
    constexpr int maxGridSize = 6;

    bool isTrackOfType (const std::vector<TimelineTrack>& tracks, int index, TrackType type)
    {
        return juce::isPositiveAndBelow (index, (int) tracks.size()) && tracks[(size_t) index].type == type;
    }
}

void TimelineModel::addSceneClip (const juce::String& name, double start, double duration, int factoryPreset,
                                  int visualMode, int track, int gridRows, int gridCols)
{
    start = std::max (start, 0.0);
    duration = std::max (duration, minSceneClipSeconds);

    auto before = captureSnapshot();

    {
        const juce::ScopedLock sl (lock);

        SceneClip clip;
        clip.name = name;
        // A track that is out of range or of another type is not an error: the clip goes to a
        // track found for its time span, which is why the times are corrected first.
        clip.track = isTrackOfType (tracks, track, TrackType::Scene)
                         ? track
                         : findFreeTrack (TrackType::Scene, start, start + duration);
        clip.start = start;
        clip.duration = duration;
        clip.factoryPreset = factoryPreset;
        clip.visualMode = visualMode;
        clip.gridRows = juce::jlimit (1, maxGridSize, gridRows);
        clip.gridCols = juce::jlimit (1, maxGridSize, gridCols);

        // The grid-wall presets bring their own wall size when the caller asked for none.
        if (visualMode < 0 && clip.gridRows == 1 && clip.gridCols == 1)
        {
            // Sizes of 0 or less were clamped to 1 above, so they count as no request too. Preset
            // 6 with 1 x 1 becomes 3 x 3, while 2 x 1 stays as asked.
            switch (factoryPreset)
            {
                case 5:  clip.gridRows = clip.gridCols = 2; break;
                case 6:  clip.gridRows = clip.gridCols = 3; break;
                case 11: clip.gridRows = clip.gridCols = 6; break;
                default: break;
            }
        }

        sceneClips.push_back (std::move (clip));
    }

    pushUndoSnapshot ("Add Scene Clip", std::move (before));
}

void TimelineModel::addLyricClip (double start, double end, const juce::String& text, int track)
{
    start = std::max (start, 0.0);
    // Measured from the corrected start: -3 to -1 becomes 0 to 0.2.
    end = std::max (end, start + minLyricClipSeconds);

    auto before = captureSnapshot();

    {
        const juce::ScopedLock sl (lock);

        LyricClip clip;
        clip.track = isTrackOfType (tracks, track, TrackType::Lyric)
                         ? track
                         : findFreeTrack (TrackType::Lyric, start, end);
        clip.start = start;
        clip.end = end;
        clip.text = text;

        lyricClips.push_back (std::move (clip));
    }

    pushUndoSnapshot ("Add Lyric Clip", std::move (before));
}

} // namespace kst
