/*
 * Checks the text side of the remote protocol as pure functions, with no server or message loop.
 * The cases follow a request on its way through: the path is taken from the raw bytes, split into
 * route, query and token, the token is compared and a scene number read. On the way back, status
 * values are escaped into JSON and framed as an HTTP response. Tables hold the inputs with many
 * edge cases, and JSON bodies are also read back with JUCE's parser.
 */
#include "remote/RemoteProtocol.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

using namespace tavrelremote;

namespace
{
// Building a juce::String straight from a char pointer is meant for ASCII only, so texts with
// accents go through here.
juce::String u8(const char* s)
{
    return juce::String::fromUTF8(s);
}

// Test names shown by CTest: letters, digits and '/' of the case, '_' for the rest.
std::string caseName(const std::string& text)
{
    // Cuts at 40 bytes to keep names short; "GET /pair" becomes "GET_/pair". The cast is needed
    // because isalnum is undefined for negative char values, which UTF-8 bytes can be.
    std::string out;
    for (char c : text.substr(0, 40))
        out += (std::isalnum((unsigned char) c) != 0 || c == '/') ? c : '_';
    return out;
}

struct EscapeCase
{
    const char* text;     // UTF-8
    // Without the surrounding quotes, which jsonEscape does not add.
    const char* expected; // UTF-8
};

void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << caseName(c.text);
}

class JsonEscapeTable : public ::testing::TestWithParam<EscapeCase>
{};

