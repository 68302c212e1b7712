// Checks against real banks from Debian packages and against FluidSynth, run
// as an outside reference program (child process, never linked).
#include "support/TestEnv.h"
#include "engine/sf2/SoundFontInstance.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace tavrelsf2;

namespace
{
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
const juce::File fluidGm("/usr/share/sounds/sf2/FluidR3_GM.sf2");
constexpr double rate = 48000.0;
constexpr double slot = 1.5;     // seconds per preset in the test passage
constexpr double noteLength = 1.0;
constexpr int fftOrder = 14;

bool haveFluidSynth()
{
    return juce::File("/usr/bin/fluidsynth").existsAsFile();
}

juce::String runFluidSynth(const juce::StringArray& args, int timeoutMs = 120000)
{
    juce::ChildProcess p;
    juce::StringArray all { "/usr/bin/fluidsynth" };
    all.addArray(args);
    if (!p.start(all, juce::ChildProcess::wantStdOut))
        return {};
    auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish(timeoutMs);
    return out;
}

struct ListedPreset
{
    int bank, number;
    juce::String name;
};

// `inst 1` of FluidSynth's command shell prints "BBB-PPP Name" per preset.
std::vector<ListedPreset> fluidSynthPresetList(const juce::File& font, const juce::File& scratch)
{
    auto commands = scratch.getChildFile("commands.txt");
    commands.replaceWithText("inst 1\n");
    auto out = runFluidSynth({ "-n", "-i", "-q", "-a", "file", "-o", "audio.file.name=/dev/null", "-f",
                               commands.getFullPathName(), font.getFullPathName() });
    std::vector<ListedPreset> list;
    for (auto line : juce::StringArray::fromLines(out))
    {
        if (line.length() < 8 || line[3] != '-' || !juce::CharacterFunctions::isDigit(line[0]))
            continue;
        list.push_back({ line.substring(0, 3).getIntValue(), line.substring(4, 7).getIntValue(),
                         line.substring(8) });
    }
    return list;
}

// Frequency of the strongest spectral peak between lo and hi Hz (Hann window); `strength` is that peak over the
// median magnitude between lo and hi (a tone stands far above it, noise does not).
double peakHz(const float* x, double lo, double hi, double& strength)
{
    const int n = 1 << fftOrder;
    juce::dsp::FFT fft(fftOrder);
    std::vector<float> buf(size_t(2 * n), 0.0f);
    for (int i = 0; i < n; ++i)
        buf[size_t(i)] = x[i] * (0.5f - 0.5f * std::cos(2.0f * juce::MathConstants<float>::pi * i / (n - 1)));
    fft.performFrequencyOnlyForwardTransform(buf.data());
    const double binHz = rate / n;
    const int a = int(lo / binHz), b = int(hi / binHz) + 1;
    int best = a;
    for (int i = a; i <= b; ++i)
        if (buf[size_t(i)] > buf[size_t(best)])
            best = i;
    std::vector<float> band(buf.begin() + a, buf.begin() + b + 1);
    std::nth_element(band.begin(), band.begin() + long(band.size() / 2), band.end());
    strength = buf[size_t(best)] / std::max(1e-12f, band[band.size() / 2]);
    // Power-weighted centre of the peak's bins: two slightly detuned layers
    // (chorused presets) give their common centre rather than whichever
    // layer happens to be a little louder.
    double sum = 0, weighted = 0;
    for (int i = best - 3; i <= best + 3; ++i)
    {
        const double p = double(buf[size_t(i)]) * buf[size_t(i)];
        sum += p;
        weighted += p * i;
    }
    return weighted / sum * binHz;
}

// Pitch of one render relative to another, in cents: the shift that best lines
// up their magnitude spectra on a logarithmic frequency axis (1-cent grid from
// half the key's frequency to four times it). Every partial takes part, so
// the answer does not depend on which partial happens to be the strongest.
double spectralShiftCents(const float* ours, const float* theirs, double nominal)
{
    const int n = 1 << fftOrder;
    juce::dsp::FFT fft(fftOrder);
    auto logSpectrum = [&](const float* x) {
        std::vector<float> buf(size_t(2 * n), 0.0f);
        for (int i = 0; i < n; ++i)
            buf[size_t(i)] = x[i] * (0.5f - 0.5f * std::cos(2.0f * juce::MathConstants<float>::pi * i / (n - 1)));
        fft.performFrequencyOnlyForwardTransform(buf.data());
        std::vector<double> grid(3600);
        for (size_t c = 0; c < grid.size(); ++c)
        {
            const double bin = nominal * 0.5 * std::pow(2.0, double(c) / 1200.0) / (rate / n);
            const auto b = size_t(bin);
            const double t = bin - double(b);
            grid[c] = std::log(1e-9 + buf[b] * (1.0 - t) + buf[b + 1] * t);
        }
        double mean = 0;
        for (double g : grid)
            mean += g / double(grid.size());
        for (double& g : grid)
            g -= mean;
        return grid;
    };
    const auto a = logSpectrum(ours), b = logSpectrum(theirs);
    int best = 0;
    double bestScore = -1e300;
    for (int shift = -100; shift <= 100; ++shift)
    {
        double score = 0;
        for (int c = 100; c < int(a.size()) - 100; ++c)
            score += a[size_t(c)] * b[size_t(c - shift)];
        if (score > bestScore)
        {
            bestScore = score;
            best = shift;
        }
    }
    return best;
}

// Our render of the same passage: every listed preset in turn on one instance.
juce::AudioBuffer<float> renderOurs(SoundFontInstance& inst, const std::vector<int>& presetIndices, int key)
{
    const int slotSamples = int(slot * rate), noteSamples = int(noteLength * rate);
    juce::AudioBuffer<float> out(2, slotSamples * int(presetIndices.size()));
    out.clear();
    int pos = 0;
    for (int index : presetIndices)
    {
        inst.programChange(unsigned(index));
        inst.noteOn(unsigned(key), 1.0f);
        inst.render(out.getWritePointer(0, pos), out.getWritePointer(1, pos), noteSamples);
        inst.noteOff(unsigned(key));
        inst.render(out.getWritePointer(0, pos + noteSamples), out.getWritePointer(1, pos + noteSamples),
                    slotSamples - noteSamples);
        pos += slotSamples;
    }
    return out;
}

// The same passage as a standard MIDI file for FluidSynth.
void writeMidi(const juce::File& file, const std::vector<int>& programs, int key)
{
    juce::MidiMessageSequence seq;
    seq.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0); // 120 bpm: 960 ticks per second
    const double ticksPerSecond = 960.0 * 2.0;
    for (size_t i = 0; i < programs.size(); ++i)
    {
        const double t = double(i) * slot * ticksPerSecond;
        seq.addEvent(juce::MidiMessage::programChange(1, programs[i]), t);
        seq.addEvent(juce::MidiMessage::noteOn(1, key, juce::uint8(127)), t);
        seq.addEvent(juce::MidiMessage::noteOff(1, key), t + noteLength * ticksPerSecond);
    }
    seq.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(960);
    midi.addTrack(seq);
    file.deleteFile();
    juce::FileOutputStream out(file);
    midi.writeTo(out);
}

