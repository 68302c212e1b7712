/*
 * Creates a plug-in instance on a later turn of the message loop, with the creating call wrapped
 * in a scope that carries the plug-in's name and file. The format is looked up twice: at the call,
 * to decide whether the manager does the work itself, and again when the posted lambda runs. That
 * lambda makes the instance and hands it, or an error text, to the callback.
 */
#include "plugins/NamedPluginCreation.h"

#include "platform/PluginCreationScope.h"

namespace tavrelplugins
{
namespace
{
// The manager's own choice of format for a description.
juce::AudioPluginFormat* formatFor(juce::AudioPluginFormatManager& formats, const juce::PluginDescription& d)
{
    // The first format that matches by name and also accepts the file wins; the name alone is not
    // enough.
    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (auto* f = formats.getFormat(i);
            f != nullptr && f->getName() == d.pluginFormatName && f->fileMightContainThisPluginType(d.fileOrIdentifier))
            return f;
    return nullptr;
}
} // namespace

void createNamedInstanceAsync(juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description,
                              double sampleRate, int blockSize, std::function<bool()> ownerAlive,
                              juce::AudioPluginFormat::PluginCreationCallback callback)
{
    auto* format = formatFor(formats, description);
    // With no matching format the manager takes the request as well and reports the failure
    // through the callback.
    if (format == nullptr || format->requiresUnblockedMessageThreadDuringCreation(description))
    {
        formats.createPluginInstanceAsync(description, sampleRate, blockSize, std::move(callback));
        return;
    }
    // Shared, so that copies of the posted lambda refer to one callback object.
    auto shared = std::make_shared<juce::AudioPluginFormat::PluginCreationCallback>(std::move(callback));
    juce::MessageManager::callAsync(
        [&formats, description, sampleRate, blockSize, alive = std::move(ownerAlive), shared] {
            // `formats` is captured by reference, so this test has to come before it is touched:
            // its owner may have gone since the lambda was posted.
            if (!alive())
                return;
            juce::String error;
            std::unique_ptr<juce::AudioPluginInstance> instance;
            // Looked up again instead of capturing the earlier pointer; if nothing matches now,
            // the callback gets a null instance and the error text.
            if (auto* f = formatFor(formats, description))
            {
                const tavrelplatform::PluginCreationScope creating(description.name, description.fileOrIdentifier);
                instance = f->createInstanceFromDescription(description, sampleRate, blockSize, error);
            }
            else
                error = "No compatible plug-in format exists for this plug-in";
            (*shared)(std::move(instance), error);
        });
}
} // namespace tavrelplugins
