/*
 * Stresses the library caches: two threads keep reading piano information, a bundle summary and
 * the resolver while the test's own thread rewrites one file, rescans and at times clears. The
 * readers only count wrong answers in atomics, and the results are checked after both have joined.
 */
#include "../NpnoTestWriter.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/NpnoInfo.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tavreldaw::nord;

namespace
{
// The left channel runs from -45 to 44 and the right from 40 down to -39, so the two differ. The
// length sets the size of the stroke.
std::vector<std::uint8_t> cachesPianoBytes(const std::string& name, std::uint32_t identifier, int length)
{
    nordtest::PianoFile f;
    f.storedName = name;
    f.identifier = identifier;
    nordtest::PianoStroke s;
    for (int i = 0; i < length; ++i)
        s.samples[0].push_back(i % 90 - 45), s.samples[1].push_back(40 - i % 80);
    f.strokes.push_back(s);
    return f.bytes();
}

// A failed ASSERT leaves only this helper, so the calling test carries on after the failure is
// recorded.
void cachesWrite(const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}
} // namespace

// Two threads read the piano-information cache, the bundle-summary cache and
// the resolver's index and bank cache while a third rewrites files, rescans
// and clears: every answer stays whole (run under ThreadSanitizer too).
TEST(NordLibraryCaches, ReadWhileRescanning)
{
    tavreltest::TempDir dir;
    const auto steady = dir / "Pianos/Steady Grand.npno";
    const auto changing = dir / "Pianos/Changing Grand.npno";
    cachesWrite(steady, cachesPianoBytes("Steady Grand", 0x5001, 300));
    cachesWrite(changing, cachesPianoBytes("Changing Grand", 0x5002, 300));
    const auto bundle = dir / "Set.ns4b";
    {
        const auto bytes = cachesPianoBytes("Bundled Grand", 0x5003, 200);
        juce::ZipFile::Builder builder;
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 0, "Pianos/Bundled Grand.npno",
                         juce::Time());
        // The stream closes with this inner scope, so the whole archive is on disk before the
        // first scan.
        juce::FileOutputStream out(bundle);
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
    }

    NordLibraryResolver resolver;
    scanNordLibrary(resolver, dir.file(), 2);
    ASSERT_TRUE(resolver.findPianoEntry(0x5001, -1).has_value());

    std::atomic<bool> stop { false };
    std::atomic<int> wrong { 0 }, reads { 0 };
    auto reader = [&] {
        while (!stop.load())
        {
            // This file is never rewritten, so an invalid answer or another name is wrong at any
            // moment.
            const auto info = readNpnoInfoFromFile(steady);
            if (!info.valid || info.name != "Steady Grand")
                ++wrong;
            const auto summary = getBundleSummary(bundle);
            if (summary == nullptr || summary->entries.size() != 1)
                ++wrong;
            (void) readNpnoInfoFromFile(changing); // may be mid-rewrite: only its safety counts
            // Mid-rescan after a clear another grand (or the default name) may answer.
            if (resolver.getPianoDisplayName(0x5001, 0).isEmpty())
                ++wrong;
            (void) resolver.getEntryInfo(79517330u, 0);
            (void) resolver.listPianoEntries(-1);
            // While a clear or rescan runs, a missing entry or a null bank is acceptable. A bank
            // handed out before it is loaded is not.
            if (const auto entry = resolver.findPianoEntry(0x5001, -1))
                if (const auto bank = resolver.loadPianoBank(*entry); bank != nullptr && !bank->loaded)
                    ++wrong;
            ++reads;
        }
    };
    std::thread a(reader), b(reader);
    for (int round = 0; round < 12; ++round)
    {
        cachesWrite(changing, cachesPianoBytes("Changing Grand", 0x5002, 300 + 10 * round));
        // Each round sets a later time, so a rewrite shows as a change even when two rounds fall
        // within one tick of the file clock.
        changing.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(round + 1));
        // Clears in rounds 3, 7 and 11. The scan that follows fills the index again, so the final
        // checks find their entries even after the last clear.
        if (round % 4 == 3)
            resolver.clear();
        scanNordLibrary(resolver, dir.file(), 2);
    }
    // The rescans may finish early, so at least 20 full reader passes are awaited before stopping.
    while (reads.load() < 20)
        std::this_thread::yield();
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(resolver.findPianoEntry(0x5002, -1).has_value());
    EXPECT_EQ(resolver.getPianoDisplayName(0x5001, 0), "Steady Grand");
}
