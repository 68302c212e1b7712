#include "ScanWorker.h"
#include "plugins/TavrelDAWPluginScanner.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>

// Scans through real worker processes (tavrel_scan_worker, the program's
// worker mode alone) of real VST3 bundles: zam-plugins from Debian and the
// test plug-ins of tests/fixtures/vst3, among them ones that crash, abort,
// hang or end their process when prepared.
using namespace TavrelDAWPluginScan;

namespace
{
const juce::File testPlugins(TAVREL_TEST_VST3_DIR);
const juce::File faultyPlugins(TAVREL_TEST_VST3_FAULTY_DIR);
const juce::File zamFolder("/usr/lib/vst3");

juce::Array<juce::File> bundlesIn(const juce::File& folder)
{
    auto found = folder.findChildFiles(juce::File::findDirectories, false, "*.vst3");
    found.sort();
    return found;
}

// The session log's "plugin" records, parsed.
juce::Array<juce::var> records(const TavrelDAWPluginScanner& scanner)
{
    juce::Array<juce::var> out;
    juce::StringArray lines;
    scanner.getSessionLog().getSessionFile().readLines(lines);
    for (const auto& line : lines)
        if (auto v = juce::JSON::parse(line); v.getProperty("recordType", {}) == "plugin")
            out.add(v);
    return out;
}

juce::String identity(const juce::PluginDescription& d)
{
    return d.pluginFormatName + "|" + d.name + "|" + d.manufacturerName + "|" + juce::String(d.uniqueId) + "|"
           + juce::String(d.deprecatedUid) + "|" + d.fileOrIdentifier + "|" + d.version;
}

class WorkerScan : public ::testing::Test
{
protected:
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv reports { "TAVRELDAW_PLUGIN_SCAN_REPORT_DIR",
                                    dir.file().getChildFile("reports").getFullPathName() };
    juce::VST3PluginFormat vst3;
};
} // namespace

// The worker finds exactly what the format finds in this process, for every
// zam-plugins bundle and every well-behaved test plug-in.
TEST_F(WorkerScan, FindsWhatAnInProcessScanFinds)
{
    auto bundles = bundlesIn(testPlugins);
    const auto zam = bundlesIn(zamFolder);
    if (zam.isEmpty())
        GTEST_SKIP() << "zam-plugins not installed";
    bundles.addArray(zam);
    ASSERT_GE(bundles.size(), 10);
    TavrelDAWPluginScanner scanner(scantest::workerExe());
    for (const auto& bundle : bundles)
    {
        juce::OwnedArray<juce::PluginDescription> inProcess, viaWorker;
        vst3.findAllTypesForFile(inProcess, bundle.getFullPathName());
        EXPECT_TRUE(scanner.findPluginTypesFor(vst3, viaWorker, bundle.getFullPathName()));
        ASSERT_EQ(viaWorker.size(), inProcess.size()) << bundle.getFullPathName();
        for (int i = 0; i < inProcess.size(); ++i)
        {
            EXPECT_EQ(identity(*viaWorker[i]), identity(*inProcess[i]));
            EXPECT_EQ(viaWorker[i]->isInstrument, inProcess[i]->isInstrument) << viaWorker[i]->name;
        }
    }
    EXPECT_FALSE(scanner.takeScanInconclusive());
    // Every module also registers a controller class, which is skipped.
    for (const auto& r : records(scanner))
        EXPECT_TRUE(r["status"] == "inventoried" || r["status"] == "loaded_success" || r["status"] == "class_skipped")
            << juce::JSON::toString(r);
}

struct FaultCase
{
    const char* bundle;
    const char* status;
    bool blacklisted; // what findPluginTypesFor answers: false puts the file on the blacklist
};

class WorkerScanFault : public WorkerScan, public ::testing::WithParamInterface<FaultCase>
{};

