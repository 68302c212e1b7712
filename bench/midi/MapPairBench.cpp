// The whole pair save of 1,000 mappings as the program runs it (lock, journal
// of the four previous files written and read back, both map saves with their
// last-good copies and fsyncs, commit, snapshot), and the start-up load of
// that pair (journal check, inspections, both restores, snapshot).
#include "midi/MidiMapHost.h"
#include "midi/MidiMapPersistence.h"

#include <benchmark/benchmark.h>

namespace
{
struct QuietHost : public MidiMapHost
{
    void log(const juce::String&) override {}
    void triggerAsyncUpdate() override {}
};

struct PairFolder
{
    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("tavrel-map-pair-bench", "");
    PairFolder() { folder.createDirectory(); }
    ~PairFolder() { folder.deleteRecursively(); }
};

// 500 note mappings and 500 CC routes to master and slot parameters.
void fillThousand(MidiMapState& state)
{
    const juce::ScopedLock sl(state.mapDataLock);
    for (int i = 0; i < 500; ++i)
    {
        const MidiRouteKey note { "midi:Controlador " + juce::String(i / 128), 1 + (i / 128), i % 128, false, {} };
        state.noteMap[note] = MidiAction::make(MidiAction::padTone, i % 12);
        MidiTargetRef target;
        target.slot = i % 2 == 0 ? -1 : i % 4;
        target.param = i % 32;
        target.name = "Parametro " + juce::String(i);
        target.id = "p" + juce::String(i);
        const MidiRouteKey cc { "midi:Controlador " + juce::String(i / 20), 1 + (i / 20) % 16, 1 + i % 20, false, {} };
        state.ccParameterMap[cc] = target;
    }
}

// One program's maps on the folder, started as the program starts.
struct Program
{
    MidiMapState state;
    QuietHost host;
    MidiMapPersistence maps;
    explicit Program(const juce::File& folder) : maps(state, host, folder) { maps.startUp(); }
};

void BM_SaveMapPair1000(benchmark::State& st)
{
    PairFolder f;
    Program p(f.folder);
    fillThousand(p.state);
    for (auto _ : st)
    {
        p.state.bumpNoteMap();
        p.state.bumpCcMap();
        if (!p.maps.saveMidiMapPair())
            st.SkipWithError("pair save failed");
    }
}
BENCHMARK(BM_SaveMapPair1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartUpLoadMapPair1000(benchmark::State& st)
{
    PairFolder f;
    {
        Program first(f.folder);
        fillThousand(first.state);
        if (!first.maps.saveMidiMapPair())
            st.SkipWithError("pair save failed");
    }
    for (auto _ : st)
    {
        Program p(f.folder);
        if (p.state.countMidiMappings() != 1000)
            st.SkipWithError("load lost entries");
    }
}
BENCHMARK(BM_StartUpLoadMapPair1000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
