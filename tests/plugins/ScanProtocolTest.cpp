/*
 * Checks the request and reply encoding used between the scanning program and its worker process,
 * along with the scan token and the timeout setting. Requests are also written by hand as raw
 * bytes, so a layout change made in the encoder and decoder together still fails here.
 * decodeScanRequest fills the caller's request as it reads, and startScanResult echoes whatever
 * was filled, so the refusal cases check the fields as well as the message. Replies travel as XML
 * text through encodeReply and decodeReply.
 */
#include "plugins/ScanProtocol.h"
#include "plugins/PluginScannerSubprocess.h"
#include "plugins/ScannerSuperprocess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace TavrelDAWPluginScan;

namespace
{
// A request block written by hand, field by field, as the wire layout says.
juce::MemoryBlock handBlock(std::initializer_list<int> head, std::initializer_list<const char*> texts, int classIndex,
                            bool withClassIndex = true)
{
    juce::MemoryBlock b;
    for (int v : head)
    {
        // Least significant byte first on any machine: 258 is 0x0102 and becomes 02 01 00 00,
        // while -1 becomes four FF bytes.
        const juce::uint8 bytes[4] = { (juce::uint8) v, (juce::uint8)(v >> 8), (juce::uint8)(v >> 16),
                                       (juce::uint8)(v >> 24) };
        b.append(bytes, 4);
    }
    // The + 1 copies the terminating zero, which is what separates the texts. An empty text is
    // therefore still present, as a single zero byte.
    for (auto* t : texts)
        b.append(t, std::strlen(t) + 1);
    // Passing false ends the block after the last text, which makes a request cut off just before
    // its final field.
    if (withClassIndex)
    {
        const juce::uint8 bytes[4] = { (juce::uint8) classIndex, (juce::uint8)(classIndex >> 8),
                                       (juce::uint8)(classIndex >> 16), (juce::uint8)(classIndex >> 24) };
        b.append(bytes, 4);
    }
    return b;
}
} // namespace

TEST(ScanProtocol, EncodedRequestMatchesTheWireLayoutByteForByte)
{
    ScanRequest r;
    r.phase = phaseVst3ClassValidation;
    r.token = "1-2";
    r.format = "VST3";
    r.path = "/x.vst3";
    r.environment = "<ENVIRONMENT/>";
    // Two different non-zero bytes, so a swapped byte order or an index cut to one byte would show
    // in the comparison.
    r.classIndex = 258;
    EXPECT_EQ(encodeScanRequest(r), handBlock({ 3, 4 }, { "1-2", "VST3", "/x.vst3", "", "<ENVIRONMENT/>" }, 258));
}

struct DecodeCase
{
    // Becomes the suffix of the gtest name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    juce::MemoryBlock block;
    // Empty when the request is to be accepted.
    const char* refusal;
    // This and the next two fields are what the request holds after decoding, also after a
    // refusal. Fields not reached keep their starting values: phase 1, empty token, class index
    // -1.
    int phase;
    const char* token;
    int classIndex;
};

class ScanProtocolDecode : public ::testing::TestWithParam<DecodeCase>
{};

TEST_P(ScanProtocolDecode, RefusesOrAcceptsAsTheChecksSay)
{
    const auto& c = GetParam();
    // Must be a fresh request for each case, because the expected values include the defaults of
    // fields the decoder never reached.
    ScanRequest r;
    EXPECT_EQ(decodeScanRequest(c.block, r), juce::String(c.refusal));
    EXPECT_EQ(r.phase, c.phase);
    EXPECT_EQ(r.token, juce::String(c.token));
    EXPECT_EQ(r.classIndex, c.classIndex);
}

