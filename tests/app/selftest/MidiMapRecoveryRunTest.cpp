#include "ProgramRun.h"

#include "midi/MidiMapPairJournal.h"

#include <gtest/gtest.h>

using namespace programrun;

namespace
{
juce::String noteMapText(int note, int scene, const juce::String& transactionId)
{
    juce::XmlElement root("NOTEMAP");
    root.setAttribute("schema", 1);
    root.setAttribute("complete", 1);
    if (transactionId.isNotEmpty())
        root.setAttribute("transactionId", transactionId);
    root.setAttribute("entryCount", 1);
    root.setAttribute("explicitEmpty", 0);
    auto* e = root.createNewChildElement("NOTE");
    e->setAttribute("source", "midi:teclado");
    e->setAttribute("channel", 1);
    e->setAttribute("note", note);
    e->setAttribute("action", 3);
    e->setAttribute("arg", scene);
    return root.toString(juce::XmlElement::TextFormat().singleLine());
}

juce::MemoryBlock bytes(const juce::String& s)
{
    return juce::MemoryBlock(s.toRawUTF8(), s.getNumBytesAsUTF8());
}
} // namespace

// A pair save cut short by a crash: the journal still pending, the note map
// already of the new generation. The program's next start puts the previous
// pair back before it reads the maps, and ends with a committed journal.
TEST_F(ProgramRun, MidiMapPairCutShortByACrashIsPutBackAtTheNextStart)
{
    settingsDir.createDirectory();
    const auto note = settingsDir.getChildFile("midi-note-map.xml");
    const auto noteCopy = settingsDir.getChildFile("midi-note-map.xml.last-good");
    const auto cc = settingsDir.getChildFile("midi-cc-map.xml");
    const auto old = noteMapText(36, 2, "11111111111111111111111111111111");
    note.replaceWithText(old);
    noteCopy.replaceWithText(old);

    PairJournal j;
    j.state = "pending";
    j.transactionId = "22222222222222222222222222222222";
    j.entries[0] = PairFileEntry::absent();
    j.entries[1] = PairFileEntry::of(bytes(old));
    j.entries[2] = PairFileEntry::absent();
    j.entries[3] = PairFileEntry::of(bytes(old));
    pairTransactionJournalFile(cc).replaceWithText(buildPairJournalText(j));
    note.replaceWithText(noteMapText(40, 7, j.transactionId));

    RunningProgram program(dir / "run.txt");
    ASSERT_TRUE(program.start());
    closeWhenUp(program);
    ASSERT_TRUE(program.waitForExit(60000)) << program.output();
    expectCleanEnd(program, program.output());

    const auto text = note.loadFileAsString();
    EXPECT_TRUE(text.contains("note=\"36\"")) << text;
    EXPECT_FALSE(text.contains("note=\"40\"")) << text;
    EXPECT_FALSE(program.output().contains("MIDI MAP: snapshot/journal do par invalido")) << program.output();
    PairJournal after;
    ASSERT_TRUE(readPairJournalFile(pairTransactionJournalFile(cc), after));
    EXPECT_EQ(after.state, "committed");
    // The end of the run flushed the pair: both maps and both copies carry one transaction.
    EXPECT_EQ(note.loadFileAsString(), noteCopy.loadFileAsString());
    auto ccRoot = juce::parseXML(cc);
    auto noteRoot = juce::parseXML(note);
    ASSERT_NE(ccRoot, nullptr);
    ASSERT_NE(noteRoot, nullptr);
    EXPECT_EQ(ccRoot->getStringAttribute("transactionId"), noteRoot->getStringAttribute("transactionId"));
}
