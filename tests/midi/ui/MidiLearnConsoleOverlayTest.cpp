#include "midi/ui/MidiLearnConsoleOverlay.h"

#include "midi/MidiLearnTarget.h"
#include "support/MessagePump.h"
#include "Screenshots.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

using tavreltest::u;

namespace
{
// A console with a plain button, a self-handled dock (with a button inside)
// and the overlay over all of it, in a window of its own.
struct Console : juce::Component
{
    Console()
    {
        plain.onClick = [this] { ++plainClicks; };
        addAndMakeVisible(plain);
        dockButton.onClick = [this] { ++dockClicks; };
        dock.addAndMakeVisible(dockButton);
        dock.getProperties().set(MidiLearnTarget::selfHandledProperty(), true);
        addAndMakeVisible(dock);
        addAndMakeVisible(learnButton);
        addAndMakeVisible(overlay);
        overlay.onSelectOnScreen = [this](juce::Component* c, juce::Point<int>, juce::Point<int> inParent) {
            offered.push_back(c);
            offeredAt = inParent;
        };
        overlay.passThrough = [this](juce::Point<int> screen) {
            return learnButton.isShowing() && learnButton.getScreenBounds().contains(screen);
        };
        learnButton.onClick = [this] { ++learnClicks; };
        setSize(640, 400);
        plain.setBounds(20, 200, 100, 40);
        dock.setBounds(300, 200, 200, 100);
        dockButton.setBounds(20, 20, 100, 40);
        learnButton.setBounds(520, 10, 100, 30);
        overlay.setBounds(getLocalBounds());
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff101014)); }

    juce::TextButton plain { "Fader" }, dockButton { "Efeito" }, learnButton { "CONCLUIR MIDI" };
    juce::Component dock;
    MidiLearnConsoleOverlay overlay;
    std::vector<juce::Component*> offered;
    juce::Point<int> offeredAt;
    int plainClicks = 0, dockClicks = 0, learnClicks = 0;
};

struct OnScreen
{
    explicit OnScreen(juce::Component& c) : comp(c)
    {
        comp.addToDesktop(0);
        comp.setVisible(true);
        tavreltest::pumpFor(100);
    }
    ~OnScreen() { comp.removeFromDesktop(); }
    // A press and release through the window's peer, as the windowing system gives them.
    void click(juce::Point<int> at)
    {
        auto* peer = comp.getPeer();
        for (const auto mods : { juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                 juce::ModifierKeys() })
        {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   time);
            time += 20;
        }
        time += 1000;
        tavreltest::pumpFor(30);
    }
    juce::Component& comp;
    juce::int64 time = juce::Time::currentTimeMillis();
};


// Some pixel of the area has the hue: amber (0xffffa800) or red (0xffef6262),
// whatever the pulse's alpha over the dark console.
bool anyPixel(const juce::Image& image, juce::Rectangle<int> area, const std::function<bool(juce::Colour)>& is)
{
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (is(image.getPixelAt(x, y)))
                return true;
    return false;
}

bool amber(juce::Colour c)
{
    return c.getRed() > 120 && c.getGreen() > c.getRed() * 0.5f && c.getGreen() < c.getRed() * 0.8f && c.getBlue() < 60;
}

bool red(juce::Colour c)
{
    return c.getRed() > 120 && c.getGreen() < c.getRed() * 0.6f && std::abs(c.getGreen() - c.getBlue()) < 25;
}
// The display is asked for before the console exists: building its widgets
// makes the framework open the display, and a process that opened it before
// the test server was there keeps none.
struct DisplayFirst
{
    const bool displayReady = tavreltest::ensureDisplay();
};
// The console of its own window, for the tests that need a display.
class OverlayOnScreen : public ::testing::Test, protected DisplayFirst
{
protected:
    void SetUp() override
    {
        if (!displayReady)
            GTEST_SKIP() << "no display";
        screen = std::make_unique<OnScreen>(console);
    }
    Console console;
    std::unique_ptr<OnScreen> screen;
};
} // namespace

TEST(MidiLearnConsoleOverlay, LabelSaysWhatItWaitsForOrWhatHappened)
{
    MidiLearnConsoleOverlay overlay;
    EXPECT_EQ(overlay.labelText(), "AGUARDANDO SINAL MIDI...");
    overlay.setTarget(nullptr, "Master Volume", { 10, 10, 40, 40 });
    EXPECT_EQ(overlay.labelText(), "AGUARDANDO MIDI: Master Volume");
    overlay.flashMessage("Master / CC 20 / salvo", true);
    EXPECT_EQ(overlay.labelText(), u("✓ Master / CC 20 / salvo"));
    overlay.flashMessage("Controle 20 reservado", false);
    EXPECT_EQ(overlay.labelText(), "! Controle 20 reservado");
    // A new target clears the message; reset clears everything.
    overlay.setTarget(nullptr, "Cena 1", { 10, 10, 40, 40 });
    EXPECT_TRUE(overlay.getMessage().isEmpty());
    overlay.reset();
    EXPECT_TRUE(overlay.getTargetName().isEmpty());
    EXPECT_TRUE(overlay.targetRectangle().isEmpty());
}

