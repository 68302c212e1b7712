// Library timbres through the load worker into a channel of the engine, then played
// through the render core: pitch and velocity layer by zero crossings, the failure
// text of an unreadable set, supersession, the retired set's lifetime and the order
// defaults -> timbre profile.
#include "engine/TimbresProcessor.h"
#include "engine/session/NordFxText.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "support/EngineHostStub.h"
#include "support/MessagePump.h"
#include "support/SignalMeasures.h"

#include "SampleFiles.h"
#include "support/AllocationProbe.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace juce
{
// The framework's own queue pump on Linux (modal loops are off in this build).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) { return tavreltest::pumpUntil(done, timeoutMs); }

struct CaptureLog : juce::Logger
{
    juce::StringArray lines;
    std::mutex lock;
    juce::Logger* previous = juce::Logger::getCurrentLogger();
    CaptureLog() { juce::Logger::setCurrentLogger(this); }
    ~CaptureLog() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& m) override
    {
        std::lock_guard<std::mutex> l(lock);
        lines.add(m);
    }
    bool contains(const juce::String& text)
    {
        std::lock_guard<std::mutex> l(lock);
        for (auto& line : lines)
            if (line.contains(text))
                return true;
        return false;
    }
};

struct Fixture : ::testing::Test
{
    juce::TemporaryFile tmp;
    juce::File dir = tmp.getFile();
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    const double rate = 48000.0;

    void SetUp() override { dir.createDirectory(); }
    void TearDown() override
    {
        engine.reset();
        dir.deleteRecursively();
    }

    juce::File write(const juce::String& name, double hz, float amplitude, double seconds = 2.0)
    {
        auto f = dir.getChildFile(name);
        EXPECT_TRUE(tavreltest::writeSampleFile(f, tavreltest::sineBuffer(1, (int) (seconds * rate), rate, hz, amplitude), rate));
        return f;
    }

    TimbreEntry entry(const juce::String& name, std::initializer_list<juce::File> files, const juce::String& category = {})
    {
        TimbreEntry e;
        e.name = name;
        for (auto& f : files)
            e.files.add(f.getFullPathName());
        e.category = category;
        e.path = dir.getFullPathName();
        return e;
    }

    bool load(int channel, const TimbreEntry& e, bool applyDefaults = true)
    {
        engine->getTimbreLoader().startTimbreLoadWorker(channel, e, applyDefaults);
        return pumpUntil([&] { return engine->getTimbreLoader().pendingLoads() == 0; });
    }

    // Renders `seconds` with the MIDI given for the first block; returns the left channel.
    // Paced renders take a block no sooner than a device would ask for it, so the disk
    // streamer and the render helpers get the time they have on stage; as fast as
    // possible, a loaded machine would starve them and the test would hear the gap.
    std::vector<float> render(double seconds, juce::MidiBuffer first = {}, bool paced = false)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> block(2, 256);
        const int blocks = (int) (seconds * rate / 256);
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            if (paced)
                std::this_thread::sleep_until(start + std::chrono::microseconds((std::int64_t) (b * 256 * 1.0e6 / rate)));
            block.clear();
            juce::MidiBuffer midi;
            if (b == 0)
                midi = first;
            engine->processBlock(block, midi);
            out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + 256);
        }
        return out;
    }

    static double frequency(const std::vector<float>& x, size_t from, size_t to, double rate)
    {
        int crossings = 0;
        size_t firstCross = 0, lastCross = 0;
        for (size_t i = from + 1; i < to; ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                if (crossings == 0)
                    firstCross = i;
                lastCross = i;
                ++crossings;
            }
        return crossings < 2 ? 0.0 : (crossings - 1) * rate / (double) (lastCross - firstCross);
    }

    // A 110 Hz pad on channel 0 rendered for 0.6 s with the effects chain off,
    // then again with `fx` kept as the channel's effects setting and the
    // channel's amp EQ at +12 dB bass. Returns the two renders (left side).
    std::pair<std::vector<float>, std::vector<float>> padWithoutAndWithChain(const NordLayerFxState& fx)
    {
        const auto pad = write("Pad-A3-V127-1.wav", 110.0, 0.25f, 2.0);
        engine->prepareToPlay(rate, 256);
        juce::MidiBuffer on, off;
        on.addEvent(juce::MidiMessage::noteOn(1, 57, (juce::uint8) 100), 0);
        off.addEvent(juce::MidiMessage::noteOff(1, 57), 0);

        EXPECT_TRUE(load(0, entry("Pad", { pad })));
        EXPECT_FALSE(engine->getChannelStripBank().effectsChain(0).hasFxState());
        auto dry = render(0.6, on);
        render(1.0, off);

        ChannelMixState kept;
        kept.flag = true;
        kept.fx = fx;
        kept.name = "Pad";
        kept.path = dir.getFullPathName();
        engine->getTimbreLoader().keepChannelMixState(0, kept);
        EXPECT_TRUE(load(0, entry("Pad", { pad })));
        EXPECT_TRUE(engine->getChannelStripBank().effectsChain(0).hasFxState());
        const auto& p = engine->channelParameters(0);
        tavrel::engine::setParameterValue(p.nAmpEqOn, 1.0f);
        tavrel::engine::setParameterValue(p.nAmpBass, 12.0f);
        auto wet = render(0.6, on);
        for (size_t i = (size_t) (0.3 * rate); i < wet.size(); ++i)
            EXPECT_TRUE(std::isfinite(wet[i]));
        return { std::move(dry), std::move(wet) };
    }
};
} // namespace

