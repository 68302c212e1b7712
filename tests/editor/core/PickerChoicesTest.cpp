// The sounds of the engine's own sources as a player reaches them from a strip:
// the organ engine's models in the timbre picker (the "Órgãos" filter), loaded
// on the channel with their editor opened; a SoundFont's preset menu, which
// switches the channel to another General MIDI sound; one SoundFont list behind
// the strips' choosers and the picker, also after an import; and a restored
// channel whose sound is gone, which keeps saying so. Input goes through the
// window's peer as the windowing system's events do; sound is checked in what
// the engine renders.
#include "EditorRig.h"

#include "editor/overlays/SoundFontPresetMenu.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"
#include "library/EngineSoundChoices.h"
#include "library/LibrarySandbox.h"
#include "library/SoundFontImport.h"
#include "library/SoundNames.h"
#include "library/ui/TimbrePickerHost.h"
#include "organ/ui/TimbresTavrelOrganOverlay.h"
#include "tests/engine/hosted/TestPlugins.h"
#include "tests/library/ui/PickerRows.h"

namespace pickerchoices
{
using editortest::EditorWindow;
constexpr double rate = 48000.0;
constexpr int block = 480;
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

// Debian's General MIDI bank in the sandbox's SoundFont folder, as a player
// who copied it there has it.
bool installTimGm()
{
    const auto folder = SoundFontImport::soundFontFolder();
    return folder.createDirectory() && timGm.copyFileTo(folder.getChildFile("TimGM6mb.sf2"));
}

using pickertest::rowTitled;

// A key held for `seconds` on MIDI channel 1 through the engine (what the engine
// plays, both sides).
juce::AudioBuffer<float> play(TimbresProcessor& engine, int key, double seconds)
{
    return hostedtest::render(engine, hostedtest::noteOn(key), seconds, rate, block);
}

// Lets the engine ring out and forget the last note before the next one.
void silence(TimbresProcessor& engine)
{
    juce::MidiBuffer off;
    for (int ch = 1; ch <= 16; ++ch)
        off.addEvent(juce::MidiMessage::allNotesOff(ch), 0);
    hostedtest::render(engine, off, 1.5, rate, block);
}

juce::String chooserItemText(juce::ComboBox& chooser, int id)
{
    const int index = chooser.indexOfItemId(id);
    return index >= 0 ? chooser.getItemText(index) : juce::String("<sem item>");
}

// A saved engine state with these LAYER elements.
juce::MemoryBlock engineState(std::vector<std::unique_ptr<juce::XmlElement>> layers)
{
    juce::XmlElement root("TIMBRES2");
    for (auto& l : layers)
        root.addChildElement(l.release());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(root, block);
    return block;
}

// The four organ models are listed under "Órgãos"; the one a player picks with
// the mouse plays on the channel, and its editor opens over the console.
TEST(EditorPicker, OrganModelsAreListedAndTheChosenOneLoadsWithItsEditor)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    librarytest::Sandbox box;
    TimbresProcessor engine;
    hostedtest::dryEngine(engine);
    engine.prepareToPlay(rate, block);
    EditorWindow window(engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;
    e.setSize(1280, 720);
    tavreltest::pumpFor(100);

    // Channel 1's "Escolher timbre" opens the picker for it.
    auto& add = e.strip(0).addButton;
    ASSERT_TRUE(add.isVisible() && !add.getBounds().isEmpty());
    EXPECT_EQ(add.getButtonText(), "Escolher timbre");
    window.click(window.centreOf(add));
    auto* picker = e.picker().getOpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(e.picker().getOpenChannel(), 0);

    // "Órgãos": the organ engine's four models, nothing else here.
    window.click(window.centreOf(picker->getFilterButton(4)));
    EXPECT_TRUE(picker->getFilterButton(4).getToggleState());
    ASSERT_EQ(picker->getModel().soundRowCount(), 4);
    const char* const models[] = { "Tonewheel Organ", "Transistor Organ", "Pipe Organ", "Worship Hybrid" };
    for (int m = 0; m < 4; ++m)
    {
        const int row = rowTitled(*picker, models[m]);
        ASSERT_GE(row, 0) << models[m];
        const auto& r = picker->getModel().rows[(size_t) row];
        EXPECT_EQ(r.id, 400000 + m);
        EXPECT_EQ(r.kind, m == 3 ? 5 : 2);
        EXPECT_EQ(r.subtitle, juce::String::fromUTF8(m == 3 ? "Camadas & Pad \xc2\xb7 Motor dedicado"
                                                            : "\xc3\x93rg\xc3\xa3o \xc2\xb7 Motor dedicado"));
    }
    const auto shot = window.screenshot("timbre-picker-orgaos.png");
    EXPECT_GT(shot.getSize(), 1000);

    // A click on "Pipe Organ", then on the load button.
    auto& list = picker->getListBox();
    const int pipe = rowTitled(*picker, "Pipe Organ");
    window.click(window.editor->getLocalPoint(&list, list.getRowPosition(pipe, true).getCentre().withX(120)));
    EXPECT_EQ(picker->getLoadButton().getButtonText(), "Carregar no canal 1");
    window.click(window.centreOf(picker->getLoadButton()));
    EXPECT_EQ(e.picker().getOpenPicker(), nullptr);
    EXPECT_TRUE(engine.isChannelOrgan(0));
    EXPECT_EQ(engine.getChannelOrganFamily(0), 2);
    EXPECT_EQ(engine.getChannelSoundName(0), "Pipe Organ");
    // Its editor is open over the console, and the strip names it.
    ASSERT_NE(e.getOrganOverlay(), nullptr);
    EXPECT_EQ(e.getOrganOverlayChannel(), 0);
    EXPECT_TRUE(e.getOrganOverlay()->isVisible());
    tavreltest::pumpFor(50);
    EXPECT_EQ(e.strip(0).instrumentChooser.getSelectedId(), 400002);
    EXPECT_EQ(e.strip(0).instrumentChooser.getText(), "Pipe Organ");
    EXPECT_EQ(e.strip(0).openButton.getButtonText(), juce::String::fromUTF8("\xc3\x93rg\xc3\xa3o"));
    window.screenshot("organ-editor-from-picker.png");

    // The organ plays: A4 held, a steady tone near 440 Hz.
    const auto out = play(engine, 69, 0.6);
    const int from = (int) (0.2 * rate), to = out.getNumSamples();
    EXPECT_GT(hostedtest::rms(out, 0, from, to), 0.01);
    EXPECT_GT(hostedtest::rms(out, 1, from, to), 0.01);
    silence(engine);

    // The picker opened again on the channel shows the organ as its sound, on the
    // "Órgãos" filter; another model replaces it and its editor takes the place.
    e.closeOrganEditor();
    e.openTimbrePicker(0);
    picker = e.picker().getOpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getModel().family, 4);
    EXPECT_EQ(picker->getLoadButton().getButtonText(), "No canal");
    picker->activateRow(rowTitled(*picker, "Worship Hybrid"));
    EXPECT_EQ(engine.getChannelOrganFamily(0), 3);
    ASSERT_NE(e.getOrganOverlay(), nullptr);
    EXPECT_EQ(e.getOrganOverlayChannel(), 0);

