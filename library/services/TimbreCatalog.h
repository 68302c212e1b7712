#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrelplatform
{
class HttpsStream;
}

// The maker's catalog of single timbres ("timbre-catalog-v1.json"): the
// records read from it, the rules that decide whether an entry may be
// downloaded, the folder an entry installs into, and the background request
// that fetches the catalog over HTTPS and caches it in the data folder.
// Thread: the parsers and rules are pure and run on any thread; the fetch
// blocks and runs on a worker thread.
namespace TavrelDAWTimbreCatalog
{
struct TimbreCatalogPart
{
    juce::String download_url; // trimmed
    juce::String sha256;       // trimmed, lower case
    juce::int64 download_bytes = 0;
};

struct TimbreCatalogEntry
{
    juce::String id;
    juce::String name;
    juce::String raw_label;
    juce::String category;
    juce::String library_id;       // "tavrel-live" when the file leaves it empty
    juce::String install_relative; // "Imported" when the file leaves it empty
    juce::String download_url;
    juce::String sha256;
    std::vector<TimbreCatalogPart> parts; // the slices of one ZIP, in order
    int file_count = 0;                   // audio files of the timbre; 0 or less: not declared
    juce::int64 download_bytes = 0;       // size of the whole ZIP
    juce::int64 installed_bytes = 0;      // size after extraction; 0 when unknown
    bool included = false;
    bool ready = false;

    // The download fields are well formed (digest, sizes, ids, folder, addresses).
    bool hasValidDownload() const;
    // A complete install of this timbre lies in installFolder (its marker and
    // files, or enough of its audio files for an install without a marker).
    bool isInstalled(const juce::File& installFolder) const;
    // Non-empty audio files of this timbre in folder (sub-folders searched
    // when asked; in "Imported" only the files whose names belong to it).
    int installedFiles(const juce::File& folder, bool searchSubFolders) const;
    // Bytes of the ZIP that still have to come from the service.
    juce::int64 remainingDownloadBytes(const juce::File& downloadsFolder, const juce::File& zip) const;
};

struct TimbreCatalog
{
    bool ok = false;
    juce::String library_id;
    juce::String library_name;
    juce::String error;
    std::vector<TimbreCatalogEntry> instruments; // file order
};

// Limits of a timbre download.
constexpr juce::int64 kMaxTimbreDownloadBytes = 8589934591;
constexpr juce::int64 kMaxTimbrePartBytes = 545259520;
constexpr int kMaxTimbreParts = 64;
constexpr juce::int64 kMaxTimbreInstalledBytes = 85899345920;
constexpr int kCatalogByteLimit = 2097152;

TimbreCatalog parseTimbreCatalog(const juce::String& text);

bool isSha256Hex(const juce::String& text);
bool isSafeInstallRelative(const juce::String& text);
bool isValidTimbreDownloadUrl(const juce::String& url);
// 1 to 64 characters, each a letter, a digit, "-" or "_".
bool isSafeLibraryId(const juce::String& text);

// data folder / "Libraries" / library_id / install_relative.
juce::File timbreInstallFolder(const TimbreCatalogEntry& entry);

// Reads a stream to its end into text (UTF-8): false when more than limit
// bytes arrive, or the deadline (high-resolution milliseconds, 0 = none) passes.
bool readStreamCapped(juce::InputStream& stream, int limit, juce::String& out, double deadlineMs);

// The state one catalog request shares with its owner, who may cancel it.
struct RemoteFetch
{
    std::mutex mutex;
    std::condition_variable finished;
    tavrelplatform::HttpsStream* activeStream = nullptr; // not owned
    bool cancelled = false;
    bool done = false;

    // One HTTPS GET of url: its body, or empty text on any failure.
    static juce::String fetch(const std::shared_ptr<RemoteFetch>& state, const juce::String& url);
    // Sets done under the mutex and wakes every waiter.
    void markDone();
    // The owner's cancel: sets cancelled, cancels the open stream, waits for
    // done at most waitMs. False when the request had not ended by then.
    bool cancelAndWait(int waitMs);
};

// The catalog's address on the service host.
juce::String timbreCatalogUrl();
// The cached copy: data folder / "Services" / "timbre-catalog-v1.json".
juce::File timbreCatalogCacheFile();

// Fetches (once more with "?retry=1" after an empty answer), parses and, when
// the catalog is ok, caches it. Blocking; worker threads.
TimbreCatalog fetchTimbreCatalog(const std::shared_ptr<RemoteFetch>& state);

// The background request of a catalog owner (the instrument editor): one
// short-lived thread runs fetchTimbreCatalog and posts the result to the
// message thread, where deliver gets it while alive still reads true; done is
// marked on the state in every case. False (done marked at once) when the
// thread cannot be started. Message thread.
bool launchTimbreCatalogFetch(std::shared_ptr<std::atomic<bool>> alive, std::shared_ptr<RemoteFetch> state,
                              std::function<void(TimbreCatalog)> deliver);
} // namespace TavrelDAWTimbreCatalog
