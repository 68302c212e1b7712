#include "main/MainComponent.h"
#include "engine/TimbresProcessor.h"
#include "main/AudioHost.h"
#include "main/GraphSlots.h"
#include "scenes/SceneStore.h"

#include "editor/TimbresEditor.h"
#include "shell/OledDisplay.h"
#include "shell/StageSafetyDock.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
// Settings and data in a folder of the test's own.
struct MainWindowStatus : ::testing::Test
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
};
} // namespace

// Without a playing device the header says so; the OLED display shows the
// engine's channels, and repeated identical ticks repaint nothing.
TEST_F(MainWindowStatus, HeaderRefreshWritesOnlyWhatChanged)
{
    MainComponent mc(true, nullptr);
    mc.getAudioHost().getDeviceManager().closeAudioDevice();
    mc.refreshHeaderStatus();
    EXPECT_EQ(mc.getHeader().statusLabel.getText(), juce::String::fromUTF8("Sem áudio / abra Áudio para reabrir"));
    auto& oled = mc.getOledDisplay();
    EXPECT_EQ(oled.getTitle(), "Tavrel Live"); // the engine is in slot 0, no channel selected
    const int repaints = oled.getRepaintCount();
    for (int i = 0; i < 5; ++i)
        mc.refreshHeaderStatus();
    EXPECT_EQ(oled.getRepaintCount(), repaints);
}

// The OLED display names the engine's selected channel; a QA run's channel
// (TAVRELDAW_QA_OLED_CHANNEL) selects that channel once, even while the
// display is hidden, and later selections are the player's.
TEST_F(MainWindowStatus, OledFollowsTheSelectedChannelAndTheQaChannelOnce)
{
    tavreltest::ScopedEnv qa { "TAVRELDAW_QA_OLED_CHANNEL", "5" };
    MainComponent mc(true, nullptr);
    auto* engine = mc.getAudioHost().getGraphSlots().firstEngine();
    ASSERT_NE(engine, nullptr);
    auto& oled = mc.getOledDisplay();
    oled.setVisible(false);
    mc.refreshHeaderStatus();
    EXPECT_EQ(engine->selectedChannel.load(), 4);
    EXPECT_TRUE(oled.getTitle().startsWith(juce::String::fromUTF8("Canal 5 \xc2\xb7 "))) << oled.getTitle();
    EXPECT_EQ(oled.getSubtitle(), "vazio");

    engine->selectedChannel.store(1);
    mc.refreshHeaderStatus();
    EXPECT_EQ(engine->selectedChannel.load(), 1);
    EXPECT_TRUE(oled.getTitle().startsWith("Canal 2")) << oled.getTitle();
    engine->selectedChannel.store(-1);
    mc.refreshHeaderStatus();
    EXPECT_EQ(oled.getTitle(), "Tavrel Live");
}

// The scene on stage leads the OLED's channel line: its number, then its name.
TEST_F(MainWindowStatus, OledNamesTheSceneOnStage)
{
    MainComponent mc(false, nullptr);
    auto* engine = mc.findTimbresProcessor();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !engine->isBusyLoading(); }, 20000));
    auto& oled = mc.getOledDisplay();
    ASSERT_EQ(mc.captureScene(2), SceneResult::Ok);
    ASSERT_EQ(mc.getSceneStore().getActiveScene(), 2);
    oled.setVisible(true); // the scene panel the capture opened covers it
    mc.refreshHeaderStatus();
    EXPECT_TRUE(oled.getSubtitle().startsWith(juce::String::fromUTF8("3 \xc2\xb7 "))) << oled.getSubtitle();
    mc.getSceneStore().renameScene(2, "Louvor");
    oled.setVisible(true);
    mc.refreshHeaderStatus();
    EXPECT_TRUE(oled.getSubtitle().startsWith(juce::String::fromUTF8("Louvor \xc2\xb7 "))) << oled.getSubtitle();
}

