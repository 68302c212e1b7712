// tavrel-note-soak: a long performance (bench/soak/NoteSoakStream.h) played
// into every kind of source a key can sound on (tests/support/NoteSources.h),
// each in an engine of its own, offline and block by block as a device would
// play it; every message sent is written to a log first. In each rest of the
// performance, when every key is up and every pedal is up, the last second of
// each source's output must be silent: any sound there is a note that never
// ended, reported with its pitch. Not a test: run it by hand (35 minutes of
// playing renders in a few minutes).
//
//   tavrel-note-soak [--minutes 35] [--seed 1] [--log note-soak.log]
//                    [--rate 48000] [--block 128] [--threads 3] [--only TEXT]
#include "soak/NoteSoakStream.h"
#include "support/NoteSources.h"
#include "support/OfflineToolMain.h"
#include "support/SignalMeasures.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr double silenceFloor = 1e-4; // -80 dBFS
constexpr double tailCeiling = 3e-4;  // -70 dBFS: what a dying tail may still have

struct Options
{
    double minutes = 35.0;
    std::uint32_t seed = 1;
    juce::File log = juce::File::getCurrentWorkingDirectory().getChildFile("note-soak.log");
    double rate = 48000.0;
    int block = 128;
    int threads = 3;
    juce::String only;
};

bool parse(const juce::StringArray& args, Options& o, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (i + 1 >= args.size())
        {
            error = "falta o valor de " + a;
            return false;
        }
        const auto v = args[++i];
        if (a == "--minutes")
            o.minutes = v.getDoubleValue();
        else if (a == "--seed")
            o.seed = (std::uint32_t) v.getLargeIntValue();
        else if (a == "--log")
            o.log = juce::File::getCurrentWorkingDirectory().getChildFile(v);
        else if (a == "--rate")
            o.rate = v.getDoubleValue();
        else if (a == "--block")
            o.block = v.getIntValue();
        else if (a == "--threads")
            o.threads = v.getIntValue();
        else if (a == "--only")
            o.only = v;
        else
        {
            error = "argumento desconhecido: " + a;
            return false;
        }
    }
    if (!(o.minutes > 0.0) || !(o.rate >= 8000.0) || o.block < 1 || o.block > 8192 || o.threads < 1)
    {
        error = "valores fora da faixa";
        return false;
    }
    return true;
}

// A note found sounding in a rest.
struct Stuck
{
    int rest;
    double seconds; // where the rest began
    double dbfs;
    double hz;
    int key;
    double fallPerSecond; // dB
};

struct SourceRun
{
    juce::String name;
    std::unique_ptr<tavreltest::NoteRig> rig;
    std::vector<Stuck> stuck, tails;
    double renderSeconds = 0.0;
};

juce::String keyName(int key)
{
    return juce::MidiMessage::getMidiNoteName(key, true, true, 4);
}

// Plays the whole stream into one source and looks at every rest.
void play(SourceRun& run, const NoteSoakStream& stream, const Options& o)
{
    const auto started = std::chrono::steady_clock::now();
    juce::AudioBuffer<float> buffer(2, o.block);
    juce::MidiBuffer midi;
    midi.ensureSize(16384);
    std::vector<float> left, right;
    size_t next = 0, rest = 0;
    bool quietWaited = false;
    for (std::int64_t start = 0; start < stream.totalSamples; start += o.block)
    {
        const int n = (int) std::min<std::int64_t>(o.block, stream.totalSamples - start);
        midi.clear();
        for (; next < stream.events.size() && stream.events[next].sample < start + n; ++next)
        {
            const auto& e = stream.events[next];
            run.rig->arrived(e.message);
            midi.addEvent(e.message, (int) (e.sample - start));
        }
        // A rest lasts seconds on stage: the engine's repair of lost releases
        // waits for a quarter of a second without input, by the clock.
        if (rest < stream.rests.size() && start >= stream.rests[rest].start + (std::int64_t) (0.5 * o.rate)
            && !quietWaited)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            quietWaited = true;
        }
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        run.rig->process(buffer, midi);
        if (rest >= stream.rests.size())
            continue;
        const auto& r = stream.rests[rest];
        for (int i = 0; i < n; ++i)
            if (start + i >= r.checkFrom && start + i < r.checkTo)
            {
                left.push_back(buffer.getSample(0, i));
                right.push_back(buffer.getSample(1, i));
            }
        if (start + n < r.checkTo)
            continue;
        const auto& louder = tavreltest::rms(left) >= tavreltest::rms(right) ? left : right;
        const double level = tavreltest::rms(louder);
        if (level > silenceFloor)
        {
            // A long tail still falling away (a pad's release, an organ's
            // space) is not a held note: quiet and losing level second by
            // second. A note left on holds its level, or is loud.
            const auto half = louder.size() / 2;
            const double fall =
                20.0 * std::log10(tavreltest::rms(louder, 0, half) / std::max(1e-12, tavreltest::rms(louder, half)));
            const bool tail = level < tailCeiling && fall > 0.5;
            const double hz = tavreltest::strongestHz(louder, o.rate, 0, louder.size(), 20.0, 4200.0);
            const int key = (int) std::lround(69.0 + 12.0 * std::log2(hz / 440.0));
            (tail ? run.tails : run.stuck)
                .push_back({ (int) rest, (double) r.start / o.rate, 20.0 * std::log10(level), hz, key, 2.0 * fall });
        }
        left.clear();
        right.clear();
        ++rest;
        quietWaited = false;
    }
    run.renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

