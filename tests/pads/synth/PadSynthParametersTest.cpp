// The synth pad's 163 parameters: registration order, ids, names, ranges and
// defaults as the pad panels and saved states rely on them; the per-block
// snapshot; the "PARAMS" tree of normalised values.
#include "PadSynthTestSupport.h"
#include "support/StubProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A bare processor holding only the parameter set: every parameter at its default.
struct BareProcessor : tavreltest::StubProcessor
{
    // The parameter set registers its parameters with the processor it is given, so
    // `getParameters()` below returns them in the set's own order. As a member it is built after
    // the StubProcessor base, which therefore already exists when the set uses it.
    PadSynthParameterSet set { *this };
};

// The value in real units; a float's own value, unsnapped.
float real(const juce::RangedAudioParameter* p)
{
    // A float parameter is read through `get()` because `convertFrom0to1` snaps to the step: a
    // stored 0.035 on a 0.01 step would come back as a multiple of 0.01 and hide the true default.
    if (auto* f = dynamic_cast<const juce::AudioParameterFloat*>(p))
        return f->get();
    // Choices, bools and integers hold a normalised value and are converted back to an index or
    // number. With ten colours, for example, a normalised 1.0 becomes index 9.
    return p->convertFrom0to1(p->getValue());
}
} // namespace

