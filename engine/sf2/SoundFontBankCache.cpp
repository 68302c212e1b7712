/*
 * Lets a bank still in memory be reused, and keeps recently used ones alive up to a size limit.
 * known holds weak references to the banks passed to noteRead and does not prolong their life;
 * kept holds strong ones, oldest first. A bank must go through noteRead before keep will accept
 * it. One mutex guards both lists and the byte total.
 */
#include "engine/sf2/SoundFontBankCache.h"

#include <algorithm>

namespace tavrelsf2
{
juce::String SoundFontBankCache::keyFor(const juce::File& file)
{
    // A file whose size or time has changed gets a new key, so a bank read from its older contents
    // is not found.
    return file.getFullPathName() + "|" + juce::String(file.getSize()) + "|"
           + juce::String(file.getLastModificationTime().toMilliseconds());
}

std::int64_t SoundFontBankCache::bytesOf(const SoundFontBank& bank) noexcept
{
    return (std::int64_t) bank.samples.size() * (std::int64_t) sizeof(bank.samples[0]);
}

std::shared_ptr<SoundFontBank> SoundFontBankCache::find(const juce::String& key)
{
    std::lock_guard<std::mutex> held(lock);
    std::shared_ptr<SoundFontBank> found;
    known.erase(std::remove_if(known.begin(), known.end(),
                               [&](const Known& k) {
                                   auto bank = k.bank.lock();
                                   if (bank != nullptr && found == nullptr && k.key == key)
                                       found = bank;
                                   return bank == nullptr;
                               }),
                known.end());
    return found;
}

void SoundFontBankCache::noteRead(const juce::String& key, const std::shared_ptr<SoundFontBank>& bank)
{
    if (bank == nullptr)
        return;
    std::lock_guard<std::mutex> held(lock);
    known.push_back({ key, bank });
}

void SoundFontBankCache::keep(const std::shared_ptr<SoundFontBank>& bank)
{
    if (bank == nullptr)
        return;
    // Dropped outside the lock: the last reference frees the bank's samples.
    std::vector<std::shared_ptr<SoundFontBank>> leaving;
    {
        std::lock_guard<std::mutex> held(lock);
        const bool wasRead = std::any_of(known.begin(), known.end(),
                                         [&](const Known& k) { return k.bank.lock() == bank; });
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.bank == bank; });
        // The old entry goes before a new one is added, so a bank kept twice is counted once and
        // moves to the newest place.
        if (same != kept.end())
        {
            keptBytes -= same->bytes;
            leaving.push_back(std::move(same->bank));
            kept.erase(same);
        }
        const auto bytes = bytesOf(*bank);
        if (!wasRead || bytes > cap)
            return;
        kept.push_back({ bank, bytes });
        keptBytes += bytes;
        // With a cap of 100 and banks of 60 and 30 kept, adding 40 makes 130; the oldest, 60,
        // leaves and 70 remain. The new bank fits the cap by itself, so the loop ends before
        // reaching it.
        while (keptBytes > cap)
        {
            keptBytes -= kept.front().bytes;
            leaving.push_back(std::move(kept.front().bank));
            kept.erase(kept.begin());
        }
    }
}

bool SoundFontBankCache::holdsBankOf(const juce::String& fullPath) const
{
    // The separator stops a path from matching a longer one that begins the same way; any size and
    // time will match.
    const auto prefix = fullPath + "|";
    std::lock_guard<std::mutex> held(lock);
    for (const auto& k : known)
        if (k.key.startsWith(prefix) && !k.bank.expired())
            return true;
    return false;
}

std::int64_t SoundFontBankCache::bytesKept() const
{
    std::lock_guard<std::mutex> held(lock);
    return keptBytes;
}

int SoundFontBankCache::banksKept() const
{
    std::lock_guard<std::mutex> held(lock);
    return (int) kept.size();
}
} // namespace tavrelsf2