// The layout follows the window's size: the flags and the navigation
// buttons' places are those of the layout rules.
TEST_F(MainWindowStatus, ResizedAppliesTheLayoutToTheHeader)
{
    MainComponent mc(true, nullptr);
    for (auto size : { juce::Point<int>(1280, 720), juce::Point<int>(899, 580), juce::Point<int>(900, 580) })
    {
        mc.setSize(size.x, size.y);
        const auto& r = mc.getLayout();
        EXPECT_EQ(r.desktopShell, size.x >= 900 && size.y >= 580);
        EXPECT_EQ(mc.getHeader().midi.getBounds(), r.nav[mainlayout::navMidi]);
        EXPECT_EQ((bool) mc.getProperties()["tavrelDesktopShell"], r.desktopShell);
    }
}

namespace
{
// The shell's parts as a test builds them: a device bar that counts its
// tooltip rebuilds, an audio button, and a page that counts its instances.
struct CountingBar : DeviceStatusView
{
    void refreshStatusText() override { ++rebuilds; }
    int rebuilds = 0;
};

AudioPageLink testLink(int& pagesMade)
{
    AudioPageLink link;
    link.createPage = [&pagesMade](MainComponent&) {
        ++pagesMade;
        return std::make_unique<juce::Component>("test audio page");
    };
    link.createHeaderButton = [] { return std::make_unique<AudioMidiButtonBase>("shell button"); };
    link.createDeviceStatusBar = [] { return std::make_unique<CountingBar>(); };
    link.prettyDeviceName = [](const juce::String& name) { return "short " + name; };
    return link;
}

int countWithId(juce::Component& parent, const juce::String& id)
{
    int n = 0;
    for (auto* c : parent.getChildren())
        n += c->getComponentID() == id ? 1 : 0;
    return n;
}
} // namespace

// The shell's audio button and device bar take the header's places: one
// audio button where the layout puts it, the bar at the layout's device bar
// rectangle with the form flags of the layout, the header refresh writing its
// fields only when they change, and the button's click opening the page
// through the page host (and closing it again).
TEST_F(MainWindowStatus, ShellAudioControlsSitInTheHeaderLayout)
{
    MainComponent mc(true, nullptr);
    int pagesMade = 0;
    mc.setAudioPageLink(testLink(pagesMade));
    mc.setSize(1280, 720);
    const auto& r = mc.getLayout();

    auto* button = mc.getAudioMidiButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(countWithId(mc, "headerNav"), 1);
    EXPECT_EQ(button->getParentComponent(), &mc);
    EXPECT_EQ(button->getBounds(), r.nav[mainlayout::navAudio]);
    EXPECT_EQ(button->getLabel(), button->getButtonText());

    auto* bar = dynamic_cast<CountingBar*>(mc.getDeviceInfoBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getBounds(), r.deviceInfoBar);
    EXPECT_EQ(bar->fields.desktopForm, r.desktopShell);
    EXPECT_EQ(bar->fields.railForm, r.railMode);

    mc.getAudioHost().getDeviceManager().closeAudioDevice();
    mc.refreshHeaderStatus();
    EXPECT_FALSE(bar->fields.audioConnected);
    EXPECT_TRUE(bar->fields.audioName.isEmpty());
    EXPECT_TRUE(bar->fields.latencyText.isEmpty());
    EXPECT_EQ(bar->fields.technicalLine, juce::String::fromUTF8("Sem áudio / abra Áudio para reabrir"));
    const int rebuilds = bar->rebuilds;
    for (int i = 0; i < 5; ++i)
        mc.refreshHeaderStatus();
    EXPECT_EQ(bar->rebuilds, rebuilds);
    EXPECT_EQ(mc.displayDeviceName("X"), "short X");

    button->triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return mc.getPageHost().isAudioSettingsOpen(); }, 2000));
    EXPECT_EQ(pagesMade, 1);
    EXPECT_EQ(mc.getPageHost().audioSettingsPage()->getBounds(), mc.getLocalBounds());
    EXPECT_TRUE(button->isActive());
    EXPECT_TRUE(button->getToggleState());
    bar->onClick(); // the bar runs the button's action: the page closes
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return !mc.getPageHost().isAudioSettingsOpen(); }, 2000));
    EXPECT_FALSE(button->isActive());
}