// The program (this process) survives; the culprit's report says where it
// died; only a crash inside plug-in code blacklists the file.
TEST_P(WorkerScanFault, PluginThatDiesOrHangsIsReportedAndProgramLives)
{
    const auto& c = GetParam();
    // The shortest deadline the setting allows, so the hang case ends in 10 s.
    tavreltest::ScopedEnv timeout("TAVRELDAW_PLUGIN_SCAN_TIMEOUT_MS", "10000");
    TavrelDAWPluginScanner scanner(scantest::workerExe());
    juce::OwnedArray<juce::PluginDescription> found;
    const auto path = faultyPlugins.getChildFile(juce::String(c.bundle) + ".vst3").getFullPathName();
    EXPECT_EQ(scanner.findPluginTypesFor(vst3, found, path), !c.blacklisted);
    EXPECT_TRUE(found.isEmpty());
    const auto all = records(scanner);
    // The inventory, the audio class, then the module's controller class, which
    // is not an audio processor and is skipped.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0]["status"].toString(), "inventoried");
    EXPECT_EQ(all[0]["classCount"].toString(), "2");
    EXPECT_EQ(all[2]["status"].toString(), "class_skipped");
    const auto& r = all[1];
    EXPECT_EQ(r["status"].toString(), juce::String(c.status)) << juce::JSON::toString(r);
    EXPECT_EQ(r["failureStage"].toString(), "activate");
    // The place is the plug-in call itself, inside preparing: the host's VST3
    // layer reports its own calls into the plug-in.
    EXPECT_EQ(r["failureCall"].toString(), "VST3 IComponent::setActive(true)");
    EXPECT_EQ(r["path"].toString(), path);
    EXPECT_EQ(
        r["executablePath"].toString(),
        juce::File(path).getChildFile("Contents/x86_64-linux/" + juce::String(c.bundle) + ".so").getFullPathName());
    if (juce::String(c.status) == "timeout")
    {
        EXPECT_EQ(r["errorCode"].toString(), "timeout_10000ms");
        EXPECT_TRUE(scanner.takeScanInconclusive());
        EXPECT_FALSE(scanner.takeScanInconclusive());
    }
    else
    {
        EXPECT_EQ(r["errorMessage"].toString(), "scanner child terminated while inside plugin code");
        EXPECT_EQ(r["errorCode"].toString(), "0"); // the code of the begin event it died in
        // A fatal signal leaves the worker's backtrace; a plain exit leaves none.
        const auto stack = r["stack"].toString();
        if (juce::String(c.bundle) == "TavrelTestExit")
            EXPECT_EQ(stack, "stack unavailable; worker crashed before a stack could be captured");
        else
        {
            EXPECT_TRUE(stack.startsWith("fatal signal "
                                         + juce::String(juce::String(c.bundle).contains("Segv") ? SIGSEGV : SIGABRT)))
                << stack;
            EXPECT_TRUE(stack.contains("TavrelTestCrash")) << stack; // a frame in the plug-in's binary
        }
    }
    // The events stop at the call the plug-in never came back from.
    const auto* events = r["events"].getArray();
    ASSERT_NE(events, nullptr);
    ASSERT_FALSE(events->isEmpty());
    EXPECT_EQ(events->getLast()["event"].toString(), "begin");
    EXPECT_FALSE(scanner.workerLeaked());
}

INSTANTIATE_TEST_SUITE_P(Table, WorkerScanFault,
                         ::testing::Values(FaultCase { "TavrelTestCrashSegv", "crash", true },
                                           FaultCase { "TavrelTestCrashAbort", "crash", true },
                                           FaultCase { "TavrelTestExit", "crash", true },
                                           FaultCase { "TavrelTestHang", "timeout", false }),
                         [](const auto& info) { return std::string(info.param.bundle); });

// A folder scan as the program runs it: the crashing bundle is blacklisted,
// the good one still found; after a restart (the list rebuilt from its saved
// XML, a new scanner) the quarantined bundle is not handed to a worker again.
TEST_F(WorkerScan, QuarantinedBundleIsNotRescannedAfterRestart)
{
    const auto folder = dir.file().getChildFile("plugins");
    ASSERT_TRUE(folder.createDirectory());
    for (const auto& source :
         { testPlugins.getChildFile("TavrelTestSynth.vst3"), faultyPlugins.getChildFile("TavrelTestCrashSegv.vst3") })
        ASSERT_TRUE(source.copyDirectoryTo(folder.getChildFile(source.getFileName())));
    const auto crashing = folder.getChildFile("TavrelTestCrashSegv.vst3").getFullPathName();

    auto scanFolder = [&](juce::KnownPluginList& list) {
        juce::PluginDirectoryScanner scanner(list, vst3, juce::FileSearchPath(folder.getFullPathName()), true,
                                             dir.file().getChildFile("PluginsComProblema.txt"));
        juce::String name;
        while (scanner.scanNextFile(true, name))
        {}
    };

    std::unique_ptr<juce::XmlElement> saved;
    {
        juce::KnownPluginList list;
        list.setCustomScanner(std::make_unique<TavrelDAWPluginScanner>(scantest::workerExe()));
        scanFolder(list);
        ASSERT_EQ(list.getNumTypes(), 1);
        EXPECT_EQ(list.getTypes()[0].name, "TavrelTest Synth");
        EXPECT_TRUE(list.getBlacklistedFiles().contains(crashing));
        saved = list.createXml();
    }
    juce::KnownPluginList restarted;
    restarted.recreateFromXml(*saved);
    auto scanner = std::make_unique<TavrelDAWPluginScanner>(scantest::workerExe());
    auto* second = scanner.get();
    restarted.setCustomScanner(std::move(scanner));
    scanFolder(restarted);
    EXPECT_EQ(restarted.getNumTypes(), 1);
    EXPECT_TRUE(records(*second).isEmpty()) << second->getSessionLog().getSessionFile().loadFileAsString();
}

