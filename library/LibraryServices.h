#pragma once

#include "library/services/LibraryPack.h"
#include "library/services/PackDownload.h"
#include "library/services/StartupCheck.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// What the startup window needs of the library services: the start-up check's
// result, the packs of the catalogue, the pack installer and the byte-size
// text. The pack installer is not built yet: it cannot start.
namespace TavrelDAWServices
{
// "12,3 GB", "450,0 MB", "12 KB"; empty for 0 or less.
juce::String formatByteSize(juce::int64 bytes);

// Installs one pack on a thread of its own; progress and completion arrive on
// the message thread. Deleting it cancels the install and waits for the thread.
class LibraryInstaller
{
public:
    // How a part file is read for its digest (the installer thread's exit request cancels it).
    using CancelableHashInputStream = TavrelDAWServices::CancelableHashInputStream;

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
