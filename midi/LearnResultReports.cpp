/*
 * Turns the outcomes left by the MIDI thread and the capture drain into saved maps, view updates
 * and log lines. One pass empties the mailboxes in a fixed order, each with an exchange to -1, so
 * an outcome is reported once and -1 means there is none. Details are copied under the map lock,
 * then saving and view calls run outside it. The pass ends with the learn prompt, provided learn
 * is active and the prompt would not replace a fresh report.
 */
#include "midi/LearnResultReports.h"
#include "platform/Utf8Text.h"

#include "midi/CcMapDispatch.h"
#include "midi/LearnState.h"
#include "midi/MidiActionRunner.h"
#include "midi/MidiLearnView.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"
#include "midi/NoteMapDispatch.h"

namespace
{
using tavrel::text::utf8;
} // namespace

LearnResultReports::LearnResultReports(MidiMapEngine& e, LearnState& l) : engine(e), learn(l), view(&MidiLearnView::none()) {}

void LearnResultReports::setView(MidiLearnView* v) noexcept
{
    // view is never null: without a real view, calls go to the none() object, so the code below
    // does not test it.
    view = v != nullptr ? v : &MidiLearnView::none();
}

void LearnResultReports::publish(const juce::String& text)
{
    // The serial grows with each publication, so the same text published twice can still be told
    // apart.
    learn.resultText = text;
    ++learn.resultSerial;
}

void LearnResultReports::refreshCounts()
{
    // A negative count is shown as 0, and the view is called only when the number changed.
    const int n = juce::jmax(0, engine.getState().countMidiMappings());
    if (n != shownCount)
    {
        shownCount = n;
        view->setMappingCount(n);
    }
}

int LearnResultReports::shownValue(const MidiRouteKey& key) const
{
    // The last signal value belongs to one key; for a different key -1 stands for no value.
    return learn.lastSignalKey.sameKey(key) ? learn.lastSignalValue : -1;
}

// Shared ending for a learned note, button or parameter. The overlay says whether the map was
// saved, while the text kept as last learned leaves that out: the overlay may read "X / CC 20 /
// salvo" where the kept text is "X / CC 20".
void LearnResultReports::learnedLine(const juce::String& text, const MidiRouteKey& key, bool saved)
{
    const auto kindText = key.isNote ? juce::String(" / Nota ") : juce::String(" / CC ");
    view->showSignal(text, key.sourceName, key.channel, key.number, key.isNote, saved, shownValue(key));
    view->flashOverlay(text + kindText + juce::String(key.number) + (saved ? " / salvo" : utf8(" / não salvo")), saved);
    learn.lastLearnedText = text + kindText + juce::String(key.number);
    ++learn.lastLearnedCounter;
    publish(learn.lastLearnedText);
    if (view->isMappingPanelVisible())
    {
        view->refreshMappingCommands();
        view->showLearnResult(text, key.channel, key.number, key.isNote, saved);
    }
}

