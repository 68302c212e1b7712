// The views the instrument editor opens over a channel: at most one of each
// kind, each for its channel, closed at once and deleted in a later turn of
// the message loop; the Escape order; the remove dialog that cancels on Return
// and Escape; what "Abrir" opens for each kind of sound; and a key zone chosen
// in the zone editor with the mouse that the engine then plays (notes outside
// it silent at the output).
#include "EditorRig.h"

#include "editor/overlays/ChannelOverlays.h"
#include "editor/zones/ZoneEditorPanel.h"
#include "library/ui/TimbrePickerHost.h"
#include "nord/panel/PanelParameterPairs.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "organ/ui/TimbresTavrelOrganOverlay.h"
#include "tests/engine/hosted/TestPlugins.h"

namespace
{
using editortest::EditorWindow;
constexpr double overlaysRate = 48000.0;
constexpr int overlaysBlock = 480;

// Marks channel c as the main channel of an active stage-keyboard session that
// spans `mask`, with the program name given.
void startOverlaysSession(TimbresProcessor& engine, int c, std::uint32_t mask, const juce::String& program)
{
    auto& record = engine.stageSession().record();
    record.active = true;
    record.carrierChannel = c;
    record.channelMask = mask;
    record.program.name = program;
}

int overlaysChildrenNamed(juce::Component& parent, const juce::String& name)
{
    int n = 0;
    for (auto* child : parent.getChildren())
        n += child->getName() == name ? 1 : 0;
    return n;
}

bool escapeOnEditor(TimbresEditor& e)
{
    return e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
}

// The RMS of a key held for 0.3 s, after its attack.
double overlaysNoteLevel(TimbresProcessor& engine, int key)
{
    const auto out = hostedtest::render(engine, hostedtest::noteOn(key), 0.3, overlaysRate, overlaysBlock);
    // The release of the previous key dies away before the measured part.
    const int from = (int) (0.1 * overlaysRate);
    return juce::jmax(hostedtest::rms(out, 0, from, out.getNumSamples()),
                      hostedtest::rms(out, 1, from, out.getNumSamples()));
}

void overlaysAllNotesOff(TimbresProcessor& engine)
{
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    hostedtest::render(engine, off, 0.6, overlaysRate, overlaysBlock);
}

// The engine at the tests' rate in a sandbox of its own, and its editor in a
// window at 1200 x 700 once `show` is called (after the test has loaded the
// sounds the editor should find). The engine releases its resources before
// the window goes, as the program's shutdown does.
struct OverlaysRig
{
    editortest::Sandbox sandbox;
    TimbresProcessor engine;
    std::unique_ptr<EditorWindow> window;

    // Without reverb the output is the channels' own sound from the start.
    explicit OverlaysRig(bool withoutReverb = false)
    {
        if (withoutReverb)
            hostedtest::dryEngine(engine);
        engine.prepareToPlay(overlaysRate, overlaysBlock);
    }
    ~OverlaysRig() { engine.releaseResources(); }

    // The editor over a channel that plays the organ (null when either fails).
    TimbresEditor* showWithOrganOn(int channel)
    {
        return engine.loadOrganIntoChannel(channel, 0, nullptr, true) ? show() : nullptr;
    }
    TimbresEditor* show()
    {
        window = std::make_unique<EditorWindow>(engine);
        if (window->editor != nullptr)
            window->editor->setSize(1200, 700);
        return window->editor.get();
    }
};
} // namespace

