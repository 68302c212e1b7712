/*
 * Checks how a studio video frame is laid out and painted, first as plain numbers and then as
 * pixels of rendered images. The table tests compare rectangles and font sizes with values worked
 * by hand for a 1280 x 720 frame. The FrameDrawing tests fill a VisualState, paint it through
 * render and sample single pixels, some at places taken from layoutStudioFrame and some at literal
 * coordinates, so a layout change moves only the first kind along. The tests near the end cover
 * the desk snapshot: its scale, its pacing and the conditions under which it is taken.
 */
#include "studio/ui/StudioFrame.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

namespace
{
using tavrelstudio::layoutStudioFrame;

// One row of the layout table: the two inputs, then the expected rectangles. The main window's y
// and height have no field because they are 78 and 626 in each row, whichever side the camera
// takes.
struct LayoutCase
{
    float faceSize;
    // Side of the camera inset. On the right its x is 1264 - f, on the left it is 16. The main
    // window gives up f and a gap of 16: for f = 320 its width is 1248 - 320 - 16 = 912.
    bool right;
    // Expected from the worked rule: f = clamp(size, 0.18, 0.38) x 1280.
    float camX, camY, camW, camH, dawX, dawW;
};

class FrameLayout : public ::testing::TestWithParam<LayoutCase>
{};

// The rows with sizes 0.10 and 0.60 lie outside the clamp and must give the sizes of 0.18 and
// 0.38: 0.60 becomes 0.38 x 1280 = 486.4, so x is 1264 - 486.4 = 777.6.
TEST_P(FrameLayout, InsetAndMainWindowRectangles)
{
    const auto c = GetParam();
    const auto l = layoutStudioFrame(true, c.faceSize, c.right);
    // The tolerance absorbs float rounding, since products such as 0.18f x 1280 have no exact
    // binary value.
    EXPECT_NEAR(l.cameraArea.getX(), c.camX, 1e-3);
    EXPECT_NEAR(l.cameraArea.getY(), c.camY, 1e-3);
    EXPECT_NEAR(l.cameraArea.getWidth(), c.camW, 1e-3);
    EXPECT_NEAR(l.cameraArea.getHeight(), c.camH, 1e-3);
    EXPECT_NEAR(l.dawArea.getX(), c.dawX, 1e-3);
    EXPECT_NEAR(l.dawArea.getY(), 78.0f, 1e-3);
    EXPECT_NEAR(l.dawArea.getWidth(), c.dawW, 1e-3);
    EXPECT_NEAR(l.dawArea.getHeight(), 626.0f, 1e-3);
}

// f = 230.4 (0.18), 320 (0.25), 486.4 (0.38); height 0.75 f; y = (626 - 0.75 f) / 2 + 78.
INSTANTIATE_TEST_SUITE_P(Studio, FrameLayout,
                         ::testing::Values(LayoutCase { 0.18f, true, 1033.6f, 304.6f, 230.4f, 172.8f, 16.0f, 1001.6f },
                                           LayoutCase { 0.10f, true, 1033.6f, 304.6f, 230.4f, 172.8f, 16.0f, 1001.6f },
                                           LayoutCase { 0.25f, true, 944.0f, 271.0f, 320.0f, 240.0f, 16.0f, 912.0f },
                                           LayoutCase { 0.25f, false, 16.0f, 271.0f, 320.0f, 240.0f, 352.0f, 912.0f },
                                           LayoutCase { 0.38f, false, 16.0f, 208.6f, 486.4f, 364.8f, 518.4f, 745.6f },
                                           LayoutCase { 0.60f, true, 777.6f, 208.6f, 486.4f, 364.8f, 16.0f, 745.6f }));

TEST(FrameLayoutNoCamera, MainWindowFillsTheStage)
{
    // Face size and side must have no effect while the camera is off: the main window takes the
    // full width and the camera area is empty, not a leftover rectangle.
    const auto l = layoutStudioFrame(false, 0.3f, true);
    EXPECT_EQ(l.dawArea, juce::Rectangle<float>(16.0f, 78.0f, 1248.0f, 626.0f));
    EXPECT_TRUE(l.cameraArea.isEmpty());
}

struct NameSize
{
    const char* name;
    float size;
};

class ChordNameSize : public ::testing::TestWithParam<NameSize>
{};

// The step lies between 15 and 16 characters, counted over the whole name with its brackets and
// bass note. Exact comparison works because 34 and 28 are exact floats.
TEST_P(ChordNameSize, LongNamesAreDrawnSmaller)
{
    EXPECT_EQ(tavrelstudio::chordNameFontSize(tavreltest::u(GetParam().name)), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Studio, ChordNameSize,
                         ::testing::Values(NameSize { "C", 34.0f }, NameSize { "F#m7b5/C", 34.0f },
                                           NameSize { "F#7(b9,b13)/A#", 34.0f },    // 14 characters
                                           NameSize { "Ebmaj13(#11)/Bb", 34.0f },   // 15 characters
                                           NameSize { "C#m(maj9)(#11)/E", 28.0f },  // 16 characters
                                           NameSize { "C#m(maj9)(#11)/G#", 28.0f }, // 17 characters
                                           NameSize { "Notas", 34.0f }));

// Frames drawn into images: the studio's own pixels checked at the Part's places.
class FrameDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so a machine without a display
        // reports these tests as skipped, not failed.
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
    }
    // Lives as long as the fixture, so JUCE stays initialised around the images and components a
    // test body creates.
    juce::ScopedJuceInitialiser_GUI gui;

