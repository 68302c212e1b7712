// The note monitor reads the shared piano state on its ticks: strikes flash,
// held and sustained keys light, the chord is named once it settles.
#include "shell/PerformanceDock.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using M = juce::MidiMessage;

namespace
{
// Holds a dock on the desktop together with the state it reads. The order of the members matters:
// the JUCE initialiser comes first and so goes last, after the dock is destroyed. Time is the
// rig's own and moves forward only through tick().
struct DockRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::shared_ptr<PianoVisualState> state = makePianoVisualState();
    std::unique_ptr<PerformanceDock> dock;
    double now = 50000.0;

    DockRig()
    {
        dock = std::make_unique<PerformanceDock>(state);
        dock->setBounds(0, 0, 1280, 76);
        dock->addToDesktop(0);
        dock->setVisible(true);
    }
    ~DockRig() { dock->removeFromDesktop(); }
    // One tick `ms` after the last.
    void tick(double ms)
    {
        now += ms;
        dock->tick(now);
    }
};
} // namespace

TEST(PerformanceDock, ConstructionAndAccessibleTexts)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PerformanceDock dock(makePianoVisualState());
    EXPECT_EQ(dock.getComponentID(), "performanceDock");
    EXPECT_EQ(dock.getTitle(), "Monitor de notas MIDI");
    EXPECT_FALSE(dock.getWantsKeyboardFocus());
    // Both flags start opposite to the expected answer, so a call that wrote nothing would fail.
    // The dock takes clicks itself, as its buttons are areas told apart in mouseUp.
    bool self = false, children = true;
    dock.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_FALSE(children);
    EXPECT_EQ(dock.effectsLabel, "Efeitos");
}

TEST(PerformanceDock, AStrikeTooShortToBeSeenStillFlashes)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    DockRig rig;
    rig.tick(33.0);
    // Press and release both fall between two ticks, so no tick finds the key down; the flash has
    // to come from a strike remembered after the release.
    rig.state->noteEvent(M::noteOn(1, 60, (juce::uint8) 100));
    rig.state->noteEvent(M::noteOff(1, 60));
    rig.tick(33.0);
    EXPECT_GT(rig.dock->getStrikeFlash(60), 0.5f);
    EXPECT_EQ(rig.dock->getTickHz(), 60); // animating
    // Twenty ticks are 660 ms. By then the flash has to be exactly 0, not just faint, and the tick
    // rate back from 60 to 30.
    for (int i = 0; i < 20; ++i)
        rig.tick(33.0);
    EXPECT_EQ(rig.dock->getStrikeFlash(60), 0.0f);
    EXPECT_EQ(rig.dock->getTickHz(), 30); // at rest again
}

TEST(PerformanceDock, StrikesWhileHiddenDoNotFlash)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    DockRig rig;
    // The test runs no tick while the dock is hidden, so the strike is still unread when the dock
    // is shown again. It has to be dropped then, not flashed late.
    rig.dock->setVisible(false);
    rig.state->noteEvent(M::noteOn(1, 64, (juce::uint8) 100));
    rig.state->noteEvent(M::noteOff(1, 64));
    rig.dock->setVisible(true);
    rig.tick(33.0);
    EXPECT_EQ(rig.dock->getStrikeFlash(64), 0.0f);
}

TEST(PerformanceDock, NamesTheSoundingChordAndCountsNotes)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    DockRig rig;
    rig.tick(33.0);
    EXPECT_EQ(rig.dock->getReading().kind, 0);
    for (int n : { 50, 54, 57, 60 }) // D F# A C
        rig.state->noteEvent(M::noteOn(1, n, (juce::uint8) 90));
    rig.tick(33.0);
    EXPECT_EQ(rig.dock->getSoundingCount(), 4);
    EXPECT_EQ(rig.dock->getReading().kind, 0); // not settled yet
    // The tick above was the first to see these notes, and the kind was still 0. Two more ticks,
    // 66 ms after that first sight, are enough for the name.
    rig.tick(33.0);
    rig.tick(33.0);
    EXPECT_EQ(rig.dock->getReading().name, "D7");

    // Sustained after release: still sounding, still named; the pedal shows.
    rig.state->noteEvent(M::controllerEvent(1, 64, 127));
    for (int n : { 50, 54, 57 })
        rig.state->noteEvent(M::noteOff(1, n));
    rig.tick(33.0);
    EXPECT_TRUE(rig.dock->isSustainShown());
    EXPECT_EQ(rig.dock->getSoundingCount(), 4);
    // Pedal up lets go of 50, 54 and 57. The 60 was not released, so one note is left, and it
    // reads as C once four more ticks have let it settle.
    rig.state->noteEvent(M::controllerEvent(1, 64, 0));
    for (int i = 0; i < 4; ++i)
        rig.tick(33.0);
    EXPECT_FALSE(rig.dock->isSustainShown());
    EXPECT_EQ(rig.dock->getSoundingCount(), 1);
    EXPECT_EQ(rig.dock->getReading().name, "C");
}

