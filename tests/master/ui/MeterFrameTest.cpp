#include "master/ui/LevelMeter.h"
#include "master/ui/LimiterReductionMeter.h"
#include "master/ui/MeterTestHost.h"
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
    LevelMeter level{2, [this](int) { return in.level; }, [this] { return in.clip; }};
    LimiterReductionMeter reduction{[this] { return in.reduction; }};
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
        level.timerCallback(); // primes the sources
    }
    ~MasterMeters() { window.removeFromDesktop(); }

    void tick()
    {
        level.timerCallback();
        reduction.timerCallback();
    }

    // Both meters painted over an opaque column background, as the column does.
    void paintInto(juce::Graphics& g)
    {
        g.fillAll(juce::Colour(0xff17171d));
        for (juce::Component* c : {(juce::Component*) &level, (juce::Component*) &reduction})
        {
            juce::Graphics::ScopedSaveState save(g);
            g.setOrigin(c->getPosition());
            g.reduceClipRegion(c->getLocalBounds());
            c->paint(g);
        }
    }
};

juce::File screenshotFile(const juce::String& name)
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile(name);
}

void writePng(const juce::Image& image, const juce::String& name)
{
    const auto file = screenshotFile(name);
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
        {"silent", 0.0f, 0.0f, 0, false, false, 0.0f},
        {"moderate", 0.25f, 0.25f, 0, false, false, 0.0f},
        {"held-peak", 0.9f, 0.05f, 20, false, false, -0.2f},
        {"full-clip", 1.0f, 1.0f, 0, true, false, -3.0f},
        {"limiting", 0.95f, 0.8f, 4, false, true, -8.5f},
    };
    for (const auto& s : states)
    {
        meterframe::MasterMeters m;
        m.in = {s.settleLevel, s.clip, s.warning, s.reduction};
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
    }
}
