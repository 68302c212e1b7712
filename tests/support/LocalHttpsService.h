#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

// A local HTTPS service for the tests of the library services and the
// updater: Python's HTTP server with TLS (tests/support/local_https_service.py)
// on 127.0.0.1 and a free port, with a certificate for "localhost" signed by a
// private test authority that openssl makes in the test's own folder. The
// program under test trusts that authority through TAVRELDAW_QA_CA_FILE (see
// platform/HttpsStream.h); nothing else does. The service is ended by its
// process id when the object goes.
namespace tavreltest
{
// Runs a program to its end (output captured when given): its exit code, or -1.
int runTool(const juce::StringArray& arguments, juce::String* output = nullptr, int timeoutMs = 60000);

// A TCP port on 127.0.0.1 that is bound but never listens: a connection to it
// is refused at once, whatever else runs on the machine. The program runs
// point the update service at it, so a start never reaches a real server.
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const noexcept { return number; }
    // "localhost:<port>".
    juce::String authority() const { return "localhost:" + juce::String(number); }

private:
    int fd = -1, number = 0;
};

// A TCP port on 127.0.0.1 that listens but never accepts or answers: the
// system completes the connection and the TLS handshake then waits for ever,
// as behind a network that swallows the answers.
class SilentPort
{
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int port() const noexcept { return number; }
    juce::String authority() const { return "localhost:" + juce::String(number); }
    // The connections made to it so far (each is taken off the queue and closed).
    int takeConnections();

private:
    int fd = -1, number = 0;
};

class LocalHttpsService
{
public:
    // folder: where the authority, the served files and the logs go.
    explicit LocalHttpsService(const juce::File& folder);
    ~LocalHttpsService();
    LocalHttpsService(const LocalHttpsService&) = delete;
    LocalHttpsService& operator=(const LocalHttpsService&) = delete;

    bool isRunning() const noexcept { return pid > 0 && portNumber > 0; }
    int port() const noexcept { return portNumber; }
    // "localhost:<port>", the value of TAVRELDAW_QA_SERVICE_HOST / TAVRELDAW_QA_UPDATE_HOST.
    juce::String authority() const;
    // "https://localhost:<port>" + path.
    juce::String url(const juce::String& path) const;
    juce::File caFile() const { return tls.getChildFile("ca.pem"); }
    juce::File root() const { return www; }

    // Answers path with the bytes (written to a file of the served folder) and
    // the route options of local_https_service.py ("status", "date", ...).
    void serve(const juce::String& path, const juce::MemoryBlock& body, const juce::var& options = {});
    void serveText(const juce::String& path, const juce::String& text, const juce::var& options = {});
    // A route without a body of its own (a redirect, an error status).
    void route(const juce::String& path, const juce::var& options);
    void forget(const juce::String& path);
    // The requests received so far, oldest first (objects with "path", "range",
    // "accept", "cache_control").
    juce::Array<juce::var> requests() const;
    juce::StringArray requestPaths() const;
    void clearRequests();

    // Route options from "name", value pairs: options({ "status", 404, "date", "omit" }).
    static juce::var options(std::initializer_list<juce::var> namesAndValues);

private:
    bool makeAuthority();
    void writeRoutes();

    juce::File folder, tls, www;
    juce::DynamicObject::Ptr routes { new juce::DynamicObject() };
    int bodies = 0;
    pid_t pid = -1;
    int portNumber = 0;
};
} // namespace tavreltest
