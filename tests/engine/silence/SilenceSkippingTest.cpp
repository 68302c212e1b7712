// Skipping work on silence changes nothing: the audio path of a block
// (engine, master bus, output limiter) renders a passage that alternates
// playing and long silences twice, with skipping off and on, and the two
// come out equal sample for sample. The silences are long enough for every
// stage to come to rest (the channel strip's hold, the reverb's sleep, the
// master's idle, the limiter's rest); each note starts in the first block
// after such a rest, and that block sounds.
#include "support/TestEnv.h"

#include "engine/TimbresProcessor.h"
#include "master/MasterLimiter.h"
#include "nord/engine/formats/Stage4Program.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/piano/SyntheticPianoBank.h"
#include "master/MasterProcessor.h"
#include "platform/SilenceSkipping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");

struct Note
{
    int block;    // the block the note starts in
    int position; // its sample within the block
    int key;
    int lengthBlocks;
    int midiChannel = 1; // channel c of the engine listens to MIDI channel c + 1 where a test sets it
};

// A parameter moved while everything is silent, at the start of a block.
struct Move
{
    int block;
    std::function<void(TimbresProcessor&)> apply;
};

struct Render
{
    std::vector<float> left, right;
    std::vector<bool> restingBefore; // per note: the limiter rested in the block before it
    std::vector<bool> channelRendered; // per note: the channel was rendered in the note's first block
    std::vector<float> enginePeak;     // per note: the engine's output peak in the note's first two blocks
};

void setParameter(juce::RangedAudioParameter* p, float value)
{
    ASSERT_NE(p, nullptr);
    p->setValueNotifyingHost(p->convertTo0to1(value));
}

