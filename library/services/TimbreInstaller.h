#pragma once

#include "library/services/PackDownload.h"
#include "library/services/TimbreCatalog.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrelplatform
{
class HttpsStream;
}

// The single-timbre installer: one thread per timbre that checks the entry,
// settles an interrupted install of it, downloads its ZIP (whole or in
// slices, resuming from what is on disk), verifies the SHA-256, expands the
// archive into a staging folder and commits the files into the timbre's
// install folder under a journal that a crash at any point can roll back.
// Progress and the result reach the owner on the message thread.
// Thread: the owner (message thread) constructs, starts and destroys; the
// work runs on the installer's thread.
namespace TavrelDAWTimbreCatalog
{
class Installer : public juce::Thread
{
public:
    using Progress = std::function<void(float, const juce::String&)>;
    using Finished = std::function<void(juce::Result)>;

    Installer(TimbreCatalogEntry entry, Progress progress, Finished finished);
    // Cancels the download in progress and waits for the thread: destroying
    // the installer is the way to cancel an install.
    ~Installer() override;

    void run() override;

    // Posts a progress report to the message thread (at most one per 0.002 of
    // progress or 200 ms). Installer's thread.
    void reportProgress(float fraction, const juce::String& text);
    juce::Result installTimbre();

    const TimbreCatalogEntry& getEntry() const noexcept { return entry; }

    // The download in progress, registered so the destructor can cancel it.
    void setActiveStream(std::shared_ptr<tavrelplatform::HttpsStream> stream);
    void clearActiveStream(const tavrelplatform::HttpsStream* stream);

    // The limits of a download (DownloadLimits); set before the thread starts
    // (the tests shorten them).
    void setStallTimeout(int milliseconds) noexcept { limits.stallMs = milliseconds; }
    void setDownloadLimits(const TavrelDAWServices::DownloadLimits& newLimits) noexcept { limits = newLimits; }
    const TavrelDAWServices::DownloadLimits& getDownloadLimits() const noexcept { return limits; }

private:
    TimbreCatalogEntry entry;
    Progress progress;
    Finished finished;
    std::mutex streamMutex;
    std::shared_ptr<tavrelplatform::HttpsStream> activeStream;
    TavrelDAWServices::DownloadLimits limits;
    float lastFraction = -1.0f;
    double lastReportMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE(Installer)
};

// The free space kept in reserve on top of what a download, an extraction or
// a copy fallback needs (256 MiB).
constexpr juce::int64 kTimbreSpaceMargin = 268435456;

// Serialises the recovery and the commit of all timbre installs.
std::mutex& timbreInstallLock();

// data folder / "Downloads" / "timbres", and the files of one timbre there.
juce::File timbreDownloadsFolder();
juce::File timbreZipFile(const juce::File& downloads, const juce::String& id);
juce::File timbreSliceFile(const juce::File& downloads, const juce::String& id, int sliceNumber); // 1-based
juce::File timbreStagingFolder(const juce::File& downloads, const juce::String& id);

// Space for purpose on the folder's volume.
juce::Result checkTimbreFreeSpace(const juce::File& folder, juce::int64 bytes, const juce::String& purpose);
// The same decision for a known number of free bytes. Pure.
juce::Result judgeFreeSpace(juce::int64 freeBytes, juce::int64 bytes, const juce::String& purpose);

// ---- download and slice assembly
juce::Result downloadTimbreZip(Installer& installer, const juce::String& source, const juce::File& destination,
                               juce::int64 expectedBytes, const juce::String& expectedSha256, float startFraction,
                               float endFraction, const juce::String& label);
bool isValidTimbreContentRange(const juce::String& value, juce::int64 offset, juce::int64 total);
juce::Result verifyTimbreHash(Installer& installer, const juce::File& file, const juce::String& expectedSha256,
                              const juce::String& label);
juce::Result resumeMultipartAssembly(const TimbreCatalogEntry& entry, const juce::File& downloads,
                                     const juce::File& zip, int& wholeSlices, juce::int64& wholeBytes);
juce::Result appendPartToAssembly(Installer& installer, const juce::File& slice, const juce::File& zip,
                                  juce::int64 offset, const TimbreCatalogPart& part, int index, int count);

// ---- extraction
// refused (when given) is set when the archive's own list of entries broke a
// rule (a path, a name, a size, no sample): the same bytes are refused again.
juce::Result extractTimbreZip(Installer& installer, const juce::File& zip, const juce::File& staging,
                              bool* refused = nullptr);
bool isSafeTimbreZipEntryPath(const juce::String& path);
juce::String lowercaseExtension(const juce::String& path);

// ---- commit, journal and rollback
struct TimbreStagedFile
{
    juce::String name;
    juce::int64 bytes = 0;
};

struct TimbreInstallJournalEntry
{
    juce::String name;
    juce::int64 bytes = 0;
    juce::File source; // in staging; none for the marker
    juce::File target, temporary, backup;
    bool had_target = false;
    bool committed = false;
};

struct TimbreInstallResult
{
    juce::Result result = juce::Result::ok();
    std::vector<TimbreStagedFile> files;
    int audio_file_count = 0;
};

TimbreInstallResult installTimbreFiles(const TimbreCatalogEntry& entry, const juce::File& staging,
                                       const juce::File& installFolder, const std::function<bool()>& shouldCancel,
                                       const std::function<void(int, int)>& progress);
juce::Result validateTimbreStaging(const TimbreCatalogEntry& entry, const juce::File& staging,
                                   juce::Array<juce::File>& files, std::vector<TimbreStagedFile>& staged,
                                   int& audioCount, juce::int64& largest);
juce::Result writeTimbreInstallJournal(const juce::String& id, const juce::File& installFolder,
                                       const std::vector<TimbreInstallJournalEntry>& entries,
                                       const juce::String& phase);
juce::Result recoverTimbreInstall(const juce::String& id, const juce::File& installFolder);
juce::Result rollbackTimbreInstall(const std::vector<TimbreInstallJournalEntry>& entries, bool recovery);
juce::Result cleanupTimbreTemporaries(const juce::File& folder, const juce::String& id, const juce::String& kind);
bool deleteFileRetrying(const juce::File& file, int tries, int pauseMs);
bool moveFileRetrying(const juce::File& source, const juce::File& target, int tries, int pauseMs);

juce::File timbreJournalFile(const juce::File& installFolder, const juce::String& id);
juce::File timbreMarkerFile(const juce::File& installFolder, const juce::String& id);
} // namespace TavrelDAWTimbreCatalog
