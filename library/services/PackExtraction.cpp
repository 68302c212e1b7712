/*
 * Unpacks downloaded ZIP parts into a staging folder and checks that folder as a whole.
 * extractPart has validatePartEntries look at every entry before the first is written, then checks
 * disk space, expands the entries, records the part in the resume journal and only then deletes
 * the ZIP. The recorded totals flow back into validatePartEntries for the next part, so the limits
 * hold for the pack and not just for one archive. validateStaging does not use the journal; it
 * measures what is on disk.
 */
#include "library/services/PackExtraction.h"
#include "platform/OutsidePath.h"

#include "library/services/LibraryDetection.h"
#include "library/services/SafeZipExtract.h"
#include "library/services/detail/FolderWalk.h"
#include "platform/LogLine.h"

namespace TavrelDAWServices
{
namespace packextract_detail
{
// extractPart recognises a cancelled validation by comparing with this text, so both places must
// keep using the same constant.
const char* const kCancelled = "Instalacao cancelada. O ZIP validado e o staging foram preservados para retomar.";

bool cancelled(const PackInstallContext& c)
{
    return c.shouldExit && c.shouldExit();
}

// The entry expansion's failures that the archive's own bytes cause; the
// others come from the disk, the folder or a cancel.
bool isContentFailure(const juce::String& message)
{
    // Matched as whole texts against the messages of extractZipEntry: if one is reworded there,
    // this list has to follow, or that failure is no longer blamed on the archive.
    static const juce::StringArray content { "Entrada ZIP mudou depois da validacao",
                                             "Pack tentou extrair fora do staging",
                                             "Pack contem caminho de arquivo duplicado",
                                             "ZIP expandiu alem do tamanho declarado ou terminou com erro" };
    return content.contains(message);
}

} // namespace packextract_detail

// stats is zeroed first and filled only after all entries pass, so a failure leaves zeros.
juce::Result validatePartEntries(const PackInstallContext& context, const juce::File& partFile,
                                 const juce::File& staging, const LibraryResumeJournal& journal, ZipEntryStats& stats)
{
    stats = {};
    SafeZipArchive zip(partFile);
    const auto count = zip.getNumEntries();
    juce::int64 doneEntries = 0, doneBytes = 0;
    bool doneValid = true;
    // Only parts already extracted contribute. The part being checked must not be marked so yet,
    // or its own entries would count twice.
    for (const auto& p : journal.parts)
    {
        if (!p.extracted)
            continue;
        doneEntries += p.entry_count;
        // Subtracting from the maximum tests for overflow without causing it. A bad total only
        // sets the flag here; the entry loop then refuses the part.
        if (p.expanded_bytes < 0 || doneBytes > std::numeric_limits<juce::int64>::max() - p.expanded_bytes)
            doneValid = false;
        else
            doneBytes += p.expanded_bytes;
    }
    if (count < 1 || count > kMaxPackEntries || count + doneEntries > kMaxPackEntries)
        return juce::Result::fail("Pack possui uma quantidade de arquivos nao permitida");

    juce::int64 bytes = 0;
    int files = 0;
    for (juce::int64 k = 0; k < count; ++k)
    {
        if (packextract_detail::cancelled(context))
            return juce::Result::fail(packextract_detail::kCancelled);
        SafeZipArchive::Entry entry;
        if (!isAllowedZipEntry(zip, k, entry))
            return juce::Result::fail("Pack contem uma entrada ZIP nao permitida");
        // Backslashes become slashes and trailing slashes go, so a folder entry carrying the
        // marker's name is refused like a file. Only the top level is meant: the same name inside
        // a subfolder does not match.
        auto bare = entry.name.trim().replaceCharacter('\\', '/');
        while (bare.endsWithChar('/'))
            bare = bare.dropLastCharacters(1);
        if (bare == kLibraryMarkerName)
            return juce::Result::fail("Pack contem uma entrada ZIP nao permitida");
        if (!liesInsideFolder(zipEntryTarget(staging, entry.name), staging))
            return juce::Result::fail("Pack tentou gravar fora do staging");
        if (entry.name.trim().replaceCharacter('\\', '/').endsWithChar('/'))
        {
            if (entry.size != 0)
                return juce::Result::fail("Diretorio ZIP declarou conteudo inesperado");
        }
        else
            ++files;
        bytes += entry.size; // each at most 1 GiB, at most 250000 of them: no overflow
        // The limit is tested at each entry, on top of the earlier parts. With installed_bytes
        // 1000 and 700 already extracted, entries of 200 and 150 fail at the second, since 1050
        // exceeds 1000.
        if (!doneValid || bytes > std::numeric_limits<juce::int64>::max() - doneBytes
            || bytes + doneBytes > context.pack.installed_bytes)
            return juce::Result::fail("Pack expandido excede o tamanho declarado");
    }
    // Folder entries do not count, so each part has to bring at least one file.
    if (files == 0)
        return juce::Result::fail("Pack nao contem nenhum arquivo instalavel");
    stats.entryCount = (int) count;
    stats.fileCount = files;
    stats.expandedBytes = bytes;
    return juce::Result::ok();
}

// partIndex counts from zero and must be a valid index into journal.parts, since it is used
// unchecked. refused separates a fault of the archive itself from a cancel, a full disk or a
// journal failure, where the ZIP remains usable for another attempt.
juce::Result extractPart(const PackInstallContext& context, const juce::File& libraries, const juce::File& partFile,
                         const juce::File& staging, LibraryResumeJournal& journal, int partIndex, bool* refused)
{
    if (refused != nullptr)
        *refused = false;
    ZipEntryStats stats;
    const auto valid = validatePartEntries(context, partFile, staging, journal, stats);
    if (valid.failed())
    {
        if (refused != nullptr)
            *refused = valid.getErrorMessage() != packextract_detail::kCancelled;
        return valid;
    }

    // Room is asked for beyond the contents: 4096 bytes per entry plus 256 MiB. A part of 1000
    // entries expanding to 500000000 bytes needs 772531456 bytes free.
    constexpr juce::int64 kSlack = 268435456;
    const juce::int64 reserve = (juce::int64) stats.entryCount * 4096;
    if (reserve > std::numeric_limits<juce::int64>::max() - stats.expandedBytes
        || reserve + stats.expandedBytes > std::numeric_limits<juce::int64>::max() - kSlack)
        return juce::Result::fail("Tamanho expandido excede o limite suportado");
    const auto free = libraries.getBytesFreeOnVolume();
    // A volume reporting zero or less counts as full.
    if (free <= 0 || free < reserve + stats.expandedBytes + kSlack)
        return juce::Result::fail("Espaco insuficiente para extrair esta parte com seguranca");

    const auto n = juce::String(partIndex + 1);
    {
        // The enclosing block ends the archive object's life before the ZIP is deleted further
        // down.
        SafeZipArchive zip(partFile);
        const auto count = zip.getNumEntries();
        for (juce::int64 k = 0; k < count; ++k)
        {
            // A stop here leaves the files already written in staging, but the journal still has
            // the part as not extracted, so the next call starts again at entry 0.
            if (packextract_detail::cancelled(context))
                return juce::Result::fail(packextract_detail::kCancelled);
            const auto r = extractZipEntry(zip, k, staging, context.shouldExit);
            if (r.failed())
            {
                if (refused != nullptr)
                    *refused = packextract_detail::isContentFailure(r.getErrorMessage());
                return juce::Result::fail("Falha ao extrair a parte " + n + ": " + r.getErrorMessage());
            }
            // Reports every 32nd entry and the last, mapped to 0.58 up to 0.98: with 100 entries,
            // k = 32 gives 0.712 and k = 99 gives 0.98.
            if (context.reportPart && (k % 32 == 0 || k == count - 1))
                context.reportPart(0.58 + 0.40 * (double) (k + 1) / (double) count,
                                   "Instalando arquivo " + juce::String(k + 1) + " de " + juce::String(count)
                                       + " da parte " + n + "...");
        }
    }

    // The journal is written before the ZIP is deleted. A stop between the two leaves a ZIP that
    // is no longer needed; the reverse order could lose the ZIP with no record of its extraction.
    auto& record = journal.parts[(size_t) partIndex];
    record.extracted = true;
    record.entry_count = stats.entryCount;
    record.file_count = stats.fileCount;
    record.expanded_bytes = stats.expandedBytes;
    if (!journal.isValid() || !writeResumeJournal(libraries, journal))
    {
        // Undoes the record in memory too, or a retry with this journal would add the part's
        // totals to themselves in validatePartEntries.
        record.extracted = false;
        record.entry_count = record.file_count = 0;
        record.expanded_bytes = 0;
        return juce::Result::fail("A parte foi extraida, mas nao foi possivel confirmar o journal. O ZIP foi "
                                  "preservado para uma retomada segura.");
    }

    // Eleven tries with ten pauses of 150 ms, about 1.5 seconds. A ZIP that stays is only logged,
    // because the extraction is already recorded.
    for (int attempt = 0; !partFile.deleteFile(); ++attempt)
    {
        if (attempt >= 10)
        {
            tavrel::logging::logLine("[biblioteca] o ZIP da parte " + n
                                     + " nao pode ser removido agora; sera limpo na proxima preparacao");
            break;
        }
        juce::Thread::sleep(150);
    }
    return juce::Result::ok();
}

// The marker is optional at this point, but if present it must name the pack's version; it is left
// out of stats. After a failure stats holds the partial counts up to the item that stopped the
// walk.
juce::Result validateStaging(const juce::File& staging, const LibraryPack& pack,
                             const std::function<bool()>& shouldExit, StagingStats& stats)
{
    stats = {};
    if (!staging.isDirectory() || staging.isSymbolicLink())
        return juce::Result::fail("Staging da biblioteca esta ausente");
    const auto marker = tavrel::paths::plainChild(staging, kLibraryMarkerName);
    juce::String failure;
    detail::WalkOptions options;
    // Higher than the entry limit because folders and the marker are walked as items too, while
    // the callback limits the files alone.
    options.maxItems = 2 * kMaxPackEntries + 1;
    options.maxDepth = kMaxZipEntryPathLength; // a path of 4096 characters has at most 2048 levels
    // Returning true continues the walk, and a failure text ends it. Links are tested before
    // folders, so a linked folder is refused rather than accepted as a folder.
    const auto end = detail::walkFolder(staging, options, [&](const detail::WalkItem& item) {
        if (shouldExit && shouldExit())
            failure = "Validacao do staging cancelada";
        else if (!liesInsideFolder(item.file, staging) || item.isLink)
            failure = "Staging contem caminho ou link nao permitido";
        else if (item.isFolder)
            return true;
        else if (item.file == marker)
        {
            if (readInstalledLibraryVersion(staging, pack.id) != pack.version)
                failure = "Staging contem marker final invalido";
        }
        else if (item.size > kMaxZipEntryBytes || stats.fileCount > kMaxPackEntries - 1
                 || stats.byteTotal + item.size > pack.installed_bytes)
            failure = "Staging excede os limites declarados";
        else
        {
            // Reached only when the file fits, so exactly kMaxPackEntries files and exactly
            // installed_bytes bytes are still accepted.
            ++stats.fileCount;
            stats.byteTotal += item.size;
        }
        return failure.isEmpty();
    });
    // The callback's own reason goes first; reaching maxItems sets no text and is reported from
    // the walk's result below.
    if (failure.isNotEmpty())
        return juce::Result::fail(failure);
    if (end == detail::WalkEnd::Capped)
        return juce::Result::fail("Staging excede os limites declarados");
    return juce::Result::ok();
}
} // namespace TavrelDAWServices
