// No heap allocation in the synth pad's processBlock once prepared: 24 voices
// sounding and stealing, more than 256 events in a block, pitch bends, pedal,
// the all-notes-off request, the engine switch, the gate and the idle flush,
// counted by the allocation probe (it replaces the global allocation functions
// in this binary).
#include "pads/PadSynthProcessor.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

TEST(PadSynthAllocation, ProcessBlockNeverAllocates)
{
    PadSynthProcessor p;
    p.setEngineEnabled(true);
    auto* gate = p.getParameterSet().find("padGateEnabled");
    gate->setValueNotifyingHost(1.0f);
    p.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(65536);

    long allocations = 0;
    for (int block = 0; block < 3000; ++block)
    {
        midi.clear();
        if (block % 5 == 0)
            for (int n = 0; n < 6; ++n)
                midi.addEvent(juce::MidiMessage::noteOn(1 + n % 3, 36 + (block / 5 * 7 + n) % 60, (juce::uint8) 90),
                              n * 10);
        if (block % 50 == 7)
            for (int n = 0; n < 300; ++n)
                midi.addEvent(juce::MidiMessage::noteOff(1, n % 128), n % 256);
        if (block % 40 == 3)
            midi.addEvent(juce::MidiMessage::pitchWheel(2, (block * 97) % 16384), 100);
        if (block % 60 == 11)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, block % 120 < 60 ? 127 : 0), 5);
        if (block == 1500)
            p.releaseAllRequest.store(true);
        if (block == 2000)
            p.getParameterSet().engineEnabled->setValueNotifyingHost(0.0f);
        tavreltest::AllocationProbe probe;
        p.processBlock(buffer, midi);
        allocations += probe.count();
    }
    // Long silence: the idle flush of the effect lines (with a dry reverb,
    // whose own tail never reaches the silence threshold).
    midi.clear();
    p.releaseAllRequest.store(true);
    p.getParameterSet().find("padReverbEnabled")->setValueNotifyingHost(0.0f);
    for (int block = 0; block < 4000; ++block)
    {
        tavreltest::AllocationProbe probe;
        p.processBlock(buffer, midi);
        allocations += probe.count();
    }
    EXPECT_TRUE(p.isIdle());
    EXPECT_EQ(allocations, 0);
}
