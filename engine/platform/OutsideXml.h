#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kst
{

/** XML that comes from outside (a project file, a host's state blob, the effects library file,
    anything read back from disk) goes through here, never straight into juce::parseXML.

    The framework's XML parser is not made for hostile input: deep nesting overflows its stack,
    an invalid UTF-8 byte makes it read past its buffer, and some damaged documents make it spin
    for ever. So each document is first checked by libxml2, a parser made for such input:
    - the bytes must be valid UTF-8 (a UTF-8 byte-order mark is allowed) with no zero byte;
    - the document must be well-formed, whatever encoding it declares, read as UTF-8;
    - elements may nest at most maxNesting deep;
    - a document type declaration is refused (the framework would expand its entities and
      read the files they name).
    Only a document that passes is given to the framework's parser, so the elements a caller
    gets are exactly the ones juce::parseXML gives for the same text: what this system writes
    reads back byte for byte as before.

    To read such a file: `OutsideXml::parseFile (file, maxBytes)` (null when refused). For bytes
    already in memory: `OutsideXml::parse (data, size)`. Stateless; any thread.
*/
namespace OutsideXml
{
    /** The deepest nesting of elements accepted. Files this system writes nest fewer than ten. */
    constexpr int maxNesting = 128;

    /** The largest document parseFile reads when the caller names no smaller cap. */
    constexpr juce::int64 defaultMaxFileBytes = (juce::int64) 256 << 20;

    /** True when the bytes pass every check above. error, when given, receives why not. */
    bool isAcceptable (const void* data, size_t numBytes, juce::String* error = nullptr);

    /** The document element of the bytes when they pass the checks, else null. */
    std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, juce::String* error = nullptr);

    /** As above, for text already in a string. */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error = nullptr);

    /** The document element of a regular file of at most maxBytes that passes the checks, else
        null. A FIFO, a device or a folder is never opened for reading. */
    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes = defaultMaxFileBytes,
                                                 juce::String* error = nullptr);
}

} // namespace kst