// The position in `rows` is part of what is tested: row i must be the parameter registered at
// index i, so inserting or moving a global shifts every later comparison.
TEST(PadSynthParameters, GlobalsInTableOrderWithTheirNamesRangesAndDefaults)
{
    // id, name, minimum, maximum, default (choices and bools as index / 0..1).
    const struct
    {
        const char* id;
        const char* name;
        float lo, hi, def;
    } rows[] = {
        { "padEngineEnabled", "Pad Engine Ativo", 0, 1, 0 },
        { "padMasterDb", "Pad Master", -60, 6, -9 },
        { "padMidiChannel", "Pad Canal MIDI", 0, 16, 0 },
        { "padTranspose", "Pad Transpose", -24, 24, 0 },
        { "padVelocityCurve", "Pad Curva de Velocidade", 0, 3, 1 },
        { "padFixedVelocity", "Pad Velocidade Fixa", 1, 127, 100 },
        { "padColour", "Pad Cor", 0, 9, 0 },
        { "padGroup", "Pad Grupo", 0, 3, 0 },
        { "padHoldMode", "Pad Hold", 0, 1, 1 },
        { "padToggleMode", "Pad Toggle", 0, 1, 0 },
        { "padToneLow", "Pad EQ Low", -12, 12, 0 },
        { "padToneMid", "Pad EQ Mid", -12, 12, 0 },
        { "padToneHigh", "Pad EQ High", -12, 12, 0 },
        { "padChorusMix", "Pad Chorus", 0, 1, 0.2f },
        { "padReverbMix", "Pad Reverb", 0, 1, 0.38f },
        { "padDelayMix", "Pad Delay", 0, 1, 0.12f },
        { "padDelayTime", "Pad Delay Time", 0.08f, 1.2f, 0.42f },
        { "padDelayFeedback", "Pad Delay Feedback", 0, 0.82f, 0.28f },
        { "padEqEnabled", "Pad EQ Ativo", 0, 1, 1 },
        { "padChorusEnabled", "Pad Chorus Ativo", 0, 1, 1 },
        { "padReverbEnabled", "Pad Reverb Ativo", 0, 1, 1 },
        { "padDelayEnabled", "Pad Delay Ativo", 0, 1, 1 },
        { "padMacroAmbience", "Pad Macro Ambiencia", 0, 1, 0.5f },
        { "padMacroReverb", "Pad Macro Reverb", 0, 1, 0.55f },
        { "padMacroDelay", "Pad Macro Delay", 0, 1, 0.3f },
        { "padMacroMaster", "Pad Macro Master", 0, 1, 0.72f },
        { "padXYX", "Pad XY X", 0, 1, 0.5f },
        { "padXYY", "Pad XY Y", 0, 1, 0.48f },
        { "padFadeIn", "Pad Fade In", 0.01f, 5, 0.55f },
        { "padFadeOut", "Pad Fade Out", 0.01f, 8, 1.2f },
        { "padUtilityAttack", "Pad Utility Attack", 0.25f, 4, 1 },
        { "padUtilityRelease", "Pad Utility Release", 0.25f, 4, 1 },
        { "padGateEnabled", "Pad Gate Ativo", 0, 1, 0 },
        { "padGateRate", "Pad Gate Rate", 0, 3, 1 },
        { "padGateDepth", "Pad Gate Depth", 0, 1, 0.65f },
    };
    BareProcessor bare;
    const auto& all = bare.getParameters();
    // 163 is 35 globals plus 4 layers of 32 slots. This is an ASSERT because the loop indexes the
    // list directly and must not run on a shorter one.
    ASSERT_EQ(all.size(), 163);
    for (int i = 0; i < 35; ++i)
    {
        // The processor's list holds base-class pointers, which carry neither an id nor a range,
        // so each entry has to be a RangedAudioParameter for the checks that follow.
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(all[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), rows[i].id) << i;
        EXPECT_EQ(p->getName(100), rows[i].name) << i;
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_FLOAT_EQ(p->getNormalisableRange().start, rows[i].lo) << rows[i].id;
        EXPECT_FLOAT_EQ(p->getNormalisableRange().end, rows[i].hi) << rows[i].id;
        // `real` converts bools, choices and integers back from 0..1, so the tolerance absorbs
        // float rounding there; the float parameters are read straight from their stored value.
        EXPECT_NEAR(real(p), rows[i].def, 1e-5f) << rows[i].id;
        // Looking up by id must give the very object registered at this index, which ties the
        // set's lookup to the processor's list.
        EXPECT_EQ(bare.set.find(rows[i].id), p);
    }
    // Steps and skews where the table gives them; short forms step 0.01, skew 1.
    const struct
    {
        // Ids listed here must exist, since the loop uses the pointer from `find` directly.
        const char* id;
        float step, skew;
    } shapes[] = { { "padMasterDb", 0.1f, 1 },       { "padDelayTime", 0.001f, 0.45f },
                   { "padFadeIn", 0.01f, 0.45f },    { "padUtilityAttack", 0.01f, 0.5f },
                   { "padToneLow", 0.01f, 1 },       { "padGateDepth", 0.01f, 1 },
                   { "padL3Cutoff", 0.1f, 0.28f },   { "padL1Attack", 0.001f, 0.34f },
                   { "padL4Decay", 0.001f, 0.4f },   { "padL2LfoRate", 0.001f, 0.33f },
                   { "padL1LfoFade", 0.01f, 0.45f }, { "padL1Osc2Tune", 0.01f, 1 } };
    for (const auto& s : shapes)
    {
        const auto& r = bare.set.find(s.id)->getNormalisableRange();
        // Step and skew decide which real value a normalised one stands for, so a change here
        // alters what a stored 0..1 value means. For padDelayTime at 0.5 with skew 0.45:
        // 0.5^(1/0.45) is about 0.214, giving 0.08 + 1.12 x 0.214, or about 0.32, instead of the
        // linear 0.64.
        EXPECT_FLOAT_EQ(r.interval, s.step) << s.id;
        EXPECT_FLOAT_EQ(r.skew, s.skew) << s.id;
    }
    auto* colours = dynamic_cast<juce::AudioParameterChoice*>(bare.set.find("padColour"));
    // Joining the names checks their number, order and spelling at once. The ten entries match the
    // range 0..9 in the table above, and a reordering would give an existing index another colour.
    EXPECT_EQ(colours->choices.joinIntoString(","),
              "Vermelho,Laranja,Amarelo,Verde,Ciano,Azul,Violeta,Rosa,Lavanda,Branco");
    auto* rates = dynamic_cast<juce::AudioParameterChoice*>(bare.set.find("padGateRate"));
    // Four entries for the range 0..3; the default index 1 is therefore "1/8".
    EXPECT_EQ(rates->choices.joinIntoString(","), "1/4,1/8,1/8T,1/16");
}

