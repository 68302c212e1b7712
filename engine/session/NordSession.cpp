// The stage-keyboard session: creating, resolving, applying and ending it.
#include "engine/session/NordSession.h"

#include "engine/TimbresProcessor.h"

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
void NordSession::updateNordSessionChannels() {}
void NordSession::updateNordTempoSyncMask() {}
bool NordSession::computeNordRotaryValue() { return false; }
void NordSession::applyNordSession() {}
void NordSession::applyNordSectionRouting() {}
NordLayerFxState NordSession::snapshotNordLayerState(int) const { return {}; }
void NordSession::setChannelFxState(int, const NordLayerFxState&, int) {}
void NordSession::applyNordFxToChannel(int, const NordLayerFxState&, int) {}
void NordSession::applyNordAmpEqToChannel(int, const NordLayerFxState&) {}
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
