// The overlay's top bar, the drawn panel's callbacks and learning from the
// panel, on a real engine: notes cut by the bar are checked at the engine's
// output, panel edits on the session they write, and learning against a learn
// host among the overlay's parents.
#include "OverlayRig.h"
#include "engine/TimbresProcessor.h"
#include "engine/session/NordProgramPlacement.h"
#include "midi/MidiLearnHostInterface.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelDisplayNames.h"
#include "nord/panel/PanelParameterPairs.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "support/MessagePump.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace topbartest
{
using overlayrig::EditorOverlay;
constexpr int kBlock = overlayrig::blockSize;

// A learn host as the main window is one: it records what the overlay offers.
struct RecordingLearnHost : juce::Component, TavrelDAWMidiLearnTarget::Host
{
    bool active = false;
    bool accept = true;
    int serial = 0;
    juce::String text;
    std::vector<std::tuple<int, int, juce::String>> actions;
    std::vector<std::tuple<juce::AudioProcessor*, int, juce::String>> parameters;

    bool isLearnActive() override { return active; }
    void setLearnActive(bool on) override { active = on; }
    bool learnParameter(juce::AudioProcessor* p, int index, const juce::String& name) override
    {
        parameters.emplace_back(p, index, name);
        return accept;
    }
    bool learnAction(int kind, int argument, const juce::String& name) override
    {
        actions.emplace_back(kind, argument, name);
        return accept;
    }
    int getLearnResultSerial() override { return serial; }
    juce::String getLearnResultText() override { return text; }
};

struct BarRig : overlayrig::OverlayRig
{
    int loaded = 0;

    BarRig() : OverlayRig(overlayrig::organProgram(false, "Barra"))
    {
        overlay->setSize(1400, 800);
        overlay->onProgramLoaded = [this] { ++loaded; };
    }

    // The left output of `blocks` blocks; the key goes down in the first block
    // when asked and is never released here.
    std::vector<float> render(int blocks, bool keyDown)
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        std::vector<float> left;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (keyDown && b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
            buffer.clear();
            engine->processBlock(buffer, midi);
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
        }
        return left;
    }
};

double tailRms(const std::vector<float>& v, size_t frames)
{
    const std::vector<float> tail(v.end() - (std::ptrdiff_t) frames, v.end());
    return tavreltest::rms(tail, 0);
}

// The buttons of the bar that end a held key without its note-off.
struct CutCase
{
    const char* name;
    juce::Button& (*button)(EditorOverlay&);
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverlayTopBarCut : public ::testing::TestWithParam<CutCase>
{};
} // namespace topbartest

using namespace topbartest;

// "Soltar notas" and "PANIC" each end a key that is still held: the organ
// sounds, the button is clicked, and the output falls silent while no note-off
// ever came.
TEST_P(OverlayTopBarCut, AHeldKeyFallsSilentAtTheOutput)
{
    BarRig rig;
    const auto before = rig.render(24, true);
    const double playing = tailRms(before, 2048);
    ASSERT_GT(playing, 1.0e-3) << "the organ must sound before the bar cuts it";
    GetParam().button(*rig.overlay).triggerClick();
    tavreltest::pumpFor(20);
    const auto after = rig.render(200, false);
    EXPECT_LT(tailRms(after, 4096), playing * 0.01) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, OverlayTopBarCut,
    ::testing::Values(CutCase { "release", [](EditorOverlay& o) -> juce::Button& { return o.releaseButton; } },
                      CutCase { "panic", [](EditorOverlay& o) -> juce::Button& { return o.panicButton; } }),
    [](const auto& info) { return std::string(info.param.name); });

// "Scene I" twice comes back to the first panel, each press telling the owner once.
TEST(OverlayTopBar, SceneTwiceReturnsToTheFirstPanel)
{
    BarRig rig;
    auto& program = rig.engine->stageSession().record().program;
    ASSERT_EQ(program.activePanel, 0);
    rig.overlay->sceneButton.triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_EQ(program.activePanel, 1);
    EXPECT_EQ(rig.loaded, 1);
    EXPECT_EQ(rig.overlay->sceneButton.getButtonText(), "Scene II");
    rig.overlay->sceneButton.triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_EQ(program.activePanel, 0);
    EXPECT_EQ(rig.loaded, 2);
    EXPECT_EQ(rig.overlay->sceneButton.getButtonText(), "Scene I");
}

