// The tone menu: which items it offers for a tone's state, and what each
// result code does to the pad and the panel's callbacks.
#include "pads/ui/PadToneMenu.h"
#include "PadPanelRig.h"

namespace
{
// Tests the tone menu from both ends: what it offers, and what a chosen result code does. The
// first tests fill a Facts value, build the menu, flatten it into plain Item copies and look these
// up by caption, so a changed caption fails here as well. The build also fills the caller's entry
// list, whose positions give the bundle items their ids. The result tests skip the menu and hand
// codes straight to a panel in a window, then read the pad, the callbacks and the change counters.
// The last one uses real mouse clicks.
struct Item
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Every item of the menu and its sub-menus, depth first.
std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    // Callers pass the result of build directly, so everything needed is copied out before that
    // temporary menu goes.
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        const auto& i = it.getItem();
        // Whatever is not a separator stays, including titles such as "Programs (2)", because the
        // tests look those up too.
        if (!i.isSeparator)
            items.push_back({ i.itemID, i.text, i.isEnabled, i.isTicked });
    }
    return items;
}

// The pointer leads into the vector passed in. With a temporary vector it may only be compared
// within the same expression, never kept. If captions repeat, the first one wins.
const Item* find(const std::vector<Item>& items, const juce::String& text)
{
    for (const auto& i : items)
        if (i.text == text)
            return &i;
    return nullptr;
}

// Captions with accents, "…" or "•" are UTF-8 bytes in this source and must be decoded as such to
// match; plain ASCII literals can be compared directly.
juce::String u(const char* s)
{
    return juce::String::fromUTF8(s);
}
} // namespace

TEST(PadToneMenu, LearnItemAndMappingLines)
{
    juce::StringArray entries;
    padtonemenu::Facts f;
    // Tones count semitones up from C at 0, so 3 is D#.
    f.tone = 3;
    auto items = itemsOf(padtonemenu::build(f, entries));
    ASSERT_NE(find(items, "TOM D#"), nullptr);
    ASSERT_NE(find(items, u("Aprender MIDI para este tom…")), nullptr);
    EXPECT_FALSE(find(items, u("Aprender MIDI para este tom…"))->enabled);
    EXPECT_NE(find(items, "   ligue \"Mapear MIDI\" no topo da tela"), nullptr);
    EXPECT_EQ(find(items, "   para remover: no Mapear MIDI, toque a tecla de novo"), nullptr);

    f.learnEnabled = true;
    // Channel 2 and note 48 appear below as "canal 2" and "nota 48", so the channel is shown as
    // stored, with nothing added.
    f.mapping = { "C3", false, 48, 2, "Launchkey" };
    items = itemsOf(padtonemenu::build(f, entries));
    EXPECT_TRUE(find(items, u("Aprender MIDI para este tom…"))->enabled);
    EXPECT_EQ(find(items, "   ligue \"Mapear MIDI\" no topo da tela"), nullptr);
    EXPECT_NE(find(items, "   tecla atual: C3  (teclado desligado)"), nullptr);
    const auto* details = find(items, u("   Launchkey • canal 2 • nota 48"));
    ASSERT_NE(details, nullptr);
    EXPECT_FALSE(details->enabled);
    EXPECT_EQ(details->id, 900);
    EXPECT_NE(find(items, "   para remover: no Mapear MIDI, toque a tecla de novo"), nullptr);
}

// Exactly the tone's mode is ticked, so two modes are never on together.
TEST(PadToneMenu, OneTriggerModeTickedAndTheLatchOnlyForMappedPads)
{
    juce::StringArray entries;
    const char* modes[] = { "Alternar  (liga / desliga)", "Sustentar  (só Parar desliga)", "Enquanto pressionado" };
    for (int mode = 0; mode < 3; ++mode)
    {
        padtonemenu::Facts f;
        f.triggerMode = mode;
        const auto items = itemsOf(padtonemenu::build(f, entries));
        for (int m = 0; m < 3; ++m)
        {
            const auto* item = find(items, u(modes[m]));
            ASSERT_NE(item, nullptr);
            // Mode m travels as result code 10 + m, and the handler is expected to take the 10 off
            // again: "Enquanto pressionado" is item 12 and sets mode 2.
            EXPECT_EQ(item->id, 10 + m);
            // Comparing the tick with m == mode catches a missing tick as well as a second one.
            EXPECT_EQ(item->ticked, m == mode) << mode << " " << m;
        }
        EXPECT_EQ(find(items, "Meu pad tem trava (fica aceso sozinho)"), nullptr);
    }
    padtonemenu::Facts f;
    f.ccMapped = true;
    // A mapped pad alone is not enough: the latch choice also needs a callback to report to, which
    // is set next.
    EXPECT_EQ(find(itemsOf(padtonemenu::build(f, entries)), "Meu pad tem trava (fica aceso sozinho)"), nullptr)
        << "no latch callback";
    f.latchCallbackSet = true;
    f.ccLatched = true;
    const auto items = itemsOf(padtonemenu::build(f, entries));
    EXPECT_TRUE(find(items, "Meu pad tem trava (fica aceso sozinho)")->ticked);
    EXPECT_FALSE(find(items, "Aperta liga, aperta desliga  (normal)")->ticked);
}