juce::AudioBuffer<float> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buf(int(reader->numChannels), int(reader->lengthInSamples));
    reader->read(&buf, 0, buf.getNumSamples(), 0, true, true);
    return buf;
}

// FluidSynth's render of the passage of writeMidi (reverb and chorus off, which
// this player has neither of).
juce::AudioBuffer<float> fluidSynthPassage(const juce::File& font, const std::vector<int>& programs, int key)
{
    tavreltest::TempDir dir;
    const auto mid = dir / "passage.mid", wav = dir / "fluid.wav";
    writeMidi(mid, programs, key);
    runFluidSynth({ "-ni", "-q", "-R", "0", "-C", "0", "-r", "48000", "-F", wav.getFullPathName(),
                    font.getFullPathName(), mid.getFullPathName() });
    return readWav(wav);
}

double rmsOf(const float* x, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / std::max(1, n));
}
} // namespace

TEST(SoundFontReference, TimGm6mbPresetListEqualsFluidSynths)
{
    if (!timGm.existsAsFile() || !haveFluidSynth())
        GTEST_SKIP() << "timgm6mb-soundfont or fluidsynth not installed";
    tavreltest::TempDir dir;
    const auto expected = fluidSynthPresetList(timGm, dir.file());
    ASSERT_GT(expected.size(), 100u);
    auto inst = SoundFontInstance::loadFromFile(timGm, rate, 256);
    ASSERT_NE(inst, nullptr);
    const auto& presets = inst->getSynth().bank().presets;
    ASSERT_EQ(presets.size(), expected.size());
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ(presets[i].bank, expected[i].bank) << i;
        EXPECT_EQ(presets[i].presetNumber, expected[i].number) << i;
        EXPECT_EQ(inst->getPresetNames()[int(i)], expected[i].name) << i;
    }
}

