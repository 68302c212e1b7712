#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The plug-in's log file, shared by every instrument of the host process: the
// first instrument creates it (and writes the welcome line), later ones take a
// share, and the last share to go resets the framework's current logger.
// Thread contract: acquire and release from any thread (a spin lock guards the
// process-wide weak reference).
class PluginLog
{
public:
    static constexpr const char* fileName = "TavrelDAW-Plugin.log";
    static constexpr const char* versionText = "1.6.68";

    static std::shared_ptr<PluginLog> acquire();
    // Where the log lives: "TavrelDAW" under the user's application-data folder.
    static juce::File logFile();

    ~PluginLog();
    juce::FileLogger& logger() noexcept { return *fileLogger; }

private:
    PluginLog();
    std::unique_ptr<juce::FileLogger> fileLogger;
};