TEST(PadSynthParameters, LayerSlotsWithTheirPerLayerDefaults)
{
    // suffix, label, defaults of layers 1..4 in real units (choices as index).
    const struct
    {
        const char* suffix;
        const char* label;
        // One default per layer, so a slot that differs between layers, such as Pan at -0.18,
        // 0.18, 0, 0, needs no special case in the loop.
        float def[4];
    } slots[] = {
        { "Enabled", "Ativa", { 1, 1, 0, 0 } },
        { "Osc1Wave", "OSC 1 Forma", { 2, 1, 0, 0 } },
        { "Osc2Wave", "OSC 2 Forma", { 1, 0, 0, 0 } },
        { "SubWave", "Sub Forma", { 0, 0, 0, 0 } },
        { "NoiseType", "Noise Tipo", { 0, 0, 0, 0 } },
        { "FilterType", "Filtro Tipo", { 0, 0, 0, 0 } },
        { "Osc1Oct", "OSC 1 Oitava", { 0, 1, 0, 0 } },
        { "Osc2Oct", "OSC 2 Oitava", { -1, 0, 0, 0 } },
        { "SubOct", "Sub Oitava", { -2, -2, -2, -2 } },
        { "Osc2Tune", "OSC 2 Tune", { 7, -5, -5, -5 } },
        { "Osc1Level", "OSC 1 Nivel", { 0.62f, 0.62f, 0.45f, 0.45f } },
        { "Osc2Level", "OSC 2 Nivel", { 0.34f, 0.34f, 0.2f, 0.2f } },
        { "SubLevel", "Sub Nivel", { 0.16f, 0, 0, 0 } },
        { "NoiseLevel", "Noise Nivel", { 0, 0.035f, 0, 0 } },
        { "Cutoff", "Cutoff", { 2800, 4200, 4200, 4200 } },
        { "Resonance", "Resonancia", { 0.18f, 0.18f, 0.18f, 0.18f } },
        { "FilterEnv", "Envelope do Filtro", { 0.22f, 0.22f, 0.22f, 0.22f } },
        { "Drive", "Drive", { 0, 0, 0, 0 } },
        { "Attack", "Attack", { 0.75f, 1.25f, 1.25f, 1.25f } },
        { "Decay", "Decay", { 1.4f, 1.4f, 1.4f, 1.4f } },
        { "Sustain", "Sustain", { 0.82f, 0.82f, 0.82f, 0.82f } },
        { "Release", "Release", { 4.2f, 5.8f, 5.8f, 5.8f } },
        { "ModAttack", "Mod Attack", { 0.5f, 0.5f, 0.5f, 0.5f } },
        { "ModDecay", "Mod Decay", { 0.8f, 0.8f, 0.8f, 0.8f } },
        { "ModSustain", "Mod Sustain", { 0.6f, 0.6f, 0.6f, 0.6f } },
        { "ModRelease", "Mod Release", { 1.5f, 1.5f, 1.5f, 1.5f } },
        { "Pan", "Pan", { -0.18f, 0.18f, 0, 0 } },
        { "LfoWave", "LFO Forma", { 0, 0, 0, 0 } },
        { "LfoRate", "LFO Rate", { 0.16f, 0.09f, 0.09f, 0.09f } },
        { "LfoDepth", "LFO Depth", { 0.18f, 0.12f, 0.12f, 0.12f } },
        { "LfoFade", "LFO Fade", { 1.5f, 1.5f, 1.5f, 1.5f } },
        { "LfoPhase", "LFO Phase", { 0, 0, 0, 0 } },
    };
    BareProcessor bare;
    const auto& all = bare.getParameters();
    for (int layer = 0; layer < 4; ++layer)
        for (int s = 0; s < 32; ++s)
        {
            // Layers follow the 35 globals in blocks of 32 slots. padL2Cutoff is layer 1, slot 14,
            // so it sits at 35 + 32 + 14 = 81; the last slot of the last layer lands on 162, the
            // end of the list.
            auto* p = dynamic_cast<juce::RangedAudioParameter*>(all[35 + layer * 32 + s]);
            // Ids and names count layers from 1 while the index counts from 0.
            const auto id = "padL" + juce::String(layer + 1) + slots[s].suffix;
            EXPECT_EQ(p->getParameterID(), id);
            EXPECT_EQ(p->getName(100), "Pad Camada " + juce::String(layer + 1) + " " + slots[s].label);
            EXPECT_NEAR(real(p), slots[s].def[layer], 1e-4f) << id;
        }
    // Defaults hold exactly, though 0.035 is off the 0.01 step.
    EXPECT_EQ(dynamic_cast<juce::AudioParameterFloat*>(bare.set.find("padL2NoiseLevel"))->get(), 0.035f);
}

