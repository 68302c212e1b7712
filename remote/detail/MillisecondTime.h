#pragma once

#include <juce_core/juce_core.h>

namespace tavrelremote::detail
{
// Whether the millisecond clock `now` has reached `when`. The clock wraps (every
// 49 days): `when` has come when the difference is less than half the range.
inline bool reached(juce::uint32 now, juce::uint32 when) noexcept
{
    return (juce::int32) (now - when) >= 0;
}
} // namespace tavrelremote::detail
