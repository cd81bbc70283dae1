// The check every XML document from outside passes before the framework's parser sees it.
#include "engine/platform/OutsideXml.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// nested (2) gives "<a><a></a></a>", well formed at any depth, so a refusal can only come from the
// nesting limit.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Passing the length keeps bytes after a zero byte in the document. A null result means the
// document was refused.
std::unique_ptr<juce::XmlElement> parseBytes (const std::string& bytes)
{
    return kst::OutsideXml::parse (bytes.data(), bytes.size());
}
} // namespace

TEST (OutsideXml, RefusesWhatTheFrameworkParserCannotTake)
{
    // A std::string carries the rows with zero bytes, which a plain C string would cut short.
    struct Case { const char* name; std::string bytes; };
    // The rows cover bad encoding, excess depth, broken markup, bad references and document types.
    // A document type is refused even when its entity is never used, as in "entity declaration
    // alone". The UTF-16 row is "<a/>" in ten bytes with its byte-order mark, and needs the
    // explicit length because every second byte of its text is zero.
    const Case cases[] = {
        { "empty", "" },
        { "invalid lead byte at the end", std::string ("<QuorvaneProject name=\"") + '\xff' },
        { "invalid lead byte inside", std::string ("<a b=\"") + '\xff' + "\"/>" },
        { "overlong form", std::string ("<a b=\"") + '\xc0' + '\xaf' + "\"/>" },
        { "surrogate", std::string ("<a b=\"") + '\xed' + '\xa0' + '\x80' + "\"/>" },
        { "sequence cut short", std::string ("<a>") + '\xe2' + '\x82' + "</a>" },
        { "zero byte", std::string ("<a>x", 4) + '\0' + "</a>" },
        { "too deep", nested (kst::OutsideXml::maxNesting + 1) },
        { "100000 deep", nested (100000) },
        { "unclosed element", "<a><b></b>" },
        { "mismatched close tag", "<a><b></a></b>" },
        { "unterminated comment", "<a><!-- x </a>" },
        { "unterminated processing instruction", "<a><? x </a>" },
        { "unterminated attribute", "<a b=\"x/>" },
        { "undeclared entity", "<a>&bogus;</a>" },
        { "unterminated character reference", "<a>&#x41</a>" },
        { "character reference to zero", "<a>&#0;</a>" },
        { "character reference beyond Unicode", "<a>&#x110000;</a>" },
        { "document type with entities", "<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>" },
        { "external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/dev/zero\">]><a>&e;</a>" },
        { "two roots", "<a/><b/>" },
        { "entity declaration alone", "<!DOCTYPE a [<!ENTITY e \"x\">]><a/>" },
        { "text only", "hello" },
        { "UTF-16 text", std::string ("\xff\xfe<\0a\0/\0>\0", 10) },
    };

    for (const auto& c : cases)
    {
        // Declared inside the loop, so a message left by an earlier row cannot satisfy the check
        // below.
        juce::String error;
        EXPECT_FALSE (kst::OutsideXml::isAcceptable (c.bytes.data(), c.bytes.size(), &error)) << c.name;
        EXPECT_TRUE (error.isNotEmpty()) << c.name;
        // parse has to reach the same verdict as isAcceptable, by returning null.
        EXPECT_EQ (parseBytes (c.bytes), nullptr) << c.name;
    }
}

TEST (OutsideXml, AcceptsWellFormedDocumentsAsTheFrameworkReadsThem)
{
    struct Case { const char* name; std::string bytes; };
    // Each document must also be readable by juce::parseXML, because its tree is the reference for
    // the comparison. The first row sits exactly on the nesting limit; one level more is refused
    // in the test above.
    const Case cases[] = {
        { "nested to the limit", nested (kst::OutsideXml::maxNesting) },
        { "header, comment, instruction", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><?pi x?><a x=\"1\"><b/></a>" },
        { "byte-order mark", "\xef\xbb\xbf<a/>" },
        { "other declared encoding, read as UTF-8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a n=\"\xc3\xa9\"/>" },
        { "character references and CDATA", "<a t=\"&lt;&amp;&#x41;&#10;\"><![CDATA[<x>]]>text</a>" },
        { "four-byte characters", "<a n=\"\xf0\x9f\x8e\xb5\"/>" },
        { "text around comments and children", "<a> x <!-- c --> y <b>  </b>\r\n z<c/>\t</a>" },
        { "prefixed names and namespace declarations", "<p:a xmlns:p=\"urn:x\" p:b=\"1\" c=\"2\"><p:d/></p:a>" },
        { "single quotes and line ends in attributes", "<a b='x&#10;y' c=\"&quot;&apos;\"/>" },
    };

    for (const auto& c : cases)
    {
        const auto guarded = parseBytes (c.bytes);
        // ASSERT rather than EXPECT, since the comparisons further down dereference both trees.
        ASSERT_NE (guarded, nullptr) << c.name;

        // The framework's parser gets a decoded string, so a leading byte-order mark is removed
        // first and both sides read the same document. The guarded side gets the raw bytes and has
        // to deal with the mark itself.
        auto text = juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size());
        if (text.startsWithChar (0xfeff))
            text = text.substring (1);
        const auto direct = juce::parseXML (text);
        ASSERT_NE (direct, nullptr) << c.name;
        // The false argument means that the order of attributes counts as well.
        EXPECT_TRUE (guarded->isEquivalentTo (direct.get(), false)) << c.name;
        EXPECT_EQ (guarded->toString(), direct->toString()) << c.name;
    }
}

