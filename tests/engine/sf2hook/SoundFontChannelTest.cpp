// A channel set to a preset of a real SoundFont (TimGM6mb from Debian) plays
// through the engine's render core: pitch by a windowed DFT peak search, release,
// a preset change during held notes, the state reference round trip, and a
// flood of messages in one block.
#include "support/AllocationProbe.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"
#include "support/SignalMeasures.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/SoundFontChannelLoads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

// Presets sort by bank then program, so with bank 0 complete the index is the GM
// program. The piano and trumpet samples of this bank are tuned to within a few
// cents; its flute sits about 9 cents sharp in the file itself.
constexpr int fluteProgram = 73;
constexpr int pianoProgram = 0;
constexpr int trumpetProgram = 56;

class SoundFontChannel : public ::testing::Test
{
protected:
    tavreltest::TempDir dataDir;
    std::unique_ptr<tavreltest::ScopedEnv> dataFolder;
    std::unique_ptr<TimbresProcessor> engine;
    double rate = 48000.0;
    static constexpr int block = 256;

    void SetUp() override
    {
        if (!timGm.existsAsFile())
            GTEST_SKIP() << "timgm6mb-soundfont is not installed";
        dataFolder = std::make_unique<tavreltest::ScopedEnv>("TAVRELDAW_QA_DATA_DIR", dataDir.file().getFullPathName());
        engine = std::make_unique<TimbresProcessor>();
    }
    void TearDown() override
    {
        engine.reset();
        dataFolder.reset();
    }

    // Renders `seconds`; `events` are (time in seconds, message). Returns the left channel.
    std::vector<float> render(double seconds, std::vector<std::pair<double, juce::MidiMessage>> events = {})
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buf(2, block);
        const int blocks = (int) std::ceil(seconds * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            buf.clear();
            juce::MidiBuffer midi;
            const double start = (double) b * block / rate, end = (double) (b + 1) * block / rate;
            for (auto& [t, m] : events)
                if (t >= start && t < end)
                    midi.addEvent(m, (int) ((t - start) * rate));
            engine->processBlock(buf, midi);
            out.insert(out.end(), buf.getReadPointer(0), buf.getReadPointer(0) + block);
        }
        return out;
    }

    static double rms(const std::vector<float>& x, size_t from, size_t to) { return tavreltest::rms(x, from, to); }

    // Frequency of the strongest component between lo and hi Hz: Hann-windowed DTFT
    // evaluated on a 0.01 Hz grid (independent of the synthesizer's own tuning maths).
    static double peakFrequency(const std::vector<float>& x, size_t from, size_t len, double sr, double lo, double hi)
    {
        std::vector<double> w(len);
        for (size_t i = 0; i < len; ++i)
            w[i] = x[from + i] * (0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * (double) i / (double) (len - 1)));
        auto power = [&](double f) {
            double re = 0.0, im = 0.0;
            const double step = juce::MathConstants<double>::twoPi * f / sr;
            for (size_t i = 0; i < len; ++i)
            {
                re += w[i] * std::cos(step * (double) i);
                im -= w[i] * std::sin(step * (double) i);
            }
            return re * re + im * im;
        };
        double best = lo, bestPower = -1.0;
        for (double f = lo; f <= hi; f += 0.5)
            if (const double p = power(f); p > bestPower)
                bestPower = p, best = f;
        const double coarse = best;
        for (double f = coarse - 0.5; f <= coarse + 0.5; f += 0.01)
            if (const double p = power(f); p > bestPower)
                bestPower = p, best = f;
        return best;
    }

    static double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }
};
} // namespace

