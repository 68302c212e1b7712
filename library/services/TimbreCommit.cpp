/*
 * Moves a timbre's extracted files into its install folder as one transaction, and judges from the
 * disk whether a timbre is installed. An install checks staging, takes the lock, settles an
 * interrupted earlier install and writes a journal; then each file goes in through a temporary
 * name while the file it replaces is kept as a backup. The marker follows last. Rewriting the
 * journal's phase as "committed" is the turning point: before it a failure or restart brings the
 * old files back, after it only leftovers are removed. While the journal exists the timbre does
 * not count as installed.
 */
#include "library/services/TimbreInstaller.h"
#include "platform/OutsidePath.h"

#include "platform/BoundedJson.h"
#include "platform/OutsideText.h"

#include <set>

namespace TavrelDAWTimbreCatalog
{
namespace timbrecommit_detail
{
// Ten retries follow the first attempt, with a pause before each, so a file that stays locked
// costs about 10 x 80 = 800 ms per deletion.
constexpr int kTries = 10;
constexpr int kPauseMs = 80;

bool commitIsAudioName(const juce::String& name)
{
    const auto ext = lowercaseExtension(name);
    return ext == ".flac" || ext == ".wav" || ext == ".aif" || ext == ".aiff";
}

juce::String freshIdentifier()
{
    return juce::Uuid().toString().toLowerCase();
}

juce::String oneLineJson(const juce::var& value)
{
    return juce::JSON::toString(value, true);
}

bool writeText(const juce::File& file, const juce::String& text)
{
    // UTF-8 without a byte-order mark, CR LF line ends.
    const auto crlf = text.replace("\r\n", "\n").replace("\n", "\r\n");
    return file.replaceWithData(crlf.toRawUTF8(), crlf.getNumBytesAsUTF8());
}

// A timbre's marker or journal, bounded in size and depth; void when it is
// missing, oversized, not UTF-8 or not JSON.
juce::var readJsonFile(const juce::File& file)
{
    constexpr std::size_t limit = 4 << 20; // a journal lists every file of one timbre
    return tavrel::json::parse(tavrel::text::readTextFile(file, limit).value_or(juce::String()));
}

// Both kinds of slash count on every platform, so that a name from staging, a marker or a journal
// stays a single folder entry.
bool hasSeparator(const juce::String& name)
{
    return name.containsChar('/') || name.containsChar('\\');
}

// Names (lower case) that a timbre commit wrote into folder: the files every
// marker of schema 2 or later lists. Any other file there is the user's own.
std::set<juce::String> filesOwnedByTimbres(const juce::File& folder)
{
    std::set<juce::String> owned;
    for (const auto& item :
         juce::RangedDirectoryIterator(folder, false, ".tavreldaw-timbre-*.json", juce::File::findFiles))
    {
        const auto marker = readJsonFile(item.getFile());
        // Markers of a lower schema are skipped, so the files of such an install count as the
        // user's and installTimbreFiles refuses to replace them.
        if ((int) marker.getProperty("schema_version", 0) < 2)
            continue;
        if (const auto* files = marker.getProperty("files", {}).getArray())
            for (const auto& f : *files)
                owned.insert(f.getProperty("name", {}).toString().toLowerCase());
    }
    return owned;
}

// Renames with retries; the copy fallback is the caller's.
bool renameRetrying(const juce::File& source, const juce::File& target, int tries, int pauseMs)
{
    // The first pass renames at once; each later pass pauses and clears a target that is in the
    // way, so the caller must have no further need of the target's content.
    for (int attempt = 0; attempt <= tries; ++attempt)
    {
        if (attempt > 0)
        {
            juce::Thread::sleep(pauseMs);
            if (target.existsAsFile())
                deleteFileRetrying(target, tries, pauseMs);
        }
        if (source.moveFileTo(target))
            return true;
    }
    return false;
}
} // namespace timbrecommit_detail
using namespace timbrecommit_detail;

juce::File timbreJournalFile(const juce::File& installFolder, const juce::String& id)
{
    return tavrel::paths::plainChild(installFolder, ".tavreldaw-timbre-" + id + ".installing");
}

juce::File timbreMarkerFile(const juce::File& installFolder, const juce::String& id)
{
    return tavrel::paths::plainChild(installFolder, ".tavreldaw-timbre-" + id + ".json");
}

// True means that nothing is left at the path, so a file that was never there succeeds without a
// pause.
bool deleteFileRetrying(const juce::File& file, int tries, int pauseMs)
{
    for (int attempt = 0; file.exists() && attempt <= tries; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep(pauseMs);
        file.deleteFile();
    }
    return !file.exists();
}

// Success means that target holds the content, not that source is gone: after the copy fallback a
// source that cannot be deleted stays behind and the result is still true. Paths that differ only
// in letter case are left alone, since clearing the target first would delete the source where
// file names ignore case.
bool moveFileRetrying(const juce::File& source, const juce::File& target, int tries, int pauseMs)
{
    if (!source.exists())
        return false;
    if (source.getFullPathName().equalsIgnoreCase(target.getFullPathName()))
        return true;
    if (target.exists())
        deleteFileRetrying(target, tries, pauseMs);
    if (renameRetrying(source, target, tries, pauseMs))
        return true;
    if (!source.copyFileTo(target))
        return false;
    deleteFileRetrying(source, tries, pauseMs);
    return true;
}

// files and staged are filled in step, so one index means the same file in both, and
// installTimbreFiles relies on it. Only the top level of staging is listed. Files that are not
// audio are installed as well, but not counted.
juce::Result validateTimbreStaging(const TimbreCatalogEntry& entry, const juce::File& staging,
                                   juce::Array<juce::File>& files, std::vector<TimbreStagedFile>& staged,
                                   int& audioCount, juce::int64& largest)
{
    files.clear();
    staged.clear();
    audioCount = 0;
    largest = 0;
    if (!staging.isDirectory())
        return juce::Result::fail("Staging de instalacao ausente");
    std::set<juce::String> seen;
    auto listing = staging.findChildFiles(juce::File::findFiles, false, "*");
    listing.sort(); // a fixed order for the journal
    for (const auto& file : listing)
    {
        const auto name = file.getFileName();
        const auto size = file.getSize();
        // Names are compared in lower case because "C3.wav" and "c3.WAV" would land on one target
        // where file names ignore case.
        if (name.isEmpty() || hasSeparator(name) || seen.count(name.toLowerCase()) > 0 || size < 0)
            return juce::Result::fail("Staging contem arquivo invalido ou duplicado");
        seen.insert(name.toLowerCase());
        files.add(file);
        staged.push_back({ name, size });
        largest = juce::jmax(largest, size);
        if (commitIsAudioName(name))
            ++audioCount;
    }
    if (files.isEmpty())
        return juce::Result::fail("Nenhum arquivo extraido para instalar");
    // A declared count has to match exactly: with file_count 88, both 87 and 89 audio files fail.
    // Without one, a single audio file is enough.
    const bool matches = entry.file_count > 0 ? audioCount == entry.file_count : audioCount > 0;
    if (!matches)
        return juce::Result::fail("Staging divergente: " + juce::String(audioCount) + "/"
                                  + juce::String(entry.file_count) + " samples");
    return juce::Result::ok();
}

// Stores bare file names, which recovery joins to the folder again. The committed flags are not
// stored, which is why a rollback after a restart has to work them out from the files on disk.
juce::Result writeTimbreInstallJournal(const juce::String& id, const juce::File& installFolder,
                                       const std::vector<TimbreInstallJournalEntry>& entries, const juce::String& phase)
{
    juce::Array<juce::var> list;
    for (const auto& e : entries)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty("name", e.name);
        o->setProperty("bytes", e.bytes);
        o->setProperty("temporary", e.temporary.getFileName());
        o->setProperty("backup", e.backup.getFileName());
        o->setProperty("had_target", e.had_target);
        list.add(juce::var(o));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty("schema_version", 2);
    root->setProperty("id", id);
    root->setProperty("phase", phase);
    root->setProperty("entries", list);
    if (!writeText(timbreJournalFile(installFolder, id), oneLineJson(juce::var(root))))
        return juce::Result::fail("Nao foi possivel gravar o journal de instalacao");
    return juce::Result::ok();
}

// Looks only at files directly in folder; a missing folder counts as clean. The first file that
// cannot be deleted ends the sweep with a failure.
juce::Result cleanupTimbreTemporaries(const juce::File& folder, const juce::String& id, const juce::String& kind)
{
    if (!folder.isDirectory())
        return juce::Result::ok();
    const auto prefix = "." + kind + "-" + id + "-";
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, prefix + "*"))
        if (file.getFileName().startsWith(prefix) && file.existsAsFile() && !deleteFileRetrying(file, kTries, kPauseMs))
            return juce::Result::fail("Nao foi possivel limpar " + file.getFileName());
    return juce::Result::ok();
}

