/*
 * Carries a beat phase from block to block and scans each block's MIDI for the notes that restart
 * it. The scan counts held keys per channel, and their sum over the session's channels tells where
 * a phrase begins and ends. It reads the phase while still collecting restart points, so the
 * restarts already found in the block shape its later decisions.
 */
#include "engine/voice/NordLayerSync.h"

#include <cmath>

void NordLayerSync::addRestart(int position) noexcept
{
    // Later restarts of a crowded block are dropped.
    if (restarts < kMaxRestarts)
        points[(size_t) restarts++] = position;
}

double NordLayerSync::phaseAt(int a) const noexcept
{
    // Points are stored in MIDI order, so the first match from the back is the latest restart at
    // or before the sample.
    for (int i = restarts - 1; i >= 0; --i)
        if (points[(size_t) i] <= a)
            return (double) (a - points[(size_t) i]) * rate;
    return (double) a * rate + base;
}

void NordLayerSync::beginBlock(const Session& session, double fs, const juce::MidiBuffer* midi, int n,
                               const ChannelGate& gate) noexcept
{
    rate = 0.0;
    restarts = 0;
    base = end;
    const bool running = session.active && fs > 0.0;
    if (running)
    {
        // At tempo 120 and 48000 Hz this is 120 / 2880000, one beat per 24000 samples.
        rate = (double) juce::jlimit(30, 300, session.tempo) / (fs * 60.0);
        const std::uint32_t flags = session.syncMask & session.gainMask;
        int total = 0;
        for (int c = 0; c < kChannels; ++c)
        {
            // A channel that leaves the clock gives up its keys; otherwise the total could never
            // return to 0 and no new phrase would start.
            if ((flags & (1u << c)) == 0)
                held[(size_t) c] = 0;
            total += held[(size_t) c];
        }
        if (flags != 0 && midi != nullptr && n > 0)
            for (const auto meta : *midi)
            {
                if (meta.numBytes < 3)
                    continue;
                const auto* d = meta.data;
                const int y = juce::jlimit(0, n - 1, meta.samplePosition);
                const int type = d[0] & 0xF0;
                if (type == 0xB0 && (d[1] == 120 || d[1] == 123))
                {
                    if (total > 0)
                        keyUp = phaseAt(y);
                    held.fill(0);
                    total = 0;
                    continue;
                }
                if (type != 0x80 && type != 0x90)
                    continue;
                const bool on = type == 0x90 && d[2] > 0;
                const int midiChannel = (d[0] & 0x0F) + 1;
                for (int c = 0; c < kChannels; ++c)
                {
                    if ((flags & (1u << c)) == 0 || !gate.accepts(c, midiChannel, d[1]))
                        continue;
                    auto& count = held[(size_t) c];
                    if (on)
                    {
                        // Only note ons are gated here, so a channel that stops playing still
                        // counts its releases down.
                        if (!gate.isPlaying(c))
                            continue;
                        if (total == 0 && session.clockMode != 0)
                        {
                            // The first key of a phrase restarts the phase, unless
                            // (mode 1) it lands within a beat of where the last
                            // phrase ended, counted round a 32-beat cycle.
                            const double dist = std::fmod(std::fabs(phaseAt(y) - keyUp), 32.0);
                            // With keyUp 31.5 and phase 0.25, dist is 31.25 and the way round is
                            // 0.75, so mode 1 doesn't restart.
                            if (session.clockMode == 2 || std::min(dist, 32.0 - dist) >= 1.0)
                                addRestart(y);
                        }
                        ++count;
                        ++total;
                    }
                    else if (count > 0)
                    {
                        --count;
                        if (total == 1)
                            keyUp = phaseAt(y);
                        --total;
                    }
                }
            }
    }
    // Without a running session the rate is 0, so the phase stays where it was.
    end = phaseAt(n);
    if (!running)
        held.fill(0);
}
