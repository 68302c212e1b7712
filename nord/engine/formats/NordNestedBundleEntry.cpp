/*
 * Finds and reads bundle entries by path, including entries inside bundles that are themselves
 * stored in a bundle. A direct match in the outer archive is tried first; otherwise the path is
 * followed inwards, one archive per step, each opened from the bytes of the one before. Paths are
 * compared with forward slashes and with letter case intact.
 */
#include "nord/engine/formats/NordNestedBundleEntry.h"

namespace tavreldaw::nord
{
namespace
{
juce::String slashed(const juce::String& path)
{
    return path.replaceCharacter('\\', '/');
}

const BundleEntry* exactEntry(const NordBundleArchive& bundle, const juce::String& wanted)
{
    for (const auto& e : bundle.entries)
        if (slashed(e.path) == wanted)
            return &e;
    return nullptr;
}

// The nested bundle whose path is the longest prefix of `wanted` (followed by "/").
const BundleEntry* enclosingBundle(const NordBundleArchive& bundle, const juce::String& wanted)
{
    const BundleEntry* best = nullptr;
    for (const auto& e : bundle.entries)
    {
        if (e.kind != NordFileKind::Bundle)
            continue;
        const auto p = slashed(e.path);
        if (p.isNotEmpty() && wanted.startsWith(p + "/") && (best == nullptr || p.length() > best->path.length()))
            best = &e;
    }
    return best;
}
} // namespace

juce::String joinNestedEntryPath(const juce::String& nestedBundlePath, const juce::String& innerPath)
{
    return slashed(nestedBundlePath) + "/" + slashed(innerPath);
}

// Each step strips the bundle it opened: "A.ns4b/B.ns4b/x.npno" becomes "B.ns4b/x.npno", then
// "x.npno", which is found in B. The depth limit bounds the work for deeply nested data.
bool findNestedBundleEntry(const NordBundleArchive& outer, const juce::String& path, NestedBundleEntry& found)
{
    found = {};
    auto wanted = slashed(path);
    const NordBundleArchive* current = &outer;
    for (int depth = 0; depth < kMaxNestedBundleDepth; ++depth)
    {
        const auto* nested = enclosingBundle(*current, wanted);
        if (nested == nullptr)
            return false;
        juce::MemoryBlock bytes;
        if (!current->readEntry(nested->index, bytes))
            return false;
        auto inner = std::make_shared<NordBundleArchive>();
        if (!inner->openFromMemory(bytes.getData(), bytes.getSize(), nordPathFileName(slashed(nested->path))))
            return false;
        wanted = wanted.substring(slashed(nested->path).length() + 1);
        // Keeps the archive alive while `current` points to it. The last one opened is the one
        // that holds found.entry.
        found.opened.push_back(inner);
        current = inner.get();
        if (const auto* e = exactEntry(*current, wanted))
        {
            found.entry = *e;
            return true;
        }
    }
    return false;
}

// `nested` receives the opened archives, outermost first, when the entry lay in a nested bundle; a
// direct hit leaves it untouched, so a caller should pass it in empty.
bool readBundleEntryByPath(const NordBundleArchive& bundle, const juce::String& path, juce::MemoryBlock& data,
                           BundleEntry& entry, std::vector<std::shared_ptr<NordBundleArchive>>* nested)
{
    data.reset();
    if (const auto* e = exactEntry(bundle, slashed(path)))
    {
        entry = *e;
        return bundle.readEntry(e->index, data);
    }
    NestedBundleEntry found;
    if (!findNestedBundleEntry(bundle, path, found) || !found.opened.back()->readEntry(found.entry.index, data))
        return false;
    entry = found.entry;
    if (nested != nullptr)
        *nested = std::move(found.opened);
    return true;
}
} // namespace tavreldaw::nord
