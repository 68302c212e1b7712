// A held key struck again with every contact already closed: nothing of it
// moves but the contacts' counts and bounces, and the key comes to rest when
// the last bounce has died. What the model gives of such a key, at every
// sample, against the rule followed contact by contact in the model's single
// precision: each contact waits out its delay, then decays its bounce once a
// sample while it is above the threshold and sets it to 0 the sample after;
// from the first sample on which no contact waits the key stands still,
// counting down the samples its bounces would take to die plus one, and
// then it is at rest with every bounce 0.
#include "organ/engine/KeyContactModel.h"
#include "support/FloatBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

using namespace tavreldaw::organ;

namespace
{
struct ClosedCase
{
    const char* name;
    double rate;
    float makeSpreadMs, jitterMs, bounceAmount, bounceDecayMs;
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class KeyContactClosedStrike : public testing::TestWithParam<ClosedCase>
{
};

// One key from a press with every contact closed.
struct ClosedKeyRule
{
    struct Contact
    {
        std::uint32_t delay = 0, steps = 0;
        float bounce = 1.0f;
    };
    Contact contacts[kNumDrawbars];
    bool following = false, still = false, atRest = false;
    std::uint32_t quiet = 0;

    void press(const KeyContactModel& model, int key, std::uint32_t counter)
    {
        for (int c = 0; c < kNumDrawbars; ++c)
            contacts[c] = Contact { model.contactDelay(key, c, counter, true), 0u, 1.0f };
        following = true;
        still = atRest = false;
        quiet = 0;
    }

    static bool stepBounce(Contact& ct, float decay, bool bounces)
    {
        if (ct.bounce == 0.0f)
            return false;
        if (ct.bounce > 0.000001f && bounces)
        {
            ct.bounce *= decay;
            ++ct.steps;
        }
        else
            ct.bounce = 0.0f;
        return true;
    }

