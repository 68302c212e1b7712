#pragma once

#include "midi/MidiAction.h"
#include "midi/MidiRouteKey.h"
#include "midi/PendingLearnTarget.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

// What learn keeps between its paths: the learn generation, the pending
// parameter target, the result mailboxes that the MIDI thread and the capture
// drain fill and the result reports empty, and the last result published to
// callers of the learn host interface.
// Locks: the pending target and every mailbox payload are guarded by the map
// lock (MidiMapState::mapDataLock); mailbox numbers are taken with an atomic
// exchange against -1. The result serial and text belong to the message thread.
struct LearnState
{
    // Bumped on every arm or disarm and at the start of a map mutation; a
    // touch carries the value at its time and is dropped when it changed.
    std::atomic<std::uint64_t> learnGeneration { 1 };
    // Touches dequeued before this time are dropped (ms counter).
    std::atomic<std::uint32_t> lastLearnMs { 0 };

    PendingLearnTarget pending;

    // Mailboxes (number -1: empty).
    std::atomic<int> ccActionLearned { -1 };
    MidiRouteKey ccActionKey;
    MidiAction ccActionAction;
    std::atomic<int> controlRefused { -1 };
    juce::String refusedReason;
    std::atomic<int> ccRouteChanged { -1 };
    MidiRouteKey ccRouteKey;
    // A control pressed in learn mode with nothing selected lost its action.
    std::atomic<int> controlUnbound { -1 };

    // The last control seen by learn (shown live by the learn panel).
    MidiRouteKey lastSignalKey;
    int lastSignalValue = -1;

    // Message thread: the last published result for the learn host interface.
    int resultSerial = 0;
    juce::String resultText;
    // Message thread: the last-learned text with its change counter.
    juce::String lastLearnedText;
    int lastLearnedCounter = 0;
};
