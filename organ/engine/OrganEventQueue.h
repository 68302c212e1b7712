#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavreldaw::organ
{
// One MIDI event of the organ layer, in sample order.
struct OrganMidiEvent
{
    enum Kind : std::uint8_t
    {
        noteOn = 0,
        noteOff = 1,
        sustain = 2,
        allNotesOff = 3,
        allSoundOff = 4,
        volume = 5,
        expression = 6,
        resetControllers = 7,
        pitchBend = 8
    };
    std::uint8_t kind = 0;
    std::uint8_t manual = 0; // 0 upper, 1 lower, 2 pedal (MIDI channels 1 .. 3)
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t offset = 0; // from the start of the current block (later sub-block)
};

// A volume or expression change inside one sub-block, for the gain stage.
struct OrganControlEvent
{
    std::uint8_t kind = OrganMidiEvent::volume;
    float value = 1.0f;
    std::uint32_t offset = 0;
};

// Held and sustained keys of one manual, kept for the families without a
// sustain pedal of their own.
struct ManualKeyState
{
    std::array<bool, 128> keyDown {};
    std::array<bool, 128> sustained {};
    bool sustainOn = false;
};

// The counters the queue raises (owned by the layer).
struct OrganQueueCounters
{
    std::uint64_t midiMessages = 0, droppedEvents = 0, ignoredEvents = 0, pitchBendEvents = 0, rejectedEvents = 0;
};

// A block's organ MIDI taken as it is written, each channel message turned
// into its organ event at once, so that the events are neither written into a
// MIDI buffer nor read back out of it (a burst block brings thousands on every
// organ channel). What the queue's intake takes from it is what it would take
// from a buffer the same messages were added to (add() places an event as the
// buffer's addEvent does). Should a block bring more events than it holds, it
// writes them all into the buffer given at clear() and takes the rest there
// too, and the queue reads that buffer instead.
// Thread contract: the audio thread, allocation-free while the buffer's
// reserved storage suffices; the caller owns the buffer.
class OrganEventList
{
public:
    static constexpr std::size_t capacity = 4096;

    // `overflow` takes the events once the list is full (it must be empty
    // whenever the list is cleared). The list starts empty.
    explicit OrganEventList(juce::MidiBuffer& overflow) noexcept : spill(&overflow) {}
    OrganEventList(const OrganEventList&) = delete;
    OrganEventList& operator=(const OrganEventList&) = delete;
    void clear() noexcept
    {
        count = 0;
        room = capacity;
        lastOffset = 0;
        others = 0;
        ignored = 0;
        spilled = false;
    }
    // As buffer.addEvent(bytes, maxBytes, position) of a channel message
    // (status 0x80 .. 0xEF, maxBytes 1 .. 3) at a position not below 0.
    void add(const juce::uint8* bytes, int maxBytes, int position) noexcept
    {
        if (maxBytes >= 3)
            add3(bytes[0], bytes[1], bytes[2], position);
        else
            addShort(bytes, maxBytes, position);
    }
    // The same for three bytes; an event that goes at the end (nearly every
    // one) is decoded and stored here, without a call.
    forcedinline void add3(juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        jassert(status >= 0x80 && status < 0xF0 && position >= 0);
        const int type = status >> 4, channel = status & 0x0F;
        if (channel > 2)
        {
            // The queue's decode: beyond the pedal's MIDI channel a note,
            // controller or bend is ignored, anything else nothing.
            ++others;
            ignored += type == 0x8 || type == 0x9 || type == 0xB || type == 0xE ? 1 : 0;
            return;
        }
        switch (type)
        {
            case 0x9:
            case 0x8: addNote3(status, data1, data2, position); return;
            case 0xE: store(OrganMidiEvent::pitchBend, status, data1, data2, position); return;
            case 0xB: addController3(status, data1, data2, position); return;
            default: ++others; return;
        }
    }
    // add3() of a note on or off on MIDI channels 1 .. 3, whose kind the
    // caller knows already: what plays a note has no other decode to pass.
    forcedinline void addNote3(juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        jassert((status & 0xE0) == 0x80 && (status & 0x0F) <= 2);
        const bool on = (status & 0xF0) == 0x90 && (data2 & 0x7F) != 0;
        store(on ? OrganMidiEvent::noteOn : OrganMidiEvent::noteOff, status, data1, data2, position);
    }
    // The same for a note on (status 0x90 .. 0x92) and a note off (0x80 ..
    // 0x82, or 0x90 .. 0x92 at velocity 0) whose kind the caller told apart
    // already: a note on's velocity is all that is left to read.
    forcedinline void addNoteOn3(juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        jassert((status & 0xF0) == 0x90 && (status & 0x0F) <= 2);
        store((data2 & 0x7F) != 0 ? OrganMidiEvent::noteOn : OrganMidiEvent::noteOff, status, data1, data2, position);
    }
    forcedinline void addNoteOff3(juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        jassert(((status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && (data2 & 0x7F) == 0)) && (status & 0x0F) <= 2);
        store(OrganMidiEvent::noteOff, status, data1, data2, position);
    }
    // Whether a controller of this number on MIDI channels 1 .. 3 makes an
    // event of the list (else it is only counted, as countOther() counts it).
    static constexpr bool takesController(juce::uint8 number) noexcept { return controllerKind(number) >= 0; }
    // The event kind a controller of this number makes, or -1 for none.
    static constexpr int controllerKind(juce::uint8 number) noexcept
    {
        switch (number & 0x7F)
        {
            case 7: return OrganMidiEvent::volume;
            case 11: return OrganMidiEvent::expression;
            case 64: return OrganMidiEvent::sustain;
            case 120: return OrganMidiEvent::allSoundOff;
            case 121: return OrganMidiEvent::resetControllers;
            case 123: return OrganMidiEvent::allNotesOff;
            default: return -1;
        }
    }
    // add3() of a controller on MIDI channels 1 .. 3 that takesController()
    // refuses: a burst's modulation, a quarter of its messages.
    forcedinline void countOther() noexcept { ++others; }
    // countOther() `n` times.
    void countOthers(std::uint64_t n) noexcept { others += n; }
    // add3() of a controller on MIDI channels 1 .. 3.
    forcedinline void addController3(juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        jassert((status & 0xF0) == 0xB0 && (status & 0x0F) <= 2);
        const int kind = controllerKind(data1);
        if (kind < 0)
        {
            ++others;
            return;
        }
        store((std::uint8_t) kind, status, data1, data2, position);
    }

    // add3() of a pitch bend on MIDI channels 1 .. 3.
    forcedinline void addBend3(juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        jassert((status & 0xF0) == 0xE0 && (status & 0x0F) <= 2);
        store(OrganMidiEvent::pitchBend, status, data1, data2, position);
    }

    std::size_t size() const noexcept { return count; }
    const OrganMidiEvent& at(std::size_t i) const noexcept { return events[i]; }
    // The messages taken that made no event of the list (ignored ones among them).
    std::uint64_t otherMessages() const noexcept { return others; }
    std::uint64_t ignoredMessages() const noexcept { return ignored; }
    // The buffer holding every message when the list ran full, else null.
    const juce::MidiBuffer* overflowBuffer() const noexcept { return spilled ? spill : nullptr; }

private:
    // An event of `kind` from the three bytes given (a channel message on MIDI
    // channels 1 .. 3): at the end where it goes, else through place().
    forcedinline void store(std::uint8_t kind, juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        const auto channel = (std::uint8_t) (status & 0x0F);
        const auto a = (std::uint8_t) (data1 & 0x7F), b = (std::uint8_t) (data2 & 0x7F);
        const auto offset = (std::uint32_t) position;
        if (count < room && lastOffset <= offset)
        {
            // The event as one word in the order of its fields (one store
            // instead of five).
            static_assert(sizeof(OrganMidiEvent) == 8 && offsetof(OrganMidiEvent, offset) == 4, "the event is one word");
            const std::uint64_t word = (std::uint64_t) kind | ((std::uint64_t) channel << 8) | ((std::uint64_t) a << 16)
                                       | ((std::uint64_t) b << 24) | ((std::uint64_t) offset << 32);
            static_assert(juce::ByteOrder::isBigEndian() == false, "the word is laid out little-endian first");
            std::memcpy(static_cast<void*>(&events[count++]), &word, sizeof(word));
            lastOffset = offset;
            return;
        }
        const juce::uint8 bytes[3] = { status, data1, data2 };
        place(bytes, 3, position);
    }
    // add() of one or two bytes.
    void addShort(const juce::uint8* bytes, int maxBytes, int position) noexcept;
    // An event of the list that goes before others, or any message once the
    // list ran full.
    void place(const juce::uint8* bytes, int maxBytes, int position) noexcept;
    void spillAll() noexcept;

    std::array<OrganMidiEvent, capacity> events {};
    std::size_t count = 0;
    // The events the list may hold (none once spilled) and the offset of its
    // last one (0 while it is empty): what an event stored at the end needs.
    std::size_t room = capacity;
    std::uint32_t lastOffset = 0;
    std::uint64_t others = 0, ignored = 0;
    juce::MidiBuffer* const spill;
    int last = 0; // once spilled: the latest position in the buffer
    bool spilled = false;
};

// Turns a block's MIDI into organ events kept in sample order (1024 at most),
// keeps them across blocks until their sub-block comes, collects the volume and
// expression changes of each sub-block and does the key bookkeeping of the
// families that leave sustain to the layer. Fixed storage; no allocation.
// Thread contract: audio thread only (inside the layer's process), except
// clear(), which the layer runs while suspended with no block in progress.
class OrganEventQueue
{
public:
    static constexpr std::size_t capacity = 1024;
    static constexpr std::size_t controlCapacity = 1024;

    // The layer side of a dispatch: performs one note, sustain or all-notes-off
    // event on the current family; volume, expression, reset controllers and
    // pitch bend are handled by the queue itself.
    class Target
    {
    public:
        virtual ~Target() = default;
        virtual bool perform(const OrganMidiEvent& e) noexcept = 0;
        virtual void levelChanged(std::uint8_t kind, float value) noexcept = 0;
    };

    // Empties the queue and the control list and clears every key state.
    void clear() noexcept;

    // Reads the block's messages into the queue. With releasesOnly (a block the
    // layer does not render) note ons are left out and every event is put at
    // offset 0 of the next rendered block, so a release is never lost.
    void intake(const juce::MidiBuffer& midi, OrganQueueCounters& counters, bool releasesOnly = false) noexcept;
    // The same for a block's messages taken as they were written.
    void intake(const OrganEventList& list, OrganQueueCounters& counters, bool releasesOnly = false) noexcept;
    // What one message of `size` bytes at `position` is to the queue: an
    // event (set in `e`), a message of a MIDI channel beyond the pedal's it
    // counts as ignored, or nothing.
    enum class Decoded
    {
        event,
        ignored,
        nothing
    };
    static Decoded decode(const juce::uint8* d, int size, int position, OrganMidiEvent& e) noexcept;
    bool push(const OrganMidiEvent& e, OrganQueueCounters& counters) noexcept;
    // Dispatches the events below `length`, removes them and moves the rest
    // `length` samples earlier.
    void drain(std::uint32_t length, Target& target, OrganQueueCounters& counters) noexcept
    {
        drainWith(length, [&target](const OrganMidiEvent& e) noexcept { return target.perform(e); }, target, counters);
    }
    // The same, each note, pedal and all-off performed by `perform` (what
    // target.perform() does for them): a layer whose family stays as it is
    // for the block performs them without asking it again at every event.
    template <typename Perform>
    void drainWith(std::uint32_t length, Perform perform, Target& target, OrganQueueCounters& counters) noexcept
    {
        std::size_t taken = 0;
        while (taken < (std::size_t) count && events[taken].offset < length)
        {
            // Notes, pedal and all-offs go to the target as they are; the rest
            // are the queue's own to handle.
            static_assert(OrganMidiEvent::noteOn == 0 && OrganMidiEvent::noteOff == 1 && OrganMidiEvent::sustain == 2
                              && OrganMidiEvent::allNotesOff == 3 && OrganMidiEvent::allSoundOff == 4,
                          "the kinds the target performs as they are come first");
            // A bend, a quarter of a burst, is only counted: here, without a call.
            const auto& e = events[taken];
            if (e.kind == OrganMidiEvent::pitchBend)
                ++counters.pitchBendEvents;
            else if (!(e.kind <= OrganMidiEvent::allSoundOff ? perform(e) : dispatch(e, target, counters)))
                ++counters.rejectedEvents;
            ++taken;
        }
        const auto left = (std::size_t) count - taken;
        for (std::size_t i = 0; i < left; ++i)
        {
            auto e = events[taken + i];
            e.offset = e.offset <= length ? 0u : e.offset - length;
            events[i] = e;
        }
        count = left;
    }
    // Lowers every queued offset by n (a block not rendered in full).
    void advance(std::uint32_t n) noexcept;

    std::size_t size() const noexcept { return (std::size_t) count; }
    const OrganMidiEvent& at(std::size_t i) const noexcept { return events[i]; }

    // The volume and expression changes of the current sub-block.
    std::size_t controlCount() const noexcept { return (std::size_t) controls; }
    const OrganControlEvent& control(std::size_t i) const noexcept { return controlEvents[i]; }
    void clearControls() noexcept { controls = 0; }

    // Key bookkeeping of a manual for a family without its own sustain: calls
    // on(key, velocity), off(key) or all() on the engine as the pedal allows.
    template <typename On, typename Off, typename All>
    bool bookkeep(const OrganMidiEvent& e, On on, Off off, All all) noexcept
    {
        auto& k = keys[(std::size_t) (e.manual % 3)];
        const auto key = (std::size_t) (e.data1 & 127);
        switch (e.kind)
        {
            case OrganMidiEvent::noteOn:
                k.keyDown[key] = true;
                k.sustained[key] = false;
                return on((int) key, (int) e.data2);
            case OrganMidiEvent::noteOff:
                k.keyDown[key] = false;
                k.sustained[key] = k.sustainOn;
                return k.sustainOn ? true : off((int) key);
            case OrganMidiEvent::sustain:
            {
                const bool down = e.data2 >= 64;
                if (down == k.sustainOn)
                    return true;
                k.sustainOn = down;
                if (down)
                    return true;
                bool ok = true;
                for (std::size_t i = 0; i < 128; ++i)
                    if (k.sustained[i] && !k.keyDown[i])
                    {
                        k.sustained[i] = false;
                        ok = off((int) i) && ok;
                    }
                return ok;
            }
            case OrganMidiEvent::allNotesOff:
            case OrganMidiEvent::allSoundOff:
                k.keyDown.fill(false);
                k.sustained.fill(false);
                k.sustainOn = false;
                return all();
            default:
                return false;
        }
    }
    const ManualKeyState& keyState(int manual) const noexcept { return keys[(std::size_t) (manual % 3)]; }

private:
    // Stores `e` in offset order: at the end where it goes (the usual case:
    // a block's events come in order), else through push().
    void take(const OrganMidiEvent& e, OrganQueueCounters& counters) noexcept;
    bool dispatch(const OrganMidiEvent& e, Target& target, OrganQueueCounters& counters) noexcept;

    std::array<OrganMidiEvent, capacity> events {};
    std::uint64_t count = 0;
    std::array<OrganControlEvent, controlCapacity> controlEvents {};
    std::uint64_t controls = 0;
    std::array<ManualKeyState, 3> keys {};
};
} // namespace tavreldaw::organ
