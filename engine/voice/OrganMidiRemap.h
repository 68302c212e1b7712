#pragma once

#include "engine/detail/MidiAppend.h"
#include "engine/voice/HostedInstrumentMidi.h"
#include "organ/engine/OrganEventQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Moves the hosted rules' 16-channel MIDI onto the organ's MIDI channels 1..3,
// one event at a time, appending to the organ's MIDI. MIDI channels 2 and 3
// play the lower manual and the pedal when `manuals` is set (the channel
// listens to every MIDI channel and the family has them); everything else
// plays the upper manual. What the hosted rules wrote for all 16 channels
// (pedal, resets, pitch centre) is taken from channels 1..3 alone. Note ons
// pass only while `notesOn`; with `notesAfterReset` a note at 0 moves to 1,
// after the reset at the block's start.
//
// It takes the events of a built buffer one by one (take()), or straight from
// the hosted rules' writer while it builds (append(), append3()): then no
// buffer of the built MIDI is written and read back. The writer hands over
// events out of order only after a reset at the block's start, which the
// built buffer takes instead.
// Thread contract: audio thread; the organ MIDI is the caller's and holds the
// events once the remap is flushed or gone.
class OrganMidiRemap
{
public:
    OrganMidiRemap(juce::MidiBuffer& organMidi, bool notesOn, bool manuals, bool notesAfterReset) noexcept
        : out(organMidi, 0), notesOn(notesOn), manuals(manuals), notesAfterReset(notesAfterReset)
    {
    }
    // The same events into the organ's list instead, when `organEvents` is
    // given (its overflow buffer is `organMidi`; see OrganEventList).
    OrganMidiRemap(tavreldaw::organ::OrganEventList* organEvents, juce::MidiBuffer& organMidi, bool notesOn, bool manuals,
                   bool notesAfterReset) noexcept
        : out(organMidi, 0), list(organEvents), notesOn(notesOn), manuals(manuals), notesAfterReset(notesAfterReset)
    {
    }

    // One event as a buffer holds it.
    forcedinline void take(const juce::uint8* d, int size, int position) noexcept
    {
        if (size < 1 || d[0] < 0x80 || d[0] >= 0xF0)
            return;
        const int type = d[0] & 0xF0, m = (d[0] & 0x0F) + 1;
        bool note = false, everyChannel = false;
        switch (type)
        {
            case 0x90:
                if (!notesOn && size >= 3 && d[2] > 0)
                    return;
                note = true;
                break;
            case 0x80: note = true; break;
            case 0xE0: everyChannel = true; break;
            case 0xB0: everyChannel = size >= 2 && HostedInstrumentMidi::isResetController(d[1]); break;
            default: break;
        }
        if (m > 3 && everyChannel)
            return;
        // What plays the upper manual goes on MIDI channel 1.
        const auto status = m > 3 || (m > 1 && !manuals && !everyChannel) ? (juce::uint8) type : d[0];
        if (note && notesAfterReset && position == 0)
            position = 1;
        ++added;
        if (size >= 3)
        {
            if (list != nullptr)
            {
                list->add3(status, d[1], d[2], position);
                return;
            }
            out.add3(status, d[1], d[2], position);
            return;
        }
        const juce::uint8 bytes[3] = { status, size > 1 ? d[1] : (juce::uint8) 0, 0 };
        if (list != nullptr)
            list->add(bytes, size, position);
        else
            out.add(bytes, size, position);
    }

    // The hosted rules' writer, in place of a built buffer: an event the
    // buffer would have stored (as appendInOrder stores it) is taken at once.
    void append(const juce::uint8* bytes, int size, int position) noexcept
    {
        if (size > 0 && size <= 0xFFFF)
            take(bytes, size, position);
    }
    forcedinline void append3(juce::uint8 status, juce::uint8 data1, juce::uint8 data2, int position) noexcept
    {
        const juce::uint8 bytes[3] = { status, data1, data2 };
        take(bytes, 3, position);
    }
    // The writer's events whose kind it knows, each taken as take() takes
    // it without a second decode: a note on (velocity above 0), a note off,
    // a controller other than the pedal and the resets, and a pitch bend,
    // three bytes each.
    forcedinline void noteOn3(juce::uint8 status, juce::uint8 key, juce::uint8 velocity, int position) noexcept
    {
        if (notesOn)
            note3<true>(status, key, velocity, position);
    }
    forcedinline void noteOff3(juce::uint8 status, juce::uint8 key, juce::uint8 velocity, int position) noexcept
    {
        note3<false>(status, key, velocity, position);
    }
    forcedinline void controller3(juce::uint8 status, juce::uint8 number, juce::uint8 value, int position) noexcept
    {
        jassert((status & 0xF0) == 0xB0 && !HostedInstrumentMidi::isResetController(number));
        ++added;
        if (list != nullptr && !tavreldaw::organ::OrganEventList::takesController(number))
        {
            // Whatever channel it goes onto, the list only counts it.
            list->countOther();
            return;
        }
        const auto onto = upperOrOwn(status);
        if (list != nullptr)
            list->addController3(onto, number, value, position);
        else
            out.add3(onto, number, value, position);
    }
    forcedinline void bend3(juce::uint8 status, juce::uint8 low, juce::uint8 high, int position) noexcept
    {
        jassert((status & 0xF0) == 0xE0);
        // A bend is written for every MIDI channel: channels 1 .. 3 keep theirs.
        if ((status & 0x0F) > 2)
            return;
        ++added;
        if (list != nullptr)
            list->addBend3(status, low, high, position);
        else
            out.add3(status, low, high, position);
    }
    // Whether the controllers controller3() only counts may be counted in
    // one go instead (they go into the organ's list, which counts them).
    bool countsControllers() const noexcept { return list != nullptr; }
    // `n` of those controllers, as controller3() would count each.
    void countControllers(int n) noexcept
    {
        jassert(list != nullptr && n >= 0);
        added += n;
        list->countOthers((std::uint64_t) n);
    }
    void insert(const juce::uint8* bytes, int size, int position) noexcept
    {
        // Never reached: the writer is handed over only for a block without a
        // reset at its start, whose events all come in order.
        jassertfalse;
        append(bytes, size, position);
    }
    void flush() noexcept { out.flush(); }

    // The events added so far.
    int count() const noexcept { return added; }

private:
    // A note's or a controller's status on the organ's channels.
    juce::uint8 upperOrOwn(juce::uint8 status) const noexcept
    {
        const int m = (status & 0x0F) + 1;
        return m > 3 || (m > 1 && !manuals) ? (juce::uint8) (status & 0xF0) : status;
    }
    // `on`: a note on (velocity above 0) as the hosted rules tell it, else a
    // note off.
    template <bool on>
    forcedinline void note3(juce::uint8 status, juce::uint8 key, juce::uint8 velocity, int position) noexcept
    {
        jassert((status & 0xE0) == 0x80);
        const auto onto = upperOrOwn(status);
        if (notesAfterReset && position == 0)
            position = 1;
        ++added;
        if (list != nullptr)
        {
            if constexpr (on)
                list->addNoteOn3(onto, key, velocity, position);
            else
                list->addNoteOff3(onto, key, velocity, position);
        }
        else
            out.add3(onto, key, velocity, position);
    }

    tavrel::engine::detail::StagedMidiWriter out;
    tavreldaw::organ::OrganEventList* const list = nullptr;
    const bool notesOn, manuals, notesAfterReset;
    int added = 0;
};
