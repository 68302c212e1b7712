/*
 * Tests the tables for pedals and held notes, the matching of saved sources to connected inputs,
 * and the search for controls claimed by two maps. It calls them directly on one thread, with no
 * engine or host. The tables tell keyboards apart by source id, so the same pedal or key on two
 * devices is tracked separately. Several tests fill a table past its limit, since what it answers
 * afterwards differs from normal use until it is cleared.
 */
#include "midi/HeldNoteTable.h"
#include "midi/MidiConflictTests.h"
#include "midi/MidiSource.h"
#include "midi/PressedPedalTable.h"
#include "midi/SustainMergeTables.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The view points into s and copies nothing, so the string must outlive it. A temporary made
// inside a call lasts until that whole expression ends, which is enough for the single calls
// below.
tavrelmidi::KeyView key(const std::string& s, int ch, int num)
{
    tavrelmidi::KeyView k;
    k.source = s.c_str();
    k.sourceLength = s.size();
    k.channel = ch;
    k.number = num;
    return k;
}
} // namespace

// Only the edges of the merged pedal are reported as changes. B's down adds nothing to A's, and
// A's up is held back because B is still down; the last release is the one that counts.
TEST(SustainMerge, TwoKeyboardsGiveOneDownAndOneUp)
{
    SustainMergeTables t;
    const std::string a = "midi:a", b = "midi:b";
    auto r = t.update(a.c_str(), a.size(), 1, true);
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(r.heldNow);
    r = t.update(b.c_str(), b.size(), 1, true);
    EXPECT_FALSE(r.changed);
    r = t.update(a.c_str(), a.size(), 1, false);
    EXPECT_FALSE(r.changed);
    EXPECT_TRUE(r.heldNow);
    r = t.update(b.c_str(), b.size(), 1, false);
    EXPECT_TRUE(r.changed);
    EXPECT_FALSE(r.heldNow);
}

// A source not seen before has no known position, so its first up is passed on even though nothing
// was held. The second one tells nothing new.
TEST(SustainMerge, FirstUpOfUnknownSourcePassesRepeatIsDropped)
{
    SustainMergeTables t;
    const std::string a = "midi:a";
    auto r = t.update(a.c_str(), a.size(), 1, false);
    EXPECT_TRUE(r.changed);
    EXPECT_FALSE(r.heldNow);
    r = t.update(a.c_str(), a.size(), 1, false);
    EXPECT_FALSE(r.changed);
}

TEST(SustainMerge, ForgetOnResetAllControllers)
{
    SustainMergeTables t;
    const std::string a = "midi:a", b = "midi:b";
    t.update(a.c_str(), a.size(), 1, true);
    t.update(b.c_str(), b.size(), 1, false);
    // Drops A's down without an up message. B is known but up, so nothing holds the pedal any
    // more.
    t.forget(a.c_str(), a.size(), 1);
    EXPECT_FALSE(t.isHeld());
}

TEST(SustainMerge, OverflowHoldsUntilCleared)
{
    SustainMergeTables t;
    // One source more than the table has room for. The one that did not fit cannot be tracked, so
    // even after all 257 ups the pedal still reads as held, until clear.
    for (int i = 0; i < 257; ++i)
    {
        const auto s = "midi:src" + std::to_string(i);
        t.update(s.c_str(), s.size(), 1, true);
    }
    EXPECT_TRUE(t.hasOverflowed());
    for (int i = 0; i < 257; ++i)
    {
        const auto s = "midi:src" + std::to_string(i);
        t.update(s.c_str(), s.size(), 1, false);
    }
    EXPECT_TRUE(t.isHeld());
    t.clear();
    EXPECT_FALSE(t.isHeld());
}

// For an inverted pedal, up means held, but a source counts only after it has been down once.
// Otherwise a keyboard that merely reports up at the start would hold the sustain for good.
TEST(SustainMerge, InvertedHeldMeansSeenSourceNowUp)
{
    SustainMergeTables t;
    const std::string a = "midi:a";
    EXPECT_FALSE(t.isHeldInverted());
    t.update(a.c_str(), a.size(), 1, false); // never went down
    EXPECT_FALSE(t.isHeldInverted());
    t.update(a.c_str(), a.size(), 1, true);
    EXPECT_FALSE(t.isHeldInverted());
    t.update(a.c_str(), a.size(), 1, false);
    EXPECT_TRUE(t.isHeldInverted());
}

