/*
 * Brings the files of an interrupted pack install back to a state that can be continued, or clears
 * them. resumeFromJournal drives the rest: it reads the journal, compares it with the wanted pack,
 * compares its totals with a walk over the staging folder, and then either hands both back or
 * calls discardInstallState. Calls share no memory, only the files in the libraries folder, so the
 * order in which those are created and deleted is what keeps a stopped run recoverable. Folder
 * deletions go through removeTemporaryLibraryFolder, and both reading and writing a journal pass
 * its isValid.
 */
#include "library/services/ResumeJournal.h"
#include "platform/OutsidePath.h"

#include "library/services/LibraryDetection.h"
#include "library/services/PackDownload.h"
#include "library/services/PackExtraction.h"
#include "library/services/SafeZipExtract.h"
#include "library/services/SignedPolicyEnvelope.h"
#include "library/services/StateFiles.h"
#include "platform/BoundedJson.h"
#include "platform/StaleTemporaryFiles.h"

namespace TavrelDAWServices
{
namespace resumejournal_detail
{
// Below the largest 32-bit int, so a version that passed this limit survives the cast to int in
// readResumeJournal.
constexpr juce::int64 kMaxVersion = 1000000000;

// The name is later joined to the libraries folder and may be deleted recursively, so it must
// carry this pack's prefix and no path separator. For id "piano", ".installing-piano-1f" passes
// and ".installing-piano-1f/x" fails.
bool isValidStagingName(const juce::String& name, const juce::String& id)
{
    return name.startsWith(".installing-" + id + "-") && name.length() <= 180 && !name.containsChar('/')
           && !name.containsChar('\\');
}

bool readBounded(const juce::var& object, const char* member, juce::int64 limit, juce::int64& out)
{
    return jsonToBoundedInt64(object[member], limit, out);
}

// Part download files of the pack in the "Libraries" folder (not recursive).
juce::Array<juce::File> partFileCandidates(const juce::File& libraries, const LibraryPack& pack)
{
    juce::Array<juce::File> out;
    if (!libraries.isDirectory())
        return out;
    const auto one = "." + pack.id + ".download.part";
    const auto many = "." + pack.id + ".part-";
    for (const auto& e : juce::RangedDirectoryIterator(libraries, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto name = e.getFile().getFileName();
        // A coarse filter that also lets through packs whose id merely begins the same way: for
        // "piano" it passes ".piano2.download.part". The exact comparison below then drops that
        // file, because it is neither ".piano.download.part" nor a name starting with
        // ".piano.part-".
        if (e.isDirectory() || !name.startsWith("." + pack.id) || !name.endsWith(".download.part"))
            continue;
        if (name == one || name.startsWith(many))
            out.add(e.getFile());
    }
    return out;
}

// Other staging folders of the pack: ".installing-<id>-*".
juce::Array<juce::File> stagingFolders(const juce::File& libraries, const LibraryPack& pack)
{
    juce::Array<juce::File> out;
    if (!libraries.isDirectory())
        return out;
    for (const auto& e : juce::RangedDirectoryIterator(libraries, false, "*", juce::File::findFilesAndDirectories))
        if (e.getFile().getFileName().startsWith(".installing-" + pack.id + "-"))
            out.add(e.getFile());
    return out;
}
} // namespace resumejournal_detail

// Ties the counters to the extracted flag: a part not yet expanded must record zeros, and an
// expanded one at least one entry and one file. The totals summed in resumeFromJournal therefore
// count expanded parts only.
bool LibraryResumePart::isValid() const
{
    if (!isAllowedLibraryFileUrl({ download_url, sha256, download_bytes }) || download_bytes < 1
        || download_bytes > kMaxPartBytes || sha256.length() != 64 || !sha256.containsOnly("0123456789abcdefABCDEF"))
        return false;
    if (entry_count < 0 || entry_count > kMaxPackEntries || file_count < 0 || file_count > entry_count
        || expanded_bytes < 0 || expanded_bytes > kMaxPackBytes)
        return false;
    if (!extracted)
        return entry_count == 0 && file_count == 0 && expanded_bytes == 0;
    return entry_count >= 1 && file_count >= 1;
}

// Checks the record as a whole as well as part by part. The running sums are tested inside the
// loop, so two parts that each fit can still fail together: with installed_bytes 1000, expanded
// sizes of 600 and 500 are refused at the second part.
bool LibraryResumeJournal::isValid() const
{
    if (!isSafeLibraryId(id) || !isSafeLibraryId(install_folder) || target_version < 1
        || target_version > resumejournal_detail::kMaxVersion || installed_bytes < 1 || installed_bytes > kMaxPackBytes
        || !resumejournal_detail::isValidStagingName(staging_name, id) || parts.empty()
        || (int) parts.size() > kMaxPackParts)
        return false;
    juce::int64 downloads = 0, expanded = 0;
    int entries = 0;
    for (const auto& p : parts)
    {
        if (!p.isValid())
            return false;
        downloads += p.download_bytes;
        expanded += p.expanded_bytes; // both bounded by 80 GiB: no overflow
        entries += p.entry_count;
        if (downloads > kMaxPackBytes || expanded > installed_bytes || entries > kMaxPackEntries)
            return false;
    }
    return true;
}

juce::File resumeJournalFile(const juce::File& libraries, const LibraryPack& pack)
{
    return tavrel::paths::plainChild(libraries, ".install-resume-" + pack.id + ".json");
}

// Validates before touching the disk, so a bad record leaves the previous journal file as it was.
// The digest is written in lower case, the form resumeFromJournal compares against.
bool writeResumeJournal(const juce::File& libraries, const LibraryResumeJournal& journal)
{
    if (!journal.isValid())
        return false;
    juce::Array<juce::var> parts;
    for (size_t i = 0; i < journal.parts.size(); ++i)
    {
        const auto& p = journal.parts[i];
        auto* o = new juce::DynamicObject();
        o->setProperty("index", (int) i);
        o->setProperty("download_url", p.download_url);
        o->setProperty("sha256", p.sha256.toLowerCase());
        o->setProperty("download_bytes", p.download_bytes);
        o->setProperty("extracted", p.extracted);
        o->setProperty("entry_count", p.entry_count);
        o->setProperty("file_count", p.file_count);
        o->setProperty("expanded_bytes", p.expanded_bytes);
        // The var takes a reference to the counted object and from here on owns it; no delete is
        // needed. The same holds for root once it is wrapped for toString.
        parts.add(juce::var(o));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty("schema_version", 2);
    root->setProperty("id", journal.id);
    root->setProperty("install_folder", journal.install_folder);
    root->setProperty("target_version", journal.target_version);
    root->setProperty("installed_bytes", journal.installed_bytes);
    root->setProperty("staging_name", journal.staging_name);
    root->setProperty("parts", parts);
    const auto text = juce::JSON::toString(juce::var(root), true);
    return statefiles::replaceTextDurably(
        tavrel::paths::plainChild(libraries, ".install-resume-" + journal.id + ".json"), text);
}

// Fills a local journal and moves it into the caller's only after the last check, so on false the
// argument is unchanged.
bool readResumeJournal(const juce::File& file, LibraryResumeJournal& journal)
{
    using resumejournal_detail::readBounded;
    const auto text = statefiles::readSmallText(file, 524288);
    if (text.isEmpty())
        return false;
    const auto root = tavrel::json::parse(text);
    if (!root.isObject())
        return false;
    LibraryResumeJournal j;
    juce::int64 schema = 0, version = 0, installed = 0;
    if (!readBounded(root, "schema_version", 1000000000, schema) || schema != 2
        || !readBounded(root, "target_version", 1000000000, version)
        || !readBounded(root, "installed_bytes", kMaxPackBytes, installed))
        return false;
    const auto* parts = root["parts"].getArray();
    if (parts == nullptr || parts->isEmpty() || parts->size() > kMaxPackParts)
        return false;
    j.id = root["id"].toString().trim();
    j.install_folder = root["install_folder"].toString().trim();
    j.staging_name = root["staging_name"].toString().trim();
    j.target_version = (int) version;
    j.installed_bytes = installed;
    for (int i = 0; i < parts->size(); ++i)
    {
        const auto& e = parts->getReference(i);
        if (!e.isObject())
            return false;
        juce::int64 index = 0, bytes = 0, entries = 0, files = 0, expanded = 0;
        // The stored index must equal the array position, which rules out missing, repeated or
        // reordered parts: indices 0, 2 fail at the second element. The order matters because
        // parts are later matched with the pack's by position.
        if (!readBounded(e, "index", 128, index) || index != i
            || !readBounded(e, "download_bytes", kMaxPartBytes, bytes)
            || !readBounded(e, "entry_count", kMaxPackEntries, entries)
            || !readBounded(e, "file_count", kMaxPackEntries, files)
            || !readBounded(e, "expanded_bytes", kMaxPackBytes, expanded) || !e["extracted"].isBool())
            return false;
        LibraryResumePart p;
        p.download_url = e["download_url"].toString().trim();
        p.sha256 = e["sha256"].toString().trim().toLowerCase();
        p.download_bytes = bytes;
        p.extracted = (bool) e["extracted"];
        p.entry_count = (int) entries;
        p.file_count = (int) files;
        p.expanded_bytes = expanded;
        j.parts.push_back(p);
    }
    // Matching the file name with the id inside stops a journal copied or renamed to another
    // pack's name from steering that pack's install.
    if (!j.isValid() || file.getFileName() != ".install-resume-" + j.id + ".json")
        return false;
    journal = std::move(j);
    return true;
}

bool removeTemporaryLibraryFolder(const juce::File& libraries, const juce::File& folder)
{
    // exists() follows links and is false for a link whose target is gone, so the link test is
    // needed to notice a dangling one. A folder that is already absent counts as success.
    if (!folder.exists() && !folder.isSymbolicLink())
        return true;
    if (folder.getParentDirectory() != libraries || !isTemporaryLibraryFolderName(folder))
        return false;
    // Deletes the link itself and leaves its target alone. It comes before the recursive delete,
    // which is meant for real folders.
    if (folder.isSymbolicLink())
        return folder.deleteFile();
    return folder.deleteRecursively(false) && !folder.exists();
}

juce::String newLibraryToken()
{
    juce::uint64 value = 0;
    // Each half goes through uint32 first: a negative nextInt widened directly would set all the
    // upper 32 bits and wipe out the other half. Halves 0xa and 0xffffffff give "affffffff". Zero
    // is drawn again.
    while (value == 0)
        value = ((juce::uint64)(juce::uint32) juce::Random::getSystemRandom().nextInt() << 32)
                | (juce::uint32) juce::Random::getSystemRandom().nextInt();
    return juce::String::toHexString((juce::int64) value).toLowerCase();
}

juce::Result cleanupOldDownloadParts(const juce::File& libraries, const LibraryPack& pack)
{
    for (const auto& f : resumejournal_detail::partFileCandidates(libraries, pack))
        if (!f.deleteFile())
            return juce::Result::fail("Nao foi possivel limpar uma parte antiga do download");
    return juce::Result::ok();
}

// Keeps the part files whose names fit the current part count, since their downloads may still be
// used, and deletes the pack's other ones, such as a single-file download left from when the pack
// had one part.
juce::Result removeStalePartFiles(const juce::File& libraries, const LibraryPack& pack, int partCount)
{
    juce::StringArray current;
    for (int i = 0; i < partCount; ++i)
        current.add(partDownloadFile(libraries, pack, i, partCount).getFileName());
    for (const auto& f : resumejournal_detail::partFileCandidates(libraries, pack))
        if (!current.contains(f.getFileName()) && !f.deleteFile())
            return juce::Result::fail("Nao foi possivel limpar uma parte antiga do download");
    return juce::Result::ok();
}

// The journal goes last. If an earlier deletion fails, it is still there, and the next
// resumeFromJournal finds it not matching its staging and discards again. journal may be null when
// none could be read; the sweep by name prefix then finds the staging folders without it.
juce::Result discardInstallState(const juce::File& libraries, const LibraryPack& pack,
                                 const LibraryResumeJournal* journal)
{
    if (journal != nullptr)
    {
        const auto staging = tavrel::paths::plainChild(libraries, journal->staging_name);
        if ((staging.exists() || staging.isSymbolicLink()) && !removeTemporaryLibraryFolder(libraries, staging))
            return juce::Result::fail("Nao foi possivel descartar o staging incompativel");
    }
    for (const auto& f : resumejournal_detail::stagingFolders(libraries, pack))
        if (!removeTemporaryLibraryFolder(libraries, f))
            return juce::Result::fail("Nao foi possivel limpar uma instalacao interrompida");
    const auto parts = cleanupOldDownloadParts(libraries, pack);
    if (parts.failed())
        return parts;
    const auto file = resumeJournalFile(libraries, pack);
    if (file.existsAsFile() && !file.deleteFile())
        return juce::Result::fail("Nao foi possivel limpar o journal de retomada");
    return juce::Result::ok();
}

// A backup is removed when an install folder exists or when its version reads as 0. Otherwise it
// is the only copy left and is moved back: with a backup at version 3 and no install folder, the
// move must succeed and the moved folder must still report a version above 0.
juce::Result cleanupBackups(const juce::File& libraries, const LibraryPack& pack)
{
    const auto backup = tavrel::paths::plainChild(libraries, ".backup-" + pack.id);
    const auto install = tavrel::paths::plainChild(libraries, pack.install_folder);
    const int version = readInstalledLibraryVersion(backup, pack.id);
    if (version == 0 || install.exists())
    {
        if ((backup.exists() || backup.isSymbolicLink()) && !removeTemporaryLibraryFolder(libraries, backup))
            return juce::Result::fail("Nao foi possivel limpar um backup antigo");
        return juce::Result::ok();
    }
    if (backup.moveFileTo(install) && readInstalledLibraryVersion(install, pack.id) > 0)
        return juce::Result::ok();
    return juce::Result::fail("Nao foi possivel recuperar a biblioteca anterior");
}

// journal and staging are set just before the successful returns that follow a takeover or a new
// start; after a failure they hold whatever the caller passed in.
juce::Result resumeFromJournal(const juce::File& libraries, const LibraryPack& pack,
                               const std::vector<LibraryPackPart>& parts, LibraryResumeJournal& journal,
                               juce::File& staging, const std::function<bool()>& shouldExit)
{
    const auto file = resumeJournalFile(libraries, pack);
    // The temporary sibling of a journal write that a stopped process left
    // behind; this installer holds the pack, so no one writes its journal now.
    // (The target names it answers carry no leading dot.)
    tavrel::tempfiles::removeStale(libraries,
                                   [&file](const juce::String& name) { return "." + name == file.getFileName(); });
    if (file.existsAsFile())
    {
        LibraryResumeJournal j;
        const bool read = readResumeJournal(file, j);
        // The sizes are compared before the loop below indexes both lists with the same i. A
        // changed version, address, digest or size of any part is enough to reject the saved
        // state, since bytes already in staging came from the old parts.
        bool matches = read && j.id == pack.id && j.install_folder == pack.install_folder
                       && j.target_version == pack.version && j.installed_bytes == pack.installed_bytes
                       && j.parts.size() == parts.size();
        for (size_t i = 0; matches && i < parts.size(); ++i)
            matches = j.parts[i].download_url == parts[i].download_url
                      && j.parts[i].sha256 == parts[i].sha256.toLowerCase()
                      && j.parts[i].download_bytes == parts[i].download_bytes;
        if (!matches)
        {
            // Even a clean discard returns a failure, so this attempt stops here. The journal is
            // gone by then, and the next call takes the path for a new install.
            const auto d = discardInstallState(libraries, pack, read ? &j : nullptr);
            return d.failed() ? d
                              : juce::Result::fail("A retomada salva nao pertence a esta versao do pack. Ela foi "
                                                   "descartada com seguranca; tente novamente.");
        }
        // The journal outlives its folder if something else removed it, and a link in its place
        // could lead out of the libraries folder. Both cases are handled as a lost staging and
        // discard everything.
        const auto s = tavrel::paths::plainChild(libraries, j.staging_name);
        if (!s.isDirectory() || s.isSymbolicLink() || s.getParentDirectory() != libraries
            || !isTemporaryLibraryFolderName(s))
        {
            const auto d = discardInstallState(libraries, pack, &j);
            return d.failed() ? d
                              : juce::Result::fail("O staging da retomada estava ausente ou invalido. Ele foi "
                                                   "descartado; tente novamente.");
        }
        // What staging must hold, counted from the record alone. With one part expanded to 700
        // bytes in 3 files and a second still pending, the sums are 700 and 3. If a stopped
        // expansion of the second part left 50 more bytes, the walk finds 750 and the state is
        // discarded.
        juce::int64 bytes = 0;
        juce::int64 files = 0;
        for (const auto& p : j.parts)
        {
            bytes += p.expanded_bytes;
            files += p.file_count;
        }
        const bool totalsValid = bytes >= 0 && files <= kMaxPackEntries;
        StagingStats stats;
        const auto walk = validateStaging(s, pack, shouldExit, stats);
        if (walk.failed() || !totalsValid || stats.byteTotal != bytes || stats.fileCount != files)
        {
            // Asked before discarding, because a walk cut short by a cancel also ends in a
            // mismatch and would otherwise cost the user the saved progress.
            if (shouldExit && shouldExit())
                return walk.failed() ? walk : juce::Result::ok();
            const auto d = discardInstallState(libraries, pack, &j);
            return d.failed() ? d
                              : juce::Result::fail("O staging salvo nao corresponde ao journal. A retomada foi "
                                                   "descartada; tente novamente.");
        }
        // Runs only after the journal's own staging has passed the walk, so the other folders of
        // this pack are known to be leftovers.
        for (const auto& other : resumejournal_detail::stagingFolders(libraries, pack))
            if (other != s && !removeTemporaryLibraryFolder(libraries, other))
                return juce::Result::fail("Nao foi possivel limpar um staging obsoleto");
        const auto stale = removeStalePartFiles(libraries, pack, (int) parts.size());
        if (stale.failed())
            return stale;
        for (size_t i = 0; i < j.parts.size(); ++i)
        {
            const auto part = partDownloadFile(libraries, pack, (int) i, (int) parts.size());
            // An expanded part is already in staging, so its archive only takes up storage. Files
            // of parts not yet expanded stay for the download to use.
            if (j.parts[i].extracted && part.existsAsFile() && !part.deleteFile())
                return juce::Result::fail("Parte ja instalada nao pode ser liberada do armazenamento");
        }
        journal = std::move(j);
        staging = s;
        return juce::Result::ok();
    }

    // Without a journal nothing tells what the leftover staging folders and part files contain, so
    // they are cleared before a new record starts.
    const auto d = discardInstallState(libraries, pack, nullptr);
    if (d.failed())
        return d;
    LibraryResumeJournal j;
    j.id = pack.id;
    j.install_folder = pack.install_folder;
    j.target_version = pack.version;
    j.installed_bytes = pack.installed_bytes;
    j.staging_name = ".installing-" + pack.id + "-" + newLibraryToken();
    for (const auto& p : parts)
    {
        LibraryResumePart r;
        r.download_url = p.download_url;
        r.sha256 = p.sha256.toLowerCase();
        r.download_bytes = p.download_bytes;
        // extracted and the counters keep their defaults of false and zero, as isValid demands of
        // a part that is not expanded.
        j.parts.push_back(r);
    }
    // The folder is made before the journal that names it. A stop between the two leaves a folder
    // without a journal, which the discard above removes on the next call.
    const auto s = tavrel::paths::plainChild(libraries, j.staging_name);
    if (!s.createDirectory().wasOk() || !s.isDirectory())
        return juce::Result::fail("Nao foi possivel preparar o staging persistente da biblioteca");
    if (!writeResumeJournal(libraries, j))
    {
        // With no journal the folder could not be resumed, so it is removed at once; the result is
        // ignored because the failure is reported either way and the next call sweeps it up.
        removeTemporaryLibraryFolder(libraries, s);
        return juce::Result::fail("Nao foi possivel registrar a retomada segura da biblioteca");
    }
    journal = std::move(j);
    staging = s;
    return juce::Result::ok();
}
} // namespace TavrelDAWServices
