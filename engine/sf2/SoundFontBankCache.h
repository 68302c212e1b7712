#pragma once

#include "engine/sf2/SoundFontBank.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrelsf2
{
// Banks read from disk, found again by their file: a bank that another channel
// plays is shared rather than read a second time, and banks that left their
// channels are kept up to a byte cap (oldest first out), so that a scene recall
// brings back a bank the player used before without reading it again (a large
// General MIDI bank takes tens of milliseconds to read even from the disk cache).
// A bank is known by its file's full path, size and modification time: a file
// edited or replaced since is read afresh.
//
// Thread contract: any thread but the audio thread (one lock). Banks are
// immutable; the cache only drops references, so a bank is freed by whichever
// holder lets go last, never on the audio thread as long as instances are
// destroyed off it.
class SoundFontBankCache
{
public:
    explicit SoundFontBankCache(std::int64_t capBytes) : cap(capBytes > 0 ? capBytes : 0) {}

    // The key of a bank file as it is on disk now.
    static juce::String keyFor(const juce::File& file);
    // Bytes a bank's samples take in memory.
    static std::int64_t bytesOf(const SoundFontBank& bank) noexcept;

    // The bank read for `key` that a channel still plays or that is kept; none
    // when there is no such bank.
    std::shared_ptr<SoundFontBank> find(const juce::String& key);
    // A bank just read from the file of `key`.
    void noteRead(const juce::String& key, const std::shared_ptr<SoundFontBank>& bank);
    // A bank that left a channel: kept as the newest when it was read for a key
    // and fits the cap; older kept banks leave to make room.
    void keep(const std::shared_ptr<SoundFontBank>& bank);

    // Whether a bank read from the file at this path is still alive (played or
    // kept), whatever the file is like now: asks nothing of the file.
    bool holdsBankOf(const juce::String& fullPath) const;

    std::int64_t bytesKept() const;
    int banksKept() const;

private:
    struct Known
    {
        juce::String key;
        std::weak_ptr<SoundFontBank> bank;
    };
    struct Kept
    {
        std::shared_ptr<SoundFontBank> bank;
        std::int64_t bytes = 0;
    };

    mutable std::mutex lock;
    std::vector<Known> known; // every bank read that is still alive somewhere
    std::vector<Kept> kept;   // oldest first
    std::int64_t cap = 0;
    std::int64_t keptBytes = 0;
};
} // namespace tavrelsf2
