/*
 * Runs the collection view over real test bundles and one quarantined path, first alone and then
 * with scan folders attached. The fixture builds the known list, the quarantine, the settings and
 * the view on top of them, and the tests compare the cards the view shows with what those shared
 * objects hold. The outside actions, such as choosing or revealing a folder, are fake links that
 * log their arguments. Button clicks made with triggerClick arrive as messages, so the loop is
 * pumped before their effect is checked. Card positions are looked up by name because they change
 * with each filter.
 */
#include "plugins/PluginFavourites.h"
#include "plugins/PluginQuarantine.h"
#include "plugins/ui/PluginCollectionView.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

// The manager's collection over the VST3 test bundles: category tabs, search,
// favourites kept in the settings, and "Desativar com segurança".
namespace collectiontest
{
class Collection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.addFormat(new juce::VST3PluginFormat());
        for (auto* name : { "TavrelTestSynth", "TavrelTestPlate", "TavrelTestMultiBus" })
        {
            juce::OwnedArray<juce::PluginDescription> found;
            // Format 0 is the VST3 format added just above. The bundle is loaded in this process
            // to get its description.
            formats.getFormat(0)->findAllTypesForFile(
                found, juce::File(TAVREL_TEST_VST3_DIR).getChildFile(juce::String(name) + ".vst3").getFullPathName());
            // A fatal failure returns from this SetUp alone; a derived SetUp has to check for it.
            ASSERT_FALSE(found.isEmpty()) << name;
            known.addType(*found[0]);
        }
        // Just the path is listed and the bundle is not loaded here. The path is enough to produce
        // the one failed card.
        quarantineList.add(
            juce::File(TAVREL_TEST_VST3_FAULTY_DIR).getChildFile("TavrelTestCrashSegv.vst3").getFullPathName());
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        settings = std::make_unique<juce::PropertiesFile>(dir.file().getChildFile("TavrelDAW.settings"), o);
        quarantine = std::make_unique<PluginQuarantine>(known, quarantineList, settings.get());
        // The lambda tells the view whether a batch is running; here it never is.
        view = std::make_unique<PluginCollectionView>(
            PluginCollectionView::Links { formats, known, *quarantine, settings.get(), [] { return false; }, {} });
        view->setBounds(0, 0, 1240, 700);
    }

    juce::StringArray names() const
    {
        // A failed card has no description to name it, so it is listed as "!" and its file name.
        // The mark keeps it apart from a working plug-in in the expected texts.
        juce::StringArray out;
        for (const auto& e : view->shownCards())
            out.add(e.failed ? "!" + juce::File(e.failedId).getFileName() : e.description.name);
        return out;
    }
    // Gives -1 when the card is not among those shown, so a caller should look it up under a tab
    // and search that let it through.
    int indexOf(const juce::String& name) const { return names().indexOf(name); }

    // The framework reads the screens once per process: the test display first.
    bool display = tavreltest::ensureDisplay();
    juce::ScopedJuceInitialiser_GUI gui;
    tavreltest::TempDir dir;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray quarantineList;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<PluginQuarantine> quarantine;
    // Declared last and so destroyed first among these members, while the lists, the quarantine
    // and the settings it works on still exist.
    std::unique_ptr<PluginCollectionView> view;
};

TEST_F(Collection, TabsSplitInstrumentsEffectsAndFailedCards)
{
    // Three bundles and one quarantined path make four cards. The tabs are 0 for everything, 1 for
    // instruments, 2 for effects, 3 for favourites and 4 for failed cards.
    EXPECT_EQ(view->shownCards().size(), 4u);
    view->setCategoryTab(1);
    EXPECT_EQ(names().joinIntoString(","), "TavrelTest Synth");
    view->setCategoryTab(2);
    EXPECT_EQ(names().size(), 2);
    EXPECT_TRUE(names().contains("TavrelTest Plate") && names().contains("TavrelTest Multi Bus"));
    view->setCategoryTab(4);
    EXPECT_EQ(names().joinIntoString(","), "!TavrelTestCrashSegv.vst3");
    EXPECT_FALSE(view->openButton().isEnabled()); // a failed card cannot be opened
    EXPECT_FALSE(view->favouriteButton().isEnabled());
    // The count follows the label after five spaces. It does not depend on the chosen tab: tab 0
    // still reads 4 while tab 4 shows a single card.
    EXPECT_TRUE(view->categoryButton(4).getButtonText().endsWith("     1"));
    EXPECT_TRUE(view->categoryButton(0).getButtonText().endsWith("     4"));
}

