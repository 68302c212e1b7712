// One program layer onto one channel: the octave split between channel and
// voices, the level routing, the bass organ's drawbars, the names, the key
// range, restores that touch only the effects, and what reaches the sound: a
// synth layer's own filter, an organ layer's level, zone and effects.
#include "engine/session/NordLayerBinder.h"
#include "engine/TimbresProcessor.h"
#include "nord/engine/NpnoTestWriter.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordSplitZones.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using tavreldaw::nord::NordLayerInstance;
using tavreldaw::nord::Stage4Program;

constexpr std::uint32_t kBinderPianoId = 0xB1D0;

// Tests never index the user's own stage-keyboard folders.
struct BinderHome
{
    tavreltest::TempDir home;
    tavreltest::ScopedEnv homeEnv { "HOME", home.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", (home / "data").getFullPathName() };
    tavreltest::TempDir library;
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();

    BinderHome()
    {
        const auto piano = nordtest::sineKeyPianoFile(kBinderPianoId, 1500.0, 1.0);
        EXPECT_TRUE((library / "Binder Grand.npno").replaceWithData(piano.data(), piano.size()));
        engine->prepareToPlay(48000.0, 256);
        engine->nordLibrary().ensureNordFirmwareWaves(library.file());
    }
    ~BinderHome() { engine->releaseResources(); }

    NordLayerBinder::Context context(const Stage4Program& program, bool userInitiated = true) const
    {
        NordLayerBinder::Context c;
        c.program = &program;
        c.sampleRate = 48000.0;
        c.blockSize = 256;
        c.userInitiated = userInitiated;
        c.transposition = NordLayerBinder::transpositionOf(program);
        return c;
    }
    float param(juce::RangedAudioParameter* p) const { return p->convertFrom0to1(p->getValue()); }
};

// Piano A naming the library's piano, over the whole keyboard.
Stage4Program binderPianoProgram(int octave, int level, int wheel)
{
    Stage4Program p;
    p.name = "Binder";
    p.piano.sectionOnPanelA = 1;
    auto& l = p.piano.layers[0];
    l.onPanelA = 1;
    l.pianoId = kBinderPianoId;
    l.octaveShift = octave;
    l.level = level;
    l.levelMorph.wheel = wheel;
    l.fx.reverbOn = 1;
    l.fx.reverbAmount = 77;
    return p;
}

// Synth A with the analog saw, holding while the key is down, its effects off;
// its filter as the case asks.
Stage4Program binderSawProgram(bool filtered)
{
    const auto bytes = nordtest::heldSawProgram().bytes();
    auto p = tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Saw", nullptr);
    EXPECT_TRUE(p.ok);
    auto& l = p.synth.layers[0];
    l.filterOn = filtered ? 1 : 0;
    l.filterType = 1; // LP24
    l.filterFreq = 30;
    l.filterResonance = 40;
    l.filterEnvAmount = 90;
    l.filterEnvAttack = 0;
    l.filterEnvDecay = 50;
    return p;
}

// A3 held for `seconds` through the engine's blocks; the left output.
std::vector<float> binderHoldA3(TimbresProcessor& engine, double seconds)
{
    std::vector<float> left;
    juce::AudioBuffer<float> buffer(2, 256);
    const int blocks = (int) (seconds * 48000.0 / 256);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(1, 57, (juce::uint8) 100), 0);
        buffer.clear();
        engine.processBlock(buffer, m);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
    }
    return left;
}
} // namespace

// The channel takes the octave within -2..2; the voices take the rest, within
// -4..4 for pianos and -6..6 for synths.
TEST(NordLayerBinder, OctaveSplitsBetweenChannelAndVoices)
{
    BinderHome rig;
    const auto piano = binderPianoProgram(3, 100, 0);
    ASSERT_TRUE(rig.engine->stageSession().binder(rig.context(piano)).bindProgramPianoLayer(2, 0, false));
    EXPECT_EQ(rig.param(rig.engine->channelParameters(2).oct), 2.0f);
    ASSERT_NE(rig.engine->nordLayers().layer(2), nullptr);
    EXPECT_EQ(rig.engine->nordLayers().layer(2)->pianoBaseRecord().octaveShift, 1);

    auto synth = binderSawProgram(false);
    synth.synth.layers[0].octaveShift = -7;
    ASSERT_TRUE(rig.engine->stageSession().binder(rig.context(synth)).bindProgramSynthLayer(3, 0, false));
    EXPECT_EQ(rig.param(rig.engine->channelParameters(3).oct), -2.0f);
    ASSERT_NE(rig.engine->nordLayers().layer(3), nullptr);
    EXPECT_EQ(rig.engine->nordLayers().layer(3)->getSettings().octaveShift, -5);
}

