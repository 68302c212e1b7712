#pragma once

#include "midi/MidiAction.h"
#include "midi/MidiRouteKey.h"
#include "midi/MidiTargetRef.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <map>

class CcRouteTable;
class MidiActionRunner;
class MidiMapHost;
class MidiMapState;
class OperationCounter;

// The run-time half of the CC map: rebuilds the real-time route table from the
// CC parameter map, drains the values the MIDI thread stored there and applies
// them to parameters with pickup (soft takeover), runs CC button events, and
// keeps the pad tones' CC button modes.
// Thread: message thread. The rebuild takes the MIDI input lock, then the map
// lock; the drain takes only the table's spin locks and the map lock, and
// applies values without any lock. Each drain pass and each applied value
// holds a token of the application's operation counter.
class CcMapDispatch
{
public:
    CcMapDispatch(MidiMapState& state, CcRouteTable& table, MidiActionRunner& runner, MidiMapHost& host,
                  juce::CriticalSection& midiInputLock, OperationCounter* operations);

    void rebuildCcRouteTable(bool force);
    void drainCcRouteValues();
    void applyCcRouteValue(const MidiTargetRef& target, float value, const MidiRouteKey& key, std::uint32_t presses);
    bool checkPickup(const MidiRouteKey& key, float value, float current);
    // A scene was applied or a CC mapping learned: every control starts in pickup again.
    void clearPickupStates() { pickups.clear(); }
    // phase 1: press of a toggling button; 2: press of a level-following one; 3: release.
    void runCcButtonAction(const MidiAction& action, int phase);
    void bumpMapGeneration();
    juce::String describeLearnTarget(const MidiTargetRef& target);

    int getPadToneCcMode(int tone);
    bool hasPadToneCcButton(int tone);
    // Returns whether any entry changed (the caller saves the CC map then).
    bool setPadToneCcMode(int tone, int mode);
    bool setPadToneCcLatch(int tone, bool latched);
    void refreshPadKeyMapMarks();
    // True when an inactive action was dropped.
    bool pruneCcActionMap();

    bool isRouteTableOverflowed() const noexcept;
    std::uint64_t lastRebuildGeneration() const noexcept { return lastRebuild; }

private:
    struct Shadow
    {
        MidiRouteKey key;
        MidiTargetRef target;
        std::uint64_t routeId = 0;
        bool valid = false;
    };
    struct PickupState
    {
        float last = 0.0f;
        bool hasLast = false;
        bool pickedUp = false;
    };
    enum class Outcome { applied, pickup, ignored, absent };

    Outcome applyParameterRule(juce::AudioProcessorParameter& p, float v, const MidiRouteKey& key,
                               std::uint32_t presses, bool validKey);
    void feedback(const MidiTargetRef& target, const MidiRouteKey& key, float v, Outcome outcome,
                  const juce::String& display);

    MidiMapState& state;
    CcRouteTable& table;
    MidiActionRunner& runner;
    MidiMapHost& host;
    juce::CriticalSection& midiInputLock;
    OperationCounter* operations;

    std::array<Shadow, 128> shadows;
    std::uint64_t lastRebuild = 0;
    bool overflowLogged = false;
    std::map<MidiRouteKey, PickupState> pickups;

    struct LogThrottle
    {
        int number = -1, channel = -1, status = -1;
        juce::String source;
        std::uint32_t timeMs = 0;
        bool any = false;
    } throttle;
};
