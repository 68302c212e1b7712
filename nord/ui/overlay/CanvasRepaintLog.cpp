/*
 * Keeps running totals of hand-over results and compares them, with the canvas's paint count,
 * against the totals last written to decide whether a new log line is due.
 */
#include "nord/ui/overlay/CanvasRepaintLog.h"

namespace tavreldaw::nord
{
// The variable is read once, here; any non-empty value enables the log.
CanvasRepaintLog::CanvasRepaintLog()
    : enabled(juce::SystemStats::getEnvironmentVariable("TAVRELDAW_SELFTEST", {}).isNotEmpty())
{}

void CanvasRepaintLog::handedOver(CanvasHandOver result) noexcept
{
    switch (result)
    {
        case CanvasHandOver::modelChanged: ++modelChanged; break;
        case CanvasHandOver::signatureChanged: ++signatureChanged; break;
        case CanvasHandOver::unchanged: ++unchanged; break;
    }
}

void CanvasRepaintLog::flushIfDue(const NordPanelCanvas& canvas)
{
    if (!enabled)
        return;
    const auto handOvers = modelChanged + signatureChanged + unchanged;
    const double now = juce::Time::getMillisecondCounterHiRes();
    // Activity within the second is delayed, not lost: a paint 400 ms after a line still differs
    // from loggedPaints at the first flush past 1000 ms.
    if (now - lastLineMs < 1000.0 || (canvas.paintCount == loggedPaints && handOvers == loggedHandOvers))
        return;
    lastLineMs = now;
    loggedPaints = canvas.paintCount;
    loggedHandOvers = handOvers;
    juce::Logger::writeToLog("NORD_REPINTURA: pinturas=" + juce::String(canvas.paintCount)
                             + " area=" + juce::String(canvas.paintedPixels) + " modelo=" + juce::String(modelChanged)
                             + " assinatura=" + juce::String(signatureChanged)
                             + " inalterado=" + juce::String(unchanged));
}
} // namespace tavreldaw::nord
