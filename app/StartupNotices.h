#pragma once

#include "app/BootRecovery.h"

#include <juce_core/juce_core.h>

// What the user is told, once, shortly after start when the start had to
// deal with something: boot recovery, a settings file that could not be
// read, a settings folder that cannot be written. Each text says what was
// found and done, and names only places that exist (the settings folder, the
// copies written); a recovery notice about the audio setup sends the user to
// the audio page ("Configurações de áudio") to choose the driver again.
// Thread: any (pure functions).
struct StartupNotice
{
    juce::String title;
    juce::String message;
};

// The notice for a boot-recovery outcome; an empty title when recovery had
// nothing to tell. A run a plug-in ended is told as that plug-in's doing.
StartupNotice recoveryNotice(const BootRecovery::Outcome& outcome, const juce::File& settingsFolder);

// The plug-in that ended the previous run, what it was doing, and that it was
// quarantined while the rest of the chain came back.
StartupNotice pluginFaultNotice(const tavrelplatform::PluginFaultRecord::Fault& fault);

// A settings file the framework could not read was moved to copy (or, when
// copy is empty, could not be kept).
StartupNotice unreadableSettingsNotice(const juce::File& copy);

// The settings folder cannot be written.
StartupNotice unwritableSettingsNotice(const juce::File& settingsFolder);
