#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

// The plug-in's own small MIDI map: a note or controller of the host's MIDI
// stream drives one parameter of the plug-in (kind 1) or one stage-panel action
// (kind 2). Sources are 4096 flat slots indexed straight from the message
// ((isNote << 11) | ((channel - 1) << 7) | number); a slot holds the target
// value (kind << 24) | target, 0 for none.
//
// Thread contract: applyToBuffer runs on the audio thread and touches only the
// atomics, the pressed states, the pre-sized filter buffer and the producer
// side of the event queue (no lock, no allocation once prepared). Everything
// else runs on the message thread; the target names are guarded by namesLock.
class PluginMidiMap
{
public:
    static constexpr int numSlots = 4096;
    static constexpr int maxTarget = 0xFFFFFF;
    static constexpr int queueSize = 512;
    // A saved map never brings more entries or longer names than this: the
    // slots hold at most 4096 sources, and a name is a short label.
    static constexpr int maxLoadedEntries = 2 * numSlots;
    static constexpr int maxNameLength = 128;

    PluginMidiMap() noexcept;

    static int slotIndex(bool isNote, int channel, int number) noexcept
    {
        return ((isNote ? 1 : 0) << 11) | (((channel - 1) & 15) << 7) | (number & 127);
    }
    static int makeValue(int kind, int target) noexcept { return (kind << 24) | (target & maxTarget); }
    static bool ccAllowedForParameter(int cc) noexcept;
    static bool ccAllowedForAction(int cc) noexcept;
    static bool ccAllowedForKind(int kind, int cc) noexcept;
    // The source text of a slot: "Nota C4 (canal 1)" or "CC 7 (canal 2)".
    static juce::String describeSource(int slot);

    // Sizes the filter buffer for blocks of `samplesPerBlock` (message thread,
    // before the audio thread runs).
    void prepare(int samplesPerBlock);

    // Audio thread: filters the block's MIDI in place (see the class comment).
    void applyToBuffer(juce::MidiBuffer& buffer, bool pedalInverted) noexcept;
    // One event for the message thread; false (dropped) when the queue is full.
    bool pushEvent(int value, float amount) noexcept;
    // Message thread: applies queued events (parameters of `processor`; actions
    // through `onAction` with the action id) and reports a learn finished since
    // the last call.
    bool drainEvents(juce::AudioProcessor& processor, const std::function<void(int)>& onAction);

    // Learn mode; turning it either way forgets the pending target.
    void setLearnActive(bool on) noexcept;
    bool isLearnActive() const noexcept { return learnActive.load(); }
    // Arms a target; false when learn is off, the kind is not 1 or 2 or the
    // target is outside 0..16777215.
    bool selectTarget(int kind, int target, const juce::String& displayName);
    // Arms an already composed value without the checks (the editor's pick).
    void armValue(int value, const juce::String& displayName);
    int getPendingTarget() const noexcept { return pendingTarget.load(); }
    void clearPendingTarget() noexcept { pendingTarget.store(0); }

    // Every slot and the count to 0; learn state and names stay.
    void clearSlots() noexcept;
    int getSlot(int slot) const noexcept { return slot >= 0 && slot < numSlots ? slots[(size_t) slot].load() : 0; }
    int getMappingCount() const noexcept { return mappingCount.load(); }
    int countUsedSlots() const noexcept;
    juce::String getTargetName(int value) const;

    int getLearnSerial() const noexcept { return learnSerial.load(); }
    juce::String getLastLearnDescription() const;

    // A new "PLUGINMIDIMAP" element (the caller owns it).
    std::unique_ptr<juce::XmlElement> createXml() const;
    // Loads the "M" children of a "PLUGINMIDIMAP" element over the current
    // slots; returns the number of entries dropped for a reserved controller
    // (also written to the log in one line).
    int loadXml(const juce::XmlElement& element);

private:
    bool pressedNow(int channel, int cc, int value, bool inverted, std::uint16_t resetMask) const noexcept;
    void recount() noexcept;

    struct Event
    {
        std::int32_t value = 0;
        float amount = 0.0f;
    };

    std::array<std::atomic<std::int32_t>, numSlots> slots;
    std::atomic<std::int32_t> mappingCount { 0 };
    std::atomic<bool> learnActive { false };
    std::atomic<std::int32_t> pendingTarget { 0 };
    std::atomic<std::int32_t> lastLearnedSlot { -1 };
    std::array<std::uint8_t, 2048> pressedState {};
    juce::MidiBuffer filterBuffer;
    juce::AbstractFifo eventFifo { queueSize };
    std::array<Event, queueSize> eventQueue {};
    std::map<int, juce::String> targetNames;
    mutable juce::SpinLock namesLock;
    std::atomic<int> learnSerial { 0 };
    juce::String lastLearnDescription;
};
