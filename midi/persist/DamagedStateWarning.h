#pragma once

#include <juce_core/juce_core.h>

// The start-up warning about map and scene files this version will neither
// use nor overwrite. Only the wording lives here; the owner shows it once, as
// an asynchronous warning box with the button "Entendi", when show is set.
// Pure function, any thread.
struct DamagedStateWarning
{
    bool show = false;
    juce::String title;
    juce::String text;
};

// scenesFileDamaged: live-scenes.xml exists and does not parse to a LIVESCENES
// root (only looked at when liveScenesProtected is set).
DamagedStateWarning describeDamagedStateFiles(bool ccMapProtected, bool noteMapProtected, bool liveScenesProtected,
                                              bool scenesFileDamaged);

// The scenes file counts as damaged when it exists as a regular file and the
// framework's ordinary XML parser does not give a "LIVESCENES" root from it.
bool isLiveScenesFileDamaged(const juce::File& scenesFile);
