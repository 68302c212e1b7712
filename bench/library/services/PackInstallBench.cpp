/*
 * Times the expansion, cancelling and full installation of one generated sample pack, next to
 * command line tools doing the same work. The shared workspace builds the archive once, on first
 * use, and points the process's home, data and temp folders into a throwaway root. The extraction
 * benchmarks copy that archive into a fresh staging folder for each iteration, while the install
 * and curl benchmarks each start a local HTTPS service that hands it out. Preparation is kept off
 * the clock throughout, either by pausing the timer or by reporting times measured by hand.
 */
#include "engine/TimbresProcessor.h"
#include "library/services/LibraryTransaction.h"
#include "library/services/PackExtraction.h"
#include "library/services/PackInstaller.h"
#include "library/services/ServiceEndpoints.h"
#include "platform/Sha256.h"
#include "support/LocalHttpsService.h"
#include "support/PacedEnginePlayer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <thread>

// Pack installs, beside Debian's tools in the same run (rates are per second
// of wall time; the archive is read from the page cache after its first use):
// BM_ExtractPart: one part of 256 MiB (64 samples of 4 MiB of random bytes,
//   written by Info-ZIP's zip at level 1) validated and expanded into staging
//   through libzip (target: at least 100 MB/s).
// BM_UnzipReference: Info-ZIP's unzip expanding the same part, as a child.
// BM_CancelDuringExtraction: the exit request raised 100 ms into the
//   expansion; cancel_ms is the time to the return (target: under 200 ms).
// BM_InstallFromLoopback: the whole install (download over TLS from the
//   tests' local HTTPS service, SHA-256, expansion, activation) of a pack made
//   of that part; BM_CurlAndUnzipReference: curl's download of the same file
//   followed by sha256sum and unzip.
// BM_InstallWhileEnginePlays: the same install while an engine plays held
//   organ chords in real time on a thread of its own; the counters give its
//   slowest block and how many took more than half their period.
namespace packinstallbench
{
constexpr juce::int64 kSampleBytes = 4 << 20;
constexpr int kSamples = 64;
// 64 samples of 4,194,304 bytes give 268,435,456 bytes. This is the expanded size, not the size of
// the zip.
constexpr juce::int64 kPartBytes = kSampleBytes * kSamples;

struct Workspace
{
    // Must stay the first member: the paths below are derived from it, and members are initialised
    // in declaration order. createTempFile only picks an unused name, so the constructor still has
    // to create the folder.
    juce::File root = juce::File::createTempFile("tavrel-bench-pack");
    juce::File data = root.getChildFile("data");
    juce::File libraries = data.getChildFile("Libraries");
    juce::File master = root.getChildFile("part.zip");
    TavrelDAWServices::LibraryPack pack;

    Workspace()
    {
        root.createDirectory();
        ::setenv("HOME", root.getChildFile("home").getFullPathName().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);
        ::setenv("TMPDIR", root.getChildFile("tmp").getFullPathName().toRawUTF8(), 1);
        root.getChildFile("home").createDirectory();
        root.getChildFile("tmp").createDirectory();
        libraries.createDirectory();
        const auto tree = root.getChildFile("tree");
        // The fixed seed gives the same bytes on every run. Random data hardly compresses, so the
        // zip stays close to the full 256 MiB.
        juce::Random random(11);
        // Filled as 64-bit words to need fewer generator calls: 4 MiB / 8 = 524,288 words per
        // sample.
        juce::HeapBlock<juce::int64> block((size_t) kSampleBytes / 8);
        for (int i = 0; i < kSamples; ++i)
        {
            for (size_t k = 0; k < (size_t) kSampleBytes / 8; ++k)
                block[k] = random.nextInt64();
            const auto f = tree.getChildFile("samples/s" + juce::String(i) + ".wav");
            f.getParentDirectory().createDirectory();
            f.replaceWithData(block.get(), (size_t) kSampleBytes);
        }
        // Zipping from inside the tree keeps the entry names relative, such as samples/s0.wav,
        // with no temporary path in front.
        tavreltest::runTool(
            { "sh", "-c",
              "cd \"" + tree.getFullPathName() + "\" && zip -q -1 -r \"" + master.getFullPathName() + "\" samples" },
            nullptr, 600000);
        // Only the zip is used from here on, so the loose samples need not hold another 256 MiB of
        // disk.
        tree.deleteRecursively();
        pack.id = "bench";
        pack.name = "Bench";
        pack.install_folder = "bench";
        pack.version = 1;
        pack.installed_bytes = kPartBytes;
    }
    ~Workspace() { root.deleteRecursively(); }

