// Feeds arbitrary bytes, as a ZIP file on disk, to every reader of archives
// that come from outside: a downloaded pack part expanded into its staging
// folder, a single timbre's archive, a stage-keyboard backup read and copied
// into a new backup, and the installer's own payload. It checks what the user
// relies on: nothing is ever written outside the folder a reader was given,
// what a reader reports as done is on disk as reported, and a refusal leaves
// no partial file behind.
//
// The first byte chooses the reader; the rest is the archive.
#include "../support/FuzzSupport.h"
#include "platform/OutsidePath.h"

#include "installer/InstallerPayload.h"
#include "library/services/PackExtraction.h"
#include "library/services/ResumeJournal.h"
#include "library/services/SafeZipExtract.h"
#include "library/services/TimbreInstaller.h"
#include "nord/memory/NordBackupArchive.h"
#include "nord/memory/NordProgramMemory.h"
#include "nord/memory/NordWriteLeftovers.h"

#include <zip.h>

using namespace TavrelDAWServices;

namespace
{
constexpr const char* kName = "zip archive fuzzer";
// A pack's declared expanded size: what one input may write at most.
constexpr juce::int64 kPackBytes = 16 * 1048576;
// The timbre reader trusts free space alone; the run skips archives that
// declare more than this in all.
constexpr juce::int64 kTimbreDeclaredLimit = 32 * 1048576;

void fail(const char* what)
{
    tavrelfuzz::fail(kName, what);
}

juce::File run, work, archive;

// Everything the run folder holds outside the work folder, before and after:
// no reader may touch it.
juce::StringArray outsideWork()
{
    juce::StringArray names;
    for (const auto& f : tavrelfuzz::everythingBelow(run))
        if (!f.isAChildOf(work) && f != work)
            names.add(f.getFullPathName());
    names.sort(false);
    return names;
}

// Every file and folder of the work folder is the archive, lies in or is one
// of the allowed places, or is a folder on the way to one.
void checkAllInside(std::initializer_list<juce::File> allowed, const char* what)
{
    for (const auto& f : tavrelfuzz::everythingBelow(work))
    {
        bool ok = f == archive;
        for (const auto& place : allowed)
            ok = ok || f == place || f.isAChildOf(place) || (f.isDirectory() && place.isAChildOf(f));
        if (!ok)
            fail(what);
    }
}

// A pack of one part and its fresh journal, as the installer starts one.
void expandPackPart()
{
    const auto libraries = work.getChildFile("Libraries");
    libraries.createDirectory();
    const auto part = libraries.getChildFile(".coral.download.part");
    archive.copyFileTo(part);
    LibraryPack pack;
    pack.id = pack.install_folder = "coral";
    pack.version = 1;
    pack.installed_bytes = kPackBytes;
    const auto bytes = juce::jmax<juce::int64>(1, part.getSize());
    pack.download_url = "https://servicos.tavreldaw.com.br/api/v1/library/files/coral.zip";
    pack.sha256 = juce::String::repeatedString("ab", 32);
    pack.download_bytes = bytes;
    LibraryResumeJournal journal;
    journal.id = journal.install_folder = "coral";
    journal.staging_name = ".installing-coral-1f";
    journal.target_version = 1;
    journal.installed_bytes = kPackBytes;
    LibraryResumePart record;
    record.download_url = pack.download_url;
    record.sha256 = pack.sha256;
    record.download_bytes = bytes;
    journal.parts.push_back(record);
    if (!journal.isValid())
        fail("the run's own journal is invalid");
    const auto staging = tavrel::paths::plainChild(libraries, journal.staging_name);
    staging.createDirectory();

    const PackInstallContext context { pack, {}, {} };
    const auto result = extractPart(context, libraries, part, staging, journal, 0);
    checkAllInside({ staging, resumeJournalFile(libraries, pack), part }, "a pack part wrote outside its staging folder");
    if (part.exists() && result.wasOk())
        fail("an expanded part was kept");
    if (result.failed())
        return;
    StagingStats stats;
    if (validateStaging(staging, pack, {}, stats).failed())
        fail("an expanded part left a staging folder the walk refuses");
    const auto& done = journal.parts[0];
    if (!done.extracted || stats.byteTotal != done.expanded_bytes || stats.fileCount != done.file_count)
        fail("the journal records another expansion than the one on disk");
}

// The sizes the archive declares, as the ZIP library reads them; -1 when it
// cannot be opened.
juce::int64 declaredBytes(const juce::File& file)
{
    int error = 0;
    auto* z = zip_open(file.getFullPathName().toRawUTF8(), ZIP_RDONLY, &error);
    if (z == nullptr)
        return -1;
    juce::int64 total = 0;
    const auto count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count && total <= kTimbreDeclaredLimit; ++i)
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, (zip_uint64_t) i, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0)
            total += (juce::int64) juce::jmin<zip_uint64_t>(st.size, (zip_uint64_t) kTimbreDeclaredLimit + 1);
    }
    zip_discard(z);
    return total;
}

