#pragma once

#include "render/RenderArguments.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The continuous pad played from a MIDI file, for tavrel-render: the pad finds
// its library where the running program would (the data folder's
// "Libraries/Pads", here a link to the chosen folder); each note-on sets the
// key to the note's pitch class and the pad goes off when no note is held. Each
// key's sample is built before the block that needs it, so the render does not
// depend on the loader thread's timing. Each block goes to the WAV file named
// by the arguments as it is rendered.
// Thread contract: the caller's thread, with TAVRELDAW_QA_DATA_DIR naming a
// scratch data folder of this run.
bool renderContinuousPad(const RenderArguments& args, const juce::MidiMessageSequence& sequence, double seconds,
                         juce::String& error);
