#include "plugins/ScanBatch.h"
#include "plugins/TavrelDAWPluginScanner.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace juce
{
// The framework's own queue pump on Linux (modal loops are off in this build).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

// The scan of every VST3 on the machine as the plug-in manager runs it: a
// batch (candidate search in a worker, then every candidate through workers),
// cold and again over the list a restart starts from. The in-process time to
// compare with is BM_ScanInProcess beside it.
namespace
{
using namespace TavrelDAWPluginScan;

struct BatchBenchRig
{
    BatchBenchRig() : settings(folder.getFile().getChildFile("TavrelDAW.settings"), options())
    {
        folder.getFile().createDirectory();
        ::setenv("TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", folder.getFile().getChildFile("reports").getFullPathName().toRawUTF8(), 1);
        formats.addFormat(new juce::VST3PluginFormat());
        juce::StringArray lines;
        for (const auto& f : { juce::File("/usr/lib/vst3"), juce::File("/usr/local/lib/vst3"), juce::File(TAVREL_TEST_VST3_DIR) })
            if (f.isDirectory())
                lines.add("1|1|" + f.getFullPathName());
        settings.setValue("tavreldawPluginScanLocations", lines.joinIntoString("\n"));
        locations.load(formats);
        for (auto& l : locations.all())
            l.enabled = lines.contains("1|1|" + l.path.getFullPathName());
    }
    ~BatchBenchRig() { folder.getFile().deleteRecursively(); }

    static juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.millisecondsBeforeSaving = -1;
        return o;
    }

    // Runs one batch over `known` and returns the number of known types.
    int scan(juce::KnownPluginList& known)
    {
        auto owned = std::make_unique<TavrelDAWPluginScanner>(juce::File(TAVREL_SCAN_WORKER));
        auto* scanner = owned.get();
        known.setCustomScanner(std::move(owned));
        juce::StringArray held;
        PluginQuarantine quarantine(known, held, &settings);
        PreparedListScan listScan(known, {}, [scanner] { return scanner->takeScanInconclusive(); });
        ScanBatch batch(formats, known, locations, quarantine, listScan, ScanBatch::workerSearches(juce::File(TAVREL_SCAN_WORKER)));
        batch.startScan();
        while (batch.isRunning())
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
        return known.getNumTypes();
    }

    juce::TemporaryFile folder;
    juce::PropertiesFile settings;
    juce::AudioPluginFormatManager formats;
    PluginScanLocations locations { &settings };
};

void BM_ScanBatchCold(benchmark::State& state)
{
    BatchBenchRig rig;
    int found = 0;
    for (auto _ : state)
    {
        juce::KnownPluginList known;
        found = rig.scan(known);
    }
    state.counters["plugins"] = found;
}

void BM_ScanBatchCached(benchmark::State& state)
{
    BatchBenchRig rig;
    juce::KnownPluginList first;
    rig.scan(first);
    const auto saved = first.createXml();
    int found = 0;
    for (auto _ : state)
    {
        juce::KnownPluginList known;
        known.recreateFromXml(*saved);
        found = rig.scan(known);
    }
    state.counters["plugins"] = found;
}

BENCHMARK(BM_ScanBatchCold)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanBatchCached)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
