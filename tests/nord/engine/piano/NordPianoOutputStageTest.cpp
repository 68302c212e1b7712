/*
 * Plays notes through NordPianoVoiceSet on a synthetic bank and checks its output: the same
 * samples whatever the host's block size, the tail reported for each host rate, and no allocation
 * while rendering. The tests that play notes keep one order: prepare, then bank and parameters,
 * then notes, then render. The last test leaves the voice set aside and compares the shared
 * converter kernel with values computed by a Python script, skipping when scipy cannot be
 * imported.
 */
#include "nord/engine/effects/NordFractionalDelay.h"
#include "nord/engine/piano/NordPianoVoiceSet.h"
#include "SyntheticPianoBank.h"
#include "support/AllocationProbe.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
std::shared_ptr<SyntheticPianoBank> outputStageBank()
{
    auto bank = std::make_shared<SyntheticPianoBank>();
    bank->build();
    return bank;
}

// A fresh set and bank per call mean that two runs at one rate differ only in hostBlock. The last
// render is shortened to the frames left, which keeps it inside the buffers.
std::vector<float> playChord(double rate, int maxBlock, int hostBlock, int frames)
{
    NordPianoVoiceSet set;
    set.prepare(rate, maxBlock);
    set.setBank(outputStageBank());
    set.setParameters({});
    for (int key : { 48, 55, 60, 64, 67 })
        set.noteOn(key, 0.7f, 1.0f);
    std::vector<float> l((size_t) frames, 0.0f), r((size_t) frames, 0.0f);
    for (int done = 0; done < frames; done += hostBlock)
        set.render(l.data() + done, r.data() + done, std::min(hostBlock, frames - done));
    return l;
}

// A host block larger than the set's chunk is rendered in chunks: the same
// result as calls of one chunk each.
TEST(NordPianoOutputStage, LargeBlocksEqualChunkedCalls)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 86804.6875 })
    {
        // 8 calls of 1024 frames, each over the prepared 128, against 64 calls of exactly 128; the
        // samples are compared without a tolerance.
        const auto whole = playChord(rate, 128, 1024, 8192);
        const auto chunked = playChord(rate, 128, 128, 8192);
        ASSERT_EQ(whole.size(), chunked.size());
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(whole[i], chunked[i]) << rate << " Hz, frame " << i;
    }
}

TEST(NordPianoOutputStage, TailLengthFollowsTheHostRate)
{
    const std::pair<double, int> rows[] = { { 48000.0, 256 }, { 44100.0, 240 }, { 96000.0, 448 }, { 4000.0, 256 } };
    for (const auto& [rate, tail] : rows)
    {
        NordPianoVoiceSet set;
        set.prepare(rate, 256);
        EXPECT_EQ(set.tailLengthSamples(), tail) << rate;
    }
}

TEST(NordPianoOutputStage, RenderingAllocatesNothing)
{
    NordPianoVoiceSet set;
    set.prepare(48000.0, 256);
    set.setBank(outputStageBank());
    set.setParameters({});
    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    // Constructed after the setup and the buffers, so that their allocations are not counted.
    tavreltest::AllocationProbe probe;
    for (int block = 0; block < 200; ++block)
    {
        if (block % 10 == 0)
            set.noteOn(40 + block / 10, 0.8f, 1.0f);
        if (block % 10 == 5)
            set.noteOff(40 + block / 10);
        // Releases fall under both pedal values: key 40 goes off at block 5 with sustain 0, key 42
        // at block 25 with sustain 4.
        set.setSustain(block % 40 < 20 ? 0 : 4);
        set.render(l.data(), r.data(), 256);
    }
    EXPECT_EQ(probe.count(), 0);
}

// The converter's kernel is a Kaiser-windowed sinc with beta 8: numpy's
// Kaiser window (through scipy's window module) is the independent reference.
TEST(NordPianoOutputStage, ConverterKernelMatchesScipyKaiser)
{
    if (std::system("/usr/bin/python3 -c 'import scipy.signal.windows' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-scipy is not installed";
    tavreltest::TempDir dir;
    const std::string script = (dir / "kaiser.py").getFullPathName().toStdString();
    {
        // The inner scope closes the stream, so the whole script is on disk before Python opens
        // it.
        std::ofstream py(script);
        // Symmetric window of 4097 points: its right half matches the table's
        // 2049 points from the centre out.
        py << "import numpy as np, scipy.signal.windows as w\n"
              "k = w.kaiser(4097, 8.0)[2048:]\n"
              "x = 0.9 * np.arange(2049) / 256.0\n"
              "h = 0.9 * np.sinc(x) * k\n"
              "print(' '.join('%.9g' % h[i] for i in range(0, 2048, 37)))\n";
    }
    FILE* pipe = popen(("/usr/bin/python3 " + script).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    ASSERT_EQ(pclose(pipe), 0);
    std::istringstream in(text);
    const auto* kernel = NordFractionalDelay::sharedKernel();
    // Same step of 37 as the script, 56 points in all. At i = 0 sinc and window are both 1, so the
    // reference is 0.9.
    for (int i = 0; i < 2048; i += 37)
    {
        double reference = 0.0;
        ASSERT_TRUE(in >> reference);
        EXPECT_NEAR(kernel[i][0], reference, 2e-6) << i;
    }
}
} // namespace
