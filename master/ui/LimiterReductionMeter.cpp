#include "master/ui/LimiterReductionMeter.h"

#include "master/MasterProcessor.h"

LimiterReductionMeter::LimiterReductionMeter(MasterProcessor& master)
    : LimiterReductionMeter(ReductionSource([&master] { return master.getGainReductionDb(); }))
{
}

LimiterReductionMeter::LimiterReductionMeter(ReductionSource source) : reductionSource(std::move(source))
{
    setTooltip(juce::String::fromUTF8("REDUÇÃO DO LIMITER (GR) — medidor de compressão do Master True-Peak contra distorção"));
    startTimerHz(refreshHz);
}

LimiterReductionMeter::~LimiterReductionMeter() { stopTimer(); }
void LimiterReductionMeter::timerCallback() {}
void LimiterReductionMeter::paint(juce::Graphics&) {}
