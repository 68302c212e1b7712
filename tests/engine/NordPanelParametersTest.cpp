// The stage-keyboard panel's host parameters as the engine registers them: which
// controls get one, their identities, the callbacks to the open panel, the percent
// texts, and that the saved state does not change with them.
#include "EngineTestSupport.h"

#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelParameterPairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <thread>

namespace
{
// Counted straight from the control table: every paired control of a continuous
// kind (knob, master knob, encoder, large knob, fader, drawbar), in pair order.
std::vector<int> continuousControlsFromTheTable()
{
    const auto& table = faithful::controlTable();
    std::vector<int> numbers;
    for (const auto& p : faithful::controlParameterPairs())
    {
        const auto kind = (int) table[(size_t) p.controlId].kind;
        if (kind == 6 || kind == 7 || kind == 9 || kind == 10 || kind == 12 || kind == 13)
            numbers.push_back(p.parameterNumber);
    }
    return numbers;
}

juce::AudioProcessorParameter* findById(TimbresProcessor& e, const juce::String& id)
{
    for (auto* p : e.getParameters())
        if (auto* w = dynamic_cast<juce::AudioProcessorParameterWithID*>(p); w != nullptr && w->getParameterID() == id)
            return p;
    return nullptr;
}
} // namespace

TEST(NordPanelParameters, OnePerContinuousControlInPairOrder)
{
    const std::vector<int> listed { 3,   5,   9,   10,  29,  30,  31,  32,  33,  34,  35,  36,  37,  39,  40,
                                    91,  92,  93,  102, 103, 104, 111, 113, 116, 120, 121, 125, 126, 129, 130,
                                    131, 141, 142, 151, 152, 161, 162, 163, 164, 165, 174, 175, 176, 189, 202 };
    EXPECT_EQ(continuousControlsFromTheTable(), listed);

    TimbresProcessor engine;
    const auto& params = engine.getNordPanelParameters();
    ASSERT_EQ(params.size(), listed.size());
    for (size_t i = 0; i < params.size(); ++i)
    {
        EXPECT_EQ(params[i]->getPanelParameterId(), listed[i]);
        EXPECT_EQ(params[i]->getParameterID(), "nordPanel" + juce::String(listed[i]));
        EXPECT_EQ(params[i]->getParameterIndex(), 525 + (int) i); // right after the sample block
        EXPECT_EQ(params[i]->getValue(), 0.0f);
        EXPECT_FALSE(params[i]->isAutomatable());
        EXPECT_FALSE(params[i]->isMetaParameter());
        EXPECT_FALSE(params[i]->isOrientationInverted());
        EXPECT_EQ(params[i]->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE(params[i]->getLabel().isEmpty());
    }
}

TEST(NordPanelParameters, MappingEntriesByMode)
{
    // By hand from the table: 196 paired controls; 45 continuous (mode 0), the two
    // step dials (modes 3 and 4 each), the rest pressed (mode 1), and one further
    // mode-2 entry for each of the 23 labels that name a right-button function.
    const auto& entries = NordPanelLink::panelEntries();
    std::map<int, int> modes;
    for (const auto& e : entries)
        ++modes[e.mode];
    EXPECT_EQ(modes[0], 45);
    EXPECT_EQ(modes[1], 196 - 45 - 2);
    EXPECT_EQ(modes[2], 23);
    EXPECT_EQ(modes[3], 2);
    EXPECT_EQ(modes[4], 2);
    EXPECT_EQ(entries.size(), 45u + 149u + 23u + 4u);
    EXPECT_EQ(&entries, &NordPanelLink::panelEntries()); // built once

    const std::vector<int> secondaries { 4,   6,   43,  65,  68,  98,  111, 112, 121, 123, 124, 128,
                                         133, 137, 141, 143, 153, 166, 174, 177, 178, 179, 201 };
    std::vector<int> seen;
    int previous = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_GE(entries[i].panelParameterId, previous); // pair order
        previous = entries[i].panelParameterId;
        EXPECT_EQ(entries[i].controlIndex, entries[i].panelParameterId);
        if (entries[i].mode == 2)
        {
            seen.push_back(entries[i].controlIndex);
            ASSERT_GT(i, 0u);
            EXPECT_EQ(entries[i - 1].controlIndex, entries[i].controlIndex); // right after its own entry
        }
    }
    EXPECT_EQ(seen, secondaries);
    // The step dials give a step down then a step up.
    const NordPanelLink::Entry dial[] = { { 57, 57, 3 }, { 57, 57, 4 } };
    auto it = std::find(entries.begin(), entries.end(), dial[0]);
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(*(it + 1), dial[1]);
}

