/*
 * Checks the small building blocks of MIDI mapping with fixed inputs and worked results: source
 * ids and their hash, route keys and targets, packed actions, controller tables, button
 * classification, control tags and parameter lookup. The tests stand alone, save that the tag
 * tests share the LearnProcessorIds singleton, so they add their processors and remove them before
 * they are destroyed. The button tests pass the time in as a millisecond count, so they never
 * wait, and the order and spacing of the calls decide the outcome.
 */
#include "MidiTestSupport.h"
#include "midi/CcButtonClassifier.h"
#include "midi/LearnableCc.h"
#include "midi/MidiAction.h"
#include "midi/LearnProcessorIds.h"
#include "midi/MidiLearnTarget.h"
#include "midi/MidiRouteKey.h"
#include "midi/MidiTargetRef.h"
#include "midi/ParameterList.h"

#include <gtest/gtest.h>

TEST(MidiSourceIds, NormaliseCases)
{
    // The part before the colon is lowercased and the rest keeps its case, so "TAVRELDAW:Pad"
    // gives "tavreldaw:Pad". An id with no prefix gets "midi:", a "midi:" in front of the
    // program's own prefix is dropped, and blank input stays empty.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        { "  MIDI:usb-1 ", "midi:usb-1" },
        { "midi:usb-1", "midi:usb-1" },
        { "midi:TavrelDAW:launchkey-daw", "tavreldaw:launchkey-daw" },
        { "TAVRELDAW:Pad", "tavreldaw:Pad" },
        { "usb-Keys", "midi:usb-Keys" },
        { "   ", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseMidiSourceId(juce::String::fromUTF8(c.in)), juce::String(c.out)) << c.in;
}

TEST(MidiSourceIds, Fnv1a64WithProgramSeed)
{
    // Reference values computed outside this program (Python, same seed and prime).
    EXPECT_EQ(fnv1a64("", 0), 0x14650fb0739d0383ull);
    EXPECT_EQ(fnv1a64("a", 1), 0x44bd8ad473cd9906ull);
    EXPECT_EQ(fnv1a64("midi:usb-1", 10), 0xcb32b5176551c2f4ull);
}

TEST(MidiRouteKeys, OrderIgnoresDeviceNameAndPutsControllersFirst)
{
    MidiRouteKey a { "midi:a", 1, 10, false, "Name A" };
    MidiRouteKey b { "midi:a", 1, 10, false, "Other" };
    // Neither key sorts before the other, so a sorted container takes them as one route despite
    // the names.
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    MidiRouteKey note { "midi:a", 1, 10, true, {} };
    EXPECT_TRUE(a < note);
    MidiRouteKey ch2 { "midi:a", 2, 0, false, {} };
    // Channel outranks both kind and number: channel 2 with number 0 still follows channel 1 with
    // number 10.
    EXPECT_TRUE(note < ch2);
    MidiRouteKey upper { "midi:B", 1, 0, false, {} };
    MidiRouteKey lower { "midi:a", 1, 0, false, {} };
    EXPECT_TRUE(upper < lower); // byte order: 'B' (0x42) before 'a' (0x61)
}

TEST(MidiRouteKeys, ReconnectedKeyboardFollowsUniqueName)
{
    MidiRouteKey stored { "midi:old-id", 1, 7, false, "Keys A" };
    // The id is new, so only the name can link the keys; it is compared without case or outer
    // spaces.
    MidiRouteKey incoming { "midi:new-id", 1, 7, false, " keys a " };
    std::vector<MidiInputDeviceEntry> one { { "new-id", "Keys A" }, { "x", "Other" } };
    // Two connected devices share the name, so it can't tell which one replaced the old id, and no
    // match is made.
    std::vector<MidiInputDeviceEntry> two { { "new-id", "Keys A" }, { "y", "Keys A" } };
    EXPECT_TRUE(stored.matches(incoming, one, true));
    EXPECT_FALSE(stored.matches(incoming, two, true));
    MidiRouteKey otherNumber = incoming;
    otherNumber.number = 8;
    EXPECT_FALSE(stored.matches(otherNumber, one, true));
}

