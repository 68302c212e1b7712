/*
 * Checks how per-channel tone profiles are read from XML, looked up, limited, written back,
 * captured from an engine and applied to it. A profile is a set of ToneValues kept under a
 * channel, a timbre name and a library. The store tests work on a ToneProfileStore alone, with XML
 * elements as input and output; the engine tests go through channel parameters and the engine's
 * own store. Valid channels are 0 to 13, and calls with others must find, keep and change nothing.
 */
#include "engine/state/ToneProfileStore.h"
#include "tests/engine/state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// One sanitising or reading case: a TONE attribute as text, the field it lands in,
// and the value expected after reading (defaults and clamps worked out by hand from
// the ranges of each field).
struct ToneCase
{
    const char* attribute;
    const char* text;
    // Picks the field to compare; integer and boolean fields are converted to float so that one
    // table serves all types.
    std::function<float(const ToneValues&)> field;
    float expected;
};

class ToneReadTable : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneReadTable, ReadSanitisesAndFallsBack)
{
    const auto& c = GetParam();
    juce::XmlElement root("TIMBRES2");
    auto* t = root.createNewChildElement("TONE");
    t->setAttribute("layer", 2);
    t->setAttribute("timbre", "Piano");
    t->setAttribute(c.attribute, c.text);
    ToneProfileStore store;
    store.readFrom(root);
    // A bad value must not cost the whole profile: it is still accepted, with only that field
    // corrected.
    ASSERT_EQ(store.count(2), 1);
    EXPECT_NEAR(c.field(store.snapshot(2)[0].values), c.expected, 1e-6f) << c.attribute << "=" << c.text;
}

// Two different corrections are covered. A value that is not finite or not a number falls back to
// the field's default, while a finite one outside the range goes to the nearest bound. For nfCut,
// "inf" therefore gives the default 18000 and not the upper bound 32000, which "1e9" does give;
// "5" gives the lower bound 13.97. For booleans, leading space is skipped and "yes" reads as true.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToneReadTable,
    ::testing::Values(
        ToneCase { "attack", "inf", [](const ToneValues& v) { return v.attack; }, 0.003f },
        ToneCase { "attack", "nan", [](const ToneValues& v) { return v.attack; }, 0.003f },
        ToneCase { "attack", "9", [](const ToneValues& v) { return v.attack; }, 2.0f },
        ToneCase { "attack", "0", [](const ToneValues& v) { return v.attack; }, 0.001f },
        ToneCase { "release", "-inf", [](const ToneValues& v) { return v.release; }, 0.55f },
        ToneCase { "release", "99", [](const ToneValues& v) { return v.release; }, 12.0f },
        ToneCase { "eqLow", "-40", [](const ToneValues& v) { return v.eqLow; }, -12.0f },
        ToneCase { "lcut", "nan", [](const ToneValues& v) { return v.lcut; }, 0.0f },
        ToneCase { "hcut", "3", [](const ToneValues& v) { return v.hcut; }, 1.0f },
        ToneCase { "rotMode", "7", [](const ToneValues& v) { return (float) v.rotMode; }, 3.0f },
        ToneCase { "rotMode", "-2", [](const ToneValues& v) { return (float) v.rotMode; }, 0.0f },
        ToneCase { "nfType", "9", [](const ToneValues& v) { return (float) v.nfType; }, 5.0f },
        ToneCase { "nfCut", "5", [](const ToneValues& v) { return v.nfCut; }, 13.97f },
        ToneCase { "nfCut", "inf", [](const ToneValues& v) { return v.nfCut; }, 18000.0f },
        ToneCase { "nfCut", "1e9", [](const ToneValues& v) { return v.nfCut; }, 32000.0f },
        ToneCase { "nfTrack", "12", [](const ToneValues& v) { return (float) v.nfTrack; }, 3.0f },
        ToneCase { "nfEnvAmt", "-5", [](const ToneValues& v) { return v.nfEnvAmt; }, -1.0f },
        ToneCase { "nfEnvA", "0", [](const ToneValues& v) { return v.nfEnvA; }, 0.0005f },
        ToneCase { "nfEnvD", "nan", [](const ToneValues& v) { return v.nfEnvD; }, 10.0f },
        ToneCase { "nfEnvR", "100", [](const ToneValues& v) { return v.nfEnvR; }, 45.0f },
        ToneCase { "nEqBass", "30", [](const ToneValues& v) { return v.nEqBass; }, 15.0f },
        ToneCase { "nEqMidHz", "10", [](const ToneValues& v) { return v.nEqMidHz; }, 200.0f },
        ToneCase { "nEqMidHz", "junk", [](const ToneValues& v) { return v.nEqMidHz; }, 850.0f },
        ToneCase { "profileRev", "5000000", [](const ToneValues& v) { return (float) v.profileRev; }, 1000000.0f },
        ToneCase { "aeq", " yes", [](const ToneValues& v) { return v.aeq ? 1.0f : 0.0f; }, 1.0f },
        ToneCase { "aeq", "no", [](const ToneValues& v) { return v.aeq ? 1.0f : 0.0f; }, 0.0f }));

