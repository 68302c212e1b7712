/*
 * Joins the framework's MIDI inputs and the JACK inputs into one device list and keeps the MIDI
 * maps, controller profiles and Launchkey surface in step with it. The constructor builds the
 * helpers and links them through hooks that look up the host's state when called. A device change,
 * noticed by the JACK callback or by tick, runs the reindex, which publishes the list and can
 * rekey maps and apply profiles through its hooks; the surface is told afterwards. The remaining
 * methods let the surface read and set channels, pads and the master level.
 */
#include "main/detail/MainMidiDevices.h"

#include "engine/TimbresProcessor.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "main/StageSafety.h"
#include "main/detail/MainMidiMapHost.h"
#include "master/MasterProcessor.h"
#include "midi/MidiInputOpener.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapPersistence.h"
#include "midi/MidiMapPairStore.h"
#include "midi/ParameterList.h"
#include "pads/PadProcessor.h"
#include "platform/JackQuitCloses.h"
#include "platform/OutsideText.h"
#include "platform/QuitSteps.h"

namespace
{
// Gives null for a null processor, an unknown id or a parameter that is not a ranged one, so
// callers need a single test.
juce::RangedAudioParameter* parameterById(juce::AudioProcessor* p, const juce::String& id)
{
    if (p == nullptr)
        return nullptr;
    const int index = ParameterList::findParameter(*p, id, {});
    return index >= 0 ? dynamic_cast<juce::RangedAudioParameter*>(p->getParameters()[index]) : nullptr;
}
} // namespace

MidiMapFileFlags& AudioHost::MidiDevices::fileFlags()
{
    if (auto* persistence = owner.midiMap->getPersistence())
        return persistence->getFlags();
    // Without persistence the flags live in this member. The snapshot counts as taken on every
    // call, so hooks that ask for it get yes although there are no map files, while other flags
    // set through the returned reference stay set.
    neutralFlags.startupMapSnapshotTaken = true;
    return neutralFlags;
}

// Turns the pair store's result into the outcome the rekeying understands. The refusals come first
// and leave the files alone: no persistence postpones, a protected map reports a future schema,
// and blocked recovery reports changed files.
MidiMapPairSave::Outcome AudioHost::MidiDevices::PairSave::savePairTransaction(const juce::String& checkpointLabel)
{
    auto* persistence = owner.owner.midiMap->getPersistence();
    if (persistence == nullptr)
        return Outcome::postponed;
    auto& flags = persistence->getFlags();
    if (flags.ccMapProtected || flags.noteMapProtected)
        return Outcome::futureSchema;
    if (flags.pairRecoveryBlocked)
        return Outcome::filesChanged;
    MidiMapPairStore::PairWrite write;
    write.label = checkpointLabel;
    write.checkpointText = checkpointLabel;
    const auto outcome = persistence->getPairStore().runPairWrite(write);
    if (outcome.committed)
        return Outcome::committed;
    // flags is a reference, so a block raised during runPairWrite is seen here and reported as
    // changed files instead of a plain postponement.
    if (! outcome.began)
        return flags.pairRecoveryBlocked ? Outcome::filesChanged : Outcome::postponed;
    // The write had begun and did not commit. With restored true the old pair is back; with
    // restored false the rollback itself did not finish.
    return outcome.restored ? Outcome::failedRolledBack : Outcome::failedRollbackStuck;
}

