/*
 * Eases each key between up (0) and down (1) from the piano's shared atomic state. Call enter
 * before the first step, or old note-on counts would show as fresh strikes.
 */
#include "studio/ui/detail/KeyAnimation.h"

#include "studio/PianoVisualState.h"

#include <algorithm>
#include <cmath>

namespace tavrelstudio
{
void KeyAnimation::enter(const PianoVisualState& piano) noexcept
{
    for (int k = 0; k < keys; ++k)
    {
        const auto n = (size_t) (firstNote + k);
        keyPress[(size_t) k] = piano.heldChannels[n].load(std::memory_order_relaxed) != 0 ? 1.0f : 0.0f;
        strikeHold[(size_t) k] = 0.0f;
        seenNoteOnCount[(size_t) k] = piano.noteOnCounts[n].load(std::memory_order_relaxed);
    }
}

bool KeyAnimation::step(const PianoVisualState& piano, double dtSeconds) noexcept
{
    const float dt = (float) std::clamp(dtSeconds, 0.001, 0.1);
    bool moving = false;
    for (int k = 0; k < keys; ++k)
    {
        const auto i = (size_t) k;
        const auto n = (size_t) (firstNote + k);
        const auto count = piano.noteOnCounts[n].load(std::memory_order_relaxed);
        // Several strikes between two steps start a single hold.
        if (count != seenNoteOnCount[i])
        {
            seenNoteOnCount[i] = count;
            strikeHold[i] = strikeSeconds;
        }
        // Keys follow the held keys, not the sounding ones: a key released
        // under sustain is drawn up.
        const bool down = piano.heldChannels[n].load(std::memory_order_relaxed) != 0 || strikeHold[i] > 0.0f;
        // Reduced only after `down` is read, so a strike shows for one step even when dt exceeds
        // the hold.
        strikeHold[i] = std::max(0.0f, strikeHold[i] - dt);
        const float target = down ? 1.0f : 0.0f;
        const float rate = down ? downRate : upRate;
        // The exponential keeps the speed independent of the frame rate: at 60 frames per second a
        // pressed key covers about 53% of the remaining distance per step.
        keyPress[i] += (target - keyPress[i]) * (1.0f - std::exp(-rate * dt));
        if (strikeHold[i] > 0.0f || std::abs(keyPress[i] - target) > 0.001f)
            moving = true;
    }
    return moving;
}
} // namespace tavrelstudio