TEST_F(Fixture, LayersPlayAtTheirPitchAndVelocity)
{
    // Root A3 = key 69 (440 Hz); the soft layer is a 440 Hz sine, the loud one 660 Hz.
    const auto soft = write("Sine-A3-V64-1.wav", 440.0, 0.5f);
    const auto loud = write("Sine-A3-V127-1.flac", 660.0, 0.5f);
    ASSERT_TRUE(load(0, entry("Sine", { soft, loud })));
    auto* ch = engine->getChannel(0);
    ASSERT_EQ(ch->zones.size(), 2u);
    EXPECT_EQ(engine->getChannelSoundName(0), "Sine");
    EXPECT_FALSE(engine->getTimbreLoader().hasLoadFailed(0));

    engine->prepareToPlay(rate, 256);
    struct Case { int key, velocity; double hz; };
    for (auto c : { Case { 69, 40, 440.0 }, Case { 69, 120, 660.0 }, Case { 81, 40, 880.0 }, Case { 57, 120, 330.0 } })
    {
        juce::MidiBuffer on;
        on.addEvent(juce::MidiMessage::noteOn(1, c.key, (juce::uint8) c.velocity), 0);
        const auto x = render(0.5, on, true);
        const double hz = frequency(x, (size_t) (0.1 * rate), x.size(), rate);
        EXPECT_NEAR(hz, c.hz, c.hz * 0.01) << "key " << c.key << " velocity " << c.velocity;
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::noteOff(1, c.key), 0);
        render(1.5, off);
    }
    engine->releaseResources();
}

TEST_F(Fixture, UnreadableSetShowsTheFailureAndKeepsTheSound)
{
    CaptureLog log;
    const auto good = write("Keys-C3-V127-1.wav", 261.6, 0.5f, 0.5);
    ASSERT_TRUE(load(2, entry("Keys", { good })));
    const auto text = dir.getChildFile("Broken-C3-V127-1.wav");
    text.replaceWithText("not audio");
    const auto empty = dir.getChildFile("Empty-C4-V127-1.aif");
    empty.replaceWithText("");
    ASSERT_TRUE(load(2, entry("Broken", { text, empty, dir.getChildFile("missing.wav") })));
    EXPECT_TRUE(engine->getTimbreLoader().hasLoadFailed(2));
    EXPECT_EQ(engine->getTimbreLoader().getStatusText(2), juce::String::fromUTF8("Falha ao carregar \xe2\x80\x94 Broken"));
    EXPECT_EQ(engine->getChannel(2)->zones.size(), 1u); // the previous sound stays
    EXPECT_EQ(engine->getChannelSoundName(2), "Keys");
    // The build itself did not fail: it found nothing readable, and says so
    // with its count; the channel then names the set it could not load.
    EXPECT_TRUE(pumpUntil([&] { return log.contains("BIBLIOTECA: nenhuma amostra legivel em Broken"); }));
    // The worker writes its log line after handing the result over, so it may
    // still be on its way when the load has been seen to end.
    EXPECT_TRUE(pumpUntil([&] { return log.contains("BIBLIOTECA: timbre Broken pronto em "); }));
    EXPECT_TRUE(pumpUntil([&] { return log.contains("BIBLIOTECA: timbre Keys pronto em "); }));
    EXPECT_TRUE(log.contains(" s (0 zonas)"));
    EXPECT_FALSE(log.contains("falha segura"));

    ASSERT_TRUE(load(3, entry("Nothing", {})));
    EXPECT_TRUE(engine->getTimbreLoader().hasLoadFailed(3));
    EXPECT_TRUE(engine->getChannel(3)->zones.empty());
}

TEST_F(Fixture, SecondPickSupersedesTheFirst)
{
    std::vector<juce::File> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(write("Big-" + juce::MidiMessage::getMidiNoteName(40 + i, true, true, 3) + "-V127-1.wav", 200.0, 0.3f, 1.0));
    const auto small = write("Small-C3-V127-1.wav", 261.6, 0.5f, 0.5);
    TimbreEntry first = entry("Big", {});
    for (auto& f : many)
        first.files.add(f.getFullPathName());
    engine->getTimbreLoader().startTimbreLoadWorker(5, first, true);
    engine->getTimbreLoader().startTimbreLoadWorker(5, entry("Small", { small }), true);
    ASSERT_TRUE(pumpUntil([&] { return engine->getTimbreLoader().pendingLoads() == 0; }));
    EXPECT_EQ(engine->getChannelSoundName(5), "Small");
    EXPECT_EQ(engine->getChannel(5)->zones.size(), 1u);
    EXPECT_EQ(engine->getTimbreLoader().currentRequestId(5), 2);
}

TEST_F(Fixture, RetiredSetLivesUntilItsLastVoiceEnds)
{
    const auto a = write("A-A3-V127-1.wav", 440.0, 0.5f, 3.0);
    const auto b = write("B-A3-V127-1.wav", 660.0, 0.5f, 3.0);
    ASSERT_TRUE(load(0, entry("A", { a })));
    engine->prepareToPlay(rate, 256);
    juce::MidiBuffer on;
    on.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
    render(0.2, on);
    const auto* oldZone = engine->getChannel(0)->zones.front().get();

    engine->getTimbreLoader().drainDelayMs = 20;
    ASSERT_TRUE(load(0, entry("B", { b })));
    EXPECT_EQ(engine->getTimbreLoader().retiredSetCount(), 1);
    // The held key sounds again with the new set.
    const auto x = render(0.4);
    EXPECT_NEAR(frequency(x, (size_t) (0.2 * rate), x.size(), rate), 660.0, 6.6);
    bool oldVoiceActive = false;
    for (auto& v : engine->getVoiceAllocator().voices)
        oldVoiceActive = oldVoiceActive || (v.active != 0 && v.zone == oldZone);
    if (oldVoiceActive)
    {
        engine->getTimbreLoader().drainRetiredZoneSets();
        EXPECT_EQ(engine->getTimbreLoader().retiredSetCount(), 1);
    }
    render(2.0); // the old voice's release ends
    ASSERT_TRUE(pumpUntil([&] { return engine->getTimbreLoader().retiredSetCount() == 0; }, 5000));
    engine->releaseResources();
}

