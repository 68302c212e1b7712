#pragma once

#include "master/MasterLimiter.h"
#include "master/detail/AutoEqStage.h"
#include "master/detail/PeakTaps.h"
#include "master/detail/PunchStage.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>

// The master bus node: input guard, optional automatic EQ, optional punch,
// smoothed master level, then the lookahead limiter. Publishes output peaks
// (two readers), a clip latch and the limiter's gain reduction for the meters.
// Stores no state of its own (the owner saves level and switches).
//
// Thread contract: processBlock on the audio thread; prepareToPlay and
// releaseResources from the graph while no block is processed. The setters and
// getters below may be called from the message thread (atomics; the parameter
// is the framework's atomic parameter). Change messages are delivered
// asynchronously on the message thread. No locks are taken.
class MasterProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    static constexpr float minDb = -60.0f;
    static constexpr float maxDb = 10.0f;
    static constexpr float clipThreshold = 4.0f;
    static constexpr float inputPeakGuard = 24.0f;
    static constexpr float silenceThreshold = 1.0e-7f;

    MasterProcessor();
    ~MasterProcessor() override;

    // Graph node identifier "internal:v1:master".
    static const juce::String& getInternalPluginId();

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Master level in dB: non-finite values are ignored, others clamped to
    // -60..+10; sends a change message. Message thread.
    void setMasterDb(float db);
    // Same as setMasterDb (the name the main component uses).
    void setMasterGainDb(float db) { setMasterDb(db); }
    float getMasterDb() const noexcept;
    juce::AudioParameterFloat* getMasterDbParameter() const noexcept { return masterDb; }

    // Switches: exchanged atomically; a change sends a change message. Message thread.
    void setAutoEqEnabled(bool shouldBeOn);
    void setPunchEnabled(bool shouldBeOn);
    bool isAutoEqEnabled() const noexcept { return autoEq.load(); }
    bool isPunchEnabled() const noexcept { return punch.load(); }

    // Peak of the channel (0 left, 1 right) since this reader's previous call
    // (reader 0: main window meter, 1: instrument editor meter). Any thread.
    float takePeak(int channel, int reader) noexcept { return peakHold.take(channel, reader); }
    // 20 log10 of the limiter gain after the last block, -100..0.
    float getGainReductionDb() const noexcept { return gainReductionDb.load(std::memory_order_relaxed); }
    bool isClipLatched() const noexcept { return clipLatched.load(std::memory_order_relaxed); }
    void clearClipLatch() noexcept { clipLatched.store(false, std::memory_order_relaxed); }

    // Diagnostics.
    std::uint64_t getNonFiniteBlockCount() const noexcept { return nonFiniteBlocks.load(); }
    std::uint64_t getLimiterEventTotal() const noexcept { return limiterEventTotal.load(); }
    bool isIdle() const noexcept { return idle.load(std::memory_order_relaxed); }

private:
    juce::AudioParameterFloat* masterDb = nullptr;
    std::atomic<bool> autoEq{false};
    std::atomic<bool> punch{false};
    std::atomic<bool> clipLatched{false};
    std::atomic<float> gainReductionDb{0.0f};
    tavrel::master::detail::PeakTaps peakHold;
    std::atomic<std::uint64_t> limiterEventTotal{0};
    std::uint64_t carriedLimiterEvents = 0;
    std::atomic<std::uint64_t> nonFiniteBlocks{0};

    tavrel::master::detail::AutoEqStage autoEqStage;
    tavrel::master::detail::PunchStage punchStage;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> masterGain;
    MasterLimiter limiter;
    double sampleRate = 48000.0;
    int silentSamples = 0;
    std::atomic<bool> idle{false};

    static float dbToGain(float db) noexcept;
    void resetStatefulStages() noexcept;
    void carryAndResetLimiter() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MasterProcessor)
};