    // "Remover instrumento" empties the channel and closes its editor.
    e.openTimbrePicker(0);
    picker = e.picker().getOpenPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->getRemoveButton().isVisible());
    window.click(window.centreOf(picker->getRemoveButton()));
    EXPECT_FALSE(engine.isChannelOrgan(0));
    EXPECT_EQ(e.getOrganOverlay(), nullptr);
    engine.releaseResources();
}

// A SoundFont channel's "SF2" button opens the bank's presets; choosing General
// MIDI program 41 (Violin) plays another sound than program 1 (the piano), the
// channel takes the preset's name, and a saved state brings the preset back.
TEST(EditorChoosers, SoundFontPresetMenuChoosesAnotherGeneralMidiSound)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    librarytest::Sandbox box;
    ASSERT_TRUE(installTimGm());

    TimbresProcessor engine;
    hostedtest::dryEngine(engine);
    engine.prepareToPlay(rate, block);
    juce::MemoryBlock saved;
    {
        EditorWindow window(engine);
        ASSERT_NE(window.editor, nullptr);
        auto& e = *window.editor;
        e.setSize(1280, 720);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return e.picker().soundChoices().soundFontFiles.size() == 1; }, 10000));
        e.strip(1).instrumentChooser.setSelectedId(StripActions::soundFontBaseId, juce::sendNotificationSync);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.getSoundFontSlots().get(1) != nullptr; }, 10000));
        tavreltest::pumpFor(100);
        const auto names = engine.getSoundFontPresetNames(1);
        ASSERT_GE(names.size(), 128);
        // The bank's sorted order is General MIDI's program order in bank 0.
        EXPECT_TRUE(names[40].containsIgnoreCase("violin")) << names[40];
        EXPECT_EQ(engine.getSoundFontPreset(1), 0);
        auto& open = e.strip(1).openButton;
        EXPECT_EQ(open.getButtonText(), "SF2");
        ASSERT_TRUE(open.isVisible() && !open.getBounds().isEmpty());
        EXPECT_EQ(e.strip(1).instrumentChooser.getText(), timbreDisplayName(names[0]));

        // The menu: every preset, the current one ticked.
        const auto menu = soundfontpresets::buildMenu(names, 0);
        int items = 0, ticked = -1;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            EXPECT_TRUE(item.isEnabled);
            EXPECT_EQ(item.text, names[item.itemID - 1]);
            if (item.isTicked)
                ticked = item.itemID;
            ++items;
        }
        EXPECT_EQ(items, names.size());
        EXPECT_EQ(ticked, 1);

        const auto piano = play(engine, 60, 0.8);
        silence(engine);

        // A click on "SF2" opens the menu, one item per preset.
        window.click(window.centreOf(open));
        ASSERT_TRUE(
            tavreltest::pumpUntil([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 3000));
        auto* menuWindow = juce::Component::getCurrentlyModalComponent();
        // A menu takes no release in its first quarter second (the release of the
        // click that opened it).
        tavreltest::pumpFor(400);
        ASSERT_NE(menuWindow->getPeer(), nullptr);
        ASSERT_EQ(menuWindow->getNumChildComponents(), names.size());
        tavreltest::writePng(menuWindow->createComponentSnapshot(menuWindow->getLocalBounds()),
                             tavreltest::reviewShotFile("soundfont-preset-menu.png"));
        // One list in the bank's order: every item in the same column, each
        // below the one before, the menu no wider than one item.
        for (int i = 1; i < names.size(); ++i)
        {
            const auto* above = menuWindow->getChildComponent(i - 1);
            const auto* below = menuWindow->getChildComponent(i);
            ASSERT_EQ(below->getX(), above->getX()) << i;
            ASSERT_EQ(below->getY(), above->getBottom()) << i;
        }
        EXPECT_LT(menuWindow->getWidth(), 2 * menuWindow->getChildComponent(0)->getWidth());
        // Usable with the keyboard alone: Down walks the list from the current
        // preset (the first), and Return on the 41st item chooses Violin.
        for (int i = 0; i < 40; ++i)
        {
            menuWindow->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::downKey));
            tavreltest::pumpFor(5);
        }
        menuWindow->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.getSoundFontPreset(1) == 40; }, 3000))
            << engine.getSoundFontPreset(1);
        EXPECT_EQ(engine.getChannelSoundName(1), names[40].trim());
        tavreltest::pumpFor(50);
        EXPECT_EQ(e.strip(1).instrumentChooser.getText(), timbreDisplayName(names[40].trim()));

        const auto violin = play(engine, 60, 0.8);
        silence(engine);
        // Both sound, and they are different sounds: the two takes share almost
        // nothing sample by sample.
        const int from = (int) (0.05 * rate), to = piano.getNumSamples();
        const double a = hostedtest::rms(piano, 0, from, to), b = hostedtest::rms(violin, 0, from, to);
        EXPECT_GT(a, 0.005);
        EXPECT_GT(b, 0.005);
        double diff = 0.0, energy = 0.0;
        for (int i = from; i < to; ++i)
        {
            const double x = piano.getSample(0, i), y = violin.getSample(0, i);
            diff += (x - y) * (x - y);
            energy += x * x + y * y;
        }
        EXPECT_GT(diff / energy, 0.5);

        // A choice outside the bank or a dismissed menu changes nothing.
        e.applySoundFontPresetChoice(1, 0);
        e.applySoundFontPresetChoice(1, names.size() + 1);
        EXPECT_EQ(engine.getSoundFontPreset(1), 40);
        engine.getStateInformation(saved);
    }
    engine.releaseResources();

    // The saved state brings the preset back.
    TimbresProcessor restored;
    restored.prepareToPlay(rate, block);
    restored.setStateInformation(saved.getData(), (int) saved.getSize());
    // The bank is read off the message thread.
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return restored.getChannelSoundName(1).isNotEmpty(); }, 10000));
    EXPECT_EQ(restored.getSoundFontPreset(1), 40);
    EXPECT_TRUE(restored.getChannelSoundName(1).containsIgnoreCase("violin"));
    restored.releaseResources();
}

