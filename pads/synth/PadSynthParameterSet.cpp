/*
 * Registers the pad's parameters with the audio processor from two constant tables and copies
 * their values into plain snapshot records. A table row ties an id, a range and a default to one
 * snapshot member, so the constructor and capture walk the same rows in the same order and need no
 * code per parameter. Layer rows are used once per layer, with a separate default for each.
 * Programs travel as trees of normalised values keyed by id, which makes ids, ranges and choice
 * lists part of the saved format.
 */
#include "pads/synth/PadSynthParameterSet.h"

#include <cmath>

namespace
{
// Decides both the parameter class that makeParameter creates and the cast that read applies, so a
// new kind needs a case in both switches.
enum class Kind
{
    boolean,
    integer,
    real,      // full range: start, end, step, skew
    realShort, // minimum, maximum and default only: step 0.01, skew 1
    choice
};

// Where a parameter's value lands in the snapshot record S.
template <typename S>
struct Field
{
    // Exactly one of the three pointers is set, by the `at` overload that matches the member's
    // type. read picks one by the row's kind, so boolean rows need a bool member, integer and
    // choice rows an int, and both real kinds a float; the compiler does not check this pairing.
    bool S::*b = nullptr;
    int S::*i = nullptr;
    float S::*f = nullptr;
};
template <typename S>
constexpr Field<S> at(bool S::*p)
{
    Field<S> x;
    x.b = p;
    return x;
}
template <typename S>
constexpr Field<S> at(int S::*p)
{
    Field<S> x;
    x.i = p;
    return x;
}
template <typename S>
constexpr Field<S> at(float S::*p)
{
    Field<S> x;
    x.f = p;
    return x;
}

struct GlobalRow
{
    const char* id;
    const char* name;
    Kind kind;
    // Which of these count depends on the kind: booleans and choices use only def, integers and
    // realShort rows use lo, hi and def, and real rows use all five. For a choice, def is the
    // zero-based index.
    float lo, hi, step, skew, def;
    const char* choices; // '|'-separated
    Field<PadSynthSettings> field;
};

struct LayerRow
{
    // Appended to "padL" and the layer number to form the id, so renaming a suffix detaches the
    // values stored under the old id.
    const char* suffix;
    const char* label;
    Kind kind;
    float lo, hi, step, skew;
    // Indexed by the zero-based layer, so def[0] belongs to the ids starting with "padL1".
    float def[4]; // layers 1..4
    const char* choices;
    Field<PadSynthLayerSettings> field;
};

using S = PadSynthSettings;
using L = PadSynthLayerSettings;
// Order and count matter to saved values, because a choice is stored as index / (count - 1). The
// last of these five names is index 4 and is stored as 1.0; with a sixth name appended, 1.0 would
// select index 5.
const char* const kWaves = "Seno|Triangulo|Serra|Quadrada|Warm";

// The array size is also the loop bound of the constructor and capture, so it must equal the
// number of rows; a row too few would leave a zero-filled entry with a null id. A skew below 1
// gives low values more of the control's travel: padDelayTime at half travel is 0.08 + 1.12 *
// 0.5^(1/0.45), about 0.32 s.
const GlobalRow kGlobals[PadSynthParameterSet::numGlobals] = {
    { "padEngineEnabled", "Pad Engine Ativo", Kind::boolean, 0, 1, 1, 1, 0, nullptr, at(&S::padEngineEnabled) },
    { "padMasterDb", "Pad Master", Kind::real, -60, 6, 0.1f, 1, -9, nullptr, at(&S::padMasterDb) },
    { "padMidiChannel", "Pad Canal MIDI", Kind::integer, 0, 16, 1, 1, 0, nullptr, at(&S::padMidiChannel) },
    { "padTranspose", "Pad Transpose", Kind::integer, -24, 24, 1, 1, 0, nullptr, at(&S::padTranspose) },
    { "padVelocityCurve", "Pad Curva de Velocidade", Kind::choice, 0, 0, 0, 0, 1, "Suave|Normal|Forte|Fixa",
      at(&S::padVelocityCurve) },
    { "padFixedVelocity", "Pad Velocidade Fixa", Kind::integer, 1, 127, 1, 1, 100, nullptr, at(&S::padFixedVelocity) },
    { "padColour", "Pad Cor", Kind::choice, 0, 0, 0, 0, 0,
      "Vermelho|Laranja|Amarelo|Verde|Ciano|Azul|Violeta|Rosa|Lavanda|Branco", at(&S::padColour) },
    { "padGroup", "Pad Grupo", Kind::choice, 0, 0, 0, 0, 0, "Ambiencias|Worship|Profeticos|Texturas",
      at(&S::padGroup) },
    { "padHoldMode", "Pad Hold", Kind::boolean, 0, 1, 1, 1, 1, nullptr, at(&S::padHoldMode) },
    { "padToggleMode", "Pad Toggle", Kind::boolean, 0, 1, 1, 1, 0, nullptr, at(&S::padToggleMode) },
    { "padToneLow", "Pad EQ Low", Kind::realShort, -12, 12, 0, 0, 0, nullptr, at(&S::padToneLow) },
    { "padToneMid", "Pad EQ Mid", Kind::realShort, -12, 12, 0, 0, 0, nullptr, at(&S::padToneMid) },
    { "padToneHigh", "Pad EQ High", Kind::realShort, -12, 12, 0, 0, 0, nullptr, at(&S::padToneHigh) },
    { "padChorusMix", "Pad Chorus", Kind::real, 0, 1, 0.001f, 1, 0.2f, nullptr, at(&S::padChorusMix) },
    { "padReverbMix", "Pad Reverb", Kind::real, 0, 1, 0.001f, 1, 0.38f, nullptr, at(&S::padReverbMix) },
    { "padDelayMix", "Pad Delay", Kind::real, 0, 1, 0.001f, 1, 0.12f, nullptr, at(&S::padDelayMix) },
    { "padDelayTime", "Pad Delay Time", Kind::real, 0.08f, 1.2f, 0.001f, 0.45f, 0.42f, nullptr, at(&S::padDelayTime) },
    { "padDelayFeedback", "Pad Delay Feedback", Kind::real, 0, 0.82f, 0.001f, 1, 0.28f, nullptr,
      at(&S::padDelayFeedback) },
    { "padEqEnabled", "Pad EQ Ativo", Kind::boolean, 0, 1, 1, 1, 1, nullptr, at(&S::padEqEnabled) },
    { "padChorusEnabled", "Pad Chorus Ativo", Kind::boolean, 0, 1, 1, 1, 1, nullptr, at(&S::padChorusEnabled) },
    { "padReverbEnabled", "Pad Reverb Ativo", Kind::boolean, 0, 1, 1, 1, 1, nullptr, at(&S::padReverbEnabled) },
    { "padDelayEnabled", "Pad Delay Ativo", Kind::boolean, 0, 1, 1, 1, 1, nullptr, at(&S::padDelayEnabled) },
    { "padMacroAmbience", "Pad Macro Ambiencia", Kind::realShort, 0, 1, 0, 0, 0.5f, nullptr, at(&S::padMacroAmbience) },
    { "padMacroReverb", "Pad Macro Reverb", Kind::realShort, 0, 1, 0, 0, 0.55f, nullptr, at(&S::padMacroReverb) },
    { "padMacroDelay", "Pad Macro Delay", Kind::realShort, 0, 1, 0, 0, 0.3f, nullptr, at(&S::padMacroDelay) },
    { "padMacroMaster", "Pad Macro Master", Kind::realShort, 0, 1, 0, 0, 0.72f, nullptr, at(&S::padMacroMaster) },
    { "padXYX", "Pad XY X", Kind::realShort, 0, 1, 0, 0, 0.5f, nullptr, at(&S::padXYX) },
    { "padXYY", "Pad XY Y", Kind::realShort, 0, 1, 0, 0, 0.48f, nullptr, at(&S::padXYY) },
    { "padFadeIn", "Pad Fade In", Kind::real, 0.01f, 5, 0.01f, 0.45f, 0.55f, nullptr, at(&S::padFadeIn) },
    { "padFadeOut", "Pad Fade Out", Kind::real, 0.01f, 8, 0.01f, 0.45f, 1.2f, nullptr, at(&S::padFadeOut) },
    { "padUtilityAttack", "Pad Utility Attack", Kind::real, 0.25f, 4, 0.01f, 0.5f, 1, nullptr,
      at(&S::padUtilityAttack) },
    { "padUtilityRelease", "Pad Utility Release", Kind::real, 0.25f, 4, 0.01f, 0.5f, 1, nullptr,
      at(&S::padUtilityRelease) },
    { "padGateEnabled", "Pad Gate Ativo", Kind::boolean, 0, 1, 1, 1, 0, nullptr, at(&S::padGateEnabled) },
    { "padGateRate", "Pad Gate Rate", Kind::choice, 0, 0, 0, 0, 1, "1/4|1/8|1/8T|1/16", at(&S::padGateRate) },
    { "padGateDepth", "Pad Gate Depth", Kind::realShort, 0, 1, 0, 0, 0.65f, nullptr, at(&S::padGateDepth) },
};

// Every row yields four parameters, one per layer, and the size must match the row count as for
// the globals. By default layers 1 and 2 are enabled and 3 and 4 are not. The cutoff's skew of
// 0.28 puts its 2800 Hz default at ((2800 - 70) / 17930)^0.28, about 0.59 of the travel.
const LayerRow kLayerSlots[PadSynthParameterSet::numLayerSlots] = {
    { "Enabled", "Ativa", Kind::boolean, 0, 1, 1, 1, { 1, 1, 0, 0 }, nullptr, at(&L::enabled) },
    { "Osc1Wave", "OSC 1 Forma", Kind::choice, 0, 0, 0, 0, { 2, 1, 0, 0 }, kWaves, at(&L::osc1Wave) },
    { "Osc2Wave", "OSC 2 Forma", Kind::choice, 0, 0, 0, 0, { 1, 0, 0, 0 }, kWaves, at(&L::osc2Wave) },
    { "SubWave", "Sub Forma", Kind::choice, 0, 0, 0, 0, { 0, 0, 0, 0 }, "Seno|Triangulo|Quadrada", at(&L::subWave) },
    { "NoiseType", "Noise Tipo", Kind::choice, 0, 0, 0, 0, { 0, 0, 0, 0 }, "White|Pink|Digital", at(&L::noiseType) },
    { "FilterType",
      "Filtro Tipo",
      Kind::choice,
      0,
      0,
      0,
      0,
      { 0, 0, 0, 0 },
      "Low Pass 24dB|Low Pass 12dB|High Pass|Band Pass",
      at(&L::filterType) },
    { "Osc1Oct", "OSC 1 Oitava", Kind::integer, -2, 2, 1, 1, { 0, 1, 0, 0 }, nullptr, at(&L::osc1Oct) },
    { "Osc2Oct", "OSC 2 Oitava", Kind::integer, -2, 2, 1, 1, { -1, 0, 0, 0 }, nullptr, at(&L::osc2Oct) },
    { "SubOct", "Sub Oitava", Kind::integer, -3, 0, 1, 1, { -2, -2, -2, -2 }, nullptr, at(&L::subOct) },
    { "Osc2Tune", "OSC 2 Tune", Kind::realShort, -50, 50, 0, 0, { 7, -5, -5, -5 }, nullptr, at(&L::osc2Tune) },
    { "Osc1Level",
      "OSC 1 Nivel",
      Kind::realShort,
      0,
      1,
      0,
      0,
      { 0.62f, 0.62f, 0.45f, 0.45f },
      nullptr,
      at(&L::osc1Level) },
    { "Osc2Level",
      "OSC 2 Nivel",
      Kind::realShort,
      0,
      1,
      0,
      0,
      { 0.34f, 0.34f, 0.2f, 0.2f },
      nullptr,
      at(&L::osc2Level) },
    { "SubLevel", "Sub Nivel", Kind::realShort, 0, 1, 0, 0, { 0.16f, 0, 0, 0 }, nullptr, at(&L::subLevel) },
    { "NoiseLevel", "Noise Nivel", Kind::realShort, 0, 1, 0, 0, { 0, 0.035f, 0, 0 }, nullptr, at(&L::noiseLevel) },
    { "Cutoff", "Cutoff", Kind::real, 70, 18000, 0.1f, 0.28f, { 2800, 4200, 4200, 4200 }, nullptr, at(&L::cutoff) },
    { "Resonance",
      "Resonancia",
      Kind::realShort,
      0,
      1,
      0,
      0,
      { 0.18f, 0.18f, 0.18f, 0.18f },
      nullptr,
      at(&L::resonance) },
    { "FilterEnv",
      "Envelope do Filtro",
      Kind::realShort,
      -1,
      1,
      0,
      0,
      { 0.22f, 0.22f, 0.22f, 0.22f },
      nullptr,
      at(&L::filterEnv) },
    { "Drive", "Drive", Kind::realShort, 0, 1, 0, 0, { 0, 0, 0, 0 }, nullptr, at(&L::drive) },
    { "Attack",
      "Attack",
      Kind::real,
      0.003f,
      8,
      0.001f,
      0.34f,
      { 0.75f, 1.25f, 1.25f, 1.25f },
      nullptr,
      at(&L::attack) },
    { "Decay", "Decay", Kind::real, 0.02f, 8, 0.001f, 0.4f, { 1.4f, 1.4f, 1.4f, 1.4f }, nullptr, at(&L::decay) },
    { "Sustain", "Sustain", Kind::realShort, 0, 1, 0, 0, { 0.82f, 0.82f, 0.82f, 0.82f }, nullptr, at(&L::sustain) },
    { "Release",
      "Release",
      Kind::real,
      0.04f,
      14,
      0.001f,
      0.34f,
      { 4.2f, 5.8f, 5.8f, 5.8f },
      nullptr,
      at(&L::release) },
    { "ModAttack",
      "Mod Attack",
      Kind::real,
      0.003f,
      8,
      0.001f,
      0.34f,
      { 0.5f, 0.5f, 0.5f, 0.5f },
      nullptr,
      at(&L::modAttack) },
    { "ModDecay",
      "Mod Decay",
      Kind::real,
      0.02f,
      8,
      0.001f,
      0.4f,
      { 0.8f, 0.8f, 0.8f, 0.8f },
      nullptr,
      at(&L::modDecay) },
    { "ModSustain",
      "Mod Sustain",
      Kind::realShort,
      0,
      1,
      0,
      0,
      { 0.6f, 0.6f, 0.6f, 0.6f },
      nullptr,
      at(&L::modSustain) },
    { "ModRelease",
      "Mod Release",
      Kind::real,
      0.04f,
      14,
      0.001f,
      0.34f,
      { 1.5f, 1.5f, 1.5f, 1.5f },
      nullptr,
      at(&L::modRelease) },
    { "Pan", "Pan", Kind::realShort, -1, 1, 0, 0, { -0.18f, 0.18f, 0, 0 }, nullptr, at(&L::pan) },
    { "LfoWave",
      "LFO Forma",
      Kind::choice,
      0,
      0,
      0,
      0,
      { 0, 0, 0, 0 },
      "Seno|Triangulo|Serra|Sample Hold",
      at(&L::lfoWave) },
    { "LfoRate",
      "LFO Rate",
      Kind::real,
      0.02f,
      12,
      0.001f,
      0.33f,
      { 0.16f, 0.09f, 0.09f, 0.09f },
      nullptr,
      at(&L::lfoRate) },
    { "LfoDepth", "LFO Depth", Kind::realShort, 0, 1, 0, 0, { 0.18f, 0.12f, 0.12f, 0.12f }, nullptr, at(&L::lfoDepth) },
    { "LfoFade", "LFO Fade", Kind::real, 0, 8, 0.01f, 0.45f, { 1.5f, 1.5f, 1.5f, 1.5f }, nullptr, at(&L::lfoFade) },
    { "LfoPhase", "LFO Phase", Kind::realShort, 0, 360, 0, 0, { 0, 0, 0, 0 }, nullptr, at(&L::lfoPhase) },
};

// Returns a bare new object that the caller must hand to an owner; the constructor does so at once
// through addParameter. `choices` may be null for every kind except choice.
juce::RangedAudioParameter* makeParameter(const juce::String& id, const juce::String& name, Kind kind, float lo,
                                          float hi, float step, float skew, float def, const char* choices)
{
    const juce::ParameterID pid { id, 1 };
    switch (kind)
    {
        case Kind::boolean: return new juce::AudioParameterBool(pid, name, def >= 0.5f);
        case Kind::integer: return new juce::AudioParameterInt(pid, name, (int) lo, (int) hi, (int) def);
        case Kind::realShort: return new juce::AudioParameterFloat(pid, name, lo, hi, def);
        case Kind::choice:
            // Only '|' separates names and no quote characters are set, so names such as "Low Pass
            // 24dB" keep their spaces.
            return new juce::AudioParameterChoice(pid, name, juce::StringArray::fromTokens(choices, "|", ""),
                                                  (int) def);
        case Kind::real: break;
    }
    // Kind::real arrives here by leaving the switch, so the function returns a parameter on every
    // path.
    return new juce::AudioParameterFloat(pid, name, juce::NormalisableRange<float>(lo, hi, step, skew), def);
}

// The parameter's current value into the snapshot field, in the parameter's own type.
template <typename Rec>
void read(const juce::RangedAudioParameter* p, Kind kind, const Field<Rec>& field, Rec& out)
{
    // The static casts are unchecked and rely on makeParameter having built the class that belongs
    // to this kind. Choices are stored as their index, not as their text.
    switch (kind)
    {
        case Kind::boolean: out.*field.b = static_cast<const juce::AudioParameterBool*>(p)->get(); break;
        case Kind::integer: out.*field.i = static_cast<const juce::AudioParameterInt*>(p)->get(); break;
        case Kind::choice: out.*field.i = static_cast<const juce::AudioParameterChoice*>(p)->getIndex(); break;
        case Kind::real:
        case Kind::realShort: out.*field.f = static_cast<const juce::AudioParameterFloat*>(p)->get(); break;
    }
}
} // namespace