TEST(SoundFontReference, FluidR3PresetListEqualsFluidSynthsWhenInstalled)
{
    if (!fluidGm.existsAsFile() || !haveFluidSynth())
        GTEST_SKIP() << "fluid-soundfont-gm not installed (optional)";
    tavreltest::TempDir dir;
    const auto expected = fluidSynthPresetList(fluidGm, dir.file());
    auto inst = SoundFontInstance::loadFromFile(fluidGm, rate, 256);
    ASSERT_NE(inst, nullptr);
    const auto& presets = inst->getSynth().bank().presets;
    ASSERT_EQ(presets.size(), expected.size());
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ(presets[i].bank, expected[i].bank) << i;
        EXPECT_EQ(presets[i].presetNumber, expected[i].number) << i;
        EXPECT_EQ(inst->getPresetNames()[int(i)], expected[i].name) << i;
    }
}

class SoundFontReferencePitch : public ::testing::TestWithParam<int>
{
};

// Keys 57, 69 and 81: A3, A4 and A5 (220, 440 and 880 Hz).
TEST_P(SoundFontReferencePitch, EveryMelodicPresetSoundsAtFluidSynthsPitch)
{
    const int key = GetParam();
    const double nominal = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    if (!timGm.existsAsFile() || !haveFluidSynth())
        GTEST_SKIP() << "timgm6mb-soundfont or fluidsynth not installed";
    auto inst = SoundFontInstance::loadFromFile(timGm, rate, 256);
    ASSERT_NE(inst, nullptr);
    std::vector<int> indices, programs;
    for (int i = 0; i < inst->getPresetCount(); ++i)
        if (inst->getSynth().bank().presets[size_t(i)].bank == 0)
        {
            indices.push_back(i);
            programs.push_back(inst->getSynth().bank().presets[size_t(i)].presetNumber);
        }
    ASSERT_GE(indices.size(), 120u);

    const auto theirs = fluidSynthPassage(timGm, programs, key);
    ASSERT_GT(theirs.getNumSamples(), int(slot * rate) * int(indices.size() - 1));
    const auto ours = renderOurs(*inst, indices, key);

    const double lo = nominal * std::pow(2.0, -1.5 / 12), hi = nominal * std::pow(2.0, 1.5 / 12);
    int measured = 0, unpitched = 0;
    for (size_t k = 0; k < indices.size(); ++k)
    {
        const int from = int((double(k) * slot + 0.25) * rate);
        const auto name = inst->getPresetNames()[indices[k]];
        // Sound where FluidSynth sounds (a key outside every zone is silent in both).
        const double ourLevel = rmsOf(ours.getReadPointer(0, int(double(k) * slot * rate)), int(noteLength * rate));
        const double theirLevel = rmsOf(theirs.getReadPointer(0, int(double(k) * slot * rate)), int(noteLength * rate));
        EXPECT_EQ(ourLevel > 1e-4, theirLevel > 1e-5) << "preset " << name << ": " << ourLevel << " vs " << theirLevel;
        double theirStrength = 0, ourStrength = 0;
        const double theirHz = peakHz(theirs.getReadPointer(0, from), lo, hi, theirStrength);
        const double ourHz = peakHz(ours.getReadPointer(0, from), lo, hi, ourStrength);
        // Unpitched sounds (noise, effects) show no clear peak near the key's pitch.
        if (std::getenv("SF2_PITCH_VERBOSE") != nullptr)
            std::printf("%3d %-20s ours %8.2f (%6.1f) theirs %8.2f (%6.1f)\n", programs[k], name.toRawUTF8(), ourHz,
                        ourStrength, theirHz, theirStrength);
        // Unpitched sounds stand less than 10x above the band's median. General
        // MIDI's percussive and effect programs (112 and up) are left out as
        // well: most are unpitched, and FluidSynth applies the file's modulators
        // (pitch sweeps of the toms), which this player deliberately ignores.
        if (theirStrength < 10.0 || ourStrength < 10.0 || programs[k] >= 112)
        {
            ++unpitched;
            continue;
        }
        // A modulation envelope on pitch follows this player's linear envelope
        // shape, not FluidSynth's, so the pitch at one moment differs by design.
        bool pitchEnvelope = false, pitchLfo = false;
        for (const auto& z : inst->getSynth().bank().presets[size_t(indices[k])].zones)
            if (z.keyLow <= key && key <= z.keyHigh)
            {
                pitchEnvelope = pitchEnvelope || z.modEnvToPitch != 0;
                pitchLfo = pitchLfo || z.modLfoToPitch != 0 || z.vibLfoToPitch != 0;
            }
        if (pitchEnvelope)
        {
            ++unpitched;
            continue;
        }
        ++measured;
        const double cents = spectralShiftCents(ours.getReadPointer(0, from), theirs.getReadPointer(0, from), nominal);
        // LFOs on pitch (vibrato) move the pitch within the window; their
        // phases need not agree exactly between the two players.
        EXPECT_NEAR(cents, 0.0, pitchLfo ? 15.0 : 8.0) << "preset " << programs[k] << " " << name << ": strongest partial near the key "
                                     << ourHz << " Hz here, " << theirHz << " Hz in FluidSynth's render";
    }
    EXPECT_GE(measured, 90) << "too few pitched presets measured";
    RecordProperty("pitched_presets_measured", measured);
    RecordProperty("presets_skipped", unpitched);
}

