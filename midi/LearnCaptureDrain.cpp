/*
 * Empties the capture queue gesture by gesture and turns those still current into a new parameter
 * route, a removed route or a refusal. The map lock is taken only for short steps and the target
 * is resolved between them without it, so the learn target and engine binding generations are
 * compared again before a new route is stored. Outcomes are left in the learn state for the
 * reports, and the route table is rebuilt once at the end if the map generation moved.
 */
#include "midi/LearnCaptureDrain.h"

#include "midi/CcMapDispatch.h"
#include "midi/LearnCaptureQueue.h"
#include "midi/LearnState.h"
#include "midi/LearnTargetResolver.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"
#include "midi/ParameterList.h"
#include "platform/OutsideText.h"

LearnCaptureDrain::LearnCaptureDrain(MidiMapEngine& e, LearnState& l, LearnTargetResolver& r)
    : engine(e), learn(l), resolver(r)
{
}

// Leaves a reason and a number for the report. The pending target is cleared only if its
// generation is still the one the gesture was captured under, so a target selected in the meantime
// stays pending.
void LearnCaptureDrain::refuse(int number, const juce::String& reason, std::uint64_t captureGeneration)
{
    auto& state = engine.getState();
    const juce::ScopedLock sl(state.mapDataLock);
    learn.refusedReason = reason;
    learn.controlRefused.store(number);
    if (state.learnTargetGeneration.load() == captureGeneration)
    {
        learn.pending.clear();
        state.pendingLearnTargetSlot.store(-2);
    }
}

