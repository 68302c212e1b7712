// TimbresProcessor's SoundFont channel operations: load into a channel, the
// "SoundFonts" folder and the retirement of replaced instances.
#include "engine/TimbresProcessor.h"

#include "platform/AppSettings.h"
#include "engine/detail/ProcessingSuspension.h"
#include "engine/sf2/SoundFontChannelLoader.h"
#include "engine/sources/ChannelSoundDefaults.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/state/ToneProfileStore.h"

juce::File TimbresProcessor::soundFontFolder() const
{
    return tavrelsf2::soundFontFolderIn(getAppDataFolder());
}

void TimbresProcessor::retireSoundFont(std::unique_ptr<tavrelsf2::SoundFontInstance> instance)
{
    // Callers hold it on the message thread after the swap: freeing it here keeps
    // the audio thread clear of the bank's memory. Its bank stays kept for a
    // later load of the same file (a scene recall).
    if (instance != nullptr)
        soundFontBanks->keep(instance->getSynth().sharedBank());
    instance.reset();
}

juce::StringArray TimbresProcessor::getSoundFontPresetNames(int c) const
{
    if (c < 0 || c >= tavrelsf2::SoundFontSlots::numChannels)
        return {};
    // A bank's names are fixed at its load, and banks are replaced only on this
    // thread, so the one in the slot can be read here while the audio thread plays it.
    const auto* bank = soundFontSlots.get(c);
    return bank != nullptr ? bank->getPresetNames() : juce::StringArray();
}

bool TimbresProcessor::setSoundFontPreset(int c, int index)
{
    const auto names = getSoundFontPresetNames(c);
    if (index < 0 || index >= names.size())
        return false;
    const auto ci = (size_t) c;
    // The render loop reads the stored preset at every block start.
    sources[ci].sfPreset.store(index, std::memory_order_relaxed);
    const auto name = names[index].trim();
    {
        std::lock_guard<std::mutex> sound(sources.soundLock());
        if (sources[ci].soundFontEnabled)
            sources[ci].soundName = name;
    }
    juce::Logger::writeToLog("SF2: canal " + juce::String(c + 1) + " preset " + juce::String(index + 1) + " \"" + name
                             + "\"");
    sendChangeMessage();
    return true;
}

bool TimbresProcessor::loadSoundFontIntoChannel(int c, const juce::File& file, int presetIndex, bool applyDefaults)
{
    if (c < 0 || c >= tavrelsf2::SoundFontSlots::numChannels || !file.existsAsFile())
        return false;
    auto load = tavrelsf2::loadSoundFontForChannel(file, presetIndex, prepared.load() ? engineSampleRate : 0.0,
                                                   soundFontBanks.get());
    // The install advances the channel's generation: a load the player started
    // earlier for the channel is older than this one and is dropped.
    return installSoundFontIntoChannel(c, file, std::move(load), applyDefaults, false);
}

