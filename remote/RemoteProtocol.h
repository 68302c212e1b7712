#pragma once

#include <juce_core/juce_core.h>

// The remote control's wire format: the request line it reads, the routes and
// query it understands, and the JSON bodies and HTTP framing it answers with.
// Pure functions of their arguments: any thread.
namespace tavrelremote
{
// The fixed bodies.
inline const char* const okBody = "{\"ok\":true}";
inline const char* const tokenRequiredBody = "{\"error\":\"token_required\"}";
inline const char* const offlineBody = "{\"error\":\"offline\"}";
inline const char* const busyBody = "{\"error\":\"busy\"}";
// The port a pairing reply announces when no server is listening.
inline constexpr int defaultPort = 19765;
// The pairing information, announcing `port` (the one the server listens on).
juce::String pairingBody(int port = defaultPort);

// JSON string content: backslash and double quote escaped, line feed,
// carriage return and tab as \n, \r and \t, and every other control character
// (U+0000..U+001F, U+007F..U+009F) as \u00XX, so any text the user typed
// gives valid JSON and cannot end the string early. Nothing else changes.
juce::String jsonEscape(const juce::String& text);

// The path of a request: the request line is the text up to the first
// carriage return and line feed (all of it without one; a zero byte ends it),
// the path its part after the first blank up to the next blank, trimmed.
// Bytes that are not valid UTF-8 become '?'.
juce::String requestPath(const char* bytes, int size);

// A path split into its route (up to the first "?"), its query (after it) and
// the token (the query after the first "token=" up to the next "&"; empty
// without one). No percent-decoding: the token is compared as it was sent.
struct RemoteRequest
{
    juce::String route, query, token;
};
RemoteRequest splitPath(const juce::String& path);

// Whether a path's route answers only with the pairing token ("/pair" does
// not): a request that needs none is never a guess.
bool routeNeedsToken(const juce::String& path);

// Whether the sent token is the pairing token. An empty pairing token matches
// nothing, and the comparison takes the same time wherever the texts differ.
bool tokenAccepted(const juce::String& sent, const juce::String& pairingToken);

// The integer at the start of a scene route's number ("3", "3x": 3; "", "x": 0;
// a number too large for an int gives a value above 10).
int sceneRouteNumber(const juce::String& route);

// The status snapshot of the live scene.
struct RemoteStatus
{
    int sceneNumber = 1; // 1..10
    juce::String song, section, key;
    double bpm = 120.0;
    bool playback = false, click = false, safeMode = false;
};
// One object without blanks: scene, song, section, key, bpm (two decimals),
// playback, click, safeMode, in this order.
juce::String statusBody(const RemoteStatus& status);

// The whole HTTP reply around a body: always status 200, the length counted
// in UTF-8 bytes.
juce::MemoryBlock frameResponse(const juce::String& body);
} // namespace tavrelremote