TEST(EditorChannelOverlays, OneOfEachKindPerChannelDeletedInALaterTurn)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    OverlaysRig rig;
    auto& engine = rig.engine;
    ASSERT_TRUE(engine.loadOrganIntoChannel(2, 0, nullptr, true));
    ASSERT_TRUE(engine.loadOrganIntoChannel(5, 1, nullptr, true));
    // The zone editors below edit channels that hold a sound (a refresh closes
    // the zone editor of an empty channel).
    engine.channelSources().setSoundName(1, "Grand Piano", "");
    engine.channelSources().setSoundName(3, "Warm Pad", "");
    auto* editor = rig.show();
    ASSERT_NE(editor, nullptr);
    auto& e = *editor;

    // The zone editor: a second channel's replaces the first, which stays on
    // screen until the message loop deletes it.
    e.openZoneEditor(1);
    juce::Component::SafePointer<ZoneEditorPanel> first(e.getZoneEditor());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getChannelNumber(), 2);
    EXPECT_EQ(first->getBounds(), e.getLocalBounds());
    EXPECT_TRUE(first->hasKeyboardFocus(true));
    e.openZoneEditor(3);
    ASSERT_NE(e.getZoneEditor(), nullptr);
    EXPECT_EQ(e.getZoneEditorChannel(), 3);
    EXPECT_NE(e.getZoneEditor(), first.getComponent());
    ASSERT_NE(first, nullptr) << "deleted inside the call";
    EXPECT_EQ(first->getParentComponent(), &e);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return first == nullptr; }, 2000));
    EXPECT_EQ(overlaysChildrenNamed(e, "ZoneEditorPanel"), 1);
    // Opening it again on its channel keeps the edits in progress.
    auto* current = e.getZoneEditor();
    current->getQuickButton(4).onClick();
    e.openZoneEditor(3);
    EXPECT_EQ(e.getZoneEditor(), current);
    EXPECT_EQ(current->getKeyboard().getLow(), 60);

    // The stage-keyboard editor: one, for the channel it was opened on; hidden
    // when asked without showing.
    e.openNordEditor(4, true);
    juce::Component::SafePointer<NordStageEditorOverlay> nord(e.getNordEditor());
    ASSERT_NE(nord, nullptr);
    EXPECT_TRUE(nord->isVisible());
    EXPECT_EQ(nord->getChannel(), 4);
    e.openNordEditor(6, false);
    ASSERT_NE(e.getNordEditor(), nullptr);
    EXPECT_EQ(e.getNordEditorChannel(), 6);
    EXPECT_FALSE(e.getNordEditor()->isVisible());
    // The replaced one left the editor at once but is deleted later.
    ASSERT_NE(nord, nullptr);
    EXPECT_EQ(nord->getParentComponent(), nullptr);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return nord == nullptr; }, 2000));
    EXPECT_EQ(overlaysChildrenNamed(e, "NordStageEditorOverlay"), 1);
    // Shown later on the same channel: the same overlay, now visible.
    auto* hidden = e.getNordEditor();
    e.openNordEditor(6, true);
    EXPECT_EQ(e.getNordEditor(), hidden);
    EXPECT_TRUE(hidden->isVisible());

    // The organ editor: only for organ channels, one at a time.
    e.openOrganEditor(0);
    EXPECT_EQ(e.getOrganOverlay(), nullptr);
    e.openOrganEditor(2);
    juce::Component::SafePointer<TimbresTavrelOrganOverlay> organ(e.getOrganOverlay());
    ASSERT_NE(organ, nullptr);
    e.openOrganEditor(5);
    EXPECT_EQ(e.getOrganOverlayChannel(), 5);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return organ == nullptr; }, 2000));

    // Each closes itself from its own key or button: in a later turn.
    juce::Component::SafePointer<ZoneEditorPanel> zone(e.getZoneEditor());
    EXPECT_TRUE(zone->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_NE(e.getZoneEditor(), nullptr) << "closed inside its own key handler";
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return zone == nullptr && e.getZoneEditor() == nullptr; }, 2000));
    EXPECT_EQ(e.getZoneEditorChannel(), -1);
    juce::Component::SafePointer<NordStageEditorOverlay> shown(e.getNordEditor());
    EXPECT_TRUE(shown->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return shown == nullptr && e.getNordEditor() == nullptr; }, 2000));
    EXPECT_EQ(e.getNordEditorChannel(), -1);

    // Emptying a channel closes the views that show it; the editor may go
    // with views open and closed ones not yet deleted.
    e.openNordEditor(5, true);
    e.removeInstrument(5);
    EXPECT_EQ(e.getOrganOverlay(), nullptr);
    EXPECT_EQ(e.getNordEditor(), nullptr);
    e.openZoneEditor(2);
    e.openOrganEditor(2);
    e.closeZoneEditor();
    EXPECT_GT(e.channelOverlays().retiredCount(), 0);
}

