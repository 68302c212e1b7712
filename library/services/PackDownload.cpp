/*
 * Accepts or refuses a pack's download data, copies byte ranges into part files and computes the
 * digest of a finished part. The address, size and digest checks come together in
 * hasValidDownload, while downloadParts turns both pack shapes into one list without checking
 * anything. A copy ends with a plain failure that explainCopyFailure can replace with the stream's
 * own reason. The functions share no state: each works from its arguments, and results such as
 * written and digest go back through references.
 */
#include "library/services/PackDownload.h"
#include "platform/OutsideBytesFile.h"
#include "platform/OutsidePath.h"

#include "library/services/ServiceEndpoints.h"
#include "library/services/UpdatePolicy.h"
#include "platform/HttpsStream.h"
#include "platform/Sha256.h"

namespace TavrelDAWServices
{
namespace
{
// Both letter cases pass, while verifyPartHash returns lower case, so a comparison of the two has
// to ignore case.
bool isAnyCaseHexSha256(const juce::String& text)
{
    return text.length() == 64 && text.containsOnly("0123456789abcdefABCDEF");
}

bool isPartDownloadable(const LibraryPackPart& part)
{
    return isAllowedLibraryFileUrl(part) && part.download_bytes >= 1 && part.download_bytes <= kMaxPartBytes
           && isAnyCaseHexSha256(part.sha256);
}

// The files the application's own catalogue serves under its packs folder:
// the thirty segments of the main library and one continuous pad per natural key.
bool isKnownAppPackFile(const juce::String& name)
{
    const juce::String segment = "tavrel-live-v1-segment-";
    // The 6 is two digits plus ".zip": "07.zip" passes, "7.zip" fails on length, and "00.zip" and
    // "31.zip" fail on range.
    if (name.startsWith(segment) && name.endsWith(".zip") && name.length() == segment.length() + 6)
    {
        const auto number = name.substring(segment.length(), segment.length() + 2);
        return number.containsOnly("0123456789") && number.getIntValue() >= 1 && number.getIntValue() <= 30;
    }
    const juce::String pad = "pad-continuo-v1-";
    // The length test comes first, so the index in the last test always lands on the one character
    // between prefix and ".zip".
    return name.length() == pad.length() + 5 && name.startsWith(pad) && name.endsWith(".zip")
           && juce::String("cdefgab").containsChar(name[pad.length()]);
}
} // namespace

// The id becomes part of file names such as those of partDownloadFile; refusing dots and
// separators keeps it from adding a path level.
bool isSafeLibraryId(const juce::String& text)
{
    if (text.isEmpty() || text.length() > 64)
        return false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (!(juce::CharacterFunctions::isLetterOrDigit(c) || c == '-' || c == '_'))
            return false;
    }
    return true;
}

bool isAllowedLibraryFileUrl(const LibraryPackPart& part)
{
    const auto url = part.download_url.trim();
    const auto base = "https://" + endpoints::serviceHost();
    // Both prefixes run past the host into the path, so a longer host name that merely starts with
    // the service host does not match.
    const auto files = base + "/api/v1/library/files/";
    const auto packs = base + "/app/android/packs/";
    const bool underFiles = url.startsWith(files);
    const bool underPacks = !underFiles && url.startsWith(packs);
    if (!underFiles && !underPacks)
        return false;
    // What follows the prefix must be one bare file name: the allowed characters leave out "/",
    // "?", "#" and "%", so no subfolder, query or escape gets through.
    const auto name = url.substring((underFiles ? files : packs).length());
    if (name.isEmpty() || name.length() > 180
        || !name.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-")
        || !name.endsWithIgnoreCase(".zip"))
        return false;
    return underFiles || isKnownAppPackFile(name);
}

bool isAllowedUpdateLink(const juce::String& text)
{
    return isSignedApkUrl(text) || text == endpoints::storePageUrl();
}