// A single timbre's archive: only plain audio and text files, by their bare
// names, directly in the staging folder.
void expandTimbre()
{
    if (declaredBytes(archive) > kTimbreDeclaredLimit)
        return;
    TavrelDAWTimbreCatalog::TimbreCatalogEntry entry;
    entry.id = "coral";
    entry.name = "Coral";
    TavrelDAWTimbreCatalog::Installer installer(entry, {}, {});
    const auto staging = work.getChildFile("Downloads/.staging-coral");
    staging.getParentDirectory().createDirectory();
    const auto result = TavrelDAWTimbreCatalog::extractTimbreZip(installer, archive, staging);
    checkAllInside({ staging }, "a timbre archive wrote outside its staging folder");
    if (result.failed())
        return;
    for (const auto& f : tavrelfuzz::everythingBelow(staging))
        if (f.getParentDirectory() != staging || !f.existsAsFile() || f.isSymbolicLink())
            fail("a timbre archive left something other than files in its staging folder");

    // The commit into the timbre's folder: every staged file by its own name
    // in that folder and nowhere else (the working directory is the work
    // folder and the home folder lies outside it, so a name read as a home
    // folder or a relative path shows up as a file outside the timbre's).
    const auto folder = work.getChildFile("Libraries/tavrel-live/Imported");
    juce::StringArray names;
    for (const auto& f : tavrelfuzz::everythingBelow(staging))
        names.add(f.getFileName());
    const auto committed = TavrelDAWTimbreCatalog::installTimbreFiles(entry, staging, folder, [] { return false; }, {});
    checkAllInside({ staging, folder }, "a timbre commit wrote outside its folder");
    if (committed.result.failed())
        return;
    for (const auto& name : names)
        if (!tavrel::paths::plainChild(folder, name).existsAsFile())
            fail("a committed timbre file is not in its folder under its own name");
}

// A stage-keyboard backup: its directory read with the backup's rules, its
// stored entries read against their checksums, and its entries copied raw into
// a new backup that must read back the same.
void copyBackup()
{
    std::vector<ZipEntryInfo> entries;
    juce::String error;
    if (!readZipDirectory(archive, entries, error))
    {
        if (error.isEmpty() || !entries.empty())
            fail("a refused backup gave no reason or kept entries");
        return;
    }
    std::vector<NordBackupPlan::Entry> copies;
    for (const auto& e : entries)
    {
        if (e.name.isEmpty() || e.name.startsWithChar('/')
            || juce::StringArray::fromTokens(e.name, "/", "").contains(".."))
            fail("the backup reader accepted a name that leaves the folder");
        juce::MemoryBlock stored;
        if (readStoredZipEntry(archive, e, stored) && (juce::int64) stored.getSize() != e.uncompressedSize)
            fail("a stored entry read back with another size than its record");
        if (copies.size() < 16)
        {
            NordBackupPlan::Entry copy;
            copy.archiveName = e.name;
            copy.sourceArchive = archive;
            copy.sourceEntry = e;
            copies.push_back(std::move(copy));
        }
    }
    const auto target = work.getChildFile("Backup.ns4b");
    const bool written = writeNordBackupArchive(copies, target, [](double) { return true; }, error);
    checkAllInside({ target }, "the backup writer left a file beside its target");
    if (!written)
    {
        if (target.exists())
            fail("a failed backup left its target");
        return;
    }
    std::vector<ZipEntryInfo> back;
    if (!readZipDirectory(target, back, error) || back.size() != copies.size())
        fail("a backup written from another backup's entries does not read back");
    for (size_t i = 0; i < back.size(); ++i)
    {
        const auto& source = copies[i].sourceEntry;
        if (back[i].name != copies[i].archiveName || back[i].crc32 != source.crc32
            || back[i].uncompressedSize != source.uncompressedSize)
            fail("a copied entry changed its name, checksum or size");
        juce::MemoryBlock before, after;
        if (readStoredZipEntry(archive, source, before) != readStoredZipEntry(target, back[i], after)
            || before != after)
            fail("a copied stored entry reads back other bytes");
    }
}

// The installer's payload: each item is written whole or not at all.
void extractPayload()
{
    using namespace tavreldaw::installer;
    const InstallerPayload payload(archive);
    const auto targetOf = [](PayloadItem item) {
        return tavrel::paths::plainChild(work, juce::String("installed-") + payloadEntryName(item));
    };
    for (const auto item : { PayloadItem::application, PayloadItem::module, PayloadItem::moduleDescription })
    {
        const auto target = targetOf(item);
        const bool has = payload.has(item);
        const bool written = payload.extractTo(item, target);
        if (written && (!has || target.getSize() <= 0))
            fail("the installer wrote an item its payload does not hold");
        if (!written && target.exists())
            fail("a failed installer item left a partial file");
    }
    checkAllInside({ targetOf(PayloadItem::application), targetOf(PayloadItem::module),
                     targetOf(PayloadItem::moduleDescription) },
                   "the installer wrote outside its targets");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    run = tavrelfuzz::makeRunFolder("zip-fuzz");
    work = run.getChildFile("work");
    archive = work.getChildFile("input.zip");
    work.createDirectory();
    work.setAsCurrentWorkingDirectory();
    // While it writes, the backup writer keeps a note of its target in the
    // stage-keyboard folder's notes folder; made here, the note's coming and
    // going leaves everything outside the work folder as it was.
    NordWriteLeftovers::backupNotesFolder(NordProgramMemory::nordFolder()).createDirectory();
    // Every writer of the memory claims the folder for its life, through a
    // lock file there: claimed here, the first backup finds it in place.
    NordWriteLeftovers::claimFolder(NordProgramMemory::nordFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    tavrelfuzz::emptyFolder(work);
    if (!archive.replaceWithData(data + 1, size - 1))
        fail("the archive could not be written");
    const auto before = outsideWork();
    switch (data[0] % 4)
    {
        case 0: expandPackPart(); break;
        case 1: expandTimbre(); break;
        case 2: copyBackup(); break;
        default: extractPayload(); break;
    }
    if (outsideWork() != before)
        fail("a reader changed files outside the folder it was given");
    return 0;
}
