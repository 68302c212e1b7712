#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Stand-in for the voice allocator of the voice-rendering subsystem: the pool of
// 616 voice records shared by the 14 channels and the allocator state the engine
// reads or resets. The full allocator replaces this file in place.
// Thread contract: audio thread, except resetAll/clearHeldKeys, which run while
// processing is suspended (prepare, release, panic).
struct VoiceRecord
{
    bool active = false;
    bool releasing = false;
    bool heldBySustain = false;
    int channel = -1;
    int key = 0;
    float velocity = 0.0f;
    double sampleRate = 44100.0;
    double phase = 0.0;
    float envelope = 0.0f;
    float releaseStep = 0.0f;
    std::uint32_t counter = 0;
    std::uint32_t flags = 0;
};

class VoiceAllocator
{
public:
    static constexpr int kNumVoices = 616;
    static constexpr int kNumChannels = 14;

    std::array<VoiceRecord, kNumVoices> voices {};
    std::array<std::array<bool, 128>, kNumChannels> heldKeys {};

    std::atomic<bool> midiSustain { false };
    std::atomic<std::uint32_t> voiceStartCounter { 0 };
    std::atomic<std::uint32_t> activityGeneration { 0 };
    std::atomic<std::uint32_t> idleGeneration { 0 };
    std::atomic<std::uint32_t> voiceSteals { 0 };
    std::atomic<std::uint32_t> streamMisses { 0 };

    // Allocates a voice for the note, stealing the oldest when none is free.
    VoiceRecord* startVoice(int channel, int key, float velocity, double sampleRate) noexcept
    {
        if (channel < 0 || channel >= kNumChannels || key < 0 || key > 127)
            return nullptr;
        VoiceRecord* chosen = nullptr;
        std::uint32_t oldest = UINT32_MAX;
        VoiceRecord* oldestVoice = nullptr;
        for (auto& v : voices)
        {
            if (!v.active)
            {
                chosen = &v;
                break;
            }
            if (v.counter < oldest)
            {
                oldest = v.counter;
                oldestVoice = &v;
            }
        }
        if (chosen == nullptr)
        {
            chosen = oldestVoice;
            voiceSteals.fetch_add(1, std::memory_order_relaxed);
        }
        *chosen = VoiceRecord {};
        chosen->active = true;
        chosen->channel = channel;
        chosen->key = key;
        chosen->velocity = velocity;
        chosen->sampleRate = sampleRate;
        chosen->counter = voiceStartCounter.fetch_add(1, std::memory_order_relaxed) + 1;
        heldKeys[(size_t) channel][(size_t) key] = true;
        activityGeneration.fetch_add(1, std::memory_order_relaxed);
        return chosen;
    }

    // Starts the release of a voice with the channel's release time (0.55 s default).
    static void stealOrRelease(VoiceRecord& v, float releaseSeconds) noexcept
    {
        if (!v.active || v.releasing)
            return;
        v.releasing = true;
        v.heldBySustain = false;
        const double samples = (releaseSeconds > 0.0f ? releaseSeconds : 0.55f) * v.sampleRate;
        v.releaseStep = (float) (1.0 / (samples > 1.0 ? samples : 1.0));
    }

    // Releases voices that only the sustain was holding, and voices whose key is
    // no longer held. Nothing while the allocator is idle.
    void releaseAllChannelVoices(const std::array<float, kNumChannels>& releaseTimes) noexcept
    {
        if (isIdle())
            return;
        for (auto& v : voices)
            if (v.active && !v.releasing
                && (v.heldBySustain || !heldKeys[(size_t) v.channel][(size_t) v.key]))
                stealOrRelease(v, releaseTimes[(size_t) v.channel]);
    }

    void resetAll() noexcept
    {
        for (auto& v : voices)
            v = VoiceRecord {};
        clearHeldKeys();
        activityGeneration.fetch_add(1, std::memory_order_relaxed);
    }

    void clearHeldKeys() noexcept
    {
        for (auto& row : heldKeys)
            row.fill(false);
    }

    int numActiveVoices() const noexcept
    {
        int n = 0;
        for (const auto& v : voices)
            n += v.active ? 1 : 0;
        return n;
    }

    bool isIdle() const noexcept { return idleGeneration.load() == activityGeneration.load(); }

    // The engine marks the allocator idle once nothing moved and no voice is active.
    void markIdleIfSilent() noexcept
    {
        const auto g = activityGeneration.load(std::memory_order_relaxed);
        if (g != idleGeneration.load(std::memory_order_relaxed) && numActiveVoices() == 0)
            idleGeneration.store(g, std::memory_order_relaxed);
    }
};
