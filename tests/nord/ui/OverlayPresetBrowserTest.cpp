// The section preset browser on a real engine: presets listed from loose files
// and from backups and bundles the tests write, stepping and picking, each step
// heard at the engine's output, and Shift+EXIT putting the opening program back.
#include "OverlayRig.h"
#include "engine/TimbresProcessor.h"
#include "engine/session/NordProgramPlacement.h"
#include "engine/session/NordSectionPresetMerge.h"
#include "nord/engine/BundleTestWriter.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/formats/NordNameHash.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "support/KeyRender.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
using overlayrig::EditorOverlay;
using tavreldaw::nord::Stage4Program;
constexpr int kPresetBlock = overlayrig::blockSize;

// An organ preset file: organ A (or only organ B) on in panel A at `level`,
// whole keyboard, with the given drawbars out (8 each).
std::vector<std::uint8_t> organPreset(int level, std::initializer_list<int> drawbars, int bank = 0, int position = 0,
                                      bool onlyLayerB = false)
{
    auto f = nordtest::ProgramFile::withBlocks({ 17, 2, 22, 1, 2, 22, 1, 52 }, "ns4o");
    f.wordA = (std::uint16_t) bank;
    f.wordB = (std::uint16_t) position;
    const int settings = onlyLayerB ? 4 : 1, bars = onlyLayerB ? 5 : 2;
    f.set(0, onlyLayerB ? 1 : 2, 1, 1).set(0, onlyLayerB ? 37 : 6, 7, (std::uint64_t) level);
    f.set(settings, 0, 4, 5);
    for (int d : drawbars)
        f.set(bars, 19 * d, 4, 8);
    return f.bytes();
}

std::vector<std::uint8_t> pianoPreset(int bank, int position)
{
    auto f = nordtest::ProgramFile::withBlocks({ 9, 9, 9, 52, 52 }, "ns4n");
    f.wordA = (std::uint16_t) bank;
    f.wordB = (std::uint16_t) position;
    return f.bytes();
}

struct BrowserRig : overlayrig::OverlayRig
{
    explicit BrowserRig(bool withLayerB = false) : OverlayRig(overlayrig::organProgram(withLayerB, "Base Organ")) {}

    double loudness() { return tavreltest::rms(tavreltest::playOneKey(*engine, 24, kPresetBlock), 1024); }
    std::vector<juce::String> names() const
    {
        std::vector<juce::String> out;
        for (const auto& e : overlay->presetBrowserList)
            out.push_back(e.name);
        return out;
    }
};

void expectSameOrgan(const tavreldaw::nord::Stage4OrganSection& a, const tavreldaw::nord::Stage4OrganSection& b)
{
    EXPECT_EQ(a.sectionOnPanelA, b.sectionOnPanelA);
    EXPECT_EQ(a.sectionOnPanelB, b.sectionOnPanelB);
    for (size_t j = 0; j < 2; ++j)
    {
        EXPECT_EQ(a.layers[j].onPanelA, b.layers[j].onPanelA) << j;
        EXPECT_EQ(a.layers[j].onPanelB, b.layers[j].onPanelB) << j;
        EXPECT_EQ(a.layers[j].level, b.layers[j].level) << j;
        EXPECT_EQ(a.layers[j].kbZone, b.layers[j].kbZone) << j;
        EXPECT_EQ(a.layers[j].model, b.layers[j].model) << j;
        EXPECT_EQ(a.layers[j].drawbars, b.layers[j].drawbars) << j;
    }
}

// The drawn panel as a picture, kept beside the test binary in "screenshots".
juce::Image savePanelPicture(juce::Component& c, const juce::String& name)
{
    const auto image = c.createComponentSnapshot(c.getLocalBounds());
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile("screenshots");
    folder.createDirectory();
    juce::FileOutputStream out(folder.getChildFile(name + ".png"));
    out.setPosition(0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream(image, out);
    return image;
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); y += 2)
        for (int x = 0; x < a.getWidth(); x += 2)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Loose files first (by bank, position, name), then archive entries grouped
