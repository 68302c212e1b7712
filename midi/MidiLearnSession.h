#pragma once

#include "midi/LearnState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class LearnTargetResolver;
class LearnTargetSource;
class MidiLearnView;
class MidiMapEngine;

// The running core of MIDI learn: arming and disarming, the pending target
// (a parameter or an action) chosen through the learn host interface, a
// click on a tagged control or a parameter the user simply touches, and the
// quick-learn drain that turns touches into the pending target every 30 ms.
// Threads: message thread. Arming takes the MIDI input lock, then the map
// lock; the pending target and action are written under the map lock.
class MidiLearnSession
{
public:
    // A parameter change reported while learn was armed (see drainParameterTouches).
    struct Touch
    {
        juce::AudioProcessor* processor = nullptr;
        int parameterIndex = -1;
        std::uint64_t learnGeneration = 0;
        bool gesture = false;
    };
    struct Hooks
    {
        // Takes the next queued touch; false when none is left.
        std::function<bool(Touch&)> popTouch;
        // Touches dropped because the queue was full, in total.
        std::function<std::int64_t()> droppedTouches;
        // An operation token of the application's count of operations in flight
        // (false while quitting); given back with endOperation.
        std::function<bool()> beginOperation;
        std::function<void()> endOperation;
        // The owning engine of a slot has state changes pending.
        std::function<bool(int slot)> engineBusy;
    };

    MidiLearnSession(MidiMapEngine& engine, LearnState& learn, LearnTargetResolver& resolver,
                     LearnTargetSource& source, std::shared_ptr<std::atomic<bool>> alive);
    ~MidiLearnSession();

    void setView(MidiLearnView* view) noexcept;
    void setHooks(Hooks h) { hooks = std::move(h); }

    bool isLearnActive() const noexcept;
    // Clears the pending target and action and empties the capture queue;
    // arming starts the 30 ms touch drain, disarming stops it.
    void setMidiLearnArmed(bool armed);

    // The learn host interface's offers and the on-screen pick. False when
    // refused (learn not armed, no owner, bad index, invalid action).
    bool selectLearnParameter(juce::AudioProcessor* processor, int parameterIndex, juce::Component* source,
                              const juce::String& displayName);
    bool selectLearnAction(int kind, int argument, const juce::String& displayName, juce::Component* component,
                           juce::Rectangle<int> area);
    // The host interface's learnAction: kind 12 only with an argument learn accepts.
    // Both refuse a kind-11 panel command that does not suit its control.
    bool learnAction(int kind, int argument, const juce::String& displayName);
    // Clears the pending parameter (not the action); caller holds the map lock.
    void clearPendingLearnTarget();

    // Quick learn: the touched parameter becomes the pending target.
    void drainParameterTouches();

    // Owner of a processor for an explicit selection: slot and insert, with the
    // node id; false when the processor belongs to nothing learn can bind.
    bool findExplicitOwner(juce::AudioProcessor* processor, int& slot, int& insert, juce::String& nodeId);

    static constexpr int touchPeriodMs = 30;
    static constexpr std::uint32_t hostedTouchThrottleMs = 250;

private:
    struct TouchTimer : juce::Timer
    {
        explicit TouchTimer(MidiLearnSession& s) : session(s) {}
        void timerCallback() override { session.drainParameterTouches(); }
        MidiLearnSession& session;
    };
    // The master, the pads or a graph slot's own processor.
    bool findDirectOwner(juce::AudioProcessor* processor, int& slot, juce::String& nodeId);
    bool findTouchOwner(juce::AudioProcessor* processor, int& slot, int& insert, juce::String& nodeId,
                        juce::AudioProcessor*& pinned);
    void storePending(const PendingLearnTarget& target, bool bumpTargetGeneration);

    MidiMapEngine& engine;
    LearnState& learn;
    LearnTargetResolver& resolver;
    LearnTargetSource& source;
    std::shared_ptr<std::atomic<bool>> alive;
    MidiLearnView* view;
    Hooks hooks;
    TouchTimer timer { *this };
    std::int64_t reportedDrops = 0;
    std::map<std::pair<juce::AudioProcessor*, int>, std::uint32_t> throttle;
    std::pair<std::uint64_t, std::uint64_t> throttleValidFor { 0, 0 };
};
