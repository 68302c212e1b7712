#pragma once

#include "engine/ChannelCount.h"
#include "engine/ChannelRenderer.h"
#include "engine/EngineParameters.h"
#include "engine/session/NordSessionValues.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// How a channel of the stage-keyboard session follows the session's main
// channel: whether it may start notes on its organ or stage-keyboard layer
// (`isChannelPlaying`) and the `transp` those paths add
// (`getChannelTranspose`). A channel bound to the active session follows the
// main channel's `on` and `transp`, and plays only while its own section is
// switched on and the panel's section solo is empty or holds it; any other
// channel follows its own parameters. A missing parameter means not playing
// and no transposition.
// `values` is the session's (null: no session); `paramsOf(c)` gives channel
// c's ChannelParameters (the engine's, or the render loop's links to them).
// Thread contract: any thread; reads the parameters' and the session's atomics.
class NordSessionFollow
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;

    // The channel whose `on` and `transp` channel 0..13 follows: the session's
    // main channel while the session is active and binds it, else itself.
    static int followedChannel(const NordSessionValues* values, int channel) noexcept
    {
        if (!isBound(values, channel))
            return channel;
        return juce::jlimit(0, kChannels - 1, values->gainChannel.load(std::memory_order_relaxed));
    }

    template <typename ParamsOf>
    static bool isChannelPlaying(const NordSessionValues* values, int channel, ParamsOf&& paramsOf) noexcept
    {
        if (channel < 0 || channel >= kChannels)
            return false;
        if (!isBound(values, channel))
            return tavrel::engine::readBool(paramsOf(channel).on, false);
        if (!tavrel::engine::readBool(paramsOf(followedChannel(values, channel)).on, false)
            || !values->sectionEnabled[(size_t) channel].load(std::memory_order_relaxed))
            return false;
        const auto solo = values->sectionSoloMask.load(std::memory_order_relaxed);
        return solo == 0 || (solo & (1u << channel)) != 0;
    }

    template <typename ParamsOf>
    static int getChannelTranspose(const NordSessionValues* values, int channel, ParamsOf&& paramsOf) noexcept
    {
        if (channel < 0 || channel >= kChannels)
            return 0;
        return tavrel::engine::readInt(paramsOf(followedChannel(values, channel)).transp, 0);
    }

    // A channel's whole transposition (its `transp` + `gtransp` + 12 x `oct`,
    // `ownTotal`) with the followed channel's `transp` in place of its own.
    template <typename ParamsOf>
    static int followTotalTranspose(const NordSessionValues* values, int channel, ParamsOf&& paramsOf,
                                    int ownTotal) noexcept
    {
        if (!isBound(values, channel))
            return ownTotal;
        return ownTotal - tavrel::engine::readInt(paramsOf(channel).transp, 0)
               + getChannelTranspose(values, channel, paramsOf);
    }

    // The render loop's forms: the session and the channels' parameters of a
    // block's context.
    static bool isChannelPlaying(const ChannelRenderContext& ctx, int channel) noexcept
    {
        return isChannelPlaying(ctx.nordSession, channel, RenderParams { ctx });
    }
    static int followTotalTranspose(const ChannelRenderContext& ctx, int channel, int ownTotal) noexcept
    {
        return followTotalTranspose(ctx.nordSession, channel, RenderParams { ctx }, ownTotal);
    }

private:
    struct RenderParams
    {
        const ChannelRenderContext& ctx;
        const tavrel::engine::ChannelParameters& operator()(int c) const noexcept
        {
            return *ctx.channels[(size_t) c].params;
        }
    };
    static bool isBound(const NordSessionValues* values, int channel) noexcept
    {
        return values != nullptr && channel >= 0 && channel < kChannels
               && (values->activeMask() & (1u << channel)) != 0;
    }
};