// A worker program that cannot be started is a failed launch: reported, inconclusive, never blacklisted.
TEST_F(WorkerScan, MissingWorkerIsALaunchFailure)
{
    TavrelDAWPluginScanner scanner(dir.file().getChildFile("no-such-worker"));
    juce::OwnedArray<juce::PluginDescription> found;
    EXPECT_TRUE(
        scanner.findPluginTypesFor(vst3, found, testPlugins.getChildFile("TavrelTestSynth.vst3").getFullPathName()));
    EXPECT_TRUE(found.isEmpty());
    const auto all = records(scanner);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]["errorCode"].toString(), "child_launch_failed");
    EXPECT_TRUE(scanner.takeScanInconclusive());
}

struct LieCase
{
    const char* mode;
    const char* inventoryCode; // errorCode of the first record
    int records;
    const char* lastCode; // errorCode of the last record
};

class WorkerScanLie : public WorkerScan, public ::testing::WithParamInterface<LieCase>
{};

// A worker whose answers are garbage, cut short, or describe another plug-in
// finds nothing: the scan is recorded as failed and left for a retry, and the
// file is not blacklisted either (nothing showed the plug-in crashed).
TEST_P(WorkerScanLie, UntrustworthyAnswersAreFailedScans)
{
    tavreltest::ScopedEnv lie("TAVREL_TEST_WORKER_REPLY", GetParam().mode);
    TavrelDAWPluginScanner scanner(scantest::workerExe());
    juce::OwnedArray<juce::PluginDescription> found;
    EXPECT_TRUE(
        scanner.findPluginTypesFor(vst3, found, testPlugins.getChildFile("TavrelTestSynth.vst3").getFullPathName()));
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(scanner.takeScanInconclusive());
    const auto all = records(scanner);
    ASSERT_EQ(all.size(), GetParam().records);
    EXPECT_EQ(all[0]["errorCode"].toString(), juce::String(GetParam().inventoryCode));
    EXPECT_EQ(all.getLast()["status"].toString(), "host_internal_error");
    EXPECT_EQ(all.getLast()["errorCode"].toString(), juce::String(GetParam().lastCode));
}

INSTANTIATE_TEST_SUITE_P(Table, WorkerScanLie,
                         ::testing::Values(LieCase { "garbage", "empty_result", 1, "empty_result" },
                                           LieCase { "truncated", "empty_result", 1, "empty_result" },
                                           LieCase { "foreign", "0", 2, "invalid_validated_description" }),
                         [](const auto& info) { return std::string(info.param.mode); });

// A plug-in that throws when the scan's validation asks for its editor view
// (the host's check for an editor creates one) is not dropped in silence: the
// report names the call it threw in, the list quarantines the file, and the
// scanner keeps the reason for the manager's "Com erro" card.
TEST_F(WorkerScan, ThrowInCreateViewIsQuarantinedWithTheCallThatFailed)
{
    TavrelDAWPluginScanner scanner(scantest::workerExe());
    juce::OwnedArray<juce::PluginDescription> found;
    const auto path =
        juce::File(TAVREL_TEST_VST3_RUNTIME_FAULTY_DIR).getChildFile("TavrelTestThrowsView.vst3").getFullPathName();
    EXPECT_FALSE(scanner.findPluginTypesFor(vst3, found, path)); // false: the list blacklists it
    EXPECT_TRUE(found.isEmpty());
    const auto all = records(scanner);
    ASSERT_EQ(all.size(), 3);
    const auto& r = all[1];
    EXPECT_EQ(r["status"].toString(), "plugin_internal_error") << juce::JSON::toString(r);
    EXPECT_EQ(r["failureStage"].toString(), "createEditor");
    EXPECT_EQ(r["failureCall"].toString(), "VST3 IEditController::createView");
    EXPECT_EQ(r["errorCode"].toString(), "cpp_exception");
    EXPECT_EQ(r["errorMessage"].toString(), "  falha de teste ao preparar  ");
    EXPECT_FALSE(scanner.takeScanInconclusive());
    const auto faults = scanner.takeScanFaults();
    ASSERT_EQ(faults.size(), 1u);
    ASSERT_EQ(faults.count(path), 1u);
    EXPECT_EQ(faults.at(path), juce::String::fromUTF8("Falhou na verificação em VST3 IEditController::createView "
                                                      "(falha de teste ao preparar)"));
    EXPECT_TRUE(scanner.takeScanFaults().empty()); // taken once
}

