// The plug-in editor and its pieces: the top bar's layout and map states, the
// welcome card's layout, the learn shield's hit rules, and the editor built on
// an instrument (learn flow through the shield, welcome card rules, sizes),
// shown in a window with a screenshot.
#include "app/selftest/DesktopInput.h"
#include "editor/TimbresEditor.h"
#include "library/ui/TimbrePickerHost.h"
#include "midi/MidiLearnTarget.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"
#include "vst3/PluginShell.h"
#include "vst3/TavrelDAWPluginEditor.h"
#include "vst3/TavrelDAWPluginInstrument.h"

#include <gtest/gtest.h>

namespace
{
using namespace TavrelDAWPluginShell;

// One bar width with its map state, and whether the brand has room there.
struct TopBarCase
{
    int width;
    bool learnOn;
    int count;
    bool brand;
};

class TopBarWidths : public ::testing::TestWithParam<TopBarCase>
{};

TEST_P(TopBarWidths, TheBrandShowsOnlyWhereThereIsRoom)
{
    // Buttons reach for the desktop: the display must exist before.
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    const auto& c = GetParam();
    TopBar bar;
    // The state is set before the size here and after it in the status test below, so the layout
    // has to come out right in both orders.
    bar.setMapState(c.learnOn, c.count, "");
    bar.setSize(c.width, TopBar::height);
    EXPECT_EQ(!bar.getBrandArea().isEmpty(), c.brand) << c.width;
    // The buttons keep their order and the 32-pixel height, centred.
    EXPECT_EQ(bar.stageButton().getY(), 10);
    // TopBar::height is 52, so a centred 32-pixel button has 10 above and below it.
    EXPECT_EQ(bar.stageButton().getHeight(), 32);
    EXPECT_LT(bar.mixerButton().getRight(), bar.stageButton().getX());
    EXPECT_EQ(bar.mapButton().getRight(), c.width - 16);
    // The button is 128 wide only when learn mode is off and nothing is mapped; otherwise its text
    // is longer and it takes 150.
    EXPECT_EQ(bar.mapButton().getWidth(), (c.learnOn || c.count > 0) ? 150 : 128);
    // The clear button needs both learn mode and at least one mapping, so this check applies to
    // the widths 743, 744 and 1280.
    if (bar.clearButton().isVisible())
    {
        EXPECT_EQ(bar.clearButton().getRight(), bar.mapButton().getX() - 6);
    }
    if (c.brand)
    {
        EXPECT_EQ(bar.getBrandArea().getX(), 16);
        EXPECT_EQ(bar.getBrandArea().getWidth(), 164);
        // With the brand the first button starts at 206, otherwise at the left margin of 16.
        EXPECT_EQ(bar.mixerButton().getX(), 16 + 164 + 10 + 16);
    }
    else
        EXPECT_EQ(bar.mixerButton().getX(), 16);
}

// Most cases come in pairs one pixel apart around a limit. The limit is 600 for the plain bar; the
// wider map button adds 150 - 128 = 22 and makes it 622, whether learn mode or a mapping caused
// it. With learn mode and mappings together the clear button appears as well and moves the limit
// by another 122, to 744.
INSTANTIATE_TEST_SUITE_P(Widths, TopBarWidths,
                         ::testing::Values(TopBarCase { 599, false, 0, false }, TopBarCase { 600, false, 0, true },
                                           TopBarCase { 621, false, 2, false }, TopBarCase { 622, false, 2, true },
                                           TopBarCase { 743, true, 2, false }, TopBarCase { 744, true, 2, true },
                                           TopBarCase { 621, true, 0, false }, TopBarCase { 622, true, 0, true },
                                           TopBarCase { 1280, true, 5, true }));

TEST(TopBarState, TheMapButtonTellsTheModeAndTheCount)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    TopBar bar;
    bar.setSize(1000, TopBar::height);
    EXPECT_EQ(bar.mapButton().getButtonText(), "Mapear MIDI");
    EXPECT_FALSE(bar.clearButton().isVisible());
    // The arguments are learn mode, the number of mappings and the status text.
    bar.setMapState(true, 3, "x");
    EXPECT_EQ(bar.mapButton().getButtonText(), "Concluir mapa");
    EXPECT_TRUE(bar.mapButton().getToggleState());
    EXPECT_TRUE(bar.clearButton().isVisible());
    // The count is part of the button's text only outside learn mode. The clear button goes away
    // with learn mode although three mappings remain.
    bar.setMapState(false, 3, "");
    EXPECT_EQ(bar.mapButton().getButtonText(), "Mapear MIDI (3)");
    EXPECT_FALSE(bar.mapButton().getToggleState());
    EXPECT_FALSE(bar.clearButton().isVisible());
    bar.setMapState(true, 0, "");
    EXPECT_FALSE(bar.clearButton().isVisible()) << "nothing to clear";
    EXPECT_TRUE(bar.mixerButton().getToggleState());
    // Both start as true, so the false expected below has to come from the button itself.
    bool clicks = true, childClicks = true;
    bar.mixerButton().getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks) << "the mixer view is the one shown";
    EXPECT_EQ(bar.stageButton().getTooltip(), "O painel do Nord Stage 4 em tela cheia");
}