    // A camera picture: left half pure red, right half pure blue.
    static juce::Image halfAndHalf()
    {
        // 400 x 300 has the inset's 4:3 shape (f x 0.75 f), so covering the inset needs no
        // cropping and the two colours meet at its vertical middle.
        juce::Image img(juce::Image::ARGB, 400, 300, true);
        juce::Graphics g(img);
        g.fillAll(juce::Colours::blue);
        g.setColour(juce::Colours::red);
        g.fillRect(0, 0, 200, 300);
        return img;
    }

    // A null reading leaves the chord overlay out, and sustain then has no effect. The shot text
    // becomes part of the PNG's name, so two calls with the same text would share one file.
    static juce::Image render(const tavrelstudio::VisualState& s, const juce::String& shot,
                              const ChordReading* reading = nullptr, bool sustain = false)
    {
        juce::Image frame(juce::Image::ARGB, 1280, 720, true);
        {
            // The inner scope ends the Graphics before the image is written and returned, because
            // a drawing context may hold unfinished work until it is destroyed.
            juce::Graphics g(frame);
            tavrelstudio::drawStudioFrame(g, s, {});
            if (reading != nullptr)
                tavrelstudio::drawChordOverlay(g, *reading, sustain);
        }
        tavreltest::writePng(frame, tavreltest::reviewShotFile("studio-frame-" + shot + ".png"));
        return frame;
    }

    // The wide limits accept small colour shifts from scaling and edge smoothing, while lime (0,
    // 255, 0) and the dark background match neither isRed nor isBlue.
    static bool isRed(juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; }
    static bool isBlue(juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 60 && c.getGreen() < 60; }
};

struct InsetCase
{
    bool right;
    bool mirror;
    float faceSize;
};

// FrameDrawing already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class FrameInset : public FrameDrawing, public ::testing::WithParamInterface<InsetCase>
{};

