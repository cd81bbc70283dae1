// The picture of a media clip at a moment, and rebuilding a clip's pictures from its file.
#include "engine/timeline/TimelineModel.h"
#include "engine/platform/RegularFileAccess.h"

#include "engine/media/MediaTools.h"

#include <cmath>

namespace kst
{

namespace
{
    constexpr double minLoopableVideoSeconds = 0.05; // shorter (or unknown) lengths never wrap
    constexpr double maxThumbnailSeconds = 0.5;      // a video's thumbnail comes from its start

    /** The clip's file when its path is a full path; project files and damaged clips may hold
        an empty or relative one, which names no file. */
    std::optional<juce::File> sourceFileOf (const MediaClip& clip)
    {
        if (clip.sourceFile.isEmpty() || ! juce::File::isAbsolutePath (clip.sourceFile))
            return std::nullopt;
        return juce::File (clip.sourceFile);
    }

    bool isStill (const MediaClip& clip, const std::optional<juce::File>& file)
    {
        return clip.isStaticImage || (file.has_value() && MediaTools::isImageFile (*file));
    }
}

double TimelineModel::getMediaSourceTime (const MediaClip& clip, double time)
{
    double source = (time - clip.timelineStart) * (double) clip.playbackSpeed + clip.sourceOffset;

    if (clip.looping && clip.videoDuration > minLoopableVideoSeconds)
        source = std::fmod (source, clip.videoDuration);

    return source;
}

juce::Image TimelineModel::getMediaFrame (const MediaClip& clip, double time, int width, int height, bool waitForExact)
{
    // No model lock: only the given copy of the clip, the frame cache and the failure memory,
    // each of which guards itself.
    const auto file = sourceFileOf (clip);
    const bool exists = file.has_value() && RegularFileAccess::isRegularFile (*file);

    if (isStill (clip, file))
    {
        if (clip.stillImage.isValid())
            return clip.stillImage;

        // A file that exists but does not decode is tried once (until it changes), so the
        // ffmpeg fallback never runs again on every frame.
        if (exists)
        {
            auto loaded = stillFailures.loadStillImage (*file);
            if (loaded.isValid())
                return loaded;
        }

        return clip.thumbnail;
    }

    if (! exists)
        return clip.thumbnail;

    auto frame = frameCache.getFrame (*file, getMediaSourceTime (clip, time), width, height, waitForExact);
    return frame.isValid() ? frame : clip.thumbnail;
}

void TimelineModel::loadMediaClipPictures (MediaClip& clip)
{
    const auto file = sourceFileOf (clip);
    if (! file.has_value() || ! RegularFileAccess::isRegularFile (*file))
        return;

    if (isStill (clip, file))
    {
        clip.stillImage = stillFailures.loadStillImage (*file);
        if (clip.stillImage.isValid())
            clip.thumbnail = clip.stillImage.rescaled (MediaTools::thumbnailWidth, MediaTools::thumbnailHeight,
                                                       juce::Graphics::mediumResamplingQuality);
        return;
    }

    clip.thumbnail = MediaTools::makeThumbnail (*file, juce::jmin (0.1 * clip.duration, maxThumbnailSeconds),
                                                MediaTools::thumbnailWidth, MediaTools::thumbnailHeight);
}

void TimelineModel::requestMediaClipPrefetch (const MediaClip& clip)
{
    const auto file = sourceFileOf (clip);
    if (file.has_value() && ! isStill (clip, file))
        frameCache.requestPrefetch (*file, clip.sourceOffset);  // ignores missing files
}

} // namespace kst
