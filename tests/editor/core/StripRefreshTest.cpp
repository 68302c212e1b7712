// What the strips tell about their channels after a refresh: an input that is
// not connected stays listed as offline, a key range without a preset gets its
// own zone item, captions break a stage-keyboard prefix onto its own line, and
// the instrument chooser lists the stage-keyboard pianos under their heading,
// loads one chosen there and shows it as the channel's sound.
#include "../../engine/sources/NordSoundFiles.h"
#include "EditorRig.h"

#include "editor/strip/InstrumentChoices.h"
#include "editor/strip/StripArtwork.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"
#include "library/LibrarySandbox.h"
#include "library/SoundFontImport.h"
#include "library/SoundNames.h"
#include "library/ui/TimbrePickerHost.h"
#include "nord/memory/NordProgramMemory.h"
#include "ui/skin/TavrelDAWArtwork.h"

#include <algorithm>

namespace striprefreshtest
{
using editortest::EditorWindow;

juce::MidiDeviceInfo device(const char* name, const char* identifier)
{
    return juce::MidiDeviceInfo(name, identifier);
}

// The chooser's items as the menu shows them: "# heading" for a section heading.
juce::StringArray chooserLines(juce::ComboBox& chooser)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it(*chooser.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        lines.add(item.isSectionHeader ? "# " + item.text : item.text + " =" + juce::String(item.itemID));
    }
    return lines;
}
} // namespace striprefreshtest

using namespace striprefreshtest;

