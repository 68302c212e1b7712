/*
 * Writes held keys straight into the engine's voice allocator and compares the text the display's
 * provider returns, without sending any MIDI. The provider is called directly, so nothing has to
 * be painted or pumped. Each case clears the bits first and so does not depend on the one before.
 */
#include "main/MainComponent.h"

#include "engine/TimbresProcessor.h"
#include "main/AudioHost.h"
#include "main/GraphSlots.h"
#include "shell/OledDisplay.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
struct OledChordText : ::testing::Test
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
};

void holdKeys(TimbresProcessor& engine, std::initializer_list<int> notes)
{
    auto& bits = engine.getVoiceAllocator().heldBits;
    for (auto& w : bits)
        w.store(0);
    // 32 notes per word: note 60 is bit 28 of word 1.
    for (int n : notes)
        bits[(size_t) (n >> 5)].fetch_or(1u << (n & 31));
}
} // namespace

// The display panel's chord text comes from the engine's held keys: a chord
// by name, nothing for a single note, an interval or a set with no reading.
TEST_F(OledChordText, NamesChordsOfTheEnginesHeldKeysOnly)
{
    MainComponent mc(true, nullptr);
    auto* engine = mc.getAudioHost().getGraphSlots().firstEngine();
    ASSERT_NE(engine, nullptr);
    auto& oled = mc.getOledDisplay();
    // Calling an empty std::function would throw.
    ASSERT_TRUE(oled.chordTextProvider != nullptr);
    struct Case
    {
        std::initializer_list<int> keys;
        const char* text;
    };
    // 52, 60, 67 are E, C, G, so the bass follows the slash. The bare fifth 60, 67 is named, the
    // third 60, 64 is not.
    const Case cases[] = {
        { { 52, 60, 67 }, "C/E" },
        { { 60, 64, 67, 69 }, "C6" },
        { { 60, 67 }, "C5" },
        { { 60 }, "" },
        { { 60, 64 }, "" },
        { { 60, 61, 62 }, "" },
        { { 42, 50, 57, 60 }, "D7/F#" },
        { {}, "" },
    };
    for (const auto& c : cases)
    {
        holdKeys(*engine, c.keys);
        EXPECT_EQ(oled.chordTextProvider(), juce::String::fromUTF8(c.text)) << c.text;
    }
    holdKeys(*engine, {});
}
