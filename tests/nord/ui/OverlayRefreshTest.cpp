// The stage-keyboard editor overlay's refresh on a real engine: the widgets
// and the canvas's model follow the engine (program and live mode, the
// demonstration on an empty engine), the tab follows the channel's layer, the
// compact texts, the canvas repainted only when its model or its signature
// changed (seen through the canvas's own paint in a window on the display),
// and the EQ and filter widgets bound to the target channel's parameters with
// the EQ handed back into the program exactly once.
#include "engine/sources/NordSoundFiles.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/formats/NsmpBank.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/memory/NordProgramMemory.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "nord/ui/overlay/OverlayModelAssembly.h"
#include "nord/ui/overlay/OverlayRefreshCanvas.h"
#include "platform/QueuedWindowEvents.h"
#include "support/CountingBackdrop.h"
#include "support/MessagePump.h"
#include "support/WindowPaints.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using EditorOverlay = tavreldaw::nord::NordStageEditorOverlay<TimbresProcessor>;

juce::String refreshText(const char* s)
{
    return juce::String::fromUTF8(s);
}

struct RefreshRig
{
    nordsound::IsolatedHome isolated;
    std::unique_ptr<TimbresProcessor> engine;
    bool loaded = false;

    RefreshRig()
    {
        tavreltest::ensureDisplay();
        engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(48000.0, 256);
    }
    ~RefreshRig() { engine->releaseResources(); }

    // Organ A, piano A (the grand) and synth A (a pad sample), placed on
    // channel 3 and the channels after it.
    void loadThreeLayers()
    {
        const auto lib = isolated.home / "Backup";
        nordsound::write(lib.getChildFile("Piano/Grand.npno"),
                         nordsound::pianoBytes(nordsound::kGrandId, "Bench Grand"));
        nordsound::write(lib.getChildFile("Samp Lib/Pad.nsmp4"), nordsound::sampleBytes());
        const auto program = lib.getChildFile("Program/Full.ns4p");
        nordsound::write(program, nordsound::fullProgram(nordsound::kGrandId, nordsound::kPadId).bytes());
        loaded = engine->getNordSoundLoader().loadSoundFileIntoChannel(3, program, {}, true);
    }
    int sectionChannel(int slot) const { return engine->stageSession().record().sectionChannel[(size_t) slot]; }
};

// The overlay without its timers: the test runs the refresh itself.
std::unique_ptr<EditorOverlay> quietOverlay(TimbresProcessor& engine, int channel)
{
    auto overlay = std::make_unique<EditorOverlay>(engine, channel);
    overlay->stopTimer();
    overlay->getCanvas().stopTimer();
    return overlay;
}
} // namespace

// Nothing loaded: the canvas shows the demonstration and the top bar's texts say so.
TEST(OverlayRefresh, AnEmptyEngineShowsTheDemonstrationModel)
{
    RefreshRig rig;
    auto overlay = quietOverlay(*rig.engine, 2);
    overlay->refresh();
    const auto& canvas = overlay->getCanvas();
    EXPECT_EQ(canvas.texts.slotText, "A:11");
    EXPECT_EQ(canvas.texts.programName, "Royal Grand 3D");
    EXPECT_EQ(canvas.texts.synthName, "Warm Worship Pad");
    EXPECT_EQ(canvas.layerLevel[2], 104);
    EXPECT_EQ(canvas.layerLevel[4], 84);
    EXPECT_EQ(overlay->programText, "Royal Grand 3D");
    EXPECT_EQ(overlay->activeSection, EditorOverlay::sectionPiano);
    EXPECT_TRUE(overlay->sectionTabs[1].getToggleState());
    EXPECT_FALSE(overlay->sectionTabs[0].getToggleState());
    EXPECT_EQ(overlay->sectionTabs[1].findColour(juce::TextButton::buttonColourId), juce::Colour(0xffd92b40));
    EXPECT_EQ(overlay->sectionTabs[0].findColour(juce::TextButton::buttonColourId), juce::Colour(0xff20232b));
    // The demonstration's piano A is on and selected; piano B off.
    EXPECT_EQ(overlay->layerButtons[0].getButtonText(), refreshText("LAYER A \xc2\xb7 ON"));
    EXPECT_EQ(overlay->layerButtons[0].findColour(juce::TextButton::buttonColourId), juce::Colour(0xffd92b40));
    EXPECT_EQ(overlay->layerButtons[1].getButtonText(), refreshText("LAYER B \xc2\xb7 OFF"));
    EXPECT_EQ(overlay->layerButtons[1].findColour(juce::TextButton::textColourOffId), juce::Colour(0xffa3a1ad));
}

