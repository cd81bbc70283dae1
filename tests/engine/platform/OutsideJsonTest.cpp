// The shared guard every JSON reader puts before the framework's parser, its conversions, and
// the UTF-8 check behind both outside-text guards.
#include "engine/platform/OutsideJson.h"
#include "engine/platform/Utf8Text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
// The size travels with the pointer, so a text holding a zero byte is checked to its full length.
// Without a second argument the guard's own default nesting limit applies.
bool acceptable (const std::string& text, int maxNesting = kst::OutsideJson::defaultMaxNesting)
{
    return kst::OutsideJson::isAcceptable (text.data(), text.size(), maxNesting);
}

// nested (3) gives "[[[]]]": balanced, so depth is the only thing that can get it refused.
std::string nested (int depth) { return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']'); }
} // namespace

TEST (OutsideJson, TakesStrictJsonAndRefusesWhatTheFrameworkParserMisreads)
{
    // accepted is the expected verdict and name labels the row when a check fails.
    struct Case { const char* name; std::string text; bool accepted; };
    // Limits are tested on both sides: 18 integer digits pass and 19 do not, 9 exponent digits
    // pass and 10 do not. The zero-byte row needs an explicit length, or the string would end at
    // that byte, and its literal is split because "\0" followed by digits would read as one longer
    // octal escape.
    const Case cases[] = {
        { "object", R"({"a": [1, -2.5e-3, true, false, null, "x\"\\\/\b\f\n\r\t\u00e9"], "b": {}})", true },
        { "empty array with space", " [ ] \r\n", true },
        { "nested to the limit", nested (kst::OutsideJson::defaultMaxNesting), true },
        { "18 integer digits", "[123456789012345678]", true },
        { "9 exponent digits", "[1e123456789]", true },
        { "long fraction", "[0." + std::string (400, '1') + "]", true },
        { "UTF-8 text", "[\"caf\xc3\xa9 \xf0\x9f\x8e\xb5\"]", true },

        { "nested one deeper", nested (kst::OutsideJson::defaultMaxNesting + 1), false },
        { "nested 2,000,000 deep", nested (2000000), false },
        { "minus before a string", R"({"d":-"662662222662662662222)", false },
        { "minus before a zero byte", std::string ("{\"d\":-\0" "662662222662662662222}", 28), false },
        { "minus before space", "[- 1]", false },
        { "19 integer digits", "[1234567890123456789]", false },
        { "10 exponent digits", "[1e1234567890]", false },
        { "leading zero", "[01]", false },
        { "bare point", "[1.]", false },
        { "plus sign", "[+1]", false },
        { "NaN", "[NaN]", false },
        { "single quotes", "['a']", false },
        { "control character in a string", "[\"a\tb\"]", false },
        { "unknown escape", R"(["\a"])", false },
        { "short unicode escape", R"(["\u12"])", false },
        { "unterminated string", "[\"abc", false },
        { "missing comma", "[1 2]", false },
        { "trailing comma", "[1,]", false },
        { "key without value", R"({"a"})", false },
        { "number as key", "{1:2}", false },
        { "mismatched close", "[}", false },
        { "text after the end", "[] x", false },
        { "two documents", "[][]", false },
        { "scalar at the top", "42", false },
        { "empty", "", false },
        { "invalid UTF-8", "[\"\xff\"]", false },
        { "truncated UTF-8", "[\"\xe2\x82", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (acceptable (c.text), c.accepted) << c.name;
        // Refused text must also come back from parse as a void value, so a caller that skips
        // isAcceptable still gets nothing from it.
        if (! c.accepted)
            EXPECT_TRUE (kst::OutsideJson::parse (c.text.data(), c.text.size()).isVoid()) << c.name;
    }

    // This goes through the juce::String overload and shows that accepted text really turns into
    // values.
    const auto parsed = kst::OutsideJson::parse (juce::String (R"({"w": 640, "list": [1, 2.5]})"));
    EXPECT_EQ ((int) parsed["w"], 640);
    EXPECT_EQ (parsed["list"].size(), 2);
    // The caller's limit replaces the default and is inclusive: 300 levels pass a limit of 300,
    // 301 do not.
    EXPECT_TRUE (acceptable (nested (300), 300));
    EXPECT_FALSE (acceptable (nested (301), 300));
}

TEST (OutsideJson, ConversionsCheckTheRangeFirst)
{
    using kst::OutsideJson::toInt;
    using kst::OutsideJson::toFiniteDouble;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    // Both conversions read the same value, but only toInt has a range, so each row needs two
    // expectations.
    struct Case { juce::var value; int expectedInt; double expectedDouble; };
    // With the range -1000 to 1000 and the fallback -7, finite numbers clamp while NaN, infinity,
    // void and arrays give the fallback. 1 << 40 must become 1000; cutting it to 32 bits first
    // would leave 0. The text "nan" differs between the two: toInt gives 0, toFiniteDouble gives
    // the fallback.
    const Case cases[] = {
        { 640, 640, 640.0 },
        { 1e300, 1000, 1e300 },
        { -1e300, -1000, -1e300 },
        { nan, -7, -7.0 },
        { inf, -7, -7.0 },
        { (juce::int64) 1 << 40, 1000, (double) ((juce::int64) 1 << 40) },
        { "320", 320, 320.0 },
        { "99999999999999999999", 1000, 1e20 },
        { "nan", 0, -7.0 },
        { juce::var(), -7, -7.0 },
        { juce::var (juce::Array<juce::var> { 1 }), -7, -7.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (toInt (c.value, -1000, 1000, -7), c.expectedInt) << c.value.toString();
        // Exact comparison works because no expected value is NaN, which would not equal even
        // itself.
        EXPECT_EQ (toFiniteDouble (c.value, -7.0), c.expectedDouble) << c.value.toString();
    }
}

TEST (Utf8Text, ValidatesStrictlyAndReplacesWhatIsInvalid)
{
    // bytes is a std::string so that a row can hold a zero byte.
    struct Case { std::string bytes; bool valid; const char* replaced; };
    // Each byte that is not part of a valid sequence becomes one U+FFFD (EF BF BD), so the cut-off
    // pair E2 82 yields two. A zero byte counts as invalid, while a leading byte-order mark is
    // valid but dropped from the result. In the zero-byte row "b" stands in its own literal, since
    // a hex escape would otherwise swallow it as another digit.
    const Case cases[] = {
        { "plain", true, "plain" },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5" },
        { "end\xff", false, "end\xef\xbf\xbd" },
        { "\xc0\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd" },               // overlong '/'
        { "\xed\xa0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // surrogate
        { "\xf4\x90\x80\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // beyond U+10FFFF
        { "cut\xe2\x82", false, "cut\xef\xbf\xbd\xef\xbf\xbd" },
        { std::string ("a\0b", 3), false, "a\xef\xbf\xbd" "b" },
        { "\xef\xbb\xbfmark", true, "mark" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (kst::Utf8Text::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.replaced;
        EXPECT_EQ (kst::Utf8Text::decodeReplacingInvalid (c.bytes.data(), c.bytes.size()), juce::String::fromUTF8 (c.replaced)) << c.replaced;
    }
}
