#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// What is sounding, named once for every view that shows it (the note monitor
// dock, the studio's keyboard overlay, the display panel): a pitch-class set,
// its bass and an optional preferred root give a chord symbol, the notes
// spelled for that chord and a short Portuguese description.
// Thread: any (plain values and pure functions).
struct ChordReading
{
    // 0 nothing sounds; 1 one pitch class; 2 an interval (no power chord);
    // 3 a chord, power chords included; 4 a set of notes with no reading.
    int32_t kind = 0;
    juce::String name;        // shown large: "Eb", "C + E", "G5/D", "F#m7b5/C", "Notas", "Cluster"
    juce::String notes;       // note names joined by "  ·  "
    juce::String description; // "Nota", an interval, "Power chord", "Acorde", "Inversão", ...
    uint16_t pitchClassMask = 0;
    int32_t root = -1; // -1 unless kind is 3
    int32_t bass = -1; // -1 for kind 0
    bool fifthOmitted = false;
};

// Names the pitch-class set `mask` (bit 0 is C; only bits 0..11 count) heard
// over `bass` (a pitch class; the lowest set bit when it is not in the set),
// giving `preferredRoot` (or -1) a small bonus so a held name does not flip.
ChordReading describeChordShape(int mask, int bass, int preferredRoot);

// The same from the flags of MIDI notes 0..127 (bass: the lowest flagged note).
ChordReading describeHeldNotes(const bool* held128, int preferredRoot);

// The name of a chord root: flats but F#, except C# and G# in minor chords.
juce::String chordRootName(int pitchClass, const juce::String& suffix);

// How pitch class `pc` is written as a tone of the chord with that root,
// suffix and pitch-class set (for example the #9 of C7(#9) is D#, not Eb).
juce::String describeChord(int pc, int root, const juce::String& suffix, int mask);

// A reading that does not flicker: a new set is named only after standing
// still for 65 ms, and the last name stays 220 ms after every key goes up. The
// last root is preferred when the next set is named.
// Thread: the owning view's message thread only.
struct ChordDetector : ChordReading
{
    static constexpr double holdMs = 65.0;
    static constexpr double releaseHoldMs = 220.0;

    int32_t lastSeenSignature = 0;
    int32_t lastReportedSignature = 0;
    double changeTimeMs = 0.0; // of the high-resolution millisecond counter

    // True when a new reading was made and stored.
    bool analyse(const bool* held128, double nowMs);
    // A fresh start: no reading, both signatures and the change time 0.
    void reset();
};
