// The continuous pad's published values and its "PAD" saved state.
#include "PadTestFolder.h"
#include "pads/PadLibrary.h"

#include <gtest/gtest.h>

namespace
{
// Reads the state through the same binary block a host would store. The result is null when the
// block holds no valid XML, so callers check it before use.
std::unique_ptr<juce::XmlElement> savedXml(PadProcessor& pad)
{
    juce::MemoryBlock block;
    pad.getStateInformation(block);
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
}

// The reverse of savedXml: it wraps any element in the binary form, so hand-written states take
// the same way in as saved ones.
void restore(PadProcessor& pad, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    pad.setStateInformation(block.getData(), (int) block.getSize());
}
} // namespace

TEST(ContinuousPadState, KeysGainAndCutoffAreClamped)
{
    padtest::Sandbox box;
    PadProcessor pad;
    EXPECT_EQ(pad.getName(), "Pad Continuo");
    EXPECT_EQ(PadProcessor::getInternalPluginId(), "internal:v1:pad-continuous");
    EXPECT_DOUBLE_EQ(pad.getTailLengthSeconds(), 1.6);
    // Keys run from 0 to 11, with -1 for off. 12 becomes 11 and -5 becomes -1; the last key then
    // reads 11, the clamped value, since switching off does not overwrite it.
    pad.setKey(12);
    EXPECT_EQ(pad.getKey(), 11);
    pad.setKey(-5);
    EXPECT_EQ(pad.getKey(), -1);
    EXPECT_EQ(pad.getLastKey(), 11);
    pad.setGain(2.0f);
    EXPECT_FLOAT_EQ(pad.getGain(), 1.5f);
    pad.setGain(-1.0f);
    EXPECT_FLOAT_EQ(pad.getGain(), 0.0f);
    pad.setCutoff(1.7f);
    EXPECT_FLOAT_EQ(pad.getCutoff(), 1.0f);
}

TEST(ContinuousPadState, AFreshPadSavesGainAndCutoffOnly)
{
    padtest::Sandbox box;
    PadProcessor pad;
    const auto xml = savedXml(pad);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("PAD"));
    EXPECT_NEAR(xml->getDoubleAttribute("gain"), 0.9, 1e-6);
    EXPECT_NEAR(xml->getDoubleAttribute("cutoff"), 1.0, 1e-6);
    EXPECT_FALSE(xml->hasAttribute("nordPadPath"));
    // Triggers at their defaults are left out, so a fresh pad has no child elements at all.
    EXPECT_EQ(xml->getNumChildElements(), 0);
}

