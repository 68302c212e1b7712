#pragma once

// The synth pad's per-block settings snapshot: every parameter's value in its
// own type (bools, rounded ints, choice indices, floats in real units), read
// once per block so the audio routines never touch the parameter objects.
// Plain value records; any thread may copy them.

// One layer's values, named by the layer parameter's suffix, plus three
// values derived from them for the filter and the drive.
struct PadSynthLayerSettings
{
    bool enabled = false;
    int osc1Wave = 0, osc2Wave = 0, subWave = 0, noiseType = 0, filterType = 0;
    int osc1Oct = 0, osc2Oct = 0, subOct = 0;
    float osc2Tune = 0, osc1Level = 0, osc2Level = 0, subLevel = 0, noiseLevel = 0;
    float cutoff = 0, resonance = 0, filterEnv = 0, drive = 0;
    float attack = 0, decay = 0, sustain = 0, release = 0;
    float modAttack = 0, modDecay = 0, modSustain = 0, modRelease = 0;
    float pan = 0;
    int lfoWave = 0;
    float lfoRate = 0, lfoDepth = 0, lfoFade = 0, lfoPhase = 0;

    // Derived: state-variable filter damping, drive gain and its normaliser.
    float damping = 1, driveGain = 1, driveNormaliser = 1;
};

struct PadSynthSettings
{
    static constexpr int numLayers = 4;

    bool padEngineEnabled = false;
    float padMasterDb = 0;
    int padMidiChannel = 0, padTranspose = 0, padVelocityCurve = 0, padFixedVelocity = 0, padColour = 0, padGroup = 0;
    bool padHoldMode = false, padToggleMode = false;
    float padToneLow = 0, padToneMid = 0, padToneHigh = 0;
    float padChorusMix = 0, padReverbMix = 0, padDelayMix = 0, padDelayTime = 0, padDelayFeedback = 0;
    bool padEqEnabled = false, padChorusEnabled = false, padReverbEnabled = false, padDelayEnabled = false;
    float padMacroAmbience = 0, padMacroReverb = 0, padMacroDelay = 0, padMacroMaster = 0;
    float padXYX = 0, padXYY = 0, padFadeIn = 0, padFadeOut = 0, padUtilityAttack = 0, padUtilityRelease = 0;
    bool padGateEnabled = false;
    int padGateRate = 0;
    float padGateDepth = 0;

    PadSynthLayerSettings layers[numLayers];
};
