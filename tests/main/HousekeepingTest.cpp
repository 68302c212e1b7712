/*
 * Checks the exact text of two log lines built from counts that are set by hand.
 */
#include "main/Housekeeping.h"

#include <gtest/gtest.h>

TEST(Housekeeping, DiagLineCountsOverrunsFromXruns)
{
    Housekeeping::DiagCounts c;
    c.timbreProcessors = 1;
    c.xruns = 10;
    c.driverXruns = 4;
    EXPECT_EQ(Housekeeping::buildDiagLine(c),
              "DIAG: timbre_processors=1 steals=0 nan=0 stream_misses=0 xruns=10 driver_xruns=4 callback_overruns=6 clips=0");
    // The difference never goes negative: 3 - 5 would be -2, and the line shows 0.
    c.xruns = 3;
    c.driverXruns = 5;
    EXPECT_TRUE(Housekeeping::buildDiagLine(c).contains(" callback_overruns=0 "));
}

TEST(Housekeeping, InputIdleLineHasFixedLevelFields)
{
    // Two active inputs and 37 blocked callbacks still leave the levels at zero.
    EXPECT_EQ(Housekeeping::buildInputIdleLine(false, 0, 2, 37, 2),
              "AUDIO_IDLE peak=0.000000000 peak_dbfs=-200.00 rms=0.000000000 rms_dbfs=-200.00 samples=0 non_finite=0 "
              "input_authorised=0 setup_inputs=0 active_inputs=2 blocked_input_callbacks=37 max_blocked_input_channels=2");
}
