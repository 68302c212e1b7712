// Learning from the stage-keyboard editor overlay inside the main window: the
// overlay finds the window's learn layer among its parents, offers a panel
// button's right-button function and a drawbar, and the moved controllers end
// up in the MIDI map files on disk.
#include "main/MainComponent.h"

#include "LogCapture.h"
#include "engine/TimbresProcessor.h"
#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelDisplayNames.h"
#include "nord/panel/PanelParameterPairs.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "platform/OperationCounter.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <thread>

namespace nordlearntest
{
using EditorOverlay = tavreldaw::nord::NordStageEditorOverlay<TimbresProcessor>;

// Delivers a channel 1 controller from a thread other than the message thread, as a MIDI driver
// would. The join means the host's handler has returned before the caller starts pumping for the
// results.
void controllerFromMidiThread(MainComponent& mc, int number, int value)
{
    std::thread t([&] {
        auto m = juce::MidiMessage::controllerEvent(1, number, value);
        // Seconds on the high-resolution counter, the time base JUCE's own MIDI inputs use;
        // controllerEvent() leaves the stamp at 0.
        m.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
        mc.getAudioHost().handleIncomingMidiMessage(nullptr, m);
    });
    t.join();
}

// The first labelled button of the panel that has a parameter.
int labelledButton()
{
    for (const auto& c : faithful::controlTable())
        if (!faithful::isContinuous(c.kind) && c.kind != faithful::Kind::StepDial
            && faithful::parameterNumberOf(c.id) != 0 && faithful::controlLabel(c.id).isNotEmpty())
            return c.id;
    // 0 also means "no parameter" in the table, so the caller can test for it.
    return 0;
}
} // namespace nordlearntest

using namespace nordlearntest;

// Both mappings follow one order: offer a control through the canvas callback, move a controller,
// then pump until its number is in the map file. Learn mode stays on between them, and the second
// must not displace the first.
TEST(NordOverlayLearn, PanelControlsLearnedFromTheOverlayAreSavedInTheMapFiles)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataDir("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    OperationCounter counter;
    maintest::LogCapture log;
    const auto ccMap = dir.file().getChildFile("midi-cc-map.xml");
    {
        // The window is given a pointer to the counter, which is declared outside this block and
        // so outlives it.
        MainComponent mc(false, &counter);
        mc.setSize(1400, 900);
        auto* engine = mc.findTimbresProcessor();
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return !engine->isBusyLoading(); }, 20000));

        auto overlay = std::make_unique<EditorOverlay>(*engine, 0);
        // No timer callbacks run from here on, so the test calls syncLearnState() itself before it
        // reads the hint.
        overlay->stopTimer();
        // Has to precede the click, since the learn layer is looked up through the parents.
        mc.addAndMakeVisible(*overlay);
        overlay->setBounds(mc.getLocalBounds());

        overlay->learnButton.triggerClick();
        // triggerClick() only posts the click; it takes effect once messages are pumped.
        tavreltest::pumpFor(50);
        ASSERT_TRUE(mc.isLearnActive()) << log.all();
        EXPECT_EQ(overlay->learnButton.getButtonText(), "Concluir mapa");

        // A button's right-button function: action parameter + 1000.
        const int button = labelledButton();
        ASSERT_NE(button, 0);
        // A parameter number of 12, for example, would be saved as arg 1012.
        const int code = faithful::parameterNumberOf(button) + 1000;
        // The control is offered first, and the next controller moved is bound to it; true picks
        // the right-button function.
        overlay->getCanvas().onLearnControl((faithful::Id) button, true);
        controllerFromMidiThread(mc, 22, 127);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return ccMap.loadFileAsString().contains("cc=\"22\""); }, 5000))
            << log.all() << "\n"
            << ccMap.loadFileAsString();
        const auto afterButton = ccMap.loadFileAsString();
        // The action and its argument are matched as one string, so they must stand side by side
        // in the file.
        EXPECT_TRUE(afterButton.contains("cc=\"22\"")
                    && afterButton.contains("action=\"11\" arg=\"" + juce::String(code) + "\""))
            << afterButton;

        // The 16' drawbar: the engine's host-visible parameter.
        int index = -1;
        // The map stores the host's parameter index, not the panel's number, so the index is
        // looked up by panel id; -1 remains if nothing matches.
        for (auto* p : engine->getNordPanelParameters())
            if (p != nullptr && p->getPanelParameterId() == faithful::parameterNumberOf(29))
                index = p->getParameterIndex();
        ASSERT_GE(index, 0);
        overlay->getCanvas().onLearnControl((faithful::Id) 29, false);
        controllerFromMidiThread(mc, 23, 64);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return ccMap.loadFileAsString().contains("cc=\"23\""); }, 5000))
            << log.all() << "\n"
            << ccMap.loadFileAsString();
        const auto afterDrawbar = ccMap.loadFileAsString();
        EXPECT_TRUE(afterDrawbar.contains("param=\"" + juce::String(index) + "\"")) << afterDrawbar;
        EXPECT_TRUE(afterDrawbar.contains("name=\"Nord DRAWBAR 16'\"")) << afterDrawbar;
        EXPECT_TRUE(afterDrawbar.contains("cc=\"22\"")) << "the first mapping stays";

        // Each learned control shows "✓ " and the learn layer's description.
        overlay->syncLearnState();
        EXPECT_TRUE(overlay->getCanvas().hintText.startsWith(juce::String::fromUTF8("\xe2\x9c\x93 ")))
            << overlay->getCanvas().hintText;

        // The same button ends learn mode, and its text goes back.
        overlay->learnButton.triggerClick();
        tavreltest::pumpFor(50);
        EXPECT_FALSE(mc.isLearnActive());
        EXPECT_EQ(overlay->learnButton.getButtonText(), "Mapear MIDI");
        // The unique_ptr owns the overlay, not the window, so it is detached while both still
        // exist.
        mc.removeChildComponent(overlay.get());
    }
}
