#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace tavreltest
{
// A TCP port on 127.0.0.1 that nothing listens on right now.
int freeLoopbackPort();

// The raw HTTP exchange of a remote: connects to 127.0.0.1:port, sends the
// bytes (then, when asked, ends its sending side), and reads until the server
// closes or `timeoutMs` passed. Empty when it could not connect.
std::string rawExchange(int port, const std::string& request, bool endSending = false, int timeoutMs = 8000);
// The body after the header of an HTTP reply (empty without one).
std::string httpBody(const std::string& reply);
// The Content-Length header's value, -1 without one.
long httpContentLength(const std::string& reply);

// Runs `curl` with these arguments (after "-sS --max-time 8") and gives its
// standard output; ok is false when curl failed.
struct CurlResult
{
    bool ok = false;
    std::string output;
};
CurlResult runCurl(const std::vector<std::string>& arguments);

// Runs `work` on a thread of its own while this (the message) thread runs
// queued messages, so the remote's status reads and commands can run; false
// when it did not end within the time.
bool runWhilePumping(std::function<void()> work, int timeoutMs = 30000);
} // namespace tavreltest
