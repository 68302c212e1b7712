/*
 * Answers the MIDI map engine's queries and carries out its mapped actions by forwarding them to
 * the audio host's parts, which are looked up through owner on each call, with nothing cached
 * here. A missing engine, pad, master or hook gives a neutral answer (false, 0, -1 or null) or no
 * action. Saves, transport resets and target lookups are also refused once owner.closing is set. A
 * target processor is borrowed: acquireTargetProcessor hands it out with its mapping id, and an
 * engine insert obtained that way has to go back through releaseTargetProcessor.
 */
#include "main/detail/MainMidiMapHost.h"

#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "main/ChannelFxBridge.h"
#include "main/GraphSlots.h"
#include "main/ProcessWideLock.h"
#include "main/detail/MainLearnTargets.h"
#include "master/MasterProcessor.h"
#include "midi/MidiLearn.h"
#include "midi/MidiLearnView.h"
#include "midi/MidiMapEngine.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "studio/PianoVisualState.h"

#include <cmath>

void AudioHost::MidiHost::triggerAsyncUpdate()
{
    owner.triggerAsyncUpdate();
}

void AudioHost::MidiHost::callOnMessageThread(std::function<void()> fn)
{
    // Work posted while the host goes away is dropped, not run on freed state.
    juce::MessageManager::callAsync(
        [weak = juce::WeakReference<AudioHost>(&owner), alive = owner.aliveFlag, fn = std::move(fn)] {
            // Both checks run on the message thread when the call is delivered, not when it is
            // posted. The lambda captures no this, so it can still be delivered after this object
            // is gone; an empty function is skipped.
            if (weak.get() != nullptr && alive->load() && fn)
                fn();
        });
}

juce::CriticalSection& AudioHost::MidiHost::graphLock()
{
    return processWideGraphLock();
}

void AudioHost::MidiHost::addMessageToPlayer(const juce::MidiMessage& message)
{
    owner.playerMidi.addMessageToQueue(message);
}

PianoVisualState* AudioHost::MidiHost::pianoVisualState()
{
    return owner.pianoVisualState.get();
}

bool AudioHost::MidiHost::hasEngine()
{
    return owner.slots != nullptr && owner.slots->firstEngine() != nullptr;
}

bool AudioHost::MidiHost::engineGlobalSustainOn()
{
    // The pointer is fetched once and tested, so the null check and the parameter read concern the
    // same engine.
    auto* engine = owner.slots != nullptr ? owner.slots->firstEngine() : nullptr;
    return engine != nullptr && engine->globalParameters().isGlobalSustainOn();
}

void AudioHost::MidiHost::runNordControl(int command)
{
    if (auto* engine = owner.slots != nullptr ? owner.slots->firstEngine() : nullptr)
        engine->getNordPanelLink().sendCommand(command);
}

bool AudioHost::MidiHost::enginePedalInverted()
{
    auto* engine = owner.slots != nullptr ? owner.slots->firstEngine() : nullptr;
    return engine != nullptr && engine->globalParameters().isPedalInverted();
}

// Finds the processor behind a mapping's slot and insert and writes its mapping id to idOut. An
// insert of 0 or more takes precedence over the slot switch; otherwise negative slots name the
// host's own processors and 0 to numSlots - 1 the graph slots. Slot -2 matches no case and fails
// the range check, so it gives null.
juce::AudioProcessor* AudioHost::MidiHost::acquireTargetProcessor(int slot, int insert, juce::String& idOut)
{
    // Cleared before anything can fail, so a refused lookup leaves no id from an earlier call.
    idOut = {};
    if (owner.closing.load())
        return nullptr;
    if (insert >= 0) // an engine insert, pinned until releaseTargetProcessor
        return owner.learnTargets != nullptr ? owner.learnTargets->resolver->acquireTarget(slot, insert, idOut)
                                             : nullptr;
    switch (slot)
    {
        // Id and pointer depend on the same null test: a missing processor gives null together
        // with an empty id.
        case -1: idOut = owner.master != nullptr ? "internal:v1:master" : ""; return owner.master;
        case -3: idOut = owner.pad != nullptr ? "internal:v1:pad-continuous" : ""; return owner.pad;
        case -4: idOut = owner.padSynth != nullptr ? "internal:v1:pad-synth" : ""; return owner.padSynth;
        default: break;
    }
    if (slot < 0 || slot >= GraphSlots::numSlots || owner.slots == nullptr)
        return nullptr;
    // The slot's processor and mapping id change together under the MIDI map
    // lock; slot changes run on this (the message) thread, so the pair read
    // here stays valid for the synchronous use the caller makes of it.
    const juce::ScopedLock mapScope(owner.midiMapLock);
    const auto& s = (*owner.slots)[slot];
    auto* processor = s.processor.load();
    // The id is copied only for a loaded processor, so an empty slot returns null with idOut still
    // empty.
    if (processor != nullptr)
        idOut = s.mappingId;
    return processor;
}

