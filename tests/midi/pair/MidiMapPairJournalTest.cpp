/*
 * Checks the pair journal, the XML record of four file entries, by building journal text, reading
 * it back, and damaging it. One sample journal feeds most tests: it is written and compared entry
 * for entry, then altered one detail at a time to show that the reader refuses each result.
 * Further tests cover the older version 1 form, the names derived from the CC map's path, and
 * which transaction id may write while a journal is pending, abandoned, committed or unreadable.
 * The last one feeds the strict XML file reader text with processing instructions in several
 * places. Tests that touch the disk use their own temporary folder, so they share no state.
 */
#include "PairTestSupport.h"

#include "midi/MidiMapPairJournal.h"
#include "midi/detail/PairFileIo.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace pairtest;

namespace
{
// The journal's Base64 form written out from its description (count, ".",
// six bits per character taken least significant bit first), to check the
// framework's encoder the journal relies on against something independent.
juce::String describedBase64(const juce::MemoryBlock& b)
{
    static const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto n = b.getSize();
    juce::String out = juce::String((juce::int64) n) + ".";
    // Rounds up to whole characters: 7 bytes are 56 bits, so (56 + 5) / 6 gives 10 characters.
    // Zero bytes give none, which leaves just "0.".
    const auto chars = (n * 8 + 5) / 6;
    for (size_t k = 0; k < chars; ++k)
    {
        int v = 0;
        for (int bit = 0; bit < 6; ++bit)
        {
            // Bit 0 is the lowest bit of the first byte, and a character may straddle two bytes.
            // For bytes 0, 1 the second character takes stream bits 6 to 11; only bit 8 is set, so
            // v is 4 and the character is "D".
            const auto streamBit = k * 6 + (size_t) bit;
            // The last character can reach past the data: 10 characters hold 60 bits for 56 bits
            // of input. The bound keeps the read inside the block and leaves the 4 spare bits
            // zero.
            if (streamBit < n * 8
                && ((static_cast<const std::uint8_t*>(b.getData())[streamBit / 8] >> (streamBit % 8)) & 1))
                v |= 1 << bit;
        }
        out += alphabet[v];
    }
    return out;
}

// The four entries differ on purpose: map text, a missing file, binary data, and a file that
// exists but is empty. Tests below address them by position, and the damage cases rely on entry 2
// being the 7-byte one.
PairJournal sampleJournal()
{
    PairJournal j;
    j.state = "pending";
    j.transactionId = "0123456789abcdef0123456789abcdef";
    j.entries[0] = PairFileEntry::of(bytesOf(mapText(true, "a")));
    j.entries[1] = PairFileEntry::absent();
    // A zero byte, 0xff and 0xfe cannot stand in XML text as they are, and "<" and "&" are markup,
    // so these bytes come back intact only if the contents are encoded.
    const unsigned char binary[] = { 0, 1, 2, 0xff, 0xfe, '<', '&' };
    j.entries[2] = PairFileEntry::of(juce::MemoryBlock(binary, sizeof(binary)));
    j.entries[3] = PairFileEntry::of(juce::MemoryBlock());
    return j;
}

// False means either that the text is not well-formed XML or that the journal reader refused it;
// the two are not told apart.
bool reads(const juce::String& text)
{
    auto root = juce::parseXML(text);
    PairJournal j;
    return root != nullptr && readPairJournal(*root, j);
}
} // namespace

