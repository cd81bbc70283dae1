#pragma once

#include <juce_core/juce_core.h>

namespace kst
{

/** UTF-8 checks for bytes from outside. The framework's UTF-8 decoder trusts its input: an
    invalid lead byte near the end of a buffer makes it read past the buffer. So bytes from a
    file or a program become a juce::String only through these functions. Stateless; any thread.
*/
namespace Utf8Text
{
    /** The length of the valid sequence at [p, end), 0 when the sequence is invalid (a stray
        continuation byte, an overlong form, a surrogate, a code point above U+10FFFF, a sequence
        cut short) or is a zero byte. */
    size_t validSequenceLength (const juce::uint8* p, const juce::uint8* end) noexcept;

    /** True when every byte belongs to a valid sequence and none is zero. */
    bool isValid (const void* data, size_t numBytes) noexcept;

    /** The text with each invalid byte (and each zero byte) replaced by U+FFFD; a leading
        byte-order mark is dropped. For text files whose damage should not lose the rest of the
        file, such as lyrics. */
    juce::String decodeReplacingInvalid (const void* data, size_t numBytes);
}

} // namespace kst
