// Feeds arbitrary bytes to the map pair journal's reader and checks what the
// start-up recovery relies on when a journal comes back from a crashed or
// foreign writer: the reader never crashes, whatever it accepts is coherent
// (four entries, a missing file without bytes, each hash the hash of its
// bytes), and the accepted entries written again as a journal read back equal.
//
// The first byte chooses how the rest is used:
//   '0' (and every byte = 0 mod 3): the bytes are a journal file;
//   '1': the bytes are one CONTENTS text, its count naming the expected size;
//   '2': the bytes are a file's contents, journalled and read back.
#include "midi/MidiMapPairJournal.h"
#include "midi/detail/PairFileIo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "journal fuzzer: %s\n", what);
    std::abort();
}

void checkCoherent(const PairJournal& j)
{
    if (j.version < 1 || j.version > 3 || (j.state != "pending" && j.state != "committed"))
        fail("accepted a version or state outside the rules");
    for (const auto& e : j.entries)
    {
        if ((std::int64_t) e.contents.getSize() != e.byteSize || e.sha256 != pairio::sha256Hex(e.contents))
            fail("an accepted entry's size or hash does not describe its bytes");
        if (!e.existed && e.byteSize != 0)
            fail("a missing file was accepted with bytes");
    }
}

void roundTrip(const PairJournal& j)
{
    PairJournal again = j;
    if (again.transactionId.isEmpty())
        again.transactionId = "0123456789abcdef0123456789abcdef";
    const auto text = buildPairJournalText(again);
    auto root = pairio::parseXmlBytesStrict(juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()),
                                            pairio::journalLimits);
    PairJournal back;
    if (root == nullptr || !readPairJournal(*root, back))
        fail("a journal written from accepted entries was refused");
    for (size_t i = 0; i < 4; ++i)
        if (!back.entries[i].equals(again.entries[i]))
            fail("an entry changed on its way through the journal");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    const juce::MemoryBlock rest(data + 1, size - 1);
    if (mode == 0)
    {
        auto root = pairio::parseXmlBytesStrict(rest, pairio::journalLimits);
        PairJournal j;
        if (root != nullptr && readPairJournal(*root, j))
        {
            checkCoherent(j);
            roundTrip(j);
        }
    }
    else if (mode == 1)
    {
        if (!juce::CharPointer_UTF8::isValidString((const char*) rest.getData(), (int) rest.getSize()))
            return 0;
        const auto text = juce::String::fromUTF8((const char*) rest.getData(), (int) rest.getSize());
        const auto expected = text.upToFirstOccurrenceOf(".", false, false).getLargeIntValue();
        juce::MemoryBlock out;
        if (decodeJournalContents(text, expected, out))
        {
            if ((std::int64_t) out.getSize() != expected)
                fail("decoded contents of another size than announced");
            juce::MemoryBlock again;
            if (!decodeJournalContents(out.toBase64Encoding(), expected, again) || again != out)
                fail("decoded contents do not survive another encoding");
        }
    }
    else
    {
        PairJournal j;
        j.state = "pending";
        j.transactionId = "0123456789abcdef0123456789abcdef";
        j.entries[0] = PairFileEntry::of(rest);
        for (size_t i = 1; i < 4; ++i)
            j.entries[i] = PairFileEntry::absent();
        roundTrip(j);
    }
    return 0;
}