// "Importar…" in the stage-keyboard editor opens the import chooser over the
// editor, which stays open on its channel for what the player imports.
TEST(EditorChannelOverlays, ImportFromTheStageKeyboardEditorKeepsTheEditorOpen)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    OverlaysRig rig;
    auto* editor = rig.show();
    ASSERT_NE(editor, nullptr);
    auto& e = *editor;
    e.openNordEditor(3, true);
    juce::Component::SafePointer<NordStageEditorOverlay> nord(e.getNordEditor());
    ASSERT_NE(nord, nullptr);
    nord->importButton.triggerClick();
    juce::FileChooserDialogBox* chooser = nullptr;
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            chooser = dynamic_cast<juce::FileChooserDialogBox*>(juce::Component::getCurrentlyModalComponent());
            return chooser != nullptr;
        },
        3000));
    EXPECT_TRUE(chooser->getName().startsWith("Importar arquivo Nord")) << chooser->getName();
    EXPECT_EQ(e.getNordEditor(), nord.getComponent());
    EXPECT_EQ(e.getNordEditorChannel(), 3);
    ASSERT_NE(nord, nullptr);
    EXPECT_TRUE(nord->isVisible());
    chooser->exitModalState(0);
    tavreltest::pumpFor(100);
    EXPECT_NE(nord, nullptr);
    EXPECT_EQ(e.getNordEditorChannel(), 3);
}

TEST(EditorChannelOverlays, EscapeClosesThePickerThenZoneThenVisibleStageKeyboardThenOrgan)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    OverlaysRig rig;
    auto* editor = rig.showWithOrganOn(2);
    ASSERT_NE(editor, nullptr);
    auto& e = *editor;

    e.openOrganEditor(2);
    e.openNordEditor(3, true);
    e.openZoneEditor(4);
    e.openTimbrePicker(1);
    ASSERT_NE(e.picker().getOpenPicker(), nullptr);
    ASSERT_NE(e.getZoneEditor(), nullptr);
    ASSERT_NE(e.getNordEditor(), nullptr);
    ASSERT_NE(e.getOrganOverlay(), nullptr);

    EXPECT_TRUE(escapeOnEditor(e));
    EXPECT_EQ(e.picker().getOpenPicker(), nullptr);
    EXPECT_NE(e.getZoneEditor(), nullptr);
    EXPECT_TRUE(escapeOnEditor(e));
    EXPECT_EQ(e.getZoneEditor(), nullptr);
    EXPECT_NE(e.getNordEditor(), nullptr);
    EXPECT_TRUE(escapeOnEditor(e));
    EXPECT_EQ(e.getNordEditor(), nullptr);
    EXPECT_NE(e.getOrganOverlay(), nullptr);
    EXPECT_TRUE(escapeOnEditor(e));
    EXPECT_EQ(e.getOrganOverlay(), nullptr);
    // Nothing left: Escape goes on to the window.
    EXPECT_FALSE(escapeOnEditor(e));
    tavreltest::pumpFor(50);

    // A hidden stage-keyboard editor is skipped.
    e.openNordEditor(3, false);
    e.openOrganEditor(2);
    EXPECT_TRUE(e.closeTopOverlay());
    EXPECT_EQ(e.getOrganOverlay(), nullptr);
    EXPECT_NE(e.getNordEditor(), nullptr);
    EXPECT_FALSE(e.closeTopOverlay());
    EXPECT_NE(e.getNordEditor(), nullptr);
    tavreltest::pumpFor(50);
}

