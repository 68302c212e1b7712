/*
 * Builds a 128-entry gain table indexed by velocity: compute starts from the square-law default
 * and replaces it with a power curve only when the softest and loudest layers share a root key
 * with a measured level on both sides.
 */
#include "engine/sources/SampleVelocityCurve.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

void SampleVelocityCurve::defaultTable(std::array<float, 128>& table) noexcept
{
    for (int v = 0; v < 128; ++v)
    {
        const float x = juce::jlimit(0.0f, 1.0f, (float) v / 127.0f);
        table[(size_t) v] = 0.95f * x * x + 0.05f;
    }
}

void SampleVelocityCurve::compute(const tavrel::voice::ZoneList& zones, std::array<float, 128>& table)
{
    defaultTable(table);
    std::set<int> distinct;
    for (auto& z : zones)
        distinct.insert(juce::jlimit(1, 127, z->highVelocity));
    if (distinct.size() < 2)
        return;
    const int e = juce::jlimit(1, 126, *distinct.begin());
    const int d = *distinct.rbegin();

    std::vector<double> differences;
    std::set<int> rootsDone;
    for (auto& low : zones)
    {
        // A root is marked done only after the other tests pass, so a low zone without a level
        // doesn't use it up.
        if (juce::jlimit(1, 127, low->highVelocity) != e || low->levelDb <= -99.0f || !rootsDone.insert(low->rootKey).second)
            continue;
        for (auto& high : zones)
            if (juce::jlimit(1, 127, high->highVelocity) == d && high->rootKey == low->rootKey && high->levelDb > -99.0f)
            {
                differences.push_back((double) high->levelDb - low->levelDb);
                break;
            }
    }
    if (differences.empty())
        return;
    std::sort(differences.begin(), differences.end());
    const double m = differences[differences.size() / 2];
    const double span = 20.0 * std::log10(127.0 / e);
    if (span < 1.0)
        return;
    // With a softest layer reaching up to 64, span is 5.95 dB; a median difference of 20 dB leaves
    // 18, so the exponent is about 3.02 and velocity 64 gets about -18 dB.
    const double exponent = juce::jlimit(0.3, 3.5, juce::jlimit(8.0, 38.0, 38.0 - m) / span);
    for (int v = 0; v < 128; ++v)
        table[(size_t) v] = (float) std::pow(juce::jlimit(0.0, 1.0, v / 127.0), exponent);
    table[0] = 0.0f;
}
