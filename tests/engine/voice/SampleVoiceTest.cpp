// Sample voices rendered offline from in-memory zones built here (sines and
// noise): pitch, release, stealing, pedal rules, the worker split and the engine.
#include "VoiceHarness.h"

#include "engine/TimbresProcessor.h"
#include "engine/voice/SampleChannelRenderer.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace voicetest;

namespace
{
// Expected pitch for a 441 Hz recording rooted at key 69, so each octave doubles or halves it: key
// 57 gives 220.5 Hz, key 81 gives 882 Hz.
double expectedHz(int key) { return 441.0 * std::pow(2.0, (key - 69) / 12.0); }
} // namespace

// Pitch = 2^((key - root) / 12) x recorded pitch at every engine rate, including
// increments above 1 (through the decimator) and below 1.
TEST(SampleVoice, PitchAcrossKeysAndRates)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int key : { 33, 57, 69, 81, 93 })
        {
            VoiceHarness h(rate);
            h.addZone(0, makeZone(441.0, 44100.0, 69));
            h.noteOn(0, key);
            const auto& v = h.va->voices[0];
            ASSERT_TRUE(v.active);
            // The margin above 1 keeps rounding from counting as a pitch increase. Key 69 at 44.1
            // kHz has increment 1 and must not decimate; key 81 decimates at 48 kHz (2 x 44100 /
            // 48000 = 1.8375) but not at 96 kHz (0.91875).
            EXPECT_EQ(v.decimating != 0, v.increment > 1.000000001) << rate << " " << key;
            const auto x = h.renderLeft((int) (rate * 0.5));
            const double hz = zeroCrossingHz(x, rate, (size_t) (rate * 0.05));
            // The tolerance is relative, 0.1 % of the pitch: about 0.055 Hz for key 33 and 1.76 Hz
            // for key 93.
            EXPECT_NEAR(hz, expectedHz(key), expectedHz(key) * 1e-3) << "rate " << rate << " key " << key;
        }
}

// Played without filtering, the 4 kHz case would land at 64 kHz and fold to 64000 - 44100 = 19900
// Hz at full level, so measuring the level alone is enough to reveal the alias.
TEST(SampleVoice, DecimatorKeepsThePassbandAndRemovesAliases)
{
    // Four octaves up: increment 16 at 44.1 kHz. A 441 Hz sine becomes 7056 Hz and
    // keeps its level; a 4 kHz sine would fold above Nyquist and is removed.
    for (double src : { 441.0, 4000.0 })
    {
        VoiceHarness h(44100.0);
        h.addZone(0, makeZone(src, 44100.0, 69));
        h.noteOn(0, 69 + 48);
        ASSERT_TRUE(h.va->voices[0].decimating);
        const auto x = h.renderLeft(8192);
        double sum = 0;
        // The first 2048 samples, about 46 ms, are left out so that the onset of the note does not
        // weigh on the level.
        for (size_t i = 2048; i < x.size(); ++i)
            sum += x[i] * x[i];
        const double rms = std::sqrt(sum / (double) (x.size() - 2048));
        // RMS of a sine whose peak is 0.6309573, about 0.446. The low source may differ from it by
        // 10 %; the high one must stay below 1 % of it, which is 40 dB down.
        const double full = 0.6309573 / std::sqrt(2.0);
        if (src < 1000)
            EXPECT_NEAR(rms, full, full * 0.1);
        else
            EXPECT_LT(rms, full * 0.01);
    }
}

