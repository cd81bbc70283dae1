#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kst
{

/** XML that comes from outside (a project file, a host's state blob, the effects library file,
    anything read back from disk) goes through here, never into juce::parseXML.

    The framework's XML parser is not made for hostile input: deep nesting overflows its stack,
    an invalid UTF-8 byte makes it read past its buffer, and some well-formed documents (a
    processing instruction followed by text inside an element) make it spin for ever. So the
    document is read by libxml2, a parser made for such input, and the framework's element tree
    is built from what libxml2 reports:
    - the bytes must be valid UTF-8 (a UTF-8 byte-order mark is allowed) with no zero byte;
    - the document must be well-formed, whatever encoding it declares, read as UTF-8;
    - elements may nest at most maxNesting deep;
    - a document type declaration is refused (its entities could expand without end or name
      other files).
    The tree has the shape juce::parseXML gives a well-formed document (attributes in order,
    the text between tags as one text element unless it is all white space, CDATA sections as
    text elements), so what this system writes reads back exactly as before.

    To read such a file: `OutsideXml::parseFile (file, maxBytes)` (null when refused, with the
    reason in the optional error string). For bytes already in memory:
    `OutsideXml::parse (data, size)`. Stateless; any thread.
*/
namespace OutsideXml
{
    /** The deepest nesting of elements accepted. Files this system writes nest fewer than ten. */
    constexpr int maxNesting = 128;

    /** The largest document parseFile reads when the caller names no smaller cap. */
    constexpr juce::int64 defaultMaxFileBytes = (juce::int64) 256 << 20;

    /** True when the bytes pass every check above (it parses them). error, when given,
        receives why not. */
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
