// The synth pad node as the graph plays it: the engine switch and its fade,
// hold, toggle and normal release, stealing with a decaying tail, more than
// 256 MIDI events in one block, channel filtering, pitch bend, silencing, the
// master gain and the idle flush.
#include "PadSynthTestSupport.h"
#include "support/DspRobustness.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

using padsynthtest::Driver;
using padsynthtest::setReal;

namespace
{
juce::MidiMessage on(int note, int channel = 1, int velocity = 100)
{
    // The cast selects JUCE's overload with a raw velocity of 0..127; the float overload would
    // expect 0..1.
    return juce::MidiMessage::noteOn(channel, note, (juce::uint8) velocity);
}
juce::MidiMessage off(int note, int channel = 1)
{
    return juce::MidiMessage::noteOff(channel, note);
}

// Largest absolute sample in [from, to). `to` is cut to the length of `x`, and an empty range
// gives 0.
double peak(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double m = 0.0;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i)
        m = std::max(m, (double) std::abs(x[i]));
    return m;
}
} // namespace

TEST(PadSynthProcessor, EngineOffIgnoresNotesAndOnFadesInOverItsFadeInTime)
{
    PadSynthProcessor p;
    Driver d(p);
    EXPECT_FALSE(p.isEngineEnabled());
    d.send(on(60));
    d.runSeconds(0.5);
    // A note sent while the engine is off is dropped, not kept for later: half a second on there
    // is still no voice, and the output is exactly 0.
    EXPECT_EQ(padsynthtest::activeVoices(p), 0);
    EXPECT_EQ(peak(d.left, 0, d.left.size()), 0.0);

    p.setEngineEnabled(true);
    EXPECT_NEAR(padsynthtest::realValue(p, "padFadeIn"), 0.55f, 1e-4f);
    d.send(on(60));
    // The voice exists as soon as `send` returns, so `send` itself renders a block. That block
    // counts towards the fade and is subtracted from the first wait below.
    EXPECT_EQ(padsynthtest::activeVoices(p), 1);
    // The fade rises linearly: halfway after 0.275 s, full after 0.55 s.
    const double blockSeconds = 256.0 / 48000.0;
    d.runSeconds(0.275 - blockSeconds);
    // One block of 256 samples advances a 0.55 s fade by about 0.0097, so the tolerance of 0.01
    // allows for the fade being off by roughly one block.
    EXPECT_NEAR(p.getEngineFade(), 0.5f, 0.01f);
    d.runSeconds(0.275);
    EXPECT_NEAR(p.getEngineFade(), 1.0f, 0.015f);
    d.runSeconds(0.02);
    EXPECT_FLOAT_EQ(p.getEngineFade(), 1.0f);
    // The last 4800 samples are the final 0.1 s, by which time the fade has reached 1 and no
    // longer hides the voice.
    EXPECT_GT(peak(d.left, d.left.size() - 4800, d.left.size()), 1e-3);

    // Off: no new notes, and the output fades over padFadeOut (1.2 s) while the voice runs on.
    p.setEngineEnabled(false);
    d.runSeconds(0.6);
    // Halfway through the 1.2 s fade-out, so switching off uses padFadeOut and not the shorter
    // fade-in time.
    EXPECT_NEAR(p.getEngineFade(), 0.5f, 0.01f);
    d.send(on(64));
    EXPECT_EQ(padsynthtest::findVoice(p, 64), nullptr);
    d.runSeconds(0.7);
    // 0.6 s, one block for the refused note and 0.7 s add up to about 1.305 s, past the end of the
    // 1.2 s fade, so the value must be exactly 0.
    EXPECT_EQ(p.getEngineFade(), 0.0f);
    // Switching off only fades the output; it does not end voices, and no note off was sent for
    // this one.
    EXPECT_NE(padsynthtest::findVoice(p, 60), nullptr);
}

