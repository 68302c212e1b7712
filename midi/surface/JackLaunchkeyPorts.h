#pragma once

#include "midi/surface/LaunchkeyPorts.h"

#include <memory>

class JackMidiOutput;

// The Launchkey's DAW port pair as JACK MIDI ports (a Linux machine whose
// controllers reach the program through a JACK server).
// Every pair made lists and sends through the one JACK client this maker
// keeps for its whole life: the surface makes a new pair at each reopen
// attempt (every device change, with no Launchkey plugged in too), and a
// client's close waits for the server's answer (seconds on a busy machine,
// forever from a stopped server), which the message thread must never wait on.
// The client closes when the maker and the last pair it made are gone.
// Thread: message thread; the DAW input's messages reach the callback on a
// delivery thread of their own, like the framework's MIDI thread.
class JackLaunchkeyPortMaker
{
public:
    JackLaunchkeyPortMaker();
    ~JackLaunchkeyPortMaker();

    std::unique_ptr<LaunchkeyPorts> makePorts();

private:
    std::shared_ptr<JackMidiOutput> output;
};
