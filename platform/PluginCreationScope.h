#pragma once

#include "platform/PluginCallTrace.h"

#include <juce_core/juce_core.h>

namespace tavrelplatform
{
// A plug-in instance being made: the factory, its initialise and the first
// synchronisation of its state run inside this scope. The instance does not
// exist yet and its module may not even be loaded (so the crash handler
// cannot find it by address), so the plug-in is noted under this scope
// itself, and the thread's call record names this scope and the call
// "create": a crash in there is put down to that plug-in.
// Thread contract: message thread (as pluginidentities::remember); not nested
// in another creation of the same thread.
class PluginCreationScope
{
public:
    PluginCreationScope(const juce::String& name, const juce::String& fileOrIdentifier);
    ~PluginCreationScope();

private:
    const void* noted;
    PluginCallScope call;
    JUCE_DECLARE_NON_COPYABLE(PluginCreationScope)
};
} // namespace tavrelplatform
