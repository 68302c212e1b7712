/*
 * Turns the device manager's present state into one log line and writes that line when it differs
 * from the one before. Callers pass the result of describe to report, which keeps the last written
 * text as its sole state.
 */
#include "app/audio/AudioDialogLog.h"

namespace
{
juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

juce::String AudioDialogLog::describe(juce::AudioDeviceManager& deviceManager)
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    auto* device = deviceManager.getCurrentAudioDevice();
    juce::String line = "AUDIO_DIALOG type=" + quoted(deviceManager.getCurrentAudioDeviceType())
                        + " output=" + quoted(setup.outputDeviceName) + " input=" + quoted(setup.inputDeviceName)
                        + " inChannels=" + juce::String(setup.inputChannels.countNumberOfSetBits()) + " buffer="
                        + juce::String(setup.bufferSize) + " rate=" + juce::String(juce::roundToInt(setup.sampleRate));
    // The name is read after the null test, so having no device gives open=NO.
    if (device != nullptr && device->isOpen())
        line << " open=yes " << quoted(device->getName());
    else
        line << " open=NO";
    return line;
}

bool AudioDialogLog::report(const juce::String& line)
{
    if (line == lastLine)
        return false;
    lastLine = line;
    juce::Logger::writeToLog(line);
    return true;
}
