#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tavrelplugins
{
// Makes a plug-in instance as the format manager's asynchronous creation
// does (later, on the message thread, the callback given the instance or the
// error), but inside a tavrelplatform::PluginCreationScope: should the
// plug-in crash in its factory, its initialise or the first synchronisation
// of its state, the crash names it. A format that needs the message thread
// free while it creates is left to create on its own (unnamed).
// `ownerAlive` says, when the creation's turn comes, whether whoever holds
// `formats` (and wants the instance) still exists; when it does not, nothing
// is made and the callback is not called.
// Thread contract: message thread; `ownerAlive` is called there.
void createNamedInstanceAsync(juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description,
                              double sampleRate, int blockSize, std::function<bool()> ownerAlive,
                              juce::AudioPluginFormat::PluginCreationCallback callback);
} // namespace tavrelplugins
