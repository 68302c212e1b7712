/*
 * Checks plug-in discovery done by the scan worker against the framework's own VST3 folder search,
 * then a scan limited to candidates found beforehand. AsyncCandidateSearch runs a search function
 * whose result the tests poll for, and a throw inside that function comes back as error text.
 * PreparedPluginFormat then hands a fixed path list to JUCE's directory scanner, which fills a
 * KnownPluginList through the custom scanner. The last test stands apart and records
 * PluginHostDiagnostics events through a static handler.
 */
#include "plugins/CandidateSearch.h"
#include "ScanWorker.h"
#include "plugins/PluginHostDiagnostics.h"
#include "plugins/PreparedPluginFormat.h"
#include "plugins/TavrelDAWPluginScanner.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace TavrelDAWPluginScan;

namespace
{

// Polls before each sleep, so a ready result returns at once; 600 rounds of 50 ms give up after
// about 30 seconds with nullopt, so a stuck search cannot loop here for ever.
std::optional<CandidateSearchResult> waitFor(AsyncCandidateSearch& search)
{
    for (int i = 0; i < 600; ++i)
    {
        if (auto r = search.takeResult())
            return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}
} // namespace

// The worker's enumeration lists what the format's own folder search lists.
TEST(CandidateSearch, WorkerFindsTheBundlesTheFormatFinds)
{
    // The relative and the missing folder go only to the worker, not to the framework's search
    // below; equal lists and an empty error show that they add nothing and fail nothing.
    const juce::StringArray folders { TAVREL_TEST_VST3_DIR, TAVREL_TEST_VST3_FAULTY_DIR, "relative/folder",
                                      "/no/such/folder" };
    juce::VST3PluginFormat vst3;
    juce::FileSearchPath path;
    path.add(juce::File(TAVREL_TEST_VST3_DIR));
    path.add(juce::File(TAVREL_TEST_VST3_FAULTY_DIR));
    auto expected = vst3.searchPathsForPlugins(path, true, true);
    // Pins the count, so that two empty lists cannot pass as equal.
    ASSERT_EQ(expected.size(), 16);
    // The function holds folders by reference; folders is declared earlier and so is destroyed
    // after search.
    AsyncCandidateSearch search([&](const std::atomic<bool>& cancelled) {
        return runCandidateSearch(scantest::workerExe(), "VST3", folders, cancelled);
    });
    auto result = waitFor(search);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error, "");
    // Both lists are sorted because the order of discovery is not part of what is compared.
    expected.sort(false);
    result->candidates.sort(false);
    EXPECT_EQ(result->candidates, expected);
    EXPECT_FALSE(search.takeResult().has_value()); // returned once
}

TEST(CandidateSearch, FailuresAreTextsWithNoCandidates)
{
    std::atomic<bool> notCancelled { false }, cancelled { true };
    EXPECT_EQ(runCandidateSearch(juce::File("/no/worker"), "VST3", {}, notCancelled).error,
              "Nao foi possivel iniciar a busca de VST3.");
    // No folders is a success with an empty list, told apart from a failure by the empty error.
    const auto none = runCandidateSearch(scantest::workerExe(), "VST3", {}, notCancelled);
    EXPECT_EQ(none.error, "");
    EXPECT_TRUE(none.candidates.isEmpty());
    EXPECT_TRUE(
        runCandidateSearch(scantest::workerExe(), "VST3", { TAVREL_TEST_VST3_DIR }, cancelled).candidates.isEmpty());
    // A format the worker does not have answers host_internal_error: not a list to trust.
    EXPECT_EQ(runCandidateSearch(scantest::workerExe(), "LV3", { TAVREL_TEST_VST3_DIR }, notCancelled).error,
              "Resposta invalida na busca de LV3.");

    AsyncCandidateSearch throwing(
        [](const std::atomic<bool>&) -> CandidateSearchResult { throw std::runtime_error("disco cheio"); });
    EXPECT_EQ(waitFor(throwing)->error, "disco cheio");
    // An int is no std::exception and carries no message, so a fixed text is expected.
    AsyncCandidateSearch odd([](const std::atomic<bool>&) -> CandidateSearchResult { throw 7; });
    EXPECT_EQ(waitFor(odd)->error, "Falha ao procurar plugins.");
}

