/*
 * Runs the audio host's periodic upkeep from one entry point, tick(), which calls each job in turn
 * on the message thread. Jobs with a longer interval than the tick keep their own last-run time
 * and compare it with the caller's millisecond counter. Jobs that need a lock held elsewhere try
 * it and leave the work to a later tick when it is taken. The logging jobs gather counts from the
 * engines, the device manager and the callback path, then pass them to static builders that only
 * format text.
 */
#include "main/Housekeeping.h"

#include "engine/TimbresProcessor.h"
#include "main/DeviceCallbackPath.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "main/ProcessWideLock.h"
#include "studio/PianoVisualState.h"

// The context holds the device manager, callback path, slots and component lock by reference, so
// all four must outlive this object.
Housekeeping::Housekeeping(Context context) : ctx(std::move(context))
{
}

void Housekeeping::tick(std::uint32_t nowMs)
{
    updateSustainIndicator();
    promoteAudioSetup();
    ctx.slots.retryRetiring();
    refreshHostedReferences(nowMs);
    serviceEnginePlugins();
    // The flag makes the first tick log at once, whatever the counter reads. The unsigned
    // subtraction survives the counter's wrap: from 4294967290 to 5 it gives 11 ms.
    if (!diagnosticsEverRan || nowMs - diagnosticsTime >= 10000u)
    {
        diagnosticsEverRan = true;
        diagnosticsTime = nowMs;
        diagnostics(nowMs);
    }
    reportCallbackDurations();
}

void Housekeeping::reportCallbackDurations()
{
    std::uint64_t latest = 0;
    CallbackDurationMeter::Minute m;
    // The latest minute may still be filling, so the one before it is taken. The check for zero
    // comes first because latest is unsigned and latest - 1 would wrap to a huge index.
    if (ctx.callbackPath.getDurationMeter().latestMinute(latest) && latest > 0
        && ctx.callbackPath.getDurationMeter().takeMinute(latest - 1, m))
        juce::Logger::writeToLog(buildCallbackTimeLine(m));
}

juce::String Housekeeping::buildCallbackTimeLine(const CallbackDurationMeter::Minute& m)
{
    // Worst and percentile are fractions of the period: with a period of 0.005 s, a worst of 0.4
    // prints as 2.000 ms and as 0.400 of the period.
    const double periodMs = m.periodSeconds * 1000.0;
    return "CALLBACK_TIME callbacks=" + juce::String(m.callbacks) + " period_ms=" + juce::String(periodMs, 3)
         + " worst_ms=" + juce::String(m.worst * periodMs, 3) + " p999_ms=" + juce::String(m.percentile999 * periodMs, 3)
         + " worst_of_period=" + juce::String(m.worst, 3) + " p999_of_period=" + juce::String(m.percentile999, 3);
}

void Housekeeping::updateSustainIndicator()
{
    const juce::ScopedTryLock componentScope(ctx.componentLock);
    if (!componentScope.isLocked())
        return;
    // Taken after the component lock and held to the end of the function, so the engine pointer is
    // used under both.
    const juce::ScopedTryLock graphScope(processWideGraphLock());
    if (!graphScope.isLocked() || ctx.pianoVisualState == nullptr)
        return;
    if (auto* engine = ctx.slots.firstEngine())
    {
        // The parameter is a float read as a switch: 0.5 and above is on, and the 0.0 fallback
        // reads as off.
        const bool on = engineaccess::parameterValue(*engine, "gsus", 0.0f) >= 0.5f;
        ctx.pianoVisualState->globalSustain.store(on ? 1 : 0);
        ctx.pianoVisualState->updateSustainIndicator();
    }
}

void Housekeeping::promoteAudioSetup()
{
    // The audio setup keeper counts the ticks and promotes the running setup.
    if (ctx.audioSetupTick)
        ctx.audioSetupTick();
}

void Housekeeping::refreshHostedReferences(std::uint32_t nowMs)
{
    // A tick arriving 999 ms after the last refresh is skipped; one at 1000 ms runs.
    if (hostedReferencesEverRefreshed && nowMs - hostedReferenceTime <= 999u)
        return;
    hostedReferencesEverRefreshed = true;
    hostedReferenceTime = nowMs;
    if (ctx.refreshHostedReferences)
        ctx.refreshHostedReferences();
}

void Housekeeping::serviceEnginePlugins()
{
    // Replaced insert plug-ins wait in the engines' retire lists until no reader
    // pins them; a plug-in reset that a non-finite block asked for waits for
    // this thread. Both only here, never on the audio thread.
    for (int i = 0; i < GraphSlots::numSlots; ++i)
        if (auto* engine = engineaccess::asEngine(ctx.slots[i].processor.load()))
        {
            engineaccess::releaseRetiredPlugins(*engine);
            // The resets run under the engine's callback lock, which the audio
            // thread holds for a whole block: taken only when free this
            // instant, else the resets wait for the next tick.
            const juce::ScopedTryLock blockFree(engine->getCallbackLock());
            // The try-lock is scoped to one loop pass, so a busy engine delays only its own resets
            // and the next slot is still served.
            if (blockFree.isLocked())
                engineaccess::applyPendingPluginResets(*engine);
        }
}

