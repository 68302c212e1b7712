/*
 * Finds installed packs by reading the marker file in each library folder, and loads the locally
 * cached catalog manifest together with the age of that cache. The collector first settles
 * unfinished library transactions, then turns each folder into a record through one strict reader
 * and keeps one record per id. The manifest loader takes the expected digest from the
 * update-policy state under its lock before it parses the cached text. Nothing is kept in memory
 * between calls.
 */
#include "library/InstalledPacks.h"

#include "library/services/LibraryDetection.h"
#include "library/services/LibraryTransaction.h"
#include "library/services/SafeZipExtract.h"
#include "library/services/SignedPolicyEnvelope.h"
#include "library/services/StateFiles.h"
#include "library/services/TimbreCatalog.h"
#include "library/services/UpdatePolicy.h"
#include "platform/AppSettings.h"
#include "platform/BoundedJson.h"

#include <mutex>

namespace TavrelDAWServices
{
namespace
{
constexpr juce::int64 ip_kMaxInstalledPackBytes = 85899345920; // 80 GiB
constexpr juce::int64 ip_kMarkerByteLimit = 65536;

bool ip_isPackId(const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 64
           && id.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

juce::String ip_checkedVersionName(const juce::String& text)
{
    // A version name is shown on the card as it is: anything unusual is dropped, not the pack.
    if (text.length() > 48 || !text.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-._"))
        return {};
    return text;
}
} // namespace

juce::String installedPackDescription()
{
    return "Instalada neste computador. O catalogo online sera atualizado quando a conexao voltar.";
}

// The checks run from the folder name to the marker's fields, and pack is assigned only after the
// last one, so a false result leaves the caller's record unchanged.
bool readInstalledPackRecord(const juce::File& folder, LibraryPack& pack)
{
    if (!folder.isDirectory() || isTemporaryLibraryFolderName(folder)
        || !TavrelDAWTimbreCatalog::isSafeLibraryId(folder.getFileName()))
        return false;
    const auto text = statefiles::readSmallText(folder.getChildFile(".tavreldaw-library.json"), ip_kMarkerByteLimit);
    const auto marker = tavrel::json::parse(text);
    if (!marker.isObject())
        return false;
    const auto id = marker.getProperty("id", {}).toString().trim();
    if (!ip_isPackId(id))
        return false;
    // The upper bound of 1,000,000,000 fits an int, so the later casts of version lose nothing.
    juce::int64 version = 0;
    if (!jsonToBoundedInt64(marker.getProperty("version", {}), 1000000000, version) || version < 1)
        return false;
    // The marker's own number is not enough: the version read for this folder and id must agree
    // with it.
    if (readInstalledLibraryVersion(folder, id) != (int) version)
        return false;
    auto name = marker.getProperty("name", {}).toString().trim();
    if (name.isEmpty())
        name = id;
    if (name.length() > 80 || !isSafeCatalogText(name))
        return false;
    juce::int64 installedBytes = 0;
    // The size is optional, and a missing one is recorded as 0; one that is present but does not
    // convert within the limit rejects the pack.
    const auto bytes = marker.getProperty("installed_bytes", {});
    if (!bytes.isVoid() && !bytes.isUndefined()
        && !jsonToBoundedInt64(bytes, ip_kMaxInstalledPackBytes, installedBytes))
        return false;

    pack = LibraryPack();
    pack.id = id;
    pack.name = name;
    pack.description = installedPackDescription();
    pack.version_name = ip_checkedVersionName(marker.getProperty("version_name", {}).toString().trim());
    pack.install_folder = folder.getFileName();
    pack.version = (int) version;
    pack.installed_bytes = installedBytes;
    pack.included = true;
    return true;
}

std::vector<LibraryPack> collectInstalledLibraryPacks()
{
    // Recovery has to come before the listing, or folders would be read in the middle of an
    // unfinished change.
    recoverLibraryTransactions();
    std::vector<LibraryPack> packs;
    const auto libraries = getAppDataFolder().getChildFile("Libraries");
    if (!libraries.isDirectory())
        return packs;
    for (const auto& item : juce::RangedDirectoryIterator(libraries, false, "*", juce::File::findDirectories))
    {
        LibraryPack pack;
        if (!readInstalledPackRecord(item.getFile(), pack))
            continue;
        // Two folders can carry the same id in their markers, so the id is compared here and not
        // the folder name.
        bool seen = false;
        for (const auto& p : packs)
            seen = seen || p.id == pack.id;
        if (!seen)
            packs.push_back(std::move(pack));
    }
    return packs;
}

PublishedManifest loadCachedManifest()
{
    juce::String digest;
    {
        // The lock covers only the reading of the policy state; it is released before the manifest
        // is read and parsed, so others do not wait on that work.
        std::lock_guard<std::mutex> guard(updatePolicyStateLock());
        const auto state = readUpdatePolicyState();
        if (state.valid)
            digest = state.catalogSha256;
    }
    const auto text = statefiles::readSmallText(
        statefiles::servicesFolder().getChildFile("android-manifest-cache.json"), kManifestByteLimit + 1);
    juce::String error;
    return parseManifest(text, error, digest);
}

bool isManifestCacheFresh(int days)
{
    const auto text =
        statefiles::readSmallText(statefiles::servicesFolder().getChildFile("android-manifest-cache.time"), 64).trim();
    // At most 18 digits fit a signed 64-bit value, so the conversion below cannot overflow.
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 18)
        return false;
    // A stamp ahead of the clock gives a negative age and counts as not fresh. The widening to 64
    // bits matters from 25 days on, as 25 x 86,400,000 is 2,160,000,000 and exceeds a 32-bit int.
    const juce::int64 age = juce::Time::currentTimeMillis() - text.getLargeIntValue();
    return age >= 0 && age <= (juce::int64) days * 86400000;
}

bool isOfflinePadPack(const juce::String& id)
{
    for (const char* name : { "pad-continuo", "pad-continuos", "culto-offline", "culto-offline-v1" })
        if (id.equalsIgnoreCase(name))
            return true;
    return false;
}
} // namespace TavrelDAWServices
