/*
 * Checks the studio window and its panel, from placement arithmetic up to takes written to disk.
 * Table tests come first and call static functions for the window's place, the panel's scale, the
 * preview box and the clock text. The StudioPanelRun fixture then supplies what the panel works
 * with: an audio tap fed with a tone, a piano state and a plain main component. Its tests call
 * timerCallback themselves or pump the message loop, then read back control texts, the VisualState
 * and stored settings. A take succeeds here when the tap is fed while it runs; without that it
 * ends in an error and the window stays open.
 */
#include "studio/ui/StudioWindow.h"
#include "studio/ui/StudioFrame.h"
#include "support/MessagePump.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tavrelstudio::Panel;
using tavrelstudio::Window;
using tavreltest::u;

struct PlacementCase
{
    juce::Rectangle<int> area;
    juce::Rectangle<int> bounds;
    int minWidth, minHeight;
};

class StudioWindowPlacement : public ::testing::TestWithParam<PlacementCase>
{};

// The rows fit margins of 8 at the left, right and bottom and 32 at the top, with the size capped
// at 1280 x 800 and centred in what remains. For 1296 x 848 the height left is 808, so y = 32 +
// (808 - 800) / 2 = 36. The minimum height is 780 or the opening height if that is smaller, as
// with 728.
TEST_P(StudioWindowPlacement, CentredBelowTheTitleBar)
{
    const auto c = GetParam();
    const auto p = Window::placementFor(c.area);
    EXPECT_EQ(p.bounds, c.bounds);
    EXPECT_EQ(p.minWidth, c.minWidth);
    EXPECT_EQ(p.minHeight, c.minHeight);
}

INSTANTIATE_TEST_SUITE_P(Studio, StudioWindowPlacement,
                         ::testing::Values(
                             // A 1366 x 768 user area opens 1280 x 728 with a minimum of 1060 x 728.
                             PlacementCase { { 0, 0, 1366, 768 }, { 43, 32, 1280, 728 }, 1060, 728 },
                             PlacementCase { { 0, 0, 1920, 1080 }, { 320, 152, 1280, 800 }, 1060, 780 },
                             PlacementCase {
                                 { 1920, 24, 1280, 1000 }, { 1920 + 8, 24 + 80 + 32, 1264, 800 }, 1060, 780 },
                             PlacementCase { { 0, 0, 1296, 848 }, { 8, 36, 1280, 800 }, 1060, 780 }));

struct ScaleCase
{
    int width, height;
    float scale;
};

class StudioWindowScale : public ::testing::TestWithParam<ScaleCase>
{};

// The scale is the smaller of width / 1060 and height / 780, held between 0.5 and 1. 1060 x 390
// gives 1 and 0.5, so 0.5; 200 x 100 would give about 0.13 and is raised to 0.5; 2560 x 1600 is
// not enlarged.
TEST_P(StudioWindowScale, PanelKeepsItsDesignSpace)
{
    const auto c = GetParam();
    EXPECT_FLOAT_EQ(Window::ScaledPanel::scaleFor(c.width, c.height), c.scale);
}

INSTANTIATE_TEST_SUITE_P(Studio, StudioWindowScale,
                         ::testing::Values(ScaleCase { 1280, 800, 1.0f }, ScaleCase { 1060, 780, 1.0f },
                                           ScaleCase { 795, 585, 0.75f }, ScaleCase { 1060, 390, 0.5f },
                                           ScaleCase { 530, 390, 0.5f }, ScaleCase { 200, 100, 0.5f },
                                           ScaleCase { 2560, 1600, 1.0f }));

struct PreviewCase
{
    int w, h;
    juce::Rectangle<int> box;
};

class StudioPreviewBox : public ::testing::TestWithParam<PreviewCase>
{};

// a = max(H - 374, 0); b = W - 408 when W - 384 > 360, else 336; 16:9 inside,
// centred at (36, 198).
TEST_P(StudioPreviewBox, SixteenByNineInTheCard)
{
    const auto c = GetParam();
    EXPECT_EQ(Panel::previewBounds(c.w, c.h), c.box);
}

