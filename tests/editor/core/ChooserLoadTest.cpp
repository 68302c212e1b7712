// A strip's choosers reach the engine's real loaders, each followed by a note
// rendered through the engine: a library timbre chosen in the timbre picker the
// strip opens, a SoundFont from a Debian package, our VST3 test instrument with
// a zam-plugins effect as the channel's insert. A file that fails to load leaves
// the channel as it was and the status line names the failure.
#include "EditorRig.h"

#include "editor/overlays/RemoveConfirmation.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"
#include "library/LibrarySandbox.h"
#include "library/SoundFontImport.h"
#include "library/SoundNames.h"
#include "library/ui/TimbrePickerHost.h"
#include "tests/engine/hosted/TestPlugins.h"
#include "tests/library/ui/PickerRows.h"

namespace
{
using editortest::EditorWindow;
constexpr double chooserRate = 48000.0;
constexpr int chooserBlock = 480;

using pickertest::rowTitled;

// A4 (or the key given) for 0.4 s through the engine; the RMS after the attack.
double noteLevel(TimbresProcessor& engine, int key, double* hz = nullptr)
{
    const auto out = hostedtest::render(engine, hostedtest::noteOn(key), 0.4, chooserRate, chooserBlock);
    const int from = (int) (0.08 * chooserRate), to = out.getNumSamples();
    if (hz != nullptr)
        *hz = hostedtest::zeroCrossingHz(out, 0, from, to, chooserRate);
    return hostedtest::rms(out, 0, from, to);
}
} // namespace

TEST(EditorChoosers, LibraryTimbreFromThePickerTheStripOpens)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!librarytest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    librarytest::Sandbox box;
    ASSERT_TRUE(
        librarytest::soxTone(box.live.getChildFile("Pianos/Concert Grand/Concert Grand-A3-V127-1.wav"), 440.0, 2.0));
    TimbresProcessor engine;
    hostedtest::dryEngine(engine);
    engine.prepareToPlay(chooserRate, chooserBlock);
    ASSERT_TRUE(editortest::timbresListed(engine, 1));
    EditorWindow window(engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return e.picker().entriesCurrent(); }, 10000));

    // The strip's chooser asks for its pop-up: the picker opens for channel 3 instead.
    e.strip(3).instrumentChooser.showPopup();
    auto* picker = e.picker().getOpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(e.picker().getOpenChannel(), 3);
    EXPECT_EQ(e.getSelectedChannel(), 3);
    const int row = rowTitled(*picker, "Concert Grand");
    ASSERT_GE(row, 0);
    picker->activateRow(row);
    ASSERT_TRUE(editortest::channelLoaded(engine, 3));
    EXPECT_EQ(engine.getChannelSoundName(3), "Concert Grand");
    tavreltest::pumpFor(50);
    EXPECT_TRUE(e.strip(3).hasContent);
    EXPECT_EQ(e.strip(3).instrumentChooser.getSelectedId(), StripActions::libraryBaseId);
    EXPECT_EQ(e.getStatusLabel().getText(), "Pronto");

    double hz = 0.0;
    EXPECT_GT(noteLevel(engine, 69, &hz), 0.02);
    EXPECT_NEAR(hz, 440.0, 440.0 * 0.02);
    engine.releaseResources();
}

