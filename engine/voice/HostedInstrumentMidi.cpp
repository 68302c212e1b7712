#include "engine/voice/HostedInstrumentMidi.h"

#include "engine/detail/MidiAppend.h"
#include "engine/voice/OrganMidiRemap.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
// Appends at the end while positions grow; inserts in order otherwise (the
// sustain written one sample after a reset may precede later events). `Out`
// is a StagedMidiWriter of the output buffer (which holds what was written
// once it is flushed or gone), or the organ's remap taking the events as they
// come.
template <typename Out>
struct Writer
{
    Out& out;
    int last = 0;

    void write(const juce::uint8* bytes, int size, int position) noexcept
    {
        if (position >= last)
        {
            out.append(bytes, size, position);
            last = position;
        }
        else
            out.insert(bytes, size, position);
    }
    forcedinline void write3(juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        if (position >= last)
        {
            out.append3(status, data1, data2, position);
            last = position;
        }
        else
        {
            const juce::uint8 b[3] = { status, data1, data2 };
            out.insert(b, 3, position);
        }
    }
    // The same for the events whose kind the rules know: a note on, a note
    // off, a controller they pass on and a bend. The organ's remap takes each
    // without decoding it again; a buffer takes its three bytes.
    enum class Kind
    {
        noteOn,
        noteOff,
        controller,
        bend
    };
    template <Kind kind>
    forcedinline void write3As(juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        if constexpr (std::is_same_v<Out, OrganMidiRemap>)
        {
            if (position >= last)
            {
                if constexpr (kind == Kind::noteOn)
                    out.noteOn3(status, data1, data2, position);
                else if constexpr (kind == Kind::noteOff)
                    out.noteOff3(status, data1, data2, position);
                else if constexpr (kind == Kind::controller)
                    out.controller3(status, data1, data2, position);
                else
                    out.bend3(status, data1, data2, position);
                last = position;
                return;
            }
        }
        write3(status, data1, data2, position);
    }
    void controller(int midiChannel, int number, int value, int position) noexcept
    {
        write3((juce::uint8) (0xB0 | (midiChannel - 1)), (juce::uint8) number, (juce::uint8) value, position);
    }
    void pitchCentre(int midiChannel, int position) noexcept
    {
        write3((juce::uint8) (0xE0 | (midiChannel - 1)), 0x00, 0x40, position);
    }
    void sustainAll(bool on, int position) noexcept
    {
        for (int m = 1; m <= 16; ++m)
            controller(m, 64, on ? 127 : 0, position);
    }
    void pitchCentreAll(int position) noexcept
    {
        for (int m = 1; m <= 16; ++m)
            pitchCentre(m, position);
    }
};

struct PendingReset
{
    int position = -1;
    bool pitchCentre = false, soundOff = false, notesOff = false, reapplySustain = false;
};

// One event as the rules read it: a buffer's as its iterator gives it, one
// read beforehand with its size known.
struct ThreeByteView
{
    const juce::uint8* data;
    static constexpr int numBytes = 3;
    int samplePosition;
};
forcedinline const juce::MidiMessageMetadata& viewOf(const juce::MidiMessageMetadata& meta) noexcept { return meta; }
forcedinline ThreeByteView viewOf(const HostedInstrumentMidi::ThreeByteEvents::Event& e) noexcept
{
    return { e.data, e.samplePosition };
}

// The events the rules walk: all of them, or those a count did not take.
template <typename Events>
forcedinline const Events& walked(const Events& events, bool) noexcept
{
    return events;
}
forcedinline HostedInstrumentMidi::ThreeByteEvents::Range walked(const HostedInstrumentMidi::ThreeByteEvents& events,
                                                                 bool countedAtOnce) noexcept
{
    return countedAtOnce ? events.uncounted() : events.all();
}

bool isNoteOn(const juce::uint8* d, int size) noexcept { return size >= 3 && (d[0] & 0xF0) == 0x90 && d[2] > 0; }
bool isNoteOff(const juce::uint8* d, int size) noexcept
{
    return size >= 3 && ((d[0] & 0xF0) == 0x80 || ((d[0] & 0xF0) == 0x90 && d[2] == 0));
}
} // namespace

void HostedInstrumentMidi::sendSustain(juce::MidiBuffer& out, bool on, int position) noexcept
{
    tavrel::engine::detail::StagedMidiWriter staged { out };
    Writer<tavrel::engine::detail::StagedMidiWriter> w { staged, out.getLastEventTime() };
    w.sustainAll(on, position);
}

