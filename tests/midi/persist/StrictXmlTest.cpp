// The byte scanner, the tree limits and the strict integer rule of the map
// files, as tables of hand-written inputs.
#include "PersistTestSupport.h"

#include "midi/persist/MapFileValidation.h"
#include "midi/persist/StrictXml.h"

#include <gtest/gtest.h>

namespace
{
// The input is a std::string and not a char pointer, so that a row can carry zero bytes and
// invalid UTF-8 with an explicit length.
struct TextCase
{
    const char* what;
    std::string bytes;
    bool wellFormed;
};

// The root counts as one element, which is why the loop starts at 1: elements(3) gives
// <R><E/><E/></R>. A count of 0 gives the same lone root as 1.
std::string elements(int count)
{
    std::string s = "<R>";
    for (int i = 1; i < count; ++i)
        s += "<E/>";
    return s + "</R>";
}

// The outermost element is depth 1, so nested(2) gives <E><E></E></E>; nested(0) gives an empty
// text.
std::string nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<E>";
    for (int i = 0; i < depth; ++i)
        s += "</E>";
    return s;
}

// The last four rows sit on both sides of the element and depth limits of
// XmlReadLimits::mapFiles(), so a change to those limits needs a change here. The UTF-16 row
// passes its length of 8, because a plain literal would end at the first zero byte. References are
// bounded by value and by length: 1114112 is 0x110000, one past the last code point, while
// 000000065 names a valid character but has nine digits.
const TextCase textCases[] = {
    { "self-closing root", "<NOTEMAP/>", true },
    { "declaration then root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <R a=\"1\"/>", true },
    { "empty", "", false },
    { "zero byte (UTF-16)", std::string("<\0R\0/\0>\0", 8), false },
    { "doctype", "<!DOCTYPE R [<!ENTITY x \"y\">]><R/>", false },
    { "entity declaration late", "<R><!ENTITY x \"y\"></R>", false },
    { "comment with markup", "<R><!-- <a> > --></R>", true },
    { "unclosed comment", "<R><!-- </R>", false },
    { "CDATA with markup", "<R><![CDATA[ <x> ]]></R>", true },
    { "unclosed CDATA", "<R><![CDATA[ </R>", false },
    { "processing instruction inside the root", "<R><?pi x?> text</R>", false },
    { "processing instruction after the root", "<R/><?pi x?>", false },
    { "quoted processing instruction", "<R a=\"<?x?>\"/>", false },
    { "comment then declaration", "<!-- c --><?xml version=\"1.0\"?><R/>", true },
    { "unclosed declaration", "<?xml version=\"1.0\"<R/>", false },
    { "quoted >", "<R a=\"x>y\"/>", true },
    { "single-quoted <", "<R a='<'/>", true },
    { "unclosed quote", "<R a=\"x/>", false },
    { "< inside tag", "<R <a/>", false },
    { "closing without opening", "</R>", false },
    { "unbalanced", "<R><E></R>", false },
    { "truncated", "<R><E a=\"1\"/", false },
    { "no element", "just text", false },
    { "self-closing with spaces", "<R><E a=\"1\" / \n></R>", true },
    { "two-byte UTF-8", "<R a=\"\xc3\xa7\"/>", true },
    { "four-byte UTF-8", "<R a=\"\xf0\x9f\x8e\xb9\"/>", true },
    { "overlong two-byte", "<R a=\"\xc0\xaf\"/>", false },
    { "overlong three-byte", "<R a=\"\xe0\x80\xaf\"/>", false },
    { "surrogate", "<R a=\"\xed\xa0\x80\"/>", false },
    { "above U+10FFFF", "<R a=\"\xf4\x90\x80\x80\"/>", false },
    { "lone continuation", "<R a=\"\x80\"/>", false },
    { "bad continuation", "<R a=\"\xc3\x28\"/>", false },
    { "cut sequence at end", "<R/>\xe2\x82", false },
    { "Latin-1 byte", "<R a=\"\xe7\"/>", false },
    { "reference to 65", "<R a=\"&#65;&#x41;&#X1F3B9;\">&#10;</R>", true },
    { "reference to 0 in text", "<R>&#0;</R>", false },
    { "reference to 0 in a value", "<R a=\"&#x0;\"/>", false },
    { "reference without digits", "<R>&#x;</R>", false },
    { "unterminated reference", "<R>&#65</R>", false },
    { "reference to a surrogate", "<R>&#xD800;</R>", false },
    { "reference above U+10FFFF", "<R>&#1114112;</R>", false },
    { "reference with nine digits", "<R>&#000000065;</R>", false },
    { "reference inside CDATA is text", "<R><![CDATA[&#0;]]></R>", true },
    { "named entity", "<R a=\"&amp;&lt;\"/>", true },
    { "16384 elements", elements(16384), true },
    { "16385 elements", elements(16385), false },
    { "depth 32", nested(32), true },
    { "depth 33", nested(33), false },
};

class TextScanner : public testing::TestWithParam<TextCase>
{};

TEST_P(TextScanner, AcceptsExactlyWellFormedUtf8WithinLimits)
{
    const auto& c = GetParam();
    EXPECT_EQ(isWellFormedXmlText(persisttest::bytesOf(c.bytes), XmlReadLimits::mapFiles()), c.wellFormed) << c.what;
}

INSTANTIATE_TEST_SUITE_P(MapFiles, TextScanner, testing::ValuesIn(textCases));