// The view buttons: "Ver inteiro" flips the panel's two-row layout, "Pad" and
// "Reverb" the pedals (both together while the pedals are combined), and the
// overflow menu's ids reach the same handlers.
TEST(OverlayTopBar, ViewPedalAndOverflowCommands)
{
    BarRig rig;
    auto& o = *rig.overlay;
    const bool twoRows = o.getCanvas().fullPanelMode;
    o.viewWholeButton.triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_NE(o.getCanvas().fullPanelMode, twoRows);

    o.padPedalShown = o.reverbPedalShown = true;
    o.padButton.triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_FALSE(o.padPedalShown);
    o.pedalsCombined = true;
    o.reverbButton.triggerClick(); // one shown: both go
    tavreltest::pumpFor(20);
    EXPECT_FALSE(o.reverbPedalShown);
    EXPECT_FALSE(o.padPedalShown);
    o.reverbButton.triggerClick(); // none shown: both come
    tavreltest::pumpFor(20);
    EXPECT_TRUE(o.reverbPedalShown);
    EXPECT_TRUE(o.padPedalShown);

    int imports = -1;
    o.onImportRequest = [&](int channel) { imports = channel; };
    o.runOverflowCommand(6);
    EXPECT_EQ(imports, 0);
    o.runOverflowCommand(21); // the PIANO tab
    EXPECT_EQ(o.activeSection, EditorOverlay::sectionPiano);
    o.runOverflowCommand(20); // the ORGAN tab
    EXPECT_EQ(o.activeSection, EditorOverlay::sectionOrgan);
    o.runOverflowCommand(1);
    EXPECT_EQ(rig.engine->stageSession().record().program.activePanel, 1);
    o.runOverflowCommand(99); // nothing

    // "TavrelCam" clicks the main window's camera button while it exists.
    int camClicks = 0;
    {
        juce::TextButton cam;
        cam.onClick = [&] { ++camClicks; };
        o.camButtonTarget = &cam;
        o.camButton.triggerClick();
        tavreltest::pumpFor(20);
    }
    o.camButton.triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_EQ(camClicks, 1);
    EXPECT_EQ(rig.loaded, 1);
}

// The drawn panel's callbacks: section focus and layer choice (clamped per
// group), the level cache, and an effect edit that reaches the session.
TEST(OverlayTopBar, PanelCallbacksReachTheOverlayAndTheEngine)
{
    BarRig rig;
    auto& o = *rig.overlay;
    auto& canvas = o.getCanvas();
    ASSERT_TRUE(canvas.onSectionFocus && canvas.onLayerSelected && canvas.onProgramStored && canvas.onPanelChanged
                && canvas.onSynthKnob && canvas.onFxKnobDelta && canvas.onFxUnitToggle && canvas.onFxAlgorithmStep
                && canvas.onLevelCacheReset && canvas.onPanelKnob && canvas.onEditLayerFx && canvas.onLearnControl
                && canvas.onStepProgram && canvas.onSectionsEdited);

    canvas.onSectionFocus(EditorOverlay::Canvas::SectionFocus::Synth);
    EXPECT_EQ(o.activeSection, EditorOverlay::sectionSynth);
    EXPECT_TRUE(o.sectionChosenByUser);

    const struct
    {
        int group, layer, organ, piano, synth;
    } layers[] = { { 0, 5, 1, 0, 0 }, { 1, -3, 1, 0, 0 }, { 2, 7, 1, 0, 2 }, { 1, 1, 1, 1, 2 }, { 4, 1, 1, 1, 2 } };
    for (const auto& c : layers)
    {
        canvas.onLayerSelected(c.group, c.layer);
        EXPECT_EQ(o.organLayer, c.organ) << c.group << "/" << c.layer;
        EXPECT_EQ(o.pianoLayer, c.piano) << c.group << "/" << c.layer;
        EXPECT_EQ(o.synthLayer, c.synth) << c.group << "/" << c.layer;
    }

    o.computeLayerWeights(0);
    ASSERT_TRUE(o.weightsValid[0]);
    canvas.onLevelCacheReset();
    EXPECT_FALSE(o.weightsValid[0]);
    // The panel's own organ A fader moves a level: the weights go too.
    o.computeLayerWeights(0);
    ASSERT_TRUE(o.weightsValid[0]);
    canvas.setSectionKnob(9, 0.3f);
    EXPECT_FALSE(o.weightsValid[0]);

    // An effect edit on the organ: the session's organ effects carry it.
    canvas.onSectionFocus(EditorOverlay::Canvas::SectionFocus::Organ);
    o.organLayer = 0;
    const auto before = rig.engine->stageSession().record().program.organ.fx;
    canvas.onEditLayerFx([](NordLayerFxState& s) { s.reverbOn = s.reverbOn ? 0 : 1; });
    const auto after = rig.engine->stageSession().record().program.organ.fx;
    EXPECT_NE(after.reverbOn, before.reverbOn);
    int changed = 0;
    rig.loaded = 0;
    canvas.onPanelChanged();
    changed = rig.loaded;
    EXPECT_EQ(changed, 1);
}