// In the second row a = 406 and b = 652, so the height is 652 x 9 / 16 = 366.75, rounded to 367,
// and y = 198 + 19. In the last row a is 0: the box is empty but still centred, at 36 + 872 / 2.
INSTANTIATE_TEST_SUITE_P(Studio, StudioPreviewBox,
                         ::testing::Values(PreviewCase { 1280, 800, { 93, 198, 757, 426 } }, // a = 426 -> 757 wide
                                           PreviewCase { 1060, 780, { 36, 217, 652, 367 } }, // b = 652 limits
                                           PreviewCase { 700, 600, { 36, 216, 336, 189 } },  // W - 384 <= 360: b = 336
                                           PreviewCase { 1280, 300, { 36 + 436, 198, 0, 0 } }));

// Seconds are cut, not rounded: 59.9 stays at 59 instead of turning into 01:00. 754.2 is 12 x 60 +
// 34 and a remainder.
TEST(StudioClock, MinutesAndSeconds)
{
    EXPECT_EQ(Panel::clockText(0.0), "00:00");
    EXPECT_EQ(Panel::clockText(59.9), "00:59");
    EXPECT_EQ(Panel::clockText(754.2), "12:34");
}

// The panel and the window on the display, with a plain component as the main
// window and a program tap fed from the test.
class StudioPanelRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The display check comes before any JUCE object is made. After a skip the pointers stay
        // null, and TearDown, which GoogleTest still runs, only resets null pointers.
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        owner = std::make_unique<juce::Component>();
        owner->setSize(900, 600);
        tap = tavrelstudio::makeAudioTap();
        piano = makePianoVisualState();
    }
    void TearDown() override
    {
        // The window and the panel go first because they were given raw pointers to the settings
        // and the owner. JUCE itself is shut down last, after the components that need it.
        window.reset();
        panel.reset();
        settings.reset();
        owner.reset();
        gui.reset();
    }

    std::unique_ptr<juce::PropertiesFile> makeSettings()
    {
        // Default options are enough here because the file is named directly instead of being
        // derived from an application name and folder.
        juce::PropertiesFile::Options o;
        return std::make_unique<juce::PropertiesFile>(dir / "settings.xml", o);
    }

    // One device callback of a quiet tone into the program tap (the main
    // component's audio callback in the running program).
    void feedTap(int frames = 480, float level = 0.25f)
    {
        // Two separate channel buffers, as an audio callback delivers them, passed on below as an
        // array of channel pointers.
        std::vector<float> left((size_t) frames), right((size_t) frames);
        // phase runs on across calls, so successive blocks join into one unbroken sine. A period
        // is about 109 samples, so a block of 480 holds more than four and reaches the full level.
        for (int i = 0; i < frames; ++i)
            left[(size_t) i] = right[(size_t) i] = level * std::sin((float) (phase++) * 0.0576f);
        const float* chans[] = { left.data(), right.data() };
        tap->push(chans, 2, frames);
    }

    juce::String status(Panel& p) { return p.getControls().status.getText(); }

    // Declared first and so destroyed last, after the other members that may still use files in
    // it.
    tavreltest::TempDir dir;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<juce::Component> owner;
    // Shared with the panel or window under test, so feedTap writes into the same tap the panel
    // reads.
    std::shared_ptr<tavrelstudio::AudioTap> tap;
    std::shared_ptr<PianoVisualState> piano;
    std::unique_ptr<juce::PropertiesFile> settings;
    // A test creates either a bare panel here or a window, which brings its own panel, reached
    // through getPanel.
    std::unique_ptr<Panel> panel;
    std::unique_ptr<Window> window;
    int phase = 0;
};

