#pragma once

#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "engine/voice/SampleChannelRenderer.h"
#include "tests/engine/voice/StubPluginFormat.h"

// An engine that loads the tests' stub plug-ins, with the reverb off, prepared
// at 48 kHz for blocks of `block` samples, and a stereo block and MIDI buffer
// to run it with.
struct HostedEngineRig
{
    void prepareRig(int block)
    {
        hosting.link(engine);
        tavrel::engine::setParameterValue(engine.globalParameters().rvbon, 0.0f);
        engine.prepareToPlay(48000.0, block);
        renderer = dynamic_cast<SampleChannelRenderer*>(engine.getChannelRenderer());
        buffer.setSize(2, block);
        midi.ensureSize(4096);
    }

    stubhost::Hosting hosting;
    TimbresProcessor engine;
    SampleChannelRenderer* renderer = nullptr;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
