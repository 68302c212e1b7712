#pragma once

#include "editor/strip/ChannelStrip.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <functional>

class TimbresProcessor;

// What each strip shows about its channel's sound: the kind caption, the
// instrument chooser's selection and text, the MIDI input list (an input that is
// not connected stays listed as "(offline)"), the MIDI channel and key zone (a
// range no preset has gets its own item), the open button's text, the source
// line, which controls show, the empty strip's add button, and the editor's
// status line.
// Thread: message thread; takes the engine's sound and routing locks for texts.
namespace striprefresh
{
using ChannelStrip = tavrel::editor::ChannelStrip;

struct StatusLine
{
    juce::String text;
    juce::Colour colour;
};

// The MIDI input devices the strips offer, read again at most every 4000 ms.
struct MidiInputList
{
    static constexpr juce::uint32 maximumAgeMs = 4000;
    juce::Array<juce::MidiDeviceInfo> devices;
    juce::uint32 readAt = 0; // 0: never read
    // The device reader (the system's inputs unless a test sets another).
    std::function<juce::Array<juce::MidiDeviceInfo>()> read = [] { return juce::MidiInput::getAvailableDevices(); };

    // The list, read again when it was never read or is older than the limit.
    const juce::Array<juce::MidiDeviceInfo>& current(juce::uint32 nowMs);
};

// What the editor hands the refresh of one strip.
struct StripInputs
{
    int chooserId = 0;      // the chooser id of the channel's sound, 0 none (unlisted when it has a sound)
    bool anyLoaded = false; // some channel holds a sound
    // No sound to offer anywhere and the library scan has finished, outside
    // the wide overview: every add button sends the player to the libraries.
    bool offerLibraries = false;
    const juce::Array<juce::MidiDeviceInfo>* midiDevices = nullptr;
};

// Refreshes one strip. The caller holds its suppress flag so that the choosers'
// selections do not write the engine back.
void refreshStrip(ChannelStrip& strip, TimbresProcessor& engine, const StripInputs& inputs);
// Coalesces bursts of changes (the stage-keyboard editor reports one per
// knob step): the first change refreshes at once and starts a 120 ms timer;
// changes while it runs only mark a refresh pending, which the next tick runs;
// a tick with nothing pending stops the timer.
class Throttle : private juce::Timer
{
public:
    static constexpr int periodMs = 120;
    explicit Throttle(std::function<void()> refreshNow) : refresh(std::move(refreshNow)) {}
    ~Throttle() override { stopTimer(); }

    void changed();
    bool isPending() const noexcept { return pending; }
    bool isRunning() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;
    std::function<void()> refresh;
    bool pending = false;
};

// Whether any channel holds a sound (a name, a hosted instrument or a stage-keyboard layer).
bool anyChannelLoaded(TimbresProcessor& engine);
// The library as the status line tells it: ready when some sound can be
// loaded (or some channel holds one), missing when it cannot and the scan has
// finished, else still being read.
struct LibraryStatus
{
    bool ready = false;
    bool missing = false;
};
LibraryStatus libraryStatus(TimbresProcessor& engine, bool anyLoaded, bool soundsOffered);
// "Carregando timbre..." while loads run; else the first channel's load error;
// else "Pronto" when the library is ready, "Biblioteca não instalada — abra
// Bibliotecas" when it is missing, or "Lendo biblioteca...".
StatusLine statusLine(TimbresProcessor& engine, const LibraryStatus& library);

// The kind word of a sound name ("Piano", "Órgão", "Híbrido" ...), by the
// category of the engine's timbre of that name, else of the name itself.
juce::String channelKindLabel(TimbresProcessor& engine, const juce::String& name);
// The caption text: capitals (a to z and the accented Latin-1 letters), and a
// "NORD STAGE 4 " prefix broken onto its own line as "STAGE 4".
juce::String captionText(const juce::String& base);
// The knobs' accent colour for a sound kind (1 piano, 2 organ, 3 strings, 4
// lead, 5 and 6 pad and ambience, 7 bells, 9 pictured piano, 10 and 11 plug-ins).
juce::Colour accentColourForKind(int kind);
// "Zona: C2–C6": the key range's item when no zone preset has it.
juce::String zoneItemText(int low, int high);
constexpr int customZoneId = 90;
} // namespace striprefresh
