#pragma once

#include "midi/surface/LaunchkeyControl.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The program's side of the Launchkey: (re)opens the surface, fills its labels,
// status lines and pad lights from the engine and the continuous pad, turns
// its faders, knobs and pads into the built-in mixer (faders and knobs offered
// to the MIDI maps first) and retries the DAW ports after a device change.
// Thread: message thread (callbacks of the surface arrive on it too).
class LaunchkeySurface
{
public:
    // What the surface reads and drives; every default does nothing.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual bool launchkeyMappingEnabled() { return true; }
        virtual std::unique_ptr<LaunchkeyPorts> makePorts() { return LaunchkeyPorts::makeSystemPorts(); }
        virtual void log(const juce::String& line) { juce::Logger::writeToLog(line); }
        // Offers a movement to the MIDI maps as the virtual source; true when a mapping took it.
        virtual bool offerMappedControl(int /*cc*/, int /*value*/) { return false; }
        // Engine channels 0..13: display text (program of a stage-keyboard
        // session, sound or plug-in name, in display form), whether something
        // is loaded, and the "on" switch.
        virtual juce::String channelText(int /*channel*/) { return {}; }
        virtual bool channelHasSound(int /*channel*/) { return false; }
        virtual bool isChannelOn(int /*channel*/) { return false; }
        virtual void setChannelOn(int /*channel*/, bool /*on*/) {}
        virtual void setChannelParameter(const juce::String& /*id*/, float /*value*/) {}
        virtual void setMasterLevelProportion(float) {}
        virtual int padCurrentKey() { return -1; }
        virtual void setPadKey(int) {}
        virtual void setPadVolume(float) {}
        virtual void refreshPadPanel() {}
        virtual void resetPadTrigger() {}
    };

    LaunchkeySurface(Host& host, std::shared_ptr<std::atomic<bool>> componentAlive);
    ~LaunchkeySurface();

    // Replaces the surface (or drops it when the integration is off).
    void openLaunchkeyDawPort(std::uint32_t nowMs);
    void destroySurface() { control.reset(); }
    void updateLaunchkeyDisplay();
    // The device list changed: up to three reopen attempts.
    void deviceListChanged() { launchkeyReopenAttempts = 3; }
    // The 1000 ms housekeeping tick: reopen attempts 5 s apart, the DAW input
    // retried every 30 s, then the display.
    void tick(std::uint32_t nowMs);

    LaunchkeyControl* getControl() noexcept { return control.get(); }
    int getPortState() const noexcept { return launchkeyPortState; }
    int getReopenAttempts() const noexcept { return launchkeyReopenAttempts; }
    bool isPadSharpMode() const noexcept { return padSharpMode; }

    // Display form of a pad key 0..11.
    static juce::String keyName(int key);

private:
    void installCallbacks();
    void faderMoved(int fader, float value);
    void knobMoved(int knob, float value);
    void padPressed(int note);

    Host& host;
    std::shared_ptr<std::atomic<bool>> alive;
    std::unique_ptr<LaunchkeyControl> control;
    int launchkeyPortState = -1;
    int launchkeyReopenAttempts = 0;
    std::uint32_t lastOpenAttemptMs = 0, lastInputRetryMs = 0;
    bool padSharpMode = false;
};