TEST(EditorChoosers, SoundFontPresetAndAFileThatFailsToLoad)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    librarytest::Sandbox box;
    const auto folder = SoundFontImport::soundFontFolder();
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(timGm.copyFileTo(folder.getChildFile("TimGM6mb.sf2")));
    ASSERT_TRUE(folder.getChildFile("Broken.sf2").replaceWithText("RIFF this is not a SoundFont"));

    TimbresProcessor engine;
    hostedtest::dryEngine(engine);
    engine.prepareToPlay(chooserRate, chooserBlock);
    EditorWindow window(engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;
    const auto& fonts = e.picker().soundChoices().soundFontFiles;
    // The folder is read off the message thread.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return fonts.size() == 2; }, 10000));
    const int broken = fonts[0].getFileName() == "Broken.sf2" ? 0 : 1;
    const int good = 1 - broken;

    // The SoundFont chosen in channel 1's chooser loads (off the message thread) and plays.
    auto& chooser = e.strip(1).instrumentChooser;
    chooser.setSelectedId(StripActions::soundFontBaseId + good, juce::sendNotificationSync);
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return (engine.getSoundMask() & (1u << 1)) != 0; }, 10000));
    const auto name = engine.getChannelSoundName(1);
    EXPECT_TRUE(name.isNotEmpty());
    tavreltest::pumpFor(50);
    EXPECT_GT(noteLevel(engine, 60), 0.005);

    // The broken file: the channel keeps its SoundFont and the status line shows the failure.
    chooser.setSelectedId(StripActions::soundFontBaseId + broken, juce::sendNotificationSync);
    EXPECT_TRUE(tavreltest::pumpUntil(
        [&] { return e.getStatusLabel().getText() == juce::String::fromUTF8("Falha ao carregar \xe2\x80\x94 Broken"); },
        10000));
    EXPECT_EQ(engine.getChannelSoundName(1), name);
    EXPECT_TRUE(engine.getSoundMask() & (1u << 1));
    EXPECT_EQ(e.getStatusLabel().getText(), juce::String::fromUTF8("Falha ao carregar \xe2\x80\x94 Broken"));
    // The strip still shows the bank that plays: its id in the one SoundFont list,
    // the preset's name in the chooser.
    EXPECT_EQ(e.picker().currentIdFor(1), StripActions::soundFontBaseId + good);
    EXPECT_EQ(e.strip(1).instrumentChooser.getText(), timbreDisplayName(name));
    EXPECT_GT(noteLevel(engine, 60), 0.005);
    // An id past the end of the list does nothing.
    chooser.setSelectedId(StripActions::soundFontBaseId + 7, juce::dontSendNotification);
    e.applyInstrumentChoice(1);
    EXPECT_EQ(engine.getChannelSoundName(1), name);
    engine.releaseResources();
}

