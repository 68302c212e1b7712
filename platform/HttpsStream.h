#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// One HTTPS GET read as a stream, on libcurl (the library the framework's own
// web streams use on this platform). It differs from the framework's stream in
// the points the library services rely on:
// - only https:// is spoken, the peer's certificate and host name are always
//   verified, and no redirect is followed: a 3xx answer reaches the caller,
//   which checks the new address itself before asking again;
// - the certificate authorities are the system's, unless the environment
//   variable TAVRELDAW_QA_CA_FILE names an absolute path to a PEM file: then
//   that file alone is trusted (the tests' private authority, so their local
//   service can be reached without ever switching verification off);
// - cancel() may be called from any thread while another one connects or
//   reads: the blocked call returns within a few milliseconds;
// - a stall time-out ends a connection on which nothing arrives (the
//   framework's stream does the same through the library's low-speed limit);
//   a speed floor ends one that trickles, and a deadline ends the whole
//   request at a fixed time whatever the server sends, so a server can never
//   hold a caller longer than it allows.
// Thread: one thread connects and reads; cancel() from any thread, but never
// after the stream has been destroyed (owners guard that with a lock).
namespace tavrelplatform
{
class HttpsStream : public juce::InputStream
{
public:
    struct Options
    {
        // "Name: value" lines, separated by line feeds.
        juce::String extraHeaders;
        // Time allowed for the TCP and TLS connection; 0: the library's default.
        int connectTimeoutMs = 0;
        // Ends the request with an error when no byte arrives for this long
        // (headers or body); 0: waits as long as the server keeps the connection.
        int stallTimeoutMs = 0;
        // Ends the request with an error when, in one of the stretches of
        // lowSpeedWindowMs that follow the start, fewer than lowSpeedBytesPerSecond
        // bytes of the body a second arrived on average (headers trickled a
        // byte at a time count as nothing); 0: no floor.
        int lowSpeedBytesPerSecond = 0;
        int lowSpeedWindowMs = 0;
        // A point on the high-resolution millisecond counter
        // (juce::Time::getMillisecondCounterHiRes) after which connect and read
        // fail, however fast bytes arrive; 0 or less: none.
        double deadlineMs = 0.0;
    };

    // Which limit of the options ended the request, if one did.
    enum class LimitReached
    {
        none,
        stalled,  // nothing arrived for stallTimeoutMs
        tooSlow,  // below the speed floor
        deadline  // past deadlineMs
    };

    HttpsStream(const juce::String& url, Options options);
    ~HttpsStream() override;

    // Sends the request and waits for the response headers. False when no
    // answer came (refused, time-out, TLS failure, cancelled).
    bool connect();
    void cancel();
    bool isCancelled() const noexcept;
    // The transfer failed or was cancelled (an HTTP error status is not an error here).
    bool isError() const;
    LimitReached limitReached() const noexcept;
    // The status of the answer; 0 before connect() succeeded.
    int getStatusCode() const noexcept;
    // Header names compare without regard to case.
    juce::StringPairArray getResponseHeaders() const;
    // The absolute address named by the Location header of a 3xx answer (empty otherwise).
    juce::String getRedirectUrl() const;

    // Content-Length of the answer, -1 when unknown.
    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    // Only forward, by reading and discarding.
    bool setPosition(juce::int64 newPosition) override;

    // The authority file named by TAVRELDAW_QA_CA_FILE (a non-existent file when not set).
    static juce::File trustedAuthorityOverride();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE(HttpsStream)
};
} // namespace tavrelplatform
