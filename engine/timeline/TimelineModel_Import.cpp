// Turning files into clips: audio files decoded whole, lyric files, videos and stills.
#include "engine/timeline/TimelineModel.h"

#include "engine/media/AudioFileDecoder.h"
#include "engine/media/LyricFileParser.h"
#include "engine/media/MediaTools.h"
#include "engine/platform/RegularFileAccess.h"

#include <new>

namespace kst
{

namespace
{
    constexpr double minLyricLineSeconds = 0.5;   // a line lasts at least this long
    constexpr double lastLyricLineSeconds = 4.0;  // the last line of a file lasts this long
    constexpr double minMediaClipSeconds = 0.1;   // a shorter probed length gives the default
    constexpr int defaultMediaWidth = 1920;       // used when the probe gives nothing
    constexpr int defaultMediaHeight = 1080;
    constexpr double defaultVideoFps = 30.0;
    constexpr double thumbnailSeconds = 0.5;      // where a fallback thumbnail is grabbed

    double startTimeFrom (double time) noexcept
    {
        return time > 0.0 ? time : 0.0;           // negative and NaN times start at 0
    }

    /** Runs an import so that nothing escapes to the caller (a drop, a menu): a decoder that
        throws, or memory that cannot be had, is a failed import. The clip goes in last, so a
        failure before it changes nothing. */
    template <typename Result, typename Import>
    Result importWithoutThrowing (Result failed, Import&& import) noexcept
    {
        try
        {
            return import();
        }
        catch (...)
        {
            return failed;
        }
    }