// by archive name; entries of other sections are left out.
TEST(OverlayPresetBrowser, ListsLooseFilesThenArchivesByName)
{
    BrowserRig rig;
    nordtest::writeFileBytes(rig.nord().getChildFile("Zeta.ns4o"), organPreset(90, { 0 }));
    nordtest::writeFileBytes(rig.nord().getChildFile("Organ/Alpha.ns4o"), organPreset(90, { 0 }, 2, 5));
    nordtest::writeFileBytes(rig.nord().getChildFile("Grand.ns4n"), pianoPreset(0, 0));
    ASSERT_TRUE(nordtest::writeBundle(rig.nord().getChildFile("B Set.ns4b"),
                                      { { "Organ/Deep.ns4o", organPreset(90, { 0 }, 1, 0) },
                                        { "Organ/Bright.ns4o", organPreset(90, { 0 }, 0, 3) },
                                        { "Piano/Soft.ns4n", pianoPreset(0, 0) } }));
    ASSERT_TRUE(nordtest::writeBundle(rig.nord().getChildFile("A Set.ns4pbundle"),
                                      { { "Organ/Warm.ns4o", organPreset(90, { 0 }, 7, 7) } }));

    rig.overlay->setBounds(0, 0, 1400, 820);
    const auto closedPicture = savePanelPicture(rig.overlay->getCanvas(), "preset-browser-closed");
    rig.overlay->openPresetBrowser(0, true); // the organ has no layer mode
    EXPECT_EQ(rig.overlay->presetBrowserSection, 0);
    EXPECT_FALSE(rig.overlay->presetBrowserLayerMode);
    const std::vector<juce::String> expected { "Zeta", "Alpha", "Warm", "Bright", "Deep" };
    EXPECT_EQ(rig.names(), expected);
    ASSERT_EQ(rig.overlay->presetBrowserList.size(), 5u);
    EXPECT_TRUE(rig.overlay->presetBrowserList[0].entryPath.isEmpty());
    EXPECT_EQ(rig.overlay->presetBrowserList[3].entryPath, "Organ/Bright.ns4o");

    auto& canvas = rig.overlay->getCanvas();
    EXPECT_EQ(canvas.presetMenu, 0);
    EXPECT_EQ(canvas.presetName, "Zeta");
    EXPECT_EQ(canvas.presetDetail, "Bank 1:1  -  1/5  -  pasta Nord");
    EXPECT_TRUE(canvas.presetModified);
    EXPECT_FALSE(samePixels(savePanelPicture(canvas, "preset-browser-organ"), closedPicture));
    rig.overlay->stepPresetBrowser(3);
    EXPECT_EQ(canvas.presetName, "Bright");
    EXPECT_EQ(canvas.presetDetail, "Bank 1:4  -  4/5  -  B Set");
    EXPECT_FALSE(canvas.presetModified); // merged

    // The same control again closes the browser, keeping the sound.
    rig.overlay->openPresetBrowser(0, false);
    EXPECT_FALSE(rig.overlay->isPresetBrowserOpen());
    EXPECT_EQ(canvas.presetMenu, -1);
    EXPECT_TRUE(rig.overlay->presetBrowserList.empty());
}

// No presets anywhere: the hint shows and stepping changes nothing.
TEST(OverlayPresetBrowser, NoPresetsShowsTheHintAndStepsNothing)
{
    BrowserRig rig;
    const auto before = rig.program();
    rig.overlay->openPresetBrowser(2, false);
    auto& canvas = rig.overlay->getCanvas();
    EXPECT_EQ(canvas.presetMenu, 2);
    EXPECT_EQ(canvas.presetDetail, "Coloque presets ou backups (.ns4b) na pasta Nord");
    rig.overlay->stepPresetBrowser(1);
    rig.overlay->pickPresetBrowserSlot(0);
    EXPECT_FALSE(rig.overlay->presetBrowserApplied);
    EXPECT_EQ(rig.overlay->presetBrowserIndex, 0);
    EXPECT_EQ(rig.program().synth.sectionOnPanelA, before.synth.sectionOnPanelA);
    EXPECT_EQ(canvas.presetDetail, "Coloque presets ou backups (.ns4b) na pasta Nord");
}

