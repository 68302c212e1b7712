// The plug-in's MIDI map: which controllers may be learned per target kind,
// learning from the block's MIDI (eligibility, moves, replacements), once per
// press for panel actions, pedal inversion with channel resets, toggled
// parameters, untouched pass-through, and the saved form with its load rules.
#include "vst3/PluginMidiMap.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The allowed ranges as the rules list them, written out independently of the map.
bool inRanges(int cc, std::initializer_list<std::pair<int, int>> ranges)
{
    for (const auto& [lo, hi] : ranges)
        if (cc >= lo && cc <= hi)
            return true;
    return false;
}

// The gaps are what matters: 0, 32, 38, 64, 66, 67, 96 to 101 and 120 to 127 fall in no range, so
// a parameter may not learn them. Number 65 is a range of its own because both neighbours are
// refused.
bool expectedForParameter(int cc)
{
    return inRanges(cc, { { 1, 31 }, { 33, 37 }, { 39, 63 }, { 65, 65 }, { 68, 95 }, { 102, 119 } });
}

// Differs from the parameter list at exactly four numbers: 6 is refused here, while 64, 66 and 67
// are allowed. A change to one list should keep the other in step for the remaining numbers.
bool expectedForAction(int cc)
{
    return inRanges(cc, { { 1, 5 }, { 7, 31 }, { 33, 37 }, { 39, 95 }, { 102, 119 } });
}

// One table row per controller number (one process for all 128 under CTest).
TEST(PluginMidiMapRules, AllowedControllersFollowTheKindOfTarget)
{
    // The trailing `<< cc` names the controller in a failure; without it a mismatch would not show
    // which of the 128 numbers broke.
    for (int cc = 0; cc < 128; ++cc)
    {
        EXPECT_EQ(PluginMidiMap::ccAllowedForParameter(cc), expectedForParameter(cc)) << cc;
        EXPECT_EQ(PluginMidiMap::ccAllowedForAction(cc), expectedForAction(cc)) << cc;
    }
    // The values just outside the loop on either side must be refused as well, so callers may pass
    // a number they have not checked.
    EXPECT_FALSE(PluginMidiMap::ccAllowedForParameter(-1));
    EXPECT_FALSE(PluginMidiMap::ccAllowedForAction(128));
}

// Pins the four numbers where the two kinds disagree by name, so an edit that changes the map and
// the range tables together still fails here.
TEST(PluginMidiMapRules, PedalsDriveActionsNotParametersAndDataEntryTheOtherWay)
{
    for (int cc : { 64, 66, 67 })
    {
        EXPECT_FALSE(PluginMidiMap::ccAllowedForParameter(cc));
        EXPECT_TRUE(PluginMidiMap::ccAllowedForAction(cc));
    }
    EXPECT_TRUE(PluginMidiMap::ccAllowedForParameter(6));
    EXPECT_FALSE(PluginMidiMap::ccAllowedForAction(6));
}

// A processor with a few plain parameters, for the event pump.
struct ParamProcessor : tavreltest::StubProcessor
{
    ParamProcessor()
    {
        // The range 0 to 1 makes the normalised value equal to the plain one, so tests can compare
        // `param()` directly with 0 and 1. The processor takes ownership of each parameter passed
        // to `addParameter`.
        for (int i = 0; i < 3; ++i)
            addParameter(new juce::AudioParameterFloat(juce::ParameterID("p" + juce::String(i), 1),
                                                       "P" + juce::String(i), 0.0f, 1.0f, 0.0f));
    }
};

// A test feeds blocks through `run`, which changes the map and queues events, then calls `drain`
// to carry those events to `processor` or `actions`. Parameter values and action ids are therefore
// checked after a drain, not straight after a block. GoogleTest builds a new fixture for each
// test, so no mapping or held state carries over.
struct MapFixture : ::testing::Test
{
    std::unique_ptr<PluginMidiMap> map = std::make_unique<PluginMidiMap>();
    ParamProcessor processor;
    // Ids pile up across drains in the order they are delivered; a test that wants just the later
    // presses clears this after the learn.
    std::vector<int> actions;

