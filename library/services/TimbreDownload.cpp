/*
 * Fetches a zip over HTTPS into a local file, continuing from the bytes an earlier try left there,
 * and accepts it once its size and SHA-256 match. Archives split into parts use the same download
 * for each slice, then join the slices in order into one zip. File lengths on disk serve as the
 * resume state: they give the range offset, the number of slices already joined and the bytes
 * still to fetch. So resumeMultipartAssembly has to run before the first append, and its byte
 * count is where that append starts. Cancelling goes through the Installer's thread flag and the
 * stream registered with it.
 */
#include "library/services/PackDownload.h"
#include "platform/OutsideBytesFile.h"
#include "library/services/TimbreInstaller.h"
#include "platform/HttpsStream.h"
#include "platform/Sha256.h"

#include <limits>

namespace TavrelDAWTimbreCatalog
{
namespace timbredownload_detail
{
// Ceiling for the overflow guards: they compare against kInt64Max - s before adding s, because a
// signed sum that has already overflowed is undefined and can't be tested afterwards.
constexpr auto kInt64Max = std::numeric_limits<juce::int64>::max();

// Header names are matched without regard to case, as HTTP requires. A missing header gives an
// empty string, so callers can't tell it from an empty value.
juce::String firstHeader(const juce::StringPairArray& headers, const juce::String& name)
{
    for (int i = 0; i < headers.size(); ++i)
        if (headers.getAllKeys()[i].equalsIgnoreCase(name))
            return headers.getAllValues()[i];
    return {};
}

// Removes the registered stream on every way out of a download.
struct StreamRegistration
{
    Installer& installer;
    // Shared with the Installer, so its destructor can still cancel the stream while the download
    // function is returning.
    std::shared_ptr<tavrelplatform::HttpsStream> stream;
    ~StreamRegistration() { installer.clearActiveStream(stream.get()); }
};
} // namespace timbredownload_detail
using namespace timbredownload_detail;

bool isValidTimbreContentRange(const juce::String& value, juce::int64 offset, juce::int64 total)
{
    return TavrelDAWServices::isValidContentRange(value, offset, total);
}

// Hashes the file in blocks, so its size doesn't matter for memory. Cancelling gives a failure
// too, so a caller that deletes bad files must check threadShouldExit() before treating the
// failure as corruption.
juce::Result verifyTimbreHash(Installer& installer, const juce::File& file, const juce::String& expectedSha256,
                              const juce::String& label)
{
    if (installer.threadShouldExit())
        return juce::Result::fail("Cancelado");
    tavrel::outside::RegularFileInput input(file);
    if (!input.openedOk())
        return juce::Result::fail("Hash invalido: " + label);
    juce::BufferedInputStream buffered(input, TavrelDAWServices::kPartHashBufferBytes);
    TavrelDAWServices::CancelableHashInputStream stream(&installer, buffered);
    juce::HeapBlock<char> block(TavrelDAWServices::kPartHashBufferBytes);
    tavrelplatform::Sha256 hash;
    for (;;)
    {
        const int got = stream.read(block.get(), TavrelDAWServices::kPartHashBufferBytes);
        // Zero or less ends the loop, whatever the cause, so the digest may cover just part of the
        // file. That is why cancellation is tested before the digest is compared.
        if (got <= 0)
            break;
        hash.update(block.get(), (size_t) got);
    }
    const auto digest = hash.finishHex();
    if (stream.wasCancelled() || installer.threadShouldExit())
        return juce::Result::fail("Cancelado");
    if (digest.equalsIgnoreCase(expectedSha256.trim()))
        return juce::Result::ok();
    return juce::Result::fail("Hash invalido: " + label);
}

// Leaves destination complete and verified, or fails. After a cancel or a broken transfer the
// partial file stays, and calling again with the same arguments continues from its length.
juce::Result downloadTimbreZip(Installer& installer, const juce::String& source, const juce::File& destination,
                               juce::int64 expectedBytes, const juce::String& expectedSha256, float startFraction,
                               float endFraction, const juce::String& label)
{
    if (!isValidTimbreDownloadUrl(source) || expectedBytes <= 0 || !isSha256Hex(expectedSha256))
        return juce::Result::fail("Catalogo de download invalido: " + label);
    if (!destination.getParentDirectory().createDirectory())
        return juce::Result::fail("Nao foi possivel preparar o download: " + label);

    // The length of the existing file picks the path. With 1000 bytes expected, a file of 1200 is
    // deleted and fetched from 0, one of 1000 is only hashed, and one of 400 resumes at offset
    // 400.
    juce::int64 offset = 0;
    if (destination.existsAsFile())
    {
        const auto size = destination.getSize();
        if (size < 0 || size > expectedBytes)
        {
            if (!destination.deleteFile())
                return juce::Result::fail("Nao foi possivel reiniciar: " + label);
        }
        else if (size == expectedBytes)
        {
            installer.reportProgress(endFraction, "Verificando download retomado...");
            const auto verified = verifyTimbreHash(installer, destination, expectedSha256, label);
            // A cancelled check returns here as well, so a full file that was merely not hashed to
            // the end isn't deleted below.
            if (verified.wasOk() || installer.threadShouldExit())
                return verified;
            if (!destination.deleteFile())
                return juce::Result::fail("Download corrompido nao pode ser reiniciado: " + label);
        }
        else
        {
            offset = size;
        }
    }

    juce::String headers = "Accept: application/zip\n";
    // An open-ended range: offset 400 asks for "bytes=400-", everything from the 401st byte on.
    if (offset >= 1)
        headers << "Range: bytes=" << juce::String(offset) << "-\n";
    installer.reportProgress(startFraction, (offset >= 1 ? "Retomando " : "Conectando ") + label);

    tavrelplatform::HttpsStream::Options options;
    options.extraHeaders = headers;
    options.connectTimeoutMs = 45000;
    TavrelDAWServices::applyDownloadLimits(options, installer.getDownloadLimits());
    StreamRegistration registration { installer,
                                      std::make_shared<tavrelplatform::HttpsStream>(source.trim(), options) };
    auto& stream = *registration.stream;
    installer.setActiveStream(registration.stream);
    // This test must follow the registration. The Installer's destructor sets the exit flag first
    // and looks for a stream second, so a stop that came too early to find this stream is seen
    // here, and a later one cancels it.
    if (installer.threadShouldExit())
    {
        stream.cancel();
        return juce::Result::fail("Cancelado");
    }
    const bool connected = stream.connect();
    if (installer.threadShouldExit())
        return juce::Result::fail("Cancelado");
    // An answer whose transfer already ended in an error (the server closed
    // the connection early) still holds the bytes that came with it: the copy
    // below keeps them and says the download is incomplete.
    const int status = connected ? stream.getStatusCode() : 0;
    const auto responseHeaders = stream.getResponseHeaders();
    if (status == 206)
    {
        // Appending is correct only if the server sends exactly the requested stretch. Another
        // range would put bytes at the wrong place, so it is refused before the file is touched.
        if (!isValidTimbreContentRange(firstHeader(responseHeaders, "Content-Range"), offset, expectedBytes))
        {
            stream.cancel();
            return juce::Result::fail("Servidor respondeu uma faixa invalida: " + label);
        }
    }
    else if (status != 200)
    {
        // 416 means the server won't serve from this offset. The partial file is removed so that
        // the next call starts from 0; this call still fails.
        if (status == 416 && offset > 0)
        {
            stream.cancel();
            if (!destination.deleteFile())
                return juce::Result::fail("O servidor rejeitou a retomada e o parcial nao pode ser removido");
        }
        return juce::Result::fail("Falha ao baixar " + label + " (HTTP " + juce::String(status) + ")");
    }
    if (status == 200 && offset > 0)
    {
        // The server ignored the range: the body is the whole file.
        offset = 0;
        // Opening a FileOutputStream on an existing file doesn't empty it, so the old partial is
        // removed before the full body is written.
        if (!destination.deleteFile())
            return juce::Result::fail("Nao foi possivel reiniciar: " + label);
    }
    const auto length = firstHeader(responseHeaders, "Content-Length").trim();
    // The length must equal what is left: 600 when 1000 are expected and 400 are on disk. At most
    // 18 digits are parsed because those always fit in 64 bits; a missing or odd header is
    // skipped, and the size check after the copy decides.
    if (length.isNotEmpty() && length.length() <= 18 && length.containsOnly("0123456789")
        && length.getLargeIntValue() != expectedBytes - offset)
    {
        stream.cancel();
        return juce::Result::fail("Tamanho HTTP divergente: " + label);
    }

    juce::Result copied = juce::Result::ok();
    juce::int64 written = offset;
    {
        // The inner scope closes the file before its size is read and its content hashed.
        juce::FileOutputStream out(destination, 16384);
        if (!out.openedOk() || !out.setPosition(offset))
            return juce::Result::fail("Sem espaco para baixar: " + label);
        copied = TavrelDAWServices::downloadByteRange(
            stream, out, offset, expectedBytes, [&installer] { return installer.threadShouldExit(); },
            [&](juce::int64 done) {
                // Maps the share of bytes onto the caller's slice of the progress bar: half done
                // between 0.05 and 0.72 reports 0.385.
                const auto share = juce::jlimit(0.0, 1.0, (double) done / (double) expectedBytes);
                installer.reportProgress(startFraction + (endFraction - startFraction) * (float) share, label);
            },
            written);
        if (copied.wasOk())
            stream.cancel(); // the rest of the connection is not drained
        // Buffered bytes reach the disk here, so a full disk may show up only now; the status is
        // read after the flush for that reason.
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail("Erro ao confirmar no disco: " + label);
    }
    if (installer.threadShouldExit())
        return juce::Result::fail("Cancelado");
    copied = TavrelDAWServices::explainCopyFailure(copied, stream);
    if (copied.failed())
        return juce::Result::fail("Download incompleto: " + label + ". " + copied.getErrorMessage());
    if (written != expectedBytes || destination.getSize() != expectedBytes)
        return juce::Result::fail("Tamanho incorreto: " + label);

    installer.reportProgress(endFraction, "Verificando " + label);
    const auto verified = verifyTimbreHash(installer, destination, expectedSha256, label);
    // A file with the right size and the wrong digest can't be resumed, so it goes. After a cancel
    // it stays and is hashed on the next call.
    if (verified.failed() && !installer.threadShouldExit())
        destination.deleteFile();
    return verified;
}

// Estimates the bytes still to fetch from file sizes alone, with the same rules the download and
// the assembly use to resume. Nothing is hashed, so a corrupt file counts as present.
juce::int64 TimbreCatalogEntry::remainingDownloadBytes(const juce::File& downloads, const juce::File& zip) const
{
    const auto D = download_bytes;
    if (parts.empty())
    {
        auto a = zip.existsAsFile() ? zip.getSize() : 0;
        // An oversized zip counts as nothing, since the download deletes it and starts again.
        if (a < 0 || a > D)
            a = 0;
        return juce::jmax((juce::int64) 0, D - a);
    }
    const auto z = zip.existsAsFile() ? zip.getSize() : 0;
    juce::int64 a = 0;
    size_t k = 0;
    // Counts only parts that fit whole in the zip. With parts of 100, 100 and 50 and a zip of 150,
    // one part counts; the 50 extra bytes are ignored because the assembly cuts them off.
    for (; k < parts.size(); ++k)
    {
        const auto s = parts[k].download_bytes;
        if (s < 0 || a > kInt64Max - s || a + s > z)
            break;
        a += s;
    }
    // Slices on disk count for the parts not yet joined, even when partial. In the example above,
    // 30 bytes of slice 2 bring the total to 130 and leave 120 to fetch.
    for (size_t i = k; i < parts.size(); ++i)
    {
        const auto slice = timbreSliceFile(downloads, id, (int) i + 1);
        if (!slice.existsAsFile())
            continue;
        const auto size = slice.getSize();
        if (size < 0 || size > parts[i].download_bytes)
            continue;
        if (a > kInt64Max - size)
            return D;
        a += size;
    }
    return juce::jmax((juce::int64) 0, D - juce::jmin(a, D));
}

// Works out from the zip's length how many leading parts it holds and trims it to that boundary.
// Parts of 100, 100 and 50 with a zip of 230 give two slices and 200 bytes. Content isn't checked
// here; the caller hashes the finished zip.
juce::Result resumeMultipartAssembly(const TimbreCatalogEntry& entry, const juce::File& downloads,
                                     const juce::File& zip, int& wholeSlices, juce::int64& wholeBytes)
{
    wholeSlices = 0;
    wholeBytes = 0;
    const auto z = zip.existsAsFile() ? zip.getSize() : 0;
    for (const auto& part : entry.parts)
    {
        const auto s = part.download_bytes;
        if (wholeBytes < 0 || s < 0 || wholeBytes > kInt64Max - s)
            return juce::Result::fail("Tamanho multipart excedeu o limite");
        if (wholeBytes + s > z)
            break;
        wholeBytes += s;
        ++wholeSlices;
    }
    if (z != wholeBytes)
    {
        // An append cut short: the tail of a slice is cut back to the last whole one.
        juce::FileOutputStream out(zip, 16384);
        if (!out.openedOk() || !out.setPosition(wholeBytes))
            return juce::Result::fail("Nao foi possivel retomar a montagem do ZIP");
        // Truncation cuts at the current write position, so it depends on the setPosition call
        // above.
        if (out.truncate().failed())
            return juce::Result::fail("Nao foi possivel reparar a montagem interrompida");
    }
    // These slices are already inside the zip. A failed delete is ignored, since the caller's loop
    // starts after them.
    for (int k = 1; k <= wholeSlices; ++k)
        timbreSliceFile(downloads, entry.id, k).deleteFile();
    return juce::Result::ok();
}

// Copies one verified slice to offset, which must be the end of the parts already joined. A
// failure may leave a tail in the zip; resumeMultipartAssembly removes it on the next run.
juce::Result appendPartToAssembly(Installer& installer, const juce::File& slice, const juce::File& zip,
                                  juce::int64 offset, const TimbreCatalogPart& part, int index, int count)
{
    tavrel::outside::RegularFileInput in(slice);
    if (!in.openedOk() || slice.getSize() != part.download_bytes)
        return juce::Result::fail("Parte validada nao pode ser aberta para montagem");
    juce::FileOutputStream out(zip, 16384);
    if (!out.openedOk() || !out.setPosition(offset))
        return juce::Result::fail("Sem espaco para montar o timbre");
    if (part.download_bytes <= 0)
        return juce::Result::fail("Faixa de download invalida");
    const auto text = "Montando parte " + juce::String(index + 1) + "/" + juce::String(count) + "...";
    juce::int64 written = 0;
    const auto copied = TavrelDAWServices::downloadByteRange(
        in, out, 0, part.download_bytes, [&installer] { return installer.threadShouldExit(); },
        [&installer, &text](juce::int64) { installer.reportProgress(0.73f, text); }, written);
    out.flush();
    if (out.getStatus().failed())
        return juce::Result::fail("Falha ao confirmar a montagem no disco");
    if (copied.failed())
        return copied;
    // The zip must end exactly where this part ends, so stale bytes beyond it fail too. The size
    // is right only because the stream was flushed above.
    if (offset < 0 || offset > kInt64Max - part.download_bytes || offset + part.download_bytes != zip.getSize())
        return juce::Result::fail("Montagem incompleta do timbre");
    return juce::Result::ok();
}
} // namespace TavrelDAWTimbreCatalog
