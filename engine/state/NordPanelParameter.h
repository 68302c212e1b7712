#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The two callbacks through which the instrument editor lets host changes of the
// Nord panel parameters reach the open panel. Installed and emptied by the editor.
//
// Thread contract: set and read under its own lock; the callbacks are called on the
// message thread only.
class NordPanelLink
{
public:
    using ChangeCallback = std::function<void(int panelParameterId, float value)>;
    using CommandCallback = std::function<void(int command)>;

    void setChangeCallback(ChangeCallback c);
    void setCommandCallback(CommandCallback c);
    ChangeCallback getChangeCallback() const;
    bool hasChangeCallback() const;
    bool hasCommandCallback() const;
    // Commands 1..3999 (mode x 1000 + panel parameter identifier); others do nothing.
    void sendCommand(int command) const;

    // One entry of the panel's mapping: the panel parameter, its control and a mode.
    struct Entry
    {
        int panelParameterId = 0;
        int controlIndex = 0;
        int mode = 0;
        bool operator==(const Entry& o) const { return panelParameterId == o.panelParameterId && controlIndex == o.controlIndex && mode == o.mode; }
    };
    struct Control
    {
        int kind = 0;
        juce::String label;
    };
    // Builds the entries in the order of the (panel parameter, control) pairs: kinds
    // 6, 7, 9, 10, 12 and 13 give mode 0, kind 8 gives modes 3 and 4, other kinds
    // mode 1; a label with a "(...:text" part gives a further mode 2 entry.
    static std::vector<Entry> buildEntries(const std::vector<Control>& controls,
                                           const std::vector<std::pair<int, int>>& pairs);

    // The process-wide entries of the drawn Stage 4 panel, built from its control
    // table and parameter pairs on the first call (thread-safe), then constant.
    static const std::vector<Entry>& panelEntries();
    // The panel's display name of an entry ("DRAWBAR 16'", "ORGAN A VOLUME", ...).
    static juce::String displayNameOf(const Entry& entry);

private:
    mutable std::mutex lock;
    ChangeCallback change;
    CommandCallback command;
};

// A host-visible parameter mirroring one control of the drawn Nord panel. It has no
// sound of its own: a message-thread change is forwarded to the open panel, and the
// panel's timer copies the panel's values back with setStoredValue.
//
// Thread contract: setValue may come from any thread; only message-thread calls
// reach the panel. The value is one atomic float.
class NordPanelParameter : public juce::AudioProcessorParameterWithID
{
public:
    NordPanelParameter(int panelParameterId, const juce::String& panelDisplayName, NordPanelLink& link);

    float getValue() const override { return value.load(); }
    void setValue(float newValue) override;
    float getDefaultValue() const override { return 0.0f; }
    juce::String getText(float v, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isAutomatable() const override { return false; }

    // The panel's own copy-back: stores without notifying anyone.
    void setStoredValue(float v) noexcept { value.store(juce::jlimit(0.0f, 1.0f, v)); }
    int getPanelParameterId() const noexcept { return panelParameterId; }
    // A change that came from a host thread waits here until the message thread
    // takes it (exchanges the flag with false) and forwards it to the panel.
    bool takePendingChange() noexcept { return pendingChange.exchange(false); }
    bool hasPendingChange() const noexcept { return pendingChange.load(); }

private:
    const int panelParameterId;
    NordPanelLink& link;
    std::atomic<float> value { 0.0f };
    std::atomic<bool> pendingChange { false };
};

// Creates one parameter per mode-0 entry of the panel, in entry order, hands each to
// `add` (which registers it with the host) and returns them in creation order.
// Message thread, while the engine is constructed.
std::vector<NordPanelParameter*> createNordPanelParameters(
    const std::function<void(std::unique_ptr<juce::AudioProcessorParameter>)>& add, NordPanelLink& link);