TEST(PadSynthProcessor, HoldToggleAndNormalRelease)
{
    const struct
    {
        bool hold, toggle;
        const char* name;
    } cases[] = { { true, false, "hold (default)" }, { false, false, "normal" }, { false, true, "toggle" } };
    for (const auto& c : cases)
    {
        PadSynthProcessor p;
        // Hold is on by default, so the normal and toggle cases must turn it off explicitly.
        setReal(p, "padHoldMode", c.hold ? 1.0f : 0.0f);
        setReal(p, "padToggleMode", c.toggle ? 1.0f : 0.0f);
        p.setEngineEnabled(true);
        Driver d(p);
        d.send(on(60));
        d.runSeconds(0.1);
        d.send(off(60));
        // The pointer refers to the voice's own record, so its state can be inspected after the
        // note off without copying it.
        const auto* v = padsynthtest::findVoice(p, 60);
        ASSERT_NE(v, nullptr) << c.name;
        if (c.hold || c.toggle)
        {
            EXPECT_TRUE(v->held) << c.name << ": a note off leaves the note sounding";
            EXPECT_FALSE(padsynthtest::releasing(*v)) << c.name;
        }
        else
        {
            // Without hold or toggle the note off starts the release, but the voice stays findable
            // while it fades, which is why the lookup above succeeds.
            EXPECT_FALSE(v->held) << c.name;
            EXPECT_TRUE(padsynthtest::releasing(*v)) << c.name;
        }
        if (c.toggle)
        {
            // A second press of the sounding note ends it and starts no voice.
            d.send(on(60));
            // The count stays at 1 because the releasing voice still counts as active. A second
            // voice for the same note would make it 2.
            EXPECT_EQ(padsynthtest::activeVoices(p), 1) << c.name;
            EXPECT_TRUE(padsynthtest::releasing(*padsynthtest::findVoice(p, 60))) << c.name;
        }
    }
}

TEST(PadSynthProcessor, TwentyFifthNoteStealsTheOldestWithAFiveMillisecondTail)
{
    PadSynthProcessor p;
    p.setEngineEnabled(true);
    Driver d(p, 48000.0, 64);
    // Starting the notes 10 ms apart gives each voice its own start time, so "the oldest" is
    // clearly note 40. Hold is on by default and keeps all 24 sounding.
    for (int n = 0; n < 24; ++n)
    {
        d.send(on(40 + n));
        d.runSeconds(0.01);
    }
    ASSERT_EQ(padsynthtest::activeVoices(p), 24);
    const auto* oldest = padsynthtest::findVoice(p, 40);
    ASSERT_NE(oldest, nullptr);
    // These are copies, taken before the steal, because the new note reuses the record they come
    // from.
    const float lastL = oldest->lastLeft, lastR = oldest->lastRight;
    // With a last sample of 0 the tail checks below would hold for any decay factor.
    ASSERT_NE(lastL, 0.0f);

    juce::MidiBuffer b;
    b.addEvent(on(64), 0);
    d.midi = b;
    d.buffer.setSize(2, 1, false, false, true); // one sample: the tail as it starts
    // The block is processed directly so that it stays one sample long and the tail has decayed
    // exactly once when it is read.
    p.processBlock(d.buffer, d.midi);
    EXPECT_EQ(padsynthtest::findVoice(p, 40), nullptr) << "the earliest start was taken";
    const auto* stolen = padsynthtest::findVoice(p, 64);
    ASSERT_NE(stolen, nullptr);
    EXPECT_EQ(stolen, oldest) << "the same voice record, reused";
    // A per-sample factor. Falling to 0.001 in 240 samples needs 0.001^(1/240), about 0.9716.
    const float decay = p.getVoiceBank().tailDecayFactor();
    // The tail starts from the stolen voice's last output sample, so the old sound runs out from
    // where it stood instead of stopping with a step.
    EXPECT_NEAR(stolen->tailLeft, lastL * decay, 1e-6f);
    EXPECT_NEAR(stolen->tailRight, lastR * decay, 1e-6f);
    // 60 dB down within 5 ms (240 samples at 48 kHz).
    EXPECT_NEAR(std::pow(decay, 240.0f), 0.001f, 1e-5f);
    // 239 samples plus the single one above make the 240 of the 5 ms tail.
    d.buffer.setSize(2, 239, false, false, true);
    d.midi.clear();
    p.processBlock(d.buffer, d.midi);
    EXPECT_LE(std::abs(stolen->tailLeft), std::abs(lastL) * 0.001f + 1e-7f);
}