// The prepared format hands the list only the candidates found beforehand,
// under the real format's name, and the scanner scans them through workers.
TEST(CandidateSearch, PreparedFormatScansOnlyThePreparedCandidates)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv reports("TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", (dir / "reports").getFullPathName());
    juce::VST3PluginFormat vst3;
    const auto plate = juce::File(TAVREL_TEST_VST3_DIR).getChildFile("TavrelTestPlate.vst3").getFullPathName();
    PreparedPluginFormat prepared(vst3, { plate });
    EXPECT_EQ(prepared.getName(), "VST3");
    // The path asked for is not the plate's folder, yet the plate comes back: the argument does
    // not steer the result.
    EXPECT_EQ(prepared.searchPathsForPlugins(juce::FileSearchPath("/usr/lib/vst3"), true, false),
              juce::StringArray(plate));
    EXPECT_TRUE(prepared.getDefaultLocationsToSearch().getNumPaths() == 0);

    juce::KnownPluginList list;
    list.setCustomScanner(std::make_unique<TavrelDAWPluginScanner>(scantest::workerExe()));
    // The scanner asks the format for its files on construction; the empty last argument means no
    // file for recording crashed plug-ins.
    juce::PluginDirectoryScanner scanner(list, prepared, juce::FileSearchPath("/usr/lib/vst3"), true, {});
    juce::String name;
    while (scanner.scanNextFile(true, name))
    {}
    ASSERT_EQ(list.getNumTypes(), 1);
    EXPECT_EQ(list.getTypes()[0].name, "TavrelTest Plate");
    EXPECT_EQ(list.getTypes()[0].pluginFormatName, "VST3");
}

// The reporting hook: silent without a handler, one end per call, and a call
// left by an exception reported as unwound.
TEST(HostDiagnostics, ScopesReportBeginAndOneEnd)
{
    std::vector<PluginHostEvent> seen;
    {
        PluginHostDiagnostics::CallScope silent("activate", "x", true, {});
        silent.result(true, 0, {});
    }
    // The handler writes to seen by reference, so it is cleared before seen goes out of scope.
    PluginHostDiagnostics::setHandler([&](const PluginHostEvent& e) { seen.push_back(e); });
    {
        PluginHostDiagnostics::CallScope twice("initialize", "VST3 IComponent::initialize", true, "Synth");
        // The first result wins: the end event keeps code 5 and "first", and the second call adds
        // no event.
        twice.result(false, 5, "first");
        twice.result(true, 0, "second");
    }
    try
    {
        PluginHostDiagnostics::CallScope unwound("activate", "VST3 IComponent::setActive(true)", true, {});
        throw std::runtime_error("boom");
    }
    catch (const std::exception&)
    {}
    PluginHostDiagnostics::clearHandler();
    PluginHostDiagnostics::report(PluginHostDiagnostics::info, "discovery_class", "VST3 audio class selected", true, 0,
                                  false, 0, {});
    // Two scopes ran under the handler, each giving a begin and an end: 2 x 2 = 4. The scope
    // before it was set and the report after it was cleared add none.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, PluginHostEvent::begin);
    EXPECT_EQ(seen[1].detail, "first");
    EXPECT_EQ(seen[1].code, 5);
    EXPECT_FALSE(seen[1].success);
    EXPECT_EQ(seen[3].kind, PluginHostEvent::end);
    EXPECT_EQ(seen[3].code, PluginHostDiagnostics::unwoundCode);
    EXPECT_EQ(seen[3].detail, "call unwound without reporting a result");
    EXPECT_FALSE(seen[3].success);
}
