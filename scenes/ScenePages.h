#pragma once

#include "scenes/SceneRecords.h"

#include <juce_core/juce_core.h>

#include <functional>

// The scenes' state pages: each scene's whole engine state in a file named by
// the SHA-256 of its content, so the name proves the content, identical
// states share a file and a page is never rewritten in place.
// Threads: message thread (the store's); not synchronised.
class ScenePages
{
public:
    static constexpr juce::int64 maxPageBytes = 268435456; // 256 MiB

    using Log = std::function<void(const juce::String&)>;
    ScenePages(juce::File folder, Log log);

    const juce::File& folder() const noexcept { return pagesFolder; }
    // The page's file, or none for an invalid name.
    juce::File fileFor(const juce::String& name) const;
    // Writes the block (skipped when an identical page exists); the out name is
    // its lower-case SHA-256, empty on failure.
    bool write(const juce::MemoryBlock& block, juce::String& nameOut);
    // Reads and verifies a page; the block is empty on failure.
    bool read(const juce::String& name, juce::MemoryBlock& blockOut);
    // Whether the page can be used (the page verified last only needs to exist).
    bool isAvailable(const juce::String& name);
    // Deletes the page when no slot names it any more.
    void removeIfOrphan(const juce::String& name, const SceneSlots& slots);
    const juce::String& lastVerifiedPage() const noexcept { return lastVerified; }

    // Deletes the temporary files of page writes that a crash cut short. Called
    // at start, before any page is written; returns the count.
    int removeStaleTemporaryFiles() const;

    static juce::String hashOf(const juce::MemoryBlock& block);

private:
    juce::File pagesFolder;
    Log log;
    juce::String lastVerified;
};
