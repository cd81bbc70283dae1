// What the timeline view accepts by drag and drop: a visual mode from the effects pool
// ("KST_MODE:" and the mode number) and audio, lyric, video and image files from the desktop.
#include "ui/timeline/TimelineEditorUI.h"

#include "engine/media/MediaTools.h"

namespace kst
{

namespace
{
    const juce::String modeDragPrefix { "KST_MODE:" };
    constexpr double droppedSceneSeconds = 4.0;

    // Matched as a case-insensitive suffix of the path, and only while a drag is being judged;
    // filesDropped sorts the files by its own tests.
    const char* const droppableExtensions[] = {
        ".wav", ".mp3", ".flac", ".ogg", ".aiff", ".lrc", ".srt", ".mp4", ".mov", ".webm", ".avi",
        ".mkv", ".m4v", ".png", ".jpg", ".jpeg", ".webp", ".bmp", ".gif"
    };

    bool isLyricFileName (const juce::String& path)
    {
        return path.endsWithIgnoreCase (".lrc") || path.endsWithIgnoreCase (".srt");
    }
}

bool TimelineEditorUI::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (! canEdit())
        return false;

    // One matching file is enough to accept the whole drag, so the drop can also bring files of
    // other types.
    for (const auto& file : files)
        for (auto* extension : droppableExtensions)
            if (file.endsWithIgnoreCase (extension))
                return true;

    return false;
}

void TimelineEditorUI::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (! canEdit())
        return;

    syncSelectionWithTracks();

    // Time and row are taken once, before the loop: an import can lengthen the timeline, and that
    // would change what xToTime gives for the same x. The row is -1 above the tracks and the track
    // count below the last one.
    const double t = xToTime ((float) x);
    const int row = trackAtY (y);
    bool importedMedia = false;

    for (const auto& path : files)
    {
        // Only absolute paths name files; anything else a drag source hands over is ignored.
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);

        // Lyrics are imported without the drop time, so only the row of the drop matters for them.
        if (isLyricFileName (path))
        {
            timeline.importLyricsFile (file, row);
        }
        else if (MediaTools::isVisualMediaFile (file))
        {
            // The import stands left of the || so that it runs for each media file; the other way
            // round, the first success would short-circuit the rest.
            importedMedia = timeline.importMediaFile (file, t, row) || importedMedia;
        }
        else
        {
            timeline.importAudioFile (file, t, row);
        }
    }

    if (importedMedia)
        selectLastMediaClip();
    else
        repaint();
}

bool TimelineEditorUI::isInterestedInDragSource (const SourceDetails& details)
{
    return canEdit() && details.description.toString().startsWith (modeDragPrefix);
}

void TimelineEditorUI::itemDropped (const SourceDetails& details)
{
    if (! canEdit())
        return;

    syncSelectionWithTracks();

    // An unreadable number gives mode 0.
    const auto payload = details.description.toString().fromFirstOccurrenceOf (modeDragPrefix, false, false);
    const int mode = juce::jlimit (0, numVisualModes - 1, payload.trim().getIntValue());
    const double t = xToTime ((float) details.localPosition.x);
    const int row = trackAtY (details.localPosition.y);
    const auto names = KestruneProcessor::getVisualModeNames();

    int target = -1;

    // The loop ends at the first hit. Both clip ends count as inside, so where one clip ends
    // exactly as another starts, the lower index wins.
    for (int i = 0; i < (int) timeline.sceneClips.size() && target < 0; ++i)
    {
        const auto& clip = timeline.sceneClips[(size_t) i];

        if (clip.track == row && clip.start <= t && t <= getClipEnd (clip))
            target = i;
    }

    if (target >= 0)
    {
        timeline.setSceneClipVisualMode (target, mode, names[mode]);
        primaryClip = { SelectedClipKind::Scene, target };
    }
    else
    {
        // The clip just added is taken to be the last of sceneClips. The sync comes first because
        // adding the clip may have changed the track list.
        timeline.addSceneClip (names[mode], t, droppedSceneSeconds, -1, mode, row, 1, 1);
        syncSelectionWithTracks();
        primaryClip = { SelectedClipKind::Scene, (int) timeline.sceneClips.size() - 1 };
    }

    if (timeline_clips::isValid (timeline, primaryClip))
        selectedTrack = timeline_clips::trackOf (timeline, primaryClip);

    // The playhead moves to the drop and the push is forced, because the clip under it may be the
    // one pushed last, with only its mode changed.
    lastAppliedSceneClip = -1;
    timeline.playheadSeconds = std::max (t, 0.0);
    applySceneAtTime (t, true);
    writeParameter ("visual_mode", (float) mode);
    repaint();
}

} // namespace kst