TEST(NordPanelParameters, NamesAreNordAndThePanelName)
{
    TimbresProcessor engine;
    const std::pair<const char*, const char*> cases[] = {
        { "nordPanel29", "Nord DRAWBAR 16'" },  { "nordPanel33", "Nord DRAWBAR 2 2/3'" },
        { "nordPanel9", "Nord ORGAN A VOLUME" }, { "nordPanel93", "Nord SYNTH C VOLUME" },
        { "nordPanel103", "Nord SYNTH ENCODER 2" }, { "nordPanel3", "Nord MASTER LEVEL" },
        { "nordPanel111", "Nord ARP RATE/TIME" }, { "nordPanel202", "Nord REVERB AMOUNT" },
    };
    for (const auto& [id, name] : cases)
    {
        auto* p = findById(engine, id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(p->getName(100), juce::String::fromUTF8(name)) << id;
    }
    EXPECT_EQ(findById(engine, "nordPanel29")->getName(8), "Nord DRA");
    // Pressed controls and step dials have no host parameter.
    for (auto* id : { "nordPanel57", "nordPanel72", "nordPanel68", "nordPanel4", "nordPanel17" })
        EXPECT_EQ(findById(engine, id), nullptr) << id;
}

TEST(NordPanelParameters, PercentTexts)
{
    TimbresProcessor engine;
    auto* p = engine.getNordPanelParameters().front();
    const std::pair<float, const char*> texts[] = { { 0.5f, "50%" }, { 0.125f, "12%" }, { 1.0f, "100%" },
                                                    { 0.375f, "38%" }, { 0.0f, "0%" } };
    for (const auto& [v, t] : texts)
        EXPECT_EQ(p->getText(v, 100), t) << v;
    EXPECT_EQ(p->getText(std::numeric_limits<float>::quiet_NaN(), 100), "0%");
    const std::pair<const char*, float> values[] = { { "150%", 1.0f }, { "-3", 0.0f }, { "37.5", 0.375f }, { "12%", 0.12f } };
    for (const auto& [t, v] : values)
        EXPECT_FLOAT_EQ(p->getValueForText(t), v) << t;
}

TEST(NordPanelParameters, OnlyMessageThreadChangesReachThePanel)
{
    TimbresProcessor engine;
    auto* drawbar = dynamic_cast<NordPanelParameter*>(findById(engine, "nordPanel31"));
    ASSERT_NE(drawbar, nullptr);

    drawbar->setValue(0.25f); // no editor: stored only
    EXPECT_FLOAT_EQ(drawbar->getValue(), 0.25f);

    std::vector<std::pair<int, float>> changes;
    engine.getNordPanelLink().setChangeCallback([&changes](int id, float v) { changes.emplace_back(id, v); });
    drawbar->setValue(-0.5f);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, 31);
    EXPECT_FLOAT_EQ(changes[0].second, 0.0f);

    std::thread host([drawbar] { drawbar->setValue(2.0f); });
    host.join();
    EXPECT_FLOAT_EQ(drawbar->getValue(), 1.0f);
    EXPECT_EQ(changes.size(), 1u); // the panel was not touched

    engine.getNordPanelLink().setChangeCallback(nullptr); // the editor goes
    drawbar->setValue(0.5f);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_FLOAT_EQ(drawbar->getValue(), 0.5f);

    std::vector<int> commands;
    engine.getNordPanelLink().sendCommand(1068); // no editor yet: nothing happens
    engine.getNordPanelLink().setCommandCallback([&commands](int c) { commands.push_back(c); });
    for (int c : { 0, 1068, 3999, 4000, -1, 29 })
        engine.getNordPanelLink().sendCommand(c);
    EXPECT_EQ(commands, (std::vector<int> { 1068, 3999, 29 }));
}

TEST(NordPanelParameters, SavedStateStaysByteIdentical)
{
    TimbresProcessor untouched;
    juce::MemoryBlock reference;
    untouched.getStateInformation(reference);

    TimbresProcessor a;
    for (auto* p : a.getNordPanelParameters())
        p->setValue(0.7f);
    a.channelParameters(2).vol->setValueNotifyingHost(0.4f);
    juce::MemoryBlock first;
    a.getStateInformation(first);

    TimbresProcessor b;
    b.setStateInformation(first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    b.getStateInformation(second);
    EXPECT_EQ(first, second);
    for (auto* p : b.getNordPanelParameters())
        EXPECT_EQ(p->getValue(), 0.0f); // panel values live in the panel's program, not here

    // The panel parameters alone leave the saved bytes as they were.
    TimbresProcessor c;
    for (auto* p : c.getNordPanelParameters())
        p->setValue(0.3f);
    juce::MemoryBlock third;
    c.getStateInformation(third);
    EXPECT_EQ(third, reference);
}
