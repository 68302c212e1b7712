#pragma once

#include "app/SplashWindow.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

// What the gate reads from the main component while the splash is up.
struct LoadingReport
{
    bool loading = false;
    float progress = 1.0f; // target 0..1
    juce::String status;
};

// Drives the splash's progress bar and status line from the main component's
// loading state every 100 ms and closes the splash once loading has settled
// (at least nine quiet ticks and a smoothed progress of 0.97) or after 90 s.
//
// The gate keeps no pointer to the main component: it asks `query`, which
// the application builds around a safe pointer and which answers nothing once
// the main component is gone (a quit while the splash is up). The gate then
// stops and finishes, so it never reads freed memory.
// Thread: message thread only.
class LoadGate : private juce::Timer
{
public:
    using Query = std::function<std::optional<LoadingReport>()>;

    LoadGate(SplashWindow* splash, Query query, std::function<void()> onFinished);
    ~LoadGate() override { stopTimer(); }

    void start() { startTimer(100); }
    bool isRunning() const noexcept { return isTimerRunning(); }

    // One tick (the timer's body; public so tests can step it).
    void tick();

    float getSmoothedProgress() const noexcept { return progress; }
    int getSettledTicks() const noexcept { return settledTicks; }
    int getElapsedMs() const noexcept { return elapsedMs; }

private:
    void timerCallback() override { tick(); }
    void finish();

    juce::Component::SafePointer<SplashWindow> splash;
    Query query;
    std::function<void()> onFinished;
    float progress = 0.04f;
    int settledTicks = 0;
    int elapsedMs = 0;
};