// A three-layer program: program mode, with the Studio rows showing the program.
TEST(OverlayRefresh, AProgramFillsTheStudioAndTheModel)
{
    RefreshRig rig;
    rig.loadThreeLayers();
    ASSERT_TRUE(rig.loaded);
    rig.engine->stageSession().record().program.splitPoint = { 2, 4, 6 };
    auto overlay = quietOverlay(*rig.engine, 3);
    overlay->setSize(1200, 800);
    overlay->refresh();
    EXPECT_EQ(overlay->activeSection, EditorOverlay::sectionPiano) << "the program's piano comes first";
    EXPECT_EQ(overlay->lastModel.programName, "Full");
    EXPECT_EQ(overlay->programText, "Full");
    EXPECT_NE(overlay->lastModel.slotLabel, "LIVE");
    EXPECT_EQ(overlay->getCanvas().texts.programName, "Full");
    EXPECT_EQ(overlay->sceneButton.getButtonText(), "Scene I");
    EXPECT_EQ(overlay->layerButtons[0].getButtonText(), refreshText("LAYER A \xc2\xb7 ON"));
    EXPECT_EQ(overlay->layerButtons[0].findColour(juce::TextButton::buttonColourId), juce::Colour(0xffd92b40));
    EXPECT_EQ(overlay->layerButtons[1].getButtonText(), refreshText("LAYER B \xc2\xb7 OFF"));
    EXPECT_EQ(overlay->layerButtons[1].findColour(juce::TextButton::buttonColourId), juce::Colour(0xff1d2028));
    // The program's organ A: 16', 5 1/3', 8' out.
    const int expected[9] = { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ((int) overlay->drawbars[(size_t) i].getValue(), expected[i]) << i;
    EXPECT_TRUE(overlay->organModelButtons[0].getToggleState()) << "B3";
    EXPECT_EQ(overlay->rangeText, "FULL KEYBOARD");
    EXPECT_EQ(overlay->splitButtons[1].getButtonText(), refreshText("LOW \xc2\xb7 C3"));
    EXPECT_EQ(overlay->splitButtons[2].getButtonText(), refreshText("MID \xc2\xb7 C4"));
    EXPECT_FALSE(overlay->splitButtons[1].isEnabled()) << "split off";
    EXPECT_EQ(overlay->splitButtons[1].findColour(juce::TextButton::buttonColourId), juce::Colour(0xff181a20));
    EXPECT_TRUE(overlay->pianoCategoryButtons[0].getToggleState()) << "GRAND";

    // An engine change reaches the Studio and the canvas on the next run.
    rig.engine->stageSession().panel().setNordDrawbar(3, 0, 3, 6);
    overlay->refresh();
    EXPECT_EQ((int) overlay->drawbars[3].getValue(), 6);
    EXPECT_EQ(overlay->getCanvas().drawbars[3], 6);
    EXPECT_EQ(overlay->lastModel.organLabel, "B3 888600000");
}

// Without a program the tab follows the channel's layer kind, unless the user chose.
TEST(OverlayRefresh, TheTabFollowsTheChannelsLayerUntilTheUserChooses)
{
    RefreshRig rig;
    const auto pad = rig.isolated.home / "lib/Pad.nsmp4";
    ASSERT_TRUE(nordsound::write(pad, nordsound::sampleBytes()));
    ASSERT_TRUE(rig.engine->getNordSoundLoader().loadSoundFileIntoChannel(1, pad, {}, true));
    ASSERT_NE(rig.engine->nordLayers().layer(1), nullptr);
    ASSERT_FALSE(rig.engine->stageSession().isActive());
    auto overlay = quietOverlay(*rig.engine, 1);
    EXPECT_EQ(overlay->activeSection, EditorOverlay::sectionSynth);

    overlay->activeSection = EditorOverlay::sectionOrgan; // by code, not by the user
    overlay->refresh();
    EXPECT_EQ(overlay->activeSection, EditorOverlay::sectionSynth);
    EXPECT_EQ(overlay->getCanvas().sectionFocus, 2);
    EXPECT_TRUE(overlay->sectionTabs[2].getToggleState());

    overlay->activeSection = EditorOverlay::sectionOrgan;
    overlay->sectionChosenByUser = true;
    overlay->refresh();
    EXPECT_EQ(overlay->activeSection, EditorOverlay::sectionOrgan);
}

// 859 pixels wide drops the LAYER prefix, the note names and the effect
// names; 860 and 0 keep them.
TEST(OverlayRefresh, CompactWidthShortensTheTexts)
{
    RefreshRig rig;
    rig.loadThreeLayers();
    ASSERT_TRUE(rig.loaded);
    rig.engine->stageSession().record().program.splitPoint = { 2, 4, 6 };
    auto overlay = quietOverlay(*rig.engine, 3);
    struct WidthCase
    {
        int width;
        const char* layer;
        const char* low;
        bool compactFx;
    };
    const WidthCase cases[] = {
        { 859, "A \xc2\xb7 ON", "LOW", true },
        { 860, "LAYER A \xc2\xb7 ON", "LOW \xc2\xb7 C3", false },
        { 0, "LAYER A \xc2\xb7 ON", "LOW \xc2\xb7 C3", false },
    };
    for (const auto& c : cases)
    {
        overlay->setSize(c.width, 700);
        overlay->refresh();
        EXPECT_EQ(overlay->layerButtons[0].getButtonText(), refreshText(c.layer)) << c.width;
        EXPECT_EQ(overlay->splitButtons[1].getButtonText(), refreshText(c.low)) << c.width;
        EXPECT_EQ(overlay->fxButtons[0].getButtonText() == "FX 1", c.compactFx) << c.width;
        EXPECT_EQ(overlay->fxButtons[1].getButtonText() == "FX 2", c.compactFx) << c.width;
    }
}

// The window's first exposure paints everything; on a busy machine the
// display may expose it again a little later, and a repaint can wait queued
// behind a paint the display has not taken yet. Settled means every queued
// paint done and then 150 ms without one, which a quiet window reaches by
// itself. False when the canvas was never painted or never settled.
bool settlePaints(juce::Component& window, tavreldaw::nord::NordPanelCanvas& canvas)
{
    if (!tavreltest::pumpUntil([&canvas] { return canvas.painted; }, 5000))
        return false;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        if (!tavreltest::flushWindowPaints(window, 5000))
            return false;
        canvas.painted = false;
        tavreltest::pumpFor(150);
        if (!canvas.painted)
            return true;
    }
    return false;
}