TEST_F(Fixture, DefaultsThenTimbreProfile)
{
    const auto f = write("Warm Pad 60 127.wav", 261.6, 0.5f, 0.5);
    auto& p = engine->channelParameters(1);
    *p.attack = 1.0f;
    *p.rvb = 0.9f;
    ASSERT_TRUE(load(1, entry("Warm Pad", { f }, "PADS")));
    EXPECT_NEAR(p.attack->get(), 0.003f, 1e-4);
    EXPECT_NEAR(p.lcut->get(), 0.32f, 1e-3);
    EXPECT_NEAR(p.rvb->get(), 0.0f, 1e-4);
    EXPECT_NEAR(engine->getChannel(1)->sourceGain.load(), 1.6788040f, 1e-6);

    dir.getChildFile("tavreldaw-timbre.json").replaceWithText(
        R"({"tone":{"attackSeconds":0.2,"reverbSend":0.4,"lowCut":0.1},"nord_program":{"filterType":"HP"}})");
    ASSERT_TRUE(load(1, entry("Warm Pad", { f }, "PADS")));
    EXPECT_NEAR(p.attack->get(), 0.2f, 1e-3);
    EXPECT_NEAR(p.rvb->get(), 0.4f, 1e-3);
    EXPECT_NEAR(p.lcut->get(), 0.1f, 1e-3);
    EXPECT_TRUE(p.nFilterOn->get());
    EXPECT_EQ(p.nFilterType->getIndex(), 5);

    // A restore-style load (no defaults) keeps the user's settings when the profile has no revision.
    dir.getChildFile("tavreldaw-timbre.json").deleteFile();
    *p.attack = 0.7f;
    ASSERT_TRUE(load(1, entry("Warm Pad", { f }, "PADS"), false));
    EXPECT_NEAR(p.attack->get(), 0.7f, 1e-3);
}

TEST_F(Fixture, StoredToneProfileComesBackWithItsSound)
{
    const auto x = write("X-C3-V127-1.wav", 261.6, 0.5f, 0.5);
    const auto yDir = dir.getChildFile("y");
    yDir.createDirectory();
    auto y = yDir.getChildFile("Y-C3-V127-1.wav");
    ASSERT_TRUE(tavreltest::writeSampleFile(y, tavreltest::sineBuffer(1, 24000, rate, 300.0, 0.5f), rate));
    auto& p = engine->channelParameters(4);
    ASSERT_TRUE(load(4, entry("X", { x })));
    *p.attack = 1.2f;
    *p.eqMid = -4.0f;
    ASSERT_TRUE(load(4, entry("Y", { y })));
    EXPECT_NEAR(p.attack->get(), 0.003f, 1e-4);
    ASSERT_TRUE(load(4, entry("X", { x })));
    EXPECT_NEAR(p.attack->get(), 1.2f, 1e-3);
    EXPECT_NEAR(p.eqMid->get(), -4.0f, 1e-3);

    // A newer timbre profile wins over the user's older settings.
    dir.getChildFile("tavreldaw-timbre.json").replaceWithText(R"({"tone":{"profileRevision":4,"attackSeconds":0.05}})");
    ASSERT_TRUE(load(4, entry("Y", { y })));
    ASSERT_TRUE(load(4, entry("X", { x })));
    EXPECT_NEAR(p.attack->get(), 0.05f, 1e-3);
}

TEST_F(Fixture, DestroyingTheEngineDuringALoadEndsCleanly)
{
    TimbreEntry e = entry("Many", {});
    for (int i = 0; i < 30; ++i)
        e.files.add(write("Many-" + juce::MidiMessage::getMidiNoteName(40 + i, true, true, 3) + "-V127-1.wav", 220.0, 0.3f, 1.0)
                        .getFullPathName());
    engine->getTimbreLoader().startTimbreLoadWorker(6, e, true);
    juce::Thread::sleep(5);
    engine.reset(); // returns once the job has stopped; its delivery is dropped
    pumpUntil([] { return false; }, 100);
    SUCCEED();
}

TEST_F(Fixture, HugeHeaderAndFloatGarbageNeverCrash)
{
    // A WAV whose data chunk claims far more than the file holds, and a float file of NaNs.
    const auto huge = dir.getChildFile("Huge-C3-V127-1.wav");
    {
        juce::MemoryOutputStream out;
        out.write("RIFF", 4);
        out.writeInt(-1);
        out.write("WAVEfmt ", 8);
        out.writeInt(16);
        out.writeShort(1);
        out.writeShort(2);
        out.writeInt(48000);
        out.writeInt(48000 * 4);
        out.writeShort(4);
        out.writeShort(16);
        out.write("data", 4);
        out.writeInt(0x7ffffff0);
        for (int i = 0; i < 48000; ++i)
            out.writeShort((short) (i % 200 - 100));
        huge.replaceWithData(out.getData(), out.getDataSize());
    }
    const auto nan = dir.getChildFile("Nan-D3-V127-1.wav");
    tavreltest::writeFloatWav(nan, std::vector<float>(48000, std::numeric_limits<float>::quiet_NaN()), 48000);
    ASSERT_TRUE(load(7, entry("Odd", { huge, nan })));
    auto* ch = engine->getChannel(7);
    for (auto& z : ch->zones)
    {
        EXPECT_LE(z->length, (int) (120 * z->sampleRate));
        for (int c = 0; c < z->numChannels(); ++c)
            for (int i = 0; i < z->frameCount(); ++i)
                ASSERT_TRUE(std::isfinite(z->buffer.getSample(c, i)));
    }
    engine->prepareToPlay(rate, 256);
    juce::MidiBuffer on;
    on.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    on.addEvent(juce::MidiMessage::noteOn(1, 62, (juce::uint8) 100), 1);
    const auto x = render(1.0, on);
    for (float v : x)
        ASSERT_TRUE(std::isfinite(v));
    engine->releaseResources();
}

