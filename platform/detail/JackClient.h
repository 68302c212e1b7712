#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>

// One JACK client of the program, opened when first needed (never starting a
// server), with the server's shutdown noticed and failed opens retried only
// every few seconds: without a server every attempt fails, and the library
// says so on the error output.
// A client is not opened while another client of the process is still being
// told that its server quits (see JackShutdownGate).
// An open client only lists ports; the server runs its process callback (a
// thread of ours woken every cycle) only while it is active, so the owner
// activates it while it has ports that carry something and deactivates it
// when they are gone.
// Thread: ensure, activate, deactivate and close on the message thread; the
// process callback on JACK's.
class JackClient
{
public:
    ~JackClient() { close(); }

    // The client, open (not active) with this process callback; null without a server.
    jack_client_t* ensure(const char* name, JackProcessCallback process, void* arg);
    // The server runs the process callback from now on; false when it refused.
    bool activate();
    // The server no longer runs the process callback (a cycle under way ends
    // first); the client's ports lose their connections.
    void deactivate();
    bool isActive() const noexcept { return active; }
    void close();
    jack_client_t* get() const noexcept { return client; }
    bool serverGone() const noexcept { return gone.load(); }

private:
    jack_client_t* client = nullptr;
    bool active = false;
    std::atomic<bool> gone { false };
    std::uint32_t lastFailedOpenMs = 0;
};
