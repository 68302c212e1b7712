// The console inside the main window as the player resizes it: what a narrow
// window hides comes back when it widens.
#include "main/MainComponent.h"

#include "LogCapture.h"
#include "editor/TimbresEditor.h"
#include "main/PageHost.h"
#include "platform/OperationCounter.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>


namespace
{
struct ConsoleWindow
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv dataDir { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    OperationCounter counter;
    maintest::LogCapture log;
    MainComponent mc { false, &counter };

    ConsoleWindow()
    {
        mc.setSize(1600, 900);
        mc.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        mc.setVisible(true);
        tavreltest::pumpFor(200);
        // No audio device on this machine: its notice must not stay over the window.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState(0);
        tavreltest::pumpFor(50);
    }
    ~ConsoleWindow() { mc.removeFromDesktop(); }

    // "Mesa" clicked where the player clicks it, as the window system delivers it.
    void openConsole()
    {
        auto& target = mc.getHeader().live;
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
        tavreltest::pumpFor(100);
    }
    bool consoleOpen() const { return mc.getPageHost().hasPage() && console() != nullptr && console()->isShowing(); }
    juce::int64 time = juce::Time::currentTimeMillis();

    TimbresEditor* console() const { return mc.getPageHost().console(); }
    void resize(int w, int h)
    {
        mc.setSize(w, h);
        tavreltest::pumpFor(150);
    }
};

juce::Label* findLabel(juce::Component& root, const juce::String& text)
{
    if (auto* label = dynamic_cast<juce::Label*>(&root); label != nullptr && label->getText() == text)
        return label;
    for (auto* child : root.getChildren())
        if (auto* found = findLabel(*child, text))
            return found;
    return nullptr;
}
} // namespace

// Narrowed to 850 x 650 the master column has no room for the transpose
// caption; widened again it is there, without a restart.
TEST(ConsoleWindowSizes, TheTransposeCaptionComesBackWhenTheWindowWidens)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    ConsoleWindow w;
    w.openConsole();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return w.consoleOpen(); }, 15000));
    const auto transposicao = tavreltest::u("Transposição");
    auto* found = findLabel(*w.console(), transposicao);
    ASSERT_NE(found, nullptr);
    auto& caption = *found;

    EXPECT_TRUE(caption.isShowing());
    EXPECT_EQ(caption.getText(), transposicao);
    w.resize(850, 650);
    ASSERT_FALSE(caption.isShowing()) << "the narrow window no longer hides the caption";
    for (int i = 0; i < 2; ++i)
    {
        w.resize(1600, 900);
        EXPECT_TRUE(caption.isShowing()) << "widened, pass " << i;
        EXPECT_EQ(caption.getText(), transposicao);
        EXPECT_FALSE(caption.getBounds().isEmpty());
        w.resize(850, 650);
    }
}
