#include "ScanWorker.h"
#include "plugins/PluginFaultReasons.h"
#include "plugins/ScanBatch.h"
#include "plugins/TavrelDAWPluginScanner.h"
#include "support/MessagePump.h"
#include "support/PluginIdentities.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

// Scan batches as the plug-in manager runs them: candidate searches and
// plug-in scans in real worker processes over real VST3 bundles (the test
// plug-ins, among them ones that crash, abort, end the process or hang when
// prepared), with the settings in a temporary file.
using namespace TavrelDAWPluginScan;

namespace
{
// What the program holds for one manager window: settings, the known list
// with its worker scanner, the quarantine and the batch over a folder.
struct BatchRig
{
    explicit BatchRig(const juce::File& root, const juce::StringArray& folders)
        : settings(root.getChildFile("TavrelDAW.settings"), options())
    {
        formats.addFormat(new juce::VST3PluginFormat());
        auto owned = std::make_unique<TavrelDAWPluginScanner>(scantest::workerExe());
        scanner = owned.get();
        known.setCustomScanner(std::move(owned));
        juce::StringArray lines;
        for (const auto& f : folders)
            lines.add("1|1|" + f);
        settings.setValue("tavreldawPluginScanLocations", lines.joinIntoString("\n"));
        if (auto xml = settings.getXmlValue("pluginList"))
            known.recreateFromXml(*xml);
        quarantineList.addLines(settings.getValue("pluginBlacklistMigrationQuarantine"));
        locations.load(formats);
        // Only the given folders: the system's default folders stay out of these scans.
        for (auto& l : locations.all())
            l.enabled = folders.contains(l.path.getFullPathName());
    }

    static juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.millisecondsBeforeSaving = -1;
        return o;
    }

    bool runToEnd(int timeoutMs = 120000)
    {
        return tavreltest::pumpUntil([this] { return !batch.isRunning(); }, timeoutMs);
    }

    // The list is kept in the settings as the program keeps it on every change.
    void saveList()
    {
        if (auto xml = known.createXml())
            settings.setValue("pluginList", xml.get());
        settings.saveIfNeeded();
    }

    juce::PropertiesFile settings;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList known;
    TavrelDAWPluginScanner* scanner = nullptr;
    juce::StringArray quarantineList;
    PluginScanLocations locations { &settings };
    PluginQuarantine quarantine { known, quarantineList, &settings };
    PreparedListScan listScan { known, quarantine.crashGuardFile(), [this] { return scanner->takeScanInconclusive(); } };
    ScanBatch batch { formats, known, locations, quarantine, listScan, ScanBatch::workerSearches(scantest::workerExe()) };
};

class ScanBatchRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const juce::File good(TAVREL_TEST_VST3_DIR), faulty(TAVREL_TEST_VST3_FAULTY_DIR);
        ASSERT_TRUE(folder.createDirectory());
        for (const auto& b : { good.getChildFile("TavrelTestSynth.vst3"), good.getChildFile("TavrelTestPlate.vst3") })
            ASSERT_TRUE(b.copyDirectoryTo(folder.getChildFile(b.getFileName())));
        for (auto* name : { "TavrelTestCrashSegv", "TavrelTestCrashAbort", "TavrelTestExit", "TavrelTestHang" })
            ASSERT_TRUE(faulty.getChildFile(juce::String(name) + ".vst3")
                            .copyDirectoryTo(folder.getChildFile(juce::String(name) + ".vst3")));
    }

    juce::String bundle(const char* name) const { return folder.getChildFile(juce::String(name) + ".vst3").getFullPathName(); }

    tavreltest::TempDir dir;
    tavreltest::ScopedEnv home { "HOME", (dir / "home").getFullPathName() };
    tavreltest::ScopedEnv reports { "TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", (dir / "reports").getFullPathName() };
    // The shortest deadline the setting allows, so the hanging plug-in costs 10 s.
    tavreltest::ScopedEnv timeout { "TAVRELDAW_PLUGIN_SCAN_TIMEOUT_MS", "10000" };
    juce::File folder = dir / "plugins";
};
} // namespace