int soak(const Options& o)
{
    std::printf("tavrel-note-soak: %.1f min, seed %u, %.0f Hz, blocks of %d\n", o.minutes, o.seed, o.rate, o.block);
    const auto stream = NoteSoakStream::generate(o.minutes, o.rate, o.seed);
    {
        juce::FileOutputStream log(o.log);
        if (!log.openedOk() || !log.setPosition(0) || !log.truncate().wasOk())
        {
            std::fprintf(stderr, "tavrel-note-soak: nao foi possivel gravar %s\n", o.log.getFullPathName().toRawUTF8());
            return 1;
        }
        for (const auto& e : stream.events)
            log << stream.describe(e, o.rate) << "\n";
        for (size_t i = 0; i < stream.rests.size(); ++i)
            log << "rest " << (int) i << " from " << juce::String((double) stream.rests[i].start / o.rate, 3)
                << " s, silent " << juce::String((double) stream.rests[i].checkFrom / o.rate, 3) << ".."
                << juce::String((double) stream.rests[i].checkTo / o.rate, 3) << " s\n";
    }
    std::printf("  %d messages (%d note-ons, %d bursts of 500, %d held keys struck again), %d rests; log: %s\n",
                (int) stream.events.size(), stream.noteOns, stream.bursts, stream.restruck, (int) stream.rests.size(),
                o.log.getFullPathName().toRawUTF8());

    std::vector<SourceRun> runs;
    for (const auto& source : tavreltest::noteSources())
    {
        if (o.only.isNotEmpty() && !juce::String(source.name).containsIgnoreCase(o.only))
            continue;
        SourceRun run;
        run.name = source.name;
        run.rig = source.make(o.rate, o.block);
        if (run.rig == nullptr)
            std::printf("  %-28s not available here\n", source.name);
        else
            runs.push_back(std::move(run));
    }

    std::atomic<size_t> nextRun { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < o.threads; ++t)
        workers.emplace_back([&] {
            for (size_t i; (i = nextRun.fetch_add(1)) < runs.size();)
                play(runs[i], stream, o);
        });
    for (auto& w : workers)
        w.join();

    int stuckSources = 0;
    juce::FileOutputStream log(o.log);
    for (auto& run : runs)
    {
        std::printf("  %-28s %3d of %d rests with a note left sounding, %d with a tail still falling (render %.0f s)\n",
                    run.name.toRawUTF8(), (int) run.stuck.size(), (int) stream.rests.size(), (int) run.tails.size(),
                    run.renderSeconds);
        stuckSources += run.stuck.empty() ? 0 : 1;
        for (const auto* list : { &run.stuck, &run.tails })
            for (const auto& s : *list)
            {
                const auto line =
                    juce::String::formatted("    %s rest %d at %.1f s: %.1f dBFS falling %.1f dB/s, %.1f Hz (",
                                            list == &run.stuck ? "note" : "tail", s.rest, s.seconds, s.dbfs,
                                            s.fallPerSecond, s.hz)
                    + keyName(s.key) + ", key " + juce::String(s.key) + ")";
                if (list == &run.stuck)
                    std::printf("%s\n", line.toRawUTF8());
                log << run.name << ": " << line.trim() << "\n";
            }
        run.rig.reset(); // on this (the message) thread
    }
    std::printf("tavrel-note-soak: %d source(s) with a note that never ended\n", stuckSources);
    return stuckSources == 0 ? 0 : 3;
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::CharPointer_UTF8(argv[i]));
    Options options;
    juce::String error;
    if (!parse(args, options, error))
    {
        std::fprintf(stderr, "tavrel-note-soak: %s\n", error.toRawUTF8());
        return 2;
    }
    return tavrelbench::runOfflineTool([&] { return soak(options); });
}
