// The synth pad's 16 programs and its "PADSYNTH" saved state: the factory
// table, selection that keeps edits, renaming, and a state that round-trips
// whole, honours the earlier slot names and refuses foreign documents.
#include "PadSynthTestSupport.h"

#include <gtest/gtest.h>

using padsynthtest::realValue;
using padsynthtest::setReal;

namespace
{
juce::MemoryBlock stateOf(PadSynthProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation(b);
    return b;
}

// Wraps the XML in JUCE's binary form first, so a handmade document enters through the same
// setStateInformation call as a saved one.
void restore(PadSynthProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock b;
    juce::AudioProcessor::copyXmlToBinary(xml, b);
    p.setStateInformation(b.getData(), (int) b.getSize());
}

// Slot trees hold normalised 0..1 values, so the property goes through the parameter's own range
// to come back in real units. The id must name an existing parameter, since the result of find is
// dereferenced unchecked.
float treeReal(PadSynthProcessor& p, const juce::ValueTree& tree, const juce::String& id)
{
    return p.getParameterSet().find(id)->convertFrom0to1((float) tree.getProperty(id));
}
} // namespace

TEST(PadSynthPrograms, FactoryTable)
{
    // The rows follow slot order, so the row index is the program number. Group is b / 4 and
    // colour is b % 10; level, reverb, chorus and the two macros repeat every four slots. The
    // delay mix follows no such cycle and has to be read from the table. Layer 3 is on from slot 6
    // upwards.
    const struct
    {
        const char* name;
        int group, colour;
        float masterDb, reverbMix, chorusMix, delayMix, ambience, macroReverb;
        bool layer3;
    } rows[16] = {
        { "Warm Pad", 0, 0, -11, 0.28f, 0.19f, 0.22f, 0.38f, 0.42f, false },
        { "Heaven Pad", 0, 1, -10, 0.393f, 0.26f, 0.113f, 0.51f, 0.55f, false },
        { "Soft Pad", 0, 2, -9, 0.507f, 0.33f, 0.147f, 0.65f, 0.69f, false },
        { "Ambience Heaven", 0, 3, -8, 0.62f, 0.12f, 0.22f, 0.78f, 0.82f, false },
        { "Deep Atmos", 1, 4, -11, 0.28f, 0.19f, 0.08f, 0.38f, 0.42f, false },
        { "Cloud Pad", 1, 5, -10, 0.393f, 0.26f, 0.113f, 0.51f, 0.55f, false },
        { "Dark Pad", 1, 6, -9, 0.507f, 0.33f, 0.22f, 0.65f, 0.69f, true },
        { "Bright Ambience", 1, 7, -8, 0.62f, 0.12f, 0.18f, 0.78f, 0.82f, true },
        { "Ethereal", 2, 8, -11, 0.28f, 0.19f, 0.08f, 0.38f, 0.42f, true },
        { "Ocean Pad", 2, 9, -10, 0.393f, 0.26f, 0.22f, 0.51f, 0.55f, true },
        { "Air Pad", 2, 0, -9, 0.507f, 0.33f, 0.147f, 0.65f, 0.69f, true },
        { "Choir Pad", 2, 1, -8, 0.62f, 0.12f, 0.18f, 0.78f, 0.82f, true },
        { "Drone Pad", 3, 2, -11, 0.28f, 0.19f, 0.22f, 0.38f, 0.42f, true },
        { "Shimmer", 3, 3, -10, 0.393f, 0.26f, 0.113f, 0.51f, 0.55f, true },
        { "Space Pad", 3, 4, -9, 0.507f, 0.33f, 0.147f, 0.65f, 0.69f, true },
        { "Infinity", 3, 5, -8, 0.62f, 0.12f, 0.22f, 0.78f, 0.82f, true },
    };
    PadSynthProcessor p;
    for (int b = 0; b < 16; ++b)
    {
        const auto& r = rows[b];
        EXPECT_EQ(p.getProgramName(b), r.name);
        // One processor walks through all the slots, so a value that a program failed to set would
        // show up as a leftover from the slot before.
        p.setCurrentProgram(b);
        const auto s = p.captureSettings();
        EXPECT_EQ(s.padGroup, r.group) << b;
        EXPECT_EQ(s.padColour, r.colour) << b;
        EXPECT_NEAR(s.padMasterDb, r.masterDb, 1e-4f) << b;
        EXPECT_NEAR(s.padReverbMix, r.reverbMix, 1e-5f) << b;
        EXPECT_NEAR(s.padChorusMix, r.chorusMix, 1e-5f) << b;
        EXPECT_NEAR(s.padDelayMix, r.delayMix, 1e-5f) << b;
        EXPECT_NEAR(s.padMacroAmbience, r.ambience, 1e-5f) << b;
        EXPECT_NEAR(s.padMacroReverb, r.macroReverb, 1e-5f) << b;
        EXPECT_TRUE(s.layers[0].enabled && s.layers[1].enabled) << b;
        EXPECT_EQ(s.layers[2].enabled, r.layer3) << b;
        EXPECT_FALSE(s.layers[3].enabled) << b;
        // The layer rule at one layer (layer 2, E = 1): h = (b mod 4) / 3.
        const float h = (float) (b % 4) / 3.0f;
        // Worked for b = 6: h = 2/3, so cutoff is 2100 + 2800 = 4900, attack 1.183, release 6.8
        // and pan 0.24. The tolerances leave room for values rounded to 0.1, 0.001 or 0.01, where
        // half a step is 0.05, 0.0005 or 0.005.
        EXPECT_NEAR(s.layers[1].cutoff, 1200 + 900 + 4200 * h, 0.06f) << b;
        EXPECT_NEAR(s.layers[1].attack, 0.35f + 0.3f + 0.8f * h, 6e-4f) << b;
        EXPECT_NEAR(s.layers[1].release, 2.8f + 1 + 4.5f * h, 6e-4f) << b;
        // LFO rate and depth do not use h: they cycle over five and four slots, offset by the
        // layer index. For b = 6 the rate is 0.05 + 0.035 x 2 = 0.12 and the depth 0.07 + 0.05 x 3
        // = 0.22.
        EXPECT_NEAR(s.layers[1].lfoRate, 0.05f + 0.035f * ((b + 1) % 5), 6e-4f) << b;
        EXPECT_NEAR(s.layers[1].lfoDepth, 0.07f + 0.05f * ((b + 1) % 4), 6e-3f) << b;
        EXPECT_NEAR(s.layers[1].pan, 0.12f + 0.18f * h, 6e-3f) << b;
        // Layer 1 sits as far left as layer 2 sits right.
        EXPECT_NEAR(s.layers[0].pan, -(0.12f + 0.18f * h), 6e-3f) << b;
        // Everything else keeps its default.
        EXPECT_NEAR(s.padDelayTime, 0.42f, 1e-4f) << b;
        // The h term is the same for both layers and cancels out, leaving the fixed 900 step
        // between neighbours. The tolerance is wider because both operands may be rounded.
        EXPECT_NEAR(s.layers[0].cutoff - s.layers[1].cutoff, -900.0f, 0.2f) << b;
        EXPECT_EQ(s.layers[0].osc1Wave, 2) << b;
    }
}