TEST(EditorChannelOverlays, RemoveDialogCancelsOnReturnAndEscapeAndGuardsTheSessionsProgram)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    OverlaysRig rig;
    auto* editor = rig.showWithOrganOn(2);
    ASSERT_NE(editor, nullptr);
    auto& e = *editor;
    auto& engine = rig.engine;
    const auto name = e.channelInstrumentName(2);
    ASSERT_TRUE(name.isNotEmpty());
    ASSERT_TRUE(e.channelHasInstrument(2));

    auto openDialog = [&]() -> juce::AlertWindow* {
        e.confirmRemoveInstrument(2);
        tavreltest::pumpFor(50);
        return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    };
    auto buttonOf = [](juce::AlertWindow& alert, const juce::String& text) -> juce::TextButton* {
        for (auto* child : alert.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    };
    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        auto* alert = openDialog();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->getName(), "Remover do canal 3");
        auto* remove = buttonOf(*alert, "Remover");
        auto* cancel = buttonOf(*alert, "Cancelar");
        ASSERT_NE(remove, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_FALSE(remove->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::returnKey)));
        EXPECT_FALSE(remove->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
        EXPECT_FALSE(remove->getWantsKeyboardFocus());
        EXPECT_TRUE(cancel->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::returnKey)));
        EXPECT_TRUE(cancel->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
        // The key as the window gets it: the shortcut clicks "Cancelar".
        alert->getPeer()->handleKeyPress(juce::KeyPress(key));
        EXPECT_TRUE(
            tavreltest::pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 3000));
        EXPECT_TRUE(engine.isChannelOrgan(2)) << "removed on key " << key;
    }
    // Only "Remover" removes.
    auto* alert = openDialog();
    ASSERT_NE(alert, nullptr);
    buttonOf(*alert, "Remover")->triggerClick();
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return !engine.isChannelOrgan(2); }, 3000));
    EXPECT_FALSE(e.channelHasInstrument(2));

    // The session's main channel holds the program, by its name; emptying it
    // from the picker asks first instead of emptying at once.
    startOverlaysSession(engine, 7, (1u << 7) | (1u << 8), "Culto Domingo");
    EXPECT_TRUE(e.channelHasInstrument(7));
    EXPECT_EQ(e.channelInstrumentName(7), "Culto Domingo");
    e.openTimbrePicker(7);
    ASSERT_NE(e.picker().getOpenPicker(), nullptr);
    e.applyPickerChoice(7, 1);
    EXPECT_EQ(e.picker().getOpenPicker(), nullptr);
    tavreltest::pumpFor(50);
    auto* sessionAlert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(sessionAlert, nullptr);
    EXPECT_EQ(sessionAlert->getName(), "Remover do canal 8");
    sessionAlert->exitModalState(0);
    tavreltest::pumpFor(100);
}

TEST(EditorChannelOverlays, AbrirOpensWhatTheChannelsSoundAsksFor)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    OverlaysRig rig;
    auto& engine = rig.engine;
    ASSERT_TRUE(engine.loadOrganIntoChannel(2, 0, nullptr, true));
    ASSERT_TRUE(engine.loadSoundFontIntoChannel(4, timGm, 0, true));
    auto* editor = rig.show();
    ASSERT_NE(editor, nullptr);
    auto& e = *editor;
    tavreltest::pumpFor(50);

    // An empty channel: nothing.
    e.openChannelEditor(0);
    EXPECT_FALSE(editortest::menuWasOpen());
    EXPECT_EQ(e.getOrganOverlay(), nullptr);
    EXPECT_EQ(e.getNordEditor(), nullptr);
    EXPECT_EQ(e.instrumentWindow(0), nullptr);
    // A SoundFont: its preset menu.
    e.openChannelEditor(4);
    EXPECT_TRUE(editortest::menuWasOpen());
    EXPECT_EQ(e.getNordEditor(), nullptr);
    // An organ: the organ editor.
    e.openChannelEditor(2);
    ASSERT_NE(e.getOrganOverlay(), nullptr);
    EXPECT_EQ(e.getOrganOverlayChannel(), 2);
    e.closeOrganEditor();
    // A channel of the stage-keyboard session, and a channel bound to a
    // stage-keyboard layer: the stage-keyboard editor on that channel.
    startOverlaysSession(engine, 9, (1u << 9) | (1u << 10), "Culto");
    e.openChannelEditor(10);
    ASSERT_NE(e.getNordEditor(), nullptr);
    EXPECT_EQ(e.getNordEditorChannel(), 10);
    EXPECT_TRUE(e.getNordEditor()->isVisible());
    engine.stageSession().record() = {};
    engine.channelSources()[12].nordEnabled = true;
    e.openChannelEditor(12);
    EXPECT_EQ(e.getNordEditorChannel(), 12);
    engine.channelSources()[12].nordEnabled = false;
    // A SoundFont comes before the session's channels.
    startOverlaysSession(engine, 4, 1u << 4, "Culto");
    e.closeNordEditor();
    e.openChannelEditor(4);
    EXPECT_TRUE(editortest::menuWasOpen());
    EXPECT_EQ(e.getNordEditor(), nullptr);
    engine.stageSession().record() = {};
    tavreltest::pumpFor(50);
}