// Checks the release formula on its own first, then times real voices against the same function,
// so a voice that ignores the key scaling fails even when the formula is right.
TEST(SampleVoice, ReleaseTimeScalesWithKey)
{
    // The factor falls linearly over the 87 keys from 21 to 108, from 1.3636364 to 0.5090909: 0.55
    // s becomes 0.75 s at the bottom and 0.28 s at the top.
    EXPECT_NEAR(VoiceAllocator::releaseTimeForKey(0.55, 21), 0.75, 1e-6);
    EXPECT_NEAR(VoiceAllocator::releaseTimeForKey(0.55, 108), 0.28, 1e-6);
    // Scaling alone would give 12 x 1.3636 = 16.36 s; the result is held to 15 s.
    EXPECT_NEAR(VoiceAllocator::releaseTimeForKey(12.0, 21), 15.0, 1e-9);
    // A release that is too short is raised to 0.05 s before the key factor applies, so the result
    // can still be below 0.05: key 64 is 43 keys up, the factor is about 0.941 and the time about
    // 0.047 s.
    EXPECT_NEAR(VoiceAllocator::releaseTimeForKey(0.01, 64), 0.05 * (1.3636364 - 43 * 0.8545455 / 87), 1e-9);
    // NaN gets a default of its own, 3 ms, and not one of the limits; finite attack times are held
    // between 1 ms and 2 s.
    EXPECT_DOUBLE_EQ(VoiceAllocator::sanitiseAttackTime(std::nan("")), 0.003);
    EXPECT_DOUBLE_EQ(VoiceAllocator::sanitiseAttackTime(0.0), 0.001);
    EXPECT_DOUBLE_EQ(VoiceAllocator::sanitiseAttackTime(5.0), 2.0);

    // Rendered: from the note off to the end of the voice.
    for (int key : { 21, 64, 108 })
    {
        const double rate = 48000.0;
        VoiceHarness h(rate, 64);
        h.va->inputs[0].release = 0.55f;
        h.addZone(0, makeZone(441.0, 44100.0, 69, 4.0));
        h.noteOn(0, key);
        h.renderLeft(4800);
        h.va->releaseNote(1, key);
        int samples = 0;
        // The two-second cap turns a voice that never ends into a failed expectation instead of an
        // endless loop.
        while (h.va->voices[0].active && samples < rate * 2)
        {
            h.render();
            samples += 64;
        }
        // The end is only seen at block borders, so the count can run up to 64 samples (1.33 ms)
        // late; the tolerance allows for that plus 1 ms.
        EXPECT_NEAR(samples / rate, VoiceAllocator::releaseTimeForKey(0.55, key), 64.0 / rate + 1e-3) << key;
    }
}

TEST(SampleVoice, PedalHoldsAndRetriggerReleases)
{
    VoiceHarness h(48000.0, 64);
    h.addZone(0, makeZone(441.0, 44100.0, 69));
    h.va->midiSustain = true;
    h.noteOn(0, 60);
    h.render();
    h.va->releaseNote(1, 60);
    // Under the pedal a note off only marks the voice as sustained. Its release has not begun, so
    // the two flags must differ here.
    EXPECT_TRUE(h.va->voices[0].sustained);
    EXPECT_FALSE(h.va->voices[0].released);
    // Struck again under the pedal: the held voice is released, a new one plays.
    h.noteOn(0, 60);
    EXPECT_TRUE(h.va->voices[0].released);
    EXPECT_TRUE(h.va->voices[1].active);
    EXPECT_FALSE(h.va->voices[1].released);
    h.render();
    h.va->releaseNote(1, 60);
    EXPECT_TRUE(h.va->voices[1].sustained);
    h.va->midiSustain = false;
    // Pedal up takes two steps here: the flag is lowered, then the held voices are let go, which
    // turns sustained into released.
    h.va->releaseSustainedVoices();
    EXPECT_TRUE(h.va->voices[1].released);
    EXPECT_FALSE(h.va->voices[1].sustained);
}

// Both voices share the zone channel and the key and differ only in MIDI channel, so a release
// that matched by key alone would end both.
TEST(SampleVoice, SameKeyOnTwoMidiChannelsReleasesSeparately)
{
    VoiceHarness h(48000.0, 64);
    h.addZone(0, makeZone(441.0, 44100.0, 69));
    h.noteOn(0, 60, 100, 1);
    h.noteOn(0, 60, 100, 2);
    h.render();
    h.va->releaseNote(1, 60);
    EXPECT_TRUE(h.va->voices[0].released);
    EXPECT_FALSE(h.va->voices[1].released);
    h.render();
    EXPECT_FALSE(h.va->voices[1].released); // the per-block pass keeps the key still held
}

TEST(SampleVoice, TranspositionMovesThePlayedKey)
{
    VoiceHarness h(48000.0);
    h.va->inputs[0].transpose = 12;
    h.addZone(0, makeZone(441.0, 44100.0, 69));
    h.noteOn(0, 69);
    // The allocator stores the key after transposition, 69 + 12 = 81, and the sound follows it:
    // one octave above 441 Hz is 882 Hz.
    EXPECT_EQ(h.va->voices[0].playedKey, 81);
    const auto x = h.renderLeft(24000);
    EXPECT_NEAR(zeroCrossingHz(x, 48000.0, 2400), 882.0, 0.9);
}

TEST(SampleVoice, AllNotesOffFadesTheLastOutputInsteadOfClicking)
{
    VoiceHarness h(48000.0, 64);
    h.addZone(0, makeZone(0.0, 48000.0, 60, 2.0, 2, false)); // noise
    h.noteOn(0, 60);
    for (int i = 0; i < 10; ++i)
        h.render();
    // The last sample must be read before the reset and the next render, because the fade is
    // measured from it and the buffer is reused.
    const float last = h.buffers[0].getSample(0, 63);
    h.va->resetAll();
    // The voices are gone at once, so whatever the next blocks contain comes from the fade and not
    // from a voice still playing.
    EXPECT_EQ(h.va->numActiveVoices(), 0);
    const auto& b = h.render();
    EXPECT_NEAR(b.getSample(0, 0), last, 1e-6f);
    EXPECT_NEAR(b.getSample(0, 1), last * 0.9858f, 1e-6f);
    for (int i = 0; i < 20; ++i)
        h.render();
    // Decay alone would not reach zero: after 1280 samples the factor 0.9858 still leaves about
    // 1e-8 of the start value. The exact comparison therefore requires the fade to be ended, not
    // just to become inaudible.
    EXPECT_EQ(h.buffers[0].getMagnitude(0, 64), 0.0f);
}

