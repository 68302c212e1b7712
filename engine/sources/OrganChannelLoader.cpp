// TimbresProcessor's organ channel operations: put the organ on a channel (now,
// or at the engine's next prepare when it is not prepared yet) and finish that
// setup when the engine prepares.
#include "engine/sources/OrganChannelLoader.h"

#include "engine/TimbresProcessor.h"
#include "engine/detail/ProcessingSuspension.h"
#include "engine/sources/ChannelSoundDefaults.h"
#include "engine/state/EngineStateKeeper.h"
#include "engine/state/ToneProfileStore.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

using tavrel::engine::readChoice;
using tavrel::engine::readFloat;

namespace
{
bool inRange(int c) noexcept { return c >= 0 && c < TimbresProcessor::numTimbreChannels; }
} // namespace

juce::String organFamilyName(int family)
{
    switch (family)
    {
        case 1: return "Transistor Organ";
        case 2: return "Pipe Organ";
        case 3: return "Worship Hybrid";
        default: return "Tonewheel Organ";
    }
}

int TimbresProcessor::getChannelOrganFamily(int c) const noexcept
{
    return inRange(c) ? juce::jlimit(0, 3, channels[(size_t) c].organFamily) : 0;
}

TavrelOrganConfig organConfigForChannel(int channel, double sampleRate, int block, int family)
{
    TavrelOrganConfig c;
    c.sampleRate = sampleRate;
    // The organ's own limit whatever the engine's block: the organ renders a
    // longer block in pieces itself, and a larger figure would make it refuse.
    juce::ignoreUnused(block);
    c.maxBlock = TavrelOrganConfig::kMaximumBlock;
    c.seed = (0x9E3779B97F4A7C15ull * (std::uint64_t) (channel + 1)) ^ tavreldaw::organ::kLayerSeed;
    c.quality = 1;
    c.family = (std::uint8_t) juce::jlimit(0, 3, family);
    c.transistorTrim = 0.045f;
    c.pipeTrim = 0.082f;
    c.pipeTuningA = 440.0f;
    c.pipeStereoWidth = 0.72f;
    return c;
}

void writeOrganChannelState(TimbresProcessor& engine, int c, juce::XmlElement& layer)
{
    auto* ch = engine.getChannel(c);
    if (ch == nullptr || ch->organ == nullptr)
        return;
    auto& organ = *ch->organ;
    juce::MemoryBlock block;
    if (ch->organSetUpPending && ch->pendingOrganState.getSize() > 0)
        block = ch->pendingOrganState; // a load still waiting for the engine's prepare
    else
    {
        // Read while it plays: suspending it here would drop its sound for the
        // blocks the save takes.
        TavrelOrganStatus status;
        organ.getStatus(status);
        if (status.prepared)
            organ.saveState(block);
    }
    layer.setAttribute("tavrelOrgan", 1);
    layer.setAttribute("organFamily", juce::jlimit(0, 3, ch->organFamily));
    layer.setAttribute("organState", block.getSize() > 0 ? block.toBase64Encoding() : juce::String());
}

bool restoreOrganChannel(TimbresProcessor& engine, int c, const juce::XmlElement& layer)
{
    const int family = juce::jlimit(0, 3, layer.getIntAttribute("organFamily", 0));
    juce::MemoryBlock block;
    const auto text = layer.getStringAttribute("organState");
    const bool decoded = text.isNotEmpty() && block.fromBase64Encoding(text) && block.getSize() > 0;
    if (!engine.loadOrganIntoChannel(c, family, decoded ? &block : nullptr, false))
        return false;
    // The stage organ model the channel played with its organ, when it had one.
    engine.stageSession().savedState().readNordB3State(c, layer);
    // A program's organ section keeps the name its program gave the channel
    // (the loader names the organ after its family), so the session's channel
    // reads and saves the same after a restore.
    const auto timbre = layer.getStringAttribute("timbre"), lib = layer.getStringAttribute("lib");
    if (lib == "Nord Stage 4 Organ" && timbre.isNotEmpty())
        engine.channelSources().setSoundName(c, timbre, lib);
    return true;
}

