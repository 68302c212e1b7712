/*
 * Fills a link with builders for the audio page, the header button and the status bar, plus a
 * device name formatter. The functions capture nothing, so the link can be copied and kept, and
 * each builder call hands its caller a new object.
 */
#include "app/audio/AudioPageParts.h"

#include "app/audio/AudioMidiButton.h"
#include "app/audio/AudioSettingsHolder.h"
#include "app/audio/DeviceDisplayNames.h"
#include "app/audio/DeviceInfoBar.h"

AudioPageLink makeAudioPageLink()
{
    AudioPageLink link;
    link.createPage = [](MainComponent& owner) -> std::unique_ptr<juce::Component> {
        return std::make_unique<AudioSettingsHolder>(owner);
    };
    link.createHeaderButton = []() -> std::unique_ptr<AudioMidiButtonBase> {
        return std::make_unique<AudioMidiButton>("Audio / MIDI");
    };
    link.createDeviceStatusBar = []() -> std::unique_ptr<DeviceStatusView> {
        return std::make_unique<DeviceInfoBar>();
    };
    link.prettyDeviceName = [](const juce::String& name) { return devicenames::prettyDeviceName(name); };
    return link;
}
