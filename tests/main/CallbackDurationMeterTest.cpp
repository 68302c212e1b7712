#include "main/CallbackDurationMeter.h"
#include "main/Housekeeping.h"

#include <gtest/gtest.h>

// A minute of callbacks with known durations against a 128-frame period at
// 48 kHz (2.6667 ms): the worst is the longest callback exactly, the 99.9th
// percentile the upper edge of the half-percent bucket that holds the
// callback below which 99.9 % of the minute's callbacks lie.
TEST(CallbackDurationMeter, WorstAndPercentileOfAMinute)
{
    const double period = 128.0 / 48000.0;
    CallbackDurationMeter meter;
    CallbackDurationMeter::Minute m;
    // 22,500 callbacks (a minute at this period): 22,470 at 10 % of the
    // period, 20 at 31.2 %, 9 at 47.7 % and one at 83.4 %. 99.9 % of 22,500
    // is 22,477.5, so the percentile falls among the 20: 31.2 % lies in the
    // bucket (31.0 %, 31.5 %].
    for (int i = 0; i < 22470; ++i)
        meter.record(0.10 * period, period, 7);
    for (int i = 0; i < 20; ++i)
        meter.record(0.312 * period, period, 7);
    for (int i = 0; i < 9; ++i)
        meter.record(0.477 * period, period, 7);
    meter.record(0.834 * period, period, 7);
    EXPECT_FALSE(meter.takeMinute(7, m)) << "the minute is still running";

    meter.record(0.052 * period, period, 8);
    ASSERT_TRUE(meter.takeMinute(7, m));
    EXPECT_EQ(m.minute, 7u);
    EXPECT_EQ(m.callbacks, 22500u);
    EXPECT_NEAR(m.worst, 0.834, 1e-12);
    EXPECT_NEAR(m.percentile999, 0.315, 1e-12);
    EXPECT_NEAR(m.periodSeconds, period, 1e-15);
    EXPECT_FALSE(meter.takeMinute(7, m)) << "taken once";

    // The next minute reuses the other slot; the one after reuses the first,
    // cleared of minute 7.
    meter.record(0.2 * period, period, 9);
    ASSERT_TRUE(meter.takeMinute(8, m));
    EXPECT_EQ(m.callbacks, 1u);
    EXPECT_NEAR(m.worst, 0.052, 1e-12);
    EXPECT_NEAR(m.percentile999, 0.055, 1e-12);
    meter.record(0.3 * period, period, 10);
    ASSERT_TRUE(meter.takeMinute(9, m));
    EXPECT_EQ(m.callbacks, 1u);
    EXPECT_NEAR(m.worst, 0.2, 1e-12);

    // A callback longer than twice the period: its own duration is the worst.
    meter.record(3.5 * period, period, 10);
    meter.record(0.1 * period, period, 11);
    ASSERT_TRUE(meter.takeMinute(10, m));
    EXPECT_NEAR(m.worst, 3.5, 1e-12);
    EXPECT_NEAR(m.percentile999, 2.005, 1e-12); // the overflow bucket's edge
}

TEST(CallbackDurationMeter, DiagnosticsLine)
{
    CallbackDurationMeter::Minute m;
    m.callbacks = 22500;
    m.periodSeconds = 0.004;
    m.worst = 0.5;
    m.percentile999 = 0.25;
    EXPECT_EQ(Housekeeping::buildCallbackTimeLine(m),
              "CALLBACK_TIME callbacks=22500 period_ms=4.000 worst_ms=2.000 p999_ms=1.000 worst_of_period=0.500 "
              "p999_of_period=0.250");
}