// In a window on the display: two runs with nothing changed leave the canvas
// unpainted; a changed model, or a changed signature alone, repaints it.
TEST(OverlayRefresh, TheCanvasRepaintsOnlyWhenItsModelOrSignatureChanged)
{
    // As in the program: the framework's own look for paint completions can
    // pull the window's first exposure into Xlib's queue, where only the pump
    // finds it (else it surfaces with a later event and repaints everything).
    tavrelplatform::QueuedWindowEvents windowEvents;
    RefreshRig rig;
    rig.loadThreeLayers();
    ASSERT_TRUE(rig.loaded);
    auto overlay = quietOverlay(*rig.engine, 3);
    overlay->setBounds(0, 0, 1200, 800);
    overlay->addToDesktop(0);
    overlay->setVisible(true);
    auto& canvas = overlay->getCanvas();
    if (canvas.getHeight() <= 0)
        canvas.setBounds(0, 60, 1200, 400);
    overlay->refresh();
    ASSERT_TRUE(settlePaints(*overlay, canvas)) << "a quiet window paints nothing by itself";

    overlay->refresh();
    EXPECT_EQ(overlay->lastCanvasHandOver, (int) tavreldaw::nord::CanvasHandOver::unchanged);
    overlay->refresh();
    EXPECT_EQ(overlay->lastCanvasHandOver, (int) tavreldaw::nord::CanvasHandOver::unchanged);
    tavreltest::pumpFor(150);
    EXPECT_FALSE(canvas.painted) << "nothing changed: only the area around the canvas";

    rig.engine->stageSession().panel().setNordDrawbar(3, 0, 8, 7);
    overlay->refresh();
    EXPECT_EQ(overlay->lastCanvasHandOver, (int) tavreldaw::nord::CanvasHandOver::modelChanged);
    EXPECT_TRUE(tavreltest::pumpUntil([&canvas] { return canvas.painted; }, 2000));

    // The focused section moves the layer buttons' LED colour: signature only.
    const auto before = tavreldaw::nord::visualSignature(canvas);
    canvas.sectionFocus = 0;
    EXPECT_NE(tavreldaw::nord::visualSignature(canvas), before);
    EXPECT_EQ(tavreldaw::nord::visualSignature(canvas), tavreldaw::nord::visualSignature(canvas));
    canvas.painted = false;
    overlay->refresh();
    EXPECT_EQ(overlay->lastCanvasHandOver, (int) tavreldaw::nord::CanvasHandOver::signatureChanged);
    EXPECT_TRUE(tavreltest::pumpUntil([&canvas] { return canvas.painted; }, 2000));
    overlay->removeFromDesktop();
}

