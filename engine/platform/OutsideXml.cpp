#include "engine/platform/OutsideXml.h"

#include "engine/platform/RegularFileAccess.h"
#include "engine/platform/Utf8Text.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <limits>
#include <string>
#include <vector>

namespace kst
{

namespace
{
    /** Builds the framework's element tree from libxml2's events, the way the framework's own
        parser shapes it: attributes in document order, text between tags gathered into one
        text element (comments do not split it) and kept only when it is not all white space,
        each CDATA section a text element of its own. Children are gathered per element and
        linked once the element closes, so a wide element costs no more than a narrow one. */
    class TreeBuilder
    {
    public:
        ~TreeBuilder()
        {
            for (auto& frame : open)
                for (auto* child : frame.children)
                    delete child;

            for (auto& frame : open)
                delete frame.element;
        }

        void startElement (const xmlChar* name, const xmlChar** attributes)
        {
            flushText();

            if ((int) open.size() >= OutsideXml::maxNesting)
            {
                refuse ("elements nest too deep");
                return;
            }

            auto* element = new juce::XmlElement (juce::String::fromUTF8 (reinterpret_cast<const char*> (name)));
            open.push_back ({ element, {}, {} });

            if (attributes != nullptr)
                for (auto** a = attributes; a[0] != nullptr; a += 2)
                    element->setAttribute (juce::Identifier (juce::String::fromUTF8 (reinterpret_cast<const char*> (a[0]))),
                                           a[1] != nullptr ? juce::String::fromUTF8 (reinterpret_cast<const char*> (a[1]))
                                                           : juce::String());
        }

        void endElement()
        {
            if (open.empty())
                return;

            flushText();
            auto frame = std::move (open.back());
            open.pop_back();

            for (auto it = frame.children.rbegin(); it != frame.children.rend(); ++it)
                frame.element->prependChildElement (*it);

            if (open.empty())
                root.reset (frame.element);
            else
                open.back().children.push_back (frame.element);
        }

        void characters (const xmlChar* text, int length)
        {
            if (! open.empty() && length > 0)
                open.back().text.append (reinterpret_cast<const char*> (text), (size_t) length);
        }

        void cdata (const xmlChar* text, int length)
        {
            if (open.empty())
                return;

            flushText();
            addChild (juce::XmlElement::createTextElement (juce::String::fromUTF8 (reinterpret_cast<const char*> (text), length)));
        }

        void refuse (const char* why)
        {
            if (refusal.isEmpty())
                refusal = why;
        }

        std::unique_ptr<juce::XmlElement> root;
        juce::String refusal;

    private:
        struct Frame
        {
            juce::XmlElement* element;
            std::vector<juce::XmlElement*> children;
            std::string text; // UTF-8 bytes since the last tag
        };

        void addChild (juce::XmlElement* child)
        {
            open.back().children.push_back (child);
        }

        void flushText()
        {
            if (open.empty())
                return;

            auto& pending = open.back().text;

            if (pending.empty())
                return;

            auto text = juce::String::fromUTF8 (pending.data(), (int) pending.size());
            pending.clear();

            if (text.containsNonWhitespaceChars())
                addChild (juce::XmlElement::createTextElement (text));
        }

        std::vector<Frame> open;
    };

    TreeBuilder& builderOf (void* context)
    {
        return *static_cast<TreeBuilder*> (static_cast<xmlParserCtxtPtr> (context)->_private);
    }

    void stopWith (void* context, const char* why)
    {
        builderOf (context).refuse (why);
        xmlStopParser (static_cast<xmlParserCtxtPtr> (context));
    }

    void onStartElement (void* context, const xmlChar* name, const xmlChar** attributes)
    {
        auto& builder = builderOf (context);
        builder.startElement (name, attributes);

        if (builder.refusal.isNotEmpty())
            xmlStopParser (static_cast<xmlParserCtxtPtr> (context));
    }