// The choosers and the picker read one SoundFont list: after an import puts a
// bank before the others in the list, each channel's chooser still names its
// own bank and the picker marks the same one as the channel's sound.
TEST(EditorChoosers, ImportedSoundFontIsNamedAlikeInChoosersAndPicker)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    librarytest::Sandbox box;
    ASSERT_TRUE(installTimGm());
    const auto elsewhere = box.root.getChildFile("Downloads/Alpha.sf2");
    ASSERT_TRUE(elsewhere.getParentDirectory().createDirectory());
    ASSERT_TRUE(timGm.copyFileTo(elsewhere));

    TimbresProcessor engine;
    engine.prepareToPlay(rate, block);
    EditorWindow window(engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;
    e.setSize(1280, 720);
    const auto& fonts = e.picker().soundChoices().soundFontFiles;
    // The folder is read, and the banks loaded, off the message thread.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return fonts.size() == 1; }, 10000));
    e.strip(1).instrumentChooser.setSelectedId(StripActions::soundFontBaseId, juce::sendNotificationSync);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.getSoundFontSlots().get(1) != nullptr; }, 10000));

    // The import copies the bank into the folder, where it sorts first, and loads it on channel 3.
    e.picker().importSoundFont(2, elsewhere);
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] { return engine.getSoundFontSlots().get(2) != nullptr && fonts.size() == 2; }, 10000));
    tavreltest::pumpFor(50);
    EXPECT_EQ(fonts[0].getFileName(), "Alpha.sf2");
    EXPECT_EQ(fonts[1].getFileName(), "TimGM6mb.sf2");

    for (auto [channel, bank] : { std::pair { 1, "TimGM6mb" }, std::pair { 2, "Alpha" } })
    {
        SCOPED_TRACE(channel);
        auto& strip = e.strip(channel);
        const int id = e.picker().currentIdFor(channel);
        EXPECT_EQ(fonts[id - StripActions::soundFontBaseId].getFileNameWithoutExtension(), bank);
        // The chooser lists the bank under the same id, shows the preset's name
        // (not "Adicionar"), and the source line names the bank.
        EXPECT_EQ(chooserItemText(strip.instrumentChooser, id), bank);
        EXPECT_EQ(strip.instrumentChooser.getText(), timbreDisplayName(engine.getChannelSoundName(channel)));
        EXPECT_EQ(strip.extraActionButton.getButtonText(), juce::String(bank) + " (SF2)");
        EXPECT_EQ(strip.nameLabel.getText(), juce::String(bank).toUpperCase() + " (SF2)");
    }

    // The picker on channel 3 marks "Alpha" as the channel's sound.
    e.openTimbrePicker(2);
    auto* picker = e.picker().getOpenPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getModel().currentId, StripActions::soundFontBaseId);
    const int alpha = rowTitled(*picker, "Alpha");
    ASSERT_GE(alpha, 0);
    EXPECT_EQ(picker->getListBox().getSelectedRow(), alpha);
    EXPECT_EQ(picker->getLoadButton().getButtonText(), "No canal");
    // Choosing "TimGM6mb" there loads that bank on channel 3.
    picker->activateRow(rowTitled(*picker, "TimGM6mb"));
    EXPECT_TRUE(tavreltest::pumpUntil(
        [&] { return e.picker().currentIdFor(2) == StripActions::soundFontBaseId + 1; }, 10000));
    {
        auto& sources = engine.channelSources();
        std::lock_guard<std::mutex> lock(sources.soundLock());
        EXPECT_EQ(sources[2].soundFontPath, fonts[1].getFullPathName());
    }
    engine.releaseResources();
}

