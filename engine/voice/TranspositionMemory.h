#pragma once

#include "engine/ChannelCount.h"

#include <array>
#include <cstdint>
#include <memory>

// Remembers, per channel, MIDI channel and played key, the transposition each
// sounding note was started with, so that its note off releases the key that
// actually sounded even when the channel's transposition changed meanwhile.
// Up to eight notes of one key may be pending at a time (a ring, released in the
// order of their note ons); a ninth is refused so the caller can reset the
// channel instead of leaving a note hanging.
// Thread contract: audio thread only (the memory is allocated once at
// construction, on the thread that builds the renderer).
class TranspositionMemory
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;
    static constexpr int kDepth = 8;

    TranspositionMemory();

    // Stores (soundingKey - key) for a note on of `key` on MIDI channel 1..16.
    // False when refused: a value out of range or eight notes already pending.
    bool push(int channel, int midiChannel, int key, int soundingKey) noexcept
    {
        if (!tavrel::engine::isValidChannel(channel) || midiChannel < 1 || midiChannel > 16 || key < 0 || key > 127)
            return false;
        auto& s = *slot(channel, midiChannel, key);
        if (s.count >= kDepth)
            return false;
        const int offset = soundingKey - key;
        s.offsets[(size_t) ((s.readIndex + s.count) % kDepth)] = (std::int8_t) (offset < -127 ? -127 : offset > 127 ? 127 : offset);
        ++s.count;
        ++keyTotal(channel, key);
        inUse[(size_t) channel] = true;
        usedMidiChannels[(size_t) channel] = (std::uint16_t) (usedMidiChannels[(size_t) channel] | (1u << (midiChannel - 1)));
        return true;
    }
    // The key a note off of `key` must release: the oldest pending note of the
    // same MIDI channel, else of the first MIDI channel 1..16 holding one, else
    // `key` itself (clamped to 0..127).
    int take(int channel, int midiChannel, int key) noexcept;
    // The keys a note off of `key` must release. A note off ends its key on its
    // MIDI channel however often the key was struck: a key struck again before
    // its release (two sources merged on one MIDI channel, a burst re-striking
    // a held key) leaves several notes pending, and all of them are taken, in
    // the order of their note ons. With none pending on that MIDI channel it is
    // the one key take() gives.
    struct Released
    {
        std::array<int, kDepth> keys {};
        int count = 0;
    };
    // (Defined here: every note off of every source channel comes through it.)
    Released takeAll(int channel, int midiChannel, int key) noexcept
    {
        Released r;
        if (!tavrel::engine::isValidChannel(channel) || midiChannel < 1 || midiChannel > 16 || key < 0 || key > 127)
        {
            r.keys[0] = take(channel, midiChannel, key);
            r.count = 1;
            return r;
        }
        auto& s = *slot(channel, midiChannel, key);
        if (s.count == 0)
        {
            // Nothing of the key on this MIDI channel: take()'s key, at once
            // when no MIDI channel holds one.
            r.keys[0] = keyTotal(channel, key) == 0 ? key : take(channel, midiChannel, key);
            r.count = 1;
            return r;
        }
        // Every pending note of the slot, oldest first; the slot is left empty.
        const int count = s.count;
        for (int i = 0; i < count; ++i)
        {
            const int sounding = key + s.offsets[(size_t) ((s.readIndex + i) % kDepth)];
            r.keys[(size_t) i] = sounding < 0 ? 0 : sounding > 127 ? 127 : sounding;
        }
        keyTotal(channel, key) = (std::uint8_t) (keyTotal(channel, key) - count);
        s.count = 0;
        s.readIndex = 0;
        r.count = count;
        return r;
    }
    // Whether another MIDI channel still holds a note of `key` on the channel
    // (merged sources: that note keeps sounding when this one ends).
    bool pendingElsewhere(int channel, int midiChannel, int key) const noexcept;
    // Marks the keys the pending notes of one channel and MIDI channel sound
    // (what note offs would release); others are left as they are.
    void markSoundingKeys(int channel, int midiChannel, std::array<bool, 128>& keys) const noexcept;
    // Forgets every pending note of one channel.
    void clearChannel(int channel) noexcept;
    bool isInUse(int channel) const noexcept;
    // Pending notes of one slot (tests, diagnostics).
    int pendingCount(int channel, int midiChannel, int key) const noexcept;

private:
    struct Slot
    {
        std::array<std::int8_t, kDepth> offsets {};
        std::uint8_t readIndex = 0;
        std::uint8_t count = 0;
    };
    static constexpr int kSlotsPerChannel = 16 * 128;
    Slot* slot(int channel, int midiChannel, int key) noexcept
    {
        return &slots[(size_t) (channel * kSlotsPerChannel + (midiChannel - 1) * 128 + key)];
    }
    int takeFrom(int channel, Slot& s, int key) noexcept;
    std::uint8_t& keyTotal(int channel, int key) noexcept { return keyTotals[(size_t) (channel * 128 + key)]; }

    std::unique_ptr<Slot[]> slots;
    // Pending notes of each key of a channel over all 16 MIDI channels (at
    // most 16 x 8): a note off of a key nothing holds, frequent in a burst,
    // then needs no look at the other MIDI channels' slots.
    std::unique_ptr<std::uint8_t[]> keyTotals;
    std::array<bool, kChannels> inUse {};
    // Per channel, bit m - 1 for each MIDI channel m given a note since the
    // channel was last cleared (the slots of the others are all empty).
    std::array<std::uint16_t, kChannels> usedMidiChannels {};
};