TavrelOrganLayer* TimbresProcessor::getOrCreateOrganLayer(int channel)
{
    if (!inRange(channel))
        return nullptr;
    auto& ch = channels[(size_t) channel];
    if (ch.organ == nullptr)
        ch.organ.reset(new (std::nothrow) TavrelOrganLayer());
    return ch.organ.get();
}

bool TimbresProcessor::setUpChannelOrgan(int c, int block)
{
    auto& ch = channels[(size_t) c];
    auto* organ = ch.organ.get();
    if (organ == nullptr)
        return false;
    organ->setSuspended(true);
    TavrelOrganStatus status;
    organ->getStatus(status);
    const auto wanted = std::min<std::uint64_t>((std::uint64_t) juce::jmax(1, block), TavrelOrganConfig::kMaximumBlock);
    const bool fits =
        status.prepared && std::abs(status.sampleRate - engineSampleRate) <= 0.001 && status.maxBlock >= wanted;
    if (!fits && !organ->prepare(organConfigForChannel(c, engineSampleRate, block, ch.organFamily)))
        return false;
    organ->setSuspended(true);
    bool ok = true;
    if (ch.organSetUpPending || !fits)
    {
        // A saved state that does not load falls back to a plain family switch.
        const bool loaded = ch.pendingOrganState.getSize() > 0 && organ->loadState(ch.pendingOrganState);
        ok = loaded || (organ->reset() && organ->setFamily(ch.organFamily));
    }
    else
        ok = organ->reset();
    ch.pendingOrganState.reset();
    ch.organSetUpPending = false;
    for (int f = 0; f < 4; ++f)
        organ->setFamilyTrim(f, 1.0f);
    if (ok)
        ch.organFamily = organ->getFamily();
    return ok;
}

