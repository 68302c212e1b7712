#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
// One MIDI event of the organ layer, in sample order.
struct OrganMidiEvent
{
    enum Kind : std::uint8_t
    {
        noteOn = 0,
        noteOff = 1,
        sustain = 2,
        allNotesOff = 3,
        allSoundOff = 4,
        volume = 5,
        expression = 6,
        resetControllers = 7,
        pitchBend = 8
    };
    std::uint8_t kind = 0;
    std::uint8_t manual = 0; // 0 upper, 1 lower, 2 pedal (MIDI channels 1 .. 3)
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint32_t offset = 0; // from the start of the current block (later sub-block)
};

// A volume or expression change inside one sub-block, for the gain stage.
struct OrganControlEvent
{
    std::uint8_t kind = OrganMidiEvent::volume;
    float value = 1.0f;
    std::uint32_t offset = 0;
};

// Held and sustained keys of one manual, kept for the families without a
// sustain pedal of their own.
struct ManualKeyState
{
    std::array<bool, 128> keyDown {};
    std::array<bool, 128> sustained {};
    bool sustainOn = false;
};

// The counters the queue raises (owned by the layer).
struct OrganQueueCounters
{
    std::uint64_t midiMessages = 0, droppedEvents = 0, ignoredEvents = 0, pitchBendEvents = 0, rejectedEvents = 0;
};

// Turns a block's MIDI into organ events kept in sample order (1024 at most),
// keeps them across blocks until their sub-block comes, collects the volume and
// expression changes of each sub-block and does the key bookkeeping of the
// families that leave sustain to the layer. Fixed storage; no allocation.
// Thread contract: audio thread only (inside the layer's process), except
// clear(), which the layer runs while suspended with no block in progress.
class OrganEventQueue
{
public:
    static constexpr std::size_t capacity = 1024;
    static constexpr std::size_t controlCapacity = 1024;

    // The layer side of a dispatch: performs one note, sustain or all-notes-off
    // event on the current family; volume, expression, reset controllers and
    // pitch bend are handled by the queue itself.
    class Target
    {
    public:
        virtual ~Target() = default;
        virtual bool perform(const OrganMidiEvent& e) noexcept = 0;
        virtual void levelChanged(std::uint8_t kind, float value) noexcept = 0;
    };

    // Empties the queue and the control list and clears every key state.
    void clear() noexcept;

    // Reads the block's messages into the queue. With releasesOnly (a block the
    // layer does not render) note ons are left out and every event is put at
    // offset 0 of the next rendered block, so a release is never lost.
    void intake(const juce::MidiBuffer& midi, OrganQueueCounters& counters, bool releasesOnly = false) noexcept;
    bool push(const OrganMidiEvent& e, OrganQueueCounters& counters) noexcept;
    // Dispatches the events below `length`, removes them and moves the rest
    // `length` samples earlier.
    void drain(std::uint32_t length, Target& target, OrganQueueCounters& counters) noexcept;
    // Lowers every queued offset by n (a block not rendered in full).
    void advance(std::uint32_t n) noexcept;

    std::size_t size() const noexcept { return (std::size_t) count; }
    const OrganMidiEvent& at(std::size_t i) const noexcept { return events[i]; }

    // The volume and expression changes of the current sub-block.
    std::size_t controlCount() const noexcept { return (std::size_t) controls; }
    const OrganControlEvent& control(std::size_t i) const noexcept { return controlEvents[i]; }
    void clearControls() noexcept { controls = 0; }

    // Key bookkeeping of a manual for a family without its own sustain: calls
    // on(key, velocity), off(key) or all() on the engine as the pedal allows.
    template <typename On, typename Off, typename All>
    bool bookkeep(const OrganMidiEvent& e, On on, Off off, All all) noexcept
    {
        auto& k = keys[(std::size_t) (e.manual % 3)];
        const auto key = (std::size_t) (e.data1 & 127);
        switch (e.kind)
        {
            case OrganMidiEvent::noteOn:
                k.keyDown[key] = true;
                k.sustained[key] = false;
                return on((int) key, (int) e.data2);
            case OrganMidiEvent::noteOff:
                k.keyDown[key] = false;
                k.sustained[key] = k.sustainOn;
                return k.sustainOn ? true : off((int) key);
            case OrganMidiEvent::sustain:
            {
                const bool down = e.data2 >= 64;
                if (down == k.sustainOn)
                    return true;
                k.sustainOn = down;
                if (down)
                    return true;
                bool ok = true;
                for (std::size_t i = 0; i < 128; ++i)
                    if (k.sustained[i] && !k.keyDown[i])
                    {
                        k.sustained[i] = false;
                        ok = off((int) i) && ok;
                    }
                return ok;
            }
            case OrganMidiEvent::allNotesOff:
            case OrganMidiEvent::allSoundOff:
                k.keyDown.fill(false);
                k.sustained.fill(false);
                k.sustainOn = false;
                return all();
            default:
                return false;
        }
    }
    const ManualKeyState& keyState(int manual) const noexcept { return keys[(std::size_t) (manual % 3)]; }

private:
    bool dispatch(const OrganMidiEvent& e, Target& target, OrganQueueCounters& counters) noexcept;

    std::array<OrganMidiEvent, capacity> events {};
    std::uint64_t count = 0;
    std::array<OrganControlEvent, controlCapacity> controlEvents {};
    std::uint64_t controls = 0;
    std::array<ManualKeyState, 3> keys {};
};
} // namespace tavreldaw::organ