    // Runs before the test body, so no block reaches an unprepared map. The maps that the loading
    // tests create themselves skip this, as they process no block.
    void SetUp() override { map->prepare(512); }

    // One call is one block. That matters for rules decided per block, such as a channel reset
    // sent beside a pedal value: splitting the events over two calls tests something else. The
    // returned buffer holds what is left for the engine.
    juce::MidiBuffer run(std::vector<std::pair<juce::MidiMessage, int>> events, bool inverted = false)
    {
        juce::MidiBuffer buffer;
        // The buffer sorts by sample position and keeps insertion order for equal positions, so
        // the list order counts when two events share a position.
        for (auto& [m, pos] : events)
            buffer.addEvent(m, pos);
        map->applyToBuffer(buffer, inverted);
        return buffer;
    }

    // The result says whether a learn was completed since the last drain, not whether events were
    // delivered. Action ids arrive through the callback; parameter events are applied to
    // `processor`.
    bool drain()
    {
        return map->drainEvents(processor, [this](int id) { actions.push_back(id); });
    }

    // `i` must be 0 to 2: an index outside the three parameters yields a null pointer, which is
    // dereferenced here.
    float param(int i) const { return processor.getParameters()[i]->getValue(); }

    static int count(const juce::MidiBuffer& b) { return b.getNumEvents(); }
};

// Learning from one message with a target of the given kind pending.
struct LearnCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold just letters,
    // digits or underscores.
    const char* name;
    // 1 is a parameter and 2 an action; the map packs it above the 24-bit index.
    int kind;
    juce::MidiMessage message;
    bool inverted;
    bool learns;
};

class LearnTable : public MapFixture, public ::testing::WithParamInterface<LearnCase>
{};

// Both outcomes are checked in full: a learn fills the slot, clears the pick and eats the message,
// whereas a refusal leaves the map, the pick and the message as they were.
TEST_P(LearnTable, AMessageLearnsOnlyWhenItIsEligibleForThePendingKind)
{
    const auto& c = GetParam();
    map->setLearnActive(true);
    ASSERT_TRUE(map->selectTarget(c.kind, 2, "Alvo"));
    const auto out = run({ { c.message, 5 } }, c.inverted);
    // A note-on with velocity 0 counts as a note here too, although it must not learn. For the
    // pitch-wheel row the number is merely its first data byte (9000 gives 40); that does no harm,
    // since the slot is read only when a learn is expected.
    const bool isNote = c.message.isNoteOnOrOff();
    const int number = isNote ? c.message.getNoteNumber() : c.message.getControllerNumber();
    const int slot = PluginMidiMap::slotIndex(isNote, c.message.getChannel(), number);
    if (c.learns)
    {
        // The packed target for index 2 is 16777218 for a parameter and 33554434 for an action.
        EXPECT_EQ(map->getSlot(slot), (c.kind << 24) | 2);
        EXPECT_EQ(map->getMappingCount(), 1);
        EXPECT_EQ(map->getPendingTarget(), 0);
        EXPECT_EQ(count(out), 0) << "the learning message is consumed";
        EXPECT_TRUE(drain());
    }
    else
    {
        EXPECT_EQ(map->getMappingCount(), 0);
        // The pick survives a refused message, so a later eligible one can still complete it.
        EXPECT_EQ(map->getPendingTarget(), (c.kind << 24) | 2);
        EXPECT_EQ(count(out), 1) << "an ineligible message passes to the engine";
        EXPECT_FALSE(drain());
    }
}

