#pragma once

#include "library/services/LibraryPack.h"
#include "library/services/PackDownload.h"
#include "library/services/ResumeJournal.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>

namespace tavrelplatform
{
class HttpsStream;
}

// Installs one sample-library pack of the published manifest on a thread of
// its own: each part is downloaded into its part file (resumed with a range
// request), checked against its published SHA-256, validated and expanded into
// the pack's staging folder and recorded in the resume journal before the next
// part starts; the complete staging folder then replaces the install folder
// through the activation transaction. A cancelled or interrupted install
// leaves staging, journal and finished parts for the next attempt.
// Thread: created, started, cancelled and destroyed on any thread (the
// message thread in the program); run() on its own thread. Progress and the
// completion arrive on the message thread as posted messages that hold their
// own copy of the callback, so callers give callbacks that check a weak
// reference to their component. Deleting the installer cancels and waits.
namespace TavrelDAWServices
{
class LibraryInstaller : public juce::Thread
{
public:
    // How a part file is read for its digest (the installer thread's exit request cancels it).
    using CancelableHashInputStream = TavrelDAWServices::CancelableHashInputStream;

    LibraryInstaller(LibraryPack pack, std::function<void(float, const juce::String&)> progress,
                     std::function<void(bool, const juce::String&)> completion);
    ~LibraryInstaller() override;

    // Callable from any thread, repeatedly: asks the thread to stop and
    // cancels a blocked connect or read at once.
    void cancel();

    // The whole flow on the calling thread (run() calls it); the result's
    // message is the user's.
    juce::Result installPack();

    // (i + f clamped to 0..1) / max(n, 1) * 0.92 + 0.02.
    static float installProgressFraction(int partIndex, double partFraction, int partCount);

    // The limits of a part's download (DownloadLimits); set before the thread
    // starts (the tests shorten them).
    void setStallTimeout(int milliseconds) noexcept { limits.stallMs = milliseconds; }
    void setDownloadLimits(const DownloadLimits& newLimits) noexcept { limits = newLimits; }

private:
    void run() override;
    void reportProgress(float fraction, const juce::String& text);
    void reportPart(int index, int count, double partFraction, const juce::String& text);
    juce::Result checkFreeSpace(const juce::File& libraries, const LibraryResumeJournal& journal,
                                const std::vector<LibraryPackPart>& parts);
    juce::Result installPart(const juce::File& libraries, LibraryResumeJournal& journal, const juce::File& staging,
                             const std::vector<LibraryPackPart>& parts, int index);
    // Expands a verified part; a part whose own bytes are refused ends the
    // install for good: its files, staging and journal go and the pack is
    // remembered as refused.
    juce::Result expandPart(const juce::File& libraries, LibraryResumeJournal& journal, const juce::File& staging,
                            const juce::File& partFile, int index);

    LibraryPack pack;
    std::function<void(float, const juce::String&)> progress;
    std::function<void(bool, const juce::String&)> completion;
    std::mutex streamLock;
    std::shared_ptr<tavrelplatform::HttpsStream> currentStream;
    DownloadLimits limits;
    float lastFraction = -1.0f;
    double lastReportMs = 0.0;
    bool reported = false;

    JUCE_DECLARE_NON_COPYABLE(LibraryInstaller)
};
} // namespace TavrelDAWServices
