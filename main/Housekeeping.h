#pragma once

#include "main/CallbackDurationMeter.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class DeviceCallbackPath;
class GraphSlots;
class PianoVisualState;

// The audio host's 1000 ms housekeeping tick: the shared keyboard's
// sustain indicator, promotion of a running audio setup to the last good one,
// retrying retired engine nodes, refreshing MIDI mapping's references to the
// engines' insert plug-ins (at most once a second), freeing the engines'
// retired plug-ins and applying their pending plug-in resets, the "DIAG:" line
// every 10 s (deduplicated for 300 s), the "CALLBACK_TIME" line of each
// finished minute of audio callbacks (their worst and 99.9th percentile
// duration against the period) and the "AUDIO_IDLE" line while device input
// is being withheld.
// Thread: message thread only; never waits for a lock (it only tries them).
class Housekeeping
{
public:
    struct Context
    {
        juce::AudioDeviceManager& deviceManager;
        DeviceCallbackPath& callbackPath;
        GraphSlots& slots;
        juce::CriticalSection& componentLock;
        std::shared_ptr<PianoVisualState> pianoVisualState;
        // The audio setup keeper's tick (promotion of the running setup at the
        // 25th tick); may be empty (no settings file).
        std::function<void()> audioSetupTick;
        // MIDI mapping's refresh of its references to the hosted plug-ins of
        // the four slots; may be empty.
        std::function<void()> refreshHostedReferences;
    };

    struct DiagCounts
    {
        int timbreProcessors = 0;
        std::uint64_t steals = 0, nonFinite = 0, streamMisses = 0;
        int xruns = 0, driverXruns = 0, clips = 0;
    };

    explicit Housekeeping(Context context);

    // One tick; nowMs is the system millisecond counter.
    void tick(std::uint32_t nowMs);

    static juce::String buildDiagLine(const DiagCounts& counts);
    static juce::String buildCallbackTimeLine(const CallbackDurationMeter::Minute& minute);
    static juce::String buildInputIdleLine(bool inputAuthorised, int setupInputs, int activeInputs,
                                           std::uint64_t blockedCallbacks, int maxBlockedChannels);
    // Dedup rule of the diagnostics line: log when it differs or 300 s passed.
    bool shouldLogDiag(const juce::String& line, std::uint32_t nowMs);

private:
    void updateSustainIndicator();
    void promoteAudioSetup();
    void refreshHostedReferences(std::uint32_t nowMs);
    void serviceEnginePlugins();
    void diagnostics(std::uint32_t nowMs);
    // The engines' counters and clip flags (the flags are taken, so each clip
    // is counted in one pass only).
    void collectEngineCounts(DiagCounts& counts);
    void reportCallbackDurations();

    Context ctx;
    std::uint32_t hostedReferenceTime = 0;
    bool hostedReferencesEverRefreshed = false;
    std::uint32_t diagnosticsTime = 0;
    bool diagnosticsEverRan = false;
    juce::String lastDiagLine;
    std::uint32_t lastDiagLogTime = 0;
};
