/*
 * Decides for each incoming MIDI message whether a mapped control consumes it, and forwards the
 * others to the player. The input is first matched to its source; controllers then try buttons
 * before parameter routes, and notes try the note map before note routes. What remains goes
 * through forward, which may change its channel, records it and hands it to the player.
 * midiInputLock is held for the whole of a message. mapDataLock is taken in short stretches and
 * let go before forward takes the graph lock, because the sustain re-assert nests them the other
 * way round: graph lock first, then mapDataLock.
 */
#include "midi/MidiInputPath.h"
#include "engine/MidiInputTally.h"
#include "midi/CcRouteTable.h"
#include "midi/HeldNoteTable.h"
#include "midi/LearnCaptureQueue.h"
#include "midi/LearnableCc.h"
#include "midi/MidiActionQueue.h"
#include "midi/MidiMapHost.h"
#include "midi/MidiMapState.h"
#include "midi/NoteMapDispatch.h"
#include "studio/PianoVisualState.h"

#include <cstring>

namespace
{
int clamp(int v, int lo, int hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}
} // namespace

MidiInputPath::MidiInputPath(MidiMapState& s, CcRouteTable& r, HeldNoteTable& h, NoteMapDispatch& n,
                             MidiActionQueue& a, LearnCaptureQueue& c, MidiMapHost& hst)
    : state(s), routes(r), held(h), notes(n), actions(a), capture(c), host(hst), activity(nullptr)
{
}

void MidiInputPath::registerInput(juce::MidiInput* input)
{
    if (input == nullptr)
        return;
    // Built before the lock is taken, so the string work does not hold up messages from other
    // inputs.
    auto src = MidiSource::fromDevice(input->getIdentifier(), input->getName());
    const juce::ScopedLock sl(midiInputLock);
    // With every entry taken by other inputs, this one is not kept, and its source is then built
    // anew for each message.
    for (auto& r : registered)
        if (r.input == input || r.input == nullptr)
        {
            r.input = input;
            r.source = src;
            return;
        }
}

void MidiInputPath::unregisterInput(juce::MidiInput* input)
{
    const juce::ScopedLock sl(midiInputLock);
    // Clears every entry with this pointer, since a later input may be created at the same address
    // and must not inherit the old source.
    for (auto& r : registered)
        if (r.input == input)
        {
            r.input = nullptr;
            r.source = {};
        }
}

void MidiInputPath::handleIncomingMidiMessage(juce::MidiInput* input, const juce::MidiMessage& message)
{
    if (input == nullptr)
    {
        handleMessageFrom(MidiSource::unknown(), message);
        return;
    }
    // handleMessageFrom takes this lock again on the same thread, which works because a
    // juce::CriticalSection is re-entrant.
    const juce::ScopedLock sl(midiInputLock);
    const auto identifier = input->getIdentifier();
    RegisteredInput* freeEntry = nullptr;
    for (auto& r : registered)
    {
        // The identifier must match as well as the pointer. An entry with the same pointer but
        // another identifier is stale and is offered below for overwriting.
        if (r.input == input && r.source.identifier == identifier)
        {
            handleMessageFrom(r.source, message);
            return;
        }
        if (freeEntry == nullptr && (r.input == nullptr || r.input == input))
            freeEntry = &r;
    }
    // An input opened elsewhere (e.g. by the device manager): its source is
    // built once here and kept, so later messages do not allocate.
    auto source = MidiSource::fromDevice(identifier, input->getName());
    if (freeEntry != nullptr)
    {
        freeEntry->input = input;
        freeEntry->source = source;
    }
    handleMessageFrom(source, message);
}

