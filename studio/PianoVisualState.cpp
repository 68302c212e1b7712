/*
 * Keeps per-note channel masks that say which keys are held and which notes still sound. A message
 * enters through noteEvent, where the pedal acts on its own channel, or through pedalEvent, where
 * the pedal acts on all channels and ordinary notes are passed on to noteEvent. Both rest on one
 * rule: a released note goes on sounding while its channel's sustain bit is set, and stops when
 * that bit is cleared.
 */
#include "studio/PianoVisualState.h"

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// Channel 1 gives 0x1 and channel 16 gives 0x8000; a message without a channel gives 0, which
// noteEvent ignores.
uint32_t channelBit(const juce::MidiMessage& m) noexcept
{
    const int c = m.getChannel();
    return (c >= 1 && c <= 16) ? (1u << (c - 1)) : 0u;
}

bool isAllNotesOrSoundOff(const juce::MidiMessage& m) noexcept
{
    return m.isController() && (m.getControllerNumber() == 123 || m.getControllerNumber() == 120);
}
} // namespace

PianoVisualState::PianoVisualState() noexcept
{
    for (int n = 0; n < 128; ++n)
    {
        heldChannels[(size_t) n].store(0, relaxed);
        soundingChannels[(size_t) n].store(0, relaxed);
        noteOnCounts[(size_t) n].store(0, relaxed);
    }
}

void PianoVisualState::noteEvent(const juce::MidiMessage& m) noexcept
{
    const uint32_t b = channelBit(m);
    if (b == 0)
        return;

    if (m.isNoteOn(false)) // velocity above 0
    {
        const auto n = (size_t) m.getNoteNumber();
        heldChannels[n].fetch_or(b, relaxed);
        soundingChannels[n].fetch_or(b, relaxed);
        noteOnCounts[n].fetch_add(1, relaxed);
        return;
    }
    if (m.isNoteOff(true)) // includes note-on with velocity 0
    {
        const auto n = (size_t) m.getNoteNumber();
        heldChannels[n].fetch_and(~b, relaxed);
        // With the pedal down the sounding bit stays set until the sustain bit is cleared.
        if ((sustainChannels.load(relaxed) & b) == 0)
            soundingChannels[n].fetch_and(~b, relaxed);
        return;
    }
    if (!m.isController())
        return;

    const int cc = m.getControllerNumber();
    if (cc == 64 && m.getControllerValue() >= 64)
    {
        sustainChannels.fetch_or(b, relaxed);
    }
    else if (cc == 64 || cc == 121)
    {
        // Pedal up, or controller 121, ends the notes on this channel whose keys are no longer
        // held.
        sustainChannels.fetch_and(~b, relaxed);
        for (size_t n = 0; n < 128; ++n)
            if ((heldChannels[n].load(relaxed) & b) == 0)
                soundingChannels[n].fetch_and(~b, relaxed);
    }
    else if (cc == 123 || cc == 120)
    {
        for (size_t n = 0; n < 128; ++n)
        {
            heldChannels[n].fetch_and(~b, relaxed);
            soundingChannels[n].fetch_and(~b, relaxed);
        }
    }
}

void PianoVisualState::pedalEvent(const juce::MidiMessage& m, bool invertPedal) noexcept
{
    if (m.isController() && m.getControllerNumber() == 64)
    {
        // Inversion swaps the two halves of the range: with invertPedal, value 0 means down and
        // 127 means up.
        pedalDown.store(((m.getControllerValue() >= 64) != invertPedal) ? 1 : 0, relaxed);
        updateSustainIndicator();
    }
    else if (m.isController() && m.getControllerNumber() == 121)
    {
        pedalDown.store(0, relaxed);
        updateSustainIndicator();
    }
    else if (isAllNotesOrSoundOff(m))
    {
        // Unlike noteEvent, this clears every channel, whichever one the message came on.
        for (size_t n = 0; n < 128; ++n)
        {
            heldChannels[n].store(0, relaxed);
            soundingChannels[n].store(0, relaxed);
        }
        sustainChannels.store(0, relaxed);
        pedalDown.store(0, relaxed);
    }
    else
    {
        noteEvent(m);
    }
}

int PianoVisualState::updateSustainIndicator() noexcept
{
    const bool on = pedalDown.load(relaxed) != 0 || globalSustain.load(relaxed) != 0;
    const uint32_t wanted = on ? 0xFFFFu : 0u;
    // Repeated pedal messages stop here. A mask with only some channels set, as noteEvent can
    // leave it, differs from both wanted values and is replaced.
    if (sustainChannels.load(relaxed) == wanted)
        return on ? 255 : 0;

    const uint32_t old = sustainChannels.exchange(wanted, relaxed);
    // Sounding is cut back to held: with sounding 0b11 and held 0b01, channel 2's note ends and
    // channel 1's goes on.
    if (!on && old != 0)
        for (size_t n = 0; n < 128; ++n)
            soundingChannels[n].fetch_and(heldChannels[n].load(relaxed), relaxed);
    return on ? 255 : 0;
}

void PianoVisualState::clearNotes() noexcept
{
    for (size_t n = 0; n < 128; ++n)
    {
        heldChannels[n].store(0, relaxed);
        soundingChannels[n].store(0, relaxed);
    }
    sustainChannels.store(0, relaxed);
    pedalDown.store(0, relaxed);
}

bool PianoVisualState::isKeyDown(int note) const noexcept
{
    return note >= 0 && note < 128 && heldChannels[(size_t) note].load(relaxed) != 0;
}

bool PianoVisualState::isSounding(int note) const noexcept
{
    return note >= 0 && note < 128 && soundingChannels[(size_t) note].load(relaxed) != 0;
}

std::shared_ptr<PianoVisualState> makePianoVisualState()
{
    return std::make_shared<PianoVisualState>();
}
