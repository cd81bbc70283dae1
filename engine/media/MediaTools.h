#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kst
{

/** The probe result of a video or image file; used to fill media clips. */
struct MediaInfo
{
    bool valid = false;          // the file gave a picture size above 0 × 0
    int width = 0;               // picture size in pixels (the real size, also for stills
    int height = 0;              // decoded smaller through ffmpeg)
    double fps = 30.0;           // frame rate; 0 for still images
    double durationSeconds = 0;  // length; 8 for still images
    juce::Image thumbnail;       // 160 × 90 picture made while probing
};

/** Media tools: extension tests, probing with ffprobe, single frames and thumbnails with ffmpeg,
    and raw BGRA frames turned into images.

    They hold no state and touch no timeline: any thread that may block can call them (the
    message thread for imports and project loads, the thread that asks the frame cache for an
    exact frame), with no lock of the caller held. Each call that runs a program blocks for at
    most its time limit (ffprobe 2000 ms, an ffmpeg frame 1200 ms) and kills the program then. */
namespace MediaTools
{
    constexpr int probeTimeoutMs = 2000;       // an ffprobe run
    constexpr int frameGrabTimeoutMs = 1200;   // one ffmpeg frame, from the start of reading
    constexpr int maxStillWidth = 1280;        // stills and grabs are decoded at most this big
    constexpr int maxStillHeight = 720;
    constexpr int thumbnailWidth = 160;
    constexpr int thumbnailHeight = 90;
    constexpr double stillImageSeconds = 8.0;  // the length given to a still image

    /** ".png", ".jpg", ".jpeg", ".webp", ".bmp", ".gif", ignoring letter case. */
    bool isImageFile (const juce::File& file);

    /** ".mp4", ".mov", ".webm", ".avi", ".mkv", ".m4v", or an image file. */
    bool isVisualMediaFile (const juce::File& file);

    /** Size, rate, length and a 160 × 90 thumbnail of a video or image file; not valid when the
        file is missing or gives no picture size. When fullStill is given, it receives the full
        picture of an image file that loaded (as loadStillImage gives it), so an import need not
        decode the still twice. Anything but a regular file (a FIFO, a device) is not valid and
        is never opened. */
    MediaInfo probeMediaFile (const juce::File& file, juce::Image* fullStill = nullptr);

    /** One frame at the given time, scaled to exactly width × height (640 × 360 for sizes of 0 or
        less, capped at 1280 × 720), read from ffmpeg's standard output only. Null on failure. */
    juce::Image grabVideoFrame (const juce::File& file, double seconds, int width, int height);

    /** A picture of the file at the given size (160 × 90 for sizes of 0 or less): the still
        rescaled, a frame grabbed by ffmpeg, or the "MEDIA CLIP" placeholder. Null only when the
        file does not exist. */
    juce::Image makeThumbnail (const juce::File& file, double seconds, int width, int height);

    /** The placeholder drawn for a file that gives no picture. */
    juce::Image makePlaceholderThumbnail (const juce::File& file, int width, int height);

    /** A still picture: the framework's image readers first, then ffmpeg, which fits the picture
        into 1280 × 720 keeping its aspect ratio (never enlarging it). Null on failure. */
    juce::Image loadStillImage (const juce::File& file);

    /** A new ARGB image from tightly packed rows of B, G, R, A bytes (straight alpha, as ffmpeg
        writes them), premultiplied while copying as the framework's ARGB images expect.
        Null when the pointer is null or a size is 0 or less. */
    juce::Image imageFromBgra (const void* bytes, int width, int height);

    /** Fills width, height, fps and durationSeconds from ffprobe's JSON report (the first video
        stream's fields, the format's duration when the stream has none); fields the report
        lacks, or gives out of range, keep their values. The report goes through the shared JSON
        guard first: anything refused changes nothing. */
    void readProbeOutput (const void* data, size_t numBytes, MediaInfo& info);

    /** Seconds as ffmpeg arguments take them here: three decimals, for example 12.500. */
    juce::String formatSeconds (double seconds);
}

} // namespace kst