TEST(PadSynthPrograms, FreshProcessorPlaysProgramThree)
{
    PadSynthProcessor p;
    EXPECT_EQ(p.getCurrentProgram(), 3);
    EXPECT_EQ(p.getProgramName(3), "Ambience Heaven");
    // -8 dB is slot 3's table value, which shows that construction applies the program and does
    // not merely select its number.
    EXPECT_NEAR(p.masterDb->get(), -8.0f, 1e-4f);
    EXPECT_FALSE(p.isEngineEnabled());
    EXPECT_EQ(p.getProgramName(-1), "");
    EXPECT_EQ(p.getProgramName(16), "");
}

TEST(PadSynthPrograms, LeavingASlotKeepsItsEdits)
{
    PadSynthProcessor p;
    // A fresh processor is on slot 3, so this edit belongs to that slot, and no explicit store
    // follows it.
    setReal(p, "padXYX", 0.9f);
    p.setCurrentProgram(5);
    // Slot 5 still has its own 0.5: the edit went into the slot being left and did not leak into
    // the one being entered.
    EXPECT_NEAR(realValue(p, "padXYX"), 0.5f, 1e-6f);
    EXPECT_NEAR(p.masterDb->get(), -10.0f, 1e-4f);
    p.setCurrentProgram(3);
    EXPECT_NEAR(realValue(p, "padXYX"), 0.9f, 1e-6f);
    EXPECT_EQ(p.getCurrentProgram(), 3);
    // A number past the end is clamped to the last slot, not ignored.
    p.setCurrentProgram(99);
    EXPECT_EQ(p.getCurrentProgram(), 15);
}