// A saved setup whose SoundFont file and library sound are gone at restore: the
// channels are empty, and each strip keeps telling what failed (not an empty
// channel's "Escolher timbre") through later refreshes, until the channel takes
// a sound again.
TEST(EditorChoosers, RestoredChannelWhoseSoundIsMissingKeepsItsFailure)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    librarytest::Sandbox box;
    TimbresProcessor engine;
    engine.prepareToPlay(rate, block);
    ASSERT_TRUE(
        tavreltest::pumpUntil([&] { return engine.getTimbreLoader().reloads().isTimbreListInstalled(); }, 20000));

    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    auto soundFont = std::make_unique<juce::XmlElement>("LAYER");
    soundFont->setAttribute("index", 0);
    soundFont->setAttribute("soundFont", 1);
    soundFont->setAttribute("sfPath", box.root.getChildFile("sumiu/Perdido.sf2").getFullPathName());
    soundFont->setAttribute("sfPreset", 0);
    layers.push_back(std::move(soundFont));
    auto library = std::make_unique<juce::XmlElement>("LAYER");
    library->setAttribute("index", 4);
    library->setAttribute("timbre", "Grand Perdido");
    library->setAttribute("lib", "Tavrel Live");
    layers.push_back(std::move(library));
    const auto state = engineState(std::move(layers));
    engine.setStateInformation(state.getData(), (int) state.getSize());

    EditorWindow window(engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;
    e.setSize(1280, 720);
    tavreltest::pumpFor(100);
    const auto sf = juce::String::fromUTF8("Falha ao carregar \xe2\x80\x94 Perdido (SF2)");
    const auto lib = juce::String::fromUTF8("Falha ao carregar \xe2\x80\x94 Grand Perdido");
    auto expectFailures = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(e.strip(0).hasContent);
        EXPECT_EQ(e.strip(0).addButton.getButtonText(), sf);
        EXPECT_EQ(e.strip(0).addButton.findColour(juce::TextButton::textColourOffId), juce::Colour(0xffd83a3a));
        EXPECT_EQ(e.strip(4).addButton.getButtonText(), lib);
        // Another empty channel reads as empty.
        EXPECT_EQ(e.strip(2).addButton.getButtonText(), "Adicionar");
        EXPECT_EQ(e.getStatusLabel().getText(), sf);
    };
    expectFailures("after the restore");
    window.screenshot("editor-restored-sound-missing.png");

    // Later changes elsewhere refresh the strips; the failures stay.
    engine.sendChangeMessage();
    tavreltest::pumpFor(100);
    e.refreshChannelStrips();
    expectFailures("after later refreshes");

    // A sound chosen for channel 1 ends its failure; channel 5 still tells its own.
    ASSERT_TRUE(engine.loadOrganIntoChannel(0, 0, nullptr, true));
    tavreltest::pumpFor(100);
    EXPECT_TRUE(e.strip(0).hasContent);
    EXPECT_EQ(e.strip(4).addButton.getButtonText(), lib);
    EXPECT_EQ(e.getStatusLabel().getText(), lib);
    engine.releaseResources();
}
} // namespace pickerchoices
