/*
 * Obtains the published manifest and turns it into library packs. fetchPublishedManifest first
 * gets the update policy, whose catalogSha256 fixes which manifest text is acceptable, then passes
 * each downloaded body to parseManifest. That function compares the digest before it parses any
 * JSON, reads the app fields in one of two forms, and collects the libraries; one bad entry
 * rejects the whole manifest. When no live answer is valid, the cached text goes through the same
 * function with the same digest.
 */
#include "library/services/PublishedManifest.h"

#include "library/services/PackDownload.h"
#include "library/services/ServiceEndpoints.h"
#include "library/services/SignedPolicyEnvelope.h"
#include "library/services/StartupCheck.h"
#include "library/services/StateFiles.h"
#include "platform/BoundedJson.h"
#include "platform/LogLine.h"
#include "platform/Sha256.h"

#include <cmath>
#include <set>

namespace TavrelDAWServices
{
namespace
{
// Hashes the UTF-8 bytes without the terminating zero. parseManifest compares the result
// case-sensitively with a lower-case digest.
juce::String utf8Sha(const juce::String& text)
{
    return tavrelplatform::sha256Hex(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Drops a leading byte order mark and turns all line ends into LF. CRLF has to be replaced before
// the lone CR, or each CRLF would become two line feeds.
juce::String normalised(const juce::String& text)
{
    auto copy = text;
    if (copy[0] == 0xfeff)
        copy = copy.substring(1);
    return copy.replace("\r\n", "\n").replace("\r", "\n");
}

// The length test is needed as well, because containsOnly accepts an empty string. Upper-case hex
// fails, so callers that tolerate it lower the text first.
bool isLowerHexOfLength(const juce::String& text, int length)
{
    return text.length() == length && text.containsOnly("0123456789abcdef");
}

// Gives a void value both when the member is missing and when object is not an object, so callers
// can chain look-ups without checking each level.
juce::var member(const juce::var& object, const char* name)
{
    if (auto* o = object.getDynamicObject())
        return o->getProperty(name);
    return {};
}

// Tells a member that is present from one that is absent, whatever its value; member() alone
// cannot do that for a void value.
bool hasMember(const juce::var& object, const char* name)
{
    auto* o = object.getDynamicObject();
    return o != nullptr && o->hasProperty(name);
}
} // namespace

// Reads the form whose root carries the latest_* names. app is reset first and its valid flag is
// set as the very last step, so after a failure the other fields may be filled in but must not be
// used.
bool parseAppFields(const juce::var& root, AndroidUpdatePolicy& app, juce::String& error)
{
    app = {};
    if (jsonMemberCount(root) < 0)
    {
        error = "Raiz da politica precisa ser um objeto";
        return false;
    }
    juce::int64 schema = 0, latest = 0, minimum = 0;
    if (!jsonToBoundedInt64(member(root, "schema_version"), kWholeNumberLimit, schema)
        || !jsonToBoundedInt64(member(root, "latest_version_code"), kWholeNumberLimit, latest)
        || !jsonToBoundedInt64(member(root, "minimum_version_code"), kWholeNumberLimit, minimum))
    {
        error = "Campos de versao invalidos";
        return false;
    }
    app.schemaVersion = (int) schema;
    app.latestVersionCode = (int) latest;
    app.minimumVersionCode = (int) minimum;
    app.latestVersionName = jsonText(root, "latest_version_name");
    app.updateMessage = jsonText(root, "update_message");
    app.storeLink = jsonText(root, "play_store_url");
    const auto packageId = jsonText(root, "package_id");
    // The order 1 <= minimum <= latest must hold: minimum 5 with latest 7 passes, minimum 8 with
    // latest 7 is rejected. The package id has to be the one this program is built for.
    if (schema != 1 || latest < minimum || minimum < 1 || !isSafeVersionName(app.latestVersionName)
        || !isSafeCatalogText(app.updateMessage) || !isAllowedUpdateLink(app.storeLink)
        || packageId != endpoints::androidPackageId())
    {
        error = "Campos de versao, pacote, texto ou URL rejeitados";
        return false;
    }
    app.valid = true;
    return true;
}

// Reads the form with version_code and an apk block. It is stricter than parseAppFields, since the
// member counts must match exactly and an unknown extra field is enough to reject the manifest.
bool parseAppBlock(const juce::var& root, AndroidUpdatePolicy& app, juce::String& error)
{
    app = {};
    if (jsonMemberCount(root) < 0)
    {
        error = "Raiz do manifesto precisa ser um objeto";
        return false;
    }
    // The long form needs all four extra names. With only three of them this is false, and the
    // root's 11 members then fail the test for 8 below.
    const bool longForm = hasMember(root, "latest_version_code") && hasMember(root, "latest_version_name")
                          && hasMember(root, "update_message") && hasMember(root, "play_store_url");
    const auto apk = member(root, "apk");
    juce::int64 schema = 0, code = 0, minimum = 0, apkBytes = 0;
    if (jsonMemberCount(root) != (longForm ? 12 : 8) || jsonMemberCount(apk) != 4
        || !member(root, "libraries").isArray()
        || !jsonToBoundedInt64(member(root, "schema_version"), kWholeNumberLimit, schema)
        || !jsonToBoundedInt64(member(root, "version_code"), kWholeNumberLimit, code)
        || !jsonToBoundedInt64(member(root, "minimum_version_code"), kWholeNumberLimit, minimum)
        || !jsonToBoundedInt64(member(apk, "bytes"), kMaxPackBytes, apkBytes))
    {
        error = "Campos do manifesto publicado invalidos";
        return false;
    }
    const auto versionName = jsonText(root, "version_name");
    const auto apkUrl = jsonText(apk, "url");
    juce::String message;
    bool ok = true;
    // The long form states some values twice, and both copies must agree: version_code 7 with
    // latest_version_code 8 is rejected. In the short form the message stays empty.
    if (longForm)
    {
        juce::int64 latest = 0;
        message = jsonText(root, "update_message");
        ok = jsonToBoundedInt64(member(root, "latest_version_code"), kWholeNumberLimit, latest) && latest == code
             && jsonText(root, "latest_version_name") == versionName && isSafeCatalogText(message)
             && jsonText(root, "play_store_url") == apkUrl;
    }
    // Starting from the earlier ok keeps a long-form mismatch from being overwritten. The digests
    // and the commit are checked for length and lower-case hex here.
    ok = ok && schema == 1 && code >= minimum && minimum >= 1
         && jsonText(root, "package_id") == endpoints::androidPackageId() && isSafeVersionName(versionName)
         && isLowerHexOfLength(jsonText(root, "source_commit"), 40) && isSignedApkUrl(apkUrl)
         && isLowerHexOfLength(jsonText(apk, "sha256"), 64)
         && isLowerHexOfLength(jsonText(apk, "signing_certificate_sha256"), 64) && apkBytes >= 1;
    if (!ok)
    {
        error = "Metadados do manifesto publicado rejeitados";
        return false;
    }
    // The policy is filled only after every check. storeLink takes the APK address, where
    // parseAppFields takes play_store_url, so later code can read one field for both forms.
    app.schemaVersion = 1;
    app.latestVersionCode = (int) code;
    app.minimumVersionCode = (int) minimum;
    app.latestVersionName = versionName;
    app.updateMessage = message;
    app.storeLink = apkUrl;
    app.valid = true;
    return true;
}

// Fills pack step by step and may leave it half filled on failure, so the caller must discard it
// when this returns false. The id, folder and text lengths are not judged here but in
// parseManifest.
bool parseLibraryEntry(const juce::var& element, LibraryPack& pack, juce::String& error)
{
    pack = {};
    if (jsonMemberCount(element) < 0)
    {
        error = "Entrada de biblioteca precisa ser um objeto";
        return false;
    }
    pack.id = jsonText(element, "id");
    pack.name = jsonText(element, "name");
    pack.description = jsonText(element, "description");
    pack.version_name = jsonText(element, "version_name");
    pack.install_folder = jsonText(element, "install_folder");
    pack.download_url = jsonText(element, "download_url");
    // Lowered so that a digest published in upper case still passes later comparisons; the digests
    // of the parts get the same treatment.
    pack.sha256 = jsonText(element, "sha256").toLowerCase();
    pack.price_label = jsonText(element, "price_label");
    pack.purchase_url = jsonText(element, "purchase_url");
    // A missing member is a void value, which converts to false, so both flags are off unless the
    // entry sets them.
    pack.included = (bool) member(element, "included");
    pack.featured = (bool) member(element, "featured");
    const auto& id = pack.id;

    juce::int64 version = 0, downloadBytes = 0, installedBytes = 0;
    // The version must be at least 1. The sizes have no such lower bound here, because an entry
    // without a download is allowed; the end of the method settles which case applies.
    if (!jsonToBoundedInt64(member(element, "version"), kWholeNumberLimit, version) || version < 1
        || !jsonToBoundedInt64(member(element, "download_bytes"), kMaxPackBytes, downloadBytes)
        || !jsonToBoundedInt64(member(element, "installed_bytes"), kMaxPackBytes, installedBytes))
    {
        error = "Versao ou tamanhos invalidos na biblioteca " + id;
        return false;
    }
    pack.version = (int) version;
    pack.download_bytes = downloadBytes;
    pack.installed_bytes = installedBytes;

    const auto parts = member(element, "parts");
    // No parts member means a pack described by its own address and digest. If the member is
    // present it has to be a non-empty array, so an empty list is an error and not a fallback to
    // the single file.
    if (!parts.isVoid())
    {
        const auto* list = parts.getArray();
        if (list == nullptr || list->isEmpty() || list->size() > kMaxPackParts)
        {
            error = "Lista de partes invalida na biblioteca " + id;
            return false;
        }
        std::set<juce::String> seen;
        juce::int64 total = 0;
        for (const auto& p : *list)
        {
            if (jsonMemberCount(p) < 0)
            {
                error = "Parte nao-objeto na biblioteca " + id;
                return false;
            }
            LibraryPackPart part;
            part.download_url = jsonText(p, "download_url");
            part.sha256 = jsonText(p, "sha256").toLowerCase();
            juce::int64 bytes = 0;
            const bool sizeOk = jsonToBoundedInt64(member(p, "download_bytes"), kMaxPartBytes, bytes) && bytes >= 1;
            part.download_bytes = bytes;
            // Added before the combined test below, so the loop stops at the very part that takes
            // the sum past kMaxPackBytes. The set in that test refuses an address listed twice.
            total += bytes;
            if (!sizeOk || !isAllowedLibraryFileUrl(part) || !isLowerHexOfLength(part.sha256, 64)
                || !seen.insert(part.download_url).second || total > kMaxPackBytes)
            {
                error = "Parte invalida ou duplicada na biblioteca " + id;
                return false;
            }
            pack.parts.push_back(part);
        }
        // The parts must add up exactly: 400 and 600 bytes need a declared download_bytes of 1000.
        if (total != pack.download_bytes)
        {
            error = "Soma das partes diverge na biblioteca " + id;
            return false;
        }
        // With parts present, the entry's own address and digest are dropped, so the parts are the
        // only download description that hasValidDownload and the installer get to see.
        pack.download_url.clear();
        pack.sha256.clear();
    }

    // Any trace of a download requires a complete one: a digest without an address already leads
    // to hasValidDownload. With no trace at all, the entry is a plain catalogue item and must
    // declare an installed size of 0.
    if (!pack.parts.empty() || pack.download_url.isNotEmpty() || pack.sha256.isNotEmpty() || pack.download_bytes > 0)
    {
        if (!pack.hasValidDownload())
        {
            error = "Download ou tamanho instalado invalido na biblioteca " + id;
            return false;
        }
    }
    else if (pack.installed_bytes != 0)
    {
        error = "Biblioteca sem download declarou tamanho instalado";
        return false;
    }
    return true;
}

// Every failure returns the untouched result object with error set. The catalogue is built in a
// separate object that is returned only at the end, so a caller cannot receive part of a list.
PublishedManifest parseManifest(const juce::String& text, juce::String& error, const juce::String& expectedSha256)
{
    error.clear();
    PublishedManifest result;
    if (text.isEmpty() || text.getNumBytesAsUTF8() > (size_t) kManifestByteLimit)
    {
        error = "Manifesto vazio ou grande demais";
        return result;
    }
    // The digest may match either the normalised or the raw text. A manifest signed with LF but
    // delivered with CRLF matches through the first; in both cases the normalised text is what
    // gets parsed.
    const auto clean = normalised(text);
    if (!isLowerHexOfLength(expectedSha256, 64)
        || (utf8Sha(clean) != expectedSha256 && utf8Sha(text) != expectedSha256))
    {
        error = "Manifesto nao corresponde ao SHA-256 assinado";
        return result;
    }
    juce::var root;
    const auto parsed = tavrel::json::parse(clean, root);
    if (parsed.failed())
    {
        error = "JSON invalido: " + parsed.getErrorMessage();
        return result;
    }
    if (jsonMemberCount(root) < 0)
    {
        error = "Raiz do manifesto precisa ser um objeto";
        return result;
    }
    AndroidUpdatePolicy app;
    // version_code alone picks the parser. The long form has latest_version_code as well and still
    // goes to parseAppBlock; a root with only the latest_* names goes to parseAppFields.
    const bool formB = !member(root, "version_code").isVoid();
    if (!(formB ? parseAppBlock(root, app, error) : parseAppFields(root, app, error)))
        return result;

    PublishedManifest manifest;
    manifest.schemaVersion = app.schemaVersion;
    manifest.latestVersionCode = app.latestVersionCode;
    manifest.minimumVersionCode = app.minimumVersionCode;
    manifest.latestVersionName = app.latestVersionName;
    manifest.updateMessage = app.updateMessage;
    manifest.storeLink = app.storeLink;

    const auto libraries = member(root, "libraries");
    // A missing list passes and yields an empty catalogue. This can happen only in the
    // parseAppFields form, since parseAppBlock insists on an array.
    if (!libraries.isVoid() && !libraries.isArray())
    {
        error = "Campo libraries precisa ser um array";
        return result;
    }
    // Ids and folders must each be unique: two packs that shared a folder would replace one
    // another when installed.
    std::set<juce::String> ids, folders;
    if (const auto* list = libraries.getArray())
        for (const auto& element : *list)
        {
            LibraryPack pack;
            if (!parseLibraryEntry(element, pack, error))
                return result;
            // These fields were copied unchecked by parseLibraryEntry. The id and folder matter
            // most, as the installer uses the folder name to build a path on disk.
            if (!isSafeLibraryId(pack.id) || !isSafeLibraryId(pack.install_folder) || pack.name.isEmpty()
                || pack.name.length() > 80 || pack.description.length() > 320 || pack.download_bytes > kMaxPackBytes
                || pack.installed_bytes > kMaxPackBytes)
            {
                error = "Metadados rejeitados na biblioteca " + pack.id;
                return result;
            }
            if (!ids.insert(pack.id).second || !folders.insert(pack.install_folder).second)
            {
                error = "ID ou pasta duplicada no catalogo: " + pack.id;
                return result;
            }
            // An unusable purchase link is cleared without rejecting the entry. It survives only
            // when it is well-formed HTTPS and included is true, so a pack with included false
            // ends up without a link.
            if (!(pack.purchase_url.startsWithIgnoreCase("https://") && juce::URL(pack.purchase_url).isWellFormed()
                  && pack.included))
                pack.purchase_url.clear();
            manifest.libraries.push_back(std::move(pack));
        }
    manifest.valid = true;
    return manifest;
}

StartupCheck fetchPublishedManifest(int budgetMs, HttpsCancelState* cancelState)
{
    StartupCheck check;
    // The policy request gets its own budget, held between 250 and 5000 ms: a budgetMs of 8000
    // gives 5000, and 100 gives 250.
    const auto policy = fetchUpdatePolicy(juce::jlimit(250, 5000, budgetMs), cancelState);
    check.updatePolicy = policy.updatePolicy;
    check.updateLive = policy.updateLive;
    check.updateFromCache = policy.updateFromCache;
    check.updateError = policy.updateError;
    check.updateStatus = policy.updateStatus;
    // Stays 1 if no attempt below gets as far as an HTTP answer.
    check.catalogStatus = 1;

    auto expected = check.updatePolicy.catalogSha256.toLowerCase();
    if (!isLowerHexOfLength(expected, 64))
    {
        // Falls back to the digest kept in the stored policy state, read under that state's lock.
        // It has to pass the same format test below before it is used.
        std::lock_guard<std::mutex> g(updatePolicyStateLock());
        const auto state = readUpdatePolicyState();
        if (state.valid)
            expected = state.catalogSha256;
    }
    if (!isLowerHexOfLength(expected, 64))
    {
        // Without a digest there is nothing to check a manifest against, so neither the network
        // nor the cache is tried.
        check.catalogError = "Catalogo bloqueado: politica assinada sem SHA-256 confiavel";
        check.catalogStatus = check.updateStatus == 0 ? 3 : check.updateStatus;
        return check;
    }

    // The clock starts after the policy request, so time spent there is not taken from this
    // budget. Both attempts below share the one deadline.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax(budgetMs, 250);
    const auto first = endpoints::manifestUrl();
    // The second address differs only in its query, which HTTP caches treat as a separate
    // resource.
    for (const auto& address : { first, first + "?retry=1" })
    {
        // Rounded down, so less than one millisecond left counts as none and ends the loop.
        const int timeLeft = (int) std::floor(deadline - juce::Time::getMillisecondCounterHiRes());
        if (timeLeft <= 0)
            break;
        const auto response = httpsGetJson(address, kManifestByteLimit, timeLeft, deadline, cancelState);
        if (response.error.isNotEmpty())
        {
            // An attempt without an HTTP answer records its error but leaves catalogStatus alone,
            // then moves on to the next address.
            check.catalogError = address + ": " + response.error;
            continue;
        }
        const bool success = response.status >= 200 && response.status <= 299;
        juce::String reason;
        PublishedManifest manifest;
        if (!success)
            reason = response.status >= 300 && response.status <= 399 ? "Redirecionamento HTTPS recusado"
                                                                      : "Resposta HTTP sem sucesso";
        else if (response.body.getNumBytesAsUTF8() > (size_t) kManifestByteLimit)
            reason = "Manifesto excede 2 MB";
        else
            manifest = parseManifest(response.body, reason, expected);
        if (manifest.valid)
        {
            check.manifest = std::move(manifest);
            check.catalogLive = true;
            check.catalogStatus = 0;
            // Only a body that passed every check is stored, and it is stored as received; reading
            // it back runs it through parseManifest again.
            cacheManifest(response.body);
            break;
        }
        // Keeps the higher value of the two attempts: a rejected 200 answer gives 3, and a 404 on
        // the retry (2) does not lower it. A valid manifest sets 0 instead.
        check.catalogStatus = juce::jmax(check.catalogStatus, success ? 3 : 2);
        check.catalogError = address + " / HTTP " + juce::String(response.status) + ": " + reason;
    }

    const auto folder = statefiles::servicesFolder();
    // The cached text must match the digest now expected, so one saved under a different digest is
    // ignored even when fresh. On success the status and error of the live attempts stay as they
    // are, and catalogFromCache tells where the manifest came from.
    if (!check.manifest.valid && isCacheFresh(folder.getChildFile("android-manifest-cache.time"), 7))
    {
        juce::String ignored;
        auto cached = parseManifest(
            statefiles::readSmallText(folder.getChildFile("android-manifest-cache.json"), kManifestByteLimit + 1),
            ignored, expected);
        if (cached.valid)
        {
            check.manifest = std::move(cached);
            check.catalogFromCache = true;
        }
    }

    // Logged whenever the policy or the catalogue did not come live, even if the cache supplied a
    // valid manifest.
    if (!(check.updateLive && check.catalogLive && check.manifest.valid))
        tavrel::logging::logLine("TavrelDAW distribution check: update=" + check.updateError
                                 + " catalog=" + check.catalogError + " update_http=" + (check.updateLive ? "1" : "0")
                                 + " catalog_http=" + (check.catalogLive ? "1" : "0"));
    return check;
}
} // namespace TavrelDAWServices
