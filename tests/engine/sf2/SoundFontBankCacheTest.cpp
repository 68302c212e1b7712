// Banks found again by their file: shared by two channels, kept after they leave
// one and played from memory as from the file, read again once the file changed,
// and kept under the byte cap (TimGM6mb from Debian, copied into a temporary folder).
#include "engine/sf2/SoundFontBankCache.h"
#include "engine/sf2/SoundFontChannelLoader.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const juce::File debianBank("/usr/share/sounds/sf2/TimGM6mb.sf2");
constexpr double kBankRate = 48000.0;

class SoundFontBankCacheTest : public ::testing::Test
{
protected:
    tavreltest::TempDir dir;

    void SetUp() override
    {
        if (!debianBank.existsAsFile())
            GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    }
    juce::File copyOfBank(const juce::String& name)
    {
        const auto f = dir / name;
        EXPECT_TRUE(debianBank.copyFileTo(f));
        return f;
    }
    static const tavrelsf2::SoundFontBank* bankOf(const tavrelsf2::SoundFontChannelLoad& load)
    {
        return load.instance != nullptr ? &load.instance->getSynth().bank() : nullptr;
    }
    static void leaveChannel(tavrelsf2::SoundFontBankCache& cache, tavrelsf2::SoundFontChannelLoad& load)
    {
        cache.keep(load.instance->getSynth().sharedBank());
        load.instance.reset();
    }
    // Middle C for 8192 samples, left then right.
    static std::vector<float> play(tavrelsf2::SoundFontInstance& instance)
    {
        std::vector<float> left(8192, 0.0f), right(8192, 0.0f);
        instance.noteOn(60, 0.8f);
        instance.render(left.data(), right.data(), (int) left.size());
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }
};
} // namespace

TEST_F(SoundFontBankCacheTest, ABankComesBackWithoutAReadUntilItsFileChanges)
{
    const auto file = copyOfBank("gm.sf2");
    tavrelsf2::SoundFontBankCache cache(std::int64_t(1) << 30);

    auto first = tavrelsf2::loadSoundFontForChannel(file, 0, kBankRate, &cache);
    ASSERT_TRUE(first.succeeded()) << first.errorText;
    // A second channel with the same file shares the bank.
    auto second = tavrelsf2::loadSoundFontForChannel(file, 48, kBankRate, &cache);
    ASSERT_TRUE(second.succeeded());
    EXPECT_EQ(bankOf(second), bankOf(first));

    // Played from the shared bank as from the file read alone.
    auto alone = tavrelsf2::loadSoundFontForChannel(file, 48, kBankRate);
    ASSERT_TRUE(alone.succeeded());
    EXPECT_NE(bankOf(alone), bankOf(first));
    EXPECT_EQ(second.soundName, alone.soundName);
    EXPECT_EQ(second.presetIndex, alone.presetIndex);
    EXPECT_EQ(play(*second.instance), play(*alone.instance));

    // Both channels load something else: the bank is kept, and comes back.
    const auto* read = bankOf(first);
    const auto bytes = tavrelsf2::SoundFontBankCache::bytesOf(first.instance->getSynth().bank());
    EXPECT_GT(bytes, 5'000'000); // TimGM6mb holds about 6 MB of samples
    leaveChannel(cache, first);
    leaveChannel(cache, second);
    EXPECT_EQ(cache.banksKept(), 1);
    EXPECT_EQ(cache.bytesKept(), bytes);
    auto back = tavrelsf2::loadSoundFontForChannel(file, 0, kBankRate, &cache);
    ASSERT_TRUE(back.succeeded());
    EXPECT_EQ(bankOf(back), read);

    // An edited file (a later modification time) is read again.
    ASSERT_TRUE(file.setLastModificationTime(file.getLastModificationTime() + juce::RelativeTime::seconds(10.0)));
    auto edited = tavrelsf2::loadSoundFontForChannel(file, 0, kBankRate, &cache);
    ASSERT_TRUE(edited.succeeded());
    EXPECT_NE(bankOf(edited), read);
}

TEST_F(SoundFontBankCacheTest, KeptBanksStayUnderTheCap)
{
    const auto a = copyOfBank("a.sf2"), b = copyOfBank("b.sf2");
    std::int64_t bankBytes = 0;
    {
        auto probe = tavrelsf2::loadSoundFontForChannel(a, 0, kBankRate);
        ASSERT_TRUE(probe.succeeded());
        bankBytes = tavrelsf2::SoundFontBankCache::bytesOf(probe.instance->getSynth().bank());
    }

    // Room for one bank: the older leaves (and, no channel playing it, is freed).
    tavrelsf2::SoundFontBankCache roomForOne(bankBytes + bankBytes / 2);
    for (const auto& f : { a, b })
    {
        auto load = tavrelsf2::loadSoundFontForChannel(f, 0, kBankRate, &roomForOne);
        ASSERT_TRUE(load.succeeded());
        leaveChannel(roomForOne, load);
    }
    EXPECT_EQ(roomForOne.banksKept(), 1);
    EXPECT_EQ(roomForOne.bytesKept(), bankBytes);
    EXPECT_EQ(roomForOne.find(tavrelsf2::SoundFontBankCache::keyFor(a)), nullptr);
    EXPECT_NE(roomForOne.find(tavrelsf2::SoundFontBankCache::keyFor(b)), nullptr);

    // A cap of 0 keeps nothing.
    tavrelsf2::SoundFontBankCache none(0);
    auto load = tavrelsf2::loadSoundFontForChannel(a, 0, kBankRate, &none);
    ASSERT_TRUE(load.succeeded());
    leaveChannel(none, load);
    EXPECT_EQ(none.banksKept(), 0);
    EXPECT_EQ(none.find(tavrelsf2::SoundFontBankCache::keyFor(a)), nullptr);
}
