#pragma once

#include "engine/ChannelCount.h"

#include <juce_core/juce_core.h>

#include <array>

// The plain value records of the live scene store: one record per scene slot,
// one entry per instrument channel inside it, the setlist and the result codes
// of scene operations. Copied by value everywhere (strings included): panels,
// history steps and files each keep their own copy.
// Threads: plain values, no synchronisation; the store uses them on the message thread.

constexpr int kSceneSlots = 10;
constexpr int kSceneChannels = tavrel::engine::kNumChannels;
constexpr int kSetlistCapacity = 64;

struct SceneChannelState
{
    bool on = true;
    bool mute = false;
    bool solo = false;
    float vol = 2.0f / 3.0f; // normalised: 2/3 is unity gain of the 0..1.5 volume range
    int transp = 0;
    int oct = 0;
    float send = 0.0f;
    juce::String timbre;
};

struct SceneSlot
{
    bool filled = false;
    juce::String name;
    juce::String savedAt;
    juce::String song;
    juce::String key { "C" };
    juce::String meter { "4/4" };
    juce::String section { "Cena" };
    double bpm = 120.0;
    double duration = 0.0;
    double transition = 0.35;
    juce::String engineSha256;
    std::array<SceneChannelState, kSceneChannels> channels {};
    bool hasLive = false;
    float gain = 1.0f;
    int gtransp = 0;
    float rvbreturn = 0.72f;
    bool hasMaster = false;
    float masterDb = 0.0f;
    bool hasAutoEq = false;
    bool autoEq = false;
    bool hasPunch = false;
    bool punch = true;
    int padKey = -1;
    float padGain = 0.9f;
    float padCutoff = 1.0f;
};

struct SceneSetlist
{
    juce::String name { "Culto atual" };
    std::array<int, kSetlistCapacity> scenes {};
    int size = 0;
    int pos = -1;

    // Removes one position; the current position follows the entry it named
    // where it can. False when `position` is not below size.
    bool removeAt(int position);
    // The first position that holds the slot, or -1.
    int firstPositionOf(int slot) const;
};

enum class SceneResult
{
    Ok = 0,
    Empty = 1,
    Busy = 2,
    NotSaved = 3,
    Unavailable = 4,
    PageDamaged = 5
};

using SceneSlots = std::array<SceneSlot, kSceneSlots>;

// Trims white space at both ends, then keeps the first `maxChars` characters.
juce::String limitSceneText(const juce::String& text, int maxChars);
// Takes a scene's song details (song, name, key, meter, section, tempo,
// duration, transition) from `details` into `slot` with the limits every
// edit keeps: texts trimmed and cut, an empty key, meter or section back at
// "C", "4/4" and "Cena", numbers clamped. Every other field of `slot` stays.
void takeSceneDetails(SceneSlot& slot, const SceneSlot& details);
// A state page name: exactly 64 characters of 0-9, a-f or A-F.
bool isScenePageName(const juce::String& text);