class SilenceSkipping : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;
    tavreltest::TempDir dataDir;
    std::unique_ptr<tavreltest::ScopedEnv> dataFolder;

    void SetUp() override
    {
        if (!timGm.existsAsFile())
            GTEST_SKIP() << "timgm6mb-soundfont is not installed";
        dataFolder = std::make_unique<tavreltest::ScopedEnv>("TAVRELDAW_QA_DATA_DIR", dataDir.file().getFullPathName());
    }
    void TearDown() override
    {
        tavrelplatform::SilenceSkipping::setOn(true);
        dataFolder.reset();
    }

    // Renders `blocks` blocks of the notes through engine, master and limiter,
    // every stage built after the switch was set.
    Render render(bool skipping, const std::vector<Note>& notes, int blocks)
    {
        tavrelplatform::SilenceSkipping::setOn(skipping);
        Render out;
        auto engine = std::make_unique<TimbresProcessor>();
        EXPECT_TRUE(engine->loadSoundFontIntoChannel(0, timGm, 0, true));
        // A reverb send and an echo: both leave tails that must run out
        // before their stages can rest.
        const auto& p = engine->channelParameters(0);
        setParameter(p.rvb, 0.6f);
        setParameter(p.dly, 0.4f);
        setParameter(engine->globalParameters().rvbon, 1.0f);
        setParameter(engine->globalParameters().rvbdecay, 0.0f); // the shortest tail keeps the test short
        engine->prepareToPlay(rate, block);
        MasterProcessor master;
        master.prepareToPlay(rate, block);
        MasterLimiter limiter;
        limiter.prepare(rate);

        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi, none;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            for (const auto& n : notes)
            {
                if (n.block == b)
                {
                    out.restingBefore.push_back(limiter.isResting());
                    midi.addEvent(juce::MidiMessage::noteOn(1, n.key, (juce::uint8) 100), n.position);
                }
                if (n.block + n.lengthBlocks == b)
                    midi.addEvent(juce::MidiMessage::noteOff(1, n.key), 17);
            }
            buffer.clear();
            engine->processBlock(buffer, midi);
            for (const auto& n : notes)
            {
                if (n.block == b)
                {
                    out.channelRendered.push_back(engine->getChannelStripBank().renderState(0).renderedThisBlock.load());
                    out.enginePeak.push_back(buffer.getMagnitude(0, n.position, block - n.position));
                }
                if (n.block + 1 == b)
                    out.enginePeak.back() = std::max(out.enginePeak.back(), buffer.getMagnitude(0, 0, block));
            }
            master.processBlock(buffer, none);
            limiter.process(buffer);
            out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
            out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
        }
        engine->releaseResources();
        master.releaseResources();
        return out;
    }

    // Every kind of source on its own channel, each listening to its own MIDI
    // channel: a sample set (channel 0, with an echo and the strip's rotary),
    // a SoundFont (1, EQ and compressor), a tonewheel organ (2, rotary), a
    // stage-keyboard organ model (3), a stage-keyboard piano layer (4); the
    // reverb on with sends. Channels 5..13 stay empty, some with settings
    // that would sound if they had a source.
    static bool loadEverySource(TimbresProcessor& e)
    {
        auto zone = std::make_unique<TimbresProcessor::Zone>();
        const int frames = 44100;
        zone->buffer.setSize(1, frames);
        for (int i = 0; i < frames; ++i)
            zone->buffer.setSample(0, i, (float) std::sin(juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0));
        zone->sampleRate = 44100.0;
        zone->rootKey = 69;
        zone->length = frames;
        auto* ch = e.getChannel(0);
        ch->zones.push_back(std::move(zone));
        ch->velocityTable.fill(1.0f);
        ch->rebuildChannelNoteZones();
        e.channelSources().setHoldsSound(0, true);
        return e.loadSoundFontIntoChannel(1, timGm, 0, true) && e.loadOrganIntoChannel(2, 0, nullptr, true)
               && e.loadOrganIntoChannel(3, 0, nullptr, true);
    }
    static bool placeAfterPrepare(TimbresProcessor& e)
    {
        e.stageSession().applyNordOrganDrawbars(3, tavreldaw::nord::Stage4OrganSection {}, 0, true);
        tavreldaw::nord::Stage4Program program;
        program.piano.layers[0].level = 127;
        program.piano.sectionOnPanelA = 1;
        auto bank = std::make_shared<SyntheticPianoBank>();
        bank->strokeSeconds = 1.5;
        bank->build();
        std::shared_ptr<tavreldaw::nord::NordLayerInstance> layer =
            tavreldaw::nord::createProgramPianoLayer(program, 0, std::move(bank), rate, block);
        if (layer == nullptr || !e.getNordSoundLoader().setNordLayer(4, layer, program.piano.layers[0].fx, program.tempo))
            return false;
        for (int c = 0; c < 14; ++c)
        {
            e.getChannelRouting().setMidiChannel(c, c < 5 ? c + 1 : 16);
            setParameter(e.channelParameters(c).on, 1.0f);
            setParameter(e.channelParameters(c).rvb, 0.2f + 0.05f * (float) (c % 5));
        }
        setParameter(e.channelParameters(0).dly, 0.4f);
        setParameter(e.channelParameters(0).rotAmt, 0.7f);
        setParameter(e.channelParameters(0).rotMode, 0.0f);
        setParameter(e.channelParameters(1).eqLow, 4.0f);
        setParameter(e.channelParameters(1).eqHigh, -3.0f);
        setParameter(e.channelParameters(1).comp, 0.5f);
        setParameter(e.channelParameters(1).aeq, 1.0f);
        setParameter(e.channelParameters(2).rotAmt, 0.8f);
        setParameter(e.channelParameters(2).rotMode, 2.0f);
        setParameter(e.channelParameters(4).lcut, 0.3f);
        setParameter(e.channelParameters(7).dly, 0.5f);
        setParameter(e.channelParameters(8).eqMid, 6.0f);
        setParameter(e.globalParameters().rvbon, 1.0f);
        setParameter(e.globalParameters().rvbdecay, 0.0f);
        return true;
    }

    // Renders the engine alone over `blocks` blocks, the notes on their MIDI
    // channels and the moves at their blocks; records, per note, whether its
    // channel was rendered in its first block and its peak there.
    Render renderSet(bool skipping, const std::vector<Note>& notes, const std::vector<Move>& moves, int blocks,
                     const std::vector<int>& noteChannels)
    {
        tavrelplatform::SilenceSkipping::setOn(skipping);
        Render out;
        auto engine = std::make_unique<TimbresProcessor>();
        EXPECT_TRUE(loadEverySource(*engine));
        engine->prepareToPlay(rate, block);
        EXPECT_TRUE(placeAfterPrepare(*engine));
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (const auto& m : moves)
                if (m.block == b)
                    m.apply(*engine);
            midi.clear();
            for (const auto& n : notes)
            {
                if (n.block == b)
                    midi.addEvent(juce::MidiMessage::noteOn(n.midiChannel, n.key, (juce::uint8) 100), n.position);
                if (n.block + n.lengthBlocks == b)
                    midi.addEvent(juce::MidiMessage::noteOff(n.midiChannel, n.key), 17);
            }
            buffer.clear();
            engine->processBlock(buffer, midi);
            for (size_t k = 0; k < notes.size(); ++k)
                if (notes[k].block == b)
                {
                    const int c = noteChannels[k];
                    out.channelRendered.push_back(engine->getChannelStripBank().renderState(c).renderedThisBlock.load());
                    out.enginePeak.push_back(buffer.getMagnitude(0, notes[k].position, block - notes[k].position));
                }
            out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
            out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
        }
        engine->releaseResources();
        return out;
    }

    static void expectSameSamples(const Render& full, const Render& skipped)
    {
        ASSERT_EQ(full.left.size(), skipped.left.size());
        size_t differing = 0, first = full.left.size();
        for (size_t i = 0; i < full.left.size(); ++i)
            if (full.left[i] != skipped.left[i] || full.right[i] != skipped.right[i])
            {
                ++differing;
                first = std::min(first, i);
            }
        EXPECT_EQ(differing, 0u) << "first difference at sample " << first << " (block " << first / block << ")";
    }
};
} // namespace

