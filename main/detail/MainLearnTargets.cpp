/*
 * Connects the learn-target resolver to the audio host in both directions. Lookups by slot number
 * check the range and the slot table, load the slot's processor and, for inserts, go on to the
 * engine's insert slots. A missing piece along the way gives null or an empty string. Going the
 * other way, refreshAllSlots and insertRemoved tell the resolver when to read or drop its insert
 * bindings. Parameter listening is set up here on behalf of the host.
 */
#include "main/detail/MainLearnTargets.h"

#include "engine/TimbresProcessor.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "master/MasterProcessor.h"
#include "midi/MidiMapEngine.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"

// owner is declared before resolver, so it is set when the resolver receives *this. The host's
// midiMap has to exist by then, because its state is dereferenced here.
AudioHost::LearnTargets::LearnTargets(AudioHost& o)
    : owner(o), resolver(std::make_unique<LearnTargetResolver>(o.midiMap->getState(), *this))
{
}

void AudioHost::LearnTargets::refreshAllSlots()
{
    for (int slot = 0; slot < GraphSlots::numSlots; ++slot)
        resolver->bindChannelEngineForLearn(slot);
}

void AudioHost::LearnTargets::insertRemoved(TimbresProcessor& engine, int insert, juce::AudioPluginInstance* instance)
{
    // The generation goes up before the record is dropped, so a number read earlier is already out
    // of date when unbinding starts.
    owner.midiMap->getState().engineBindingGeneration.fetch_add(1);
    resolver->unbindLearnParameter(&engine, insert, instance);
}

TimbresProcessor* AudioHost::LearnTargets::engineIn(int slot) const
{
    if (slot < 0 || slot >= GraphSlots::numSlots || owner.slots == nullptr)
        return nullptr;
    return engineaccess::asEngine((*owner.slots)[slot].processor.load());
}

juce::AudioProcessor* AudioHost::LearnTargets::masterProcessor() { return owner.master; }
juce::AudioProcessor* AudioHost::LearnTargets::padProcessor() { return owner.pad; }
juce::AudioProcessor* AudioHost::LearnTargets::padSynthProcessor() { return owner.padSynth; }

juce::AudioProcessor* AudioHost::LearnTargets::slotProcessor(int slot)
{
    if (slot < 0 || slot >= GraphSlots::numSlots || owner.slots == nullptr)
        return nullptr;
    return (*owner.slots)[slot].processor.load();
}

juce::String AudioHost::LearnTargets::slotNodeId(int slot)
{
    if (slot < 0 || slot >= GraphSlots::numSlots || owner.slots == nullptr)
        return {};
    // The returned string is built before the lock's scope ends, so the read of mappingId is
    // covered by it.
    const juce::ScopedLock mapScope(owner.midiMapLock);
    return (*owner.slots)[slot].mappingId;
}

juce::AudioProcessor* AudioHost::LearnTargets::engineInsert(int slot, int insert, juce::String& idOut)
{
    // Cleared first, so that an absent engine, insert or instance cannot leave the caller's
    // earlier id standing beside a null result.
    idOut = {};
    auto* engine = engineIn(slot);
    auto* s = engine != nullptr ? engine->getHostedPluginSlots().insertSlots().get(insert) : nullptr;
    // Loaded once, so the null test and the returned pointer concern the same instance.
    auto* instance = s != nullptr ? s->instance.load() : nullptr;
    if (instance != nullptr)
        idOut = s->identifier;
    return instance;
}

juce::AudioProcessor* AudioHost::LearnTargets::acquireEngineInsert(int slot, int insert)
{
    auto* engine = engineIn(slot);
    // Pins the insert, so a successful acquire has to be matched by releaseEngineInsert with the
    // same slot, insert and pointer.
    return engine != nullptr ? engine->getHostedPluginSlots().insertSlots().acquireInsertPlugin(insert) : nullptr;
}

void AudioHost::LearnTargets::releaseEngineInsert(int slot, int insert, juce::AudioProcessor* processor)
{
    if (auto* engine = engineIn(slot))
        engine->getHostedPluginSlots().insertSlots().releaseInsertPlugin(insert, dynamic_cast<juce::AudioPluginInstance*>(processor));
}

void AudioHost::LearnTargets::listenTo(juce::AudioProcessor* processor)
{
    // The listener is the host itself, not this adapter, so parameter callbacks arrive at
    // AudioHost. stopListeningTo has to remove that same object.
    if (processor != nullptr)
        processor->addListener(&owner);
}

void AudioHost::LearnTargets::stopListeningTo(juce::AudioProcessor* processor)
{
    if (processor != nullptr)
        processor->removeListener(&owner);
}
