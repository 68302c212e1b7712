#include "platform/PluginCallTrace.h"

#include "support/SandboxedBenchMain.h"

#include <benchmark/benchmark.h>

// What publishing each hosted plug-in call costs the audio thread: one scope
// per plug-in per block (the watchdog's and the crash handler's view of which
// plug-in runs). "per_block_72" is the cost with every one of the engine's 72
// plug-in places in use, as a fraction of a 64-sample block at 48 kHz.
namespace
{
int plugin = 0;

void BM_PluginCallScope(benchmark::State& state)
{
    tavrelplatform::plugincalls::threadRecord(); // claimed once per thread, outside the loop
    for (auto _ : state)
    {
        const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
        benchmark::ClobberMemory();
    }
    const double blockSeconds = 64.0 / 48000.0;
    state.counters["per_block_72"] = benchmark::Counter((double) state.iterations() * blockSeconds / 72.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same inside the device callback's own scope (the real nesting).
void BM_PluginCallScopeNested(benchmark::State& state)
{
    tavrelplatform::plugincalls::threadRecord();
    const tavrelplatform::PluginCallScope device(nullptr, tavrelplatform::PluginCall::process);
    for (auto _ : state)
    {
        const tavrelplatform::PluginCallScope call(&plugin, tavrelplatform::PluginCall::process);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_PluginCallScope)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PluginCallScopeNested)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    return tavrelbench::runInSandbox(argc, argv, "tavrel-bench");
}