// Lookup and migration as one sequence of steps on one store.
struct LookupStep
{
    enum Op { store, find } op;
    const char* timbre;
    const char* lib;
    float attack;   // stored, or expected when found
    bool found;     // for find
};

TEST(ToneProfiles, LookupAndMigrationTable)
{
    const LookupStep steps[] = {
        { LookupStep::store, "Piano", "", 0.5f, true },
        // a library-less profile is found for the sound in LibA and moves to that key
        { LookupStep::find, "Piano", "LibA", 0.5f, true },
        { LookupStep::find, "Piano", "LibB", 0.0f, false },
        { LookupStep::find, "Piano", "LibA", 0.5f, true },
        { LookupStep::store, "Piano", "LibC", 0.7f, true },
        // an empty lib finds the newest profile of that timbre, whatever its library
        { LookupStep::find, "Piano", "", 0.7f, true },
        { LookupStep::find, "  Piano  ", " LibC ", 0.7f, true },
        { LookupStep::find, "piano", "LibC", 0.0f, false }, // keys are case-sensitive
        { LookupStep::find, "   ", "", 0.0f, false },
        { LookupStep::store, "Strings", "@PLUGIN/X", 1.5f, true },
        { LookupStep::find, "Strings", "@PLUGIN/X", 1.5f, true },
    };
    ToneProfileStore store;
    int i = 0;
    for (const auto& s : steps)
    {
        // Adds the step's index to a failure message, since all steps share the same assertions.
        SCOPED_TRACE(i++);
        if (s.op == LookupStep::store)
        {
            ToneValues v;
            v.attack = s.attack;
            store.store(0, s.timbre, s.lib, v);
            continue;
        }
        // Fresh for each step, so a value from an earlier find cannot satisfy this one.
        ToneValues out;
        const bool found = store.findStoredToneProfile(0, s.timbre, s.lib, out);
        EXPECT_EQ(found, s.found);
        if (found)
        {
            EXPECT_FLOAT_EQ(out.attack, s.attack);
        }
    }
    // The channels just outside the range on both sides; "Piano" exists on channel 0, so a wrongly
    // clamped index of -1 would find it.
    ToneValues out;
    EXPECT_FALSE(store.findStoredToneProfile(14, "Piano", "", out));
    EXPECT_FALSE(store.findStoredToneProfile(-1, "Piano", "", out));
}

TEST(ToneProfiles, ListKeepsOneProfilePerKeyAndTheNewest96)
{
    ToneProfileStore store;
    for (int i = 0; i < 100; ++i)
        store.store(1, "Same", "Lib", {});
    // Storing under an existing key replaces the profile, so 100 stores leave one.
    EXPECT_EQ(store.count(1), 1);
    for (int i = 0; i < 100; ++i)
        store.store(3, "Sound " + juce::String(i), "Lib", {});
    const auto list = store.snapshot(3);
    ASSERT_EQ(list.size(), 96u);
    // The oldest go first: 100 distinct sounds less 96 kept drops "Sound 0" to "Sound 3".
    EXPECT_EQ(list.front().timbre, "Sound 4");
    EXPECT_EQ(list.back().timbre, "Sound 99");

    ToneProfileList l;
    l.removeAt(5); // outside: nothing
    EXPECT_EQ(l.size(), 0);
}

TEST(ToneProfiles, ReadingSkipsBadElementsAndStopsAtTheLimits)
{
    juce::XmlElement root("TIMBRES2");
    auto add = [&root](int layer, const juce::String& timbre) {
        auto* t = root.createNewChildElement("TONE");
        t->setAttribute("layer", layer);
        t->setAttribute("timbre", timbre);
    };
    // Two channels out of range and a blank timbre. These do not use up the reading limit: if they
    // counted, the last profile read below would be T1340 and not T1343.
    add(14, "Piano");
    add(-1, "Piano");
    add(0, "    ");
    root.createNewChildElement("SOMETHING_ELSE");
    for (int i = 0; i < 2000; ++i)
        add(0, "T" + juce::String(i));
    ToneProfileStore store;
    store.readFrom(root);
    const auto list = store.snapshot(0);
    ASSERT_EQ(list.size(), 96u);
    // Reading stops after 1344 accepted profiles; the list keeps the 96 read last.
    EXPECT_EQ(list.back().timbre, "T1343");
    // The accepted profiles are T0 to T1343, and the newest 96 of them start at 1343 - 95 = 1248.
    EXPECT_EQ(list.front().timbre, "T1248");

    // 1344 accepted in all: 15 channels' worth of distinct profiles stop after 14 x 96.
    juce::XmlElement many("TIMBRES2");
    // Fills every channel exactly, 14 x 96 = 1344, so the limit is reached without any list
    // dropping an entry.
    for (int c = 0; c < 14; ++c)
        for (int i = 0; i < 96; ++i)
        {
            auto* t = many.createNewChildElement("TONE");
            t->setAttribute("layer", c);
            t->setAttribute("timbre", "S" + juce::String(i));
        }
    auto* extra = many.createNewChildElement("TONE");
    extra->setAttribute("layer", 0);
    extra->setAttribute("timbre", "Late");
    ToneProfileStore full;
    full.readFrom(many);
    // This is the check that shows "Late" was not read. The total below could not show it alone: a
    // full list drops its oldest entry for a new one, so channel 0 would hold 96 either way.
    EXPECT_EQ(full.snapshot(0).back().timbre, "S95");
    int total = 0;
    for (int c = 0; c < 14; ++c)
        total += full.count(c);
    EXPECT_EQ(total, 1344);
}

