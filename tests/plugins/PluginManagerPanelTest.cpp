#include "plugins/ui/PluginManagerLookAndFeel.h"
#include "plugins/ui/PluginManagerWindow.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

// The manager panel around the collection: the gear's options menu, the
// header's close button, the footer's layout and the manager's skin.
namespace managerpaneltest
{
juce::StringArray menuItems(const juce::PopupMenu& menu)
{
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        out.add(item.isSeparator ? juce::String("---")
                                 : juce::String(item.itemID) + ":" + item.text + (item.isEnabled ? "" : "-"));
    }
    return out;
}

class ManagerPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.addFormat(new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        formats.getFormat(0)->findAllTypesForFile(
            found, juce::File(TAVREL_TEST_VST3_DIR).getChildFile("TavrelTestPlate.vst3").getFullPathName());
        ASSERT_FALSE(found.isEmpty());
        known.addType(*found[0]);
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        settings = std::make_unique<juce::PropertiesFile>(dir.file().getChildFile("TavrelDAW.settings"), o);
    }

    std::unique_ptr<PluginScanPanel> makePanel()
    {
        PluginScanPanel::Links links {
            formats, known, quarantine, settings.get(), [] { return false; }, juce::File(TAVREL_SCAN_WORKER)
        };
        auto panel = std::make_unique<PluginScanPanel>(std::move(links));
        panel->setBounds(0, 0, 1240, 760);
        return panel;
    }

    bool display = tavreltest::ensureDisplay();
    juce::ScopedJuceInitialiser_GUI gui;
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv home { "HOME", dir.file().getFullPathName() };
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    juce::StringArray quarantine;
    std::unique_ptr<juce::PropertiesFile> settings;
};

TEST_F(ManagerPanel, OptionsMenuCountsTheDisabledAndClearsOnlyTheList)
{
    auto panel = makePanel();
    // Nothing disabled and no crash-guard file: the revalidation is disabled.
    EXPECT_EQ(menuItems(panel->buildOptionsMenu()).joinIntoString("|"),
              "1:Limpar lista de plugins|2:Revalidar desativados (0)-|---|100:Escanear VST3");

    // Entries of both halves, blank lines and a case variant count once each.
    quarantine.addArray({ "/x/A.vst3", "", "/x/a.vst3" });
    known.addToBlacklist("/x/B.vst3");
    known.addToBlacklist("/x/A.vst3");
    EXPECT_EQ(panel->disabledCount(), 2);
    EXPECT_EQ(menuItems(panel->buildOptionsMenu())[1], "2:Revalidar desativados (2)");

    panel->runOption(1);
    EXPECT_EQ(known.getNumTypes(), 0);
    EXPECT_EQ(known.getBlacklistedFiles().size(), 2);
    EXPECT_EQ(quarantine.size(), 3);
    EXPECT_TRUE(panel->getCollection().allCards().size() >= 1u); // the failed cards stay
    for (const auto& card : panel->getCollection().allCards())
        EXPECT_TRUE(card.failed);
}

// "Revalidar este plugin" on a failed card releases the quarantine for a
// validation scan (a backup of the list first); closing the manager during it
// puts the entry back.
TEST_F(ManagerPanel, RevalidatingAFailedCardStartsTheBatchAndClosingRollsItBack)
{
    const auto faulty =
        juce::File(TAVREL_TEST_VST3_FAULTY_DIR).getChildFile("TavrelTestCrashSegv.vst3").getFullPathName();
    quarantine.add(faulty);
    auto panel = makePanel();
    auto& view = panel->getCollection();
    view.setCategoryTab(4);
    ASSERT_EQ(view.shownCards().size(), 1u);
    const auto card = view.shownCards()[0];
    ASSERT_EQ(card.failedId, faulty);
    view.cardMenuChosen(card, 4);
    EXPECT_TRUE(panel->getBatch().isRunning());
    EXPECT_TRUE(settings->getFile()
                    .getSiblingFile("PluginsDesativados-antes-da-revalidacao.txt")
                    .loadFileAsString()
                    .contains(faulty));
    // While it runs the card's item is disabled and the scan button reads "ESCANEANDO...".
    EXPECT_EQ(menuItems(view.buildCardMenu(card)).joinIntoString("|"), "4:Revalidar este plugin-");
    EXPECT_EQ(panel->scanButtonForTest().getButtonText(), "ESCANEANDO...");
    panel.reset();
    EXPECT_TRUE(quarantine.contains(faulty));
}

TEST_F(ManagerPanel, TheCrashGuardFileAloneEnablesTheRevalidation)
{
    auto panel = makePanel();
    // The crash-guard file sits next to the settings file.
    ASSERT_TRUE(settings->getFile().getSiblingFile("PluginsComProblema.txt").replaceWithText("x"));
    EXPECT_EQ(menuItems(panel->buildOptionsMenu())[1], "2:Revalidar desativados (0)");
}

