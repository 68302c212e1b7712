// Feeds arbitrary bytes to the published manifest's reader, as a server's
// body or the cached copy gives them, and checks what the catalog pages and
// the pack installer rely on: a manifest is accepted only under the SHA-256
// the signed policy pinned, and every pack of an accepted manifest obeys the
// manifest's rules (safe and unique ids and folders, bounded texts and sizes,
// parts that add up, a purchase address only on an included pack).
//
// The first byte chooses the digest the reader is given for the rest:
//   0: of the bytes as received; 1: of the text with its line ends and
//   byte-order mark normalised; 2: of other bytes (nothing may be accepted).
#include "../support/FuzzSupport.h"
#include "platform/OutsidePath.h"

#include "library/services/PackDownload.h"
#include "library/services/PublishedManifest.h"
#include "library/services/SafeZipExtract.h"
#include "platform/Sha256.h"

#include <set>

using namespace TavrelDAWServices;

namespace
{
constexpr const char* kName = "published manifest fuzzer";

void fail(const char* what)
{
    tavrelfuzz::fail(kName, what);
}

juce::String shaOf(const juce::String& text)
{
    return tavrelplatform::sha256Hex(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The normalisation the manifest's publisher may have signed: no byte-order
// mark, line feeds only. Written here from the rule, not taken from the reader.
juce::String normalisedText(const juce::String& text)
{
    auto copy = text.startsWith(juce::String::charToString(0xfeff)) ? text.substring(1) : text;
    return copy.replace("\r\n", "\n").replace("\r", "\n");
}

void checkPack(const LibraryPack& pack, const juce::File& libraries)
{
    if (!isSafeLibraryId(pack.id) || !isSafeLibraryId(pack.install_folder) || pack.name.isEmpty()
        || pack.name.length() > 80 || pack.description.length() > 320 || pack.version < 1
        || pack.download_bytes < 0 || pack.download_bytes > kMaxPackBytes || pack.installed_bytes < 0
        || pack.installed_bytes > kMaxPackBytes)
        fail("an accepted pack breaks an id, name or size rule");
    if (!liesInsideFolder(tavrel::paths::plainChild(libraries, pack.install_folder), libraries))
        fail("an accepted pack installs outside the libraries folder");
    if (pack.purchase_url.isNotEmpty() && (!pack.included || !pack.purchase_url.startsWithIgnoreCase("https://")))
        fail("a purchase address was kept on a pack the rule refuses it");
    if (!pack.parts.empty())
    {
        if (pack.parts.size() > 128 || pack.download_url.isNotEmpty() || pack.sha256.isNotEmpty())
            fail("a pack with parts kept more than its parts");
        juce::int64 sum = 0;
        std::set<juce::String> addresses;
        for (const auto& part : pack.parts)
        {
            if (part.download_bytes < 1 || part.download_bytes > kMaxPartBytes || part.sha256.length() != 64
                || !part.sha256.containsOnly("0123456789abcdef") || !isAllowedLibraryFileUrl(part)
                || !addresses.insert(part.download_url).second)
                fail("an accepted part breaks a part rule");
            sum += part.download_bytes;
        }
        if (sum != pack.download_bytes)
            fail("the parts of an accepted pack do not add up");
    }
    if (pack.hasValidDownload())
        for (const auto& part : pack.downloadParts())
            if (!isAllowedLibraryFileUrl(part))
                fail("a downloadable pack names an address the rules refuse");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tavrelfuzz::makeRunFolder("manifest-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int mode = data[0] % 3;
    const auto text = tavrelfuzz::textOf(data + 1, size - 1);
    if (!text)
        return 0;
    const auto digest = mode == 0   ? tavrelplatform::sha256Hex(data + 1, size - 1)
                        : mode == 1 ? shaOf(normalisedText(*text))
                                    : shaOf(*text + "x");
    juce::String error;
    const auto manifest = parseManifest(*text, error, digest);
    if (manifest.valid == error.isNotEmpty())
        fail("the reader's answer and its error disagree");
    if (!manifest.valid)
        return 0;
    if (mode == 2)
        fail("a manifest was accepted under a digest it does not have");
    if (manifest.schemaVersion != 1 || manifest.minimumVersionCode < 1
        || manifest.latestVersionCode < manifest.minimumVersionCode)
        fail("an accepted manifest breaks a version rule");
    const auto libraries = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("Libraries");
    std::set<juce::String> ids, folders;
    for (const auto& pack : manifest.libraries)
    {
        checkPack(pack, libraries);
        if (!ids.insert(pack.id).second || !folders.insert(pack.install_folder).second)
            fail("an accepted manifest repeats a pack id or folder");
    }
    return 0;
}