// Two checks back each other up: the exact text fixes which escape is used, and the parser shows
// that it means the original string.
TEST_P(JsonEscapeTable, EscapesQuotesBackslashesAndEveryControlCharacter)
{
    const auto& c = GetParam();
    const juce::String escaped = jsonEscape(u8(c.text));
    EXPECT_EQ(escaped, u8(c.expected));
    // The framework's own JSON reader gives the text back unchanged.
    const juce::var parsed = juce::JSON::parse("[\"" + escaped + "\"]");
    ASSERT_TRUE(parsed.isArray()) << escaped;
    EXPECT_EQ(parsed[0].toString(), u8(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonEscapeTable,
    ::testing::Values(EscapeCase { "Grande \xC3\xA9 o Senhor", "Grande \xC3\xA9 o Senhor" },
                      EscapeCase { "Dia \"feliz\"", "Dia \\\"feliz\\\"" }, EscapeCase { "a\\b", "a\\\\b" },
                      EscapeCase { "\\\"", "\\\\\\\"" }, EscapeCase { "linha1\nlinha2", "linha1\\nlinha2" },
                      EscapeCase { "cr\rtab\t", "cr\\rtab\\t" }, EscapeCase { "\x01\x1f", "\\u0001\\u001f" },
                      EscapeCase { "del\x7f", "del\\u007f" }, EscapeCase { "nel\xC2\x85", "nel\\u0085" },
                      EscapeCase { "Can\xC3\xA7\xC3\xA3o \xE2\x99\xAA", "Can\xC3\xA7\xC3\xA3o \xE2\x99\xAA" }));

TEST(RemoteProtocol, EscapedStatusIsOneValidJsonObjectWhateverTheSongName)
{
    RemoteStatus s;
    s.sceneNumber = 4;
    s.song = u8("Oceanos \"ao vivo\"\nfinal\r\t\x02");
    // One real backslash, so the expected body shows two.
    s.section = "Refr\\o";
    s.key = "F#";
    s.bpm = 72.5;
    s.playback = true;
    s.click = false;
    s.safeMode = true;
    const juce::String body = statusBody(s);
    EXPECT_EQ(body,
              u8("{\"scene\":4,\"song\":\"Oceanos \\\"ao vivo\\\"\\nfinal\\r\\t\\u0002\",\"section\":\"Refr\\\\o\","
                 "\"key\":\"F#\",\"bpm\":72.50,\"playback\":true,\"click\":false,\"safeMode\":true}"));
    const juce::var parsed = juce::JSON::parse(body);
    ASSERT_TRUE(parsed.isObject());
    EXPECT_EQ(parsed["song"].toString(), s.song);
    EXPECT_EQ((int) parsed["scene"], 4);
    // The earlier song contains blanks of its own. With plain names, any blank found would have to
    // come from the formatting between fields.
    s.song = "Oceanos";
    s.section = "Ponte";
    EXPECT_FALSE(statusBody(s).containsChar(' '));
}

TEST(RemoteProtocol, TempoHasExactlyTwoDecimals)
{
    // 89.999 and 30.126 tell rounding from cutting off, which would give 89.99 and 30.12.
    for (auto [bpm, text] : { std::pair<double, const char*> { 120.0, "120.00" },
                              { 89.999, "90.00" },
                              { 30.126, "30.13" },
                              { 300.0, "300.00" } })
    {
        RemoteStatus s;
        s.bpm = bpm;
        // The closing comma belongs to the check: without it, a third decimal would still match.
        EXPECT_TRUE(statusBody(s).contains(juce::String(",\"bpm\":") + text + ",")) << statusBody(s);
    }
}

struct PathCase
{
    // A std::string rather than a char pointer, because one request has a zero byte inside.
    std::string request;
    const char* path;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << caseName(c.request);
}

class RequestPathTable : public ::testing::TestWithParam<PathCase>
{};

// The function gets a pointer and a length, as from a socket buffer, so the length decides where
// the request ends.
TEST_P(RequestPathTable, TakesTheTextBetweenTheFirstTwoBlanksOfTheFirstLine)
{
    const auto& c = GetParam();
    EXPECT_EQ(requestPath(c.request.data(), (int) c.request.size()), u8(c.path));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestPathTable,
    ::testing::Values(PathCase { "GET /status?token=abc HTTP/1.1\r\nHost: x\r\n\r\n", "/status?token=abc" },
                      PathCase { "GET /pair", "/pair" }, PathCase { "GET /pair\r\nX: a b c\r\n\r\n", "/pair" },
                      PathCase { "GET\r\n /pair x\r\n", "" }, PathCase { "POST /next HTTP/1.0\n\n", "/next" },
                      PathCase { "GET  /panic HTTP/1.1\r\n", "" }, PathCase { "garbage", "" },
                      PathCase { std::string("GET /sc\0ene/3 HTTP/1.1\r\n", 24), "/sc" },
                      PathCase { "GET /caf\xC3\xA9 HTTP/1.1\r\n", "/caf\xC3\xA9" },
                      PathCase { "GET /\xff\xfe/3 HTTP/1.1\r\n", "/?"
                                                                 "?/3" }));

struct SplitCase
{
    const char* path;
    const char* route;
    const char* query;
    const char* token;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << caseName(c.path);
}

class SplitTable : public ::testing::TestWithParam<SplitCase>
{};

// The first '?' ends the route and everything after it is the query, even another '?'. So
// "/a?b?token=c" gives the query "b?token=c", in which the token is still found. A token value
// stops at '&', and "tok=" is not taken for "token=".
TEST_P(SplitTable, RouteQueryAndToken)
{
    const auto& c = GetParam();
    const auto r = splitPath(c.path);
    EXPECT_EQ(r.route, c.route);
    EXPECT_EQ(r.query, c.query);
    EXPECT_EQ(r.token, c.token);
}

INSTANTIATE_TEST_SUITE_P(Paths, SplitTable,
                         ::testing::Values(SplitCase { "/status", "/status", "", "" },
                                           SplitCase { "/status?token=abc", "/status", "token=abc", "abc" },
                                           SplitCase { "/next?x=1&token=k9&y=2", "/next", "x=1&token=k9&y=2", "k9" },
                                           SplitCase { "/next?token=", "/next", "token=", "" },
                                           SplitCase { "/a?b?token=c", "/a", "b?token=c", "c" },
                                           SplitCase { "/scene/3?tok=c", "/scene/3", "tok=c", "" }));

// The comparison is exact in length and letter case, and holds for accented text as well.
TEST(RemoteProtocol, TokenMatchesOnlyTheWholeNonEmptyPairingToken)
{
    EXPECT_TRUE(tokenAccepted("s3cret", "s3cret"));
    EXPECT_FALSE(tokenAccepted("s3cre", "s3cret"));
    EXPECT_FALSE(tokenAccepted("s3crets", "s3cret"));
    EXPECT_FALSE(tokenAccepted("S3cret", "s3cret"));
    EXPECT_FALSE(tokenAccepted("", "s3cret"));
    // An empty pairing token lets nothing through, not even an empty token.
    EXPECT_FALSE(tokenAccepted("", ""));
    EXPECT_FALSE(tokenAccepted("x", ""));
    EXPECT_TRUE(tokenAccepted(u8("s\xC3\xA9nha"), u8("s\xC3\xA9nha")));
}

// Only reads the number and does not judge its range: 11 and -3 come back as they are, and the
// caller must reject them. Missing digits give 0, which is no scene either, and a number too long
// for an int comes back as 100000 instead of overflowing.
TEST(RemoteProtocol, SceneRouteNumber)
{
    const std::pair<const char*, int> cases[] = { { "/scene/3", 3 },    { "/scene/10", 10 },
                                                  { "/scene/0", 0 },    { "/scene/11", 11 },
                                                  { "/scene/abc", 0 },  { "/scene/", 0 },
                                                  { "/scene/3abc", 3 }, { "/scene/-3", -3 },
                                                  { "/scene/007", 7 },  { "/scene/99999999999999999999", 100000 } };
    for (const auto& [route, n] : cases)
        EXPECT_EQ(sceneRouteNumber(route), n) << route;
}

// The body has 17 characters but 19 bytes. A length counted in characters would make a client drop
// the last two bytes.
TEST(RemoteProtocol, ResponseFramingCountsUtf8Bytes)
{
    const juce::String body = u8("{\"song\":\"Can\xC3\xA7\xC3\xA3o\"}");
    const auto block = frameResponse(body);
    // Built from pointer and size, since the block is plain bytes and its end is not marked by a
    // zero.
    const std::string text(static_cast<const char*>(block.getData()), block.getSize());
    const std::string expectedBody = "{\"song\":\"Can\xC3\xA7\xC3\xA3o\"}";
    EXPECT_EQ(text, "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\n"
                    "Connection: close\r\nContent-Length: "
                        + std::to_string(expectedBody.size()) + "\r\n\r\n" + expectedBody);
    EXPECT_EQ(expectedBody.size(), 19u); // "ç" and "ã" take two bytes each
}

TEST(RemoteProtocol, PairingBodyListsTheCommands)
{
    const juce::var parsed = juce::JSON::parse(pairingBody());
    ASSERT_TRUE(parsed.isObject());
    EXPECT_EQ(parsed["tavreldaw"].toString(), "remote");
    EXPECT_EQ((int) parsed["port"], 19765);
    EXPECT_EQ(parsed["pairing"].toString(), "manual_token_required");
    ASSERT_TRUE(parsed["commands"].isArray());
    EXPECT_EQ(parsed["commands"].size(), 10);
    // Checks a place in the list as well as the count, so inserting or reordering commands before
    // this one fails here.
    EXPECT_EQ(parsed["commands"][5].toString(), "scene/N");
}
} // namespace