    void onEndElement (void* context, const xmlChar*)              { builderOf (context).endElement(); }
    void onCharacters (void* context, const xmlChar* text, int n)   { builderOf (context).characters (text, n); }
    void onCdata (void* context, const xmlChar* text, int n)        { builderOf (context).cdata (text, n); }

    void onDocumentType (void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        // A document type may define entities that expand without end or name other files.
        stopWith (context, "document type declarations are not accepted");
    }

    void onEntityDeclaration (void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
    {
        stopWith (context, "entity declarations are not accepted");
    }

    void ignoreError (void*, xmlErrorPtr) {}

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

    /** libxml2's reading of the bytes as UTF-8, whatever they declare, into the framework's tree;
        null with the reason when they are refused. */
    std::unique_ptr<juce::XmlElement> build (const char* data, size_t numBytes, juce::String* error)
    {
        skipByteOrderMark (data, numBytes);

        if (numBytes == 0 || data == nullptr)
        {
            setError (error, "the document is empty");
            return {};
        }

        if (numBytes > (size_t) std::numeric_limits<int>::max())
        {
            setError (error, "the document is too large");
            return {};
        }

        if (! Utf8Text::isValid (data, numBytes))
        {
            setError (error, "the document is not valid UTF-8");
            return {};
        }

        // The SAX1 events give names as written ("prefix:name") and every attribute, namespace
        // declarations included, in document order, as the framework's parser keeps them.
        xmlSAXHandler handler {};
        handler.startElement = onStartElement;
        handler.endElement = onEndElement;
        handler.characters = onCharacters;
        handler.ignorableWhitespace = onCharacters;
        handler.cdataBlock = onCdata;
        handler.internalSubset = onDocumentType;
        handler.entityDecl = onEntityDeclaration;
        handler.serror = ignoreError;
        handler.initialized = 1;

        auto ctxt = xmlCreatePushParserCtxt (&handler, nullptr, nullptr, 0, nullptr);

        if (ctxt == nullptr)
        {
            setError (error, "out of memory");
            return {};
        }

        TreeBuilder builder;
        ctxt->_private = &builder;
        ctxt->userData = ctxt; // the callbacks receive the context, and find the builder in it

        // No network, no messages on the console, the declared encoding ignored; HUGE lifts
        // libxml2's own 10 MB limit on one text or attribute (the file size is capped instead).
        // NOENT makes "&amp;" in an attribute arrive as '&' (no other entity can be declared:
        // the document type is refused before its declarations are read).
        xmlCtxtUseOptions (ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING
                                   | XML_PARSE_IGNORE_ENC | XML_PARSE_HUGE | XML_PARSE_NOENT);
        xmlSwitchEncoding (ctxt, XML_CHAR_ENCODING_UTF8);
        xmlParseChunk (ctxt, data, (int) numBytes, 1);

        const bool ok = ctxt->wellFormed != 0 && builder.refusal.isEmpty() && builder.root != nullptr;

        if (! ok)
        {
            if (builder.refusal.isNotEmpty())
                setError (error, builder.refusal);
            else if (auto* last = xmlCtxtGetLastError (ctxt); last != nullptr && last->message != nullptr)
                setError (error, juce::String (last->message).trim() + " (line " + juce::String (last->line) + ")");
            else
                setError (error, "not well-formed");
        }

        // The context holds its own copy of the handler, and frees it.
        xmlFreeParserCtxt (ctxt);
        return ok ? std::move (builder.root) : nullptr;
    }
}

bool OutsideXml::isAcceptable (const void* data, size_t numBytes, juce::String* error)
{
    return build (static_cast<const char*> (data), numBytes, error) != nullptr;
}

std::unique_ptr<juce::XmlElement> OutsideXml::parse (const void* data, size_t numBytes, juce::String* error)
{
    return build (static_cast<const char*> (data), numBytes, error);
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