TEST(PadSynthProcessor, ThreeHundredNoteOffsInOneBlockAllApply)
{
    PadSynthProcessor p;
    // With hold on, the note offs would leave the notes sounding and there would be no release to
    // check.
    setReal(p, "padHoldMode", 0.0f);
    p.setEngineEnabled(true);
    Driver d(p);
    juce::MidiBuffer notes;
    for (int n = 0; n < 24; ++n)
        notes.addEvent(on(40 + n), n);
    d.run(notes);
    d.runSeconds(0.1);
    ASSERT_EQ(padsynthtest::activeVoices(p), 24);

    // 276 note offs of channel 2 (nothing sounds there) first, then the 24 that
    // matter: all beyond the 256th, so they apply at the end of the block.
    juce::MidiBuffer offs;
    // The sample offsets wrap at 256 to stay inside the block. The buffer keeps events in time
    // order and puts equal times in order of insertion, so the 24 offs added later at sample 255
    // follow all 276 and become events 277 to 300.
    for (int i = 0; i < 276; ++i)
        offs.addEvent(off(i % 128, 2), i % 256);
    for (int n = 0; n < 24; ++n)
        offs.addEvent(off(40 + n), 255);
    offs.addEvent(on(90), 255); // a late note on is lost
    d.run(offs);
    for (int n = 0; n < 24; ++n)
    {
        const auto* v = padsynthtest::findVoice(p, 40 + n);
        ASSERT_NE(v, nullptr);
        // Releasing the notes shows that note offs beyond the 256th event still take effect;
        // dropping them would leave notes hanging.
        EXPECT_FALSE(v->held) << n;
        EXPECT_TRUE(padsynthtest::releasing(*v)) << n;
    }
    // A note on that far back is treated differently from a note off: it starts no voice.
    EXPECT_EQ(padsynthtest::findVoice(p, 90), nullptr);
}

TEST(PadSynthProcessor, MidiChannelFilter)
{
    for (int channel : { 0, 3 })
    {
        PadSynthProcessor p;
        setReal(p, "padMidiChannel", (float) channel);
        p.setEngineEnabled(true);
        Driver d(p);
        for (int ch = 1; ch <= 16; ++ch)
            d.send(on(40 + ch, ch));
        // Channel 0 accepts all sixteen channels, while 3 accepts only its own. Sixteen notes stay
        // below the 24 voices, so stealing cannot change the count.
        EXPECT_EQ(padsynthtest::activeVoices(p), channel == 0 ? 16 : 1);
        if (channel == 3)
        {
            EXPECT_NE(padsynthtest::findVoice(p, 43, 3), nullptr);
        }
    }
}

TEST(PadSynthProcessor, PitchBendRangeIsTwoSemitones)
{
    const struct
    {
        // The two data bytes form a 14-bit value, msb x 128 + lsb, spread evenly over -2..2
        // semitones. The centre, 8192, lies just above the middle of 0..16383: 4 x 8192 / 16383 -
        // 2 is about 0.000122, not exactly 0.
        int lsb, msb;
        float semitones;
    } cases[] = { { 0, 0, -2.0f }, { 0x7F, 0x7F, 2.0f }, { 0x00, 0x40, 0.00012208f } };
    for (const auto& c : cases)
    {
        PadSynthProcessor p;
        Driver d(p);
        juce::MidiBuffer b;
        // The low half of the status byte counts channels from 0, so 0xE4 is a pitch bend on
        // channel 5, the number `bendOf` takes.
        const juce::uint8 bytes[] = { 0xE4, (juce::uint8) c.lsb, (juce::uint8) c.msb };
        b.addEvent(bytes, 3, 0);
        d.run(b);
        // The engine is still off here, so a bend is tracked even while notes are ignored.
        EXPECT_NEAR(p.getVoiceBank().bendOf(5), c.semitones, 1e-6f);
    }
    // And a sounding voice follows: A4 on oscillator 1 of layer 1 bent down 2 semitones.
    PadSynthProcessor p;
    p.setEngineEnabled(true);
    setReal(p, "padL1Osc1Oct", 0.0f);
    Driver d(p);
    d.send(on(69));
    // The increment is in cycles per sample: 440 / 48000, about 0.00917.
    const float before = padsynthtest::findVoice(p, 69)->layers[0].osc1Inc;
    EXPECT_NEAR(before, 440.0f / 48000.0f, 1e-7f);
    d.send(juce::MidiMessage::pitchWheel(1, 0));
    // Bending must change a note that already sounds. Two semitones down multiply the increment by
    // about 0.891, taking 440 Hz to about 392 Hz.
    EXPECT_NEAR(padsynthtest::findVoice(p, 69)->layers[0].osc1Inc, before * std::pow(2.0f, -2.0f / 12.0f), 1e-7f);
}

