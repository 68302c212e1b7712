// The key contacts' bounce against the contact rule worked in double
// precision with the true sine of the accumulated phase: the model makes the
// sine by turning a sine/cosine pair instead of calling the library for every
// contact at every sample, and what it gives must stay within a few
// millionths of the rule on every contact, through a press and a release.
#include "organ/engine/KeyContactModel.h"
#include "tests/organ/KeyContactStepsForAvx2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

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

// A case's configuration, and its coefficients as the rule defines them.
struct Rule
{
    ContactConfig config;
    double attack = 0, release = 0, decay = 0, increment = 0;

    explicit Rule(const Case& cs)
    {
        config.bounceAmount = cs.bounceAmount;
        config.bounceDecayMs = cs.bounceDecayMs;
        config.bounceFrequency = cs.bounceFrequency;
        attack = 1.0 - std::exp(-1.0 / (config.attackMs * cs.rate / 1000.0));
        release = 1.0 - std::exp(-1.0 / (config.releaseMs * cs.rate / 1000.0));
        decay = std::exp(std::log(0.001) / (config.bounceDecayMs * cs.rate * 0.001));
        increment = (double) (float) (2.0 * 3.14159265358979323846 * config.bounceFrequency / cs.rate);
    }
};

TEST_P(KeyContactBounce, FollowsTheTrueSineOfThePhaseThroughAPressAndARelease)
{
    const Case& cs = GetParam();
    const Rule rule(cs);
    const ContactConfig& config = rule.config;
    auto model = std::make_unique<KeyContactModel>();
    ASSERT_TRUE(model->prepare(cs.rate, 0x5EEDu, config));
    const double attack = rule.attack, release = rule.release, decay = rule.decay, increment = rule.increment;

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
    if (cs.bounceAmount > 0.0f)
    {
        EXPECT_GT(largestBounce, 0.001) << cs.name;
    }
    EXPECT_LT(worst, 3e-6) << cs.name;
}

// The rule for a contact set off again on its way: while it waits it holds
// the output it had, bounce and all.
struct ReferenceContactOnTheWay : ReferenceContact
{
    double output = 0;

    double advance(double attack, double release, double decay, double increment, double amount)
    {
        if (delay > 0)
        {
            --delay;
            return output;
        }
        output = ReferenceContact::advance(attack, release, decay, increment, amount);
        return output;
    }
};

// A key struck again and released while its contacts are anywhere on the
// way (waiting, travelling, home and bouncing, closed at rest) follows the
// rule at every sample: a contact already at its target when an event sets
// it off stays there with no bounce to show, and every other one bounces
// from the event's own phase, however the lanes are stepped.
TEST_P(KeyContactBounce, FollowsTheRuleThroughStrikesAgainFromAnywhereOnTheWay)
{
    const Case& cs = GetParam();
    const Rule rule(cs);
    const ContactConfig& config = rule.config;
    struct Event
    {
        double ms; // from the first press
        bool down;
    };
    // Again at rest, mid-travel, at once after a release (the break's
    // contacts still waiting at closed), and while some have opened.
    const Event script[] = { { 0.0, true },   { 0.3, true },   { 1.2, true },   { 6.0, true },   { 40.0, true },
                             { 40.05, false }, { 40.4, true },  { 41.0, false }, { 41.7, true },  { 42.1, true },
                             { 80.0, false },  { 80.6, true },  { 81.3, false }, { 82.0, false }, { 120.0, true } };
    for (const bool eightWide : { false, true })
    {
        auto model = std::make_unique<KeyContactModel>();
        ASSERT_TRUE(model->prepare(cs.rate, 0x5EEDu, config));
        const int key = 58;
        ReferenceContactOnTheWay reference[kNumDrawbars];
        double worst = 0.0;
        std::size_t next = 0;
        int setOffAtTarget = 0, setOffOnTheWay = 0;
        const int samples = (int) (0.16 * cs.rate);
        for (int n = 0; n < samples; ++n)
        {
            while (next < std::size(script) && (double) n >= script[next].ms * 0.001 * cs.rate)
            {
                const auto before = model->keyRecord(key).eventCounter;
                if (script[next].down)
                    model->keyDown(key, 90);
                else
                    model->keyUp(key);
                if (model->keyRecord(key).eventCounter != before)
                    for (int c = 0; c < kNumDrawbars; ++c)
                    {
                        const auto& contact = model->keyRecord(key).contacts[(std::size_t) c];
                        reference[c].start(contact);
                        ++(contact.level == (contact.closed ? 1.0f : 0.0f) ? setOffAtTarget : setOffOnTheWay);
                    }
                ++next;
            }
            eightWide ? model->advanceEightWide() : model->advance();
            for (int c = 0; c < kNumDrawbars; ++c)
            {
                const double expected
                    = reference[c].advance(rule.attack, rule.release, rule.decay, rule.increment, config.bounceAmount);
                worst = std::max(worst, std::fabs(model->contactOutput(key, c) - expected));
            }
        }
        EXPECT_EQ(next, std::size(script)) << cs.name;
        // Both kinds of contact, many times over.
        EXPECT_GT(setOffAtTarget, 20) << cs.name;
        EXPECT_GT(setOffOnTheWay, 40) << cs.name;
        EXPECT_LT(worst, 3e-6) << cs.name << (eightWide ? " (eight lanes)" : " (four lanes)");
    }
}

