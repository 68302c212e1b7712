#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace tavrelplatform
{
class HttpsStream;
}

// The start-up check's HTTPS GET of a small JSON document (policy v3, the
// published manifest): fixed request headers, at most three connection
// attempts under one deadline, a body size cap, the server's "Date" as trusted
// time, cancellation from another thread; and the small caches of accepted
// documents in the data folder's "Services" folder.
namespace TavrelDAWServices
{
// Owned by the thread that runs the requests for its whole life; its owner
// cancels from any thread.
struct HttpsCancelState
{
    std::mutex lock;
    // The stream a request has open right now (not owned; the request that
    // opened it unregisters it under the lock before closing it).
    tavrelplatform::HttpsStream* stream = nullptr;
    // Set once by cancel() and never cleared.
    bool cancelRequested = false;

    // Sets the flag and cancels the registered stream, if any.
    void cancel();
    // Registers a stream about to connect; false (nothing registered) when a
    // cancel came first. A null state accepts every stream.
    static bool track(HttpsCancelState* state, tavrelplatform::HttpsStream* stream);
    // Unregisters the stream before it is closed.
    static void untrack(HttpsCancelState* state);
};

struct JsonHttpsResponse
{
    int status = 0;       // of the last connection made; 0 when none was
    juce::int64 date = 0; // the "Date" header in Unix seconds; 0 when absent or invalid
    juce::String body;    // UTF-8; empty on failure
    juce::String error;   // empty, "HTTPS indisponivel" or "Resposta excedeu tamanho ou prazo"
};

// One GET of address. The deadline is a point on the high-resolution
// millisecond counter (juce::Time::getMillisecondCounterHiRes); 0 or less: none.
// The cancel state may be null. Never follows a redirect: a 3xx status reaches
// the caller. Blocking; worker threads only.
JsonHttpsResponse httpsGetJson(const juce::String& address, int capBytes, int connectTimeoutMs, double deadlineMs,
                               HttpsCancelState* cancelState);

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") as Unix seconds; 0 for
// anything malformed or outside the years 2020..2100. Pure.
juce::int64 parseDateHeader(const juce::String& text);

// The cache pairs "<name>.json" / "<name>.time" in the "Services" folder.
// True when both files were replaced. Worker threads.
bool cacheManifest(const juce::String& body);
bool cacheUpdatePolicy(const juce::String& body);

// The time stamp file holds decimal milliseconds since 1970 no older than
// days (and not in the future).
bool isCacheFresh(const juce::File& timeStampFile, int days);

// The failure texts of httpsGetJson.
constexpr const char* kHttpsUnavailable = "HTTPS indisponivel";
constexpr const char* kResponseTooLargeOrLate = "Resposta excedeu tamanho ou prazo";
// A body that is not UTF-8 text never becomes a string (status and date are kept).
constexpr const char* kResponseNotText = "Resposta nao e texto UTF-8";
} // namespace TavrelDAWServices
