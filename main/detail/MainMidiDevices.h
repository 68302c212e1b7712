#pragma once

#include "main/AudioHost.h"
#include "midi/ControllerProfiles.h"
#include "midi/MidiInputList.h"
#include "midi/MidiInputReindex.h"
#include "midi/MidiMapRekey.h"
#include "midi/MidiSource.h"
#include "midi/persist/MidiMapFileFlags.h"
#include "midi/surface/JackLaunchkeyPorts.h"
#include "midi/surface/LaunchkeySurface.h"
#include "platform/JackMidiInputs.h"

#include <array>

// The audio host's MIDI devices: the input re-index over the inputs it opens,
// the maps' re-key and the controller profiles it starts, and the Launchkey
// surface with what it reads and drives of the engine, the master and the
// continuous pad.
// Thread: message thread.
struct AudioHost::MidiDevices final : public LaunchkeySurface::Host
{
    explicit MidiDevices(AudioHost& owner);
    ~MidiDevices() override;

    // The housekeeping tick's share: inputs, then the surface.
    void tick(std::uint32_t nowMs);

    // LaunchkeySurface::Host
    bool launchkeyMappingEnabled() override { return owner.launchkeyMappingEnabled; }
    std::unique_ptr<LaunchkeyPorts> makePorts() override;
    bool offerMappedControl(int cc, int value) override;
    juce::String channelText(int channel) override;
    bool channelHasSound(int channel) override;
    bool isChannelOn(int channel) override;
    void setChannelOn(int channel, bool on) override;
    void setChannelParameter(const juce::String& id, float value) override;
    void setMasterLevelProportion(float proportion) override;
    int padCurrentKey() override;
    void setPadKey(int key) override;
    void setPadVolume(float volume) override;
    void resetPadTrigger() override;

    // The inputs the re-index works through: the framework's MIDI inputs and
    // the MIDI ports of a running JACK server.
    struct AllInputs final : public MidiInputDevices
    {
        AllInputs(MidiDevices& o) : owner(o) {}
        std::vector<MidiInputDeviceEntry> availableInputs() override;
        void enableInput(const juce::String& identifier) override;
        void disableInput(const juce::String& identifier) override;
        bool isInputEnabled(const juce::String& identifier) override;
        MidiDevices& owner;
    };

    // Stops JACK deliveries (before the map engine goes) without a word to
    // the server: the client closes after the saves.
    void closeJackInputs() { jack->stopDeliveries(); }

    AudioHost& owner;
    // What a JACK slot's messages come from (set before the slot opens).
    std::array<MidiSource, JackMidiInputs::maxPorts> jackSources;
    std::unique_ptr<JackMidiInputs> jack;
    AllInputs allInputs { *this };
    // What every view and check lists of them.
    MidiInputList inputList { allInputs };
    // The re-key's pair transaction, through the map engine's pair store.
    struct PairSave final : public MidiMapPairSave
    {
        explicit PairSave(MidiDevices& o) : owner(o) {}
        Outcome savePairTransaction(const juce::String& checkpointLabel) override;
        MidiDevices& owner;
    };
    // The map files' flags (start-up snapshot, blocked pair writes), or a
    // neutral set while no persistence was opened (maps start empty then,
    // which counts as restored).
    MidiMapFileFlags& fileFlags();
    MidiMapFileFlags neutralFlags;
    bool conflictDetected = false;
    PairSave pairSave { *this };
    std::unique_ptr<MidiMapRekey> rekey;
    std::unique_ptr<ControllerProfiles> profiles;
    std::unique_ptr<MidiInputReindex> reindex;
    // The Launchkey's JACK port pairs, one client for all the surface's reopens.
    JackLaunchkeyPortMaker jackLaunchkeyPorts;
    std::unique_ptr<LaunchkeySurface> launchkey;
};