TEST(PadSynthPrograms, RenamingTrimsCutsAndFallsBackToPadN)
{
    PadSynthProcessor p;
    // A name that is empty after trimming becomes "Pad " plus the slot number counted from 1, so
    // index 2 gives "Pad 3".
    p.changeProgramName(2, "   ");
    EXPECT_EQ(p.getProgramName(2), "Pad 3");
    // The 50 letters are cut to 40, which is eight repeats. Trimming has to come before the cut,
    // or the two leading spaces would use up part of the 40.
    p.changeProgramName(4, "  " + juce::String::repeatedString("abcde", 10) + " ");
    EXPECT_EQ(p.getProgramName(4), juce::String::repeatedString("abcde", 8));
    p.changeProgramName(16, "nope");
    EXPECT_EQ(p.getProgramName(16), "");
}

TEST(PadSynthPrograms, CopyPasteAndStore)
{
    PadSynthProcessor p;
    auto& bank = p.getProgramBank();
    EXPECT_FALSE(bank.hasClipboard());
    // With nothing copied yet, paste reports false.
    EXPECT_FALSE(bank.pastePreset());
    setReal(p, "padXYY", 0.1f);
    bank.copyPreset();
    p.setCurrentProgram(7);
    bank.pastePreset();
    EXPECT_NEAR(realValue(p, "padXYY"), 0.1f, 1e-6f);
    // Paste writes the slot's tree as well as the live parameters; no store or program change has
    // happened at this point.
    EXPECT_NEAR(treeReal(p, bank.tree(7), "padXYY"), 0.1f, 1e-6f);
    setReal(p, "padXYY", 0.3f);
    bank.storePreset();
    EXPECT_NEAR(treeReal(p, bank.tree(7), "padXYY"), 0.3f, 1e-6f);
}

TEST(PadSynthPrograms, StateRoundTripsWhole)
{
    PadSynthProcessor a;
    // This edit reaches slot 3's tree when program 9 is selected, while the later master level
    // edit is still live in slot 9 when the state is taken. The two cover stored and unstored
    // edits.
    setReal(a, "padL3Cutoff", 777.0f);
    a.setCurrentProgram(9);
    setReal(a, "padMasterDb", -3.3f);
    setReal(a, "padMidiChannel", 4.0f);
    a.changeProgramName(12, "Culto da noite");
    a.getProgramBank().setFavourite(6, true);
    a.setEngineEnabled(true);
    const auto saved = stateOf(a);

    const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PADSYNTH");
    EXPECT_EQ(xml->getAttributeName(0), "version");
    EXPECT_EQ(xml->getAttributeName(1), "currentProgram");
    EXPECT_EQ(xml->getAttributeName(2), "midiChannel");
    EXPECT_EQ(xml->getIntAttribute("version"), 1);
    EXPECT_EQ(xml->getIntAttribute("midiChannel"), 4);
    ASSERT_NE(xml->getChildByName("PARAMETERS"), nullptr);
    EXPECT_EQ(xml->getChildByName("PARAMETERS")->getNumChildElements(), 161);
    ASSERT_NE(xml->getChildByName("PROGRAMS"), nullptr);
    EXPECT_EQ(xml->getChildByName("PROGRAMS")->getNumChildElements(), 16);
    EXPECT_FALSE(xml->toString().contains("padEngineEnabled"));

    PadSynthProcessor b;
    b.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_FALSE(b.isEngineEnabled()) << "the engine switch is not part of the state";
    EXPECT_EQ(b.getCurrentProgram(), 9);
    const auto& pa = a.getParameters();
    const auto& pb = b.getParameters();
    for (int i = 0; i < pa.size(); ++i)
    {
        // Skipped because the switch is on in a and off in b. The other values are compared
        // exactly, so saving must not round them.
        if (dynamic_cast<juce::RangedAudioParameter*>(pa[i])->getParameterID() != "padEngineEnabled")
        {
            EXPECT_EQ(pa[i]->getValue(), pb[i]->getValue()) << i;
        }
    }
    for (int s = 0; s < 16; ++s)
    {
        EXPECT_EQ(a.getProgramName(s), b.getProgramName(s));
        EXPECT_EQ(a.getProgramBank().isFavourite(s), b.getProgramBank().isFavourite(s));
        EXPECT_TRUE(a.getProgramBank().tree(s).isEquivalentTo(b.getProgramBank().tree(s))) << s;
    }
    EXPECT_NEAR(treeReal(b, b.getProgramBank().tree(3), "padL3Cutoff"), 777.0f, 0.05f);
    // Restoring an engine that is on leaves it on.
    PadSynthProcessor c;
    c.setEngineEnabled(true);
    c.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_TRUE(c.isEngineEnabled());
}

