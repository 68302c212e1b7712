/*
 * Decides whether one controller event is swallowed as a learn gesture or queued button press, or
 * goes on to other handling. The event becomes a route key and then passes a fixed chain under the
 * map lock: controls held since before a map change, the mutation snapshot, learn switched off, a
 * pending action to bind, and last the buttons already bound. Outcomes leave through the shared
 * learn state, where a number is stored after the key, action or reason that goes with it, and an
 * async update wakes the reporting side.
 */
#include "midi/LearnButtonFrontEnd.h"

#include "midi/LearnState.h"
#include "midi/LearnableCc.h"
#include "midi/MapMutationBracket.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"

#include <cstring>

LearnButtonFrontEnd::LearnButtonFrontEnd(MidiMapEngine& e, LearnState& l, MapMutationBracket& b)
    : engine(e), learn(l), bracket(b)
{
}

int LearnButtonFrontEnd::handleLearnButton(int number, int value, const juce::String& sourceId, int channel,
                                           const juce::String& deviceName)
{
    auto& state = engine.getState();
    auto& input = engine.getInputPath();
    auto& host = engine.getHost();
    // A bad number or an empty source is turned away, while value and channel are clamped below: a
    // value of 200 becomes 127 and channel 0 becomes 1.
    if (number < 0 || number > 127 || sourceId.isEmpty())
        return notConsumed;
    value = value < 0 ? 0 : (value > 127 ? 127 : value);

    MidiRouteKey key;
    key.source = sourceId;
    key.channel = channel < 1 ? 1 : (channel > 16 ? 16 : channel);
    key.number = number;
    key.isNote = false;
    key.sourceName = deviceName;
    const auto* bytes = sourceId.toRawUTF8();
    const auto length = std::strlen(bytes);
    // The view borrows sourceId's own UTF-8 bytes, so it is valid only while that string is alive
    // and unchanged.
    const tavrelmidi::KeyView view { bytes, length, key.channel, number, false, nullptr, 0 };
    const auto now = host.nowMs();

    // The sustain pedal's inversion decides when a pedal press teaches; it is
    // read under the graph lock, which may not be taken inside the map lock.
    bool pedalInverted = false;
    if (number == 64 && state.learnActive.load())
    {
        const juce::ScopedLock graphLock(host.graphLock());
        pedalInverted = host.hasEngine() && host.enginePedalInverted();
    }

    bool wake = false;
    int result = notConsumed;
    {
        const juce::ScopedLock sl(state.mapDataLock);

        // A control held since before a map change: its release is its own.
        if (bracket.heldSnapshot.releaseIfHeld(view, value))
        {
            bracket.updateHeldTracked();
            return notConsumed;
        }

        // During a mutation the live maps are left alone. A control without an action in the
        // snapshot is recorded as held, so that its later release is recognised above. One with an
        // action is consumed even when the classifier yields no event, and only real events are
        // queued.
        if (state.mapMutationInProgress.load())
        {
            auto it = bracket.routeSnapshot.find(key);
            if (it == bracket.routeSnapshot.end() || it->second.action.kind() == 0)
            {
                bracket.heldSnapshot.update(view, value);
                bracket.updateHeldTracked();
                return notConsumed;
            }
            const int ev = it->second.classifier.classify(it->second.mode, value, now);
            if (ev != CcButtonClassifier::noEvent)
                bracket.queueReplay(it->second.action, ev);
            return consumed;
        }

        if (! state.learnActive.load())
            return ordinaryDispatch;

        if (state.pendingLearnAction.kind() != 0)
        {
            if (! isLearnableActionCc(number))
                return notConsumed;
            // A control that already drives a parameter cannot also take an action. The pending
            // action stays set after the refusal, so another control can still be tried.
            for (const auto& [routeKey, target] : state.ccParameterMap)
                if (! routeKey.isNote && routeKey.matches(key, state.midiInputDevices, true))
                {
                    learn.refusedReason = target.name.isNotEmpty()
                                              ? target.name
                                              : juce::String(juce::CharPointer_UTF8("outro par\xc3\xa2metro"));
                    learn.controlRefused.store(number);
                    host.triggerAsyncUpdate();
                    return consumed;
                }

            // Decides whether this value counts as a press. With inversion, control 64 teaches on
            // low values: 0 binds and 127 does not. Otherwise controls 64 to 69 need more than 63,
            // so 63 is ignored and 64 binds, while other controls bind from 1 upwards.
            bool bind;
            if (number == 64 && pedalInverted)
                bind = value < 64;
            else if (input.pressedPedals.releaseIfHeld(view, value))
                bind = false; // already held when the action was chosen
            else
                bind = value > 0 && (number < 64 || number > 69 || value > 63);
            if (! bind)
                return notConsumed;

            CcActionEntry entry;
            entry.action = state.pendingLearnAction;
            entry.mode = 0;
            // The teaching press goes through the classifier before the entry is copied into the
            // map, so the stored entry already knows this value. The event it yields is dropped,
            // as this press must not play.
            entry.classifier.classify(0, value, now);
            entry.learnedAsButton = true;
            state.ccActionMap[key] = entry;
            state.ccActionMapGeneration.fetch_add(1);
            if (number == 64)
                input.sustainMerge.forget(bytes, length, key.channel);
            if (number >= 64 && number <= 69)
                input.pressedPedals.remove(view);
            state.ccActionMask.set(number);
            learn.ccActionKey = key;
            learn.ccActionAction = entry.action;
            learn.ccActionLearned.store(number);
            state.mapGeneration.fetch_add(1);
            state.pendingLearnAction = MidiAction::nothing();
            state.lastLearnEventMs.store(now);
            host.triggerAsyncUpdate();
            return consumed;
        }

        auto it = state.ccActionMap.find(key);
        if (it == state.ccActionMap.end())
            return notConsumed;
        auto& entry = it->second;
        const bool targetPending = learn.pending.isSet();
        // A button does not run its action while learn is armed.
        if (! targetPending)
        {
            if (entry.learnedAsButton)
            {
                entry.classifier.classify(entry.mode, value, now);
                // The kind test makes the report happen once: after the action is emptied, later
                // values are still classified and consumed but change nothing more.
                if (entry.classifier.distinctCount >= knobDistinctValues && entry.action.kind() != 0)
                {
                    entry.action = MidiAction::nothing();
                    state.mapGeneration.fetch_add(1);
                    learn.refusedReason = juce::String(
                        juce::CharPointer_UTF8("isso parece um knob / pedal de express\xc3\xa3o"));
                    learn.controlRefused.store(number);
                    wake = true;
                }
            }
            else if (entry.action.kind() != 0)
            {
                // The entry stays in the map with an empty action, so a repeated event finds kind
                // 0, reports nothing and is still consumed.
                entry.action = MidiAction::nothing();
                state.mapGeneration.fetch_add(1);
                learn.controlUnbound.store(number);
                state.lastLearnEventMs.store(now);
                wake = true;
            }
            result = consumed;
        }
        else if (isLearnableParameterCc(number))
        {
            // The control moves on to the selected parameter through the capture path.
            entry.action = MidiAction::nothing();
            state.mapGeneration.fetch_add(1);
            wake = true;
            result = notConsumed;
        }
        else
            result = entry.action.kind() != 0 ? consumed : notConsumed;
    }
    if (wake)
        host.triggerAsyncUpdate();
    return result;
}