// A level the wheel morphs stays in the voices and the channel plays at 127;
// an unmorphed level goes to the channel and the voices play at full gain.
TEST(NordLayerBinder, MorphedLevelStaysInTheVoices)
{
    BinderHome rig;
    struct Case
    {
        int wheel;
        float channelGain, voiceGain;
        std::uint8_t levelMorphOff;
    };
    const Case cases[] = {
        { 40, NordSynth::controlToGain(127.0f), NordSynth::controlToGain(80.0f), 0 },
        { 0, NordSynth::controlToGain(80.0f), 1.0f, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.wheel);
        const auto program = binderPianoProgram(0, 80, c.wheel);
        ASSERT_TRUE(rig.engine->stageSession().binder(rig.context(program)).bindProgramPianoLayer(4, 0, false));
        EXPECT_NEAR(rig.param(rig.engine->channelParameters(4).vol), c.channelGain, 0.006f);
        auto* layer = rig.engine->nordLayers().layer(4);
        ASSERT_NE(layer, nullptr);
        EXPECT_FLOAT_EQ(layer->pianoBaseRecord().level, c.voiceGain);
        EXPECT_EQ(layer->getSettings().levelMorphOff, c.levelMorphOff);
    }
}

// The bass model sounds from the 16' and 8' only: with both pulled out they
// come out full; every other drawbar, the percussion and the scanner are off.
TEST(NordLayerBinder, BassOrganWithoutItsDrawbarsSoundsFull)
{
    BinderHome rig;
    tavreldaw::nord::Stage4OrganSection section;
    auto& l = section.layers[0];
    l.model = 5;
    l.drawbars = { 0, 6, 0, 7, 5, 4, 3, 2, 1 };
    l.percussionOn = 1;
    l.vibratoOn = 1;
    ASSERT_TRUE(rig.engine->stageSession().binder().applyNordOrganToChannel(6, section, 0, "Bass", nullptr, 0, 120));
    auto* organ = rig.engine->getOrCreateOrganLayer(6);
    ASSERT_NE(organ, nullptr);
    const float expected[9] = { 8, 0, 8, 0, 0, 0, 0, 0, 0 };
    for (int d = 0; d < 9; ++d)
        EXPECT_EQ(organ->getParameters().get(4 + d), expected[d]) << "drawbar " << d;
    EXPECT_EQ(organ->getParameters().get(26), 0.0f);
    EXPECT_EQ(organ->getParameters().get(31), 0.0f);
    EXPECT_EQ(rig.engine->getChannelSoundName(6), "Bass");
    EXPECT_FALSE(rig.engine->stageOrgans().channel(6).sustainOff()) << "the layer's sustain switch is on by default";
    // The layer's sustain switch off: the pedal no longer holds the organ.
    l.sustainPedalOn = 0;
    ASSERT_TRUE(rig.engine->stageSession().binder().applyNordOrganToChannel(6, section, 0, "Bass", nullptr, 0, 120));
    EXPECT_TRUE(rig.engine->stageOrgans().channel(6).sustainOff());
}

// A synth program file's layer carries the program's name alone; a synth
// layer of a whole program without samples adds "Stage 4 Synth".
TEST(NordLayerBinder, SynthLayerNames)
{
    BinderHome rig;
    auto program = binderSawProgram(false);
    program.name = "Lead";
    program.kind = tavreldaw::nord::NordFileKind::SynthPreset;
    ASSERT_TRUE(rig.engine->stageSession().binder(rig.context(program)).bindProgramSynthLayer(1, 0, false));
    EXPECT_EQ(rig.engine->getChannelSoundName(1), "Lead");
    program.kind = tavreldaw::nord::NordFileKind::Program;
    ASSERT_TRUE(rig.engine->stageSession().binder(rig.context(program)).bindProgramSynthLayer(1, 0, false));
    EXPECT_EQ(rig.engine->getChannelSoundName(1), "Lead - Stage 4 Synth");
}

