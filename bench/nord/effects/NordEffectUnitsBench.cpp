// CPU per 128-frame block at 48 kHz of each stage-keyboard effect unit.
#include "nord/engine/effects/NordAmpUnit.h"
#include "nord/engine/effects/NordAutoWahUnit.h"
#include "nord/engine/effects/NordChorus2Unit.h"
#include "nord/engine/effects/NordChorusUnit.h"
#include "nord/engine/effects/NordCompressorUnit.h"
#include "nord/engine/effects/NordDelayUnit.h"
#include "nord/engine/effects/NordEnsembleUnit.h"
#include "nord/engine/effects/NordEqUnit.h"
#include "nord/engine/effects/NordFlangerUnit.h"
#include "nord/engine/effects/NordInternalRate.h"
#include "nord/engine/effects/NordPanTremoloUnit.h"
#include "nord/engine/effects/NordPhaser2Unit.h"
#include "nord/engine/effects/NordPhaserUnit.h"
#include "nord/engine/effects/NordPumpUnit.h"
#include "nord/engine/effects/NordRingModUnit.h"
#include "nord/engine/effects/NordRotaryUnit.h"
#include "nord/engine/effects/NordSpinUnit.h"
#include "nord/engine/effects/NordVibeUnit.h"
#include "nord/engine/effects/NordWahUnit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Frames handled in one iteration, so a reported time divided by 128 is the cost of one frame. At
// kRate a block lasts 128 / 48000 s, about 2.67 ms, which is the time a unit must stay well under
// to run live.
constexpr int kBlock = 128;
constexpr double kRate = 48000.0;

// One stereo block, allocated and filled before the timed loop starts so that neither cost is
// measured.
struct BlockAudio
{
    std::vector<float> left, right;
    BlockAudio() : left(kBlock), right(kBlock)
    {
        // A step of 0.0576 radians per frame at 48 kHz is about 440 Hz (0.0576 x 48000 / 2 pi),
        // peaking at 0.5. The 128 frames hold about 1.17 cycles, the same in both channels.
        for (int i = 0; i < kBlock; ++i)
            left[(size_t) i] = right[(size_t) i] = 0.5f * std::sin(0.0576f * (float) i);
    }
};

// Times step over every frame of a block, once per iteration. The unit must arrive configured and
// prepared; it is taken by reference, so its internal state runs on from block to block. Step is a
// template parameter rather than a std::function, which lets the compiler inline the per-frame
// call instead of adding an indirect one to the time.
template <typename Unit, typename Step>
void runBlocks(benchmark::State& state, Unit& unit, Step step)
{
    BlockAudio audio;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
            step(unit, audio.left[(size_t) i], audio.right[(size_t) i]);
        // Lets the buffer's address escape, so that the clobber below counts as a possible read of
        // it and the compiler has to carry out the stores.
        benchmark::DoNotOptimize(audio.left.data());
        benchmark::ClobberMemory();
    }
}

// The step for units that work in place through process(l, r). It is generic, so one lambda serves
// them all; a unit with another call shape passes its own lambda to runBlocks.
auto process = [](auto& u, float& l, float& r) { u.process(l, r); };

// The library may call a benchmark function several times while it looks for a suitable iteration
// count. The unit is a local, so each call starts from a fresh state.
void PanUnit(benchmark::State& state)
{
    NordPanTremoloUnit u;
    u.setParameters(90.0f, 127.0f, false, 0.0f);
    u.prepare(kRate);
    runBlocks(state, u, process);
}
BENCHMARK(PanUnit);

void TremoloUnit(benchmark::State& state)
{
    NordPanTremoloUnit u(true);
    u.setParameters(90.0f, 127.0f, true, 0.0f);
    u.prepare(kRate);
    runBlocks(state, u, process);
}
BENCHMARK(TremoloUnit);

void RingModUnitStereo(benchmark::State& state)
{
    NordRingModUnit u;
    u.setParameters(64.0f, 127.0f, true);
    u.prepare(kRate);
    runBlocks(state, u, process);
}
BENCHMARK(RingModUnitStereo);

void PumpUnit(benchmark::State& state)
{
    NordPumpUnit u;
    u.setParameters(100.0f, 127.0f, 0.0f);
    u.prepare(kRate);
    runBlocks(state, u, process);
}
BENCHMARK(PumpUnit);

void EqUnit(benchmark::State& state)
{
    NordEqUnit u;
    u.prepare(kRate);
    // Here the parameters follow prepare, while most of the other units get them first.
    u.setParameters(6.0f, -4.0f, 3.0f, 850.0f);
    runBlocks(state, u, process);
}
BENCHMARK(EqUnit);

void CompressorUnit(benchmark::State& state)
{
    NordCompressorUnit u;
    u.setParameters(100.0f, false);
    u.prepare(kRate);
    // This unit takes its frames through pushFrame, so the shared process step does not fit.
    runBlocks(state, u, [](auto& c, float& l, float& r) { c.pushFrame(l, r); });
}
BENCHMARK(CompressorUnit);