TEST_F(StudioPanelRun, WithoutSettingsStartsWithTheDefaultsAndSavesNothing)
{
    // The null pointers stand for a panel opened without a tap, a main component or settings. It
    // must still build, with recording disabled.
    panel = std::make_unique<Panel>(piano, nullptr, nullptr, nullptr, nullptr);
    auto& c = panel->getControls();
    EXPECT_EQ(panel->getWidth(), 1280);
    EXPECT_EQ(panel->getHeight(), 800);
    EXPECT_EQ(c.quality.getSelectedId(), 1);
    EXPECT_EQ(panel->getVisualState().frameWidth.load(), 1920);
    EXPECT_EQ(c.corner.getSelectedId(), 1);
    EXPECT_EQ(panel->getVisualState().cameraOnRight.load(), 1);
    EXPECT_TRUE(c.mirror.getToggleState());
    // The slider works in percent while the VisualState keeps a fraction: 18 here corresponds to
    // 0.18 there.
    EXPECT_EQ(c.faceSize.getValue(), 18.0);
    EXPECT_EQ(c.programGain.getValue(), 85.0);
    EXPECT_EQ(c.microphoneGain.getValue(), 75.0);
    EXPECT_EQ(c.channel.getSelectedId(), 1);
    EXPECT_FALSE(panel->getVisualState().keyboardMode.load());
    EXPECT_TRUE(c.dawMode.getToggleState());
    EXPECT_EQ(c.record.getButtonText(), "Abra na DAW");
    EXPECT_FALSE(c.record.isEnabled());
    EXPECT_FALSE(c.programGain.isEnabled());
    EXPECT_FALSE(c.back.isEnabled());
    EXPECT_EQ(status(*panel), "Abra a TavrelCam dentro do TavrelDAW para gravar.");
    // Called directly because the disabled button cannot be clicked; the refusal must still
    // replace the status text.
    panel->requestRecording();
    EXPECT_EQ(status(*panel), "Abra o Studio na DAW com o dispositivo de audio ativo.");
}

TEST_F(StudioPanelRun, SettingsAreRestoredClampedAndSaved)
{
    settings = makeSettings();
    // Stored values must be in place before the panel is built, since the checks that follow
    // expect them right after construction. 7 is outside the list, and 2 selects a frame width of
    // 1280.
    settings->setValue("liveCam.quality", 7);
    settings->setValue("liveCam.corner", 2);
    settings->setValue("liveCam.mirror", false);
    settings->setValue("liveCam.faceSize", 25.0);
    settings->setValue("liveCam.dawGain", 40.0);
    settings->setValue("liveCam.micChannel", 2);
    settings->setValue("liveCam.performanceMode", true);
    panel = std::make_unique<Panel>(piano, tap, nullptr, owner.get(), settings.get());
    auto& c = panel->getControls();
    EXPECT_EQ(c.quality.getSelectedId(), 2); // clamped to 1..2
    EXPECT_EQ(panel->getVisualState().frameWidth.load(), 1280);
    EXPECT_EQ(panel->getVisualState().cameraOnRight.load(), 0);
    EXPECT_FALSE(panel->getVisualState().mirror.load());
    EXPECT_FLOAT_EQ(panel->getVisualState().faceSize.load(), 0.25f);
    EXPECT_EQ(c.programGain.getValue(), 40.0);
    EXPECT_EQ(c.channel.getSelectedId(), 2);
    EXPECT_TRUE(panel->getVisualState().keyboardMode.load());
    // The inset's size and corner mean nothing when the camera fills the upper part, so
    // performance mode hides one control and disables the other.
    EXPECT_FALSE(c.faceSize.isVisible());
    EXPECT_FALSE(c.corner.isEnabled());
    EXPECT_EQ(status(*panel), "Ligue a webcam e toque: acordes e teclas acompanham seu MIDI.");

    // triggerClick only posts a message, so the loop must be pumped before the effect can be
    // checked. The changes sent with sendNotificationSync below take effect before the call
    // returns.
    c.dawMode.triggerClick();
    tavreltest::pumpFor(50);
    // The fallback is true, so a missing key would fail this check instead of passing as false.
    EXPECT_FALSE(settings->getBoolValue("liveCam.performanceMode", true));
    EXPECT_EQ(status(*panel), u("Mesa completa pronta. A webcam é opcional neste modo."));
    c.quality.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(settings->getIntValue("liveCam.quality"), 1);
    EXPECT_EQ(panel->getVisualState().frameWidth.load(), 1920);
    c.corner.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(settings->getIntValue("liveCam.corner"), 1);
    c.faceSize.setValue(30.0, juce::sendNotificationSync);
    EXPECT_EQ(settings->getDoubleValue("liveCam.faceSize"), 30.0);
    EXPECT_FLOAT_EQ(panel->getVisualState().faceSize.load(), 0.30f);
    c.programGain.setValue(0.0, juce::sendNotificationSync);
    // The fallback of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(settings->getDoubleValue("liveCam.dawGain", -1.0), 0.0);
}

