#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>

// One JACK client of the program, opened when first needed (never starting a
// server), with the server's shutdown noticed and failed opens retried only
// every few seconds: without a server every attempt fails, and the library
// says so on the error output.
// Thread: ensure and close on the message thread; the process callback on JACK's.
class JackClient
{
public:
    ~JackClient() { close(); }

    // The client, activated with this process callback; null without a server.
    jack_client_t* ensure(const char* name, JackProcessCallback process, void* arg);
    void close();
    jack_client_t* get() const noexcept { return client; }
    bool serverGone() const noexcept { return gone.load(); }

private:
    jack_client_t* client = nullptr;
    std::atomic<bool> gone { false };
    std::uint32_t lastFailedOpenMs = 0;
};
