// Velocity gain table of a sample set, against the worked numbers of its rule.
#include "engine/sources/SampleVelocityCurve.h"

#include <gtest/gtest.h>

namespace
{
tavrel::voice::ZoneList layers(std::initializer_list<std::tuple<int, int, float>> rootVelocityLevel)
{
    tavrel::voice::ZoneList zones;
    for (auto [root, velocity, level] : rootVelocityLevel)
    {
        auto z = std::make_unique<tavrel::voice::Zone>();
        z->rootKey = root;
        z->highVelocity = velocity;
        z->levelDb = level;
        zones.push_back(std::move(z));
    }
    return zones;
}
} // namespace

TEST(SampleVelocityCurve, OneLayerKeepsTheDefault)
{
    std::array<float, 128> t {};
    SampleVelocityCurve::compute(layers({ { 60, 127, -10.0f }, { 64, 127, -12.0f } }), t);
    EXPECT_FLOAT_EQ(t[0], 0.05f);
    EXPECT_FLOAT_EQ(t[127], 1.0f);
    EXPECT_NEAR(t[64], 0.95 * std::pow(64.0 / 127.0, 2) + 0.05, 1e-6);
}

TEST(SampleVelocityCurve, TwoLayersWorkedExample)
{
    // Layers topping at 64 and 127, 12 dB apart: span 5.95 dB, exponent 26 / 5.95 = 4.37 -> 3.5.
    std::array<float, 128> t {};
    SampleVelocityCurve::compute(layers({ { 60, 64, -24.0f }, { 60, 127, -12.0f } }), t);
    EXPECT_FLOAT_EQ(t[0], 0.0f);
    EXPECT_NEAR(t[100], std::pow(100.0 / 127.0, 3.5), 1e-6);
    // A layer at velocity 20 (span 15.07 dB) and 30 dB apart: exponent 8 / 15.07.
    SampleVelocityCurve::compute(layers({ { 60, 20, -40.0f }, { 60, 127, -10.0f }, { 62, 20, -99.5f } }), t);
    const double exponent = 8.0 / (20.0 * std::log10(127.0 / 20.0));
    EXPECT_NEAR(t[50], std::pow(50.0 / 127.0, exponent), 1e-6);
    // No root with a level in both layers: default.
    SampleVelocityCurve::compute(layers({ { 60, 20, -40.0f }, { 62, 127, -10.0f } }), t);
    EXPECT_FLOAT_EQ(t[0], 0.05f);
}
