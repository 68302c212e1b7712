// The engine values the stage-keyboard session hands the render loop.
#include "engine/TimbresProcessor.h"

void TimbresProcessor::updateNordTempoSyncMask(const tavreldaw::nord::Stage4Program& program,
                                               const std::array<int, 3>& synthChannels, int clockMode) noexcept
{
    std::uint32_t mask = 0;
    for (size_t j = 0; j < synthChannels.size(); ++j)
    {
        const int c = synthChannels[j];
        if (!tavrel::engine::isValidChannel(c))
            continue;
        const auto& layer = program.synth.layers[j];
        // A tempo effect: the chorus-like and tremolo kinds that run on the clock.
        const int type = layer.fx.mod1Type;
        const bool clockedEffect = layer.fx.mod1On != 0 && layer.fx.mod1TempoSync != 0
                                && ((type >= 0 && type <= 3) || type == 8 || type == 10);
        if (layer.lfoTempoSync != 0 || layer.arpTempoSync != 0 || clockedEffect)
            mask |= 1u << c;
    }
    stageSession.values().tempo.store(program.tempo, std::memory_order_relaxed);
    stageSession.values().clockMode.store(juce::jlimit(0, 2, clockMode), std::memory_order_relaxed);
    stageSession.values().tempoSyncMask.store(mask, std::memory_order_relaxed);
}

void TimbresProcessor::updateNordSessionChannels(std::uint32_t channelMask,
                                                 const std::array<bool, tavrel::engine::kNumChannels>& enabled) noexcept
{
    channelMask &= (1u << tavrel::engine::kNumChannels) - 1u;
    for (size_t c = 0; c < enabled.size(); ++c)
        stageSession.values().sectionEnabled[c].store(channelMask == 0 || enabled[c], std::memory_order_relaxed);
    stageSession.values().gainMask.store(channelMask, std::memory_order_relaxed);
    stageSession.values().gainsValid.store(channelMask != 0, std::memory_order_relaxed);
}