TEST(EditorChannelOverlays, AZoneDraggedInTheZoneEditorIsWhatTheEngineThenPlays)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    OverlaysRig rig(true);
    auto& engine = rig.engine;
    ASSERT_TRUE(engine.loadOrganIntoChannel(0, 0, nullptr, true));
    auto* editor = rig.show();
    ASSERT_NE(editor, nullptr);
    auto& e = *editor;
    tavreltest::pumpFor(50);
    // Both keys sound before a zone is set.
    ASSERT_GT(overlaysNoteLevel(engine, 40), 1e-3);
    overlaysAllNotesOff(engine);
    ASSERT_GT(overlaysNoteLevel(engine, 76), 1e-3);
    overlaysAllNotesOff(engine);

    // The player opens the zone editor and drags a new range from C4 (60) past
    // the keyboard's right end with the mouse.
    e.openZoneEditor(0);
    auto* panel = e.getZoneEditor();
    ASSERT_NE(panel, nullptr);
    tavreltest::pumpFor(50);
    auto& keys = panel->getKeyboard();
    ASSERT_FALSE(keys.getWhiteKeys().empty());
    float c4 = 0.0f;
    for (const auto& k : keys.getWhiteKeys())
        if (k.note == 60)
            c4 = k.x + k.width / 2;
    const int y = (int) (keys.keyArea().getBottom() - 10.0f);
    const auto from = e.getLocalPoint(&keys, juce::Point<int>((int) c4, y));
    const auto to = e.getLocalPoint(&keys, juce::Point<int>(keys.getWidth() + 80, y));
    rig.window->press(from, editortest::Source::mouse, false, 0, to);
    EXPECT_EQ(engine.getChannelRouting().routing(0).noteLow.load(), 60);
    EXPECT_EQ(engine.getChannelRouting().routing(0).noteHigh.load(), 127);
    EXPECT_EQ(panel->getRangeLabel().getText(), juce::String::fromUTF8("C4  \xe2\x80\x93  G9"));

    // The engine plays only the zone: E2 is silent at the output, E5 sounds.
    EXPECT_LT(overlaysNoteLevel(engine, 40), 1e-6);
    overlaysAllNotesOff(engine);
    EXPECT_GT(overlaysNoteLevel(engine, 76), 1e-3);
    overlaysAllNotesOff(engine);

    // A quick button narrows it the other way.
    panel->getQuickButton(3).triggerClick(); // "Abaixo de C4"
    tavreltest::pumpFor(50);
    EXPECT_EQ(engine.getChannelRouting().routing(0).noteHigh.load(), 59);
    EXPECT_LT(overlaysNoteLevel(engine, 76), 1e-6);
    overlaysAllNotesOff(engine);
    EXPECT_GT(overlaysNoteLevel(engine, 40), 1e-3);
}

TEST(EditorChannelOverlays, StageKeyboardEntryOpensOnTheSessionsChannelElseABoundLayerElseTheSelectedChannel)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    OverlaysRig rig;
    auto& engine = rig.engine;
    auto* editor = rig.show();
    ASSERT_NE(editor, nullptr);
    auto& e = *editor;
    int shownChanges = 0;
    e.onNordEditorShownChanged = [&] { ++shownChanges; };

    // An empty rack and no stage-keyboard files: the editor still opens, on
    // the selected channel (none selected: channel 1).
    e.openStageKeyboard();
    ASSERT_NE(e.getNordEditor(), nullptr);
    EXPECT_EQ(e.getNordEditorChannel(), 0);
    EXPECT_TRUE(e.getNordEditor()->isVisible());
    EXPECT_TRUE(e.isStageViewVisible());
    EXPECT_EQ(engine.getSoundMask(), 0u) << "nothing to load, nothing loaded";
    EXPECT_EQ(shownChanges, 1);
    // Back to the mixer closes the stage view.
    e.closeSubPanel();
    EXPECT_EQ(e.getNordEditor(), nullptr);
    EXPECT_FALSE(e.isStageViewVisible());
    EXPECT_EQ(shownChanges, 2);

    e.selectChannel(6);
    e.openStageView();
    EXPECT_EQ(e.getNordEditorChannel(), 6);
    // A channel bound to a stage-keyboard layer comes before the selection.
    engine.channelSources()[3].nordEnabled = true;
    e.openStageKeyboard();
    EXPECT_EQ(e.getNordEditorChannel(), 3);
    // The session's main channel comes first.
    startOverlaysSession(engine, 9, 1u << 9, "Culto");
    e.openStageKeyboard();
    EXPECT_EQ(e.getNordEditorChannel(), 9);
    engine.stageSession().record() = {};
    engine.channelSources()[3].nordEnabled = false;
    tavreltest::pumpFor(50);
}