TEST_F(Fixture, LongSampleStreamsThroughTheRenderWithoutMisses)
{
    // 4 s at 48 kHz: only the first 0.75 s is in memory; the rest must come from disk.
    const auto f = write("Long-A3-V127-1.wav", 440.0, 0.5f, 4.0);
    ASSERT_TRUE(load(0, entry("Long", { f })));
    ASSERT_TRUE(engine->getChannel(0)->zones.front()->streamed);
    *engine->channelParameters(0).release = 0.05f;
    engine->prepareToPlay(rate, 64);
    const auto missesBefore = engine->getVoiceAllocator().streamMisses.load();
    std::vector<float> x;
    juce::AudioBuffer<float> block(2, 64);
    const int blocks = (int) (3.0 * rate / 64);
    const double start = juce::Time::getMillisecondCounterHiRes();
    for (int b = 0; b < blocks; ++b)
    {
        // Real-time pacing gives the streamer thread its time, as a sound card would.
        while (juce::Time::getMillisecondCounterHiRes() < start + b * 64.0 * 1000.0 / rate)
            juce::Thread::yield();
        block.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 127), 0);
        engine->processBlock(block, midi);
        x.insert(x.end(), block.getReadPointer(0), block.getReadPointer(0) + 64);
    }
    EXPECT_EQ(engine->getVoiceAllocator().streamMisses.load() - missesBefore, 0u);
    // Every 100 ms window after the attack holds the 440 Hz tone at a steady level.
    const size_t w = (size_t) (0.1 * rate);
    double first = 0.0;
    for (size_t s = (size_t) (0.2 * rate); s + w <= x.size(); s += w)
    {
        double sum = 0.0;
        for (size_t i = s; i < s + w; ++i)
            sum += (double) x[i] * x[i];
        const double rms = std::sqrt(sum / (double) w);
        if (first == 0.0)
            first = rms;
        ASSERT_GT(rms, first * 0.5) << "gap at " << (double) s / rate << " s";
    }
    EXPECT_NEAR(frequency(x, (size_t) (1.0 * rate), (size_t) (2.5 * rate), rate), 440.0, 4.4);
    engine->releaseResources();
}

TEST_F(Fixture, LibraryTimbreTakesTheSoundFontBankOffTheChannel)
{
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    engine->prepareToPlay(rate, 256);
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(2, timGm, 0, true));
    ASSERT_NE(engine->getSoundFontSlots().get(2), nullptr);
    juce::MidiBuffer on;
    on.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 110), 0);
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::noteOff(1, 69), 0);
    // Channels take every MIDI channel by default and only channel 2 holds a sound,
    // so the output is channel 2's.
    const auto bank = render(0.5, on);
    const size_t from = (size_t) (0.1 * rate), to = (size_t) (0.4 * rate);
    const double bankA = tavreltest::toneAmplitude(bank, from, to, 440.0, rate);
    ASSERT_GT(bankA, 1e-3) << "the bank's piano should sound at 440 Hz first";
    render(1.5, off);

    // Key 69 in the set carries a 660 Hz sine: with the bank gone nothing sounds at 440 Hz.
    const auto f = write("Sine-A3-V127-1.wav", 660.0, 0.5f);
    ASSERT_TRUE(load(2, entry("Sine", { f })));
    EXPECT_EQ(engine->getSoundFontSlots().get(2), nullptr);
    EXPECT_EQ(engine->getChannelSoundName(2), "Sine");
    const auto samples = render(0.5, on);
    const double sampleTone = tavreltest::toneAmplitude(samples, from, to, 660.0, rate);
    const double leftover = tavreltest::toneAmplitude(samples, from, to, 440.0, rate);
    EXPECT_GT(sampleTone, 1e-3);
    EXPECT_LT(leftover, sampleTone * 1e-2) << "the bank still plays under the samples";
    EXPECT_NEAR(frequency(samples, from, to, rate), 660.0, 660.0 * 0.01);
    render(1.5, off);
    engine->releaseResources();
}

TEST_F(Fixture, LoadSetsTheEqAtOnce)
{
    // A 100 Hz sine under a +12 dB low shelf: with the EQ set at once the first
    // milliseconds after the load are as loud as the settled sound; a 45 ms glide
    // from 0 dB would leave them several dB quieter.
    const auto f = write("Low-G2-V127-1.wav", 100.0, 0.25f, 1.0);
    engine->prepareToPlay(rate, 256);
    ASSERT_TRUE(load(0, entry("Low", { f })));
    auto& p = engine->channelParameters(0);
    EXPECT_NEAR(p.eqLow->get(), 0.0f, 1e-3);
    render(0.2);

    *p.eqLow = 12.0f;
    ASSERT_TRUE(load(0, entry("Low", { f }), false)); // a restore-style load keeps the user's EQ
    ASSERT_NEAR(p.eqLow->get(), 12.0f, 1e-3);
    juce::MidiBuffer on;
    on.addEvent(juce::MidiMessage::noteOn(1, 43, (juce::uint8) 127), 0);
    const auto x = render(0.4, on);
    auto rms = [&](double from, double to) {
        double sum = 0.0;
        const auto a = (size_t) (from * rate), b = (size_t) (to * rate);
        for (size_t i = a; i < b; ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt(sum / (double) (b - a));
    };
    const double early = rms(0.01, 0.03), late = rms(0.3, 0.4);
    ASSERT_GT(late, 1e-3);
    EXPECT_NEAR(juce::Decibels::gainToDecibels(early / late), 0.0, 1.0);
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::noteOff(1, 43), 0);
    render(1.0, off);
    engine->releaseResources();
}

namespace
{
using InstrumentStub = tavreltest::StubInstrument;
} // namespace