TEST(PadToneMenu, ComputerKeyAndPadSourceItems)
{
    // The leftover entry shows that build empties the list even without a bundle; otherwise code
    // 10000 could still point at an earlier bundle's file.
    juce::StringArray entries { "stale" };
    padtonemenu::Facts f;
    auto items = itemsOf(padtonemenu::build(f, entries));
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_FALSE(find(items, "Remover tecla do computador")->enabled);
    EXPECT_EQ(find(items, u("Voltar ao Pad padrão")), nullptr);
    EXPECT_EQ(find(items, "Importar Pad Nord (.nsmp/.nsmp2/.nsmp3/.nsmp4/.ns4y/.ns4b)...")->id, 30);

    f.computerKey = 'Q';
    f.padLoaded = true;
    items = itemsOf(padtonemenu::build(f, entries));
    // The expected key name comes from JUCE's own description, so the test does not fix how JUCE
    // spells it.
    const auto* remove = find(items, "Remover tecla " + juce::KeyPress('Q').getTextDescription());
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->enabled);
    EXPECT_EQ(find(items, u("Voltar ao Pad padrão"))->id, 31);
    f.padName = "Warm";
    EXPECT_NE(find(itemsOf(padtonemenu::build(f, entries)), u("Voltar ao Pad padrão (atual: Warm)")), nullptr);
}

// A bundle's eligible entries become 10000 + n in archive order, grouped by
// kind; one eligible entry offers no chooser.
TEST(PadToneMenu, BundleEntries)
{
    juce::StringArray entries;
    padtonemenu::Facts f;
    f.padLoaded = true;
    f.bundleFileName = "Set.ns4b";
    f.bundle = { { "readme.txt", {}, 0 }, { "Pads/Strings.nsmp3", {}, 3 } };
    auto items = itemsOf(padtonemenu::build(f, entries));
    // The kind 0 entry is left out, and the list is filled even though no chooser is offered.
    EXPECT_EQ(entries, juce::StringArray { "Pads/Strings.nsmp3" });
    EXPECT_EQ(find(items, "Escolher Pad do Bundle (Set.ns4b)..."), nullptr);

    f.bundle = {
        { "A.ns4p", "Prog A", 5 }, { "Pads/Strings.nsmp3", {}, 3 }, { "Syn.ns4y", {}, 7 }, { "Live.ns4l", {}, 6 }
    };
    // The loaded entry is given by its path in the archive, and the item with that path gets the
    // tick.
    f.loadedEntry = "Syn.ns4y";
    items = itemsOf(padtonemenu::build(f, entries));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(entries, (juce::StringArray { "A.ns4p", "Pads/Strings.nsmp3", "Syn.ns4y", "Live.ns4l" }));
    EXPECT_NE(find(items, "Escolher Pad do Bundle (Set.ns4b)..."), nullptr);
    EXPECT_NE(find(items, "Samples / Pads (1)"), nullptr);
    EXPECT_NE(find(items, "Synth Presets (1)"), nullptr);
    EXPECT_NE(find(items, "Programs (2)"), nullptr);
    EXPECT_EQ(find(items, "Prog A")->id, 10000);
    // The id follows the place in the archive, not in the group: this is the second of the
    // "Programs", but the fourth entry, so 10000 + 3.
    EXPECT_EQ(find(items, "Live.ns4l")->id, 10003);
    EXPECT_TRUE(find(items, "Syn.ns4y")->ticked);
    EXPECT_FALSE(find(items, "Pads/Strings.nsmp3")->ticked);
}

TEST(PadBundle, EntriesOfARealZip)
{
    tavreltest::TempDir dir;
    const auto zipFile = dir / "Set.ns4b";
    {
        // The inner block closes the output stream, so the zip is completely written before it is
        // read back.
        juce::ZipFile::Builder b;
        const auto content = dir / "x.bin";
        ASSERT_TRUE(content.replaceWithText("x"));
        // All four entries get the same content, so only their names can tell them apart.
        b.addFile(content, 0, "Pads/Strings.nsmp4");
        b.addFile(content, 0, "notes.txt");
        b.addFile(content, 0, "Songs/Hino.ns4p");
        b.addFile(content, 0, "Synth/Airy Pad.ns4y");
        juce::FileOutputStream out(zipFile);
        ASSERT_TRUE(b.writeToStream(out, nullptr));
    }
    ASSERT_TRUE(padbundle::isBundle(zipFile));
    // The keyboard's files only, in archive order, with their display names.
    const auto entries = padbundle::listEntries(zipFile);
    // Must stop the test on a wrong count, since the loop below indexes the three expected rows by
    // entry.
    ASSERT_EQ(entries.size(), 3u);
    const struct
    {
        const char* path;
        const char* name;
        int kind;
    } expected[] = { { "Pads/Strings.nsmp4", "Strings", 4 }, { "Songs/Hino.ns4p", "Hino", 5 }, { "Synth/Airy Pad.ns4y", "Airy Pad", 7 } };
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].path, expected[i].path);
        EXPECT_EQ(entries[i].displayName, expected[i].name);
        EXPECT_EQ(entries[i].kind, expected[i].kind) << expected[i].path;
    }
    EXPECT_FALSE(padbundle::isBundle(dir / "x.bin"));
    EXPECT_TRUE(padbundle::listEntries(dir / "missing.ns4b").empty());
}

