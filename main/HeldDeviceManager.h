#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

// The device manager the audio host runs on. Every device it creates is
// wrapped so that deleting it first asks one hook whether it may go: a device
// that its driver closed from a thread of its own (a JACK server that quit)
// is called by that thread once more a moment later, so whatever deletes it
// (the audio page's driver, card, input or rate change, the first-run tuning,
// a reconnect, a restart, the quit) waits here for that thread. The framework
// deletes devices in several places without any hook of its own; the
// device's own destructor is the one place they all pass through.
// Thread: message thread only (the framework creates and deletes devices there).
class HeldDeviceManager : public juce::AudioDeviceManager
{
public:
    // Called before a closed device is deleted; waits until it may go and
    // returns false when it may not (the device is then left undeleted: a
    // leak is safer than a driver thread calling into freed memory). Null: no
    // wait. Every device asks the hook set when it is deleted.
    using DeletionWait = std::function<bool()>;
    void setDeletionWait(DeletionWait wait);

    // Wraps a device type so that its devices ask the manager's hook before
    // they are deleted (types added with addAudioDeviceType are not wrapped
    // otherwise).
    std::unique_ptr<juce::AudioIODeviceType> wrap(std::unique_ptr<juce::AudioIODeviceType> type);

protected:
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    friend class HeldDeviceType;
    std::shared_ptr<DeletionWait> deletionWait = std::make_shared<DeletionWait>();
};
