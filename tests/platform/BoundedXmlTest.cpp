#include "platform/BoundedXml.h"
#include "support/TestEnv.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

// The bounded reader of outside XML: what the framework's own writer produces
// always passes and parses to the same tree; nesting beyond the bound and
// every construct the framework's parser could read differently from the scan
// are refused before the parser sees them.
namespace
{
int depthOf(const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (!child->isTextElement())
            deepest = std::max(deepest, depthOf(*child));
    return deepest + 1;
}

tavrel::xml::Bounds depth(int maxDepth)
{
    tavrel::xml::Bounds b;
    b.maxDepth = maxDepth;
    return b;
}

juce::String nested(int levels, const juce::String& open = "<a>", const juce::String& close = "</a>")
{
    return juce::String::repeatedString(open, levels) + juce::String::repeatedString(close, levels);
}

// Every kind of character an attribute or a text node may hold.
juce::String awkwardText()
{
    juce::String s = "& < > \" ' ]]> -- ?> <!-- <?x ?> \r\n\t a&amp;b ";
    for (juce::juce_wchar c = 1; c < 32; ++c)
        s += juce::String::charToString(c);
    s += juce::String::fromUTF8(u8"ção \u00a0 \u2028 \U0001F3B9");
    return s;
}

std::unique_ptr<juce::XmlElement> sampleTree()
{
    auto root = std::make_unique<juce::XmlElement>("TIMBRES2");
    root->setAttribute("name", awkwardText());
    root->setAttribute("gain", 0.8);
    auto* layer = root->createNewChildElement("LAYER");
    layer->setAttribute("index", 3);
    // Text only: the framework's one-line writer cannot write text followed by an element.
    layer->createNewChildElement("TEXT")->addTextElement(awkwardText());
    auto* inner = layer->createNewChildElement("SOURCE");
    inner->setAttribute("sfPath", "Piano/Grand \"1\".sf2");
    inner->createNewChildElement("EMPTY");
    root->createNewChildElement("TONE")->setAttribute("lib", juce::String::repeatedString("x", 5000));
    return root;
}
} // namespace

// The framework's writer, in each of its forms, and a settings file it wrote
// with an XML value inside: all pass and parse back to the same tree.
TEST(BoundedXml, WhatTheFrameworkWritesAlwaysPasses)
{
    const auto tree = sampleTree();
    const juce::XmlElement::TextFormat formats[] = { {},
                                                     juce::XmlElement::TextFormat().singleLine(),
                                                     juce::XmlElement::TextFormat().withoutHeader(),
                                                     juce::XmlElement::TextFormat().singleLine().withoutHeader() };
    for (const auto& format : formats)
    {
        const auto text = tree->toString(format);
        ASSERT_TRUE(tavrel::xml::canParse(text)) << text;
        const auto back = tavrel::xml::parse(text);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isEquivalentTo(juce::parseXML(text).get(), false));
    }

    tavreltest::TempDir dir;
    const auto settingsFile = dir / "s.settings";
    {
        juce::PropertiesFile settings(settingsFile, {});
        settings.setValue("chain", tree.get());
        settings.setValue("plain", awkwardText());
    }
    const auto settingsText = settingsFile.loadFileAsString();
    EXPECT_TRUE(tavrel::xml::canParse(settingsText)) << settingsText;
    const auto file = tavrel::xml::parseFile(settingsFile);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->hasTagName("PROPERTIES"));
}