// Counterpart of acquireTargetProcessor, to be called with the same slot and insert. It does not
// test closing, so a pin taken before the host began to close can still be given back.
void AudioHost::MidiHost::releaseTargetProcessor(int slot, int insert, juce::AudioProcessor* processor)
{
    // Only engine inserts are pinned (see acquireTargetProcessor).
    if (insert >= 0 && owner.learnTargets != nullptr)
        owner.learnTargets->resolver->releaseTarget(slot, insert, processor);
}

namespace
{
// The master level control: -60 to +10 dB in steps of 0.1 dB, linear in dB.
constexpr double masterMinDb = -60.0, masterMaxDb = 10.0, masterStepDb = 0.1;
} // namespace

// Inverse of setMasterLevelProportion: 0 dB reads as 60 / 70, about 0.857. Without a master it
// returns false and leaves out unwritten.
bool AudioHost::MidiHost::getMasterLevelProportion(float& out)
{
    if (owner.master == nullptr)
        return false;
    out = (float) juce::jlimit(0.0, 1.0,
                               ((double) owner.master->getMasterDb() - masterMinDb) / (masterMaxDb - masterMinDb));
    return true;
}

void AudioHost::MidiHost::setMasterLevelProportion(float proportion)
{
    // Non-finite values are refused here because clamping would not reliably turn a NaN into a
    // level.
    if (owner.master == nullptr || !std::isfinite(proportion))
        return;
    // For 0.333 the raw level is -60 + 23.31 = -36.69 dB. That is 233.1 steps above the minimum,
    // rounded to 233, so the master is set to -36.7 dB.
    const double raw = masterMinDb + juce::jlimit(0.0, 1.0, (double) proportion) * (masterMaxDb - masterMinDb);
    // Steps are counted from the minimum, and the outer clamp keeps rounding from leaving the
    // range.
    const double level = juce::jlimit(masterMinDb, masterMaxDb,
                                      masterMinDb + std::round((raw - masterMinDb) / masterStepDb) * masterStepDb);
    // The master sends its change message, which requests the debounced chain save.
    owner.master->setMasterDb((float) level);
}

bool AudioHost::MidiHost::hasPad()
{
    return owner.pad != nullptr;
}

int AudioHost::MidiHost::padCurrentKey()
{
    // Without a pad this is the same -1 that stopPad sets as the key.
    return owner.pad != nullptr ? owner.pad->getKey() : -1;
}

void AudioHost::MidiHost::setPadKey(int key)
{
    if (owner.pad == nullptr)
        return;
    // A request still queued for the loader must not override this choice.
    owner.pad->pendingTone.store(-1);
    owner.pad->setKey(key);
}

void AudioHost::MidiHost::stopPad()
{
    // Going through setPadKey also withdraws a tone request still queued, which a direct setKey
    // call would leave pending.
    setPadKey(-1);
}

void AudioHost::MidiHost::refreshPadPage()
{
    // The hook may be unset, and calling an empty std::function would throw; the other hook calls
    // are guarded for the same reason.
    if (owner.padPageHooks.refresh)
        owner.padPageHooks.refresh();
}

