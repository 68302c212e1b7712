#include "master/ui/detail/MeterPacer.h"

#include <algorithm>
#include <vector>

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

// The one timer that looks at resting meters; it exists only while one rests.
class MeterFrames::RestingMeters : private juce::Timer
{
public:
    static void add(MeterFrames& m)
    {
        if (instance == nullptr)
            instance = new RestingMeters();
        instance->meters.push_back(&m);
    }

    static void remove(MeterFrames& m)
    {
        if (instance == nullptr)
            return;
        auto& list = instance->meters;
        list.erase(std::remove(list.begin(), list.end(), &m), list.end());
        if (list.empty() && !instance->looking)
        {
            delete instance;
            instance = nullptr;
        }
    }

private:
    RestingMeters() { startTimerHz(MeterFrames::restLooksPerSecond); }

    void timerCallback() override
    {
        // A look may wake a meter (which leaves the list) or, through its
        // owner, delete others: each is looked at only while still listed.
        looking = true;
        const auto snapshot = meters;
        for (auto* m : snapshot)
            if (std::find(meters.begin(), meters.end(), m) != meters.end())
                m->look();
        looking = false;
        if (meters.empty())
        {
            instance = nullptr;
            delete this;
        }
    }

    static inline RestingMeters* instance = nullptr;
    std::vector<MeterFrames*> meters;
    bool looking = false;
};

MeterFrames::MeterFrames(juce::Component& m, std::function<bool()> t) : meter(m), tick(std::move(t))
{
    wake();
}

MeterFrames::~MeterFrames()
{
    frames.reset();
    RestingMeters::remove(*this);
}

void MeterFrames::onFrame()
{
    if (!pacer.due(juce::Time::getMillisecondCounterHiRes()) || !tick)
        return;
    if (!tick())
        rest();
}

void MeterFrames::look()
{
    if (tick && tick())
        wake();
}

void MeterFrames::rest()
{
    // Called from the attachment's own callback: the framework's listener
    // list lets a listener go during its call, and nothing of the attachment
    // is used once the callback returns.
    frames.reset();
    RestingMeters::add(*this);
}

void MeterFrames::wake()
{
    RestingMeters::remove(*this);
    pacer = MeterPacer {};
    frames = std::make_unique<juce::VBlankAttachment>(&meter, [this] { onFrame(); });
}