// Learning from the panel: a labelled button's right-button function is the
// action parameter + 1000, a drawbar the engine's host-visible parameter; the
// panel says what to do, each new result shows once, and "Mapear MIDI" follows
// the host's mode.
TEST(OverlayTopBar, LearningOffersActionsAndParametersToTheHost)
{
    BarRig rig;
    RecordingLearnHost host;
    host.setSize(1400, 800);
    host.addAndMakeVisible(*rig.overlay);
    auto& o = *rig.overlay;
    auto& canvas = o.getCanvas();

    o.learnButton.triggerClick();
    tavreltest::pumpFor(20);
    ASSERT_TRUE(host.active);
    EXPECT_EQ(o.learnButton.getButtonText(), "Concluir mapa");
    EXPECT_TRUE(canvas.learnArmed);

    // A labelled button of the panel, right-clicked.
    int labelled = 0;
    for (const auto& c : faithful::controlTable())
        if (!faithful::isContinuous(c.kind) && c.kind != faithful::Kind::StepDial
            && faithful::parameterNumberOf(c.id) != 0 && faithful::controlLabel(c.id).isNotEmpty())
        {
            labelled = c.id;
            break;
        }
    ASSERT_NE(labelled, 0);
    canvas.onLearnControl((faithful::Id) labelled, true);
    ASSERT_EQ(host.actions.size(), 1u);
    EXPECT_EQ(std::get<0>(host.actions[0]), 11);
    EXPECT_EQ(std::get<1>(host.actions[0]), faithful::parameterNumberOf(labelled) + 1000);
    EXPECT_TRUE(std::get<2>(host.actions[0]).startsWith("Nord "));
    EXPECT_TRUE(canvas.hintText.startsWith(juce::String::fromUTF8("mexa no controle f\xc3\xadsico \xc2\xb7 ")))
        << canvas.hintText;
    EXPECT_EQ(canvas.hintControl, labelled);

    // The 16' drawbar (continuous, kind 13): the host-visible parameter.
    const int drawbar = 29;
    ASSERT_EQ(faithful::controlTable()[(size_t) drawbar].kind, faithful::Kind::Drawbar);
    const int number = faithful::parameterNumberOf(drawbar);
    int index = -1;
    for (auto* p : rig.engine->getNordPanelParameters())
        if (p != nullptr && p->getPanelParameterId() == number)
            index = p->getParameterIndex();
    ASSERT_GE(index, 0) << "the engine shows the drawbar to hosts";
    canvas.onLearnControl((faithful::Id) drawbar, false);
    ASSERT_EQ(host.parameters.size(), 1u);
    EXPECT_EQ(std::get<0>(host.parameters[0]), rig.engine.get());
    EXPECT_EQ(std::get<1>(host.parameters[0]), index);
    EXPECT_EQ(host.actions.size(), 1u);

    // Each new result shows once, even for the same control learned again.
    host.serial = 1;
    host.text = "Nord DRAWBAR 16' / CC 20";
    o.syncLearnState();
    EXPECT_EQ(canvas.hintText, juce::String::fromUTF8("\xe2\x9c\x93 ") + host.text);
    canvas.hintText = {};
    o.syncLearnState();
    EXPECT_TRUE(canvas.hintText.isEmpty());
    host.serial = 2;
    o.syncLearnState();
    EXPECT_EQ(canvas.hintText, juce::String::fromUTF8("\xe2\x9c\x93 ") + host.text);

    // A refusal leaves the panel's message alone.
    host.accept = false;
    canvas.onLearnControl((faithful::Id) drawbar, false);
    EXPECT_EQ(canvas.hintText, juce::String::fromUTF8("\xe2\x9c\x93 ") + host.text);

    o.learnButton.triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_FALSE(host.active);
    EXPECT_EQ(o.learnButton.getButtonText(), "Mapear MIDI");
    EXPECT_FALSE(canvas.learnArmed);
    host.removeChildComponent(rig.overlay.get());
}

