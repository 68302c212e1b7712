// The sample-pad import's stage-keyboard load is the engine's sound-file
// loader: a sample file and a program layer described as the pad rows
// describe them land on the chosen channel.
#include "../../engine/sources/NordSoundFiles.h"

#include "pads/ui/NordPadFormats.h"

#include <gtest/gtest.h>

TEST(NordPadFormatsLoad, PadRowsLoadThroughTheEnginesLoader)
{
    using namespace nordsound;
    IsolatedHome isolated;
    const auto pad = isolated.home / "lib/Warm Pad.nsmp4";
    ASSERT_TRUE(write(pad, sampleBytes()));
    const auto program = isolated.home / "lib/Pad Program.ns4p";
    ASSERT_TRUE(write(program, nordtest::sampleSynthProgram(kPadId).bytes()));
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(48000.0, 256);
    const auto formats = NordPadFormats::standard();
    ASSERT_TRUE(formats.loadIntoChannel(*engine, 3, pad, {}));
    EXPECT_EQ(engine->channelSources().getChannelSoundPath(3), pad.getFullPathName());
    ASSERT_TRUE(formats.loadIntoChannel(*engine, 5, program, "#SYNTH=0"));
    EXPECT_EQ(engine->channelSources().getChannelNordSubpath(5), "#SYNTH=0");
    EXPECT_GT(tavreltest::rms(play(*engine, 69, 0.4), 4800, 19200), 1e-3);
    EXPECT_FALSE(formats.loadIntoChannel(*engine, 6, isolated.home / "lib/none.nsmp4", {}));
    engine->releaseResources();
}