HostedInstrumentMidi::Preview HostedInstrumentMidi::preview(const std::array<std::array<std::uint8_t, 16>, 128>& heldCounts,
                                                            bool pedalAtStart, const juce::MidiBuffer& midi) noexcept
{
    Preview p;
    p.pedal = pedalAtStart;
    if (midi.getNumEvents() == 0)
    {
        // Nothing changes the counts in this block: they are read as they are.
        p.anyKeyHeld = anyHeld(heldCounts);
        return p;
    }
    auto counts = heldCounts;
    for (const auto meta : tavrel::engine::detail::eventsOf(midi))
    {
        const auto* d = meta.data;
        if (meta.numBytes < 3 || (d[0] & 0xF0) < 0x80 || (d[0] & 0xF0) >= 0xF0)
            continue;
        const int type = d[0] & 0xF0, m = d[0] & 0x0F, k = d[1];
        if (isNoteOn(d, meta.numBytes))
        {
            if (k < 128 && counts[(size_t) k][(size_t) m] < 255)
                ++counts[(size_t) k][(size_t) m];
        }
        else if (isNoteOff(d, meta.numBytes))
        {
            // As the voice allocator: a note off lets go of its key on its MIDI channel.
            if (k < 128)
                counts[(size_t) k][(size_t) m] = 0;
        }
        else if (type == 0xB0)
        {
            if (d[1] == 64)
                p.pedal = d[2] >= 64;
            else if (d[1] == 121)
                p.pedal = false;
            else if (d[1] == 120 || d[1] == 123)
            {
                p.pedal = false;
                for (auto& key : counts)
                    key.fill(0);
            }
        }
    }
    p.anyKeyHeld = anyHeld(counts);
    return p;
}

bool HostedInstrumentMidi::anyHeld(const std::array<std::array<std::uint8_t, 16>, 128>& counts) noexcept
{
    // Sixty-four counts at a time, in eight words of their own (which the
    // compiler reads as whole vectors): the table is one block of bytes, idle
    // almost always, and read at every block.
    static_assert(sizeof(counts) == 128 * 16, "the counts are one contiguous block");
    constexpr std::size_t kWord = sizeof(std::uint64_t), kStep = 8 * kWord;
    static_assert(sizeof(counts) % kStep == 0, "the counts split into whole steps");
    const auto* bytes = counts.front().data();
    const auto word = [bytes](std::size_t at) noexcept {
        std::uint64_t w;
        std::memcpy(&w, bytes + at, sizeof(w));
        return w;
    };
    std::uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
    for (std::size_t i = 0; i < sizeof(counts); i += kStep)
    {
        a |= word(i);
        b |= word(i + kWord);
        c |= word(i + 2 * kWord);
        d |= word(i + 3 * kWord);
        e |= word(i + 4 * kWord);
        f |= word(i + 5 * kWord);
        g |= word(i + 6 * kWord);
        h |= word(i + 7 * kWord);
    }
    return (a | b | c | d | e | f | g | h) != 0;
}