// The Studio EQ follows the target channel's own parameters; moving the target
// away hands that channel's EQ back into the program once; with no channel the
// widgets show the program's values.
TEST(OverlayRefresh, EqAttachmentsBindUnbindAndHandBackOnce)
{
    RefreshRig rig;
    rig.loadThreeLayers();
    ASSERT_TRUE(rig.loaded);
    const int pianoChannel = rig.sectionChannel(2);
    const int organChannel = rig.sectionChannel(0);
    ASSERT_GE(pianoChannel, 0);
    ASSERT_GE(organChannel, 0);
    auto overlay = quietOverlay(*rig.engine, 3);
    overlay->refresh();
    ASSERT_EQ(overlay->activeSection, EditorOverlay::sectionPiano);
    EXPECT_EQ(overlay->eqBinding[0], pianoChannel);
    EXPECT_EQ(overlay->eqBinding[1], 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(overlay->parameterAttachments[(size_t) i].isEmpty()) << i;

    // The bound knob edits the channel's parameter.
    const auto& piano = rig.engine->channelParameters(pianoChannel);
    overlay->eqKnobs[0].setValue(6.0, juce::sendNotificationSync);
    EXPECT_NEAR(piano.nAmpBass->get(), 6.0f, 0.01f);
    piano.nAmpEqOn->setValueNotifyingHost(1.0f);
    // The channel's audio path takes the knob's bass on its next block.
    {
        juce::AudioBuffer<float> block(2, 256);
        block.clear();
        juce::MidiBuffer midi;
        rig.engine->processBlock(block, midi);
        const auto& eq = rig.engine->getChannelStripBank().effectsChain(pianoChannel).getEqualizer();
        EXPECT_TRUE(eq.on);
        EXPECT_NEAR(eq.bass, 6.0f, 0.01f);
    }

    auto& program = rig.engine->stageSession().record().program;
    overlay->refresh();
    EXPECT_EQ(program.piano.layers[0].fx.eqBass, 24) << "+6 dB in quarter decibels while bound";

    // The organ becomes the target: the piano's EQ goes back once.
    overlay->activeSection = EditorOverlay::sectionOrgan;
    overlay->sectionChosenByUser = true;
    piano.nAmpBass->setValueNotifyingHost(piano.nAmpBass->convertTo0to1(-3.0f));
    overlay->refresh();
    EXPECT_EQ(overlay->eqBinding[0], organChannel);
    EXPECT_EQ(program.piano.layers[0].fx.eqBass, -12) << "the hand-back took the last value";
    piano.nAmpBass->setValueNotifyingHost(piano.nAmpBass->convertTo0to1(9.0f));
    for (int i = 0; i < 3; ++i)
        overlay->refresh();
    EXPECT_EQ(program.piano.layers[0].fx.eqBass, -12) << "no second hand-back";

    // Synth layer C has no channel in this program: the EQ widgets let go and
    // show the program's record.
    overlay->activeSection = EditorOverlay::sectionSynth;
    overlay->synthLayer = 2;
    program.synth.layers[2].fx.eqTreble = -20;
    overlay->refresh();
    EXPECT_EQ(overlay->eqBinding[0], -1);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(overlay->parameterAttachments[(size_t) i].isEmpty()) << i;
    EXPECT_NEAR(overlay->eqKnobs[3].getValue(), -5.0, 0.05);
    EXPECT_EQ(overlay->filterBinding[0], -1);
    for (int i = 5; i < 10; ++i)
        EXPECT_TRUE(overlay->parameterAttachments[(size_t) i].isEmpty()) << i;

    overlay->stopForClose();
}

// FX 1 steps through its twelve types both ways; a silent unit starts at 64.
TEST(OverlayRefresh, StepEffectTypeWrapsAndStartsTheAmount)
{
    RefreshRig rig;
    rig.loadThreeLayers();
    ASSERT_TRUE(rig.loaded);
    auto overlay = quietOverlay(*rig.engine, 3);
    auto& fx = rig.engine->stageSession().record().program.piano.layers[0].fx;
    fx.mod1Type = 0;
    fx.mod1Amount = 0;
    overlay->stepEffectType(0, -1);
    EXPECT_EQ(fx.mod1Type, 11);
    EXPECT_EQ(fx.mod1On, 1);
    EXPECT_EQ(fx.mod1Amount, 64);
    // The channel that plays piano A runs the new type.
    const int pianoChannel = rig.sectionChannel(2);
    ASSERT_GE(pianoChannel, 0);
    EXPECT_EQ(rig.engine->stageSession().snapshotNordLayerState(pianoChannel).mod1Type, 11);
    EXPECT_EQ(rig.engine->stageSession().snapshotNordLayerState(pianoChannel).mod1On, 1);
    fx.mod1Amount = 30;
    overlay->stepEffectType(0, +1);
    EXPECT_EQ(fx.mod1Type, 0);
    EXPECT_EQ(fx.mod1Amount, 30);
    EXPECT_EQ(rig.engine->stageSession().snapshotNordLayerState(pianoChannel).mod1Type, 0);
}

// The effect buttons name the type as the panel prints it, not only its family.
TEST(OverlayRefresh, EffectButtonsNameThePrintedType)
{
    RefreshRig rig;
    rig.loadThreeLayers();
    ASSERT_TRUE(rig.loaded);
    auto overlay = quietOverlay(*rig.engine, 3);
    auto& fx = rig.engine->stageSession().record().program.piano.layers[0].fx;
    struct TypeCase
    {
        int mod1, mod2;
        const char *fx1, *fx2;
    };
    const TypeCase cases[] = { { 4, 2, "FX1 RING MOD", "FX2 FLANG 1" },
                               { 9, 8, "FX1 WAH PED", "FX2 ENS 1" },
                               { 11, 5, "FX1 PUMP PED", "FX2 CHOR 2" } };
    overlay->setSize(1200, 700);
    for (const auto& c : cases)
    {
        fx.mod1Type = c.mod1;
        fx.mod2Type = c.mod2;
        overlay->refresh();
        EXPECT_EQ(overlay->fxButtons[0].getButtonText(), c.fx1);
        EXPECT_EQ(overlay->fxButtons[1].getButtonText(), c.fx2);
    }
    overlay->stopForClose();
}

// The section the overlay opens on and the target of the FX & SPLITS tab.
TEST(OverlayRefresh, InitialSectionAndTheEffectTarget)
{
    RefreshRig rig;
    rig.loadThreeLayers();
    ASSERT_TRUE(rig.loaded);
    auto& program = rig.engine->stageSession().record().program;
    // Only synth layer B active: SYNTH / PAD with layer B.
    program.organ.layers[0].onPanelA = program.organ.layers[0].onPanelB = 0;
    program.piano.layers[0].onPanelA = program.piano.layers[0].onPanelB = 0;
    program.synth.layers[0].onPanelA = program.synth.layers[0].onPanelB = 0;
    program.synth.layers[1].onPanelA = program.synth.layers[1].onPanelB = 1;
    program.synth.sectionOnPanelA = program.synth.sectionOnPanelB = 1;
    ASSERT_TRUE(program.isSynthLayerActive(1));
    auto overlay = quietOverlay(*rig.engine, 3);
    EXPECT_EQ(overlay->activeSection, EditorOverlay::sectionSynth);
    EXPECT_EQ(overlay->synthLayer, 1);
    EXPECT_EQ(overlay->getCanvas().sectionFocus, 2);
    EXPECT_EQ(overlay->getCanvas().synthLayer, 1);

    // FX & SPLITS with the piano off and unbound-by-nothing: the synth is the target.
    overlay->activeSection = EditorOverlay::sectionFxSplits;
    overlay->pianoLayer = 1; // piano B: off and, the program holding every layer, no channel
    EXPECT_EQ(overlay->targetSection(), std::make_pair(2, 1));
}

// No program: a channel holding the internal organ opens on ORGAN; nothing
// playing and no organ gives the piano as the effect target.
TEST(OverlayRefresh, WithoutAProgramTheChannelDecides)
{
    RefreshRig rig;
    ASSERT_TRUE(rig.engine->loadOrganIntoChannel(4, 0, nullptr, true));
    ASSERT_TRUE(rig.engine->isChannelOrgan(4));
    auto organOverlay = quietOverlay(*rig.engine, 4);
    EXPECT_EQ(organOverlay->activeSection, EditorOverlay::sectionOrgan);
    organOverlay.reset();

    RefreshRig empty;
    auto overlay = quietOverlay(*empty.engine, 0);
    overlay->activeSection = EditorOverlay::sectionFxSplits;
    EXPECT_EQ(overlay->targetSection(), std::make_pair(1, 0));
    EXPECT_EQ(overlay->pianoLayerChannel(), -1);
    EXPECT_EQ(overlay->synthLayerChannel(), -1);
    overlay->synthLayer = 3;
    EXPECT_EQ(overlay->synthLayerChannel(), -1);
}

// The TavrelCam button mirrors the main window's camera button within one
// run; the expression bar follows the engine's pedal unless it is held.
TEST(OverlayRefresh, CameraMirrorAndExpressionBar)
{
    RefreshRig rig;
    auto overlay = quietOverlay(*rig.engine, 0);
    juce::TextButton mainCamera("navLiveCam");
    overlay->camButtonTarget = &mainCamera;
    overlay->camButton.setVisible(true);
    mainCamera.getProperties().set("recording", true);
    overlay->refresh();
    EXPECT_EQ(overlay->camButton.getButtonText(), refreshText("\xe2\x97\x8f Gravando"));
    EXPECT_TRUE(overlay->camButton.getToggleState());
    mainCamera.getProperties().set("recording", false);
    overlay->refresh();
    EXPECT_EQ(overlay->camButton.getButtonText(), "TavrelCam");
    EXPECT_FALSE(overlay->camButton.getToggleState());

    overlay->pedalBar.setVisible(true);
    rig.engine->stageSession().setPedalPosition(90);
    overlay->refresh();
    EXPECT_EQ(overlay->pedalBar.getValue(), 90);
    rig.engine->stageSession().setPedalPosition(200);
    overlay->refresh();
    EXPECT_EQ(overlay->pedalBar.getValue(), 127);
}

// The piano rows for a program's piano layer that no channel plays: what the
// piano type makes available.
TEST(OverlayRefresh, PianoTypeDecidesTheAcousticSwitches)
{
    RefreshRig rig;
    rig.loadThreeLayers();
    ASSERT_TRUE(rig.loaded);
    ASSERT_LT(rig.sectionChannel(3), 0) << "piano B has no channel";
    auto& program = rig.engine->stageSession().record().program;
    auto overlay = quietOverlay(*rig.engine, 3);
    overlay->pianoLayer = 1;
    struct TypeCase
    {
        int type;
        bool stringRes, pedalNoise, dynComp;
    };
    const TypeCase cases[] = {
        { 0, true, true, false },   // GRAND
        { 1, true, true, false },   // UPR
        { 2, false, true, true },   // ELEC
        { 3, false, false, true },  // CLAV
        { 4, false, false, false }, // DIGI
    };
    for (const auto& c : cases)
    {
        program.piano.layers[1].pianoType = c.type;
        program.piano.layers[1].stringResonance = 1;
        program.piano.layers[1].pedalNoise = 1;
        overlay->refresh();
        EXPECT_EQ(overlay->stringResAvailable, c.stringRes) << c.type;
        EXPECT_EQ(overlay->pedalNoiseAvailable, c.pedalNoise) << c.type;
        EXPECT_EQ(overlay->dynCompAvailable, c.dynComp) << c.type;
        EXPECT_EQ(overlay->stringResButton.getButtonText(), c.stringRes ? "STRING RES" : "STRING RES (N/A)");
        EXPECT_EQ(overlay->stringResButton.isEnabled(), c.stringRes) << c.type;
        EXPECT_EQ(overlay->pedalNoiseButton.getButtonText(), c.pedalNoise ? "PEDAL NOISE" : "PEDAL NOISE (N/A)");
        if (!c.stringRes)
        {
            EXPECT_EQ(overlay->stringResButton.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff181a20));
        }
        EXPECT_TRUE(overlay->pianoCategoryButtons[(size_t) c.type].getToggleState()) << c.type;
    }
}

