/*
 * Rewrites one block of MIDI in a single ordered pass, carrying held-note counts, the last bend
 * and the sustain state from block to block. Most events go straight through; a pitch-wheel centre
 * is added ahead of a note that would start on a leftover bend, and controllers 120 and 123 are
 * held back until flushGroup writes them as one burst. markPending marks channels left idle off
 * centre, and the next note-on settles the mark. Sustain is one state for all 16 channels,
 * whichever channel the pedal came on.
 */
#include "engine/MidiSafetyFilter.h"

#include "engine/detail/MidiAppend.h"

using tavrel::engine::detail::StagedMidiWriter;

namespace
{
// The data bytes are the low and high seven bits of the bend: 0x40 << 7 = 8192, the centre.
// Channels count from 1 here, from 0 in the records.
void appendCentre(StagedMidiWriter& out, int channel, int time) noexcept
{
    out.append3((juce::uint8) (0xE0 | (channel - 1)), 0x00, 0x40, time);
}

void appendController(StagedMidiWriter& out, int channel, int cc, int time) noexcept
{
    out.append3((juce::uint8) (0xB0 | (channel - 1)), (juce::uint8) cc, 0, time);
}
} // namespace

void MidiSafetyFilter::reset() noexcept
{
    for (auto& r : records)
        r = ChannelRecord {};
    latch = false;
    pendingCentre = false;
    pendingSetThisBlock.fill(false);
    soundOffMask = notesOffMask = 0;
    groupOpen = false;
}

void MidiSafetyFilter::markPending(int ch, int time) noexcept
{
    auto& r = records[(size_t) ch];
    r.pending = r.pitchWheel != 8192;
    pendingSetThisBlock[(size_t) ch] = true;
    pendingTime[(size_t) ch] = time;
}

// Writes the 16 centres first, then 120 before 123 for each masked channel, and forgets all held
// notes and bends on every channel, even those not in the masks.
void MidiSafetyFilter::flushGroup(StagedMidiWriter& out, bool globalSustain) noexcept
{
    for (int ch = 1; ch <= 16; ++ch)
        appendCentre(out, ch, groupTime);
    for (int ch = 1; ch <= 16; ++ch)
    {
        const auto bit = (std::uint16_t) (1u << (ch - 1));
        if ((soundOffMask & bit) != 0)
            appendController(out, ch, 120, groupTime);
        if ((notesOffMask & bit) != 0)
            appendController(out, ch, 123, groupTime);
    }
    latch = false;
    for (auto& r : records)
    {
        r = ChannelRecord {};
        r.sustain = globalSustain;
    }
    pendingSetThisBlock.fill(false);
    soundOffMask = notesOffMask = 0;
    groupOpen = false;
}

