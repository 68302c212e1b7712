#include "master/ui/detail/MeterPacer.h"

bool MeterPacer::due(double nowMs) noexcept
{
    if (lastMs < 0.0)
    {
        lastMs = nowMs;
        return false;
    }
    gathered += juce::jmax(0.0, nowMs - lastMs);
    lastMs = nowMs;
    if (gathered + 0.5 < tickMs) // half a millisecond of frame jitter
        return false;
    gathered -= tickMs;
    // A long gap (a stalled window) gives one tick, not a burst of them.
    if (gathered >= tickMs)
        gathered = 0.0;
    return true;
}

MeterFrames::MeterFrames(juce::Component& meter, std::function<void()> t)
    : tick(std::move(t)), frames(&meter, [this] {
          if (pacer.due(juce::Time::getMillisecondCounterHiRes()) && tick)
              tick();
      })
{}
