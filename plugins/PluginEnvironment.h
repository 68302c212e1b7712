#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What is known about a scan candidate before any of its code runs; sent to
// the worker as an ENVIRONMENT element and copied into every report.
// Pure data and file-system look-ups; safe on any thread.
namespace TavrelDAWPluginScan
{
struct PluginEnvironment
{
    juce::String requestedPath, resolvedPath, executablePath;
    juce::String architecture = "unknown", hostArchitectures = "x86_64", processArchitecture = "x86_64";
    juce::String signature = "not checked on this platform", notarization = "not checked on this platform";
    juce::String permissions = "unknown", quarantine = "unknown", hostHardenedRuntime = "unknown";
    juce::String hostSandbox = "unknown", libraryValidation = "unknown";
    bool rosetta = false, architectureCompatible = true;

    // The fifteen attributes in the order of the ENVIRONMENT element.
    void writeAttributes(juce::XmlElement& element) const;
    // Single-line XML of an ENVIRONMENT element.
    juce::String toXmlText() const;
};

// The loadable binary of a plug-in file or bundle folder, or a null file.
juce::File pluginExecutableFor(const juce::File& file);

PluginEnvironment probePluginEnvironment(const juce::String& path, const juce::PluginDescription* description);
} // namespace TavrelDAWPluginScan
