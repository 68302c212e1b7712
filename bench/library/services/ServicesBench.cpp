#include "library/services/HttpsJson.h"
#include "library/services/InstallerDownload.h"
#include "library/services/PackDownload.h"
#include "platform/Sha256.h"
#include "support/FrameworkBenchMain.h"
#include "support/LocalHttpsService.h"

#include <benchmark/benchmark.h>
#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <cstdlib>

// The digests that check downloaded installers and pack parts, on a file of
// 1 GiB of random bytes (made once in a temporary folder and read from the
// page cache, so the figures are the hashing, not the disk; rates are per
// second of wall time, as the child process's time is not this process's CPU):
// BM_Sha256OfFile: the installer check (OpenSSL, 1 MiB reads from the file).
// BM_PartHash: the pack-part check (1 MiB buffered stream through the cancel
//   wrapper into OpenSSL).
// BM_Sha256sum: the reference, Debian's sha256sum over the same file, as a child
//   process, in the same run.
// BM_FrameworkSha256_64MiB: the framework's own hasher (64 bytes per read) on
//   the first 64 MiB, for comparison; bytes_per_second is comparable.
// BM_CancelDuringHash: a part hash asked to stop 100 ms in; cancel_ms is the
//   time from the request to the return (target: under 200 ms).
// BM_CancelDuringDownload: an installer download from the tests' local HTTPS
//   service, which sends the file in pieces 1 s apart; cancel_ms is the time
//   from the request to the return while the read waits for the next piece.
namespace
{
constexpr juce::int64 kFileBytes = 1LL << 30;

struct Workspace
{
    juce::File root = juce::File::createTempFile("tavrel-bench-services");
    juce::File big = root.getChildFile("gigabyte.bin");

    Workspace()
    {
        root.createDirectory();
        ::setenv("HOME", root.getChildFile("home").getFullPathName().toRawUTF8(), 1);
        ::setenv("TAVRELDAW_QA_DATA_DIR", root.getChildFile("data").getFullPathName().toRawUTF8(), 1);
        ::setenv("TMPDIR", root.getChildFile("tmp").getFullPathName().toRawUTF8(), 1);
        root.getChildFile("home").createDirectory();
        root.getChildFile("tmp").createDirectory();
        juce::FileOutputStream out(big);
        juce::Random random(42);
        juce::HeapBlock<juce::int64> block(1 << 17); // 1 MiB
        for (juce::int64 written = 0; written < kFileBytes; written += 1 << 20)
        {
            for (int i = 0; i < (1 << 17); ++i)
                block[i] = random.nextInt64();
            out.write(block.get(), 1 << 20);
        }
    }
    ~Workspace() { root.deleteRecursively(); }
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

void BM_Sha256OfFile(benchmark::State& state)
{
    const auto& file = workspace().big;
    for (auto _ : state)
    {
        const auto digest = tavrelplatform::sha256OfFile(file);
        benchmark::DoNotOptimize(digest.hex);
        if (digest.outcome != tavrelplatform::FileDigest::Outcome::ok)
            state.SkipWithError("the digest failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_Sha256OfFile)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PartHash(benchmark::State& state)
{
    const auto& file = workspace().big;
    for (auto _ : state)
    {
        juce::String digest;
        if (TavrelDAWServices::verifyPartHash(file, digest).failed())
            state.SkipWithError("the part hash failed");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_PartHash)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sha256sum(benchmark::State& state)
{
    const auto& file = workspace().big;
    for (auto _ : state)
    {
        juce::String output;
        if (tavreltest::runTool({ "sha256sum", file.getFullPathName() }, &output) != 0)
            state.SkipWithError("sha256sum failed");
        benchmark::DoNotOptimize(output);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_Sha256sum)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FrameworkSha256_64MiB(benchmark::State& state)
{
    const auto& file = workspace().big;
    for (auto _ : state)
    {
        juce::FileInputStream in(file);
        juce::SHA256 digest(in, 64 << 20);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * (64LL << 20));
}
BENCHMARK(BM_FrameworkSha256_64MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

struct HashJob : juce::Thread
{
    juce::Result result = juce::Result::ok();
    HashJob() : juce::Thread("part hash") {}
    void run() override
    {
        juce::String digest;
        result = TavrelDAWServices::verifyPartHash(workspace().big, digest);
    }
};

void BM_CancelDuringHash(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state)
    {
        HashJob job;
        job.startThread();
        juce::Thread::sleep(100);
        const auto asked = juce::Time::getMillisecondCounterHiRes();
        job.signalThreadShouldExit();
        job.waitForThreadToExit(-1);
        const auto ms = juce::Time::getMillisecondCounterHiRes() - asked;
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        if (job.result.wasOk())
            state.SkipWithError("the hash ended before the cancel");
    }
    state.counters["cancel_ms"] = total / (double) std::max<benchmark::IterationCount>(1, state.iterations());
}
BENCHMARK(BM_CancelDuringHash)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CancelDuringDownload(benchmark::State& state)
{
    auto& w = workspace();
    tavreltest::LocalHttpsService service(w.root.getChildFile("service"));
    if (!service.isRunning())
    {
        state.SkipWithError("the local HTTPS service did not start");
        return;
    }
    ::setenv("TAVRELDAW_QA_UPDATE_HOST", service.authority().toRawUTF8(), 1);
    ::setenv("TAVRELDAW_QA_CA_FILE", service.caFile().getFullPathName().toRawUTF8(), 1);
    juce::MemoryBlock body(4 << 20, true);
    service.serve("/setup.exe", body, tavreltest::LocalHttpsService::options({ "chunk", 65536, "chunk_delay_ms", 1000 }));
    TavrelDAWDesktopUpdate::DesktopUpdatePolicy policy;
    policy.valid = true;
    policy.installerUrl = service.url("/setup.exe");
    policy.installerSha256 = juce::SHA256(body.getData(), body.getSize()).toHexString().toLowerCase();
    policy.installerBytes = (juce::int64) body.getSize();
    double total = 0;
    for (auto _ : state)
    {
        TavrelDAWServices::HttpsCancelState cancel;
        std::atomic<bool> stop { false }, done { false };
        juce::String error;
        std::thread job([&] {
            juce::File file;
            TavrelDAWDesktopUpdate::downloadInstaller(policy, file, error, {}, [&] { return stop.load(); }, &cancel);
            done = true;
        });
        juce::Thread::sleep(1500); // the first piece is in, the read waits for the next
        const auto asked = juce::Time::getMillisecondCounterHiRes();
        stop = true;
        cancel.cancel();
        job.join();
        const auto ms = juce::Time::getMillisecondCounterHiRes() - asked;
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        if (error != "Cancelado")
            state.SkipWithError(("the download ended with: " + error).toRawUTF8());
    }
    state.counters["cancel_ms"] = total / (double) std::max<benchmark::IterationCount>(1, state.iterations());
}
BENCHMARK(BM_CancelDuringDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    return tavrelbench::runWithFramework(argc, argv);
}
