/*
 * Unpacks one timbre's ZIP into a flat staging folder in two passes. The first pass walks the
 * entry list, drops folders and file types outside the accepted set, and refuses the archive at
 * the first entry that breaks a path, name or size rule. The second expands the entries that were
 * kept. No entry is written into staging until the whole list has passed and the volume has room
 * for the declared total. The copy goes through an adapter that presents a libzip entry as a JUCE
 * stream, while the installer supplies the cancel flag and takes the progress.
 */
#include "library/services/PackDownload.h"
#include "library/services/TimbreInstaller.h"
#include "platform/OutsidePath.h"
#include "platform/OutsideText.h"

#include <zip.h>

#include <cstring>
#include <limits>
#include <memory>
#include <set>

// The archive is read through libzip, which knows ZIP64 and checks each
// entry's CRC while it expands; this file only decides what may be written.
namespace TavrelDAWTimbreCatalog
{
namespace timbrezip_detail
{
constexpr zip_int64_t kMaxEntries = 250000;
constexpr juce::int64 kMaxFileBytes = 1073741824;   // 1 GiB per file
constexpr juce::int64 kMaxTotalBytes = 85899345920; // 80 GiB in all

// zip_discard closes the archive without trying to write anything back, which fits a ZIP opened
// read-only.
struct ArchiveCloser
{
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The match is exact and includes the dot, so the caller passes the result of lowercaseExtension.
// A file without an extension gives an empty string and is not accepted.
bool isAcceptedExtension(const juce::String& ext)
{
    for (const char* e : { ".flac", ".wav", ".aif", ".aiff", ".json", ".sfz", ".xml", ".txt" })
        if (ext == e)
            return true;
    return false;
}

bool isAudioExtension(const juce::String& ext)
{
    return ext == ".flac" || ext == ".wav" || ext == ".aif" || ext == ".aiff";
}

// An expanding entry read as a stream, so the copy uses the same loop and
// texts as a download.
class ZipEntryStream : public juce::InputStream
{
public:
    // The stream borrows the handle; the EntryCloser in extractTimbreZip closes it and must
    // outlive the stream.
    ZipEntryStream(zip_file_t* f, juce::int64 size) : file(f), total(size) {}
    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return ended; }
    int read(void* dest, int maxBytes) override
    {
        // A negative maxBytes would become a huge unsigned count, so it is raised to 0 before the
        // cast.
        const auto got = zip_fread(file, dest, (zip_uint64_t) juce::jmax(0, maxBytes));
        if (got <= 0)
        {
            ended = true;
            return 0; // a CRC or data error ends the stream early
        }
        position += got;
        return (int) got;
    }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64) override { return false; }

private:
    zip_file_t* file;
    juce::int64 total, position = 0;
    bool ended = false;
};

// What the first pass hands to the second: the entry's index in the archive, its name without
// folders, and the declared size that the expanded file must match.
struct Selected
{
    zip_uint64_t index;
    juce::String name;
    juce::int64 size;
};
} // namespace timbrezip_detail
using namespace timbrezip_detail;

bool isSafeTimbreZipEntryPath(const juce::String& p)
{
    // Backslashes count as separators, so "a\..\b" is judged like "a/../b".
    const auto path = p.replaceCharacter('\\', '/');
    // The colon rule also keeps out drive prefixes such as "C:".
    if (path.isEmpty() || path.length() > 640 || path.startsWithChar('/') || path.containsAnyOf(":\r\n"))
        return false;
    juce::StringArray pieces;
    pieces.addTokens(path, "/", {});
    // Whole segments are compared: "kit/../x.wav" is refused, while "kit..2/x.wav" passes.
    for (const auto& piece : pieces)
        if (piece == "." || piece == "..")
            return false;
    return true;
}

juce::String lowercaseExtension(const juce::String& p)
{
    const auto path = p.replaceCharacter('\\', '/');
    const int dot = path.lastIndexOfChar('.');
    const int slash = path.lastIndexOfChar('/');
    // A dot before the last slash belongs to a folder: "Kit.v2/readme" gives an empty string,
    // while "Kit.v2/Kick.WAV" gives ".wav".
    if (dot < 0 || dot < slash)
        return {};
    return path.substring(dot).toLowerCase();
}