// Without a learn host among the parents "Mapear MIDI" changes nothing.
TEST(OverlayTopBar, WithoutALearnHostTheButtonStaysAsItIs)
{
    BarRig rig;
    rig.overlay->learnButton.triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_EQ(rig.overlay->learnButton.getButtonText(), "Mapear MIDI");
    EXPECT_FALSE(rig.overlay->getCanvas().learnArmed);
    rig.overlay->learnPanelControl((faithful::Id) 29, false);
    EXPECT_TRUE(rig.overlay->getCanvas().hintText.isEmpty());
}

// The pedals' callbacks: the reverb knobs set the engine's reverb parameters
// (a value that is not a number reads as the middle), its switch turns the
// reverb off, a moved pedal keeps its place as a fraction of the overlay, and
// without a host the pad pedal reads the neutral pad.
TEST(OverlayTopBar, PedalCallbacksSetTheEngineAndKeepTheirPlace)
{
    BarRig rig;
    auto& o = *rig.overlay;
    const auto& g = rig.engine->globalParameters();
    ASSERT_NE(g.rvbdecay, nullptr);
    o.reverbPedal.onValueChanged(0, 0.25f);
    EXPECT_NEAR(static_cast<juce::AudioProcessorParameter*>(g.rvbdecay)->getValue(), 0.25f, 1.0e-4f);
    o.reverbPedal.onValueChanged(3, std::nanf(""));
    EXPECT_NEAR(static_cast<juce::AudioProcessorParameter*>(g.rvbtone)->getValue(), 0.5f, 1.0e-4f);
    o.reverbPedal.onValueChanged(2, 7.0f);
    EXPECT_NEAR(static_cast<juce::AudioProcessorParameter*>(g.rvbreturn)->getValue(), 1.0f, 1.0e-4f);
    o.reverbPedal.onToggleOn(false);
    EXPECT_FALSE(g.rvbon->get());
    o.reverbPedal.onToggleOn(true);
    EXPECT_TRUE(g.rvbon->get());

    o.setSize(1000, 500);
    o.reverbPedal.onMoved({ 250, 100 });
    EXPECT_EQ(o.reverbPedalPosition, juce::Point<float>(0.25f, 0.2f));
    o.padPedal.onMoved({ 500, 250 });
    EXPECT_EQ(o.padPedalPosition, juce::Point<float>(0.5f, 0.5f));

    const auto pad = o.padPedal.getState();
    EXPECT_EQ(pad.key, -1);
    EXPECT_NEAR(pad.volume, 0.6f, 1.0e-5f);
    EXPECT_FLOAT_EQ(pad.cutoff, 1.0f);
}

// Loading into the channel from the program memory and from the catalogue:
// the engine takes the file, the owner hears of it once, and an index past
// the end of either list does nothing.
TEST(OverlayTopBar, ProgramsAndCatalogueEntriesLoadIntoTheChannel)
{
    BarRig rig;
    auto& o = *rig.overlay;
    nordtest::ProgramFile f;
    f.set(0, 276, 3, 4);
    f.set(1, 2, 1, 1).set(1, 6, 7, 100).set(2, 0, 4, 5).set(3, 0, 4, 8);
    const auto bytes = f.bytes();
    const auto file = rig.home / "Hino.ns4p";
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));

    o.programList.clear();
    o.loadMemoryProgram(0);
    o.loadCatalogueEntry(0);
    EXPECT_EQ(rig.loaded, 0);

    NordProgramEntry entry;
    entry.file = file;
    entry.name = "Hino";
    entry.label = "A:11";
    o.programList.push_back(entry);
    o.loadMemoryProgram(0);
    EXPECT_EQ(rig.loaded, 1);
    EXPECT_TRUE(rig.engine->stageSession().isActive());
    EXPECT_EQ(juce::File(rig.engine->stageSession().record().containerPath), file);

    o.catalogue.clear();
    tavreldaw::nord::NordCatalogueEntry sound;
    sound.file = file;
    sound.name = "Hino";
    o.catalogue.push_back(sound);
    o.loadCatalogueEntry(1);
    EXPECT_EQ(rig.loaded, 1);
    rig.engine->stageSession().record().containerPath = {};
    o.loadCatalogueEntry(0);
    EXPECT_EQ(rig.loaded, 2);
    EXPECT_EQ(juce::File(rig.engine->stageSession().record().containerPath), file);

    // A file that is gone is refused by the engine: the owner hears nothing.
    NordProgramEntry gone = entry;
    gone.file = rig.home / "Sumiu.ns4p";
    o.loadMemoryProgram(gone);
    EXPECT_EQ(rig.loaded, 2);
}