// One input switch: the header's, which the page adopts while open and which
// has no parent while the page is closed; a switch that cannot open the input
// goes back off.
TEST_F(MainWindowStatus, OneAudioInputSwitch)
{
    MainComponent mc(true, nullptr);
    auto& toggle = mc.getAudioInputToggle();
    EXPECT_EQ(&toggle, &mc.getHeader().inputSwitch);
    EXPECT_EQ(toggle.getButtonText(), juce::String::fromUTF8("Entrada de áudio (guitarra/mic)"));
    EXPECT_EQ(toggle.getParentComponent(), nullptr);
    EXPECT_FALSE(toggle.isShowing());
    mc.getAudioHost().getDeviceManager().closeAudioDevice();
    toggle.setToggleState(true, juce::dontSendNotification);
    mc.switchAudioInput(true);
    EXPECT_EQ(toggle.getToggleState(), mc.getAudioHost().isInputForwardingEnabled());
}

// The stage safety dock is placed by the placement rules after the layout:
// it never covers a header navigation button.
TEST_F(MainWindowStatus, SafetyDockAvoidsControlsAndStaysOverTheAudioPage)
{
    MainComponent mc(true, nullptr);
    int pagesMade = 0;
    mc.setAudioPageLink(testLink(pagesMade));
    for (auto size : { juce::Point<int>(1280, 720), juce::Point<int>(984, 600), juce::Point<int>(899, 580) })
    {
        mc.setSize(size.x, size.y);
        juce::Component* dock = nullptr;
        for (auto* c : mc.getChildren())
            if (dynamic_cast<StageSafetyDock*>(c) != nullptr)
                dock = c;
        ASSERT_NE(dock, nullptr);
        if (!dock->isVisible())
            continue;
        for (int b = 0; b < mainlayout::navButtonCount; ++b)
        {
            auto& nav = mc.getHeader().navButton((mainlayout::NavButton) b);
            if (nav.isVisible())
            {
                EXPECT_FALSE(nav.getBounds().intersects(dock->getBounds())) << size.toString() << " nav " << b;
            }
        }
    }
    // PANIC stays within reach over the full-window audio page: placed again
    // when the page arrived (children changed) and kept above it.
    mc.toggleAudioSettings();
    ASSERT_TRUE(mc.getPageHost().isAudioSettingsOpen());
    for (auto* c : mc.getChildren())
        if (dynamic_cast<StageSafetyDock*>(c) != nullptr)
        {
            EXPECT_TRUE(c->isVisible());
            EXPECT_GT(mc.getIndexOfChildComponent(c), mc.getIndexOfChildComponent(mc.getPageHost().audioSettingsPage()));
        }
}

namespace
{
juce::Button* statusTestFindButton(juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = statusTestFindButton(*child, text))
            return found;
    }
    return nullptr;
}
} // namespace

// While the instrument editor shows its master area the OLED display names
// the main output instead of a channel, at once when the editor opens or
// leaves that area (not only at the next housekeeping tick).
TEST_F(MainWindowStatus, OledNamesTheMasterWhileTheEditorShowsItsMasterArea)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    tavreltest::ScopedEnv qa { "TAVRELDAW_QA_OLED_CHANNEL", "2" }; // the display is refreshed while hidden
    juce::ScopedJuceInitialiser_GUI gui;
    MainComponent mc(true, nullptr);
    mc.setSize(1280, 720);
    mc.getPageHost().showSlotPage(0);
    TimbresEditor* console = nullptr;
    if (!tavreltest::pumpUntil([&] { return (console = tavreltest::findComponent<TimbresEditor>(mc)) != nullptr; }, 5000))
        GTEST_SKIP() << "no engine page in this setup";
    auto& oled = mc.getOledDisplay();
    mc.refreshHeaderStatus();
    ASSERT_TRUE(oled.getTitle().startsWith("Canal 2")) << oled.getTitle();

    auto* master = statusTestFindButton(*console, "Master");
    ASSERT_NE(master, nullptr);
    master->triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return console->isMasterViewOpen(); }, 2000));
    EXPECT_TRUE(oled.getTitle().startsWith(juce::String::fromUTF8("MASTER \xc2\xb7 "))) << oled.getTitle();
    EXPECT_EQ(oled.getSubtitle(), juce::String::fromUTF8("Saída principal"));
    for (const auto& item : oled.getItems())
        EXPECT_FALSE(item.selected) << item.channel;

    console->selectChannelFromChip(1);
    EXPECT_FALSE(console->isMasterViewOpen());
    EXPECT_TRUE(oled.getTitle().startsWith("Canal 2")) << oled.getTitle();
}