TEST_P(FrameInset, CameraSitsWhereTheLayoutSaysAndOnlyItIsMirrored)
{
    const auto c = GetParam();
    tavrelstudio::VisualState s;
    s.cameraOn = true;
    s.cameraOnRight = c.right ? 1 : 0;
    s.mirror = c.mirror;
    s.faceSize = c.faceSize;
    s.cameraFrame = halfAndHalf();
    juce::Image desk(juce::Image::ARGB, 800, 500, true);
    // The temporary Graphics ends with this statement, so the fill is complete before the image
    // goes into the state.
    juce::Graphics(desk).fillAll(juce::Colours::lime);
    s.dawFrame = desk;
    const auto frame = render(s, juce::String("inset-") + (c.right ? "right" : "left") + (c.mirror ? "-mirror" : ""));

    const auto l = layoutStudioFrame(true, c.faceSize, c.right);
    const auto cam = l.cameraArea;
    const int y = (int) cam.getCentreY();
    // The quarter points stay clear of the colour edge in the middle and of the inset's border.
    // For size 0.18 on the right they are 1033.6 + 57.6 = 1091.2 and 1033.6 + 172.8 = 1206.4.
    const auto leftQuarter = frame.getPixelAt((int) (cam.getX() + cam.getWidth() * 0.25f), y);
    const auto rightQuarter = frame.getPixelAt((int) (cam.getX() + cam.getWidth() * 0.75f), y);
    // The camera covers its area: its left half shows the picture's right half when mirrored.
    EXPECT_TRUE(c.mirror ? isBlue(leftQuarter) : isRed(leftQuarter)) << leftQuarter.toDisplayString(true);
    EXPECT_TRUE(c.mirror ? isRed(rightQuarter) : isBlue(rightQuarter)) << rightQuarter.toDisplayString(true);
    // Just outside the inset there is no camera picture.
    const auto beside = frame.getPixelAt((int) (c.right ? cam.getX() - 14.0f : cam.getRight() + 14.0f), y);
    // Fourteen pixels away is still inside the 16-pixel gap before the main window: for size 0.18
    // on the right the sample is at 1019.6 and the main window ends at 16 + 1001.6 = 1017.6.
    EXPECT_FALSE(isRed(beside) || isBlue(beside)) << beside.toDisplayString(true);
    // The main window is never mirrored or covered: its snapshot fills the centre of its area.
    const auto deskCentre = frame.getPixelAt((int) l.dawArea.getCentreX(), (int) l.dawArea.getCentreY());
    EXPECT_EQ(deskCentre, juce::Colours::lime);
}

INSTANTIATE_TEST_SUITE_P(Studio, FrameInset,
                         ::testing::Values(InsetCase { true, true, 0.18f }, InsetCase { true, false, 0.25f },
                                           InsetCase { false, true, 0.38f }, InsetCase { false, false, 0.18f }));

TEST_F(FrameDrawing, CameraOnWithoutPictureShowsNoInsetAndTheInvitation)
{
    tavrelstudio::VisualState s;
    s.cameraOn = true; // switched on, no image received yet
    const auto desk = render(s, "desk-no-picture");
    // Without a picture the main-window area is the whole stage: dark at the inset's place.
    const auto inset = layoutStudioFrame(true, 0.18f, true).cameraArea;
    EXPECT_EQ(desk.getPixelAt((int) inset.getCentreX(), (int) inset.getCentreY()), juce::Colour(0xff090b0f));

    s.keyboardMode = true;
    const auto keys = render(s, "keyboard-no-picture");
    // The invitation's gradient and texts instead of the camera; the keyboard bed below.
    int glyphRed = 0; // the camera glyph's left edge at x = 611.5
    // The edge falls in the middle of a pixel column and smoothing can spread it, so the strongest
    // red of four columns is judged instead of one exact pixel.
    for (int x = 610; x <= 613; ++x)
        glyphRed = std::max(glyphRed, (int) keys.getPixelAt(x, 213).getRed());
    EXPECT_GT(glyphRed, 80);
    EXPECT_EQ(keys.getPixelAt(640, 630), juce::Colour(0xff080a0e));
}

TEST_F(FrameDrawing, KeyboardLayoutMirrorsOnlyTheCamera)
{
    for (const bool mirror : { false, true })
    {
        tavrelstudio::VisualState s;
        s.keyboardMode = true;
        s.cameraOn = true;
        s.mirror = mirror;
        // To cover 1280 x 508 the 400 x 300 picture grows by 3.2 to 1280 x 960. Only its height is
        // cropped, so red and blue still meet at x = 640, far from the samples at 200 and 1000.
        s.cameraFrame = halfAndHalf();
        const auto frame = render(s, mirror ? "keyboard-mirror" : "keyboard");
        // The camera fills (0, 0, 1280, 508), mirrored about x = 640.
        EXPECT_TRUE(mirror ? isBlue(frame.getPixelAt(200, 250)) : isRed(frame.getPixelAt(200, 250)));
        EXPECT_TRUE(mirror ? isRed(frame.getPixelAt(1000, 250)) : isBlue(frame.getPixelAt(1000, 250)));
    }
}

