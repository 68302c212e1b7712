/*
 * Builds the state a legacy migration leaves behind, a quarantined bundle and settings that mark
 * its revalidation as pending, and opens the scan panel on it. The fixture owns the formats, the
 * known list, the quarantine and the settings, and the panel works on these same objects, so the
 * tests read the outcome from them. Settings must be changed before openPanel and managerOpened,
 * because that last call decides whether a scan starts. A started scan runs in a worker and
 * finishes while the message loop is pumped.
 */
#include "ScanWorker.h"
#include "plugins/TavrelDAWPluginScanner.h"
#include "plugins/ui/PluginScanPanel.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

// Opening the manager with a legacy quarantine still owed a revalidation:
// without its backups nothing is released; with them the quarantined bundle is
// scanned again in a worker and, when it passes, leaves the quarantine for good.
namespace legacytest
{
struct Warning
{
    juce::String title, text;
};

class LegacyMigration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.addFormat(new juce::VST3PluginFormat());
        // The known list takes ownership of the scanner. The raw pointer is kept so that the
        // panel's link can still call takeScanInconclusive on it.
        auto owned = std::make_unique<TavrelDAWPluginScanner>(scantest::workerExe());
        scanner = owned.get();
        known.setCustomScanner(std::move(owned));
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        settings = std::make_unique<juce::PropertiesFile>(dir.file().getChildFile("TavrelDAW.settings"), o);
        // The bundle is copied into the temporary folder, which gives the quarantine a path that
        // belongs to this test alone.
        ASSERT_TRUE(juce::File(TAVREL_TEST_VST3_DIR).getChildFile("TavrelTestPlate.vst3").copyDirectoryTo(plate));
        quarantine.add(plate.getFullPathName());
        // The saved quarantine repeats the list in memory. The flag for finished backups is left
        // unset here, and the second test adds it.
        settings->setValue("pluginBlacklistMigrationQuarantine", plate.getFullPathName());
        settings->setValue("pluginBlacklistMigrationPending", true);
    }

    std::unique_ptr<PluginScanPanel> openPanel()
    {
        auto panel = std::make_unique<PluginScanPanel>(
            PluginScanPanel::Links { formats, known, quarantine, settings.get(),
                                     [this] { return scanner->takeScanInconclusive(); }, scantest::workerExe() });
        panel->setSize(1240, 760);
        // Keeps the titles of warnings and drops their text, so a test compares just the titles.
        panel->setWarningHandler([this](const juce::String& title, const juce::String&) { warnings.add(title); });
        return panel;
    }

    // The framework reads the screens once per process: the test display first.
    bool display = tavreltest::ensureDisplay();
    juce::ScopedJuceInitialiser_GUI gui;
    tavreltest::TempDir dir;
    // Both variables point into the temporary folder for the life of the fixture. They are
    // declared after dir because they use its path, and are put back before it is destroyed.
    tavreltest::ScopedEnv home { "HOME", (dir / "home").getFullPathName() };
    tavreltest::ScopedEnv reports { "TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", (dir / "reports").getFullPathName() };
    juce::File plate = (dir / "legacy").getChildFile("TavrelTestPlate.vst3");
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    TavrelDAWPluginScanner* scanner = nullptr;
    juce::StringArray quarantine;
    std::unique_ptr<juce::PropertiesFile> settings;
    juce::StringArray warnings;
};

TEST_F(LegacyMigration, WithoutBackupsNothingIsReleased)
{
    auto panel = openPanel();
    juce::StringArray lines;
    // Becomes the current logger while it lives and writes into lines, which is declared before it
    // and so outlives it. Its destructor leaves no logger set.
    struct Capture : juce::Logger
    {
        juce::StringArray& to;
        explicit Capture(juce::StringArray& t) : to(t) { juce::Logger::setCurrentLogger(this); }
        ~Capture() override { juce::Logger::setCurrentLogger(nullptr); }
        void logMessage(const juce::String& m) override { to.add(m); }
    } capture(lines);
    panel->managerOpened();
    EXPECT_TRUE(lines.contains("PLUGIN_SCAN legacy_revalidation_blocked reason=backup_not_ready"))
        << lines.joinIntoString("\n");
    // The block must leave everything as it was: the list in memory, the pending flag and the
    // saved quarantine, so that a later opening can try again.
    EXPECT_EQ(quarantine, juce::StringArray(plate.getFullPathName()));
    EXPECT_TRUE(settings->getBoolValue("pluginBlacklistMigrationPending"));
    EXPECT_EQ(settings->getValue("pluginBlacklistMigrationQuarantine"), plate.getFullPathName());
    EXPECT_FALSE(panel->getBatch().isRunning());
    EXPECT_EQ(warnings, juce::StringArray("Plugins desativados protegidos"));
}

TEST_F(LegacyMigration, WithBackupsThePassingBundleIsReleasedForGood)
{
    // The one difference from the test above, and enough to let the scan start.
    settings->setValue("pluginBlacklistMigrationBackupsReady", true);
    ASSERT_TRUE(settings->saveIfNeeded());
    auto panel = openPanel();
    panel->managerOpened();
    ASSERT_TRUE(panel->getBatch().isRunning());
    // Until the scan settles the saved quarantine still holds the bundle.
    EXPECT_TRUE(settings->getValue("pluginBlacklistMigrationQuarantine").contains(plate.getFullPathName()));
    // The loop is pumped because the scan reports back through it; a worker that has not finished
    // within 60 seconds fails the test.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !panel->getBatch().isRunning(); }, 60000));
    EXPECT_TRUE(quarantine.isEmpty()) << quarantine.joinIntoString("|");
    EXPECT_EQ(settings->getValue("pluginBlacklistMigrationQuarantine"), "");
    // The default is true, so a missing key would fail here: the flag has to be stored as false.
    EXPECT_FALSE(settings->getBoolValue("pluginBlacklistMigrationPending", true));
    EXPECT_EQ(settings->getIntValue("pluginBlacklistSemanticsVersion"), 3);
    EXPECT_NE(known.getTypeForFile(plate.getFullPathName()), nullptr);
    EXPECT_TRUE(settings->getValue("pluginList").contains("TavrelTest Plate"));
    // The released plug-in is a card of the collection again.
    bool listed = false;
    // A failed card is skipped, since one left over from the quarantine would not prove the
    // release.
    for (const auto& e : panel->getCollection().shownCards())
        listed = listed || (!e.failed && e.description.name == "TavrelTest Plate");
    EXPECT_TRUE(listed);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.joinIntoString("\n");
}
} // namespace legacytest