TEST_F(StudioPanelRun, RecordingIsRefusedInThePartsOrder)
{
    // The refusals are met one at a time, each after the condition before it has been satisfied,
    // so each status text shows which check stopped the take.
    panel = std::make_unique<Panel>(piano, tap, nullptr, owner.get(), nullptr);
    auto& c = panel->getControls();
    EXPECT_EQ(status(*panel), u("Mesa completa pronta. A webcam é opcional neste modo."));
    EXPECT_TRUE(tap->metering.load());

    // 1. No device callback seen yet.
    panel->timerCallback();
    EXPECT_FALSE(panel->isDawSignalActive());
    EXPECT_FALSE(c.record.isEnabled());
    panel->requestRecording();
    EXPECT_EQ(status(*panel), "Abra o Studio na DAW com o dispositivo de audio ativo.");

    // The program's audio arrives: the signal is seen and the meter moves.
    feedTap();
    // The tick is called by hand, so the result does not depend on when the panel's timer fires.
    panel->timerCallback();
    EXPECT_TRUE(panel->isDawSignalActive());
    EXPECT_TRUE(c.record.isEnabled());
    // The block peaks at 0.25 and the gain is 85 %, which gives about 0.21; the bound of 0.16
    // leaves room for metering that falls short of the peak.
    EXPECT_GT(c.programMeter.getLevel(), 0.2f * 0.85f - 0.01f);

    // 2. Performance mode needs a delivering camera.
    c.performanceMode.triggerClick();
    tavreltest::pumpFor(30);
    panel->requestRecording();
    EXPECT_EQ(status(*panel), "Ligue a webcam antes de gravar neste modo.");
    // Leaving performance mode removes the camera condition, which would otherwise refuse before
    // the check for an audible source is reached.
    panel->setPerformanceMode(false);

    // 3. No audible source.
    c.programGain.setValue(0.0, juce::sendNotificationSync);
    panel->requestRecording();
    EXPECT_EQ(status(*panel), "Aumente o volume da DAW ou ligue o microfone antes de gravar.");

    // The caption follows the signal every sixth tick.
    for (int i = 0; i < 6; ++i)
        panel->timerCallback();
    // Six ticks in a row contain one caption update wherever the panel's tick count stood before.
    EXPECT_EQ(c.caption.getText(), u("DAW silenciada no vídeo"));
}

TEST_F(StudioPanelRun, CloseDuringATakeFinishesItThenCloses)
{
    window = std::make_unique<Window>(piano, tap, nullptr, owner.get(), nullptr);
    // Becomes null when the window is destroyed, which makes the deletion visible to the test.
    juce::Component::SafePointer<Window> safe(window.get());
    bool closed = false, recordingSeen = false;
    window->onClosed = [&] { closed = true; };
    // The flag only ever turns on, so the later report that recording has stopped does not erase
    // it.
    window->onRecordingStateChanged = [&](bool on) { recordingSeen |= on; };
    // The window asks its owner to delete it. The fixture holds it in a unique_ptr and resets that
    // only when the pointer matches.
    window->deleteWindow = [this](Window* w) {
        if (window.get() == w)
            window.reset();
    };
    auto* panelPtr = window->getPanel();
    ASSERT_NE(panelPtr, nullptr);
    panelPtr->getControls().quality.setSelectedId(2, juce::sendNotificationSync); // 720p keeps the take light
    // The signal must be seen by a tick before the take, in this order, or the panel would not
    // count the program as active.
    feedTap();
    panelPtr->timerCallback();
    ASSERT_TRUE(panelPtr->isDawSignalActive());

    const auto destination = dir / "take.mp4";
    panelPtr->startRecording(destination);
    ASSERT_NE(panelPtr->getRecorder(), nullptr) << status(*panelPtr);
    EXPECT_EQ(panelPtr->getControls().record.getButtonText(), "Parar e salvar");
    EXPECT_FALSE(panelPtr->getControls().quality.isEnabled());
    // Mode and quality changes are ignored while the take runs.
    panelPtr->setPerformanceMode(true);
    EXPECT_FALSE(panelPtr->getVisualState().keyboardMode.load());

    // Program audio while the 3-D view renders frames, until the take holds
    // at least a second and a few frames (software rendering is slow on a
    // busy machine).
    const double started = juce::Time::getMillisecondCounterHiRes();
    // The wait ends after at least 1000 ms with 5 frames written, or at 30000 ms in any case, so a
    // stalled renderer shows up as a failed frame count and not as an endless loop.
    while (juce::Time::getMillisecondCounterHiRes() - started < 30000.0
           && (juce::Time::getMillisecondCounterHiRes() - started < 1000.0
               || panelPtr->getRecorder()->getFramesWritten() < 5))
    {
        // 480 samples for each 10 ms of pumping is about the pace of a 48 kHz device.
        feedTap();
        tavreltest::pumpFor(10);
    }
    EXPECT_GE(panelPtr->getRecorder()->getFramesWritten(), 5);
    EXPECT_TRUE(recordingSeen);
    EXPECT_TRUE(panelPtr->isRecordingNow());
    tavreltest::writePng(
        window->getContentComponent()->createComponentSnapshot(window->getContentComponent()->getLocalBounds()),
        tavreltest::reviewShotFile("studio-window-recording.png"));

    // Closing during a take only starts the finish: the window still exists on the next line, and
    // its deletion needs the message loop to run.
    window->closeButtonPressed();
    EXPECT_EQ(panelPtr->getControls().record.getButtonText(), "Finalizando...");
    // The status text is evaluated only if the wait fails, and then the window, with the panel
    // behind panelPtr, still exists.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return safe == nullptr; }, 60000)) << status(*panelPtr);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(destination.existsAsFile());
    EXPECT_GT(destination.getSize(), 1000);
}