void AudioHost::MidiHost::setPadToneCcMarks(const bool* mapped12, const bool* latched12)
{
    if (owner.padPageHooks.ccMarks)
        owner.padPageHooks.ccMarks(mapped12, latched12);
}

void AudioHost::MidiHost::setPadKeyLabels(const std::array<PadKeyMapping, 13>& keys)
{
    if (owner.padPageHooks.keyLabels)
        owner.padPageHooks.keyLabels(keys);
}

juce::StringArray AudioHost::MidiHost::listenedMidiInputIdentifiers()
{
    return owner.listenedMidiInputIdentifiers();
}

bool AudioHost::MidiHost::saveMidiMapPair(const juce::String& label)
{
    juce::ignoreUnused(label); // the pair store names its own checkpoints
    // The tests run left to right, so closing or a missing map engine returns false without
    // starting a save.
    return !owner.closing.load() && owner.midiMap != nullptr && owner.midiMap->saveMidiMapPair();
}

void AudioHost::MidiHost::requestChainSave(bool force)
{
    if (!owner.closing.load())
        owner.requestChainSave(force);
}

void AudioHost::MidiHost::resetMidiTransport(bool keepPads)
{
    if (!owner.closing.load())
        owner.resetMidiTransport(keepPads);
}

void AudioHost::MidiHost::recallSceneShortcut(int index)
{
    if (owner.sceneHooks.recallShortcut)
        owner.sceneHooks.recallShortcut(index);
}

int AudioHost::MidiHost::nextSceneIndex(int direction)
{
    // With no hook set, -1 stands for no scene, so callers must check before using it as an index.
    return owner.sceneHooks.nextIndex ? owner.sceneHooks.nextIndex(direction) : -1;
}

void AudioHost::MidiHost::registerTapTempo()
{
    if (owner.sceneHooks.tapTempo)
        owner.sceneHooks.tapTempo();
}

namespace
{
MidiLearnView& learnView(const std::unique_ptr<MidiLearn>& learn)
{
    auto* view = learn != nullptr ? learn->getView() : nullptr;
    return view != nullptr ? *view : MidiLearnView::none();
}
} // namespace

bool AudioHost::MidiHost::isLearnActive()
{
    // Asks the map engine's state, not the view, so learning counts as active even with no panel
    // to show it.
    return owner.midiMap != nullptr && owner.midiMap->getState().learnActive.load();
}

void AudioHost::MidiHost::setLearnPanelStatus(int kind, const juce::String& title, const juce::String& detail,
                                              const juce::String& hint)
{
    learnView(owner.midiLearn).setLearnStatus(kind, title, detail, hint);
}

void AudioHost::MidiHost::showPlayNoteStep(const juce::String& targetName)
{
    learnView(owner.midiLearn).showPlayNoteStep(targetName);
}

bool AudioHost::MidiHost::isMappingPanelVisible()
{
    return learnView(owner.midiLearn).isMappingPanelVisible();
}

void AudioHost::MidiHost::showMappingToast(const juce::String& text, int kind)
{
    learnView(owner.midiLearn).showToast(text, kind);
}

namespace
{
// A null result covers both cases, no slots and no engine in them, so callers need a single test.
TimbresProcessor* firstEngineOf(const std::unique_ptr<GraphSlots>& slots)
{
    return slots != nullptr ? slots->firstEngine() : nullptr;
}
} // namespace

int AudioHost::MidiHost::engineInputChannelFor(const juce::String& deviceIdentifier)
{
    auto* engine = firstEngineOf(owner.slots);
    // An empty identifier is turned away before the search, so it cannot match an empty name in
    // the list.
    if (engine == nullptr || deviceIdentifier.isEmpty())
        return 0;
    // The two lists are rebuilt together; a list changed between the reads
    // gives a name beyond the channels, which reads as no channel.
    const auto& routing = engine->getChannelRouting();
    // The position of the name is also the position of its channel: a device found at index 2
    // takes the third channel entry.
    const int index = routing.getDeviceOverrideNames().indexOf(deviceIdentifier);
    const int channel = index >= 0 ? routing.getDeviceOverrideChannels()[index] : 0;
    // Anything outside 1 to 16 becomes 0, which callers read as no routing.
    return channel >= 1 && channel <= 16 ? channel : 0;
}

