/*
 * Runs the voice filter stage frame by frame and uses its update counter to see when it
 * recalculates. A small rig holds a stage with its settings, and the tests change one setting
 * between runs of frames. The cutoff formula is checked by itself through a static call, and the
 * last test feeds broken and huge samples.
 */
#include "nord/engine/synth/NordSynthFilterStage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A stage whose envelope is already rising. The attack state is set by hand after the setup calls,
// since no note starts it here.
struct FilterStageRig
{
    NordSynthFilterStage stage;
    VoiceFilterSettings settings;

    FilterStageRig()
    {
        settings.on = 1;
        settings.sharedFilter = 1;
        settings.cutoff = 1200.0f;
        settings.resonance = 0.3f;
        settings.envAttack = 0.01f;
        stage.start(48000.0);
        stage.setupEnvelope(settings);
        stage.envelope.stage = NordSynthEnvelope::attack;
    }

    void frames(int n)
    {
        // The stage writes its output into l and r, so each frame gets fresh input. Key and
        // velocity stay fixed and cause no updates themselves.
        for (int i = 0; i < n; ++i)
        {
            float l = 0.3f, r = 0.3f;
            stage.process(l, r, settings, 60, 100);
        }
    }
};
} // namespace

TEST(NordSynthVoiceFilterStage, EnvelopeMotionUpdatesOnlyWhenTheEnvelopeHasAnAmount)
{
    FilterStageRig still;
    still.frames(200);
    EXPECT_EQ(still.stage.updates, 1); // the first frame only, though the envelope rises all the time

    FilterStageRig moving;
    moving.settings.envAmount = 0.5f;
    moving.frames(200);
    // Updates fall on frames 1, 9, 17 and so on up to 193.
    EXPECT_EQ(moving.stage.updates, 25); // once every 8 frames
}

TEST(NordSynthVoiceFilterStage, SmallResonanceStepsWaitForTheCountdownAndJumpsUpdateAtOnce)
{
    FilterStageRig rig;
    rig.frames(3);
    ASSERT_EQ(rig.stage.updates, 1);
    // This step comes at frame 4, inside the countdown begun at frame 1, and is picked up at frame
    // 9. Without a change there would be no update then, as the still rig above shows.
    rig.settings.resonance += 0.0005f;
    rig.frames(1);
    EXPECT_EQ(rig.stage.updates, 1);
    rig.frames(5); // the countdown of 8 runs out at the ninth frame
    EXPECT_EQ(rig.stage.updates, 2);
    rig.settings.resonance += 0.01f;
    rig.frames(1);
    EXPECT_EQ(rig.stage.updates, 3);
    rig.settings.type = 5;
    rig.frames(1);
    EXPECT_EQ(rig.stage.updates, 4);
}

TEST(NordSynthVoiceFilterStage, KeyTrackAndEnvelopeMoveTheCutoffByOctaves)
{
    VoiceFilterSettings s;
    s.cutoff = 1000.0f;
    s.keyTrack = 3;
    // Twelve keys above 60 at full tracking double the cutoff.
    EXPECT_NEAR(NordSynthFilterStage::modulatedCutoff(s, 72, 100, 0.0f, 48000.0), 2000.0f, 0.01f);
    s.keyTrack = 0;
    s.envAmount = 12.0f / 127.0f; // one octave at full envelope
    EXPECT_NEAR(NordSynthFilterStage::modulatedCutoff(s, 72, 100, 1.0f, 48000.0), 2000.0f, 0.05f);
    // Step 64 gives 64 / 128 = half the depth, so half an octave: 1000 x 1.414.
    s.velocity = 1; // the depth follows the velocity step / 128
    EXPECT_NEAR(NordSynthFilterStage::modulatedCutoff(s, 60, 64, 1.0f, 48000.0), 1000.0f * std::sqrt(2.0f), 0.05f);
    // The full amount is 127 / 12, about 10.6 octaves, far beyond the ceiling of the cutoff.
    s.envAmount = 1.0f;
    s.velocity = 0;
    EXPECT_FLOAT_EQ(NordSynthFilterStage::modulatedCutoff(s, 60, 100, 1.0f, 48000.0), 22800.0f); // 0.475 x rate
}

TEST(NordSynthVoiceFilterStage, BrokenInputNeverLeavesTheStageBrokenOrUnbounded)
{
    FilterStageRig rig;
    rig.frames(10);
    for (const float bad : { std::nanf(""), INFINITY, -INFINITY })
    {
        float l = bad, r = 0.2f;
        rig.stage.process(l, r, rig.settings, 60, 100);
        EXPECT_TRUE(std::isfinite(l) && std::isfinite(r));
        // A NaN kept in the filter's state would feed back into later frames, so clean input has
        // to give finite output straight after each bad sample.
        for (int i = 0; i < 20; ++i)
        {
            l = r = 0.5f;
            rig.stage.process(l, r, rig.settings, 60, 100);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        }
    }
    float l = 1.0e6f, r = 1.0e6f;
    rig.stage.process(l, r, rig.settings, 60, 100);
    EXPECT_LE(std::abs(l), 8.0f);
}
