#include "NordOscTestSignal.h"
#include "NordOscTestSources.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using nordosctest::Source;

class NordOscPitch : public ::testing::TestWithParam<std::tuple<Source, double>>
{};

// Each half of a long render has its strongest partial at the expected
// fundamental (so the pitch is right and holds), the same level, and, for the
// single oscillators, nearly all its power on the harmonics of the fundamental.
TEST_P(NordOscPitch, StableToneAtTheNotesPitch)
{
    const Source& s = std::get<0>(GetParam());
    const double rate = std::get<1>(GetParam());
    const double note = 261.6255653; // middle C, off every bin
    const double f0 = note * s.fundamental;
    nordosctest::Player player(s, rate, note);
    constexpr std::size_t n = 16384;
    const auto x = player.render(4096 + 2 * n);
    double level[2] {};
    for (int half = 0; half < 2; ++half)
    {
        const std::size_t from = 4096 + half * n;
        const auto p = nordosctest::powerSpectrum(x, from, n);
        const double bin = rate / n;
        // The strongest partial may be a harmonic for some shapes: look near
        // the fundamental, then check the fundamental really is there.
        const double expected = f0 * s.peakMultiple;
        const double hz = nordosctest::peakHz(p, rate, n, expected * 0.8, expected * 1.2);
        // Detuned copies beat, so their common peak wanders by a few cents.
        const double tolerance = s.stacked ? 0.015 : 0.004;
        EXPECT_NEAR(hz, expected, std::max(tolerance * expected, 0.25 * bin)) << "half " << half;
        if (!s.stacked)
        {
            const double share = nordosctest::harmonicShare(p, rate, n, f0, 3);
            EXPECT_GT(share, 0.97) << "half " << half;
        }
        double sum = 0.0;
        for (std::size_t i = from; i < from + n; ++i)
        {
            ASSERT_TRUE(std::isfinite(x[i]));
            sum += (double) x[i] * x[i];
        }
        level[half] = std::sqrt(sum / n);
    }
    EXPECT_GT(level[0], 0.01);
    EXPECT_NEAR(level[1], level[0], (s.stacked ? 0.5 : 0.1) * level[0]);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, NordOscPitch,
                         ::testing::Combine(::testing::ValuesIn(nordosctest::pitchedSources()),
                                            ::testing::Values(44100.0, 48000.0, 96000.0)),
                         [](const auto& info) {
                             return nordosctest::sourceName(std::get<0>(info.param)) + "_"
                                    + std::to_string((int) std::get<1>(info.param));
                         });
} // namespace
