#include "plugins/TavrelDAWPluginScanner.h"
#include "support/FrameworkBenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// A scan of every VST3 on the machine (the system folder and the project's
// well-behaved test plug-ins): cold through worker processes, again with the
// list already holding the results (the cache a restart starts from), and the
// same scan in this process for comparison.
namespace
{
juce::FileSearchPath everyVst3()
{
    juce::FileSearchPath path;
    for (const auto& folder :
         { juce::File("/usr/lib/vst3"), juce::File("/usr/local/lib/vst3"), juce::File(TAVREL_TEST_VST3_DIR) })
        if (folder.isDirectory())
            path.add(folder);
    return path;
}

int scanInto(juce::KnownPluginList& list, juce::AudioPluginFormat& format)
{
    juce::PluginDirectoryScanner scanner(list, format, everyVst3(), true, {});
    juce::String name;
    while (scanner.scanNextFile(true, name))
    {}
    return list.getNumTypes();
}

struct ReportFolder
{
    juce::TemporaryFile folder;
    ReportFolder() { ::setenv("TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", folder.getFile().getFullPathName().toRawUTF8(), 1); }
    ~ReportFolder() { folder.getFile().deleteRecursively(); }
};

void BM_ScanWorkerCold(benchmark::State& state)
{
    ReportFolder reports;
    juce::VST3PluginFormat vst3;
    int found = 0;
    for (auto _ : state)
    {
        juce::KnownPluginList list;
        list.setCustomScanner(
            std::make_unique<TavrelDAWPluginScan::TavrelDAWPluginScanner>(juce::File(TAVREL_SCAN_WORKER)));
        found = scanInto(list, vst3);
    }
    state.counters["plugins"] = found;
}

void BM_ScanWorkerCached(benchmark::State& state)
{
    ReportFolder reports;
    juce::VST3PluginFormat vst3;
    juce::KnownPluginList first;
    first.setCustomScanner(
        std::make_unique<TavrelDAWPluginScan::TavrelDAWPluginScanner>(juce::File(TAVREL_SCAN_WORKER)));
    scanInto(first, vst3);
    const auto saved = first.createXml();
    int found = 0;
    for (auto _ : state)
    {
        juce::KnownPluginList list; // as after a restart: the saved list, a new scanner
        list.recreateFromXml(*saved);
        list.setCustomScanner(
            std::make_unique<TavrelDAWPluginScan::TavrelDAWPluginScanner>(juce::File(TAVREL_SCAN_WORKER)));
        found = scanInto(list, vst3);
    }
    state.counters["plugins"] = found;
}

void BM_ScanInProcess(benchmark::State& state)
{
    juce::VST3PluginFormat vst3;
    int found = 0;
    for (auto _ : state)
    {
        juce::KnownPluginList list;
        found = scanInto(list, vst3);
    }
    state.counters["plugins"] = found;
}

BENCHMARK(BM_ScanWorkerCold)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanWorkerCached)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanInProcess)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