// The internal-rate wrapper alone (a core that only scales), 48 kHz host
// against 86804.6875 Hz and 43402.34375 Hz inside.
void InternalRateWrapper(benchmark::State& state)
{
    // The converter itself is the unit handed to runBlocks, so its state carries over from frame
    // to frame.
    NordFractionalDelay converter;
    // Argument 0 selects the full reference rate, and any other value the half rate.
    converter.prepare(kRate, state.range(0) == 0 ? NordEffectUnitBase::kReferenceRate
                                                 : NordEffectUnitBase::kHalfReferenceRate);
    runBlocks(state, converter, [](NordFractionalDelay& c, float& l, float& r) {
        // l and r are passed as both input and output, which keeps the step in place like the
        // others. The core is a single multiply per channel, leaving the rate conversion as nearly
        // all of the measured time.
        processAtInternalRate(c, l, r, l, r, [](float& a, float& b) { a *= 0.999f, b *= 0.999f; });
    });
}
BENCHMARK(InternalRateWrapper)->Arg(0)->Arg(1);
// The wah and MOD 2 units at full settings: `set` is the chain's set call.
template <typename Unit, typename Set>
void runModulationUnit(benchmark::State& state, Set set)
{
    // Unit appears in no function argument, so callers must name it explicitly, while Set is
    // deduced from the lambda. The unit must be default constructible, and it is configured before
    // prepare.
    Unit u;
    set(u);
    u.prepare(kRate);
    runBlocks(state, u, process);
}

void AutoWahUnit(benchmark::State& state)
{
    runModulationUnit<NordAutoWahUnit>(state, [](auto& u) { u.setParameters(100.0f, 127.0f, true); });
}
BENCHMARK(AutoWahUnit);

void WahUnitLfo(benchmark::State& state)
{
    runModulationUnit<NordWahUnit>(state, [](auto& u) { u.setParameters(100.0f, 127.0f, true, 0.0f); });
}
BENCHMARK(WahUnitLfo);

void PhaserUnit(benchmark::State& state)
{
    runModulationUnit<NordPhaserUnit>(state, [](auto& u) { u.setParameters(100.0f, 127.0f); });
}
BENCHMARK(PhaserUnit);

void Phaser2Unit(benchmark::State& state)
{
    runModulationUnit<NordPhaser2Unit>(state, [](auto& u) { u.setParameters(100.0f, 127.0f); });
}
BENCHMARK(Phaser2Unit);

void FlangerUnit(benchmark::State& state)
{
    runModulationUnit<NordFlangerUnit>(state, [](auto& u) { u.setParameters(100.0f, 127.0f, true); });
}
BENCHMARK(FlangerUnit);

void ChorusUnit(benchmark::State& state)
{
    runModulationUnit<NordChorusUnit>(state, [](auto& u) { u.setParameters(100.0f, 127.0f); });
}
BENCHMARK(ChorusUnit);

void Chorus2Unit(benchmark::State& state)
{
    runModulationUnit<NordChorus2Unit>(state, [](auto& u) { u.setParameters(100.0f, 127.0f); });
}
BENCHMARK(Chorus2Unit);

void EnsembleUnit(benchmark::State& state)
{
    runModulationUnit<NordEnsembleUnit>(state, [](auto& u) { u.setParameters(100.0f, 127.0f, true); });
}
BENCHMARK(EnsembleUnit);

void VibeUnitChorus(benchmark::State& state)
{
    runModulationUnit<NordVibeUnit>(state, [](auto& u) { u.setParameters(100.0f, 127.0f, true, false); });
}
BENCHMARK(VibeUnitChorus);

void SpinUnit(benchmark::State& state)
{
    runModulationUnit<NordSpinUnit>(state, [](auto& u) { u.setParameters(127.0f, 127.0f, false); });
}
BENCHMARK(SpinUnit);

// The amplifier by type: 0 drive stage, 3 preamp and cabinet, 9 tone filter
// and drive, all at full drive inside the 86804.6875 Hz wrapper.
void AmpUnit(benchmark::State& state)
{
    NordAmpUnit u;
    // Only the type varies between the three registered runs, so their times compare directly.
    u.setParameters((int) state.range(0), 1.0f, 64.0f, 20.0f);
    u.prepare(kRate);
    runBlocks(state, u, process);
}
BENCHMARK(AmpUnit)->Arg(0)->Arg(3)->Arg(9);

// The delay with analog saturation and the band-pass loop, by effect: 0 none,
// 8 flam, 10 diffuser.
void DelayUnit(benchmark::State& state)
{
    NordDelayUnit u;
    // The last argument is the effect under test; the rest stay fixed, so a difference between
    // runs comes from the effect.
    u.setParameters(0.35f, 64.0f, 100.0f, false, 3, true, (int) state.range(0));
    u.prepare(kRate);
    runBlocks(state, u, process);
}
BENCHMARK(DelayUnit)->Arg(0)->Arg(8)->Arg(10);

// The rotary speaker at full speed with drive, inside its 43402.34375 Hz wrapper.
void RotaryUnit(benchmark::State& state)
{
    NordRotaryUnit u;
    u.prepare(kRate);
    // Drive and engagement are written straight to the unit's fields, with both drive targets
    // given the same value; only the speed goes through a setter.
    u.driveTarget[0] = u.driveTarget[1] = 0.5f;
    u.engageStep = 0.01f;
    u.engagePosition = 0.5f;
    u.setSpeed(127);
    runBlocks(state, u, process);
}
BENCHMARK(RotaryUnit);
} // namespace

// Defines main, which runs every benchmark registered above, so an executable can contain this
// line only once.
BENCHMARK_MAIN();
