#pragma once

#include <juce_core/juce_core.h>

// Where a file chooser opens. The folders the system names (Documents, Music,
// Videos) need not exist on a fresh Linux account: a chooser opened in one
// shows nothing, and a save proposed into it fails after the player chose a
// name. So a chooser opens in the nearest folder that exists on the way up,
// the home folder at the latest.
// Thread: any (it asks the file system whether folders exist).
namespace tavrelplatform::chooserfolder
{
// `wanted` when it is an existing folder, else its nearest existing parent,
// else the home folder.
juce::File existing(const juce::File& wanted);
// A save chooser's proposal: `wantedFile`'s name in the nearest existing
// folder of its own.
juce::File proposal(const juce::File& wantedFile);
// The system folder of this kind (documents, music, videos), or the nearest
// that exists.
juce::File special(juce::File::SpecialLocationType kind);
} // namespace tavrelplatform::chooserfolder