TEST (OutsideXml, WhatTheFrameworkWritesReadsBackUnchanged)
{
    juce::XmlElement root ("QuorvaneProject");
    // The name mixes characters that need escaping in an attribute (quotes, angle brackets,
    // ampersand, newline, tab) with two-byte and four-byte UTF-8.
    root.setAttribute ("name", juce::String::fromUTF8 ("Caf\xc3\xa9 <\"&'>\n\ttab \xf0\x9f\x8e\xb5"));
    root.setAttribute ("gain", 0.1234567890123);
    auto* child = root.createNewChildElement ("Lyric");
    child->addTextElement ("line one\nline two & <three>");
    child->createNewChildElement ("Empty");

    qvtest::ScratchFolder dir;
    const auto file = dir / "written.xml";
    ASSERT_TRUE (root.writeTo (file));

    // The same file is read by both parsers, so the trees can differ only through the reading.
    const auto guarded = kst::OutsideXml::parseFile (file);
    const auto direct = juce::parseXML (file);
    ASSERT_NE (guarded, nullptr);
    ASSERT_NE (direct, nullptr);
    EXPECT_TRUE (guarded->isEquivalentTo (direct.get(), false));
    EXPECT_EQ (guarded->toString(), direct->toString());
    // Comparing with the tree in memory catches a loss that both readers would share.
    EXPECT_EQ (guarded->getStringAttribute ("name"), root.getStringAttribute ("name"));
}

TEST (OutsideXml, WellFormedDocumentsThatHangTheFrameworkParserAreRead)
{
    // A processing instruction followed by text inside an element makes juce::parseXML spin in
    // skipNextWhiteSpace for ever; the tree is built from libxml2's reading instead.
    const auto xml = parseBytes ("<QuorvaneProject><?x?>text<b/></QuorvaneProject>");
    ASSERT_NE (xml, nullptr);
    // The instruction leaves no trace in the text, and the text after it and the following element
    // both survive.
    EXPECT_EQ (xml->getAllSubText(), "text");
    EXPECT_NE (xml->getChildByName ("b"), nullptr);
}

TEST (OutsideXml, WideDocumentsKeepTheirOrder)
{
    // Each element carries its own index, so its position in the tree can be checked against its
    // position in the text.
    juce::String text ("<Points>");
    for (int i = 0; i < 20000; ++i)
        text << "<P i=\"" << i << "\"/>";
    text << "</Points>";

    const auto xml = kst::OutsideXml::parse (text);
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 20000);
    // Checking both ends catches a reversed order: a tree built by prepending would give 19999
    // here.
    EXPECT_EQ (xml->getChildElement (0)->getIntAttribute ("i"), 0);
    EXPECT_EQ (xml->getChildElement (19999)->getIntAttribute ("i"), 19999);
}

TEST (OutsideXml, ReadsOnlyRegularFilesWithinTheCap)
{
    qvtest::ScratchFolder dir;
    const auto file = dir / "small.xml";
    ASSERT_TRUE (file.replaceWithText ("<a><b/></a>"));

    EXPECT_NE (kst::OutsideXml::parseFile (file), nullptr);
    // The document is 11 bytes long, so a cap of 5 refuses the file that was read a line earlier.
    EXPECT_EQ (kst::OutsideXml::parseFile (file, 5), nullptr);
    EXPECT_EQ (kst::OutsideXml::parseFile (dir.get()), nullptr);
    EXPECT_EQ (kst::OutsideXml::parseFile (dir / "missing.xml"), nullptr);
    // Reading /dev/zero never reaches an end, so it has to be refused for what it is and not after
    // reading it. /dev/null would simply read as empty, yet it is refused too.
    EXPECT_EQ (kst::OutsideXml::parseFile (juce::File ("/dev/zero")), nullptr);
    EXPECT_EQ (kst::OutsideXml::parseFile (juce::File ("/dev/null")), nullptr);
}
