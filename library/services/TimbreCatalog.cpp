/*
 * Turns the timbre catalog's JSON into checked entries and fetches that JSON over HTTPS on a
 * detached thread. The worker requests the text up to twice, parses it, caches it only when it
 * holds a usable entry, and posts the catalog to the message thread. The folder rules that drop
 * entries while parsing are applied again when an install folder is built. Worker and owner share
 * one RemoteFetch, whose mutex guards the open stream's pointer and the cancelled and done flags;
 * the worker marks done as its last step.
 */
#include "library/services/TimbreCatalog.h"
#include "platform/BoundedJson.h"
#include "platform/DetachedTask.h"
#include "platform/OutsidePath.h"

#include "library/LibraryFolders.h"
#include "library/LibraryScan.h"
#include "library/services/PackDownload.h"
#include "library/services/ServiceEndpoints.h"
#include "platform/AppSettings.h"
#include "platform/HttpsStream.h"
#include "platform/OutsideText.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace TavrelDAWTimbreCatalog
{
namespace timbrecatalog_detail
{
// A whole number of a JSON member; non-numbers, fractions and values outside
// the type read as 0.
juce::int64 wholeNumber(const juce::var& value, juce::int64 lowest, juce::int64 highest)
{
    if (value.isInt() || value.isInt64())
    {
        const auto n = (juce::int64) value;
        return n < lowest || n > highest ? 0 : n;
    }
    if (value.isDouble())
    {
        const double d = (double) value;
        // The range test is negated so that NaN, which fails every comparison, also gives 0. The
        // floor test then turns 1500.5 into 0 and lets 1500.0 through as 1500.
        if (!(d >= (double) lowest && d <= (double) highest) || d != std::floor(d))
            return 0;
        return (juce::int64) d;
    }
    return 0;
}

juce::String text(const juce::var& object, const char* name)
{
    const auto v = object.getProperty(name, {});
    return v.isString() ? v.toString().trim() : juce::String();
}

bool flag(const juce::var& object, const char* name)
{
    const auto v = object.getProperty(name, {});
    return v.isBool() && (bool) v;
}

constexpr const char* kAllowedNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";

bool catalogIsAudioName(const juce::String& name)
{
    const auto lower = name.toLowerCase();
    return lower.endsWith(".flac") || lower.endsWith(".wav") || lower.endsWith(".aif") || lower.endsWith(".aiff");
}
} // namespace timbrecatalog_detail
using namespace timbrecatalog_detail;

// Surrounding space and either letter case are accepted, so code that compares digests has to
// normalise them first; parseTimbreCatalog stores them trimmed and in lower case.
bool isSha256Hex(const juce::String& t)
{
    const auto trimmed = t.trim();
    return trimmed.length() == 64 && trimmed.containsOnly("0123456789abcdefABCDEF");
}

bool isSafeLibraryId(const juce::String& t)
{
    return TavrelDAWServices::isSafeLibraryId(t); // the same rule as a pack's id
}

// Judges a trimmed copy with backslashes turned into slashes, so whoever uses the path has to
// convert it the same way, as timbreInstallFolder does. "Piano\Grand" passes as two pieces, while
// "a//b" fails on its empty piece and "a/../b" on the "..".
bool isSafeInstallRelative(const juce::String& t)
{
    const auto path = t.trim().replaceCharacter('\\', '/');
    if (path.isEmpty() || path.length() > 320 || path.startsWithChar('/') || path.containsAnyOf(":\r\n"))
        return false;
    juce::StringArray pieces;
    pieces.addTokens(path, "/", {});
    for (const auto& piece : pieces)
        if (piece.isEmpty() || piece == "." || piece == "..")
            return false;
    return true;
}

// Accepts a .zip name or a numbered slice of one, directly below one of two fixed folders of the
// service host. kAllowedNameCharacters has no slash and no percent sign, so the name cannot lead
// into another folder.
bool isValidTimbreDownloadUrl(const juce::String& u)
{
    const auto url = u.trim();
    const auto host = TavrelDAWServices::endpoints::serviceHost();
    const juce::String prefixes[] = { "https://" + host + "/app/android/timbres/",
                                      "https://www." + host + "/app/android/timbres/" };
    juce::String prefix;
    for (const auto& p : prefixes)
        if (url.startsWith(p))
        {
            prefix = p;
            break;
        }
    if (prefix.isEmpty() || url.length() > 360 || url.containsAnyOf("?#\r\n"))
        return false;
    const auto name = url.substring(prefix.length());
    if (name.isEmpty() || name.length() > 200 || !name.containsOnly(kAllowedNameCharacters))
        return false;
    if (name.endsWithIgnoreCase(".zip"))
        return true;
    // For "piano.zip.part03" the search gives 5, the digits start at 5 + 9 = 14 and read "03", so
    // number is 3. "part3" fails for having one digit, "part00" and "part65" for their range.
    const int at = name.toLowerCase().lastIndexOf(".zip.part");
    if (at < 1)
        return false;
    const auto digits = name.substring(at + 9);
    if (digits.length() != 2 || !digits.containsOnly("0123456789"))
        return false;
    const int number = digits.getIntValue();
    return number >= 1 && number <= kMaxTimbreParts;
}

// Checks form only; nothing is fetched or hashed. With slices present the entry's own download_url
// is not looked at, and the slices must add up to the declared size exactly: 300 and 200 bytes
// need a download_bytes of 500.
bool TimbreCatalogEntry::hasValidDownload() const
{
    if (!isSha256Hex(sha256) || download_bytes < 1 || download_bytes > kMaxTimbreDownloadBytes)
        return false;
    if (!isSafeLibraryId(id) || !isSafeLibraryId(library_id) || !isSafeInstallRelative(install_relative))
        return false;
    if (parts.empty())
        return isValidTimbreDownloadUrl(download_url);
    if ((int) parts.size() > kMaxTimbreParts)
        return false;
    juce::int64 sum = 0;
    for (const auto& part : parts)
    {
        if (!isValidTimbreDownloadUrl(part.download_url) || !isSha256Hex(part.sha256) || part.download_bytes < 1
            || part.download_bytes > kMaxTimbrePartBytes)
            return false;
        // 64 slices of at most 520 MiB cannot overflow; the test keeps the rule explicit.
        if (sum > std::numeric_limits<juce::int64>::max() - part.download_bytes)
            return false;
        sum += part.download_bytes;
    }
    return sum == download_bytes;
}

// Text that is not a JSON object gives a catalog with ok false and an error text. Unusable
// elements are skipped one by one, so a bad record does not cost the others, and ok needs at least
// one entry left.
TimbreCatalog parseTimbreCatalog(const juce::String& source)
{
    TimbreCatalog catalog;
    const auto root = tavrel::json::parse(source);
    if (root.getDynamicObject() != nullptr && !root.isArray())
    {
        catalog.library_id = text(root, "library_id");
        catalog.library_name = text(root, "library_name");
        if (const auto* list = root.getProperty("instruments", {}).getArray())
            for (const auto& element : *list)
            {
                if (element.getDynamicObject() == nullptr || element.isArray())
                    continue;
                TimbreCatalogEntry e;
                e.id = text(element, "id");
                e.name = text(element, "name");
                e.raw_label = text(element, "raw_label");
                e.category = text(element, "category");
                e.library_id = text(element, "library_id");
                e.install_relative = text(element, "install_relative");
                e.download_url = text(element, "download_url");
                e.sha256 = text(element, "sha256").toLowerCase();
                e.file_count = (int) wholeNumber(element.getProperty("file_count", {}), INT32_MIN, INT32_MAX);
                // A negative size is kept here and refused later by hasValidDownload.
                e.download_bytes =
                    wholeNumber(element.getProperty("download_bytes", {}), std::numeric_limits<juce::int64>::min(),
                                std::numeric_limits<juce::int64>::max());
                e.installed_bytes =
                    wholeNumber(element.getProperty("installed_bytes", {}), 0, kMaxTimbreInstalledBytes);
                e.included = flag(element, "included");
                e.ready = flag(element, "ready");
                if (const auto* parts = element.getProperty("parts", {}).getArray())
                    for (const auto& p : *parts)
                    {
                        if (p.getDynamicObject() == nullptr || p.isArray())
                            continue;
                        e.parts.push_back(
                            { text(p, "download_url"), text(p, "sha256").toLowerCase(),
                              wholeNumber(p.getProperty("download_bytes", {}), std::numeric_limits<juce::int64>::min(),
                                          std::numeric_limits<juce::int64>::max()) });
                    }
                if (e.id.isEmpty() || e.name.isEmpty())
                    continue;
                // The defaults are filled in before the folder rules and hasValidDownload run,
                // because both refuse an empty library_id or install_relative.
                if (e.library_id.isEmpty())
                    e.library_id = "tavrel-live";
                if (e.install_relative.isEmpty())
                    e.install_relative = "Imported";
                // Both name folders below the libraries: an entry whose names
                // could leave them ("~", "a/../..") is no timbre of ours.
                if (!isSafeLibraryId(e.library_id) || !isSafeInstallRelative(e.install_relative))
                    continue;
                // A ready flag from the catalog is taken as given; the download fields decide only
                // without it, so ready alone does not show that those fields are well formed.
                if (!e.ready)
                    e.ready = e.hasValidDownload();
                catalog.instruments.push_back(std::move(e));
            }
    }
    catalog.ok = !catalog.instruments.empty();
    if (!catalog.ok)
        catalog.error = "Catalogo de timbres vazio ou invalido";
    return catalog;
}

// The defaults are repeated because an entry built in code has not passed through the parser.
// Names that break the rules give an empty File, so a caller has to test for it before using the
// folder.
juce::File timbreInstallFolder(const TimbreCatalogEntry& entry)
{
    const auto id = entry.library_id.isEmpty() ? juce::String("tavrel-live") : entry.library_id;
    const auto relative = entry.install_relative.isEmpty() ? juce::String("Imported")
                                                           : entry.install_relative.trim().replaceCharacter('\\', '/');
    // An entry made in code rather than read from a catalog is held to the
    // catalog's rules here: no folder at all rather than one outside.
    if (!isSafeLibraryId(id) || !isSafeInstallRelative(relative))
        return {};
    // Each piece is one folder's name as the catalog gave it, joined as text:
    // the framework reads a name that begins with "~" as a home folder.
    return tavrel::paths::plainChild(installedLibraryFolder(id), relative);
}

// Outside "Imported" each non-empty audio file counts. Inside it, the timbre name derived from the
// file name must equal the label, ignoring case; the contains test comes first and spares the
// derivation for names that lack the label.
int TimbreCatalogEntry::installedFiles(const juce::File& folder, bool searchSubFolders) const
{
    const bool imported = install_relative.equalsIgnoreCase("Imported");
    const auto label = raw_label.isNotEmpty() ? raw_label : name;
    int count = 0;
    for (const auto& item : juce::RangedDirectoryIterator(folder, searchSubFolders, "*", juce::File::findFiles))
    {
        const auto file = item.getFile();
        if (!catalogIsAudioName(file.getFileName()) || item.getFileSize() <= 0)
            continue;
        if (imported)
        {
            const auto base = file.getFileNameWithoutExtension();
            if (!base.containsIgnoreCase(label) || !timbreNameFromSampleFile(base).equalsIgnoreCase(label))
                continue;
        }
        ++count;
    }
    return count;
}

// A read of 0 or less ends the loop, so a broken stream looks like its end here; a caller that
// must tell them apart asks the stream afterwards, as RemoteFetch::fetch does. The deadline is
// tested around each read and does not interrupt one that blocks.
bool readStreamCapped(juce::InputStream& stream, int limit, juce::String& out, double deadlineMs)
{
    out.clear();
    if (limit < 1)
        return false;
    juce::MemoryBlock block;
    juce::int64 total = 0;
    constexpr int kChunk = 16384;
    juce::HeapBlock<char> chunk(kChunk);
    const auto late = [deadlineMs] {
        return deadlineMs > 0.0 && juce::Time::getMillisecondCounterHiRes() >= deadlineMs;
    };
    for (;;)
    {
        if (late())
            return false;
        // Asks for one byte beyond the limit so that an excess shows. With limit 100 and 90 bytes
        // read, want is 11: getting 10 makes 100 and is allowed, getting 11 makes 101 and fails.
        const auto want = (int) juce::jmin((juce::int64) limit - total + 1, (juce::int64) kChunk);
        const int got = stream.read(chunk.get(), want);
        if (late())
            return false;
        if (got <= 0)
            break;
        total += got;
        if (total > limit)
            return false;
        block.append(chunk.get(), (size_t) got);
    }
    const auto text = tavrel::text::fromOutsideBytes(block.getData(), block.getSize(), (std::size_t) limit);
    if (!text)
        return false;
    out = *text;
    return true;
}

// The stream's pointer is published in state so that the owner can cancel it from another thread.
// cancelled is tested under the same lock, so a cancel either ends the request here or finds the
// stream. With a null state the request cannot be cancelled.
juce::String RemoteFetch::fetch(const std::shared_ptr<RemoteFetch>& state, const juce::String& url)
{
    tavrelplatform::HttpsStream::Options options;
    options.connectTimeoutMs = 30000;
    auto stream = std::make_unique<tavrelplatform::HttpsStream>(url, options);
    if (state != nullptr)
    {
        std::lock_guard<std::mutex> g(state->mutex);
        if (state->cancelled)
            return {};
        state->activeStream = stream.get();
    }
    // Has to run before the stream is destroyed, because cancelAndWait uses the bare pointer under
    // this mutex. A return added after the pointer is set must call release first.
    const auto release = [&state] {
        if (state != nullptr)
        {
            std::lock_guard<std::mutex> g(state->mutex);
            state->activeStream = nullptr;
        }
    };
    juce::String body;
    if (!stream->connect() || stream->isError())
    {
        juce::Logger::writeToLog("TIMBRE-CATALOG stream null url=" + url);
    }
    else if (const int status = stream->getStatusCode(); status != 0 && (status < 200 || status > 299))
    {
        juce::Logger::writeToLog("TIMBRE-CATALOG http=" + juce::String(status) + " url=" + url);
    }
    else if (!readStreamCapped(*stream, kCatalogByteLimit, body, 0.0) || stream->isError())
    {
        // A read ended by a cancel or a broken connection is no body either.
        if (!stream->isError())
            juce::Logger::writeToLog("TIMBRE-CATALOG resposta excedeu 2 MB url=" + url);
        body.clear();
    }
    release();
    return body;
}

// done is set under the mutex so that a waiter cannot miss it between testing the flag and going
// to sleep.
void RemoteFetch::markDone()
{
    {
        std::lock_guard<std::mutex> g(mutex);
        done = true;
    }
    finished.notify_all();
}

// The wait gives the mutex up, which lets the worker clear activeStream and mark done. After a
// false the worker may still be running; it holds its own shared pointer, so the state outlives
// the owner.
bool RemoteFetch::cancelAndWait(int waitMs)
{
    std::unique_lock<std::mutex> l(mutex);
    cancelled = true;
    if (activeStream != nullptr)
        activeStream->cancel();
    return finished.wait_for(l, std::chrono::milliseconds(waitMs), [this] { return done; });
}

juce::String timbreCatalogUrl()
{
    return "https://" + TavrelDAWServices::endpoints::serviceHost() + "/app/android/timbres/timbre-catalog-v1.json";
}

juce::File timbreCatalogCacheFile()
{
    return getAppDataFolder().getChildFile("Services").getChildFile("timbre-catalog-v1.json");
}

// After a cancel the next request returns empty at once, so a cancelled fetch carries the same
// error text as a lost connection. A body that does not parse is not requested again and leaves
// the earlier cache file as it was.
TimbreCatalog fetchTimbreCatalog(const std::shared_ptr<RemoteFetch>& state)
{
    const auto url = timbreCatalogUrl();
    auto body = RemoteFetch::fetch(state, url);
    if (body.isEmpty())
        body = RemoteFetch::fetch(state, url + "?retry=1");
    if (body.isEmpty())
    {
        TimbreCatalog failed;
        failed.error = "Sem conexao com o catalogo de timbres";
        juce::Logger::writeToLog("TIMBRE-CATALOG: " + failed.error);
        return failed;
    }
    auto catalog = parseTimbreCatalog(body);
    if (catalog.ok)
    {
        const auto cache = timbreCatalogCacheFile();
        cache.getParentDirectory().createDirectory();
        // The text as received, with CR LF line ends; a failed write only loses the cache.
        const auto crlf = body.replace("\r\n", "\n").replace("\n", "\r\n");
        cache.replaceWithData(crlf.toRawUTF8(), crlf.getNumBytesAsUTF8());
        juce::Logger::writeToLog("TIMBRE-CATALOG ok n=" + juce::String((int) catalog.instruments.size()));
    }
    else
    {
        juce::Logger::writeToLog("TIMBRE-CATALOG parse falhou bytes=" + juce::String(body.length()));
    }
    return catalog;
}
// alive is read before the request, before the post and on the message thread, since the owner may
// go at any point between. done is marked after the post, not after the delivery, so a true from
// cancelAndWait does not mean that deliver has run.
bool launchTimbreCatalogFetch(std::shared_ptr<std::atomic<bool>> alive, std::shared_ptr<RemoteFetch> state,
                              std::function<void(TimbreCatalog)> deliver)
{
    const bool launched = tavrelplatform::launchDetached([alive, state, deliver] {
        if (alive != nullptr && alive->load())
        {
            auto catalog = fetchTimbreCatalog(state);
            if (alive->load() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                juce::MessageManager::callAsync([alive, deliver, catalog]() mutable {
                    if (alive->load() && deliver)
                        deliver(std::move(catalog));
                });
        }
        if (state != nullptr)
            state->markDone();
    });
    // No thread will mark done now, and an owner in cancelAndWait would otherwise sit out its full
    // waitMs.
    if (!launched && state != nullptr)
        state->markDone();
    return launched;
}
} // namespace TavrelDAWTimbreCatalog