TEST_F(SoundFontChannel, PresetPlaysAtPitchThroughTheRenderCoreAcrossRates)
{
    for (const double r : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(r);
        rate = r;
        engine = std::make_unique<TimbresProcessor>();
        ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, pianoProgram, true));
        engine->prepareToPlay(rate, block);
        EXPECT_EQ(engine->channelSources().getCategory(0), "SOUNDFONTS");
        ASSERT_NE(engine->getSoundFontSlots().get(0), nullptr);
        EXPECT_EQ(engine->getChannelSoundName(0), engine->getSoundFontSlots().get(0)->getPresetNames()[pianoProgram]);
        EXPECT_EQ(engine->getSoundFontSlots().get(0)->getSampleRate(), rate);

        // A4 held for a second.
        const auto x = render(1.2, { { 0.0, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) } });
        const size_t from = (size_t) (0.3 * rate), len = (size_t) (0.5 * rate);
        EXPECT_GT(rms(x, from, from + len), 1.0e-3);
        EXPECT_NEAR(cents(peakFrequency(x, from, len, rate, 400.0, 480.0), 440.0), 0.0, 5.0);
        engine->releaseResources();
    }
}

TEST_F(SoundFontChannel, ReleaseEndsTheNoteAndTheChannelGoesIdle)
{
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(2, timGm, pianoProgram, true));
    engine->prepareToPlay(rate, block);
    const auto x = render(4.0, { { 0.0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110) },
                                 { 0.5, juce::MidiMessage::noteOff(1, 60) } });
    const double held = rms(x, (size_t) (0.1 * rate), (size_t) (0.45 * rate));
    const double late = rms(x, (size_t) (3.5 * rate), (size_t) (4.0 * rate));
    EXPECT_GT(held, 1.0e-3);
    EXPECT_LT(late, held * 1.0e-3);
    EXPECT_FALSE(engine->getChannelStripBank().renderState(2).renderedThisBlock.load());
}

TEST_F(SoundFontChannel, NoteOffReleasesTheKeyTransposedAtNoteOn)
{
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, trumpetProgram, true));
    auto* transp = engine->channelParameters(0).transp;
    ASSERT_NE(transp, nullptr);
    transp->setValueNotifyingHost(transp->convertTo0to1(3.0f));
    engine->prepareToPlay(rate, block);
    // Key 66 three semitones up sounds as A4.
    const auto x = render(0.6, { { 0.0, juce::MidiMessage::noteOn(1, 66, (juce::uint8) 100) } });
    EXPECT_NEAR(cents(peakFrequency(x, (size_t) (0.3 * rate), (size_t) (0.25 * rate), rate, 400.0, 480.0), 440.0), 0.0, 5.0);
    // The transposition changes while the key is held; its note-off still ends A4.
    transp->setValueNotifyingHost(transp->convertTo0to1(0.0f));
    const auto y = render(3.0, { { 0.0, juce::MidiMessage::noteOff(1, 66) } });
    EXPECT_LT(rms(y, (size_t) (2.5 * rate), (size_t) (3.0 * rate)), 1.0e-5);
}

TEST_F(SoundFontChannel, PresetChangeDuringHeldNotes)
{
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, pianoProgram, true));
    engine->prepareToPlay(rate, block);
    const auto before = render(0.5, { { 0.0, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) } });
    EXPECT_GT(rms(before, (size_t) (0.2 * rate), (size_t) (0.5 * rate)), 1.0e-3);

    // The new preset replaces the channel's bank: the held note ends (in the
    // short fade that keeps a sounding channel from clicking when its sound is
    // replaced) and new keys play the new preset.
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, trumpetProgram, false));
    EXPECT_TRUE(engine->getChannelSoundName(0).containsIgnoreCase("Trumpet"));
    const auto silent = render(0.3);
    EXPECT_LT(rms(silent, (size_t) (0.05 * rate), silent.size()), 1.0e-5);
    const auto after = render(1.0, { { 0.0, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) } });
    EXPECT_NEAR(cents(peakFrequency(after, (size_t) (0.3 * rate), (size_t) (0.5 * rate), rate, 400.0, 480.0), 440.0), 0.0, 5.0);
}

