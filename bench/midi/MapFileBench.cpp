// Saving and loading the map files with 1,000 mappings: each save includes the
// two inspections of the four files, the last-good refresh, the durable write
// with its fsyncs and the read-back; each load the exact reads, the strict
// checks and the refill of the maps.
#include "midi/persist/MidiMapFileStore.h"

#include <benchmark/benchmark.h>

namespace
{
// The pair lock is held and a transaction is open, as inside a pair save.
class BenchPairHost : public MidiMapFileHost
{
public:
    bool hasPairLock() override { return true; }
    bool enterPairLock(int) override { return true; }
    juce::String pairLockOwner() override { return "0123456789abcdef0123456789abcdef"; }
    void log(const juce::String&) override {}
};

struct MapFolder
{
    MapFolder()
    {
        folder =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("tavrel-map-bench", "");
        folder.createDirectory();
        flags.noteRestoreStarted = flags.mapRestoresDone = true;
    }
    ~MapFolder() { folder.deleteRecursively(); }

    // notes note-map entries and the rest as CC routes, with every fourth
    // CC entry a button action.
    void fill(int total, int notes)
    {
        const juce::ScopedLock sl(state.mapDataLock);
        for (int i = 0; i < total; ++i)
        {
            MidiRouteKey k;
            k.source = "midi:Teclado " + juce::String(i / 400);
            k.channel = 1 + (i / 25) % 16; // 25 numbers per channel: no key repeats
            k.sourceName = "Teclado " + juce::String(i / 400);
            if (i < notes)
            {
                k.number = i % 128;
                state.noteMap[k] = MidiAction::make(MidiAction::scene, i % 10);
                continue;
            }
            k.number = 7 + i % 25; // controllers both a route and an action may use
            if (i % 4 == 0)
            {
                CcActionEntry a;
                a.action = MidiAction::make(MidiAction::padTone, i % 12);
                state.ccActionMap[k] = a;
                continue;
            }
            MidiTargetRef t;
            t.slot = i % 4;
            t.param = i % 40;
            t.name = "Canal " + juce::String(1 + i % 14) + " Volume";
            t.id = "vol" + juce::String(i % 14);
            t.pluginId = "internal:timbres";
            state.ccParameterMap[k] = t;
        }
    }

    juce::File folder;
    MidiMapState state;
    MidiMapFileFlags flags;
    BenchPairHost host;
    MidiMapFileStore store { state, flags, host, folder };
};

void BM_SaveCcMap1000(benchmark::State& st)
{
    MapFolder m;
    m.fill(1000, 0);
    for (auto _ : st)
        if (!m.store.saveCcMap(false, false))
            st.SkipWithError("save failed");
}
BENCHMARK(BM_SaveCcMap1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveNoteMap1000(benchmark::State& st)
{
    MapFolder m;
    m.fill(1000, 1000);
    for (auto _ : st)
        if (!m.store.saveNoteMap(false, false))
            st.SkipWithError("save failed");
}
BENCHMARK(BM_SaveNoteMap1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both files, 500 note entries and 500 CC entries, as a pair save writes them.
void BM_SaveBothMaps1000(benchmark::State& st)
{
    MapFolder m;
    m.fill(1000, 500);
    for (auto _ : st)
        if (!m.store.saveCcMap(false, false) || !m.store.saveNoteMap(false, false))
            st.SkipWithError("save failed");
}
BENCHMARK(BM_SaveBothMaps1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadBothMaps1000(benchmark::State& st)
{
    MapFolder m;
    m.fill(1000, 500);
    if (!m.store.saveCcMap(false, false) || !m.store.saveNoteMap(false, false))
        st.SkipWithError("save failed");
    for (auto _ : st)
    {
        m.store.restoreCcMap();
        m.store.restoreNoteMap();
    }
    if (m.state.noteMap.size() + m.state.ccParameterMap.size() + m.state.ccActionMap.size() != 1000)
        st.SkipWithError("load lost entries");
}
BENCHMARK(BM_LoadBothMaps1000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