// A pack without parts is judged as one part built from its own fields, so its download is held to
// kMaxPartBytes; a larger one has to be split. With parts, their sizes must add up exactly to
// download_bytes: 3000 and 2000 need 5000.
bool LibraryPack::hasValidDownload() const
{
    const bool installedOk = installed_bytes >= 1 && installed_bytes <= kMaxPackBytes;
    if (parts.empty())
        return isPartDownloadable({ download_url, sha256, download_bytes }) && installedOk;
    if ((int) parts.size() > kMaxPackParts)
        return false;
    juce::int64 sum = 0;
    for (const auto& part : parts)
    {
        if (!isPartDownloadable(part))
            return false;
        // Each part is at most 3900 MiB, so the sum cannot overflow before it passes the limit.
        sum += part.download_bytes;
        // Checked after each addition: 21 parts of 3900 MiB make 81900 MiB and fit in 80 GiB
        // (81920 MiB), a 22nd does not.
        if (sum < 0 || sum > kMaxPackBytes)
            return false;
    }
    return sum == download_bytes && installedOk;
}

std::vector<LibraryPackPart> LibraryPack::downloadParts() const
{
    if (!parts.empty())
        return parts;
    return { { download_url, sha256, download_bytes } };
}

// The name depends only on id, index and count, so a later attempt with the same three finds the
// bytes already stored. The index counts from zero and is ignored when count is below 2.
juce::File partDownloadFile(const juce::File& libraries, const LibraryPack& pack, int index, int count)
{
    if (count < 2)
        return tavrel::paths::plainChild(libraries, "." + pack.id + ".download.part");
    return tavrel::paths::plainChild(libraries, "." + pack.id + ".part-" + juce::String(index + 1) + ".download.part");
}

// written is a position in the part, not a number of bytes copied: after a failure it stands
// behind the last block the destination accepted. With start equal to end, and end above zero,
// nothing is read and the copy succeeds.
juce::Result downloadByteRange(juce::InputStream& source, juce::OutputStream& destination, juce::int64 start,
                               juce::int64 end, const std::function<bool()>& shouldCancel,
                               const std::function<void(juce::int64)>& progress, juce::int64& written)
{
    written = start;
    if (end <= 0 || start < 0 || end < start)
        return juce::Result::fail("Faixa de download invalida");
    constexpr int kBlock = 131072;
    juce::HeapBlock<char> buffer(kBlock);
    while (written < end)
    {
        // Asked once before each block, so a read already waiting for data is not interrupted from
        // here.
        if (shouldCancel && shouldCancel())
            return juce::Result::fail("Download cancelado");
        // With full reads, a range from 0 to 300000 is fetched as 131072, 131072 and 37856 bytes.
        // A shorter read is fine; the loop asks again for the rest.
        const auto want = (int) juce::jmin((juce::int64) kBlock, end - written);
        const int got = source.read(buffer.get(), want);
        if (got <= 0)
            return juce::Result::fail("A conexao terminou antes do tamanho esperado");
        // Must stay ahead of the write, which takes got bytes from a buffer that is only
        // guaranteed to hold want.
        if (got > want)
            return juce::Result::fail("O servidor enviou mais dados que o solicitado");
        if (!destination.write(buffer.get(), (size_t) got))
            return juce::Result::fail("Falha ao gravar o download");
        written += got;
        if (progress)
            progress(written);
    }
    return juce::Result::ok();
}

// Only a failed copy is reworded; a success, or a failure with neither of these limits reached,
// passes through unchanged.
juce::Result explainCopyFailure(const juce::Result& copy, const tavrelplatform::HttpsStream& source)
{
    if (copy.failed() && source.limitReached() == tavrelplatform::HttpsStream::LimitReached::stalled)
        return juce::Result::fail(kServerStoppedSending);
    if (copy.failed() && source.limitReached() == tavrelplatform::HttpsStream::LimitReached::tooSlow)
        return juce::Result::fail(kServerTooSlow);
    return copy;
}

