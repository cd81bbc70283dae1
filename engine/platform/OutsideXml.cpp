#include "engine/platform/OutsideXml.h"

#include "engine/platform/RegularFileAccess.h"
#include "engine/platform/Utf8Text.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <limits>

namespace kst
{

namespace
{
    struct CheckState
    {
        int depth = 0;
        juce::String refusal;
    };

    void refuse (xmlParserCtxtPtr ctxt, CheckState& state, const char* why)
    {
        if (state.refusal.isEmpty())
            state.refusal = why;

        xmlStopParser (ctxt);
    }

    void onStartElement (void* context, const xmlChar*, const xmlChar*, const xmlChar*,
                         int, const xmlChar**, int, int, const xmlChar**)
    {
        auto ctxt = static_cast<xmlParserCtxtPtr> (context);
        auto& state = *static_cast<CheckState*> (ctxt->_private);

        if (++state.depth > OutsideXml::maxNesting)
            refuse (ctxt, state, "elements nest too deep");
    }

    void onEndElement (void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        auto ctxt = static_cast<xmlParserCtxtPtr> (context);
        --static_cast<CheckState*> (ctxt->_private)->depth;
    }

    void onDocumentType (void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        auto ctxt = static_cast<xmlParserCtxtPtr> (context);
        refuse (ctxt, *static_cast<CheckState*> (ctxt->_private), "document type declarations are not accepted");
    }

    void ignoreError (void*, xmlErrorPtr) {}

    /** libxml2's verdict on the bytes, read as UTF-8 whatever they declare. Elements are only
        counted, never built, so the check needs little memory. */
    bool isWellFormed (const char* data, int size, juce::String& error)
    {
        xmlSAXHandler handler {};
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = onStartElement;
        handler.endElementNs = onEndElement;
        handler.internalSubset = onDocumentType;
        handler.serror = ignoreError;

        auto ctxt = xmlCreatePushParserCtxt (&handler, nullptr, nullptr, 0, nullptr);

        if (ctxt == nullptr)
        {
            error = "out of memory";
            return false;
        }

        CheckState state;
        ctxt->_private = &state;
        ctxt->userData = ctxt; // the callbacks receive the context, and find the state in it
        // No network, no messages on the console, the declared encoding ignored; HUGE lifts
        // libxml2's own 10 MB limit on one text or attribute (the file size is capped instead).
        xmlCtxtUseOptions (ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING
                                   | XML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);
        xmlSwitchEncoding (ctxt, XML_CHAR_ENCODING_UTF8);

        xmlParseChunk (ctxt, data, size, 1);

        const bool ok = ctxt->wellFormed != 0 && state.refusal.isEmpty();

        if (! ok)
        {
            if (state.refusal.isNotEmpty())
                error = state.refusal;
            else if (auto* last = xmlCtxtGetLastError (ctxt); last != nullptr && last->message != nullptr)
                error = juce::String (last->message).trim() + " (line " + juce::String (last->line) + ")";
            else
                error = "not well-formed";
        }

        // The context holds its own copy of the handler, and frees it.
        xmlFreeParserCtxt (ctxt);
        return ok;
    }

    /** The text after a UTF-8 byte-order mark. */
    void skipByteOrderMark (const char*& data, size_t& numBytes)
    {
        if (numBytes >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
        {
            data += 3;
            numBytes -= 3;
        }
    }

    void setError (juce::String* dest, const juce::String& text)
    {
        if (dest != nullptr)
            *dest = text;
    }
}

bool OutsideXml::isAcceptable (const void* data, size_t numBytes, juce::String* error)
{
    auto text = static_cast<const char*> (data);
    skipByteOrderMark (text, numBytes);

    if (numBytes == 0 || text == nullptr)
    {
        setError (error, "the document is empty");
        return false;
    }

    if (numBytes > (size_t) std::numeric_limits<int>::max())
    {
        setError (error, "the document is too large");
        return false;
    }

    if (! Utf8Text::isValid (text, numBytes))
    {
        setError (error, "the document is not valid UTF-8");
        return false;
    }

    juce::String why;

    if (! isWellFormed (text, (int) numBytes, why))
    {
        setError (error, why);
        return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> OutsideXml::parse (const void* data, size_t numBytes, juce::String* error)
{
    if (! isAcceptable (data, numBytes, error))
        return {};

    auto text = static_cast<const char*> (data);
    skipByteOrderMark (text, numBytes);

    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) numBytes));
    auto element = document.getDocumentElement();

    if (element == nullptr)
        setError (error, document.getLastParseError());

    return element;
}

std::unique_ptr<juce::XmlElement> OutsideXml::parse (const juce::String& text, juce::String* error)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
}

std::unique_ptr<juce::XmlElement> OutsideXml::parseFile (const juce::File& file, juce::int64 maxBytes, juce::String* error)
{
    juce::MemoryBlock bytes;

    if (! RegularFileAccess::readRegularFile (file, bytes, maxBytes))
    {
        setError (error, "not a readable regular file of at most " + juce::String (maxBytes) + " bytes");
        return {};
    }

    return parse (bytes.getData(), bytes.getSize(), error);
}

} // namespace kst
