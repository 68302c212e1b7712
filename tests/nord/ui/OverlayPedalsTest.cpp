// The overlay's pedals on a real engine, in a window with real mouse events:
// where the pedals stand in Full Nord mode and whether they show, the pad
// pedal driving a real continuous pad (heard in its rendered output), and the
// expression bar sending controller 11 to the engine.
#include "nord/ui/NordStageEditorOverlay.h"

#include "PedalWindow.h"
#include "engine/EngineHost.h"
#include "engine/TimbresProcessor.h"
#include "pads/PadLibrary.h"
#include "pads/continuous/PadTestFolder.h"

#include <gtest/gtest.h>

using tavreldaw::nord::TavrelPadPedal;
using R = juce::Rectangle<int>;

namespace
{
// A host with a continuous pad: the pad pedal's hooks reach a real PadProcessor,
// as the program's own host does.
struct PadHost : EngineHost
{
    PadProcessor& pad;
    bool available = true;
    int activations = 0;
    explicit PadHost(PadProcessor& p) : pad(p) {}

    bool hasContinuousPad() override { return true; }
    int currentPadKey() override { return pad.getKey(); }
    int scenePadKey() override { return juce::jmax(0, pad.getLastKey()); }
    void setPadKey(int key) override { pad.setKey(key); }
    bool padSamplesAvailable() override { return available; }
    void openPadWindow() override { ++activations; }
    float padVolume() override { return pad.padVolume->get(); }
    bool setPadVolume(float v) override
    {
        pad.setGain(v);
        return true;
    }
    float padCutoff() override { return pad.padCutoff->get(); }
    bool setPadCutoff(float c) override
    {
        pad.setCutoff(c);
        return true;
    }
};

struct OverlayPedals : ::testing::Test
{
    padtest::Sandbox box;
    TimbresProcessor engine;
    PadProcessor pad;
    std::shared_ptr<PadHost> host = std::make_shared<PadHost>(pad);
    std::unique_ptr<NordStageEditorOverlay> overlay;
    std::unique_ptr<pedaltest::PedalWindow> window;

    // The overlay fills a window of the given size in Full Nord mode.
    void open(bool withPad, int width = 1280, int height = 800)
    {
        tavreltest::ensureDisplay();
        if (withPad)
            engine.setHost(host);
        overlay = std::make_unique<NordStageEditorOverlay>(engine, 0);
        window = std::make_unique<pedaltest::PedalWindow>(*overlay, R(0, 0, width, height), width, height);
        overlay->setFullNord(true);
    }
    void TearDown() override
    {
        if (overlay != nullptr)
            overlay->stopForClose();
        window.reset();
        overlay.reset();
        engine.setHost(nullptr);
    }
    TavrelPadPedal& pedal() { return overlay->padPedal; }
    juce::Point<float> onPedal(juce::Point<float> local) { return window->at(pedal(), local); }
};
} // namespace

TEST_F(OverlayPedals, WithoutAPadEngineThePadPedalStaysHiddenAndItsButtonOff)
{
    open(false);
    auto& o = *overlay;
    EXPECT_TRUE(o.padPedalShown);
    EXPECT_FALSE(o.hasPadEngine());
    EXPECT_FALSE(o.padPedal.isVisible());
    EXPECT_FALSE(o.padButton.getToggleState());
    EXPECT_EQ(o.padButton.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff20232b));
    EXPECT_TRUE(o.reverbPedal.isVisible());
    EXPECT_TRUE(o.reverbButton.getToggleState());
    EXPECT_EQ(o.reverbButton.findColour(juce::TextButton::buttonColourId), juce::Colour(0xffd92b40));
    EXPECT_TRUE(o.canvas.getBounds().contains(o.reverbPedal.getBounds()));
}

TEST_F(OverlayPedals, BothPedalsStandInsideTheCanvasAndTheTwoRowPanelClearsThem)
{
    open(true);
    auto& o = *overlay;
    ASSERT_TRUE(o.hasPadEngine());
    EXPECT_TRUE(o.padPedal.isVisible());
    EXPECT_TRUE(o.reverbPedal.isVisible());
    EXPECT_TRUE(o.padButton.getToggleState());
    const auto canvas = o.canvas.getBounds();
    EXPECT_TRUE(canvas.contains(o.padPedal.getBounds()));
    EXPECT_TRUE(canvas.contains(o.reverbPedal.getBounds()));
    EXPECT_FALSE(o.padPedal.getBounds().intersects(o.reverbPedal.getBounds()));
    EXPECT_EQ(o.padPedal.dragArea, canvas);
    // The two-row panel: the canvas learns how far right the pedals reach.
    ASSERT_TRUE(o.canvas.computeLayout().split);
    EXPECT_FALSE(o.canvas.obstacleActive);
    EXPECT_FLOAT_EQ(o.canvas.obstacleRight,
                    (float) (juce::jmax(o.padPedal.getRight(), o.reverbPedal.getRight()) - canvas.getX()));
}