// The pedal rows turn on the value as well as the number: for an action, 64 at 0 and 66 at 10 are
// releases and refused, while controller 11 learns even at 0. Inversion swaps the two ends of 64,
// so 0 learns and 127 does not.
INSTANTIATE_TEST_SUITE_P(
    Sources, LearnTable,
    ::testing::Values(
        LearnCase { "NoteOnForParameter", 1, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), false, true },
        LearnCase { "NoteOnForAction", 2, juce::MidiMessage::noteOn(3, 36, (juce::uint8) 1), false, true },
        LearnCase { "NoteOnVelocityZeroIsAnOff", 1, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 0), false, false },
        LearnCase { "NoteOffNeverLearns", 2, juce::MidiMessage::noteOff(1, 60), false, false },
        LearnCase { "ModWheelForParameter", 1, juce::MidiMessage::controllerEvent(1, 1, 10), false, true },
        LearnCase { "SustainForParameterRefused", 1, juce::MidiMessage::controllerEvent(1, 64, 127), false, false },
        LearnCase { "SustainPressForAction", 2, juce::MidiMessage::controllerEvent(1, 64, 127), false, true },
        LearnCase { "SustainReleaseForActionRefused", 2, juce::MidiMessage::controllerEvent(1, 64, 0), false, false },
        LearnCase { "InvertedSustainAtZeroIsAPress", 2, juce::MidiMessage::controllerEvent(1, 64, 0), true, true },
        LearnCase { "InvertedSustainAtTopIsARelease", 2, juce::MidiMessage::controllerEvent(1, 64, 127), true, false },
        LearnCase { "SostenutoReleaseRefused", 2, juce::MidiMessage::controllerEvent(2, 66, 10), false, false },
        LearnCase { "SoftPedalPressForAction", 2, juce::MidiMessage::controllerEvent(2, 67, 100), false, true },
        LearnCase { "DataEntryForParameter", 1, juce::MidiMessage::controllerEvent(1, 6, 64), false, true },
        LearnCase { "DataEntryForActionRefused", 2, juce::MidiMessage::controllerEvent(1, 6, 64), false, false },
        LearnCase { "BankSelectRefused", 1, juce::MidiMessage::controllerEvent(1, 0, 1), false, false },
        LearnCase { "BankSelectLsbRefused", 2, juce::MidiMessage::controllerEvent(1, 32, 1), false, false },
        LearnCase { "NrpnRefused", 2, juce::MidiMessage::controllerEvent(1, 99, 1), false, false },
        LearnCase { "RpnRefused", 1, juce::MidiMessage::controllerEvent(1, 101, 0), false, false },
        LearnCase { "AllNotesOffRefused", 2, juce::MidiMessage::controllerEvent(1, 123, 0), false, false },
        LearnCase { "ExpressionForActionAnyValue", 2, juce::MidiMessage::controllerEvent(16, 11, 0), false, true },
        LearnCase { "PitchBendPasses", 1, juce::MidiMessage::pitchWheel(1, 9000), false, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapFixture, NothingHappensWithoutLearnOrMappings)
{
    const auto out = run({ { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 3 } });
    EXPECT_EQ(count(out), 1);
    map->setLearnActive(true);
    EXPECT_EQ(count(run({ { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 3 } })), 1)
        << "learn mode without a picked target learns nothing";
    EXPECT_EQ(map->getMappingCount(), 0);
}

TEST_F(MapFixture, SelectTargetRefusesWhenOffOrOutOfRange)
{
    // Kind and index are both valid here, so the mode alone explains the refusal.
    EXPECT_FALSE(map->selectTarget(1, 0, "x")) << "learn mode is off";
    map->setLearnActive(true);
    EXPECT_FALSE(map->selectTarget(0, 1, "x"));
    EXPECT_FALSE(map->selectTarget(3, 1, "x"));
    // The index has 24 bits. 16777216 is 1 << 24, so packing it with kind 1 would give the same
    // number as parameter 0; 16777215 is the largest that fits.
    EXPECT_FALSE(map->selectTarget(1, 16777216, "x"));
    EXPECT_TRUE(map->selectTarget(1, 16777215, "x"));
    EXPECT_TRUE(map->selectTarget(2, 7, "y"));
    EXPECT_EQ(map->getPendingTarget(), (2 << 24) | 7) << "a new pick replaces the earlier one";
    map->setLearnActive(false);
    // Leaving learn mode drops the pick, so turning the mode on again cannot complete a forgotten
    // one.
    EXPECT_EQ(map->getPendingTarget(), 0);
}

