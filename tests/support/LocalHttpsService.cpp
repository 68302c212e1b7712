/*
 * Gives tests local network endpoints: a port that refuses, a port that stays silent, and a Python
 * HTTPS server run as a child process. The server's constructor makes the certificates, writes the
 * route table, starts the child and waits for it to report its port. After that the two sides talk
 * through files in the served folder: serve(), route() and forget() change the table in memory and
 * rewrite routes.json, while requests() reads back the log. Check isRunning() after construction,
 * since a failed step leaves the object without a process or port.
 */
#include "support/LocalHttpsService.h"

#include "support/TestEnv.h"
#include "support/TiedChild.h"

#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tavreltest
{
// Both output streams of the program end up in one text. A result of -1 means it did not start or
// was killed at the time-out, and in both cases the caller's string is left untouched.
int runTool(const juce::StringArray& arguments, juce::String* output, int timeoutMs)
{
    juce::ChildProcess child;
    if (!child.start(arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;
    // Output is drained before the wait; a program that writes a lot would otherwise block on a
    // full pipe and never exit.
    const auto text = child.readAllProcessOutput();
    if (!child.waitForProcessToFinish(timeoutMs))
    {
        child.kill();
        return -1;
    }
    if (output != nullptr)
        *output = text;
    return (int) child.getExitCode();
}

ClosedPort::ClosedPort()
{
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    // The address still has port 0, so bind lets the system pick a free one and getsockname reads
    // it back. The descriptor stays open to keep the port taken; on failure the number stays 0.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        number = ntohs(a.sin_port);
}

ClosedPort::~ClosedPort()
{
    if (fd >= 0)
        ::close(fd);
}

SilentPort::SilentPort()
{
    // Non-blocking, so that takeConnections() returns once the queue is empty instead of waiting
    // for another client.
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && ::listen(fd, 16) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        number = ntohs(a.sin_port);
}

SilentPort::~SilentPort()
{
    if (fd >= 0)
        ::close(fd);
}

// Each connection is counted once: if two arrive and then one more, successive calls return 2 and
// 1.
int SilentPort::takeConnections()
{
    int count = 0;
    for (;;)
    {
        const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return count;
        ::close(c);
        ++count;
    }
}

LocalHttpsService::LocalHttpsService(const juce::File& f)
    : folder(f), tls(f.getChildFile("tls")), www(f.getChildFile("www"))
{
    if (!tls.createDirectory() || !www.createDirectory() || !makeAuthority())
        return;
    // The still empty table is written before the child starts, so routes.json exists from its
    // first request on.
    writeRoutes();
    const auto portFile = folder.getChildFile("port");
    const auto script = sourceRoot().getChildFile("tests/support/local_https_service.py").getFullPathName();
    std::vector<std::string> args { "/usr/bin/python3",
                                    script.toStdString(),
                                    "--root",
                                    www.getFullPathName().toStdString(),
                                    "--cert",
                                    tls.getChildFile("server.pem").getFullPathName().toStdString(),
                                    "--key",
                                    tls.getChildFile("server.key").getFullPathName().toStdString(),
                                    "--port-file",
                                    portFile.getFullPathName().toStdString() };
    const auto log = folder.getChildFile("service.log").getFullPathName().toStdString();
    pid = spawnTied(args, ChildActions()
                              .open(0, "/dev/null", O_RDONLY)
                              .open(1, log, O_WRONLY | O_CREAT | O_APPEND, 0644)
                              .dup2(1, 2)
                              .closeFrom(3));
    // The port file is the sign that the service is up. The loop also ends early if the child
    // exits, rather than sitting out the full 15 seconds.
    for (int waited = 0; pid > 0 && waited < 15000; waited += 20)
    {
        const auto text = portFile.loadFileAsString().trim();
        if (text.isNotEmpty())
        {
            portNumber = text.getIntValue();
            break;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            // The child has been reaped here and its id may be reused, so it is forgotten before
            // the destructor could signal it.
            pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

LocalHttpsService::~LocalHttpsService()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // Up to three seconds are given for a normal exit before SIGKILL. Either way the child is
    // reaped, so no zombie stays behind.
    for (int waited = 0; waited < 3000; waited += 10)
    {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Three steps, each needing the files of the one before: a self-signed authority, a server key
// with its signing request, and the server certificate signed by that authority. The first failure
// skips the rest.
bool LocalHttpsService::makeAuthority()
{
    const auto path = [this](const char* name) { return tls.getChildFile(name).getFullPathName(); };
    // Written first because the signing step reads it. The names must cover the host used by
    // url(), as TLS clients check it against this list.
    tls.getChildFile("server.ext")
        .replaceWithText("subjectAltName=DNS:localhost,DNS:dl.localhost,IP:127.0.0.1\n"
                         "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    // Elliptic-curve keys: made at once, where RSA keys would take a while.
    return runTool({ "openssl",
                     "req",
                     "-x509",
                     "-newkey",
                     "ec",
                     "-pkeyopt",
                     "ec_paramgen_curve:prime256v1",
                     "-nodes",
                     "-keyout",
                     path("ca.key"),
                     "-out",
                     path("ca.pem"),
                     "-days",
                     "2",
                     "-subj",
                     "/CN=TavrelDAW test authority",
                     "-addext",
                     "basicConstraints=critical,CA:TRUE",
                     "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign" })
               == 0
           && runTool({ "openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", path("server.key"), "-out", path("server.csr"), "-subj", "/CN=localhost" })
                  == 0
           && runTool({ "openssl", "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey",
                        path("ca.key"), "-CAcreateserial", "-out", path("server.pem"), "-days", "2", "-extfile",
                        path("server.ext") })
                  == 0;
}

juce::String LocalHttpsService::authority() const
{
    return "localhost:" + juce::String(portNumber);
}

juce::String LocalHttpsService::url(const juce::String& path) const
{
    return "https://" + authority() + path;
}

juce::var LocalHttpsService::options(std::initializer_list<juce::var> namesAndValues)
{
    auto* o = new juce::DynamicObject();
    juce::var result(o);
    // A last name without a value is ignored: { "status", 404, "date" } sets just "status".
    for (auto it = namesAndValues.begin(); it != namesAndValues.end() && std::next(it) != namesAndValues.end(); it += 2)
        o->setProperty(juce::Identifier(it->toString()), *std::next(it));
    return result;
}

void LocalHttpsService::serve(const juce::String& path, const juce::MemoryBlock& body, const juce::var& options)
{
    // Every call takes a new number, even for a path served before, so an earlier body file is not
    // overwritten.
    const auto name = "body-" + juce::String(++bodies);
    auto* o = new juce::DynamicObject();
    juce::var r(o);
    // The options are copied, so the caller's object stays as it was; the body entry is set
    // afterwards and wins over one given there.
    if (auto* given = options.getDynamicObject())
        for (const auto& p : given->getProperties())
            o->setProperty(p.name, p.value);
    // The framework deletes a file it is asked to fill with nothing.
    if (body.isEmpty())
        o->setProperty("body", "");
    else
    {
        www.getChildFile(name).replaceWithData(body.getData(), body.getSize());
        o->setProperty("file", name);
    }
    // The body file is already written at this point, so the published route does not name a file
    // still to come. A second call for the same path replaces the first.
    routes->setProperty(juce::Identifier(path), r);
    writeRoutes();
}

void LocalHttpsService::serveText(const juce::String& path, const juce::String& text, const juce::var& options)
{
    serve(path, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()), options);
}

void LocalHttpsService::route(const juce::String& path, const juce::var& options)
{
    // The caller's object is shared, not copied: a later change to it would be published by the
    // next writeRoutes().
    routes->setProperty(juce::Identifier(path), options);
    writeRoutes();
}

void LocalHttpsService::forget(const juce::String& path)
{
    routes->removeProperty(juce::Identifier(path));
    writeRoutes();
}

void LocalHttpsService::writeRoutes()
{
    // Whole-file replacement: the service reads the file at every request.
    const auto target = www.getChildFile("routes.json");
    const auto temporary = www.getChildFile("routes.json.new");
    // The text goes to a second file in the same folder first, so routes.json itself never holds a
    // half-written table.
    temporary.replaceWithText(juce::JSON::toString(juce::var(routes.get())));
    temporary.moveFileTo(target);
}

juce::Array<juce::var> LocalHttpsService::requests() const
{
    juce::Array<juce::var> list;
    juce::StringArray lines;
    // The log holds one JSON object per line and is read afresh on each call; with no log file the
    // list is empty.
    lines.addLines(www.getChildFile("requests.log").loadFileAsString());
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            list.add(juce::JSON::parse(line));
    return list;
}

juce::StringArray LocalHttpsService::requestPaths() const
{
    juce::StringArray paths;
    for (const auto& r : requests())
        paths.add(r.getProperty("path", {}).toString());
    return paths;
}

void LocalHttpsService::clearRequests()
{
    www.getChildFile("requests.log").deleteFile();
}
} // namespace tavreltest