// The order of construction matters: the reindex hooks dereference rekey and profiles, so both
// exist before reindex does, and the surface comes last. The lambdas capture this, so the helpers
// must not call them once this object is gone.
AudioHost::MidiDevices::MidiDevices(AudioHost& o) : owner(o)
{
    jack = std::make_unique<JackMidiInputs>(
        [this](int slot, const juce::MidiMessage& message) {
            // Runs with the slot number the JACK client gave the input; enableInput has stored
            // that slot's source beforehand.
            owner.deliverMidiFrom(jackSources[(size_t) slot], message);
        },
        // The server's notice that its MIDI ports changed is a device-change
        // notice: the inputs follow at once, not at the next poll.
        [this] {
            // The JACK client is built first, so its notice could come before these two exist; it
            // is then dropped.
            if (reindex == nullptr || launchkey == nullptr)
                return;
            // The cached list is let go before the reindex, whose publishInputList hook hands over
            // a fresh one.
            inputList.letGo();
            reindex->reindex();
            launchkey->deviceListChanged();
        });
    auto& state = owner.midiMap->getState();
    const auto log = [](const juce::String& s) { juce::Logger::writeToLog(s); };

    MidiMapRekey::Hooks rk;
    rk.log = log;
    rk.isConflictDetected = [this] { return conflictDetected; };
    rk.setConflictDetected = [this](bool v) { conflictDetected = v; };
    rk.isPairRecoveryBlocked = [this] { return fileFlags().pairRecoveryBlocked; };
    // With persistence this is the same flag savePairTransaction tests, so later pair saves are
    // refused with filesChanged.
    rk.blockPairWrites = [this] { fileFlags().pairRecoveryBlocked = true; };
    rk.wakeAsyncUpdate = [this] { owner.triggerAsyncUpdate(); };
    rk.publishNoteMapToPad = [this] { owner.midiMap->getNoteMapDispatch().publishNoteMapToPad(); };
    rk.refreshPadKeyMapMarks = [this] { owner.midiMap->getCcMapDispatch().refreshPadKeyMapMarks(); };
    // Without persistence the rekeying gets no saver at all, rather than one that would postpone
    // each save.
    rekey = std::make_unique<MidiMapRekey>(state, owner.midiMap->getPersistence() != nullptr ? &pairSave : nullptr, rk);

    ControllerProfiles::Hooks ph;
    ph.log = log;
    ph.startupMapSnapshotTaken = [this] { return fileFlags().startupMapSnapshotTaken; };
    ph.saveCcMap = [this] { return owner.midiMap->saveMidiMapPair(); };
    ph.mapsSuspended = [this] {
        auto* persistence = owner.midiMap->getPersistence();
        const auto& flags = fileFlags();
        // One reason is enough to suspend the maps: a conflict found by the rekeying, one found by
        // the persistence, a protected CC map or a CC map that could not be read.
        return conflictDetected || (persistence != nullptr && persistence->isConflictDetected())
               || flags.ccMapProtected || flags.ccMapReadFailed;
    };
    ph.hasMasterTarget = [this] { return owner.master != nullptr && ! owner.master->getParameters().isEmpty(); };
    ph.engineReverbTarget = [this](ControllerProfiles::EngineReverbTarget& t) {
        auto* engine = owner.slots->firstEngine();
        auto* p = parameterById(engine, "rvb0");
        // Covers a missing engine as well as a missing parameter; the target is left untouched in
        // both cases.
        if (p == nullptr)
            return false;
        t.parameterIndex = p->getParameterIndex();
        t.name = p->getName(64);
        t.id = p->getParameterID();
        // The dispatch finds a slot by its mapping id, as learned routes carry it.
        t.slotPluginId = (*owner.slots)[0].mappingId;
        return true;
    };
    ph.wakeAsyncUpdate = [this] { owner.triggerAsyncUpdate(); };
    profiles = std::make_unique<ControllerProfiles>(state, owner.settings.getUserSettings(), ph);

    MidiInputReindex::Hooks ih;
    ih.log = log;
    ih.showLiveWarning = [this](const juce::String& text) { owner.showNotice(text); };
    ih.launchkeyMappingEnabled = [this] { return owner.launchkeyMappingEnabled; };
    ih.startupMapSnapshotTaken = [this] { return fileFlags().startupMapSnapshotTaken; };
    ih.publishInputList = [this, &state](const std::vector<MidiInputDeviceEntry>& list) {
        {
            // The lock covers just the assignment and is released before the cached list is
            // updated, which keeps the time it is held short.
            const juce::ScopedLock sl(state.mapDataLock);
            state.midiInputDevices = list;
        }
        inputList.take(list, juce::Time::getMillisecondCounter());
    };
    ih.rekeyMaps = [this](const std::vector<MidiInputDeviceEntry>& inputs) { return rekey->rekeyMidiMapsForInputs(inputs); };
    ih.dropHeldEntriesOfVanishedSources = [this, &state](const juce::StringArray& kept) {
        const juce::ScopedLock sl(state.mapDataLock);
        owner.midiMap->getInputPath().sustainMerge.dropSourcesNotKept(
            [&kept](const char* source, std::size_t length) {
                // A source name that cannot be converted to text counts as not kept, so its held
                // entries are dropped like those of a vanished device.
                const auto text = tavrel::text::fromOutsideBytes(source, length, length);
                return text && kept.contains(*text);
            },
            kept.isEmpty());
    };
    ih.applyControllerProfile = [this](const MidiInputDeviceEntry& in) { profiles->applyControllerProfile(in); };
    ih.resetMidiTransportKeepingPads = [this] { owner.resetMidiTransport(true); };
    ih.publishNoteMapToPad = [this] { owner.midiMap->getNoteMapDispatch().publishNoteMapToPad(); };
    reindex = std::make_unique<MidiInputReindex>(allInputs, ih);

    launchkey = std::make_unique<LaunchkeySurface>(*this, owner.aliveFlag);
}

