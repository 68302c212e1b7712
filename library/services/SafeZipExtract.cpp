/*
 * Turns ZIP entries into files below a chosen folder. SafeZipArchive wraps one read-only libzip
 * handle. getEntry reads an entry's record, isAllowedZipEntry judges it, and extractZipEntry
 * repeats that judgement before it resolves the target and copies the data through an EntryStream.
 * The name check and the target path go through the same normalisation, so the path that was
 * judged is the path that is written. Reads go through the archive's handle, so an EntryStream
 * must not outlive its archive.
 */
#include "library/services/SafeZipExtract.h"
#include "platform/ZipEntryName.h"

#include "platform/OutsidePath.h"
#include "platform/OutsideText.h"

#include <zip.h>

#include <sys/stat.h>

#include <cstring>

namespace TavrelDAWServices
{
namespace safezip_detail
{
juce::String normalisedEntryName(const juce::String& name)
{
    return name.trim().replaceCharacter('\\', '/');
}

// Every folder from `from` up to (not including) root lies inside root and is
// not a symbolic link.
bool hasNoLinkUpTo(const juce::File& from, const juce::File& root)
{
    // Climbs by parent folder. With root /p and from /p/a/b it tests b, then a, and stops at /p.
    // Root itself is never tested for being a link, and from equal to root passes at once.
    for (auto f = from; f != root; f = f.getParentDirectory())
    {
        if (!liesInsideFolder(f, root) || f.isSymbolicLink())
            return false;
        if (f.getParentDirectory() == f)
            return false;
    }
    return true;
}
} // namespace safezip_detail

bool isSafeZipEntryPath(const juce::String& entryName)
{
    return tavrel::zip::isAcceptableEntryName(safezip_detail::normalisedEntryName(entryName));
}

bool isTemporaryLibraryFolderName(const juce::File& file)
{
    const auto name = file.getFileName();
    return name.startsWithChar('.') || name.startsWithIgnoreCase("installing-") || name.startsWithIgnoreCase("backup-");
}

bool liesInsideFolder(const juce::File& child, const juce::File& folder)
{
    // Compares path text and does not resolve links, so a linked folder below folder still counts
    // as inside. That is why extraction also calls hasNoLinkUpTo. A folder does not lie inside
    // itself.
    return child.isAChildOf(folder);
}

SafeZipArchive::SafeZipArchive(const juce::File& file)
{
    int error = 0;
    // On failure libzip returns null and the error code is dropped; callers learn of it through
    // isOpen().
    archive = zip_open(file.getFullPathName().toRawUTF8(), ZIP_RDONLY, &error);
}

SafeZipArchive::~SafeZipArchive()
{
    if (archive != nullptr)
        zip_discard(archive);
}

juce::int64 SafeZipArchive::getNumEntries() const
{
    if (archive == nullptr)
        return 0;
    return juce::jmax((juce::int64) 0, (juce::int64) zip_get_num_entries(archive, 0));
}

bool SafeZipArchive::getEntry(juce::int64 index, Entry& out) const
{
    // Clears what an earlier call left, since callers may reuse the object. A later failure can
    // leave it partly filled, so its fields count only after true.
    out = {};
    if (archive == nullptr || index < 0 || index >= getNumEntries())
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, (zip_uint64_t) index, ZIP_FL_ENC_GUESS, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0
        || (st.valid & ZIP_STAT_SIZE) == 0 || st.name == nullptr)
        return false;
    // A larger unsigned size would turn negative in the cast below and slip under the upper limit.
    if (st.size > (zip_uint64_t) std::numeric_limits<juce::int64>::max())
        return false;
    // libzip gives UTF-8: names without the UTF-8 flag converted from CP437,
    // flagged ones as stored, which the door still has to check.
    const auto name = tavrel::text::fromOutsideBytes(st.name, std::strlen(st.name), 4 * kMaxZipEntryPathLength);
    if (!name)
        return false;
    out.name = *name;
    if (const char* raw = zip_get_name(archive, (zip_uint64_t) index, ZIP_FL_ENC_RAW))
        for (auto p = reinterpret_cast<const unsigned char*>(raw); *p != 0; ++p)
            out.rawNameHasControl = out.rawNameHasControl || *p < 32 || *p == 127;
    out.size = (juce::int64) st.size;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, (zip_uint64_t) index, 0, &opsys, &attributes) != 0)
        return false;
    // Unix archivers keep the file mode in the upper 16 bits: 0xA1FF0000 shifted gives 0xA1FF,
    // octal 120777, a symbolic link. Other systems give these bits no such meaning, hence the test
    // of opsys first.
    out.isSymlink = opsys == ZIP_OPSYS_UNIX && S_ISLNK((attributes >> 16) & 0xffff);
    return true;
}

SafeZipArchive::EntryStream::EntryStream(SafeZipArchive& owner, juce::int64 index)
{
    if (owner.archive != nullptr && index >= 0)
        file = zip_fopen_index(owner.archive, (zip_uint64_t) index, 0);
}

SafeZipArchive::EntryStream::~EntryStream()
{
    if (file != nullptr)
        zip_fclose(static_cast<zip_file_t*>(file));
}

