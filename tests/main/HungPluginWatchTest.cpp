#include "LockingDeviceType.h"
#include "SlotsRig.h"
#include "engine/TimbresProcessor.h"
#include "main/DeviceCallbackPath.h"
#include "main/EngineAccess.h"
#include "main/HeldDeviceManager.h"
#include "main/HungPluginWatch.h"
#include "platform/PluginCallTrace.h"
#include "support/StubProcessor.h"
#include "support/TestEnv.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A hosted plug-in that never returns from its processing, in the engine of
// a graph played on a device whose driver holds its lock for each block (as
// JACK's does): the watch gives the call up from a thread of its own while
// the message thread keeps running; the plug-in is named and quarantined; a
// fresh engine takes the slot with the state of the one the thread is parked
// in; the stuck device is given up and the same setup opened anew, and it
// plays the graph; and when the plug-in comes back at last, its thread
// touches nothing (it stays parked).
namespace
{
struct HangingInsert : tavreltest::StubPluginInstance
{
    HangingInsert()
        : tavreltest::StubPluginInstance(BusesProperties()
                                 .withInput("In", juce::AudioChannelSet::stereo(), true)
                                 .withOutput("Out", juce::AudioChannelSet::stereo(), true))
    {
    }
    const juce::String getName() const override { return "Trava"; }
    void fillInPluginDescription(juce::PluginDescription& d) const override
    {
        d.name = "Trava";
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/p/Trava.vst3";
        d.uniqueId = 99;
    }
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        ++blocks;
        if (!hangNow.load())
            return;
        stuck = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        returned = true;
    }
    static inline std::atomic<int> blocks { 0 };
    static inline std::atomic<bool> hangNow { false }, stuck { false }, release { false }, returned { false };
};

// What the audio host does with each block: the device callback path.
struct DeviceHost : juce::AudioIODeviceCallback
{
    explicit DeviceHost(DeviceCallbackPath& p) : path(p) {}
    void audioDeviceIOCallbackWithContext(const float* const* in, int nIn, float* const* out, int nOut, int n,
                                          const juce::AudioIODeviceCallbackContext& c) override
    {
        path.process(in, nIn, out, nOut, n, c);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* d) override { path.deviceAboutToStart(d); }
    void audioDeviceStopped() override { path.deviceStopped(); }
    DeviceCallbackPath& path;
};
} // namespace

TEST(HungPluginWatch, StuckInsertIsGivenUpAndTheGraphPlaysOnANewDevice)
{
    tavreltest::TempDir dir;
    // The parked thread keeps the locks of the graph, the player and the old
    // engine for good: those objects are never torn down, as in the program.
    auto* rig = new maintest::SlotsRig(dir.file());
    auto* player = new juce::AudioProcessorPlayer();
    auto* path = new DeviceCallbackPath(*player, nullptr);
    auto* host = new DeviceHost(*path);
    auto* manager = new HeldDeviceManager();

    rig->slots->loadInternalTimbres(0, nullptr, 0);
    auto* oldEngine = engineaccess::asEngine((*rig->slots)[0].processor.load());
    ASSERT_NE(oldEngine, nullptr);
    auto plugin = std::make_unique<HangingInsert>();
    auto* hanging = plugin.get();
    tavrelplatform::pluginidentities::remember(hanging, "Trava", "/p/Trava.vst3");
    oldEngine->getHostedPluginSlots().setInsertPlugin(0, std::move(plugin)); // the first master insert
    player->setProcessor(&rig->graph);

    auto owned = std::make_unique<maintest::LockingType>();
    auto* type = owned.get();
    manager->addAudioDeviceType(manager->wrap(std::move(owned)));
    manager->setCurrentAudioDeviceType("Driver", false);
    auto setup = manager->getAudioDeviceSetup();
    setup.outputDeviceName = "A";
    ASSERT_TRUE(manager->setAudioDeviceSetup(setup, true).isEmpty());
    manager->setDirectCallback(host);
    auto* first = type->last;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(first->runBlock());
    ASSERT_GT(HangingInsert::blocks.load(), 0);

    juce::StringArray notices;
    HungPluginWatch watch({ *path, *manager, *rig->slots, rig->graph, rig->known,
                            rig->quarantine, [rig] { return rig->settings.get(); },
                            [&notices](const juce::String& text) { notices.add(text); } });

    // The driver thread gets stuck inside the plug-in.
    const int stopsBefore = first->stops.load();
    HangingInsert::hangNow = true;
    std::atomic<bool> blockEnded { false };
    std::thread driver([first, &blockEnded] {
        first->runBlock();
        blockEnded = true;
    });
    driver.detach();
    ASSERT_TRUE(rig->pumpUntil([] { return HangingInsert::stuck.load(); }, 10000));

    // The message thread runs on while the watch gives the call up and the rescue comes.
    ASSERT_TRUE(rig->pumpUntil([&] { return !notices.isEmpty(); }, 20000)) << "no notice";
    EXPECT_TRUE(watch.hasParkedThread());
    EXPECT_TRUE(tavrelplatform::plugincalls::isAbandonedInstance(hanging));
    EXPECT_TRUE(notices[0].startsWith(juce::String::fromUTF8("O plugin \"Trava\" (Master FX 1) parou de responder e "
                                                             "travou o som.")))
        << notices[0];
    EXPECT_TRUE(notices[0].endsWith(juce::String::fromUTF8("o som dos outros canais voltou."))) << notices[0];
    EXPECT_TRUE(rig->known.getBlacklistedFiles().contains("/p/Trava.vst3"));

    // A fresh engine in the slot; a new device of the same setup plays the graph.
    auto* newEngine = engineaccess::asEngine((*rig->slots)[0].processor.load());
    ASSERT_NE(newEngine, nullptr);
    EXPECT_NE(newEngine, oldEngine);
    EXPECT_EQ(manager->getAbandonedDeviceCount(), 1);
    EXPECT_EQ(first->stops.load(), stopsBefore); // never stopped: its stop would wait on the stuck block
    auto* second = type->last;
    ASSERT_NE(second, first);
    ASSERT_NE(manager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(manager->getCurrentAudioDevice()->getName(), "A");
    const int hungBlocks = HangingInsert::blocks.load();
    std::thread next([second] {
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(second->runBlock());
    });
    next.join();
    EXPECT_EQ(HangingInsert::blocks.load(), hungBlocks); // never called again

    // The plug-in comes back at last: its thread touches nothing after it.
    HangingInsert::release = true;
    ASSERT_TRUE(rig->pumpUntil([] { return HangingInsert::returned.load(); }, 5000));
    rig->pumpUntil([] { return false; }, 100);
    EXPECT_FALSE(blockEnded.load());
    manager->setDirectCallback(nullptr);
    manager->closeAudioDevice();
}