// Takes zero-based indices but writes a one-based layer number: layerId(0, 14) is "padL1Cutoff".
// Both indices must be within the tables, as nothing checks them here.
juce::String PadSynthParameterSet::layerId(int layerIndex, int slot)
{
    return "padL" + juce::String(layerIndex + 1) + kLayerSlots[slot].suffix;
}

// Registration order fixes each parameter's index in the processor: the 35 globals come first,
// then 32 slots per layer. Layer 2's cutoff therefore sits at 35 + 32 + 14 = 81, counted from the
// first parameter added here. Inserting a row shifts every index after it, while ids stay the
// same.
PadSynthParameterSet::PadSynthParameterSet(juce::AudioProcessor& owner)
{
    auto enter = [&](juce::RangedAudioParameter* p) {
        // The processor takes ownership here. byId, globals and layers hold plain pointers, which
        // are valid only while the processor keeps its parameters.
        owner.addParameter(p);
        byId[p->getParameterID()] = p;
        return p;
    };
    for (int g = 0; g < numGlobals; ++g)
    {
        const auto& r = kGlobals[g];
        globals[g] = enter(makeParameter(r.id, r.name, r.kind, r.lo, r.hi, r.step, r.skew, r.def, r.choices));
    }
    for (int layer = 0; layer < numLayers; ++layer)
        for (int s = 0; s < numLayerSlots; ++s)
        {
            const auto& r = kLayerSlots[s];
            const auto name = "Pad Camada " + juce::String(layer + 1) + " " + r.label;
            layers[layer][s] = enter(
                makeParameter(layerId(layer, s), name, r.kind, r.lo, r.hi, r.step, r.skew, r.def[layer], r.choices));
        }
    // Each cast gives null if the id is missing or its row has changed kind. captureFade
    // dereferences three of these pointers without a check, so those rows must keep their ids and
    // kinds.
    engineEnabled = dynamic_cast<juce::AudioParameterBool*>(find("padEngineEnabled"));
    masterDb = dynamic_cast<juce::AudioParameterFloat*>(find("padMasterDb"));
    midiChannel = dynamic_cast<juce::AudioParameterInt*>(find("padMidiChannel"));
    reverbMix = dynamic_cast<juce::AudioParameterFloat*>(find("padReverbMix"));
    fadeIn = dynamic_cast<juce::AudioParameterFloat*>(find("padFadeIn"));
    fadeOut = dynamic_cast<juce::AudioParameterFloat*>(find("padFadeOut"));
}

