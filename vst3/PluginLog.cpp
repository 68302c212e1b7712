/*
 * Hands out shared ownership of a single logger per process: a weak reference finds the living
 * one, and a new one is created when none is left.
 */
#include "vst3/PluginLog.h"
#include "platform/OutsidePath.h"

namespace
{
juce::SpinLock& logLock()
{
    static juce::SpinLock lock;
    return lock;
}

std::weak_ptr<PluginLog>& livingLog()
{
    static std::weak_ptr<PluginLog> log;
    return log;
}
} // namespace

juce::File PluginLog::logFile()
{
    return tavrel::paths::plainChild(
        juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("TavrelDAW"), fileName);
}

PluginLog::PluginLog()
{
    const auto host = juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFileName();
    fileLogger = std::make_unique<juce::FileLogger>(
        logFile(), "TavrelDAW plugin " + juce::String(versionText) + " em " + host, (juce::int64) 524288);
    juce::Logger::setCurrentLogger(fileLogger.get());
}

PluginLog::~PluginLog()
{
    // Clears the global pointer before fileLogger is destroyed, and only if no other logger has
    // replaced it since.
    if (juce::Logger::getCurrentLogger() == fileLogger.get())
        juce::Logger::setCurrentLogger(nullptr);
}

std::shared_ptr<PluginLog> PluginLog::acquire()
{
    // Held through construction, so two first callers at once cannot both open the log.
    const juce::SpinLock::ScopedLockType lock(logLock());
    if (auto alive = livingLog().lock())
        return alive;
    std::shared_ptr<PluginLog> log(new PluginLog());
    livingLog() = log;
    return log;
}