void LearnCaptureDrain::learnCcMapping()
{
    if (shuttingDown)
        return;
    auto& state = engine.getState();
    auto& host = engine.getHost();
    auto& queue = engine.getCaptureQueue();
    // The MIDI thread can also change the map while this runs; a change from either side after
    // this point leads to the rebuild at the end.
    const auto generationBefore = state.mapGeneration.load();

    LearnCaptureQueue::Gesture g;
    while (queue.pop(g))
    {
        const auto targetGeneration = g.learnTargetGeneration;
        // A gesture counts only for the target generation it was captured under; once that has
        // moved on, or learn is off, it is stale and thrown away.
        if (! state.learnActive.load() || targetGeneration != state.learnTargetGeneration.load())
            continue;
        MidiRouteKey key;
        // Device names and identifiers come from the drivers: text only when UTF-8.
        key.source = tavrel::text::fromOutsideBytes(g.sourceId.data(), g.sourceIdLength, g.sourceId.size())
                         .value_or(juce::String());
        key.channel = g.channel;
        key.number = g.number;
        key.isNote = g.isNote;
        key.sourceName = tavrel::text::fromOutsideBytes(g.deviceName.data(), g.deviceNameLength, g.deviceName.size())
                             .value_or(juce::String());
        if (key.source.isEmpty() || key.channel < 1 || key.channel > 16 || key.number > 127)
            continue;
        learn.lastSignalKey = key;
        learn.lastSignalValue = g.value;

        if (g.removeRequest)
        {
            {
                const juce::ScopedLock sl(state.mapDataLock);
                // The generation is tested again under the lock, and the route may already be
                // gone. In those cases nothing is erased or reported, yet the mailbox and the
                // event time below are still set.
                if (state.learnTargetGeneration.load() == targetGeneration)
                {
                    auto it = state.ccParameterMap.find(key);
                    if (it != state.ccParameterMap.end())
                    {
                        state.ccParameterMap.erase(it);
                        state.ccActionMapGeneration.fetch_add(1);
                        learn.ccRouteKey = key;
                        learn.ccRouteChanged.store(key.number);
                        state.mapGeneration.fetch_add(1);
                        host.triggerAsyncUpdate();
                    }
                }
            }
            state.learnedControlMailbox.store(true);
            state.lastLearnEventMs.store(host.nowMs());
            continue;
        }

        PendingLearnTarget t;
        {
            const juce::ScopedLock sl(state.mapDataLock);
            if (state.learnTargetGeneration.load() != targetGeneration)
                continue;
            t = learn.pending;
        }
        if (! t.isSet())
            continue;

        // The binding generation is read before and after resolving, so an engine change during
        // the lookup is noticed. For example, a target carrying generation 7 is refused if 8 is
        // read on either side, and also if the processor found has another node identifier.
        const auto bindingBefore = state.engineBindingGeneration.load();
        juce::String resolvedId;
        auto* processor = resolver.resolveLearnTarget(t.slot, t.insert, resolvedId);
        if (processor == nullptr || t.engineGeneration == 0 || t.engineGeneration != bindingBefore
            || t.nodeId.isEmpty() || t.nodeId != resolvedId || bindingBefore != state.engineBindingGeneration.load())
        {
            refuse(key.number, "O plugin mudou depois que o alvo foi selecionado", targetGeneration);
            continue;
        }
        // A protected target ends the selection with a log line only; refuse is not called, so no
        // refusal reaches the reports.
        if (isAmbiguousTransposeName(t.parameterId, t.displayName))
        {
            host.log("MIDI MAP: aprendizado bloqueado para alvo protegido (" + t.displayName + ")");
            const juce::ScopedLock sl(state.mapDataLock);
            if (state.learnTargetGeneration.load() == targetGeneration)
            {
                learn.pending.clear();
                state.pendingLearnTargetSlot.store(-2);
            }
            continue;
        }
        if (! t.identityUnique)
        {
            refuse(key.number, juce::String::fromUTF8("O plugin publicou um identificador duplicado ou inválido"),
                   targetGeneration);
            continue;
        }

        MidiTargetRef ref;
        ref.slot = t.slot;
        ref.param = t.parameterIndex;
        ref.insert = t.insert;
        ref.name = t.slot == -1 ? juce::String("Master") : t.displayName;
        ref.id = t.slot == -1 ? juce::String("master") : t.parameterId;
        ref.pluginId = t.nodeId;

        bool bound = false;
        {
            const juce::ScopedLock sl(state.mapDataLock);
            // Last check before the write, since the target was resolved without this lock. If
            // either generation moved, the gesture is dropped and the pending target is left as it
            // is.
            if (state.learnTargetGeneration.load() != targetGeneration
                || state.engineBindingGeneration.load() != bindingBefore)
                continue;
            bool noteTaken = false;
            if (key.isNote)
            {
                // The note map's keys are compared with a copy whose isNote is cleared; key itself
                // keeps isNote set for the parameter route. A note entry whose action is empty
                // does not count as taken.
                auto asAction = key;
                asAction.isNote = false;
                for (const auto& [noteKey, action] : state.noteMap)
                    if (action.kind() != 0 && noteKey.matches(asAction, state.midiInputDevices, true))
                        noteTaken = true;
            }
            if (noteTaken)
            {
                learn.refusedReason = juce::String::fromUTF8("essa nota já controla outro comando");
                learn.controlRefused.store(key.number);
            }
            else
            {
                state.ccParameterMap[key] = ref;
                state.ccActionMapGeneration.fetch_add(1);
                learn.ccRouteKey = key;
                learn.ccRouteChanged.store(key.number);
                state.mapGeneration.fetch_add(1);
                host.triggerAsyncUpdate();
                bound = true;
            }
            // A note refused as taken ends the selection too, so the target has to be selected
            // again before another control can be learned.
            learn.pending.clear();
            state.pendingLearnTargetSlot.store(-2);
        }
        if (bound)
        {
            const auto now = host.nowMs();
            state.learnedControlMailbox.store(true);
            state.lastLearnEventMs.store(now);
            // Touches are ignored for 800 ms after a binding: learned at 10000, the limit is
            // 10800.
            state.touchesIgnoredUntilMs.store(now + touchQuietMs);
            host.log("MIDI MAP: aprendido controle " + juce::String(key.number) + " canal " + juce::String(key.channel)
                     + " de " + key.source + " -> " + (ref.name.isNotEmpty() ? ref.name : juce::String("parametro")));
        }
    }

    if (queue.overflowFlag())
    {
        // Logged once while successive drains find the flag set; the first drain that finds it
        // clear rearms the message.
        if (! overflowLogged)
            host.log("MIDI MAP: FIFO fixa de Learn cheia; gesto excedente seguiu fail-open");
        overflowLogged = true;
        queue.takeOverflowFlag();
    }
    else
        overflowLogged = false;
    if (state.mapGeneration.load() != generationBefore)
        engine.getCcMapDispatch().rebuildCcRouteTable(false);
}
