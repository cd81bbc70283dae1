/*
 * Checks the lyric parser by turning its result into one line of text and comparing that with the
 * expected times and words, first for lists of lines and then for a real file on disk.
 */
#include "engine/media/LyricFileParser.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
juce::String describe (const std::vector<kst::LyricLine>& lines)
{
    juce::StringArray parts;
    for (auto& l : lines)
        parts.add (juce::String (l.timeSeconds, 2) + "=" + l.text);
    return parts.joinIntoString ("|");
}
} // namespace

TEST (LyricFileParser, ReadsNumericStampsOnly)
{
    struct Case { const char* name; juce::StringArray lines; const char* expected; };
    // Stamps count just at the start of a line, after optional white space, and minutes are turned
    // into seconds, so 01:02.50 becomes 62.50. Lines with several stamps yield one entry for each,
    // and the result is ordered by time. An empty expected string means that no line was accepted.
    const Case cases[] = {
        { "minutes and seconds", { "[01:02.50] Hello" }, "62.50=Hello" },
        { "stamps in file order", { "[00:01.00]First", "[00:03.00]Second" }, "1.00=First|3.00=Second" },
        { "metadata tags are not stamps", { "[ar:Someone]", "[offset:+500]", "[ti:Song]", "[00:02.00] Line" }, "2.00=Line" },
        { "several stamps on one line", { "[00:01.00][00:05.00] Both" }, "1.00=Both|5.00=Both" },
        { "repeated chorus sorted by time", { "[00:10.00][00:30.00] Chorus", "[00:20.00] Verse" }, "10.00=Chorus|20.00=Verse|30.00=Chorus" },
        { "empty text and white space", { "   [00:04.00]   ", "[00:05]Whole seconds" }, "4.00=|5.00=Whole seconds" },
        { "comma fraction", { "[00:01,25] Comma" }, "1.25=Comma" },
        { "a tag after a stamp stays text", { "[00:01.00][ar:x] text" }, "1.00=[ar:x] text" },
        { "lines without a leading stamp", { "Hello [00:01.00]", "", "[00:01.00", "[]", "[:]", "[-1:00] Negative", "[00:1x] Bad" }, "" },
        { "srt without stamps", { "1", "00:00:01,000 --> 00:00:03,000", "Hello", "", "2", "00:00:03,500 --> 00:00:05,000", "World" }, "" },
    };
    for (auto& c : cases)
        EXPECT_EQ (describe (kst::parseLyricLines (c.lines)), juce::String (c.expected)) << c.name;
}

TEST (LyricFileParser, ReadsFilesWithAnyLineEnds)
{
    qvtest::ScratchFolder dir;
    auto lrc = dir / "song.lrc";
    const char bytes[] = "\xef\xbb\xbf[00:01.00]First\r\n[ar:Someone]\r\n[00:03.00]Second\n";
    // The size is reduced by one to keep the literal's closing zero out of the file. If the
    // byte-order mark stayed in the text, the first line would not start with a bracket and its
    // entry would be lost.
    lrc.replaceWithData (bytes, sizeof (bytes) - 1); // with a UTF-8 byte-order mark
    EXPECT_EQ (describe (kst::readLyricFile (lrc)), "1.00=First|3.00=Second");
    EXPECT_TRUE (kst::readLyricFile (dir / "missing.lrc").empty());
}