// The bundles that fail only while a host plays them or opens their editor
// validate like any plug-in: a scan finds them as cards.
TEST_F(WorkerScan, BundlesThatFailOnlyInUseScanAsCards)
{
    TavrelDAWPluginScanner scanner(scantest::workerExe());
    for (auto* name : { "TavrelTestHangProcess", "TavrelTestCrashProcess", "TavrelTestCrashEditor" })
    {
        juce::OwnedArray<juce::PluginDescription> found;
        const auto path = juce::File(TAVREL_TEST_VST3_RUNTIME_FAULTY_DIR)
                              .getChildFile(juce::String(name) + ".vst3")
                              .getFullPathName();
        EXPECT_TRUE(scanner.findPluginTypesFor(vst3, found, path)) << name;
        ASSERT_EQ(found.size(), 1) << name;
        EXPECT_TRUE(found[0]->name.startsWith("TavrelTest ")) << found[0]->name;
    }
    EXPECT_TRUE(scanner.takeScanFaults().empty());
}

namespace
{
struct UnloadableCase
{
    const char* name;
    const char* loaderSays; // glibc's loader's own words for that file
};

class WorkerScanUnloadable : public WorkerScan, public ::testing::WithParamInterface<UnloadableCase>
{
protected:
    // The bundle to scan: the one the build makes with an undefined symbol, or
    // one whose module is a text file with the module's name.
    juce::File bundle()
    {
        const auto name = juce::String(GetParam().name);
        const auto built = juce::File(TAVREL_TEST_VST3_UNLOADABLE_DIR).getChildFile(name + ".vst3");
        if (built.isDirectory())
            return built;
        const auto made = dir.file().getChildFile(name + ".vst3");
        const auto module = made.getChildFile("Contents/x86_64-linux/" + name + ".so");
        EXPECT_TRUE(module.getParentDirectory().createDirectory());
        EXPECT_TRUE(module.replaceWithText("This is not a shared object, only a text with the module's name that is "
                                           "long enough for the loader to read a whole header.\n"));
        return made;
    }
};
} // namespace

// A bundle whose module the system's loader refuses is not dropped: the list
// quarantines it (the scan answers false) and the reason the player reads under
// "Com erro" says the file could not be loaded, with the loader's own message.
TEST_P(WorkerScanUnloadable, IsQuarantinedWithTheLoadersMessage)
{
    const auto path = bundle().getFullPathName();
    TavrelDAWPluginScanner scanner(scantest::workerExe());
    juce::OwnedArray<juce::PluginDescription> found;
    EXPECT_FALSE(scanner.findPluginTypesFor(vst3, found, path));
    EXPECT_TRUE(found.isEmpty());
    const auto all = records(scanner);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]["status"].toString(), "initialization_failure") << juce::JSON::toString(all[0]);
    const auto faults = scanner.takeScanFaults();
    ASSERT_EQ(faults.count(path), 1u);
    const auto reason = faults.at(path);
    EXPECT_TRUE(reason.startsWith(juce::String::fromUTF8("O sistema não conseguiu carregar o arquivo do plugin (")))
        << reason;
    EXPECT_TRUE(reason.contains(GetParam().loaderSays)) << reason;
    EXPECT_TRUE(reason.contains(juce::String(GetParam().name) + ".so")) << reason;
    EXPECT_FALSE(scanner.takeScanInconclusive());
}

INSTANTIATE_TEST_SUITE_P(Table, WorkerScanUnloadable,
                         ::testing::Values(UnloadableCase { "TavrelTestUnresolved",
                                                            "undefined symbol: tavrelTestSymbolDefinedNowhere" },
                                           UnloadableCase { "TavrelTestNotElf", "invalid ELF header" }),
                         [](const auto& info) { return std::string(info.param.name); });