// Undoes the entries from last to first, so the marker goes before the files it vouches for. A
// failure on one entry does not stop the others, and the first message is returned. New files are
// deleted, not put back into staging.
juce::Result rollbackTimbreInstall(const std::vector<TimbreInstallJournalEntry>& entries, bool recovery)
{
    juce::String firstError;
    const auto fail = [&firstError](const juce::String& text) {
        if (firstError.isEmpty())
            firstError = text;
    };
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        const auto& e = *it;
        if (e.temporary.existsAsFile() && !deleteFileRetrying(e.temporary, kTries, kPauseMs))
            fail("Falha ao limpar " + e.temporary.getFileName());
        // During a live install committed tells whether the target is new. After a restart the
        // disk has to tell: if no file was there before, the target came from the install, and if
        // a backup exists, the original is in it. had_target without a backup means that the
        // target is still the original, so it stays.
        const bool targetGoes = recovery ? (!e.had_target || e.backup.existsAsFile()) : e.committed;
        if (targetGoes && e.target.exists() && !deleteFileRetrying(e.target, kTries, kPauseMs))
            fail("Falha ao remover commit parcial " + e.target.getFileName());
        // The backup is put back even for an entry that was not committed, which covers a failure
        // between moving the old file aside and moving the new one in.
        if (e.backup.existsAsFile())
        {
            if (e.target.exists())
                deleteFileRetrying(e.target, kTries, kPauseMs);
            if (!e.backup.existsAsFile())
            {
                fail("Falha ao restaurar " + e.target.getFileName());
                continue;
            }
            if (e.backup == e.target)
                continue;
            if (!renameRetrying(e.backup, e.target, kTries, kPauseMs))
            {
                if (!e.backup.copyFileTo(e.target))
                    fail("Falha ao restaurar " + e.target.getFileName());
                else
                    deleteFileRetrying(e.backup, kTries, kPauseMs);
            }
        }
    }
    return firstError.isEmpty() ? juce::Result::ok() : juce::Result::fail(firstError);
}