TEST_F(SilenceSkipping, AlternatingPlayAndSilenceRendersTheSameSamplesWithSkippingOnAndOff)
{
    // About 6 s of silence after each short note (the reverb's shortest tail
    // needs a few seconds to fall below its sleep level);
    // notes start early, in the middle and late in their blocks.
    const int gap = (int) (6.0 * rate / block);
    const std::vector<Note> notes { { 2, 0, 60, 40 }, { 2 + gap, 3, 67, 20 }, { 2 + 2 * gap, 131, 72, 60 },
                                    { 2 + 3 * gap, 255, 48, 10 } };
    const int blocks = 2 + 4 * gap;
    const auto full = render(false, notes, blocks);
    const auto skipped = render(true, notes, blocks);

    ASSERT_EQ(full.left.size(), skipped.left.size());
    size_t differing = 0, first = full.left.size();
    for (size_t i = 0; i < full.left.size(); ++i)
        if (full.left[i] != skipped.left[i] || full.right[i] != skipped.right[i])
        {
            ++differing;
            first = std::min(first, i);
        }
    EXPECT_EQ(differing, 0u) << "first difference at sample " << first << " (block " << first / block << ")";

    // Skipping did happen: before every note after the first, the limiter
    // had come to rest on the silence (with skipping off it never rests).
    ASSERT_EQ(skipped.restingBefore.size(), notes.size());
    for (size_t k = 1; k < notes.size(); ++k)
    {
        EXPECT_TRUE(skipped.restingBefore[k]) << "note " << k;
        EXPECT_FALSE(full.restingBefore[k]) << "note " << k;
    }

    // Each note's channel is rendered in the block the note starts in, and
    // the note sounds at the engine's output from there (some of the bank's
    // samples open with a few hundred samples of zeros, and the two
    // limiters' lookaheads delay it further at the end of the path); the
    // block before each later note is exact silence.
    ASSERT_EQ(skipped.enginePeak.size(), notes.size());
    for (size_t k = 0; k < notes.size(); ++k)
    {
        EXPECT_TRUE(skipped.channelRendered[k]) << "note " << k << ": its first block was not rendered";
        EXPECT_GT(skipped.enginePeak[k], 0.0f) << "note " << k << " is silent";
        EXPECT_EQ(skipped.enginePeak[k], full.enginePeak[k]) << "note " << k;
    }
    for (size_t k = 1; k < notes.size(); ++k)
    {
        const size_t end = (size_t) notes[k].block * block;
        for (size_t i = end - block; i < end; ++i)
            ASSERT_EQ(skipped.left[i], 0.0f) << "note " << k << ": the block before it is not silent";
    }
}