TEST_F(Fixture, ReplacingAHostedInstrumentTellsThePluginCallbacksFirst)
{
    const auto f = write("Sine-A3-V127-1.wav", 440.0, 0.5f, 0.5);
    auto* ch = engine->getChannel(5);
    ch->instrumentPlugin = std::make_unique<InstrumentStub>();
    auto* hosted = ch->instrumentPlugin.get();

    struct Call { TimbresProcessor::HostedPluginLocation location; int index; juce::AudioPluginInstance* instance; bool stillThere; };
    std::vector<Call> editorCalls;
    int insertCalls = 0;
    engine->setEditorCallback([&](TimbresProcessor::HostedPluginLocation l, int index, juce::AudioPluginInstance* p) {
        editorCalls.push_back({ l, index, p, engine->getChannelProcessor(index) == p });
    });
    tavreltest::setInsertRemovalCallback(*engine, [&](int, juce::AudioPluginInstance*) { ++insertCalls; });

    ASSERT_TRUE(load(5, entry("Sine", { f })));
    ASSERT_EQ(editorCalls.size(), 1u);
    EXPECT_EQ(editorCalls[0].location, TimbresProcessor::HostedPluginLocation::channelInstrument);
    EXPECT_EQ(editorCalls[0].index, 5);
    EXPECT_EQ(editorCalls[0].instance, hosted);
    EXPECT_TRUE(editorCalls[0].stillThere) << "the callbacks run before the instrument leaves";
    EXPECT_EQ(insertCalls, 0) << "the insert-removal callback is for insert slots only";
    EXPECT_EQ(engine->getChannelProcessor(5), nullptr);

    // A channel without an instrument tells nobody; neither does another thread.
    ASSERT_TRUE(load(5, entry("Sine", { f })));
    EXPECT_EQ(editorCalls.size(), 1u);
    InstrumentStub other;
    std::thread([&] { static_cast<HostedPluginSlotsEngine&>(*engine).retireHostedPlugin(TimbresProcessor::HostedPluginLocation::insertSlot, 3, &other); }).join();
    EXPECT_EQ(insertCalls, 0);
    static_cast<HostedPluginSlotsEngine&>(*engine).retireHostedPlugin(TimbresProcessor::HostedPluginLocation::insertSlot, 3, &other);
    EXPECT_EQ(insertCalls, 1);
    EXPECT_EQ(editorCalls.size(), 2u);
    engine->setEditorCallback(nullptr);
}

TEST_F(Fixture, ATimbreSilencesTheChannelsOrganForGood)
{
    const auto f = write("Sine-A3-V127-1.wav", 440.0, 0.5f, 0.5);
    engine->prepareToPlay(rate, 256);
    engine->setChannelWantsOrgan(2, true);
    auto* organ = engine->getChannel(2)->organ.get();
    ASSERT_NE(organ, nullptr);
    ASSERT_TRUE(engine->isChannelOrgan(2));
    EXPECT_FALSE(organ->isSuspended());

    ASSERT_TRUE(load(2, entry("Sine", { f })));
    EXPECT_EQ(engine->getChannelSoundName(2), "Sine");
    EXPECT_FALSE(engine->isChannelOrgan(2));
    EXPECT_TRUE(organ->isSuspended());
    TavrelOrganLayer::Status status;
    organ->getStatus(status);
    EXPECT_TRUE(status.prepared); // kept for a later organ load, only silenced
    // A later prepare (new rate or block size) does not wake it.
    engine->prepareToPlay(44100.0, 512);
    EXPECT_TRUE(organ->isSuspended());
    EXPECT_EQ(engine->getChannel(2)->organ.get(), organ);
}

TEST_F(Fixture, PendingEffectsComeBackOnlyWithTheirOwnSound)
{
    const auto pad = write("Pad-A3-V127-1.wav", 440.0, 0.5f, 0.5);
    const auto other = write("Other-A3-V127-1.wav", 330.0, 0.5f, 0.5);
    auto& loader = engine->getTimbreLoader();
    ChannelMixState kept;
    kept.flag = true;
    kept.fx.mod1Rate = 7;
    kept.tempo = 96;
    kept.name = "Pad";
    kept.path = dir.getFullPathName();

    struct Case { const char* load; const char* keptName; const char* keptPath; bool expectFx; };
    const juce::String here = dir.getFullPathName();
    for (auto c : { Case { "Pad", "Pad", "here", true }, Case { "Pad", "Pad", "", true }, Case { "Other", "Pad", "here", false },
                    Case { "Pad", "Pad", "/elsewhere", false }, Case { "Pad", nullptr, nullptr, false } })
    {
        if (c.keptName != nullptr)
        {
            kept.name = c.keptName;
            kept.path = juce::String(c.keptPath) == "here" ? here : juce::String(c.keptPath);
            loader.keepChannelMixState(1, kept);
        }
        const juce::String name(c.load);
        ASSERT_TRUE(load(1, entry(name, { name == "Pad" ? pad : other })));
        EXPECT_EQ(engine->getChannelStripBank().effectsChain(1).hasFxState(), c.expectFx) << c.load << " kept for " << (c.keptName ? c.keptName : "-") << " "
                                                                            << (c.keptPath ? c.keptPath : "-");
        // The record is used once: it is back at its defaults afterwards.
        const auto after = loader.captureChannelMixState(1);
        EXPECT_FALSE(after.flag);
        EXPECT_EQ(after.tempo, 120);
    }
}

TEST_F(Fixture, APlugInLoadStartedAfterThePickWins)
{
    const auto f = write("Sine-A3-V127-1.wav", 440.0, 0.5f, 0.5);
    auto& slots = engine->getHostedPluginSlots();
    HostedPluginSlots::PendingIdentity plugin;
    plugin.id = "VST3-Some Synth-1234";
    plugin.pending = true;

    // A plug-in identity left from before the pick is dropped by the pick.
    slots.setChannelPending(7, plugin);
    ASSERT_TRUE(load(7, entry("Sine", { f })));
    EXPECT_EQ(engine->getChannelSoundName(7), "Sine");
    EXPECT_TRUE(slots.getChannelPending(7).id.isEmpty());

    // One that arrives while the set is being built keeps the channel for the plug-in
    // (a sound not in memory yet: one that is would be on the channel at once).
    const auto g = write("Other-A3-V127-1.wav", 440.0, 0.5f, 0.5);
    engine->getTimbreLoader().startTimbreLoadWorker(8, entry("Other", { g }), true);
    slots.setChannelPending(8, plugin);
    ASSERT_TRUE(pumpUntil([&] { return engine->getTimbreLoader().pendingLoads() == 0; }));
    EXPECT_TRUE(engine->getChannelSoundName(8).isEmpty());
    EXPECT_TRUE(engine->getChannel(8)->zones.empty());
    EXPECT_TRUE(engine->getTimbreLoader().getLoadingName(8).isEmpty());
    EXPECT_EQ(slots.getChannelPending(8).id, plugin.id);
}

