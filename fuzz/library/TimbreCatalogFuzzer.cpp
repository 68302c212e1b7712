// Feeds arbitrary bytes to the timbre catalog's reader, as the service's
// answer or the cached copy gives them, and checks what the picker and the
// timbre installer rely on: the catalog is usable exactly when it lists an
// entry, every listed entry has its id, name, library and folder, and an
// entry offered for download installs inside its library's folder, with
// addresses and sizes the download rules accept.
#include "../support/FuzzSupport.h"
#include "platform/OutsidePath.h"

#include "library/services/SafeZipExtract.h"
#include "library/services/TimbreCatalog.h"
#include "platform/AppSettings.h"

using namespace TavrelDAWTimbreCatalog;

namespace
{
constexpr const char* kName = "timbre catalog fuzzer";

void fail(const char* what)
{
    tavrelfuzz::fail(kName, what);
}

juce::File emptyFolder;

void checkDownload(const TimbreCatalogEntry& e)
{
    const auto libraries = getAppDataFolder().getChildFile("Libraries");
    const auto folder = timbreInstallFolder(e);
    if (!TavrelDAWServices::liesInsideFolder(folder, tavrel::paths::plainChild(libraries, e.library_id)))
        fail("an entry offered for download installs outside its library's folder");
    if (!isSha256Hex(e.sha256) || e.download_bytes < 1 || e.download_bytes > kMaxTimbreDownloadBytes
        || e.installed_bytes < 0 || e.installed_bytes > kMaxTimbreInstalledBytes)
        fail("an entry offered for download has a digest or size the rules refuse");
    if (e.parts.empty() ? !isValidTimbreDownloadUrl(e.download_url) : e.parts.size() > (size_t) kMaxTimbreParts)
        fail("an entry offered for download has addresses the rules refuse");
    juce::int64 sum = 0;
    for (const auto& p : e.parts)
    {
        if (!isValidTimbreDownloadUrl(p.download_url) || !isSha256Hex(p.sha256) || p.download_bytes < 1
            || p.download_bytes > kMaxTimbrePartBytes)
            fail("a part of an entry offered for download breaks a part rule");
        sum += p.download_bytes;
    }
    if (!e.parts.empty() && sum != e.download_bytes)
        fail("the parts of an entry offered for download do not add up");
    // Nothing of it is on this disk yet.
    if (e.isInstalled(emptyFolder) || e.installedFiles(emptyFolder, true) != 0)
        fail("an entry counts as installed in an empty folder");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    emptyFolder = tavrelfuzz::makeRunFolder("catalog-fuzz").getChildFile("work");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = tavrelfuzz::textOf(data, size);
    if (!text)
        return 0;
    const auto catalog = parseTimbreCatalog(*text);
    if (catalog.ok == catalog.instruments.empty() || catalog.ok == catalog.error.isNotEmpty())
        fail("the catalog's answer, its entries and its error disagree");
    for (const auto& e : catalog.instruments)
    {
        if (e.id.isEmpty() || e.name.isEmpty() || e.library_id.isEmpty() || e.install_relative.isEmpty())
            fail("a listed entry lacks its id, name, library or folder");
        if (e.hasValidDownload())
            checkDownload(e);
    }
    return 0;
}
