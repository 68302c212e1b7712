#pragma once

#include <functional>

class ChannelFxDock;
class TimbresProcessor;

// What the main window answers the channel effects dock: the channel's
// name, each insert's plug-in with its pending and bypass marks, and the
// bypass switch. Inserts are numbered 0..3 per channel 0..13 and live in the
// engine's hosted slot 2 + 4 x channel + insert.
// Thread: message thread (where inserts are also changed).
namespace channelfx
{
// The engine's hosted slot of a channel's insert, or -1 out of range.
int hostedSlot(int channel, int insert) noexcept;
// Inverts the insert's bypass flag; the engine tells its listeners when it
// changed. False for an insert out of range.
bool toggleBypass(TimbresProcessor& engine, int channel, int insert);
// Fills the dock's callbacks; `engine` gives the first engine in the slots.
void wire(ChannelFxDock& dock, std::function<TimbresProcessor*()> engine, std::function<bool()> learnActive);
} // namespace channelfx
