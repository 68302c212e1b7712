// The Stage page's filter card on channels that hold a library timbre, over a
// real engine with no stage-keyboard program, clicked through the window
// system's peer as a player's pointer is: on a piano timbre's channel no
// channel takes the synth layer, so the card is not shown (it showed a knob
// at 14 Hz that changed nothing); once a pad timbre plays on another channel
// the card comes back, follows that channel and its CUTOFF knob, dragged,
// moves that channel's filter.
#include "../../library/LibrarySandbox.h"

#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/SoundReloads.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
using EditorOverlay = tavreldaw::nord::NordStageEditorOverlay<TimbresProcessor>;

template <typename T, typename Test>
T* findWhere(juce::Component& root, Test&& test)
{
    if (auto* c = dynamic_cast<T*>(&root); c != nullptr && test(*c))
        return c;
    for (auto* child : root.getChildren())
        if (auto* found = findWhere<T>(*child, test))
            return found;
    return nullptr;
}

juce::TextButton* buttonNamed(juce::Component& root, const juce::String& text)
{
    return findWhere<juce::TextButton>(root, [&](juce::TextButton& b) { return b.getButtonText() == text; });
}

// The CUTOFF knob: the one slider that runs to 32 kHz.
juce::Slider* cutoffKnob(juce::Component& root)
{
    return findWhere<juce::Slider>(root, [](juce::Slider& s) { return s.getMaximum() == 32000.0; });
}

// Mouse input through the top-level window's peer, as the window system delivers it.
struct Pointer
{
    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();

    void send(juce::Point<int> at, bool down)
    {
        window.getPeer()->handleMouseEvent(
            juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
            down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        time += 30;
    }
    juce::Point<int> centreOf(juce::Component& c) { return window.getLocalPoint(&c, c.getLocalBounds().getCentre()); }
    void click(juce::Component& c)
    {
        const auto p = centreOf(c);
        send(p, false);
        send(p, true);
        send(p, false);
        time += 1000;
        tavreltest::pumpFor(50);
    }
    void drag(juce::Component& c, int dy)
    {
        const auto p = centreOf(c);
        send(p, false);
        send(p, true);
        for (int i = 1; i <= 10; ++i)
            send(p.translated(0, dy * i / 10), true);
        send(p.translated(0, dy), false);
        time += 1000;
        tavreltest::pumpFor(50);
    }
};

bool loadTimbre(TimbresProcessor& engine, int channel, const juce::String& name)
{
    const auto list = engine.getTimbreLoader().reloads().timbreList();
    for (const auto& t : list)
        if (t.name == name)
        {
            engine.getTimbreLoader().startTimbreLoadWorker(channel, t, true);
            return tavreltest::pumpUntil(
                [&] {
                    return engine.getTimbreLoader().pendingLoads() == 0 && engine.getChannelSoundName(channel) == name;
                },
                15000);
        }
    return false;
}
} // namespace

TEST(OverlayFilterCard, ShownOnlyWhereItActsOnALibraryTimbresChannel)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    if (!librarytest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    librarytest::Sandbox box;
    tavreltest::ScopedEnv workers { "TAVRELDAW_PARALLEL_NORD", "0" };
    ASSERT_TRUE(
        librarytest::soxTone(box.live.getChildFile("Pianos/Concert Grand/Concert Grand-A3-V127-1.wav"), 440.0, 1.0));
    ASSERT_TRUE(librarytest::soxTone(box.live.getChildFile("Pads/Warm Air/Warm Air-A3-V127-1.wav"), 440.0, 1.0));

    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 256);
    ASSERT_TRUE(
        tavreltest::pumpUntil([&] { return engine.getTimbreLoader().reloads().timbreList().size() == 2; }, 20000));
    ASSERT_TRUE(loadTimbre(engine, 0, "Concert Grand"));
    ASSERT_FALSE(engine.stageSession().isActive());

    juce::Component window;
    window.setBounds(0, 0, 1280, 900);
    window.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible(true);
    {
        EditorOverlay overlay(engine, 0);
        overlay.setBounds(window.getLocalBounds());
        window.addAndMakeVisible(overlay);
        tavreltest::pumpFor(200);
        Pointer pointer { window };

        // The piano's channel: "SYNTH / PAD" shows no filter card.
        auto* synthTab = buttonNamed(overlay, "SYNTH / PAD");
        ASSERT_NE(synthTab, nullptr);
        ASSERT_TRUE(synthTab->isShowing());
        pointer.click(*synthTab);
        ASSERT_TRUE(synthTab->getToggleState());
        auto* filterOn = buttonNamed(overlay, "FILTER ON");
        auto* cutoff = cutoffKnob(overlay);
        ASSERT_NE(filterOn, nullptr);
        ASSERT_NE(cutoff, nullptr);
        EXPECT_FALSE(filterOn->isShowing());
        EXPECT_FALSE(cutoff->isShowing()) << "CUTOFF shows " << cutoff->getValue() << " Hz and acts on nothing";

        // A pad plays on channel 2: the card follows that channel.
        ASSERT_TRUE(loadTimbre(engine, 1, "Warm Air"));
        auto* parameter = engine.channelParameters(1).nFilterCut;
        ASSERT_NE(parameter, nullptr);
        ASSERT_TRUE(tavreltest::pumpUntil(
            [&] { return cutoff->isShowing() && std::abs(cutoff->getValue() - parameter->get()) < 1.0; }, 3000))
            << "the filter card did not come back for the pad's channel";
        EXPECT_TRUE(filterOn->isShowing());
        const float before = parameter->get();
        EXPECT_NEAR(cutoff->getValue(), before, 1.0);
        pointer.drag(*cutoff, 120); // down: a lower cutoff
        EXPECT_LT(parameter->get(), before * 0.8f);
        EXPECT_NEAR(cutoff->getValue(), parameter->get(), 1.0);
        window.removeChildComponent(&overlay);
    }
    window.removeFromDesktop();
    engine.releaseResources();
}
