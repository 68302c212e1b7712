// The key contacts' bounce against the contact rule worked in double
// precision with the true sine of the accumulated phase: the model makes the
// sine by turning a sine/cosine pair instead of calling the library for every
// contact at every sample, and what it gives must stay within a few
// millionths of the rule on every contact, through a press and a release.
#include "organ/engine/KeyContactModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace tavreldaw::organ;

namespace
{
// One contact followed by the rule, in double, from the state the model gave
// it at the key event (delay, start phase).
struct ReferenceContact
{
    double level = 0, bounce = 0, phase = 0;
    std::uint32_t delay = 0;
    bool closed = false;

    void start(const KeyContactModel::Contact& c)
    {
        delay = c.delay;
        bounce = 1.0;
        phase = c.bouncePhase;
        closed = c.closed;
    }

    double advance(double attack, double release, double decay, double increment, double amount)
    {
        constexpr double eps = 0.000001;
        const double target = closed ? 1.0 : 0.0;
        if (delay > 0)
        {
            --delay;
            return level;
        }
        if (bounce == 0.0 && level == target)
            return target;
        level += (target - level) * (closed ? attack : release);
        const double side = closed ? 1.0 - level : level;
        double b = 0.0;
        if (bounce > eps)
        {
            bounce *= decay;
            phase += increment;
            b = std::sin(phase) * bounce * amount * side;
        }
        else
            bounce = 0.0;
        const double out = std::clamp(level + b, 0.0, 1.0);
        if (std::fabs(target - level) < eps)
        {
            level = target;
            return target;
        }
        return out;
    }
};

struct Case
{
    const char* name;
    double rate;
    float bounceAmount, bounceDecayMs, bounceFrequency;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KeyContactBounce : public testing::TestWithParam<Case>
{
};

TEST_P(KeyContactBounce, FollowsTheTrueSineOfThePhaseThroughAPressAndARelease)
{
    const Case& cs = GetParam();
    ContactConfig config;
    config.bounceAmount = cs.bounceAmount;
    config.bounceDecayMs = cs.bounceDecayMs;
    config.bounceFrequency = cs.bounceFrequency;
    auto model = std::make_unique<KeyContactModel>();
    ASSERT_TRUE(model->prepare(cs.rate, 0x5EEDu, config));
    // The coefficients as the rule defines them, from the configuration.
    const double attack = 1.0 - std::exp(-1.0 / (config.attackMs * cs.rate / 1000.0));
    const double release = 1.0 - std::exp(-1.0 / (config.releaseMs * cs.rate / 1000.0));
    const double decay = std::exp(std::log(0.001) / (config.bounceDecayMs * cs.rate * 0.001));
    const double increment = (double) (float) (2.0 * 3.14159265358979323846 * config.bounceFrequency / cs.rate);

    const int key = 61;
    ReferenceContact reference[kNumDrawbars];
    double worst = 0.0, largestBounce = 0.0;
    const int samples = (int) (0.03 * cs.rate); // past every bounce's end
    for (int event = 0; event < 2; ++event)
    {
        if (event == 0)
            model->keyDown(key, 100);
        else
            model->keyUp(key);
        for (int c = 0; c < kNumDrawbars; ++c)
            reference[c].start(model->keyRecord(key).contacts[(std::size_t) c]);
        for (int n = 0; n < samples; ++n)
        {
            model->advance();
            for (int c = 0; c < kNumDrawbars; ++c)
            {
                auto& r = reference[c];
                const double expected = r.advance(attack, release, decay, increment, config.bounceAmount);
                worst = std::max(worst, std::fabs(model->contactOutput(key, c) - expected));
                largestBounce = std::max(largestBounce, std::fabs(expected - r.level));
            }
        }
    }
    // The bounce is there to be measured (not a comparison of two smooth
    // curves), and the model stays within 3e-6 of the rule everywhere.
    EXPECT_GT(largestBounce, 0.001) << cs.name;
    EXPECT_LT(worst, 3e-6) << cs.name;
}

INSTANTIATE_TEST_SUITE_P(Configurations, KeyContactBounce,
                         testing::Values(Case { "standard48k", 48000.0, 0.055f, 2.8f, 920.0f },
                                         Case { "economy44k", 44100.0, 0.025f, 2.8f, 920.0f },
                                         Case { "longFastBounce96k", 96000.0, 0.35f, 30.0f, 8000.0f },
                                         Case { "slowBounce32k", 32000.0, 0.2f, 10.0f, 40.0f }),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
} // namespace