TEST(PadSynthParameters, SnapshotOfDefaultsAndDerivedFilterValues)
{
    BareProcessor bare;
    // `s` is a copy of the values at this moment. Parameter changes made later do not show in it
    // until `capture` is called again.
    auto s = bare.set.capture();
    EXPECT_TRUE(s.layers[0].enabled);
    EXPECT_TRUE(s.layers[1].enabled);
    EXPECT_FALSE(s.layers[2].enabled);
    EXPECT_FALSE(s.layers[3].enabled);
    EXPECT_EQ(s.padVelocityCurve, 1);
    EXPECT_EQ(s.padFixedVelocity, 100);
    EXPECT_EQ(s.padGateRate, 1);
    EXPECT_FLOAT_EQ(s.padMasterDb, -9.0f);
    EXPECT_EQ(s.layers[0].osc1Wave, 2);
    EXPECT_EQ(s.layers[0].subOct, -2);
    // Damping is the reciprocal of a resonance-dependent term: 0.18 x 6.95 + 0.55 = 1.801, so the
    // default comes to about 0.555.
    EXPECT_NEAR(s.layers[0].damping, 1.0f / (0.18f * 6.95f + 0.55f), 1e-6f);
    EXPECT_FLOAT_EQ(s.layers[0].driveGain, 1.0f);
    // Zero drive is a case of its own: tanh of the gain 1 would be about 0.762, yet the normaliser
    // must be exactly 1 so that an undriven layer keeps its level.
    EXPECT_FLOAT_EQ(s.layers[0].driveNormaliser, 1.0f);

    auto set = [&](const char* id, float v) {
        auto* p = bare.set.find(id);
        // The host-facing setter takes 0..1, so the real value is converted first; storing it
        // snaps it to the parameter's step.
        p->setValueNotifyingHost(p->convertTo0to1(v));
    };
    set("padL1Resonance", 1.0f);
    set("padL2Drive", 1.0f);
    set("padTranspose", -7.0f);
    // A fresh capture is needed to see the three changes, because the earlier snapshot does not
    // follow the parameters.
    s = bare.set.capture();
    // Full resonance gives 6.95 + 0.55 = 7.5, hence a damping of about 0.133, the lowest this
    // formula reaches within a resonance of 0..1.
    EXPECT_NEAR(s.layers[0].damping, 1.0f / 7.5f, 1e-6f);
    // The drive gain runs from 1 at no drive to 15 at full drive, and the normaliser then follows
    // tanh of that gain.
    EXPECT_FLOAT_EQ(s.layers[1].driveGain, 15.0f);
    EXPECT_NEAR(s.layers[1].driveNormaliser, std::tanh(15.0f), 1e-7f);
    // The integer must survive the trip through 0..1: (-7 + 24) / 48 is about 0.354, which has to
    // come back as exactly -7 and not as a neighbour.
    EXPECT_EQ(s.padTranspose, -7);
}

// The idle block reads only the engine switch and the two fade times: they
// are the full snapshot's values, whatever the parameters hold.
TEST(PadSynthParameters, TheFadeSnapshotAgreesWithTheFullOne)
{
    BareProcessor bare;
    auto set = [&](const char* id, float v) {
        auto* p = bare.set.find(id);
        p->setValueNotifyingHost(p->convertTo0to1(v));
    };
    struct Case
    {
        bool on;
        float in, out;
    };
    // The cases cover both switch positions, both ends of the fade-in range (0.01 and 5), the
    // upper end of the fade-out range (8) and values in between.
    for (const auto& c : { Case { false, 0.45f, 1.2f }, Case { true, 0.01f, 8.0f }, Case { true, 5.0f, 0.37f } })
    {
        set("padEngineEnabled", c.on ? 1.0f : 0.0f);
        set("padFadeIn", c.in);
        set("padFadeOut", c.out);
        const auto full = bare.set.capture();
        // Nothing changes a parameter between the two captures, so the fields can be compared for
        // exact equality; any difference would come from how they are read.
        const auto fade = bare.set.captureFade();
        EXPECT_EQ(fade.padEngineEnabled, full.padEngineEnabled);
        EXPECT_EQ(fade.padFadeIn, full.padFadeIn);
        EXPECT_EQ(fade.padFadeOut, full.padFadeOut);
        // These last checks show that the setters took effect. Without them, two snapshots stuck
        // at the defaults would agree as well.
        EXPECT_EQ(full.padEngineEnabled, c.on);
        // Snapping to a 0.01 step can move a value by up to 0.005, and 0.006 leaves a little room
        // for float rounding.
        EXPECT_NEAR(full.padFadeIn, c.in, 0.006f);
        EXPECT_NEAR(full.padFadeOut, c.out, 0.006f);
    }
}