TEST_F(FrameDrawing, ChordOverlayBadgeFollowsSustain)
{
    tavrelstudio::VisualState s;
    s.keyboardMode = true;
    ChordReading none;
    auto frame = render(s, "overlay-idle", &none, false);
    EXPECT_EQ(frame.getPixelAt(1130, 515), juce::Colour(0xff25212b));
    // Bit n of the mask stands for the note n semitones above C: 0x091 = 1 + 16 + 128 sets bits 0,
    // 4 and 7.
    ChordReading chord = describeChordShape(0x091, 0, -1); // C E G
    ASSERT_EQ(chord.kind, 3);
    EXPECT_EQ(tavrelstudio::chordCaption(chord), "ACORDE AO VIVO");
    EXPECT_EQ(tavrelstudio::chordNotesCaption(chord), "NOTAS DO ACORDE");
    frame = render(s, "overlay-chord-sustain", &chord, true);
    EXPECT_EQ(frame.getPixelAt(1130, 515), juce::Colour(0xff4b263c));
}

// The main line's text drawn: a name of 16 characters stands lower (28 pt)
// than one of 15 (34 pt); both fit the line.
TEST_F(FrameDrawing, SixteenCharacterNamesAreDrawnSmaller)
{
    // Returns the distance between the highest and the lowest bright row of the name line. That is
    // one less than the number of rows, which cancels out when two names are compared.
    const auto inkHeight = [](const char* name) {
        ChordReading r;
        r.kind = 3;
        r.name = tavreltest::u(name);
        r.notes = "C";
        juce::Image img(juce::Image::ARGB, 1280, 720, true);
        {
            juce::Graphics g(img);
            g.fillAll(juce::Colours::black);
            tavrelstudio::drawChordOverlay(g, r, false);
        }
        // The start values lie outside the scanned box, so the first bright pixel replaces them.
        // With nothing drawn the result is -1 - 9999 = -10000, which fails the check for more than
        // 20 on the 15-character name.
        int top = 9999, bottom = -1, right = -1;
        for (int y = 500; y < 542; ++y)
            for (int x = 43; x < 501; ++x)
                if (img.getPixelAt(x, y).getBrightness() > 0.5f)
                {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    right = std::max(right, x);
                }
        EXPECT_LT(right, 501) << name;
        return bottom - top;
    };
    const int fifteen = inkHeight("Ebmaj13(#11)/Bb");
    const int sixteen = inkHeight("Dbmaj13(#11)/Ab7");
    EXPECT_GT(fifteen, 20);
    // Ink should shrink by about 28 / 34: a height of 25 becomes about 20.6, so a difference of 3
    // leaves room for pixel rounding.
    EXPECT_GE(fifteen - sixteen, 3) << fifteen << " " << sixteen;
}

TEST(ChordOverlayCaptions, ByReadingKind)
{
    EXPECT_EQ(tavrelstudio::chordCaption(ChordReading {}), "TAVRELDAW KEYS");
    EXPECT_EQ(tavrelstudio::chordNotesCaption(ChordReading {}), "NOTAS AO VIVO");
    const auto note = describeChordShape(0x001, 0, -1);
    EXPECT_EQ(tavrelstudio::chordCaption(note), "NOTA");
    EXPECT_EQ(tavrelstudio::chordNotesCaption(note), "NOTAS TOCADAS");
    const auto third = describeChordShape(0x011, 0, -1); // C + E
    ASSERT_EQ(third.kind, 2);
    EXPECT_EQ(tavrelstudio::chordCaption(third), "INTERVALO");
    // Bits 0 and 4 are four semitones apart, a major third. The expected text goes through u
    // because it is not plain ASCII, which juce::String expects from a bare char pointer.
    EXPECT_EQ(tavrelstudio::chordNotesCaption(third), tavreltest::u("3ª MAIOR"));
}

