// The SoundFont synthesizer's output, bit for bit, over a dense performance:
// a chord, keys at 20 a second with the sustain pedal going down and up,
// pitch bends, a burst of 1,500 messages in one block (note-ons, note-offs,
// bends, and controllers the bank does not take) that fills the pool and
// steals voices, the tails, and every key released at the end. Note-ons,
// releases, stealing and bends must stay cheap in such a block without one
// sample changing. Nothing independent gives these exact bits, so the
// expected fingerprints were taken once from the synthesizer as it was
// before that work (same performance, same seed).
#include "Sf2Builder.h"
#include "engine/sf2/SoundFontInstance.h"
#include "engine/sf2/SoundFontSynth.h"
#include "support/OutputFingerprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace tavrelsf2;
using namespace sf2test;

namespace
{
constexpr int frames = 128;

// One sample used by several zones that overlap in keys and velocities, with
// the filter, both envelopes and both LFOs moving, every loop mode and an
// exclusive class: the generators the General MIDI pianos leave at rest.
Bank modulatedBank()
{
    Bank b;
    const uint32_t rate = 44100, loopStart = 1000, loopEnd = 3000, end = 5000;
    b.data.resize(end + 46);
    for (uint32_t i = 0; i < end; ++i)
    {
        const double t = 2.0 * M_PI * (double) i / 100.0; // 441 Hz, whole periods in the loop
        b.data[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(t) + 4000.0 * std::sin(3.0 * t)));
    }
    b.samples.push_back({ "tone", 0, end, loopStart, loopEnd, rate, 69, 0, 1 });
    Zone low { { range(43, 0, 60), amount(8, 4000), amount(9, 60), amount(11, 3000), amount(26, -3000),
                 amount(28, 200), amount(29, 400), amount(30, -2000), amount(17, -300), amount(38, -1200),
                 amount(54, 1), amount(53, 0) } };
    Zone high { { range(43, 50, 127), range(44, 0, 90), amount(6, 40), amount(23, -4000), amount(24, 300),
                  amount(13, 60), amount(22, -200), amount(51, -12), amount(52, 17), amount(36, 1000),
                  amount(37, 300), amount(40, 30), amount(39, -20), amount(35, -2000), amount(34, -4000),
                  amount(38, -600), amount(54, 3), amount(53, 0) } };
    Zone struck { { range(43, 30, 100), range(44, 80, 127), amount(57, 3), amount(5, 30), amount(10, 1000),
                    amount(8, 6000), amount(9, 200), amount(21, -5000), amount(22, 200), amount(7, -50),
                    amount(25, -8000), amount(48, 60), amount(17, 250), amount(58, 60), amount(56, 80),
                    amount(54, 0), amount(53, 0) } };
    b.instruments.push_back({ "Mixed", { low, high, struck } });
    b.presets.push_back({ "Mixed", 0, 0, { Zone { { amount(48, 30), amount(52, -5), amount(41, 0) } } } });
    return b;
}

enum class Source
{
    timGm,
    fluidGm,
    built
};

struct SoundFontSetup
{
    const char* name;
    Source source;
    int rate;
    std::uint64_t expectedHash;
};

void PrintTo(const SoundFontSetup& s, std::ostream* os) { *os << s.name; }

struct Event
{
    int pos;
    enum Kind
    {
        on,
        off,
        offStacked,
        bend,
        controller,
        pedal,
        allOff
    } kind;
    int key, value;
};

// The bank's part of one block, as the engine's channel gives it: the block
// is rendered up to each event that changes what plays (in a block of many
// events in stretches of at least 16 samples), a release asks first whether
// the key sounds, and a bend to the wheel's own place moves nothing.
void playBlock(SoundFontInstance& inst, const std::vector<Event>& events, float* left, float* right)
{
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    const int minStretch = events.size() > 64 ? 16 : 1;
    int done = 0;
    auto renderTo = [&](int pos) {
        if (pos > done && (pos - done >= minStretch || pos >= frames))
        {
            inst.render(left + done, right + done, pos - done);
            done = pos;
        }
    };
    for (const auto& e : events)
        switch (e.kind)
        {
            case Event::on:
                renderTo(e.pos);
                inst.noteOn((unsigned) e.key, (float) e.value / 127.0f);
                break;
            case Event::off:
            case Event::offStacked:
                if (inst.holdsKey((unsigned) e.key))
                    renderTo(e.pos);
                if (e.kind == Event::off)
                    inst.releaseKey((unsigned) e.key);
                else
                    inst.noteOff((unsigned) e.key);
                break;
            case Event::bend:
                if (e.value != inst.getSynth().channelGetPitchWheel(0))
                {
                    renderTo(e.pos);
                    inst.pitchBend(e.value);
                }
                break;
            case Event::controller: break; // the modulation wheel: the bank takes no controllers
            case Event::pedal:
                renderTo(e.pos);
                inst.setSustain(e.value != 0);
                break;
            case Event::allOff:
                renderTo(e.pos);
                inst.allNotesOff();
                inst.setSustain(false);
                break;
        }
    renderTo(frames);
}