    // A fresh staging folder, journal and copy of the part.
    bool prepare(TavrelDAWServices::LibraryResumeJournal& journal, juce::File& staging, juce::File& part)
    {
        // Staging folder and part copy both live in here, so this also clears whatever the
        // previous iteration left.
        libraries.deleteRecursively();
        libraries.createDirectory();
        journal = {};
        journal.id = pack.id;
        journal.install_folder = pack.install_folder;
        journal.target_version = 1;
        journal.installed_bytes = kPartBytes;
        journal.staging_name = ".installing-bench-1";
        journal.parts.push_back(
            { "https://" + TavrelDAWServices::endpoints::serviceHost() + "/api/v1/library/files/bench-1.zip",
              juce::String::repeatedString("a", 64), master.getSize() });
        staging = libraries.getChildFile(journal.staging_name);
        part = libraries.getChildFile(".bench.download.part");
        // The part is copied only if the staging folder could be created; false means one of the
        // two steps failed.
        return staging.createDirectory().wasOk() && master.copyFileTo(part);
    }
};

Workspace& workspace()
{
    // Built by the first caller and removed at normal process exit. Callers fetch it before their
    // timed loop, so writing and zipping the samples is never measured.
    static Workspace w;
    return w;
}

void BM_ExtractPart(benchmark::State& state)
{
    auto& w = workspace();
    for (auto _ : state)
    {
        // Wiping the folder and copying the part would otherwise count as extraction time.
        state.PauseTiming();
        TavrelDAWServices::LibraryResumeJournal journal;
        juce::File staging, part;
        if (!w.prepare(journal, staging, part))
            state.SkipWithError("no workspace");
        state.ResumeTiming();
        const TavrelDAWServices::PackInstallContext context { w.pack, [] { return false; }, {} };
        const auto r = TavrelDAWServices::extractPart(context, w.libraries, part, staging, journal, 0);
        if (r.failed())
            state.SkipWithError(r.getErrorMessage().toRawUTF8());
    }
    // Counts expanded bytes: three iterations make 805,306,368. The install benchmarks count
    // archive bytes instead.
    state.SetBytesProcessed(state.iterations() * kPartBytes);
}
BENCHMARK(BM_ExtractPart)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnzipReference(benchmark::State& state)
{
    auto& w = workspace();
    const auto out = w.root.getChildFile("unzipped");
    for (auto _ : state)
    {
        state.PauseTiming();
        // Gives unzip an empty target each time, so it never spends time replacing old files.
        out.deleteRecursively();
        state.ResumeTiming();
        if (tavreltest::runTool({ "unzip", "-q", "-o", w.master.getFullPathName(), "-d", out.getFullPathName() },
                                nullptr, 600000)
            != 0)
            state.SkipWithError("unzip failed");
    }
    out.deleteRecursively();
    state.SetBytesProcessed(state.iterations() * kPartBytes);
}
// The work happens in a child process, so a rate based on this process's own CPU time would come
// out far too high.
BENCHMARK(BM_UnzipReference)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CancelDuringExtraction(benchmark::State& state)
{
    auto& w = workspace();
    double total = 0;
    for (auto _ : state)
    {
        TavrelDAWServices::LibraryResumeJournal journal;
        juce::File staging, part;
        if (!w.prepare(journal, staging, part))
            state.SkipWithError("no workspace");
        std::atomic<bool> stop { false };
        // Written by the job thread without a lock, and read only after join(), which makes the
        // write visible here.
        juce::Result result = juce::Result::ok();
        std::thread job([&] {
            const TavrelDAWServices::PackInstallContext context { w.pack, [&] { return stop.load(); }, {} };
            result = TavrelDAWServices::extractPart(context, w.libraries, part, staging, journal, 0);
        });
        juce::Thread::sleep(100);
        // Taken before the flag is raised, so the figure covers noticing the request, unwinding
        // and the thread's end.
        const auto asked = juce::Time::getMillisecondCounterHiRes();
        stop = true;
        job.join();
        const auto ms = juce::Time::getMillisecondCounterHiRes() - asked;
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        // Success means there was nothing left to cancel, so the time would say nothing about
        // cancelling. Finishing 256 MiB within the 100 ms would take over 2,500 MiB/s.
        if (result.wasOk())
            state.SkipWithError("the expansion ended before the cancel");
    }
    // Mean over the iterations, in milliseconds: five cancels totalling 150 ms give 30. The max
    // avoids a division by zero.
    state.counters["cancel_ms"] = total / (double) std::max<benchmark::IterationCount>(1, state.iterations());
}
BENCHMARK(BM_CancelDuringExtraction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

struct Served
{
    // A folder of its own: a port file left by an earlier service must not be read.
    tavreltest::LocalHttpsService service { workspace().root.getNonexistentChildFile("service", "") };
    // A copy, so the address, digest and size set below do not alter the workspace's shared pack.
    TavrelDAWServices::LibraryPack pack = workspace().pack;

    Served()
    {
        // The pack then has no download address, so every user checks isRunning() before going on.
        if (!service.isRunning())
            return;
        ::setenv("TAVRELDAW_QA_SERVICE_HOST", service.authority().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_CA_FILE", service.caFile().getFullPathName().toRawUTF8(), 1);
        juce::MemoryBlock body;
        workspace().master.loadFileAsData(body);
        service.serve("/api/v1/library/files/bench-1.zip", body,
                      tavreltest::LocalHttpsService::options({ "ranges", true }));
        pack.download_url = service.url("/api/v1/library/files/bench-1.zip");
        // Digest and size come from the same file as the served body, so all three agree.
        pack.sha256 = tavrelplatform::sha256OfFile(workspace().master).hex;
        pack.download_bytes = (juce::int64) body.getSize();
    }
};

// The whole install once per iteration, into an empty library folder each time.
void installEachIteration(benchmark::State& state, const Served& served)
{
    auto& w = workspace();
    ::setenv("TAVRELDAW_QA_DATA_DIR", w.data.getFullPathName().toRawUTF8(), 1);
    for (auto _ : state)
    {
        state.PauseTiming();
        w.libraries.deleteRecursively();
        state.ResumeTiming();
        TavrelDAWServices::LibraryInstaller installer(served.pack, {}, {});
        if (const auto r = installer.installPack(); r.failed())
        {
            state.SkipWithError(r.getErrorMessage().toRawUTF8());
            // SkipWithError only marks the run as failed; a range-based loop has to be left
            // explicitly.
            break;
        }
    }
}

void BM_InstallFromLoopback(benchmark::State& state)
{
    // Starting the service and hashing the archive happen here, before the timed loop.
    Served served;
    if (!served.service.isRunning())
    {
        state.SkipWithError("the local HTTPS service did not start");
        return;
    }
    installEachIteration(state, served);
    state.SetBytesProcessed(state.iterations() * served.pack.download_bytes);
}
BENCHMARK(BM_InstallFromLoopback)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_InstallWhileEnginePlays(benchmark::State& state)
{
    Served served;
    if (!served.service.isRunning())
    {
        state.SkipWithError("the local HTTPS service did not start");
        return;
    }
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    TimbresProcessor engine;
    engine.setRateAndBufferSizeDetails(rate, block);
    engine.prepareToPlay(rate, block);
    engine.loadOrganIntoChannel(0, 0, nullptr, true);
    PacedEnginePlayer player(engine, rate, block, [](int b, juce::MidiBuffer& midi) {
        // At 256 frames and 48 kHz a block lasts about 5.33 ms, so 400 blocks are about 2.1 s. The
        // chord is notes 48, 52, 56, 60, 64 and 68, placed on frames 0 to 5 of the block. No
        // note-off is sent, so the keys stay held.
        if (b % 400 == 0)
            for (int k = 0; k < 6; ++k)
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + 4 * k, (juce::uint8) 100), k);
    });
    installEachIteration(state, served);
    player.report(state);
    engine.releaseResources();
}
BENCHMARK(BM_InstallWhileEnginePlays)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CurlAndUnzipReference(benchmark::State& state)
{
    Served served;
    if (!served.service.isRunning())
    {
        state.SkipWithError("the local HTTPS service did not start");
        return;
    }
    auto& w = workspace();
    const auto file = w.root.getChildFile("curl.zip");
    const auto out = w.root.getChildFile("curl-unzipped");
    for (auto _ : state)
    {
        state.PauseTiming();
        out.deleteRecursively();
        file.deleteFile();
        state.ResumeTiming();
        juce::String output;
        // The tools run one after another and stop at the first failure, so the message below
        // carries the output handed back for the failing one.
        if (tavreltest::runTool({ "curl", "-sS", "--cacert", served.service.caFile().getFullPathName(), "-o",
                                  file.getFullPathName(), served.pack.download_url },
                                &output, 600000)
                != 0
            || tavreltest::runTool({ "sha256sum", file.getFullPathName() }, &output, 600000) != 0
            || tavreltest::runTool({ "unzip", "-q", "-o", file.getFullPathName(), "-d", out.getFullPathName() },
                                   &output, 600000)
                   != 0)
        {
            state.SkipWithError(("curl, sha256sum or unzip failed: " + output).toRawUTF8());
            break;
        }
    }
    out.deleteRecursively();
    file.deleteFile();
    // Archive bytes, as in BM_InstallFromLoopback, so the two rates can be compared directly.
    state.SetBytesProcessed(state.iterations() * served.pack.download_bytes);
}
BENCHMARK(BM_CurlAndUnzipReference)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace packinstallbench
