/*
 * Arms and disarms learn and decides what the next controller movement will be bound to. A target
 * arrives either by explicit selection of a parameter or action, or from parameter touches popped
 * from a mailbox while learn is active. Both ways resolve a processor to a slot, an insert and a
 * node id, then store the result under the map lock, where at most the latest choice survives.
 * Generation counters tie a touch and a target to the learn session and engine binding they came
 * from, so leftovers of an earlier one are dropped.
 */
#include "midi/MidiLearnSession.h"

#include "nord/panel/LearnableNordControl.h"

#include "midi/LearnCaptureQueue.h"
#include "midi/LearnTargetResolver.h"
#include "midi/MidiActionRunner.h"
#include "midi/MidiInputPath.h"
#include "midi/MidiLearnView.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"
#include "midi/ParameterList.h"

namespace
{

juce::String actionLabel(int kind, int argument)
{
    // Used when the caller gives no display name. Scene arguments count from 0, so argument 0
    // reads "Cena 1".
    switch (kind)
    {
        case 1: return MidiActionRunner::describeMidiAction(MidiAction::make(kind, argument));
        case 2: return "Pad Parar";
        case 3: return "Cena " + juce::String(argument + 1);
        case 4: return "Panic";
        case 5: return juce::String::fromUTF8("Próxima Cena");
        case 6: return "Cena Anterior";
        case 8: return "Tap Tempo";
        case 9: return "Sustain";
        default: return juce::String::fromUTF8("Ação");
    }
}
} // namespace

MidiLearnSession::MidiLearnSession(MidiMapEngine& e, LearnState& l, LearnTargetResolver& r, LearnTargetSource& s,
                                   std::shared_ptr<std::atomic<bool>> a)
    : engine(e), learn(l), resolver(r), source(s), alive(std::move(a)), view(&MidiLearnView::none())
{
}

MidiLearnSession::~MidiLearnSession()
{
    timer.stopTimer();
    learn.learnGeneration.fetch_add(1);
}

void MidiLearnSession::setView(MidiLearnView* v) noexcept
{
    // A null view is replaced by the none() object, so the selection methods call the view without
    // a null test.
    view = v != nullptr ? v : &MidiLearnView::none();
}

bool MidiLearnSession::isLearnActive() const noexcept
{
    return engine.getState().learnActive.load();
}

// Also used to re-arm: whatever the previous state, learn is first switched off and emptied. The
// input lock, which the MIDI thread holds for a whole message, keeps any message from being
// handled halfway through, and it is taken before the map lock as the nesting order demands.
void MidiLearnSession::setMidiLearnArmed(bool armed)
{
    auto& state = engine.getState();
    const juce::ScopedLock inputLock(engine.getInputPath().getMidiInputLock());
    timer.stopTimer();
    state.learnActive.store(false);
    // Raised before the pending target is cleared, so a drain that read the old generation fails
    // its last check under the map lock and cannot refill the target.
    learn.learnGeneration.fetch_add(1);
    engine.getCaptureQueue().discardAll();
    {
        const juce::ScopedLock sl(state.mapDataLock);
        learn.pending.clear();
        // -2 means that no parameter target is pending; -1, -3 and -4 are real owners (see
        // findDirectOwner).
        state.pendingLearnTargetSlot.store(-2);
        state.pendingLearnAction = MidiAction::nothing();
    }
    // Set last, so learn becomes active only when the queue and the pending target are already
    // empty.
    state.learnActive.store(armed);
    if (armed)
        timer.startTimer(touchPeriodMs);
}

void MidiLearnSession::clearPendingLearnTarget()
{
    // Unlike arming, this leaves a pending action in place.
    learn.pending.clear();
    engine.getState().pendingLearnTargetSlot.store(-2);
    engine.getState().learnTargetGeneration.fetch_add(1);
}

// Resolves processors that are not inserts: -1 is the master, -3 and -4 the two pad processors, 0
// and up the slots. When nothing matches, slot and nodeId keep the caller's values.
bool MidiLearnSession::findDirectOwner(juce::AudioProcessor* p, int& slot, juce::String& nodeId)
{
    // Without this test a null pointer would match any source lookup that returns null.
    if (p == nullptr)
        return false;
    if (p == source.masterProcessor())
    {
        slot = -1;
        nodeId = "internal:v1:master";
        return true;
    }
    if (p == source.padProcessor())
    {
        slot = -3;
        nodeId = "internal:v1:pad-continuous";
        return true;
    }
    if (p == source.padSynthProcessor())
    {
        slot = -4;
        nodeId = "internal:v1:pad-synth";
        return true;
    }
    for (int s = 0; s < LearnTargetResolver::slotCount; ++s)
        if (source.slotProcessor(s) == p)
        {
            slot = s;
            // Here -1 stands for the slot's own processor; findTouchOwner passes an insert index
            // instead.
            nodeId = resolver.getLearnTargetProcessorId(s, -1, p);
            return true;
        }
    return false;
}