TEST_F(Fixture, ARequestWithoutCategoryTakesTheListsAndWritesAsTheEngine)
{
    const auto f = write("Airy-A3-V127-1.wav", 440.0, 0.5f, 0.5);
    auto& r = engine->getTimbreLoader().reloads();
    r.pianoSubstitutionBlocked = true;
    r.installTimbreList({ entry("Airy", { f }, "PADS") });

    // Every parameter write of the install happens with the internal-change counter up.
    struct Watch : juce::AudioProcessorParameter::Listener
    {
        TimbresProcessor& e;
        int writes = 0, userLooking = 0;
        explicit Watch(TimbresProcessor& engine) : e(engine) {}
        void parameterValueChanged(int, float) override
        {
            ++writes;
            if (e.getRestoreCounter() == 0)
                ++userLooking;
        }
        void parameterGestureChanged(int, bool) override {}
    } watch(*engine);
    auto& p = engine->channelParameters(4);
    *p.lcut = 0.9f;
    *p.attack = 1.5f;
    for (auto* param : { (juce::AudioProcessorParameter*) p.lcut, (juce::AudioProcessorParameter*) p.attack,
                         (juce::AudioProcessorParameter*) p.rvb })
        param->addListener(&watch);

    ASSERT_TRUE(load(4, entry("Airy", { f }, {}))); // no category in the request
    EXPECT_EQ(engine->channelSources().getCategory(4), "PADS");
    EXPECT_NEAR(engine->getChannel(4)->sourceGain.load(), 1.6788040f, 1e-6);
    EXPECT_NEAR(p.lcut->get(), 0.32f, 1e-3); // the pads' low cut from the defaults
    EXPECT_NEAR(p.attack->get(), 0.003f, 1e-4);
    EXPECT_GE(watch.writes, 2);
    EXPECT_EQ(watch.userLooking, 0);
    for (auto* param : { (juce::AudioProcessorParameter*) p.lcut, (juce::AudioProcessorParameter*) p.attack,
                         (juce::AudioProcessorParameter*) p.rvb })
        param->removeListener(&watch);
}

TEST_F(Fixture, APickAfterARestoreIsWhatTheNextSaveKeeps)
{
    const auto alpha = write("Alpha-A3-V127-1.wav", 440.0, 0.5f, 0.5);
    const auto beta = write("Beta-A3-V127-1.wav", 330.0, 0.5f, 0.5);
    // The timbre name a save writes for the channel.
    auto savedTimbre = [](TimbresProcessor& e, int channel) {
        juce::MemoryBlock block;
        e.getStateInformation(block);
        auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
        if (xml == nullptr)
            return juce::String("<no state>");
        for (auto* layer : xml->getChildWithTagNameIterator("LAYER"))
            if (layer->getIntAttribute("index", -1) == channel)
                return layer->getStringAttribute("timbre");
        return juce::String("<no layer>");
    };

    ASSERT_TRUE(load(2, entry("Alpha", { alpha })));
    juce::MemoryBlock state;
    engine->getStateInformation(state);
    ASSERT_EQ(savedTimbre(*engine, 2), "Alpha");

    // A second engine restores the setup: channel 2 is named Alpha by the restore.
    auto restored = std::make_unique<TimbresProcessor>();
    restored->setStateInformation(state.getData(), (int) state.getSize());
    // Its own library scan is set aside: the list arrives below, when the test says.
    restored->soundList().supersedeScansInFlight();
    EXPECT_EQ(savedTimbre(*restored, 2), "Alpha");

    // The user picks Beta: a save while it loads, and one after, both keep Beta.
    restored->getTimbreLoader().startTimbreLoadWorker(2, entry("Beta", { beta }), true);
    EXPECT_EQ(savedTimbre(*restored, 2), "Beta");
    ASSERT_TRUE(pumpUntil([&] { return restored->getTimbreLoader().pendingLoads() == 0; }));
    // The restored engine's sound list arrives after the pick has loaded and lacks
    // Alpha: the restore that waited for it was superseded by the pick, so it
    // neither loads nor clears channel 2.
    restored->getTimbreLoader().reloads().installTimbreList({});
    EXPECT_EQ(restored->getChannelSoundName(2), "Beta");
    EXPECT_EQ(savedTimbre(*restored, 2), "Beta");
    restored.reset();
}

TEST_F(Fixture, ANewSoundDropsTheChannelsInstrumentLoadNotAnInsertLoad)
{
    // Load guards: 58 insert slots first, then the 14 channel instruments.
    const auto f = write("Sine-A3-V127-1.wav", 440.0, 0.5f, 0.5);
    auto& slots = engine->getHostedPluginSlots();
    const int channel = 3;
    const int instrumentGuard = TimbresProcessor::numInsertSlots + channel;
    const auto instrumentBefore = slots.currentGeneration(instrumentGuard);
    const auto insertBefore = slots.currentGeneration(channel);
    ASSERT_TRUE(load(channel, entry("Sine", { f })));
    EXPECT_GT(slots.currentGeneration(instrumentGuard), instrumentBefore);
    EXPECT_EQ(slots.currentGeneration(channel), insertBefore);

    const juce::File bank("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!bank.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    engine->prepareToPlay(rate, 256);
    const auto instrumentBeforeBank = slots.currentGeneration(instrumentGuard);
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(channel, bank, 0, true));
    EXPECT_GT(slots.currentGeneration(instrumentGuard), instrumentBeforeBank);
    EXPECT_EQ(slots.currentGeneration(channel), insertBefore);
    engine->releaseResources();
}

