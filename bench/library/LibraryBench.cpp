#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "library/LibraryScan.h"
#include "library/TimbreIndex.h"
#include "library/TimbrePickerModel.h"
#include "library/ui/TimbrePickerHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

// The library scan and the picker at the size of a large library: 5,000 sample
// files in a generated library folder (bench/library makes it under a temporary
// HOME and data folder, so the user's own files are never touched).
//
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

// BM_ScanCold: the whole scan with no saved index (the index file is deleted before
//   every iteration); BM_ScanWarm: the same library through its saved index.
// BM_PickerFilterKeystroke: one keystroke of a search over 5,000 entries (the rows
//   rebuilt for the text typed so far, cycling through "c", "co", ... "concert").
// BM_ScanHandOffOnMessageThread: the part of a scan the message thread does, the
//   hand-over of a 5,000-timbre list to the engine; "frame_fraction" is its share of
//   one 60 Hz frame (must stay below 1).
// BM_PickerEntriesFromList: the picker's entries built from that list (on the picker
//   host's own thread, off the message thread).
// BM_PickerOpenOnMessageThread: opening the picker on a 5,000-timbre library and
//   closing it again, all on the message thread; "frame_fraction" as above.
namespace
{
constexpr int kFiles = 5000;

struct Library
{
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tavrel-bench-library-" + juce::String(juce::Random::getSystemRandom().nextInt64()));

    Library()
    {
        const auto home = root.getChildFile("home");
        home.getChildFile(".config").createDirectory();
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_DATA_DIR", root.getChildFile("data").getFullPathName().toRawUTF8(), 1);
        const auto live = root.getChildFile("data/Libraries/Library");
        static const char* families[] = { "Pianos", "Pads", "Strings", "Bells", "Leads", "Organs" };
        // 4,000 files: 200 timbres of 20 samples in family folders; 1,000 files in one split folder.
        for (int t = 0; t < 200; ++t)
        {
            const auto folder = live.getChildFile(families[t % 6]).getChildFile("Timbre " + juce::String(t));
            folder.createDirectory();
            for (int s = 0; s < 20; ++s)
                folder.getChildFile("Timbre " + juce::String(t) + "-C" + juce::String(s % 8) + "-V" + juce::String(1 + s) + "-1.wav").create();
        }
        const auto split = live.getChildFile("Imported");
        split.createDirectory();
        for (int i = 0; i < kFiles - 4000; ++i)
            split.getChildFile("Sound " + juce::String(i / 10) + " " + juce::String(40 + i % 10) + " 100.wav").create();
    }
    ~Library() { root.deleteRecursively(); }
};

Library& library()
{
    static Library l;
    return l;
}

void BM_ScanCold(benchmark::State& state)
{
    library();
    size_t timbres = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        TimbreIndex::indexFile().deleteFile();
        state.ResumeTiming();
        timbres = rebuildTimbreIndex(nullptr, false).size();
    }
    state.counters["timbres"] = (double) timbres;
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_ScanCold)->Unit(benchmark::kMillisecond);

void BM_ScanWarm(benchmark::State& state)
{
    library();
    rebuildTimbreIndex(nullptr, false);
    size_t timbres = 0;
    for (auto _ : state)
        timbres = rebuildTimbreIndex(nullptr, true).size();
    state.counters["timbres"] = (double) timbres;
}
BENCHMARK(BM_ScanWarm)->Unit(benchmark::kMillisecond);

void BM_PickerFilterKeystroke(benchmark::State& state)
{
    std::vector<TimbrePickerEntry> entries;
    static const char* words[] = { "Concert Grand", "S\xc3\xa3o Paulo Pad", "\xc3\x93rg\xc3\xa3o Tonewheel", "Warm Strings", "Bell Tree" };
    for (int i = 0; i < kFiles; ++i)
    {
        TimbrePickerEntry e;
        e.id = 2 + i;
        e.name = juce::String::fromUTF8(words[i % 5]) + " " + juce::String(i);
        e.source = "TAVREL LIVE";
        e.categoryKey = "PIANOS";
        e.subtitle = juce::String::fromUTF8("Piano ac\xc3\xbastico \xc2\xb7 Tavrel Live");
        entries.push_back(std::move(e));
    }
    TimbrePickerModel model;
    model.setEntries(std::move(entries));
    const juce::String typed("concert");
    int n = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(model.rebuildRows(typed.substring(0, 1 + n % typed.length()), {}));
        ++n;
    }
    state.counters["entries"] = kFiles;
}
BENCHMARK(BM_PickerFilterKeystroke)->Unit(benchmark::kMicrosecond);

std::vector<TimbreEntry> bigList()
{
    const auto found = rebuildTimbreIndex(nullptr, true);
    std::vector<TimbreEntry> list;
    for (int i = 0; i < kFiles; ++i)
    {
        const auto& t = found[(size_t) i % found.size()];
        TimbreEntry e { t.name + " " + juce::String(i), {}, t.category, t.library, t.library };
        for (auto& f : t.files)
            e.files.add(f.getFullPathName());
        list.push_back(std::move(e));
    }
    return list;
}

void BM_ScanHandOffOnMessageThread(benchmark::State& state)
{
    library();
    const auto list = bigList();
    TimbresProcessor engine;
    double total = 0;
    for (auto _ : state)
    {
        auto copy = list;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        engine.soundList().onTimbreListScanned(engine.soundList().getGeneration(), std::move(copy));
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["frame_fraction"] = total / (double) std::max<benchmark::IterationCount>(1, state.iterations()) / (1.0 / 60.0);
    state.counters["timbres"] = kFiles;
}
BENCHMARK(BM_ScanHandOffOnMessageThread)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PickerEntriesFromList(benchmark::State& state)
{
    library();
    const auto list = bigList();
    for (auto _ : state)
        benchmark::DoNotOptimize(TimbrePickerHost::libraryEntriesFor(list, false));
    state.counters["timbres"] = kFiles;
}
BENCHMARK(BM_PickerEntriesFromList)->Unit(benchmark::kMillisecond);

void BM_PickerOpenOnMessageThread(benchmark::State& state)
{
    library();
    TimbresProcessor engine;
    // Only the 5,000-timbre list: the engine's own scan of the folder brings none.
    engine.soundList().setLister([](const std::atomic<bool>&, bool) { return std::optional<std::vector<TimbreEntry>>(); });
    engine.soundList().requestSoundListRescan(true);
    engine.getTimbreLoader().reloads().installTimbreList(bigList());
    juce::Component parent;
    parent.setSize(1320, 860);
    TimbrePickerHost host(engine, parent);
    while (!host.entriesCurrent())
        juce::dispatchNextMessageOnSystemQueue(true);
    double total = 0;
    size_t rows = 0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        host.openTimbrePicker(3);
        rows = host.getOpenPicker()->getModel().rows.size();
        host.closeTimbrePicker();
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["frame_fraction"] = total / (double) std::max<benchmark::IterationCount>(1, state.iterations()) / (1.0 / 60.0);
    state.counters["rows"] = (double) rows;
}
BENCHMARK(BM_PickerOpenOnMessageThread)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    library();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
