#include "NordOscTestSignal.h"
#include "NordOscTestSources.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using nordosctest::Source;

// Share of the power that folds back between the harmonics of f0.
double nordOscFoldedShare(const std::vector<float>& x, double rate, double f0)
{
    constexpr std::size_t n = 32768;
    const auto p = nordosctest::powerSpectrum(x, 4096, n);
    return 1.0 - nordosctest::harmonicShare(p, rate, n, f0, 3);
}

// A saw computed straight from the phase, with nothing against aliasing.
std::vector<float> nordOscNaiveSaw(double rate, double hz, std::size_t frames)
{
    std::vector<float> x(frames);
    double p = 0.0;
    for (auto& y : x)
    {
        y = (float) (2.0 * p - 1.0);
        p += hz / rate;
        if (p >= 1.0)
            p -= 1.0;
    }
    return x;
}

std::vector<Source> nordOscAliasSources()
{
    std::vector<Source> s = {
        { "Pure Triangle", 1, 0, 1, 0.0f, 1.0, false },   { "Pure Saw", 1, 0, 2, 0.0f, 1.0, false },
        { "Pure Square", 1, 0, 3, 0.0f, 1.0, false },     { "Pure Pulse 10", 1, 0, 5, 0.0f, 1.0, false },
        { "Sub Square Saw", 1, 1, 0, 0.5f, 0.5, false },  { "Sync Saw", 1, 2, 2, 0.4f, 1.0, false },
        { "Sync Square", 1, 2, 3, 0.4f, 1.0, false },     { "Sync Chop Saw 1", 1, 2, 6, 0.4f, 1.0, false },
        { "Shape Saw", 1, 3, 1, 0.5f, 1.0, false },       { "Shape Half Sine", 1, 3, 3, 0.5f, 1.0, false },
        { "Shape Sine Fold", 1, 4, 4, 0.5f, 1.0, false }, { "Shape Sine ESaw", 1, 4, 5, 0.8f, 1.0, false },
        { "Multi Saw", 1, 5, 0, 0.0f, 1.0, false },       { "Harmonic A", 2, 0, 1, 1.0f, 1.0, false },
        { "Wave Saw Bright", 4, 2, 8, 0.0f, 1.0, false }, { "Stage wave", 5, 0, 0, 0.0f, 1.0, false },
    };
    return s;
}

class NordOscAliasing : public ::testing::TestWithParam<std::tuple<Source, double>>
{};

// At a high note a naive saw folds a large part of its power back between
// the harmonics; every oscillator folds back less than a third of that (most
// fold back less than a tenth; hard sync, whose slave resets mid-cycle, is
// the hardest case at about a quarter).
TEST_P(NordOscAliasing, FoldsBackLessThanANaiveSaw)
{
    const Source& s = std::get<0>(GetParam());
    const double rate = std::get<1>(GetParam());
    const double note = 2793.826; // F7
    nordosctest::Player player(s, rate, note);
    const auto x = player.render(4096 + 32768);
    const double ours = nordOscFoldedShare(x, rate, note * s.fundamental);
    const double naive = nordOscFoldedShare(nordOscNaiveSaw(rate, note, 4096 + 32768), rate, note);
    EXPECT_GT(naive, 0.001);
    EXPECT_LT(ours, naive / 3.0) << "ours " << ours << ", naive " << naive;
}

INSTANTIATE_TEST_SUITE_P(HighNote, NordOscAliasing,
                         ::testing::Combine(::testing::ValuesIn(nordOscAliasSources()),
                                            ::testing::Values(44100.0, 48000.0)),
                         [](const auto& info) {
                             return nordosctest::sourceName(std::get<0>(info.param)) + "_"
                                    + std::to_string((int) std::get<1>(info.param));
                         });
} // namespace