// The stage-keyboard editor reports program changes in bursts (a knob turned,
// a program list paged): the strips refresh at once, then at most every 120 ms
// while changes keep coming, and once more for the last of them.
TEST(EditorChannelOverlays, StageKeyboardProgramChangesRefreshTheStripsAtMostEvery120Ms)
{
    editortest::Sandbox sandbox;
    TimbresProcessor engine;
    juce::Component editor;
    editor.setSize(800, 600);
    int refreshes = 0, rebuilds = 0;
    ChannelOverlays::Host host;
    host.refreshStrips = [&] { ++refreshes; };
    host.rebuildTimbreList = [&] { ++rebuilds; };
    ChannelOverlays overlays(editor, engine, host);
    overlays.openNordEditor(2, false);
    auto* nord = overlays.nordEditor();
    ASSERT_NE(nord, nullptr);
    EXPECT_FALSE(nord->isVisible());
    EXPECT_EQ(nord->getBounds(), editor.getLocalBounds());

    for (int i = 0; i < 5; ++i)
        nord->onProgramLoaded();
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return refreshes >= 2; }, 3000));
    EXPECT_EQ(refreshes, 2) << "the burst's last change is shown once";
    tavreltest::pumpFor(2 * ChannelOverlays::stripRefreshIntervalMs + 100);
    EXPECT_EQ(refreshes, 2) << "nothing more without changes";
    // After the quiet time a change refreshes at once again.
    nord->onProgramLoaded();
    EXPECT_EQ(refreshes, 3);
    // A library change rebuilds the sound list and refreshes the strips.
    nord->onMemoryChanged();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(refreshes, 4);
}

// A sound that goes while its views are open (a restore, a program change,
// another window emptying the channel) takes its organ and zone editors with
// it at the next strip refresh; views of sounds still there stay open.
TEST(EditorChannelOverlays, RefreshClosesTheViewsOfASoundThatWent)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    OverlaysRig rig;
    auto* editor = rig.showWithOrganOn(2);
    ASSERT_NE(editor, nullptr);
    auto& e = *editor;
    auto& engine = rig.engine;

    e.openOrganEditor(2);
    e.openZoneEditor(2);
    ASSERT_NE(e.getOrganOverlay(), nullptr);
    ASSERT_NE(e.getZoneEditor(), nullptr);
    e.refreshChannelStrips();
    EXPECT_NE(e.getOrganOverlay(), nullptr) << "the organ is still there";
    EXPECT_NE(e.getZoneEditor(), nullptr);
    EXPECT_EQ(e.getZoneEditorChannel(), 2);

    // Emptied behind the editor's back.
    engine.channelLifecycle().clearChannel(2);
    e.refreshChannelStrips();
    EXPECT_EQ(e.getOrganOverlay(), nullptr);
    EXPECT_EQ(e.getOrganOverlayChannel(), -1);
    EXPECT_EQ(e.getZoneEditor(), nullptr);
    EXPECT_EQ(e.getZoneEditorChannel(), -1);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return e.channelOverlays().retiredCount() == 0; }, 2000));
}

// Mapped panel controls act on the stage-keyboard editor: the open one, else
// one opened on the program's primary channel, else on the first channel bound
// to a stage-keyboard layer; with neither there is none to open.
TEST(EditorChannelOverlays, MappedPanelControlsFindOrOpenTheStageKeyboardEditor)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    editortest::Sandbox sandbox;
    TimbresProcessor engine;
    engine.prepareToPlay(overlaysRate, overlaysBlock);
    EditorWindow window(engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;
    e.setSize(1200, 700);

    EXPECT_EQ(e.findOrOpenNordEditor(), nullptr);
    EXPECT_EQ(e.getNordEditor(), nullptr) << "nothing plays the stage keyboard: nothing opens";

    engine.channelSources()[7].nordEnabled = true;
    engine.channelSources()[10].nordEnabled = true;
    auto* found = e.findOrOpenNordEditor();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, e.getNordEditor());
    EXPECT_EQ(e.getNordEditorChannel(), 7) << "the first bound channel";
    EXPECT_TRUE(found->isVisible());
    // Open already: the same one, even when a program starts elsewhere.
    startOverlaysSession(engine, 12, 1u << 12, "Culto");
    EXPECT_EQ(e.findOrOpenNordEditor(), found);
    EXPECT_EQ(e.getNordEditorChannel(), 7);

    e.closeNordEditor();
    auto* onProgram = e.findOrOpenNordEditor();
    ASSERT_NE(onProgram, nullptr);
    EXPECT_EQ(e.getNordEditorChannel(), 12) << "the program's primary channel comes first";
    // A session that holds no channel has no primary channel.
    e.closeNordEditor();
    engine.stageSession().record().channelMask = 0;
    e.findOrOpenNordEditor();
    EXPECT_EQ(e.getNordEditorChannel(), 7);
    e.closeNordEditor();
    engine.stageSession().record() = {};
    engine.channelSources()[7].nordEnabled = false;
    engine.channelSources()[10].nordEnabled = false;
    tavreltest::pumpFor(50);
    engine.releaseResources();
}

