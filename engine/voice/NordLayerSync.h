#pragma once

#include "engine/ChannelCount.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

// The tempo phase that the stage-keyboard session's synth layers follow, in
// beats: it runs on from block to block at the session's tempo, and restarts
// (phase 0, arpeggiator from its first step) at the first key of a phrase as
// the clock mode asks. At the start of each block the render loop walks the
// block's MIDI once to find those restart points; the layer render then reads
// the phase at any sample of the block.
// Thread contract: beginBlock on the audio thread before any layer job
// starts; the readers on the audio thread or a layer worker between that and
// the next beginBlock. No allocation, no lock.
class NordLayerSync
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;
    static constexpr int kMaxRestarts = 8;

    struct Session
    {
        bool active = false;         // the session's gains are valid
        std::uint32_t gainMask = 0;  // the session's channels
        int tempo = 120;             // beats per minute, clamped to 30..300 here
        int clockMode = 0;           // 0 phase only, 1 restart unless near the key-up phase, 2 always restart
        std::uint32_t syncMask = 0;  // channels whose synth follows the clock
    };
    // The render's channel rules for a note: whether channel c takes it (MIDI
    // channel filter and key range) and whether c plays new notes at all.
    class ChannelGate
    {
    public:
        virtual ~ChannelGate() = default;
        virtual bool accepts(int channel, int midiChannel, int key) const noexcept = 0;
        virtual bool isPlaying(int channel) const noexcept = 0;
    };

    // The block prologue: the rate and restart points of this block, the phase
    // where the next block starts, and the session's held keys.
    void beginBlock(const Session& session, double sampleRate, const juce::MidiBuffer* midi, int numSamples,
                    const ChannelGate& gate) noexcept;

    // The phase at sample a of the block: counted from the last restart point
    // at or before a, else from the block's base phase.
    double phaseAt(int a) const noexcept;

    double beatsPerSample() const noexcept { return rate; }
    bool isRunning() const noexcept { return rate > 0.0; }
    int restartCount() const noexcept { return restarts; }
    int restartPoint(int i) const noexcept { return points[(size_t) juce::jlimit(0, kMaxRestarts - 1, i)]; }
    double basePhase() const noexcept { return base; }
    double keyUpPhase() const noexcept { return keyUp; }
    int heldCount(int channel) const noexcept { return held[(size_t) juce::jlimit(0, kChannels - 1, channel)]; }

private:
    void addRestart(int position) noexcept;

    double rate = 0.0, base = 0.0, end = 0.0, keyUp = 0.0;
    std::array<int, kChannels> held {};
    std::array<int, kMaxRestarts> points {};
    int restarts = 0;
};