void MidiInputPath::handleMessageFrom(const MidiSource& source, const juce::MidiMessage& message)
{
    const juce::ScopedLock inputLock(midiInputLock);
    const auto now = host.nowMs();
    lastMessageMs.store(now);
    if (message.isNoteOnOrOff())
        lastEventMs.store(now);

    // Messages without a channel report 0 and are treated as channel 1 in the tables.
    const int channel = clamp(message.getChannel() < 1 ? 1 : message.getChannel(), 1, 16);
    const auto* src = source.sourceId.toRawUTF8();
    const auto srcLength = std::strlen(src);

    if (message.isController())
    {
        const int number = clamp(message.getControllerNumber(), 0, 127);
        const int value = clamp(message.getControllerValue(), 0, 127);

        // All sound off and all notes off release the held notes before the button check, so the
        // table is updated even when a button then consumes the message.
        if (number == 120 || number == 123)
        {
            const juce::ScopedLock sl(state.mapDataLock);
            held.releaseSourceChannel(src, srcLength, channel);
        }
        if (handleCcButtonInput(number, value, source.sourceId, channel, source.name))
        {
            // A sustain pedal that was down when the maps gave its control to a
            // button: its release belongs to the button now, but the merged
            // pedal it held must still come up, or every channel sustains for
            // good (a reset sends the held pedal again).
            if (number == 64 && value < 64)
            {
                SustainMergeTables::Result r;
                {
                    const juce::ScopedLock sl(state.mapDataLock);
                    if (sustainMerge.isDown(src, srcLength, channel))
                        r = sustainMerge.update(src, srcLength, channel, false);
                }
                if (r.changed)
                {
                    auto lifted = juce::MidiMessage::controllerEvent(message.getChannel() < 1 ? 1 : message.getChannel(),
                                                                     64, r.heldNow ? 127 : 0);
                    lifted.setTimeStamp(message.getTimeStamp());
                    forward(source, lifted, false);
                }
            }
            return;
        }
        {
            const juce::ScopedLock sl(state.mapDataLock);
            pressedPedals.update(source.keyView(channel, number, false), value);
            if (number == 121)
                pressedPedals.removeSourceChannel(src, srcLength, channel);
        }
        // The result is ignored on purpose: a routed controller moves its parameter and still goes
        // on to the switch below, unlike a routed note, which is swallowed.
        queueMappedMidiEvent(number, value, source.sourceId, channel, false, source.name);

        switch (number)
        {
            case 11: return; // expression never reaches the instruments from here
            case 64:
            {
                SustainMergeTables::Result r;
                {
                    const juce::ScopedLock sl(state.mapDataLock);
                    // 64 and above count as down, 63 and below as up.
                    r = sustainMerge.update(src, srcLength, channel, value >= 64);
                }
                // Only a change of the merged state is passed on, and as a plain 127 or 0: a value
                // of 90 that brings the pedal down arrives as 127.
                if (! r.changed)
                    return;
                auto rewritten = juce::MidiMessage::controllerEvent(message.getChannel() < 1 ? 1 : message.getChannel(),
                                                                    64, r.heldNow ? 127 : 0);
                rewritten.setTimeStamp(message.getTimeStamp());
                forward(source, rewritten, false);
                return;
            }
            case 121:
            {
                {
                    // The source's own pedal is forgotten before the reset is forwarded, so the
                    // re-assert that follows works from what is left in the table.
                    const juce::ScopedLock sl(state.mapDataLock);
                    sustainMerge.forget(src, srcLength, channel);
                }
                forward(source, message, true);
                return;
            }
            // These leave the sustain table alone, so a pedal still held is sent again after the
            // message.
            case 120:
            case 123: forward(source, message, true); return;
            default: forward(source, message, false); return;
        }
    }

    if (message.isNoteOnOrOff() || message.isAftertouch())
    {
        if (notes.dispatchNoteMapEvent(source, message))
            return;
        if (message.isNoteOn(false) && message.getVelocity() > 0)
        {
            const int note = clamp(message.getNoteNumber(), 0, 127);
            const auto key = source.keyView(channel, note, false);
            bool pressed;
            {
                const juce::ScopedLock sl(state.mapDataLock);
                pressed = held.press(key);
            }
            if (pressed)
            {
                // The note is already in the held table at this point. If no route or capture
                // takes it, the entry is undone below, so that its note off is not swallowed while
                // the note itself sounds.
                if (queueMappedMidiEvent(note, message.getVelocity(), source.sourceId, channel, true, source.name))
                    return; // its note off is swallowed through the held-note table
                const juce::ScopedLock sl(state.mapDataLock);
                if (held.release(key) == HeldNoteTable::released)
                    held.updateHeldMask();
            }
        }
    }
    forward(source, message, false);
}