// The envelope knobs of a live synth layer show the table index nearest to its
// times, the lower one on a tie.
TEST(OverlayRefresh, NearestEnvelopeIndexTakesTheLowerOnATie)
{
    for (int i = 0; i < 128; ++i)
    {
        const float attack = NordSynth::controlToAttackTime(i);
        int lowest = i;
        while (lowest > 0 && NordSynth::controlToAttackTime(lowest - 1) == attack)
            --lowest;
        EXPECT_EQ(tavreldaw::nord::nearestAttackIndex(attack), lowest) << i;
        const float decay = NordSynth::controlToDecayTime(i);
        lowest = i;
        while (lowest > 0 && NordSynth::controlToDecayTime(lowest - 1) == decay)
            --lowest;
        EXPECT_EQ(tavreldaw::nord::nearestDecayIndex(decay), lowest) << i;
    }
}

// Active layers all at level 0 with no morphs: each share is 1 and the fader 0;
// a section with nothing on shows 0.
TEST(OverlayRefresh, GroupFadersAndLayerShares)
{
    RefreshRig rig;
    rig.loadThreeLayers();
    ASSERT_TRUE(rig.loaded);
    auto& program = rig.engine->stageSession().record().program;
    auto overlay = quietOverlay(*rig.engine, 3);
    overlay->refresh();
    EXPECT_EQ((int) overlay->groupFaders[0].getValue(), 100) << "organ A at 100";
    EXPECT_EQ((int) overlay->groupFaders[1].getValue(), 100);
    EXPECT_FLOAT_EQ(overlay->layerWeights[0], 1.0f);
    EXPECT_FLOAT_EQ(overlay->layerWeights[1], 0.0f) << "organ B is off";

    program.organ.layers[0].level = 0;
    program.organ.layers[0].levelMorph = {};
    overlay->refresh();
    EXPECT_EQ((int) overlay->groupFaders[0].getValue(), 0);
    EXPECT_FLOAT_EQ(overlay->layerWeights[0], 1.0f);
}