// Each result code on a tone: what it changes and which callback it calls.
TEST(PadToneMenuResults, EachCodeDoesItsOneThing)
{
    PAD_UI_NEEDS_DISPLAY();
    padtest::PanelWindow w;
    auto& p = w.panel;
    std::vector<int> requested, learned;
    std::vector<std::pair<int, bool>> latches;
    p.onRequestToneLearn = [&](int t) { requested.push_back(t); };
    p.onToneLatchChanged = [&](int t, bool l) { latches.emplace_back(t, l); };

    p.handleToneMenuResult(5, 1);
    EXPECT_EQ(requested, std::vector<int> { 5 });
    p.onLearnKey = [&](int t) { learned.push_back(t); };
    p.setMidiLearnActive(true);
    p.handleToneMenuResult(6, 1);
    EXPECT_EQ(learned, std::vector<int> { 6 }) << "learn on: the learn callback, not the request";
    EXPECT_EQ(requested.size(), 1u);
    p.setMidiLearnActive(false);

    for (int code : { 10, 11, 12 })
    {
        p.handleToneMenuResult(2, code);
        EXPECT_EQ(w.pad.getKeyTrigger(2).triggerMode, code - 10);
    }
    // One report for each of the three mode codes; the learn codes before them added none.
    EXPECT_EQ(w.settingsChanged, 3);

    // Mode 0 is the toggle, where a second press would switch the tone off. Sending code 4 twice
    // therefore shows that it does not go through the mode.
    w.setMode(1, 0);
    p.handleToneMenuResult(1, 4);
    EXPECT_EQ(w.pad.getKey(), 1);
    p.handleToneMenuResult(1, 4);
    EXPECT_EQ(w.pad.getKey(), 1) << "\"play now\" plays whatever the mode";

    p.handleToneMenuResult(9, 20);
    p.handleToneMenuResult(9, 21);
    EXPECT_EQ(latches, (std::vector<std::pair<int, bool>> { { 9, false }, { 9, true } }));

    p.handleToneMenuResult(0, 31);
    EXPECT_EQ(w.sourceChanged, 1);
    EXPECT_FALSE(w.pad.isLoaded());

    // Dismissed, out of range, an entry the last menu did not offer: nothing.
    const int settings = w.settingsChanged;
    // Code 0 is what JUCE returns for a dismissed menu. Tones 12 and -1 lie just outside 0 to 11
    // and come with the valid code 11, so only the tone can be the reason for doing nothing. No
    // menu was opened on this panel, so 10000 has no entry either.
    for (auto [tone, code] : { std::pair { 3, 0 }, { 12, 11 }, { -1, 11 }, { 3, 10000 }, { 3, 10005 } })
        p.handleToneMenuResult(tone, code);
    EXPECT_EQ(w.settingsChanged, settings);
    EXPECT_EQ(w.sourceChanged, 1);
    EXPECT_EQ(w.pad.getKeyTrigger(3).triggerMode, 0);
}

// A right click opens the menu on a cell; in edit mode a left click does too.
TEST(PadToneMenuResults, RightClickAndEditModeOpenTheMenu)
{
    PAD_UI_NEEDS_DISPLAY();
    padtest::PanelWindow w;
    w.pressAt(w.cellCentre(4), 3);
    w.releaseAt(w.cellCentre(4), 3);
    // Returns true only if a menu was open, which makes it the check that the click opened one.
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    // The menu closes asynchronously, so its result needs the message loop to run before the pad
    // is checked.
    tavreltest::pumpFor(200);
    EXPECT_EQ(w.pad.getKey(), -1);

    w.clickAt(w.panel.getEditButton().getBounds().getCentre());
    ASSERT_TRUE(w.panel.isEditMode());
    EXPECT_EQ(w.panel.getEditButton().getButtonText(), "Pronto");
    w.clickAt(w.cellCentre(4));
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    tavreltest::pumpFor(200);
    // No tone is playing: in edit mode the left click went to the menu instead of starting the
    // tone.
    EXPECT_EQ(w.pad.getKey(), -1);
}