    void advance(float decay, bool bounces)
    {
        if (!following || atRest)
            return;
        if (still)
        {
            if (--quiet == 0)
            {
                atRest = true;
                for (auto& ct : contacts)
                    ct.bounce = 0.0f;
            }
            return;
        }
        bool waited = false, moved = false;
        for (auto& ct : contacts)
        {
            if (ct.delay > 0)
            {
                --ct.delay;
                waited = moved = true;
            }
            else
                moved = stepBounce(ct, decay, bounces) || moved;
        }
        if (!moved)
            atRest = true;
        else if (!waited)
        {
            // The samples the bounces take to die, played out on a copy.
            Contact copy[kNumDrawbars];
            std::memcpy(copy, contacts, sizeof copy);
            std::uint32_t samples = 0;
            for (bool any = true; any; samples += any ? 1u : 0u)
            {
                any = false;
                for (auto& ct : copy)
                    any = stepBounce(ct, decay, bounces) || any;
            }
            still = true;
            quiet = samples + 1;
        }
    }
};

using tavreltest::sameFloatBits;

// A case's contact set-up, and its bounce's decay per sample as the rule
// works it out (a thousandth after the decay time).
ContactConfig configOf(const ClosedCase& cs)
{
    ContactConfig config;
    config.makeSpreadMs = cs.makeSpreadMs;
    config.jitterMs = cs.jitterMs;
    config.bounceAmount = cs.bounceAmount;
    config.bounceDecayMs = cs.bounceDecayMs;
    return config;
}

float bounceDecayOf(const ClosedCase& cs)
{
    return (float) std::exp(std::log(0.001) / (cs.bounceDecayMs * cs.rate * 0.001));
}

TEST_P(KeyContactClosedStrike, AKeyStruckWithEveryContactClosedFollowsTheRuleAtEverySample)
{
    const ClosedCase& cs = GetParam();
    const ContactConfig config = configOf(cs);
    const float decay = bounceDecayOf(cs);
    const bool bounces = cs.bounceAmount > 0.0f;
    for (const bool eightWide : { false, true })
    {
        auto model = std::make_unique<KeyContactModel>();
        ASSERT_TRUE(model->prepare(cs.rate, 0xC105EDu, config));
        auto rules = std::make_unique<ClosedKeyRule[]>(128);
        std::mt19937 random(41);
        const int blockSamples = (int) (0.0027 * cs.rate);
        int struckClosed = 0, mismatches = 0;
        long waitingSeen = 0, quietSeen = 0, restSeen = 0;
        for (int block = 0; block < 160; ++block)
        {
            // Bursts of presses over held keys, a few presses and releases
            // between them, and now and then every key let go.
            if (block % 80 == 79)
            {
                model->allKeysUp();
                for (int key = 0; key < 128; ++key)
                    rules[(std::size_t) key].following = false;
            }
            const int events = block % 25 == 3 ? 150 : block % 7 == 0 ? 2 : 0;
            for (int e = 0; e < events; ++e)
            {
                const int key = 30 + (int) (random() % 70);
                const bool down = random() % 5 != 0;
                const auto before = model->keyRecord(key);
                bool closed = true;
                for (const auto& ct : before.contacts)
                    closed = closed && ct.level == 1.0f && ct.output == 1.0f;
                if (down)
                    model->keyDown(key, 100);
                else
                    model->keyUp(key);
                auto& r = rules[(std::size_t) key];
                r.following = false;
                if (down && closed)
                {
                    r.press(*model, key, model->keyRecord(key).eventCounter);
                    ++struckClosed;
                }
            }
            for (int n = 0; n < blockSamples; ++n)
            {
                eightWide ? model->advanceEightWide() : model->advance();
                for (int key = 30; key < 100; ++key)
                {
                    auto& r = rules[(std::size_t) key];
                    if (!r.following)
                        continue;
                    r.advance(decay, bounces);
                    const auto k = model->keyRecord(key);
                    bool same = k.down && k.settled == r.atRest && model->heldAtRest(key) == r.atRest && k.quiet == r.quiet
                                && model->isActive(key);
                    for (int c = 0; c < kNumDrawbars; ++c)
                    {
                        const auto& ct = k.contacts[(std::size_t) c];
                        const auto& rc = r.contacts[c];
                        const float phase = ct.bouncePhase;
                        same = same && ct.closed && ct.level == 1.0f && ct.output == 1.0f && model->contactOutput(key, c) == 1.0f
                               && ct.delay == rc.delay && ct.bounceSteps == rc.steps && sameFloatBits(ct.bounce, rc.bounce)
                               && sameFloatBits(ct.bounceSin, (float) std::sin((double) phase))
                               && sameFloatBits(ct.bounceCos, (float) std::cos((double) phase));
                    }
                    (r.atRest ? restSeen : r.still ? quietSeen : waitingSeen) += 1;
                    if (!same && mismatches++ < 5)
                        ADD_FAILURE() << cs.name << ": key " << key << " at block " << block << " sample " << n << ": model quiet "
                                      << k.quiet << (k.settled ? ", at rest" : "") << ", contact 0 delay " << k.contacts[0].delay
                                      << " steps " << k.contacts[0].bounceSteps << "; rule quiet " << r.quiet
                                      << (r.atRest ? ", at rest" : "") << ", contact 0 delay " << r.contacts[0].delay << " steps "
                                      << r.contacts[0].steps << (eightWide ? " (eight lanes)" : " (four lanes)");
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << cs.name;
        // Every stage, many times over.
        EXPECT_GT(struckClosed, 300) << cs.name;
        if (cs.makeSpreadMs + cs.jitterMs > 0.0f)
        {
            EXPECT_GT(waitingSeen, 10000) << cs.name;
        }
        EXPECT_GT(quietSeen, 150) << cs.name;
        EXPECT_GT(restSeen, 10000) << cs.name;
    }
}

// A held key struck again with its first eight contacts closed while the
// ninth still waits to close (struck again faster than the ninth's delay,
// as in a burst): at every sample until the ninth has travelled a while,
// each of the eight follows the rule above contact by contact (it waits out
// its delay, then decays its bounce) and stays closed, and the ninth waits
// out its own delay with its output still, then moves on the sample after.
TEST_P(KeyContactClosedStrike, EightClosedContactsFollowTheRuleWhileTheNinthWaits)
{
    const ClosedCase& cs = GetParam();
    const ContactConfig config = configOf(cs);
    const float decay = bounceDecayOf(cs);
    const bool bounces = cs.bounceAmount > 0.0f;
    for (const bool eightWide : { false, true })
    {
        auto model = std::make_unique<KeyContactModel>();
        ASSERT_TRUE(model->prepare(cs.rate, 0x9A17u, config));
        auto rules = std::make_unique<ClosedKeyRule[]>(128);
        std::uint32_t ninthLeft[128] {};
        float ninthOutput[128] {};
        int travelled[128] {};
        std::mt19937 random(77);
        int followed = 0, mismatches = 0;
        long ninthWaits = 0, ninthMoves = 0;
        const int samples = (int) (0.5 * cs.rate);
        for (int n = 0; n < samples; ++n)
        {
            // Presses of a few held keys, each struck again every so often:
            // often faster than its ninth contact closes, and now and then
            // let go and left long enough for everything to close.
            if (random() % 6 == 0)
            {
                const int key = 40 + (int) (random() % 10);
                auto& r = rules[(std::size_t) key];
                r.following = false;
                if (random() % 40 == 0)
                    model->keyUp(key);
                else
                {
                    const auto before = model->keyRecord(key);
                    bool eightClosed = true;
                    for (int c = 0; c < kNumDrawbars - 1; ++c)
                        eightClosed = eightClosed && before.contacts[(std::size_t) c].level == 1.0f;
                    const bool ninthOpen = before.contacts[kNumDrawbars - 1].level != 1.0f;
                    model->keyDown(key, 100);
                    const auto k = model->keyRecord(key);
                    if (before.down && eightClosed && ninthOpen && k.contacts[kNumDrawbars - 1].delay > 0)
                    {
                        r.press(*model, key, k.eventCounter);
                        ninthLeft[key] = r.contacts[kNumDrawbars - 1].delay;
                        ninthOutput[key] = k.contacts[kNumDrawbars - 1].output;
                        travelled[key] = 0;
                        ++followed;
                    }
                }
            }
            eightWide ? model->advanceEightWide() : model->advance();
            for (int key = 40; key < 50; ++key)
            {
                auto& r = rules[(std::size_t) key];
                if (!r.following)
                    continue;
                const auto k = model->keyRecord(key);
                // (Counting its quiet samples only from the one its ninth reaches home.)
                const auto& last = k.contacts[kNumDrawbars - 1];
                bool same = k.down && !k.settled && (k.quiet == 0 || last.level == 1.0f);
                // The eight: their counts and bounces as the rule has them.
                for (int c = 0; c < kNumDrawbars - 1; ++c)
                {
                    auto& rc = r.contacts[c];
                    if (rc.delay > 0)
                        --rc.delay;
                    else
                        ClosedKeyRule::stepBounce(rc, decay, bounces);
                    const auto& ct = k.contacts[(std::size_t) c];
                    same = same && ct.level == 1.0f && ct.output == 1.0f && model->contactOutput(key, c) == 1.0f
                           && ct.delay == rc.delay && ct.bounceSteps == rc.steps && sameFloatBits(ct.bounce, rc.bounce);
                }
                // The ninth: still while it waits, moving the sample after.
                const float output = model->contactOutput(key, kNumDrawbars - 1);
                if (ninthLeft[key] > 0)
                {
                    --ninthLeft[key];
                    ++ninthWaits;
                    same = same && last.delay == ninthLeft[key] && sameFloatBits(output, ninthOutput[key]);
                }
                else
                {
                    const bool near = std::fabs(ninthOutput[key] - 1.0f) < 0.05f; // (a first step too small to be sure to show)
                    same = same && last.delay == 0 && (travelled[key] > 0 || near || output != ninthOutput[key]);
                    ninthMoves += travelled[key] == 0 ? 1 : 0;
                    // Followed a while into its travel, while the eight step again.
                    if (++travelled[key] == 24 || last.level == 1.0f)
                        r.following = false;
                }
                if (!same && mismatches++ < 5)
                    ADD_FAILURE() << cs.name << ": key " << key << " at sample " << n << ": contact 0 delay " << k.contacts[0].delay
                                  << " steps " << k.contacts[0].bounceSteps << ", rule " << r.contacts[0].delay << " steps "
                                  << r.contacts[0].steps << "; ninth delay " << last.delay << ", rule " << ninthLeft[key]
                                  << ", quiet " << k.quiet << ", ninth output " << output << " from " << ninthOutput[key] << ", travelled "
                                  << travelled[key]
                                  << (eightWide ? " (eight lanes)" : " (four lanes)");
            }
        }
        EXPECT_EQ(mismatches, 0) << cs.name;
        // Where the ninth is the last to close by a good margin (the usual
        // spread and jitter), such presses come many times over.
        if (cs.makeSpreadMs > 1.0f && cs.makeSpreadMs < 4.0f && cs.jitterMs < 0.5f)
        {
            EXPECT_GT(followed, 100) << cs.name;
            EXPECT_GT(ninthWaits, 3000) << cs.name;
            EXPECT_GT(ninthMoves, 50) << cs.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, KeyContactClosedStrike,
                         testing::Values(ClosedCase { "standard48k", 48000.0, 1.65f, 0.16f, 0.055f, 2.8f },
                                         ClosedCase { "organ44k", 44100.0, 1.65f, 0.08f, 0.025f, 2.8f },
                                         ClosedCase { "noBounce48k", 48000.0, 1.65f, 0.16f, 0.0f, 2.8f },
                                         // Bounces that die before the last contact moves.
                                         ClosedCase { "wideSpreadShortBounce48k", 48000.0, 12.0f, 0.5f, 0.2f, 0.1f },
                                         // Any contact can be the last to move.
                                         ClosedCase { "jitterOnly96k", 96000.0, 0.0f, 4.0f, 0.1f, 1.0f },
                                         ClosedCase { "jitterOverSpread32k", 32000.0, 1.0f, 3.0f, 0.35f, 0.5f },
                                         ClosedCase { "allAtOnce48k", 48000.0, 0.0f, 0.0f, 0.055f, 2.8f }),
                         [](const testing::TestParamInfo<ClosedCase>& info) { return std::string(info.param.name); });
} // namespace
