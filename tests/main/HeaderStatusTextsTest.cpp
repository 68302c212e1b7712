/*
 * Checks the functions that turn device state, device names, levels and channel states into the
 * short texts and icon numbers of the header. They are called directly with plain values, and most
 * tests are tables of inputs and expected results. Expected texts with accents or symbols go
 * through tavreltest::u so that they compare as UTF-8. The strip tests build channel views first
 * and then change them step by step, so later expectations rest on the earlier edits.
 */
#include "main/HeaderStatusTexts.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

using namespace headerstatus;

namespace
{
// The cpu value is a fraction, where 1.0 stands for 100 %; the two texts are the expected results
// for the same device.
struct DeviceCase
{
    double rate;
    int buffer;
    double cpu;
    const char* technical;
    const char* latency;
};
} // namespace

// Worked lines: 256 samples at 48 kHz are 5.33 ms; 44100 Hz reads "44,1".
TEST(HeaderStatusTexts, DeviceLinesTable)
{
    // The rows also cover rounding: 512 / 44100 is 11.61 ms and reads "11,6", 48005 Hz drops to
    // "48" with no decimal, and a load of 0.004 reads 0 %.
    const DeviceCase cases[] = {
        { 48000.0, 256, 0.123, "48 kHz  •  256 smp  •  CPU 12%", "5,3 ms · 48 kHz" },
        { 44100.0, 512, 0.0, "44,1 kHz  •  512 smp  •  CPU 0%", "11,6 ms · 44,1 kHz" },
        { 96000.0, 128, 0.5, "96 kHz  •  128 smp  •  CPU 50%", "1,3 ms · 96 kHz" },
        { 88200.0, 64, 1.0, "88,2 kHz  •  64 smp  •  CPU 100%", "0,7 ms · 88,2 kHz" },
        { 48005.0, 1024, 0.004, "48 kHz  •  1024 smp  •  CPU 0%", "21,3 ms · 48 kHz" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(technicalLine(c.rate, c.buffer, c.cpu), tavreltest::u(c.technical));
        EXPECT_EQ(latencyText(c.rate, c.buffer), tavreltest::u(c.latency));
    }
    EXPECT_EQ(noDeviceLine(true), tavreltest::u("Falha de áudio / abra Áudio"));
    EXPECT_EQ(noDeviceLine(false), tavreltest::u("Sem áudio / abra Áudio para reabrir"));
}

// The driver's own words come first, then where the player reopens the interface.
TEST(HeaderStatusTexts, DeviceErrorTooltipNamesTheDriverErrorThenTheWayBack)
{
    EXPECT_EQ(deviceErrorTooltip("JACK server has shut down"),
              tavreltest::u("JACK server has shut down / Abra Áudio para reabrir a interface."));
    EXPECT_EQ(deviceErrorTooltip(tavreltest::u("falha na saída")),
              tavreltest::u("falha na saída / Abra Áudio para reabrir a interface."));
}

TEST(HeaderStatusTexts, DeviceTagsTable)
{
    // Matching ignores case and finds the word anywhere in the name; a name without a known word
    // gets an empty tag.
    const std::pair<const char*, const char*> keyboards[] = {
        { "WIDI Bluetooth", "BLE" }, { "Roland ble-midi", "BLE" }, { "BT-MIDI Pro", "BLE" },
        { "Nord Stage 4 USB", "USB" }, { "otg midi", "USB" }, { "Launchkey 49", "" },
    };
    for (auto& [name, tag] : keyboards)
        EXPECT_EQ(keyboardTag(name), tag) << name;
    // For audio, "USB" alone is not enough: "USB MIDI only" stays untagged.
    const std::pair<const char*, const char*> audio[] = {
        { "Focusrite USB Audio", "USB" }, { "Phone USB headset", "USB" }, { "usb something audio", "USB" },
        { "Headphones A2DP", "BT" }, { "bluetooth speaker", "BT" }, { "system", "" }, { "USB MIDI only", "" },
    };
    for (auto& [name, tag] : audio)
        EXPECT_EQ(audioTag(name), tag) << name;
    // Only the first keyboard is named; the number counts the others.
    EXPECT_EQ(keyboardLine({ "Nord Stage 4", "Launchkey" }), "Nord Stage 4  +1");
    EXPECT_EQ(keyboardLine({ "Nord Stage 4" }), "Nord Stage 4");
    EXPECT_EQ(keyboardLine({}), "");
}

TEST(HeaderStatusTexts, LevelTextsTable)
{
    EXPECT_EQ(levelText(0.0f), tavreltest::u("−∞"));
    EXPECT_FLOAT_EQ(levelDb(0.0f), -200.0f);
    // 1.0e-4 is -80 dB, a real level that the text already shows as minus infinity, whereas
    // levelDb answers silence with its floor of -200.
    EXPECT_EQ(levelText(1.0e-4f), tavreltest::u("−∞"));
    EXPECT_EQ(levelText(1.0f), "+0.0 dB");
    EXPECT_EQ(levelText(0.5f), "-6.0 dB");
    EXPECT_EQ(levelText(2.0f), "+6.0 dB");
}

// Channels 0, 1 and 8 named and on, channel 8 selected: the strip holds
// 0, 1, 2, 7 and 8 (8 selected, 7 because 8 stands at position 9, the other
// named ones, then 2 as the first visible channel not yet chosen).
TEST(HeaderStatusTexts, OledStripAndTitlesTable)
{
    std::array<ChannelView, 14> channels;
    for (int c : { 0, 1, 8 })
    {
        channels[(size_t) c].displayName = "Piano " + juce::String(c);
        channels[(size_t) c].on = true;
        channels[(size_t) c].volume = 1.0f;
    }
    auto status = oledStatus(channels, 8, false, {});
    ASSERT_EQ(status.items.size(), 5u);
    const int expected[] = { 0, 1, 2, 7, 8 };
    // Items come in channel order, not in the order they were picked, so the selected channel 8 is
    // last.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(status.items[i].channel, expected[i]);
    EXPECT_TRUE(status.title.startsWith("Canal 9"));
    // Titles count channels from 1. With every named channel on, the text gives one number; once
    // one is off it becomes "2 / 3".
    EXPECT_EQ(status.title, tavreltest::u("Canal 9 · 3 canais ativos"));
    EXPECT_EQ(status.subtitle, "Piano 8");
    EXPECT_TRUE(status.items[4].selected);
    EXPECT_EQ(status.items[2].name, tavreltest::u("—"));
    EXPECT_TRUE(status.items[2].unnamed);
    EXPECT_EQ(status.items[2].levelText, tavreltest::u("−∞"));

    channels[1].on = false;
    EXPECT_EQ(channelText(channels), "2 / 3 canais ativos");
    // With -1 no channel is selected: the title falls back to the product name and the given
    // prefix goes before the channel count.
    status = oledStatus(channels, -1, false, tavreltest::u("Abertura · "));
    EXPECT_EQ(status.title, "Tavrel Live");
    EXPECT_EQ(status.subtitle, tavreltest::u("Abertura · 2 / 3 canais ativos"));
    // The master flag wins over the selected channel 3, so no strip item may be marked.
    status = oledStatus(channels, 3, true, {});
    EXPECT_EQ(status.title, tavreltest::u("MASTER · 2 / 3 canais ativos"));
    EXPECT_EQ(status.subtitle, tavreltest::u("Saída principal"));
    for (auto& item : status.items)
        EXPECT_FALSE(item.selected);

    std::array<ChannelView, 14> empty;
    EXPECT_EQ(channelText(empty), "Nenhum timbre");
    // Selecting a channel without a name still works and shows "vazio" in place of the name.
    status = oledStatus(empty, 2, false, {});
    EXPECT_EQ(status.subtitle, "vazio");
}

TEST(HeaderStatusTexts, IconKindsTable)
{
    // Each pair is the input type and its icon kind; the last four types have no icon of their own
    // and give 0.
    const int map[][2] = { { 1, 1 }, { 9, 1 }, { 2, 2 }, { 3, 3 }, { 5, 4 }, { 6, 4 }, { 7, 5 }, { 10, 6 }, { 11, 6 },
                           { 0, 0 }, { 4, 0 }, { 8, 0 }, { 12, 0 } };
    for (auto& m : map)
        EXPECT_EQ(iconKindFor(false, m[0]), m[1]) << m[0];
    // A true first argument overrides the type: type 2 would give 2 but gives 6 here.
    EXPECT_EQ(iconKindFor(true, 2), 6);
}

TEST(HeaderStatusTexts, SameStripItemsWithinATwentiethOfADecibel)
{
    OledStripItem a;
    a.level = -6.0f;
    auto b = a;
    // 0.04 dB apart still counts as the same, 0.06 dB does not, so tiny level movements do not
    // make an item differ.
    b.level = -6.04f;
    EXPECT_TRUE(a.sameAs(b));
    b.level = -6.06f;
    EXPECT_FALSE(a.sameAs(b));
    // Starts again from an exact copy so that the on state is the only difference tested.
    b = a;
    b.on = true;
    EXPECT_FALSE(a.sameAs(b));
}
