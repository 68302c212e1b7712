#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class ChannelFxDock;
class TimbresProcessor;

// What the main window answers the channel effects dock: the engine's
// selected channel and its name, each insert's plug-in with its loading and
// bypass marks, the effect plug-ins that may be inserted, and the insert
// loads, removals and bypass switches. Inserts are numbered 0..3 per channel
// 0..13 and live in the engine's hosted slot 2 + 4 x channel + insert.
// Thread: message thread (where inserts are also changed).
namespace channelfx
{
// The engine's hosted slot of a channel's insert, or -1 out of range.
int hostedSlot(int channel, int insert) noexcept;
// Inverts the insert's bypass flag; the engine tells its listeners when it
// changed. False for an insert out of range.
bool toggleBypass(TimbresProcessor& engine, int channel, int insert);
// The same for hosted insert slot 0..57 (the two master inserts, then the
// channels' inserts as above).
bool toggleSlotBypass(TimbresProcessor& engine, int hostedSlot);
// The known effect plug-ins the engine does not block (quarantine), in list order.
juce::Array<juce::PluginDescription> effectChoices(TimbresProcessor& engine, const juce::KnownPluginList& known);

struct Links
{
    std::function<TimbresProcessor*()> engine;    // the first engine in the graph slots
    const juce::KnownPluginList* known = nullptr; // the scanned plug-ins
    std::function<bool()> learnActive;
    // Opens or closes the editor window of hosted insert slot 0..57.
    std::function<void(int)> openWindow, closeWindow;
    // Makes the bypass command (202 + 4 x channel + insert) the learn target
    // under the given label, framed at the power button (screen coordinates).
    std::function<void(int command, const juce::String& label, juce::Rectangle<int> screenArea)> learnBypass;
};
// The learn label of an insert's bypass: "Liga/desliga " + plug-in name + "  Canal " + (channel + 1).
juce::String bypassLearnLabel(const juce::String& pluginName, int channel);
// Fills the dock's callbacks.
void wire(ChannelFxDock& dock, Links links);
} // namespace channelfx
