/*
 * Keeps one process-wide editor maker in an atomic pointer, where a later registration replaces
 * the earlier.
 */
#include "engine/EditorFactory.h"

#include <atomic>

namespace tavrel::engine
{
namespace
{
std::atomic<EditorMaker> registeredMaker { nullptr };
}

void setEditorMaker(EditorMaker maker) noexcept
{
    registeredMaker.store(maker);
}

EditorMaker editorMaker() noexcept
{
    return registeredMaker.load();
}

juce::AudioProcessorEditor* makeEditor(TimbresProcessor& engine)
{
    // Loaded once, so the pointer tested is the one called.
    auto maker = registeredMaker.load();
    return maker != nullptr ? maker(engine) : nullptr;
}
} // namespace tavrel::engine