TEST(TopBarState, TheStatusSitsBetweenTheViewsAndTheMapButtons)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    TopBar bar;
    bar.setSize(1000, TopBar::height);
    // Learn mode with two mappings brings out the clear button, which then bounds the status area
    // on the right. Outside this state that button is hidden and isn't the neighbour to measure
    // against.
    bar.setMapState(true, 2, "texto");
    EXPECT_EQ(bar.getStatusArea().getX(), bar.stageButton().getRight() + 16);
    EXPECT_EQ(bar.getStatusArea().getRight(), bar.clearButton().getX() - 16);
    EXPECT_EQ(bar.getStatusArea().getHeight(), TopBar::height);
}

// A component size with the card rectangle and title size expected for it. The title size also
// tells the two layouts apart: 28 for the wide one, 24 for the narrow one.
struct CardCase
{
    int width, height;
    juce::Rectangle<int> card;
    float title;
};

class WelcomeCardSizes : public ::testing::TestWithParam<CardCase>
{};

TEST_P(WelcomeCardSizes, TheCardIsCentredAndNarrowBelow440)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    const auto& c = GetParam();
    WelcomeCard card;
    card.setSize(c.width, c.height);
    EXPECT_EQ(card.getCardArea(), c.card);
    EXPECT_FLOAT_EQ(card.getTitleSize(), c.title);
    // Both buttons have to stay inside the card in either layout, also at the smallest size
    // tested.
    EXPECT_TRUE(c.card.contains(card.chooseButton().getBounds()));
    EXPECT_TRUE(c.card.contains(card.stageButton().getBounds()));
    // An exact float comparison works here, since the value is the literal from the case and not a
    // computed one.
    if (c.title == 28.0f)
    {
        EXPECT_EQ(card.chooseButton().getY(), card.stageButton().getY()) << "side by side";
        EXPECT_EQ(card.chooseButton().getHeight(), 40);
    }
    else
        EXPECT_LT(card.chooseButton().getBottom(), card.stageButton().getY()) << "one above the other";
}

// The card is the component's width less 32, at most 540, and is centred: (1280 - 540) / 2 = 370
// and (748 - 300) / 2 = 224. At 472 the card is 440 wide and keeps the wide layout; at 471 it is
// 439, so it turns narrow and grows from 300 to 330 high to stack the buttons.
INSTANTIATE_TEST_SUITE_P(Sizes, WelcomeCardSizes,
                         ::testing::Values(CardCase { 1280, 748, { 370, 224, 540, 300 }, 28.0f },
                                           CardCase { 472, 600, { 16, 150, 440, 300 }, 28.0f },
                                           CardCase { 471, 600, { 16, 135, 439, 330 }, 24.0f },
                                           CardCase { 300, 400, { 16, 35, 268, 330 }, 24.0f }));

// A small page with learnable and self-handled controls for the shield.
struct Page : juce::Component
{
    // Three cases side by side, 100 pixels each: learnable carries an action kind, argument and
    // display name, selfHandled only the flag that it deals with its own clicks, and plain no
    // learn property at all.
    juce::Slider learnable, selfHandled, plain;
    Page()
    {
        for (auto* s : { &learnable, &selfHandled, &plain })
            addAndMakeVisible(*s);
        learnable.getProperties().set("tavreldawMidiLearnActionKind", 11);
        learnable.getProperties().set("tavreldawMidiLearnActionArg", 1205);
        learnable.getProperties().set("tavreldawMidiLearnDisplayName", juce::String::fromUTF8("Botão"));
        selfHandled.getProperties().set("tavreldawMidiLearnSelfHandled", true);
        setSize(300, 100);
        learnable.setBounds(0, 0, 100, 100);
        selfHandled.setBounds(100, 0, 100, 100);
        plain.setBounds(200, 0, 100, 100);
    }
};

