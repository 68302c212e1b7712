// A scene recall between two sounds on one channel, from the stop of every voice
// to the first block in which a key pressed right after the recall sounds.
// Library sounds: with the sounds played before (their sets kept in memory), and
// with the files changed on disk before every recall so that the set is decoded
// again (what every recall cost before sets were kept); twenty stereo 24-bit
// files of 2 s per sound. SoundFonts: two presets of Debian's small General MIDI
// bank, and that bank against the large one, both played before.
#include "engine/ChannelLifecycle.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"
#include "support/MessagePump.h"
#include "tests/engine/sources/SampleFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr int kFilesPerSound = 20;

// Stop, restore, then blocks with a key pressed in the first until one is
// audible: the milliseconds this took (-1 when nothing sounded within 2 s).
double recallToSound(TimbresProcessor& engine, const juce::MemoryBlock& page)
{
    const auto start = std::chrono::steady_clock::now();
    engine.channelLifecycle().panic();
    engine.setStateInformation(page.getData(), (int) page.getSize());
    juce::AudioBuffer<float> block(2, kBlock);
    for (int b = 0; b < (int) (2.0 * kRate / kBlock); ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        block.clear();
        engine.processBlock(block, midi);
        if (block.getMagnitude(0, kBlock) > 1.0e-3f)
        {
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            juce::MidiBuffer off;
            off.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
            engine.processBlock(block, off);
            return ms;
        }
        tavreltest::pumpFor(0);
    }
    return -1.0;
}

struct LibraryScenes
{
    juce::File dir = juce::File::createTempFile("scenerecall");
    TimbreEntry sounds[2];
    juce::MemoryBlock pages[2];
    TimbresProcessor engine;
    bool ok = false;

    LibraryScenes()
    {
        dir.createDirectory();
        const char* names[2] = { "Piano", "Strings" };
        for (int s = 0; s < 2; ++s)
        {
            sounds[s] = { names[s], {}, "PIANOS", dir.getFullPathName(), "bench" };
            for (int i = 0; i < kFilesPerSound; ++i)
            {
                const int key = 36 + i * 2;
                const auto file = dir.getChildFile(juce::String(names[s]) + "-" + juce::String(key) + "-V127-1.wav");
                const double hz = 440.0 * std::pow(2.0, (key - 69) / 12.0) * (s == 0 ? 1.0 : 1.5);
                if (!tavreltest::writeSampleFile(file, tavreltest::sineBuffer(2, (int) (2.0 * kRate), kRate, hz, 0.5f), kRate))
                    return;
                sounds[s].files.add(file.getFullPathName());
            }
        }
        auto& loader = engine.getTimbreLoader();
        loader.reloads().installTimbreList({ sounds[0], sounds[1] });
        engine.prepareToPlay(kRate, kBlock);
        for (int s = 0; s < 2; ++s)
        {
            loader.startTimbreLoadWorker(0, sounds[s], true);
            if (!tavreltest::pumpUntil([&] { return loader.pendingLoads() == 0; }, 20000))
                return;
            engine.getStateInformation(pages[s]);
        }
        ok = engine.getChannelSoundName(0) == "Strings";
    }

    ~LibraryScenes()
    {
        engine.releaseResources();
        dir.deleteRecursively();
    }

    double recall(int scene) { return recallToSound(engine, pages[scene]); }

    void touchFiles(int scene)
    {
        for (auto& f : sounds[scene].files)
            juce::File(f).setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(1.0 + touches));
        ++touches;
    }
    int touches = 0;
};

// Two scenes of channel 1, each made by a load into the channel.
struct LoadedScenes
{
    TimbresProcessor engine;
    juce::MemoryBlock pages[2];
    bool ok = false;

    LoadedScenes(const std::function<bool(TimbresProcessor&)>& loadA, const std::function<bool(TimbresProcessor&)>& loadB)
    {
        engine.prepareToPlay(kRate, kBlock);
        if (!loadA(engine))
            return;
        engine.getStateInformation(pages[0]);
        if (!loadB(engine))
            return;
        engine.getStateInformation(pages[1]);
        ok = true;
    }
    ~LoadedScenes() { engine.releaseResources(); }

    double recall(int scene) { return recallToSound(engine, pages[scene]); }
    void touchFiles(int) {}
};

std::function<bool(TimbresProcessor&)> soundFont(const juce::File& bank, int preset)
{
    return [bank, preset](TimbresProcessor& e) { return e.loadSoundFontIntoChannel(0, bank, preset, true); };
}

template <typename Rig>
void runRecalls(benchmark::State& state, Rig& rig, bool fromDisk, const std::string& label)
{
    if (!rig.ok)
    {
        state.SkipWithError("the sounds did not load");
        return;
    }
    int next = 0;
    double worst = 0.0;
    for (auto _ : state)
    {
        if (fromDisk)
        {
            state.PauseTiming();
            rig.touchFiles(next);
            state.ResumeTiming();
        }
        const double ms = rig.recall(next);
        if (ms < 0.0)
            state.SkipWithError("the key stayed silent");
        worst = std::max(worst, ms);
        next ^= 1;
    }
    state.counters["worst_to_sound_ms"] = worst;
    state.SetLabel(label);
}

const std::string libraryLabel = std::to_string(kFilesPerSound) + " stereo files per sound, 48kHz/" + std::to_string(kBlock);
const juce::File smallBank("/usr/share/sounds/sf2/TimGM6mb.sf2");
const juce::File largeBank("/usr/share/sounds/sf2/FluidR3_GM.sf2");

void BM_RecallKeptLibraryScene(benchmark::State& state)
{
    LibraryScenes rig;
    runRecalls(state, rig, false, libraryLabel);
}
void BM_RecallLibrarySceneFromDisk(benchmark::State& state)
{
    LibraryScenes rig;
    runRecalls(state, rig, true, libraryLabel);
}
// Piano and strings of one bank.
void BM_RecallSoundFontPresetScene(benchmark::State& state)
{
    LoadedScenes rig(soundFont(smallBank, 0), soundFont(smallBank, 48));
    runRecalls(state, rig, false, "TimGM6mb piano / strings");
}
// The small bank's piano and the large bank's strings.
void BM_RecallSoundFontBankScene(benchmark::State& state)
{
    LoadedScenes rig(soundFont(smallBank, 0), soundFont(largeBank, 48));
    runRecalls(state, rig, false, "TimGM6mb piano / FluidR3 strings");
}
// The small bank's piano and the organ.
void BM_RecallOrganScene(benchmark::State& state)
{
    LoadedScenes rig(soundFont(smallBank, 0), [](TimbresProcessor& e) { return e.loadOrganIntoChannel(0, 0, nullptr, true); });
    runRecalls(state, rig, false, "TimGM6mb piano / organ");
}
} // namespace

BENCHMARK(BM_RecallKeptLibraryScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecallLibrarySceneFromDisk)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RecallSoundFontPresetScene)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RecallSoundFontBankScene)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RecallOrganScene)->Unit(benchmark::kMillisecond)->Iterations(20);