// A piano preset's header bank 2, position 5 reads "Bank 3:6"; opening starts
// at the preset that last filled the selected piano layer.
TEST(OverlayPresetBrowser, PianoStartsAtThePresetThatFilledTheLayer)
{
    BrowserRig rig;
    nordtest::writeFileBytes(rig.nord().getChildFile("Early.ns4n"), pianoPreset(0, 1));
    nordtest::writeFileBytes(rig.nord().getChildFile("Stage Grand.ns4n"), pianoPreset(2, 5));
    rig.overlay->pianoLayer = 1;
    rig.program().pianoSectionWord[1] = tavreldaw::nord::hashNordLibraryName("Stage Grand");

    rig.overlay->openPresetBrowser(1, true);
    EXPECT_TRUE(rig.overlay->presetBrowserLayerMode);
    EXPECT_EQ(rig.overlay->presetBrowserIndex, 1);
    auto& canvas = rig.overlay->getCanvas();
    EXPECT_EQ(canvas.presetName, "Stage Grand");
    EXPECT_TRUE(canvas.presetSingleLayer);
    EXPECT_TRUE(canvas.presetDetail.startsWith("Bank 3:6  -  2/2")) << canvas.presetDetail;
}

// Steps wrap both ways, PAGE steps by 8, the program buttons pick a slot of
// the current page; every step merges (each preset's level marks it).
TEST(OverlayPresetBrowser, StepsWrapPagesAndPicks)
{
    BrowserRig rig;
    for (int i = 0; i < 10; ++i)
        nordtest::writeFileBytes(rig.nord().getChildFile("P" + juce::String(i + 1).paddedLeft('0', 2) + ".ns4o"),
                                 organPreset(20 + i, { 0 }));
    rig.overlay->openPresetBrowser(0, false);
    ASSERT_EQ(rig.overlay->presetBrowserList.size(), 10u);

    struct Move
    {
        bool pick;
        int amount;
        int index;
    };
    const Move moves[] = {
        { false, -1, 9 }, { false, 1, 0 },  { false, 8, 8 }, { false, 8, 6 },
        { true, 3, 3 },   { false, -4, 9 }, { true, 1, 9 },  { true, 5, 9 }, // slot 13 of 10: nothing
        { false, -8, 1 },
    };
    for (const auto& m : moves)
    {
        if (m.pick)
            rig.overlay->pickPresetBrowserSlot(m.amount);
        else
            rig.overlay->stepPresetBrowser(m.amount);
        EXPECT_EQ(rig.overlay->presetBrowserIndex, m.index) << (m.pick ? "pick " : "step ") << m.amount;
        EXPECT_EQ(rig.program().organ.layers[0].level, 20 + m.index);
    }
}

