#pragma once

namespace juce
{
class AudioProcessorEditor;
}
class TimbresProcessor;

// The one way the engine gets its editor. The engine library never includes or
// links a UI folder, so the editor library registers a maker here at start
// (TimbresEditor::registerAsEngineEditor, called once by the page host of the main
// window; tests that need the editor call it themselves). Until one is registered
// the engine has no editor (createEditor gives none, hasEditor is false).
// Thread: the maker is read and written atomically; it is called on the message
// thread (from TimbresProcessor::createEditor).
namespace tavrel::engine
{
using EditorMaker = juce::AudioProcessorEditor* (*) (TimbresProcessor& engine);

void setEditorMaker(EditorMaker maker) noexcept;
EditorMaker editorMaker() noexcept;
// A new editor from the registered maker, or none.
juce::AudioProcessorEditor* makeEditor(TimbresProcessor& engine);
} // namespace tavrel::engine