// A full scan of a folder of good and faulty bundles: this process lives, the
// good plug-ins are found exactly as an in-process scan finds them, the
// crashing ones are quarantined, the hanging one is left for a retry; after a
// restart the quarantined bundles are not handed to a worker again.
TEST_F(ScanBatchRun, FolderWithFaultyBundlesScansAndQuarantines)
{
    juce::Array<juce::PluginDescription> expected;
    {
        juce::VST3PluginFormat vst3;
        for (auto* name : { "TavrelTestSynth", "TavrelTestPlate" })
        {
            juce::OwnedArray<juce::PluginDescription> found;
            vst3.findAllTypesForFile(found, bundle(name));
            for (auto* d : found)
                expected.add(*d);
        }
    }
    ASSERT_FALSE(expected.isEmpty());
    {
        BatchRig rig(dir.file(), { folder.getFullPathName() });
        rig.batch.startScan();
        EXPECT_TRUE(rig.batch.isRunning());
        EXPECT_EQ(rig.batch.getScanButtonText(), "ESCANEANDO...");
        EXPECT_EQ(rig.batch.getCloseButtonText(), "CANCELAR");
        ASSERT_TRUE(rig.runToEnd());
        EXPECT_EQ(rig.batch.getStatusText(), "Concluido - " + juce::String(expected.size()) + " plugin(s) novo(s)");
        EXPECT_EQ(rig.batch.getScanButtonText(), "Escanear plugins");
        EXPECT_EQ(tavreltest::pluginIdentities(rig.known.getTypes()), tavreltest::pluginIdentities(expected));
        const auto blacklist = rig.known.getBlacklistedFiles();
        for (auto* name : { "TavrelTestCrashSegv", "TavrelTestCrashAbort", "TavrelTestExit" })
            EXPECT_TRUE(blacklist.contains(bundle(name))) << name;
        EXPECT_FALSE(blacklist.contains(bundle("TavrelTestHang"))); // a time-out proves nothing
        EXPECT_TRUE(rig.quarantine.contains(bundle("TavrelTestCrashSegv").toUpperCase()));
        EXPECT_TRUE(rig.settings.getValue("tavreldawPluginLastVerification").isNotEmpty());
        rig.saveList();
    }
    // Restart: the list from the settings, a new scanner and session log.
    BatchRig restarted(dir.file(), { folder.getFullPathName() });
    ASSERT_EQ(restarted.known.getNumTypes(), expected.size());
    restarted.batch.startScan();
    ASSERT_TRUE(restarted.runToEnd());
    EXPECT_EQ(restarted.batch.getStatusText(), "Concluido - 0 plugin(s) novo(s)");
    const auto report = restarted.scanner->getSessionLog().getSessionFile().loadFileAsString();
    for (auto* name : { "TavrelTestCrashSegv", "TavrelTestCrashAbort", "TavrelTestExit", "TavrelTestSynth" })
        EXPECT_FALSE(report.contains(bundle(name))) << name << "\n" << report;
    EXPECT_TRUE(report.contains(bundle("TavrelTestHang"))); // retried, it is not quarantined
}

