/*
 * Turns a channel's staging values into the effects chain's gains, level ramp, tempo lock and
 * rotary settings. applyTo picks gains and a level by channel kind, updates the ramp, then makes
 * one rotary call, which switches the rotary off for channels that don't use it. For an organ the
 * level comes from organMorphLevel, fed with the chain's own morph sources.
 */
#include "engine/voice/ChannelChainStage.h"

#include "nord/engine/NordEffectsChain.h"
#include "nord/engine/curves/NordSynthCurves.h"

#include <algorithm>

namespace
{
float unit(float v) noexcept
{
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
} // NaN gives 0
} // namespace

bool ChannelChainStage::organMorphLevel(std::uint64_t word, float wheel, float aftertouch, float pedal,
                                        float& gain) noexcept
{
    // The upper half of the word only marks that a level is present. On false, gain is left
    // untouched, so the caller keeps its own starting value.
    if ((word >> 32) == 0)
        return false;
    const auto amount = [word](int shift) { return (float) (std::int8_t)((word >> shift) & 0xFF); };
    // The low byte is the base level and the next three are signed amounts for wheel, aftertouch
    // and pedal. Base 100 with wheel byte 0xEC (-20) and the wheel at 0.5 gives 90; sums outside
    // 0..127 are clamped before the gain lookup.
    const float level =
        (float) (word & 0xFF) + amount(8) * unit(wheel) + amount(16) * unit(aftertouch) + amount(24) * unit(pedal);
    gain = NordSynth::controlToGain(std::clamp(level, 0.0f, 127.0f));
    return true;
}

void ChannelChainStage::applyTo(NordEffectsChain& chain) const noexcept
{
    chain.levelBeforeRotary = levelBeforeRotary ? 1 : 0;
    chain.tempoPhase = tempoPhase;
    chain.beatsPerSample = beatsPerSample;

    bool levelOn = false;
    float level = 1.0f;
    switch (kind)
    {
        case Kind::pianoLayer:
            chain.inputGain = 1.14f;
            chain.outputGain = 2.5f;
            levelOn = layerLevelOn;
            level = layerLevel;
            break;
        case Kind::synthLayer:
            chain.inputGain = 0.25f;
            chain.outputGain = 3.25f;
            levelOn = layerLevelOn;
            level = layerLevel;
            break;
        case Kind::stageOrgan:
        {
            chain.inputGain = 1.6f;
            chain.outputGain = 1.3f;
            const auto sources = chain.getMorphSources();
            levelOn = organMorphLevel(organMorphWord, sources.x, sources.y, sources.z, level);
            break;
        }
        case Kind::plain: chain.inputGain = chain.outputGain = 1.0f; break;
    }
    // A ramp switched on starts at its level rather than gliding in from where
    // an earlier sound left it.
    if (levelOn && chain.levelFlag == 0)
        chain.currentLevel = level;
    // Written after the test above, which needs the flag left by the previous call to spot a ramp
    // being switched on.
    chain.levelFlag = levelOn ? 1 : 0;
    chain.targetLevel = levelOn ? level : 1.0f;

    if (kind == Kind::stageOrgan)
    {
        // A mode other than fast or slow gives speed 0, the stopped rotor.
        const int speed = rotaryMode == ChannelRotary::fast ? 127 : rotaryMode == ChannelRotary::slow ? 64 : 0;
        chain.setRotary(true, rotaryAmount > 0.001f, speed, std::clamp(organDrive, 0, 127), rotaryAmount > 0.925f,
                        std::clamp(organStop, 0, 7), false);
    }
    else if ((kind == Kind::pianoLayer || kind == Kind::synthLayer) && chain.ampOn != 0
             && chain.ampType == kRotaryAmpType)
    {
        // Bits 0..7 hold speed, 8..15 drive, 16..19 the stop mode and bit 20 the option. For
        // example, 0x13207F unpacks to speed 127, drive 32, stop mode 3 and option on.
        const auto w = sessionRotaryWord;
        chain.setRotary(true, true, (int) (w & 0xFF), (int) ((w >> 8) & 0xFF), ((w >> 20) & 1u) != 0,
                        (int) ((w >> 16) & 0xF), true);
    }
    else
        chain.setRotary(false, false, 0, 0, false, 0, false);
}
