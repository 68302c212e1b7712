/*
 * Looks up pitch factors in two tables built on first use, one per centre; a centre other than the
 * divider's reads the wheel table.
 */
#include "engine/stageorgan/StageOrganPitch.h"

#include <algorithm>
#include <cmath>

namespace tavrel::stageorgan
{
namespace
{
PitchTable makeStagePitchTable(std::int32_t centre)
{
    PitchTable t {};
    for (int i = 0; i < (int) t.size(); ++i)
    {
        // Single precision on purpose: the factors are the rounded float values.
        const float v = (float) centre * std::exp2((float) (i - 256) / 1536.0f);
        // Entry 256 is the centre itself; entries 0 and 512 lie a sixth of an octave below and
        // above.
        t[(size_t) i] = (std::int32_t) v;
    }
    return t;
}
} // namespace

const PitchTable& pitchTable(std::int32_t centre) noexcept
{
    static const PitchTable wheel = makeStagePitchTable(kPitchCentreWheel);
    static const PitchTable divider = makeStagePitchTable(kPitchCentreDivider);
    return centre == kPitchCentreDivider ? divider : wheel;
}

int pitchIndex(int bend) noexcept
{
    // Bend 8191 gives 511 and only 8192 reaches 512.
    return (std::clamp(bend, -8192, 8192) >> 5) + 256;
}

std::int32_t pitchFactor(std::int32_t centre, int bend) noexcept
{
    return pitchTable(centre)[(size_t) pitchIndex(bend)];
}
} // namespace tavrel::stageorgan