// A key's contacts followed by the rule in the model's own single precision
// (the bounce's size and the levels are what decide when a key is at rest and
// when it is done; the sine only shapes the output): whether any contact still
// moves, and whether the key still sounds or bounces.
struct ReferenceKey
{
    struct Contact
    {
        float level = 0, bounce = 0;
        double phase = 0;
        std::uint32_t delay = 0;
        bool closed = false;
    };
    Contact contacts[kNumDrawbars];
    bool down = false, active = false, settled = false;

    void start(const KeyContactModel::Key& k)
    {
        for (int c = 0; c < kNumDrawbars; ++c)
        {
            contacts[c].delay = k.contacts[(std::size_t) c].delay;
            contacts[c].closed = k.contacts[(std::size_t) c].closed;
            contacts[c].bounce = 1.0f;
            contacts[c].phase = k.contacts[(std::size_t) c].bouncePhase;
        }
        down = k.down;
        active = true;
        settled = false;
    }

    void advance(float attack, float release, float decay, float amount, double increment)
    {
        constexpr float eps = 0.000001f;
        if (!active || (settled && down))
            return;
        bool alive = down, atRest = true;
        for (int c = 0; c < kNumDrawbars; ++c)
        {
            Contact& ct = contacts[c];
            if (ct.delay > 0)
            {
                --ct.delay;
                alive = alive || ct.level > eps;
                atRest = false;
                continue;
            }
            const float target = ct.closed ? 1.0f : 0.0f;
            if (ct.bounce == 0.0f && ct.level == target)
            {
                alive = alive || target > eps;
                continue;
            }
            atRest = false;
            const float from = ct.level;
            ct.level += (target - ct.level) * (ct.closed ? attack : release);
            const bool stalled = ct.level == from; // a step too small to move it: there
            const float side = ct.closed ? 1.0f - ct.level : ct.level;
            float b = 0.0f;
            if (ct.bounce > eps && amount > 0.0f)
            {
                ct.bounce *= decay;
                ct.phase += increment;
                b = (float) std::sin(ct.phase) * ct.bounce * amount * side;
            }
            else
                ct.bounce = 0.0f;
            float output = std::clamp(ct.level + b, 0.0f, 1.0f);
            if (std::fabs(target - ct.level) < eps || stalled)
                ct.level = output = target;
            alive = alive || output > eps || ct.bounce > eps;
        }
        settled = atRest;
        if (!alive)
        {
            *this = ReferenceKey {};
        }
    }
};