TEST_F(Collection, SearchKeepsTheSelectionWhileItsCardStillPasses)
{
    view->select(indexOf("TavrelTest Plate"));
    view->setSearchText("reverb-does-not-exist");
    EXPECT_TRUE(view->shownCards().empty());
    // With no card shown there is no selected index, yet the card that was chosen is not lost for
    // the searches that follow.
    EXPECT_EQ(view->selectedIndex(), -1);
    view->setSearchText("plate");
    ASSERT_EQ(names().joinIntoString(","), "TavrelTest Plate");
    view->setSearchText("");
    // The selection belongs to the plug-in, not to a position: "plate" showed it alone at index 0,
    // and here it must be at its place among the four.
    EXPECT_EQ(view->selectedIndex(), indexOf("TavrelTest Plate"));
    // The manufacturer is searched too, regardless of case. The failed card does not match, which
    // leaves three.
    view->setSearchText("TAVRELDAW TESTS"); // the manufacturer
    EXPECT_EQ(view->shownCards().size(), 3u);
}

// The field's "X" shows while there is text, lies inside the field above it,
// and clears the text.
TEST_F(Collection, ClearSearchButtonShowsWithTextAndClearsIt)
{
    auto& clear = view->clearSearchButton();
    EXPECT_FALSE(clear.isVisible());
    view->searchField().setText("plate", true); // the field tells of the change in a later turn
    tavreltest::pumpFor(50);
    EXPECT_TRUE(clear.isVisible());
    EXPECT_EQ(clear.getTooltip(), "Limpar busca");
    EXPECT_TRUE(view->searchField().getBounds().contains(clear.getBounds()));
    // A higher child index is drawn later and gets the mouse first; below the field the button
    // could be neither seen nor clicked.
    EXPECT_GT(view->getIndexOfChildComponent(&clear), view->getIndexOfChildComponent(&view->searchField()));
    EXPECT_EQ(view->shownCards().size(), 1u);
    // Clears the text by a posted click, and the field's own change message follows, so both need
    // the loop to run before the checks.
    clear.triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(view->searchField().getText(), "");
    EXPECT_FALSE(clear.isVisible());
    EXPECT_EQ(view->shownCards().size(), 4u);
}

TEST_F(Collection, EscapeClearsTheSearchFirstThenCloses)
{
    int closes = 0;
    view->onEscape = [&] { ++closes; };
    view->setSearchText("plate");
    ASSERT_NE(view->searchField().onEscapeKey, nullptr);
    // The handler is called directly, as the field would on Escape. With text present it clears
    // the search and does not reach onEscape; the second call finds no text and closes.
    view->searchField().onEscapeKey();
    EXPECT_EQ(view->searchField().getText(), "");
    EXPECT_EQ(view->shownCards().size(), 4u);
    EXPECT_EQ(closes, 0);
    view->searchField().onEscapeKey();
    EXPECT_EQ(closes, 1);
    // The same key given to the view itself also closes, as the search is already empty.
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(closes, 2);
}

TEST_F(Collection, ArrowsMoveTheSelectionByCardAndByRow)
{
    // 1240 wide: the cards area (692 pixels) holds three columns.
    view->select(0);
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_EQ(view->selectedIndex(), 1);
    // From index 1 a row down would be 1 + 3 = 4, but the last index is 3. Going up from there
    // gives 3 - 3 = 0.
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(view->selectedIndex(), 3); // three places on is past the end: the last card
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(view->selectedIndex(), 0);
    // Other keys are reported as not handled, so they can go on to another component.
    EXPECT_FALSE(view->keyPressed(juce::KeyPress('x')));
}