// The high note never lies below the low one.
TEST(NordLayerBinder, NoteRangeKeepsHighAtOrAboveLow)
{
    BinderHome rig;
    struct Case
    {
        int low, high, storedLow, storedHigh;
    };
    for (const auto& c : { Case { 100, 20, 100, 100 }, Case { -5, 200, 0, 127 }, Case { 36, 59, 36, 59 } })
    {
        rig.engine->stageSession().binder().setChannelNoteRange(9, c.low, c.high);
        EXPECT_EQ(rig.engine->getChannelRouting().routing(9).noteLow.load(), c.storedLow);
        EXPECT_EQ(rig.engine->getChannelRouting().routing(9).noteHigh.load(), c.storedHigh);
    }
}

// A restored layer (not a person's choice) keeps the channel's volume,
// octave, transposition and key range; only its effects come from the program.
TEST(NordLayerBinder, RestoredPianoChangesOnlyTheEffects)
{
    BinderHome rig;
    auto program = binderPianoProgram(2, 60, 0);
    program.transposeOn = 1;
    program.transpose = 3;
    const auto& p = rig.engine->channelParameters(5);
    tavrel::engine::setParameterValue(p.vol, 0.42f);
    tavrel::engine::setParameterValue(p.oct, -1.0f);
    tavrel::engine::setParameterValue(p.transp, 5.0f);
    rig.engine->getChannelRouting().setKeyRange(5, 30, 70);
    ASSERT_TRUE(rig.engine->stageSession().binder(rig.context(program, false)).bindProgramPianoLayer(5, 0, false));
    EXPECT_NEAR(rig.param(p.vol), 0.42f, 0.006f);
    EXPECT_EQ(rig.param(p.oct), -1.0f);
    EXPECT_EQ(rig.param(p.transp), 5.0f);
    EXPECT_EQ(rig.engine->getChannelRouting().routing(5).noteLow.load(), 30);
    EXPECT_EQ(rig.engine->getChannelRouting().routing(5).noteHigh.load(), 70);
    ASSERT_TRUE(rig.engine->stageSession().hasChannelFxState(5));
    EXPECT_EQ(rig.engine->stageSession().channelFxState(5).reverbAmount, 77);

    // The same layer chosen by a person takes its level, octave, transposition
    // and the whole keyboard.
    ASSERT_TRUE(rig.engine->stageSession().binder(rig.context(program, true)).bindProgramPianoLayer(5, 0, false));
    EXPECT_NEAR(rig.param(p.vol), NordSynth::controlToGain(60.0f), 0.006f);
    EXPECT_EQ(rig.param(p.oct), 2.0f);
    EXPECT_EQ(rig.param(p.transp), 3.0f);
    EXPECT_EQ(rig.engine->getChannelRouting().routing(5).noteLow.load(), 0);
    EXPECT_EQ(rig.engine->getChannelRouting().routing(5).noteHigh.load(), 127);
}

// The program's LP24 with its filter envelope reaches the voices: the channel
// carries the filter (the render hands the channel's filter to the layer every
// block), so the filtered saw sounds darker than the open one instead of the
// same.
TEST(NordLayerBinder, SynthFilterReachesTheVoices)
{
    std::vector<float> open, filtered;
    for (const bool filter : { false, true })
    {
        BinderHome rig;
        const auto program = binderSawProgram(filter);
        ASSERT_TRUE(rig.engine->stageSession().binder(rig.context(program)).bindProgramSynthLayer(0, 0, false));
        const auto& p = rig.engine->channelParameters(0);
        EXPECT_EQ(rig.param(p.nFilterOn) >= 0.5f, filter);
        EXPECT_EQ(rig.param(p.nFilterType), 1.0f);
        EXPECT_NEAR(rig.param(p.nFilterCut), NordSynth::controlToFrequency(30.0f), 1.0f);
        (filter ? filtered : open) = binderHoldA3(*rig.engine, 0.5);
    }
    ASSERT_EQ(open.size(), filtered.size());
    EXPECT_GT(tavreltest::rms(open, 4800), 1e-3);
    EXPECT_GT(tavreltest::rms(filtered, 4800), 1e-4);
    EXPECT_NE(std::vector<float>(open.begin() + 4800, open.end()),
              std::vector<float>(filtered.begin() + 4800, filtered.end()));
    // Low-pass at a low cutoff: the saw's upper partials mostly go. Compare the
    // first differences (a high-pass view) relative to the level.
    const auto edge = [](const std::vector<float>& x) {
        double d = 0.0, s = 0.0;
        for (std::size_t i = 4801; i < x.size(); ++i)
            d += (double) (x[i] - x[i - 1]) * (x[i] - x[i - 1]), s += (double) x[i] * x[i];
        return std::sqrt(d / std::max(s, 1e-12));
    };
    EXPECT_LT(edge(filtered), 0.5 * edge(open));
}

