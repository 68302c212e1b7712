#pragma once

#include "engine/ChannelCount.h"
#include "engine/stageorgan/StageOrganChannel.h"
#include "nord/engine/formats/Stage4Program.h"

#include <array>
#include <atomic>

// The engine's stage organs, one carrier per channel, and the packer that puts
// an organ layer of a stage-keyboard organ section on a channel.
// Thread contract: apply and prepare on the message thread (prepare with
// processing suspended); channel(c) is read by the audio thread's render loop.
class StageOrganBank
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;

    // Processing suspended: every existing engine takes the new rate and the
    // renderers apply their words again.
    void prepare(double hostRate) noexcept;
    double hostRate() const noexcept { return rate.load(std::memory_order_relaxed); }

    enum class Applied
    {
        ignored,    // channel outside 0..13
        stage,      // the channel plays the stage organ model
        handedBack, // the layer's model is not 0..5: the channel plays its own organ
    };
    struct Result
    {
        Applied applied = Applied::ignored;
        bool wasStage = false; // the stage organ flag was set before a hand-back
    };
    // Packs layer `layer` (0..1) of `section` into channel `channel`'s word.
    Result apply(int channel, const tavreldaw::nord::Stage4OrganSection& section, int layer, bool forceReset);

    StageOrganChannel& channel(int c) noexcept { return channels[(size_t) juce::jlimit(0, kChannels - 1, c)]; }
    const StageOrganChannel& channel(int c) const noexcept
    {
        return channels[(size_t) juce::jlimit(0, kChannels - 1, c)];
    }

private:
    std::array<StageOrganChannel, kChannels> channels;
    std::atomic<double> rate { 0.0 };
};