TEST_F(MapFixture, LearningATargetAgainMovesItAndASourceTakesTheNewTarget)
{
    map->setLearnActive(true);
    map->selectTarget(1, 0, "A");
    run({ { juce::MidiMessage::controllerEvent(1, 20, 5), 0 } });
    map->selectTarget(1, 0, "A");
    run({ { juce::MidiMessage::controllerEvent(1, 21, 5), 0 } });
    EXPECT_EQ(map->getSlot(PluginMidiMap::slotIndex(false, 1, 20)), 0) << "the old source is freed";
    // Parameter 0 is stored as 1 << 24, not 0. As the kind is never 0, a slot holding 0 can safely
    // mean free.
    EXPECT_EQ(map->getSlot(PluginMidiMap::slotIndex(false, 1, 21)), 1 << 24);
    map->selectTarget(1, 1, "B");
    run({ { juce::MidiMessage::controllerEvent(1, 21, 5), 0 } });
    EXPECT_EQ(map->getSlot(PluginMidiMap::slotIndex(false, 1, 21)), (1 << 24) | 1) << "the source now drives B";
    // Moving A freed controller 20 and giving 21 to B replaced A, so three learns leave one
    // mapping and A without a source.
    EXPECT_EQ(map->getMappingCount(), 1);
}

TEST_F(MapFixture, OnlyOneMessageOfABlockCompletesAPick)
{
    map->setLearnActive(true);
    map->selectTarget(1, 2, "C");
    const auto out = run(
        { { juce::MidiMessage::controllerEvent(1, 20, 5), 0 }, { juce::MidiMessage::controllerEvent(1, 21, 9), 4 } });
    // The first message uses up the pick, so the second finds none pending and must pass through
    // at its own position, 4.
    EXPECT_EQ(map->getMappingCount(), 1);
    EXPECT_EQ(map->getSlot(PluginMidiMap::slotIndex(false, 1, 20)), (1 << 24) | 2);
    ASSERT_EQ(count(out), 1);
    for (const auto meta : out)
    {
        EXPECT_EQ(meta.getMessage().getControllerNumber(), 21);
        EXPECT_EQ(meta.samplePosition, 4);
    }
}

TEST_F(MapFixture, AnActionControllerFiresOncePerPress)
{
    map->setLearnActive(true);
    // The name has a non-ASCII letter, so it must go through `fromUTF8`; a plain literal would not
    // be read as UTF-8.
    map->selectTarget(2, 1205, juce::String::fromUTF8("Botão"));
    // The learning press also marks the controller as held, which is why the first 127 in the loop
    // below fires nothing.
    run({ { juce::MidiMessage::controllerEvent(1, 80, 127), 0 } });
    map->setLearnActive(false);
    ASSERT_TRUE(drain());
    actions.clear();
    // Still held from the learn: nothing. Released, pressed, held and moved, released, pressed.
    for (int v : { 127, 0, 127, 100, 90, 10, 64 })
        run({ { juce::MidiMessage::controllerEvent(1, 80, v), 0 } });
    drain();
    // Two presses: the 127 after 0, and the 64 after 10. The values 100 and 90 arrive while it is
    // held, so they fire nothing, and 64 already counts as pressed.
    EXPECT_EQ(actions, (std::vector<int> { 1205, 1205 }));
}