namespace
{
template <typename Out, typename Events>
bool buildThrough(TranspositionMemory& memory, const Events& events, Out& out, const HostedInstrumentMidi::Block& b,
                  HostedInstrumentMidi::ChannelState& st) noexcept
{
    Writer<Out> w { out, 0 };
    const int n = b.numSamples;
    const int c = b.channel;
    const bool gs = b.globalSustain;
    bool pedal = b.pedal;
    bool resync = false;
    PendingReset pending;

    // Sustain at `position`, once more one sample later when the block began with a
    // reset at 0 (so the state follows the reset the instrument just received).
    auto sustainAfterReset = [&](bool on, int position) {
        if (b.pendingReset && position == 0 && n >= 2)
            w.sustainAll(on, 1);
    };

    auto flush = [&] {
        if (pending.position < 0)
            return;
        const int p = pending.position;
        w.sustainAll(false, p);
        if (pending.pitchCentre)
            w.pitchCentreAll(p);
        for (int m = 1; m <= 16; ++m)
        {
            if (pending.soundOff)
                w.controller(m, 120, 0, p);
            if (pending.notesOff)
                w.controller(m, 123, 0, p);
        }
        pedal = pending.reapplySustain ? pedal : false;
        const bool sustain = gs || pedal;
        st.activeNotes = 0;
        memory.clearChannel(c);
        if (sustain)
        {
            if (p + 1 < n)
            {
                w.sustainAll(true, p + 1);
                st.lastSustainSent = 1;
            }
            else
                st.lastSustainSent = -1;
        }
        else
            st.lastSustainSent = 0;
        pending = {};
    };

    if (b.pitchCentre)
        w.pitchCentreAll(0);

    const bool desired = gs || pedal;
    if (st.lastSustainSent != (desired ? 1 : 0))
    {
        w.sustainAll(desired, 0);
        st.lastSustainSent = desired ? 1 : 0;
    }

    if (b.pendingReset)
    {
        pending.position = 0;
        pending.notesOff = true;
        pending.reapplySustain = true;
        flush();
    }

    // Read once for the whole block rather than at every event.
    const int filterChannel = b.midiChannelFilter;
    // Events read once for every organ channel, going into the organ's list:
    // the controllers it only counts are counted here at once, and the walk
    // leaves them out (they write nothing and read nothing the other events
    // change).
    bool countedAtOnce = false;
    if constexpr (std::is_same_v<Events, HostedInstrumentMidi::ThreeByteEvents> && std::is_same_v<Out, OrganMidiRemap>)
    {
        if (out.countsControllers() && filterChannel >= 0 && filterChannel <= 16)
        {
            out.countControllers(events.countedControllers(filterChannel));
            countedAtOnce = true;
        }
    }
    const int lowKey = b.lowKey, highKey = b.highKey;
    const int lastPosition = std::max(n - 1, 0);
    // Each event is told apart once, by its status, and handled where it is
    // told apart. The MIDI channel filter passes every channel's pedal and
    // resets, program changes, channel pressure and system messages; the key
    // range takes notes of three bytes or more.
    for (const auto& event : walked(events, countedAtOnce))
    {
        const auto meta = viewOf(event);
        const auto* d = meta.data;
        const int size = meta.numBytes;
        if (size < 1)
            continue;
        const int status = d[0];
        const int m = (status & 0x0F) + 1;
        const bool passes = filterChannel == 0 || m == filterChannel;
        // (The events read once are at their clamped positions already.)
        int pos = meta.samplePosition;
        if constexpr (!std::is_same_v<Events, HostedInstrumentMidi::ThreeByteEvents>)
            pos = std::clamp(pos, 0, lastPosition);
        switch (status >> 4)
        {
            case 0x9:
                if (!passes)
                    continue;
                if (size >= 3 && d[2] > 0) // a note on
                {
                    const int key = d[1];
                    if (key < lowKey || key > highKey)
                        continue;
                    if (pending.position >= 0 && pos != pending.position)
                        flush();
                    const int sounding = std::clamp(key + b.transpose, 0, 127);
                    if (!memory.push(c, m, key, sounding))
                    {
                        // A ninth unreleased note of one key: reset the instrument rather
                        // than leave a note hanging.
                        pending.position = pos;
                        pending.pitchCentre = pending.soundOff = pending.notesOff = pending.reapplySustain = true;
                        resync = true;
                        continue;
                    }
                    w.template write3As<Writer<Out>::Kind::noteOn>(d[0], (juce::uint8) sounding, d[2], pos);
                    ++st.activeNotes;
                    continue;
                }
                [[fallthrough]]; // a note off by its velocity, or a short message
            case 0x8:
                if (!passes)
                    continue;
                if (size >= 3)
                {
                    if (d[1] < lowKey || d[1] > highKey)
                        continue;
                    if (pending.position >= 0 && pos != pending.position)
                        flush();
                    // One note off for every note on the key still holds on this MIDI
                    // channel: an instrument that stacks a re-struck key keeps nothing.
                    const auto released = memory.takeAll(c, m, d[1]);
                    for (int i = 0; i < released.count; ++i)
                        w.template write3As<Writer<Out>::Kind::noteOff>(d[0], (juce::uint8) released.keys[(size_t) i], d[2], pos);
                    st.activeNotes = std::max(0, st.activeNotes - released.count);
                    continue;
                }
                break;
            case 0xB:
                if (size >= 3 && HostedInstrumentMidi::isResetController(d[1]))
                {
                    if (pending.position >= 0 && pos != pending.position)
                        flush();
                    const int cc = d[1];
                    if (cc == 64)
                    {
                        pedal = d[2] >= 64;
                        const bool on = gs || pedal;
                        w.sustainAll(on, pos);
                        sustainAfterReset(on, pos);
                        st.lastSustainSent = on ? 1 : 0;
                    }
                    else if (cc == 121)
                    {
                        pedal = false;
                        st.lastSustainSent = 0;
                        for (int ch = 1; ch <= 16; ++ch)
                            w.controller(ch, 121, d[2], pos);
                        w.sustainAll(gs, pos);
                        sustainAfterReset(gs, pos);
                        st.lastSustainSent = gs ? 1 : 0;
                    }
                    else
                    {
                        pending.position = pos;
                        (cc == 120 ? pending.soundOff : pending.notesOff) = true;
                        sustainAfterReset(gs, pos);
                    }
                    continue;
                }
                if (!passes)
                    continue;
                if (pending.position >= 0 && pos != pending.position)
                    flush();
                // A controller (the rest of a burst) goes in as three bytes
                // where it can, inline rather than through the general write.
                if (size == 3)
                    w.template write3As<Writer<Out>::Kind::controller>(d[0], d[1], d[2], pos);
                else
                    w.write(d, size, pos);
                continue;
            case 0xE:
                if (!passes)
                    continue;
                if (pending.position >= 0 && pos != pending.position)
                    flush();
                if (size == 3)
                    w.template write3As<Writer<Out>::Kind::bend>(d[0], d[1], d[2], pos);
                else
                    w.write(d, size, pos);
                continue;
            case 0xA:
                if (!passes)
                    continue;
                break;
            default:
                break;
        }
        if (pending.position >= 0 && pos != pending.position)
            flush();
        if (size == 3)
            w.write3(d[0], d[1], d[2], pos);
        else
            w.write(d, size, pos);
    }
    flush();

    // Notes the instrument holds although no key is down and nothing sustains.
    if (st.activeNotes > 0 && !b.pedalAtEnd && !gs && !b.anyKeyHeldAtEnd)
    {
        const int p = std::max(n - 1, 0);
        w.sustainAll(false, p);
        w.pitchCentreAll(p);
        for (int m = 1; m <= 16; ++m)
        {
            w.controller(m, 120, 0, p);
            w.controller(m, 123, 0, p);
        }
        st.activeNotes = 0;
        memory.clearChannel(c);
        st.lastSustainSent = 0;
        resync = true;
    }
    out.flush();
    return resync;
}
} // namespace

