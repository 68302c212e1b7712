#pragma once

// A real engine playing a sine on channel 1 offline, and a desktop window (Xvfb)
// holding the key-response panel, driven through the window's peer as the
// windowing system's events are.
#include "engine/EngineTestSupport.h"

#include "editor/velocity/VelocityCurvePanel.h"
#include "engine/TimbresProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace velotest
{
inline VelocityPoints points(std::initializer_list<std::pair<int, int>> list)
{
    VelocityPoints p;
    for (auto [x, y] : list)
        p.add(x, y);
    return p;
}

// The engine's key response as the settings combo shows it: 5 = drawn curve.
inline int response(const TimbresProcessor& e)
{
    const auto& g = e.globalParameters();
    return g.velcustomon->get() ? 5 : g.velcurve->getIndex();
}

// An engine with a sine on channel 1, processed block by block. The channel's
// level follows the velocity the voice starts with (gain v / 127), as a
// velocity-layered sound's does.
struct PlayingEngine
{
    TimbresProcessor engine;
    static constexpr int block = 128;
    PlayingEngine()
    {
        engine.prepareToPlay(48000.0, block);
        enginetest::installSineZone(engine, 0);
        auto& table = engine.getChannel(0)->velocityTable;
        for (size_t v = 0; v < table.size(); ++v)
            table[v] = (float) v / 127.0f;
    }
    ~PlayingEngine() { engine.releaseResources(); }

    // Plays one note-on and returns the velocity the voice started with (0 when
    // none started); `rms` gets the level of the following 20 blocks.
    int play(int note, int velocity, float* rms = nullptr)
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) velocity), 0);
        engine.processBlock(buffer, midi);
        int started = 0;
        for (auto& v : engine.getVoiceAllocator().voices)
            if (v.active && !v.released && v.note == note)
                started = v.velocity;
        double sum = 0.0;
        int n = 0;
        for (int b = 0; b < 20; ++b)
        {
            juce::MidiBuffer none;
            engine.processBlock(buffer, none);
            for (int i = 0; i < block; ++i, ++n)
                sum += (double) buffer.getSample(0, i) * buffer.getSample(0, i);
        }
        if (rms != nullptr)
            *rms = (float) std::sqrt(sum / juce::jmax(1, n));
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::noteOff(1, note), 0);
        engine.processBlock(buffer, off);
        for (int b = 0; b < 200; ++b)
        {
            juce::MidiBuffer none;
            engine.processBlock(buffer, none);
        }
        return started;
    }
};

// A top-level window holding the panel; peer coordinates are the window's own.
struct PanelWindow
{
    juce::Component content;
    std::unique_ptr<VelocityCurvePanel> panel;
    juce::int64 time = juce::Time::currentTimeMillis();

    PanelWindow(TimbresProcessor& engine, int width, int height)
    {
        content.setOpaque(true);
        content.setBounds(0, 0, width, height);
        panel = std::make_unique<VelocityCurvePanel>(engine, 18.0f);
        content.addAndMakeVisible(*panel);
        panel->setBounds(content.getLocalBounds());
        content.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        content.setVisible(true);
        content.toFront(true);
        tavreltest::pumpFor(50);
    }
    ~PanelWindow()
    {
        panel.reset();
        content.removeFromDesktop();
    }
    juce::ComponentPeer& peer() { return *content.getPeer(); }

    // A point of the graph in window coordinates.
    juce::Point<float> onGraph(juce::Point<float> graphPoint)
    {
        return content.getLocalPoint(&panel->getGraph(), graphPoint);
    }
    void send(juce::Point<float> at, juce::ModifierKeys mods, int advanceMs = 20)
    {
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
        time += advanceMs;
    }
    // Press at `from`, move through `steps` points to `to`, release there.
    void drag(juce::Point<float> from, juce::Point<float> to, int steps = 8)
    {
        const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        send(from, {});
        send(from, left);
        for (int i = 1; i <= steps; ++i)
            send(from + (to - from) * ((float) i / (float) steps), left);
        send(to, {});
        time += 1000; // the next press is not a double click
        tavreltest::pumpFor(20);
    }
    void click(juce::Point<float> at, bool twice = false)
    {
        const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        send(at, {});
        for (int i = 0; i < (twice ? 2 : 1); ++i)
        {
            send(at, left);
            send(at, {});
        }
        time += 1000;
        tavreltest::pumpFor(20);
    }
    void clickComponent(juce::Component& c)
    {
        click(content.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat());
    }
};
} // namespace velotest