TEST(EditorChoosers, HostedInstrumentWithAZamInsert)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    librarytest::Sandbox box;
    hostedtest::Hosting hosting;
    TimbresProcessor engine;
    hosting.link(engine);
    hostedtest::dryEngine(engine);
    engine.prepareToPlay(chooserRate, chooserBlock);
    EditorWindow window(engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;

    // The scan adds the instrument to the known list; the chooser lists it.
    ASSERT_NE(hosting.scan("TavrelTestSynth"), nullptr);
    tavreltest::pumpFor(100);
    const auto& plugins = e.instrumentChoices().instrumentPlugins;
    int index = -1;
    for (int i = 0; i < plugins.size(); ++i)
        if (plugins[i].name == "TavrelTest Synth")
            index = i;
    ASSERT_GE(index, 0);
    // Channel 6 muted before: the completion switches it on, unmuted.
    tavrel::engine::setParameterValue(engine.channelParameters(6).mute, 1.0f);
    e.strip(6).instrumentChooser.setSelectedId(StripActions::pluginBaseId + index, juce::sendNotificationSync);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return e.instrumentWindow(6) != nullptr; }, 15000));
    ASSERT_NE(engine.getChannelProcessor(6), nullptr);
    // Its window stays above the others until the host says otherwise.
    auto* pluginWindow = dynamic_cast<juce::TopLevelWindow*>(e.instrumentWindow(6));
    ASSERT_NE(pluginWindow, nullptr);
    EXPECT_TRUE(pluginWindow->isAlwaysOnTop());
    // It opens at the fixed place of plug-in windows, not over the console's centre.
    EXPECT_EQ(pluginWindow->getScreenPosition(), juce::Point<int>(220, 160));
    e.setPluginWindowsOnTop(false);
    EXPECT_FALSE(pluginWindow->isAlwaysOnTop());
    e.setPluginWindowsOnTop(true);
    EXPECT_TRUE(pluginWindow->isAlwaysOnTop());
    // The plug-in taken out behind the editor's back: the next refresh closes its
    // window; chosen again, it comes back with a window of its own.
    engine.getHostedPluginSlots().clearChannelInstrumentPlugin(6);
    e.refreshChannelStrips();
    EXPECT_EQ(e.instrumentWindow(6), nullptr);
    e.strip(6).instrumentChooser.setSelectedId(StripActions::pluginBaseId + index, juce::sendNotificationSync);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return e.instrumentWindow(6) != nullptr; }, 15000));
    ASSERT_NE(engine.getChannelProcessor(6), nullptr);
    EXPECT_FALSE(engine.channelParameters(6).mute->get());
    EXPECT_TRUE(engine.channelParameters(6).on->get());
    tavreltest::pumpFor(50);
    EXPECT_TRUE(e.strip(6).hasContent);
    // A plug-in that is not of the Kontakt family: the generic plug-in picture, keyed by its name.
    EXPECT_EQ(e.strip(6).timbreGlyph.getKind(), 11);
    EXPECT_EQ(e.strip(6).timbreGlyph.getKey(), "TavrelTest Synth");
    // A hosted instrument: the effect knobs without attack and release; the EQ
    // page button swaps in the EQ knobs.
    using K = tavrel::editor::ChannelStrip::Knob;
    auto& strip = e.strip(6);
    EXPECT_TRUE(strip.knob(K::comp).isVisible());
    EXPECT_FALSE(strip.knob(K::attack).isVisible());
    EXPECT_FALSE(strip.knob(K::low).isVisible());
    EXPECT_EQ(strip.eqPageButton.getButtonText(), "EQ");
    strip.eqPageButton.triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_TRUE(strip.knob(K::low).isVisible());
    EXPECT_FALSE(strip.knob(K::comp).isVisible());
    EXPECT_EQ(strip.eqPageButton.getButtonText(), "Efeitos"); // the wide layout
    strip.eqPageButton.triggerClick();
    tavreltest::pumpFor(50);
    double hz = 0.0;
    EXPECT_GT(noteLevel(engine, 69, &hz), 0.02);
    EXPECT_NEAR(hz, 440.0, 440.0 * 0.01);
    for (int i = 0; i < 14 && e.strip(6).bounds.isEmpty(); ++i)
        e.scrollChannels(1);
    EXPECT_FALSE(e.strip(6).bounds.isEmpty());
    const auto shot = window.screenshot("editor-mixer-view-instrument.png");
    EXPECT_GT(shot.getSize(), 1000);

    // A zam-plugins effect in the channel's first insert: the note still comes through it.
    const juce::File zam("/usr/lib/vst3/ZamEQ2.vst3");
    if (!zam.exists())
    {
        std::cout << "zam-plugins is not installed: insert step skipped" << std::endl;
        engine.releaseResources();
        return;
    }
    auto eq = hosting.scan(zam);
    ASSERT_NE(eq, nullptr);
    const int slot = 2 + 4 * 6;
    ASSERT_EQ(hostedtest::loadInsert(engine, slot, *eq), "");
    auto* pinned = engine.getHostedPluginSlots().insertSlots().acquireInsertPlugin(slot);
    ASSERT_NE(pinned, nullptr);
    engine.getHostedPluginSlots().insertSlots().releaseInsertPlugin(slot, pinned);
    EXPECT_GT(noteLevel(engine, 69, &hz), 0.02);
    EXPECT_NEAR(hz, 440.0, 440.0 * 0.01);

    // The clear button asks first: Escape keeps the instrument, "Remover" removes
    // it, closes its window and empties the channel.
    auto alertButton = [](const juce::String& text) -> juce::Button* {
        auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        for (int i = 0; alert != nullptr && i < alert->getNumChildComponents(); ++i)
            if (auto* b = dynamic_cast<juce::Button*>(alert->getChildComponent(i));
                b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    };
    e.strip(6).clearButton.triggerClick();
    tavreltest::pumpFor(100);
    auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Remover do canal 7");
    EXPECT_EQ(removeconfirmation::textsFor(6, "TavrelTest Synth", false).message,
              juce::String::fromUTF8("\"TavrelTest Synth\" sai do canal. Isso n\xc3\xa3o tem como desfazer."));
    auto* cancel = alertButton("Cancelar");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(cancel->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_FALSE(alertButton("Remover")->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::returnKey)));
    static_cast<juce::Component*>(alert)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    tavreltest::pumpFor(100);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_NE(engine.getChannelProcessor(6), nullptr);
    e.strip(6).clearButton.triggerClick();
    tavreltest::pumpFor(100);
    auto* remove = alertButton("Remover");
    ASSERT_NE(remove, nullptr);
    remove->triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.getChannelProcessor(6) == nullptr; }, 5000));
    EXPECT_EQ(e.instrumentWindow(6), nullptr);
    EXPECT_EQ(engine.getChannelProcessor(6), nullptr);
    engine.releaseResources();
}