TEST(PressedPedals, TracksPedalNumbersOnly)
{
    PressedPedalTable t;
    const std::string a = "midi:a";
    // Controller 7 is not a pedal: the call succeeds but stores nothing.
    EXPECT_TRUE(t.update(key(a, 1, 7), 127));
    EXPECT_EQ(t.activeCount(), 0u);
    EXPECT_TRUE(t.update(key(a, 1, 64), 127));
    EXPECT_TRUE(t.update(key(a, 1, 66), 100));
    EXPECT_EQ(t.activeCount(), 2u);
    EXPECT_TRUE(t.releaseIfHeld(key(a, 1, 64), 0));
    EXPECT_EQ(t.activeCount(), 1u);
    // The first release removed the entry, so a repeat finds nothing to release.
    EXPECT_FALSE(t.releaseIfHeld(key(a, 1, 64), 0));
    t.removeSourceChannel(a.c_str(), a.size(), 1);
    EXPECT_EQ(t.activeCount(), 0u);
    EXPECT_FALSE(t.update(key("", 1, 64), 127)); // invalid key overflows
    EXPECT_TRUE(t.hasOverflowed());
    // After an overflow the table can no longer rule a pedal out, so it answers true even for 65,
    // which was never recorded.
    EXPECT_TRUE(t.releaseIfHeld(key(a, 1, 65), 0));
}

TEST(HeldNotes, TwoPressesNeedTwoReleases)
{
    HeldNoteTable t;
    const std::string a = "midi:a";
    EXPECT_TRUE(t.press(key(a, 2, 60)));
    EXPECT_TRUE(t.press(key(a, 2, 60)));
    EXPECT_TRUE(t.heldMask.test(60));
    EXPECT_EQ(t.release(key(a, 2, 60)), HeldNoteTable::stillHeld);
    EXPECT_EQ(t.release(key(a, 2, 60)), HeldNoteTable::released);
    // The mask is brought up to date here before it is read; release by itself is not relied on to
    // clear the bit.
    t.updateHeldMask();
    EXPECT_FALSE(t.heldMask.test(60));
    EXPECT_EQ(t.release(key(a, 2, 60)), HeldNoteTable::notHeld);
}

TEST(HeldNotes, SaturatesAt256PressesAndOverflowsWhenFull)
{
    HeldNoteTable t;
    const std::string a = "midi:a";
    // 255 presses of one key are counted. The 256th is refused and the entry is given up, so the
    // next release finds nothing held instead of a wrong count.
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(t.press(key(a, 1, 10)));
    EXPECT_FALSE(t.press(key(a, 1, 10))); // 256th press saturates
    EXPECT_EQ(t.release(key(a, 1, 10)), HeldNoteTable::notHeld);

    HeldNoteTable full;
    // 256 different sources take all the places; the modulo only keeps notes within 0..127. One
    // more key sets the overflow flag and empties the mask, and after clear the same key is
    // accepted.
    for (int i = 0; i < 256; ++i)
    {
        const auto s = "midi:k" + std::to_string(i);
        ASSERT_TRUE(full.press(key(s, 1, i % 128)));
    }
    EXPECT_FALSE(full.press(key("midi:extra", 1, 1)));
    EXPECT_TRUE(full.hasOverflowed());
    EXPECT_FALSE(full.heldMask.any());
    full.clear();
    EXPECT_TRUE(full.press(key("midi:extra", 1, 1)));
}

// The three presses differ from one another in source or channel, so only A's note on channel 1
// may go. Here the mask is right without a separate update.
TEST(HeldNotes, AllNotesOffFreesOnlyThatSourceAndChannel)
{
    HeldNoteTable t;
    const std::string a = "midi:a", b = "midi:b";
    t.press(key(a, 1, 60));
    t.press(key(a, 2, 61));
    t.press(key(b, 1, 62));
    t.releaseSourceChannel(a.c_str(), a.size(), 1);
    EXPECT_FALSE(t.heldMask.test(60));
    EXPECT_TRUE(t.heldMask.test(61));
    EXPECT_TRUE(t.heldMask.test(62));
}

