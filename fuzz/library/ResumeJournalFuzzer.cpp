// Feeds arbitrary bytes to the pack resume journal's reader and writer and
// checks what a resumed install relies on: the reader accepts only a valid
// journal, and a journal goes through the writer and the reader unchanged
// (write, read, compare), so a resume never works from a record other than the
// one written before the interruption.
//
// The first byte chooses how the rest is used:
//   0: the bytes are the journal file of the pack "fuzz" (".install-resume-
//      fuzz.json"); what the reader accepts is written again and read back;
//   1: the bytes change a valid journal field by field (FuzzedDataProvider);
//      whatever the writer takes must read back equal, and the writer must
//      refuse what the rules refuse.
#include "../support/FuzzSupport.h"
#include "platform/OutsidePath.h"

#include "library/services/PackDownload.h"
#include "library/services/ResumeJournal.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace TavrelDAWServices;

namespace
{
constexpr const char* kName = "resume journal fuzzer";

void fail(const char* what)
{
    tavrelfuzz::fail(kName, what);
}

juce::File libraries;

bool samePart(const LibraryResumePart& a, const LibraryResumePart& b)
{
    return a.download_url == b.download_url && a.sha256 == b.sha256 && a.download_bytes == b.download_bytes
           && a.extracted == b.extracted && a.entry_count == b.entry_count && a.file_count == b.file_count
           && a.expanded_bytes == b.expanded_bytes;
}

bool sameJournal(const LibraryResumeJournal& a, const LibraryResumeJournal& b)
{
    if (a.id != b.id || a.install_folder != b.install_folder || a.staging_name != b.staging_name
        || a.target_version != b.target_version || a.installed_bytes != b.installed_bytes
        || a.parts.size() != b.parts.size())
        return false;
    for (size_t i = 0; i < a.parts.size(); ++i)
        if (!samePart(a.parts[i], b.parts[i]))
            return false;
    return true;
}

juce::File journalFile(const juce::String& id)
{
    return tavrel::paths::plainChild(libraries, ".install-resume-" + id + ".json");
}

// Write, read back, compare. The reader trims its texts and the digest is
// stored in lower case.
void roundTrip(const LibraryResumeJournal& journal)
{
    if (!writeResumeJournal(libraries, journal))
        fail("the writer refused a valid journal");
    LibraryResumeJournal back;
    if (!readResumeJournal(journalFile(journal.id), back))
        fail("a journal the writer wrote was refused by the reader");
    auto expected = journal;
    expected.id = expected.id.trim();
    expected.install_folder = expected.install_folder.trim();
    expected.staging_name = expected.staging_name.trim();
    for (auto& p : expected.parts)
    {
        p.download_url = p.download_url.trim();
        p.sha256 = p.sha256.trim().toLowerCase();
    }
    if (!sameJournal(back, expected))
        fail("a journal changed on its way through the writer and the reader");
}

LibraryResumePart basePart(int index)
{
    LibraryResumePart p;
    p.download_url = "https://servicos.tavreldaw.com.br/api/v1/library/files/coral-part-" + juce::String(index + 1)
                     + ".zip";
    p.sha256 = juce::String::repeatedString(juce::String::toHexString(index + 10), 32);
    p.download_bytes = 1000 + index;
    return p;
}

// A valid journal whose fields the input then changes.
LibraryResumeJournal changedJournal(FuzzedDataProvider& in)
{
    LibraryResumeJournal j;
    j.id = "coral";
    j.install_folder = "coral";
    j.staging_name = ".installing-coral-7f3a9c";
    j.target_version = 4;
    j.installed_bytes = 100000;
    const int parts = in.ConsumeIntegralInRange<int>(1, 4);
    for (int i = 0; i < parts; ++i)
        j.parts.push_back(basePart(i));
    auto text = [&in] {
        const auto bytes = in.ConsumeRandomLengthString(200);
        return tavrelfuzz::textOf(bytes.data(), bytes.size()).value_or(juce::String());
    };
    while (in.remaining_bytes() > 0)
    {
        auto& p = j.parts[(size_t) in.ConsumeIntegralInRange<int>(0, parts - 1)];
        switch (in.ConsumeIntegralInRange<int>(0, 13))
        {
            case 0: j.id = text(); break;
            case 1: j.install_folder = text(); break;
            case 2: j.staging_name = ".installing-" + j.id + "-" + text(); break;
            case 3: j.target_version = in.ConsumeIntegral<int>(); break;
            case 4: j.installed_bytes = in.ConsumeIntegral<juce::int64>(); break;
            case 5: p.download_url = text(); break;
            case 6: p.download_url = "https://servicos.tavreldaw.com.br/api/v1/library/files/" + text(); break;
            case 7: p.sha256 = text(); break;
            case 8: p.download_bytes = in.ConsumeIntegral<juce::int64>(); break;
            case 9: p.extracted = in.ConsumeBool(); break;
            case 10: p.entry_count = in.ConsumeIntegral<int>(); break;
            case 11: p.file_count = in.ConsumeIntegral<int>(); break;
            case 12: p.expanded_bytes = in.ConsumeIntegral<juce::int64>(); break;
            default:
                if (j.parts.size() < (size_t) kMaxPackParts + 2)
                    j.parts.push_back(basePart((int) j.parts.size()));
                break;
        }
    }
    return j;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    libraries = tavrelfuzz::makeRunFolder("journal-fuzz").getChildFile("data/Libraries");
    libraries.createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    tavrelfuzz::emptyFolder(libraries);
    if (data[0] % 2 == 0)
    {
        const auto file = journalFile("fuzz");
        if (!file.replaceWithData(data + 1, size - 1))
            fail("the journal file could not be written");
        LibraryResumeJournal journal;
        if (!readResumeJournal(file, journal))
            return 0;
        if (!journal.isValid() || journal.id != "fuzz")
            fail("the reader accepted a journal the rules refuse");
        roundTrip(journal);
        return 0;
    }

    FuzzedDataProvider in(data + 1, size - 1);
    const auto journal = changedJournal(in);
    if (journal.isValid())
        roundTrip(journal);
    else if (writeResumeJournal(libraries, journal))
        fail("the writer wrote a journal the rules refuse");
    return 0;
}
