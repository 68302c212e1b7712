#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

// One MIDI output to a JACK MIDI input port of another client (a controller's
// port on a Linux machine), from a client of its own, which runs in the
// server's cycles only from the first open on. send queues the bytes of one
// message without waiting; the JACK process thread writes what fits in each
// cycle, in order, the rest in the next ones.
// Threads: everything on the message thread except the process callback.
class JackMidiOutput
{
public:
    JackMidiOutput();
    ~JackMidiOutput();

    // The MIDI input ports of other clients (full names), in the server's
    // order; empty without a server.
    juce::StringArray listDestinations();
    // Connects to the destination (replacing any previous one) and returns
    // once the connection carries what is sent (a few JACK cycles); false when
    // it could not.
    bool open(const juce::String& destination);
    bool isOpen() const;
    // Queues one complete message (at most 4096 bytes); false when the queue is full.
    bool send(const std::uint8_t* bytes, int size);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