TEST_F(OverlayPedals, WithTheReverbPedalOffThePadPedalTakesTheWholeDefaultArea)
{
    open(true);
    auto& o = *overlay;
    o.reverbPedalShown = false;
    o.resized();
    EXPECT_FALSE(o.reverbPedal.isVisible());
    const auto alone = tavreldaw::nord::pedalplacement::defaultBoxes(o.canvas.pedalArea(), false, true).pad;
    ASSERT_FALSE(tavreldaw::nord::pedalplacement::tooSmallForDefault(alone));
    EXPECT_EQ(o.padPedal.getBounds(), alone.constrainedWithin(o.canvas.getBounds()));
    EXPECT_TRUE(o.canvas.getBounds().contains(o.padPedal.getBounds()));
}

TEST_F(OverlayPedals, ADraggedPedalKeepsItsPlaceAndComesBackInsideWhenTheWindowShrinks)
{
    open(true);
    auto& o = *overlay;
    // Dragged by its body: the place is kept as fractions of the overlay's size.
    const auto grip = onPedal({ 9.0f, pedal().layout().body.getCentreY() });
    ASSERT_EQ(pedal().hitTest(juce::Point<float>(9.0f, pedal().layout().body.getCentreY())), TavrelPadPedal::body);
    const auto before = pedal().getPosition();
    window->drag(grip, grip + juce::Point<float>(40.0f, 0.0f));
    const auto after = pedal().getPosition();
    EXPECT_NE(after, before);
    EXPECT_FLOAT_EQ(o.padPedalPosition.x, (float) after.x / 1280.0f);
    EXPECT_FLOAT_EQ(o.padPedalPosition.y, (float) after.y / 800.0f);

    // Far down right of a smaller window: pulled back inside the canvas.
    o.padPedalPosition = { 0.9f, 0.9f };
    o.setSize(1000, 640);
    const auto canvas = o.canvas.getBounds();
    EXPECT_TRUE(canvas.contains(pedal().getBounds())) << pedal().getBounds().toString() << " in " << canvas.toString();
    EXPECT_EQ(pedal().getRight(), canvas.getRight());
    EXPECT_EQ(pedal().getBottom(), canvas.getBottom());
}

TEST_F(OverlayPedals, ThePadPedalPlaysTheContinuousPadAsItIsHeard)
{
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(padtest::makePadFolder(box.pads()));
    open(true);
    padtest::PadPlayer player(pad);
    pedal().timerCallback(); // the pedal reads the pad: off, volume 0.9 / 1.5

    // G on the pedal's keyboard: the pad plays G4 at its volume.
    const auto g = pedal().layout().keys[7];
    window->click(onPedal({ g.getCentreX(), g.getY() + g.getHeight() * 0.85f }));
    ASSERT_EQ(pad.getKey(), 7);
    pad.loadLetter(padlibrary::letterForKey(7)); // the loader would, a moment later
    player.render(2.5);
    const double g4 = padtest::hzOfNote(67);
    EXPECT_NEAR(tavreltest::strongestHz(player.out.left, player.rate, player.at(1.8), player.at(0.5), 150.0, 600.0), g4,
                0.5);
    EXPECT_NEAR(padtest::amplitudeAt(player.out.left, player.rate, player.at(2.0), player.at(0.2), g4), 0.5 * 0.9,
                0.02);

    // VOLUME dragged to the top: engine gain 1.5.
    const auto volume = onPedal(pedal().layout().knobs[0].getCentre());
    window->drag(volume, volume - juce::Point<float>(0.0f, 0.5f * juce::jmax(80.0f, 0.9f * pedal().layout().unit)));
    EXPECT_NEAR(pad.padVolume->get(), 1.5f, 1e-4f);
    const auto louder = player.render(1.5);
    EXPECT_NEAR(padtest::amplitudeAt(player.out.left, player.rate, louder + player.at(1.2), player.at(0.2), g4),
                0.5 * 1.5, 0.03);

    // ON / OFF: the pad fades out.
    window->click(onPedal(pedal().layout().footswitch.getCentre()));
    EXPECT_EQ(pad.getKey(), -1);
    const auto off = player.render(2.0);
    EXPECT_LT(tavreltest::rms(player.out.left, off + player.at(1.7)), 1.0e-5);

    // The next poll shows G as the key the switch would start again.
    pedal().timerCallback();
    EXPECT_EQ(pedal().currentState().key, -1);
    EXPECT_EQ(pedal().currentState().lastKey, 7);
    EXPECT_NEAR(pedal().currentState().volume, 1.0f, 1e-5f);
}