TEST_F(StudioPanelRun, ATakeThatFailsKeepsTheWindowOpenWithItsError)
{
    window = std::make_unique<Window>(piano, tap, nullptr, owner.get(), nullptr);
    juce::Component::SafePointer<Window> safe(window.get());
    window->deleteWindow = [this](Window* w) {
        if (window.get() == w)
            window.reset();
    };
    auto* panelPtr = window->getPanel();
    panelPtr->getControls().quality.setSelectedId(2, juce::sendNotificationSync);
    // This block comes before the take and only makes the signal active. None follows, so the take
    // itself gets no program audio.
    feedTap();
    panelPtr->timerCallback();
    panelPtr->startRecording(dir / "silent.mp4");
    ASSERT_NE(panelPtr->getRecorder(), nullptr) << status(*panelPtr);
    // No program audio during the take: the recorder reports it.
    tavreltest::pumpFor(600);
    window->closeButtonPressed();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return panelPtr->getRecorder() == nullptr; }, 60000));
    // Leaves time for a late deletion to happen, so that the next check would notice it.
    tavreltest::pumpFor(100);
    EXPECT_NE(safe, nullptr);
    EXPECT_EQ(status(*panelPtr), "Nenhum audio chegou da DAW. Abra o Studio dentro do TavrelDAW.");
    // After the failure the panel must be ready for another attempt, with the record button's
    // normal text back and the quality list unlocked.
    EXPECT_EQ(panelPtr->getControls().record.getButtonText(), u("Gravar vídeo"));
    EXPECT_TRUE(panelPtr->getControls().quality.isEnabled());
    tavreltest::writePng(
        window->getContentComponent()->createComponentSnapshot(window->getContentComponent()->getLocalBounds()),
        tavreltest::reviewShotFile("studio-window-error.png"));
}

TEST_F(StudioPanelRun, WindowScalesThePanelWhenResized)
{
    window = std::make_unique<Window>(piano, tap, nullptr, owner.get(), nullptr);
    // Lowers the window's minimum so that the small content sizes below fall within its limits.
    window->setResizeLimits(100, 100, 2560, 1600);
    auto* content = window->getContentComponent();
    content->setSize(530, 390);
    auto* p = window->getPanel();
    // The panel's size is the content size divided by the scale: 530 / 0.5 = 1060 and 390 / 0.5 =
    // 780. At 300 wide the scale stays at 0.5, so the panel shrinks to 600 instead.
    EXPECT_EQ(p->getWidth(), 1060);
    EXPECT_EQ(p->getHeight(), 780);
    EXPECT_FLOAT_EQ(p->getTransform().mat00, 0.5f);
    content->setSize(300, 200); // smaller still keeps 0.5
    EXPECT_FLOAT_EQ(p->getTransform().mat00, 0.5f);
    EXPECT_EQ(p->getWidth(), 600);
    content->setSize(1280, 800);
    EXPECT_FLOAT_EQ(p->getTransform().mat00, 1.0f);
    EXPECT_EQ(p->getWidth(), 1280);
    tavreltest::writePng(content->createComponentSnapshot(content->getLocalBounds()),
                         tavreltest::reviewShotFile("studio-window.png"));
}
} // namespace