TEST(LearnShieldRules, SelfHandledControlsGetTheirClicksAndLearnablesArePicked)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    Page page;
    // A JUCE component starts out invisible, and the framework's lookup by position passes over
    // invisible components.
    page.setVisible(true);
    LearnShield shield(page);
    // The shield covers the page exactly and both start at (0, 0), so a point means the same place
    // in either.
    shield.setBounds(page.getBounds());
    EXPECT_TRUE(shield.hitTest(50, 50));
    EXPECT_FALSE(shield.hitTest(150, 50)) << "the click reaches the self-handled control";
    // The shield also takes clicks over a plain control, so that control doesn't react during
    // learn mode, but there is nothing to pick under the point.
    EXPECT_TRUE(shield.hitTest(250, 50));
    EXPECT_EQ(shield.findLearnableAt({ 50, 50 }), &page.learnable);
    EXPECT_EQ(shield.findLearnableAt({ 250, 50 }), nullptr);
    int picks = 0;
    // The callback returns whether the control is accepted. It accepts the learnable one here,
    // which getPicked then reports.
    shield.onPick = [&](juce::Component& c) {
        ++picks;
        return &c == &page.learnable;
    };
    const auto now = juce::Time::getCurrentTime();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The events are built by hand and passed straight to mouseDown, so the test doesn't depend on
    // a real pointer. The position is relative to the shield.
    shield.mouseDown(juce::MouseEvent(source, { 50.0f, 50.0f }, {}, 1.0f, 0, 0, 0, 0, &shield, &shield, now,
                                      { 50.0f, 50.0f }, now, 1, false));
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(shield.getPicked(), &page.learnable);
    shield.mouseDown(juce::MouseEvent(source, { 250.0f, 50.0f }, {}, 1.0f, 0, 0, 0, 0, &shield, &shield, now,
                                      { 250.0f, 50.0f }, now, 1, false));
    EXPECT_EQ(picks, 1) << "no learnable there";
    shield.clearHighlights();
    EXPECT_EQ(shield.getPicked(), nullptr);
}

// Holds one instrument, its editor and, for the screen test, a window. Tests that need a channel
// loaded or the instrument prepared first do so before they call open().
class PluginEditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
        instrument = std::make_unique<TavrelDAWPluginInstrument>();
    }
    // The order matters: the window shows the editor without owning it, and the editor works on
    // the instrument, so each goes before what it refers to. GoogleTest calls this after a skipped
    // SetUp too, when the pointers are still null and reset does nothing.
    void TearDown() override
    {
        window.reset();
        editor.reset();
        instrument.reset();
    }
    // createEditor hands over an editor that the caller owns. A test that opens a second one first
    // resets the old one, so that two editors don't exist for one instrument at the same time.
    void open()
    {
        editor.reset(static_cast<TavrelDAWPluginEditor*>(instrument->createEditor()));
        ASSERT_NE(editor, nullptr);
    }

    // This has to be declared before the three environment entries, because their initialisers
    // read its path. They point the data, settings and home folders into it, so a test doesn't
    // touch the user's own files.
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", (data / "settings").getFullPathName() };
    tavreltest::ScopedEnv homeEnv { "HOME", (data / "home").getFullPathName() };
    std::unique_ptr<TavrelDAWPluginInstrument> instrument;
    std::unique_ptr<TavrelDAWPluginEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F(PluginEditorFixture, AnEmptyInstrumentShowsTheWelcomeCardUntilLearnOrAChoice)
{
    open();
    EXPECT_TRUE(editor->getWelcomeCard().isVisible());
    EXPECT_EQ(editor->getTopBar().getHeight(), 52);
    EXPECT_EQ(editor->getEngineEditor().getY(), 52);
    // Learn mode swaps the card for the shield, and the second toggle below swaps them back, since
    // the instrument is still empty and no choice has been made.
    editor->toggleMap();
    EXPECT_TRUE(instrument->midiMap.isLearnActive());
    EXPECT_FALSE(editor->getWelcomeCard().isVisible()) << "hidden while learning";
    EXPECT_TRUE(editor->getShield().isVisible());
    EXPECT_EQ(editor->getStatusText(), "Clique num controle da Mesa ou do Stage e mexa no controle do seu teclado");
    editor->toggleMap();
    EXPECT_FALSE(editor->getShield().isVisible());
    EXPECT_TRUE(editor->getWelcomeCard().isVisible());
    // triggerClick only posts a message, so the click takes effect while the messages are pumped.
    editor->getWelcomeCard().chooseButton().triggerClick();
    tavreltest::pumpFor(100);
    EXPECT_FALSE(editor->getWelcomeCard().isVisible());
    ASSERT_NE(editor->getEngineEditor().picker().getOpenPicker(), nullptr) << "the timbre picker opened";
    // Channels are counted from 0 in the code and from 1 for the user.
    EXPECT_EQ(editor->getEngineEditor().picker().getOpenChannel(), 0) << "for channel 1";
    // The instrument is still empty, so a refresh that looked only at the channels would show the
    // card again. The choice has to be remembered by the editor.
    editor->refreshWelcomeCard();
    EXPECT_FALSE(editor->getWelcomeCard().isVisible()) << "dismissed for this editor's life";
}

