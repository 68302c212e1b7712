/*
 * Finds notes and pedal releases that were counted at the input but did not reach the engine, and
 * adds the missing messages to the block. countHostMidi totals what arrived; once input has been
 * quiet for a while, reconcile compares those totals with the input tally. It then settles the
 * counts, so a repaired loss is not repaired twice.
 */
#include "engine/StuckNoteReconciler.h"

#include "engine/detail/MidiAppend.h"

#include "studio/PianoVisualState.h"

#include <algorithm>

StuckNoteReconciler::StuckNoteReconciler(const MidiInputTally& t) noexcept : tally(t)
{
    // A new engine starts with no pedal deficit.
    handledPedalDeficit = (std::int32_t) tally.inputPedalCount.load();
}

bool StuckNoteReconciler::countHostMidi(const juce::MidiBuffer& host) noexcept
{
    bool sawNote = false;
    for (const auto meta : tavrel::engine::detail::eventsOf(host))
    {
        if (meta.numBytes != 3)
            continue;
        const auto* d = meta.data;
        const int type = d[0] & 0xF0, ch = d[0] & 0x0F;
        if (type == 0xB0 && d[1] == 64)
            ++enginePedalCount;
        else if (type == 0x90 && d[2] > 0)
        {
            // One slot per channel and key: channel index 2 with key 60 is slot 316.
            ++engineNoteOn[(size_t) (ch * 128 + (d[1] & 0x7F))];
            sawNote = true;
        }
        else if (type == 0x80 || type == 0x90)
        {
            ++engineNoteOff[(size_t) (ch * 128 + (d[1] & 0x7F))];
            sawNote = true;
        }
    }
    return sawNote;
}

void StuckNoteReconciler::reconcile(juce::MidiBuffer& working, const Context& ctx) noexcept
{
    const std::uint32_t g = tally.inputGeneration.load();
    if (g == reconciledGeneration)
        return;
    // Events still on their way would look lost, so nothing is compared until input has rested for
    // kQuietMs.
    if (ctx.nowMs - tally.lastInputTime.load() < kQuietMs)
        return;

    int queued = 0;
    bool overflow = false;
    int lastQueuedIndex = -1;
    for (int i = 0; i < kPairs; ++i)
    {
        const auto on = (std::int32_t) tally.inputNoteOn[(size_t) i].load();
        const auto off = (std::int32_t) tally.inputNoteOff[(size_t) i].load();
        snapshotNoteOn[(size_t) i] = on;
        snapshotNoteOff[(size_t) i] = off;
        // A lost note-on cancels a lost note-off. Input 5 on and 5 off against engine 5 and 4
        // gives 1 missing, but against 4 and 4 gives 0, as nothing was left sounding.
        const int missing = std::max(0, off - engineNoteOff[(size_t) i]) - std::max(0, on - engineNoteOn[(size_t) i]);
        // Equal input counts mean the key is up; a key still held is not cut off.
        if (missing > 0 && on == off && !overflow)
        {
            if (queued == kMaxQueued)
            {
                overflow = true;
                continue;
            }
            queuedPair[(size_t) queued] = (std::int16_t) i;
            queuedCount[(size_t) queued] = (std::int8_t) std::min(missing, kMaxCopies);
            lastQueuedIndex = i;
            ++queued;
        }
    }

    // Unsigned subtraction keeps the difference right when a counter wraps.
    const auto d = (std::int32_t) (tally.inputPedalCount.load() - (std::uint32_t) enginePedalCount);
    const std::int32_t c = tally.lastInputPedal.load();
    if (tally.inputGeneration.load() != g)
        return; // new input raced with the scan: the next block tries again

    // Acts only on a new deficit, when the last input pedal state was up, allowing for inversion,
    // and the engine still holds sustain. c packs channel times 256 plus value: 256 is channel 1,
    // value 0.
    if (d > handledPedalDeficit && c >= 0 && ctx.engineSustainHeld && ((c % 256 % 128) >= 64) == ctx.pedalInverted)
    {
        const auto msg = juce::MidiMessage::controllerEvent(juce::jlimit(1, 16, c / 256), 64, c % 128);
        working.addEvent(msg, 0);
        if (ctx.visual != nullptr)
            ctx.visual->pedalEvent(msg, ctx.pedalInverted);
        if (ctx.display != nullptr)
            ctx.display->handle(msg, ctx.pedalInverted);
        repairedPedals.fetch_add(1);
    }
    handledPedalDeficit = d;

    for (int q = 0; q < queued; ++q)
    {
        const int i = queuedPair[(size_t) q];
        const auto msg = juce::MidiMessage::noteOff(i / 128 + 1, i % 128, (juce::uint8) 0);
        for (int k = 0; k < queuedCount[(size_t) q]; ++k)
            working.addEvent(msg, 0);
        if (ctx.visual != nullptr)
            ctx.visual->noteEvent(msg);
        repairedNoteOffs.fetch_add((std::uint32_t) queuedCount[(size_t) q]);
    }

    for (int i = 0; i < kPairs; ++i)
    {
        const auto son = snapshotNoteOn[(size_t) i], soff = snapshotNoteOff[(size_t) i];
        const int missing = std::max(0, soff - engineNoteOff[(size_t) i]) - std::max(0, son - engineNoteOn[(size_t) i]);
        // Pairs with nothing missing and pairs repaired above take the snapshot, not the live
        // tally, so later input still shows as a difference. Held keys and pairs beyond the full
        // queue keep their old counts.
        if (missing < 1 || (son == soff && (!overflow || i <= lastQueuedIndex)))
        {
            engineNoteOn[(size_t) i] = son;
            engineNoteOff[(size_t) i] = soff;
        }
    }
    // After an overflow the generation stays unreconciled, so the next call continues with the
    // remaining pairs.
    if (!overflow)
        reconciledGeneration = g;
}
