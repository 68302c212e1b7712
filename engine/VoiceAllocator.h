#pragma once

#include "engine/ChannelCount.h"
#include "engine/SampleStreamer.h"
#include "engine/voice/SampleVoice.h"
#include "engine/voice/Zone.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// What voice allocation reads of one channel when a note starts or is released.
// The render loop refreshes it from the channel's parameters once per block.
struct ChannelVoiceInputs
{
    bool on = false;                       // `on` >= 0.5
    int transpose = 0;                     // transp + gtransp + 12 x oct, each rounded
    float attack = 0.003f;                 // seconds (raw parameter; sanitised on use)
    float release = 0.55f;                 // seconds (raw parameter)
    const std::array<std::vector<tavrel::voice::Zone*>, 128>* zonesByKey = nullptr;
    const std::array<float, 128>* velocityTable = nullptr;
    float sourceGain = 1.0f;
    bool organSource = false;
    VoiceFilterSettings filter;            // the channel's tone stage (sanitised)
};

// The pool of 616 sample voices shared by the channels, the table of notes held
// on the MIDI input, and the rules that start, steal, sustain and release voices.
// Thread contract: audio thread only, except resetAll/clearHeldKeys and prepare,
// which also run while processing is suspended (prepare, release, panic). The
// held-note bits and the counters are atomic and may be read from any thread.
class VoiceAllocator
{
public:
    static constexpr int kNumVoices = 616;
    static constexpr int kNumChannels = tavrel::engine::kNumChannels;
    static constexpr int kHeldRecords = 616;

    static int channelVoiceLimit(int channel) noexcept { return channel == 0 ? 96 : 40; }
    // Release time scaled by key: longer in the bass, shorter in the treble.
    static double releaseTimeForKey(double releaseSeconds, int key) noexcept;
    static double sanitiseAttackTime(double seconds) noexcept;

    std::array<SampleVoice, kNumVoices> voices {};

    // Held-note table.
    struct HeldNote
    {
        std::uint64_t id = 0;
        std::uint8_t note = 0;
        std::uint8_t midiChannel = 0;
        std::uint8_t active = 0;
        std::uint8_t velocity = 0; // kept so a key pressed on a silent channel can start once a sound arrives

        // Whether this key, down now, reaches a channel that listens on MIDI channel
        // `filter` (0: every one) over keys low..high.
        bool reaches(int filter, int low, int high) const noexcept
        {
            return active != 0 && velocity != 0 && (filter == 0 || filter == midiChannel) && note >= low && note <= high;
        }
    };
    std::array<HeldNote, kHeldRecords> held {};
    // Scan bounds kept where records and voices start and end, so a note off or
    // a note on costs the records and voices in use, not the whole tables: no
    // record at or past heldTop is active, nor any voice at or past voiceTop.
    // Only registerNote activates a record and only startVoice a voice; a voice
    // that ends anywhere else leaves voiceTop an upper bound, and the next scan
    // trims it. Audio thread (and resetAll/clearHeldNotes while suspended).
    int heldTop = 0;
    // Every record below heldFree is active: a note on looks for a free record
    // from here (in a burst of held keys the first hundred records were asked
    // one by one at every note), and a record that ends lowers it.
    int heldFree = 0;
    // The records in use, one bit each, so a note on finds the first free
    // record in a few words instead of asking each record below it.
    static constexpr int kHeldWords = (kHeldRecords + 63) / 64;
    std::array<std::uint64_t, kHeldWords> heldInUse {};
    // The active records of each key on each MIDI channel, chained: the first
    // one's index + 1 per key and channel, and from each record the next one's
    // (0 ends a chain). A note off then ends its key's records without looking
    // at the others held, however many there are. Only registerNote adds to a
    // chain and only a note off on the chain's MIDI channel (which ends the
    // whole chain) or clearHeldNotes takes from it.
    std::array<std::array<std::uint16_t, 16>, 128> heldFirst {};
    std::array<std::uint16_t, kHeldRecords> heldNext {};
    int voiceTop = 0;
    std::uint64_t idCounter = 0;
    std::array<std::array<std::uint8_t, 16>, 128> heldCount {};
    std::array<std::uint16_t, 128> heldMask {};
    std::array<std::atomic<std::uint32_t>, 4> heldBits {};