// A card out of view scrolls in by the least amount: fully shown at the
// bottom going down, at the top going back up.
TEST_F(Collection, SelectingACardScrollsItJustIntoView)
{
    // 560 high: the cards area spans 180..540 (360 pixels), two rows need 430.
    view->setBounds(0, 0, 1240, 560);
    ASSERT_EQ(view->cardBounds(0).getY(), 180);
    // Card 3 is the first of the second row. Two rows exceed the view by 430 - 360 = 70 pixels, so
    // the content moves up by 70 and the card's bottom lands on 540.
    view->select(3);
    EXPECT_EQ(view->cardBounds(3).getBottom(), 540);
    EXPECT_EQ(view->cardBounds(0).getY(), 180 - 70);
    // After that scroll card 1 starts at 110, above the view's top at 180, so the content moves
    // back by 70 to show it whole.
    view->select(1); // its top was above the view
    EXPECT_EQ(view->cardBounds(1).getY(), 180);
}

// A card reads out as a button named after its plug-in; pressing it selects it.
TEST_F(Collection, CardsAreButtonsForAccessibility)
{
    std::vector<PluginCollectionView::PluginRow*> cards;
    // Collects the cards at whatever depth they lie. The function captures itself by reference so
    // that it can call itself on the children.
    std::function<void(juce::Component&)> find = [&](juce::Component& c) {
        if (auto* row = dynamic_cast<PluginCollectionView::PluginRow*>(&c))
            cards.push_back(row);
        for (auto* child : c.getChildren())
            find(*child);
    };
    find(*view);
    ASSERT_EQ(cards.size(), 4u);
    // Used as an index into cards as well, so the test counts on the child components coming in
    // the same order as the shown cards.
    const int plate = indexOf("TavrelTest Plate");
    // (The framework hands handlers out only for components on the desktop.)
    auto handler = cards[(size_t) plate]->createAccessibilityHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ(handler->getTitle(), "TavrelTest Plate");
    // Another card is selected first; otherwise the press could do nothing and the check would
    // still pass.
    view->select(plate == 0 ? 1 : 0);
    EXPECT_TRUE(handler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_EQ(view->selectedIndex(), plate);
}

TEST_F(Collection, FavouritesAreSavedAndFilterTheFavouritesTab)
{
    const int plate = indexOf("TavrelTest Plate");
    ASSERT_GE(plate, 0);
    // Taken by value, so the entry can still be read after the toggle, whatever that does to the
    // shown list.
    const auto entry = view->shownCards()[(size_t) plate];
    view->toggleFavourite(entry);
    const auto id = entry.description.createIdentifierString();
    // The setting stores the description's identifier string, not its name, and load gives back
    // the same list.
    EXPECT_EQ(settings->getValue("tavreldawPluginFavourites"), id);
    EXPECT_EQ(pluginfavourites::load(settings.get()), juce::StringArray(id));
    view->setCategoryTab(3);
    EXPECT_EQ(names().joinIntoString(","), "TavrelTest Plate");
    EXPECT_TRUE(view->shownCards()[0].favourite);
    // The second toggle takes the star away. The card leaves the favourites tab at once, with no
    // rebuild asked for.
    view->toggleFavourite(view->shownCards()[0]);
    EXPECT_TRUE(view->shownCards().empty());
    EXPECT_EQ(settings->getValue("tavreldawPluginFavourites"), "");

    // A failed card is never starred.
    view->setCategoryTab(4);
    juce::StringArray favourites;
    // The refusal is reported as false and the list stays empty. No settings are passed, so
    // nothing could be saved here either.
    EXPECT_FALSE(pluginfavourites::toggle(favourites, view->shownCards()[0], nullptr));
    EXPECT_TRUE(favourites.isEmpty());

    // Stored lists lose blank lines and exact duplicates, not case variants.
    settings->setValue("tavreldawPluginFavourites", "a\n\n  \na\nA");
    // Of the five stored lines the empty one, the one of blanks and the second "a" are dropped,
    // and the order of the rest is kept.
    EXPECT_EQ(pluginfavourites::load(settings.get()).joinIntoString("|"), "a|A");
}

TEST_F(Collection, DisablingSafelyQuarantinesAndForgetsThePlugIn)
{
    const int synth = indexOf("TavrelTest Synth");
    const auto entry = view->shownCards()[(size_t) synth];
    // No scan runs here, so the view is free to act. The plug-in goes into the quarantine list and
    // the blacklist, and its type leaves the known list.
    view->disablePluginSafely(entry);
    const auto file = entry.description.fileOrIdentifier;
    EXPECT_TRUE(quarantineList.contains(file));
    EXPECT_TRUE(known.getBlacklistedFiles().contains(file));
    EXPECT_EQ(known.getTypeForFile(file), nullptr);
    // Saved at once: the program's half and the known list with its blacklist.
    EXPECT_TRUE(settings->getValue("pluginBlacklistMigrationQuarantine").contains(file));
    EXPECT_TRUE(settings->getBoolValue("pluginBlacklistMigrationPending"));
    EXPECT_TRUE(settings->getValue("pluginList").contains(file));
    // Its card is now a failed one.
    view->setCategoryTab(4);
    // The card now goes by its file name, since the description left the known list with the type.
    EXPECT_TRUE(names().contains("!TavrelTestSynth.vst3"));
}
// The collection with scan folders: the test bundles' folder as a system
// folder, an empty folder of the user's, and the faulty bundles' folder as Downloads.
class CollectionWithFolders : public Collection
{
protected:
    void SetUp() override
    {
        Collection::SetUp();
        // A fatal failure in the base SetUp ends that function but not this one. Without this
        // return the code would go on with a fixture that is half built.
        if (HasFatalFailure())
            return;
        userFolder = dir.file().getChildFile("MeusPlugins");
        ASSERT_TRUE(userFolder.createDirectory());
        locations = std::make_unique<PluginScanLocations>(settings.get());
        // The number is the folder's kind: 0 for system, 1 for the user's own and 2 for Downloads.
        // The last argument switches the folder on.
        locations->add(juce::File(TAVREL_TEST_VST3_DIR), 0, true);
        locations->add(userFolder, 1, true);
        locations->add(juce::File(TAVREL_TEST_VST3_FAULTY_DIR), 2, true);
        PluginCollectionView::Links links { formats, known, *quarantine, settings.get(), [] { return false; }, {} };
        links.locations = locations.get();
        links.reveal = [this](const juce::File& f) { revealed.add(f.getFullPathName()); };
        links.inform = [this](const juce::String& title, const juce::String& text) {
            informed.add(title + "|" + text);
        };
        // Answers at once with nextChoice in place of a dialog. An empty File, its value until a
        // test sets it, stands for a dismissed chooser.
        links.chooseFolder = [this](const juce::String& title, const juce::File& start,
                                    std::function<void(const juce::File&)> done) {
            chooserCalls.add(title + "|" + start.getFullPathName());
            done(nextChoice);
        };
        links.revalidate = [this](const juce::String& id) {
            revalidated.add(id);
            return true;
        };
        // Replaces the view made by the base SetUp, which had no folders and no links for these
        // actions.
        view = std::make_unique<PluginCollectionView>(std::move(links));
        view->setBounds(0, 0, 1240, 700);
    }

    // What the fake links were asked, in order of the calls. Tests compare sizes as well, to show
    // that a second action did or did not happen.
    juce::File userFolder, nextChoice;
    std::unique_ptr<PluginScanLocations> locations;
    juce::StringArray revealed, informed, chooserCalls, revalidated;
};

TEST_F(CollectionWithFolders, LocationTabsFilterCardsByTheKindOfTheirFolder)
{
    struct Case
    {
        int tab;
        const char* cards;
        const char* tabText;
    };
    // Tab n shows folders of kind n - 1, and tab 0 shows every kind. The number in a label counts
    // folders, not cards: tab 0 reads 3 while it shows four cards.
    const Case cases[] = {
        { 0, "!TavrelTestCrashSegv.vst3,TavrelTest Multi Bus,TavrelTest Plate,TavrelTest Synth",
          "Todos os locais     3" },
        { 1, "TavrelTest Multi Bus,TavrelTest Plate,TavrelTest Synth", "Padrão do sistema     1" },
        { 2, "", "Personalizado     1" },
        { 3, "!TavrelTestCrashSegv.vst3", "Downloads     1" },
    };
    for (const auto& c : cases)
    {
        view->setLocationTab(c.tab);
        auto shown = names();
        // Sorted with case respected so that the order of the cards does not matter here; "!"
        // comes before the letters.
        shown.sort(false);
        EXPECT_EQ(shown.joinIntoString(","), c.cards) << c.tab;
        EXPECT_EQ(view->locationButton(c.tab).getButtonText(), juce::String::fromUTF8(c.tabText));
        EXPECT_EQ(view->locationButton(c.tab).findColour(juce::TextButton::buttonColourId), juce::Colour(0xff78182a));
        // The hidden folder list shows the tab's folders only.
        EXPECT_EQ(view->visibleLocations().size(), c.tab == 0 ? 3u : 1u) << c.tab;
    }
    // The loop ended on tab 3, so tab 0 must have gone back to the colour of a tab that is not
    // chosen.
    EXPECT_EQ(view->locationButton(0).findColour(juce::TextButton::buttonColourId), juce::Colour(0xff18181e));
    // The empty user folder under "Personalizado": the cards area asks for a scan.
    view->setLocationTab(2);
    EXPECT_TRUE(view->shownCards().empty());
}

TEST_F(CollectionWithFolders, AFolderAddedTwiceIsListedOnce)
{
    auto extra = dir.file().getChildFile("Mais plugins");
    ASSERT_TRUE(extra.createDirectory());
    nextChoice = extra;
    // Sets where the chooser opens: folder 0 is the folder of the test bundles.
    view->selectLocation(0);
    view->addFolderButton().triggerClick();
    tavreltest::pumpFor(50);
    ASSERT_EQ(chooserCalls.size(), 1);
    // The chooser starts at the selected folder.
    EXPECT_EQ(chooserCalls[0], "Adicionar pasta de plugins|" + juce::String(TAVREL_TEST_VST3_DIR));
    ASSERT_EQ(locations->all().size(), 4u);
    EXPECT_EQ(locations->all()[3].path, extra);
    EXPECT_EQ(locations->all()[3].kind, 1);
    EXPECT_TRUE(locations->all()[3].enabled);
    // The new folder goes to the end with the user's kind, switched on, and becomes the selected
    // one.
    EXPECT_EQ(locations->getSelected(), 3);
    EXPECT_TRUE(settings->getValue("tavreldawPluginScanLocations").contains(extra.getFullPathName()));
    EXPECT_EQ(view->locationButton(2).getButtonText(), "Personalizado     2");

    // The same choice again. The chooser is asked a second time, but a path already listed adds no
    // fourth folder of the user's or otherwise, so the size stays at 4.
    view->addFolderButton().triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(chooserCalls.size(), 2);
    EXPECT_EQ(locations->all().size(), 4u);
    // Dismissing the chooser changes nothing.
    nextChoice = juce::File();
    view->addFolderButton().triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(locations->all().size(), 4u);
}

TEST_F(CollectionWithFolders, FolderRowsCountSwitchMoveAndRemove)
{
    ASSERT_EQ(view->visibleLocations().size(), 3u);
    auto* first = view->folderRow(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getPath(), juce::File(TAVREL_TEST_VST3_DIR));
    EXPECT_EQ(first->getCount(), 3); // the three bundles in the known list
    EXPECT_EQ(view->folderRow(1)->getCount(), 0);

    // Switching a folder off leaves it in the list and changes its flag, its row and the saved
    // setting together.
    view->toggleLocation(1);
    EXPECT_FALSE(locations->all()[1].enabled);
    EXPECT_FALSE(view->folderRow(1)->isEnabledLocation());
    EXPECT_TRUE(settings->getValue("tavreldawPluginScanLocations").contains("0|1|"));

    // The middle one of three folders can move both ways. Once it has moved up to index 0 the
    // selection has followed it, and the up button goes dead.
    view->selectLocation(1);
    EXPECT_TRUE(view->folderButton(2).isEnabled()); // up
    EXPECT_TRUE(view->folderButton(3).isEnabled()); // down
    view->folderButton(2).triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(locations->all()[0].path, userFolder);
    EXPECT_EQ(locations->getSelected(), 0);
    EXPECT_FALSE(view->folderButton(2).isEnabled());

    // Removing the last folder selects the one now last.
    view->selectLocation(2);
    view->folderButton(1).triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(locations->all().size(), 2u);
    EXPECT_EQ(locations->getSelected(), 1);
    EXPECT_FALSE(view->folderButton(3).isEnabled());
    // Two clicks are posted before the loop runs. Each removes the selected folder, so the second
    // depends on the selection having moved to the remaining one after the first; then the list is
    // empty and the selection is -1.
    view->folderButton(1).triggerClick();
    view->folderButton(1).triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_TRUE(locations->all().empty());
    EXPECT_EQ(locations->getSelected(), -1);
    EXPECT_FALSE(view->folderButton(1).isEnabled());
}

TEST_F(CollectionWithFolders, RevealShowsAFileAndExplainsASystemIdentifier)
{
    view->select(indexOf("TavrelTest Plate"));
    EXPECT_TRUE(view->revealButton().isEnabled());
    EXPECT_EQ(view->revealButton().getButtonText(), "Mostrar no Explorer");
    view->revealButton().triggerClick();
    tavreltest::pumpFor(50);
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(revealed[0], juce::File(TAVREL_TEST_VST3_DIR).getChildFile("TavrelTestPlate.vst3").getFullPathName());

    // A plug-in known only by a system identifier has no file to show.
    juce::PluginDescription unit;
    unit.name = "Sistema";
    unit.manufacturerName = "Outro";
    unit.pluginFormatName = "AudioUnit";
    unit.fileOrIdentifier = "AudioUnit:Effects/aufx,sist,outr";
    known.addType(unit);
    view->rebuildEntries();
    view->select(indexOf("Sistema"));
    EXPECT_FALSE(view->revealButton().isEnabled());
    // Called directly, past the disabled button: the method itself has to explain the missing file
    // instead of revealing something.
    view->revealSelectedPluginFile();
    EXPECT_EQ(revealed.size(), 1);
    ASSERT_EQ(informed.size(), 1);
    EXPECT_EQ(informed[0], juce::String::fromUTF8("Local do plugin|Este formato usa um identificador do sistema e não "
                                                  "possui um arquivo que possa ser mostrado no Explorer ou Finder."));
    // A system identifier lies in no folder: it passes only the system tab.
    view->setLocationTab(1);
    // The kind of folder cannot be told from such an identifier, so the card is placed with the
    // system's.
    EXPECT_TRUE(names().contains("Sistema"));
    view->setLocationTab(2);
    EXPECT_FALSE(names().contains("Sistema"));
}

TEST_F(CollectionWithFolders, TheFormatBoxPicksTheVariantToOpen)
{
    // The same product in a second format.
    const auto plate = view->shownCards()[(size_t) indexOf("TavrelTest Plate")].description;
    // A copy with the same name and maker but another format and identifier, which makes the two
    // variants of one card and not two cards.
    auto unit = plate;
    unit.pluginFormatName = "AudioUnit";
    unit.fileOrIdentifier = "AudioUnit:Effects/aufx,TvPl,TvlT";
    known.addType(unit);
    view->rebuildEntries();
    view->select(indexOf("TavrelTest Plate"));
    auto& box = view->formatBox();
    ASSERT_EQ(box.getNumItems(), 2);
    EXPECT_EQ(box.getTitle(), "Formato do plugin");
    // Both texts are read first and the wanted one is looked up, so the test does not depend on
    // the order of the formats.
    juce::StringArray items { box.getItemText(0), box.getItemText(1) };
    EXPECT_TRUE(items.contains("Formato: VST3") && items.contains("Formato: AudioUnit")) << items.joinIntoString(",");
    const int auIndex = items.indexOf("Formato: AudioUnit");
    // Item ids are the index plus one, since a combo box uses 0 for no selection. The synchronous
    // notice has the view react before the next line.
    box.setSelectedId(auIndex + 1, juce::sendNotificationSync);
    EXPECT_EQ(view->shownCards()[(size_t) view->selectedIndex()].description.fileOrIdentifier, unit.fileOrIdentifier);
    // The button follows the chosen variant: the VST3 one has a file to show, the AudioUnit one
    // has not.
    EXPECT_FALSE(view->revealButton().isEnabled());
    // The choice holds through a rebuild while the manager is open.
    view->rebuildEntries();
    // Looked up again because a rebuild may place the card elsewhere.
    const int at = indexOf("TavrelTest Plate");
    ASSERT_GE(at, 0);
    EXPECT_EQ(view->shownCards()[(size_t) at].description.fileOrIdentifier, unit.fileOrIdentifier);
    EXPECT_EQ(box.getSelectedId(), auIndex + 1);
}

// The menu's items as "id:text" with "-" for a disabled one.
juce::StringArray menuItems(const juce::PopupMenu& menu)
{
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators are left out, so the expected texts hold just the items that can be chosen.
        if (!item.isSeparator)
            out.add(juce::String(item.itemID) + ":" + item.text + (item.isEnabled ? "" : "-"));
    }
    return out;
}

