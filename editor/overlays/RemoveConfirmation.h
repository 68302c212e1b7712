#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The question asked before a channel's instrument is removed from the strip's
// clear button: "Remover" or "Cancelar", Cancelar on Return and Escape, since
// a removal on stage cannot be undone.
// Thread: message thread.
namespace removeconfirmation
{
struct Texts
{
    juce::String title, message;
};
// The dialog's texts for channel c (0..13) holding the instrument `name`.
Texts textsFor(int channel, const juce::String& name, bool sessionMainChannel);

// Opens the dialog over `owner`, modal and without blocking; `done` gets 1 for
// "Remover" and 0 otherwise (at once with 0 when no window can be made). The
// dialog is deleted when dismissed.
void ask(juce::Component& owner, const Texts& texts, std::function<void(int)> done);
} // namespace removeconfirmation