// A channel's synth layer without a program: its name, the library line with
// the sample file's zones, and the UNISON row of the SYNTH / PAD tab.
TEST(OverlayRefresh, ALiveSynthLayerNamesTheSectionAndItsSampleZones)
{
    RefreshRig rig;
    const auto pad = rig.isolated.home / "lib/Pad.nsmp4";
    ASSERT_TRUE(nordsound::write(pad, nordsound::sampleBytes()));
    ASSERT_TRUE(rig.engine->getNordSoundLoader().loadSoundFileIntoChannel(1, pad, {}, true));
    const auto* layer = rig.engine->nordLayers().layer(1);
    ASSERT_NE(layer, nullptr);
    tavreldaw::nord::NsmpBank file;
    ASSERT_TRUE(file.loadFile(pad));
    ASSERT_FALSE(file.zones.empty());
    auto overlay = quietOverlay(*rig.engine, 1);
    overlay->refresh();
    ASSERT_EQ(overlay->activeSection, EditorOverlay::sectionSynth);
    EXPECT_EQ(overlay->libraryText,
              juce::String((int) file.zones.size()) + refreshText(" Keyzones  \xc2\xb7  Nord Sample Library"));
    EXPECT_EQ(overlay->programText, layer->getName());
    EXPECT_EQ(overlay->lastModel.synthName, layer->getName());
    EXPECT_EQ(overlay->lastModel.slotLabel, "LIVE");
    const int unison = juce::jlimit(0, 3, (int) layer->getSettings().unison);
    EXPECT_TRUE(overlay->unisonButtons[(size_t) unison].getToggleState());
    EXPECT_EQ((int) overlay->envelopeKnobs[3].getValue(),
              (int) std::lround(127.0 * layer->getSettings().oscillatorControl));
}

