/*
 * Turns the checkpoint of the map quartet into one line of XML and back, and decides from what
 * lies on disk whether a map file may be written. Reading runs from readPairJournalFile through
 * readPairJournal to readEntry, which holds one file's bytes against the size limits and, in
 * version 3, against their recorded size and hash. A marker is bound to its journal by the
 * transaction id and by the hash of the journal's bytes, so it stops matching once the journal is
 * rewritten. journalPermitsWrite brings both together.
 */
#include "midi/MidiMapPairJournal.h"

#include "midi/detail/PairFileIo.h"

#include <set>

namespace
{
const char* const journalTag = "TAVRELDAW_MIDI_MAP_PAIR_TRANSACTION";
const char* const markerTag = "TAVRELDAW_MIDI_MAP_PAIR_ABANDONED";

// Refuses a sign, blank or decimal point. With the limit of 18 digits used here, the value also
// fits a signed 64-bit integer.
bool allDigits(const juce::String& s, int maxLength)
{
    return s.isNotEmpty() && s.length() <= maxLength && s.containsOnly("0123456789");
}

// total is the running sum over the entries of one journal. On failure the entry may be half
// filled; the caller drops its local journal then.
bool readEntry(const juce::XmlElement& file, int version, std::int64_t& total, PairFileEntry& entry)
{
    const auto* contents = file.getFirstChildElement();
    if (contents == nullptr || !contents->hasTagName("CONTENTS"))
        return false;
    const auto text = contents->getAllSubText();
    if (version == 3)
    {
        const auto sizeText = file.getStringAttribute("byteSize");
        if (!file.hasAttribute("byteSize") || !allDigits(sizeText, 18))
            return false;
        const auto size = sizeText.getLargeIntValue();
        if (size < 0 || size > pairjournal::maxEntryBytes)
            return false;
        // size is at most 8388608 here, so the sum cannot overflow. Four entries of that size
        // reach exactly 33554432, which still passes.
        total += size;
        if (total > pairjournal::maxTotalEntryBytes || !file.hasAttribute("sha256"))
            return false;
        if (!decodeJournalContents(text, size, entry.contents))
            return false;
        // Upper-case digits are accepted but stored in lower case, because equals compares the
        // hash as text.
        const auto hash = file.getStringAttribute("sha256").toLowerCase();
        if (hash.length() != 64 || hash != pairio::sha256Hex(entry.contents))
            return false;
        entry.byteSize = size;
        entry.sha256 = hash;
    }
    else
    {
        // Versions 1 and 2 hold the text itself without a checked size or hash, so both are worked
        // out here. The size counts UTF-8 bytes, not characters: "é" adds two.
        const auto bytes = (std::int64_t) text.getNumBytesAsUTF8();
        total += bytes;
        if (bytes > pairjournal::maxEntryBytes || total > pairjournal::maxTotalEntryBytes)
            return false;
        entry.contents = juce::MemoryBlock(text.toRawUTF8(), (size_t) bytes);
        entry.byteSize = bytes;
        entry.sha256 = pairio::sha256Hex(entry.contents);
    }
    // A file recorded as missing must carry no bytes, while an existing one may be empty.
    return entry.existed || entry.byteSize == 0;
}
} // namespace

PairFileEntry PairFileEntry::absent()
{
    PairFileEntry e;
    e.sha256 = pairio::sha256Hex(nullptr, 0);
    return e;
}

PairFileEntry PairFileEntry::of(const juce::MemoryBlock& bytes)
{
    PairFileEntry e;
    e.existed = true;
    e.byteSize = (std::int64_t) bytes.getSize();
    e.sha256 = pairio::sha256Hex(bytes);
    e.contents = bytes;
    return e;
}

// A missing file and an empty one have the same size, hash and contents; existed alone tells them
// apart.
bool PairFileEntry::equals(const PairFileEntry& o) const
{
    return existed == o.existed && byteSize == o.byteSize && sha256 == o.sha256 && contents == o.contents;
}

juce::File pairTransactionJournalFile(const juce::File& ccMapFile)
{
    return ccMapFile.getSiblingFile(ccMapFile.getFileName() + ".pair-transaction");
}

juce::File abandonedMarkerFile(const juce::File& journalFile, const juce::String& transactionId)
{
    // Hashing gives a suffix of fixed length, and no character of the id, such as a path
    // separator, reaches the file name.
    const auto hash = pairio::sha256Hex(transactionId.toRawUTF8(), transactionId.getNumBytesAsUTF8());
    return journalFile.getSiblingFile(journalFile.getFileName() + ".abandoned-" + hash);
}

juce::String buildPairJournalText(const PairJournal& journal)
{
    juce::XmlElement root(journalTag);
    // The version written is 3 whatever journal.version holds, since the entries below have that
    // form.
    root.setAttribute("version", 3);
    root.setAttribute("state", journal.state);
    root.setAttribute("transactionId", journal.transactionId);
    for (int i = 0; i < 4; ++i)
    {
        const auto& e = journal.entries[(size_t) i];
        auto* file = root.createNewChildElement("FILE");
        file->setAttribute("index", i);
        file->setAttribute("existed", e.existed ? 1 : 0);
        file->setAttribute("byteSize", juce::String(e.byteSize));
        file->setAttribute("sha256", e.sha256);
        // JUCE's own Base64 form: the byte count in decimal, a dot, then the data.
        // decodeJournalContents relies on that prefix.
        file->createNewChildElement("CONTENTS")->addTextElement(e.contents.toBase64Encoding());
    }
    return root.toString(juce::XmlElement::TextFormat().singleLine());
}

