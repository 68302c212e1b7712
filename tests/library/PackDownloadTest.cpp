// Pack download rules: downloadable packs, identifiers, addresses, part file
// names, the byte-range copy (also against 206 and 416 answers of the local
// HTTPS service), Content-Range, and the part hash with its cancel.
#include "library/services/PackDownload.h"

#include "ServiceSandbox.h"
#include "library/services/ServiceEndpoints.h"
#include "platform/HttpsStream.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace TavrelDAWServices;
using servicetest::filesUrl;
using tavreltest::LocalHttpsService;

namespace
{
// Has the shape of a SHA-256 digest, 64 hex digits, which is all the rules tested with it look at.
// No file is hashed against it.
const juce::String hexA = juce::String::repeatedString("a", 64);

juce::String packsUrl(const juce::String& name)
{
    return "https://" + endpoints::serviceHost() + "/app/android/packs/" + name;
}

// Builds a pack whose fields agree with each other, so a test can break one rule at a time. The
// total is computed in 64 bits because each is an int64; 22 of the largest parts come to
// 89967820800 bytes, far past 32 bits.
LibraryPack packOfParts(int count, juce::int64 each)
{
    LibraryPack p;
    p.id = "strings";
    p.install_folder = "strings";
    for (int i = 0; i < count; ++i)
        p.parts.push_back({ filesUrl("strings-" + juce::String(i) + ".zip"), hexA, each });
    p.download_bytes = count * each;
    p.installed_bytes = 1000;
    return p;
}
} // namespace

TEST(PackDownload, DownloadablePacks)
{
    EXPECT_TRUE(packOfParts(1, 100).hasValidDownload());
    EXPECT_TRUE(packOfParts(128, 100).hasValidDownload());
    EXPECT_FALSE(packOfParts(129, 100).hasValidDownload());
    EXPECT_TRUE(packOfParts(1, 4089446400).hasValidDownload());
    EXPECT_FALSE(packOfParts(1, 4089446401).hasValidDownload());
    EXPECT_FALSE(packOfParts(2, 0).hasValidDownload());

    auto p = packOfParts(3, 100);
    // The three parts add up to 300, so a declared total of 299 is refused: the total must equal
    // the sum of the parts.
    p.download_bytes = 299;
    EXPECT_FALSE(p.hasValidDownload());
    p = packOfParts(3, 100);
    // First 63 digits, then 64 characters with a "g" that is not hex, so both length and alphabet
    // are checked. Upper case passes. That step also makes p valid again, so the zero installed
    // size is the only thing wrong in the last check.
    p.parts[1].sha256 = hexA.dropLastCharacters(1);
    EXPECT_FALSE(p.hasValidDownload());
    p.parts[1].sha256 = hexA.dropLastCharacters(1) + "g";
    EXPECT_FALSE(p.hasValidDownload());
    p.parts[1].sha256 = hexA.toUpperCase();
    EXPECT_TRUE(p.hasValidDownload());
    p.installed_bytes = 0;
    EXPECT_FALSE(p.hasValidDownload());
    // 21 parts of the largest size stay under 80 GiB; 22 pass it.
    EXPECT_TRUE(packOfParts(21, 4089446400).hasValidDownload());
    // 21 parts make 85878374400 bytes against 85899345920 for 80 GiB. 22 is far below the limit of
    // 128 parts, so it is the total size that refuses this pack.
    EXPECT_FALSE(packOfParts(22, 4089446400).hasValidDownload());

    // One file: one part named after the pack.
    LibraryPack single;
    single.id = "piano";
    single.download_url = filesUrl("piano.ZIP");
    single.sha256 = hexA;
    single.download_bytes = 5000;
    single.installed_bytes = 9000;
    EXPECT_TRUE(single.hasValidDownload());
    const auto parts = single.downloadParts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].download_url, single.download_url);
    EXPECT_EQ(parts[0].download_bytes, 5000);
    const juce::File libraries("/data/Libraries");
    // The arguments after the pack are the zero-based part index and the number of parts. A lone
    // part gets no number; otherwise the name counts from one, so index 2 gives "part-3". Resuming
    // finds a part again by this name, so it has to stay the same between runs.
    EXPECT_EQ(partDownloadFile(libraries, single, 0, 1).getFileName(), ".piano.download.part");
    EXPECT_EQ(partDownloadFile(libraries, single, 2, 3).getFileName(), ".piano.part-3.download.part");
}