INSTANTIATE_TEST_SUITE_P(Keys, SoundFontReferencePitch, ::testing::Values(57, 69, 81));

// Preset levels against FluidSynth's render of the same notes (middle C, full
// velocity, one second each). Levels are compared relative to the mean of the
// listed presets, so the two players' overall gains cancel; what remains is how
// loud each preset is next to the others, which the zones' initial attenuation
// decides. The lists hold pianos, organs, brass, flutes and synth leads whose
// zones at middle C carry from no attenuation up to 415 centibels (TimGM6mb's
// church organ, FluidR3's fifth sawtooth 385), and whose sound there depends
// neither on the file's modulators nor on a resonant filter, which the two players
// treat differently. SF2_LEVEL_ALL=1 prints every program's difference instead.
struct LevelCase
{
    const char* bankPath;
    std::vector<int> programs;
};

class SoundFontReferenceLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(SoundFontReferenceLevel, PresetLevelsRelativeToEachOtherMatchFluidSynths)
{
    const juce::File font(GetParam().bankPath);
    if (!font.existsAsFile() || !haveFluidSynth())
        GTEST_SKIP() << font.getFileName() << " or fluidsynth not installed";
    auto inst = SoundFontInstance::loadFromFile(font, rate, 256);
    ASSERT_NE(inst, nullptr);
    const bool all = std::getenv("SF2_LEVEL_ALL") != nullptr;
    std::vector<int> indices, programs;
    for (int program = 0; program < 128; ++program)
    {
        if (!all && std::find(GetParam().programs.begin(), GetParam().programs.end(), program) == GetParam().programs.end())
            continue;
        const int index = inst->getSynth().findPresetIndex(0, program);
        ASSERT_GE(index, 0) << program;
        indices.push_back(index);
        programs.push_back(program);
    }
    constexpr int key = 60;
    const auto theirs = fluidSynthPassage(font, programs, key);
    ASSERT_GE(theirs.getNumSamples(), int(slot * rate) * int(programs.size() - 1) + int(noteLength * rate));
    const auto ours = renderOurs(*inst, indices, key);