TEST_F(MapFixture, InvertedSustainCountsZeroAsPressedUnlessTheBlockResetsTheChannel)
{
    map->setLearnActive(true);
    map->selectTarget(2, 300, "Pedal");
    // With inversion on, learning at 0 leaves the pedal held, so it needs a 127 before the next 0
    // can fire.
    run({ { juce::MidiMessage::controllerEvent(1, 64, 0), 0 } }, true);
    map->setLearnActive(false);
    drain();
    actions.clear();
    run({ { juce::MidiMessage::controllerEvent(1, 64, 127), 0 } }, true); // released
    run({ { juce::MidiMessage::controllerEvent(1, 64, 0), 0 } }, true);   // pressed: fires
    run({ { juce::MidiMessage::controllerEvent(1, 64, 127), 0 } }, true); // released
    // A reset of channel 1 in the same block: the zero is not a press.
    const auto out = run(
        { { juce::MidiMessage::controllerEvent(1, 121, 0), 0 }, { juce::MidiMessage::controllerEvent(1, 64, 0), 1 } },
        true);
    // A reset of another channel does not matter.
    run({ { juce::MidiMessage::controllerEvent(1, 64, 127), 0 } }, true);
    run({ { juce::MidiMessage::controllerEvent(2, 123, 0), 0 }, { juce::MidiMessage::controllerEvent(1, 64, 0), 1 } },
        true);
    drain();
    // One 300 comes from the plain press, the other from the block whose reset was on channel 2.
    // The zero beside the channel 1 reset adds none.
    EXPECT_EQ(actions, (std::vector<int> { 300, 300 }));
    // The count is 1, not 2: the mapped pedal message is consumed even when it does not count as a
    // press.
    EXPECT_EQ(count(out), 1) << "the reset itself still reaches the engine";
}

TEST_F(MapFixture, ANoteMappedToAParameterTogglesItAndSwallowsItsOff)
{
    map->setLearnActive(true);
    map->selectTarget(1, 1, "P1");
    run({ { juce::MidiMessage::noteOn(1, 48, (juce::uint8) 100), 0 } });
    map->setLearnActive(false);
    drain();
    EXPECT_FLOAT_EQ(param(1), 0.0f) << "the learning note itself does nothing";
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i)
    {
        const auto out = run(
            { { juce::MidiMessage::noteOn(1, 48, (juce::uint8) 100), 0 }, { juce::MidiMessage::noteOff(1, 48), 10 } });
        // Both the note-on and its note-off are taken out; a note-off let through would reach the
        // engine without its note-on.
        EXPECT_EQ(count(out), 0);
        // Draining in each round makes every toggle visible: 0 to 1, back to 0, then 1 again. The
        // note-offs change nothing.
        drain();
        seen.push_back(param(1));
    }
    EXPECT_EQ(seen, (std::vector<float> { 1.0f, 0.0f, 1.0f }));
}

TEST_F(MapFixture, AControllerMappedToAParameterSetsItsValue)
{
    map->setLearnActive(true);
    map->selectTarget(1, 2, "P2");
    run({ { juce::MidiMessage::controllerEvent(5, 74, 3), 0 } });
    map->setLearnActive(false);
    // No drain came between the learn and this block, so the drain below handles both.
    run({ { juce::MidiMessage::controllerEvent(5, 74, 127), 0 } });
    drain();
    EXPECT_FLOAT_EQ(param(2), 1.0f);
    run({ { juce::MidiMessage::controllerEvent(5, 74, 0), 0 } });
    drain();
    EXPECT_FLOAT_EQ(param(2), 0.0f);
    // The same controller on another channel is another source.
    const auto out = run({ { juce::MidiMessage::controllerEvent(6, 74, 99), 0 } });
    // The channel is part of the source, so controller 74 on channel 6 has an empty slot and
    // passes.
    EXPECT_EQ(count(out), 1);
}