bool MidiLearnSession::findExplicitOwner(juce::AudioProcessor* p, int& slot, int& insert, juce::String& nodeId)
{
    insert = -1;
    if (p == nullptr)
        return false;
    // Direct owners come first and leave insert at -1, which marks a target that is not an insert.
    if (findDirectOwner(p, slot, nodeId))
        return true;
    // Explicit selections reach the first four insert positions of the engine.
    for (int s = 0; s < LearnTargetResolver::slotCount; ++s)
        for (int i = 0; i < 4; ++i)
        {
            juce::String id;
            if (source.engineInsert(s, i, id) == p)
            {
                slot = s;
                insert = i;
                nodeId = id;
                return true;
            }
        }
    return false;
}

// A pending parameter and a pending action exclude each other, so storing one clears the other in
// the same locked step; selectLearnAction does the reverse.
void MidiLearnSession::storePending(const PendingLearnTarget& target, bool bumpTargetGeneration)
{
    auto& state = engine.getState();
    const juce::ScopedLock sl(state.mapDataLock);
    learn.pending = target;
    state.pendingLearnAction = MidiAction::nothing();
    state.pendingLearnTargetSlot.store(target.slot);
    if (bumpTargetGeneration)
        state.learnTargetGeneration.fetch_add(1);
}

bool MidiLearnSession::selectLearnParameter(juce::AudioProcessor* processor, int index, juce::Component* component,
                                            const juce::String& displayName)
{
    if (processor == nullptr || ! isLearnActive())
        return false;
    PendingLearnTarget t;
    // Nothing is stored until every check has passed, so a refused selection leaves the earlier
    // target as it was.
    if (! findExplicitOwner(processor, t.slot, t.insert, t.nodeId))
        return false;
    const auto& params = processor->getParameters();
    if (index < 0 || index >= params.size() || params[index] == nullptr)
        return false;
    auto* parameter = params[index];
    t.displayName = displayName.isNotEmpty() ? displayName : parameter->getName(32);
    t.parameterId = getHostedParameterId(parameter);
    t.parameterIndex = index;
    // The master is bound by the fixed id "master" and not by position, so any valid index on it
    // gives the same target with index -1.
    if (t.slot == -1)
    {
        t.displayName = "Master Volume";
        t.parameterId = "master";
        t.parameterIndex = -1;
        t.identityUnique = true;
    }
    else
        t.identityUnique = ParameterList::isIndexResolvable(*processor, index);
    // Records the engine binding under which the slot and node id were resolved.
    t.engineGeneration = engine.getState().engineBindingGeneration.load();
    storePending(t, true);

    view->showMoveControlStep(t.displayName);
    view->highlightTarget(component, {}, t.displayName);
    engine.getHost().log("MIDI MAP: controle selecionado: " + t.displayName + " (slot=" + juce::String(t.slot)
                         + " param=" + juce::String(t.parameterIndex) + ")");
    return true;
}

// Does not test whether learn is active; learnAction does that before calling here.
bool MidiLearnSession::selectLearnAction(int kind, int argument, const juce::String& displayName,
                                         juce::Component* component, juce::Rectangle<int> area)
{
    if (! isValidMapAction(kind, argument))
        return false;
    // A panel command must suit the control it names, not only the number range.
    if (kind == MidiAction::nordControl && ! faithful::isLearnableNordControl(argument))
        return false;
    auto& state = engine.getState();
    {
        const juce::ScopedLock sl(state.mapDataLock);
        learn.pending.clear();
        state.pendingLearnTargetSlot.store(-2);
        state.pendingLearnAction = MidiAction::make(kind, argument);
        state.learnTargetGeneration.fetch_add(1);
    }
    const auto name = displayName.isNotEmpty() ? displayName : actionLabel(kind, argument);
    view->showPlayNoteStep(name);
    view->highlightTarget(component, area, name);
    engine.getHost().log(juce::String::fromUTF8("MIDI MAP: ação selecionada: ") + name + " (kind="
                         + juce::String(kind) + " arg=" + juce::String(argument) + ")");
    return true;
}

bool MidiLearnSession::learnAction(int kind, int argument, const juce::String& displayName)
{
    if (! isLearnActive())
        return false;
    if (kind == MidiAction::toggle && ! isValidToggleActionArgument(argument))
        return false;
    return selectLearnAction(kind, argument, displayName, nullptr, {});
}

// On a match with an insert, pinned returns the acquired processor and the caller must release it
// with the same slot and insert. Direct owners are not acquired, so pinned stays null for them.
bool MidiLearnSession::findTouchOwner(juce::AudioProcessor* p, int& slot, int& insert, juce::String& nodeId,
                                      juce::AudioProcessor*& pinned)
{
    pinned = nullptr;
    insert = -1;
    if (findDirectOwner(p, slot, nodeId))
        return true;
    // Quick learn reaches every insert position of the engine.
    for (int s = 0; s < LearnTargetResolver::slotCount; ++s)
        for (int i = 0; i < LearnTargetResolver::insertCount; ++i)
        {
            auto* acquired = source.acquireEngineInsert(s, i);
            if (acquired == nullptr)
                continue;
            if (acquired == p)
            {
                slot = s;
                insert = i;
                nodeId = resolver.getLearnTargetProcessorId(s, i, p);
                pinned = acquired;
                return true;
            }
            // Each insert that does not match is given back at once, so at most one is held on
            // return.
            source.releaseEngineInsert(s, i, acquired);
        }
    return false;
}

