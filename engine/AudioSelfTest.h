#pragma once

#include "engine/sources/TimbreEntry.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// The unattended audio self-test chosen by TAVRELDAW_SELFTEST: a note generator
// that plays into the engine's own MIDI (SelfTestMidiInjector) and a per-block
// measurement with one-second snapshots and an end-of-test summary line.
// Thread contract: configure on the thread that prepares the engine (while the
// audio thread is stopped); process/measure on the audio thread (no lock, no
// allocation); the summary message arrives on the message thread.
class SelfTestMidiInjector
{
public:
    enum class Mode { off, stress, restore, external, worship };

    struct Totals
    {
        std::int32_t blocks = 0, audible = 0, invalid = 0;
        float peak = 0.0f;
        double load = 0.0;
    };

    struct Snapshot
    {
        std::atomic<std::int32_t> blocks { 0 }, audible { 0 }, activeVoices { 0 }, invalid { 0 };
        std::atomic<float> peak { 0.0f }, load { 0.0f };
        std::atomic<std::uint64_t> sequence { 0 };
    };

    // Reads the mode text (case-insensitive "stress", "restore", "external",
    // "worship"; anything else switches the test off) and the quit time.
    void configure(const juce::String& modeText, const juce::String& quitSecondsText, double sampleRate);
    static Mode parseMode(const juce::String& text);
    static juce::String label(Mode m);

    bool isActive() const noexcept { return mode != Mode::off; }
    Mode getMode() const noexcept { return mode; }

    // Note generator for one block of n samples.
    void process(juce::MidiBuffer& midi, int n) noexcept;

    // Measurement at the end of a block. `startTicks` is the high-resolution tick
    // count read at the start of the block.
    void measure(const juce::AudioBuffer<float>& out, int n, juce::int64 startTicks, bool sounding, int activeVoices) noexcept;

    // Where the end-of-test totals go (default: post to the message thread, log the
    // summary line and stop the dispatch loop).
    using SummaryPoster = std::function<void(Totals)>;
    void setSummaryPoster(SummaryPoster poster) { summaryPoster = std::move(poster); }
    static juce::String summaryLine(const Totals& t);
    static void postDefaultSummary(Totals t);

    const Totals& totals() const noexcept { return total; }
    const Snapshot& snapshot() const noexcept { return snap; }
    std::int64_t totalSamples() const noexcept { return samplesTotal; }
    std::int64_t quitAtSamples() const noexcept { return quitAt; }
    bool summaryPosted() const noexcept { return posted; }

    static constexpr int kChords[4][6] = { { 48, 55, 60, 64, 67, 74 },
                                           { 47, 55, 59, 62, 67, 69 },
                                           { 45, 52, 57, 60, 64, 67 },
                                           { 41, 48, 53, 57, 60, 67 } };
    static constexpr int kStressOffsets[4] = { 0, 4, 7, 12 };

private:
    void play(juce::MidiBuffer& midi, int index, int note, int velocity) noexcept;
    void releaseIndex(juce::MidiBuffer& midi, int index) noexcept;

    Mode mode = Mode::off;
    double rate = 44100.0;
    bool posted = false;
    std::int32_t accumulator = 0;
    std::array<std::int32_t, 6> held {};
    std::int32_t step = 0, phrase = 0;
    std::uint32_t seed = 12345;
    std::int64_t samplesTotal = 0, quitAt = 0;

    std::int32_t winBlocks = 0, winAudible = 0, winInvalid = 0;
    double winSeconds = 0.0, winLoad = 0.0;
    float winPeak = 0.0f;
    Totals total;
    Snapshot snap;
    SummaryPoster summaryPoster;
};

// The sounds the self-test puts on the channels once the engine's timbre list is
// installed: channel i gets the default piano file when i % 5 is 0 and one exists,
// otherwise the first timbre whose name contains the test name for i % 5. Channel 0
// alone, or all 14 in stress mode; none in restore mode; channels that already show
// a sound are left alone. Each load is logged as "AUDIO: teste carregando canal ".
// Thread contract: message thread (it only calls the hooks it is given).
class SelfTestSoundLoads
{
public:
    struct Mode
    {
        bool on = false, stress = false, restore = false;
    };
    // The test is on when the text contains "stress", "restore", "external" or
    // "worship" (ignoring case).
    static Mode readMode(const juce::String& text);
    // "__NORD_FACTORY_PIANO__", "Pad2", "REV", "BELLP4", "Pad3" by channel % 5.
    static juce::String testNameFor(int channel);

    struct Hooks
    {
        std::function<bool(int channel)> channelHasName;
        std::function<juce::File()> defaultPianoFile;                          // empty file: none
        std::function<bool(int channel, const juce::File& file)> loadPiano;    // user-initiated
        std::function<void(int channel, const TimbreEntry& entry)> loadTimbre; // library load, no defaults
    };
    static void run(const Mode& mode, const std::vector<TimbreEntry>& list, const Hooks& hooks);
};
