#include "studio/ui/Piano3DView.h"
#include "studio/ui/StudioFrame.h"
#include "studio/ui/detail/KeyMesh.h"
#include "support/MessagePump.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// The view on the desktop (as the studio shows it), rendering through Mesa on
// the test's Xvfb display; frames are read back through the studio's queue,
// exactly as the recorder gets them.
class KeyboardView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        piano = makePianoVisualState();
        studio = tavrelstudio::makeVisualState();
    }
    void TearDown() override
    {
        view.reset();
        window.reset();
        gui.reset();
    }

    void open(int frameWidth, bool keyboardMode)
    {
        studio->frameWidth = frameWidth;
        studio->keyboardMode = keyboardMode;
        window = std::make_unique<juce::Component>();
        view = std::make_unique<Piano3DView>(piano, studio);
        window->addAndMakeVisible(*view);
        window->setBounds(40, 40, 640, 360);
        view->setBounds(window->getLocalBounds());
        window->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        window->setVisible(true);
    }

    // The next frame rendered after now, as the recorder would receive it.
    juce::Image nextFrame()
    {
        tavrelstudio::VisualState::Frame f;
        studio->discardFrames();
        studio->recording = true;
        const bool got = tavreltest::pumpUntil([&] { return studio->popFrame(f); }, 15000);
        // One more, so that every change made before the call is in it.
        const bool again = got && tavreltest::pumpUntil([&] { return studio->popFrame(f); }, 15000);
        studio->recording = false;
        return again ? f.image : juce::Image();
    }

    // How many red-tinted pixels (pressed keys are mixed toward red; ivory and black are not) the column of one key
    // shows in the keyboard image area.
    static int redPixelsOfKey(const juce::Image& frame, int note)
    {
        namespace km = tavrelstudio::keymesh;
        const float k = (float) frame.getWidth() / 1280.0f;
        const auto area = tavrelstudio::frame::keyboardImageArea();
        const float aspect = 1196.0f / 154.0f;
        const float clipX = km::keyCentreX(note - 21) * 10.3f / aspect;
        const int x = juce::roundToInt((area.getX() + (clipX + 1.0f) / 2.0f * area.getWidth()) * k);
        int red = 0;
        for (int y = (int) (area.getY() * k); y < (int) (area.getBottom() * k); ++y)
        {
            const auto c = frame.getPixelAt(x, y);
            if (c.getRed() > 110 && c.getRed() - c.getGreen() > 50 && c.getRed() - c.getBlue() > 40)
                ++red;
        }
        return red;
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::shared_ptr<PianoVisualState> piano;
    std::shared_ptr<tavrelstudio::VisualState> studio;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<Piano3DView> view;
};

TEST_F(KeyboardView, HeldKeysGoDownInRedAtBothFrameSizes)
{
    for (const int width : { 1280, 1920 })
    {
        open(width, true);
        const auto idle = nextFrame();
        ASSERT_TRUE(idle.isValid()) << "no frame rendered";
        ASSERT_FALSE(view->hasFailed());
        EXPECT_EQ(idle.getWidth(), width);
        EXPECT_EQ(idle.getHeight(), width * 9 / 16);
        tavreltest::writePng(idle, tavreltest::reviewShotFile("studio-keyboard-idle-" + juce::String(width) + ".png"));
        EXPECT_EQ(redPixelsOfKey(idle, 60), 0);

        // Middle C and the E above held (C major third): both keys red, D between them not.
        piano->noteEvent(juce::MidiMessage::noteOn(1, 60, 0.9f));
        piano->noteEvent(juce::MidiMessage::noteOn(1, 64, 0.9f));
        const auto held = nextFrame();
        ASSERT_TRUE(held.isValid());
        tavreltest::writePng(held, tavreltest::reviewShotFile("studio-keyboard-held-" + juce::String(width) + ".png"));
        EXPECT_GT(redPixelsOfKey(held, 60), 10 * width / 1280);
        EXPECT_GT(redPixelsOfKey(held, 64), 10 * width / 1280);
        EXPECT_EQ(redPixelsOfKey(held, 62), 0);
        EXPECT_EQ(redPixelsOfKey(held, 67), 0);
        // The ivory of an unpressed white key shows in its column.
        const auto ivory = [&] {
            namespace km = tavrelstudio::keymesh;
            const float k = (float) width / 1280.0f;
            const float clipX = km::keyCentreX(67 - 21) * 10.3f / (1196.0f / 154.0f);
            const int x = juce::roundToInt((42.0f + (clipX + 1.0f) / 2.0f * 1196.0f) * k);
            int bright = 0;
            for (int y = (int) (548 * k); y < (int) (702 * k); ++y)
                bright += held.getPixelAt(x, y).getBrightness() > 0.6f ? 1 : 0;
            return bright;
        }();
        EXPECT_GT(ivory, 20 * width / 1280);

        // The frame is upright: the brand badge (top right) and the keyboard bed (bottom) where the layout puts them.
        const float k = (float) width / 1280.0f;
        EXPECT_EQ(held.getPixelAt((int) (640 * k), (int) (707 * k)), juce::Colour(0xff080a0e));

        piano->noteEvent(juce::MidiMessage::noteOff(1, 60));
        piano->noteEvent(juce::MidiMessage::noteOff(1, 64));
        view.reset();
        window.reset();
    }
}

