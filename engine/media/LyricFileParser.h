#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kst
{

/** One timed line of a lyric file. */
struct LyricLine
{
    double timeSeconds = 0;
    juce::String text;
};

/** Reads lines with bracketed minutes-and-seconds stamps, as in "[01:02.50] Hello" (62.5 s).

    - Only numeric stamps count: minutes are digits, seconds are digits with an optional
      fraction ("." or "," and digits). Tags such as "[ar:Someone]" or "[offset:+500]" are not
      stamps, so their lines give nothing.
    - A line may start with several stamps ("[00:10.00][01:20.00] Chorus"); it then gives one
      line per stamp, all with the text after the last stamp.
    - Lines without a leading stamp give nothing, so a subtitle file in ".srt" form gives none.
    - The result is ordered by time (lines of equal time keep their file order), so each line
      can last until the next one starts.

    Pure functions; any thread. */
std::vector<LyricLine> parseLyricLines (const juce::StringArray& lines);

/** The lines of a lyric file's bytes: UTF-8 (invalid bytes read as U+FFFD) or UTF-16 with a
    byte-order mark. */
std::vector<LyricLine> parseLyricText (const void* data, size_t numBytes);

/** The largest lyric file read. */
constexpr juce::int64 maxLyricFileBytes = (juce::int64) 16 << 20;

/** The lines of a lyric file; empty when the file is not a regular file (a FIFO, a device), is
    larger than maxLyricFileBytes or has no stamped lines. */
std::vector<LyricLine> readLyricFile (const juce::File& file);

/** Reads a stamp's inner text ("01:02.50"); false when it is not minutes and seconds. */
bool parseLyricTimeStamp (const juce::String& stamp, double& seconds);

} // namespace kst
