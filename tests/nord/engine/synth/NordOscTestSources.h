#pragma once

#include "nord/engine/synth/osc/NordSynthAnalogOscillator.h"
#include "nord/engine/synth/osc/NordSynthFmOscillator.h"
#include "nord/engine/synth/osc/NordSynthOscillatorCatalogue.h"
#include "nord/engine/synth/osc/NordSynthSampleInterpolator.h"
#include "nord/engine/synth/osc/NordSynthWaveOscillator.h"
#include "nord/engine/synth/osc/NordSynthWavetableBank.h"

#include <cmath>
#include <string>
#include <vector>

namespace nordosctest
{
// A band-limited sawtooth firmware wave built in code: every slot holds 256
// samples of one cycle with as many partials as its notes allow (slot k
// serves notes an eighth of an octave lower than slot k - 1, slot 0 notes at
// or above a quarter of the internal rate), followed by the seven samples the
// kernel reads past the cycle.
inline NordFirmwareWave makeSawFirmwareWave(const std::string& name)
{
    const double pi = 3.14159265358979323846;
    constexpr int length = 256;
    NordFirmwareWave w;
    w.name = name;
    for (int slot = 0; slot < 128; ++slot)
    {
        const double fiTop = 0.5 * std::exp2(-(slot - 1) / 8.0); // generous upper note of the slot
        const int partials = std::max(1, std::min(100, (int) (0.45 / fiTop)));
        w.slots[(size_t) slot].start = (uint32_t) w.samples.size();
        w.slots[(size_t) slot].length = length;
        std::vector<double> cycle(length, 0.0);
        for (int j = 1; j <= partials; ++j)
            for (int k = 0; k < length; ++k)
                cycle[(size_t) k] += std::sin(2.0 * pi * j * k / length) / j;
        for (int k = 0; k < length + 7; ++k)
            w.samples.push_back((int16_t) std::lround(cycle[(size_t) (k % length)] * 12000.0));
    }
    return w;
}

// One oscillator setup as a test plays it.
struct Source
{
    const char* name;
    int kind;        // 0 sample, 1 analog, 2/3 FM, 4 wave; 5 stage-keyboard wave
    int group, wave; // selection
    float control;
    double fundamental;        // the tone's fundamental as a multiple of the note
    bool stacked;              // detuned copies: checked by the peak only
    bool stageWave = false;    // a "Super" wave played from a stage-keyboard wave
    double peakMultiple = 1.0; // where the strongest low partial lies, in fundamentals
};

inline std::string sourceName(const Source& s)
{
    std::string n = s.name;
    for (char& ch : n)
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')))
            ch = '_';
    return n;
}

// Renders `frames` samples of the left (or mono) output of `s` at `hz`.
struct Player
{
    Source source;
    double rate;
    double increment;
    NordSynthOscillatorContext context;
    NordSynthOscillatorVoice voice;
    NordFirmwareWave firmware;
    std::vector<float> sampleData;
    NordSynthInterpolationContext interp;
    double position = 0.0, step = 0.0;

    // The context points into the player (its firmware wave): no copies.
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    Player(const Source& s, double sampleRate, double hz)
        : source(s), rate(sampleRate), increment(hz / sampleRate),
          context(NordSynth::makeOscillatorContext(sampleRate)), firmware(makeSawFirmwareWave("SawBright"))
    {
        context.group = s.group;
        context.wave = s.wave;
        voice.clear();
        for (int k = 0; k < 16; ++k)
            voice.stackPhases[k] = std::fmod(0.1234567 * (k + 1) * (k + 3), 1.0);
        for (int k = 0; k < 8; ++k)
            voice.phaseWords[k] = (uint32_t) (voice.stackPhases[k] * 4294967296.0);
        if (s.kind == 0)
        {
            // A 441 Hz sine recorded at 44.1 kHz: 100 samples a cycle, looped over 40 cycles.
            for (int k = 0; k < 4100; ++k)
                sampleData.push_back((float) std::sin(2.0 * 3.14159265358979323846 * k / 100.0));
            interp.kernel = &NordSynth::interpolationKernel();
            interp.looping = true;
            interp.loopStart = 100;
            interp.loopLength = 4000;
            interp.count = (int32_t) sampleData.size();
            step = hz * 100.0 / sampleRate;
        }
        if (s.kind == 5 || s.stageWave)
            context.waveEntry = &firmware;
    }