void MidiInputPath::forward(const MidiSource& source, juce::MidiMessage m, bool reassertAfter)
{
    // Held from the channel lookup through the re-assert, so no other holder of this lock can come
    // between a reset and the pedal sent after it.
    const juce::ScopedLock graphLock(host.graphLock());

    if (host.hasEngine())
    {
        const int assigned = host.engineInputChannelFor(source.identifier);
        // Sustain and the three reset controllers keep their arriving channel, the one the sustain
        // table is updated with. Messages outside this list, such as program changes, are not
        // moved either.
        const bool movable = m.isNoteOnOrOff() || m.isAftertouch() || m.isChannelPressure() || m.isPitchWheel()
                             || (m.isController() && m.getControllerNumber() != 64 && m.getControllerNumber() != 120
                                 && m.getControllerNumber() != 121 && m.getControllerNumber() != 123);
        if (assigned >= 1 && assigned <= 16 && assigned != m.getChannel() && movable)
        {
            // The factory functions create a message with time 0, so the original stamp is saved
            // here and put back after the rebuild.
            const auto ts = m.getTimeStamp();
            if (m.isNoteOn(false))
                m = juce::MidiMessage::noteOn(assigned, m.getNoteNumber(), m.getVelocity());
            else if (m.isNoteOff(true))
                m = juce::MidiMessage::noteOff(assigned, m.getNoteNumber(), m.getVelocity());
            else if (m.isAftertouch())
                m = juce::MidiMessage::aftertouchChange(assigned, m.getNoteNumber(), m.getAfterTouchValue());
            else if (m.isChannelPressure())
                m = juce::MidiMessage::channelPressureChange(assigned, m.getChannelPressureValue());
            else if (m.isPitchWheel())
                m = juce::MidiMessage::pitchWheel(assigned, m.getPitchWheelValue());
            else
                m = juce::MidiMessage::controllerEvent(assigned, m.getControllerNumber(), m.getControllerValue());
            m.setTimeStamp(ts);
        }
    }

    // Recorded after the channel change, so the display and the activity record get the same
    // message as the player.
    recordVisual(m);
    if (activity != nullptr)
        activity->record(m, host.nowMs());
    host.addMessageToPlayer(m);

    if (reassertAfter)
        reassertMergedSustain(m.getChannel(), m.getTimeStamp());
}

void MidiInputPath::recordVisual(const juce::MidiMessage& m)
{
    auto* visual = host.pianoVisualState();
    if (visual == nullptr)
        return;
    if (host.hasEngine())
    {
        // Refreshed on every recorded message, not just on pedal ones, so a plain note also brings
        // the indicator in line with the engine.
        visual->globalSustain.store(host.engineGlobalSustainOn() ? 1 : 0);
        visual->updateSustainIndicator();
        visual->pedalEvent(m, host.enginePedalInverted());
    }
    else
        visual->noteEvent(m);
}

void MidiInputPath::resendSustainState(int channel, double timeSeconds)
{
    reassertMergedSustain(channel, timeSeconds);
}

void MidiInputPath::reassertMergedSustain(int channel, double timeSeconds)
{
    const juce::ScopedLock graphLock(host.graphLock());
    const bool inverted = host.hasEngine() && host.enginePedalInverted();
    bool heldNow;
    {
        const juce::ScopedLock sl(state.mapDataLock);
        // An inverted pedal has its own question here and its own value below: held is then sent
        // as 0 instead of 127.
        heldNow = inverted ? sustainMerge.isHeldInverted() : sustainMerge.isHeld();
    }
    if (! heldNow)
        return;
    // Placed 5 ms after the message it follows, so that a reset stamped 12.000 s is followed by
    // the pedal at 12.005 s and cannot undo it. Without a time stamp the host's clock is used.
    const double when = (timeSeconds > 0.0 ? timeSeconds : host.nowHiResSeconds()) + 0.005;
    // A channel of 0 or less means all sixteen; any other value is one channel, with 20 clamped to
    // 16.
    const int first = channel <= 0 ? 1 : clamp(channel, 1, 16);
    const int last = channel <= 0 ? 16 : first;
    for (int c = first; c <= last; ++c)
    {
        auto m = juce::MidiMessage::controllerEvent(c, 64, inverted ? 0 : 127);
        m.setTimeStamp(when);
        host.addMessageToPlayer(m);
        recordVisual(m);
    }
}