void LearnResultReports::reportLearnResults()
{
    auto& state = engine.getState();
    auto& host = engine.getHost();
    auto& notes = engine.getNoteMapDispatch();
    bool reported = false;

    // 1. A note refused because it already drives a parameter.
    {
        int n;
        juce::String target;
        {
            const juce::ScopedLock sl(state.mapDataLock);
            // The number and the target name are taken in one locked step, so that they belong to
            // the same refusal.
            n = std::exchange(notes.mailboxes.refusedNote, -1);
            target = notes.mailboxes.refusedTargetName;
        }
        if (n >= 0)
        {
            reported = true;
            view->showAttention("Nota " + juce::String(n) + utf8(" não foi usada"), target + utf8(" já usa essa nota"));
            if (view->isMappingPanelVisible())
                view->showToast("Essa nota já controla " + target, 4);
            host.log("MIDI MAP: nota " + juce::String(n) + " recusada porque ja controla " + target);
        }
    }
    // 2. A note learned for an action, or released.
    {
        int n;
        MidiRouteKey key;
        MidiAction action;
        {
            const juce::ScopedLock sl(state.mapDataLock);
            n = std::exchange(notes.mailboxes.learnedNote, -1);
            key = notes.mailboxes.learnedKey;
            action = notes.mailboxes.learnedAction;
        }
        if (n >= 0)
        {
            reported = true;
            // Saving comes first because the texts below state whether it succeeded. An action of
            // kind 0 means the note was released and plays again, so it gets its own wording
            // instead of learnedLine.
            const bool saved = host.saveMidiMapPair("learn-note");
            notes.rebuildMappedNoteMask(true);
            notes.publishNoteMapToPad();
            const auto x = action.kind() == 0 ? juce::String("volta a tocar nota")
                                              : MidiActionRunner::describeMidiAction(action);
            refreshCounts();
            if (action.kind() == 0)
            {
                view->setLearnStatus(2, "LIBERADA",
                                     "Nota " + NoteMapDispatch::noteName(n) + " voltou a tocar normalmente",
                                     saved ? juce::String("Mapeamento salvo automaticamente")
                                           : utf8("Vale só nesta sessão — volta ao fechar"));
                if (view->isMappingPanelVisible())
                {
                    view->refreshMappingCommands();
                    view->showToast(saved ? "Nota " + juce::String(n) + " liberada e salva automaticamente"
                                          : "Nota " + juce::String(n) + utf8(" liberada apenas nesta sessão"),
                                    saved ? 3 : 4);
                }
            }
            else
            {
                // isNote is set on a copy, so that learnedLine prints Nota rather than CC and
                // compares the last signal as a note.
                auto asNote = key;
                asNote.isNote = true;
                learnedLine(x, asNote, saved);
            }
            host.log((action.kind() == 0 ? juce::String("MIDI MAP: DESMAPEADA nota ")
                                         : juce::String("MIDI MAP: aprendida nota "))
                     + juce::String(n) + " canal " + juce::String(key.channel) + " de " + key.source + " -> " + x
                     + savedSuffix(saved));
        }
    }
    // 3. A button that no longer drives its action (pressed in learn mode with nothing selected).
    if (const int n = learn.controlUnbound.exchange(-1); n >= 0)
    {
        reported = true;
        const bool saved = host.saveMidiMapPair("learn-cc-unbind");
        engine.getCcMapDispatch().refreshPadKeyMapMarks();
        refreshCounts();
        view->showAttention("CC " + juce::String(n) + " liberado",
                            saved ? utf8("Esse pad não comanda mais o Pad") : utf8("Vale só nesta sessão — volta ao fechar"));
        host.log("MIDI MAP: DESMAPEADO CC " + juce::String(n) + " do Pad" + savedSuffix(saved));
    }
    // 4. A button learned for an action.
    if (const int n = learn.ccActionLearned.exchange(-1); n >= 0)
    {
        reported = true;
        MidiRouteKey key;
        MidiAction action;
        {
            // The front end stores the number after the key and action, all under this lock, so
            // what is read here is at least as new as the number taken above.
            const juce::ScopedLock sl(state.mapDataLock);
            key = learn.ccActionKey;
            action = learn.ccActionAction;
        }
        const bool saved = host.saveMidiMapPair("learn-cc-action");
        {
            const juce::ScopedLock sl(state.mapDataLock);
            // While binding, the MIDI thread only sets one bit of the mask; the full rebuild is
            // left to this pass and needs the lock because that thread changes the same map.
            state.rebuildCcActionMask();
        }
        engine.getCcMapDispatch().refreshPadKeyMapMarks();
        const auto x = MidiActionRunner::describeMidiAction(action);
        refreshCounts();
        learnedLine(x, key, saved);
        host.log("MIDI MAP: aprendido CC " + juce::String(n) + " canal " + juce::String(key.channel) + " de "
                 + key.source + " -> " + x + savedSuffix(saved));
    }
    // 5. A control refused, with the reason.
    if (const int n = learn.controlRefused.exchange(-1); n >= 0)
    {
        reported = true;
        juce::String reason;
        {
            const juce::ScopedLock sl(state.mapDataLock);
            // The button front end and the capture drain both write this reason under the map
            // lock, so the string is copied under it and shown afterwards.
            reason = learn.refusedReason;
        }
        view->showAttention("Controle " + juce::String(n) + utf8(" não foi mapeado"), reason);
        if (view->isMappingPanelVisible())
            view->showToast(reason, 4);
        publish(reason);
        host.log("MIDI MAP: controle " + juce::String(n) + " recusado: " + reason);
    }
    // 6. A parameter route learned or removed.
    if (const int n = learn.ccRouteChanged.exchange(-1); n >= 0)
    {
        reported = true;
        MidiRouteKey key;
        MidiTargetRef target;
        bool present = false;
        {
            const juce::ScopedLock sl(state.mapDataLock);
            key = learn.ccRouteKey;
            // One mailbox serves both learning and removal. The map tells them apart: a route
            // found under the key was learned, a missing one was removed. The target is copied so
            // that it can be described after the lock is released.
            auto it = state.ccParameterMap.find(key);
            present = it != state.ccParameterMap.end();
            if (present)
                target = it->second;
        }
        const bool saved = host.saveMidiMapPair("learn-cc-route");
        auto x = present ? engine.getCcMapDispatch().describeLearnTarget(target) : juce::String();
        if (x.isEmpty())
            x = "controle";
        refreshCounts();
        if (present)
            learnedLine(x, key, saved);
        else if (view->isMappingPanelVisible())
        {
            view->refreshMappingCommands();
            view->showToast(saved ? juce::String("Mapeamento removido e salvo automaticamente")
                                  : utf8("Mapeamento removido apenas nesta sessão"),
                            saved ? 3 : 4);
        }
    }
    // 7. The learn prompt.
    if (! state.learnActive.load())
        return;
    PendingLearnTarget pending;
    {
        const juce::ScopedLock sl(state.mapDataLock);
        pending = learn.pending;
    }
    // With no target pending, a report made in this pass stays in view instead of being followed
    // by a prompt.
    if (reported && ! pending.isSet())
        return;
    juce::String prompt;
    // The slot chooses the wording: -1 is the master, -3 gets a Pad prefix unless the name is
    // empty or already starts with it, so "Kick" becomes "Pad  Kick" and "Pad 3" stays. Slots 0 to
    // 3 with an insert from 0 to 57 are prefixed with the processor's name.
    if (pending.slot == -1)
        prompt = "Master";
    else if (pending.slot == -3)
        prompt = pending.displayName.isEmpty() || pending.displayName.startsWithIgnoreCase("Pad")
                     ? pending.displayName
                     : "Pad  " + pending.displayName;
    else if (pending.slot >= 0 && pending.slot <= 3 && pending.insert >= 0 && pending.insert <= 57)
    {
        juce::String id;
        // The processor is held only long enough to read its name. A successful acquire must be
        // matched by the release below with the same slot and insert; on null there is nothing to
        // release and the prompt is the display name alone.
        auto* p = engine.getHost().acquireTargetProcessor(pending.slot, pending.insert, id);
        prompt = (p != nullptr ? p->getName() + " " : juce::String()) + pending.displayName;
        if (p != nullptr)
            engine.getHost().releaseTargetProcessor(pending.slot, pending.insert, p);
    }
    else
        prompt = pending.displayName;
    // An empty prompt, as when the pending target has no name, leaves the view as it is.
    if (prompt.isNotEmpty())
        view->showMoveControlStep(prompt);
}