TEST_F(SoundFontChannel, PresetBeyondTheBankSelectsTheLastAndBadFilesFail)
{
    EXPECT_FALSE(engine->loadSoundFontIntoChannel(0, dataDir.file().getChildFile("missing.sf2"), 0, true));
    EXPECT_FALSE(engine->loadSoundFontIntoChannel(14, timGm, 0, true));
    auto junk = dataDir.file().getChildFile("junk.sf2");
    junk.replaceWithText("not a bank");
    EXPECT_FALSE(engine->loadSoundFontIntoChannel(0, junk, 0, true));
    EXPECT_EQ(engine->getSoundFontSlots().get(0), nullptr);
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, 100000, true));
    const auto* bank = engine->getSoundFontSlots().get(0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(engine->getSoundFontPreset(0), bank->getPresetCount() - 1);
}

TEST_F(SoundFontChannel, StateKeepsTheBankByReference)
{
    // Inside the SoundFonts folder the reference is relative.
    const auto folder = engine->soundFontFolder();
    EXPECT_EQ(folder, dataDir.file().getChildFile("SoundFonts"));
    const auto copy = folder.getChildFile("Tim.sf2");
    ASSERT_TRUE(timGm.copyFileTo(copy));
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(3, copy, fluteProgram, true));
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(4, timGm, pianoProgram, true));

    juce::MemoryBlock saved;
    engine->getStateInformation(saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    ASSERT_NE(xml, nullptr);
    auto layer = [&](const juce::XmlElement& root, int c) -> const juce::XmlElement* {
        for (auto* l : root.getChildWithTagNameIterator("LAYER"))
            if (l->getIntAttribute("index", -1) == c)
                return l;
        return nullptr;
    };
    const auto* l3 = layer(*xml, 3);
    const auto* l4 = layer(*xml, 4);
    ASSERT_NE(l3, nullptr);
    ASSERT_NE(l4, nullptr);
    EXPECT_EQ(l3->getStringAttribute("sfPath"), "Tim.sf2");
    EXPECT_EQ(l3->getIntAttribute("sfPreset", -1), fluteProgram);
    EXPECT_EQ(l4->getStringAttribute("sfPath"), timGm.getFullPathName());
    EXPECT_EQ(l4->getIntAttribute("sfPreset", -1), pianoProgram);
    EXPECT_LT(saved.getSize(), (size_t) 100000); // never the bank's data

    // Restored into a fresh engine: both channels play their presets again.
    engine = std::make_unique<TimbresProcessor>();
    engine->setStateInformation(saved.getData(), (int) saved.getSize());
    // The banks are read off the message thread.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine->soundFontLoads().channelsLoading() == 0; }, 10000));
    ASSERT_NE(engine->getSoundFontSlots().get(3), nullptr);
    ASSERT_NE(engine->getSoundFontSlots().get(4), nullptr);
    EXPECT_EQ(engine->getSoundFontPreset(3), fluteProgram);
    EXPECT_EQ(engine->getSoundFontSlots().get(3)->getPath(), copy.getFullPathName());
    EXPECT_TRUE(engine->getChannelSoundName(3).containsIgnoreCase("Flute"));

    // A missing file: the channel stays empty and the next save writes the entry unchanged.
    ASSERT_TRUE(copy.deleteFile());
    engine = std::make_unique<TimbresProcessor>();
    engine->setStateInformation(saved.getData(), (int) saved.getSize());
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine->soundFontLoads().channelsLoading() == 0; }, 10000));
    EXPECT_EQ(engine->getSoundFontSlots().get(3), nullptr);
    juce::MemoryBlock again;
    engine->getStateInformation(again);
    const auto xml2 = juce::AudioProcessor::getXmlFromBinary(again.getData(), (int) again.getSize());
    ASSERT_NE(xml2, nullptr);
    const auto* k3 = layer(*xml2, 3);
    ASSERT_NE(k3, nullptr);
    EXPECT_EQ(k3->getIntAttribute("soundFont", 0), 1);
    EXPECT_EQ(k3->getStringAttribute("sfPath"), "Tim.sf2");
    EXPECT_EQ(k3->getIntAttribute("sfPreset", -1), fluteProgram);
}