namespace timbrecommit_detail
{
// Deletes the journal only when the old files are back and the temporaries are gone, so that
// otherwise the next install of this timbre can finish the work. The message of a failed cleanup
// replaces the original one; that of a failed rollback is added to it.
TimbreInstallResult rollbackAfterCommitFailure(const std::vector<TimbreInstallJournalEntry>& entries,
                                               const juce::File& installFolder, const juce::String& id,
                                               juce::String failure)
{
    const auto rolledBack = rollbackTimbreInstall(entries, false);
    if (rolledBack.wasOk())
    {
        const auto cleaned = cleanupTimbreTemporaries(installFolder, id, "installing");
        const auto journal = timbreJournalFile(installFolder, id);
        if (cleaned.failed())
            failure = cleaned.getErrorMessage();
        else if (journal.exists() && !journal.deleteFile())
            failure = "Rollback concluido, mas o journal nao pode ser removido";
    }
    else
    {
        failure = failure + ". " + rolledBack.getErrorMessage(); // the journal stays for the next recovery
    }
    TimbreInstallResult result;
    result.result = juce::Result::fail(failure);
    return result;
}
} // namespace timbrecommit_detail
using namespace timbrecommit_detail;

// installTimbreFiles calls this with the install lock held. The entries are all read and checked
// before one is acted on, so a single bad entry leaves the folder as it was. The journal is
// deleted last, so a recovery that is itself interrupted can start over from the same entries.
juce::Result recoverTimbreInstall(const juce::String& id, const juce::File& installFolder)
{
    const auto journalFile = timbreJournalFile(installFolder, id);
    if (!journalFile.existsAsFile())
        return cleanupTimbreTemporaries(installFolder, id, "installing");
    const auto journal = readJsonFile(journalFile);
    const bool isObject = journal.getDynamicObject() != nullptr && !journal.isArray();
    const auto schema = journal.getProperty("schema_version", {});
    if (!isObject || !(schema.isInt() || schema.isInt64() || schema.isDouble()) || (double) schema < 2.0)
    {
        const auto cleaned = cleanupTimbreTemporaries(installFolder, id, "installing");
        if (cleaned.failed())
            return cleaned;
        if (!deleteFileRetrying(journalFile, kTries, kPauseMs))
            return juce::Result::fail("Nao foi possivel remover marcador legado interrompido");
        return juce::Result::ok();
    }
    if (journal.getProperty("id", {}).toString() != id)
        return juce::Result::fail("Journal pertence a outro timbre");
    const auto* list = journal.getProperty("entries", {}).getArray();
    if (list == nullptr || list->isEmpty())
        return juce::Result::fail("Journal de instalacao invalido");
    std::vector<TimbreInstallJournalEntry> entries;
    for (const auto& element : *list)
    {
        if (element.getDynamicObject() == nullptr || element.isArray())
            return juce::Result::fail("Entrada invalida no journal");
        const auto name = element.getProperty("name", {}).toString();
        const auto temporary = element.getProperty("temporary", {}).toString();
        const auto backup = element.getProperty("backup", {}).toString();
        // The temporary and the backup may be deleted below, so each has to carry the prefix that
        // an install of this timbre gives them.
        if (name.isEmpty() || hasSeparator(name) || !temporary.startsWith(".installing-" + id + "-")
            || !backup.startsWith(".backup-" + id + "-") || hasSeparator(temporary) || hasSeparator(backup))
            return juce::Result::fail("Journal contem caminho transacional invalido");
        TimbreInstallJournalEntry e;
        e.name = name;
        e.bytes = (juce::int64) element.getProperty("bytes", 0);
        e.target = tavrel::paths::plainChild(installFolder, name);
        e.temporary = tavrel::paths::plainChild(installFolder, temporary);
        e.backup = tavrel::paths::plainChild(installFolder, backup);
        e.had_target = (bool) element.getProperty("had_target", false);
        entries.push_back(e);
    }
    // In phase "committed" the new files are complete and stay. Any other phase is rolled back,
    // with true because the committed flags did not survive the restart.
    if (journal.getProperty("phase", {}).toString() != "committed")
    {
        const auto rolledBack = rollbackTimbreInstall(entries, true);
        if (rolledBack.failed())
            return rolledBack;
    }
    for (const auto& e : entries)
        for (const auto* f : { &e.temporary, &e.backup })
            if (f->existsAsFile() && !deleteFileRetrying(*f, kTries, kPauseMs))
                return juce::Result::fail("Nao foi possivel limpar " + f->getFileName());
    if (!deleteFileRetrying(journalFile, kTries, kPauseMs))
        return juce::Result::fail("Nao foi possivel finalizar recuperacao do journal");
    return juce::Result::ok();
}