bool HostedInstrumentMidi::build(const juce::MidiBuffer& in, juce::MidiBuffer& out, const Block& b, ChannelState& st) noexcept
{
    out.clear();
    tavrel::engine::detail::StagedMidiWriter staged { out };
    return buildThrough(memory, tavrel::engine::detail::eventsOf(in), staged, b, st);
}

bool HostedInstrumentMidi::build(const juce::MidiBuffer& in, OrganMidiRemap& out, const Block& b, ChannelState& st) noexcept
{
    jassert(!b.pendingReset);
    return buildThrough(memory, tavrel::engine::detail::eventsOf(in), out, b, st);
}

bool HostedInstrumentMidi::build(const ThreeByteEvents& in, OrganMidiRemap& out, const Block& b, ChannelState& st) noexcept
{
    jassert(!b.pendingReset && in.readFor(b.numSamples));
    return buildThrough(memory, in, out, b, st);
}

void HostedInstrumentMidi::ThreeByteEvents::prepare(int capacity)
{
    events = std::make_unique<Event[]>((std::size_t) std::max(capacity, 0));
    rest = std::make_unique<Event[]>((std::size_t) std::max(capacity, 0));
    restCount = 0;
    room = std::max(capacity, 0);
    count = 0;
}

bool HostedInstrumentMidi::ThreeByteEvents::read(const juce::MidiBuffer& midi, int numSamples) noexcept
{
    // Per controller number, whether an organ channel only counts it.
    static constexpr auto countedNumber = [] {
        std::array<bool, 256> a {};
        for (int i = 0; i < 256; ++i)
            a[(std::size_t) i] = !isResetController(i) && !tavreldaw::organ::OrganEventList::takesController((juce::uint8) i);
        return a;
    }();
    counted.fill(0);
    auto* e = events.get();
    auto* r = rest.get();
    // (Counted in locals, which the stores into the arrays cannot change.)
    int n = 0, kept = 0;
    const int capacity = room;
    const int last = std::max(numSamples - 1, 0);
    lastPosition = last;
    for (const auto meta : tavrel::engine::detail::eventsOf(midi))
    {
        if (meta.numBytes != 3 || n == capacity)
        {
            count = 0;
            restCount = 0;
            return false;
        }
        const auto* d = meta.data;
        Event event;
        event.samplePosition = std::clamp(meta.samplePosition, 0, last);
        std::memcpy(event.data, d, 3);
        e[n++] = event;
        // Written in any case, kept unless counted.
        r[kept] = event;
        const int plain = (d[0] & 0xF0) == 0xB0 && countedNumber[d[1]] ? 1 : 0;
        counted[(std::size_t) (d[0] & 0x0F)] += plain;
        kept += 1 - plain;
    }
    count = n;
    restCount = kept;
    return true;
}