TEST(PadSynthProcessor, AllSoundOffAllNotesOffAndTheSustainPedal)
{
    PadSynthProcessor p;
    // Hold is turned off so that controller 123 and the pedal can let notes release.
    setReal(p, "padHoldMode", 0.0f);
    p.setEngineEnabled(true);
    Driver d(p);
    d.send(on(60, 5));
    d.send(on(62, 6));
    d.send(juce::MidiMessage::controllerEvent(5, 120, 0));
    EXPECT_EQ(padsynthtest::findVoice(p, 60, 5), nullptr) << "controller 120 silences channel 5 at once";
    EXPECT_NE(padsynthtest::findVoice(p, 62, 6), nullptr) << "other channels keep playing";
    d.send(juce::MidiMessage::controllerEvent(6, 123, 0));
    ASSERT_NE(padsynthtest::findVoice(p, 62, 6), nullptr) << "controller 123 lets it release";
    EXPECT_TRUE(padsynthtest::releasing(*padsynthtest::findVoice(p, 62, 6)));

    // The pedal goes down before the note, so the note off finds it pressed and marks the voice as
    // sustained instead of releasing it.
    d.send(juce::MidiMessage::controllerEvent(1, 64, 127));
    d.send(on(64));
    d.send(off(64));
    const auto* v = padsynthtest::findVoice(p, 64);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->sustained);
    EXPECT_FALSE(padsynthtest::releasing(*v));
    // Lifting the pedal carries out the postponed note off: the sustained mark goes and the
    // release begins.
    d.send(juce::MidiMessage::controllerEvent(1, 64, 0));
    EXPECT_FALSE(v->sustained);
    EXPECT_TRUE(padsynthtest::releasing(*v));
}

TEST(PadSynthProcessor, AllNotesOffRequestSilencesEveryVoiceAtTheNextBlock)
{
    PadSynthProcessor p;
    p.setEngineEnabled(true);
    Driver d(p);
    d.send(on(60, 1));
    d.send(on(67, 9));
    // The request is an atomic flag that only takes effect when the next block runs.
    p.releaseAllRequest.store(true);
    d.run();
    // The block clears the flag, so one request silences the voices once and does not affect notes
    // played afterwards.
    EXPECT_FALSE(p.releaseAllRequest.load());
    // Voices on both channels are gone after a single block, so they are cut rather than released.
    EXPECT_EQ(padsynthtest::activeVoices(p), 0);
}