bool AudioHost::MidiHost::hasPadSynth()
{
    return owner.padSynth != nullptr;
}

void AudioHost::MidiHost::selectPadSynthProgram(int program)
{
    // A program out of range is ignored, not clamped, so the current one stays selected.
    if (owner.padSynth != nullptr && program >= 0 && program < PadSynthProgramBank::numPrograms)
        owner.padSynth->selectProgram(program);
}

void AudioHost::MidiHost::switchPadSynthEngineOff()
{
    if (owner.padSynth != nullptr)
        owner.padSynth->setEngineEnabled(false);
}

void AudioHost::MidiHost::refreshPadSynthPage()
{
    if (owner.padPageHooks.refreshSynth)
        owner.padPageHooks.refreshSynth();
}

void AudioHost::MidiHost::requestPadSynthReleaseAll()
{
    // This only raises a flag; no note is released within this call.
    if (owner.padSynth != nullptr)
        owner.padSynth->releaseAllRequest.store(true);
}

bool AudioHost::MidiHost::toggleEngineGlobalSustain()
{
    auto* engine = firstEngineOf(owner.slots);
    // The parameter pointer is tested as well as the engine, and false tells the caller that
    // nothing was toggled.
    auto* gsus = engine != nullptr ? engine->globalParameters().gsus : nullptr;
    if (gsus == nullptr)
        return false;
    tavrel::engine::setParameterValue(gsus, gsus->get() ? 0.0f : 1.0f);
    return true;
}

void AudioHost::MidiHost::refreshPerformancePanel()
{
    if (owner.sceneHooks.refreshPerformance)
        owner.sceneHooks.refreshPerformance();
}

void AudioHost::MidiHost::releaseEngineChannelNotes(int channel)
{
    auto* engine = firstEngineOf(owner.slots);
    // The range check also protects the shift below, which needs a valid, non-negative bit
    // position.
    if (engine == nullptr || channel < 0 || channel >= tavrel::engine::kNumChannels)
        return;
    // A channel the stage-keyboard session drives sounds with the session's
    // other channels: they are released together.
    const auto bit = 1u << channel;
    const auto session = engine->stageSession().values().activeMask();
    // If the session drives channels 1 and 2 (mask 0b0110), a release of channel 2 (bit 0b0100)
    // resets both, while a release of channel 5 resets only channel 5.
    const auto channels = (session & bit) != 0 ? session : bit;
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
        if ((channels & (1u << c)) != 0)
            engine->getMidiPrePass().requestChannelReset(c);
}

bool AudioHost::MidiHost::toggleEngineInsertBypass(int insert)
{
    auto* engine = firstEngineOf(owner.slots);
    return engine != nullptr && channelfx::toggleSlotBypass(*engine, insert);
}

bool AudioHost::MidiHost::toggleMasterAutoEq()
{
    if (owner.master == nullptr)
        return false;
    owner.master->setAutoEqEnabled(!owner.master->isAutoEqEnabled());
    // True means that the switch was toggled, not that Auto EQ is now on; toggleMasterPunch
    // answers the same way.
    return true;
}

bool AudioHost::MidiHost::toggleMasterPunch()
{
    if (owner.master == nullptr)
        return false;
    owner.master->setPunchEnabled(!owner.master->isPunchEnabled());
    return true;
}

void AudioHost::MidiHost::saveCcMap()
{
    // A lone CC map write would leave the pair's journal behind: write both.
    if (!owner.closing.load() && owner.midiMap != nullptr)
        owner.midiMap->saveMidiMapPair();
}

void AudioHost::MidiHost::markMidiActivity()
{
    // A time is stored instead of a flag, so a reader can judge how recent the activity is and
    // nobody has to clear it.
    owner.lastMidiActivityMs.store(juce::Time::getMillisecondCounterHiRes());
}