AudioHost::MidiDevices::~MidiDevices()
{
    // The client's callbacks use this object, and its close may happen after this destructor has
    // finished, so deliveries are stopped before anything is taken apart.
    jack->stopDeliveries();
    // Each JACK client's close waits for the server, which can take seconds
    // on a busy machine and forever from one that does not answer: at quit
    // they are handed over (the surface's DAW input, this input client, then
    // the Launchkey's lister, in that order) and close after the saves on the
    // quit's worker (platform/JackQuitCloses.h); elsewhere they close here.
    tavrelplatform::quitsteps::step("som: soltando a superficie do Launchkey");
    launchkey.reset();
    tavrelplatform::quitsteps::step("som: soltando o cliente JACK das entradas MIDI");
    // The move leaves jack null. The AllInputs methods dereference it, so no input call may
    // follow.
    tavrelplatform::jackquitcloses::letGo(std::shared_ptr<JackMidiInputs>(std::move(jack)));
}

std::vector<MidiInputDeviceEntry> AudioHost::MidiDevices::AllInputs::availableInputs()
{
    auto list = owner.owner.midiInputs->availableInputs();
    for (const auto& p : owner.jack->listSources())
        list.push_back({ p.identifier, p.name });
    return list;
}

void AudioHost::MidiDevices::AllInputs::enableInput(const juce::String& identifier)
{
    if (! JackMidiInputs::isJackIdentifier(identifier))
        return owner.owner.midiInputs->enableInput(identifier);
    // An input that already has a slot keeps it, and its stored source with it; taking a second
    // one would use up a slot for the same port.
    if (owner.jack->slotOf(identifier) >= 0)
    {
        owner.jack->open(identifier); // connects it again when its port came back
        return;
    }
    const int slot = owner.jack->nextFreeSlot();
    // With the slots used up the request is dropped without a notice, and the input stays
    // disabled.
    if (slot < 0)
        return;
    // Stored before open, because a message may arrive as soon as the port is connected and the
    // delivery callback reads this entry. It relies on open taking the slot nextFreeSlot has just
    // named. The display name is what follows the prefix: "jack:a:b" gives "a:b".
    owner.jackSources[(size_t) slot] =
        MidiSource::fromDevice(identifier, identifier.fromFirstOccurrenceOf("jack:", false, false));
    owner.jack->open(identifier);
}

void AudioHost::MidiDevices::AllInputs::disableInput(const juce::String& identifier)
{
    if (JackMidiInputs::isJackIdentifier(identifier))
        owner.jack->close(identifier);
    else
        owner.owner.midiInputs->disableInput(identifier);
}