TEST_F(ManagerPanel, HeaderCloseButtonClosesAndFooterFollowsTheLayout)
{
    auto panel = makePanel();
    int closes = 0;
    panel->onClose = [&] { ++closes; };
    auto& view = panel->getCollection();
    auto& close = view.closeButton();
    EXPECT_EQ(close.getButtonText(), "X");
    EXPECT_EQ(close.getTooltip(), "Fechar plugins");
    EXPECT_EQ(close.getTitle(), "Fechar plugins");
    // 1240 wide: 36 square, 60 from the right, centred in the 88-pixel header.
    EXPECT_EQ(close.getBounds(), juce::Rectangle<int>(1180, 26, 36, 36));
    EXPECT_EQ(view.gearButton().getBounds(), juce::Rectangle<int>(1138, 26, 36, 36));
    EXPECT_EQ(view.gearButton().getTooltip(), juce::String::fromUTF8("Configurações de plugins"));
    EXPECT_EQ(view.searchField().getBounds(), juce::Rectangle<int>(265, 24, 1138 - 265 - 10, 40));
    close.triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(closes, 1);
    // Footer 64 high: "Escanear plugins" 172 wide inside a 22 margin, "Fechar" 86 wide 10 to its left.
    EXPECT_EQ(panel->scanButtonForTest().getBounds(), juce::Rectangle<int>(1240 - 22 - 172, 760 - 64 + 12, 172, 40));
    EXPECT_EQ(panel->closeOrCancelButton().getBounds(),
              juce::Rectangle<int>(1240 - 22 - 172 - 10 - 86, 760 - 64 + 12, 86, 40));
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 1240, 760 - 64));
}

TEST_F(ManagerPanel, WindowIsAModalDialogWithTheManagersLimits)
{
    PluginScanPanel::Links links {
        formats, known, quarantine, settings.get(), [] { return false; }, juce::File(TAVREL_SCAN_WORKER)
    };
    PluginManagerWindow window(std::move(links));
    EXPECT_EQ(window.getName(), juce::String::fromUTF8("Plugins — VST3"));
    EXPECT_TRUE(window.isUsingNativeTitleBar());
    auto* limits = window.getConstrainer();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->getMinimumWidth(), 980);
    EXPECT_EQ(limits->getMinimumHeight(), 620);
    EXPECT_EQ(limits->getMaximumWidth(), 1680);
    EXPECT_EQ(limits->getMaximumHeight(), 1020);
    EXPECT_TRUE(window.isResizable());
    // A 900-pixel display: inset by 6, at most 888 wide.
    EXPECT_EQ(PluginManagerWindow::sizeFor({ 0, 0, 900, 700 }), juce::Rectangle<int>(6, 6, 888, 688));
    window.setVisible(true);
    int ended = -1;
    window.enterModalState(true, juce::ModalCallbackFunction::create([&](int r) { ended = r; }), false);
    EXPECT_TRUE(window.isCurrentlyModal());
    // Escape does not close it; the panel's close ends the modal state.
    static_cast<juce::Component&>(window).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    tavreltest::pumpFor(50);
    EXPECT_TRUE(window.isCurrentlyModal());
    window.getPanel().onClose();
    tavreltest::pumpFor(100);
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(window.isCurrentlyModal());
}

TEST(PluginManagerLookAndFeel, TabTextsSplitIntoLabelAndCount)
{
    juce::String label, count;
    ASSERT_TRUE(
        PluginManagerLookAndFeel::splitTabText(juce::String::fromUTF8("Padrão do sistema     12"), label, count));
    EXPECT_EQ(label, juce::String::fromUTF8("Padrão do sistema"));
    EXPECT_EQ(count, "12");
    EXPECT_FALSE(PluginManagerLookAndFeel::splitTabText("Abrir plugin", label, count));
}

// The sidebar tab's count is drawn right-aligned in its own column, dimmer
// than the label: the right end of the tab holds pixels of the count only.
TEST(PluginManagerLookAndFeel, SidebarTabDrawsItsCountAtTheRight)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display";
    juce::ScopedJuceInitialiser_GUI gui;
    PluginManagerLookAndFeel laf;
    juce::TextButton tab("Efeitos     7");
    tab.setLookAndFeel(&laf);
    tab.getProperties().set("pluginSidebar", true);
    tab.setColour(juce::TextButton::buttonColourId, juce::Colours::black);
    tab.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    tab.setBounds(0, 0, 180, 34);
    juce::Image image(juce::Image::ARGB, 180, 34, true);
    {
        juce::Graphics g(image);
        laf.drawButtonText(g, tab, false, false);
    }
    float brightestCount = 0.0f, brightestLabel = 0.0f;
    for (int y = 0; y < 34; ++y)
    {
        for (int x = 180 - 14 - 28; x < 180 - 14; ++x)
            brightestCount = juce::jmax(brightestCount, image.getPixelAt(x, y).getFloatAlpha());
        for (int x = 14; x < 70; ++x)
            brightestLabel = juce::jmax(brightestLabel, image.getPixelAt(x, y).getFloatAlpha());
    }
    EXPECT_GT(brightestCount, 0.2f);
    EXPECT_LT(brightestCount, 0.7f); // 62 % of the text colour
    EXPECT_GT(brightestLabel, 0.8f);
    // Nothing between the label's end and the count's column.
    float gap = 0.0f;
    for (int y = 0; y < 34; ++y)
        for (int x = 100; x < 180 - 14 - 28; ++x)
            gap = juce::jmax(gap, image.getPixelAt(x, y).getFloatAlpha());
    EXPECT_EQ(gap, 0.0f);
    tab.setLookAndFeel(nullptr);
}

// The idle footer counts what is under "Com erro", so a scan (or a plug-in
// that failed in use) never leaves a plug-in out in silence; with nothing
// there it reads as before.
TEST_F(ManagerPanel, IdleFooterCountsWhatIsUnderComErro)
{
    auto panel = makePanel();
    EXPECT_EQ(panel->footerText(), "1 produtos / 1 formatos instalados");
    known.addToBlacklist("/p/Quebrado.vst3");
    EXPECT_EQ(panel->footerText(),
              juce::String::fromUTF8("2 produtos / 1 formatos instalados · 1 com erro (veja \"Com erro\")"));
}
} // namespace managerpaneltest
