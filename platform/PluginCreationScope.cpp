/*
 * Brackets the making of a plug-in with a note and a create call.
 */
#include "platform/PluginCreationScope.h"

namespace tavrelplatform
{
namespace
{
const void* noteUnder(const void* token, const juce::String& name, const juce::String& fileOrIdentifier)
{
    pluginidentities::remember(token, name, fileOrIdentifier);
    return token;
}
} // namespace

// The note must come first: call is given noted, which is declared and so initialised before it.
PluginCreationScope::PluginCreationScope(const juce::String& name, const juce::String& fileOrIdentifier)
    : noted(noteUnder(this, name, fileOrIdentifier)), call(noted, PluginCall::create)
{}

PluginCreationScope::~PluginCreationScope()
{
    pluginidentities::forget(noted);
}
} // namespace tavrelplatform