void MidiLearnSession::drainParameterTouches()
{
    if (hooks.beginOperation && ! hooks.beginOperation())
        return;
    // Every exit after a successful beginOperation must go through this, or the operation would
    // stay open.
    const auto finish = [this] {
        if (hooks.endOperation)
            hooks.endOperation();
    };
    auto& state = engine.getState();
    auto& host = engine.getHost();
    // Touches left in the mailbox here do no harm later: arming raises the generation, so they no
    // longer match when popped.
    if (! isLearnActive() || ! alive->load() || ! hooks.popTouch)
    {
        finish();
        return;
    }
    if (hooks.droppedTouches)
    {
        const auto dropped = hooks.droppedTouches();
        // The count is a running total, so it is logged only when it has changed since the last
        // drain.
        if (dropped != reportedDrops)
        {
            reportedDrops = dropped;
            host.log("MIDI MAP: mailbox de toques de parametro cheio; gesto seguiu fail-open (total "
                     + juce::String(dropped) + ")");
        }
    }

    bool stored = false;
    Touch touch;
    while (hooks.popTouch(touch))
    {
        const auto now = host.nowMs();
        // The signed difference also works across the counter's wrap. With a limit of 1500, a
        // touch drained at 1000 gives -500 and is discarded; at 1500 it gives 0 and passes.
        if ((std::int32_t) (now - state.touchesIgnoredUntilMs.load()) < 0)
            continue;
        const auto lg = learn.learnGeneration.load();
        const auto eg = state.engineBindingGeneration.load();
        if (touch.processor == nullptr || touch.parameterIndex < 0 || touch.learnGeneration != lg)
            continue;
        // The throttle keys contain processor addresses, which may be reused after the engine is
        // rebuilt, so entries are valid for one pair of generations only.
        if (throttleValidFor != std::make_pair(lg, eg))
        {
            throttle.clear();
            throttleValidFor = { lg, eg };
        }
        PendingLearnTarget t;
        juce::AudioProcessor* pinned = nullptr;
        if (! findTouchOwner(touch.processor, t.slot, t.insert, t.nodeId, pinned))
            continue;
        const auto release = [&] {
            if (pinned != nullptr)
                source.releaseEngineInsert(t.slot, t.insert, pinned);
        };
        // The generations are read again because either may have moved during the owner search.
        // The busy test applies to slots only; the master and pads have negative numbers.
        if (t.nodeId.isEmpty() || lg != learn.learnGeneration.load() || eg != state.engineBindingGeneration.load()
            || (hooks.engineBusy && t.slot >= 0 && hooks.engineBusy(t.slot)))
        {
            release();
            continue;
        }
        const auto& params = touch.processor->getParameters();
        auto* parameter = touch.parameterIndex < params.size() ? params[touch.parameterIndex] : nullptr;
        if (parameter == nullptr)
        {
            release();
            continue;
        }
        // Only hosted plug-ins are filtered further, as they can report value changes that no user
        // made.
        if (dynamic_cast<juce::AudioPluginInstance*>(touch.processor) != nullptr)
        {
            if (! parameter->isAutomatable())
            {
                release();
                continue;
            }
            // A gesture passes at once and does not touch the throttle.
            if (! touch.gesture)
            {
                const auto k = std::make_pair(touch.processor, touch.parameterIndex);
                auto it = throttle.find(k);
                const bool pass = it == throttle.end() || (std::uint32_t) (now - it->second) >= hostedTouchThrottleMs;
                // The time is renewed even for a blocked change, so a parameter that keeps moving
                // stays blocked until it has been quiet for the whole throttle period. If it
                // changes at half that period, only the first change passes.
                throttle[k] = now;
                if (! pass)
                {
                    release();
                    continue;
                }
            }
        }
        t.displayName = parameter->getName(32);
        t.parameterId = getHostedParameterId(parameter);
        t.parameterIndex = touch.parameterIndex;
        if (t.slot == -1)
        {
            t.displayName = "Master";
            t.parameterId = "master";
            t.parameterIndex = -1;
            t.identityUnique = true;
        }
        else
            t.identityUnique = ParameterList::isIndexResolvable(*touch.processor, touch.parameterIndex);
        t.engineGeneration = eg;
        {
            const juce::ScopedLock sl(state.mapDataLock);
            // Checked under the lock that arming takes to clear the target: if arming raised the
            // generation first, this fails; if the store comes first, arming wipes it.
            if (! state.mapMutationInProgress.load() && isLearnActive() && ! state.ccApplying.load()
                && lg == learn.learnGeneration.load() && eg == state.engineBindingGeneration.load())
            {
                // Later touches in the same drain overwrite earlier ones, so the last accepted
                // touch wins.
                learn.pending = t;
                state.pendingLearnTargetSlot.store(t.slot);
                stored = true;
            }
        }
        release();
    }
    // One update serves the whole batch and is requested after the map lock is released.
    if (stored)
        host.triggerAsyncUpdate();
    finish();
}