// The root is level 1; a self-closed element counts at its own level.
TEST(BoundedXml, DepthBoundIsExact)
{
    struct Case
    {
        const char* text;
        int depth;
    };
    const Case cases[] = {
        { "<a/>", 1 },
        { "<a></a>", 1 },
        { "<a><b/></a>", 2 },
        { "<a><b><c/></b><d/></a>", 3 },
        { "<a>t<b>u<c x='1'>v</c></b></a>", 3 },
        { "<?xml version=\"1.0\"?><!-- c --><a><!-- <b><b><b> --><![CDATA[<b><b><b>]]></a>", 1 },
        { "<a q=\"<b><b><b>\"/>", 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(tavrel::xml::canParse(c.text, depth(c.depth))) << c.text;
        EXPECT_FALSE(tavrel::xml::canParse(c.text, depth(c.depth - 1))) << c.text;
        const auto parsed = tavrel::xml::parse(c.text, depth(c.depth));
        ASSERT_NE(parsed, nullptr) << c.text;
        EXPECT_EQ(depthOf(*parsed), c.depth) << c.text;
    }
    EXPECT_TRUE(tavrel::xml::canParse(nested(128)));
    EXPECT_FALSE(tavrel::xml::canParse(nested(129)));
}

// 30,000 nested elements (about 210 KB with their closing tags, 90 KB
// without): refused at once, in each form the program meets them.
TEST(BoundedXml, DeepNestingIsRefusedWithoutParsing)
{
    const auto open = juce::String::repeatedString("<a>", 30000);
    for (const auto& text : { open, nested(30000), "<r x=\"1\">" + open })
    {
        EXPECT_FALSE(tavrel::xml::canParse(text));
        EXPECT_EQ(tavrel::xml::parse(text), nullptr);
    }
    juce::MemoryBlock envelope;
    {
        juce::MemoryOutputStream out(envelope, false);
        out.writeInt(0x21324356);
        out.writeInt((int) open.getNumBytesAsUTF8() + 1);
        out << open;
        out.writeByte(0);
    }
    EXPECT_EQ(tavrel::xml::parseBinaryEnvelope(envelope.getData(), (int) envelope.getSize()), nullptr);
    juce::PropertySet settings;
    settings.setValue("chain", open);
    EXPECT_EQ(tavrel::xml::parseValue(settings, "chain"), nullptr);
}

// What the framework's parser reads otherwise than the scan, expands, loops
// on or reads past: refused whole.
TEST(BoundedXml, ConstructsTheParserReadsDifferentlyAreRefused)
{
    const char* const refused[] = {
        "",
        "   ",
        "text before <a/>",
        "<!DOCTYPE a [<!ENTITY e \"<b><b><b>\">]><a>&e;</a>",
        "<a><?pi?></a>",
        "<?\?><S e=\"\"><?\?>\"",
        "<a>&nbsp;</a>",
        "<a>&</a>",
        "<a>& b;</a>",
        "<a>&#;</a>",
        "<a>&#x;</a>",
        "<a>&#12</a>",
        "<a>&#x123456789;</a>",
        "<a>&#1234567890123;</a>",
        "<a>&<b><b><b>;</a>",
        "<p><a x=\"&z\" y=\";\"<q><q><q></q></q></q></a></p>",
        "<p><a \"<q><q><q>\"></a></p>",
        "<p><a x=1><q/></a></p>",
        "<p><a x><q/></a></p>",
        "<p><a <!-- c --> x=\"1\"/></p>",
        "< a/>",
        "<a/ >",
        "<a></a",
        "<a>",
        "<a x=\"1",
        "<a><b></a>",
        "<a><!-- open</a>",
        "<a><![CDATA[open</a>",
        "<a><!x></a>",
        "</x><a/>",
    };
    for (const auto* text : refused)
    {
        EXPECT_FALSE(tavrel::xml::canParse(juce::String::fromUTF8(text))) << text;
        EXPECT_EQ(tavrel::xml::parse(juce::String::fromUTF8(text)), nullptr) << text;
    }
    // A name beyond ASCII: the parser ends some names early and reads the rest as text.
    EXPECT_FALSE(tavrel::xml::canParse(juce::String::fromUTF8(u8"<p><a\u00a0x=\"<q><q>\"/></p>")));
    // A broken UTF-8 sequence: the parser steps over the markup after its first byte.
    const char broken[] = "<p><a x=\"\xe0\"><q/></a></p>";
    EXPECT_FALSE(tavrel::xml::canParse(broken, sizeof(broken) - 1));
    // Larger than the bound.
    tavrel::xml::Bounds small;
    small.maxBytes = 10;
    EXPECT_FALSE(tavrel::xml::canParse("<abcdefghij/>", small));
    EXPECT_TRUE(tavrel::xml::canParse("<abcdefg/>", small));
}

// What the parser reads exactly as the scan does passes.
TEST(BoundedXml, PlainVariationsPass)
{
    const char* const accepted[] = {
        "<a/>",
        "  \r\n<a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- note --><?other ?><a/>",
        "<a x='1' y = \"2\"z=\"3\"/>",
        "<a x=\"&AMP;&Lt;&gt;&quot;&apos;&#65;&#x1F3B9;&#000000000065;&#x0000fffd;\">&amp;</a>",
        "<a>&lt;b&gt; &#10; <![CDATA[ <b> & ]]> <!-- <b> --></a>",
        "<a>1 > 0</a>",
        "<a></b>",
        "<a/>trailing text is never read",
        "<a:b.c-d_e f:g=\"h\"/>",
    };
    for (const auto* text : accepted)
    {
        EXPECT_TRUE(tavrel::xml::canParse(juce::String::fromUTF8(text))) << text;
        EXPECT_NE(tavrel::xml::parse(juce::String::fromUTF8(text)), nullptr) << text;
    }
    // A file in UTF-16 with its byte-order mark is read as the framework reads it.
    tavreltest::TempDir dir;
    ASSERT_TRUE((dir / "u16.xml").replaceWithText("<a x=\"1\"><b/></a>", true, true, nullptr));
    const auto fromFile = tavrel::xml::parseFile(dir / "u16.xml");
    ASSERT_NE(fromFile, nullptr);
    EXPECT_NE(fromFile->getChildByName("b"), nullptr);
}

// Thousands of small damaged documents: whenever the scan lets one through,
// the framework's parser reads a whole tree no deeper than the bound. (Small
// documents, so a wrong answer shows as a failed check, not a crash.)
TEST(BoundedXml, WhatPassesParsesWithinTheBound)
{
    const std::string seeds[] = {
        "<?xml version=\"1.0\"?><r a=\"x&amp;y\"><b c='1'><c>t&#65;<![CDATA[<d>]]></c><!--<e>--></b><f/></r>",
        "<!--x--><?p?><r><a b=\"&lt;c&gt;\" d='&#x41;'/><e f=\"'\">&quot;<g>h</g></e></r>",
    };
    const std::string alphabet = "<>/=\"'&;#x!?-[] \nabAB1";
    std::mt19937 random(20261215);
    int passed = 0;
    for (int round = 0; round < 100000; ++round)
    {
        std::string text = seeds[round % 2];
        const int edits = 1 + (int) (random() % 6);
        for (int e = 0; e < edits; ++e)
        {
            const auto at = (size_t) (random() % (text.size() + 1));
            switch (random() % 3)
            {
                case 0: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
                case 1:
                    if (at < text.size())
                        text.erase(at, 1);
                    break;
                default:
                    if (at < text.size())
                        text[at] = alphabet[random() % alphabet.size()];
                    break;
            }
        }
        if (!tavrel::xml::canParse(text.c_str(), text.size(), depth(3)))
            continue;
        ++passed;
        juce::XmlDocument parser(juce::String::fromUTF8(text.c_str(), (int) text.size()));
        const auto tree = parser.getDocumentElement();
        ASSERT_NE(tree, nullptr) << text;
        ASSERT_LE(depthOf(*tree), 3) << text;
    }
    EXPECT_GT(passed, 1000);
}