TEST(StripRefresh, MidiInputsZonesAndCaptionsAsTheChannelHasThem)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    editortest::Sandbox box;
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    ASSERT_TRUE(timGm.existsAsFile()) << "the timgm6mb-soundfont package is needed";
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 480);
    {
        EditorWindow window(engine);
        ASSERT_NE(window.editor, nullptr);
        auto& e = *window.editor;
        e.setSize(1280, 720);

        int reads = 0;
        auto& inputs = e.midiInputList();
        inputs.read = [&reads] {
            ++reads;
            return juce::Array<juce::MidiDeviceInfo> { device("Keys A", "hw:1"), device("", "hw:2") };
        };
        inputs.readAt = 0;
        engine.channelLifecycle().setChannelMidiInput(2, "Old Keyboard");
        engine.channelLifecycle().setChannelMidiInput(3, "hw:1");
        engine.getChannelRouting().setKeyRange(1, 36, 84);
        engine.getChannelRouting().setKeyRange(4, 0, 47);
        ASSERT_TRUE(engine.loadSoundFontIntoChannel(5, timGm, 0, true));
        engine.channelSources().setSoundName(5, engine.getChannelSoundName(5), "Nord Stage 4 Piano");
        ASSERT_TRUE(engine.loadOrganIntoChannel(6, 0, nullptr, true));
        e.refreshChannelStrips();
        e.refreshChannelStrips();
        EXPECT_EQ(reads, 1) << "the device list is read at most every 4 s";

        // The disconnected input stays listed and selected as offline.
        auto& offline = e.strip(2).midiInputChooser;
        EXPECT_EQ(offline.getText(), "MIDI: Old Keyboard (offline)");
        EXPECT_EQ(offline.getNumItems(), 4);
        EXPECT_EQ(offline.getItemText(0), "MIDI: Todos");
        EXPECT_EQ(offline.getItemText(2), "MIDI: hw:2") << "a device without a name shows its identifier";
        EXPECT_EQ(e.strip(2).midiInputIds, juce::StringArray({ "hw:1", "hw:2", "Old Keyboard" }));
        EXPECT_EQ(e.strip(3).midiInputChooser.getText(), "MIDI: Keys A");
        EXPECT_EQ(e.strip(0).midiInputChooser.getSelectedId(), 1);

        // A key range no preset has: its own item 90; a preset's range: the preset.
        EXPECT_EQ(e.strip(1).zoneChooser.getSelectedId(), 90);
        EXPECT_EQ(e.strip(1).zoneChooser.getText(), juce::String::fromUTF8("Zona: C2\xe2\x80\x93"
                                                                           "C6"));
        EXPECT_EQ(e.strip(4).zoneChooser.getSelectedId(), 2);

        // The SoundFont's second line as its caption, the stage-keyboard prefix on a line of its own.
        EXPECT_EQ(e.strip(5).nameLabel.getText(), "STAGE 4\nPIANO");
        EXPECT_EQ(e.strip(5).extraActionButton.getButtonText(), "Nord Stage 4 Piano");
        EXPECT_EQ(e.strip(5).openButton.getButtonText(), "SF2");

        // Each sound's accent on its knobs: the organ's brown, the General MIDI piano's blue-grey.
        EXPECT_EQ(e.strip(6).knob(0).findColour(juce::Slider::rotarySliderFillColourId), juce::Colour(0xff94643f));
        EXPECT_EQ(e.strip(6).nameLabel.getText(), juce::String::fromUTF8("\xc3\x93RG\xc3\x83O"));
        EXPECT_EQ(e.strip(6).extraActionButton.getButtonText(), "Tavrel Organ");
        EXPECT_EQ(e.strip(5).knob(0).findColour(juce::Slider::rotarySliderFillColourId), juce::Colour(0xff66818a))
            << engine.getChannelSoundName(5);

        // Each strip's picture follows its sound: the organ's and the General MIDI
        // piano's kinds, keyed by the sound's name; an empty channel shows none.
        EXPECT_EQ(e.strip(6).timbreGlyph.getKind(), 2);
        EXPECT_EQ(e.strip(6).timbreGlyph.getKey(), engine.getChannelSoundName(6));
        EXPECT_TRUE(e.strip(6).timbreGlyph.isActive());
        EXPECT_EQ(e.strip(5).timbreGlyph.getKind(), 1);
        EXPECT_FALSE(e.strip(0).timbreGlyph.isActive());
        EXPECT_FALSE(e.strip(0).timbreGlyph.isVisible());
        {
            auto& glyph = e.strip(6).timbreGlyph;
            ASSERT_TRUE(glyph.isVisible());
            ASSERT_FALSE(glyph.getBounds().isEmpty());
            const auto picture = glyph.createComponentSnapshot(glyph.getLocalBounds());
            const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::readOnly);
            const auto centre = pixels.getPixelColour(picture.getWidth() / 2, picture.getHeight() / 2);
            EXPECT_GT(centre.getAlpha(), 0) << "the organ's picture is drawn in its place";
        }

        // Choosing the connected input in the list routes the channel to it.
        e.strip(2).midiInputChooser.setSelectedId(2, juce::sendNotificationSync);
        {
            std::lock_guard<std::mutex> lock(engine.getChannelRouting().lock());
            EXPECT_EQ(engine.getChannelRouting().routing(2).midiDevice, "hw:1");
        }
        window.screenshot("strip-refresh.png");
    }
    engine.releaseResources();
}

TEST(StripRefresh, CaptionTextAndKindLabels)
{
    EXPECT_EQ(striprefresh::captionText("Nord Stage 4 Piano"), "STAGE 4\nPIANO");
    EXPECT_EQ(striprefresh::captionText(juce::String::fromUTF8("\xc3\xb3rg\xc3\xa3o \xc3\xb7 x")),
              juce::String::fromUTF8("\xc3\x93RG\xc3\x83O \xc3\xb7 X"))
        << "accented Latin-1 letters rise, the division sign does not";
    EXPECT_EQ(striprefresh::zoneItemText(0, 127), juce::String::fromUTF8("Zona: C-1\xe2\x80\x93G9"));
    TimbresProcessor engine;
    EXPECT_EQ(striprefresh::channelKindLabel(engine, "Worship Hybrid"), "H" + juce::String::charToString(0xed) + "brido");
    EXPECT_EQ(striprefresh::channelKindLabel(engine, "Warm Pad"), "Pad");
    EXPECT_EQ(striprefresh::channelKindLabel(engine, "Zzz"), "Instrumento");
}