    float next()
    {
        switch (source.kind)
        {
            case 0:
            {
                const float y = NordSynth::interpolate12(interp, sampleData.data(), position);
                position += step;
                if (position >= interp.loopStart + interp.loopLength)
                {
                    position -= interp.loopLength;
                    interp.looped = true;
                }
                return y;
            }
            case 1:
            {
                float mono = 0.0f, l = 0.0f, r = 0.0f;
                return NordSynth::nextAnalogSample(context, voice, increment, source.control, mono, l, r) ? l : mono;
            }
            case 2:
            case 3:
            {
                NordSynthFmOperatorContext fm { voice, NordSynth::fmAlgorithm(source.group) };
                fm.level = 1.0;
                fm.index1 = source.control;
                fm.index2 = source.control;
                fm.ratio = NordSynth::fmModulatorRatio(source.kind, source.wave);
                return NordSynth::nextFmSample(fm, increment);
            }
            case 4:
            {
                const float y = NordSynth::wavetableSample(NordSynth::wavetableBank(),
                                                           NordSynth::waveTableIndex(source.group, source.wave),
                                                           voice.wavetablePhase, increment);
                voice.wavetablePhase += increment;
                if (voice.wavetablePhase >= 1.0)
                    voice.wavetablePhase -= 1.0;
                return y;
            }
            default:
            {
                float l = 0.0f, r = 0.0f;
                NordSynth::nextWaveSample(context, voice, &firmware, increment, source.control, false, l, r);
                return l;
            }
        }
    }

    std::vector<float> render(std::size_t frames)
    {
        std::vector<float> out(frames);
        for (auto& y : out)
            y = next();
        return out;
    }
};

// Every oscillator kind with the settings whose fundamental is known.
inline std::vector<Source> pitchedSources()
{
    std::vector<Source> s = {
        { "Pure Sine", 1, 0, 0, 0.0f, 1.0, false },
        { "Pure Triangle", 1, 0, 1, 0.0f, 1.0, false },
        { "Pure Saw", 1, 0, 2, 0.0f, 1.0, false },
        { "Pure Square", 1, 0, 3, 0.0f, 1.0, false },
        { "Pure Pulse 33", 1, 0, 4, 0.0f, 1.0, false },
        { "Pure Pulse 10", 1, 0, 5, 0.0f, 1.0, false },
        { "Sub Square Saw", 1, 1, 0, 0.5f, 0.5, false },
        { "Sub Pulse Saw", 1, 1, 1, 0.5f, 0.25, false },
        { "Sub Sine Saw", 1, 1, 2, 0.5f, 0.5, false },
        { "Multi Saw", 1, 5, 0, 0.0f, 1.0, false },
        { "Super Saw", 1, 6, 0, 0.0f, 1.0, true },
        { "Super Square", 1, 6, 1, 0.0f, 1.0, true },
        { "Super Organ", 1, 6, 2, 0.0f, 1.0, true },
        { "Super Saw Bright", 1, 6, 3, 0.0f, 1.0, true },
        { "Super Square Bright", 1, 6, 4, 0.0f, 1.0, true },
        { "Super Saw Bright wave", 1, 6, 3, 0.0f, 1.0, true, true },
        { "Misc Bell", 1, 7, 2, 0.0f, 0.5, false },
        { "Harmonic A", 2, 0, 1, 1.0f, 1.0, false },
        { "Harmonic B", 2, 1, 1, 1.0f, 1.0, false },
        { "Harmonic C", 2, 2, 1, 1.0f, 1.0, false },
        { "Harmonic D", 2, 3, 1, 1.0f, 1.0, false },
        { "Harmonic E", 2, 4, 1, 1.0f, 1.0, false },
        { "Inharmonic A 0", 3, 0, 12, 1.0f, 1.0, false },
        { "Stage wave", 5, 0, 0, 0.0f, 1.0, false },
        { "Sample", 0, 0, 0, 0.0f, 1.0, false },
    };
    // Every sync, shape and shape-sine wave keeps the note's period.
    const char* sync[9] = { "Sine",     "Triangle",   "Saw",        "Square",     "Pulse 33",
                            "Pulse 10", "Chop Saw 1", "Chop Saw 2", "Chop Square" };
    static std::vector<std::string> names;
    if (names.empty())
    {
        for (int w = 0; w < 9; ++w)
            names.push_back(std::string("Sync ") + sync[w]);
        for (int w = 0; w < 5; ++w)
            names.push_back(NordSynth::analogOscillatorName(3, w));
        for (int w = 0; w < 7; ++w)
            names.push_back(NordSynth::analogOscillatorName(4, w));
        for (int t = 0; t < 46; ++t)
            names.push_back("Wave " + NordSynth::waveDisplayName(t));
    }
    std::size_t n = 0;
    for (int w = 0; w < 9; ++w)
        s.push_back({ names[n++].c_str(), 1, 2, w, 0.3f, 1.0, false });
    for (int w = 0; w < 5; ++w)
        s.push_back({ names[n++].c_str(), 1, 3, w, 0.3f, 1.0, false });
    for (int w = 0; w < 7; ++w)
        s.push_back({ names[n++].c_str(), 1, 4, w, 0.3f, 1.0, false });
    for (int t = 0; t < 46; ++t)
    {
        // Group and wave that select table t.
        int g = 4;
        while (g > 0 && NordSynth::waveGroupStart(g) > t)
            --g;
        // "Saw NoFund" starts at the second partial.
        s.push_back({ names[n++].c_str(), 4, g, t - NordSynth::waveGroupStart(g), 0.0f, 1.0, false, false,
                      t == 21 ? 2.0 : 1.0 });
    }
    return s;
}
} // namespace nordosctest
