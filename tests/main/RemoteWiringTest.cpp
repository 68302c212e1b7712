// The main window's remote control: off as the window builds it (no server,
// no token), and its requests and commands reaching the window's own
// operations: the stems' click, the pads' stop with the MIDI recentre, the
// playback stop and the scene keys.
#include "LogCapture.h"
#include "main/DeviceCallbackPath.h"
#include "main/MainComponent.h"
#include "main/StemsPlayer.h"
#include "pads/PadProcessor.h"
#include "remote/RemoteControl.h"
#include "remote/RemoteProtocol.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
class MainWindowRemote : public ::testing::Test
{
protected:
    MainWindowRemote()
        : settingsEnv("TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName()),
          dataEnv("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName())
    {}
    // Declared before the two environment guards because their initialisers read its path; members
    // are built in declaration order, whatever the initialiser list says.
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsEnv, dataEnv;
};

TEST_F(MainWindowRemote, IsOffAndRefusesCommandsWithoutAToken)
{
    MainComponent mc(true, nullptr);
    EXPECT_EQ(mc.getRemoteControl().getServer(), nullptr);
    EXPECT_TRUE(mc.getRemoteControl().getPairingToken().isEmpty());
    EXPECT_EQ(mc.handleRemoteRequest("/pair"), tavrelremote::pairingBody());
    EXPECT_EQ(mc.handleRemoteRequest("/status"), tavrelremote::tokenRequiredBody);
    // The window's own token is empty here, so a plain comparison would accept this empty one. It
    // has to be refused all the same.
    EXPECT_EQ(mc.handleRemoteRequest("/playback/click/on?token="), tavrelremote::tokenRequiredBody);
    // Accepted commands run later on the message thread. Pumping gives a wrongly queued click time
    // to arrive before the check.
    tavreltest::pumpFor(50);
    EXPECT_FALSE(mc.getAudioHost().getDeviceCallbackPath().getStems().isClickOn());
}

TEST_F(MainWindowRemote, RequestsAndCommandsReachTheWindow)
{
    MainComponent mc(true, nullptr);
    mc.getRemoteControl().setPairingToken("palco-7");
    auto& stems = mc.getAudioHost().getDeviceCallbackPath().getStems();

    auto status = juce::JSON::parse(mc.handleRemoteRequest("/status?token=palco-7"));
    ASSERT_TRUE(status.isObject());
    EXPECT_EQ((int) status["scene"], 1);
    EXPECT_TRUE((bool) status["safeMode"]);
    EXPECT_FALSE((bool) status["playback"]);
    EXPECT_FALSE((bool) status["click"]);

    // Queued for the message thread, answered at once.
    EXPECT_EQ(mc.handleRemoteRequest("/playback/click/on?token=palco-7"), tavrelremote::okBody);
    // The ok reply only says that the command was queued, so the click is polled for up to 5 s.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return stems.isClickOn(); }, 5000));
    EXPECT_TRUE((bool) juce::JSON::parse(mc.handleRemoteRequest("/status?token=palco-7"))["click"]);
    // Called directly, a command needs no token and has taken effect on return, so no pumping is
    // needed from here on.
    mc.executeRemoteCommand("/playback/click/off");
    EXPECT_FALSE(stems.isClickOn());

    auto* pad = mc.getAudioHost().getPadProcessor();
    ASSERT_NE(pad, nullptr);
    // Both tones start at 4 so that the -1 after the panic must come from the command, for the
    // sounding tone and the waiting one alike.
    pad->pendingTone.store(4);
    pad->currentTone.store(4);
    maintest::LogCapture log;
    mc.executeRemoteCommand("/panic");
    EXPECT_EQ(pad->currentTone.load(), -1);
    EXPECT_EQ(pad->pendingTone.load(), -1);
    EXPECT_TRUE(log.contains("MIDI SAFETY: transporte recentralizado apos hot-plug/resume")) << log.all();

    mc.executeRemoteCommand("/playback/stop");
    // Nothing was playing, so isPlaying() would be false without any stop; the log line is what
    // proves the command arrived.
    EXPECT_TRUE(log.contains("PLAYBACK: parado")) << log.all();
    EXPECT_FALSE(stems.isPlaying());

    mc.executeRemoteCommand("/scene/3");
    EXPECT_TRUE(log.contains("CENAS: atalho cena=3")) << log.all();
    // A scene number without a key must not reach the shortcut at all, hence no log line for it.
    mc.executeRemoteCommand("/scene/11");
    EXPECT_FALSE(log.containsPrefix("CENAS: atalho cena=11")) << log.all();
}
} // namespace