TEST(PackDownload, IdentifiersAndAddresses)
{
    // The identifier becomes part of file names, as in partDownloadFile, so separators and ".."
    // must not get through. The length limit is 64 characters.
    EXPECT_TRUE(isSafeLibraryId("my_pack-2"));
    EXPECT_TRUE(isSafeLibraryId(juce::String::repeatedString("a", 64)));
    EXPECT_FALSE(isSafeLibraryId(juce::String::repeatedString("a", 65)));
    EXPECT_FALSE(isSafeLibraryId(""));
    EXPECT_FALSE(isSafeLibraryId("my pack"));
    EXPECT_FALSE(isSafeLibraryId("a/b"));
    EXPECT_FALSE(isSafeLibraryId(".."));

    // Spaces around an address are tolerated, those inside are not. The name limit is 180
    // characters with the extension: 176 + 4 passes, 177 + 4 does not. Segment numbers need two
    // digits, with 00 and 31 outside the range, and the pad letter is lower case and goes no
    // further than g.
    const struct
    {
        juce::String url;
        bool allowed;
    } cases[] = {
        { filesUrl("piano.ZIP"), true },
        { "  " + filesUrl("piano.zip") + " ", true },
        { filesUrl("piano.zip?x=1"), false },
        { filesUrl("my piano.zip"), false },
        { filesUrl("piano.tar"), false },
        { filesUrl("sub/piano.zip"), false },
        { filesUrl(juce::String::repeatedString("p", 176) + ".zip"), true },
        { filesUrl(juce::String::repeatedString("p", 177) + ".zip"), false },
        { filesUrl("piano.zip").replace("https://", "http://"), false },
        { "https://other.example/api/v1/library/files/piano.zip", false },
        { packsUrl("tavrel-live-v1-segment-05.zip"), true },
        { packsUrl("tavrel-live-v1-segment-30.zip"), true },
        { packsUrl("tavrel-live-v1-segment-7.zip"), false },
        { packsUrl("tavrel-live-v1-segment-31.zip"), false },
        { packsUrl("tavrel-live-v1-segment-00.zip"), false },
        { packsUrl("pad-continuo-v1-g.zip"), true },
        { packsUrl("pad-continuo-v1-h.zip"), false },
        { packsUrl("pad-continuo-v1-G.zip"), false },
        { packsUrl("other.zip"), false },
    };
    // The digest and the size are valid in every row, so the address alone decides the result.
    for (const auto& c : cases)
        EXPECT_EQ(isAllowedLibraryFileUrl({ c.url, hexA, 1 }), c.allowed) << c.url;

    EXPECT_TRUE(isAllowedUpdateLink(endpoints::storePageUrl()));
    EXPECT_FALSE(isAllowedUpdateLink(endpoints::storePageUrl() + "&x"));
}

