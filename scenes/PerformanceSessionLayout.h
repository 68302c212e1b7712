#pragma once

#include "scenes/SceneRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the performance session panel puts its cards, controls and rows, in
// the panel's own coordinates, for its two views. Plain integer arithmetic on
// the panel's bounds (divisions truncate), so tests and the on-screen runs can
// find every control from the bounds alone.
// Threads: pure functions, any thread.
namespace perfsession
{
using Rect = juce::Rectangle<int>;

struct StageLayout
{
    Rect header, previousCard, currentCard, nextCard;
    Rect macrosCard, layersCard;
    std::array<Rect, 4> knobs {}, tiles {};
    Rect padVolume;
    Rect padCard, actionsCard;
    Rect playback, autoPatch, padWindow;
    Rect panic, tapTempo, transposeLabel, minus, plus, sustain, safePiano, stageTest;
};

// The order of the detail editors: song, scene name, key, BPM, meter,
// section, transition, duration.
enum DetailField
{
    songField,
    nameField,
    keyField,
    bpmField,
    meterField,
    sectionField,
    transitionField,
    durationField
};

struct SetlistLayout
{
    Rect title, subtitle, scenesCard, detailsCard, setlistCard, totalDuration;
    std::array<Rect, kSceneSlots> cells {};
    std::array<Rect, kSetlistCapacity> rows {};
    std::array<Rect, 8> fields {};
    Rect serviceName;
    Rect saveDetails, importService, exportService, redo, undo, deleteScene, captureScene, loadScene, addToSetlist;
    Rect remove, up, down;
};

StageLayout layoutStage(Rect bounds);
// The four text lines of the stage view's header card: "AGORA NO PALCO", the
// song, the key line and the section.
std::array<Rect, 4> stageHeaderLines(Rect header);
SetlistLayout layoutSetlist(Rect bounds, int setlistSize);
} // namespace perfsession