    // Level of a slot: both channels over the held part of the note after its onset.
    auto levelDb = [](const juce::AudioBuffer<float>& b, size_t k) {
        const int from = int((double(k) * slot + 0.05) * rate), n = int(0.6 * rate);
        const double l = rmsOf(b.getReadPointer(0, from), n), r = rmsOf(b.getReadPointer(1, from), n);
        return 10.0 * std::log10(std::max(1e-20, 0.5 * (l * l + r * r)));
    };
    std::vector<double> ourDb, theirDb;
    double ourMean = 0, theirMean = 0;
    for (size_t k = 0; k < programs.size(); ++k)
    {
        ourDb.push_back(levelDb(ours, k));
        theirDb.push_back(levelDb(theirs, k));
        ourMean += ourDb.back() / double(programs.size());
        theirMean += theirDb.back() / double(programs.size());
    }
    for (size_t k = 0; k < programs.size(); ++k)
    {
        const double difference = (ourDb[k] - ourMean) - (theirDb[k] - theirMean);
        if (all)
            std::printf("%3d %-20s ours %7.2f theirs %7.2f difference %6.2f\n", programs[k],
                        inst->getPresetNames()[indices[k]].toRawUTF8(), ourDb[k] - ourMean, theirDb[k] - theirMean,
                        difference);
        else
            EXPECT_NEAR(difference, 0.0, 2.0) << "program " << programs[k] << " "
                                              << inst->getPresetNames()[indices[k]] << " relative level (dB)";
    }
}