// Staging is consumed: files are moved out of it, and a failed install does not return them. The
// lock is held from recovery to the end, so that another install cannot change the folder between
// the ownership test and the moves. result.files is filled only when the last step has succeeded.
TimbreInstallResult installTimbreFiles(const TimbreCatalogEntry& entry, const juce::File& staging,
                                       const juce::File& installFolder, const std::function<bool()>& shouldCancel,
                                       const std::function<void(int, int)>& progress)
{
    TimbreInstallResult result;
    juce::Array<juce::File> files;
    std::vector<TimbreStagedFile> staged;
    int audioCount = 0;
    juce::int64 largest = 0;
    if (auto checked = validateTimbreStaging(entry, staging, files, staged, audioCount, largest); checked.failed())
    {
        result.result = checked;
        return result;
    }
    if (!installFolder.createDirectory())
    {
        result.result = juce::Result::fail("Nao foi possivel criar a pasta do timbre");
        return result;
    }
    std::lock_guard<std::mutex> guard(timbreInstallLock());
    // Recovery comes before the ownership test because it may put old files and an old marker
    // back, and both decide what that test finds.
    if (auto recovered = recoverTimbreInstall(entry.id, installFolder); recovered.failed())
    {
        result.result = recovered;
        return result;
    }

    // The folder is shared with the user's own imports: a file of the same
    // name that no timbre commit wrote is the user's, and an install never
    // replaces it (its backup would be deleted once the commit is done).
    const auto owned = filesOwnedByTimbres(installFolder);
    // All names are tested before the first move, so a clash leaves the existing files unchanged.
    // An existing "C3.wav" may be replaced only when some marker in the folder lists "c3.wav" in
    // any letter case.
    for (const auto& s : staged)
        if (tavrel::paths::plainChild(installFolder, s.name).existsAsFile() && owned.count(s.name.toLowerCase()) == 0)
        {
            juce::Logger::writeToLog("TIMBRE-DOWNLOAD: arquivo do usuario preservado "
                                     + tavrel::paths::plainChild(installFolder, s.name).getFullPathName());
            result.result = juce::Result::fail("Ja existe um arquivo seu com o nome " + s.name
                                               + " na pasta do timbre. Renomeie ou mova esse arquivo e tente de novo");
            return result;
        }

    std::vector<TimbreInstallJournalEntry> entries;
    // had_target is read before anything moves, since recovery depends on it to tell an old file
    // from a new one. Fresh identifiers keep the temporary and backup names apart from those of an
    // earlier install.
    for (int i = 0; i < files.size(); ++i)
    {
        TimbreInstallJournalEntry e;
        e.name = staged[(size_t) i].name;
        e.bytes = staged[(size_t) i].bytes;
        e.source = files[i];
        e.target = tavrel::paths::plainChild(installFolder, e.name);
        e.temporary = tavrel::paths::plainChild(installFolder, ".installing-" + entry.id + "-" + freshIdentifier());
        e.backup = tavrel::paths::plainChild(installFolder, ".backup-" + entry.id + "-" + freshIdentifier());
        e.had_target = e.target.existsAsFile();
        entries.push_back(e);
    }
    {
        // The marker is the last entry and has no source. The loops over the first n entries leave
        // it out, while the journal and the rollback treat it like the other files.
        TimbreInstallJournalEntry marker;
        marker.name = timbreMarkerFile(installFolder, entry.id).getFileName();
        marker.target = timbreMarkerFile(installFolder, entry.id);
        marker.temporary =
            tavrel::paths::plainChild(installFolder, ".installing-" + entry.id + "-" + freshIdentifier());
        marker.backup = tavrel::paths::plainChild(installFolder, ".backup-" + entry.id + "-" + freshIdentifier());
        marker.had_target = marker.target.existsAsFile();
        entries.push_back(marker);
    }
    // The journal has to be written before the first file moves, or an interruption would leave
    // backups with nothing to tell which target each belongs to.
    if (auto written = writeTimbreInstallJournal(entry.id, installFolder, entries, "committing"); written.failed())
    {
        result.result = written;
        return result;
    }
    const auto fail = [&](const juce::String& text) {
        return rollbackAfterCommitFailure(entries, installFolder, entry.id, text);
    };

    const int n = (int) files.size();
    for (int k = 0; k < n; ++k)
    {
        auto& e = entries[(size_t) k];
        // Cancelling works only between files, and is not asked for again once the last one has
        // started. A cancel before the third of five files takes the first two out again and
        // restores what they replaced.
        if (shouldCancel && shouldCancel())
            return fail("Cancelado");
        juce::String stepError;
        if (e.temporary.existsAsFile() && !deleteFileRetrying(e.temporary, kTries, kPauseMs))
            stepError = "Nao foi possivel limpar o temporario de destino";
        else if (!moveFileRetrying(e.source, e.temporary, kTries, kPauseMs))
        {
            // The failed move has already tried a copy, so part of a file may lie here and has to
            // go first. Files are copied one at a time, so room for the largest staged file plus
            // the margin is enough for another try.
            if (e.temporary.exists() && !deleteFileRetrying(e.temporary, kTries, kPauseMs))
                stepError = "Nao foi possivel reiniciar o temporario de destino";
            else if (installFolder.getBytesFreeOnVolume() < largest + kTimbreSpaceMargin)
                stepError = "Espaco insuficiente para fallback seguro de copia";
            else if (e.source.copyFileTo(e.temporary))
                deleteFileRetrying(e.source, kTries, kPauseMs);
            else
            {
                deleteFileRetrying(e.temporary, kTries, kPauseMs);
                stepError = "Nao foi possivel preparar o arquivo no destino";
            }
        }
        if (stepError.isNotEmpty())
            return fail("Falha ao preparar " + e.name + ": " + stepError);
        // The new file already lies complete beside the target at this point, so a slow copy out
        // of staging does not keep the old file away from its name.
        if (e.had_target && !moveFileRetrying(e.target, e.backup, kTries, kPauseMs))
            return fail("Falha ao criar rollback de " + e.name);
        if (!moveFileRetrying(e.temporary, e.target, kTries, kPauseMs))
            return fail("Falha ao instalar " + e.name);
        // Set only after the move has succeeded, because a live rollback deletes the target on the
        // strength of this flag.
        e.committed = true;
        if (progress)
            progress(k + 1, n);
    }
    // A second pass after all the moves catches a file that was changed or removed while later
    // ones were moved, before the marker vouches for it. Sizes are compared, not contents.
    for (int k = 0; k < n; ++k)
    {
        const auto& e = entries[(size_t) k];
        if (!e.target.existsAsFile() || e.target.getSize() != e.bytes)
            return fail("Commit final divergente: " + e.name);
    }

    auto& marker = entries.back();
    {
        juce::Array<juce::var> list;
        for (const auto& s : staged)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty("name", s.name);
            o->setProperty("bytes", s.bytes);
            list.add(juce::var(o));
        }
        auto* root = new juce::DynamicObject();
        root->setProperty("schema_version", 2);
        root->setProperty("id", entry.id);
        root->setProperty("name", entry.name);
        root->setProperty("sha256", entry.sha256);
        root->setProperty("download_bytes", entry.download_bytes);
        root->setProperty("audio_file_count", audioCount);
        root->setProperty("installed_at_ms", juce::Time::currentTimeMillis());
        root->setProperty("files", list);
        const auto text = oneLineJson(juce::var(root));
        // The stream closes at the end of this block, before the marker's size is read and the
        // file is moved.
        juce::FileOutputStream out(marker.temporary, 16384);
        if (!out.openedOk())
            return fail("Falha ao abrir recibo temporario: " + out.getStatus().getErrorMessage());
        if (out.truncate().failed() || !out.write(text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return fail("Falha ao gravar recibo temporario");
        out.flush();
        if (out.getStatus().failed())
            return fail("Falha ao confirmar recibo temporario: " + out.getStatus().getErrorMessage());
    }
    marker.bytes = marker.temporary.getSize();
    if (marker.had_target && !moveFileRetrying(marker.target, marker.backup, kTries, kPauseMs))
        return fail("Falha ao preservar recibo anterior");
    if (!moveFileRetrying(marker.temporary, marker.target, kTries, kPauseMs))
        return fail("Falha ao registrar o timbre instalado");
    marker.committed = true;
    // Once this write succeeds a restart keeps the new files. The backups may be deleted only
    // afterwards, because until then a rollback needs them.
    if (auto written = writeTimbreInstallJournal(entry.id, installFolder, entries, "committed"); written.failed())
        return fail(written.getErrorMessage());

    // A failure from here on is reported although the files are in place. The journal stays in
    // phase "committed", so the next recovery only removes leftovers, and until then isInstalled
    // answers false.
    for (const auto& e : entries)
        if (e.backup.existsAsFile() && !deleteFileRetrying(e.backup, kTries, kPauseMs))
        {
            result.result = juce::Result::fail("Instalado, mas o backup nao pode ser limpo: " + e.backup.getFileName());
            return result;
        }
    if (auto cleaned = cleanupTimbreTemporaries(installFolder, entry.id, "installing"); cleaned.failed())
    {
        result.result = cleaned;
        return result;
    }
    if (!deleteFileRetrying(timbreJournalFile(installFolder, entry.id), kTries, kPauseMs))
    {
        result.result = juce::Result::fail("Instalado, mas o journal nao pode ser removido");
        return result;
    }
    result.files = staged;
    result.audio_file_count = audioCount;
    return result;
}

// A marker of schema 2 or later decides alone: each listed file must be present with its exact
// size, and the audio files must match a declared file_count. Without a marker, or with an older
// one, the audio files in the folder are counted instead.
bool TimbreCatalogEntry::isInstalled(const juce::File& folder) const
{
    if (!folder.isDirectory() || timbreJournalFile(folder, id).existsAsFile())
        return false;
    const auto markerFile = timbreMarkerFile(folder, id);
    if (markerFile.existsAsFile())
    {
        const auto marker = readJsonFile(markerFile);
        if (marker.getDynamicObject() == nullptr || marker.isArray())
            return false;
        if ((double) marker.getProperty("schema_version", 0) >= 2.0)
        {
            const auto* list = marker.getProperty("files", {}).getArray();
            if (list == nullptr || marker.getProperty("id", {}).toString() != id || list->isEmpty())
                return false;
            std::set<juce::String> seen;
            int audio = 0;
            for (const auto& f : *list)
            {
                if (f.getDynamicObject() == nullptr || f.isArray())
                    return false;
                const auto name = f.getProperty("name", {}).toString();
                const auto bytesVar = f.getProperty("bytes", {});
                // A missing size becomes -1 and fails the test below; read as 0 it would match an
                // empty file.
                const auto bytes = bytesVar.isVoid() ? (juce::int64) -1 : (juce::int64) bytesVar;
                if (name.isEmpty() || hasSeparator(name) || seen.count(name.toLowerCase()) > 0 || bytes < 0)
                    return false;
                seen.insert(name.toLowerCase());
                const auto file = tavrel::paths::plainChild(folder, name);
                if (!file.existsAsFile() || file.getSize() != bytes)
                    return false;
                if (commitIsAudioName(name))
                    ++audio;
            }
            return file_count > 0 ? audio == file_count : audio > 0;
        }
    }
    const int count = installedFiles(folder, !install_relative.equalsIgnoreCase("Imported"));
    // The folder may hold other audio files too, hence at least and not exactly. With no declared
    // count, 7 files are too few and 8 are enough.
    return file_count > 0 ? count >= file_count : count >= 8;
}
} // namespace TavrelDAWTimbreCatalog