// The answer must cover everything from start to the end of the file. For start 1000 and size
// 5000, "bytes 1000-4999/5000" passes, but "bytes 1000-2999/5000" and a total of "*" do not.
bool isValidContentRange(const juce::String& headerValue, juce::int64 start, juce::int64 size)
{
    const auto value = headerValue.trim();
    if (!value.startsWithIgnoreCase("bytes "))
        return false;
    const auto rest = value.substring(6).trim();
    const int dash = rest.indexOfChar('-');
    const int slash = rest.indexOfChar('/');
    if (dash <= 0 || slash < 0 || slash - dash < 2)
        return false;
    const auto first = rest.substring(0, dash).trim();
    const auto last = rest.substring(dash + 1, slash).trim();
    const auto total = rest.substring(slash + 1).trim();
    // Eighteen digits fit in a 64-bit integer, so neither the conversions nor the + 1 below can
    // overflow.
    for (const auto* piece : { &first, &last, &total })
        if (piece->isEmpty() || piece->length() > 18 || !piece->containsOnly("0123456789"))
            return false;
    return size > 0 && first.getLargeIntValue() == start && last.getLargeIntValue() + 1 == size
           && total.getLargeIntValue() == size;
}

// Keeps a pointer and a reference, not copies: thread and stream must outlive this object. A null
// thread means reads are never cancelled.
CancelableHashInputStream::CancelableHashInputStream(juce::Thread* watched, juce::InputStream& s)
    : thread(watched), source(s)
{}

juce::int64 CancelableHashInputStream::getTotalLength()
{
    return source.getTotalLength();
}

bool CancelableHashInputStream::isExhausted()
{
    return cancelled.load() || source.isExhausted();
}

int CancelableHashInputStream::read(void* destBuffer, int maxBytesToRead)
{
    // A return of 0 also means end of data, so the flag is what lets wasCancelled tell the two
    // apart. It is set only here, on a read after the exit request.
    if (thread != nullptr && thread->threadShouldExit())
    {
        cancelled.store(true);
        return 0;
    }
    return source.read(destBuffer, maxBytesToRead);
}

juce::int64 CancelableHashInputStream::getPosition()
{
    return source.getPosition();
}

bool CancelableHashInputStream::setPosition(juce::int64 newPosition)
{
    return source.setPosition(newPosition);
}

// Computes the digest but does not compare it with the expected one. digest is cleared first and
// filled last, so it stays empty on every failure.
juce::Result verifyPartHash(const juce::File& partFile, juce::String& digest)
{
    digest.clear();
    const juce::String cannotOpen = "Nao foi possivel abrir a parte para verificacao";
    if (!partFile.existsAsFile())
        return juce::Result::fail(cannotOpen);
    const auto size = partFile.getSize();
    tavrel::outside::RegularFileInput file(partFile);
    if (!file.openedOk())
        return juce::Result::fail(cannotOpen);
    auto* thread = juce::Thread::getCurrentThread();
    juce::BufferedInputStream buffered(file, kPartHashBufferBytes);
    CancelableHashInputStream stream(thread, buffered);
    juce::HeapBlock<char> block(kPartHashBufferBytes);
    tavrelplatform::Sha256 hash;
    juce::int64 done = 0;
    while (done < size)
    {
        // Asking for no more than size - done keeps bytes appended after the size was taken out of
        // the hash.
        const int got = stream.read(block.get(), (int) juce::jmin((juce::int64) kPartHashBufferBytes, size - done));
        if (got <= 0)
            break;
        hash.update(block.get(), (size_t) got);
        done += got;
    }
    // Tested before the length, because a cancel also leaves done short of size and would
    // otherwise be reported as a read error. The second condition catches a request made after the
    // last read.
    if (stream.wasCancelled() || (thread != nullptr && thread->threadShouldExit()))
        return juce::Result::fail("Verificacao cancelada. A parte foi preservada para retomar.");
    if (done != size || !file.openedOk() || file.getStatus().failed())
        return juce::Result::fail("Falha ao ler a parte durante a verificacao");
    digest = hash.finishHex();
    return juce::Result::ok();
}
} // namespace TavrelDAWServices
