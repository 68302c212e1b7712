#pragma once

#include "scenes/SceneRecords.h"

#include <juce_core/juce_core.h>

#include <utility>

// The rules of the performance session panel that need no window: the texts
// a scene shows on stage, the neighbours of the active scene in the setlist,
// the song blocks of the setlist and the edits of the setlist editor. They
// work on the panel's copies of the store's records and change nothing else.
// Threads: plain functions on values; the panel calls them on the message thread.
namespace perfsession
{
inline bool isSlotIndex(int index) noexcept
{
    return index >= 0 && index < kSceneSlots;
}
// Texts written in this folder's sources as UTF-8.
inline juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// Upper and lower case that also change the accented Latin letters
// ("música" -> "MÚSICA"), whatever the process's locale.
juce::String upper(const juce::String& text);
juce::String lower(const juce::String& text);

// The name, or "Cena " followed by index + 1 when it is empty.
juce::String sceneDisplayName(const SceneSlot& slot, int index);
// The song; else the name; else "Música " followed by index + 1.
juce::String songTitle(const SceneSlot& slot, int index);
// The section unless empty or "Cena" (any case); then the name; else "Cena " + index + 1.
juce::String sectionTitle(const SceneSlot& slot, int index);
// The song in lower case, "#" + index for a scene without song, empty for an
// index outside 0..9. Positions with equal keys belong to one song.
juce::String songKey(const SceneSlots& slots, int index);

// The slot before (-1) or after (+1) the active one in the setlist, or among
// the filled slots when the setlist is empty; -1 when there is none.
int nextSetlistScene(const SceneSlots& slots, const SceneSetlist& setlist, int activeIndex, int direction);

// First and last position of the song block around a position; (-1, -1)
// for a position outside the list.
std::pair<int, int> songBlockAt(const SceneSlots& slots, const SceneSetlist& setlist, int position);
// Positions whose song differs from the previous position's (0 when empty).
int countSetlistSongs(const SceneSlots& slots, const SceneSetlist& setlist);

// Appends the slot when the list has room and does not hold it yet, then
// moves its first position right behind the last earlier scene of its song;
// the current position follows its entry. Returns the slot's first position or -1.
int addToSetlist(SceneSetlist& setlist, const SceneSlots& slots, int slot);
// Swaps the song block at the position with the block before (-1) or after
// (+1) it, each keeping its inner order. False when nothing moved.
bool moveSongBlock(SceneSetlist& setlist, const SceneSlots& slots, int position, int direction);

// "DURAÇÃO TOTAL  m:ss" over the planned durations of all positions.
juce::String totalDurationText(const SceneSlots& slots, const SceneSetlist& setlist);
// The song count line of the setlist card: "3 músicas  •  7 cenas".
juce::String setlistCountText(const SceneSlots& slots, const SceneSetlist& setlist);

// The tempo of one tap interval (the unsigned 32-bit difference of two
// millisecond-counter values), clamped to 30..300; 0 when the previous tap is
// missing (0) or the interval lies outside 200..2000 ms.
double tapTempo(juce::uint32 lastTapMs, juce::uint32 nowMs);

// The texts of the detail editors in their order: song, scene name, key, BPM,
// meter, section, transition, duration.
constexpr int numDetailFields = 8;
juce::StringArray detailTexts(const SceneSlot& slot, int index);
// Takes the edited texts into the slot, with the limits the store keeps.
void applyDetailTexts(SceneSlot& slot, const juce::StringArray& texts);
// The service name as typed: trimmed, at most 64 characters, "Culto atual" when empty.
juce::String serviceName(const juce::String& typed);
} // namespace perfsession