void MidiSafetyFilter::process(const juce::MidiBuffer& input, juce::MidiBuffer& outputBuffer, bool globalSustain,
                               int pedal) noexcept
{
    outputBuffer.clear();
    if (pedal >= 0)
        latch = pedal != 0;
    bool hold = globalSustain || latch;
    // Sustain is always written to all records alike, so record 0 speaks for every channel. An
    // empty block still runs on when the hold changed, because letting go can leave idle channels
    // to mark.
    if (!pendingCentre && input.isEmpty() && hold == records[0].sustain)
        return;
    // The filter copies every event of a block in order: a burst's thousands
    // go out through one staged writer rather than a growth check each.
    StagedMidiWriter output { outputBuffer };
    if (pendingCentre)
    {
        for (int ch = 1; ch <= 16; ++ch)
            appendCentre(output, ch, 0);
        for (auto& r : records)
            r.pitchWheel = 8192;
        pendingCentre = false;
    }
    if (input.isEmpty() && hold == records[0].sustain)
        return;

    pendingSetThisBlock.fill(false);
    soundOffMask = notesOffMask = 0;
    groupOpen = false;
    for (int ch = 0; ch < 16; ++ch)
    {
        auto& r = records[(size_t) ch];
        // The time -1 matches no event position, so even a note at sample 0 is centred first.
        if (r.sustain && !hold && r.heldNotes == 0)
            markPending(ch, -1);
        r.sustain = hold;
    }

    for (const auto meta : tavrel::engine::detail::eventsOf(input))
    {
        const auto* d = meta.data;
        const int time = meta.samplePosition;
        const int type = meta.numBytes >= 1 ? (d[0] & 0xF0) : 0;
        // A note that follows the resets at their sample is played after them,
        // not silenced by a burst sent behind it; so is a pedal on a channel
        // already reset there (a pedal still held is sent again right behind
        // All Notes Off), which the burst would let go again. The pedal
        // releases of a reset of many channels, each before its own channel's
        // resets, stay in the one burst.
        const bool noteOn = type == 0x90 && meta.numBytes > 2 && d[2] > 0;
        const bool pedalAfterItsReset = type == 0xB0 && meta.numBytes > 1 && d[1] == 64
                                        && ((soundOffMask | notesOffMask) & (1u << (d[0] & 0x0F))) != 0;
        if (groupOpen && (time != groupTime || noteOn || pedalAfterItsReset))
            flushGroup(output, globalSustain);
        if (meta.numBytes < 1 || type < 0x80 || type >= 0xF0)
        {
            output.append(d, meta.numBytes, time);
            continue;
        }
        const int ch = d[0] & 0x0F;
        auto& r = records[(size_t) ch];
        const int d1 = meta.numBytes > 1 ? d[1] : 0, d2 = meta.numBytes > 2 ? d[2] : 0;
        if (type == 0xE0)
        {
            r.pitchWheel = d1 | (d2 << 7);
            // A bend that arrives while the channel is idle replaces the leftover one, so the next
            // note starts on it uncentred.
            if (r.heldNotes == 0 && !r.sustain)
            {
                r.pending = false;
                pendingSetThisBlock[(size_t) ch] = false;
            }
        }
        else if (type == 0x90 && d2 > 0)
        {
            // With the wheel at 10000 and the last release at sample 100, a note-on at 100 keeps
            // the bend and drops the mark, while one at 101 gets a centre first. A mark from an
            // earlier block always centres.
            if (r.pending && !(pendingSetThisBlock[(size_t) ch] && pendingTime[(size_t) ch] == time))
            {
                appendCentre(output, ch + 1, time);
                r.pitchWheel = 8192;
            }
            r.pending = false;
            pendingSetThisBlock[(size_t) ch] = false;
            // heldNotes stays the sum of the counts: a key already at 255 raises neither.
            if (d1 < 128 && r.heldCount[(size_t) d1] < 255)
            {
                ++r.heldCount[(size_t) d1];
                ++r.heldNotes;
            }
        }
        else if (type == 0x80 || type == 0x90)
        {
            if (d1 < 128 && r.heldCount[(size_t) d1] > 0)
            {
                --r.heldCount[(size_t) d1];
                r.heldNotes = juce::jmax(0, r.heldNotes - 1);
            }
            if (r.heldNotes == 0 && !r.sustain)
                markPending(ch, time);
        }
        else if (type == 0xB0 && d1 == 64)
        {
            // A value of 63 lets go and 64 holds, unless global sustain keeps the hold on.
            latch = d2 > 63;
            hold = globalSustain || latch;
            for (int c = 0; c < 16; ++c)
            {
                records[(size_t) c].sustain = hold;
                if (!hold && records[(size_t) c].heldNotes == 0)
                    markPending(c, time);
            }
        }
        else if (type == 0xB0 && (d1 == 120 || d1 == 123))
        {
            if (!groupOpen)
            {
                groupOpen = true;
                groupTime = time;
            }
            // The event is not copied to the output; its bit makes flushGroup send it with value
            // 0, so repeats on a channel collapse into one.
            auto& mask = d1 == 120 ? soundOffMask : notesOffMask;
            mask = (std::uint16_t) (mask | (1u << ch));
            continue;
        }
        else if (type == 0xB0 && d1 == 121)
        {
            // A reset on one channel clears bends, marks and the latch on all 16, but the
            // held-note counts stay, as the keys may still be down.
            latch = false;
            for (auto& rec : records)
            {
                rec.pitchWheel = 8192;
                rec.sustain = globalSustain;
                rec.pending = false;
            }
            pendingSetThisBlock.fill(false);
            output.append(d, meta.numBytes, time);
            for (int c = 1; c <= 16; ++c)
                appendCentre(output, c, time);
            continue;
        }
        output.append(d, meta.numBytes, time);
    }
    // The next block clears the masks before reading events, so an open group has to go out now.
    if (groupOpen)
        flushGroup(output, globalSustain);
}