TEST_F(KeyboardView, ChordReadingReachesTitleAndFrame)
{
    open(1280, true);
    piano->noteEvent(juce::MidiMessage::noteOn(1, 55, 0.9f)); // G
    piano->noteEvent(juce::MidiMessage::noteOn(1, 59, 0.9f)); // B
    piano->noteEvent(juce::MidiMessage::noteOn(1, 62, 0.9f)); // D
    piano->noteEvent(juce::MidiMessage::noteOn(1, 65, 0.9f)); // F
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return view->getTitle() == "Acorde: G7"; }, 5000)) << view->getTitle();
    EXPECT_EQ(view->getDescription(), describeChordShape(0x8a4, 7, -1).notes);
    const auto frame = nextFrame();
    ASSERT_TRUE(frame.isValid());
    tavreltest::writePng(frame, tavreltest::reviewShotFile("studio-keyboard-chord-G7.png"));
    // The chord name is drawn in the main line (light text over the dark band).
    int light = 0;
    for (int x = 43; x < 200; ++x)
        for (int y = 505; y < 540; ++y)
            light += frame.getPixelAt(x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT(light, 50);
    EXPECT_EQ(frame.getPixelAt(1130, 515), juce::Colour(0xff25212b)); // "88 TECLAS"

    // The sustain pedal: the badge turns to "SUSTAIN" in the next frames.
    piano->noteEvent(juce::MidiMessage::controllerEvent(1, 64, 127));
    const auto sustained = nextFrame();
    ASSERT_TRUE(sustained.isValid());
    EXPECT_EQ(sustained.getPixelAt(1130, 515), juce::Colour(0xff4b263c));
}

TEST_F(KeyboardView, DeskModeShowsTheSnapshotUpright)
{
    juce::Image desk(juce::Image::ARGB, 640, 400, true);
    {
        juce::Graphics g(desk);
        g.fillAll(juce::Colours::lime);
        g.setColour(juce::Colours::blue);
        g.fillRect(0, 0, 640, 100); // a blue top band
    }
    {
        const juce::ScopedLock sl(studio->dawLock);
        studio->dawFrame = desk;
    }
    studio->dawFrameCount++;
    open(1280, false);
    const auto frame = nextFrame();
    ASSERT_TRUE(frame.isValid());
    tavreltest::writePng(frame, tavreltest::reviewShotFile("studio-desk-frame.png"));
    const auto area = tavrelstudio::layoutStudioFrame(false, 0.18f, true).dawArea.reduced(2.0f);
    // Fit: 1244 x 622 area, picture 640 x 400 scaled by 1.555 -> 995 x 622, centred.
    const auto top = frame.getPixelAt((int) area.getCentreX(), (int) area.getY() + 20);
    const auto bottom = frame.getPixelAt((int) area.getCentreX(), (int) area.getBottom() - 20);
    EXPECT_GT(top.getBlue(), 200) << top.toDisplayString(true);
    EXPECT_GT(bottom.getGreen(), 200) << bottom.toDisplayString(true);
    // The header rule's accent start at y = 66.
    EXPECT_GT(frame.getPixelAt(30, 66).getRed(), 150);
}

TEST_F(KeyboardView, FullQueueDropsFramesAndNeverWaits)
{
    open(1280, true);
    studio->recording = true;
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return studio->droppedFrames.load() > 2; }, 15000));
    studio->recording = false;
    // The queue is full (the framework's fifo keeps one of its 4 slots free)
    // and the view went on rendering.
    EXPECT_EQ(studio->frameFifo.getFreeSpace(), 0);
    EXPECT_GE(view->renderedFrames() + 1, (int64_t) studio->frameFifo.getNumReady() + 3);
}

// An idle studio does not redraw: with nothing changing and no take, no frame
// is rendered; a struck key renders again until its animation has settled.
TEST_F(KeyboardView, IdleViewDoesNotRedraw)
{
    open(1280, true);
    ASSERT_TRUE(nextFrame().isValid());
    tavreltest::pumpFor(600); // the last animation settles
    const auto settled = view->renderedFrames();
    tavreltest::pumpFor(700);
    EXPECT_EQ(view->renderedFrames(), settled);
    piano->noteEvent(juce::MidiMessage::noteOn(1, 60, 0.9f));
    piano->noteEvent(juce::MidiMessage::noteOff(1, 60));
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return view->renderedFrames() > settled; }, 5000));
}

TEST(KeyboardViewSizes, FrameAndKeyboardImageScaleWithTheWidth)
{
    EXPECT_EQ(Piano3DView::frameSizeFor(1280), juce::Rectangle<int>(1280, 720));
    EXPECT_EQ(Piano3DView::frameSizeFor(1920), juce::Rectangle<int>(1920, 1080));
    EXPECT_EQ(Piano3DView::keyboardImageSizeFor(1280), juce::Rectangle<int>(1196, 154));
    EXPECT_EQ(Piano3DView::keyboardImageSizeFor(1920), juce::Rectangle<int>(1794, 231));
}

TEST(KeyboardViewTitles, ByReadingKind)
{
    EXPECT_EQ(Piano3DView::titleFor(ChordReading {}), "Teclado 3D e acordes ao vivo");
    EXPECT_EQ(Piano3DView::titleFor(describeChordShape(0x001, 0, -1)), "Nota: C");
    EXPECT_EQ(Piano3DView::titleFor(describeChordShape(0x011, 0, -1)), "Intervalo: C + E");
    EXPECT_EQ(Piano3DView::titleFor(describeChordShape(0x091, 0, -1)), "Acorde: C");
}
} // namespace