// Each step is heard: a preset with every drawbar in silences the organ, one
// with three drawbars out plays louder than the opening program. EXIT keeps
// the last preset; Shift+EXIT brings back the opening program and its sound.
TEST(OverlayPresetBrowser, StepsAreHeardAndShiftExitRestores)
{
    BrowserRig rig;
    nordtest::writeFileBytes(rig.nord().getChildFile("A Silent.ns4o"), organPreset(100, {}));
    nordtest::writeFileBytes(rig.nord().getChildFile("B Full.ns4o"), organPreset(100, { 0, 2, 3 }));
    const auto opening = rig.program();
    const double base = rig.loudness();
    ASSERT_GT(base, 1e-4);

    rig.overlay->openPresetBrowser(0, false);
    rig.overlay->pickPresetBrowserSlot(0);
    EXPECT_LT(rig.loudness(), 0.01 * base);
    rig.overlay->stepPresetBrowser(1);
    EXPECT_GT(rig.loudness(), 1.3 * base);
    rig.overlay->closePresetBrowser(true);
    EXPECT_EQ(rig.program().organ.layers[0].drawbars[3], 8);
    EXPECT_GT(rig.loudness(), 1.3 * base);

    rig.overlay->openPresetBrowser(0, false);
    rig.overlay->stepPresetBrowser(-1); // wraps to "B Full", already sounding
    rig.overlay->stepPresetBrowser(-1); // "A Silent"
    EXPECT_LT(rig.loudness(), 0.01 * base);
    rig.overlay->closePresetBrowser(false);
    EXPECT_FALSE(rig.overlay->isPresetBrowserOpen());
    // Back to the program of that opening: "B Full" as kept above.
    EXPECT_EQ(rig.program().organ.layers[0].drawbars[3], 8);
    EXPECT_GT(rig.loudness(), 1.3 * base);

    // From the first opening's program once more, then Shift+EXIT.
    ASSERT_TRUE(tavreldaw::nord::mergeSectionPreset(*rig.engine, 0, 0, opening, -1, 0, true));
    const auto before = rig.program();
    rig.overlay->openPresetBrowser(0, false);
    rig.overlay->stepPresetBrowser(1);
    rig.overlay->closePresetBrowser(false);
    expectSameOrgan(rig.program().organ, before.organ);
    expectSameOrgan(rig.program().organ, opening.organ);
    EXPECT_NEAR(rig.loudness(), base, 0.05 * base);
}

// Shift+EXIT after the channel received another program leaves that program.
TEST(OverlayPresetBrowser, ShiftExitAfterAnotherProgramKeepsIt)
{
    BrowserRig rig;
    nordtest::writeFileBytes(rig.nord().getChildFile("Silent.ns4o"), organPreset(100, {}));
    rig.overlay->openPresetBrowser(0, false);
    rig.overlay->stepPresetBrowser(0);
    ASSERT_TRUE(rig.overlay->presetBrowserApplied);
    rig.program().name = "Another Program";
    rig.overlay->closePresetBrowser(false);
    EXPECT_EQ(rig.program().organ.layers[0].drawbars[0], 0);
    EXPECT_FALSE(rig.overlay->isPresetBrowserOpen());
}

// A preset that switches a layer off frees that layer's channel from the
// session; the host channel is reloaded instead.
TEST(OverlayPresetBrowser, MergeFreesTheChannelOfALayerSwitchedOff)
{
    BrowserRig rig(true);
    auto& record = rig.engine->stageSession().record();
    const int host = record.carrierChannel;
    const int organB = record.sectionChannel[1];
    ASSERT_EQ(record.sectionChannel[0], host);
    ASSERT_GE(organB, 0);
    ASSERT_NE(organB, host);

    juce::String error;
    const auto bytesA = organPreset(100, { 0 });
    const auto onlyA = tavreldaw::nord::parseStage4Container(bytesA.data(), bytesA.size(), "Only A", &error);
    ASSERT_TRUE(onlyA.ok) << error;
    rig.engine->getChannelRouting().setKeyRange(organB, 36, 59); // as a split zone leaves it
    ASSERT_TRUE(tavreldaw::nord::mergeSectionPreset(*rig.engine, 0, 0, onlyA, -1, 0, false));
    EXPECT_EQ(rig.engine->getChannelRouting().routing(organB).noteLow.load(), 0);
    EXPECT_EQ(rig.engine->getChannelRouting().routing(organB).noteHigh.load(), 127);
    EXPECT_EQ(record.sectionChannel[1], -1);
    EXPECT_EQ(record.channelMask & (1u << organB), 0u);
    EXPECT_EQ(record.sectionChannel[0], host);

    // Organ A (on the host) switched off: the host keeps its binding.
    const auto bytesB = organPreset(100, { 0 }, 0, 0, true);
    const auto onlyB = tavreldaw::nord::parseStage4Container(bytesB.data(), bytesB.size(), "Only B", &error);
    ASSERT_TRUE(onlyB.ok) << error;
    ASSERT_EQ(onlyB.organ.layers[0].onPanelA, 0);
    ASSERT_TRUE(tavreldaw::nord::mergeSectionPreset(*rig.engine, 0, 0, onlyB, -1, 0, false));
    EXPECT_EQ(record.sectionChannel[0], host);
    EXPECT_EQ(record.program.organ.layers[0].onPanelA, 0);
    EXPECT_EQ(record.program.organ.layers[1].onPanelA, 1);
}

