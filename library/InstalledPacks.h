#pragma once

#include "library/services/LibraryPack.h"
#include "library/services/PublishedManifest.h"

#include <juce_core/juce_core.h>

#include <vector>

// The packs installed on this computer as the catalog page lists them (also
// offline), and the manifest the start-up check cached, which the page and
// the timbre picker show until a live one arrives. Every reader is strict: a
// marker that fails any rule drops its folder silently, a missing or stale
// cache gives nothing.
// Thread: any; collectInstalledLibraryPacks settles interrupted activations
// first (under the library journal lock), so it belongs on a worker thread.
namespace TavrelDAWServices
{
// The description an installed pack shows until the online catalog answers.
juce::String installedPackDescription();

// Every valid pack folder of data folder / "Libraries" (one level, file-system
// order; the first folder of an id wins), after recovering interrupted
// activations.
std::vector<LibraryPack> collectInstalledLibraryPacks();

// Whether folder holds a valid installed pack, and its record.
bool readInstalledPackRecord(const juce::File& folder, LibraryPack& pack);

// The manifest cached in data folder / "Services", checked against the catalog
// digest of the stored update-policy state; not valid when there is none.
PublishedManifest loadCachedManifest();

// The cache's time stamp lies between 0 and days x 86,400,000 ms in the past.
bool isManifestCacheFresh(int days);

// The pads pack and the light worship packs that stand in for it.
bool isOfflinePadPack(const juce::String& id);
} // namespace TavrelDAWServices
