// The stage-keyboard session: creating, resolving, applying and ending it.
#include "engine/session/NordSession.h"

#include "engine/TimbresProcessor.h"

#include <cmath>

NordSession::NordSession(TimbresProcessor& e) : engine(e)
{
    fxTempo.fill(120);
}

int NordSession::sectionSlot(int type, int index) noexcept
{
    if (index < 0 || index >= layerCount(type))
        return -1;
    return type == organ ? index : type == piano ? 2 + index : 4 + index;
}

void NordSession::ensureNordSession(int) {}
int NordSession::resolveNordPanelChannel(int, int, int) const { return -1; }
bool NordSession::isNordSectionActive(int, int, int) const { return false; }
bool NordSession::isNordSectionOnPad(int, int, int) const { return false; }
int NordSession::getNordSectionLevel(int, int, int) const { return 0; }
int NordSession::findFreeChannel(int) const { return -1; }
void NordSession::resetNordSessionForChannel(int) {}
void NordSession::replaceRecord(const NordSessionRecord& r)
{
    current = r;
    updateNordSessionChannels();
}
void NordSession::updateNordSessionChannels()
{
    // The render's view of the session: which channels it binds and which of
    // them have their section on in the active panel.
    updateNordTempoSyncMask();
    const std::uint32_t mask = current.active ? current.channelMask & ((1u << kChannels) - 1u) : 0u;
    std::array<bool, kChannels> enabled {};
    enabled.fill(true);
    if (mask != 0)
        for (int slot = 0; slot < 7; ++slot)
        {
            const int c = current.sectionChannel[(size_t) slot];
            if (c < 0 || c >= kChannels)
                continue;
            const auto& p = current.program;
            enabled[(size_t) c] = slot < 2   ? p.isOrganLayerActive(slot)
                                  : slot < 4 ? p.isPianoLayerActive(slot - 2)
                                             : p.isSynthLayerActive(slot - 4);
        }
    for (int c = 0; c < kChannels; ++c)
        derived.sectionEnabled[(size_t) c].store(enabled[(size_t) c], std::memory_order_relaxed);
    derived.gainMask.store(mask, std::memory_order_relaxed);
    derived.gainsValid.store(mask != 0, std::memory_order_relaxed);
}
void NordSession::updateNordTempoSyncMask()
{
    if (!current.active)
    {
        derived.tempoSyncMask.store(0, std::memory_order_relaxed);
        return;
    }
    // The synth sections whose LFO, arpeggiator or tempo effect runs on the
    // program's master clock.
    std::uint32_t mask = 0;
    for (int j = 0; j < 3; ++j)
    {
        const int c = current.sectionChannel[(size_t) (4 + j)];
        if (c < 0 || c >= kChannels)
            continue;
        const auto& layer = current.program.synth.layers[(size_t) j];
        const int type = layer.fx.mod1Type;
        const bool clockedEffect = layer.fx.mod1On != 0 && layer.fx.mod1TempoSync != 0
                                   && ((type >= 0 && type <= 3) || type == 8 || type == 10);
        if (layer.lfoTempoSync != 0 || layer.arpTempoSync != 0 || clockedEffect)
            mask |= 1u << c;
    }
    derived.tempo.store(current.program.tempo, std::memory_order_relaxed);
    derived.tempoSyncMask.store(mask, std::memory_order_relaxed);
}
bool NordSession::computeNordRotaryValue() { return false; }
void NordSession::applyNordSession() {}
void NordSession::applyNordSectionRouting() {}
NordLayerFxState NordSession::snapshotNordLayerState(int) const { return {}; }
void NordSession::setChannelFxState(int channel, const NordLayerFxState& state, int tempo)
{
    if (channel < 0 || channel >= kChannels)
        return;
    {
        const juce::ScopedLock lock(engine.getCallbackLock());
        engine.stripBank.effectsChain(channel).setFxState(state, (double) juce::jlimit(30, 300, tempo));
    }
    fxMirror[(size_t) channel] = state;
    fxPresent[(size_t) channel] = true;
    fxTempo[(size_t) channel] = tempo;
    fxStale[(size_t) channel] = false;
}
void NordSession::applyNordFxToChannel(int, const NordLayerFxState&, int) {}
void NordSession::applyNordAmpEqToChannel(int channel, const NordLayerFxState& state)
{
    if (channel < 0 || channel >= kChannels)
        return;
    // Units of +-60 are +-15 dB; the mid frequency index 0..127 spans 200 Hz to 8 kHz.
    const auto db = [](int units) { return juce::jlimit(-15.0f, 15.0f, (float) units / 60.0f * 15.0f); };
    const auto& p = engine.channelParameters(channel);
    const bool on = state.ampOn != 0;
    tavrel::engine::setParameterValue(p.nAmpEqOn, on ? 1.0f : 0.0f);
    tavrel::engine::setParameterValue(p.nAmpBass, on ? db(state.eqBass) : 0.0f);
    tavrel::engine::setParameterValue(p.nAmpMid, on ? db(state.eqMid) : 0.0f);
    tavrel::engine::setParameterValue(p.nAmpTreble, on ? db(state.eqTreble) : 0.0f);
    tavrel::engine::setParameterValue(
        p.nAmpMidHz,
        on ? juce::jlimit(200.0f, 8000.0f, 200.0f * std::pow(40.0f, (float) state.eqMidFreq / 127.0f)) : 850.0f);
}
void NordSession::syncNordAmpEqFromChannel(int, int, int) {}
void NordSession::syncNordPianoSettingsFromChannel(int, int) {}
void NordSession::syncNordSynthFilterFromChannel(int, int) {}

bool NordSession::hasChannelFxState(int c) const noexcept { return c >= 0 && c < kChannels && fxPresent[(size_t) c]; }
NordLayerFxState NordSession::channelFxState(int c) const noexcept
{
    return c >= 0 && c < kChannels ? fxMirror[(size_t) c] : NordLayerFxState {};
}
int NordSession::channelFxTempo(int c) const noexcept { return c >= 0 && c < kChannels ? fxTempo[(size_t) c] : 120; }
void NordSession::forgetChannelFxState(int c) noexcept
{
    if (c >= 0 && c < kChannels)
        fxPresent[(size_t) c] = false;
}
bool NordSession::isChannelFxStale(int c) const noexcept { return c >= 0 && c < kChannels && fxStale[(size_t) c]; }
void NordSession::clearChannelFxStale(int c) noexcept
{
    if (c >= 0 && c < kChannels)
        fxStale[(size_t) c] = false;
}

// The word lives with the channel's stage organ, where the render loop reads it.
void NordSession::setChannelOrganMorphWord(int c, int level, int wheel, int aftertouch, int pedal) noexcept
{
    if (c < 0 || c >= kChannels)
        return;
    std::uint64_t word = 0;
    if (wheel != 0 || aftertouch != 0 || pedal != 0)
    {
        // Each amount as its low byte (two's complement); bit 32 marks a word in use.
        const auto amount = [](int v) { return (std::uint64_t)(std::uint8_t)(std::int8_t) juce::jlimit(-127, 127, v); };
        word = (std::uint64_t) juce::jlimit(0, 127, level) | amount(wheel) << 8 | amount(aftertouch) << 16
               | amount(pedal) << 24 | std::uint64_t { 1 } << 32;
    }
    engine.stageOrganChannel(c).setMorphWord(word);
}
std::uint64_t NordSession::getChannelOrganMorphWord(int c) const noexcept
{
    return c >= 0 && c < kChannels ? engine.stageOrganChannel(c).morphWord() : 0;
}
