// The engine's saved-state, tone-profile and hosted-slot operations, forwarded to
// the focused classes of this folder.
#include "engine/TimbresProcessor.h"
#include "engine/ChannelCount.h"

#include "engine/detail/ProcessingSuspension.h"
#include "engine/state/EngineStateReader.h"
#include "engine/state/EngineStateWriter.h"
#include "engine/sources/ChannelSoundDefaults.h"
#include "engine/sources/LibraryTimbreLoader.h"

using namespace tavrel::engine;

namespace
{
using tavrel::engine::isValidChannel;
} // namespace

void TimbresProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    EngineStateWriter(*this).write(destData);
}

void TimbresProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    EngineStateReader(*this).read(data, sizeInBytes);
}

juce::StringArray TimbresProcessor::getChannelRestoreReference(int channel) const
{
    if (!isValidChannel(channel))
        return {};
    return sources.getRestoreReference(channel);
}

void TimbresProcessor::keepChannelRestoreReference(int channel, const juce::StringArray& texts)
{
    if (!isValidChannel(channel) || texts.isEmpty())
        return;
    sources.keepRestoreReference(channel, texts);
}

void TimbresProcessor::scheduleChannelReload(int channel, const juce::String& timbre, const juce::String& lib)
{
    getTimbreLoader().reloads().scheduleChannelReload(channel, timbre, lib);
}

ToneValues TimbresProcessor::captureToneProfile(int channel) const
{
    ToneValues v;
    if (!isValidChannel(channel))
        return v;
    const auto& p = channels[(size_t) channel].params;
    v.profileRev = stateKeeper.getToneProfileRevision(channel);
    v.attack = readFloat(p.attack, 0.003f);
    v.release = readFloat(p.release, 0.55f);
    v.eqLow = readFloat(p.eqLow, 0.0f);
    v.eqMid = readFloat(p.eqMid, 0.0f);
    v.eqHigh = readFloat(p.eqHigh, 0.0f);
    v.lcut = readFloat(p.lcut, 0.0f);
    v.hcut = readFloat(p.hcut, 0.0f);
    v.aeq = readBool(p.aeq, false);
    v.rotMode = readChoice(p.rotMode, 1);
    v.rotAmt = readFloat(p.rotAmt, 0.0f);
    v.nfOn = readBool(p.nFilterOn, false);
    v.nfType = readChoice(p.nFilterType, 1);
    v.nfCut = readFloat(p.nFilterCut, 18000.0f);
    v.nfRes = readFloat(p.nFilterRes, 0.0f);
    v.nfTrack = readChoice(p.nFilterTrack, 0);
    v.nfDrive = readChoice(p.nFilterDrive, 0);
    v.nfBright = readBool(p.nFilterBright, false);
    v.nfEnvAmt = readFloat(p.nFilterEnvAmt, 0.0f);
    v.nfEnvA = readFloat(p.nFilterEnvA, 0.001f);
    v.nfEnvD = readFloat(p.nFilterEnvD, 10.0f);
    v.nfEnvR = readFloat(p.nFilterEnvR, 0.55f);
    v.nfVel = readBool(p.nFilterVel, false);
    v.nEqOn = readBool(p.nAmpEqOn, false);
    v.nEqBass = readFloat(p.nAmpBass, 0.0f);
    v.nEqMid = readFloat(p.nAmpMid, 0.0f);
    v.nEqMidHz = readFloat(p.nAmpMidHz, 850.0f);
    v.nEqTreble = readFloat(p.nAmpTreble, 0.0f);
    return v;
}

