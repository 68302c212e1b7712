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
// How the editor owns and calls it: `TimbresEditor` keeps the public member
// `std::unique_ptr<ParameterEditHistory> editHistory`, set as the last step of
// its constructor with `editHistory = ParameterEditHistory::attach(processor.getParameters());`
// and reset as the first step of its destructor (`editHistory.reset();`, before
// any control, attachment or the engine can go). Its keyPressed runs
// `editHistory->undo()` on Ctrl+Z and `editHistory->redo()` on Ctrl+Shift+Z and
// consumes the key, unless the key is not Z, Ctrl is up, a timbre picker is open
// or `editHistory` is null. It keeps the forwarders `bool canUndo() const`,
// `bool canRedo() const`, `void undo()`, `void redo()` and `void clearEditHistory()`,
// each doing nothing (answering false) while `editHistory` is null. MainComponent:
// `header.undo.onClick` / `header.redo.onClick` call `pages.console()->undo()` /
// `redo()` when a console exists and then refresh it; its periodic timer enables
// the two buttons from `canUndo()` / `canRedo()` while the console is shown
// (both disabled otherwise); every path that applies or restores a scene calls
// `clearEditHistory()` afterwards. Editor code that changes parameters on its own
// (a reset, a load, a refresh) writes them without a change gesture, so that
// only the player's edits become steps; controls bound through the framework's
// parameter attachments already make one gesture per drag or click.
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