TEST(TextScannerLimits, SizeLimitIsInclusive)
{
    auto limits = XmlReadLimits::mapFiles();
    const std::string doc = "<R/>";
    // The limit is first the document's own four bytes, then three. The text stays the same, so
    // the size alone turns the answer from true to false.
    limits.maxBytes = (juce::int64) doc.size();
    EXPECT_TRUE(isWellFormedXmlText(persisttest::bytesOf(doc), limits));
    limits.maxBytes -= 1;
    EXPECT_FALSE(isWellFormedXmlText(persisttest::bytesOf(doc), limits));
}

struct IntCase
{
    const char* text;
    bool strict;
};

// Length and value are separate bounds. 0000000001 has ten digits and passes, 00000000001 has the
// same value in eleven and fails, and 2147483648 has ten digits but is one above the largest
// 32-bit integer. The minus sign is not counted as a digit, so -2147483648 passes with eleven
// characters.
const IntCase intCases[] = {
    { "7", true },
    { "07", true },
    { "007", true },
    { "-1", true },
    { "0", true },
    { "2147483647", true },
    { "-2147483648", true },
    { "0000000001", true },
    { "", false },
    { "-", false },
    { "+7", false },
    { " 7", false },
    { "7 ", false },
    { "0x1F", false },
    { "1e3", false },
    { "2147483648", false },
    { "-2147483649", false },
    { "00000000001", false },
    { "99999999999", false },
    { "1.0", false },
    { "--1", false },
    { "\xd9\xa3", false }, // an Arabic-Indic digit
};

class StrictInteger : public testing::TestWithParam<IntCase>
{};

TEST_P(StrictInteger, OnlyPlainDecimalThatFits32Bits)
{
    const auto& c = GetParam();
    // The element is built in memory, so the text reaches the check exactly as the table gives it,
    // with no parser in between to change its white space.
    juce::XmlElement e("NOTE");
    e.setAttribute("channel", juce::String::fromUTF8(c.text));
    EXPECT_EQ(hasStrictIntAttribute(e, "channel"), c.strict) << c.text;
}

// The prefix makes this suite MapFiles/StrictInteger, which keeps it apart from the plain
// StrictInteger suite of the next test. The two have different fixture classes, and the framework
// does not allow that within one suite.
INSTANTIATE_TEST_SUITE_P(MapFiles, StrictInteger, testing::ValuesIn(intCases));

TEST(StrictInteger, MissingAttributeFailsAndValuesComeOutRight)
{
    juce::XmlElement e("NOTE");
    EXPECT_FALSE(hasStrictIntAttribute(e, "note"));
    e.setAttribute("note", "007");
    // The last argument is what comes back when the text is refused. Here 007 is read as decimal
    // 7, and further down +7 gives the fallback -1.
    EXPECT_EQ(strictIntAttribute(e, "note", -1), 7);
    e.setAttribute("note", "-2147483648");
    // The lowest int is written as a subtraction because 2147483648 alone does not fit an int
    // literal.
    EXPECT_EQ(strictIntAttribute(e, "note", -1), -2147483647 - 1);
    e.setAttribute("note", "+7");
    EXPECT_EQ(strictIntAttribute(e, "note", -1), -1);
}

TEST(XmlTreeLimits, CountsAttributesNamesValuesAndText)
{
    auto limits = XmlReadLimits::mapFiles();
    juce::XmlElement root("R");
    // Each x is one byte, so 65536 is the largest value length that passes under the map file
    // limits, and one more fails.
    root.setAttribute("a", juce::String::repeatedString("x", 65536));
    EXPECT_TRUE(isXmlTreeWithinLimits(root, limits));
    root.setAttribute("a", juce::String::repeatedString("x", 65537));
    EXPECT_FALSE(isXmlTreeWithinLimits(root, limits));

    juce::XmlElement wide("R");
    // Twenty children carry one attribute each and just meet the limit of 20. The root's own
    // attribute then makes 21, which shows that the count runs over the whole tree and not per
    // element.
    for (int i = 0; i < 20; ++i)
        wide.createNewChildElement("E")->setAttribute("v", i);
    limits.maxAttributes = 20;
    EXPECT_TRUE(isXmlTreeWithinLimits(wide, limits));
    wide.setAttribute("one", 1);
    EXPECT_FALSE(isXmlTreeWithinLimits(wide, limits));

    juce::XmlElement text("R");
    text.addTextElement(juce::String::repeatedString("t", 11));
    // The limits are taken afresh, since maxAttributes was lowered above; eleven bytes of text
    // then exceed the ten allowed.
    limits = XmlReadLimits::mapFiles();
    limits.maxTextBytes = 10;
    EXPECT_FALSE(isXmlTreeWithinLimits(text, limits));
}

TEST(XmlTextBeforeWriting, RefusesEmptyOversizeAndMalformedText)
{
    const auto limits = XmlReadLimits::mapFiles();
    EXPECT_TRUE(isXmlTextWithinLimits("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NOTEMAP/>", limits));
    EXPECT_FALSE(isXmlTextWithinLimits({}, limits));
    EXPECT_FALSE(isXmlTextWithinLimits("<NOTEMAP>", limits));
    auto small = limits;
    // The ten bytes of <NOTEMAP/> are well formed, so the limit of eight is what refuses them.
    small.maxBytes = 8;
    EXPECT_FALSE(isXmlTextWithinLimits("<NOTEMAP/>", small));
}
} // namespace