struct CaptureCase
{
    int frameWidth;
    int componentWidth, componentHeight;
    float scale;
};

class DeskCaptureScale : public ::testing::TestWithParam<CaptureCase>
{};

// The smaller of (W / 1280 x area width / component width) and the same for the
// heights, capped at 2; the area is the full stage (1248 x 626) without camera.
TEST_P(DeskCaptureScale, FitsTheMainWindowArea)
{
    const auto c = GetParam();
    const auto area = layoutStudioFrame(false, 0.18f, true).dawArea;
    EXPECT_NEAR(tavrelstudio::deskCaptureScale(c.frameWidth, area, c.componentWidth, c.componentHeight), c.scale, 1e-4);
}

// Either side can decide. At 1600 x 900 the width allows 1.17 and the height 1.0433, so the height
// wins; at 2496 x 1000 the width's 0.5 beats 0.626; at 300 x 200 both 6.24 and 4.695 exceed the
// cap.
INSTANTIATE_TEST_SUITE_P(Studio, DeskCaptureScale,
                         ::testing::Values(CaptureCase { 1920, 1600, 900, 1.0434f }, // 1.5 x 626 / 900
                                           CaptureCase { 1280, 1248, 626, 1.0f },
                                           CaptureCase { 1280, 2496, 1000, 0.5f },
                                           CaptureCase { 1920, 300, 200, 2.0f })); // capped

// The wait is held between 33 and 200: a cost of 1 gives 5 and is raised to 33, 20 gives 100, and
// 90 gives 450 and is cut to 200.
TEST(DeskCaptureInterval, FiveTimesTheCostWithinBounds)
{
    EXPECT_DOUBLE_EQ(tavrelstudio::nextDeskCaptureTime(1000.0, 1.0), 1033.0);
    EXPECT_DOUBLE_EQ(tavrelstudio::nextDeskCaptureTime(1000.0, 20.0), 1100.0);
    EXPECT_DOUBLE_EQ(tavrelstudio::nextDeskCaptureTime(1000.0, 90.0), 1200.0);
}

TEST_F(FrameDrawing, DeskCaptureTakesTheMainComponentOnlyWhenDue)
{
    tavrelstudio::VisualState s;
    juce::Component main;
    main.setSize(640, 400);
    // Read and updated by captureDawFrame: a successful capture moves it forward, so the calls
    // below depend on their order.
    double next = 0.0;
    // Not showing and no take: nothing.
    EXPECT_FALSE(tavrelstudio::captureDawFrame(s, { &main, false, false }, 1000.0, next));
    EXPECT_TRUE(tavrelstudio::captureDawFrame(s, { &main, true, false }, 1000.0, next));
    EXPECT_EQ(s.dawFrameCount.load(), 1u);
    EXPECT_GE(next, 1033.0);
    EXPECT_FALSE(tavrelstudio::captureDawFrame(s, { &main, true, false }, 1010.0, next)); // before the next time
    s.keyboardMode = true;
    // 5000 is past the next time, which is at most 1000 + 200, so only keyboard mode can refuse
    // here. The call after it succeeds at the same time.
    EXPECT_FALSE(tavrelstudio::captureDawFrame(s, { &main, true, true }, 5000.0, next)); // keyboard mode shows no desk
    s.keyboardMode = false;
    EXPECT_TRUE(tavrelstudio::captureDawFrame(s, { &main, false, true }, 5000.0, next)); // a take captures even hidden
    // 1920 wide: scale min(1.5 x 1248 / 640, 1.5 x 626 / 400, 2) = 2 -> 1280 x 800.
    const juce::ScopedLock sl(s.dawLock);
    // The desk image is read under dawLock. The two sides would allow 2.925 and 2.3475, so the cap
    // decides the size.
    EXPECT_EQ(s.dawFrame.getWidth(), 1280);
    EXPECT_EQ(s.dawFrame.getHeight(), 800);
}
} // namespace