TEST(PadSynthPrograms, EarlierSlotNamesGiveWayToTheFactoryNames)
{
    juce::XmlElement xml("PADSYNTH");
    xml.setAttribute("currentProgram", 22);
    auto* list = xml.createNewChildElement("PROGRAMS");
    const struct
    {
        int index;
        const char* name;
    } entries[] = { { 0, "Ambience Heaven" }, { 3, "Ambience Heaven" }, { 1, "Worship Warm" },
                    { 2, "Minha Oracao" },    { 16, "Fora" },           { -1, "Sem indice" } };
    for (const auto& e : entries)
    {
        auto* prog = list->createNewChildElement("PROGRAM");
        // A negative index stands for an entry with no index attribute. Such an entry must be
        // dropped: read as slot 0, it would overwrite that name.
        if (e.index >= 0)
            prog->setAttribute("index", e.index);
        prog->setAttribute("name", e.name);
    }
    list->createNewChildElement("PROGRAM")->setAttribute("index", 5); // no name: "Pad 6"
    // Only PROGRAM elements count. Read as a nameless program, this one would turn slot 6 into
    // "Pad 7".
    list->createNewChildElement("OTHER")->setAttribute("index", 6);

    PadSynthProcessor p;
    // Renamed first so that keeping the present name can be told apart from resetting to the
    // factory name "Heaven Pad".
    p.changeProgramName(1, "Louvor");
    restore(p, xml);
    EXPECT_EQ(p.getProgramName(0), "Warm Pad") << "slot 0's earlier name is not kept";
    EXPECT_EQ(p.getProgramName(3), "Ambience Heaven") << "slot 3's own factory name stays";
    EXPECT_EQ(p.getProgramName(1), "Louvor") << "an earlier name keeps the present name";
    EXPECT_EQ(p.getProgramName(2), "Minha Oracao");
    EXPECT_EQ(p.getProgramName(5), "Pad 6");
    EXPECT_EQ(p.getProgramName(6), "Dark Pad");
    EXPECT_EQ(p.getProgramName(15), "Infinity");
    EXPECT_EQ(p.getCurrentProgram(), 15) << "clamped";
}

TEST(PadSynthPrograms, ForeignOrPartialStatesChangeOnlyWhatTheyHold)
{
    PadSynthProcessor p;
    setReal(p, "padXYX", 0.25f);
    const auto before = p.createParamsTree();
    const char junk[] = "not a state at all";
    p.setStateInformation(junk, (int) sizeof(junk));
    // Readable XML with the wrong root tag is refused just like the unreadable bytes above.
    restore(p, juce::XmlElement("PAD"));
    EXPECT_TRUE(before.isEquivalentTo(p.createParamsTree()));
    EXPECT_EQ(p.getCurrentProgram(), 3);

    // A bare "PADSYNTH": no programs, parameters or channel; the current program is 0.
    restore(p, juce::XmlElement("PADSYNTH"));
    // The slot number moves to 0 while the live parameters stay as they were, so restoring the
    // number does not load that slot's sound.
    EXPECT_TRUE(before.isEquivalentTo(p.createParamsTree()));
    EXPECT_EQ(p.getProgramName(0), "Warm Pad");
    EXPECT_EQ(p.getCurrentProgram(), 0);
}

TEST(PadSynthPrograms, ParamsXmlReadsAnyDecimalFormAndTheLastDuplicate)
{
    juce::XmlElement e("STATE");
    auto add = [&](const char* id, const char* v) {
        auto* p = e.createNewChildElement("P");
        p->setAttribute("id", id);
        if (v != nullptr)
            p->setAttribute("v", v);
    };
    add("padXYX", "0.5");
    add("padXYX", "2.5e-1");
    // An entry without a value still creates its property, which reads as 0.
    add("padXYY", nullptr);
    e.createNewChildElement("Q")->setAttribute("id", "padGateDepth");
    const auto tree = PadSynthProgramBank::readParamsXml(e);
    EXPECT_EQ(tree.getType().toString(), "PARAMS");
    // Two properties remain from four elements: the repeated id collapses into one, with the later
    // 2.5e-1 winning over 0.5, and the Q element is skipped.
    EXPECT_EQ(tree.getNumProperties(), 2);
    EXPECT_DOUBLE_EQ((double) tree.getProperty("padXYX"), 0.25);
    EXPECT_DOUBLE_EQ((double) tree.getProperty("padXYY"), 0.0);
}
