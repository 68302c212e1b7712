#pragma once

#include "engine/state/InsertSlotTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The pins of an insert slot's plug-in instances. Each slot has 8 acquisition
// entries {instance, count, in use}: the current instance holds one, and every
// retired instance keeps its own until it is freed, so a slot never has more than
// 8 live instances. Readers outside the message thread pin the published entry's
// instance; a retired instance is freed only while its entry's count is 0, and the
// freeing closes the entry (count -1) first so that no late reader can pin it.
//
// Thread contract: acquire and release run on any thread (the audio thread
// included): they take no lock and allocate nothing, and every loop is bounded
// (at most 4 x 8 compare-and-swap attempts, 8 entries), so they are wait-free.
// Everything else runs on the message thread.
class InsertPluginPins
{
public:
    using Slot = InsertSlot;
    using Entry = InsertSlot::Acquisition;

    // The slot's published instance with its count raised, or null (empty slot,
    // entry being freed, or too much contention).
    static juce::AudioPluginInstance* acquire(Slot& slot) noexcept;
    // Lowers the count of the entry that holds the instance (never below 0).
    static void release(Slot& slot, juce::AudioPluginInstance* instance) noexcept;

    // Message thread: marks a free entry (not in use, count 0) in use for the
    // instance; null when all 8 are taken.
    static Entry* reserve(Slot& slot, juce::AudioPluginInstance* instance) noexcept;
    // Gives a reserved entry back unused.
    static void unreserve(Entry* entry) noexcept;
    // Makes the entry both the published and the current one.
    static void publish(Slot& slot, Entry* entry) noexcept;
    // Stops publishing; returns the entry of the instance being taken out.
    static Entry* unpublish(Slot& slot) noexcept;
    // Closes an unpinned entry for freeing (count 0 -> -1); false while pinned.
    static bool close(Entry* entry) noexcept;
    // Frees a closed entry for reuse (instance none, not in use, count 0).
    static void reopen(Entry* entry) noexcept;
    // True when some reader holds a pin on one of the slot's entries.
    static bool anyPinned(const Slot& slot) noexcept;
};