namespace
{
// The panel with the synthetic camera: switched on with its button, the
// performance mode's status and preview follow it, and the video frame shows
// the camera above the 3-D keyboard.
TEST_F(StudioPanelRun, SyntheticCameraFeedsThePerformanceLayout)
{
    // Set before the window is built, so the value is already there when the camera list is made.
    tavreltest::ScopedEnv camera("TAVRELDAW_QA_CAMERA", "synthetic");
    window = std::make_unique<Window>(piano, tap, nullptr, owner.get(), nullptr);
    auto* p = window->getPanel();
    auto& c = p->getControls();
    p->getControls().quality.setSelectedId(2, juce::sendNotificationSync);
    c.performanceMode.triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(status(*p), "Ligue a webcam e toque: acordes e teclas acompanham seu MIDI.");
    ASSERT_GT(c.camera.getNumItems(), 0);
    c.cameraButton.triggerClick();
    // Waits for more than two delivered pictures, not just for the switch, since an enabled camera
    // may not have sent anything yet.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return p->getVisualState().cameraFrameCount.load() > 2; }, 10000))
        << status(*p);
    EXPECT_EQ(status(*p), u("Câmera ligada. Ajuste o enquadramento na prévia."));
    EXPECT_EQ(c.cameraButton.getButtonText(), "Desligar webcam");
    // The mode is already on from the click; setting it again brings the status text up to date
    // with the running camera.
    p->setPerformanceMode(true);
    EXPECT_EQ(status(*p), u("Toque e grave. Acordes, notas e sustain aparecem no vídeo."));

    // A frame as the recorder would take it: the camera's picture fills the upper part.
    auto& vs = p->getVisualState();
    tavrelstudio::VisualState::Frame f;
    // Frames queued earlier are dropped before recording is switched on, so those counted below
    // belong to this run.
    vs.discardFrames();
    vs.recording = true;
    int taken = 0; // the second frame holds every change made before
    // popFrame returns false while nothing is ready. The count stops at the second delivered
    // frame, which is then the one left in f.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return (taken += vs.popFrame(f) ? 1 : 0) >= 2; }, 15000));
    vs.recording = false;
    tavreltest::writePng(f.image, tavreltest::reviewShotFile("studio-performance-synthetic-camera.png"));
    juce::Image cameraPicture;
    {
        // The lock is needed only for the assignment, because copying a juce::Image shares its
        // pixels by reference count.
        const juce::ScopedLock sl(vs.cameraLock);
        cameraPicture = vs.cameraFrame;
    }
    ASSERT_TRUE(cameraPicture.isValid());
    // Not the invitation: compared with the same layout drawn without a camera,
    // most of the upper picture differs.
    tavrelstudio::VisualState without;
    // A fresh state has no camera picture, so this draws the invitation in the same layout to
    // compare against.
    without.keyboardMode = true;
    juce::Image invitation(juce::Image::ARGB, 1280, 720, true);
    {
        juce::Graphics g(invitation);
        tavrelstudio::drawKeyboardLayout(g, without, {});
    }
    // Quality 2 makes frames 1280 wide, the size of the comparison image, so equal coordinates
    // mean equal places in both.
    ASSERT_EQ(f.image.getWidth(), 1280);
    int differing = 0, samples = 0;
    // 13 rows of 49 points give 637 samples, all above y = 508 where the camera area ends, so more
    // than 318 of them must differ.
    for (int y = 120; y < 380; y += 20)
        for (int x = 20; x < 1000; x += 20)
        {
            const auto a = f.image.getPixelAt(x, y), b = invitation.getPixelAt(x, y);
            // The three channel differences are added before the comparison: 15 in each gives 45
            // and counts, while a sum of exactly 40 does not, so slight rendering differences are
            // ignored.
            differing += std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
                                     + std::abs(a.getBlue() - b.getBlue())
                                 > 40
                             ? 1
                             : 0;
            ++samples;
        }
    EXPECT_GT(differing, samples / 2);
    c.cameraButton.triggerClick(); // off again
    tavreltest::pumpFor(50);
    EXPECT_FALSE(vs.cameraOn.load());
}
} // namespace