// The signature moves with a knob only when round(value × 4096) moves; the
// master level is not part of it.
TEST(OverlayRefresh, TheSignatureIgnoresChangesBelowItsResolution)
{
    RefreshRig rig;
    auto overlay = quietOverlay(*rig.engine, 0);
    overlay->refresh();
    auto& canvas = overlay->getCanvas();
    canvas.glide = 0.25f; // exactly 1024 steps
    overlay->refresh();
    EXPECT_EQ(overlay->lastCanvasHandOver, (int) tavreldaw::nord::CanvasHandOver::signatureChanged);
    canvas.glide = 0.25f + 0.00005f; // still 1024 steps
    overlay->refresh();
    EXPECT_EQ(overlay->lastCanvasHandOver, (int) tavreldaw::nord::CanvasHandOver::unchanged);
    canvas.masterLevel = 0.1f;
    overlay->refresh();
    EXPECT_EQ(overlay->lastCanvasHandOver, (int) tavreldaw::nord::CanvasHandOver::unchanged);
    canvas.glide = 0.25f + 0.0003f; // 1025 steps
    overlay->refresh();
    EXPECT_EQ(overlay->lastCanvasHandOver, (int) tavreldaw::nord::CanvasHandOver::signatureChanged);
}

// The filter widgets follow the selected synth layer's channel; selecting a
// layer without one hands the channel's filter back into the program once.
TEST(OverlayRefresh, FilterAttachmentsFollowTheSynthLayerAndHandBackOnce)
{
    RefreshRig rig;
    rig.loadThreeLayers();
    ASSERT_TRUE(rig.loaded);
    const int synthChannel = rig.sectionChannel(4);
    ASSERT_GE(synthChannel, 0);
    auto overlay = quietOverlay(*rig.engine, 3);
    overlay->activeSection = EditorOverlay::sectionSynth;
    overlay->sectionChosenByUser = true;
    overlay->refresh();
    EXPECT_EQ(overlay->filterBinding, (std::array<int, 2> { synthChannel, 0 }));
    for (int i = 5; i < 10; ++i)
        EXPECT_FALSE(overlay->parameterAttachments[(size_t) i].isEmpty()) << i;
    const auto& p = rig.engine->channelParameters(synthChannel);
    overlay->filterKnobs[1].setValue(0.5, juce::sendNotificationSync);
    EXPECT_NEAR(p.nFilterRes->get(), 0.5f, 0.01f);

    auto& layer = rig.engine->stageSession().record().program.synth.layers[0];
    overlay->synthLayer = 2;
    overlay->refresh();
    EXPECT_EQ(overlay->filterBinding, (std::array<int, 2> { -1, 2 }));
    EXPECT_EQ(layer.filterResonance, 64) << "0.5 of 127, handed back";
    p.nFilterRes->setValueNotifyingHost(p.nFilterRes->convertTo0to1(0.9f));
    overlay->refresh();
    overlay->refresh();
    EXPECT_EQ(layer.filterResonance, 64) << "no second hand-back";
}

