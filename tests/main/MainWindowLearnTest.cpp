#include "main/MainComponent.h"

#include "LogCapture.h"
#include "master/MasterProcessor.h"
#include "midi/MidiLearnTarget.h"
#include "midi/ui/MidiLearnConsoleOverlay.h"
#include "midi/ui/MidiLearnPanel.h"
#include "platform/OperationCounter.h"
#include "support/MessagePump.h"
#include "support/PngFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
// The main window on the (virtual) display, clicked through its peer the way
// the windowing system delivers a mouse press.
struct OnScreen
{
    explicit OnScreen(MainComponent& c) : mc(c)
    {
        mc.setSize(1400, 900);
        mc.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        mc.setVisible(true);
        tavreltest::pumpFor(200);
        // Learn needs no sound: a notice about the audio device (none on this
        // machine) must not hold the clicks.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState(0);
        tavreltest::pumpFor(50);
    }
    ~OnScreen() { mc.removeFromDesktop(); }
    void click(juce::Component& target)
    {
        const auto at = mc.getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
        auto* peer = mc.getPeer();
        for (const auto mods : { juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                 juce::ModifierKeys() })
        {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, time);
            time += 20;
        }
        time += 1000;
        tavreltest::pumpFor(50);
    }
    MainComponent& mc;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// A picture of the window beside the test binary, for review.
void desktopShot(MainComponent& mc, const juce::String& name)
{
    tavreltest::writePng(mc.createComponentSnapshot(mc.getLocalBounds()),
                         juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                             .getParentDirectory()
                             .getChildFile("screenshots")
                             .getChildFile(name + ".png"));
}

juce::Component* findTagged(juce::Component& root, juce::AudioProcessor* processor)
{
    if (MidiLearnTarget::taggedProcessor(root) == processor && root.isShowing())
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findTagged(*child, processor))
            return found;
    return nullptr;
}

// A controller message as the framework's MIDI thread hands it over.
void sendFromMidiThread(MainComponent& mc, int number, int value)
{
    std::thread t([&] {
        auto m = juce::MidiMessage::controllerEvent(1, number, value);
        m.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
        mc.handleIncomingMidiMessage(nullptr, m);
    });
    t.join();
}
} // namespace

// Learn as the player does it: open "Mapear MIDI", click the master fader,
// move a knob; after concluding, the knob drives the master level.
TEST(MainWindowLearn, ClickedMasterFaderIsLearnedFromAMovedKnobAndDrivenByIt)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile("screenshots").createDirectory();
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataDir("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    OperationCounter counter;
    maintest::LogCapture log;
    {
        MainComponent mc(false, &counter);
        OnScreen screen(mc);
        auto* master = mc.getMasterProcessor();
        ASSERT_NE(master, nullptr);

        screen.click(mc.getHeader().midi);
        ASSERT_TRUE(mc.isLearnActive()) << log.all();
        EXPECT_TRUE(log.contains("MIDI MAP: modo de aprendizado visual aberto sobre o console"));
        EXPECT_EQ(mc.getLearnPanel()->statusTitle, "PASSO 1");

        auto* fader = findTagged(mc, master);
        ASSERT_NE(fader, nullptr);
        // Any control reaches learn by walking up its parents; opening twice opens once.
        EXPECT_EQ(TavrelDAWMidiLearnTarget::findHost(fader), static_cast<TavrelDAWMidiLearnTarget::Host*>(&mc));
        mc.setLearnActive(true);
        EXPECT_EQ(log.lines.joinIntoString("\n").removeCharacters("\r").indexOf("sobre o console"),
                  log.lines.joinIntoString("\n").removeCharacters("\r").lastIndexOf("sobre o console"));
        screen.click(*fader);
        EXPECT_TRUE(log.contains("MIDI MAP: controle selecionado: Master Volume (slot=-1 param=-1)")) << log.all();
        EXPECT_EQ(mc.getLearnOverlay()->getTarget(), fader);
        EXPECT_EQ(mc.getLearnPanel()->stepName, "Master Volume");
        desktopShot(mc, "learn-alvo");

        sendFromMidiThread(mc, 20, 90);
        ASSERT_TRUE(tavreltest::pumpUntil(
            [&] { return log.contains("MIDI MAP: aprendido controle 20 canal 1 de midi:unknown -> Master"); }, 3000))
            << log.all();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return mc.getLearnOverlay()->getMessage().isNotEmpty(); }, 3000));
        EXPECT_EQ(mc.getLearnOverlay()->getMessage(), juce::String::fromUTF8("Master / CC 20 / salvo"));
        desktopShot(mc, "learn-aprendido");

        screen.click(mc.getHeader().midi); // "CONCLUIR"
        EXPECT_FALSE(mc.isLearnActive());

        // The knob picks the level up where it stands (0 dB = 60/70 of the range), then drives it.
        const int atLevel = juce::roundToInt(60.0 / 70.0 * 127.0);
        sendFromMidiThread(mc, 20, atLevel);
        tavreltest::pumpFor(100);
        sendFromMidiThread(mc, 20, 30);
        const float expectedDb = -60.0f + 30.0f / 127.0f * 70.0f;
        EXPECT_TRUE(tavreltest::pumpUntil([&] { return std::abs(master->getMasterDb() - expectedDb) < 0.2f; }, 3000))
            << master->getMasterDb() << "\n" << log.all();
    }
}
