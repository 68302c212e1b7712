#pragma once

#include "engine/state/ParameterEditAction.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <vector>

// Undo and redo of the player's parameter edits in the instrument editor. Each
// completed change gesture on an engine parameter (a fader or knob drag, a button
// click, a chooser bound to a parameter) becomes one undoable step holding the
// value before and after; the values in between, and changes made without a
// gesture (automation, MIDI mapping, scene recall, code), are not recorded. The
// 50 most recent steps are kept. Undo and redo write absolute normalised values
// back through the parameter's host-notifying setter inside a gesture of their
// own, which the history does not record.
//
// How the editor owns and calls it: `TimbresEditor` keeps
// `std::unique_ptr<ParameterEditHistory> editHistory`, created at the end of its
// constructor (after its own controls and parameter attachments exist) with
// `editHistory = ParameterEditHistory::attach(processor.getParameters());`, and
// resets it as the first step of its destructor (`editHistory.reset();`, before
// any control or attachment goes), so no watch outlives the editor. Its
// keyPressed runs `editHistory->undo()` for Ctrl+Z and `editHistory->redo()` for
// Ctrl+Shift+Z (consuming the key) when `editHistory` exists and no timbre picker
// is open. For the main window it offers `bool canUndo() const`,
// `bool canRedo() const`, `void undo()`, `void redo()` and `void clearHistory()`,
// each a one-line forwarder that does nothing (or answers false) while
// `editHistory` is null: MainComponent's undo and redo buttons call undo()/redo()
// and then refresh the editor, its periodic timer enables the two buttons from
// canUndo()/canRedo(), and applying a scene (or restoring one) calls
// clearHistory() afterwards so an edit made before the recall cannot be undone
// into the new scene.
//
// Thread contract: message thread only (created, driven and destroyed there).
// Gesture notifications arriving on any other thread are ignored. The only lock
// taken is each parameter's own listener lock, inside the framework.
class ParameterEditHistory
{
public:
    // One recorded gesture: the engine's own edit action, which replays a value
    // inside a gesture with the applying mark raised.
    using Edit = ParameterEditAction;
    // Units the undo manager keeps; each edit counts 10 units, so the history holds
    // the 50 most recent edits.
    static constexpr int kUnitsKept = 500;
    // Changes smaller than this (in normalised units) are not recorded.
    static constexpr float kMinimumChange = 0.000001f;
    // Longest transaction name (the parameter's name, cut).
    static constexpr int kMaxNameLength = 80;

    // Creates a history watching every non-null parameter of the list (the
    // engine's getParameters()). The parameters must outlive the history.
    static std::unique_ptr<ParameterEditHistory> attach(const juce::Array<juce::AudioProcessorParameter*>& parameters);

    ~ParameterEditHistory();

    // Undoes the last recorded step / redoes the next one; nothing when there is none.
    void undo();
    void redo();
    // Drops every step (a scene was applied).
    void clear();

    bool canUndo() const;
    bool canRedo() const;

    // The name of the step undo / redo would revert or repeat ("" when none).
    juce::String getUndoDescription() const;
    juce::String getRedoDescription() const;

    // True while the history itself writes a parameter (inside undo or redo).
    bool isApplying() const noexcept { return applying.load(); }

    ParameterEditHistory(const ParameterEditHistory&) = delete;
    ParameterEditHistory& operator=(const ParameterEditHistory&) = delete;

    class Watch;

private:
    ParameterEditHistory();

    // Called by a watch when a gesture ended with a real change.
    void record(juce::AudioProcessorParameter& parameter, float oldValue, float newValue);

    std::atomic<bool> applying { false }; // the edits' replay mark; read by the watches
    juce::UndoManager undoManager { kUnitsKept, 0 };
    std::vector<std::unique_ptr<Watch>> watches; // declared last: removed from their parameters first
};