INSTANTIATE_TEST_SUITE_P(Banks, SoundFontReferenceLevel,
                         ::testing::Values(LevelCase { "/usr/share/sounds/sf2/TimGM6mb.sf2", { 0, 16, 18, 19, 56, 73, 80 } },
                                           LevelCase { "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                                       { 0, 2, 16, 19, 20, 56, 73, 86 } }),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             return juce::File(info.param.bankPath).getFileNameWithoutExtension().removeCharacters("_").toStdString();
                         });

TEST(SoundFontReference, TimGm6mbLoopReleaseAndVelocityBehave)
{
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont not installed";
    auto inst = SoundFontInstance::loadFromFile(timGm, rate, 256);
    ASSERT_NE(inst, nullptr);
    const auto& bank = inst->getSynth().bank();

    // A preset whose key-60 zones all loop continuously over a sample shorter
    // than two seconds, with one velocity layer: the sound must hold for four
    // seconds, fall 80 dB over its release time, and scale linearly with velocity.
    int chosen = -1;
    float release = 0;
    for (int p = 0; p < bank.presetCount() && chosen < 0; ++p)
    {
        bool ok = bank.presets[size_t(p)].bank == 0;
        int matches = 0;
        for (const auto& z : bank.presets[size_t(p)].zones)
            if (z.keyLow <= 60 && 60 <= z.keyHigh)
            {
                ++matches;
                ok = ok && z.loopMode == 1 && z.velLow == 0 && z.velHigh == 127 && z.loopStart < z.loopEnd
                     && double(z.end - z.start) / z.sampleRate < 2.0 && z.volEnv.release > 0.3f
                     && z.volEnv.release < 2.0f && z.volEnv.sustain > 0.3f && z.modLfoToVolume == 0;
                release = z.volEnv.release;
            }
        if (ok && matches == 1)
            chosen = p;
    }
    ASSERT_GE(chosen, 0);
    SCOPED_TRACE(inst->getPresetNames()[chosen]);
    inst->programChange(unsigned(chosen));

    const int n = int(6.0 * rate);
    juce::AudioBuffer<float> buf(2, n);
    buf.clear();
    inst->noteOn(60, 1.0f);
    inst->render(buf.getWritePointer(0), buf.getWritePointer(1), int(4.0 * rate));
    inst->noteOff(60);
    inst->render(buf.getWritePointer(0, int(4.0 * rate)), buf.getWritePointer(1, int(4.0 * rate)), n - int(4.0 * rate));

    const int win = int(0.1 * rate);
    const double early = rmsOf(buf.getReadPointer(0, int(1.0 * rate)), win);
    const double late = rmsOf(buf.getReadPointer(0, int(3.8 * rate)), win);
    EXPECT_GT(late, early * 0.25) << "the loop keeps the note sounding";
    const int shortWin = int(0.02 * rate);
    const double atRelease = rmsOf(buf.getReadPointer(0, int((4.0 + release * 0.5) * rate) - shortWin / 2), shortWin);
    EXPECT_NEAR(20 * std::log10(atRelease / late), -40.0, 6.0) << "half the release time is -40 dB";
    if (4.0 + release + 0.1 < 6.0)
    {
        const double after = rmsOf(buf.getReadPointer(0, int((4.0 + release + 0.02) * rate)), win);
        EXPECT_LT(after, late * 1e-3);
    }

    juce::AudioBuffer<float> soft(2, int(rate)), loud(2, int(rate));
    soft.clear();
    loud.clear();
    auto a = SoundFontInstance::loadFromFile(timGm, rate, 256);
    auto b = SoundFontInstance::loadFromFile(timGm, rate, 256);
    a->programChange(unsigned(chosen));
    b->programChange(unsigned(chosen));
    a->noteOn(60, 1.0f);
    b->noteOn(60, 64.0f / 127.0f);
    a->render(loud.getWritePointer(0), loud.getWritePointer(1), int(rate));
    b->render(soft.getWritePointer(0), soft.getWritePointer(1), int(rate));
    const double ratio = rmsOf(soft.getReadPointer(0, int(0.5 * rate)), win) / rmsOf(loud.getReadPointer(0, int(0.5 * rate)), win);
    EXPECT_NEAR(20 * std::log10(ratio), -5.95, 0.2);
}

TEST(SoundFontReference, EveryPresetOfTimGm6mbSoundsFiniteAndBounded)
{
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont not installed";
    auto inst = SoundFontInstance::loadFromFile(timGm, rate, 256);
    ASSERT_NE(inst, nullptr);
    std::vector<float> l(4800), r(4800);
    for (int p = 0; p < inst->getPresetCount(); ++p)
    {
        inst->programChange(unsigned(p));
        for (int k = 24; k < 108; k += 5)
            inst->noteOn(unsigned(k), 1.0f);
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        inst->render(l.data(), r.data(), 4800);
        double energy = 0;
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << p;
            ASSERT_LT(std::abs(l[i]) + std::abs(r[i]), 64.0f) << p;
            energy += double(l[i]) * l[i] + double(r[i]) * r[i];
        }
        EXPECT_GT(energy, 1e-3) << "silent preset " << inst->getPresetNames()[p];
        inst->allSoundOff();
        inst->render(l.data(), r.data(), 960); // let the 10 ms fades end
    }
}
