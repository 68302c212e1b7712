// A scene recalled in the running program while the player holds a key and
// the sustain pedal: the new sound comes in through the fader glide with no
// click, the pedal keeps holding what is played next, and nothing sticks once
// key and pedal are up. The program plays on a JACK dummy server (a real
// device thread), sound is measured at the studio audio tap, and the
// instrument is a General MIDI organ from the Debian SoundFont package.
#include "DeviceTapRender.h"
#include "engine/TimbresProcessor.h"
#include "main/GraphSlots.h"
#include "main/MainComponent.h"
#include "scenes/SceneStore.h"
#include "studio/AudioTap.h"
#include "support/MessagePump.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

namespace
{
const juce::File organFont("/usr/share/sounds/sf2/TimGM6mb.sf2");

struct Recording
{
    std::vector<float> samples;
    // Runs the message thread for `ms` while the device plays, collecting the tap.
    void run(MainComponent& mc, int ms) { maintest::recordWhilePlaying(mc.getAudioHost(), samples, ms); }
    // Goes on until the tap holds `count` samples (at most 10 s more): on a busy
    // machine the device may have played less than the time waited. False
    // when it never got there.
    bool runUntil(MainComponent& mc, size_t count)
    {
        for (int t = 0; samples.size() < count && t < 10000; t += 5)
            run(mc, 5);
        return samples.size() >= count;
    }
    double seconds() const { return (double) samples.size() / 48000.0; }
};

// Largest second difference |x[i] - 2 x[i-1] + x[i-2]| in [from, to): small
// for a tone (its curvature), as large as the jump itself at a click.
float largestStep(const std::vector<float>& x, size_t from, size_t to)
{
    float worst = 0.0f;
    for (size_t i = std::max<size_t>(from, 2); i < std::min(to, x.size()); ++i)
        worst = std::max(worst, std::abs(x[i] - 2.0f * x[i - 1] + x[i - 2]));
    return worst;
}

// Largest first difference |x[i] - x[i-1]| in [from, to): a tone's own slope,
// or as large as the value it stood at where it is cut off without a fade.
float largestJump(const std::vector<float>& x, size_t from, size_t to)
{
    float worst = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, x.size()); ++i)
        worst = std::max(worst, std::abs(x[i] - x[i - 1]));
    return worst;
}

// The largest first and second differences any stretch of a steady tone can
// reach, worked from its spectrum rather than read from one stretch of it: a
// partial of amplitude a at w radians per sample has first differences of at
// most 2 a sin(w/2) and second differences of at most 4 a sin^2(w/2), and the
// partials together at most the sums of theirs, whatever their phases (which
// a chorus or a loop point moves). Amplitudes come from a Hann-windowed FFT of
// the 16384 samples (a third of a second) before `end`: a partial of
// amplitude a puts about a N / 2 into the magnitudes of its main lobe, on a
// bin or between two.
struct ToneLimits
{
    double step = 0.0, curvature = 0.0;
};

ToneLimits toneLimits(const std::vector<float>& x, size_t end)
{
    constexpr int order = 14, n = 1 << order;
    ToneLimits limits;
    if (end > x.size() || end < (size_t) n)
        return limits;
    const size_t from = end - (size_t) n;
    juce::dsp::FFT fft(order);
    std::vector<float> data(2 * (size_t) n, 0.0f);
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < n; ++i)
        data[(size_t) i] = x[from + (size_t) i] * (float) (0.5 - 0.5 * std::cos(twoPi * i / n));
    fft.performFrequencyOnlyForwardTransform(data.data());
    const float top = *std::max_element(data.begin(), data.begin() + n / 2);
    for (int k = 1; k < n / 2; ++k)
        if (data[(size_t) k] > 1.0e-4f * top)
        {
            const double a = 2.0 * data[(size_t) k] / n, half = std::sin(0.5 * twoPi * k / n);
            limits.step += 2.0 * a * half;
            limits.curvature += 4.0 * a * half * half;
        }
    return limits;
}