TEST_F(PluginEditorFixture, ALoadedChannelKeepsTheWelcomeCardAway)
{
    instrument->prepareToPlay(48000.0, 256);
    // The channel is loaded before the editor exists, so the card's first state has to come from
    // the instrument, not from a later refresh.
    ASSERT_TRUE(instrument->loadOrganIntoChannel(5, 0, nullptr, true));
    open();
    EXPECT_FALSE(editor->getWelcomeCard().isVisible());
}

TEST_F(PluginEditorFixture, PickingAControlArmsItAndAControllerCompletesTheLearn)
{
    open();
    editor->setLearnActive(true);
    juce::Slider control;
    control.getProperties().set("tavreldawMidiLearnActionKind", 11);
    control.getProperties().set("tavreldawMidiLearnActionArg", 1205);
    control.getProperties().set("tavreldawMidiLearnDisplayName", juce::String::fromUTF8("Botão"));
    // The pick is handed to the editor directly, without the shield. It is the same entry that
    // decides whether a control can be mapped.
    ASSERT_TRUE(editor->onLearnTargetPicked(control));
    EXPECT_EQ(editor->getStatusText(), juce::String::fromUTF8("→ Botão: agora mexa no controle do teclado"));
    // The high bits of a target tell its type and the low bits its number: 0x02000000 marks a
    // panel action, here 1205, and 0x01000000 a parameter by its index, as in the next test.
    EXPECT_EQ(instrument->midiMap.getPendingTarget(), 0x02000000 | 1205);

    // A control of the program that the plug-in can't map.
    juce::Slider other;
    other.getProperties().set("tavreldawMidiLearnActionKind", 3);
    other.getProperties().set("tavreldawMidiLearnActionArg", 2);
    // A refused pick changes the status text but leaves the earlier target armed, so the
    // controller sent below still completes the learn for 1205.
    EXPECT_FALSE(editor->onLearnTargetPicked(other));
    EXPECT_EQ(editor->getStatusText(),
              juce::String::fromUTF8("Esse botão só pode ser mapeado no aplicativo TavrelDAW"));
    EXPECT_EQ(instrument->midiMap.getPendingTarget(), 0x02000000 | 1205) << "nothing else was armed";

    instrument->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    // Controller 80 on MIDI channel 1 with the value 127, at the first sample of the block.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 80, 127), 0);
    // These three calls stand in for what the host and the timers do, in this order: the block
    // brings the controller in, the tick does the instrument's work outside the audio call, and
    // the timer callback lets the editor show the result.
    instrument->processBlock(audio, midi);
    instrument->serviceTick();
    editor->timerCallback();
    EXPECT_EQ(editor->getStatusText(), juce::String::fromUTF8("✓ Botão / CC 80 (canal 1)"));
    EXPECT_EQ(editor->getTopBar().mapButton().getButtonText(), "Concluir mapa");
    // The new mapping was already made, but the count of 1 shows only once learn mode is off.
    editor->setLearnActive(false);
    EXPECT_EQ(editor->getTopBar().mapButton().getButtonText(), "Mapear MIDI (1)");
    editor->clearMap();
    EXPECT_EQ(instrument->midiMap.getMappingCount(), 0);
}