TEST(PerformanceDock, ClicksOnTheButtonsAndTheKeyboard)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    DockRig rig;
    int stage = 0, effects = 0;
    rig.dock->onOpenStage = [&] { ++stage; };
    rig.dock->onOpenEffects = [&] { ++effects; };
    // Painting places the hit areas.
    rig.dock->createComponentSnapshot(rig.dock->getLocalBounds());
    const auto l = PerformanceDock::layoutFor(rig.dock->getLocalBounds(), true, true);
    EXPECT_EQ(rig.dock->getStageButtonArea(), l.stageButton);
    EXPECT_EQ(rig.dock->getEffectsButtonArea(), l.effectsButton);
    EXPECT_EQ(rig.dock->getKeysArea(), l.keys);
    auto click = [&](juce::Point<int> p) {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto t = juce::Time::getCurrentTime();
        rig.dock->mouseUp(juce::MouseEvent(source, p.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, rig.dock.get(),
                                           rig.dock.get(), t, p.toFloat(), t, 1, false));
    };
    // The keyboard opens the stage just as its button does, hence the count of 2; the click on the
    // sustain block adds nothing.
    click(l.effectsButton.getCentre());
    click(l.stageButton.getCentre());
    click(l.keys.getCentre());
    click(l.sustain.getCentre());
    EXPECT_EQ(effects, 1);
    EXPECT_EQ(stage, 2);

    // Narrow: no keyboard, a click where it would be does nothing.
    rig.dock->setBounds(0, 0, 491, 76);
    rig.dock->createComponentSnapshot(rig.dock->getLocalBounds());
    EXPECT_TRUE(rig.dock->getKeysArea().isEmpty());
    // At 491 pixels both buttons are under their widths even with callbacks set, so the layout
    // without buttons gives the same keys area, 119 wide and therefore without a keyboard.
    click(PerformanceDock::layoutFor(rig.dock->getLocalBounds(), false, false).keys.getCentre());
    EXPECT_EQ(stage, 2);
}

TEST(PerformanceDock, HeldKeyIsDrawnLit)
{
    ASSERT_TRUE(tavreltest::ensureDisplay());
    DockRig rig;
    // This test sets no callbacks, so both flags are false to match what the dock paints; with
    // buttons the keys would be narrower and the sample point would miss.
    const auto kb =
        PerformanceDock::keyboardIn(PerformanceDock::layoutFor(rig.dock->getLocalBounds(), false, false).keys);
    const auto key = PerformanceDock::keyRect(kb, 62).toNearestInt(); // D4, a white key
    const auto unlit = rig.dock->createComponentSnapshot(rig.dock->getLocalBounds(), false);
    // Three quarters down is below the black keys, which end at 0.62 of the height, so the sample
    // lands on the white key in both images.
    const auto before = unlit.getPixelAt(key.getCentreX(), key.getY() + key.getHeight() * 3 / 4);
    rig.state->noteEvent(M::noteOn(1, 62, (juce::uint8) 100));
    for (int i = 0; i < 10; ++i)
        rig.tick(16.0);
    const auto lit = rig.dock->createComponentSnapshot(rig.dock->getLocalBounds(), false);
    const auto after = lit.getPixelAt(key.getCentreX(), key.getY() + key.getHeight() * 3 / 4);
    // Unlit ivory is near grey; the held key turns to the red accent.
    EXPECT_LT(std::abs(before.getRed() - before.getBlue()), 30) << before.toString();
    EXPECT_GT(after.getRed() - after.getBlue(), 60) << after.toString();
    EXPECT_EQ(rig.dock->getReading().name, "D");
}
