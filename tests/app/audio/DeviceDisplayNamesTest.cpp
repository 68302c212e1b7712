/*
 * Runs the two shorteners of device names over tables of raw and expected names. Each row stands
 * alone, and a mismatch prints its raw name, so the failing row can be found without counting.
 */
#include "app/audio/DeviceDisplayNames.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

namespace
{
// Both texts go through u() before they are compared, since a row may hold characters outside
// ASCII, such as the ellipsis.
struct NameCase
{
    const char* raw;
    const char* shown;
};

using tavreltest::u;
} // namespace

// The examples of the device name rules, and a few names the drivers here report.
TEST(DeviceDisplayNames, PrettyNamesFromTheExamples)
{
    // "Stage Piano 2" loses its number but "StagePiano2" keeps it: a final digit goes only when a
    // space parts it from the name.
    const NameCase cases[] = {
        { "MIDIIN2 (KeyStation)", "KeyStation" },
        { "MIDIIN2 (Piano 88)", "Piano" },
        { "Interface USB ASIO", "Interface" },
        { "Speakers (Onboard(R) Audio)", "Onboard(R)" },
        { "Launchkey Mini MIDI Output Port", "Launchkey Mini MIDI" },
        { "Stage Piano 2", "Stage Piano" },
        { "StagePiano2", "StagePiano2" },
        { "   ", "" },
        { "", "" },
        { "Focusrite USB Audio", "Focusrite USB" }, // one pass in order: " USB" is tested before " Audio"
        { "Teclado MIDI Input Port", "Teclado" },
        { "Novation Launchkey 49 MK3 Input Port", "Launchkey 49 MK3" },
        { "Teclado Output Port 3", "Teclado" },
        { "system", "system" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(devicenames::prettyDeviceName(u(c.raw)), u(c.shown)) << c.raw;
}

TEST(DeviceDisplayNames, ShortMidiNames)
{
    // The 15 characters kept of "Yamaha Digital Piano" include the space after "Digital", which is
    // why one stands before the ellipsis.
    const NameCase cases[] = {
        { "Microsoft Automated CC port", "Automated CC" },
        { "MIDIIN3 (Launchkey 49 MK3)  porta 2", "Launchkey 49 MK3)" },
        { "Novation Launchkey Mini  MIDI 1", "Launchkey Mini" },
        { "Novation LAUNCHKEY 25", "LAUNCHKEY 25" },
        { "loopMIDI Port 1 de teste longo", "loopMIDI" },
        { "Yamaha Digital Piano P", "Yamaha Digital …" }, // 20 characters: 15 and the ellipsis
        { "Piano de Palco 1", "Piano de Palco 1" },       // 16 characters: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(devicenames::shortMidiName(u(c.raw)), u(c.shown)) << c.raw;
}
