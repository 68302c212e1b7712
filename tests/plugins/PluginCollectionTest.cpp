#include "plugins/PluginFavourites.h"
#include "plugins/PluginQuarantine.h"
#include "plugins/ui/PluginCollectionView.h"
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
            formats.getFormat(0)->findAllTypesForFile(
                found, juce::File(TAVREL_TEST_VST3_DIR).getChildFile(juce::String(name) + ".vst3").getFullPathName());
            ASSERT_FALSE(found.isEmpty()) << name;
            known.addType(*found[0]);
        }
        quarantineList.add(
            juce::File(TAVREL_TEST_VST3_FAULTY_DIR).getChildFile("TavrelTestCrashSegv.vst3").getFullPathName());
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        settings = std::make_unique<juce::PropertiesFile>(dir.file().getChildFile("TavrelDAW.settings"), o);
        quarantine = std::make_unique<PluginQuarantine>(known, quarantineList, settings.get());
        view = std::make_unique<PluginCollectionView>(
            PluginCollectionView::Links { formats, known, *quarantine, settings.get(), [] { return false; }, {} });
        view->setBounds(0, 0, 1240, 700);
    }

    juce::StringArray names() const
    {
        juce::StringArray out;
        for (const auto& e : view->shownCards())
            out.add(e.failed ? "!" + juce::File(e.failedId).getFileName() : e.description.name);
        return out;
    }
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
    std::unique_ptr<PluginCollectionView> view;
};

TEST_F(Collection, TabsSplitInstrumentsEffectsAndFailedCards)
{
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
    EXPECT_TRUE(view->categoryButton(4).getButtonText().endsWith("     1"));
    EXPECT_TRUE(view->categoryButton(0).getButtonText().endsWith("     4"));
}

TEST_F(Collection, SearchKeepsTheSelectionWhileItsCardStillPasses)
{
    view->select(indexOf("TavrelTest Plate"));
    view->setSearchText("reverb-does-not-exist");
    EXPECT_TRUE(view->shownCards().empty());
    EXPECT_EQ(view->selectedIndex(), -1);
    view->setSearchText("plate");
    ASSERT_EQ(names().joinIntoString(","), "TavrelTest Plate");
    view->setSearchText("");
    EXPECT_EQ(view->selectedIndex(), indexOf("TavrelTest Plate"));
    view->setSearchText("TAVRELDAW TESTS"); // the manufacturer
    EXPECT_EQ(view->shownCards().size(), 3u);
}

TEST_F(Collection, EscapeClearsTheSearchFirstThenCloses)
{
    int closes = 0;
    view->onEscape = [&] { ++closes; };
    view->setSearchText("plate");
    ASSERT_NE(view->searchField().onEscapeKey, nullptr);
    view->searchField().onEscapeKey();
    EXPECT_EQ(view->searchField().getText(), "");
    EXPECT_EQ(view->shownCards().size(), 4u);
    EXPECT_EQ(closes, 0);
    view->searchField().onEscapeKey();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(closes, 2);
}

TEST_F(Collection, ArrowsMoveTheSelectionByCardAndByRow)
{
    // 1240 wide: the cards area (692 pixels) holds three columns.
    view->select(0);
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_EQ(view->selectedIndex(), 1);
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(view->selectedIndex(), 3); // three places on is past the end: the last card
    EXPECT_TRUE(view->keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(view->selectedIndex(), 0);
    EXPECT_FALSE(view->keyPressed(juce::KeyPress('x')));
}

TEST_F(Collection, FavouritesAreSavedAndFilterTheFavouritesTab)
{
    const int plate = indexOf("TavrelTest Plate");
    ASSERT_GE(plate, 0);
    const auto entry = view->shownCards()[(size_t) plate];
    view->toggleFavourite(entry);
    const auto id = entry.description.createIdentifierString();
    EXPECT_EQ(settings->getValue("tavreldawPluginFavourites"), id);
    EXPECT_EQ(pluginfavourites::load(settings.get()), juce::StringArray(id));
    view->setCategoryTab(3);
    EXPECT_EQ(names().joinIntoString(","), "TavrelTest Plate");
    EXPECT_TRUE(view->shownCards()[0].favourite);
    view->toggleFavourite(view->shownCards()[0]);
    EXPECT_TRUE(view->shownCards().empty());
    EXPECT_EQ(settings->getValue("tavreldawPluginFavourites"), "");

    // A failed card is never starred.
    view->setCategoryTab(4);
    juce::StringArray favourites;
    EXPECT_FALSE(pluginfavourites::toggle(favourites, view->shownCards()[0], nullptr));
    EXPECT_TRUE(favourites.isEmpty());

    // Stored lists lose blank lines and exact duplicates, not case variants.
    settings->setValue("tavreldawPluginFavourites", "a\n\n  \na\nA");
    EXPECT_EQ(pluginfavourites::load(settings.get()).joinIntoString("|"), "a|A");
}

TEST_F(Collection, DisablingSafelyQuarantinesAndForgetsThePlugIn)
{
    const int synth = indexOf("TavrelTest Synth");
    const auto entry = view->shownCards()[(size_t) synth];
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
    EXPECT_TRUE(names().contains("!TavrelTestSynth.vst3"));
}
} // namespace collectiontest