TEST(PackDownload, ContentRange)
{
    // The range must begin at the requested start, end at size - 1 and state the full size. For
    // start 100 and size 300 only 100-299/300 fits, while letter case and spacing do not matter.
    // An unknown total ("*") is refused, and so is an empty file, which has no last byte to name.
    const struct
    {
        const char* header;
        juce::int64 start, size;
        bool valid;
    } cases[] = {
        { "bytes 0-299/300", 0, 300, true },         { "BYTES 100-299/300", 100, 300, true },
        { "bytes 100 - 299 / 300", 100, 300, true }, { "  bytes 100-299/300  ", 100, 300, true },
        { "bytes 100-299/301", 100, 300, false },    { "bytes 100-298/300", 100, 300, false },
        { "bytes 100-299/", 100, 300, false },       { "bytes */300", 100, 300, false },
        { "bytes 0-99/*", 0, 100, false },           { "bytes 99-299/300", 100, 300, false },
        { "bits 100-299/300", 100, 300, false },     { "bytes -299/300", 100, 300, false },
        { "bytes 100-/300", 100, 300, false },       { "bytes 0-0/0", 0, 0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidContentRange(c.header, c.start, c.size), c.valid) << c.header;
}

TEST(PackDownload, ByteRangeCopy)
{
    juce::MemoryBlock source(300000);
    for (size_t i = 0; i < source.getSize(); ++i)
        source[i] = (char) (i * 7);
    juce::int64 written = -1;
    std::vector<juce::int64> reports;
    {
        juce::MemoryInputStream in(source, false);
        juce::MemoryOutputStream out;
        const auto r = downloadByteRange(
            in, out, 0, 300000, {}, [&](juce::int64 n) { reports.push_back(n); }, written);
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ(written, 300000);
        EXPECT_EQ(out.getMemoryBlock(), source);
        // The callback receives the running total after each block, not the block's size. Blocks
        // are 131072 bytes, so the third brings only the remaining 37856.
        EXPECT_EQ(reports, (std::vector<juce::int64> { 131072, 262144, 300000 }));
    }
    {
        // The rest of a part from an offset; the routine reads no further than the end.
        juce::MemoryInputStream in(static_cast<const char*>(source.getData()) + 1000, 5000, false);
        juce::MemoryOutputStream out;
        // The start offset tells where the stream's first byte belongs in the part; the input
        // itself is not moved. From 1000 to 4000 takes 3000 bytes and leaves 2000 unread, while
        // written counts from the beginning of the part and ends at 4000.
        EXPECT_TRUE(downloadByteRange(in, out, 1000, 4000, {}, {}, written).wasOk());
        EXPECT_EQ(written, 4000);
        EXPECT_EQ(in.getPosition(), 3000);
    }
    juce::MemoryInputStream empty(nullptr, 0, false);
    juce::MemoryOutputStream out;
    // A part that is already complete succeeds without reading, even from an empty stream, and
    // written reports its full size. A start past the end, a size of zero and a negative start are
    // refused instead.
    EXPECT_TRUE(downloadByteRange(empty, out, 50, 50, {}, {}, written).wasOk());
    EXPECT_EQ(written, 50);
    EXPECT_EQ(downloadByteRange(empty, out, 60, 50, {}, {}, written).getErrorMessage(), "Faixa de download invalida");
    EXPECT_EQ(downloadByteRange(empty, out, 0, 0, {}, {}, written).getErrorMessage(), "Faixa de download invalida");
    EXPECT_EQ(downloadByteRange(empty, out, -1, 5, {}, {}, written).getErrorMessage(), "Faixa de download invalida");

    juce::MemoryInputStream shortSource(source.getData(), 200000, false);
    const auto r = downloadByteRange(shortSource, out, 0, 300000, {}, {}, written);
    EXPECT_EQ(r.getErrorMessage(), "A conexao terminou antes do tamanho esperado");
    // written holds the bytes received even when the copy fails, so the caller knows where to
    // resume.
    EXPECT_EQ(written, 200000);

    juce::MemoryInputStream cancelled(source, false);
    EXPECT_EQ(downloadByteRange(
                  cancelled, out, 0, 300000, [] { return true; }, {}, written)
                  .getErrorMessage(),
              "Download cancelado");
}

// Resuming a part from the local service: a good 206, a wrong Content-Range,
// and 416 past the end.
TEST(PackDownload, RangedAnswersFromTheService)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    juce::MemoryBlock body(50000);
    for (size_t i = 0; i < body.getSize(); ++i)
        body[i] = (char) (i * 13 + 1);
    s.service.serve("/api/v1/library/files/part.zip", body, LocalHttpsService::options({ "ranges", true }));
    // The forced header ends at 49998, one short of the last byte, 49999. The status is still 206,
    // so only the check of Content-Range can reject this answer.
    s.service.serve("/api/v1/library/files/bad.zip", body,
                    LocalHttpsService::options({ "ranges", true, "content_range", "bytes 20000-49998/50000" }));
    // The range has no end, so the service sends everything from the offset on. The connection is
    // checked with EXPECT because ASSERT returns without a value, which a lambda returning a
    // stream cannot do.
    const auto open = [&](const juce::String& name, juce::int64 from) {
        tavrelplatform::HttpsStream::Options o;
        o.extraHeaders = "Accept: application/zip\nRange: bytes=" + juce::String(from) + "-";
        o.connectTimeoutMs = 5000;
        o.stallTimeoutMs = 5000;
        auto stream = std::make_unique<tavrelplatform::HttpsStream>(s.service.url("/api/v1/library/files/" + name), o);
        EXPECT_TRUE(stream->connect());
        return stream;
    };

    auto good = open("part.zip", 20000);
    EXPECT_EQ(good->getStatusCode(), 206);
    EXPECT_TRUE(isValidContentRange(good->getResponseHeaders()["Content-Range"], 20000, 50000));
    // Receives only the 30000 bytes after the offset, so its first byte is compared with byte
    // 20000 of the body.
    juce::MemoryOutputStream rest;
    juce::int64 written = 0;
    EXPECT_TRUE(downloadByteRange(*good, rest, 20000, 50000, {}, {}, written).wasOk());
    EXPECT_EQ(0, std::memcmp(rest.getData(), static_cast<const char*>(body.getData()) + 20000, 30000));

    auto bad = open("bad.zip", 20000);
    EXPECT_EQ(bad->getStatusCode(), 206);
    EXPECT_FALSE(isValidContentRange(bad->getResponseHeaders()["Content-Range"], 20000, 50000));

    // The body's last byte is number 49999, so 50000 is the first offset with nothing to send. A
    // part that is already complete would ask for just this.
    auto past = open("part.zip", 50000);
    EXPECT_EQ(past->getStatusCode(), 416);
    EXPECT_EQ(s.service.requests()[0]["range"].toString(), "bytes=20000-");
}