TEST(PadSynthProcessor, MasterGainFollowsMasterDbAndTheMacro)
{
    // Two identical pads but for padMasterDb: the dry outputs differ by the dB step.
    auto render = [](float masterDb) {
        PadSynthProcessor p;
        padsynthtest::dryOutput(p);
        setReal(p, "padMasterDb", masterDb);
        setReal(p, "padMacroMaster", 0.72f);
        p.setEngineEnabled(true);
        Driver d(p);
        d.send(on(57));
        d.runSeconds(1.0);
        // Measuring starts at sample 24000, half a second in. Both renders are still rising in the
        // default attack, but equally, so the envelope cancels in their ratio.
        return tavreltest::rms(d.left, 24000);
    };
    const double quiet = render(-9.0f), loud = render(1.0f);
    ASSERT_GT(quiet, 0.0);
    // From -9 dB to 1 dB is a step of 10 dB, and with the effects dry nothing else differs between
    // the renders.
    EXPECT_NEAR(20.0 * std::log10(loud / quiet), 10.0, 0.01);

    // padMasterDb -9 with padMacroMaster 0.72: -9 + 7.2 - 8 = -9.8 dB. The
    // voice's own level is known for a bare sine layer at sustain 1.
    PadSynthProcessor p;
    padsynthtest::dryOutput(p);
    setReal(p, "padMasterDb", -9.0f);
    setReal(p, "padMacroMaster", 0.72f);
    // Layer 2 is on by default and would add its own sound; layers 3 and 4 start disabled.
    setReal(p, "padL2Enabled", 0.0f);
    for (const auto& [id, v] : std::initializer_list<std::pair<const char*, float>> { { "padL1Osc1Wave", 0 },
                                                                                      { "padL1Osc2Level", 0 },
                                                                                      { "padL1SubLevel", 0 },
                                                                                      { "padL1NoiseLevel", 0 },
                                                                                      { "padL1Sustain", 1 },
                                                                                      { "padL1Attack", 0.003f },
                                                                                      { "padL1LfoDepth", 0 },
                                                                                      { "padL1Pan", 0 },
                                                                                      { "padL1FilterType", 1 },
                                                                                      { "padL1Cutoff", 18000 },
                                                                                      { "padL1FilterEnv", 0 },
                                                                                      { "padL1Osc1Oct", 0 },
                                                                                      { "padL1Resonance", 0.5f } })
        setReal(p, id, v);
    // The shortest fade-in and the 3 ms attack are both over long before the measured half second,
    // so neither lowers the level.
    setReal(p, "padFadeIn", 0.01f);
    p.setEngineEnabled(true);
    Driver d(p);
    d.send(on(45, 1, 127)); // 110 Hz, far below the cutoff
    d.runSeconds(1.0);
    // Sine of amplitude 0.62 x 0.3 (velocity 1), centre pan sqrt(1/2), through
    // a low pass whose gain at 110 Hz is 1 within 0.01 dB; the framework's
    // reverb passes its dry level 1 as a gain of 2.
    const double expected = 2.0 * 0.62 * 0.3 * std::sqrt(0.5) * std::pow(10.0, -9.8 / 20.0) / std::sqrt(2.0);
    // The expected RMS works out at about 0.060; the last division by sqrt(2) turns the sine's
    // amplitude into its RMS.
    EXPECT_NEAR(tavreltest::rms(d.left, 24000) / expected, 1.0, 0.01);
    // Note 45 is two octaves below A4, 440 / 4 = 110 Hz, so this also shows that no octave shift
    // or detune is left in the patch.
    EXPECT_NEAR(tavreltest::zeroCrossingHz(d.left, 48000.0, 24000), 110.0, 0.2);
}

TEST(PadSynthProcessor, GateAtAQuarterSwingsTheLevelTwiceASecond)
{
    PadSynthProcessor p;
    padsynthtest::dryOutput(p);
    setReal(p, "padGateEnabled", 1.0f);
    setReal(p, "padGateRate", 0.0f); // "1/4"
    // Only at full depth does the gate close completely, which the dip threshold below depends on.
    setReal(p, "padGateDepth", 1.0f);
    setReal(p, "padFadeIn", 0.01f);
    p.setEngineEnabled(true);
    Driver d(p);
    d.send(on(57));
    d.runSeconds(4.0);
    // 10 ms windows over the last two seconds: the level dips to 0 twice a
    // second and reaches its full value between the dips.
    std::vector<double> level;
    // The last 96000 samples split into 200 windows of 480, which skips the attack at the start of
    // the note.
    for (std::size_t from = d.left.size() - 96000; from + 480 <= d.left.size(); from += 480)
        level.push_back(tavreltest::rms(d.left, from, from + 480));
    const double top = *std::max_element(level.begin(), level.end());
    int dips = 0;
    // A dip is a local minimum below 5 % of the top level. Comparing with <= on the left and < on
    // the right counts a flat bottom of several equal windows only once. The loop leaves out the
    // first and last window because they lack a neighbour.
    for (std::size_t i = 1; i + 1 < level.size(); ++i)
        if (level[i] < 0.05 * top && level[i] <= level[i - 1] && level[i] < level[i + 1])
            ++dips;
    // Two dips a second over two seconds, which is one for each quarter note at 120 beats a
    // minute.
    EXPECT_EQ(dips, 4);
}

