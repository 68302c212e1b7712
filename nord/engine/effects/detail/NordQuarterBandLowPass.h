#pragma once

// The reverbs' resampling filter: three second-order Butterworth low-pass
// sections at a quarter of the inner rate (their first feedback term is zero),
// run on four lanes at once. Both reverb kinds decimate their send by two and
// interpolate their wet signal with it.
namespace nordquarterband
{
inline constexpr float kB0 = 0.2928932f, kB1 = 0.5857864f, kB2 = 0.292893f;
// The second feedback coefficient, with the sign that is added.
inline constexpr float kA2 = -0.171573f;

// One frame of four lanes through the three sections, in place.
inline void run(float (&states)[3][4][2], float (&lane)[4]) noexcept
{
    for (auto& section : states)
        for (int j = 0; j < 4; ++j)
        {
            const float x = lane[j];
            const float y = kB0 * x + section[j][0];
            section[j][0] = kB1 * x + section[j][1];
            section[j][1] = kB2 * x + kA2 * y;
            lane[j] = y;
        }
}
} // namespace nordquarterband
