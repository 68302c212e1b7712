/*
 * Runs the effect units side by side at 48 kHz under an allocation counter and expects a count of
 * zero. Every unit is prepared before the counter starts; then each of eight blocks changes
 * settings and sends 128 stereo frames through the units in turn. The same two variables carry the
 * frame from unit to unit.
 */
#include "nord/engine/effects/NordAmpUnit.h"
#include "nord/engine/effects/NordCompressorUnit.h"
#include "nord/engine/effects/NordDelayUnit.h"
#include "nord/engine/effects/NordEqUnit.h"
#include "nord/engine/effects/NordInternalRate.h"
#include "nord/engine/effects/NordPanTremoloUnit.h"
#include "nord/engine/effects/NordPumpUnit.h"
#include "nord/engine/effects/NordRotaryUnit.h"
#include "nord/engine/effects/NordRingModUnit.h"

#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

namespace
{
// Setting parameters, resetting and processing allocate nothing, from the
// first block after prepare on.
TEST(EffectUnitAllocations, SettingAndProcessingAllocateNothing)
{
    NordPanTremoloUnit pan, trem(true);
    NordRingModUnit ring;
    NordPumpUnit pump;
    NordEqUnit eq;
    NordCompressorUnit comp;
    NordFractionalDelay converter;
    NordAmpUnit amps[3];
    NordDelayUnit delays[2];
    NordRotaryUnit rotary;
    pan.prepare(48000.0);
    trem.prepare(48000.0);
    ring.prepare(48000.0);
    pump.prepare(48000.0);
    eq.prepare(48000.0);
    comp.prepare(48000.0);
    converter.prepare(48000.0, NordEffectUnitBase::kReferenceRate);
    for (auto& a : amps)
        a.prepare(48000.0);
    for (auto& d : delays)
        d.prepare(48000.0);
    rotary.prepare(48000.0);

    // Built after the last prepare call, so that whatever prepare allocates stays out of the
    // count.
    tavreltest::AllocationProbe probe;
    for (int block = 0; block < 8; ++block)
    {
        pan.setParameters(90.0f, 100.0f, true, 0.0f);
        trem.setParameters(40.0f, 127.0f, false, 2.0f);
        ring.setParameters(64.0f + (float) block, 127.0f, true);
        ring.reset();
        pump.setParameters(100.0f, 80.0f, 0.0f);
        eq.setParameters(6.0f, (float) block, -3.0f, 850.0f);
        comp.setParameters(100.0f, block % 2 == 0);
        // Alternating between types 3 and 6 makes every block a type change, so switching is
        // covered as well as steady running.
        amps[0].setParameters(block % 2 == 0 ? 3 : 6, 0.8f, 0.0f, 0.0f);
        amps[1].setParameters(9, 1.0f, 64.0f, 20.0f);
        amps[2].setParameters(8, 0.5f, 90.0f, -20.0f);
        amps[2].reset();
        // The time grows from 0.1 to 0.17 and the last argument from 3 to 10, while the second
        // delay's runs from 10 down to 3.
        delays[0].setParameters(0.1f + 0.01f * (float) block, 64.0f, 100.0f, block % 2 == 0, block % 4, true, block + 3);
        delays[1].setParameters(0.3f, 100.0f, 127.0f, false, 1, false, 10 - block);
        delays[1].reset();
        rotary.setStopMode(block % 7);
        // The product wraps to stay within 0 to 127: block 5 gives 150, so 22.
        rotary.setSpeed(block * 30 % 128);
        // The first block advances by zero frames, the last by 3500.
        rotary.advance(block * 500);
        for (int i = 0; i < 128; ++i)
        {
            float l = 0.3f, r = -0.2f;
            pan.process(l, r);
            trem.process(l, r);
            ring.process(l, r);
            pump.process(l, r);
            eq.process(l, r);
            comp.pushFrame(l, r);
            for (auto& a : amps)
                a.process(l, r);
            for (auto& d : delays)
                d.process(l, r);
            rotary.process(l, r);
            // Input and output are the same variables here, and the callback only halves the
            // samples, leaving the rate conversion itself as the thing measured.
            processAtInternalRate(converter, l, r, l, r, [](float& a, float& b) { a *= 0.5f, b *= 0.5f; });
        }
    }
    EXPECT_EQ(probe.count(), 0);
}
} // namespace
