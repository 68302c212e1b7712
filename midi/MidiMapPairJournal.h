#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// The on-disk checkpoint of one change of the map quartet (CC map, note map,
// CC last-good copy, note last-good copy, in that order): before a change is
// written, the four files' previous bytes go into the journal ("pending");
// once the change is on disk it becomes "committed". A pending journal left by
// a crash is put back by the next transaction or by the start-up recovery. An
// abandoned marker beside a pending journal says it was given up on purpose
// (its files were changed by someone else), so nothing is restored from it.
// Thread: message thread; no state of its own.

// One quartet file as the journal keeps it.
struct PairFileEntry
{
    bool existed = false;
    std::int64_t byteSize = 0;
    juce::String sha256; // 64 lower-case hex digits (of zero bytes for a missing file)
    juce::MemoryBlock contents;

    static PairFileEntry absent();
    static PairFileEntry of(const juce::MemoryBlock& bytes);
    // existed, size, hash text and bytes all equal.
    bool equals(const PairFileEntry& other) const;
};

using PairFileEntries = std::array<PairFileEntry, 4>;

struct PairJournal
{
    int version = 3;
    juce::String state; // "pending" or "committed"
    juce::String transactionId;
    PairFileEntries entries;
};

namespace pairjournal
{
constexpr std::int64_t maxJournalBytes = 50331648;
constexpr std::int64_t maxEntryBytes = 8388608;
constexpr std::int64_t maxTotalEntryBytes = 33554432;
} // namespace pairjournal

// The CC map file's name followed by ".pair-transaction", beside it.
juce::File pairTransactionJournalFile(const juce::File& ccMapFile);
// The journal's name, ".abandoned-", then the SHA-256 of the id's UTF-8 bytes.
juce::File abandonedMarkerFile(const juce::File& journalFile, const juce::String& transactionId);

// The single-line document of a version 3 journal.
juce::String buildPairJournalText(const PairJournal& journal);

// The reading rules of versions 1 to 3; any failure rejects the whole journal.
bool readPairJournal(const juce::XmlElement& root, PairJournal& out);
// The journal file: a regular file within 50331648 bytes that parses with the
// journal limits and that readPairJournal accepts.
bool readPairJournalFile(const juce::File& journalFile, PairJournal& out);
// The journal's Base64 CONTENTS text of a file of expectedSize bytes.
bool decodeJournalContents(const juce::String& text, std::int64_t expectedSize, juce::MemoryBlock& out);

bool writeAbandonedPairMarker(const juce::File& journalFile, const juce::String& transactionId);
bool abandonedMarkerMatches(const juce::File& journalFile, const juce::String& transactionId);

// May a map file be written now? With an id: only inside that transaction's
// pending journal (or with no journal at all). With an empty id: when no
// journal exists, or it is committed, or it was abandoned.
bool journalPermitsWrite(const juce::File& journalFile, const juce::String& transactionId);