TEST(ContinuousPadState, RoundTripKeepsKeyTriggersAndRemovesDuplicateComputerKeys)
{
    padtest::Sandbox box;
    PadProcessor a;
    a.setGain(1.2f);
    a.setCutoff(0.4f);
    PadKeyTrigger t;
    // The computer key is given in lower case but saved as the text "Q", and restoring turns that
    // text back into a key code. The comparison further down therefore uses the code of "Q", not
    // the character set here.
    t.octave = 5, t.note = 64, t.computerKey = 'q', t.velocityMode = 2, t.fixedVelocity = 90, t.triggerMode = 1, t.panelWord = 7;
    a.setKeyTrigger(4, t);
    // One changed field is enough for a trigger to be saved. Its unset note and computer key are
    // left out of the element rather than written as defaults.
    PadKeyTrigger octaveOnly;
    octaveOnly.octave = -2;
    a.setKeyTrigger(11, octaveOnly);
    const auto xml = savedXml(a);
    ASSERT_NE(xml, nullptr);
    ASSERT_EQ(xml->getNumChildElements(), 2);
    const auto* tom = xml->getChildElement(0);
    EXPECT_EQ(tom->getIntAttribute("tom"), 4);
    EXPECT_EQ(tom->getStringAttribute("entrada"), "note");
    EXPECT_EQ(tom->getStringAttribute("teclaPc"), "Q");
    EXPECT_FALSE(xml->getChildElement(1)->hasAttribute("nota"));
    EXPECT_FALSE(xml->getChildElement(1)->hasAttribute("teclaPc"));

    PadProcessor b;
    restore(b, *xml);
    EXPECT_NEAR(b.getGain(), 1.2f, 1e-6);
    EXPECT_NEAR(b.getCutoff(), 0.4f, 1e-6);
    const auto back = b.getKeyTrigger(4);
    EXPECT_EQ(back.octave, 5);
    EXPECT_EQ(back.note, 64);
    EXPECT_EQ(back.computerKey, juce::KeyPress::createFromDescription("Q").getKeyCode());
    EXPECT_EQ(back.velocityMode, 2);
    EXPECT_EQ(back.fixedVelocity, 90);
    EXPECT_EQ(back.triggerMode, 1);
    EXPECT_EQ(back.panelWord, 0) << "never saved";
    EXPECT_EQ(b.getKeyTrigger(11).octave, -2);
    EXPECT_TRUE(b.getKeyTrigger(0).isDefault());

    // Hand-written state: a computer key on keys 2 and 7 stays on 2; bad
    // "entrada" and "tom" 12 are ignored; values are clamped.
    juce::XmlElement hand("PAD");
    // All four elements get the same out-of-range numbers, so what happens to each depends only on
    // its key, entry type and computer key.
    for (const auto& [key, entry, pc] : { std::tuple { 2, "note", "W" }, std::tuple { 7, "note", "W" },
                                          std::tuple { 5, "cc", "E" }, std::tuple { 12, "note", "R" } })
    {
        auto* e = hand.createNewChildElement("TOM");
        e->setAttribute("tom", key);
        e->setAttribute("entrada", entry);
        e->setAttribute("teclaPc", pc);
        e->setAttribute("oitava", 20);
        e->setAttribute("velFixa", 0);
        e->setAttribute("modoVel", 7);
        e->setAttribute("nota", 300);
    }
    PadProcessor c;
    restore(c, hand);
    EXPECT_EQ(c.getKeyTrigger(2).computerKey, juce::KeyPress::createFromDescription("W").getKeyCode());
    // Elements are read in order and the first owner of a computer key keeps it; the later trigger
    // loses that key.
    EXPECT_EQ(c.getKeyTrigger(7).computerKey, 0);
    // The limits at work: octave 20 becomes 8, fixed velocity 0 becomes 1 and note 300 becomes
    // 127.
    EXPECT_EQ(c.getKeyTrigger(2).octave, 8);
    EXPECT_EQ(c.getKeyTrigger(2).fixedVelocity, 1);
    // An unknown mode is not moved to the nearest valid one: 7 falls back to 0, although 2 is a
    // valid mode.
    EXPECT_EQ(c.getKeyTrigger(2).velocityMode, 0);
    EXPECT_EQ(c.getKeyTrigger(2).note, 127);
    EXPECT_TRUE(c.getKeyTrigger(5).isDefault());
    EXPECT_NEAR(c.getGain(), 0.9f, 1e-6) << "no gain attribute: unchanged";

    // The gain here is a valid value, so only the element's tag can be the reason it is ignored.
    juce::XmlElement other("PADSYNTH");
    other.setAttribute("gain", 0.1);
    restore(c, other);
    EXPECT_NEAR(c.getGain(), 0.9f, 1e-6) << "not a PAD element: nothing changes";
}

