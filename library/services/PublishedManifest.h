#pragma once

#include "library/services/BuildVersion.h"
#include "library/services/LibraryPack.h"
#include "library/services/UpdatePolicy.h"

#include <juce_core/juce_core.h>

#include <vector>

// The published manifest ("manifest.json"): the catalogue of sample-library
// packs and the published app fields. It is accepted only when its SHA-256
// equals the catalogue digest pinned by the signed update policy (or, when no
// policy was accepted in this check, the one recorded in the anti-replay
// state). A single bad pack rejects the whole manifest.
// Thread: the parsers are pure and run on any thread.
namespace TavrelDAWServices
{
struct PublishedManifest
{
    int schemaVersion = 0;
    int latestVersionCode = TAVRELDAW_VERSION_CODE;
    int minimumVersionCode = 1;
    juce::String latestVersionName = TAVRELDAW_VERSION_NAME;
    juce::String updateMessage;
    juce::String storeLink = AndroidUpdatePolicy::defaultStoreLink();
    std::vector<LibraryPack> libraries; // document order
    bool valid = false;                 // when false no other field is to be used
};

// The manifest's byte limit (2 MiB).
constexpr int kManifestByteLimit = 2097152;

// Checks the document against the expected lower-case SHA-256 (of the text
// as received or with its line ends and byte-order mark normalised) and reads
// it. On failure error is set and valid is false.
PublishedManifest parseManifest(const juce::String& text, juce::String& error, const juce::String& expectedSha256);

// The app fields, in the form without "version_code" (A) or with it (B).
bool parseAppFields(const juce::var& root, AndroidUpdatePolicy& app, juce::String& error);
bool parseAppBlock(const juce::var& root, AndroidUpdatePolicy& app, juce::String& error);
// One element of "libraries".
bool parseLibraryEntry(const juce::var& element, LibraryPack& pack, juce::String& error);
} // namespace TavrelDAWServices