// Gives null for an unknown id, which applyParamsTree and normalisedValueOf rely on to skip or
// reject names they do not know.
juce::RangedAudioParameter* PadSynthParameterSet::find(const juce::String& id) const
{
    const auto it = byId.find(id);
    return it != byId.end() ? it->second : nullptr;
}

// Reads the parameters one after another, so a change made during the call may appear in part of
// the record. Code that works from the returned copy sees values that no longer move.
PadSynthSettings PadSynthParameterSet::capture() const
{
    PadSynthSettings s;
    for (int g = 0; g < numGlobals; ++g)
        read(globals[g], kGlobals[g].kind, kGlobals[g].field, s);
    for (int layer = 0; layer < numLayers; ++layer)
    {
        auto& l = s.layers[layer];
        for (int slot = 0; slot < numLayerSlots; ++slot)
            read(layers[layer][slot], kLayerSlots[slot].kind, kLayerSlots[slot].field, l);
        // Resonance 0 gives 1 / 0.55 = 1.82, the default 0.18 gives 1 / 1.801 = 0.56 and 1 gives 1
        // / 7.5 = 0.13. The clamp keeps the divisor at 0.55 or more.
        l.damping = 1.0f / (juce::jlimit(0.0f, 1.0f, l.resonance) * 6.95f + 0.55f);
        l.driveGain = l.drive * 14.0f + 1.0f;
        // Drive 0.1 gives a gain of 2.4 and a normaliser of tanh(2.4) = 0.98. Above the threshold
        // the gain exceeds 1, so the normaliser stays above 0.76 and can never be zero.
        l.driveNormaliser = l.drive > 0.0001f ? std::tanh(l.driveGain) : 1.0f;
    }
    return s;
}

