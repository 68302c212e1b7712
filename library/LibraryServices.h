#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// What the startup window needs of the library services: the start-up check's
// result, the packs of the catalogue, the pack installer and the byte-size
// text. This build has no library service to ask: the check finds no
// catalogue and has not scanned for libraries, and the installer cannot start.
namespace TavrelDAWServices
{
struct LibraryPack
{
    juce::String id, name, description;
    juce::int64 downloadBytes = 0, installedBytes = 0;
    bool included = false, featured = false;
    // The download: one file or up to 128 parts, each an address.
    juce::StringArray downloadParts;

    // True when the download description is well formed.
    bool hasValidDownload() const;
};

struct StartupCheck
{
    juce::Array<LibraryPack> packs; // manifest order
    bool catalogFetched = false;    // fetched from the service in this check
    bool libraryScanDone = false;
    bool hasInstalledLibraries = false;
};

// "12,3 GB", "450,0 MB", "12 KB"; empty for 0 or less.
juce::String formatByteSize(juce::int64 bytes);

// Runs the start-up check off the message thread and delivers its result on
// the message thread unless alive reads false by then. Message thread.
void startStartupCheck(std::shared_ptr<std::atomic<bool>> alive, std::function<void(const StartupCheck&)> deliver);

// Installs one pack on a thread of its own; progress and completion arrive on
// the message thread. Deleting it cancels the install and waits for the thread.
class LibraryInstaller
{
public:
    LibraryInstaller(LibraryPack pack, std::function<void(float, const juce::String&)> progress,
                     std::function<void(bool, const juce::String&)> completion);
    ~LibraryInstaller();

    // False when the install thread cannot start.
    bool startThread();
    void cancel();

private:
    LibraryPack pack;
    std::function<void(float, const juce::String&)> progress;
    std::function<void(bool, const juce::String&)> completion;
};
} // namespace TavrelDAWServices