// About four seconds at 48 kHz (two at 96 kHz) in blocks of 128.
std::vector<std::vector<Event>> performance()
{
    const int blocks = 1500;
    std::vector<std::vector<Event>> out((size_t) blocks);
    std::mt19937 random(2209);
    std::uniform_int_distribution<int> key(36, 96), velocity(30, 127), offset(0, frames - 1);
    std::vector<std::pair<int, int>> releases; // block, key
    auto add = [&](int b, Event e) { out[(size_t) b].push_back(e); };
    for (int k : { 48, 52, 55, 60 })
        add(2, { 5 + k % 7, Event::on, k, 100 });
    for (int k : { 48, 52, 55, 60 })
        add(160, { 40, Event::off, k, 0 });
    for (int b = 20; b < 1300; b += 19) // 20 notes a second at 48 kHz
    {
        const int k = key(random);
        add(b, { offset(random), Event::on, k, velocity(random) });
        releases.emplace_back(b + 50 + (int) (random() % 140), k);
        if (b % 3 == 0)
            add(b, { offset(random), Event::bend, 0, 8192 + 37 * (key(random) - 64) });
        if (b % 5 == 0)
            add(b, { offset(random), Event::controller, 1, key(random) });
    }
    for (const auto& [b, k] : releases)
        add(std::min(b, blocks - 1), { offset(random), b % 4 == 0 ? Event::offStacked : Event::off, k, 0 });
    for (int b : { 60, 400, 700, 1000 })
        add(b, { offset(random), Event::pedal, 0, 1 });
    for (int b : { 250, 560, 900, 1200 })
        add(b, { offset(random), Event::pedal, 0, 0 });
    // The bursts: 1,500 messages with the pedal up, 500 with it down.
    for (const auto& [b, size] : { std::pair<int, int>(300, 1500), std::pair<int, int>(800, 500) })
    {
        // Out of order, the block's messages are sorted by place below.
        for (int i = 0; i < size; ++i)
        {
            const int k = key(random), pos = i * frames / size;
            switch (i % 4)
            {
                case 0: add(b, { pos, Event::on, k, velocity(random) }); break;
                case 1: add(b, { pos, i % 12 == 5 ? Event::offStacked : Event::off, k, 0 }); break;
                case 2: add(b, { pos, Event::controller, 1, k }); break;
                default: add(b, { pos, Event::bend, 0, 8192 + 40 * (k - 64) }); break;
            }
        }
    }
    add(1350, { 64, Event::allOff, 0, 0 });
    for (auto& block : out)
        std::stable_sort(block.begin(), block.end(), [](const Event& a, const Event& b) { return a.pos < b.pos; });
    return out;
}

std::unique_ptr<SoundFontInstance> load(const SoundFontSetup& s)
{
    if (s.source == Source::built)
    {
        const auto bytes = modulatedBank().build();
        auto synth = SoundFontSynth::loadMemory(bytes.data(), bytes.size());
        if (synth == nullptr)
            return nullptr;
        return SoundFontInstance::loadFromBank(synth->sharedBank(), juce::File("/tmp/built.sf2"), s.rate, 256);
    }
    const juce::File file(s.source == Source::timGm ? "/usr/share/sounds/sf2/TimGM6mb.sf2"
                                                     : "/usr/share/sounds/sf2/FluidR3_GM.sf2");
    if (!file.existsAsFile())
        return nullptr;
    return SoundFontInstance::loadFromFile(file, s.rate, 256);
}

class SoundFontSameOutput : public testing::TestWithParam<SoundFontSetup>
{
};

