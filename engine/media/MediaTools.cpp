/*
 * Describes media files and makes pictures of them by combining the framework's image readers with
 * runs of ffprobe and ffmpeg. Probing takes image files through the still loader first and falls
 * back to ffprobe, whose JSON fills a MediaInfo that is then patched with defaults and given a
 * thumbnail. Video frames arrive as raw bytes on a pipe and are converted to premultiplied images.
 * Failures travel as null images or a zero width, which the callers test before they choose the
 * next source. Paths are checked to be regular files before an outside program is given them.
 */
#include "engine/media/MediaTools.h"

#include "engine/platform/ChildProcessRunner.h"
#include "engine/platform/OutsideJson.h"
#include "engine/platform/OutsideNumbers.h"
#include "engine/platform/RegularFileAccess.h"

#include <cmath>

namespace kst
{
namespace
{
constexpr int defaultGrabWidth = 640;
constexpr int defaultGrabHeight = 360;
constexpr double maxPlausibleFps = 240.0;
constexpr double maxThumbnailSeconds = 0.5;

constexpr size_t maxProbeOutputBytes = (size_t) 4 << 20; // ffprobe's report of a real file is far smaller
constexpr int maxProbedSide = 1 << 16;

// Zero is the value the callers read as "not given", so an infinite or NaN result ends up in the
// same fallbacks as a missing field.
double finiteOrZero (double value) { return std::isfinite (value) ? value : 0.0; }

double secondsFrom (const juce::var& value) { return finiteOrZero (OutsideJson::toFiniteDouble (value, 0.0)); }

/** A picture side; one beyond any real picture (1e300, say) is no size at all. */
int sideFrom (const juce::var& value)
{
    // The upper bound is one past the limit, so a value held to that bound (65537) can be told
    // from a genuine 65536 and becomes 0.
    const int side = OutsideJson::toInt (value, 0, maxProbedSide + 1, 0);
    return side <= maxProbedSide ? side : 0;
}

/** Runs ffprobe on the file; the JSON fields it gave, or the initial values. */
MediaInfo runProbe (const juce::File& file)
{
    MediaInfo info;
    const auto result = ChildProcessRunner::run ({ "ffprobe", "-v", "quiet", "-print_format", "json",
                                                   "-show_format", "-show_streams", file.getFullPathName() },
                                                 MediaTools::probeTimeoutMs, {}, maxProbeOutputBytes);
    // A late or capped run may have left half a report, so its output is not parsed. The info then
    // keeps width 0, which probeMediaFile takes as no picture.
    if (result.started && ! result.timedOut && ! result.outputCapped)
        MediaTools::readProbeOutput (result.output.getData(), result.output.getSize(), info);
    return info;
}

/** Decodes a still that the framework's readers cannot read (WebP, BMP, ...) through ffmpeg:
    the first picture, shrunk to fit 1280 × 720 with its aspect kept, as PNG on standard output. */
juce::Image decodeStillWithFfmpeg (const juce::File& file)
{
    // The escaped commas belong to min(); unescaped, ffmpeg would take them as separators between
    // filters. A 4000 × 3000 picture gets the box 1280 × 720 and comes out as 960 × 720, while a
    // 300 × 200 one keeps its size because min() picks its own sides.
    const auto fit = "scale=w=min(" + juce::String (MediaTools::maxStillWidth) + "\\,iw):h=min("
                   + juce::String (MediaTools::maxStillHeight) + "\\,ih):force_original_aspect_ratio=decrease";
    const auto result = ChildProcessRunner::run ({ "ffmpeg", "-hide_banner", "-loglevel", "error", "-i",
                                                   file.getFullPathName(), "-frames:v", "1", "-vf", fit,
                                                   "-f", "image2pipe", "-c:v", "png", "-" },
                                                 MediaTools::frameGrabTimeoutMs);
    if (! result.started || result.timedOut || result.outputCapped || result.output.isEmpty())
        return {};
    return juce::ImageFileFormat::loadFrom (result.output.getData(), result.output.getSize());
}

/** A still picture; realWidth and realHeight receive the file's own picture size, which differs
    from the image's when ffmpeg had to shrink it. */
juce::Image loadStill (const juce::File& file, int* realWidth, int* realHeight)
{
    // ffmpeg opens the path by itself further down, so guarding only the framework's read would
    // not be enough.
    if (! RegularFileAccess::isRegularFile (file))
        return {};

    juce::Image image;
    if (auto in = RegularFileAccess::openRegularFile (file))
        image = juce::ImageFileFormat::loadFrom (*in);
    const bool decodedByFfmpeg = ! image.isValid();
    if (decodedByFfmpeg)
        image = decodeStillWithFfmpeg (file);
    if (! image.isValid())
        return {};

    int w = image.getWidth(), h = image.getHeight();
    // The real size is worked out only when both pointers are given, which spares loadStillImage a
    // possible ffprobe run.
    if (realWidth != nullptr && realHeight != nullptr)
    {
        // Only a picture that fills the 1280 × 720 box in one direction may have been shrunk.
        const bool mayHaveShrunk = w >= MediaTools::maxStillWidth || h >= MediaTools::maxStillHeight;
        // A 960 × 720 result touches the box and may stand for 4000 × 3000, so it is probed; a 600
        // × 400 result is already the real size. A probe that gives no size leaves the decoded one
        // in place.
        if (decodedByFfmpeg && mayHaveShrunk)
        {
            const auto probed = runProbe (file);
            if (probed.width > 0 && probed.height > 0)
            {
                w = probed.width;
                h = probed.height;
            }
        }
        *realWidth = w;
        *realHeight = h;
    }
    return image;
}

uint8_t premultiply (uint8_t channel, uint8_t alpha)
{
    // Adding 127 rounds to the nearest value: 201 at alpha 128 is 25728 / 255 = 100.9, which gives
    // 101 instead of 100. The product is computed as an int, so 255 × 255 does not overflow.
    return (uint8_t) ((channel * alpha + 127) / 255);
}
} // namespace

void MediaTools::readProbeOutput (const void* data, size_t numBytes, MediaInfo& info)
{
    const auto root = OutsideJson::parse (data, numBytes);
    if (! root.isObject())
        return;

    if (auto* streams = root["streams"].getArray())
    {
        for (auto& stream : *streams)
        {
            // A width above 0 marks the video stream as found, so later ones are skipped. A video
            // stream whose width reads as 0 does not count, and the next one may still fill the
            // fields.
            if (! stream.isObject() || stream["codec_type"].toString() != "video" || info.width > 0)
                continue;

            info.width = sideFrom (stream["width"]);
            info.height = sideFrom (stream["height"]);

            const auto rate = stream["r_frame_rate"].toString();
            if (rate.contains ("/"))
            {
                const double numerator = OutsideNumbers::parseDouble (rate.upToFirstOccurrenceOf ("/", false, false));
                const double denominator = OutsideNumbers::parseDouble (rate.fromFirstOccurrenceOf ("/", false, false));
                // "30000/1001" gives about 29.97. For "0/0" the division is skipped and fps keeps
                // the value it came with.
                if (denominator > 0)
                    info.fps = finiteOrZero (numerator / denominator);
            }
            else if (rate.isNotEmpty())
            {
                info.fps = finiteOrZero (OutsideNumbers::parseDouble (rate));
            }

            if (stream.hasProperty ("duration"))
                info.durationSeconds = secondsFrom (stream["duration"]);
        }
    }

    const auto format = root["format"];
    // The container's length only fills a gap: it is used when the stream gave no duration or one
    // that read as 0.
    if (format.isObject() && format.hasProperty ("duration") && info.durationSeconds <= 0)
        info.durationSeconds = secondsFrom (format["duration"]);
}

bool MediaTools::isImageFile (const juce::File& file)
{
    return file.hasFileExtension (".png;.jpg;.jpeg;.webp;.bmp;.gif");
}

bool MediaTools::isVisualMediaFile (const juce::File& file)
{
    return file.hasFileExtension (".mp4;.mov;.webm;.avi;.mkv;.m4v") || isImageFile (file);
}

juce::String MediaTools::formatSeconds (double seconds)
{
    return juce::String (seconds, 3);
}

juce::Image MediaTools::imageFromBgra (const void* bytes, int width, int height)
{
    if (bytes == nullptr || width <= 0 || height <= 0)
        return {};

    // The image is created uncleared because the loops below write every pixel.
    juce::Image image (juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);
    const auto* source = static_cast<const uint8_t*> (bytes);

    // In memory the framework's ARGB pixel is B, G, R, A as well, but premultiplied.
    for (int y = 0; y < height; ++y)
    {
        // Source rows are packed without padding, whereas the image's rows may be padded, so each
        // side finds its row start in its own way.
        const uint8_t* in = source + (size_t) y * (size_t) width * 4;
        uint8_t* out = target.getLinePointer (y);
        for (int x = 0; x < width; ++x, in += 4, out += target.pixelStride)
        {
            const uint8_t alpha = in[3];
            // Opaque pixels are copied as they are; premultiplying by 255 would return the same
            // values at the cost of a division per channel.
            if (alpha == 255)
            {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
            else
            {
                out[0] = premultiply (in[0], alpha);
                out[1] = premultiply (in[1], alpha);
                out[2] = premultiply (in[2], alpha);
            }
            out[3] = alpha;
        }
    }
    return image;
}

juce::Image MediaTools::grabVideoFrame (const juce::File& file, double seconds, int width, int height)
{
    if (! RegularFileAccess::isRegularFile (file))
        return {};

    // Each side is capped on its own, so 1920 × 500 becomes 1280 × 500. The capped sizes go into
    // both the ffmpeg arguments and the byte count below, and the two must agree for the read to
    // end on a frame boundary.
    const int w = width <= 0 ? defaultGrabWidth : juce::jmin (width, maxStillWidth);
    const int h = height <= 0 ? defaultGrabHeight : juce::jmin (height, maxStillHeight);

    ChildProcessRunner ffmpeg;
    if (! ffmpeg.start ({ "ffmpeg", "-hide_banner", "-loglevel", "error",
                          "-ss", formatSeconds (juce::jmax (0.0, seconds)),
                          "-i", file.getFullPathName(), "-frames:v", "1",
                          "-s", juce::String (w) + "x" + juce::String (h),
                          "-f", "rawvideo", "-pix_fmt", "bgra", "-" }))
        return {};

    // One BGRA frame and nothing more: 640 × 360 needs 921600 bytes.
    const size_t numBytes = (size_t) w * (size_t) h * 4;
    juce::HeapBlock<uint8_t> pixels (numBytes);
    const auto outcome = ffmpeg.readExactly (pixels.get(), numBytes, { frameGrabTimeoutMs, -1, {} });
    // The process is stopped whatever the outcome, including after a timeout. Pixels of an
    // incomplete read are dropped, since the rest of the block was never filled.
    ffmpeg.kill();

    return outcome == ChildProcessRunner::ReadOutcome::complete ? imageFromBgra (pixels.get(), w, h)
                                                                 : juce::Image();
}

juce::Image MediaTools::loadStillImage (const juce::File& file)
{
    return loadStill (file, nullptr, nullptr);
}

juce::Image MediaTools::makePlaceholderThumbnail (const juce::File& file, int width, int height)
{
    const int w = width <= 0 ? thumbnailWidth : width;
    const int h = height <= 0 ? thumbnailHeight : height;

    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff18181b));
    g.setColour (juce::Colour (0xff9333ea));
    g.drawRect (0, 0, w, h, 2);