TEST_F(SoundFontChannel, NewRateReloadsTheBankAtThatRate)
{
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(1, timGm, pianoProgram, true));
    engine->prepareToPlay(48000.0, block);
    auto* first = engine->getSoundFontSlots().get(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getSampleRate(), 48000.0);
    engine->releaseResources();
    rate = 44100.0;
    engine->prepareToPlay(rate, block);
    ASSERT_NE(engine->getSoundFontSlots().get(1), nullptr);
    EXPECT_EQ(engine->getSoundFontSlots().get(1)->getSampleRate(), 44100.0);
    EXPECT_EQ(engine->getSoundFontPreset(1), pianoProgram);
    const auto x = render(1.0, { { 0.0, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) } });
    EXPECT_NEAR(cents(peakFrequency(x, (size_t) (0.3 * rate), (size_t) (0.5 * rate), rate, 400.0, 480.0), 440.0), 0.0, 5.0);
}

TEST_F(SoundFontChannel, PedalHoldsReleasedKeysUntilLifted)
{
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, trumpetProgram, true));
    engine->prepareToPlay(rate, block);
    // Pedal down, key struck and let go: the trumpet keeps sounding until the pedal lifts.
    const auto held = render(1.5, { { 0.0, juce::MidiMessage::controllerEvent(1, 64, 127) },
                                    { 0.05, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) },
                                    { 0.3, juce::MidiMessage::noteOff(1, 69) } });
    EXPECT_GT(rms(held, (size_t) (1.0 * rate), (size_t) (1.5 * rate)), 1.0e-3);
    const auto lifted = render(3.0, { { 0.0, juce::MidiMessage::controllerEvent(1, 64, 0) } });
    EXPECT_LT(rms(lifted, (size_t) (2.5 * rate), (size_t) (3.0 * rate)), 1.0e-5);
}

// A flood of messages in one block (a burst from a faulty controller) starts
// a note no later than its sample and at most a third of a millisecond (16
// samples) early, leaves no gap in a note that sounds through it and ends every
// note it releases; a block of a few messages starts the note at its sample.
TEST_F(SoundFontChannel, AFloodOfMessagesInOneBlockDelaysNoNoteAndLosesNone)
{
    constexpr int floodBlock = 4;
    const int blockStart = floodBlock * block;
    auto at = [&](int sample) { return (sample + 0.25) / rate; };
    // The pedal going down and up at every sample from `from` to the note's
    // sample (it is up at the note): with no voice sounding it changes nothing
    // heard, but each change is a place where the bank's render may split.
    auto pedalToggles = [&](int from, int to) {
        std::vector<std::pair<double, juce::MidiMessage>> events;
        for (int p = from; p < to; ++p)
            events.push_back({ at(blockStart + p), juce::MidiMessage::controllerEvent(1, 64, (to - p) % 2 == 0 ? 127 : 0) });
        return events;
    };
    auto firstSound = [](const std::vector<float>& x) {
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != 0.0f)
                return (int) i;
        return -1;
    };
    constexpr int noteAt = 200;
    int onsets[2] = {};
    for (const bool flood : { false, true })
    {
        engine = std::make_unique<TimbresProcessor>();
        ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, trumpetProgram, true));
        engine->prepareToPlay(rate, block);
        auto events = pedalToggles(flood ? noteAt - 100 : noteAt - 10, noteAt);
        events.push_back({ at(blockStart + noteAt), juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) });
        onsets[flood ? 1 : 0] = firstSound(render(0.2, events));
        engine->releaseResources();
    }
    ASSERT_GE(onsets[0], blockStart + noteAt);
    EXPECT_LE(onsets[0], blockStart + noteAt + 8);
    EXPECT_LE(onsets[1], onsets[0]);
    EXPECT_GE(onsets[1], onsets[0] - 16);

    // A note held through a flood of pedal changes and of notes struck and
    // let go: it sounds on without a gap, and nothing sounds once it ends.
    engine = std::make_unique<TimbresProcessor>();
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, trumpetProgram, true));
    engine->prepareToPlay(rate, block);
    // (From sample 21 on: the block's last stretch is shorter than the others.)
    auto events = pedalToggles(21, block - 1);
    for (int k = 0; k < 50; ++k)
    {
        events.push_back({ at(blockStart + 21 + 2 * k), juce::MidiMessage::noteOn(1, 30 + k, (juce::uint8) 90) });
        events.push_back({ at(blockStart + 22 + 2 * k), juce::MidiMessage::noteOff(1, 30 + k) });
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    events.insert(events.begin(), { 0.0, juce::MidiMessage::noteOn(1, 96, (juce::uint8) 100) });
    events.push_back({ at((floodBlock + 4) * block), juce::MidiMessage::noteOff(1, 96) });
    const auto x = render(3.5, events);
    const size_t from = (size_t) (0.02 * rate), to = (size_t) (floodBlock + 4) * block;
    for (size_t i = from; i + 1 < to; ++i)
        ASSERT_FALSE(x[i] == 0.0f && x[i + 1] == 0.0f) << "a gap at sample " << i;
    EXPECT_LT(rms(x, (size_t) (3.0 * rate), (size_t) (3.5 * rate)), 1.0e-5);
}