// A preset that cannot be read is shown but not merged; opening another
// section closes the organ browser and keeps what it merged.
TEST(OverlayPresetBrowser, UnreadablePresetIsShownButNotMerged)
{
    BrowserRig rig;
    nordtest::writeFileBytes(rig.nord().getChildFile("A Silent.ns4o"), organPreset(100, {}));
    const std::vector<std::uint8_t> garbage { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'e', 's', 'e', 't' };
    nordtest::writeFileBytes(rig.nord().getChildFile("B Broken.ns4o"), garbage);
    rig.overlay->openPresetBrowser(0, false);
    auto& canvas = rig.overlay->getCanvas();
    rig.overlay->stepPresetBrowser(1);
    EXPECT_EQ(canvas.presetName, "B Broken");
    EXPECT_FALSE(rig.overlay->presetBrowserApplied);
    EXPECT_TRUE(canvas.presetModified);
    EXPECT_EQ(rig.program().organ.layers[0].drawbars[0], 8);
    rig.overlay->stepPresetBrowser(1);
    EXPECT_EQ(rig.program().organ.layers[0].drawbars[0], 0);
    rig.overlay->stepPresetBrowser(1);
    EXPECT_EQ(canvas.presetName, "B Broken");
    EXPECT_FALSE(canvas.presetModified); // stays as it was: merged before
    EXPECT_EQ(rig.program().organ.layers[0].drawbars[0], 0);

    rig.overlay->openPresetBrowser(1, false);
    EXPECT_EQ(rig.overlay->presetBrowserSection, 1);
    EXPECT_FALSE(rig.overlay->presetBrowserApplied);
    EXPECT_EQ(rig.program().organ.layers[0].drawbars[0], 0);
}

// In layer mode a piano preset replaces only the overlay's selected piano
// layer, which alone remembers the preset's name.
TEST(OverlayPresetBrowser, LayerModeReplacesTheSelectedPianoLayer)
{
    BrowserRig rig;
    auto bytes = pianoPreset(0, 0);
    {
        auto f = nordtest::ProgramFile::withBlocks({ 9, 9, 9, 52, 52 }, "ns4n");
        f.set(1, 20, 32, 0x1234u); // the first layer's piano number
        bytes = f.bytes();
    }
    nordtest::writeFileBytes(rig.nord().getChildFile("Felt.ns4n"), bytes);
    const auto layerA = rig.program().piano.layers[0].pianoId;
    rig.overlay->pianoLayer = 1;
    rig.overlay->openPresetBrowser(1, true);
    rig.overlay->stepPresetBrowser(0);
    ASSERT_TRUE(rig.overlay->presetBrowserApplied);
    EXPECT_EQ(rig.program().piano.layers[1].pianoId, 0x1234u);
    EXPECT_EQ(rig.program().piano.layers[0].pianoId, layerA);
    EXPECT_EQ(rig.program().piano.layers[1].onPanelA, 1);
    EXPECT_EQ(rig.program().piano.sectionOnPanelA, 1);
    EXPECT_EQ(rig.program().pianoSectionWord[1], tavreldaw::nord::hashNordLibraryName("Felt"));
    EXPECT_EQ(rig.program().pianoSectionWord[0], 0u);
}
} // namespace
