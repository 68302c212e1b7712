/*
 * Serves strokes to the voice set without any recorded data, computing every sample from the
 * cursor position when asked. build() must run first: it creates the strokes that the lookups
 * point into. A key leads to a zone, a zone and pedal state to a stroke, startStroke() ties a
 * cursor to that stroke, and decodeNextFrame() advances it until the length for its kind is
 * reached. The option fields are read at each call, so they take effect without another build().
 */
#pragma once

#include "nord/engine/piano/NordPianoBank.h"

#include <cmath>
#include <vector>

// A piano bank made in code: one zone per octave (root keys 6, 18, ... 126,
// each zone the keys root - 6 .. root + 5), each zone one pedal-up stroke (and, when
// asked, a pedal-down partner) that is a sine at the root key's frequency,
// recorded at the rate the voices expect (373 cents below the internal rate).
// Optional key-release strokes and one pedal-noise stroke.
struct SyntheticPianoBank : NordPianoBank
{
    static constexpr double kInternalRate = 43402.34375;

    int kind = 0, model = 0, format = 0;
    int releaseModeNormal = 0;
    int releaseIndexByte = 20;
    int resonanceByte = 50;
    bool pedalDownStrokes = false;
    bool releaseStrokes = false;
    double strokeSeconds = 4.0;
    double amplitude = 0.5;

    // Cursors keep plain pointers into this vector, so calling build() again while voices play
    // would leave them dangling.
    std::vector<NordPianoStroke> strokes; // per zone: [0] pedal-up, [1] pedal-down, [2] release
    NordPianoStroke pedalNoise;

    // About 34990 Hz.
    static double strokeRate() { return kInternalRate * std::exp2(-373.0 / 1200.0); }
    // Equal temperament around key 69 at 440 Hz; key 66 gives about 370 Hz.
    static double keyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

    void build()
    {
        strokes.clear();
        for (int z = 0; z < 11; ++z)
            for (int k = 0; k < 3; ++k)
            {
                NordPianoStroke s;
                s.kind = k;
                s.rootKey = 6 + 12 * z;
                s.power = 0.125f;
                strokes.push_back(s);
            }
        pedalNoise.kind = 3;
        pedalNoise.rootKey = 60;
        pedalNoise.value = 60;
    }

    bool hasSamples() const noexcept override { return !strokes.empty(); }
    int kindCode() const noexcept override { return kind; }
    int modelCode() const noexcept override { return model; }
    int formatWord() const noexcept override { return format; }
    bool isAcousticModel() const noexcept override { return true; }
    // Integer division gives the octave: key 69 is in zone 5, whose root is 66. A key outside 0 to
    // 127 has no zone and gives -1.
    int findKeyZone(int key) const noexcept override { return key < 0 || key > 127 ? -1 : std::min(key / 12, 10); }
    int zoneRootKey(int zone) const noexcept override { return 6 + 12 * zone; }
    bool zoneHasPedalDownStrokes(int) const noexcept override { return pedalDownStrokes; }
    const NordPianoStroke* stroke(int zone, int k) const noexcept
    {
        // Three strokes per zone, so zone 5 with k = 1 is entry 16. The -1 of a key without a zone
        // ends up as null here.
        return zone < 0 || zone > 10 ? nullptr : &strokes[(size_t) (3 * zone + k)];
    }
    const NordPianoStroke* findStroke(int zone, int, bool pedalDown) const noexcept override
    {
        // Falls back to the pedal-up stroke when the bank has no pedal-down ones.
        return stroke(zone, pedalDown && pedalDownStrokes ? 1 : 0);
    }
    const NordPianoStroke* findStrokeForModel(int zone, int d, bool pedalDown) const noexcept override
    {
        return findStroke(zone, d, pedalDown);
    }
    const NordPianoStroke* findPedalStroke(int zone, int) const noexcept override
    {
        return releaseStrokes ? stroke(zone, 2) : nullptr;
    }
    const NordPianoStroke* findNearestKind3Stroke(int) const noexcept override { return &pedalNoise; }
    int keyTuning(int) const noexcept override { return 0; }
    int keyLevel(int) const noexcept override { return 0; }
    int globalLevel() const noexcept override { return 0; }
    int releaseNoiseLevel(int) const noexcept override { return 0; }
    int softReleaseLevel(int) const noexcept override { return 0; }
    int keyReleaseIndex(int) const noexcept override { return releaseIndexByte; }
    int resonancePosition(int) const noexcept override { return resonanceByte; }
    int releaseMode(bool) const noexcept override { return releaseModeNormal; }
    bool hasAlternativeRelease() const noexcept override { return false; }

    uint64_t frames(const NordPianoStroke& s) const
    {
        // Read afresh for every frame, so strokeSeconds also governs strokes that have already
        // started.
        const double seconds = s.kind == 3 ? 0.2 : s.kind == 2 ? 0.1 : strokeSeconds;
        return (uint64_t) (seconds * strokeRate());
    }

    bool startStroke(const NordPianoStroke& s, bool decay, NordPianoStrokeCursor& c) const noexcept override
    {
        // Resets position and end flag, so a reused cursor starts again from the first frame.
        c = NordPianoStrokeCursor {};
        c.stroke = &s;
        c.decay = decay;
        c.levelByte = 6;
        return true;
    }

    bool decodeNextFrame(NordPianoStrokeCursor& c, int& left, int& right) const noexcept override
    {
        const NordPianoStroke& s = *c.stroke;
        // Past the end, left and right stay unwritten; the caller has to go by the return value or
        // the ended flag.
        if (c.position >= frames(s))
        {
            c.ended = true;
            return false;
        }
        double x;
        if (s.kind >= 2) // noise-like burst: a fixed high tone is enough here
            x = 0.2 * std::sin(2.0 * M_PI * 3000.0 * (double) c.position / strokeRate());
        else
            x = amplitude * std::sin(2.0 * M_PI * keyHz(s.rootKey) * (double) c.position / strokeRate());
        // Full scale is 4096, so the default amplitude of 0.5 peaks at 2048. Both channels are
        // equal.
        left = right = (int) std::lround(x * 4096.0);
        ++c.position;
        return true;
    }
};
