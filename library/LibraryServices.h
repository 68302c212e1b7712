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
// result, the packs of the catalogue, the pack installer (PackInstaller.h),
// the start-up check's thread (services/StartupCheckThread.h) and the
// byte-size text.
namespace TavrelDAWServices
{
// "12,3 GB", "450,0 MB", "12 KB"; empty for 0 or less.
juce::String formatByteSize(juce::int64 bytes);

} // namespace TavrelDAWServices
