#include "engine/sf2/SoundFontSynth.h"
#include "engine/sf2/detail/SoundFontVoiceKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

using namespace tavrelsf2;
using namespace tavrelsf2::detail;

namespace
{
constexpr const char* timGmPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The whole of one voice's state that rendering moves.
void expectSameVoiceState(const SoundFontVoice& a, const SoundFontVoice& b, int block, size_t index)
{
    EXPECT_EQ(a.presetIndex, b.presetIndex) << "block " << block << " voice " << index;
    if (!a.isPlaying() || !b.isPlaying())
        return;
    EXPECT_EQ(a.phase, b.phase) << "block " << block << " voice " << index;
    EXPECT_EQ(a.lowPass.z1, b.lowPass.z1) << "block " << block << " voice " << index;
    EXPECT_EQ(a.lowPass.z2, b.lowPass.z2) << "block " << block << " voice " << index;
    EXPECT_EQ(a.volEnv.level, b.volEnv.level) << "block " << block << " voice " << index;
}

class PairedVoices : public ::testing::TestWithParam<SoundFontSynth::OutputMode>
{};
} // namespace

// The synthesizer renders its voices two or four at a time. Against a second
// synthesizer on the same bank, given the same notes, that renders each voice
// alone through renderVoice in the pool's order, every output value and every
// voice's state stay equal bit for bit: through looped and unlooped samples
// ending within a block, filtered and unfiltered voices, vibrato, a moving
// pitch wheel, odd block lengths and every output layout.
TEST_P(PairedVoices, RenderExactlyAsVoicesAlone)
{
    auto paired = SoundFontSynth::loadFile(timGmPath);
    if (paired == nullptr)
        GTEST_SKIP() << "timgm6mb-soundfont not installed";
    const auto mode = GetParam();
    paired->setOutput(mode, 44100, 0.0f);
    auto alone = paired->copy();
    ASSERT_TRUE(paired->setMaxVoices(48));
    ASSERT_TRUE(alone->setMaxVoices(48));
    // The test drives single voices, which the public pool only shows read-only.
    auto& alonePool = const_cast<std::vector<SoundFontVoice>&>(alone->voicePool());

    // Piano (filtered, looped), nylon guitar, strings (vibrato), flute, and
    // drums (unlooped samples that end while others play).
    const int programs[] = { 0, 24, 48, 73 };
    for (auto* s : { paired.get(), alone.get() })
    {
        for (int c = 0; c < 4; ++c)
            ASSERT_TRUE(s->channelSetPresetNumber(c, programs[c], false));
        ASSERT_TRUE(s->channelSetPresetNumber(9, 0, true));
    }

    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const int channels[] = { 0, 1, 2, 3, 9 };
    std::vector<float> a, b;
    int mostPlaying = 0, comparedBlocks = 0;
    for (int block = 0; block < 400; ++block)
    {
        // Events between blocks, the same on both.
        const int events = int(next(4));
        for (int e = 0; e < events; ++e)
        {
            const int channel = channels[next(5)];
            const int key = 36 + int(next(48));
            const float velocity = 0.2f + 0.8f * float(next(100)) / 100.0f;
            const uint32_t what = next(10);
            for (auto* s : { paired.get(), alone.get() })
            {
                if (what < 6)
                    s->channelNoteOn(channel, key, velocity);
                else if (what < 9)
                    s->channelNoteOff(channel, key);
                else
                    s->channelSetPitchWheel(channel, 8192 + int(key - 60) * 100);
            }
        }
        const int samples = 1 + int(next(300));
        const size_t values = size_t(samples) * (mode == SoundFontSynth::mono ? 1 : 2);
        a.assign(values, 0.0f);
        b.assign(values, 0.0f);
        mostPlaying = std::max(mostPlaying, paired->activeVoiceCount());
        paired->renderAllVoices(a.data(), samples);
        for (auto& v : alonePool)
            if (v.isPlaying())
                alone->renderVoice(v, b.data(), samples);

        size_t differing = 0, first = 0;
        for (size_t i = 0; i < values; ++i)
            if (!(a[i] == b[i]) && differing++ == 0)
                first = i;
        ASSERT_EQ(differing, 0u) << "block " << block << ": first at " << first << ", " << a[first] << " against "
                                 << b[first];
        for (size_t i = 0; i < alonePool.size(); ++i)
            expectSameVoiceState(paired->voicePool()[i], alonePool[i], block, i);
        ++comparedBlocks;
    }
    EXPECT_EQ(comparedBlocks, 400);
    EXPECT_GE(mostPlaying, 8) << "too few voices sounded together to pair them";
}