void TimbresProcessor::captureChannelTone(int channel)
{
    if (!isValidChannel(channel))
        return;
    std::lock_guard<std::mutex> state(stateLock);
    juce::String timbre, lib;
    {
        std::lock_guard<std::mutex> sound(sources.soundLock());
        // While the restore reference is in force the live settings do not belong to
        // the restored sound yet.
        if (sources[(size_t) channel].restoredSource)
            return;
        const auto& ch = channels[(size_t) channel];
        if (ch.instrumentPluginName.isNotEmpty() && ch.instrumentPluginId.isNotEmpty())
        {
            timbre = ch.instrumentPluginName;
            lib = "@PLUGIN/" + ch.instrumentPluginId;
        }
        else
        {
            timbre = sources[(size_t) channel].soundName;
            lib = sources[(size_t) channel].libraryName;
        }
    }
    if (timbre.isEmpty())
        return;
    toneProfiles.store(channel, timbre, lib, captureToneProfile(channel));
}

bool TimbresProcessor::findStoredToneProfile(int channel, const juce::String& timbre, const juce::String& lib, ToneValues& values)
{
    return toneProfiles.find(channel, timbre, lib, values);
}

bool TimbresProcessor::applyStoredToneProfile(int channel, const juce::String& timbre, const juce::String& lib,
                                              int minimumRevision)
{
    if (!isValidChannel(channel))
        return false;
    ToneValues stored;
    {
        std::lock_guard<std::mutex> sound(sources.soundLock());
        if (!toneProfiles.find(channel, timbre, lib, stored) || stored.profileRev < minimumRevision)
            return false;
    }
    restoreCounter.fetch_add(1);
    ChannelSoundDefaults::applyToneValues(channels[(size_t) channel].params, stored);
    restoreCounter.fetch_sub(1);
    return true;
}

bool TimbresProcessor::loadInsertPluginAsync(int slot, const juce::PluginDescription& description, const juce::MemoryBlock& state,
                                             HostedPluginSlots::Completion completion, bool fromRestore)
{
    return hostedSlots.loadInsertPluginAsync(slot, description, state, std::move(completion), fromRestore);
}

void TimbresProcessor::clearInsertSlot(int slot) { hostedSlots.clearInsertSlot(slot); }
bool TimbresProcessor::isPluginBlocked(const juce::PluginDescription& d) const { return hostedSlots.isPluginBlocked(d); }
void TimbresProcessor::releaseRetiredPlugins() { hostedSlots.releaseRetiredPlugins(); }

void TimbresProcessor::notifyInsertRemoval(int slot, juce::AudioPluginInstance* instance)
{
    // Both plug-in callbacks hear of it: the main component's and the editor's.
    retireHostedPlugin(HostedPluginLocation::insertSlot, slot, instance);
}

void TimbresProcessor::refreshHostedReverbSlot()
{
    reverbLink.findBigSkyInsertSlot(-1);
}

bool TimbresProcessor::loadInstrumentPluginAsync(int channel, const juce::PluginDescription& description, bool userLoad,
                                                 const juce::MemoryBlock& state, HostedPluginSlots::Completion completion)
{
    return hostedSlots.loadInstrumentPluginAsync(channel, description, userLoad, state, std::move(completion));
}

void TimbresProcessor::clearChannelInstrumentPlugin(int channel) { hostedSlots.clearChannelInstrumentPlugin(channel); }

juce::AudioPluginInstance* TimbresProcessor::acquireInsertPlugin(int slot) noexcept
{
    return hostedSlots.insertSlots().acquire(slot);
}

void TimbresProcessor::releaseInsertPlugin(int slot, juce::AudioPluginInstance* instance) noexcept
{
    hostedSlots.insertSlots().release(slot, instance);
}

bool TimbresProcessor::areHostedPluginsIdle() const noexcept { return hostedSlots.areIdle(); }

bool TimbresProcessor::clearInsertSlotIfCurrent(int slot, std::uint64_t generation)
{
    return hostedSlots.clearInsertSlotIfCurrent(slot, generation);
}

bool TimbresProcessor::clearChannelInstrumentIfCurrent(int channel, std::uint64_t generation)
{
    return hostedSlots.clearChannelInstrumentIfCurrent(channel, generation);
}