juce::String Housekeeping::buildDiagLine(const DiagCounts& c)
{
    // The xruns total includes the driver's own, so the difference is what the callback overran: 7
    // in total with 5 from the driver gives 2. The floor at 0 keeps a driver count above the total
    // from printing a negative number.
    return "DIAG: timbre_processors=" + juce::String(c.timbreProcessors) + " steals=" + juce::String(c.steals)
         + " nan=" + juce::String(c.nonFinite) + " stream_misses=" + juce::String(c.streamMisses)
         + " xruns=" + juce::String(c.xruns) + " driver_xruns=" + juce::String(c.driverXruns)
         + " callback_overruns=" + juce::String(juce::jmax(c.xruns - c.driverXruns, 0)) + " clips=" + juce::String(c.clips);
}

juce::String Housekeeping::buildInputIdleLine(bool inputAuthorised, int setupInputs, int activeInputs,
                                              std::uint64_t blockedCallbacks, int maxBlockedChannels)
{
    // Withheld input is never measured, so the level fields are fixed values.
    return "AUDIO_IDLE peak=" + juce::String(0.0, 9) + " peak_dbfs=" + juce::String(-200.0, 2) + " rms="
         + juce::String(0.0, 9) + " rms_dbfs=" + juce::String(-200.0, 2) + " samples=0 non_finite=0"
         + " input_authorised=" + juce::String(inputAuthorised ? 1 : 0) + " setup_inputs=" + juce::String(setupInputs)
         + " active_inputs=" + juce::String(activeInputs) + " blocked_input_callbacks=" + juce::String(blockedCallbacks)
         + " max_blocked_input_channels=" + juce::String(maxBlockedChannels);
}

// Returning true also records the line and time as logged, so call it only when the line will then
// be written.
bool Housekeeping::shouldLogDiag(const juce::String& line, std::uint32_t nowMs)
{
    if (line == lastDiagLine && lastDiagLogTime != 0 && nowMs - lastDiagLogTime <= 299999u)
        return false;
    lastDiagLine = line;
    // Zero means nothing was logged yet, so a counter reading of exactly 0 is stored as 1.
    lastDiagLogTime = nowMs == 0 ? 1 : nowMs;
    return true;
}

// Adds to the totals passed in, so the caller starts from a fresh DiagCounts. Slots without an
// engine are skipped.
void Housekeeping::collectEngineCounts(DiagCounts& counts)
{
    for (int i = 0; i < GraphSlots::numSlots; ++i)
        if (auto* engine = engineaccess::asEngine(ctx.slots[i].processor.load()))
        {
            const auto c = engineaccess::diagnosticCounts(*engine);
            ++counts.timbreProcessors;
            counts.steals += c.steals;
            counts.nonFinite += c.nonFiniteBlocks;
            counts.streamMisses += c.streamMisses;
            // Since reading takes the clip flags, this count can fall back to 0 on the next pass,
            // and that change alone makes the line differ and be logged again.
            counts.clips += c.clippedChannels;
        }
}

void Housekeeping::diagnostics(std::uint32_t nowMs)
{
    DiagCounts counts;
    collectEngineCounts(counts);
    counts.xruns = ctx.deviceManager.getXRunCount();
    // JUCE devices that cannot count xruns report -1, which is treated as 0.
    if (auto* device = ctx.deviceManager.getCurrentAudioDevice())
        counts.driverXruns = juce::jmax(0, device->getXRunCount());
    const auto line = buildDiagLine(counts);
    if (shouldLogDiag(line, nowMs))
        juce::Logger::writeToLog(line);

    // Exchange reads and clears in one step, so a callback counted by the audio thread meanwhile
    // is kept for the next pass.
    const auto blocked = ctx.callbackPath.blockedInputCallbacks.exchange(0);
    const int maxBlocked = ctx.callbackPath.maxBlockedInputChannels.exchange(0);
    if (blocked != 0)
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        ctx.deviceManager.getAudioDeviceSetup(setup);
        auto* device = ctx.deviceManager.getCurrentAudioDevice();
        // The setup holds the inputs asked for and the device those really open, so the two counts
        // can differ; without a device the active count is 0.
        const int active = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
        juce::Logger::writeToLog(buildInputIdleLine(ctx.callbackPath.inputForwarding.load(),
                                                    setup.inputChannels.countNumberOfSetBits(), active, blocked,
                                                    maxBlocked));
    }
}