bool AudioHost::MidiDevices::AllInputs::isInputEnabled(const juce::String& identifier)
{
    return JackMidiInputs::isJackIdentifier(identifier) ? owner.jack->isConnected(identifier)
                                                          : owner.owner.midiInputs->isInputEnabled(identifier);
}

juce::StringArray AudioHost::listenedMidiInputIdentifiers()
{
    juce::StringArray identifiers;
    for (const auto& input : getMidiInputList().enabled(juce::Time::getMillisecondCounter()))
        identifiers.add(input.identifier);
    return identifiers;
}

void AudioHost::MidiDevices::tick(std::uint32_t nowMs)
{
    std::vector<MidiInputDeviceEntry> cached;
    for (const auto& d : inputList.snapshot(nowMs))
        cached.push_back({ d.identifier, d.name });
    // The reindex runs before the surface's own tick, so a changed list reaches the surface within
    // the same call.
    if (reindex->tick(nowMs, cached))
        launchkey->deviceListChanged(); // a new list is the device-change notice
    launchkey->tick(nowMs);
}

std::unique_ptr<LaunchkeyPorts> AudioHost::MidiDevices::makePorts()
{
    // The framework's ports where it lists the controller, else a JACK server's.
    for (const auto& d : juce::MidiOutput::getAvailableDevices())
        if (MidiInputReindex::isLaunchkeyDawPortName(d.name))
            return LaunchkeyPorts::makeSystemPorts();
    return jackLaunchkeyPorts.makePorts();
}

bool AudioHost::MidiDevices::offerMappedControl(int cc, int value)
{
    // Feeds the control into the mapping queue under a fixed source identifier, since it does not
    // come from a listed input.
    return owner.midiMap->getInputPath().queueMappedMidiEvent(cc, value, "tavreldaw:launchkey-daw", 1, false,
                                                              "Launchkey DAW");
}

juce::String AudioHost::MidiDevices::channelText(int channel)
{
    return engineaccess::channelDisplayName(owner.slots->firstEngine(), channel);
}

bool AudioHost::MidiDevices::channelHasSound(int channel)
{
    // A channel counts as having a sound when its display name is not empty.
    return channelText(channel).isNotEmpty();
}

bool AudioHost::MidiDevices::isChannelOn(int channel)
{
    auto* p = parameterById(owner.slots->firstEngine(), "on" + juce::String(channel));
    // The value is normalised, so 0.5 and above is on. A missing engine or parameter reads as off.
    return p != nullptr && p->getValue() >= 0.5f;
}

void AudioHost::MidiDevices::setChannelOn(int channel, bool on)
{
    setChannelParameter("on" + juce::String(channel), on ? 1.0f : 0.0f);
}

void AudioHost::MidiDevices::setChannelParameter(const juce::String& id, float value)
{
    // Expects a normalised value and clamps it, so 1.2 is set as 1.0. The notifying setter is used
    // so that the parameter's listeners hear of the change. Without an engine or a matching id
    // nothing happens.
    if (auto* p = parameterById(owner.slots->firstEngine(), id))
        p->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, value));
}

void AudioHost::MidiDevices::setMasterLevelProportion(float proportion)
{
    owner.midiHost->setMasterLevelProportion(proportion);
}

int AudioHost::MidiDevices::padCurrentKey()
{
    // -1 stands for no pad processor.
    return owner.pad != nullptr ? owner.pad->getKey() : -1;
}

void AudioHost::MidiDevices::setPadKey(int key)
{
    if (owner.pad != nullptr)
        owner.pad->setKey(key);
}

void AudioHost::MidiDevices::setPadVolume(float volume)
{
    if (owner.pad != nullptr)
        owner.pad->setGain(juce::jlimit(0.0f, 1.5f, volume));
}

void AudioHost::MidiDevices::resetPadTrigger()
{
    owner.stageSafety->stopPadsAndRecentre(false);
}
