/*
 * Gives tests a hosted stereo plug-in whose calls can be counted and a logger whose lines can be
 * searched. The plug-in's counters are atomic, so a test may read them while another thread drives
 * it; the throw flags and the gain are plain fields and need setting before such a thread runs.
 * The logger installs itself as JUCE's current logger for as long as it lives and guards its lines
 * with one lock.
 */
#pragma once

#include "support/StubProcessor.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <stdexcept>

// A hosted plug-in stand-in for tests: counts calls and can throw from prepare,
// release or reset.
class FakePlugin : public tavreltest::StubPluginInstance
{
public:
    bool throwOnPrepare = false, throwOnRelease = false, throwOnReset = false;
    std::atomic<int> prepares { 0 }, releases { 0 }, resets { 0 }, blocks { 0 };
    float gain = 1.0f;

    FakePlugin() : tavreltest::StubPluginInstance(BusesProperties()
                                                 .withInput("In", juce::AudioChannelSet::stereo(), true)
                                                 .withOutput("Out", juce::AudioChannelSet::stereo(), true))
    {
    }

    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "Fake"; }
    const juce::String getName() const override { return "Fake"; }
    void prepareToPlay(double, int) override
    {
        // Counted before the throw, so a failing call still shows up in the tally; release and
        // reset keep the same order.
        ++prepares;
        if (throwOnPrepare)
            throw std::runtime_error("prepare");
    }
    void releaseResources() override
    {
        ++releases;
        if (throwOnRelease)
            throw std::runtime_error("release");
    }
    void reset() override
    {
        ++resets;
        if (throwOnReset)
            throw std::runtime_error("reset");
    }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        ++blocks;
        b.applyGain(gain);
    }
};

// Collects log lines (any thread).
class CollectingLogger : public juce::Logger
{
public:
    // Destruction puts the previous logger back, so nested collectors must end in reverse order of
    // creation.
    CollectingLogger() { previous = juce::Logger::getCurrentLogger(); juce::Logger::setCurrentLogger(this); }
    ~CollectingLogger() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& m) override
    {
        const juce::ScopedLock l(lock);
        lines.add(m);
    }
    bool contains(const juce::String& text) const
    {
        const juce::ScopedLock l(lock);
        for (auto& s : lines)
            if (s.contains(text))
                return true;
        return false;
    }
    juce::StringArray all() const
    {
        const juce::ScopedLock l(lock);
        // The copy is made while the lock is held.
        return lines;
    }

private:
    juce::Logger* previous = nullptr;
    juce::CriticalSection lock;
    juce::StringArray lines;
};
