#pragma once

#include "editor/strip/ChannelStrip.h"

class TimbresProcessor;

// A small first form of the strip refresh: what each strip shows about its
// channel's sound (caption, chooser selection and text, the open button's text,
// the source line, which controls show, the empty strip's add button) and the
// editor's status line. The MIDI input lists and artwork of the full refresh are
// not built yet.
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
// instrument chooser (0 none), `anyLoaded` whether any channel holds a sound.
// The caller holds its suppress flag so that the chooser's selection does not
// write the engine back.
void refreshStrip(ChannelStrip& strip, TimbresProcessor& engine, int chooserId, bool anyLoaded);
// Whether any channel holds a sound (a name, a hosted instrument or a stage-keyboard layer).
bool anyChannelLoaded(TimbresProcessor& engine);
// "Carregando timbre..." while loads run; else the first channel's load error;
// else "Pronto".
StatusLine statusLine(TimbresProcessor& engine);
} // namespace striprefresh
