#pragma once

#include "midi/MidiAction.h"
#include "nord/panel/LearnableNordControl.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

// What the map file store needs from around it: the cross-process pair lock
// and its transaction journal, the old settings keys, re-keying after a load,
// the pages that show the maps, and the clock and log. Every operation has a
// harmless default so tests override only what they watch.
// Thread: message thread.
class MidiMapFileHost
{
public:
    virtual ~MidiMapFileHost() = default;

    //--- the pair lock and transaction
    virtual bool hasPairLock() { return false; }
    // Enters the pair lock (reentrant on this thread); false after the timeout.
    virtual bool enterPairLock(int /*timeoutMs*/) { return false; }
    virtual void exitPairLock() {}
    // The transaction that holds the lock through its begin; empty otherwise.
    virtual juce::String pairLockOwner() { return {}; }
    // The journal shows this transaction pending (or there is none).
    virtual bool journalPermitsWrite(const juce::String& /*transactionId*/) { return true; }
    // Saves both maps inside a transaction of its own (which calls the savers again).
    virtual bool saveMidiMapPair() { return false; }

    //--- the settings file's old keys ("midiNoteMap", "midiMap")
    virtual std::unique_ptr<juce::XmlElement> legacySettingsXml(const juce::String& /*key*/) { return nullptr; }

    //--- after a load
    // Moves entries of the note map and/or the two CC maps to the present
    // inputs (caller holds mapDataLock).
    virtual void rekeyMidiMap(bool /*noteMap*/, bool /*ccMaps*/) {}
    // The pad's key assignments and the pad page's key marks.
    virtual void publishNoteMapToPad() {}
    virtual void refreshPadKeyMapMarks() {}
    // A stage-keyboard control id the panel can learn (kind 11 entries).
    virtual bool isLearnableNordControl(int controlId) { return faithful::isLearnableNordControl(controlId); }

    //--- clock, wake-up, log
    virtual std::uint32_t nowMs() { return juce::Time::getMillisecondCounter(); }
    // Wakes the owner's asynchronous update, which saves again.
    virtual void triggerAsyncUpdate() {}
    virtual void log(const juce::String& line) { juce::Logger::writeToLog(line); }
};
