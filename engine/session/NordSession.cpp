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

void NordSession::setChannelOrganMorphWord(int, int, int, int, int) noexcept {}
std::uint64_t NordSession::getChannelOrganMorphWord(int c) const noexcept
{
    return c >= 0 && c < kChannels ? organMorph[(size_t) c].load(std::memory_order_relaxed) : 0;
}