TEST(ToneProfiles, WriteThenReadGivesTheSameProfiles)
{
    ToneProfileStore a;
    ToneValues v;
    v.attack = 0.25f;
    v.nfCut = 1234.5f;
    v.rotMode = 3;
    v.nEqOn = true;
    v.profileRev = 7;
    a.store(5, "Organ", "Lib", v);
    // A default profile without a library must survive too, not be left out as empty.
    a.store(13, "Pad", "", {});
    juce::XmlElement root("TIMBRES2");
    a.writeTo(root);
    ASSERT_EQ(root.getNumChildElements(), 2);
    EXPECT_EQ(root.getChildElement(0)->getIntAttribute("layer"), 5);
    ToneProfileStore b;
    b.readFrom(root);
    ASSERT_EQ(b.count(5), 1);
    // Compared exactly, so the text form must carry each value without loss; 1234.5 and 0.25 have
    // exact float forms.
    EXPECT_TRUE(b.snapshot(5)[0].values == a.snapshot(5)[0].values);
    EXPECT_EQ(b.count(13), 1);
}

TEST(ToneProfiles, EngineCapturesUnderThePluginKeyOrTheSoundKey)
{
    TimbresProcessor engine;
    // The restore reference of a fresh engine is not in force.
    engine.channelSources().setSoundName(4, "Grand", "LibA");
    statetest::setPlain(engine.channelParameters(4).attack, 0.5f);
    // Capture reads the channel's current parameter values and stores them under the sound name
    // and library set above. The tolerance below leaves room for rounding in the parameter's
    // normalised form.
    engine.captureChannelTone(4);
    ToneValues out;
    ASSERT_TRUE(engine.getToneProfiles().findStoredToneProfile(4, "Grand", "LibA", out));
    EXPECT_NEAR(out.attack, 0.5f, 0.01f);

    auto* ch = engine.getChannel(6);
    // With a plug-in as the instrument, the profile's timbre is the plug-in's name and its library
    // is "@PLUGIN/" followed by the id, here "@PLUGIN/X".
    ch->instrumentPluginName = "Strings";
    ch->instrumentPluginId = "X";
    engine.captureChannelTone(6);
    EXPECT_TRUE(engine.getToneProfiles().findStoredToneProfile(6, "Strings", "@PLUGIN/X", out));
    engine.captureChannelTone(14); // ignored
}
} // namespace

namespace
{
TEST(ToneProfileApply, AppliesAStoredProfileOfAtLeastTheAskedRevision)
{
    TimbresProcessor engine;
    ToneValues v;
    v.profileRev = 5;
    v.attack = 1.25f;
    v.eqMid = -3.0f;
    engine.getToneProfiles().store(4, "Piano", "LibA", v);
    const auto& p = engine.channelParameters(4);
    // The stored revision is 5, so asking for at least 6 is refused and asking for 5 succeeds
    // further down.
    EXPECT_FALSE(engine.applyStoredToneProfile(4, "Piano", "LibA", 6)); // older than asked
    EXPECT_FALSE(engine.applyStoredToneProfile(4, "Organ", "LibA", 0)); // none stored
    EXPECT_FALSE(engine.applyStoredToneProfile(14, "Piano", "LibA", 0));
    // The refused calls must leave the parameters alone; without this, the later success could
    // rest on a value already set.
    EXPECT_NE(statetest::plain(p.attack), 1.25f);
    EXPECT_TRUE(engine.applyStoredToneProfile(4, "Piano", "LibA", 5));
    EXPECT_NEAR(statetest::plain(p.attack), 1.25f, 1e-3f);
    EXPECT_NEAR(statetest::plain(p.eqMid), -3.0f, 1e-3f);
    // Applying a profile changes parameters but must not count as a state restore.
    EXPECT_EQ(engine.getRestoreCounter(), 0);
}
} // namespace
