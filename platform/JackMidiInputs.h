#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// MIDI from a running JACK server: on Linux, keyboards reach the program as
// JACK MIDI ports (through the server's own bridge or another client). Lists
// the MIDI output ports of other clients and opens any of them as an input of
// our own client ("TavrelDAW MIDI", separate from the audio client), which
// runs in the server's cycles only while an input is open. The JACK process
// thread only copies events into a fixed queue and wakes a delivery thread
// ("TavrelDAW JACK MIDI") that hands them to the receiver, so a receiver that
// waits for a lock never stalls the server's graph; with nothing arriving,
// neither thread wakes.
// An open input follows its source by name: a port that goes and comes back
// under the same name (a keyboard plugged in again, a bridge restarted) is
// connected again as soon as the server tells of it, and the owner's notice
// runs whenever the list of sources changed.
// Threads: list/open/close/isOpen on the message thread, and the notice on it
// too; the receiver on the delivery thread. Without a server nothing is listed
// and nothing opens.
class JackMidiInputs
{
public:
    struct Port
    {
        juce::String identifier; // "jack:" + the port's full name
        juce::String name;       // the port's full name ("client:port")
    };
    static constexpr int maxPorts = 32;

    using Receiver = std::function<void(int slot, const juce::MidiMessage& message)>;

    explicit JackMidiInputs(Receiver receiver);
    // Also told, on the message thread, after the server's MIDI sources changed.
    JackMidiInputs(Receiver receiver, std::function<void()> sourcesChanged);
    ~JackMidiInputs();

    static bool isJackIdentifier(const juce::String& identifier) { return identifier.startsWith("jack:"); }

    // The MIDI output ports of clients other than the program's own, in the server's order.
    std::vector<Port> listSources();
    // Opens a source; its slot, or -1 when it could not be opened. An open
    // source whose connection was lost is connected again.
    int open(const juce::String& identifier);
    void close(const juce::String& identifier);
    void closeAll();
    // The receiver and the owner's notice are never called again, without a
    // word to the server (which may not answer): the client and its ports go
    // with the object, later, wherever it is deleted.
    void stopDeliveries();
    // The slot of an open source, or -1.
    int slotOf(const juce::String& identifier) const;
    // Whether the source is open and its port still connected to it: false
    // while its port is gone, also when it came back and is not connected yet.
    bool isConnected(const juce::String& identifier) const;
    // The slot the next open will take, or -1 when all are in use.
    int nextFreeSlot() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
