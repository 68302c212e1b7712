#pragma once

#include "editor/strip/ChannelStrip.h"

class TimbresProcessor;

// A small first form of the strip refresh: what each strip shows about its
// channel's sound (caption, chooser selection, which controls show, the empty
// strip's add button) and the editor's status line. The channel descriptions,
// MIDI input lists and artwork of the full refresh are not built yet.
// Thread: message thread; takes the engine's sound lock for the names.
namespace striprefresh
{
using ChannelStrip = tavrel::editor::ChannelStrip;

struct StatusLine
{
    juce::String text;
    juce::Colour colour;
};

// Refreshes one strip; `chooserId` is the id of the channel's sound in the
// instrument chooser (0 none). The caller holds its suppress flag so that the
// chooser's selection does not write the engine back.
void refreshStrip(ChannelStrip& strip, TimbresProcessor& engine, int chooserId);
// "Carregando timbre..." while loads run; else the first channel's load error;
// else "Pronto".
StatusLine statusLine(TimbresProcessor& engine);
} // namespace striprefresh