    std::atomic<bool> midiSustain { false };      // the sustain pedal as the voices see it
    std::atomic<std::uint64_t> voiceStartCounter { 0 }; // start order
    std::uint64_t blockStartOrder = 0;
    std::atomic<std::uint32_t> activityGeneration { 0 }; // voice start epoch
    std::atomic<std::uint32_t> idleGeneration { 0 };
    std::atomic<std::uint32_t> voiceSteals { 0 };
    std::atomic<std::uint32_t> noFreeSteals { 0 };
    std::atomic<std::uint32_t> reusedSlots { 0 };
    std::atomic<std::uint32_t> streamMisses { 0 };
    std::atomic<std::uint32_t> autoReleases { 0 };

    // Per-channel residuals of voices cut off at once (faded out by the render).
    std::array<std::array<float, 2>, kNumChannels> residual {};
    std::array<std::array<std::atomic<float>, 2>, kNumChannels> pendingResidual {};
    // Adds to a channel side's pending residual and marks it posted (same
    // threads as cutChannel).
    void postResidual(int channel, int side, float value) noexcept;
    // Raised after a post, taken by the render before it reads the pending
    // residuals: with nothing posted and nothing fading, the render's pass over
    // every channel at each stretch of a block (hundreds in a burst) is spared.
    std::atomic<bool> residualPosted { false };
    // Set when `residual` may hold a value other than 0 (audio thread).
    bool residualFading = false;

    std::array<ChannelVoiceInputs, kNumChannels> inputs {};
    double engineRate = 44100.0;
    SampleStreamer* streamer = nullptr;  // the stream slots, one per voice index (may be null)
    bool globalSustain = false;

    void prepare(double sampleRate) noexcept;

    // Registers a note on in the held-note table; returns its id, 0 when the table is full.
    std::uint64_t registerNote(int midiChannel, int note, int velocity = 0) noexcept;
    void startVoice(int channel, int note, int velocity, int midiChannel, std::uint64_t noteId) noexcept;
    void releaseVoice(SampleVoice& voice) noexcept;
    void releaseNote(int midiChannel, int note) noexcept;
    void releaseSustainedVoices() noexcept;
    // The render loop's per-block release pass and held-state cleanup.
    void releasePass() noexcept;
    void resetAll() noexcept;
    // Cuts every voice of one channel at once; their last outputs are posted to the
    // channel's pending residual (faded out by the render). Any thread while the
    // audio thread is not rendering (processing suspended, or the audio thread itself).
    void cutChannel(int channel) noexcept;
    // Cuts one voice at once: its last output goes to the channel's pending residual
    // and its stream slot is reset, so the slot no longer names the voice's source.
    // Same threads as cutChannel.
    void forceStopVoice(SampleVoice& voice) noexcept;
    void clearHeldNotes() noexcept;
    void clearHeldKeys() noexcept { clearHeldNotes(); }
    bool isKeyHeldForVoice(const SampleVoice& voice) const noexcept;
    bool isTailKeyDown(const SampleVoice& voice) const noexcept;

    // The engine's block-start pass while the pedal and the global sustain are up:
    // takes the channels' release times and releases what no key holds.
    void releaseAllChannelVoices(const std::array<float, kNumChannels>& releaseTimes) noexcept;
    // Releases one voice with a given release time (channel resets).
    static void stealOrRelease(SampleVoice& voice, float releaseSeconds) noexcept;

    int numActiveVoices() const noexcept;
    bool isIdle() const noexcept { return idleGeneration.load() == activityGeneration.load(); }
    void markIdleIfSilent() noexcept;
    // Ends a voice at once (its stream slot, when any, is the caller's).
    static void endVoice(SampleVoice& voice) noexcept { voice.active = 0; }
    // The stream slot of a voice (null without a streamer).
    SampleStreamer::StreamSlot* slotOf(const SampleVoice& voice) noexcept
    {
        return streamer != nullptr ? streamer->slot((int) (&voice - voices.data())) : nullptr;
    }

private:
    // Silences one voice at once and frees its stream slot (audio thread).
    void stopVoiceNow(SampleVoice& voice) noexcept;
    void holdOrRelease(SampleVoice& voice, bool hold) noexcept;
    bool anyActiveRecord(int note, int midiChannel) const noexcept;
    void trimHeldTop() noexcept;
    void trimVoiceTop() noexcept;
};