TEST_F(MapFixture, UnmappedMessagesReachTheEngineUnchangedAtTheirPositions)
{
    map->setLearnActive(true);
    map->selectTarget(1, 0, "P0");
    run({ { juce::MidiMessage::controllerEvent(1, 7, 1), 0 } });
    map->setLearnActive(false);
    const std::vector<std::pair<juce::MidiMessage, int>> events {
        { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0 },
        { juce::MidiMessage::controllerEvent(1, 7, 50), 3 },
        { juce::MidiMessage::pitchWheel(1, 100), 7 },
        { juce::MidiMessage::controllerEvent(2, 7, 60), 9 },
        { juce::MidiMessage::noteOff(1, 60), 11 },
        { juce::MidiMessage::channelPressureChange(1, 3), 12 },
    };
    const auto out = run(events);
    std::vector<std::pair<std::vector<juce::uint8>, int>> got;
    // `meta.data` points into the buffer, so the bytes are copied out for the comparison.
    for (const auto meta : out)
        got.push_back({ std::vector<juce::uint8>(meta.data, meta.data + meta.numBytes), meta.samplePosition });
    std::vector<std::pair<std::vector<juce::uint8>, int>> want;
    // Drops just the mapped controller 7 on channel 1. The other five events stay, at positions 0,
    // 7, 9, 11 and 12; the same controller on channel 2 is among them.
    for (const auto& [m, pos] : events)
        if (!(m.isController() && m.getChannel() == 1 && m.getControllerNumber() == 7))
            want.push_back({ std::vector<juce::uint8>(m.getRawData(), m.getRawData() + m.getRawDataSize()), pos });
    EXPECT_EQ(got, want);
}

TEST_F(MapFixture, AFullQueueDropsEvents)
{
    int accepted = 0;
    for (int i = 0; i < 600; ++i)
        accepted += map->pushEvent((2 << 24) | 5, 1.0f) ? 1 : 0;
    // Of 600 pushes without a drain, 89 are refused and report false. The earlier events are kept,
    // not overwritten.
    EXPECT_EQ(accepted, 511);
    drain();
    // Each accepted event gives one callback, even though they all carry the same target; equal
    // events are not merged.
    EXPECT_EQ((int) actions.size(), 511);
}

TEST_F(MapFixture, ALearnIsDescribedWithTheTargetNameAndTheSource)
{
    map->setLearnActive(true);
    map->selectTarget(1, 0, "Volume");
    run({ { juce::MidiMessage::noteOn(2, 61, (juce::uint8) 100), 0 } });
    ASSERT_TRUE(drain());
    // Note 61 reads as C#4, so middle C is C4 here, and channels are shown counting from 1.
    EXPECT_EQ(map->getLastLearnDescription(), "Volume / Nota C#4 (canal 2)");
    // Learn mode stays on after a completed learn, so a new pick is enough to start the next one.
    map->selectTarget(2, 12, juce::String::fromUTF8("Botão"));
    run({ { juce::MidiMessage::controllerEvent(16, 20, 127), 0 } });
    ASSERT_TRUE(drain());
    EXPECT_EQ(map->getLastLearnDescription(), juce::String::fromUTF8("Botão / CC 20 (canal 16)"));
    EXPECT_EQ(map->getLearnSerial(), 2);
    EXPECT_FALSE(drain()) << "each learn is reported once";
}

// Captures log lines instead of writing them anywhere.
struct CapturingLogger : juce::Logger
{
    juce::StringArray lines;
    void logMessage(const juce::String& m) override { lines.add(m); }
};

// Swaps the process-wide logger for the life of a scope. Tests that check log lines must create it
// before the call that logs.
struct ScopedCapture
{
    CapturingLogger logger;
    // Read while the members are initialised, before the constructor body installs the capture, so
    // it holds the earlier logger.
    juce::Logger* previous = juce::Logger::getCurrentLogger();
    ScopedCapture() { juce::Logger::setCurrentLogger(&logger); }
    // Runs before `logger` is destroyed, so the global pointer never refers to a dead object.
    ~ScopedCapture() { juce::Logger::setCurrentLogger(previous); }
};