// "Adicionar" pressed twice within 400 ms (a double click, a press that reached
// both the chooser and the button) leaves the picker open; pressed again later
// it closes; another channel's press moves the picker there. The picker starts
// from what the strip shows: an empty channel's "(vazio)" gives no subtitle.
TEST(EditorChannelOverlays, PickerAskedAgainClosesOnlyAfter400Ms)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    OverlaysRig rig;
    auto* editor = rig.showWithOrganOn(2);
    ASSERT_NE(editor, nullptr);
    auto& e = *editor;
    e.refreshChannelStrips();

    e.strip(3).instrumentChooser.setSelectedId(1, juce::dontSendNotification);
    ASSERT_EQ(e.strip(3).instrumentChooser.getText(), "(vazio)");
    e.openTimbrePicker(3);
    ASSERT_NE(e.picker().getOpenPicker(), nullptr);
    EXPECT_TRUE(e.picker().getOpenPicker()->currentName.isEmpty());
    e.openTimbrePicker(3);
    EXPECT_NE(e.picker().getOpenPicker(), nullptr) << "a second ask within 400 ms keeps it open";
    tavreltest::pumpFor((int) TimbresEditor::pickerReopenGuardMs + 30);
    e.openTimbrePicker(3);
    EXPECT_EQ(e.picker().getOpenPicker(), nullptr) << "asked again later, it closes";

    e.openTimbrePicker(3);
    ASSERT_NE(e.picker().getOpenPicker(), nullptr);
    e.openTimbrePicker(2);
    ASSERT_NE(e.picker().getOpenPicker(), nullptr) << "another channel's ask moves it, at once";
    EXPECT_EQ(e.picker().getOpenChannel(), 2);
    EXPECT_EQ(e.picker().getOpenPicker()->currentName, e.strip(2).instrumentChooser.getText());
    EXPECT_FALSE(e.picker().getOpenPicker()->currentName.isEmpty());
    e.closeTimbrePicker();
    tavreltest::pumpFor(50);
}

// A host change of a panel parameter and a mapped panel command reach the
// stage-keyboard panel, opening its editor on the program's main channel first.
TEST(EditorChannelOverlays, PanelHooksOpenTheStageKeyboardEditorAndActOnItsPanel)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    OverlaysRig rig;
    startOverlaysSession(rig.engine, 2, 1u << 2, "Hino");
    auto* e = rig.show();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->getNordEditor(), nullptr);

    const int drawbar3 = faithful::FirstDrawbar + 2;
    const int parameter = faithful::parameterNumberOf(drawbar3);
    ASSERT_GT(parameter, 0);
    for (auto* p : rig.engine.getNordPanelParameters())
        if (p->getPanelParameterId() == parameter)
            p->setValue(0.5f);
    auto* overlay = e->getNordEditor();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(e->getNordEditorChannel(), 2);
    EXPECT_EQ(overlay->getCanvas().drawbars[2], 4);
    EXPECT_EQ(overlay->getCanvas().readoutText, "DRAWBAR 3: 4");

    // LIVE MODE pressed from a mapped control, then refused once the editor is closing.
    const int liveMode = 75;
    const auto code =
        faithful::targetCode({ faithful::parameterNumberOf(liveMode), liveMode, faithful::TargetVariant::Press });
    ASSERT_GT(code, 0);
    const bool before = overlay->getCanvas().liveMode;
    rig.engine.getNordPanelLink().sendCommand(code);
    EXPECT_NE(overlay->getCanvas().liveMode, before);
    overlay->closing = true;
    rig.engine.getNordPanelLink().sendCommand(code);
    EXPECT_NE(overlay->getCanvas().liveMode, before);
}
