#pragma once

#include "editor/paint/EditorPaintModel.h"

// The channel rules painting shares with the strips: when a channel counts as
// occupied, its accent colour and the name on its focus chip.
// Thread contract: any thread; pure functions of their arguments.
namespace editorpaint
{
// Sound name, hosted instrument or the session's main channel.
bool isOccupied (const ChannelFacts& facts);

// The user's colour choice first, then the session's main channel, then the
// kind of the sound (a hosted instrument by its plug-in name).
juce::Colour channelAccentColour (const ChannelFacts& facts);

// The session's program name (or the main channel's sound) for the session's
// main channel, else the plug-in's name, the sound name or "Adicionar",
// in its display form.
juce::String focusChipName (const ChannelFacts& facts);

// A channel is veiled when some channel is soloed and it is neither soloed
// nor muted.
inline bool isDimmed (bool anySolo, bool soloed, bool muted) { return anySolo && ! soloed && ! muted; }
} // namespace editorpaint
