#include "master/ui/LevelMeter.h"
#include "master/ui/LimiterReductionMeter.h"
#include "master/ui/MeterTestHost.h"
#include "support/AllocationProbe.h"
#include "support/RendererAllocationCounter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

// The meters' frame painting: a picture of each state for the eye, and the
// steady-state frame (tick and paint) allocating nothing in the meters' code.
namespace meterframe
{
struct MeterInput
{
    float level = 0.0f;
    bool clip = false, warning = false;
    float reduction = 0.0f;
};

// A meter set up as the master column has it, fed from plain values.
struct MasterMeters
{
    MeterInput in;
    LevelMeter level { 2, [this](int) { return in.level; }, [this] { return in.clip; } };
    LimiterReductionMeter reduction { [this] { return in.reduction; } };
    juce::Component window;

    MasterMeters()
    {
        level.setOnClipReset([this] { in.clip = false; });
        level.setWarningProvider([this] { return in.warning; });
        level.setChannelLabelsShown(true);
        level.showPeakValues = true;
        window.setBounds(0, 0, 90, 300);
        window.addAndMakeVisible(level);
        window.addAndMakeVisible(reduction);
        level.setBounds(4, 10, 46, 280);
        reduction.setBounds(58, 10, 22, 280);
        window.addToDesktop(0);
        window.setVisible(true);
        level.tick(); // primes the sources
    }
    ~MasterMeters() { window.removeFromDesktop(); }

    // Frame k of a signal that swings between loud (limiting, a clip now and
    // then) and soft, repeating every 40 frames.
    void feed(int k)
    {
        const int phase = k % 40;
        const bool loud = phase < 20;
        in.level = loud ? 0.55f + 0.02f * (float) phase : 0.05f;
        in.clip = loud && phase >= 5 && phase < 9;
        in.warning = loud && phase >= 2;
        in.reduction = loud ? -0.45f * (float) phase : 0.0f;
    }

    void tick()
    {
        level.tick();
        reduction.tick();
    }

    // Both meters painted over an opaque column background, as the column does.
    void paintInto(juce::Graphics& g)
    {
        g.fillAll(juce::Colour(0xff17171d));
        for (juce::Component* c : { (juce::Component*) &level, (juce::Component*) &reduction })
        {
            juce::Graphics::ScopedSaveState save(g);
            g.setOrigin(c->getPosition());
            g.reduceClipRegion(c->getLocalBounds());
            c->paint(g);
        }
    }
};


void writePng(const juce::Image& image, const juce::String& name)
{
    const auto file = tavreltest::screenshotFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    EXPECT_TRUE(out.openedOk() && png.writeImageToStream(image, out)) << file.getFullPathName();
}

class MeterFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
    }
};
} // namespace meterframe

using meterframe::MeterFrameTest;

// One picture per state, for a look by eye (the meter tests check the pixels
// that matter). Levels are held long enough for the ballistics to settle.
TEST_F(MeterFrameTest, PicturesOfTheMasterMeterStates)
{
    struct State
    {
        const char* name;
        float settleLevel, level;
        int ticksAfter;
        bool clip, warning;
        float reduction;
    };
    const State states[] = {
        { "silent", 0.0f, 0.0f, 0, false, false, 0.0f },       { "moderate", 0.25f, 0.25f, 0, false, false, 0.0f },
        { "held-peak", 0.9f, 0.05f, 20, false, false, -0.2f }, { "full-clip", 1.0f, 1.0f, 0, true, false, -3.0f },
        { "limiting", 0.95f, 0.8f, 4, false, true, -8.5f },
    };
    for (const auto& s : states)
    {
        meterframe::MasterMeters m;
        m.in = { s.settleLevel, s.clip, s.warning, s.reduction };
        for (int k = 0; k < 40; ++k)
            m.tick();
        m.in.level = s.level;
        for (int k = 0; k < s.ticksAfter; ++k)
            m.tick();
        juce::Image image(juce::Image::ARGB, m.window.getWidth(), m.window.getHeight(), true);
        {
            juce::Graphics g(image);
            m.paintInto(g);
        }
        meterframe::writePng(image, juce::String("meters-") + s.name + ".png");

        // On a display of twice the pixel density the cached parts are drawn at
        // that density: the picture is the same as the plain one, doubled.
        juce::Image dense(juce::Image::ARGB, image.getWidth() * 2, image.getHeight() * 2, true);
        {
            juce::Graphics g(dense);
            g.addTransform(juce::AffineTransform::scale(2.0f));
            m.paintInto(g);
        }
        meterframe::writePng(dense, juce::String("meters-") + s.name + "-2x.png");
        int far = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = image.getPixelAt(x, y);
                const auto b =
                    dense.getPixelAt(2 * x, 2 * y).interpolatedWith(dense.getPixelAt(2 * x + 1, 2 * y + 1), 0.5f);
                const int d = std::abs((int) a.getRed() - (int) b.getRed())
                              + std::abs((int) a.getGreen() - (int) b.getGreen())
                              + std::abs((int) a.getBlue() - (int) b.getBlue());
                far += d > 150 ? 1 : 0;
            }
        // Edges of text and lines differ between densities; whole areas must not.
        EXPECT_LT(far, image.getWidth() * image.getHeight() / 50) << s.name;
    }
}