bool decodeJournalContents(const juce::String& text, std::int64_t expectedSize, juce::MemoryBlock& out)
{
    out.reset();
    if (expectedSize < 0 || expectedSize > pairjournal::maxEntryBytes)
        return false;
    // Below 1 covers both a missing dot and a dot with no count before it.
    const int dot = text.indexOfChar('.');
    if (dot < 1)
        return false;
    const auto count = text.substring(0, dot);
    if (!allDigits(count, 18) || count.getLargeIntValue() != expectedSize)
        return false;
    // Each character carries 6 bits, rounded up. For 4 bytes that is (32 + 5) / 6 = 6 characters,
    // plus one for the count "4" and one for the dot: 8 in all.
    const auto expectedLength = (expectedSize * 8 + 5) / 6 + count.length() + 1;
    if (text.length() != expectedLength)
        return false;
    // One pass over the bytes: the text of an 8 MiB file is 11 MB long.
    for (auto p = text.toRawUTF8() + dot + 1; *p != 0; ++p)
    {
        // JUCE's alphabet uses the dot as a digit and has no slash or equals sign, so further dots
        // after the first are valid data.
        const char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '.'))
            return false;
    }
    if (!out.fromBase64Encoding(text) || (std::int64_t) out.getSize() != expectedSize)
    {
        out.reset();
        return false;
    }
    return true;
}

bool readPairJournal(const juce::XmlElement& root, PairJournal& out)
{
    int version = 0;
    if (!root.hasTagName(journalTag) || !root.hasAttribute("version")
        || !pairio::isStrictInt(root.getStringAttribute("version"), version) || version < 1 || version > 3)
        return false;
    const auto state = root.getStringAttribute("state");
    if ((state != "pending" && state != "committed") || root.getNumChildElements() != 4)
        return false;
    const auto id = root.getStringAttribute("transactionId");
    // Version 1 may lack an id. Such a journal cannot be matched by a marker, because
    // abandonedMarkerMatches refuses an empty id.
    if (version >= 2 && id.isEmpty())
        return false;

    PairJournal j;
    j.version = version;
    j.state = state;
    j.transactionId = id;
    // The index picks the slot, so the FILE elements may come in any order. Four children with
    // distinct indices from 0 to 3 fill every slot.
    std::set<int> seen;
    std::int64_t total = 0;
    for (auto* file : root.getChildIterator())
    {
        if (!file->hasTagName("FILE") || !pairio::hasStrictIntAttribute(*file, "index")
            || !pairio::hasStrictIntAttribute(*file, "existed") || file->getNumChildElements() != 1)
            return false;
        const int index = file->getIntAttribute("index", -1);
        const int existed = file->getIntAttribute("existed", -1);
        if (index < 0 || index > 3 || !seen.insert(index).second || (existed != 0 && existed != 1))
            return false;
        auto& entry = j.entries[(size_t) index];
        entry.existed = existed == 1;
        if (!readEntry(*file, version, total, entry))
            return false;
    }
    if (seen.size() != 4)
        return false;
    // out is first touched here, so a rejected journal leaves the caller's object as it was.
    out = std::move(j);
    return true;
}

bool readPairJournalFile(const juce::File& journalFile, PairJournal& out)
{
    if (!pairio::isRegularFile(journalFile))
        return false;
    auto root = pairio::parseXmlFileStrict(journalFile, pairio::journalLimits);
    return root != nullptr && readPairJournal(*root, out);
}

bool writeAbandonedPairMarker(const juce::File& journalFile, const juce::String& transactionId)
{
    if (transactionId.isEmpty())
        return false;
    juce::MemoryBlock journalBytes;
    if (!pairio::readFileStable(journalFile, journalBytes, pairjournal::maxJournalBytes))
        return false;
    juce::XmlElement marker(markerTag);
    marker.setAttribute("version", 1);
    marker.setAttribute("transactionId", transactionId);
    marker.setAttribute("journalSha256", pairio::sha256Hex(journalBytes));
    // Success also needs the marker to be read back and matched against the journal as it is now.
    return pairio::writeTextDurably(abandonedMarkerFile(journalFile, transactionId),
                                    marker.toString(juce::XmlElement::TextFormat().singleLine()))
           && abandonedMarkerMatches(journalFile, transactionId);
}

bool abandonedMarkerMatches(const juce::File& journalFile, const juce::String& transactionId)
{
    if (transactionId.isEmpty())
        return false;
    juce::MemoryBlock journalBytes;
    if (!pairio::readFileStable(journalFile, journalBytes, pairjournal::maxJournalBytes))
        return false;
    auto marker = pairio::parseXmlFileStrict(abandonedMarkerFile(journalFile, transactionId), pairio::markerLimits);
    int version = 0;
    return marker != nullptr && marker->hasTagName(markerTag)
           && pairio::isStrictInt(marker->getStringAttribute("version"), version) && marker->hasAttribute("version")
           && version == 1 && marker->getStringAttribute("transactionId") == transactionId
           && marker->getStringAttribute("journalSha256") == pairio::sha256Hex(journalBytes);
}

bool journalPermitsWrite(const juce::File& journalFile, const juce::String& transactionId)
{
    if (!pairio::isRegularFile(journalFile))
        return pairio::nothingAt(journalFile);
    PairJournal j;
    // A journal that cannot be read or breaks a rule forbids the write, with or without an id.
    if (!readPairJournalFile(journalFile, j))
        return false;
    // Inside a transaction a committed journal is refused even when its id matches.
    if (transactionId.isNotEmpty())
        return j.state == "pending" && j.transactionId == transactionId;
    return j.state == "committed" || abandonedMarkerMatches(journalFile, j.transactionId);
}
