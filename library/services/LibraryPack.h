#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One sample-library pack of the published manifest, and its download parts.
// Plain values, copied and moved freely (an installer keeps its own copy). The
// field names are those of the manifest's members.
namespace TavrelDAWServices
{
struct LibraryPackPart
{
    juce::String download_url; // trimmed
    juce::String sha256;       // trimmed, lower case
    juce::int64 download_bytes = 0;
};

struct LibraryPack
{
    juce::String id;
    juce::String name;
    juce::String description;
    juce::String version_name;
    juce::String install_folder; // folder name under the data folder's "Libraries"
    juce::String download_url;   // emptied when the pack has parts
    juce::String sha256;         // lower case; emptied when the pack has parts
    juce::String price_label;
    juce::String purchase_url;
    std::vector<LibraryPackPart> parts;
    int version = 1;
    juce::int64 download_bytes = 0;
    juce::int64 installed_bytes = 0;
    bool included = false;
    bool featured = false;

    // Whether the pack can be downloaded at all: parts (or the one file) with
    // allowed addresses, sizes and digests that add up to download_bytes, and
    // an installed size within the limits.
    bool hasValidDownload() const;
    // The parts, or one part made of the pack's own download fields.
    std::vector<LibraryPackPart> downloadParts() const;
};
} // namespace TavrelDAWServices