// Through bursts of presses and releases on every key, each key is still
// moving, at rest or done at the very sample the rule says, whatever the
// bounce and its decay: a held key at rest is rendered the cheap way, and a
// released key that is done leaves the keyboard's sounding keys, so one
// sample early or late changes what is heard.
TEST_P(KeyContactBounce, KeysComeToRestAndLetGoAtTheSampleTheRuleSays)
{
    const Case& cs = GetParam();
    const Rule rule(cs);
    auto model = std::make_unique<KeyContactModel>();
    ASSERT_TRUE(model->prepare(cs.rate, 0x5EEDu, rule.config));
    // In the model's single precision.
    const float attack = (float) rule.attack, release = (float) rule.release, decay = (float) rule.decay;
    const double increment = rule.increment;

    constexpr int low = 36, high = 96;
    auto reference = std::make_unique<ReferenceKey[]>(128);
    std::mt19937 random(17);
    const int blockSamples = (int) (0.0027 * cs.rate);
    int restCount = 0, retireCount = 0, mismatches = 0;
    for (int block = 0; block < 120; ++block)
    {
        // A burst every 40 blocks, a few keys between them.
        const int events = block % 40 == 0 ? 120 : block % 10 == 5 ? 3 : 0;
        for (int e = 0; e < events; ++e)
        {
            const int key = low + (int) (random() % (high - low + 1));
            const auto before = model->keyRecord(key).eventCounter;
            if (random() % 2 == 0)
                model->keyDown(key, 100);
            else
                model->keyUp(key); // of a key that is up: no event
            if (model->keyRecord(key).eventCounter != before)
                reference[key].start(model->keyRecord(key));
        }
        for (int n = 0; n < blockSamples; ++n)
        {
            model->advance();
            for (int key = low; key <= high; ++key)
            {
                auto& r = reference[key];
                const bool wasActive = r.active, wasSettled = r.settled;
                r.advance(attack, release, decay, cs.bounceAmount, increment);
                restCount += !wasSettled && r.settled && r.down ? 1 : 0;
                retireCount += wasActive && !r.active ? 1 : 0;
                const auto& k = model->keyRecord(key);
                const bool same = model->isActive(key) == r.active && (k.settled && k.down) == (r.settled && r.down);
                if (!same && mismatches++ < 5)
                    ADD_FAILURE() << cs.name << ": key " << key << " at block " << block << " sample " << n << ": model "
                                  << (model->isActive(key) ? "active" : "done") << (k.settled && k.down ? ", at rest" : "")
                                  << "; rule " << (r.active ? "active" : "done") << (r.settled && r.down ? ", at rest" : "");
            }
        }
    }
    // Both happened, many times over.
    EXPECT_GT(restCount, 20) << cs.name;
    EXPECT_GT(retireCount, 20) << cs.name;
    EXPECT_EQ(mismatches, 0) << cs.name;
}

// The first eight contacts stepped in one group of eight lanes give the
// bits of the same contacts stepped in two groups of four: through bursts of
// presses and releases, long releases and a release changed while keys
// open, every contact's level and output, and which keys are active and at
// rest, are the same at every sample. So do the eight lanes stepped by a
// build for AVX2 (as the tonewheel block for AVX2 has them, with its own
// tests of eight lanes at once), where the processor has AVX2.
TEST_P(KeyContactBounce, EightLanesAtOnceGiveTheBitsOfTwoGroupsOfFour)
{
    const Case& cs = GetParam();
    const Rule rule(cs);
    auto four = std::make_unique<KeyContactModel>();
    auto eight = std::make_unique<KeyContactModel>();
    ASSERT_TRUE(four->prepare(cs.rate, 0x5EEDu, rule.config));
    ASSERT_TRUE(eight->prepare(cs.rate, 0x5EEDu, rule.config));
    auto avx2 = std::make_unique<KeyContactModel>();
    ASSERT_TRUE(avx2->prepare(cs.rate, 0x5EEDu, rule.config));
#if defined(TAVREL_CONTACT_STEPS_FOR_AVX2)
    const bool withAvx2 = __builtin_cpu_supports("avx2");
#else
    const bool withAvx2 = false;
#endif
    std::mt19937 random(29);
    const int blockSamples = (int) (0.0027 * cs.rate);
    int differences = 0, avx2Differences = 0, sounding = 0;
    for (int block = 0; block < 160; ++block)
    {
        if (block == 40 || block == 100)
            for (auto* m : { four.get(), eight.get(), avx2.get() })
                m->setAttackRelease(block == 40 ? 3.0f : 0.0f, block == 40 ? 550.0f : 0.0f);
        if (block == 70)
            for (auto* m : { four.get(), eight.get(), avx2.get() })
                m->setAttackRelease(3.0f, 40.0f); // while the keys of the last burst open
        const int events = block % 30 == 0 ? 120 : block % 5 == 2 ? 4 : 0;
        for (int e = 0; e < events; ++e)
        {
            const int key = 36 + (int) (random() % 61);
            const bool down = random() % 2 == 0;
            for (auto* m : { four.get(), eight.get(), avx2.get() })
                if (down)
                    m->keyDown(key, 100);
                else
                    m->keyUp(key);
        }
        for (int n = 0; n < blockSamples; ++n)
        {
            four->advance();
            eight->advanceEightWide();
#if defined(TAVREL_CONTACT_STEPS_FOR_AVX2)
            if (withAvx2)
                advanceEightWideForAvx2(*avx2);
#endif
            for (int key = 36; key <= 96; ++key)
            {
                const auto a = four->keyRecord(key);
                const auto sameAs = [&](const KeyContactModel& other) {
                    const auto b = other.keyRecord(key);
                    bool same = four->isActive(key) == other.isActive(key) && a.settled == b.settled && a.quiet == b.quiet;
                    for (int c = 0; c < kNumDrawbars; ++c)
                    {
                        const auto& x = a.contacts[(std::size_t) c];
                        const auto& y = b.contacts[(std::size_t) c];
                        same = same && std::memcmp(&x.level, &y.level, sizeof x.level) == 0
                               && std::memcmp(&x.output, &y.output, sizeof x.output) == 0
                               && std::memcmp(&x.bounce, &y.bounce, sizeof x.bounce) == 0
                               && std::memcmp(&x.bounceSin, &y.bounceSin, sizeof x.bounceSin) == 0 && x.delay == y.delay
                               && x.bounceSteps == y.bounceSteps;
                    }
                    return same;
                };
                sounding += four->isActive(key) ? 1 : 0;
                if (!sameAs(*eight) && differences++ < 5)
                    ADD_FAILURE() << cs.name << ": key " << key << " differs at block " << block << " sample " << n;
                if (withAvx2 && !sameAs(*avx2) && avx2Differences++ < 5)
                    ADD_FAILURE() << cs.name << ": key " << key << " differs at block " << block << " sample " << n
                                  << " (eight lanes built for AVX2)";
            }
        }
    }
    EXPECT_GT(sounding, 10000) << cs.name;
    EXPECT_EQ(differences, 0) << cs.name;
    EXPECT_EQ(avx2Differences, 0) << cs.name;
}

