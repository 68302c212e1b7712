#pragma once

#include "nord/engine/formats/NordBundleArchive.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// An entry of a bundle kept inside a bundle, named from the outer file alone:
// the nested bundle's own entry path, "/", then the path inside it (and so on
// for a bundle nested deeper). A channel that plays a program of a nested
// bundle saves the outer file with such a path, so a restart finds the
// program again; no entry of the outer bundle is ever shadowed, because an
// exact entry path is always looked up first by the callers.
//
// Thread contract: plain functions; the archives they open belong to the caller.
namespace tavreldaw::nord
{
// How deep nested bundles are followed (a bundle of bundles of bundles...).
constexpr int kMaxNestedBundleDepth = 4;

// The path naming `innerPath` inside the nested bundle stored at `nestedBundlePath`.
juce::String joinNestedEntryPath(const juce::String& nestedBundlePath, const juce::String& innerPath);

struct NestedBundleEntry
{
    // Every nested bundle opened on the way, outermost first; the last one holds `entry`.
    std::vector<std::shared_ptr<NordBundleArchive>> opened;
    BundleEntry entry;
};

// Follows `path` (backslashes read as slashes) into the nested bundles of
// `outer`: at each level the longest bundle entry whose path and "/" begin
// the rest is read into memory and opened, and the remainder is looked up in
// it. False when the path does not run through a nested bundle, a nested
// bundle does not open, or the entry is not there.
bool findNestedBundleEntry(const NordBundleArchive& outer, const juce::String& path, NestedBundleEntry& found);

// Reads the entry `path` names: an entry of `bundle` itself, else one inside a
// nested bundle (then `nested` receives the bundles opened on the way, so the
// caller may keep them for the entry's companions). The entry is read whole
// within the archives' own caps and must not be empty.
bool readBundleEntryByPath(const NordBundleArchive& bundle, const juce::String& path, juce::MemoryBlock& data,
                           BundleEntry& entry, std::vector<std::shared_ptr<NordBundleArchive>>* nested = nullptr);
} // namespace tavreldaw::nord