// Revalidating the quarantine: the bundle that still crashes goes back into
// it (on disk too), the one that now scans is released into the list.
TEST_F(ScanBatchRun, RevalidationReleasesOnlyWhatPasses)
{
    BatchRig rig(dir.file(), { folder.getFullPathName() });
    rig.quarantineList.add(bundle("TavrelTestPlate"));
    rig.known.addToBlacklist(bundle("TavrelTestCrashAbort"));
    ASSERT_TRUE(rig.quarantine.persist(true));
    std::optional<bool> outcome;
    rig.batch.onRevalidationFinished = [&](bool ok) { outcome = ok; };
    ASSERT_TRUE(rig.batch.revalidateQuarantine({}));
    // While it runs the saved quarantine still holds both entries.
    const auto saved = rig.settings.getValue("pluginBlacklistMigrationQuarantine");
    EXPECT_TRUE(saved.contains(bundle("TavrelTestPlate")) && saved.contains(bundle("TavrelTestCrashAbort"))) << saved;
    EXPECT_TRUE((dir / "PluginsDesativados-antes-da-revalidacao.txt").existsAsFile());
    ASSERT_TRUE(rig.runToEnd());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(rig.settings.getValue("pluginBlacklistMigrationQuarantine"), bundle("TavrelTestCrashAbort"));
    EXPECT_TRUE(rig.settings.getBoolValue("pluginBlacklistMigrationPending"));
    ASSERT_EQ(rig.known.getNumTypes(), 1);
    EXPECT_EQ(rig.known.getTypes()[0].fileOrIdentifier, bundle("TavrelTestPlate"));
}

// Every plug-in on the framework's blacklist is released and scanned again,
// not only every second one: two crashing bundles both reach a worker and
// both go back into the quarantine.
TEST_F(ScanBatchRun, RevalidationRescansEveryBlacklistedBundle)
{
    BatchRig rig(dir.file(), { folder.getFullPathName() });
    const juce::StringArray crashing { bundle("TavrelTestCrashSegv"), bundle("TavrelTestCrashAbort") };
    for (const auto& b : crashing)
        rig.known.addToBlacklist(b);
    ASSERT_TRUE(rig.quarantine.persist(true));
    std::optional<bool> outcome;
    rig.batch.onRevalidationFinished = [&](bool ok) { outcome = ok; };
    ASSERT_TRUE(rig.batch.revalidateQuarantine({}));
    EXPECT_TRUE(rig.known.getBlacklistedFiles().isEmpty()) << rig.known.getBlacklistedFiles().joinIntoString(" | ");
    ASSERT_TRUE(rig.runToEnd());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(*outcome);
    const auto report = rig.scanner->getSessionLog().getSessionFile().loadFileAsString();
    for (const auto& b : crashing)
    {
        EXPECT_TRUE(report.contains(b)) << b << " was not scanned again\n" << report;
        EXPECT_TRUE(rig.known.getBlacklistedFiles().contains(b)) << b;
        EXPECT_TRUE(rig.quarantine.contains(b)) << b;
    }
    juce::StringArray saved;
    saved.addLines(rig.settings.getValue("pluginBlacklistMigrationQuarantine"));
    saved.sort(false);
    auto expected = crashing;
    expected.sort(false);
    EXPECT_EQ(saved, expected);
}

// A revalidation that is cancelled, or whose window closes while it runs,
// puts every released entry back into the saved quarantine.
TEST_F(ScanBatchRun, InterruptedRevalidationKeepsEverythingQuarantined)
{
    for (const bool closeWindow : { false, true })
    {
        SCOPED_TRACE(closeWindow ? "window closed" : "cancelled");
        (dir / "TavrelDAW.settings").deleteFile();
        {
            BatchRig rig(dir.file(), { folder.getFullPathName() });
            rig.quarantineList.add(bundle("TavrelTestHang"));
            rig.quarantineList.add(bundle("TavrelTestSynth"));
            ASSERT_TRUE(rig.quarantine.persist(true));
            ASSERT_TRUE(rig.batch.revalidateQuarantine({}));
            EXPECT_TRUE(rig.known.getBlacklistedFiles().isEmpty()); // released from the list's blacklist
            EXPECT_EQ(rig.quarantineList.size(), 2); // but never loadable until the scan settles
            ASSERT_TRUE(tavreltest::pumpUntil([&] { return rig.listScan.isScanning(); }, 10000));
            tavreltest::pumpFor(200);
            if (!closeWindow)
            {
                rig.batch.cancelOrClose();
                ASSERT_TRUE(rig.runToEnd(30000));
                EXPECT_EQ(rig.batch.getStatusText(), "Escaneamento cancelado");
                EXPECT_EQ(rig.quarantineList.size(), 2);
            }
        }
        juce::PropertiesFile saved(dir / "TavrelDAW.settings", BatchRig::options());
        juce::StringArray held;
        held.addLines(saved.getValue("pluginBlacklistMigrationQuarantine"));
        held.sort(false);
        EXPECT_EQ(held, juce::StringArray(bundle("TavrelTestHang"), bundle("TavrelTestSynth")));
        EXPECT_TRUE(saved.getBoolValue("pluginBlacklistMigrationPending"));
    }
}