// Expects to own staging: whatever is there is deleted first. A failure in the second pass leaves
// partial files behind, and the next call clears them. Lack of space, cancellation and write
// errors return without touching refused, since the same archive may succeed later.
juce::Result extractTimbreZip(Installer& installer, const juce::File& zipFile, const juce::File& staging, bool* refused)
{
    if (staging.exists())
    {
        // Up to eleven tries with 80 ms between them, about 0.8 s of waiting, for files that
        // another process holds open for a moment.
        for (int attempt = 0; attempt <= 10 && staging.exists(); ++attempt)
        {
            if (attempt > 0)
                juce::Thread::sleep(80);
            staging.deleteRecursively();
        }
        if (staging.exists())
            return juce::Result::fail("Nao foi possivel limpar a extracao anterior");
    }
    if (!staging.createDirectory())
        return juce::Result::fail("Nao foi possivel preparar a extracao");
    // The archive's own list broke a rule: the same bytes would break it again.
    const auto refuse = [refused](const char* why) {
        if (refused != nullptr)
            *refused = true;
        return juce::Result::fail(why);
    };

    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(zipFile.getFullPathName().toRawUTF8(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    const zip_int64_t count = archive != nullptr ? zip_get_num_entries(archive.get(), 0) : 0;
    if (count < 1 || count > kMaxEntries)
        return refuse("ZIP vazio ou invalido");

    std::vector<Selected> selected;
    std::set<juce::String> seen;
    juce::int64 total = 0;
    int audio = 0;
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t st;
        zip_stat_init(&st);
        // The size must be present because the limits, the free-space check and the final
        // comparison all rest on it.
        if (zip_stat_index(archive.get(), (zip_uint64_t) i, ZIP_FL_ENC_GUESS, &st) != 0 || st.name == nullptr
            || (st.valid & ZIP_STAT_SIZE) == 0)
            return refuse("Entrada ZIP invalida");
        const auto name = tavrel::text::fromOutsideBytes(st.name, std::strlen(st.name), 4096);
        if (!name)
            return refuse("ZIP contem um caminho inseguro");
        const auto path = name->replaceCharacter('\\', '/');
        // This comes before folders and other file types are skipped, so one bad path refuses the
        // archive even if that entry would not have been extracted.
        if (!isSafeTimbreZipEntryPath(path))
            return refuse("ZIP contem um caminho inseguro");
        if (path.endsWithChar('/'))
            continue;
        const auto ext = lowercaseExtension(path);
        if (!isAcceptedExtension(ext))
            continue;
        // Folders are flattened, so names must be unique across the whole archive, ignoring case:
        // "A/Kick.wav" and "B/kick.WAV" both become "kick.wav" and the second is refused.
        const auto bare = path.fromLastOccurrenceOf("/", false, false);
        const auto lower = bare.toLowerCase();
        if (bare.isEmpty() || bare.length() > 240 || seen.count(lower) > 0)
            return refuse("ZIP contem nomes duplicados ou invalidos");
        // A size too large for a signed 64-bit value becomes -1, which the next test refuses.
        const auto size =
            st.size > (zip_uint64_t) std::numeric_limits<juce::int64>::max() ? (juce::int64) -1 : (juce::int64) st.size;
        // The subtraction tests for overflow before total + size is computed.
        if (size < 0 || size > kMaxFileBytes || total > std::numeric_limits<juce::int64>::max() - size
            || total + size > kMaxTotalBytes)
            return refuse("ZIP excede os limites de extracao");
        total += size;
        selected.push_back({ (zip_uint64_t) i, bare, size });
        seen.insert(lower);
        if (isAudioExtension(ext))
            ++audio;
    }
    if (selected.empty() || audio == 0)
        return refuse("Nenhum sample no pacote do timbre");
    const auto space = checkTimbreFreeSpace(staging.getParentDirectory(), total + kTimbreSpaceMargin,
                                            "extrair e instalar este timbre");
    if (space.failed())
        return space;

    // Bytes of the finished entries. With 200 bytes in all, 50 before and 50 done in the current
    // entry, the share is 0.5 and the reported progress is 0.86.
    juce::int64 before = 0;
    for (const auto& s : selected)
    {
        if (installer.threadShouldExit())
            return juce::Result::fail("Cancelado");
        // The entry's bare name, a plain child: "~" is no home folder here.
        const auto target = tavrel::paths::plainChild(staging, s.name);
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), s.index, 0));
        juce::FileOutputStream out(target, 16384);
        if (entry == nullptr || !out.openedOk())
            return juce::Result::fail("Falha ao abrir " + s.name + " na extracao");
        // FileOutputStream appends to an existing file, so truncating makes the output start
        // empty.
        if (out.truncate().failed())
            return juce::Result::fail("Falha ao preparar " + s.name);
        juce::Result copied = juce::Result::ok();
        // An empty entry skips the copy but still goes through the end-of-data read below.
        if (s.size > 0)
        {
            ZipEntryStream in(entry.get(), s.size);
            juce::int64 written = 0;
            copied = TavrelDAWServices::downloadByteRange(
                in, out, 0, s.size, [&installer] { return installer.threadShouldExit(); },
                [&](juce::int64 done) {
                    const auto share = total > 0 ? (double) (before + done) / (double) total : 1.0;
                    installer.reportProgress(0.80f + 0.12f * (float) share, "Extraindo...");
                },
                written);
        }
        if (copied.wasOk())
        {
            // libzip checks the CRC when the entry's data ends: one more read
            // must find that end, not more data and not a CRC failure.
            char extra = 0;
            const auto tail = zip_fread(entry.get(), &extra, 1);
            if (tail > 0)
                copied = juce::Result::fail("O servidor enviou mais dados que o solicitado");
            else if (tail < 0)
                copied = juce::Result::fail("CRC divergente");
        }
        // Buffered bytes must reach the file before its status and size are checked; otherwise a
        // late write error or a short file could be missed or misread.
        out.flush();
        if (copied.failed() || out.getStatus().failed() || target.getSize() != s.size)
            return juce::Result::fail(
                "Falha ao extrair " + s.name + ": "
                + (copied.failed() ? copied.getErrorMessage() : juce::String("tamanho divergente")));
        before += s.size;
    }
    installer.reportProgress(0.92f, "Extracao concluida");
    return juce::Result::ok();
}
} // namespace TavrelDAWTimbreCatalog
