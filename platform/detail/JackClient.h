#pragma once

#include "platform/JackClientEviction.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <optional>

// One JACK client of the program, opened when first needed (never starting a
// server), with the server's shutdown noticed and failed opens retried only
// every few seconds: without a server every attempt fails, and the library
// says so on the error output.
// A client is not opened while another client of the process is still being
// told that its server quits (see JackShutdownGate).
// An open client only lists ports; the server runs its process callback (a
// thread of ours woken every cycle) only while it is active, so the owner
// activates it while it has ports that carry something and deactivates it
// when they are gone. An owner that must hear ports come and go activates it
// for notices only: without a process callback the server never wakes it in
// its cycles, only when something happens.
// Closing a client cancels its notice thread wherever it stands; one that is
// just then taking note of another client joining or leaving the server (the
// program's own MIDI clients closing one after the other at quit, on a busy
// machine) dies holding the library's common lock, and the close, and every
// later opening or closing of a client in the process, hangs for good. So the
// notice thread is parked in its read before the close; a client whose thread
// does not get back there in time is left open, with its callbacks taken off
// (the server drops it when the process ends).
// Thread: ensure, activate, deactivate and close on the message thread; the
// process callback on JACK's.
class JackClient
{
public:
    ~JackClient() { close(); }

    // The client, open (not active) with this process callback (and, when
    // given, this notice of ports registered and unregistered, which runs on
    // the library's notice thread); null without a server.
    jack_client_t* ensure(const char* name, JackProcessCallback process, void* arg,
                          JackPortRegistrationCallback portNotice = nullptr);
    // The server runs the process callback from now on; false when it refused.
    bool activate();
    // The client hears the server's notices but is out of its cycles (no
    // process callback); false when the server refused.
    bool activateForNotices();
    // The server no longer runs the process callback (a cycle under way ends
    // first); the client's ports lose their connections.
    void deactivate();
    bool isActive() const noexcept { return active; }
    bool isProcessing() const noexcept { return active && processing; }
    void close();
    jack_client_t* get() const noexcept { return client; }
    bool serverGone() const noexcept { return gone.load(); }

private:
    jack_client_t* client = nullptr;
    bool active = false;
    bool processing = false;
    JackProcessCallback process = nullptr;
    void* processArg = nullptr;
    std::atomic<bool> gone { false };
    std::uint32_t lastFailedOpenMs = 0;
    // Its sockets and notice thread, when they were told apart at the opening.
    std::optional<tavrelplatform::JackClientEviction::Link> link;
    static constexpr int parkWaitMs = 2000;
};