// The expected fields show where decoding stopped. "protocol2" leaves the token empty although the
// block holds "t", "phase9" keeps phase 1 because a bad phase is not stored, and "noPath" keeps
// both phase 5 and "t". Class index -1 is fine in phase 1 but refused in phase 4, where 0 is the
// lowest valid index. "truncatedText" passes its size, 4 + 4 + 3 = 11, since the literal contains
// zero bytes; its unterminated "tok" is not taken as a token.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanProtocolDecode,
    ::testing::Values(DecodeCase { "ok", handBlock({ 3, 1 }, { "t", "VST3", "/p", "", "" }, -1), "", 1, "t", -1 },
                      DecodeCase { "protocol2", handBlock({ 2, 1 }, { "t", "VST3", "/p", "", "" }, -1),
                                   "unsupported scanner protocol", 1, "", -1 },
                      DecodeCase { "phase9", handBlock({ 3, 9 }, { "t", "VST3", "/p", "", "" }, -1),
                                   "invalid scanner phase", 1, "", -1 },
                      DecodeCase { "phase0", handBlock({ 3, 0 }, { "t", "VST3", "/p", "", "" }, -1),
                                   "invalid scanner phase", 1, "", -1 },
                      DecodeCase { "noToken", handBlock({ 3, 2 }, { "", "VST3", "/p", "", "" }, -1),
                                   "scanner request is missing token, format or identifier", 2, "", -1 },
                      DecodeCase { "noPath", handBlock({ 3, 5 }, { "t", "VST3", "", "", "" }, -1),
                                   "scanner request is missing token, format or identifier", 5, "t", -1 },
                      DecodeCase { "classMinus1", handBlock({ 3, 4 }, { "t", "VST3", "/p", "", "" }, -1),
                                   "VST3 class validation is missing its class index", 4, "t", -1 },
                      DecodeCase { "class0", handBlock({ 3, 4 }, { "t", "VST3", "/p", "", "" }, 0), "", 4, "t", 0 },
                      // Cut short: the strings end without their zero byte, or the class index is missing.
                      DecodeCase { "truncatedText", juce::MemoryBlock("\x03\0\0\0\x01\0\0\0tok", 11),
                                   "scanner request is missing token, format or identifier", 1, "", -1 },
                      DecodeCase { "noClassIndex", handBlock({ 3, 1 }, { "t", "VST3", "/p", "", "" }, 0, false),
                                   "scanner request is missing token, format or identifier", 1, "t", -1 },
                      DecodeCase { "threeBytes", juce::MemoryBlock("\x03\0\0", 3), "unsupported scanner protocol", 1,
                                   "", -1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanProtocol, ResultCarriesEnvironmentAttributesRightAfterPath)
{
    ScanRequest r;
    r.token = "tok";
    r.format = "VST3";
    r.path = "/p";
    juce::XmlElement env("ENVIRONMENT");
    for (int i = 0; i < 15; ++i)
        env.setAttribute("a" + juce::String(i), i);
    r.environment = env.toString(juce::XmlElement::TextFormat().singleLine());
    auto result = startScanResult(r);
    // Five fixed attributes plus the 15 from the environment. The checks below go by position, so
    // the order matters as well as the count: a0 sits at index 5 and a14 at 19.
    ASSERT_EQ(result->getNumAttributes(), 20);
    const char* firstFive[] = { "protocol", "token", "phase", "format", "path" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(result->getAttributeName(i), juce::String(firstFive[i]));
    EXPECT_EQ(result->getStringAttribute("phase"), "discovery");
    EXPECT_EQ(result->getAttributeName(5), "a0");
    EXPECT_EQ(result->getAttributeName(19), "a14");
}

TEST(ScanProtocol, ReplyTravelsAsOneLineOfXmlWithTheDeclaration)
{
    juce::XmlElement e("PROGRESS");
    // The line break has to be escaped inside the attribute to keep the reply on one line, and
    // must come back as a real one after decoding.
    e.setAttribute("detail", "a\nb");
    const auto block = encodeReply(e);
    const auto text = block.toString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE(text.containsChar('\n'));
    EXPECT_NE(text.getLastCharacter(), 0);
    auto back = decodeReply(block);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getStringAttribute("detail"), "a\nb");
}

// Garbage and a reply cut in half are not XML: the coordinator gets an empty
// result, which no reader takes for a success.
TEST(ScanProtocol, GarbageAndTruncatedRepliesDecodeToNothing)
{
    juce::XmlElement e("SCAN_RESULT");
    e.setAttribute("status", "loaded_success");
    const auto whole = encodeReply(e);
    // Half of the block always ends before the only element is closed, so no complete document is
    // left to parse.
    for (const auto& block : { juce::MemoryBlock("\xff\xfe garbage", 10),
                               juce::MemoryBlock(whole.getData(), whole.getSize() / 2), juce::MemoryBlock() })
        EXPECT_EQ(decodeReply(block), nullptr) << block.toString();
}

TEST(ScanProtocol, TokensAreFreshAndShapedAsTimeAndRandomNumber)
{
    // Both tokens may be made within the same millisecond, so the part after the time has to tell
    // them apart.
    const auto a = makeScanToken(), b = makeScanToken();
    EXPECT_NE(a, b);
    const auto millis = a.upToFirstOccurrenceOf("-", false, false).getLargeIntValue();
    EXPECT_NEAR((double) millis, (double) juce::Time::currentTimeMillis(), 5000.0);
    // Only the first dash is cut off, and the allowed set has a dash because the rest may be a
    // negative number: "17--42" leaves "-42".
    EXPECT_TRUE(a.fromFirstOccurrenceOf("-", false, false).containsOnly("-0123456789"));
}

struct TimeoutCase
{
    const char* value; // nullptr: unset
    int expected;
};

class ScanTimeout : public ::testing::TestWithParam<TimeoutCase>
{};

TEST_P(ScanTimeout, ReadsTheEnvironmentVariableWithinItsBounds)
{
    tavreltest::ScopedEnv env("TAVRELDAW_PLUGIN_SCAN_TIMEOUT_MS", GetParam().value != nullptr ? GetParam().value : "");
    // Has to come after ScopedEnv, which is given an empty text for this case and would otherwise
    // set the variable again.
    if (GetParam().value == nullptr)
        ::unsetenv("TAVRELDAW_PLUGIN_SCAN_TIMEOUT_MS");
    EXPECT_EQ(pluginScanTimeoutMs(), GetParam().expected);
}

// Unset, zero, negative and non-numeric values give the default of 120000. Positive ones are held
// between 10000 and 300000, so 5000 is raised and 999999 lowered. Leading spaces, a plus sign and
// trailing letters do not spoil the number.
INSTANTIATE_TEST_SUITE_P(Table, ScanTimeout,
                         ::testing::Values(TimeoutCase { nullptr, 120000 }, TimeoutCase { "0", 120000 },
                                           TimeoutCase { "abc", 120000 }, TimeoutCase { "-5", 120000 },
                                           TimeoutCase { "5000", 10000 }, TimeoutCase { "999999", 300000 },
                                           TimeoutCase { "60000", 60000 }, TimeoutCase { "  +15000ms", 15000 }));

// The worker answers a refused request with a SCAN_RESULT of the fields read so far.
TEST(ScanWorkerPhases, RefusedRequestNamesTheFailedCheck)
{
    ScanRequest r;
    const auto refusal = decodeScanRequest(handBlock({ 2, 1 }, { "t", "VST3", "/p", "", "" }, -1), r);
    // Has to follow the decoding, since it copies from r. The protocol is checked before the token
    // is read, so the token stays empty although the block carries "t".
    auto result = startScanResult(r);
    setScanFailure(*result, "host_internal_error", "protocol", {}, "invalid_request", refusal);
    EXPECT_EQ(result->getStringAttribute("phase"), "discovery");
    EXPECT_EQ(result->getStringAttribute("token"), "");
    EXPECT_EQ(result->getStringAttribute("errorMessage"), "unsupported scanner protocol");
}
