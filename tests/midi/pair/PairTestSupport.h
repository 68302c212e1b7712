/*
 * Gives the pair tests their file names, raw file access and small map documents. Tests write
 * texts made by mapText into the quartet and compare what read or quartetTexts returns before and
 * after a transaction.
 */
#pragma once

#include "midi/MidiMapPairTransaction.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

namespace pairtest
{
inline juce::File ccFile(const juce::File& folder)
{
    return folder.getChildFile("midi-cc-map.xml");
}
inline juce::File noteFile(const juce::File& folder)
{
    return folder.getChildFile("midi-note-map.xml");
}
inline juce::File lastGood(const juce::File& f)
{
    return f.getSiblingFile(f.getFileName() + ".last-good");
}

inline juce::MemoryBlock bytesOf(const juce::String& s)
{
    // The length leaves out the terminating zero, so the block equals the file's bytes.
    return juce::MemoryBlock(s.toRawUTF8(), s.getNumBytesAsUTF8());
}

inline void write(const juce::File& f, const juce::String& s)
{
    // With an empty string, replaceWithData deletes the file instead of leaving an empty one.
    f.replaceWithData(s.toRawUTF8(), s.getNumBytesAsUTF8());
}

inline juce::String read(const juce::File& f)
{
    // The placeholder keeps a missing file distinct from an empty one when texts are compared.
    return f.existsAsFile() ? f.loadFileAsString() : juce::String("<absent>");
}

// A small valid map document of either kind, told apart by its marker text.
inline juce::String mapText(bool cc, const juce::String& marker, const juce::String& transactionId = {})
{
    juce::XmlElement root(cc ? "MIDIMAP" : "NOTEMAP");
    root.setAttribute("schema", 1);
    root.setAttribute("complete", 1);
    if (transactionId.isNotEmpty())
        root.setAttribute("transactionId", transactionId);
    // Zero entries are paired with explicitEmpty, as in the files a confirmed clear writes.
    root.setAttribute("entryCount", 0);
    root.setAttribute("explicitEmpty", 1);
    root.setAttribute("marker", marker);
    return root.toString(juce::XmlElement::TextFormat().singleLine());
}

// The four quartet files' texts in quartet order.
inline juce::StringArray quartetTexts(const juce::File& folder)
{
    return { read(ccFile(folder)), read(noteFile(folder)), read(lastGood(ccFile(folder))),
             read(lastGood(noteFile(folder))) };
}
} // namespace pairtest
