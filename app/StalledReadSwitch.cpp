/*
 * Installs a read hook that compares a file's bare name with the one taken from the environment
 * and, on a match, puts the reading thread to sleep for good.
 */
#include "app/StalledReadSwitch.h"

#include "platform/OutsideBytesFile.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

namespace stalledreadswitch
{
namespace
{
juce::String& stalledName()
{
    static juce::String name;
    return name;
}

void hold(const juce::File& file)
{
    if (file.getFileName() != stalledName())
        return;
    juce::Logger::writeToLog("QA: leitura parada de " + file.getFullPathName());
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
} // namespace

void installFromEnvironment()
{
    const auto name = juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_STALLED_FILE", {});
    if (name.isEmpty())
        return;
    // Stored before the hook goes in, so the first read the hook sees is already compared with the
    // right name.
    stalledName() = name;
    tavrel::outside::setReadHookForTests(&hold);
    juce::Logger::writeToLog("QA: leituras de " + name + " param");
}
} // namespace stalledreadswitch