TEST_F(PluginEditorFixture, AParameterControlOfThisInstrumentIsLearnedWithItsName)
{
    open();
    editor->setLearnActive(true);
    juce::Slider control;
    auto* p = instrument->getParameters()[2];
    // Tags the slider with the instrument and its parameter at index 2, so the pick resolves to
    // that index and takes the parameter's own name.
    MidiLearnTarget::tagSlider(control, instrument.get(), p, "", -1, 0);
    ASSERT_TRUE(editor->onLearnTargetPicked(control));
    EXPECT_EQ(instrument->midiMap.getPendingTarget(), 0x01000000 | 2);
    EXPECT_EQ(instrument->midiMap.getTargetName(0x01000000 | 2), p->getName(40));
    editor.reset();
    EXPECT_FALSE(instrument->midiMap.isLearnActive()) << "closing the editor ends learn mode";
    // A pending target of 0 means that none is armed, so a controller moved after closing can't be
    // learned by accident.
    EXPECT_EQ(instrument->midiMap.getPendingTarget(), 0);
}

TEST_F(PluginEditorFixture, ReopensAtTheLastSizeWithinTheDisplay)
{
    open();
    editor->setSize(1100, 700);
    // The size is stored in the instrument as soon as it changes. It has to live there because the
    // editor is destroyed between the two openings.
    EXPECT_EQ(instrument->editorBounds, juce::Rectangle<int>(0, 0, 1100, 700));
    editor.reset();
    open();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    const int availW = display->userArea.getWidth() - 80, availH = display->userArea.getHeight() - 80;
    // The stored size is limited to the display less 80, but not below the minimum of 960 x 622
    // unless the display is smaller still. With 1840 available the width is 1100, with 1000 it is
    // 1000 and with 800 it is 800.
    EXPECT_EQ(editor->getWidth(), juce::jmax(juce::jmin(960, availW), juce::jmin(availW, 1100)));
    EXPECT_EQ(editor->getHeight(), juce::jmax(juce::jmin(622, availH), juce::jmin(availH, 700)));
    // Written while the old editor is still open, so closing that editor must not store its own
    // size over it.
    instrument->editorBounds = { 0, 0, 200, 100 };
    editor.reset();
    open();
    EXPECT_EQ(editor->getWidth(), juce::jmin(960, availW)) << "never below the minimum";
}

TEST_F(PluginEditorFixture, TheEditorOnScreenWithLearnModeOn)
{
    open();
    window =
        std::make_unique<juce::DocumentWindow>("TavrelDAW", juce::Colours::black, juce::DocumentWindow::allButtons);
    window->setUsingNativeTitleBar(false);
    // The fixture keeps ownership of the editor; true makes the window take the editor's size.
    window->setContentNonOwned(editor.get(), true);
    window->setTopLeftPosition(10, 10);
    window->setVisible(true);
    tavreltest::pumpFor(500);
    const auto folder = desktopinput::screenshotFolder();
    folder.createDirectory();
    // An ASSERT in a lambda leaves only the lambda, so after a failed shot the test is marked as
    // failed but the learn step still runs.
    auto shot = [&](const juce::String& name) {
        const auto screen = desktopinput::screenshot();
        ASSERT_TRUE(screen.isValid());
        // The window may reach past the edge of the screen, so the picture is cut to the part that
        // is really there.
        const auto area = window->getScreenBounds().getIntersection(screen.getBounds());
        ASSERT_TRUE(desktopinput::savePng(screen.getClippedImage(area), folder.getChildFile(name)));
    };
    shot("vst3-editor-welcome.png");
    // The map button pressed as a user presses it.
    const auto mapButton = editor->getTopBar().mapButton().getScreenBounds().getCentre();
    // The click goes through the system's input, so its effect comes some time later; the wait
    // below allows up to three seconds.
    ASSERT_TRUE(desktopinput::click(mapButton));
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return instrument->midiMap.isLearnActive(); }, 3000));
    tavreltest::pumpFor(300);
    EXPECT_EQ(editor->getTopBar().mapButton().getButtonText(), "Concluir mapa");
    shot("vst3-editor-learn.png");
    // Takes the editor out of the window while both exist, before TearDown destroys them.
    window->clearContentComponent();
}
} // namespace

#include "nord/engine/formats/Stage4Program.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
#include "nord/ui/NordStageEditorOverlay.h"

#include <thread>