INSTANTIATE_TEST_SUITE_P(OutputModes, PairedVoices,
                         ::testing::Values(SoundFontSynth::stereoInterleaved, SoundFontSynth::stereoUnweaved,
                                           SoundFontSynth::mono));

namespace
{
// The kernel itself, on a loud noisy sample: N lanes side by side (through
// `sideBySide`) give every output value and each lane's filter state and
// position exactly as the lanes one after another, through many runs where a
// lane reaches its sample's end or its loop's end within a run while the others
// go on.
template <int N, class SideBySide>
void expectLanesSideBySideEqualLanesAlone(SideBySide sideBySide)
{
    std::vector<int16_t> sample(5000);
    uint32_t seed = 99;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (auto& s : sample)
        s = int16_t(int(next(60001)) - 30000);

    int splits = 0;
    for (int trial = 0; trial < 300; ++trial)
    {
        const bool filtered = trial % 5 != 4;
        const bool stereo = trial % 3 != 2;
        const int stride = stereo && trial % 2 == 0 ? 2 : 1;
        const int count = 1 + int(next(64));
        KernelFilter filters[N];
        KernelLane lanes[N];
        for (int l = 0; l < N; ++l)
        {
            const double k = 0.05 + 0.9 * double(next(1000)) / 1000.0;
            filters[l] = { k * k / 2, k * k, -1.1 + 0.2 * k, 0.5 * k, double(next(2000)) - 1000.0,
                           double(next(2000)) - 1000.0 };
            const bool loop = next(2) == 0;
            const uint32_t end = 200 + next(4000);
            const uint32_t loopEnd = loop ? end - 1 - next(5) : 0, loopStart = loop ? loopEnd - 1 - next(40) : 0;
            // Near the end or the loop's end, so that it meets them within the run.
            const uint32_t at = (loop ? loopEnd : end) - next(40);
            lanes[l] = { (Phase(at) << 32) | next(1u << 30), toPhaseStep(0.3 + 2.5 * double(next(1000)) / 1000.0),
                         Phase(end) << 32, loopStart, loopEnd,
                         float(next(1000)) * 1e-4f, float(next(1000)) * 1e-4f,
                         next(2) == 0 ? 0.0f : float(next(1000)) * 1e-6f, float(next(1000)) * 1e-6f, &filters[l] };
        }
        const size_t values = size_t(count) * size_t(stride) * (stereo && stride == 1 ? 2 : 1) + 2;
        std::vector<float> together(values, 0.25f), apart(values, 0.25f);
        const auto rightOf = [&](std::vector<float>& out) {
            return !stereo ? nullptr : (stride == 2 ? out.data() + 1 : out.data() + count);
        };

        KernelFilter alongFilters[N];
        KernelLane along[N];
        for (int l = 0; l < N; ++l)
        {
            alongFilters[l] = filters[l];
            along[l] = lanes[l];
            along[l].filter = &alongFilters[l];
        }
        sideBySide(sample.data(), along, count, filtered, together.data(), rightOf(together), stride);

        int shortest = count, longest = 0;
        for (int l = 0; l < N; ++l)
        {
            const int rendered =
                renderLanes<1>(sample.data(), &lanes[l], count, filtered, apart.data(), rightOf(apart), stride);
            shortest = std::min(shortest, rendered);
            longest = std::max(longest, rendered);
        }
        splits += shortest < longest ? 1 : 0;

        for (size_t i = 0; i < values; ++i)
            ASSERT_EQ(together[i], apart[i]) << "trial " << trial << " value " << i;
        for (int l = 0; l < N; ++l)
        {
            ASSERT_EQ(along[l].phase, lanes[l].phase) << "trial " << trial << " lane " << l;
            if (filtered)
            {
                ASSERT_EQ(alongFilters[l].z1, filters[l].z1) << "trial " << trial << " lane " << l;
                ASSERT_EQ(alongFilters[l].z2, filters[l].z2) << "trial " << trial << " lane " << l;
            }
        }
    }
    EXPECT_GE(splits, 30) << "too few runs where one lane ended before another";
}
} // namespace

TEST(VoiceKernelLanes, TwoSideBySideEqualLanesAlone)
{
    expectLanesSideBySideEqualLanesAlone<2>(renderLanes<2>);
}

TEST(VoiceKernelLanes, FourSideBySideEqualLanesAlone)
{
    if (!fourLanesAvailable())
        GTEST_SKIP() << "this processor renders two lanes side by side";
    expectLanesSideBySideEqualLanesAlone<4>(renderFourLanes);
}