TEST_F(Fixture, AHeldKeyComesBackAtOnceWithTheNewSoundsEnvelope)
{
    const auto a = write("A-A3-V127-1.wav", 440.0, 0.5f, 3.0);
    const auto b = write("B-A3-V127-1.wav", 660.0, 0.5f, 3.0);
    ASSERT_TRUE(load(0, entry("A", { a })));
    engine->prepareToPlay(rate, 256);
    // The user slows the attack of A to 4 s and holds A3 until it is at full level.
    *engine->channelParameters(0).attack = 4.0f;
    juce::MidiBuffer on;
    on.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 127), 0);
    render(0.05, on);

    // Picking B (with its defaults: attack 3 ms) plays the held key at once.
    engine->getTimbreLoader().drainDelayMs = 20;
    ASSERT_TRUE(load(0, entry("B", { b })));
    EXPECT_NEAR(engine->channelParameters(0).attack->get(), 0.003f, 1e-4);
    const auto x = render(0.65);
    ASSERT_GE((double) x.size(), 0.6 * rate);
    auto rms = [&](double from, double to) { return tavreltest::rms(x, (size_t) (from * rate), (size_t) (to * rate)); };
    const double early = rms(0.02, 0.07), later = rms(0.5, 0.6);
    ASSERT_GT(later, 0.05);
    EXPECT_GT(early / later, 0.8) << "early " << early << " later " << later;
    EXPECT_NEAR(frequency(x, (size_t) (0.3 * rate), x.size(), rate), 660.0, 6.6);
    engine->releaseResources();
}