// Two harnesses get the same zones and notes, one renders alone and one shares the work with a
// worker thread, and their channel buffers are compared sample by sample after each block.
TEST(SampleVoice, WorkerSplitMatchesSingleThreadedRender)
{
    auto setUp = [](VoiceHarness& h) {
        for (int c = 0; c < 4; ++c)
            h.addZone(c, makeZone(c == 3 ? 0.0 : 220.0 * (c + 1), 44100.0, 60, 2.0, 1 + c % 2));
        // Spreads 64 notes evenly, 16 to each of the four channels, over keys 36 to 99 and
        // velocities 40 to 103, so there is enough work to divide.
        for (int i = 0; i < 64; ++i)
            h.noteOn(i % 4, 36 + i, 40 + i);
    };
    VoiceHarness single(48000.0, 256), split(48000.0, 256);
    setUp(single);
    setUp(split);
    TavrelDAWVoiceRenderWorker worker;
    ASSERT_TRUE(worker.start());
    split.dispatch->worker = &worker;
    split.dispatch->parallel = true;
    split.dispatch->logicalCpus = 8; // the core-count seam
    for (int block = 0; block < 20; ++block)
    {
        single.render();
        split.render();
        for (int c = 0; c < 4; ++c)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_NEAR(single.buffers[(size_t) c].getSample(ch, i), split.buffers[(size_t) c].getSample(ch, i), 1e-6f)
                        << "block " << block << " channel " << c;
    }
    // Without this count the comparison would prove nothing: if the split never happened, both
    // harnesses would take the same path and match anyway.
    EXPECT_GT(split.dispatch->parallelChunks.load(), 0u);
    EXPECT_EQ(single.dispatch->parallelChunks.load(), 0u);
    // Fewer than 4 logical CPUs: never split.
    split.dispatch->logicalCpus = 2;
    const auto before = split.dispatch->parallelChunks.load();
    split.render();
    EXPECT_EQ(split.dispatch->parallelChunks.load(), before);
    worker.stop();
}

namespace
{
// The exception is thrown on the worker's own thread, where it has to be caught; if it escaped the
// thread function, the process would end.
struct ThrowingJob : RenderJob
{
    void run() override { throw std::runtime_error("job failed"); }
};
struct CountingJob : RenderJob
{
    // A plain int is enough because the test reads it only after waitUntilIdle has reported that
    // the worker is done.
    int runs = 0;
    void run() override { ++runs; }
};
} // namespace

TEST(SampleVoice, AWorkerJobThatThrowsStillEndsAsDone)
{
    TavrelDAWVoiceRenderWorker worker;
    ASSERT_TRUE(worker.start());
    // The worker is handed a pointer to a job on this stack, so the job has to stay alive until
    // the wait returns.
    ThrowingJob bad;
    ASSERT_TRUE(worker.submit(&bad));
    EXPECT_TRUE(worker.waitUntilIdle(5.0)); // the waiting thread does not spin forever
    EXPECT_EQ(worker.failedJobs(), 1u);
    // A second job shows that the thread survived the exception and still takes work.
    CountingJob good;
    ASSERT_TRUE(worker.submit(&good));
    EXPECT_TRUE(worker.waitUntilIdle(5.0));
    EXPECT_EQ(good.runs, 1);
    worker.stop();
}