TEST(StripRefresh, StageKeyboardPianosInTheChooserLoadAndShow)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    editortest::Sandbox box;
    const auto nord = NordProgramMemory::nordFolder();
    ASSERT_TRUE(nordsound::write(nord.getChildFile("Pianos/Velvet Grand.npno"),
                                 nordsound::pianoBytes(nordsound::kGrandId, "Velvet Grand")));
    ASSERT_TRUE(nordsound::write(nord.getChildFile("Pianos/Amber Upright.npno"),
                                 nordsound::pianoBytes(nordsound::kUprightId, "Amber Upright", 6)));
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 480);
    {
        EditorWindow window(engine);
        ASSERT_NE(window.editor, nullptr);
        auto& e = *window.editor;
        e.setSize(1280, 720);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return e.picker().nordSoundsListed(); }, 10000));
        auto& chooser = e.strip(0).instrumentChooser;
        const auto lines = chooserLines(chooser);
        ASSERT_GE(lines.size(), 5);
        EXPECT_EQ(lines[0], "(vazio) =1");
        EXPECT_EQ(lines[1], juce::String::fromUTF8("# NORD PIANO \xc2\xb7 GRAND"));
        EXPECT_EQ(lines[2], "Velvet Grand =460000");
        EXPECT_EQ(lines[3], juce::String::fromUTF8("# NORD PIANO \xc2\xb7 UPRIGHT"));
        EXPECT_EQ(lines[4], "Amber Upright =460001");
        EXPECT_TRUE(lines.contains("# TAVREL ORGAN ENGINE"));
        EXPECT_TRUE(lines.contains("Importar arquivo Nord (.npno/.nsmp/.ns4p/.ns4b)... =469999"));
        EXPECT_FALSE(lines.contains("Canal vazio / remover instrumento =1"));

        chooser.setSelectedId(460001, juce::sendNotificationSync);
        // The chosen file is read through off the window before it loads.
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.nordLayers().layer(0) != nullptr; }, 5000));
        tavreltest::pumpFor(50);
        EXPECT_EQ(engine.channelSources().getChannelSoundPath(0), nord.getChildFile("Pianos/Amber Upright.npno").getFullPathName());
        EXPECT_EQ(chooser.getSelectedId(), 460001);
        EXPECT_EQ(e.strip(0).nameLabel.getText(), "PIANO");
        EXPECT_EQ(e.strip(0).openButton.getButtonText(), "Stage");
        EXPECT_GT(tavreltest::rms(nordsound::play(engine, 60, 0.3), 2400, 14400), 1e-3);
    }
    engine.releaseResources();
}

TEST(StripRefresh, BurstsOfChangesRefreshOnceAndThenAtMostEvery120Ms)
{
    int refreshes = 0;
    std::vector<double> at;
    striprefresh::Throttle throttle([&] {
        ++refreshes;
        at.push_back(juce::Time::getMillisecondCounterHiRes());
    });
    for (int i = 0; i < 20; ++i)
        throttle.changed();
    EXPECT_EQ(refreshes, 1) << "the first change refreshes at once";
    EXPECT_TRUE(throttle.isPending());
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !throttle.isRunning(); }, 2000));
    EXPECT_EQ(refreshes, 2) << "the burst's rest in one more refresh, then the timer stops";
    ASSERT_EQ(at.size(), 2u);
    EXPECT_GT(at[1] - at[0], 20.0) << "the second comes from the timer's tick, not at once";
    // A later change refreshes at once again.
    throttle.changed();
    EXPECT_EQ(refreshes, 3);
}