// Returns true when a route or the learn capture takes the event; for a note, the caller then
// keeps it from the player.
bool MidiInputPath::queueMappedMidiEvent(int number, int value, const juce::String& sourceId, int channel,
                                         bool isNote, const juce::String& deviceName)
{
    // While the maps are being changed nothing is stored or captured, and false lets the note go
    // on to the player.
    if (state.mapMutationInProgress.load())
        return false;
    number = clamp(number, 0, 127);
    value = clamp(value, 0, 127);
    channel = clamp(channel, 1, 16);
    if (sourceId.isEmpty() || (! isNote && ! isLearnableParameterCc(number)))
        return false;
    lastEventMs.store(host.nowMs());

    const auto* bytes = sourceId.toRawUTF8();
    const auto length = std::strlen(bytes);
    const bool matched = length >= 1 && length <= CcRouteTable::maxSourceBytes
                         && routes.hasRoute(bytes, length, channel, number, isNote);

    // A matched event counts as taken even when storeValue does not report it stored, so a note
    // with a route does not slip through to the player. The async update is asked for only after a
    // store.
    const auto storeInTable = [&] {
        const int r = routes.storeValue(bytes, length, channel, number, isNote, value, state.mapGeneration.load());
        if (r == CcRouteTable::stored)
            host.triggerAsyncUpdate();
        return matched || r == CcRouteTable::stored;
    };

    if (! state.learnActive.load())
        return storeInTable();

    const auto* name = deviceName.toRawUTF8();
    const auto nameLength = std::strlen(name);
    if (state.pendingLearnTargetSlot.load() == -2)
    {
        // In this state a note with a route, or any note while the route table has overflowed,
        // goes to the capture queue; other events are stored as they are outside learning.
        if (isNote && (matched || state.routeTableOverflow.load()))
        {
            if (! capture.push(bytes, length, name, nameLength, channel, number, value, true, true,
                               state.learnTargetGeneration.load()))
                return false;
            host.triggerAsyncUpdate();
            // A note captured only because of the overflow is reported as unmatched, so it still
            // goes on to the player.
            return matched;
        }
        return storeInTable();
    }
    // Elsewhere in learn mode the event is captured instead of moving its parameter. A failed push
    // returns false, so a note is then played, not lost.
    if (! capture.push(bytes, length, name, nameLength, channel, number, value, isNote, false,
                       state.learnTargetGeneration.load()))
        return false;
    host.triggerAsyncUpdate();
    return true;
}

bool MidiInputPath::handleCcButtonInput(int number, int value, const juce::String& sourceId, int channel,
                                        const juce::String& deviceName)
{
    if (number < 0 || number > 127)
        return false;
    const bool mutation = state.mapMutationInProgress.load();
    const bool learning = state.learnActive.load();
    const bool tracked = state.heldControlsTracked.load();
    // The common case ends here without a lock or a key: no change under way and no action on this
    // controller number.
    if (! mutation && ! learning && ! tracked && ! state.ccActionMask.test(number))
        return false;
    if (sourceId.isEmpty())
        return false;
    // During a map mutation, in learn mode and for controls held across a map
    // change the learn side decides first.
    if (mutation || learning || tracked)
    {
        // Without a learn handler the result is notConsumed, so mapped buttons do not run while
        // one of the three flags is set. Only ordinaryDispatch goes on to the action below.
        const int r = learnButtons != nullptr
                          ? learnButtons->handleLearnButton(number, value, sourceId, channel, deviceName)
                          : (int) LearnButtonHandler::notConsumed;
        if (r != LearnButtonHandler::ordinaryDispatch)
            return r == LearnButtonHandler::consumed;
        if (! state.ccActionMask.test(number))
            return false;
    }

    MidiRouteKey key;
    key.source = sourceId;
    key.channel = clamp(channel, 1, 16);
    key.number = number;
    key.isNote = false;
    const auto now = host.nowMs();

    MidiActionQueue::Event event;
    {
        const juce::ScopedLock sl(state.mapDataLock);
        // The mask knows just the controller number; this lookup also checks source and channel,
        // so the same number from another keyboard is left alone.
        auto it = state.ccActionMap.find(key);
        if (it == state.ccActionMap.end() || it->second.action.kind() == 0)
            return false;
        auto& entry = it->second;
        // Classifying works on the classifier kept in the map entry, so it must stay under the
        // lock. A value that yields no event still belongs to the button and is consumed.
        const int ev = entry.classifier.classify(entry.mode, value, now);
        if (ev == CcButtonClassifier::noEvent)
            return true;
        event.action = entry.action;
        event.phase = ev;
        // Read under the same lock as the action, so the event carries the generation of the map
        // its action came from.
        event.mapGeneration = state.mapGeneration.load();
    }
    // A refused push still consumes the controller; only the wake-up is left out.
    if (actions.push(event))
        host.triggerAsyncUpdate();
    return true;
}

void MidiInputPath::clearPedalTables(bool full)
{
    if (! full)
        return;
    // Both tables are emptied under one lock, so no other holder of it sees one cleared and the
    // other not.
    const juce::ScopedLock sl(state.mapDataLock);
    sustainMerge.clear();
    pressedPedals.clear();
}