    constexpr int captionStrip = 20; // the file name sits in the strip above the bottom edge
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText ("MEDIA CLIP", 0, 0, w, h - captionStrip, juce::Justification::centred, true);
    g.setFont (juce::Font (10.0f));
    // At 160 × 90 the name occupies rows 70 to 85, clear of the two-pixel frame along the bottom
    // edge.
    g.drawText (file.getFileName(), 4, h - captionStrip, w - 8, 16, juce::Justification::centred, true);
    return image;
}

juce::Image MediaTools::makeThumbnail (const juce::File& file, double seconds, int width, int height)
{
    if (! RegularFileAccess::isRegularFile (file))
        return {};

    const int w = width <= 0 ? thumbnailWidth : width;
    const int h = height <= 0 ? thumbnailHeight : height;

    if (isImageFile (file))
    {
        // The still loader has already tried ffmpeg; a frame grab would run the same decoder again.
        const auto still = loadStillImage (file);
        if (still.isValid())
            return still.rescaled (w, h, juce::Graphics::mediumResamplingQuality);
    }
    else
    {
        auto frame = grabVideoFrame (file, seconds, w, h);
        if (frame.isValid())
            return frame;
    }
    return makePlaceholderThumbnail (file, w, h);
}

MediaInfo MediaTools::probeMediaFile (const juce::File& file, juce::Image* fullStill)
{
    MediaInfo info;
    if (! RegularFileAccess::isRegularFile (file))
        return info;

    if (isImageFile (file))
    {
        int w = 0, h = 0;
        const auto still = loadStill (file, &w, &h);
        // An image file that does not load as a still is not given up here; it goes on to ffprobe
        // below like a video. fullStill is written only on success.
        if (still.isValid())
        {
            info.valid = true;
            info.width = w;
            info.height = h;
            info.fps = 0;
            info.durationSeconds = stillImageSeconds;
            info.thumbnail = still.rescaled (thumbnailWidth, thumbnailHeight, juce::Graphics::mediumResamplingQuality);
            if (fullStill != nullptr)
                *fullStill = still;
            return info;
        }
    }

    info = runProbe (file);
    if (info.width > 0 && info.height > 0)
    {
        info.valid = true;
        if (info.durationSeconds <= 0)
            info.durationSeconds = stillImageSeconds;
        // A rate of 0 or one above 240, such as 90000/1, is replaced by 30 so that a valid video
        // leaves with a usable frame rate.
        if (info.fps <= 0 || info.fps > maxPlausibleFps)
            info.fps = 30.0;
        // The grab time is a tenth of the length, at most half a second: 0.3 s for a 3 s clip, 0.5
        // s for a minute. This keeps it inside very short clips. The duration must already have
        // its default at this point.
        info.thumbnail = makeThumbnail (file, juce::jmin (0.1 * info.durationSeconds, maxThumbnailSeconds),
                                        thumbnailWidth, thumbnailHeight);
    }
    return info;
}

} // namespace kst