namespace
{
// A stage-keyboard synth layer that needs no sample files.
std::unique_ptr<tavreldaw::nord::NordLayerInstance> stageSynthLayer()
{
    tavreldaw::nord::Stage4Program program;
    // A reference, so that the changes below go into the program that is used again at the end.
    auto& l = program.synth.layers[0];
    l.oscKind = 1;
    l.unison = 1;
    auto voices =
        std::make_unique<NordSynthSetLayerVoices>(tavreldaw::nord::buildSynthVoiceParameters(l, program.tempo));
    // The layer is built for 48000 Hz and blocks of 256, the same values the test gives to
    // prepareToPlay. It takes over the voices.
    return tavreldaw::nord::createProgramSynthLayer(program, 0, std::move(voices), 48000.0, 256);
}

// The instrument's own hidden Stage overlay: made for the stage-keyboard
// channel by a mapped panel action or a host change of a panel parameter,
// dropped when an editor opens, made again afterwards.
TEST_F(PluginEditorFixture, MappedPanelActionsWorkWithoutAnEditorThroughTheHiddenOverlay)
{
    // Set before prepareToPlay and kept until the test ends, so the whole run sees the same value.
    tavreltest::ScopedEnv serial { "TAVRELDAW_PARALLEL_NORD", "0" };
    instrument->prepareToPlay(48000.0, 256);
    EXPECT_EQ(instrument->stageOverlayForActiveChannel(), nullptr) << "no stage-keyboard channel yet";
    ASSERT_TRUE(instrument->getNordSoundLoader().bindNordLayerToChannel(4, stageSynthLayer(), {}, {}, "Stage", {}, {}, false));

    // The binding alone isn't enough: the test ticks once before it expects the panel link to have
    // its callbacks.
    instrument->serviceTick();
    ASSERT_TRUE(instrument->getNordPanelLink().hasCommandCallback());
    ASSERT_TRUE(instrument->getNordPanelLink().hasChangeCallback());
    // A panel action learned on a controller, played by the host.
    instrument->midiMap.setLearnActive(true);
    // Arms panel action 1001 directly in the map, since there is no editor to pick it in. The
    // first block then ties it to controller 80.
    ASSERT_TRUE(instrument->midiMap.selectTarget(2, 1001, "Painel"));
    juce::AudioBuffer<float> audio(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 80, 127), 0);
    instrument->processBlock(audio, midi);
    instrument->midiMap.setLearnActive(false);
    // The buffer still holds the event used for learning, which would otherwise be played again
    // with the new ones.
    midi.clear();
    // The controller was left at 127, so it goes to 0 first and back to 127 one sample later,
    // which gives a fresh press.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 80, 0), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 80, 127), 1);
    instrument->processBlock(audio, midi);
    // The overlay is a component, so the audio call doesn't make it; it is expected only after
    // this tick.
    instrument->serviceTick();
    ASSERT_NE(instrument->getStageOverlay(), nullptr);
    EXPECT_EQ(instrument->getStageOverlay()->getChannel(), 4);
    EXPECT_FALSE(instrument->getStageOverlay()->isVisible() && instrument->getStageOverlay()->isShowing())
        << "the overlay is never shown";

    open();
    EXPECT_EQ(instrument->getStageOverlay(), nullptr) << "the editor's own Stage page takes over";
    editor.reset();
    // Closing the editor leaves the panel link without a receiver until the next tick installs the
    // instrument's own callbacks again.
    instrument->serviceTick();
    ASSERT_TRUE(instrument->getNordPanelLink().hasCommandCallback()) << "the closed editor's callbacks are replaced";

    // A host thread changes a panel parameter: the tick forwards it.
    const auto& panel = instrument->getNordPanelParameters();
    ASSERT_FALSE(panel.empty());
    // The change is made on another thread, as a host may do it, and is only marked as pending
    // there. Joining first makes sure the mark is set before it is checked.
    std::thread host([&] { panel[0]->setValueNotifyingHost(0.75f); });
    host.join();
    EXPECT_TRUE(panel[0]->hasPendingChange());
    // The tick runs on the test's own thread, clears the mark and needs an overlay to deliver the
    // change to, so it makes a new one.
    instrument->serviceTick();
    EXPECT_FALSE(panel[0]->hasPendingChange());
    EXPECT_NE(instrument->getStageOverlay(), nullptr) << "the change reached a new overlay";
}
} // namespace
