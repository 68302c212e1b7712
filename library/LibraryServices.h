#pragma once

#include "library/services/LibraryPack.h"
#include "library/services/PackDownload.h"
#include "library/services/PackInstaller.h"
#include "library/services/StartupCheck.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// What the startup window needs of the library services: the start-up check's
// result, the packs of the catalogue, the pack installer (PackInstaller.h) and
// the byte-size text. The check's thread is not built yet: the check delivers
// its defaults (no catalogue, no scan).
namespace TavrelDAWServices
{
// "12,3 GB", "450,0 MB", "12 KB"; empty for 0 or less.
juce::String formatByteSize(juce::int64 bytes);

// Runs the start-up check off the message thread and delivers its result on
// the message thread unless alive reads false by then. Message thread.
void startStartupCheck(std::shared_ptr<std::atomic<bool>> alive, std::function<void(const StartupCheck&)> deliver);

} // namespace TavrelDAWServices