TEST(MidiTargets, SameTargetRules)
{
    MidiTargetRef a;
    a.slot = 0;
    a.pluginId = "internal:timbres";
    a.id = "vol0";
    a.name = "Canal 1 Volume";
    auto b = a;
    b.name = "renamed";
    EXPECT_TRUE(a.sameTarget(b));
    b.id = "vol1";
    EXPECT_FALSE(a.sameTarget(b));
    // With no id on either side the name decides; above, the ids agreed and a changed name did no
    // harm.
    auto noId = a;
    noId.id = {};
    auto noId2 = noId;
    EXPECT_TRUE(noId.sameTarget(noId2));
    noId2.name = {};
    EXPECT_FALSE(noId.sameTarget(noId2));
    MidiTargetRef m1, m2;
    m1.slot = m2.slot = -1;
    m1.pluginId = m2.pluginId = "internal:v1:master";
    EXPECT_TRUE(m1.sameTarget(m2));
    m2.pluginId = {};
    EXPECT_FALSE(m1.sameTarget(m2));
    EXPECT_TRUE(a.equals(a));
    EXPECT_FALSE(a.equals(b));
}

TEST(MidiActions, PackingAndValidity)
{
    const auto a = MidiAction::make(12, 257);
    EXPECT_EQ(a.kind(), 12);
    EXPECT_EQ(a.argument(), 257);
    EXPECT_EQ(MidiAction::nothing().kind(), 0);
    EXPECT_EQ(MidiAction::nothing().argument(), -1);
    // The kind fills the low 32 bits and the argument the high 32 in two's complement, so -1
    // becomes ffffffff above 00000002.
    EXPECT_EQ(MidiAction::make(2, -1).packed, 0xffffffff00000002ull);

    // Kind 12 takes separate bands: 15, 100, 101, 200 and 257 pass while 16, 102 and 258 fail.
    // Kind 11 passes 1 and 3999 but not 0, 1000 or 4000, so a plain range check won't do.
    struct Case
    {
        int kind, arg;
        bool valid;
    } cases[] = {
        { 0, -1, false }, { 13, -1, false }, { 1, 0, true }, { 1, 11, true }, { 1, 12, false }, { 1, -1, false },
        { 2, -1, true }, { 2, 0, false }, { 3, 9, true }, { 3, 10, false }, { 4, -1, true }, { 7, 15, true },
        { 7, 16, false }, { 8, -1, true }, { 9, -1, true }, { 10, -1, true }, { 11, 1, true }, { 11, 1000, false },
        { 11, 3999, true }, { 11, 4000, false }, { 11, 0, false }, { 12, 15, true }, { 12, 16, false },
        { 12, 100, true }, { 12, 101, true }, { 12, 102, false }, { 12, 200, true }, { 12, 257, true },
        { 12, 258, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidMapAction(c.kind, c.arg), c.valid) << c.kind << "/" << c.arg;

    // This check is narrower than kind 12 above: it stops at 13, where the action still takes 15.
    for (int arg : { 0, 13, 100, 101, 200, 257 })
        EXPECT_TRUE(isValidToggleActionArgument(arg)) << arg;
    for (int arg : { -1, 14, 102, 199, 258 })
        EXPECT_FALSE(isValidToggleActionArgument(arg)) << arg;
}

TEST(LearnableCcNumbers, TablesFollowTheProtocolReservations)
{
    for (int n = 0; n < 128; ++n)
    {
        // Bank select (0, 32), the low byte of data entry (38), data steps and parameter numbers
        // (96 to 101) and channel mode messages (120 up) carry protocol meaning, so neither table
        // offers them. Pedals 64, 66 and 67 serve actions only, data entry 6 parameters only.
        const bool neverLearnable = n == 0 || n == 32 || n == 38 || (n >= 96 && n <= 101) || n >= 120;
        const bool actionOnly = n == 64 || n == 66 || n == 67;
        const bool parameterOnly = n == 6;
        EXPECT_EQ(isLearnableActionCc(n), ! neverLearnable && ! parameterOnly) << n;
        EXPECT_EQ(isLearnableParameterCc(n), ! neverLearnable && ! actionOnly) << n;
    }
    EXPECT_FALSE(isLearnableActionCc(-1));
    EXPECT_FALSE(isLearnableParameterCc(128));
}

TEST(CcButtons, MomentaryButtonTriggersOncePerPress)
{
    CcButtonClassifier c;
    std::uint32_t t = 1000;
    int triggers = 0;
    for (int press = 0; press < 3; ++press)
    {
        triggers += c.classify(0, 127, t) == CcButtonClassifier::trigger;
        t += 100;
        EXPECT_EQ(c.classify(0, 0, t), 0);
        t += 100;
    }
    EXPECT_EQ(triggers, 3);
}

TEST(CcButtons, LatchingRouteFollowsLevel)
{
    CcButtonClassifier c;
    EXPECT_EQ(c.classify(1, 127, 1000), CcButtonClassifier::on);
    EXPECT_EQ(c.classify(1, 127, 1100), 0);
    EXPECT_EQ(c.classify(1, 0, 1200), CcButtonClassifier::off);
}

TEST(CcButtons, PressesCloserThan60MsGiveOneEvent)
{
    CcButtonClassifier c;
    EXPECT_EQ(c.classify(0, 127, 1000), CcButtonClassifier::trigger);
    EXPECT_EQ(c.classify(0, 0, 1020), 0);
    // This press comes 50 ms after the accepted one and is dropped; the press at 1200 comes 200 ms
    // after it and passes.
    EXPECT_EQ(c.classify(0, 127, 1050), 0);
    EXPECT_EQ(c.classify(0, 0, 1100), 0);
    EXPECT_EQ(c.classify(0, 127, 1200), CcButtonClassifier::trigger);
}

TEST(CcButtons, SingleLevelButtonTriggersEveryMessage)
{
    CcButtonClassifier c;
    // No 0 ever comes between, so waiting for a release would lose the second press.
    EXPECT_EQ(c.classify(0, 100, 1000), CcButtonClassifier::trigger);
    EXPECT_EQ(c.classify(0, 100, 1200), CcButtonClassifier::trigger);
}

TEST(CcButtons, FirstMessageAfterRestoreIsSwallowedWithin2500Ms)
{
    struct Case
    {
        std::uint32_t after;
        int expected;
    } cases[] = { { 100, 0 }, { 2499, 0 }, { 2500, CcButtonClassifier::trigger } };
    for (const auto& c : cases)
    {
        CcButtonClassifier b;
        // The window covers 5000 to 7499 and drops only the first press: with the one at 5100
        // swallowed, the next at 5300 triggers though the window is still open.
        b.armSuppressFirst(5000);
        EXPECT_EQ(b.classify(0, 127, 5000 + c.after), c.expected) << c.after;
        EXPECT_EQ(b.classify(0, 0, 5000 + c.after + 100), 0);
        EXPECT_EQ(b.classify(0, 127, 5000 + c.after + 200), CcButtonClassifier::trigger);
    }
}

TEST(CcButtons, CountsDistinctValuesUpToEight)
{
    CcButtonClassifier c;
    for (int v = 0; v < 12; ++v)
        c.classify(0, v * 10, 1000 + (std::uint32_t) v * 100);
    EXPECT_EQ(c.distinctCount, 8);
}

TEST(LearnTags, SliderAndButtonProperties)
{
    miditest::TestProcessor p;
    juce::Slider untagged;
    MidiLearnTarget::tagSlider(untagged, &p, p.toggle, {}, -1, 0); // no learn number yet: no tag
    EXPECT_EQ(untagged.getProperties().size(), 0);

    const auto id = LearnProcessorIds::instance().add(&p);
    juce::Slider s;
    MidiLearnTarget::tagSlider(s, &p, p.toggle, {}, -1, 0);
    auto& props = s.getProperties();
    EXPECT_EQ((juce::int64) props[MidiLearnTarget::processorProperty()], id);
    EXPECT_EQ(MidiLearnTarget::taggedProcessor(s), &p);
    EXPECT_EQ((int) props[MidiLearnTarget::parameterIndexProperty()], 1);
    // Slot -1, node id 0 and an empty name mean not given and leave no property, so just the
    // processor and the index remain.
    EXPECT_FALSE(props.contains(MidiLearnTarget::slotIndexProperty()));
    EXPECT_FALSE(props.contains(MidiLearnTarget::nodeIdProperty()));
    EXPECT_FALSE(props.contains(MidiLearnTarget::displayNameProperty()));
    EXPECT_EQ(props.size(), 2);

    juce::Slider s2;
    MidiLearnTarget::tagSlider(s2, &p, p.gain, "Ganho", 2, 77);
    EXPECT_EQ((int) s2.getProperties()[MidiLearnTarget::slotIndexProperty()], 2);
    EXPECT_EQ((juce::int64) s2.getProperties()[MidiLearnTarget::nodeIdProperty()], 77);
    EXPECT_EQ(s2.getProperties()[MidiLearnTarget::displayNameProperty()].toString(), "Ganho");

    juce::TextButton b;
    MidiLearnTarget::tagButton(b, 12, 100, "Auto EQ do master");
    EXPECT_EQ((int) b.getProperties()["tavreldawMidiLearnActionKind"], 12);
    EXPECT_EQ((int) b.getProperties()["tavreldawMidiLearnActionArg"], 100);
    EXPECT_EQ(b.getProperties()["tavreldawMidiLearnDisplayName"].toString(), "Auto EQ do master");
    EXPECT_EQ(MidiLearnTarget::selfHandledProperty().toString(), "tavreldawMidiLearnSelfHandled");
    LearnProcessorIds::instance().remove(&p);
}

// A control tagged for a processor that has gone must not name the processor
// built later at the same address (a slot reloaded with another plug-in): the
// tag carries the old processor's learn number, which finds nothing.
TEST(LearnTags, TagOfAGoneProcessorNamesNoLaterProcessorAtTheSameAddress)
{
    // Raw storage lets two processors live in turn at one address; alignas is needed for placement
    // new, and the destructors must be called by hand since the array runs none.
    alignas(miditest::TestProcessor) unsigned char storage[sizeof(miditest::TestProcessor)];
    auto* first = new (storage) miditest::TestProcessor();
    LearnProcessorIds::instance().add(first);
    juce::Slider knob;
    MidiLearnTarget::tagSlider(knob, first, first->gain, {}, 1, 5);
    ASSERT_EQ(MidiLearnTarget::taggedProcessor(knob), first);

    // Must come before the destructor, or the registry would keep an entry for a dead object.
    LearnProcessorIds::instance().remove(first); // the slot retires it
    first->~TestProcessor();
    auto* second = new (storage) miditest::TestProcessor(); // same address
    ASSERT_EQ((void*) second, (void*) first);
    LearnProcessorIds::instance().add(second);

    EXPECT_EQ(MidiLearnTarget::taggedProcessor(knob), nullptr);
    juce::Slider fresh;
    MidiLearnTarget::tagSlider(fresh, second, second->gain, {}, 1, 6);
    EXPECT_EQ(MidiLearnTarget::taggedProcessor(fresh), second);

    LearnProcessorIds::instance().remove(second);
    second->~TestProcessor();
}

TEST(ParameterLists, FindByIdOrUniqueName)
{
    miditest::TestProcessor p;
    EXPECT_EQ(ParameterList::findParameter(p, "toggle", {}), 1);
    EXPECT_EQ(ParameterList::findParameter(p, {}, "Gain"), 0);
    // An id that is given but not found ends the search; the matching name isn't tried.
    EXPECT_EQ(ParameterList::findParameter(p, "missing", "Gain"), -1);
    EXPECT_EQ(ParameterList::findParameter(p, {}, {}), -1);
    // A transposition parameter is never found by name alone.
    EXPECT_EQ(ParameterList::findParameter(p, {}, "Transpose"), -1);
    EXPECT_EQ(ParameterList::findParameter(p, "transpose", {}), 2);
    EXPECT_TRUE(ParameterList::isIndexResolvable(p, 0));
    EXPECT_FALSE(ParameterList::isIndexResolvable(p, 3));
    EXPECT_EQ(getHostedParameterId(p.gain), "gain");
}

namespace
{
class DuplicateIds : public miditest::TestProcessor
{
public:
    // The base already has a parameter with the id "gain"; the new name differs, so only the id
    // clashes.
    DuplicateIds() { addParameter(new juce::AudioParameterFloat("gain", "Gain 2", 0.0f, 1.0f, 0.0f)); }
};
} // namespace

TEST(ParameterLists, DuplicateIdIsUnresolvable)
{
    DuplicateIds p;
    // Two holders of one id give -1 and not the first match, and index 0 fails too.
    EXPECT_EQ(ParameterList::findParameter(p, "gain", {}), -1);
    EXPECT_FALSE(ParameterList::isIndexResolvable(p, 0));
}