TEST_P(SoundFontSameOutput, ADensePerformanceGivesTheSameBits)
{
    const SoundFontSetup& s = GetParam();
    auto inst = load(s);
    if (inst == nullptr && s.source != Source::built)
        GTEST_SKIP() << "bank not installed";
    ASSERT_NE(inst, nullptr);
    inst->programChange(0);
    std::vector<float> left(frames), right(frames);
    tavreltest::OutputFingerprint f;
    int mostVoices = 0;
    for (const auto& block : performance())
    {
        playBlock(*inst, block, left.data(), right.data());
        f.add(left.data(), frames);
        f.add(right.data(), frames);
        mostVoices = std::max(mostVoices, inst->getSynth().activeVoiceCount());
    }
    EXPECT_GT(f.rms(), 0.005) << s.name; // sound, not a hash of silence
    EXPECT_EQ(mostVoices, 256) << s.name; // the burst fills the pool
    EXPECT_EQ(f.hash, s.expectedHash) << s.name << ": " << f.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Setups, SoundFontSameOutput,
    testing::Values(SoundFontSetup { "timGmPiano", Source::timGm, 48000, 0x47a812fc75f3c7a6ull },
                    SoundFontSetup { "timGmPiano96k", Source::timGm, 96000, 0x83f8d7241beac747ull },
                    SoundFontSetup { "fluidPiano", Source::fluidGm, 48000, 0x0669b2d1db2ca48bull },
                    SoundFontSetup { "modulated", Source::built, 48000, 0x614f0c4cda7dcb21ull },
                    SoundFontSetup { "modulated96k", Source::built, 96000, 0x8c2ed65f1db55235ull }),
    [](const testing::TestParamInfo<SoundFontSetup>& info) { return std::string(info.param.name); });

// The synthesizer alone, without a channel (note-ons and note-offs by preset
// index, where the channel's pitch, pan and volume do not come in), in mono
// and interleaved output, with a pool that grows and a fixed pool that
// steals, and an output rate that changes while voices sound.
struct DirectSetup
{
    const char* name;
    SoundFontSynth::OutputMode mode;
    int pool; // 0: grows on demand
    std::uint64_t expectedHash;
};

void PrintTo(const DirectSetup& s, std::ostream* os) { *os << s.name; }

class SoundFontSameOutputDirect : public testing::TestWithParam<DirectSetup>
{
};

TEST_P(SoundFontSameOutputDirect, NotesByPresetGiveTheSameBits)
{
    const DirectSetup& s = GetParam();
    const auto bytes = modulatedBank().build();
    auto synth = SoundFontSynth::loadMemory(bytes.data(), bytes.size());
    ASSERT_NE(synth, nullptr);
    synth->setOutput(s.mode, 44100, -3.0f);
    if (s.pool > 0)
    {
        ASSERT_TRUE(synth->setMaxVoices(s.pool));
    }
    const int channels = s.mode == SoundFontSynth::mono ? 1 : 2;
    std::vector<float> out((size_t) (frames * channels));
    std::mt19937 random(77);
    std::uniform_int_distribution<int> key(20, 110), velocity(1, 127);
    std::vector<int> held;
    tavreltest::OutputFingerprint f;
    for (int b = 0; b < 700; ++b)
    {
        if (b == 50)
            for (int i = 0; i < 120; ++i)
            {
                const int k = key(random);
                synth->noteOn(0, k, (float) velocity(random) / 127.0f);
                held.push_back(k);
                if (i % 3 == 0)
                    synth->noteOff(0, key(random));
            }
        if (b % 9 == 0)
        {
            const int k = key(random);
            synth->noteOn(0, k, (float) velocity(random) / 127.0f);
            held.push_back(k);
        }
        if (b % 13 == 0 && !held.empty())
        {
            synth->noteOff(0, held.front());
            held.erase(held.begin());
        }
        if (b == 350)
            synth->setOutput(s.mode, 48000, -3.0f); // the rate moves under sounding voices
        if (b == 500)
            synth->noteOffAll();
        synth->renderFloat(out.data(), b % 7 == 0 ? 77 : frames, false);
        f.add(out.data(), (std::uint64_t) (b % 7 == 0 ? 77 : frames) * (std::uint64_t) channels);
    }
    EXPECT_GT(f.rms(), 0.005) << s.name;
    EXPECT_EQ(f.hash, s.expectedHash) << s.name << ": " << f.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Setups, SoundFontSameOutputDirect,
    testing::Values(DirectSetup { "monoGrowing", SoundFontSynth::mono, 0, 0xb5f00ae6bcae1946ull },
                    DirectSetup { "interleavedFixed", SoundFontSynth::stereoInterleaved, 48, 0x708aa740adcfbdfbull },
                    DirectSetup { "unweavedFixed", SoundFontSynth::stereoUnweaved, 200, 0xa407432ed4a7d1bbull }),
    [](const testing::TestParamInfo<DirectSetup>& info) { return std::string(info.param.name); });
} // namespace