TEST_F(SoundFontChannel, AllSoundOffSilencesTheChannel)
{
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, trumpetProgram, true));
    engine->prepareToPlay(rate, block);
    const auto x = render(1.0, { { 0.0, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) },
                                 { 0.0, juce::MidiMessage::noteOn(1, 72, (juce::uint8) 100) },
                                 { 0.5, juce::MidiMessage::allSoundOff(1) } });
    EXPECT_GT(rms(x, (size_t) (0.3 * rate), (size_t) (0.5 * rate)), 1.0e-3);
    EXPECT_LT(rms(x, (size_t) (0.7 * rate), (size_t) (1.0 * rate)), 1.0e-5);
}

TEST_F(SoundFontChannel, PlayingAllocatesNothingOnTheAudioThread)
{
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, pianoProgram, true));
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(5, timGm, trumpetProgram, true));
    engine->prepareToPlay(rate, block);
    render(0.5); // warm-up
    std::vector<std::pair<double, juce::MidiMessage>> events;
    for (int k = 0; k < 24; ++k)
    {
        events.push_back({ 0.02 * k, juce::MidiMessage::noteOn(1, 48 + k, (juce::uint8) (40 + 3 * k)) });
        events.push_back({ 0.6 + 0.01 * k, juce::MidiMessage::noteOff(1, 48 + k) });
    }
    events.push_back({ 0.3, juce::MidiMessage::pitchWheel(1, 12000) });
    events.push_back({ 0.4, juce::MidiMessage::controllerEvent(1, 64, 127) });
    events.push_back({ 0.8, juce::MidiMessage::controllerEvent(1, 64, 0) });
    std::vector<juce::MidiBuffer> buffers;
    const int blocks = (int) (1.2 * rate / block);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        const double start = (double) b * block / rate, end = (double) (b + 1) * block / rate;
        for (auto& [t, m] : events)
            if (t >= start && t < end)
                midi.addEvent(m, (int) ((t - start) * rate));
        buffers.push_back(midi);
    }
    juce::AudioBuffer<float> buf(2, block);
    size_t allocations = 0;
    float peak = 0.0f;
    for (auto& midi : buffers)
    {
        buf.clear();
        tavreltest::AllocationProbe probe;
        engine->processBlock(buf, midi);
        allocations += probe.count();
        peak = juce::jmax(peak, buf.getMagnitude(0, block));
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(peak, 1.0e-3f);
}

