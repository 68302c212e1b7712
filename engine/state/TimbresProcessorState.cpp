// The engine's saved state and tone profiles, and what the hosted plug-in
// slots tell the engine's callbacks.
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
    // The writer is a temporary made for this one call, so nothing of it is kept between saves.
    EngineStateWriter(*this).write(destData);
}

void TimbresProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    EngineStateReader(*this).read(data, sizeInBytes);
}

void TimbresProcessor::scheduleChannelReload(int channel, const juce::String& timbre, const juce::String& lib)
{
    getTimbreLoader().reloads().scheduleChannelReload(channel, timbre, lib);
}

// Reads the live parameters of one channel into a plain value set; an invalid channel gives the
// ToneValues defaults. The second argument of each read repeats the default of the matching
// ToneValues field, so a change to one of these numbers must also be made there, in sanitise and
// in readValues.
ToneValues TimbresProcessor::captureToneProfile(int channel) const
{
    ToneValues v;
    if (!isValidChannel(channel))
        return v;
    const auto& p = channels[(size_t) channel].params;
    // The revision comes from the state keeper, not from a parameter. applyStoredToneProfile later
    // compares it with the lowest revision its caller accepts.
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

// Stores the channel's current tone under the key of the sound that is playing there. A hosted
// instrument takes precedence over a library sound, and a channel with neither stores nothing.
void TimbresProcessor::captureChannelTone(int channel)
{
    if (!isValidChannel(channel))
        return;
    // Lock order is state, then sound, then the profile store's own lock. The sound lock is
    // released once the key has been copied; the state lock stays held until the profile is
    // stored.
    std::lock_guard<std::mutex> state(stateLock);
    juce::String timbre, lib;
    {
        std::lock_guard<std::mutex> sound(sources.soundLock());
        // While the restore reference is in force the live settings do not belong to
        // the restored sound yet.
        if (sources[(size_t) channel].restoredSource)
            return;
        const auto& ch = channels[(size_t) channel];
        // Both name and identifier are needed for a plug-in key; if either is empty, the library
        // sound's names are used instead.
        if (ch.instrumentPluginName.isNotEmpty() && ch.instrumentPluginId.isNotEmpty())
        {
            timbre = ch.instrumentPluginName;
            // The prefix keeps plug-in keys apart from library names: identifier "abc" gives
            // "@PLUGIN/abc".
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

// Returns true only when a profile was found and its values were written to the channel's
// parameters. On false the parameters are left as they were, so the caller can choose other
// values.
bool TimbresProcessor::applyStoredToneProfile(int channel, const juce::String& timbre, const juce::String& lib,
                                              int minimumRevision)
{
    if (!isValidChannel(channel))
        return false;
    ToneValues stored;
    {
        std::lock_guard<std::mutex> sound(sources.soundLock());
        // A profile older than the caller accepts counts as missing: revision 2 is refused when
        // the minimum is 3. The lookup itself may already have moved a library-less profile to the
        // full key, even if the revision is then refused.
        if (!toneProfiles.findStoredToneProfile(channel, timbre, lib, stored) || stored.profileRev < minimumRevision)
            return false;
    }
    // The counter is above zero while the parameters are being written. The raise and the drop
    // must stay paired, so any new early return belongs before this line. The sound lock has
    // already been released here, and the values come from the local copy.
    restoreCounter.fetch_add(1);
    ChannelSoundDefaults::applyToneValues(channels[(size_t) channel].params, stored);
    restoreCounter.fetch_sub(1);
    return true;
}

void TimbresProcessor::notifyInsertRemoval(int slot, juce::AudioPluginInstance* instance)
{
    // Both plug-in callbacks hear of it: the main component's and the editor's.
    retireHostedPlugin(HostedPluginLocation::insertSlot, slot, instance);
}

void TimbresProcessor::refreshHostedReverbSlot()
{
    reverbLink.findBigSkyInsertSlot(-1);
}