// An organ layer takes its level, its keyboard zone from the split, the
// section's effects and the rotary switches, not only its drawbars.
TEST(NordLayerBinder, OrganLayerTakesLevelZoneAndEffects)
{
    BinderHome rig;
    tavreldaw::nord::Stage4OrganSection section;
    auto& l = section.layers[0];
    l.level = 90;
    l.kbZone = 0;
    l.octaveShift = -1;
    section.rotaryOn = 1;
    section.rotaryFast = 1;
    section.fx.reverbOn = 1;
    section.fx.reverbAmount = 55;
    NordSplitSettings split;
    split.enabled = 1;
    split.point2On = 1;
    split.point2 = 4;
    ASSERT_TRUE(rig.engine->stageSession().binder().applyNordOrganToChannel(7, section, 0, "Hymn (Organ A)", &split, 2, 100));
    const auto& p = rig.engine->channelParameters(7);
    EXPECT_NEAR(rig.param(p.vol), NordSynth::controlToGain(90.0f), 0.006f);
    EXPECT_EQ(rig.param(p.oct), -1.0f);
    EXPECT_EQ(rig.param(p.transp), 2.0f);
    EXPECT_EQ(rig.param(p.rotMode), 2.0f); // fast
    EXPECT_NEAR(rig.param(p.rotAmt), 0.85f, 0.006f);
    const auto range = computeSplitRange(split, 0);
    ASSERT_LT(range.second, 127);
    EXPECT_EQ(rig.engine->getChannelRouting().routing(7).noteLow.load(), range.first);
    EXPECT_EQ(rig.engine->getChannelRouting().routing(7).noteHigh.load(), range.second);
    ASSERT_TRUE(rig.engine->stageSession().hasChannelFxState(7));
    EXPECT_EQ(rig.engine->stageSession().channelFxState(7).reverbAmount, 55);
    EXPECT_EQ(rig.engine->stageSession().channelFxTempo(7), 100);
    EXPECT_EQ(rig.engine->getChannelSoundName(7), "Hymn (Organ A)");
}

// A synth layer that the expression pedal brings in (level 10, the pedal
// adding 117) bound while the keyboard's pedal is already down sounds at once
// at the pedal's level; bound with the pedal up it stays near silent. The
// pedal reaches the engine as the keyboard sends it, as controller 11 in the
// engine's MIDI, and is not sent again after the layer is bound.
TEST(NordLayerBinder, ALayerBoundWithTheExpressionPedalDownStartsWhereThePedalIs)
{
    double heard[2] {};
    for (const int pedal : { 0, 127 })
    {
        BinderHome rig;
        auto program = binderSawProgram(false);
        auto& l = program.synth.layers[0];
        l.level = 10;
        l.levelMorph.pedal = 117;
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer m;
            m.addEvent(juce::MidiMessage::controllerEvent(1, 11, pedal), 0);
            rig.engine->processBlock(buffer, m);
        }
        EXPECT_EQ(rig.engine->stageSession().getPedalPosition(), pedal);
        ASSERT_TRUE(rig.engine->stageSession().binder(rig.context(program)).bindProgramSynthLayer(0, 0, false));
        heard[pedal == 0 ? 0 : 1] = tavreltest::rms(binderHoldA3(*rig.engine, 0.5), 4800);
    }
    EXPECT_GT(heard[1], 1e-3);
    EXPECT_GT(heard[1], 8.0 * heard[0]) << "pedal up " << heard[0] << ", pedal down " << heard[1];
}