namespace striprefreshtest
{
// What a painter draws into a fresh 96 x 96 image.
juce::Image drawnBy(const std::function<void(juce::Graphics&, juce::Rectangle<float>)>& paint)
{
    juce::Image image(juce::Image::ARGB, 96, 96, true);
    juce::Graphics g(image);
    paint(g, juce::Rectangle<float>(0.0f, 0.0f, 96.0f, 96.0f));
    return image;
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

bool blank(const juce::Image& a)
{
    return samePixels(a, juce::Image(juce::Image::ARGB, a.getWidth(), a.getHeight(), true));
}
} // namespace striprefreshtest

TEST(StripRefresh, ArtworkByNameThenByKind)
{
    EXPECT_FALSE(artworkForGlyphKind(0).isValid());
    EXPECT_FALSE(artworkForGlyphKind(10).isValid());
    EXPECT_TRUE(artworkForGlyphKind(9) == TavrelDAWArtwork::nordGrandBlackMedium());
    EXPECT_TRUE(artworkForGlyphKind(6) == TavrelDAWArtwork::synth());
    EXPECT_TRUE(isKnownPluginArtwork("Modartt PIANOTEQ 8"));
    EXPECT_FALSE(isKnownPluginArtwork("Kontakt 7"));

    // Nothing for an empty rectangle or picture.
    EXPECT_TRUE(blank(drawnBy([](juce::Graphics& g, juce::Rectangle<float>) {
        drawArtworkImage(g, TavrelDAWArtwork::piano(), {});
        drawArtworkImage(g, {}, { 0.0f, 0.0f, 96.0f, 96.0f });
    })));
    // An electric piano without a picture of its own takes the electric piano's.
    const auto ep = drawnBy([](juce::Graphics& g, juce::Rectangle<float> r) { drawTimbreArtwork(g, r, 1, "Soft EP"); });
    EXPECT_FALSE(blank(ep));
    EXPECT_TRUE(samePixels(ep, drawnBy([](juce::Graphics& g, juce::Rectangle<float> r) {
                               drawArtworkImage(g, TavrelDAWArtwork::electricPiano(), r);
                           })));
    // A known plug-in its tile; anything else its kind's glyph.
    EXPECT_TRUE(samePixels(
        drawnBy([](juce::Graphics& g, juce::Rectangle<float> r) { drawTimbreArtwork(g, r, 11, "Pianoteq 8"); }),
        drawnBy([](juce::Graphics& g, juce::Rectangle<float> r) {
            TavrelDAWArtwork::drawPluginArtwork(g, r, "Pianoteq 8", true);
        })));
    const auto pad = drawnBy([](juce::Graphics& g, juce::Rectangle<float> r) { drawTimbreArtwork(g, r, 5, "Zzz"); });
    EXPECT_FALSE(blank(pad));
    EXPECT_FALSE(samePixels(pad, ep));
}

TEST(StripRefresh, AStageKeyboardProgramSpeaksThroughItsPrimaryChannel)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    editortest::Sandbox box;
    const auto bundle = NordProgramMemory::nordFolder().getChildFile("Backup/Culto.ns4b");
    ASSERT_TRUE(nordsound::writeBundle(
        bundle, { { "Program\\Bank A\\Sunday.ns4p", nordsound::pianoProgram(nordsound::kGrandId).bytes() } }));
    TimbresProcessor engine;
    {
        EditorWindow window(engine);
        ASSERT_NE(window.editor, nullptr);
        auto& e = *window.editor;
        e.setSize(1280, 720);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return e.picker().nordSoundsListed(); }, 10000));
        const int id = e.picker().getNordSounds().list().idFor(bundle.getFullPathName(), "Program/Bank A/Sunday.ns4p");
        ASSERT_GT(id, 0);

        e.selectChannel(4);
        ASSERT_EQ(e.getSelectedChannel(), 4);
        // A program on channels 4 (its primary) and 5.
        NordSessionRecord record;
        record.active = true;
        record.carrierChannel = 3;
        record.channelMask = (1u << 3) | (1u << 4);
        record.containerPath = bundle.getFullPathName();
        record.baseSubpath = "Program/Bank A/Sunday.ns4p";
        record.program.name = "Sunday";
        engine.stageSession().replaceRecord(record);
        e.refreshChannelStrips();
        // Channel 5 hides behind channel 4, and the selection on it moves there.
        const auto order = e.visibleChannelOrder();
        EXPECT_EQ(std::count(order.begin(), order.end(), 4), 0);
        EXPECT_EQ(std::count(order.begin(), order.end(), 3), 1);
        EXPECT_EQ(order.size(), 13u);
        EXPECT_EQ(e.getSelectedChannel(), 3);
        e.selectChannel(4);
        EXPECT_EQ(e.getSelectedChannel(), 3) << "a choice of a hidden member lands on the primary channel";
        // Titles by place among the shown strips: the hidden channel takes none.
        EXPECT_EQ(e.strip(3).channelLabel.getText(), "04");
        EXPECT_EQ(e.strip(5).channelLabel.getText(), "05");

        auto& primary = e.strip(3);
        EXPECT_EQ(primary.instrumentChooser.getSelectedId(), id);
        EXPECT_EQ(primary.instrumentChooser.getText(), "Sunday");
        EXPECT_EQ(primary.nameLabel.getText(), "STAGE");
        EXPECT_EQ(primary.extraActionButton.getButtonText(), "Nord Stage 4");
        EXPECT_EQ(primary.openButton.getButtonText(), "Stage");
        EXPECT_TRUE(primary.hasContent);
        EXPECT_EQ(primary.knob(0).findColour(juce::Slider::rotarySliderFillColourId), juce::Colour(0xff66818a));
        // The program's picture is the photographed piano, keyed by the program's name.
        EXPECT_EQ(primary.timbreGlyph.getKind(), 9);
        EXPECT_EQ(primary.timbreGlyph.getKey(), "Sunday");
        EXPECT_TRUE(primary.timbreGlyph.isActive());
        auto& member = e.strip(4);
        EXPECT_EQ(member.openButton.getButtonText(), "Stage");
        EXPECT_TRUE(member.hasEditor);
        EXPECT_EQ(e.strip(5).openButton.getButtonText(), "Abrir");

        // The program's piano layer A plays on channel 5: that channel's picture is
        // the piano's, and so is the primary channel's (its first bound piano).
        const auto grand = engine.nordLibrary().getNordLibraryResolver()->getPianoDisplayName(nordsound::kGrandId, 0);
        ASSERT_TRUE(grand.isNotEmpty());
        record.sectionChannel[2] = 4;
        record.program.piano.layers[0].pianoId = nordsound::kGrandId;
        record.program.piano.layers[0].pianoType = 0;
        engine.stageSession().replaceRecord(record);
        e.refreshChannelStrips();
        EXPECT_EQ(e.strip(4).timbreGlyph.getKey(), grand);
        EXPECT_EQ(e.strip(3).timbreGlyph.getKey(), grand);
        EXPECT_EQ(e.strip(3).timbreGlyph.getKind(), 9);
        // Bound nowhere: the primary falls back to the program's name.
        record.sectionChannel[2] = -1;
        engine.stageSession().replaceRecord(record);
        e.refreshChannelStrips();
        EXPECT_EQ(e.strip(3).timbreGlyph.getKey(), "Sunday");
        engine.stageSession().replaceRecord({});
    }
}