// The tone a person gave a SoundFont sound is remembered under that sound and put
// back when the sound is chosen again, after the state went through a save and a
// fresh engine; a profile kept under the bank's display name comes back as well.
TEST_F(SoundFontChannel, ToneProfileOfASoundComesBackWhenTheSoundIsChosenAgain)
{
    const auto& p = engine->channelParameters(0);
    ASSERT_NE(p.attack, nullptr);
    ASSERT_NE(p.eqLow, nullptr);
    auto set = [](juce::AudioParameterFloat* f, float v) { f->setValueNotifyingHost(f->convertTo0to1(v)); };

    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, pianoProgram, true));
    set(p.attack, 0.8f);
    set(p.eqLow, 4.0f);
    juce::MemoryBlock saved;
    engine->getStateInformation(saved);

    engine = std::make_unique<TimbresProcessor>();
    engine->setStateInformation(saved.getData(), (int) saved.getSize());
    const auto& q = engine->channelParameters(0);
    // Another sound takes the channel with its defaults, then the piano comes back.
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, trumpetProgram, true));
    EXPECT_NEAR(q.attack->get(), 0.003f, 1e-4f);
    EXPECT_NEAR(q.eqLow->get(), 0.0f, 1e-3f);
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, pianoProgram, true));
    EXPECT_NEAR(q.attack->get(), 0.8f, 1e-3f);
    EXPECT_NEAR(q.eqLow->get(), 4.0f, 1e-3f);

    // A state whose only profile is kept under the display name "TimGM6mb (SF2)",
    // with the channels empty.
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    ASSERT_NE(xml, nullptr);
    std::vector<juce::XmlElement*> dropped;
    for (auto* child : xml->getChildIterator())
        if (child->hasTagName("TONE") || child->hasTagName("LAYER"))
            dropped.push_back(child);
    for (auto* child : dropped)
        xml->removeChildElement(child, true);
    auto* old = xml->createNewChildElement("TONE");
    old->setAttribute("layer", 0);
    old->setAttribute("timbre", "TimGM6mb (SF2)");
    old->setAttribute("lib", "");
    old->setAttribute("attack", 1.25);
    juce::MemoryBlock legacy;
    juce::AudioProcessor::copyXmlToBinary(*xml, legacy);
    engine = std::make_unique<TimbresProcessor>();
    engine->setStateInformation(legacy.getData(), (int) legacy.getSize());
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, pianoProgram, true));
    EXPECT_NEAR(engine->channelParameters(0).attack->get(), 1.25f, 1e-3f);
}

// A scene recall of a bank the channel played before takes the bank kept in
// memory (the same one, not read again) and plays it at pitch.
TEST_F(SoundFontChannel, ARecalledBankPlayedBeforeComesFromMemory)
{
    const auto other = dataDir.file().getChildFile("other.sf2");
    ASSERT_TRUE(timGm.copyFileTo(other));
    engine->prepareToPlay(rate, block);
    const auto bankOnChannel = [this] { return &engine->getSoundFontSlots().get(0)->getSynth().bank(); };
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, pianoProgram, true));
    const auto* piano = bankOnChannel();
    juce::MemoryBlock pianoScene, otherScene;
    engine->getStateInformation(pianoScene);
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, other, trumpetProgram, true));
    const auto* trumpet = bankOnChannel();
    EXPECT_NE(trumpet, piano);
    engine->getStateInformation(otherScene);

    for (int round = 0; round < 2; ++round)
    {
        engine->setStateInformation(pianoScene.getData(), (int) pianoScene.getSize());
        ASSERT_NE(engine->getSoundFontSlots().get(0), nullptr);
        EXPECT_EQ(bankOnChannel(), piano);
        engine->setStateInformation(otherScene.getData(), (int) otherScene.getSize());
        ASSERT_NE(engine->getSoundFontSlots().get(0), nullptr);
        EXPECT_EQ(bankOnChannel(), trumpet);
    }
    engine->setStateInformation(pianoScene.getData(), (int) pianoScene.getSize());
    EXPECT_EQ(engine->getChannelSoundName(0), engine->getSoundFontSlots().get(0)->getPresetNames()[pianoProgram]);
    const auto x = render(0.8, { { 0.0, juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100) } });
    const size_t from = (size_t) (0.3 * rate), len = (size_t) (0.4 * rate);
    EXPECT_GT(rms(x, from, from + len), 1.0e-3);
    EXPECT_NEAR(cents(peakFrequency(x, from, len, rate, 400.0, 480.0), 440.0), 0.0, 5.0);
    engine->releaseResources();
}