// The engine plays sample voices when keys arrive through its block processing.
TEST(SampleVoice, EnginePlaysTheZoneAtThePitchOfTheKey)
{
    for (double rate : { 44100.0, 48000.0 })
        for (int blockSize : { 64, 480, 333 })
        {
            auto engine = std::make_unique<TimbresProcessor>();
            enginetest::installSineZone(*engine, 0);
            tavrel::engine::setParameterValue(engine->globalParameters().rvbon, 0.0f);
            engine->prepareToPlay(rate, blockSize);
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            // The offset of 10 puts the note inside the first block, and it fits even the smallest
            // block size of 64.
            midi.addEvent(juce::MidiMessage::noteOn(1, 81, (juce::uint8) 100), 10);
            std::vector<float> left;
            for (int b = 0; b * blockSize < (int) (rate * 0.4); ++b)
            {
                engine->processBlock(buffer, midi);
                // The same MIDI buffer is passed to each block; left uncleared, it would strike
                // the key again every time.
                midi.clear();
                left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
                ASSERT_GT(engine->getVoiceAllocator().numActiveVoices(), 0);
            }
            EXPECT_NEAR(zeroCrossingHz(left, rate, (size_t) (rate * 0.05)), 882.0, 0.9) << rate << " " << blockSize;
            EXPECT_GT(engine->getChannelLevel(0), 0.1f);
            // Key off: the voice releases and ends.
            midi.addEvent(juce::MidiMessage::noteOff(1, 81), 0);
            for (int b = 0; b * blockSize < (int) (rate * 1.5); ++b)
            {
                engine->processBlock(buffer, midi);
                midi.clear();
            }
            EXPECT_EQ(engine->getVoiceAllocator().numActiveVoices(), 0);
            engine->releaseResources();
        }
}

// A channel's key range and MIDI channel filter decide which channels start voices.
TEST(SampleVoice, EngineRoutesByKeyRangeAndMidiChannel)
{
    auto engine = std::make_unique<TimbresProcessor>();
    enginetest::installSineZone(*engine, 0);
    enginetest::installSineZone(*engine, 1);
    engine->getChannelRouting().setKeyRange(0, 0, 59);
    engine->getChannelRouting().setKeyRange(1, 60, 127);
    // Key 70 lies in channel 1's range, so only this filter keeps the second note out; if it
    // failed, channel 1 would count two voices.
    engine->getChannelRouting().setMidiChannel(1, 2);
    engine->prepareToPlay(48000.0, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 50, (juce::uint8) 100), 0);  // channel 0
    midi.addEvent(juce::MidiMessage::noteOn(1, 70, (juce::uint8) 100), 1);  // nobody (MIDI ch 1)
    midi.addEvent(juce::MidiMessage::noteOn(2, 70, (juce::uint8) 100), 2);  // channel 1
    engine->processBlock(buffer, midi);
    int perChannel[2] = { 0, 0 };
    for (auto& v : engine->getVoiceAllocator().voices)
        if (v.active && v.channel >= 0 && v.channel < 2)
            ++perChannel[v.channel];
    EXPECT_EQ(perChannel[0], 1);
    EXPECT_EQ(perChannel[1], 1);
    engine->releaseResources();
}

// A channel reset cuts its voices at once; their last output fades (x 0.9858 per
// sample) in the channel instead of clicking, and other channels play on.
TEST(SampleVoice, ChannelResetFadesInsteadOfClicking)
{
    auto engine = std::make_unique<TimbresProcessor>();
    enginetest::installSineZone(*engine, 0);
    enginetest::installSineZone(*engine, 1, 441.0, 44100.0, 81);
    engine->getChannelRouting().setKeyRange(0, 0, 63);
    engine->getChannelRouting().setKeyRange(1, 64, 127);
    tavrel::engine::setParameterValue(engine->globalParameters().rvbon, 0.0f);
    engine->prepareToPlay(48000.0, 100);
    auto* renderer = dynamic_cast<SampleChannelRenderer*>(engine->getChannelRenderer());
    ASSERT_NE(renderer, nullptr);
    juce::AudioBuffer<float> buffer(2, 100);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 70, (juce::uint8) 110), 0);
    for (int b = 0; b < 10; ++b)
    {
        engine->processBlock(buffer, midi);
        midi.clear();
    }
    // Pre-gain channel output: the reset takes the last added sample as residual.
    const float last = renderer->channelBuffer(0).getSample(0, 99);
    // Guards against an empty test: with a last sample near zero, the fade checks below would pass
    // on silence too.
    ASSERT_GT(std::abs(last), 1e-3f);
    // This only places a request; its effect is looked for after the next processBlock, whose
    // first sample must continue from the value read above.
    engine->getMidiPrePass().requestChannelReset(0);
    engine->processBlock(buffer, midi);
    int onChannel[2] = { 0, 0 };
    for (auto& v : engine->getVoiceAllocator().voices)
        if (v.active && v.channel >= 0 && v.channel < 2)
            ++onChannel[v.channel];
    EXPECT_EQ(onChannel[0], 0);
    EXPECT_EQ(onChannel[1], 1);
    const auto& ch = renderer->channelBuffer(0);
    EXPECT_NEAR(ch.getSample(0, 0), last, 1e-6f);
    // After 50 samples about 49 % of the start value is left. The tolerance is wider than for the
    // first sample because rounding adds up over the repeated multiplications.
    EXPECT_NEAR(ch.getSample(0, 50), last * std::pow(0.9858f, 50.0f), 1e-5f);
    engine->releaseResources();
}
