/*
 * Queues time-stamped messages in two passes over the channels, resets first and remembered
 * expressions after.
 */
#include "main/MidiRecentre.h"

void MidiRecentre::queue(MidiBlockQueue& collector, double t, const std::array<int, 16>& expressions)
{
    auto add = [&collector](juce::MidiMessage m, double time) {
        m.setTimeStamp(time);
        collector.addMessageToQueue(m);
    };
    for (int ch = 1; ch <= 16; ++ch)
    {
        add(juce::MidiMessage::controllerEvent(ch, 64, 0), t);
        add(juce::MidiMessage::controllerEvent(ch, 121, 0), t);
        add(juce::MidiMessage::pitchWheel(ch, 8192), t);
        add(juce::MidiMessage::allNotesOff(ch), t);
        add(juce::MidiMessage::allSoundOff(ch), t);
    }
    // Reset controllers (CC 121) can itself move expression, so the restored value carries a later
    // time; a negative entry sends nothing for its channel.
    for (int ch = 1; ch <= 16; ++ch)
        if (expressions[(size_t) ch - 1] >= 0)
            add(juce::MidiMessage::controllerEvent(ch, 11, juce::jlimit(0, 127, expressions[(size_t) ch - 1])), t + 0.005);
}