TEST(ContinuousPadState, ARestoredPadPathStaysInsideTheLibraryFolders)
{
    padtest::Sandbox box;
    const auto nord = padlibrary::nordFolder();
    const auto inside = nord.getChildFile("Samples/pad.nsmp");
    ASSERT_TRUE(inside.getParentDirectory().createDirectory());
    ASSERT_TRUE(inside.replaceWithText("x"));
    const auto outside = box.dir / "elsewhere/pad.nsmp";
    ASSERT_TRUE(outside.getParentDirectory().createDirectory());
    // This file really exists, so a path leading to it is refused for where it points and not
    // because nothing is there.
    ASSERT_TRUE(outside.replaceWithText("x"));

    // A relative path is taken from the library folder, and an absolute one is accepted if it ends
    // up inside.
    EXPECT_EQ(padlibrary::resolveRestoredPadPath("Samples/pad.nsmp"), inside);
    EXPECT_EQ(padlibrary::resolveRestoredPadPath(inside.getFullPathName()), inside);
    // The refused paths climb out at the start, in the middle, with backslashes, or go straight to
    // an outside file. The fifth begins with the library folder's own path, so comparing the
    // beginning of the text is not enough: the ".." must be resolved first.
    const juce::String refused[] = { "../elsewhere/pad.nsmp", "Samples/../../elsewhere/pad.nsmp", "..\\elsewhere\\pad.nsmp",
                                     outside.getFullPathName(), nord.getFullPathName() + "/../elsewhere/pad.nsmp", "/etc/passwd" };
    for (const auto& path : refused)
        EXPECT_EQ(padlibrary::resolveRestoredPadPath(path), juce::File()) << path;
}

TEST(ContinuousPadState, PadsLibraryFolderSearch)
{
    padtest::Sandbox box;
    EXPECT_EQ(PadProcessor::findPadsLibraryFolder(), juce::File()) << "no library anywhere";

    // pad_A .. pad_F is not enough; a folder-wide pad.nsmp is.
    const auto nested = (box.dir / "data").getChildFile("Libraries/Worship Pack/Pads Quentes");
    ASSERT_TRUE(nested.createDirectory());
    // Six of the seven letters: with G missing, the folder does not count as a pads folder.
    for (const char* l : { "A", "B", "C", "D", "E", "F" })
        ASSERT_TRUE(nested.getChildFile(juce::String("pad_") + l + ".wav").replaceWithText("x"));
    EXPECT_FALSE(padlibrary::isPadsFolder(nested));
    EXPECT_EQ(PadProcessor::findPadsLibraryFolder(), juce::File());
    ASSERT_TRUE(nested.getChildFile("pad.nsmp").replaceWithText("x"));
    EXPECT_TRUE(padlibrary::isPadsFolder(nested));
    EXPECT_EQ(PadProcessor::findPadsLibraryFolder(), nested) << "two levels below the libraries folder";
    // There is no sample file for D alone, so the folder-wide one answers for it; pad_D.wav is
    // passed over in this search.
    EXPECT_EQ(padlibrary::findNordPadFile(nested, 'D'), nested.getChildFile("pad.nsmp"));

    // The data folder's own Libraries/Pads comes first.
    ASSERT_TRUE(box.pads().createDirectory());
    // Both folders now qualify, so the result shows which one is preferred, and that an earlier
    // find is not held on to.
    ASSERT_TRUE(box.pads().getChildFile("pad.nsmp4").replaceWithText("x"));
    EXPECT_EQ(PadProcessor::findPadsLibraryFolder(), box.pads());
}

TEST(ContinuousPadState, TheHomeSearchFollowsTheTestHomeAndNeverTheRealOne)
{
    padtest::Sandbox box;
    const auto music = (box.dir / "home").getChildFile("Music/TavrelDAW Pads");
    ASSERT_TRUE(music.createDirectory());
    ASSERT_TRUE(music.getChildFile("pad.nsmp3").replaceWithText("x"));
    // The music folder is already filled at this point, so the empty result means that it was not
    // searched, not that it had nothing to offer.
    EXPECT_TRUE(padlibrary::userSearchFolders().isEmpty()) << "a test data folder alone: no user folders";
    EXPECT_EQ(PadProcessor::findPadsLibraryFolder(), juce::File());
    // Set only after the first search, so that the same folder is first ignored and then found.
    // The object must stay alive until the last check, as the setting is tied to its scope.
    tavreltest::ScopedEnv home("TAVRELDAW_QA_HOME_DIR", (box.dir / "home").getFullPathName());
    EXPECT_EQ(PadProcessor::findPadsLibraryFolder(), music);
}