// A library piano loaded on a channel, then a stage-keyboard piano file
// arrives: the library piano leaves the list, and its strip keeps showing its
// name with nothing selected.
TEST(StripRefresh, ASoundTheListLeavesOutShowsItsOwnName)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!librarytest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    librarytest::Sandbox box;
    ASSERT_TRUE(
        librarytest::soxTone(box.live.getChildFile("Pianos/Concert Grand/Concert Grand-A3-V127-1.wav"), 440.0, 1.0));
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 480);
    ASSERT_TRUE(editortest::timbresListed(engine, 1));
    {
        EditorWindow window(engine);
        ASSERT_NE(window.editor, nullptr);
        auto& e = *window.editor;
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return e.picker().entriesCurrent(); }, 10000));
        auto& chooser = e.strip(1).instrumentChooser;
        chooser.setSelectedId(StripActions::libraryBaseId, juce::sendNotificationSync);
        ASSERT_TRUE(editortest::channelLoaded(engine, 1));
        tavreltest::pumpFor(50);
        EXPECT_EQ(chooser.getSelectedId(), StripActions::libraryBaseId);

        ASSERT_TRUE(nordsound::write(NordProgramMemory::nordFolder().getChildFile("Velvet Grand.npno"),
                                     nordsound::pianoBytes(nordsound::kGrandId, "Velvet Grand")));
        e.rebuildTimbreList();
        ASSERT_TRUE(tavreltest::pumpUntil(
            [&] { return e.picker().nordSoundsListed() && e.picker().entriesCurrent(); }, 10000));
        e.refreshChannelStrips();
        EXPECT_EQ(chooser.indexOfItemId(StripActions::libraryBaseId), -1) << "the library piano is left out";
        EXPECT_EQ(chooser.getSelectedId(), 0);
        EXPECT_EQ(chooser.getText(), timbreDisplayName("Concert Grand"));
        EXPECT_EQ(chooser.getItemText(0), "(vazio)");
        EXPECT_EQ(chooser.getItemId(1), 460000);
    }
    engine.releaseResources();
}