juce::int64 SafeZipArchive::EntryStream::read(void* buffer, juce::int64 bytes)
{
    // A request for no bytes is answered as an error, so that 0 keeps its single meaning of end of
    // data.
    if (file == nullptr || bytes <= 0)
        return -1;
    return (juce::int64) zip_fread(static_cast<zip_file_t*>(file), buffer, (zip_uint64_t) bytes);
}

bool isAllowedZipEntry(const SafeZipArchive& archive, juce::int64 index, SafeZipArchive::Entry& entry)
{
    return archive.getEntry(index, entry) && !entry.isSymlink && !entry.rawNameHasControl && entry.size >= 0
           && entry.size <= kMaxZipEntryBytes && isSafeZipEntryPath(entry.name);
}

juce::File zipEntryTarget(const juce::File& folder, const juce::String& entryName)
{
    auto path = safezip_detail::normalisedEntryName(entryName);
    // A folder entry such as "Kits\Drums\" becomes "Kits/Drums"; the trailing slash would
    // otherwise leave an empty last segment.
    while (path.endsWithChar('/'))
        path = path.dropLastCharacters(1);
    return tavrel::paths::plainChild(folder, path);
}

juce::Result extractZipEntry(SafeZipArchive& archive, juce::int64 index, const juce::File& folder,
                             const std::function<bool()>& shouldExit)
{
    using juce::Result;
    SafeZipArchive::Entry entry;
    if (!isAllowedZipEntry(archive, index, entry))
        return Result::fail("Entrada ZIP mudou depois da validacao");
    const auto target = zipEntryTarget(folder, entry.name);
    if (!liesInsideFolder(target, folder))
        return Result::fail("Pack tentou extrair fora do staging");

    // A trailing slash is what marks a folder entry. Repeated folder entries succeed because an
    // existing directory is accepted, unlike repeated files below.
    if (safezip_detail::normalisedEntryName(entry.name).endsWithChar('/'))
    {
        if (target.existsAsFile() || !target.createDirectory().wasOk())
            return Result::fail("Nao foi possivel criar um diretorio seguro do pack");
        // Tested after creation, because creating a directory passes through links already present
        // in the path.
        if (!safezip_detail::hasNoLinkUpTo(target, folder))
            return Result::fail("Pack encontrou um link no caminho de extracao");
        return Result::ok();
    }

    // exists() follows links, so a link whose destination is gone is caught only by the second
    // test.
    if (target.exists() || target.isSymbolicLink())
        return Result::fail("Pack contem caminho de arquivo duplicado");
    const auto parent = target.getParentDirectory();
    if (!parent.createDirectory().wasOk() || !parent.isDirectory())
        return Result::fail("Nao foi possivel criar a pasta de extracao");
    if (parent != folder && !safezip_detail::hasNoLinkUpTo(parent, folder))
        return Result::fail("Pack encontrou um link no caminho de extracao");

    // The temporary file shares the target's folder, so the final move is a rename within one
    // directory.
    const auto temp = tavrel::paths::plainChild(parent, ".extracting-" + juce::Uuid().toString().toLowerCase());
    if (temp.exists() || temp.isSymbolicLink() || !liesInsideFolder(temp, folder))
        return Result::fail("Arquivo temporario de extracao inseguro");

    auto failure = [&temp](const char* message) {
        temp.deleteFile();
        return Result::fail(message);
    };

    {
        // This inner scope closes both streams before the size is read and the file is moved.
        SafeZipArchive::EntryStream in(archive, index);
        if (!in.isOpen())
            return Result::fail("Nao foi possivel abrir a entrada ZIP");
        juce::FileOutputStream out(temp, 32768);
        if (!out.openedOk())
            return failure("Nao foi possivel abrir a entrada ZIP");

        constexpr juce::int64 blockBytes = 65536;
        juce::HeapBlock<char> block((size_t) blockBytes);
        // The declared size drives the loop: 150000 bytes are asked for as 65536, 65536 and 18928.
        // An empty file skips it but still goes through the end check below.
        for (juce::int64 done = 0; done < entry.size;)
        {
            if (shouldExit && shouldExit())
                return failure("Instalacao cancelada durante a extracao");
            const auto want = juce::jmin(blockBytes, entry.size - done);
            const auto got = in.read(block.get(), want);
            if (got <= 0 || got > want || !out.write(block.get(), (size_t) got))
                return failure("ZIP terminou cedo ou falhou ao gravar");
            done += got;
        }
        char extra = 0;
        // Asks for one byte past the declared size. 1 means the entry holds more than it declared
        // and -1 is an error; only 0 proves a proper end, where the CRC has been compared.
        if (in.read(&extra, 1) != 0)
            return failure("ZIP expandiu alem do tamanho declarado ou terminou com erro");
        // Writes are buffered, so a full disk may show only now; the status has to be read after
        // the flush.
        out.flush();
        if (out.getStatus().failed())
            return failure("Falha ao confirmar a escrita do pack");
    }

    // The target is tested again because moveFileTo replaces an existing file. The move stands
    // last, so it runs only once the other tests have passed.
    if (temp.getSize() != entry.size || target.exists() || target.isSymbolicLink() || !temp.moveFileTo(target))
        return failure("Arquivo extraido nao corresponde ao ZIP validado");
    return Result::ok();
}
} // namespace TavrelDAWServices