// The overlay nested in a window that draws its content scaled, as the main
// window does on a screen larger than its design size, with the canvas and
// the overlay on odd rows and columns: a repaint of the area around the
// canvas, rounded outwards to whole screen pixels by the scale, must reach
// neither into the canvas nor past the overlay into what lies under it. It
// did at 1.5 and 1.25: the whole canvas, and the editor under the overlay,
// were painted on every run of the refresh with nothing changed.
TEST(OverlayRefresh, NestedInAScaledWindowTheAreaAroundTheCanvasLeavesItUnpainted)
{
    tavrelplatform::QueuedWindowEvents windowEvents;
    RefreshRig rig;
    rig.loadThreeLayers();
    ASSERT_TRUE(rig.loaded);
    int step = 0;
    for (const float scale : { 1.0f, 1.25f, 1.5f, 1.6071f })
    {
        juce::Component window, content;
        tavreltest::CountingBackdrop editor;
        auto overlay = quietOverlay(*rig.engine, 3);
        window.setOpaque(true);
        window.setBounds(0, 0, (int) std::ceil(1001 * scale) + 8, (int) std::ceil(601 * scale) + 8);
        content.setBounds(0, 0, 1001, 601);
        content.setTransform(juce::AffineTransform::scale(scale));
        window.addAndMakeVisible(content);
        editor.setBounds(0, 0, 1001, 601);
        content.addAndMakeVisible(editor);
        overlay->setBounds(3, 5, 997, 595);
        editor.addAndMakeVisible(*overlay);
        auto& canvas = overlay->getCanvas();
        canvas.setBounds(1, 60, 995, 400);
        window.addToDesktop(0);
        window.setVisible(true);
        overlay->refresh();
        ASSERT_TRUE(settlePaints(window, canvas)) << "scale " << scale;

        const auto paints = canvas.paintCount;
        const int editorPaints = editor.paints;
        for (int run = 0; run < 3; ++run)
        {
            overlay->refresh();
            EXPECT_EQ(overlay->lastCanvasHandOver, (int) tavreldaw::nord::CanvasHandOver::unchanged) << scale;
        }
        ASSERT_TRUE(tavreltest::flushWindowPaints(window, 5000));
        tavreltest::pumpFor(150);
        EXPECT_EQ(canvas.paintCount, paints) << "nothing changed at scale " << scale;
        EXPECT_EQ(editor.paints, editorPaints) << "the overlay is opaque: nothing under it at scale " << scale;

        rig.engine->stageSession().panel().setNordDrawbar(3, 0, 8, 7 - step++);
        overlay->refresh();
        EXPECT_TRUE(tavreltest::pumpUntil([&] { return canvas.paintCount > paints; }, 2000)) << scale;
        editor.removeChildComponent(overlay.get());
        window.removeFromDesktop();
    }
}

// "Importar…" puts a plain piano file on the channel whose program was on
// show: the programs button then names the piano the channel plays, in the
// normal top bar and in the Full Nord strip, not the program it left.
TEST(OverlayRefresh, APianoFileLoadedOverAProgramRenamesTheProgramsButton)
{
    RefreshRig rig;
    const auto lib = rig.isolated.home / "Backup";
    ASSERT_TRUE(nordsound::write(lib.getChildFile("Piano/Grand.npno"),
                                 nordsound::pianoBytes(nordsound::kGrandId, "Bench Grand")));
    ASSERT_TRUE(nordsound::write(lib.getChildFile("Samp Lib/Pad.nsmp4"), nordsound::sampleBytes()));
    // In the program memory, so the top bar offers the programs button.
    const auto program = NordProgramMemory::nordFolder().getChildFile("Program/Hino.ns4p");
    ASSERT_TRUE(nordsound::write(program, nordsound::fullProgram(nordsound::kGrandId, nordsound::kPadId).bytes()));
    ASSERT_TRUE(rig.engine->getNordSoundLoader().loadSoundFileIntoChannel(3, program, {}, true));

    for (const bool fullNord : { false, true })
    {
        SCOPED_TRACE(fullNord ? "Full Nord" : "normal");
        auto overlay = quietOverlay(*rig.engine, 3);
        overlay->setSize(1280, 720);
        if (fullNord)
            overlay->setFullNord(true);
        overlay->refresh();
        ASSERT_TRUE(overlay->programsButton.getButtonText().contains("Hino")) << overlay->programsButton.getButtonText();

        const auto piano = rig.isolated.home / (fullNord ? "Imports/Plain Upright.npno" : "Imports/Plain Grand.npno");
        const juce::String pianoName(fullNord ? "Plain Upright" : "Plain Grand");
        ASSERT_TRUE(nordsound::write(piano, nordsound::pianoBytes(fullNord ? nordsound::kUprightId : 0xBE0D,
                                                                  pianoName.toStdString(), fullNord ? 6 : 5)));
        ASSERT_TRUE(rig.engine->getNordSoundLoader().loadSoundFileIntoChannel(3, piano, {}, true));
        overlay->timerCallback();

        const auto text = overlay->programsButton.getButtonText();
        EXPECT_FALSE(text.contains("Hino")) << text;
        EXPECT_TRUE(text.contains(pianoName)) << text;
        overlay->stopForClose();

        // The next round starts from the program again.
        ASSERT_TRUE(rig.engine->getNordSoundLoader().loadSoundFileIntoChannel(3, program, {}, true));
    }
}