bool TimbresProcessor::installSoundFontIntoChannel(int c, const juce::File& file, tavrelsf2::SoundFontChannelLoad load,
                                                   bool applyDefaults, bool restoring)
{
    if (c < 0 || c >= tavrelsf2::SoundFontSlots::numChannels || !load.succeeded())
        return false;
    const auto ci = (size_t) c;

    // A plug-in load still in flight for the channel sees a new generation and drops itself.
    hostedSlots.advanceGeneration(numInsertSlots + c);

    // Keys pressed while the channel played nothing (a restore silences it first)
    // start on the bank; a bank replacing a playing sound ends its notes.
    const bool keysWaiting = !channelPlaysKeys(c);
    // A restore's bank finds the channel as the restore left it: emptied, then
    // given its settings, its effects and its place in a restored stage-keyboard
    // session, all of which stay (the restore read them as if the bank were
    // there already). Any other change since would have made the load stale.
    if (!restoring)
    {
        // Another sound for a session channel ends the session.
        resetNordSessionForChannel(c);
        // The outgoing sound's tone is remembered before the channel is emptied.
        captureChannelTone(c);
        // Empty the channel first (voices stopped, DSP reset, previous bank retired).
        clearChannel(c);
    }

    std::unique_ptr<juce::AudioPluginInstance> removedPlugin;
    {
        std::lock_guard<std::mutex> state(stateLock);
        {
            tavrel::engine::detail::ProcessingSuspension suspended(*this);
            {
                std::lock_guard<std::mutex> plugin(pluginLock);
                removedPlugin = std::move(channels[ci].instrumentPlugin);
            }
            sources[ci].sfPreset.store(load.presetIndex, std::memory_order_relaxed);
            retireSoundFont(soundFontSlots.publish(c, std::move(load.instance)));
            sources[ci].soundFontEnabled = true;
            stripBank.renderState(c).soundFontMarker = -1;
            // Those of them still down start on it in the next block.
            if (keysWaiting)
                stripBank.renderState(c).heldKeysWaiting.store(true);
        }
        {
            std::lock_guard<std::mutex> sound(sources.soundLock());
            sources[ci].categoryText = tavrelsf2::soundFontCategory;
            sources[ci].soundFontPath = file.getFullPathName();
            sources[ci].soundName = load.soundName;
            sources[ci].libraryName.clear();
            channels[ci].instrumentPluginId.clear();
            channels[ci].instrumentPluginName.clear();
        }
        sources.markHoldsSound(c);

        if (applyDefaults)
        {
            auto& p = channels[ci].params;
            ChannelSoundDefaults::applyTimbreDefaults(p, load.soundName, tavrelsf2::soundFontCategory, true);
            // A tone is captured under the channel's sound name (the preset's name)
            // with no library, so it is looked up by that key; profiles kept under
            // the bank's display name by earlier versions still come back.
            ToneValues stored;
            if (toneProfiles.findStoredToneProfile(c, load.soundName, {}, stored) || toneProfiles.findStoredToneProfile(c, load.displayName, {}, stored))
                ChannelSoundDefaults::applyToneValues(p, stored);
            if (p.on != nullptr) *p.on = true;
            if (p.mute != nullptr) *p.mute = false;
            if (p.solo != nullptr) *p.solo = false;
        }
    }
    applyChannelCategoryProfile(c);
    if (removedPlugin != nullptr)
    {
        removedPlugin->releaseResources();
        removedPlugin.reset();
    }
    forgetChannelRestoreReference(c);
    sendChangeMessage();
    return true;
}

SoundFontChannelLoads::Host TimbresProcessor::soundFontLoadHost()
{
    SoundFontChannelLoads::Host h;
    h.engineRate = [this] { return prepared.load() ? engineSampleRate : 0.0; };
    // Every other way a sound reaches the channel (a library timbre, the organ,
    // a stage-keyboard file, a plug-in, a restore) advances the channel's
    // instrument generation, and emptying it counts a clear: either makes the
    // SoundFont in flight stale.
    auto tokenOf = [this](int c, std::uint64_t generation) {
        return (generation << 32) | (std::uint64_t) sources[(size_t) c].clearCount.load();
    };
    h.supersede = [this, tokenOf](int c) {
        // A library timbre still on its way to the channel is older than this choice.
        getTimbreLoader().dropChannelRequest(c);
        return tokenOf(c, hostedSlots.advanceGeneration(numInsertSlots + c));
    };
    h.isCurrent = [this, tokenOf](int c, std::uint64_t token) {
        return tokenOf(c, hostedSlots.currentGeneration(numInsertSlots + c)) == token;
    };
    h.install = [this](int c, const juce::File& file, tavrelsf2::SoundFontChannelLoad load, bool applyDefaults,
                       bool restoring) {
        return installSoundFontIntoChannel(c, file, std::move(load), applyDefaults, restoring);
    };
    h.changed = [this] { sendChangeMessage(); };
    return h;
}