// Above the frame when there is room (the frame's top 31 or more down), else
// below it, else at the target's own top; centred but 4 pixels from the sides.
TEST(MidiLearnConsoleOverlay, LabelGoesAboveBelowOrOnTheTarget)
{
    const juce::Rectangle<int> overlay(0, 0, 800, 500);
    struct Case { juce::Rectangle<int> target; int textWidth; juce::Rectangle<int> box; };
    for (const auto& c : {
             Case { { 300, 200, 100, 40 }, 100, { 290, 169, 120, 22 } }, // 27 above the frame (top 196)
             Case { { 300, 35, 100, 40 }, 100, { 290, 4, 120, 22 } },    // frame top 31: still above
             Case { { 300, 34, 100, 40 }, 100, { 290, 83, 120, 22 } },   // frame top 30: 5 below the frame
             Case { { 300, 10, 100, 470 }, 100, { 290, 10, 120, 22 } },  // no room below: at the target's top
             Case { { 0, 200, 20, 20 }, 200, { 4, 169, 220, 22 } },      // held 4 from the left
             Case { { 780, 200, 20, 20 }, 200, { 576, 169, 220, 22 } },  // and from the right
             Case { { 300, 200, 100, 40 }, 2000, { 4, 169, 784, 22 } },  // at most the width less 16
         })
        EXPECT_EQ(MidiLearnConsoleOverlay::labelBoxFor(c.target, overlay, c.textWidth), c.box) << c.target.toString();
}

TEST_F(OverlayOnScreen, ClicksGoThroughToSelfHandledAndLearnControlsOnly)
{
    bool self = false, children = false;
    console.overlay.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self && children);

    // A plain control is offered to the learn selection and not clicked.
    screen->click(console.plain.getBounds().getCentre());
    ASSERT_EQ(console.offered.size(), 1u);
    EXPECT_EQ(console.offered[0], &console.plain);
    EXPECT_EQ(console.offeredAt, console.plain.getBounds().getCentre());
    EXPECT_EQ(console.plainClicks, 0);

    // Inside a self-handled dock the control gets the click.
    screen->click(console.dock.getBounds().getPosition() + console.dockButton.getBounds().getCentre());
    EXPECT_EQ(console.dockClicks, 1);
    EXPECT_EQ(console.offered.size(), 1u);

    // "CONCLUIR MIDI" under the overlay still gets its click.
    screen->click(console.learnButton.getBounds().getCentre());
    EXPECT_EQ(console.learnClicks, 1);
    EXPECT_EQ(console.offered.size(), 1u);

    // An empty place is swallowed and offered with no component.
    screen->click({ 200, 100 });
    ASSERT_EQ(console.offered.size(), 2u);
    EXPECT_EQ(console.offered[1], nullptr);
}

TEST_F(OverlayOnScreen, FramesTheTargetPulsesAndStopsWhenHidden)
{
    auto& overlay = console.overlay;
    EXPECT_FALSE(overlay.isPulsing());

    overlay.setTarget(&console.plain, "Fader");
    EXPECT_TRUE(overlay.isPulsing());
    EXPECT_EQ(overlay.targetRectangle(), console.plain.getBounds());
    // Each tick repaints the frame and label region only, not the console.
    tavreltest::pumpFor(120);
    const auto region = overlay.getLastPaintedRegion();
    EXPECT_FALSE(region.isEmpty());
    EXPECT_TRUE(region.contains(console.plain.getBounds().expanded(4)));
    EXPECT_LT(region.getWidth() * region.getHeight(), overlay.getWidth() * overlay.getHeight());

    auto image = console.createComponentSnapshot(console.getLocalBounds());
    const auto frame = console.plain.getBounds().expanded(4);
    const auto frameTop = frame.withY(frame.getY() - 1).withHeight(3);
    EXPECT_TRUE(anyPixel(image, frameTop, amber));
    tavreltest::writePng(image, midiuitest::screenshotFile("learn-overlay-waiting"));

    // A failure turns the frame red.
    overlay.flashMessage("Controle 20 reservado", false);
    tavreltest::pumpFor(60);
    image = console.createComponentSnapshot(console.getLocalBounds());
    EXPECT_TRUE(anyPixel(image, frameTop, red));
    EXPECT_FALSE(anyPixel(image, frameTop, amber));
    tavreltest::writePng(image, midiuitest::screenshotFile("learn-overlay-failure"));

    // Hidden, the timer stops; shown again with no target, it stays stopped.
    overlay.setVisible(false);
    EXPECT_FALSE(overlay.isPulsing());
    overlay.reset();
    overlay.setVisible(true);
    EXPECT_FALSE(overlay.isPulsing());
}

// A failure message keeps the frame red for four seconds, then the overlay
// resets and nothing is framed.
TEST_F(OverlayOnScreen, AMessageExpiresAfterFourSeconds)
{
    auto& overlay = console.overlay;
    overlay.setTarget(&console.plain, "Fader");
    overlay.flashMessage("Controle 20 reservado", false);
    tavreltest::pumpFor(3500);
    EXPECT_EQ(overlay.getMessage(), "Controle 20 reservado");
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return overlay.getMessage().isEmpty(); }, 1500));
    EXPECT_EQ(overlay.getTarget(), nullptr);
    EXPECT_TRUE(overlay.targetRectangle().isEmpty());
    EXPECT_FALSE(overlay.isPulsing());
}