// Cancelling while the candidate search runs ends the batch at once.
TEST_F(ScanBatchRun, CancelDuringSearchEndsCancelled)
{
    BatchRig rig(dir.file(), { folder.getFullPathName() });
    rig.batch.startScan();
    EXPECT_FALSE(rig.batch.cancelOrClose());
    EXPECT_FALSE(rig.batch.isRunning());
    EXPECT_EQ(rig.batch.getStatusText(), "Escaneamento cancelado");
    EXPECT_TRUE(rig.batch.cancelOrClose()); // idle: the window may close
    EXPECT_TRUE(rig.settings.getValue("tavreldawPluginLastVerification").isEmpty());
}

// Cancelling during the scan of the candidates (the hanging bundle holds it)
// ends the batch as cancelled; nothing was blacklisted for it.
TEST_F(ScanBatchRun, CancelDuringScanEndsCancelled)
{
    BatchRig rig(dir.file(), { folder.getFullPathName() });
    rig.batch.startScan();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return rig.batch.getStatusText().startsWith("Escaneando"); }, 60000));
    EXPECT_EQ(rig.batch.getStatusText(), "Escaneando VST3 - 6 candidato(s)");
    tavreltest::pumpFor(300);
    rig.batch.cancelOrClose();
    EXPECT_EQ(rig.batch.getStatusText(), "Cancelando o escaneamento...");
    ASSERT_TRUE(rig.runToEnd(30000));
    EXPECT_EQ(rig.batch.getStatusText(), "Escaneamento cancelado");
    EXPECT_EQ(rig.batch.getProgress(), 0.0);
}

// A failed candidate search is recorded and the batch goes on; the last
// verification is not updated. With no folder enabled nothing starts.
TEST(ScanBatchSteps, FailedSearchAndNoFolder)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv home("HOME", (dir / "home").getFullPathName());
    juce::PropertiesFile settings(dir / "TavrelDAW.settings", BatchRig::options());
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());
    juce::KnownPluginList known;
    juce::StringArray held;
    PluginScanLocations locations(&settings);
    locations.load(formats);
    PluginQuarantine quarantine(known, held, &settings);
    PreparedListScan listScan(known, quarantine.crashGuardFile(), {});
    juce::StringArray searched;
    ScanBatch batch(formats, known, locations, quarantine, listScan,
                    [&](const juce::String& format, const juce::StringArray& paths) {
                        searched = paths;
                        return std::make_unique<AsyncCandidateSearch>([format](const std::atomic<bool>&) {
                            return CandidateSearchResult { {}, "A busca de " + format + " excedeu o tempo limite. Tente novamente." };
                        });
                    });
    batch.startScan();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !batch.isRunning(); }, 10000));
    EXPECT_EQ(batch.getStatusText(), "Busca incompleta - A busca de VST3 excedeu o tempo limite. Tente novamente.");
    EXPECT_EQ(searched, locations.enabledPaths());
    EXPECT_TRUE(settings.getValue("tavreldawPluginLastVerification").isEmpty());

    for (auto& l : locations.all())
        l.enabled = false;
    batch.startScan();
    EXPECT_FALSE(batch.isRunning());
    EXPECT_EQ(batch.getStatusText(), "Selecione ao menos uma pasta de plugins");
    EXPECT_EQ(batch.getScanButtonText(), "Escanear plugins");
    EXPECT_TRUE(batch.isScanButtonEnabled());
}