// Keys at both ends of the keyboard and on either side of its middle (where
// the model's sets of keys change words), each held, struck again on its
// way and at rest, released and struck while it opens, then all let go and
// the model reset: every key's contacts follow the rule at every sample, and
// each key is active and at rest exactly when the rule says, while held keys
// at rest stand beside keys that move. A held key at rest is not visited at
// all, so a key left out of the ones visited would stand still, and one
// visited the wrong way would move as if held.
TEST_P(KeyContactBounce, HeldKeysAtRestBesideMovingOnesFollowTheRuleOnEveryKey)
{
    const Case& cs = GetParam();
    const Rule rule(cs);
    const ContactConfig& config = rule.config;
    const float attack = (float) rule.attack, release = (float) rule.release, decay = (float) rule.decay;
    struct Event
    {
        double ms; // from the key's own start
        int what;  // 1 press, 0 release
    };
    const Event script[] = { { 0.0, 1 }, { 0.4, 1 }, { 150.0, 1 }, { 300.0, 0 }, { 300.3, 1 }, { 310.0, 0 }, { 450.0, 1 } };
    const int keys[] = { 0, 1, 62, 63, 64, 65, 126, 127, 40 };
    constexpr int numKeys = (int) std::size(keys);
    const double allUpMs = 640.0, resetMs = 700.0, pressAgainMs = 720.0, endMs = 900.0;
    for (const bool eightWide : { false, true })
    {
        auto model = std::make_unique<KeyContactModel>();
        ASSERT_TRUE(model->prepare(cs.rate, 0x5EEDu, config));
        ReferenceKey states[numKeys];
        ReferenceContactOnTheWay outputs[numKeys][kNumDrawbars];
        std::size_t next[numKeys] {};
        const auto startReference = [&](int i) {
            const auto k = model->keyRecord(keys[i]);
            states[i].start(k);
            for (int c = 0; c < kNumDrawbars; ++c)
                outputs[i][c].start(k.contacts[(std::size_t) c]);
        };
        const auto act = [&](int i, bool down) {
            const auto before = model->keyRecord(keys[i]).eventCounter;
            if (down)
                model->keyDown(keys[i], 100);
            else
                model->keyUp(keys[i]);
            if (model->keyRecord(keys[i]).eventCounter != before)
                startReference(i);
        };
        double worst = 0.0;
        int mismatches = 0, restBesideMoving = 0;
        bool allUp = false, wasReset = false, pressedAgain = false;
        const int samples = (int) (endMs * 0.001 * cs.rate);
        for (int n = 0; n < samples; ++n)
        {
            const double ms = n * 1000.0 / cs.rate;
            for (int i = 0; i < numKeys; ++i)
            {
                const double own = ms - 7.0 * i; // each key a little later than the one before
                while (next[i] < std::size(script) && own >= script[next[i]].ms && ms < allUpMs)
                    act(i, script[next[i]++].what == 1);
            }
            if (!allUp && ms >= allUpMs)
            {
                allUp = true;
                const auto before = [&] {
                    std::array<std::uint32_t, numKeys> c {};
                    for (int i = 0; i < numKeys; ++i)
                        c[(std::size_t) i] = model->keyRecord(keys[i]).eventCounter;
                    return c;
                }();
                model->allKeysUp();
                for (int i = 0; i < numKeys; ++i)
                    if (model->keyRecord(keys[i]).eventCounter != before[(std::size_t) i])
                        startReference(i);
            }
            if (!wasReset && ms >= resetMs)
            {
                wasReset = true;
                model->reset();
                for (int i = 0; i < numKeys; ++i)
                {
                    states[i] = ReferenceKey {};
                    for (auto& o : outputs[i])
                        o = ReferenceContactOnTheWay {};
                }
            }
            if (!pressedAgain && ms >= pressAgainMs)
            {
                pressedAgain = true;
                for (int i = 0; i < numKeys; i += 2)
                    act(i, true);
            }
            eightWide ? model->advanceEightWide() : model->advance();
            bool anyAtRest = false, anyMoving = false;
            for (int i = 0; i < numKeys; ++i)
            {
                const int key = keys[i];
                auto& r = states[i];
                r.advance(attack, release, decay, config.bounceAmount, rule.increment);
                for (int c = 0; c < kNumDrawbars; ++c)
                {
                    const double expected = outputs[i][c].advance(rule.attack, rule.release, rule.decay, rule.increment, config.bounceAmount);
                    worst = std::max(worst, std::fabs(model->contactOutput(key, c) - expected));
                }
                const bool atRest = model->heldAtRest(key);
                anyAtRest = anyAtRest || atRest;
                anyMoving = anyMoving || (model->isActive(key) && !atRest);
                if ((model->isActive(key) != r.active || atRest != (r.settled && r.down)) && mismatches++ < 5)
                    ADD_FAILURE() << cs.name << ": key " << key << " at " << ms << " ms: model "
                                  << (model->isActive(key) ? "active" : "done") << (atRest ? ", at rest" : "") << "; rule "
                                  << (r.active ? "active" : "done") << (r.settled && r.down ? ", at rest" : "")
                                  << (eightWide ? " (eight lanes)" : " (four lanes)");
            }
            restBesideMoving += anyAtRest && anyMoving ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0) << cs.name;
        EXPECT_LT(worst, 3e-6) << cs.name << (eightWide ? " (eight lanes)" : " (four lanes)");
        // Held keys at rest beside moving ones for a good part of the run.
        EXPECT_GT(restBesideMoving, samples / 20) << cs.name;
        for (int i = 0; i < numKeys; ++i)
            EXPECT_EQ(next[i], std::size(script)) << cs.name << " key " << keys[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, KeyContactBounce,
                         testing::Values(Case { "standard48k", 48000.0, 0.055f, 2.8f, 920.0f },
                                         Case { "economy44k", 44100.0, 0.025f, 2.8f, 920.0f },
                                         Case { "longFastBounce96k", 96000.0, 0.35f, 30.0f, 8000.0f },
                                         Case { "slowBounce32k", 32000.0, 0.2f, 10.0f, 40.0f },
                                         Case { "noBounce48k", 48000.0, 0.0f, 2.8f, 920.0f }),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// A held key's contacts close all the way and the key comes to rest, at every
// rate and attack: near 1 a float moves in steps of 6e-8, and a step of the
// attack smaller than half of that leaves the level where it is, short of
// closed (at 96 kHz at 0.9999988, with a 2-second attack at 0.997), with the
// key never at rest and rendered the costly way for as long as it is held.
// Released, the key is done.
struct RestCase
{
    const char* name;
    double rate;
    float attackMs; // 0: the configured attack
};

void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class KeyContactRest : public testing::TestWithParam<RestCase>
{
};

TEST_P(KeyContactRest, AHeldKeyClosesFullyAndComesToRest)
{
    const RestCase& cs = GetParam();
    auto model = std::make_unique<KeyContactModel>();
    ASSERT_TRUE(model->prepare(cs.rate, 0x5EEDu, ContactConfig {}));
    if (cs.attackMs > 0.0f)
        model->setAttackRelease(cs.attackMs, 0.0f);
    const int key = 64;
    model->keyDown(key, 100);
    const int limit = (int) (30.0 * cs.rate);
    int n = 0;
    while (n < limit && !model->keyRecord(key).settled)
    {
        model->advance();
        ++n;
    }
    ASSERT_TRUE(model->keyRecord(key).settled) << cs.name << ": not at rest after " << n << " samples, contact 0 at "
                                               << model->contactOutput(key, 0);
    for (int c = 0; c < kNumDrawbars; ++c)
        EXPECT_EQ(model->contactOutput(key, c), 1.0f) << cs.name << " contact " << c;

    model->keyUp(key);
    n = 0;
    while (n < limit && model->isActive(key))
    {
        model->advance();
        ++n;
    }
    EXPECT_FALSE(model->isActive(key)) << cs.name;
    for (int c = 0; c < kNumDrawbars; ++c)
        EXPECT_EQ(model->contactOutput(key, c), 0.0f) << cs.name << " contact " << c;
}

// A key whose contacts are all home, only waiting for their bounces to die
// (counting its quiet samples), stands still: no contact of it moves, bounces
// or counts until the count ends, whichever way the model steps its lanes.
bool sameContactsWhileQuiet(const KeyContactModel::Key& a, const KeyContactModel::Key& b)
{
    for (int c = 0; c < kNumDrawbars; ++c)
    {
        const auto& x = a.contacts[(std::size_t) c];
        const auto& y = b.contacts[(std::size_t) c];
        if (std::memcmp(&x.level, &y.level, sizeof(float)) != 0 || std::memcmp(&x.output, &y.output, sizeof(float)) != 0
            || std::memcmp(&x.bounce, &y.bounce, sizeof(float)) != 0 || std::memcmp(&x.bounceSin, &y.bounceSin, sizeof(float)) != 0
            || std::memcmp(&x.bounceCos, &y.bounceCos, sizeof(float)) != 0 || x.delay != y.delay || x.bounceSteps != y.bounceSteps)
            return false;
    }
    return true;
}

TEST(KeyContactQuiet, AQuietKeyStandsStillUntilItsCountEnds)
{
    for (const bool eightWide : { false, true })
    {
        auto model = std::make_unique<KeyContactModel>();
        // A bounce that outlives the travel, so that keys get home bouncing.
        ContactConfig slowBounce;
        slowBounce.bounceDecayMs = 14.0f;
        ASSERT_TRUE(model->prepare(48000.0, 0x0DD5EEDu, slowBounce));
        std::mt19937 random(77);
        int quietSamplesSeen = 0;
        for (int n = 0; n < 48000; ++n)
        {
            // Presses and releases of a few keys, a handful a second, so
            // that keys go quiet both held and released, beside keys that move.
            if (random() % 2400 == 0)
            {
                const int key = 40 + (int) (random() % 12);
                if (model->keyRecord(key).down)
                    model->keyUp(key);
                else
                    model->keyDown(key, 1 + (int) (random() % 127));
            }
            KeyContactModel::Key before[12];
            for (int i = 0; i < 12; ++i)
                before[i] = model->keyRecord(40 + i);
            eightWide ? model->advanceEightWide() : model->advance();
            for (int i = 0; i < 12; ++i)
                if (before[i].quiet > 1)
                {
                    ++quietSamplesSeen;
                    const auto after = model->keyRecord(40 + i);
                    ASSERT_EQ(after.quiet, before[i].quiet - 1) << "key " << 40 + i << " at sample " << n;
                    ASSERT_TRUE(sameContactsWhileQuiet(before[i], after)) << "key " << 40 + i << " moved while quiet at sample " << n
                                                                          << (eightWide ? " (eight lanes)" : " (four lanes)");
                }
        }
        EXPECT_GT(quietSamplesSeen, 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndAttacks, KeyContactRest,
                         testing::Values(RestCase { "at44k", 44100.0, 0.0f }, RestCase { "at48k", 48000.0, 0.0f },
                                         RestCase { "at96k", 96000.0, 0.0f }, RestCase { "at192k", 192000.0, 0.0f },
                                         RestCase { "slowAttack48k", 48000.0, 2000.0f },
                                         RestCase { "slowAttack96k", 96000.0, 800.0f }),
                         [](const testing::TestParamInfo<RestCase>& info) { return std::string(info.param.name); });
} // namespace

// A held key, once at rest, stays so: nothing in its record changes and it
// stays at rest through every later sample until its next event, however it
// came to rest (straight from its travel, or after counting its quiet
// samples while its bounces died), and whatever the keys beside it do. The
// rule is plain: a held key at rest has every contact closed and still, so
// no sample can move it.
TEST(KeyContactHeldRest, AHeldKeyAtRestStaysAtRestUntilItsNextEvent)
{
    struct RestConfig
    {
        const char* name;
        double rate;
        float bounceDecayMs, bounceAmount, jitterMs;
    };
    const RestConfig table[] = {
        { "usual", 48000.0, 2.8f, 0.055f, 0.16f },        { "slow bounce", 48000.0, 14.0f, 0.055f, 0.16f },
        { "quick bounce", 48000.0, 0.1f, 0.055f, 0.16f }, { "no bounce", 48000.0, 2.8f, 0.0f, 0.16f },
        { "no jitter", 44100.0, 6.0f, 0.2f, 0.0f },       { "high rate", 192000.0, 9.0f, 0.35f, 4.0f },
    };
    for (const auto& cs : table)
        for (const bool eightWide : { false, true })
        {
            ContactConfig config;
            config.bounceDecayMs = cs.bounceDecayMs;
            config.bounceAmount = cs.bounceAmount;
            config.jitterMs = cs.jitterMs;
            auto model = std::make_unique<KeyContactModel>();
            ASSERT_TRUE(model->prepare(cs.rate, 0xC105EDu, config));
            // Held keys pressed once, some struck again on their way and some
            // again once closed, beside a key pressed and released over and over.
            const int held[] = { 3, 40, 41, 63, 64, 100, 127 };
            for (const int key : held)
                model->keyDown(key, 90);
            std::mt19937 random(5);
            bool wasAtRest[128] {};
            KeyContactModel::Key atRest[128];
            int restSamples = 0, comings = 0;
            const int samples = (int) (0.4 * cs.rate);
            for (int n = 0; n < samples; ++n)
            {
                if (n % 97 == 0)
                    model->keyRecord(70).down ? model->keyUp(70) : model->keyDown(70, 60);
                if (n == (int) (0.004 * cs.rate))
                {
                    model->keyDown(40, 100); // on its way
                    wasAtRest[40] = false;
                }
                if (n == (int) (0.25 * cs.rate))
                {
                    model->keyDown(63, 100); // again, closed
                    wasAtRest[63] = false;
                }
                if (random() % 500 == 0)
                    model->keyDown(80 + (int) (random() % 8), 1 + (int) (random() % 127));
                eightWide ? model->advanceEightWide() : model->advance();
                for (const int key : held)
                {
                    const bool now = model->heldAtRest(key);
                    if (wasAtRest[key])
                    {
                        ++restSamples;
                        ASSERT_TRUE(now) << cs.name << ": key " << key << " left its rest at sample " << n
                                         << (eightWide ? " (eight lanes)" : " (four lanes)");
                        const auto k = model->keyRecord(key);
                        ASSERT_TRUE(sameContactsWhileQuiet(atRest[key], k) && k.quiet == 0 && k.settled)
                            << cs.name << ": key " << key << " moved at rest at sample " << n;
                        for (int c = 0; c < kNumDrawbars; ++c)
                            ASSERT_EQ(k.contacts[(std::size_t) c].output, 1.0f) << cs.name << ": key " << key << " contact " << c;
                    }
                    else if (now)
                    {
                        ++comings;
                        wasAtRest[key] = true;
                        atRest[key] = model->keyRecord(key);
                    }
                }
            }
            EXPECT_EQ(comings, (int) std::size(held) + 1) << cs.name; // each key once, and the one struck again once closed
            EXPECT_GT(restSamples, samples) << cs.name;
        }
}
