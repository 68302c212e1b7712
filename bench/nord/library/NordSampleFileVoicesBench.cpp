// CPU per 256-frame host block at 48 kHz of a synth voice set with 46
// sounding notes on the sample oscillator, playing a decoded sample file
// through the sample-bank adapter (filter on, an LFO on the cutoff), to compare
// with the synthetic-bank figure of the synth benchmark. The file's sound
// setting is not applied, so no zone tone or drift runs here.
#include "nord/engine/NordNsmpSampleBank.h"
#include "nord/SynthVoicesBenchLoop.h"
#include "tests/nord/engine/NsmpTestWriter.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// A 10-second 441 Hz sine at 44.1 kHz over the whole keyboard that loops its
// last 9 seconds without decay, so no voice ends while measured.
std::shared_ptr<const NordSynthSampleBank> loopingSampleFile()
{
    nordtest::SineSampleSpec spec;
    spec.frames = 441000;
    spec.loopFrom = 44100;
    const auto bytes = nordtest::sineSampleFile(spec);
    auto file = std::make_shared<tavreldaw::nord::NsmpBank>();
    file->loadFromMemory(bytes.data(), bytes.size(), "Bench.nsmp4");
    return std::make_shared<tavreldaw::nord::NordNsmpSampleBank>(std::move(file));
}

void SampleFileVoices46(benchmark::State& state)
{
    NordSynthVoiceParameters p;
    p.oscillatorKind = 0;
    p.filter.on = 1;
    p.filter.cutoff = 3000.0f;
    p.filter.envAmount = 0.3f;
    p.lfoAmount = 0.4f;
    runSynthVoices46(state, p, loopingSampleFile());
}
BENCHMARK(SampleFileVoices46);
} // namespace

// The folder's one main is in NordPianoFileVoicesBench.cpp.
