/*
 * Keeps the Brevox and dock flags and passes each change on to the processors, settings and
 * callbacks of the Context. Null processors and empty callbacks are skipped, while the flags still
 * change.
 */
#include "main/HeaderToggles.h"

#include "master/BrevoxProcessor.h"
#include "master/MasterProcessor.h"

#include <cmath>

HeaderToggles::HeaderToggles(Context context) : ctx(std::move(context)) {}

bool HeaderToggles::toggleBrevox()
{
    const bool wasEnabled = brevoxEnabled;
    brevoxEnabled = !wasEnabled;
    // The old enabled state is the new bypass state.
    if (ctx.brevox != nullptr)
        ctx.brevox->setBypassed(wasEnabled);
    juce::Logger::writeToLog(juce::String("BREVOX: ") + (wasEnabled ? "em bypass" : "ligada"));
    return brevoxEnabled;
}

void HeaderToggles::setBottomDock(bool notes)
{
    notesDockChosen = notes;
    if (auto* settings = ctx.settingsFile ? ctx.settingsFile() : nullptr)
        settings->setValue("bottomDock", notes ? "notes" : "fx");
    if (ctx.layout)
        ctx.layout();
}

void HeaderToggles::restoreBottomDock()
{
    // A missing key or any value but "notes" selects the effects dock; without a settings file the
    // current choice stays.
    if (auto* settings = ctx.settingsFile ? ctx.settingsFile() : nullptr)
        notesDockChosen = settings->getValue("bottomDock") == "notes";
}

double HeaderToggles::setMasterLevel(double db)
{
    // Tested before the clamp, whose comparisons would let NaN through to the master.
    if (!std::isfinite(db))
        return std::nan("");
    const double level = juce::jlimit(-60.0, 10.0, db);
    if (ctx.master != nullptr)
        ctx.master->setMasterDb((float) level); // sends the master's change message
    if (ctx.offerMasterLearnTarget)
        ctx.offerMasterLearnTarget();
    return level;
}

void HeaderToggles::masterDragEnded()
{
    if (ctx.requestChainSave)
        ctx.requestChainSave();
}