// With nothing to load anywhere and the library's scan finished, the status
// line sends the player to the libraries, and so does every add button of the
// narrow layout (the wide one keeps its own invitation); once a channel holds
// a sound the editor is ready again.
TEST(StripRefresh, AMissingLibrarySendsThePlayerToTheLibraries)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    editortest::Sandbox box;
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 480);
    EditorWindow window(engine);
    ASSERT_NE(window.editor, nullptr);
    auto& e = *window.editor;
    e.setSize(800, 600);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine.soundList().isScanned(); }, 20000));
    e.refreshChannelStrips();
    EXPECT_EQ(e.getStatusLabel().getText(),
              juce::String::fromUTF8("Biblioteca n\xc3\xa3o instalada \xe2\x80\x94 abra Bibliotecas"));
    for (const int c : { 0, 5 })
        EXPECT_EQ(e.strip(c).addButton.getButtonText(), "Abrir bibliotecas") << c;
    EXPECT_EQ(e.strip(5).addButton.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff5a1420));
    e.setSize(1280, 720);
    e.refreshChannelStrips();
    EXPECT_EQ(e.strip(0).addButton.getButtonText(), "Escolher timbre");
    EXPECT_EQ(e.strip(5).addButton.getButtonText(), "Adicionar");

    ASSERT_TRUE(engine.loadOrganIntoChannel(0, 0, nullptr, true));
    e.refreshChannelStrips();
    EXPECT_EQ(e.getStatusLabel().getText(), "Pronto");
    EXPECT_EQ(e.strip(5).addButton.getButtonText(), "Adicionar");
    EXPECT_EQ(e.strip(5).addButton.findColour(juce::TextButton::buttonColourId), juce::Colours::transparentBlack);
}

// A plug-in whose load is still under way already owns its channel's chooser:
// it shows the plug-in asked for (or the empty entry when that one is not
// offered), not the one the channel hosted before; once the load is over the
// hosted plug-in speaks again.
TEST(StripRefresh, APluginStillLoadingSelectsWhatWasAskedFor)
{
    editortest::Sandbox box;
    TimbresProcessor engine;
    juce::PluginDescription first, second, other;
    first.name = "Alpha Keys";
    first.pluginFormatName = "VST3";
    first.fileOrIdentifier = "/opt/alpha.vst3";
    first.uniqueId = 11;
    second = first;
    second.name = "Beta Strings";
    second.fileOrIdentifier = "/opt/beta.vst3";
    second.uniqueId = 22;
    other = first;
    other.name = "Gamma";
    other.fileOrIdentifier = "/opt/gamma.vst3";
    other.uniqueId = 33;
    InstrumentChoices choices;
    choices.rebuild({ first, second });

    struct Case
    {
        const juce::PluginDescription* asked;
        bool inFlight;
        int expected;
    };
    const Case cases[] = {
        { &second, true, 500001 }, // the second offered plug-in
        { &first, true, 500000 },
        { &other, true, 1 },   // not offered: the empty entry
        { &second, false, 0 }, // the load is over and nothing is hosted
    };
    for (const auto& c : cases)
    {
        HostedPluginSlots::PendingIdentity identity;
        identity.id = c.asked->createIdentifierString();
        identity.hasDescription = true;
        identity.description = *c.asked;
        identity.pending = true;
        engine.getHostedPluginSlots().setChannelPending(4, identity);
        engine.getHostedPluginSlots().setInstrumentLoadInFlight(4, c.inFlight);
        EXPECT_EQ(choices.pluginId(engine, 4), c.expected) << c.asked->name << " in flight " << (int) c.inFlight;
        EXPECT_EQ(choices.pluginId(engine, 5), 0) << "another channel is untouched";
    }
    engine.getHostedPluginSlots().setInstrumentLoadInFlight(4, false);
    engine.getHostedPluginSlots().clearChannelPending(4);
}