namespace
{
// Hashes a part on a thread of its own, as the installer does.
struct HashThread : juce::Thread
{
    juce::File file;
    juce::Result result = juce::Result::ok();
    juce::String digest;
    std::atomic<bool> done { false };
    explicit HashThread(juce::File f) : juce::Thread("part hash"), file(std::move(f)) {}
    // verifyPartHash takes no cancel argument; it notices the exit request of the juce thread it
    // runs on, so a cancel needs a thread like this one. The test reads result and digest only
    // after waitForThreadToExit() has returned true, when run() no longer writes them.
    void run() override
    {
        result = verifyPartHash(file, digest);
        done = true;
    }
};
} // namespace

// The digest agrees with sha256sum; a cancel stops a long hash at once and
// leaves the part as it was.
TEST(PackDownload, PartHashAndCancel)
{
    servicetest::Sandbox s;
    const auto part = s.root.getChildFile(".pack.download.part");
    {
        // The inner scope closes the stream, so everything is on disk before sha256sum reads it.
        // The seed is fixed, and the four bytes at the end keep the length from being a whole
        // number of MiB, so a short last read is hashed too.
        juce::FileOutputStream out(part);
        juce::Random random(7);
        juce::HeapBlock<char> block(1 << 20);
        for (int mb = 0; mb < 3; ++mb)
        {
            for (int i = 0; i < (1 << 20); ++i)
                block[i] = (char) random.nextInt(256);
            out.write(block.get(), 1 << 20);
        }
        out.write("tail", 4);
    }
    juce::String reference;
    ASSERT_EQ(tavreltest::runTool({ "sha256sum", part.getFullPathName() }, &reference), 0);
    HashThread whole(part);
    whole.startThread();
    ASSERT_TRUE(whole.waitForThreadToExit(20000));
    EXPECT_TRUE(whole.result.wasOk()) << whole.result.getErrorMessage();
    // sha256sum prints the digest, then spaces and the file name, so only the text before the
    // first space is compared.
    EXPECT_EQ(whole.digest, reference.upToFirstOccurrenceOf(" ", false, false));

    juce::String digest;
    EXPECT_EQ(verifyPartHash(s.root.getChildFile("missing"), digest).getErrorMessage(),
              "Nao foi possivel abrir a parte para verificacao");

    // A part of 512 MiB, sparse (reads as zeros), cancelled 100 ms in.
    const auto large = s.root.getChildFile(".large.download.part");
    {
        juce::FileOutputStream out(large);
        ASSERT_TRUE(out.openedOk());
    }
    // truncate() lengthens the empty file to 536870912 bytes without writing them, which keeps the
    // set-up quick while the hash still has all of them to read.
    ASSERT_EQ(::truncate(large.getFullPathName().toRawUTF8(), 512LL << 20), 0);
    HashThread cancelled(large);
    cancelled.startThread();
    // Lets the hash get going before the cancel. The size is chosen together with this pause: a
    // file hashed within 100 ms would finish with a digest and fail the message check.
    juce::Thread::sleep(100);
    cancelled.signalThreadShouldExit();
    ASSERT_TRUE(cancelled.waitForThreadToExit(20000));
    // The cancel message (not a digest) shows the hash stopped before the end.
    EXPECT_EQ(cancelled.result.getErrorMessage(), "Verificacao cancelada. A parte foi preservada para retomar.");
    EXPECT_TRUE(large.existsAsFile());
    EXPECT_EQ(large.getSize(), 512LL << 20);
}