TEST(PadSynthProcessor, AfterFourSecondsOfSilenceANewNoteSoundsWithItsEffects)
{
    PadSynthProcessor p;
    // Hold would keep the note sounding after its note off, and the pad would not become silent.
    setReal(p, "padHoldMode", 0.0f);
    // The framework's reverb never falls silent once excited (its anti-denormal
    // rounding keeps a limit cycle near -110 dB), so only a dry reverb lets the
    // output reach the 1e-7 silence the idle detection waits for.
    setReal(p, "padReverbEnabled", 0.0f);
    // All four layers get the same short release, so the silence does not depend on which ones are
    // enabled.
    for (int l = 1; l <= 4; ++l)
        setReal(p, "padL" + juce::String(l) + "Release", 0.04f);
    p.setEngineEnabled(true);
    Driver d(p);
    // The sizes at 48 kHz, 3840 and 120000 samples, are noted before the idle period to compare
    // with those after it.
    const int chorus = p.getEffects().chorusLineSize(), delay = p.getEffects().delayLineSize();
    EXPECT_EQ(chorus, (int) std::ceil(0.08 * 48000));
    EXPECT_EQ(delay, (int) std::ceil(2.5 * 48000));
    d.send(on(60));
    d.runSeconds(0.5);
    d.send(off(60));
    // Right after the note off the release and the effect tails are still running, so the pad must
    // not count as idle yet.
    EXPECT_FALSE(p.isIdle());
    d.runSeconds(30.0); // the reverb tail dies, then 4 s of silence
    EXPECT_TRUE(p.isIdle());
    // Going idle must leave the delay lines at their full length, so that the next note finds its
    // effects ready to use.
    EXPECT_EQ(p.getEffects().chorusLineSize(), chorus);
    EXPECT_EQ(p.getEffects().delayLineSize(), delay);
    // Marks where the new note's output begins; without it the peak check could pass on the first
    // note alone.
    const auto before = d.left.size();
    d.send(on(60));
    d.runSeconds(1.0);
    EXPECT_FALSE(p.isIdle());
    EXPECT_GT(peak(d.left, before, d.left.size()), 1e-3);
}

TEST(PadSynthProcessor, BusesNameAndProgramsAsTheGraphSeesThem)
{
    PadSynthProcessor p;
    EXPECT_EQ(p.getName(), "TavrelDAW Pad Engine");
    EXPECT_EQ(PadSynthProcessor::getInternalPluginId(), "internal:v1:pad-synth");
    EXPECT_EQ(p.getTotalNumInputChannels(), 0);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Pad Engine");
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 9.0);
    EXPECT_EQ(p.getNumPrograms(), 16);
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.checkBusesLayoutSupported(layout));
    // The bus is changed in place so that only the channel count differs from the layout just
    // accepted.
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE(p.checkBusesLayoutSupported(layout));
    // A layout with no output bus at all is refused too.
    EXPECT_FALSE(p.checkBusesLayoutSupported({}));

    // Fewer than two channels: silence, nothing else.
    p.setEngineEnabled(true);
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> mono(1, 64);
    mono.clear();
    // A non-zero sample is planted so that the silence checked below can only come from the block
    // clearing the buffer.
    mono.setSample(0, 3, 0.5f);
    juce::MidiBuffer m;
    m.addEvent(on(60), 0);
    p.processBlock(mono, m);
    EXPECT_EQ(mono.getMagnitude(0, 0, 64), 0.0f);
    // The note on is ignored although the engine is on, so an unsuitable buffer leaves no voice
    // behind to sound later.
    EXPECT_EQ(padsynthtest::activeVoices(p), 0);
}

TEST(PadSynthProcessor, WhateverAudioTheGraphHandsInTheOutputStaysFiniteAndBounded)
{
    PadSynthProcessor p;
    p.setEngineEnabled(true);
    Driver d(p);
    juce::MidiBuffer chord;
    // Six notes at full velocity sound together, and the default hold mode keeps them going
    // through the blocks that follow, so the output is tested under load.
    for (int n : { 48, 55, 60, 64, 67, 72 })
        chord.addEvent(on(n, 1, 127), 0);
    d.run(chord);
    juce::MidiBuffer none;
    // The pad has no audio input, so whatever the buffer holds on entry must not leak into the
    // output.
    tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) { p.processBlock(b, none); }, 2, 256, 4.0f);
}