    /** A clip of a whole decoded file, starting at `time`; its track and peaks are the caller's. */
    AudioClip makeAudioClip (const juce::File& file, DecodedAudioFile decoded, double time)
    {
        AudioClip clip;
        clip.name = file.getFileNameWithoutExtension();
        clip.sourceFile = file.getFullPathName();
        clip.timelineStart = startTimeFrom (time);
        clip.sourceOffset = 0.0;
        clip.duration = (double) decoded.buffer->getNumSamples() / decoded.sampleRate;
        clip.sampleRate = decoded.sampleRate;
        clip.buffer = std::move (decoded.buffer);
        return clip;
    }

}

//==============================================================================
bool TimelineModel::importAudioFile (const juce::File& file, double time, int track)
{
    return importWithoutThrowing (false, [&]
    {
        if (! RegularFileAccess::isRegularFile (file))
            return false;

        if (MediaTools::isVisualMediaFile (file))
            return importMediaFile (file, time, -1);

        auto decoded = decodeAudioFile (formatManager, file);
        if (decoded.buffer == nullptr)
            return false;

        auto clip = makeAudioClip (file, std::move (decoded), time);
        updateWaveformPeaks (clip);

        auto before = captureSnapshot();

        {
            const juce::ScopedLock sl (lock);

            clip.track = (isValidTrackIndex (track) && tracks[(size_t) track].type == TrackType::Audio)
                             ? track
                             : findFreeTrack (TrackType::Audio, clip.timelineStart, getClipEnd (clip));

            audioClips.push_back (std::move (clip));
        }

        pushUndoSnapshot ("Import Audio Clip", std::move (before));
        return true;
    });
}

int TimelineModel::importAudioFileToNewTrack (const juce::File& file, double time, const juce::String& trackName)
{
    return importWithoutThrowing (-1, [&]
    {
        if (! RegularFileAccess::isRegularFile (file) || MediaTools::isVisualMediaFile (file))
            return -1;

        // Decoded before anything changes: a file that is not audio adds no track.
        auto decoded = decodeAudioFile (formatManager, file);
        if (decoded.buffer == nullptr)
            return -1;

        auto clip = makeAudioClip (file, std::move (decoded), time);
        updateWaveformPeaks (clip);

        auto before = captureSnapshot();
        int track = -1;

        {
            const juce::ScopedLock sl (lock);
            track = addTrack (TrackType::Audio, trackName, {});
            clip.track = track;
            audioClips.push_back (std::move (clip));
        }

        pushUndoSnapshot ("Import Audio Clip", std::move (before));
        return track;
    });
}

//==============================================================================
bool TimelineModel::importLyricsFile (const juce::File& file, int track)
{
    return importWithoutThrowing (false, [&]
    {
        if (! RegularFileAccess::isRegularFile (file))
            return false;

        // Parsed first: a file without stamped lines (a subtitle file, say) changes nothing at all.
        const auto lines = readLyricFile (file);
        if (lines.empty())
            return false;

        auto before = captureSnapshot();

        {
            const juce::ScopedLock sl (lock);

            const int target = (isValidTrackIndex (track) && tracks[(size_t) track].type == TrackType::Lyric)
                                   ? track
                                   : addTrack (TrackType::Lyric, file.getFileNameWithoutExtension(), {});

            // Each line lasts until the next one starts. Only the lines of this file are chained:
            // a clip that was on the track before the import keeps its end.
            int previous = -1;

            for (auto& line : lines)
            {
                if (previous >= 0)
                {
                    auto& last = lyricClips[(size_t) previous];
                    last.end = std::max (line.timeSeconds, last.start + minLyricLineSeconds);
                }

                LyricClip clip;
                clip.track = target;
                clip.start = line.timeSeconds;
                clip.end = line.timeSeconds + lastLyricLineSeconds;
                clip.text = line.text;

                lyricClips.push_back (std::move (clip));
                previous = (int) lyricClips.size() - 1;
            }
        }

        pushUndoSnapshot ("Import Lyrics", std::move (before));
        return true;
    });
}

//==============================================================================
bool TimelineModel::importMediaFile (const juce::File& file, double time, int track)
{
    return importWithoutThrowing (false, [&]
    {
        if (! RegularFileAccess::isRegularFile (file))
            return false;

        const bool image = MediaTools::isImageFile (file);

        // Everything slow happens here, before the lock: the probe (which also decodes a still
        // once) and, when the probe gave no thumbnail, the fallback thumbnail, which may run
        // ffmpeg for up to about 1.2 s. The audio threads mixing under the lock never wait on it.
        juce::Image still;
        auto info = MediaTools::probeMediaFile (file, image ? &still : nullptr);

        if (! info.valid)
        {
            info.width = defaultMediaWidth;
            info.height = defaultMediaHeight;
            info.durationSeconds = MediaTools::stillImageSeconds;
            info.fps = image ? 0.0 : defaultVideoFps;
        }

        if (image && ! still.isValid())
            stillFailures.rememberFailure (file); // the probe tried every decoder: never again per frame

        auto thumbnail = info.thumbnail;
        if (! thumbnail.isValid())
        {
            // A still that failed to decode would fail again inside makeThumbnail.
            thumbnail = (image && stillFailures.hasFailed (file))
                            ? MediaTools::makePlaceholderThumbnail (file, MediaTools::thumbnailWidth, MediaTools::thumbnailHeight)
                            : MediaTools::makeThumbnail (file, thumbnailSeconds, MediaTools::thumbnailWidth, MediaTools::thumbnailHeight);
        }

        const double start = startTimeFrom (time);
        const double length = info.durationSeconds > minMediaClipSeconds ? info.durationSeconds
                                                                         : MediaTools::stillImageSeconds;

        auto before = captureSnapshot();

        {
            const juce::ScopedLock sl (lock);

            MediaClip clip;
            clip.name = file.getFileNameWithoutExtension();
            clip.sourceFile = file.getFullPathName();
            clip.track = (isValidTrackIndex (track) && tracks[(size_t) track].type == TrackType::Media)
                             ? track
                             : findFreeTrack (TrackType::Media, start, start + length);
            clip.timelineStart = start;
            clip.sourceOffset = 0.0;
            clip.duration = length;
            clip.isStaticImage = image;
            clip.stillImage = still;
            clip.videoWidth = info.width;
            clip.videoHeight = info.height;
            clip.videoFps = info.fps;
            clip.videoDuration = info.durationSeconds;
            clip.thumbnail = thumbnail;

            mediaClips.push_back (std::move (clip));
        }

        pushUndoSnapshot (image ? "Import Image Clip" : "Import Video Clip", std::move (before));

        // The sound of a video is not imported; its pictures start decoding from the beginning.
        if (! image)
            frameCache.requestPrefetch (file, 0.0);

        return true;
    });
}

} // namespace kst