struct LocationCase
{
    const char* stored;
    int count;          // locations after loading (defaults included)
    int firstKind;
    bool rewritten;
};

class ScanLocationsLoad : public ::testing::TestWithParam<LocationCase>
{};

// Stored scan folders: kinds clamped, short lines ignored, the same folder
// written differently kept once; the defaults of the format and Downloads added.
TEST_P(ScanLocationsLoad, Table)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv home("HOME", (dir / "home").getFullPathName());
    juce::PropertiesFile settings(dir / "s.settings", BatchRig::options());
    settings.setValue("tavreldawPluginScanLocations", GetParam().stored);
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());
    const int defaults = formats.getFormat(0)->getDefaultLocationsToSearch().getNumPaths() + 1;
    PluginScanLocations locations(&settings);
    locations.load(formats);
    ASSERT_EQ((int) locations.all().size(), GetParam().count + defaults);
    if (GetParam().count > 0)
    {
        EXPECT_EQ(locations.all()[0].kind, GetParam().firstKind);
    }
    EXPECT_EQ(settings.getValue("tavreldawPluginScanLocations") != juce::String(GetParam().stored), GetParam().rewritten);
    EXPECT_EQ(locations.getSelected(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stored, ScanLocationsLoad,
                         ::testing::Values(LocationCase { "1|7|/opt/a", 1, 2, true },
                                           LocationCase { "0|-3|/opt/a", 1, 0, true },
                                           LocationCase { "1|1", 0, 0, true },
                                           LocationCase { "1|1|/opt/A\n1|1|\\opt\\a/", 1, 1, true }));

TEST(ScanLocationKey, SameFolderWrittenDifferently)
{
    EXPECT_EQ(scanLocationKey(" C:\\Plugins\\VST3\\ "), "c:/plugins/vst3");
    EXPECT_EQ(scanLocationKey("/usr/lib/vst3///"), "/usr/lib/vst3");
    EXPECT_EQ(scanLocationKey("/"), "/");
}

// A bundle that throws when the scan asks for its editor view ends under
// "Com erro" with the call it failed in, and the footer says a plug-in went
// there; revalidating it later keeps it there with its reason. A plug-in that
// passes a revalidation leaves with its old reason.
TEST_F(ScanBatchRun, FaultyBundleEndsUnderComErroAndTheFooterSaysSo)
{
    const auto throwsView = folder.getChildFile("TavrelTestThrowsView.vst3");
    ASSERT_TRUE(juce::File(TAVREL_TEST_VST3_RUNTIME_FAULTY_DIR)
                    .getChildFile("TavrelTestThrowsView.vst3")
                    .copyDirectoryTo(throwsView));
    for (auto* name : { "TavrelTestCrashSegv", "TavrelTestCrashAbort", "TavrelTestExit", "TavrelTestHang" })
        ASSERT_TRUE(folder.getChildFile(juce::String(name) + ".vst3").deleteRecursively());
    BatchRig rig(dir.file(), { folder.getFullPathName() });
    rig.batch.takeScanFaults = [&rig] { return rig.scanner->takeScanFaults(); };
    rig.batch.startScan();
    ASSERT_TRUE(rig.runToEnd());
    EXPECT_EQ(rig.batch.getStatusText(), "Concluido - 2 plugin(s) novo(s) - 1 com erro (veja \"Com erro\")");
    const auto id = throwsView.getFullPathName();
    EXPECT_TRUE(rig.known.getBlacklistedFiles().contains(id));
    const auto reason = juce::String::fromUTF8("Falhou na verificação em VST3 IEditController::createView "
                                               "(falha de teste ao preparar)");
    EXPECT_EQ(rig.quarantine.faultReason(id), reason);
    // Kept on disk, where the next start's manager reads it.
    juce::PropertiesFile saved(dir / "TavrelDAW.settings", BatchRig::options());
    EXPECT_TRUE(saved.getValue("pluginFaultReasons").contains("IEditController::createView"));

    // "Revalidar este plugin": it fails again, stays quarantined with its reason.
    ASSERT_TRUE(rig.batch.revalidateQuarantine(juce::StringArray(id)));
    ASSERT_TRUE(rig.runToEnd());
    EXPECT_TRUE(rig.known.getBlacklistedFiles().contains(id));
    EXPECT_EQ(rig.quarantine.faultReason(id), reason);

    // A plug-in quarantined with a reason that now scans well is released
    // and its reason forgotten.
    const auto plate = bundle("TavrelTestPlate");
    ASSERT_TRUE(rig.quarantine.quarantineFault(plate, "parou o som"));
    EXPECT_EQ(rig.quarantine.faultReason(plate.toUpperCase()), "parou o som");
    ASSERT_TRUE(rig.batch.revalidateQuarantine(juce::StringArray(plate)));
    ASSERT_TRUE(rig.runToEnd());
    EXPECT_FALSE(rig.known.getBlacklistedFiles().contains(plate));
    EXPECT_TRUE(rig.quarantine.faultReason(plate).isEmpty());
}

// A plug-in that failed in use goes on the blacklist and out of the known
// list (so the manager shows it under "Com erro", not as a card that opens),
// with its reason, whether the program's list is at hand or only the
// settings file is (the next start's boot recovery).
TEST(PluginQuarantineStore, FaultQuarantineLeavesTheListWithItsReason)
{
    tavreltest::TempDir dir;
    juce::PropertiesFile settings(dir / "s.settings", BatchRig::options());
    juce::KnownPluginList known;
    juce::PluginDescription a, b;
    a.name = "A";
    a.pluginFormatName = "VST3";
    a.fileOrIdentifier = "/p/A.vst3";
    a.uniqueId = 1;
    b = a;
    b.name = "B";
    b.fileOrIdentifier = "/p/B.vst3";
    b.uniqueId = 2;
    known.addType(a);
    known.addType(b);
    juce::StringArray held;
    PluginQuarantine quarantine(known, held, &settings);
    ASSERT_TRUE(quarantine.quarantineFault("/p/A.vst3", "travou"));
    ASSERT_EQ(known.getNumTypes(), 1);
    EXPECT_EQ(known.getTypes()[0].name, "B");
    EXPECT_TRUE(quarantine.contains("/p/a.vst3"));
    EXPECT_TRUE(held.isEmpty()); // the program's half (revalidated when the manager opens) is left alone
    EXPECT_EQ(quarantine.faultReason("/p/A.vst3"), "travou");

    // The same from the settings file alone.
    ASSERT_TRUE(pluginfaults::quarantineInSettings(settings, "/p/B.vst3", juce::String::fromUTF8("caiu ao abrir")));
    juce::KnownPluginList reread;
    reread.recreateFromXml(*settings.getXmlValue("pluginList"));
    EXPECT_EQ(reread.getNumTypes(), 0);
    EXPECT_TRUE(reread.getBlacklistedFiles().contains("/p/A.vst3"));
    EXPECT_TRUE(reread.getBlacklistedFiles().contains("/p/B.vst3"));
    EXPECT_EQ(pluginfaults::reasonFor(settings, "/P/B.VST3"), juce::String::fromUTF8("caiu ao abrir"));
    EXPECT_EQ(pluginfaults::reasonFor(settings, "/p/A.vst3"), "travou");
    pluginfaults::setReason(settings, "/p/A.vst3", {});
    EXPECT_TRUE(pluginfaults::reasonFor(settings, "/p/A.vst3").isEmpty());
    EXPECT_TRUE(settings.getValue("pluginFaultReasons").contains("/p/B.vst3"));
}

// Every save of the quarantine drops blanks, duplicates and Apple's system units.
TEST(PluginQuarantineStore, PersistNormalises)
{
    tavreltest::TempDir dir;
    juce::PropertiesFile settings(dir / "s.settings", BatchRig::options());
    juce::KnownPluginList known;
    juce::StringArray held { "/a.vst3", " ", "/A.vst3", "AudioUnit:Mixers/aumx,3dem,appl", "/b.vst3" };
    PluginQuarantine quarantine(known, held, &settings);
    ASSERT_TRUE(quarantine.persist(false));
    EXPECT_EQ(settings.getValue("pluginBlacklistMigrationQuarantine"), "/a.vst3\n/b.vst3");
    EXPECT_TRUE(settings.getBoolValue("pluginBlacklistMigrationPending"));
    held.clear();
    ASSERT_TRUE(quarantine.persist(false));
    EXPECT_FALSE(settings.getBoolValue("pluginBlacklistMigrationPending"));
    EXPECT_EQ(settings.getIntValue("pluginBlacklistSemanticsVersion"), 3);
}

// Nothing is released when the backup of the quarantine cannot be written:
// the list's blacklist and the program's quarantine stay as they were and the
// user is warned. An empty quarantine with a crash-guard file left behind
// removes that file and finishes at once.
TEST(PluginRevalidation, BlockedBackupReleasesNothingAndEmptyQuarantineEndsAtOnce)
{
    tavreltest::TempDir dir;
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());
    {
        ASSERT_TRUE((dir / "blocker").replaceWithText("a file where the settings folder should be"));
        juce::PropertiesFile settings((dir / "blocker").getChildFile("s.settings"), BatchRig::options());
        juce::KnownPluginList known;
        known.addToBlacklist("/x/Crash.vst3");
        juce::StringArray held { "/x/Old.vst3" };
        PluginScanLocations locations(&settings);
        PluginQuarantine quarantine(known, held, &settings);
        juce::StringArray warnings;
        quarantine.showWarning = [&](const juce::String& title, const juce::String&) { warnings.add(title); };
        PreparedListScan listScan(known, quarantine.crashGuardFile(), {});
        ScanBatch batch(formats, known, locations, quarantine, listScan, {});
        std::optional<bool> outcome;
        batch.onRevalidationFinished = [&](bool ok) { outcome = ok; };
        EXPECT_FALSE(batch.revalidateQuarantine({ "/x/Extra.vst3" }));
        EXPECT_FALSE(batch.isRunning());
        EXPECT_EQ(known.getBlacklistedFiles(), juce::StringArray("/x/Crash.vst3"));
        EXPECT_EQ(held, juce::StringArray("/x/Old.vst3"));
        EXPECT_EQ(warnings, juce::StringArray(juce::String::fromUTF8("Não foi possível revalidar")));
        EXPECT_FALSE(outcome.has_value());
    }
    {
        juce::PropertiesFile settings(dir / "s.settings", BatchRig::options());
        ASSERT_TRUE((dir / "PluginsComProblema.txt").replaceWithText(""));
        juce::KnownPluginList known;
        juce::StringArray held { "AudioUnit:Mixers/aumx,3dem,appl" };
        PluginScanLocations locations(&settings);
        PluginQuarantine quarantine(known, held, &settings);
        PreparedListScan listScan(known, quarantine.crashGuardFile(), {});
        ScanBatch batch(formats, known, locations, quarantine, listScan, {});
        std::optional<bool> outcome;
        batch.onRevalidationFinished = [&](bool ok) { outcome = ok; };
        EXPECT_TRUE(batch.revalidateQuarantine({}));
        EXPECT_FALSE(batch.isRunning());
        EXPECT_EQ(outcome, std::optional<bool>(true));
        EXPECT_FALSE((dir / "PluginsComProblema.txt").exists());
        EXPECT_TRUE(held.isEmpty()); // the system unit never stays quarantined
        EXPECT_FALSE((dir / "PluginsDesativados-antes-da-revalidacao.txt").exists());
        EXPECT_EQ(settings.getIntValue("pluginBlacklistSemanticsVersion"), 3);
    }
}