TEST(MapPairJournal, WrittenJournalReadsBackEntryForEntry)
{
    const auto j = sampleJournal();
    const auto text = buildPairJournalText(j);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TAVRELDAW_MIDI_MAP_PAIR_TRANSACTION"));
    EXPECT_FALSE(text.containsChar('\n'));
    auto root = juce::parseXML(text);
    ASSERT_NE(root, nullptr);
    PairJournal back;
    ASSERT_TRUE(readPairJournal(*root, back));
    EXPECT_EQ(back.version, 3);
    EXPECT_EQ(back.state, "pending");
    EXPECT_EQ(back.transactionId, j.transactionId);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(back.entries[i].equals(j.entries[i])) << i;
    // The CONTENTS text is the described Base64 of the bytes; a missing or an
    // empty file is "0." with the SHA-256 of empty input.
    auto* file2 = root->getChildElement(2);
    EXPECT_EQ(file2->getChildElement(0)->getAllSubText(), describedBase64(j.entries[2].contents));
    auto* file1 = root->getChildElement(1);
    EXPECT_EQ(file1->getStringAttribute("existed"), "0");
    EXPECT_EQ(file1->getChildElement(0)->getAllSubText(), "0.");
    EXPECT_EQ(file1->getStringAttribute("sha256"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The unaltered text is read first, so a later refusal comes from the alteration and not from the
// sample itself.
TEST(MapPairJournal, BadJournalsAreRejectedWhole)
{
    const auto good = buildPairJournalText(sampleJournal());
    ASSERT_TRUE(reads(good));
    auto root = juce::parseXML(good);
    // Each change works on a deep copy of the parsed journal, so cases do not build on one
    // another. The result is serialised again and therefore reaches the journal reader as
    // well-formed XML.
    auto mutate = [&](const std::function<void(juce::XmlElement&)>& change) {
        juce::XmlElement copy(*root);
        change(copy);
        return copy.toString(juce::XmlElement::TextFormat().singleLine());
    };
    // Picks a FILE element by its position among the children, not by its index attribute, so it
    // still finds the element when a case rewrites that attribute.
    auto file = [](juce::XmlElement& r, int i) { return r.getChildElement(i); };
    // The true size as text, "7". With 18 zeros in front it has 19 digits but the same value, so
    // that case turns on the length of the number alone.
    const auto sizeOf2 = juce::String(sampleJournal().entries[2].byteSize);
    struct Case
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "other root", good.replace("TAVRELDAW_MIDI_MAP_PAIR_TRANSACTION", "TAVRELDAW_OTHER") },
        { "version 4", mutate([](auto& r) { r.setAttribute("version", 4); }) },
        { "version 0", mutate([](auto& r) { r.setAttribute("version", 0); }) },
        { "version +3", mutate([](auto& r) { r.setAttribute("version", "+3"); }) },
        { "no version", mutate([](auto& r) { r.removeAttribute("version"); }) },
        { "state other", mutate([](auto& r) { r.setAttribute("state", "Pending"); }) },
        { "no id in version 3", mutate([](auto& r) { r.setAttribute("transactionId", ""); }) },
        { "no id in version 2", mutate([](auto& r) {
              r.setAttribute("version", 2);
              r.removeAttribute("transactionId");
          }) },
        { "five FILE elements", mutate([&](auto& r) { r.addChildElement(new juce::XmlElement(*file(r, 0))); }) },
        { "three FILE elements", mutate([&](auto& r) { r.removeChildElement(file(r, 3), true); }) },
        { "repeated index", mutate([&](auto& r) { file(r, 1)->setAttribute("index", 0); }) },
        { "index 4", mutate([&](auto& r) { file(r, 3)->setAttribute("index", 4); }) },
        { "existed 2", mutate([&](auto& r) { file(r, 0)->setAttribute("existed", 2); }) },
        { "existed text", mutate([&](auto& r) { file(r, 0)->setAttribute("existed", "yes"); }) },
        { "non-digit byteSize", mutate([&](auto& r) { file(r, 2)->setAttribute("byteSize", sizeOf2 + "x"); }) },
        { "19-digit byteSize",
          mutate([&](auto& r) { file(r, 2)->setAttribute("byteSize", "000000000000000000" + sizeOf2); }) },
        { "no byteSize", mutate([&](auto& r) { file(r, 2)->removeAttribute("byteSize"); }) },
        { "byteSize over 8 MiB", mutate([&](auto& r) { file(r, 2)->setAttribute("byteSize", "8388609"); }) },
        { "CONTENTS count differs", mutate([&](auto& r) {
              auto* c = file(r, 2)->getChildElement(0);
              const auto t = c->getAllSubText();
              c->deleteAllChildElements();
              // Keeps the dot and all characters after it, so the text claims 8 bytes while the
              // characters still encode 7.
              c->addTextElement("8" + t.fromFirstOccurrenceOf(".", true, false));
          }) },
        { "CONTENTS one character short", mutate([&](auto& r) {
              auto* c = file(r, 2)->getChildElement(0);
              const auto t = c->getAllSubText();
              c->deleteAllChildElements();
              // Leaves 9 of the 10 characters, which carry 54 bits where 7 bytes need 56.
              c->addTextElement(t.dropLastCharacters(1));
          }) },
        { "CONTENTS foreign character", mutate([&](auto& r) {
              auto* c = file(r, 2)->getChildElement(0);
              const auto t = c->getAllSubText();
              c->deleteAllChildElements();
              // The length stays right; only the last character is outside the 64-character
              // alphabet.
              c->addTextElement(t.dropLastCharacters(1) + "/");
          }) },
        { "sha256 of 63 characters", mutate([&](auto& r) {
              file(r, 2)->setAttribute("sha256", file(r, 2)->getStringAttribute("sha256").dropLastCharacters(1));
          }) },
        { "sha256 of other bytes",
          mutate([&](auto& r) { file(r, 2)->setAttribute("sha256", file(r, 0)->getStringAttribute("sha256")); }) },
        { "missing file with a size", mutate([&](auto& r) { file(r, 2)->setAttribute("existed", 0); }) },
        { "second child in FILE", mutate([&](auto& r) { file(r, 0)->createNewChildElement("CONTENTS"); }) },
        { "child not CONTENTS", mutate([&](auto& r) { file(r, 0)->getChildElement(0)->setTagName("DATA"); }) },
        { "FILE renamed", mutate([&](auto& r) { file(r, 0)->setTagName("ARQUIVO"); }) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(reads(c.text)) << c.what;
}

// Version 1 holds the map as plain text in CONTENTS, with no byteSize, sha256 or transactionId.
// The reader must still produce the same entry as one made directly from the bytes, and leave the
// id empty.
TEST(MapPairJournal, VersionOneCarriesRawTextAndNeedsNoId)
{
    juce::XmlElement root("TAVRELDAW_MIDI_MAP_PAIR_TRANSACTION");
    root.setAttribute("version", 1);
    root.setAttribute("state", "pending");
    for (int i = 0; i < 4; ++i)
    {
        auto* f = root.createNewChildElement("FILE");
        f->setAttribute("index", i);
        f->setAttribute("existed", i == 0 ? 1 : 0);
        auto* c = f->createNewChildElement("CONTENTS");
        if (i == 0)
            c->addTextElement(mapText(true, "antigo"));
    }
    auto parsed = juce::parseXML(root.toString());
    PairJournal j;
    ASSERT_TRUE(readPairJournal(*parsed, j));
    EXPECT_EQ(j.version, 1);
    EXPECT_TRUE(j.transactionId.isEmpty());
    EXPECT_TRUE(j.entries[0].equals(PairFileEntry::of(bytesOf(mapText(true, "antigo")))));
    EXPECT_TRUE(j.entries[1].equals(PairFileEntry::absent()));
}

TEST(MapPairJournal, FileNamesFollowTheCcMap)
{
    tavreltest::TempDir dir;
    const auto journal = pairTransactionJournalFile(ccFile(dir.file()));
    EXPECT_EQ(journal.getFileName(), "midi-cc-map.xml.pair-transaction");
    // SHA-256 of "abc", a published test vector.
    EXPECT_EQ(abandonedMarkerFile(journal, "abc").getFileName(),
              "midi-cc-map.xml.pair-transaction.abandoned-"
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The steps build on one another through the same journal file and marker, so their order matters.
// An empty id stands for a writer that belongs to no transaction.
TEST(MapPairJournal, WritePermissionFollowsJournalState)
{
    tavreltest::TempDir dir;
    const auto journal = pairTransactionJournalFile(ccFile(dir.file()));
    // With no journal on disk nothing is in progress, and any id may write.
    EXPECT_TRUE(journalPermitsWrite(journal, {}));
    EXPECT_TRUE(journalPermitsWrite(journal, "x"));

    auto j = sampleJournal();
    write(journal, buildPairJournalText(j));
    // While the journal is pending, only the transaction named in it may write.
    EXPECT_TRUE(journalPermitsWrite(journal, j.transactionId));
    EXPECT_FALSE(journalPermitsWrite(journal, "ffffffffffffffffffffffffffffffff"));
    EXPECT_FALSE(journalPermitsWrite(journal, {})); // pending, not abandoned

    ASSERT_TRUE(writeAbandonedPairMarker(journal, j.transactionId));
    EXPECT_TRUE(abandonedMarkerMatches(journal, j.transactionId));
    // The marker lifts the block that the pending journal put on writers without an id.
    EXPECT_TRUE(journalPermitsWrite(journal, {}));
    // A journal rewritten after the marker no longer matches it.
    j.entries[1] = PairFileEntry::of(bytesOf("x"));
    write(journal, buildPairJournalText(j));
    EXPECT_FALSE(abandonedMarkerMatches(journal, j.transactionId));

    j.state = "committed";
    write(journal, buildPairJournalText(j));
    // Once committed, the rule turns round: writers without an id may go on, and the finished
    // transaction's own id is refused.
    EXPECT_TRUE(journalPermitsWrite(journal, {}));
    EXPECT_FALSE(journalPermitsWrite(journal, j.transactionId));

    write(journal, "garbage");
    // A journal that exists but cannot be read is not treated like a missing one: writing is
    // refused, both for garbage and for a folder at its path.
    EXPECT_FALSE(journalPermitsWrite(journal, {}));
    journal.deleteFile();
    journal.createDirectory();
    EXPECT_FALSE(journalPermitsWrite(journal, {}));
}

TEST(MapPairJournal, ProcessingInstructionInsideAnElementIsRefusedBeforeParsing)
{
    // The framework's parser loops for ever on one (found by the journal fuzzer).
    tavreltest::TempDir dir;
    const auto f = dir / "j.xml";
    write(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <A><B>x<?y z?></B></A>");
    EXPECT_EQ(pairio::parseXmlFileStrict(f, pairio::journalLimits), nullptr);
    write(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <A/><?y z?>");
    // The instruction is refused after the root element has closed as well, not just inside it.
    EXPECT_EQ(pairio::parseXmlFileStrict(f, pairio::journalLimits), nullptr);
    // Where the scan and the parser would read quotes differently.
    write(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <A><B c9\"><?xml v=\"1\"?> x\"/></A>");
    // A scan that pairs quotes would take the stray one after c9 as an opening quote and see the
    // instruction's start as quoted text. The file must be refused all the same.
    EXPECT_EQ(pairio::parseXmlFileStrict(f, pairio::journalLimits), nullptr);
    write(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <!-- <?x?> --><A><B>x<![CDATA[<y>]]></B></A>");
    // The refusal is not a plain search for "<?": the XML declaration, an instruction inside a
    // comment, and CDATA holding markup characters are all accepted.
    EXPECT_NE(pairio::parseXmlFileStrict(f, pairio::journalLimits), nullptr);
}