TEST_F(SilenceSkipping, EverySourceKindRendersTheSameSamplesWithSkippingOnAndOff)
{
    // Each channel plays, falls silent for long enough to come to rest (its
    // sound decayed, the strip's hold run out) while the others play or rest
    // too, and plays again; parameters move during the silences. Notes start
    // early, in the middle and late in their blocks.
    const int gap = (int) (5.0 * rate / block);
    std::vector<Note> notes;
    std::vector<int> channels;
    for (int round = 0; round < 3; ++round)
        for (int c = 0; c < 5; ++c)
        {
            const int start = 2 + round * gap + c * 37;
            notes.push_back({ start, (c * 61 + round * 97) % block, 55 + 3 * c + round, 8 + 4 * c, c + 1 });
            channels.push_back(c);
        }
    const std::vector<Move> moves {
        { 2 + gap - 200, [](TimbresProcessor& e) { setParameter(e.channelParameters(1).eqLow, -5.0f); } },
        { 2 + gap - 150, [](TimbresProcessor& e) { setParameter(e.channelParameters(0).rotMode, 2.0f); } },
        { 2 + gap - 120, [](TimbresProcessor& e) { setParameter(e.channelParameters(2).rotMode, 1.0f); } },
        { 2 + gap - 100, [](TimbresProcessor& e) { setParameter(e.channelParameters(1).comp, 0.9f); } },
        { 2 + gap - 60, [](TimbresProcessor& e) { setParameter(e.channelParameters(0).dly, 0.1f); } },
        { 2 + 2 * gap - 300, [](TimbresProcessor& e) { setParameter(e.channelParameters(4).hcut, 0.4f); } },
        { 2 + 2 * gap - 250, [](TimbresProcessor& e) { setParameter(e.channelParameters(3).rotAmt, 0.5f); } },
        { 2 + 2 * gap - 3, [](TimbresProcessor& e) { setParameter(e.channelParameters(1).eqMid, 2.0f); } },
        { 2 + 2 * gap - 1, [](TimbresProcessor& e) { setParameter(e.channelParameters(2).rotMode, 0.0f); } },
    };
    const int blocks = 2 + 3 * gap + 300;
    const auto full = renderSet(false, notes, moves, blocks, channels);
    const auto skipped = renderSet(true, notes, moves, blocks, channels);
    expectSameSamples(full, skipped);

    // Every note's channel is rendered in the block the note starts in, and
    // the note sounds from there as it does with skipping off.
    ASSERT_EQ(skipped.enginePeak.size(), notes.size());
    for (size_t k = 0; k < notes.size(); ++k)
    {
        EXPECT_TRUE(skipped.channelRendered[k]) << "note " << k << ": its first block was not rendered";
        EXPECT_EQ(skipped.enginePeak[k], full.enginePeak[k]) << "note " << k;
    }
}

// The engine reads a choice's index straight from the parameter, many times a
// block; it must read what the framework's normalised value says, for every
// value a host can send (out of range and not a number included).
TEST(ChoiceRead, IndexEqualsTheOneTheNormalisedValueGives)
{
    juce::AudioParameterChoice choice(juce::ParameterID { "c", 1 }, "c", juce::StringArray { "a", "b", "c" }, 1);
    for (const float v : { 0.0f, 0.2f, 0.25f, 0.3f, 0.5f, 0.7f, 0.75f, 0.8f, 1.0f, 1.5f, -1.0f,
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        choice.setValueNotifyingHost(v);
        const float norm = static_cast<juce::AudioProcessorParameter&>(choice).getValue();
        ASSERT_TRUE(std::isfinite(norm)) << v;
        const int expected = juce::jlimit(0, 2, juce::roundToInt(choice.convertFrom0to1(norm)));
        EXPECT_EQ(tavrel::engine::readChoice(&choice, -7), expected) << v;
    }
}
