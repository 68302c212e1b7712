#pragma once

// A pair of map files that carry a generation number in every entry, written
// and read the way the pair store expects its savers and restores to work
// (inside the transaction named by the lock's owner, main file and last-good
// copy, copy refreshed before and after the write). Used by the crash tests:
// after any crash and a fresh start-up both maps must show one generation.
#include "midi/MidiMapPairJournal.h"
#include "midi/MidiMapPairStore.h"
#include "midi/detail/PairFileIo.h"

namespace pairtest
{
class GenerationMaps : public MidiMapPairStore::Maps
{
public:
    MidiMapPairStore* store = nullptr;
    int generationToWrite = 0;
    int entries = 100;
    // What the restores found: the generation of each map (-1: no valid file).
    int restoredCc = -1, restoredNote = -1;
    std::uint64_t ccGen = 1, noteGen = 1;

    static juce::String documentText(bool cc, int generation, int count, const juce::String& id)
    {
        juce::XmlElement root(cc ? "MIDIMAP" : "NOTEMAP");
        root.setAttribute("schema", 1);
        root.setAttribute("complete", 1);
        if (id.isNotEmpty())
            root.setAttribute("transactionId", id);
        root.setAttribute("entryCount", count);
        root.setAttribute("explicitEmpty", count == 0 ? 1 : 0);
        for (int i = 0; i < count; ++i)
        {
            auto* e = root.createNewChildElement(cc ? "MAP" : "NOTE");
            e->setAttribute("source", "midi:teclado-" + juce::String(i / 128));
            e->setAttribute("channel", 1 + (i / 128) % 16);
            e->setAttribute(cc ? "cc" : "note", i % 128);
            e->setAttribute("generation", generation);
        }
        return root.toString(juce::XmlElement::TextFormat().singleLine());
    }

    // The generation every entry of a valid file carries, else -1.
    static int generationOf(const juce::File& f)
    {
        auto root = pairio::parseXmlFileStrict(f, pairio::mapLimits);
        if (root == nullptr || root->getIntAttribute("complete") != 1
            || root->getIntAttribute("entryCount", -1) != root->getNumChildElements())
            return -1;
        int g = -2;
        for (auto* e : root->getChildIterator())
        {
            const int eg = e->getIntAttribute("generation", -1);
            if (g != -2 && eg != g)
                return -1;
            g = eg;
        }
        return g == -2 ? 0 : g;
    }

    bool save(bool cc)
    {
        const auto owner = store->getLock()->getOwner();
        if (owner.isEmpty())
            return store->saveMidiMapPair();
        const auto& file = cc ? store->getCcMapFile() : store->getNoteMapFile();
        const auto copy = file.getSiblingFile(file.getFileName() + ".last-good");
        if (! journalPermitsWrite(pairTransactionJournalFile(store->getCcMapFile()), owner))
            return false;
        juce::MemoryBlock old;
        if (generationOf(file) >= 0 && pairio::readFileStable(file, old, pairio::mapLimits.maxBytes)
            && ! pairio::writeFileDurably(copy, old))
            return false;
        const auto text = documentText(cc, generationToWrite, entries, owner);
        if (! pairio::writeTextDurably(file, text))
            return false;
        juce::MemoryBlock now;
        return pairio::readFileStable(file, now, pairio::mapLimits.maxBytes) && pairio::writeFileDurably(copy, now);
    }

    int restore(bool cc)
    {
        const auto& file = cc ? store->getCcMapFile() : store->getNoteMapFile();
        const int g = generationOf(file);
        return g >= 0 ? g : generationOf(file.getSiblingFile(file.getFileName() + ".last-good"));
    }

    bool saveCcMap(bool, bool) override { return save(true); }
    bool saveNoteMap(bool, bool) override { return save(false); }
    void restoreCcMap() override { restoredCc = restore(true); }
    void restoreNoteMap() override { restoredNote = restore(false); }
    std::uint64_t ccGeneration() override { return ccGen; }
    std::uint64_t noteGeneration() override { return noteGen; }
    void acknowledgeMapGeneration(std::uint64_t, bool, std::uint64_t, bool) override {}
    bool inspectMidiMapQuartet(const juce::String& label) override
    {
        MidiMapQuartetSnapshot::Record r;
        for (const auto& f : MidiMapQuartetSnapshot::quartet(store->getCcMapFile(), store->getNoteMapFile()))
            if (! MidiMapQuartetSnapshot::recordOf(f, r))
            {
                reportMidiMapQuartetUnreadable(label);
                return false;
            }
        return true;
    }
    void reportMidiMapQuartetUnreadable(const juce::String&) override { store->getFlags().pairRecoveryBlocked = true; }
};
} // namespace pairtest