// Fills in only the engine switch and the two fade times, which costs three reads instead of a
// walk through both tables. All other fields keep the record's initial values and say nothing
// about the current parameters.
PadSynthSettings PadSynthParameterSet::captureFade() const
{
    PadSynthSettings s;
    s.padEngineEnabled = engineEnabled->get();
    s.padFadeIn = fadeIn->get();
    s.padFadeOut = fadeOut->get();
    return s;
}

namespace
{
// Never part of a "PARAMS" tree: the engine switch and the MIDI channel belong
// to the setup, not to a sound.
bool outsidePrograms(const juce::String& id)
{
    return id == "padEngineEnabled" || id == "padMidiChannel";
}
} // namespace

// Stores normalised 0..1 values, not real units: a master level of -9 dB is saved as (-9 + 60) /
// 66 = 0.773. Changing a row's range or skew therefore changes what existing trees mean.
juce::ValueTree PadSynthParameterSet::createParamsTree() const
{
    juce::ValueTree tree("PARAMS");
    for (const auto& [id, p] : byId)
        if (!outsidePrograms(id))
            tree.setProperty(id, (double) p->getValue(), nullptr);
    return tree;
}

void PadSynthParameterSet::applyParamsTree(const juce::ValueTree& tree)
{
    if (!tree.isValid())
        return;
    // Walks the tree's properties rather than the parameters, so a parameter the tree does not
    // mention keeps its current value.
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        auto* p = find(name.toString());
        // Unknown names are ignored. The engine switch and MIDI channel are refused here as well
        // as left out on saving, so a tree that does contain them cannot change the setup.
        if (p == nullptr || outsidePrograms(name.toString()))
            continue;
        const float v = (float) tree.getProperty(name);
        // The finite test comes first because clamping cannot repair a NaN. The fallback,
        // getDefaultValue, is normalised too, as setValueNotifyingHost expects.
        p->setValueNotifyingHost(std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : p->getDefaultValue());
    }
}

// Converts a value in real units to the form that PARAMS trees hold, without touching the
// parameter itself. For an unknown id it returns false and leaves `normalised` as it was.
bool PadSynthParameterSet::normalisedValueOf(const juce::String& id, float realValue, double& normalised) const
{
    auto* p = find(id);
    if (p == nullptr)
        return false;
    const auto& range = p->getNormalisableRange();
    // Snapping first rounds to the parameter's step and clamps to its range. For padMasterDb,
    // -9.04 becomes -9.0 and then 0.773, while 10 becomes 6 and then 1.0.
    normalised = (double) range.convertTo0to1(range.snapToLegalValue(realValue));
    return true;
}