namespace
{
// Fails the run instead of letting a call that never returns hang it.
class Watchdog
{
public:
    Watchdog(int ms, const char* what)
        : thread([this, ms, what] {
              std::unique_lock<std::mutex> l(lock);
              if (!done.wait_for(l, std::chrono::milliseconds(ms), [this] { return finished; }))
              {
                  std::fprintf(stderr, "%s did not return within %d ms\n", what, ms);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> l(lock);
            finished = true;
        }
        done.notify_all();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

// A streamed set on channel 0 with a held key: its voice's stream slot names the
// set's file from the note's start, and the voice asks for what follows the head.
struct RetireFixture : Fixture
{
    // Takes the set out of the channel as a replacing load does (the channel no
    // longer lists its zones); empty when the set did not load or does not stream.
    tavrel::voice::ZoneList takeStreamingSet()
    {
        const auto f = write("Long-A3-V127-1.wav", 440.0, 0.5f, 3.0);
        engine->prepareToPlay(rate, 256);
        auto* ch = engine->getChannel(0);
        if (!load(0, entry("Long", { f })) || ch->zones.empty() || !ch->zones.front()->streamed)
            return {};
        juce::MidiBuffer on;
        on.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
        render(0.5, on);
        auto taken = std::move(ch->zones);
        ch->zones.clear();
        ch->rebuildChannelNoteZones();
        return taken;
    }
};
} // namespace

// Out of memory while a replaced set is parked: the voices that play it are cut (their
// last output fades in the channel), which frees their stream slots, the stream thread
// is waited for and the set is freed at once.
TEST_F(RetireFixture, RetiringWithoutMemoryCutsTheVoicesAndFreesTheSet)
{
    auto taken = takeStreamingSet();
    ASSERT_EQ(taken.size(), 1u);
    const std::weak_ptr<SampleStreamer::Source> source = taken.front()->source;
    const auto* zone = taken.front().get();
    auto& voices = engine->getVoiceAllocator();
    int playing = 0;
    for (auto& v : voices.voices)
        playing += v.active != 0 && v.zone == zone ? 1 : 0;
    ASSERT_EQ(playing, 1);
    ASSERT_TRUE(engine->getSampleStreamer().isSourceReferenced(source.lock().get()));

    bool parked = true;
    {
        Watchdog watchdog(20000, "retiring a set without memory");
        tavreltest::FailingAllocations noMemory;
        parked = engine->getTimbreLoader().retireZoneSet(std::move(taken));
    }
    EXPECT_FALSE(parked);
    EXPECT_EQ(engine->getTimbreLoader().retiredSetCount(), 0);
    EXPECT_TRUE(source.expired());
    EXPECT_EQ(voices.numActiveVoices(), 0);
    // The cut voice's last output decays in the channel (x 0.9858 per sample).
    EXPECT_NE(voices.pendingResidual[0][0].load(), 0.0f);
    render(0.1);
    EXPECT_EQ(voices.residual[0][0], 0.0f);
    engine->releaseResources();
}

// The same with a stream thread that never finishes its read of the set's file (a
// stalled disk): the wait ends after a bounded time and the set is not freed under
// the reader.
TEST_F(RetireFixture, RetiringWithoutMemoryWaitsForAStuckStreamerOnlySoLong)
{
    auto taken = takeStreamingSet();
    ASSERT_EQ(taken.size(), 1u);
    const std::weak_ptr<SampleStreamer::Source> source = taken.front()->source;
    auto& streamer = engine->getSampleStreamer();
    streamer.stop();
    auto* reading = streamer.slot(VoiceAllocator::kNumVoices - 1);
    reading->sourceInUse.store(source.lock().get());

    bool parked = true;
    const double started = juce::Time::getMillisecondCounterHiRes();
    {
        Watchdog watchdog(20000, "retiring a set without memory");
        tavreltest::FailingAllocations noMemory;
        parked = engine->getTimbreLoader().retireZoneSet(std::move(taken));
    }
    const double took = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_FALSE(parked);
    EXPECT_LT(took, 5000.0);
    EXPECT_FALSE(source.expired()); // still read by the stream thread
    EXPECT_EQ(engine->getVoiceAllocator().numActiveVoices(), 0);
    reading->sourceInUse.store(nullptr);
    engine->releaseResources();
}

// A library timbre played through the channel's effects chain: with the
// layer's compressor and the channel's amp EQ (+12 dB bass) on, the render
// through the engine is changed against the same timbre with the chain off.
TEST_F(Fixture, LibraryTimbreIsHeardThroughTheEffectsChain)
{
    NordLayerFxState fx;
    fx.compOn = 1;
    fx.compAmount = 127;
    const auto [dry, wet] = padWithoutAndWithChain(fx);

    const size_t from = (size_t) (0.3 * rate), to = (size_t) (0.6 * rate) - 256;
    const double dryRms = tavreltest::rms(dry, from, to), wetRms = tavreltest::rms(wet, from, to);
    ASSERT_GT(dryRms, 1e-3);
    EXPECT_GT(std::abs(20.0 * std::log10(wetRms / dryRms)), 3.0);
    const auto& chain = engine->getChannelStripBank().effectsChain(0);
    EXPECT_EQ(chain.getParameters().compActive, 1);
    EXPECT_TRUE(chain.getEqualizer().on);
    EXPECT_GT(chain.getWet(4), 0.99f); // the compressor section is fully in
    engine->releaseResources();
}

// A library timbre through the channel chain's amp and equaliser: the amp's
// drive puts harmonics on the pad's sine (a share of the energy off the
// fundamental) and the equaliser's +12 dB bass lifts it, against the same
// timbre with the chain off.
TEST_F(Fixture, LibraryTimbreIsHeardThroughTheChainsAmpAndEqualiser)
{
    // Over whole cycles of the fundamental, the share of the energy that a
    // sine at the strongest frequency does not explain.
    const auto offFundamental = [&](const std::vector<float>& x) {
        const size_t from = (size_t) (0.3 * rate);
        const double hz = tavreltest::strongestHz(x, rate, from, 8192, 50.0, 400.0);
        const auto n = (size_t) (std::floor(0.25 * hz) / hz * rate);
        double c = 0.0, s = 0.0, all = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double ph = 2.0 * tavreltest::kPi * hz * (double) i / rate;
            c += x[from + i] * std::cos(ph);
            s += x[from + i] * std::sin(ph);
            all += (double) x[from + i] * x[from + i];
        }
        return 1.0 - 2.0 * (c * c + s * s) / (double) n / all;
    };

    NordLayerFxState fx;
    fx.ampOn = 1;
    fx.ampType = 3;
    fx.ampDrive = 127;
    const auto [dry, wet] = padWithoutAndWithChain(fx);

    const size_t from = (size_t) (0.3 * rate), to = (size_t) (0.6 * rate) - 256;
    const double dryRms = tavreltest::rms(dry, from, to), wetRms = tavreltest::rms(wet, from, to);
    ASSERT_GT(dryRms, 1e-3);
    EXPECT_GT(std::abs(20.0 * std::log10(wetRms / dryRms)), 3.0);
    const double dryShare = offFundamental(dry), wetShare = offFundamental(wet);
    EXPECT_LT(dryShare, 0.001);
    EXPECT_GT(wetShare, 0.003) << dryShare;
    const auto& chain = engine->getChannelStripBank().effectsChain(0);
    EXPECT_EQ(chain.getParameters().ampActive, 1);
    EXPECT_TRUE(chain.getEqualizer().on);
    EXPECT_GT(chain.getWet(2), 0.99f); // the amp section is fully in
    engine->releaseResources();
}

// A restored channel whose library sound arrives after the restore: the effects
// it was saved with play on the loaded sound, and the next save writes them
// back, as the engine's own copy of them says.
TEST_F(Fixture, RestoredEffectsOfALibrarySoundSurviveItsLoadAndTheNextSave)
{
    const auto pad = write("Pad-A3-V127-1.wav", 440.0, 0.5f, 0.5);
    engine->getTimbreLoader().reloads().installTimbreList({ entry("Pad", { pad }, "PADS") });
    const juce::String fx = "1:1,0,3,90,0,0,0,20,0,0,0,1,5,60,0,0,0,30,0,0,0,1,-12,6,0,50,0,0,0,40,0,0,0,2,1,70,0,1,1,"
                            "1000,-5,0,5,64,0,0,0,1,0,2,80,0,0,0,3,1,50,0,10,0,1,2";
    const auto saved =
        juce::parseXML("<TIMBRES2 transposeSchema=\"1\" nordB3Schema=\"1\" nordRackSchema=\"1\"><LAYER "
                       "index=\"1\" timbre=\"Pad\" lib=\""
                       + dir.getFullPathName() + "\" nordFx=\"" + fx + "\" nordFxBpm=\"96\"/></TIMBRES2>");
    ASSERT_NE(saved, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*saved, block);
    engine->setStateInformation(block.getData(), (int) block.getSize());
    ASSERT_TRUE(pumpUntil(
        [&] { return engine->getTimbreLoader().pendingLoads() == 0 && engine->getChannelSoundName(1) == "Pad"; }));

    EXPECT_TRUE(engine->getChannelStripBank().effectsChain(1).hasFxState()) << "the loaded sound plays through its saved effects";
    ASSERT_TRUE(engine->stageSession().hasChannelFxState(1)) << "and the engine's copy of them says so";
    EXPECT_EQ(encodeNordFxState(engine->stageSession().channelFxState(1)), fx);
    EXPECT_EQ(engine->stageSession().channelFxTempo(1), 96);

    juce::MemoryBlock again;
    engine->getStateInformation(again);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(again.getData(), (int) again.getSize());
    ASSERT_NE(xml, nullptr);
    const juce::XmlElement* layer = nullptr;
    for (auto* l : xml->getChildWithTagNameIterator("LAYER"))
        if (l->getIntAttribute("index", -1) == 1)
            layer = l;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getStringAttribute("timbre"), "Pad");
    EXPECT_EQ(layer->getStringAttribute("nordFx"), fx);
    EXPECT_EQ(layer->getStringAttribute("nordFxBpm"), "96");
}