TEST_F(MapFixture, SavedMapRoundTripsInSlotOrderWithNames)
{
    map->setLearnActive(true);
    // The note is learned before the controller, yet is saved after it; this shows that the order
    // follows the slots, not the learning.
    map->selectTarget(2, 1205, juce::String::fromUTF8("Botão"));
    run({ { juce::MidiMessage::noteOn(1, 60, (juce::uint8) 1), 0 } });
    map->selectTarget(1, 3, "Volume");
    run({ { juce::MidiMessage::controllerEvent(2, 7, 1), 0 } });
    const auto xml = map->createXml();
    ASSERT_EQ(xml->getTagName(), "PLUGINMIDIMAP");
    ASSERT_EQ(xml->getNumChildElements(), 2);
    // Controller slots come before note slots; attributes in their fixed order.
    auto attributes = [](const juce::XmlElement& e) {
        juce::StringArray out;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            out.add(e.getAttributeName(i) + "=" + e.getAttributeValue(i));
        return out.joinIntoString(" ");
    };
    EXPECT_EQ(xml->getChildElement(0)->getTagName(), "M");
    EXPECT_EQ(attributes(*xml->getChildElement(0)), "note=0 ch=2 nr=7 kind=1 idx=3 name=Volume");
    EXPECT_EQ(attributes(*xml->getChildElement(1)),
              juce::String::fromUTF8("note=1 ch=1 nr=60 kind=2 idx=1205 name=Botão"));

    PluginMidiMap other;
    // The result counts entries dropped for using a reserved controller, so 0 is the wanted
    // answer.
    EXPECT_EQ(other.loadXml(*xml), 0);
    // An assertion rather than an expectation: the first differing slot ends the test instead of
    // printing a failure for each one.
    for (int s = 0; s < PluginMidiMap::numSlots; ++s)
        ASSERT_EQ(other.getSlot(s), map->getSlot(s)) << s;
    EXPECT_EQ(other.getMappingCount(), 2);
    EXPECT_EQ(other.getTargetName((1 << 24) | 3), "Volume");
}

struct LoadCase
{
    const char* name;
    const char* entries;
    // Counts filled slots, not entries read: two entries for the same source give 1.
    int accepted;
    // Counts reserved controllers only; entries with invalid fields are skipped without being
    // counted or logged.
    int dropped;
};

class LoadTable : public ::testing::TestWithParam<LoadCase>
{};

TEST_P(LoadTable, LoadingKeepsValidEntriesAndDropsReservedControllers)
{
    const auto& c = GetParam();
    const auto xml = juce::parseXML(juce::String("<PLUGINMIDIMAP>") + c.entries + "</PLUGINMIDIMAP>");
    ASSERT_NE(xml, nullptr);
    ScopedCapture capture;
    PluginMidiMap map;
    EXPECT_EQ(map.loadXml(*xml), c.dropped);
    EXPECT_EQ(map.getMappingCount(), c.accepted);
    EXPECT_EQ(map.countUsedSlots(), c.accepted);
    if (c.dropped > 0)
    {
        // One line per load, whatever the number: three dropped entries still give a single line
        // that says 3.
        ASSERT_EQ(capture.logger.lines.size(), 1);
        EXPECT_EQ(capture.logger.lines[0],
                  "PLUGIN MIDI MAP: " + juce::String(c.dropped)
                      + " mapa(s) antigo(s) em CC reservado (pedal, banco, RPN, 120-127) descartado(s)");
    }
    else
        EXPECT_TRUE(capture.logger.lines.isEmpty());
}