TEST(SourceResolution, VirtualAbsentAndAmbiguousSources)
{
    // Two inputs share the name "Pads", so a lookup by that name is ambiguous and leaves the id as
    // it was. "Keys A" is unique and is found despite the leading space and lower case. An id that
    // is present wins whatever the name says, and a bare id gains the "midi:" prefix.
    std::vector<MidiInputDeviceEntry> inputs { { "new-1", "Keys A" }, { "p2", "Pads" }, { "p3", "Pads" } };
    EXPECT_EQ(resolveMidiSourceId("tavreldaw:launchkey-daw", "x", inputs), "tavreldaw:launchkey-daw");
    EXPECT_EQ(resolveMidiSourceId("midi:p2", "Whatever", inputs), "midi:p2");
    EXPECT_EQ(resolveMidiSourceId("midi:gone", " keys a", inputs), "midi:new-1");
    EXPECT_EQ(resolveMidiSourceId("midi:gone", "Pads", inputs), "midi:gone");
    EXPECT_EQ(resolveMidiSourceId("gone", "", inputs), "midi:gone");
}

TEST(ConflictTests, CcRouteAgainstCcAction)
{
    std::map<MidiRouteKey, MidiTargetRef> routes;
    std::map<MidiRouteKey, CcActionEntry> actions;
    routes[{ "midi:a", 1, 20, false, {} }] = MidiTargetRef {};
    // An entry with no action set claims nothing, so it does not collide. Once it holds a real
    // action it does, although the source is spelled "MIDI:a" on one side.
    CcActionEntry none;
    actions[{ "MIDI:a", 1, 20, false, {} }] = none;
    EXPECT_FALSE(findCcRouteCollisions(routes, actions));
    CcActionEntry tap;
    tap.action = MidiAction::make(8, -1);
    actions[{ "MIDI:a", 1, 20, false, {} }] = tap;
    EXPECT_TRUE(findCcRouteCollisions(routes, actions));
    EXPECT_EQ(countCcRouteCollisions(routes, actions), 1);
    actions.clear();
    actions[{ "midi:a", 2, 20, false, {} }] = tap;
    EXPECT_FALSE(findCcRouteCollisions(routes, actions));
}

TEST(ConflictTests, NoteRouteAgainstNoteMap)
{
    std::map<MidiRouteKey, MidiTargetRef> routes;
    std::map<MidiRouteKey, MidiAction> notes;
    routes[{ "midi:a", 3, 60, true, {} }] = MidiTargetRef {};
    // A bare "a" and "midi:a" count as the same source, and the differing isNote flag does not
    // hide the collision. Changing only the channel to 4 ends it.
    notes[{ "a", 3, 60, false, {} }] = MidiAction::make(4, -1);
    EXPECT_TRUE(findNoteRouteCollisions(routes, notes));
    EXPECT_EQ(countNoteRouteCollisions(routes, notes), 1);
    notes.clear();
    notes[{ "a", 4, 60, false, {} }] = MidiAction::make(4, -1);
    EXPECT_FALSE(findNoteRouteCollisions(routes, notes));
}

TEST(ConflictTests, UnresolvableEntries)
{
    std::vector<MidiInputDeviceEntry> inputs { { "present", "Keys" } };
    std::map<MidiRouteKey, MidiAction> notes;
    notes[{ "midi:present", 1, 1, false, {} }] = MidiAction::make(4, -1);
    EXPECT_FALSE(hasUnresolvableMapEntries(notes, inputs));
    // An absent source that still has a name is not reported, even though no input is called
    // "Named". The entry added next has neither a present id nor a name, and it alone turns the
    // result true.
    notes[{ "midi:gone", 1, 1, false, "Named" }] = MidiAction::make(4, -1);
    EXPECT_FALSE(hasUnresolvableMapEntries(notes, inputs));
    notes[{ "midi:gone2", 1, 1, false, "" }] = MidiAction::make(4, -1);
    EXPECT_TRUE(hasUnresolvableMapEntries(notes, inputs));
}