bool TimbresProcessor::loadOrganIntoChannel(int c, int family, const juce::MemoryBlock* savedState, bool applyDefaults)
{
    if (!inRange(c) || family < 0 || family > 3)
        return false;
    const auto ci = (size_t) c;
    // Another sound for a session channel ends the session.
    resetNordSessionForChannel(c);
    // A plug-in load still in flight for the channel sees a new generation and drops itself.
    hostedSlots.advanceGeneration(numInsertSlots + c);
    if (getOrCreateOrganLayer(c) == nullptr)
        return false;
    // The organ takes the channel from a hosted instrument: its windows close
    // while it still exists, and a restored plug-in still on its way no longer
    // stands for the channel in a save.
    juce::AudioPluginInstance* hosted = nullptr;
    {
        std::lock_guard<std::mutex> plugin(pluginLock);
        hosted = channels[ci].instrumentPlugin.get();
    }
    retireHostedPlugin(HostedPluginLocation::channelInstrument, c, hosted);
    hostedSlots.clearChannelPending(c);

    // Keys pressed while the channel played nothing (a restore silences it first)
    // start on the organ; an organ replacing a playing sound ends its notes.
    const bool keysWaiting = !channelPlaysKeys(c);
    captureChannelTone(c);
    clearChannel(c);
    stateKeeper.dropKeptSource(c); // what a restore kept for the channel's earlier sound

    bool result = false;
    std::unique_ptr<juce::AudioPluginInstance> removedPlugin;
    bool storedTone = false;
    {
        std::lock_guard<std::mutex> state(stateLock);
        auto& ch = channels[ci];
        auto& organ = *ch.organ;
        // Clearing the channel took its organ out of the render path (organ
        // wanted is off), so the organ is prepared and set up here while the
        // other channels play on: building its engines takes far longer than an
        // audio block. Processing is held only for the hand-over below.
        organ.setSuspended(true);
        applyOrganMidiVolume(c);
        ch.organFamily = family;
        ch.pendingOrganState.reset();
        if (savedState != nullptr)
            ch.pendingOrganState = *savedState;
        ch.organSetUpPending = true;
        if (prepared.load())
            result = setUpChannelOrgan(c, juce::jmax(8192, engineBlockSize));
        else
        {
            TavrelOrganStatus status;
            organ.getStatus(status);
            // Not prepared yet: the engine's prepare finishes the setup.
            result = !status.prepared || setUpChannelOrgan(c, (int) status.maxBlock);
        }
        {
            tavrel::engine::detail::ProcessingSuspension suspended(*this);
            {
                std::lock_guard<std::mutex> plugin(pluginLock);
                removedPlugin = std::move(ch.instrumentPlugin);
            }
            sources[ci].organWanted = result;
            sources[ci].organFlag = result;
            stageOrganBank.channel(c).leave(); // a loaded organ plays its own layer
            ch.sourceGain.store(1.0f);
            auto& rs = stripBank.renderState(c);
            rs.organResetRequest.store(true);
            rs.organMarker = -1;
            rs.rotaryMarker = -1;
        }
        if (result)
        {
            std::lock_guard<std::mutex> sound(sources.soundLock());
            sources[ci].categoryText = kOrganCategory;
            sources[ci].soundName = organFamilyName(ch.organFamily);
            sources[ci].libraryName = kOrganLibraryLabel;
            sources[ci].soundFontPath.clear();
            sources[ci].nordPath.clear();
            ch.instrumentPluginId.clear();
            ch.instrumentPluginName.clear();
        }
        if (result)
            sources.markHoldsSound(c);
        else
        {
            // An organ that cannot be prepared leaves the channel empty and says so.
            sources.clearHoldsSound(c);
            markChannelLoadFailure(c, organFamilyName(family));
        }

        auto& p = ch.params;
        if (result && applyDefaults)
        {
            const auto name = organFamilyName(ch.organFamily);
            ChannelSoundDefaults::applyTimbreDefaults(p, name, kOrganCategory, false);
            if (p.rotMode != nullptr) *p.rotMode = 0; // Slow
            if (p.rotAmt != nullptr) *p.rotAmt = 0.82f;
            ToneValues stored;
            storedTone = toneProfiles.findStoredToneProfile(c, name, kOrganLibraryLabel, stored);
            if (storedTone)
                ChannelSoundDefaults::applyToneValues(p, stored);
            if (p.on != nullptr) *p.on = true;
            if (p.mute != nullptr) *p.mute = false;
            if (p.solo != nullptr) *p.solo = false;
        }
        // The rotary choice as it is now counts as already given to the organ.
        const int mode = readChoice(p.rotMode, 1);
        stripBank.renderState(c).rotaryMarker = mode;
        if (result && applyDefaults && !storedTone)
        {
            organ.setParameter(44, mode == 0 ? 1.0f : mode == 2 ? 2.0f : 0.0f);
            organ.setParameter(45, readFloat(p.rotAmt, 0.0f));
        }
        TavrelOrganStatus status;
        organ.getStatus(status);
        organ.setSuspended(!(result && status.prepared));
        // Only now does the organ play: the waiting keys still down start on it
        // in the next block.
        if (keysWaiting && result && status.prepared)
            stripBank.renderState(c).heldKeysWaiting.store(true);
    }
    applyChannelCategoryProfile(c);
    setChannelEqImmediate(c);
    if (removedPlugin != nullptr)
    {
        removedPlugin->releaseResources();
        removedPlugin.reset();
    }
    if (result)
        forgetChannelRestoreReference(c);
    sendChangeMessage();
    return result;
}

void TimbresProcessor::writeOrganChannelState(int channel, juce::XmlElement& layer)
{
    ::writeOrganChannelState(*this, channel, layer);
}

bool TimbresProcessor::restoreOrganChannel(int channel, const juce::XmlElement& layer)
{
    return ::restoreOrganChannel(*this, channel, layer);
}