// A missing `note` means a controller and any non-zero one a note: note="7" with number 0 loads
// for an action, which controller 0 could not. A missing `nr` is invalid rather than controller 0,
// or it would count as dropped. Unlike learning, loading lets two sources share one target.
INSTANTIATE_TEST_SUITE_P(
    Entries, LoadTable,
    ::testing::Values(
        LoadCase { "OneParameter", R"(<M note="0" ch="1" nr="7" kind="1" idx="0"/>)", 1, 0 },
        LoadCase { "SustainForParameterDropped",
                   R"(<M note="0" ch="1" nr="64" kind="1" idx="0"/><M note="0" ch="1" nr="7" kind="1" idx="1"/>)", 1,
                   1 },
        LoadCase { "SustainForActionKept", R"(<M note="0" ch="1" nr="64" kind="2" idx="5"/>)", 1, 0 },
        LoadCase {
            "ReservedForBothDropped",
            R"(<M ch="1" nr="0" kind="1" idx="1"/><M ch="1" nr="121" kind="2" idx="1"/><M ch="1" nr="6" kind="2" idx="1"/>)",
            0, 3 },
        LoadCase { "NotesMayUseAnyNumber",
                   R"(<M note="1" ch="1" nr="64" kind="1" idx="2"/><M note="7" ch="16" nr="0" kind="2" idx="3"/>)", 2,
                   0 },
        LoadCase { "SameSourceTwiceIsOneSlot",
                   R"(<M ch="3" nr="20" kind="1" idx="1"/><M ch="3" nr="20" kind="1" idx="2"/>)", 1, 0 },
        LoadCase { "SameTargetTwiceKeepsBoth",
                   R"(<M ch="3" nr="20" kind="1" idx="1"/><M ch="3" nr="21" kind="1" idx="1"/>)", 2, 0 },
        LoadCase {
            "InvalidSkippedSilently",
            R"(<M ch="0" nr="7" kind="1" idx="1"/><M ch="17" nr="7" kind="1" idx="1"/><M ch="1" nr="128" kind="1" idx="1"/><M ch="1" nr="7" kind="3" idx="1"/><M ch="1" nr="7" kind="1" idx="16777216"/><M ch="1" nr="7" kind="1" idx="-1"/><M ch="1" kind="1" idx="1"/><X ch="1" nr="7" kind="1" idx="1"/>)",
            0, 0 },
        LoadCase { "TextInNumbersSkipped", R"(<M ch="um" nr="sete" kind="1" idx="1"/>)", 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PluginMidiMapLoad, AHostileMapIsBoundedInEntriesAndNameLength)
{
    juce::XmlElement element("PLUGINMIDIMAP");
    const juce::String longName = juce::String::repeatedString("x", 100000);
    for (int i = 0; i < PluginMidiMap::maxLoadedEntries + 800; ++i)
    {
        auto* m = element.createNewChildElement("M");
        // Walks the sources in order: entry 130 is channel 2, note 2. After 16 x 128 = 2048
        // entries the pairs repeat, so further ones land on slots already filled.
        m->setAttribute("ch", 1 + (i / 128) % 16);
        m->setAttribute("nr", i % 128);
        // Notes have no reserved numbers, so nothing is dropped and the full 2048 can be reached.
        m->setAttribute("note", 1);
        m->setAttribute("kind", 1);
        m->setAttribute("idx", i);
        if (i < 4)
            m->setAttribute("name", longName);
    }
    PluginMidiMap map;
    map.loadXml(element);
    EXPECT_EQ(map.getMappingCount(), 2048) << "every note source of the 16 channels";
    // An overlong name is cut to the limit; the entry and the start of its name are kept.
    EXPECT_EQ(map.getTargetName((1 << 24) | 0).length(), PluginMidiMap::maxNameLength);
    EXPECT_EQ(map.getTargetName((1 << 24) | (PluginMidiMap::maxLoadedEntries + 10)), "")
        << "entries beyond the bound are not read";
}
} // namespace
