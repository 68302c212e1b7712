#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// A bounded walk of a folder tree for the library checks: every item below
// the root, depth first, with symbolic links either reported as links and not
// entered, or followed with each real folder entered at most once (so a link
// cycle ends), and a cap on the items visited and on the depth, so a hostile
// or broken tree cannot keep a scan busy for ever.
// Thread: any; no state.
namespace TavrelDAWServices::detail
{
struct WalkItem
{
    juce::File file;       // empty for an item whose name is not UTF-8 text
    bool isFolder = false; // a folder (a followed link to one included)
    bool isLink = false;   // the item itself is a symbolic link
    juce::int64 size = 0;  // files: bytes (of the link's target when followed)
};

struct WalkOptions
{
    bool followLinks = false;
    int maxItems = 1000000;
    int maxDepth = 64;
};

enum class WalkEnd
{
    Finished, // every item was visited
    Stopped,  // the visitor answered false
    Capped    // the item or depth cap was reached
};

// visit answers false to stop. An unreadable folder is passed over.
WalkEnd walkFolder(const juce::File& root, const WalkOptions& options,
                   const std::function<bool(const WalkItem&)>& visit);
} // namespace TavrelDAWServices::detail