TEST(PadSynthParameters, ParamsTreeHoldsAllButTheSwitchAndTheChannelInIdOrder)
{
    PadSynthProcessor p;
    const auto tree = p.createParamsTree();
    EXPECT_EQ(tree.getType().toString(), "PARAMS");
    // 163 parameters less the engine switch and the MIDI channel.
    ASSERT_EQ(tree.getNumProperties(), 161);
    // Each name is compared with the one before it. The comparison is strict, so a repeated id
    // would fail as well as a misplaced one.
    for (int i = 1; i < tree.getNumProperties(); ++i)
        EXPECT_LT(tree.getPropertyName(i - 1).toString().compare(tree.getPropertyName(i).toString()), 0) << i;
    EXPECT_FALSE(tree.hasProperty("padEngineEnabled"));
    EXPECT_FALSE(tree.hasProperty("padMidiChannel"));
    EXPECT_TRUE(tree.getProperty("padXYX").isDouble());
    // The tree stores the normalised value as a double. For padXYX, whose range is 0..1, that is
    // also its real value.
    EXPECT_DOUBLE_EQ((double) tree.getProperty("padXYX"), (double) p.getParameterSet().find("padXYX")->getValue());
}

TEST(PadSynthParameters, ApplyingATreeClampsSkipsUnknownIdsAndNeverTouchesTheSwitchOrChannel)
{
    PadSynthProcessor p;
    juce::ValueTree t("PARAMS");
    // If these two were applied, 1.0 would switch the engine on and select channel 16, so the
    // checks on both below would fail visibly.
    t.setProperty("padEngineEnabled", 1.0, nullptr);
    t.setProperty("padMidiChannel", 1.0, nullptr);
    t.setProperty("noSuchParameter", 0.3, nullptr);
    // Out-of-range values on either side must end at the nearest limit, 1.7 at 1 and -0.2 at 0,
    // rather than being skipped.
    t.setProperty("padXYX", 1.7, nullptr);
    t.setProperty("padXYY", -0.2, nullptr);
    t.setProperty("padMasterDb", 0.5, nullptr);
    p.applyParamsTree(t);
    EXPECT_FALSE(p.isEngineEnabled());
    EXPECT_EQ(padsynthtest::realValue(p, "padMidiChannel"), 0.0f);
    EXPECT_EQ(p.getParameterSet().find("padXYX")->getValue(), 1.0f);
    EXPECT_EQ(p.getParameterSet().find("padXYY")->getValue(), 0.0f);
    // Snapped to the 0.1 dB step: the middle of -60 .. 6 is -27.
    EXPECT_NEAR(p.masterDb->get(), -27.0f, 1e-4f);
    p.applyParamsTree(juce::ValueTree()); // null: nothing changes
    EXPECT_NEAR(p.masterDb->get(), -27.0f, 1e-4f);
}

TEST(PadSynthParameters, ATreeCreatedAndAppliedRestoresEveryParameter)
{
    PadSynthProcessor p;
    // The fixed seed makes every run use the same values, so a failure can be repeated.
    juce::Random rng(7);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost(rng.nextFloat());
    const auto saved = p.createParamsTree();
    // The values are read back from the parameters, not kept from the generator, because storing a
    // random number snaps it to the parameter's step.
    std::vector<float> before;
    for (auto* param : p.getParameters())
        before.push_back(param->getValue());
    // A second round of random values moves the parameters away from the saved state; otherwise an
    // apply that did nothing would pass.
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost(rng.nextFloat());
    // Read after the second round and before the apply: the switch and the channel must keep these
    // later values, not return to those held when the tree was made. The cast goes to the base
    // class because JUCE's concrete parameter types make `getValue` private.
    const float engine = static_cast<juce::AudioProcessorParameter*>(p.engineEnabled)->getValue();
    const float channel = p.getParameterSet().find("padMidiChannel")->getValue();
    p.applyParamsTree(saved);
    const auto& all = p.getParameters();
    for (int i = 0; i < all.size(); ++i)
    {
        // `before` was filled in registration order, so the same index i finds both the parameter
        // and its saved value; the id only picks out the two exceptions.
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(all[i])->getParameterID();
        if (id == "padEngineEnabled")
            EXPECT_EQ(all[i]->getValue(), engine);
        else if (id == "padMidiChannel")
            EXPECT_EQ(all[i]->getValue(), channel);
        else
            EXPECT_NEAR(all[i]->getValue(), before[(std::size_t) i], 1e-6f) << id;
    }
}
