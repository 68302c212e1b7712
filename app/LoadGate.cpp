/*
 * Steps the splash from polled loading reports until loading has settled, time runs out or the
 * main component is gone, then runs the callback once through finish. If the splash itself
 * disappears, the timer stops without the callback.
 */
#include "app/LoadGate.h"

#include <cmath>

LoadGate::LoadGate(SplashWindow* s, Query q, std::function<void()> finished)
    : splash(s), query(std::move(q)), onFinished(std::move(finished))
{
}

void LoadGate::finish()
{
    stopTimer();
    if (auto done = onFinished) // the callback may delete this gate
        done();
}

void LoadGate::tick()
{
    if (splash == nullptr)
    {
        stopTimer(); // closed from outside: stop silently
        return;
    }

    const auto report = query ? query() : std::nullopt;
    if (! report.has_value())
    {
        finish(); // the main component is gone: nothing left to wait for
        return;
    }

    elapsedMs += 100;
    const bool loading = report->loading;
    // Each tick covers 8% of the remaining distance while loading and 30% afterwards. From 0.04
    // with a target of 1, ten quiet ticks reach about 0.973.
    progress += (report->progress - progress) * (loading ? 0.08f : 0.3f);

    const float shown = juce::jlimit(0.0f, 1.0f, progress);
    if (std::abs(shown - splash->getProgress()) > 0.002f)
        splash->setProgress(shown);

    const juce::String status = loading ? report->status : (progress < 0.97f ? "Finalizando..." : "Tudo pronto");
    if (status != splash->getStatusText())
        splash->setStatusText(status);

    settledTicks = loading ? 0 : settledTicks + 1;

    const bool keepGoing = (loading || settledTicks <= 8 || progress < 0.97f) && elapsedMs < 90000;
    if (! keepGoing)
        finish();
}