TEST_F(CollectionWithFolders, AFailedCardIsRevalidatedFromItsMenu)
{
    bool busy = false;
    // busy is captured by reference, so the test can start and end a pretend batch without
    // building another view.
    PluginCollectionView::Links links { formats, known, *quarantine, settings.get(), [&busy] { return busy; }, {} };
    links.revalidate = [this](const juce::String& id) {
        revalidated.add(id);
        return true;
    };
    view = std::make_unique<PluginCollectionView>(std::move(links));
    view->setBounds(0, 0, 1240, 700);
    view->setCategoryTab(4);
    ASSERT_EQ(view->shownCards().size(), 1u);
    const auto failed = view->shownCards()[0];
    EXPECT_FALSE(view->formatBox().isEnabled());
    // A failed card offers revalidation and nothing else. Choosing it passes on the failed id,
    // which is what the link needs to find the bundle.
    EXPECT_EQ(menuItems(view->buildCardMenu(failed)).joinIntoString("|"), "4:Revalidar este plugin");
    view->cardMenuChosen(failed, 4);
    EXPECT_EQ(revalidated.joinIntoString("|"), failed.failedId);

    // While a batch runs the item is disabled and does nothing.
    busy = true;
    EXPECT_EQ(menuItems(view->buildCardMenu(failed)).joinIntoString("|"), "4:Revalidar este plugin-");
    // Chosen directly although the item is disabled, so cardMenuChosen must check for a running
    // batch itself. The log still holds the one earlier call.
    view->cardMenuChosen(failed, 4);
    EXPECT_EQ(revalidated.size(), 1);

    view->setCategoryTab(0);
    const auto product = view->shownCards()[(size_t) indexOf("TavrelTest Plate")];
    // busy is still true here: favourites and showing the file stay available during a batch,
    // while disabling the plug-in does not.
    EXPECT_EQ(menuItems(view->buildCardMenu(product)).joinIntoString("|"),
              juce::String::fromUTF8("1:Adicionar aos favoritos|2:Mostrar arquivo|3:Desativar com segurança-"));
}
} // namespace collectiontest
