// Each contact waits exactly the delay drawn for its key's event, however
// the key is struck and released again on the way: at every sample after an
// event, what the model gives as the contact's delay is the draw less the
// samples since, its output does not move while it waits, and a contact
// well away from its target moves on the very sample after its wait.
#include "organ/engine/KeyContactModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using namespace tavreldaw::organ;

namespace
{
struct DelayCase
{
    const char* name;
    double rate;
    float makeSpreadMs, breakSpreadMs, jitterMs;
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class KeyContactDelay : public testing::TestWithParam<DelayCase>
{
};

TEST_P(KeyContactDelay, EveryContactWaitsItsDrawnDelayThroughStrikesAgain)
{
    const DelayCase& cs = GetParam();
    ContactConfig config;
    config.makeSpreadMs = cs.makeSpreadMs;
    config.breakSpreadMs = cs.breakSpreadMs;
    config.jitterMs = cs.jitterMs;
    for (const bool eightWide : { false, true })
    {
        auto model = std::make_unique<KeyContactModel>();
        ASSERT_TRUE(model->prepare(cs.rate, 0xDE1A7u, config));
        struct Followed
        {
            bool on = false;
            std::uint32_t left[kNumDrawbars] {};
            float output[kNumDrawbars] {}, level[kNumDrawbars] {};
            bool far[kNumDrawbars] {}; // well away from its target: its first step shows
        };
        Followed followed[128];
        std::mt19937 random(5);
        int mismatches = 0;
        long waitedSamples = 0, startsSeen = 0;
        const int samples = (int) (0.4 * cs.rate);
        for (int n = 0; n < samples; ++n)
        {
            // Presses and releases of a dozen keys, from every few samples
            // (struck again long before the later contacts move) to tens of
            // milliseconds apart.
            const int gap = (n / 2000) % 3 == 0 ? 7 : (n / 2000) % 3 == 1 ? 60 : 900;
            if (random() % (unsigned) gap == 0)
            {
                const int key = 50 + (int) (random() % 12);
                const auto before = model->keyRecord(key).eventCounter;
                if (random() % 3 == 0)
                    model->keyUp(key);
                else
                    model->keyDown(key, 100);
                const auto k = model->keyRecord(key);
                if (k.eventCounter != before)
                {
                    Followed& f = followed[key];
                    f.on = true;
                    for (int c = 0; c < kNumDrawbars; ++c)
                    {
                        const auto& ct = k.contacts[(std::size_t) c];
                        f.left[c] = model->contactDelay(key, c, k.eventCounter, k.down);
                        f.output[c] = ct.output;
                        f.level[c] = ct.level;
                        f.far[c] = std::fabs(ct.level - (k.down ? 1.0f : 0.0f)) > 0.05f;
                    }
                }
            }
            eightWide ? model->advanceEightWide() : model->advance();
            for (int key = 50; key < 62; ++key)
            {
                Followed& f = followed[key];
                if (!f.on)
                    continue;
                const auto k = model->keyRecord(key);
                for (int c = 0; c < kNumDrawbars; ++c)
                {
                    bool same = true;
                    const float output = model->contactOutput(key, c);
                    if (f.left[c] > 0)
                    {
                        --f.left[c];
                        ++waitedSamples;
                        same = k.contacts[(std::size_t) c].delay == f.left[c] && std::memcmp(&output, &f.output[c], sizeof output) == 0
                               && k.contacts[(std::size_t) c].level == f.level[c];
                    }
                    else
                    {
                        same = k.contacts[(std::size_t) c].delay == 0;
                        if (f.far[c] && f.output[c] == f.output[c])
                        {
                            // The first sample after the wait: its level moves.
                            same = same && k.contacts[(std::size_t) c].level != f.level[c];
                            ++startsSeen;
                        }
                        f.output[c] = std::nanf(""); // (checked once)
                    }
                    if (!same && mismatches++ < 5)
                        ADD_FAILURE() << cs.name << ": key " << key << " contact " << c << " at sample " << n << ": delay "
                                      << k.contacts[(std::size_t) c].delay << ", rule " << f.left[c]
                                      << (eightWide ? " (eight lanes)" : " (four lanes)");
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << cs.name;
        EXPECT_GT(waitedSamples, 20000) << cs.name;
        EXPECT_GT(startsSeen, 300) << cs.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, KeyContactDelay,
                         testing::Values(DelayCase { "standard48k", 48000.0, 1.65f, 1.1f, 0.16f },
                                         DelayCase { "organ44k", 44100.0, 1.65f, 1.1f, 0.08f },
                                         DelayCase { "wideJitter96k", 96000.0, 2.0f, 1.0f, 4.0f },
                                         DelayCase { "longSpread32k", 32000.0, 12.0f, 12.0f, 0.5f },
                                         DelayCase { "noJitter48k", 48000.0, 3.0f, 2.0f, 0.0f },
                                         DelayCase { "noSpread48k", 48000.0, 0.0f, 0.0f, 1.0f }),
                         [](const testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });
} // namespace
