/*
 * Collects what the file system tells about a plug-in path and turns it into XML attributes.
 * probePluginEnvironment starts from the defaults of the struct and overwrites those it can
 * establish, using pluginExecutableFor to find the binary inside a bundle; writeAttributes and
 * toXmlText then serialise the result. A field that was not probed therefore keeps its default,
 * such as "unknown".
 */
#include "plugins/PluginEnvironment.h"
#include "platform/OutsideBytesFile.h"
#include "platform/OutsidePath.h"

namespace TavrelDAWPluginScan
{
void PluginEnvironment::writeAttributes(juce::XmlElement& e) const
{
    e.setAttribute("requestedPath", requestedPath);
    e.setAttribute("resolvedPath", resolvedPath);
    e.setAttribute("executablePath", executablePath);
    e.setAttribute("architecture", architecture);
    e.setAttribute("hostArchitectures", hostArchitectures);
    e.setAttribute("processArchitecture", processArchitecture);
    // Flags are written as the text "1" or "0", so a reader has to expect digits here, not "true"
    // or "false".
    e.setAttribute("rosetta", rosetta ? "1" : "0");
    e.setAttribute("architectureCompatible", architectureCompatible ? "1" : "0");
    e.setAttribute("signature", signature);
    e.setAttribute("notarization", notarization);
    e.setAttribute("permissions", permissions);
    e.setAttribute("quarantine", quarantine);
    e.setAttribute("hostHardenedRuntime", hostHardenedRuntime);
    e.setAttribute("hostSandbox", hostSandbox);
    e.setAttribute("libraryValidation", libraryValidation);
}

juce::String PluginEnvironment::toXmlText() const
{
    juce::XmlElement e("ENVIRONMENT");
    writeAttributes(e);
    return e.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// A plain file is its own executable. For a folder Foo.vst3 the order is
// Contents/x86_64-linux/Foo.so, then Foo without extension, then whichever file that folder lists
// first, and after that the same steps under Contents/MacOS.
juce::File pluginExecutableFor(const juce::File& file)
{
    if (file.existsAsFile())
        return file;
    if (!file.isDirectory())
        return {};
    // Bundles: Contents/<platform>/<name>.<ext>; the Linux VST3 layout first.
    for (const char* platform : { "x86_64-linux", "MacOS" })
    {
        const auto folder = tavrel::paths::plainChild(file.getChildFile("Contents"), platform);
        if (!folder.isDirectory())
            continue;
        for (const char* extension : { ".so", "" })
        {
            const auto named = tavrel::paths::plainChild(folder, file.getFileNameWithoutExtension() + extension);
            if (named.existsAsFile())
                return named;
        }
        // Reached when no file carries the bundle's name, as after a bundle was renamed; the
        // search does not go into subfolders.
        const auto files = folder.findChildFiles(juce::File::findFiles, false);
        if (!files.isEmpty())
            return files.getFirst();
    }
    return {};
}

PluginEnvironment probePluginEnvironment(const juce::String& path, const juce::PluginDescription* description)
{
    PluginEnvironment env;
    env.requestedPath = path;
    juce::File file;
    // Text that is not a full path, such as a format's own identifier, leaves `file` null, and
    // then only requestedPath is filled.
    if (tavrel::paths::isFullPath(path))
        file = juce::File(path);
    if (file != juce::File() && !file.exists() && description != nullptr
        && description->pluginFormatName.contains("AudioUnit"))
        file = juce::File();
    // resolvedPath stays empty for a path that does not exist, which tells it apart from one that
    // was found.
    if (file != juce::File() && file.exists())
        env.resolvedPath = file.getFullPathName();
    if (file != juce::File())
        if (const auto executable = pluginExecutableFor(file); executable.existsAsFile())
        {
            env.executablePath = executable.getFullPathName();
            env.architecture = "x86_64";
            // Judged by opening the file; without an executable the default "unknown" remains.
            env.permissions = tavrel::outside::RegularFileInput(executable).openedOk() ? "readable" : "not-readable";
        }
    return env;
}
} // namespace TavrelDAWPluginScan