// Longest run of samples below `floor` in [from, to), in samples.
size_t longestSilence(const std::vector<float>& x, size_t from, size_t to, float floor)
{
    size_t run = 0, longest = 0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
    {
        run = std::abs(x[i]) < floor ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

void send(MainComponent& mc, const juce::MidiMessage& m) { maintest::sendMidiNow(mc.getAudioHost(), m); }
} // namespace

TEST(SceneRecallSound, HeldKeyAndPedalThroughARecall)
{
    if (!organFont.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    tavreltest::JackDummyServer jack(48000, 256);
    TAVREL_SKIP_WITHOUT_JACK(jack);
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataDir("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    MainComponent mc(false, nullptr);
    auto* device = mc.getAudioHost().getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->isPlaying());
    auto* engine = mc.findTimbresProcessor();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !engine->isBusyLoading(); }, 20000));
    ASSERT_TRUE(engine->loadSoundFontIntoChannel(0, organFont, 19, true)); // Church Organ
    mc.getAudioHost().getStudioAudioTap()->recording.store(true);

    // Scene 1 at full channel volume, scene 2 softer: the recall glides between them.
    auto& store = mc.getSceneStore();
    ASSERT_EQ(mc.captureScene(0), SceneResult::Ok);
    engine->channelParameters(0).vol->setValueNotifyingHost(0.45f);
    ASSERT_EQ(mc.captureScene(1), SceneResult::Ok);
    ASSERT_EQ(mc.applyScene(0, 0, false), SceneResult::Ok);
    Recording rec;
    rec.run(mc, 600);

    send(mc, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    send(mc, juce::MidiMessage::controllerEvent(1, 64, 127));
    // Where a recall cuts the held wave decides how large a step a missing
    // fade would leave (none at a zero crossing): the recall is made several
    // times, between the two scenes, each cutting the wave at a moment of the
    // device's own timing, and every one of them must join without a click.
    constexpr int recalls = 5;
    double worstShare = 0.0;
    for (int r = 0; r < recalls; ++r)
    {
        if (r > 0)
        {
            // The recall stopped every voice: the key is played again, the
            // pedal still down (the note played after the last recall sounds on).
            send(mc, juce::MidiMessage::noteOff(1, 60));
            send(mc, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
        }
        rec.run(mc, 600);
        const size_t steadyFrom = rec.samples.size() - 12000;
        const double heldRms = tavreltest::rms(rec.samples, steadyFrom);
        ASSERT_GT(heldRms, 1.0e-3) << "recall " << r << ": the organ never sounded";
        const float steadyStep = largestStep(rec.samples, steadyFrom, rec.samples.size());
        const auto limits = toneLimits(rec.samples, rec.samples.size());
        const double toneLimit = limits.curvature;

        const size_t recallAt = rec.samples.size();
        const double recallMs = juce::Time::getMillisecondCounterHiRes();
        ASSERT_EQ(mc.applyScene(r % 2 == 0 ? 1 : 0, 0, false), SceneResult::Ok);
        // A key played while the pedal is still down after the recall, about
        // 20 ms later (as late as this thread comes to it on a busy machine).
        rec.run(mc, 20);
        const double keyAfterSeconds = (juce::Time::getMillisecondCounterHiRes() - recallMs) * 0.001;
        send(mc, juce::MidiMessage::noteOn(1, 67, (juce::uint8) 100));
        rec.run(mc, 30);
        send(mc, juce::MidiMessage::noteOff(1, 67));
        rec.run(mc, 900);
        // The next note must begin within the glide's 0.45 s of the recall, and
        // as much later as this thread sent its key late (a busy machine); the
        // tap must hold all of it and the pedal's stretch after it.
        const size_t glideEnd = recallAt + (size_t) ((0.45 + keyAfterSeconds) * 48000.0);
        ASSERT_TRUE(rec.runUntil(mc, glideEnd + 9600)) << "recall " << r << ": the device stopped playing";

        // The change itself: from the recall until the next note begins, the held
        // note fades out (every voice stops at a recall) without a click, and the
        // silence lasts no longer than the fade (at most 60 ms), the time until
        // the player's next note and two device blocks.
        // The next note begins where the first silence of at least 1 ms ends.
        size_t onset = recallAt, quiet = 0;
        for (; onset < glideEnd; ++onset)
        {
            const bool silent = std::abs(rec.samples[onset]) < 1.0e-4f;
            if (!silent && quiet >= 48)
                break;
            quiet = silent ? quiet + 1 : 0;
        }
        ASSERT_LT(onset, glideEnd) << "recall " << r << ": the next note never sounded";
        const float transitionStep = largestStep(rec.samples, recallAt, onset);
        const size_t gap = longestSilence(rec.samples, recallAt, glideEnd, 1.0e-4f);
        std::printf("recall %d: held note curvature %.5f, change %.5f, longest silence %.1f ms\n", r, steadyStep,
                    transitionStep, gap / 48.0);
        std::printf("recall %d: the held tone's curvature limit (from its spectrum) %.5f\n", r, toneLimit);
        // The change is measured against what the held tone can reach at any
        // moment (its spectrum's limits), not against the largest value one short
        // stretch of it happened to reach: a chorus or a loop point moves the
        // tone's own peaks by half of that from one stretch to the next.
        // A cut without a fade jumps by the value the wave stood at, and
        // breaks its slope: its second difference is the value plus the
        // slope, many times the tone's curvature at most moments of the
        // wave (the slope of a low partial is far larger than its curvature),
        // and its first difference beyond the tone's own largest step but
        // near a zero crossing. The fade carries value and slope on: its join
        // stays within the tone's own steps, and its bend within the tone's
        // curvature with one note held, a little beyond it at most with two
        // (the bend of the lower one), as from the second recall on.
        ASSERT_GT(toneLimit, 0.0) << "recall " << r << ": the held note's spectrum was not measured";
        const float transitionJump = largestJump(rec.samples, recallAt, onset);
        std::printf("recall %d: largest step %.5f, the held tone's step limit %.5f; steps %.2f, curvature %.2f of the limits\n",
                    r, transitionJump, limits.step, transitionJump / limits.step, transitionStep / toneLimit);
        worstShare = std::max(worstShare, transitionJump / limits.step);
        EXPECT_LE(transitionJump, limits.step) << "recall " << r << ": a click in the transition (a step)";
        EXPECT_LE(transitionStep, toneLimit * (r == 0 ? 1.25 : 1.5)) << "recall " << r << ": a click in the transition";
        EXPECT_LT(gap, (size_t) ((0.060 + keyAfterSeconds + 2 * 256 / 48000.0 + 0.010) * 48000.0))
            << "recall " << r << ": a gap in the transition (the key came " << keyAfterSeconds * 1000.0 << " ms after it)";

        // The released key still sounds: the pedal holds it.
        const double sustainedRms = tavreltest::rms(rec.samples, rec.samples.size() - 9600);
        EXPECT_GT(sustainedRms, heldRms * 0.1) << "recall " << r << ": the sustain pedal was cut by the recall";
    }
    RecordProperty("transition_largest_step_share_of_tone_limit", juce::String(worstShare).toStdString());
    std::printf("largest step over the tone's step limit in %d recalls: %.3f\n", recalls, worstShare);

    // Key and pedal up: everything fades out.
    send(mc, juce::MidiMessage::noteOff(1, 60));
    send(mc, juce::MidiMessage::controllerEvent(1, 64, 0));
    rec.run(mc, 2500);
    EXPECT_LT(tavreltest::rms(rec.samples, rec.samples.size() - 9600), 1.0e-4) << "a note stuck";
    EXPECT_EQ(store.getActiveScene(), (recalls - 1) % 2 == 0 ? 1 : 0);
}