// The meters' own code (everything outside the renderer: layout, texts,
// gradients, paths, strings) allocates nothing in a steady run of frames. The
// framework renderer's own work (its clip states, image blit, glyph edge
// tables) is counted apart; the tick's repaint request goes to the window's
// peer, so ticks run outside the count (the benchmark measures them).
TEST_F(MeterFrameTest, SteadyFramesAllocateNothingInTheMeters)
{
    meterframe::MasterMeters m;
    juce::Image image(juce::Image::ARGB, m.window.getWidth(), m.window.getHeight(), true);
    juce::Graphics target(image);
    tavreltest::RendererAllocationCounter renderer(target.getInternalContext());
    juce::Graphics g(renderer);

    int k = 0;
    // Four rounds: every state and text seen once (the peak hold outlasts a round,
    // so the readouts settle into the round's pattern only in the third).
    for (; k < 160; ++k)
    {
        m.feed(k);
        m.tick();
        m.paintInto(g);
    }
    long ownAllocations = 0;
    int frames = 0, clipFrames = 0, limitingFrames = 0;
    for (; k < 280; ++k, ++frames)
    {
        m.feed(k);
        m.tick();
        clipFrames += m.level.isClipLit() ? 1 : 0;
        limitingFrames += m.reduction.isActive() ? 1 : 0;
        tavreltest::AllocationProbe probe;
        m.paintInto(g);
        ownAllocations += probe.count();
    }
    EXPECT_EQ(ownAllocations, 0) << "over " << frames << " frames";
    // The run went through the states whose drawing differs.
    EXPECT_GT(clipFrames, 0);
    EXPECT_GT(limitingFrames, 0);
    EXPECT_LT(limitingFrames, frames);
    EXPECT_GT(renderer.rendererAllocations(), 0);
}

// The readouts are formatted without a heap string and must read exactly as
// the framework's one-decimal formatting does.
TEST_F(MeterFrameTest, ReadoutsMatchTheFrameworkFormatting)
{
    for (float v = -65.0f; v <= 12.0f; v += 0.0137f)
    {
        const juce::String fixed(v, 1);
        const auto peak = v <= -59.5f ? juce::String(juce::CharPointer_UTF8("\xe2\x88\x92\xe2\x88\x9e"))
                                      : (v >= 0.0f ? "+" + fixed : fixed);
        ASSERT_EQ(LevelMeter::peakText(v), peak) << v;
        ASSERT_EQ(LimiterReductionMeter::reductionText(v), v <= -0.1f ? fixed : juce::String("0.0")) << v;
    }
    EXPECT_EQ(LevelMeter::peakText(0.0f), "+0.0");
    EXPECT_EQ(LevelMeter::peakText(-0.04f), "-0.0");
    EXPECT_EQ(LimiterReductionMeter::reductionText(-0.25f), juce::String(-0.25f, 1));
}

// With nothing moving a tick requests no repaint, and it does not ask the X
// server on every tick whether the window is minimised (that round trip
// allocates in the X client library): asking on each tick of both meters made
// six allocations a tick. At most a recheck or two fall in this short run.
TEST_F(MeterFrameTest, QuietTicksAllocateNothing)
{
    meterframe::MasterMeters m;
    for (int k = 0; k < 5; ++k)
        m.tick();
    tavreltest::AllocationProbe probe;
    for (int k = 0; k < 90; ++k)
        m.tick();
    EXPECT_LE(probe.count(), 8);
    EXPECT_EQ(m.level.getLevelDb(0), -60.0f);
}

// A meter paints the same whatever colour its parent left in the context
// (images are drawn at the current colour's opacity).
TEST_F(MeterFrameTest, PaintDoesNotDependOnTheParentsLastColour)
{
    meterframe::MasterMeters m;
    m.in = { 0.5f, true, true, -4.0f };
    for (int k = 0; k < 10; ++k)
        m.tick();
    auto paintAfter = [&](juce::Colour left) {
        juce::Image image(juce::Image::ARGB, m.window.getWidth(), m.window.getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff17171d));
        for (juce::Component* c : { (juce::Component*) &m.level, (juce::Component*) &m.reduction })
        {
            juce::Graphics::ScopedSaveState save(g);
            g.setOrigin(c->getPosition());
            g.setColour(left);
            c->paint(g);
        }
        return image;
    };
    const auto plain = paintAfter(juce::Colours::black);
    const auto faint = paintAfter(juce::Colours::white.withAlpha(0.1f));
    int differing = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            differing += plain.getPixelAt(x, y) != faint.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}