TEST_F(OverlayPedals, AnUnavailablePadAsksTheHostToActivateIt)
{
    host->available = false;
    open(true);
    pedal().timerCallback();
    window->click(onPedal(pedal().layout().footswitch.getCentre()));
    EXPECT_EQ(host->activations, 1);
    EXPECT_EQ(pad.getKey(), -1);
}

// ---------------------------------------------------------------- expression bar

namespace
{
using PedalBar = NordStageEditorOverlay::PedalBar;

struct ExpressionBar : ::testing::Test
{
    PedalBar bar;
    std::vector<int> sent;
    std::unique_ptr<pedaltest::PedalWindow> window;
    void SetUp() override
    {
        bar.onChange = [this](int v) { sent.push_back(v); };
        window = std::make_unique<pedaltest::PedalWindow>(bar, R(100, 100, 300, 30), 500, 240);
    }
    juce::Point<float> at(float x) { return window->at(bar, { x, 15.0f }); }
    juce::Image picture() { return bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f); }
    static bool isRed(juce::Colour c) { return c.getRed() > 180 && c.getGreen() < 90; }
};
} // namespace

TEST_F(ExpressionBar, TheRightEdgeGivesFullAndTheLeftEdgeNothing)
{
    // The last pixel of a 300-px bar: round(299 × 127 / 300) = 127.
    window->click(at(299.0f));
    EXPECT_EQ(bar.getValue(), 127);
    window->click(at(0.0f));
    EXPECT_EQ(bar.getValue(), 0);
    EXPECT_EQ(sent, std::vector<int>({ 127, 0 }));
    // At 0 the track has no red fill.
    const auto image = picture();
    for (int x = 2; x < 298; x += 7)
        EXPECT_FALSE(isRed(image.getPixelAt(x, 30 - 5))) << x;
}

TEST_F(ExpressionBar, ValueOneShowsTheFourPixelMinimumFill)
{
    bar.setValue(1, false);
    EXPECT_TRUE(sent.empty()) << "a value set without notification sends nothing";
    const auto image = picture();
    // The fill starts at x 2, 4 px long, on the track's rows (h - 7 .. h - 3).
    EXPECT_TRUE(isRed(image.getPixelAt(4, 30 - 5)));
    EXPECT_FALSE(isRed(image.getPixelAt(8, 30 - 5)));
}

TEST_F(ExpressionBar, DraggingBeyondEitherEndClampsAndRepeatsAreSentOnce)
{
    window->drag(at(100.0f), at(1200.0f));
    EXPECT_EQ(bar.getValue(), 127);
    EXPECT_EQ(sent.back(), 127);
    const auto count = std::count(sent.begin(), sent.end(), 127);
    EXPECT_EQ(count, 1) << "the held end value is sent once";
    window->drag(at(100.0f), at(-500.0f));
    EXPECT_EQ(bar.getValue(), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0), 1);
    // Within the bar the value follows the pointer: round(50 × 127 / 300) = 21.
    window->click(at(50.0f));
    EXPECT_EQ(bar.getValue(), 21);
}

TEST_F(OverlayPedals, TheExpressionBarSendsControllerElevenOnChannelOne)
{
    engine.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    // The engine keeps the last controller 11 per MIDI channel (index 0 for
    // channel 1) as value + 1; 0 means none was seen.
    auto& captured = engine.getMidiPrePass().capturedExpression[0];
    ASSERT_EQ(captured.load(), 0);
    overlay = std::make_unique<NordStageEditorOverlay>(engine, 0);
    window = std::make_unique<pedaltest::PedalWindow>(*overlay, R(0, 0, 1400, 760), 1400, 760);
    auto& bar = overlay->pedalBar;
    ASSERT_TRUE(bar.isVisible());

    const float middle = bar.getHeight() * 0.5f;
    window->drag(window->at(bar, { 10.0f, middle }), window->at(bar, { (float) bar.getWidth() + 50.0f, middle }));
    EXPECT_EQ(bar.getValue(), 127);
    engine.processBlock(buffer, midi);
    EXPECT_EQ(captured.load(), 127 + 1);
    window->click(window->at(bar, { 0.0f, middle }));
    engine.processBlock(buffer, midi);
    EXPECT_EQ(captured.load(), 0 + 1);

    // The refresh moves the bar without sending anything.
    engine.stageSession().setPedalPosition(20);
    overlay->refresh();
    EXPECT_EQ(bar.getValue(), 20);
    engine.processBlock(buffer, midi);
    EXPECT_EQ(captured.load(), 0 + 1);
    engine.releaseResources();
}
