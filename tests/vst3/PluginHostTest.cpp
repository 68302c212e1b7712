// The built TavrelDAW.vst3 loaded as a host loads it, through the framework's
// VST3 hosting: found as an instrument, playing a MIDI sequence into the same
// sound as the engine rendered directly from the same state, handing the
// engine's state through the host byte for byte, and opening its editor in a
// host window on screen.
#include "app/selftest/DesktopInput.h"
#include "engine/TimbresProcessor.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
// The block size is shared by the phrase's positions, the render buffers and both prepareToPlay
// calls. At 48000 Hz one block lasts about 5.3 ms.
constexpr int kBlock = 256;

const juce::File pluginBundle(TAVREL_VST3_BUNDLE);

// One short phrase: a chord, a moving line and a release, with the positions
// inside the blocks where a keyboard player's notes fall.
std::vector<juce::MidiBuffer> phrase(int blocks)
{
    std::vector<juce::MidiBuffer> out((size_t) blocks);
    // Turns a position in the whole phrase into a block and an offset: sample 9000 is block 35,
    // offset 40, as 35 * 256 = 8960. Events past the last block are dropped, so a phrase of 8
    // blocks (2048 samples) holds just the opening chord.
    auto at = [&](int sample, const juce::MidiMessage& m) {
        const int b = sample / kBlock;
        if (b < blocks)
            out[(size_t) b].addEvent(m, sample % kBlock);
    };
    for (int n : { 60, 64, 67 })
        at(37, juce::MidiMessage::noteOn(1, n, (juce::uint8) 100));
    at(9000, juce::MidiMessage::noteOn(1, 72, (juce::uint8) 90));
    at(15000, juce::MidiMessage::noteOff(1, 72));
    // Eleven samples after the release of 72 and in the same block (58, offsets 152 and 163), so
    // the order of events inside one block matters too.
    at(15011, juce::MidiMessage::noteOn(1, 74, (juce::uint8) 70));
    for (int n : { 60, 64, 67, 74 })
        at(24000, juce::MidiMessage::noteOff(1, n));
    return out;
}

// Expects a processor already prepared with kBlock. Returns channel 0 only, blocks * kBlock
// samples long. The phrase is built anew on each call because processBlock may change the MIDI
// buffer it is given.
std::vector<float> render(juce::AudioProcessor& p, int blocks)
{
    auto midi = phrase(blocks);
    juce::AudioBuffer<float> buffer(juce::jmax(2, p.getTotalNumOutputChannels()), kBlock);
    std::vector<float> left;
    for (auto& m : midi)
    {
        // The one buffer serves all blocks; without clearing, the previous block's output would go
        // in as the next one's input.
        buffer.clear();
        p.processBlock(buffer, m);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
    }
    return left;
}

// Squares are summed in double to keep the small ones over tens of thousands of samples, and an
// empty vector gives 0 instead of a division by zero.
double rms(const std::vector<float>& x)
{
    double s = 0.0;
    for (float v : x)
        s += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt(s / (double) x.size());
}

// The host's own wrapping of a component state: what it hands back to the
// module's IComponent::setState.
juce::MemoryBlock hostStateFor(const juce::MemoryBlock& componentState)
{
    juce::XmlElement state("VST3PluginState");
    // The text is MemoryBlock's own base64 form, which fromBase64Encoding in componentStateOf
    // reads back.
    state.createNewChildElement("IComponent")->addTextElement(componentState.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(state, out);
    return out;
}

// Undoes hostStateFor on what the instance saves. Unreadable XML or a missing IComponent child
// yields an empty block, so the tests that poll for its size simply go on waiting.
juce::MemoryBlock componentStateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    if (xml != nullptr)
        if (auto* c = xml->getChildByName("IComponent"))
            component.fromBase64Encoding(c->getAllSubText());
    return component;
}

class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager takes ownership of the format. It is the only one added, which is why
        // describe can ask for index 0.
        formats.addFormat(new juce::VST3PluginFormat());
        ASSERT_TRUE(pluginBundle.isDirectory()) << pluginBundle.getFullPathName();
    }

    juce::PluginDescription describe()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        formats.getFormat(0)->findAllTypesForFile(found, pluginBundle.getFullPathName());
        // Any count other than one gives an empty description, so a bundle listing two plug-ins
        // fails the name checks. The result is a copy, as found deletes its elements on return.
        return found.size() == 1 ? *found[0] : juce::PluginDescription();
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        // The EXPECT below records the error text but doesn't stop the test, so each caller
        // asserts the pointer again before using it.
        auto instance = formats.createPluginInstance(describe(), kRate, kBlock, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    // Order matters here: members are built from top to bottom, so the folder exists before the
    // three variables take their paths from it. They are set before any test body loads the
    // module, which keeps the user's own data and settings out of the run.
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", (data / "settings").getFullPathName() };
    tavreltest::ScopedEnv homeEnv { "HOME", (data / "home").getFullPathName() };
    juce::AudioPluginFormatManager formats;
};

TEST_F(HostedPlugin, TheHostFindsOneInstrumentNamedTavrelDAW)
{
    const auto d = describe();
    EXPECT_EQ(d.name, "TavrelDAW");
    EXPECT_EQ(d.manufacturerName, "TavrelDAW");
    EXPECT_EQ(d.version, "1.6.68");
    EXPECT_TRUE(d.isInstrument);
    EXPECT_EQ(d.category, "Instrument|Sampler");
    EXPECT_EQ(d.pluginFormatName, "VST3");
}

TEST_F(HostedPlugin, AMidiPhraseSoundsAsTheEngineRenderedDirectly)
{
    // The engine itself: an organ on channel 1, its state, then the phrase.
    juce::MemoryBlock state;
    std::vector<float> direct;
    {
        TimbresProcessor engine;
        engine.prepareToPlay(kRate, kBlock);
        ASSERT_TRUE(engine.loadOrganIntoChannel(0, 0, nullptr, true));
        engine.getStateInformation(state);
        // The direct sound comes from a second engine that restores the state, as the hosted one
        // does, so both sides start from a load and not from the live organ setup.
        TimbresProcessor fresh;
        fresh.prepareToPlay(kRate, kBlock);
        fresh.setStateInformation(state.getData(), (int) state.getSize());
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return fresh.isChannelOrgan(0) && !fresh.isBusyLoading(); }, 10000));
        // 160 blocks are 40960 samples, about 0.85 s. The last notes end at 24000, so the release
        // tail is compared as well.
        direct = render(fresh, 160);
        fresh.releaseResources();
        engine.releaseResources();
    }
    ASSERT_GT(rms(direct), 1e-3) << "the phrase is heard";

    auto instance = load();
    ASSERT_NE(instance, nullptr);
    // Bus layout is settled before prepareToPlay, and render sizes its buffer from the resulting
    // output channel count.
    instance->enableAllBuses();
    instance->prepareToPlay(kRate, kBlock);
    // The temporaries live until the end of the statement, so the data pointer stays valid for the
    // call.
    instance->setStateInformation(hostStateFor(state).getData(), (int) hostStateFor(state).getSize());
    // The module's own message thread finishes the load: wait for its state to show the organ.
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return componentStateOf(*instance).getSize() >= state.getSize(); }, 10000));
    tavreltest::pumpFor(300);
    const auto hosted = render(*instance, 160);
    instance->releaseResources();
    // The loop below indexes hosted by the length of direct, so unequal lengths have to stop the
    // test here.
    ASSERT_EQ(hosted.size(), direct.size());

    std::vector<float> difference(direct.size());
    for (size_t i = 0; i < direct.size(); ++i)
        difference[i] = hosted[i] - direct[i];
    EXPECT_GT(rms(hosted), 1e-3);
    // The bound is relative, 60 dB under the direct sound: with a direct level of 0.1 the
    // difference must stay below 0.0001. A phrase shifted by a few samples would fail it even
    // though its level matched.
    EXPECT_LT(rms(difference), rms(direct) * 1e-3) << "hosted " << rms(hosted) << " direct " << rms(direct);
}

TEST_F(HostedPlugin, TheHostKeepsTheEnginesStateByteForByte)
{
    juce::MemoryBlock state;
    {
        TimbresProcessor engine;
        engine.prepareToPlay(kRate, kBlock);
        ASSERT_TRUE(engine.loadOrganIntoChannel(3, 1, nullptr, true));
        engine.getStateInformation(state);
        engine.releaseResources();
    }
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(kRate, kBlock);
    const auto wrapped = hostStateFor(state);
    instance->setStateInformation(wrapped.getData(), (int) wrapped.getSize());
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return componentStateOf(*instance).getSize() >= state.getSize(); }, 10000));
    const auto back = componentStateOf(*instance);
    // The module appends the framework's private block after its own state.
    ASSERT_GE(back.getSize(), state.getSize());
    // Only the leading bytes are compared, as many as the engine wrote. The size check above keeps
    // this copy from reading past the end of back.
    EXPECT_EQ(juce::MemoryBlock(back.getData(), state.getSize()), state);
    instance->releaseResources();
}

TEST_F(HostedPlugin, HostileStatesThroughTheHostAreRefusedWithoutACrash)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(kRate, kBlock);
    // A fixed seed makes the same junk on each run, so a failure can be repeated.
    juce::Random random(11);
    // Sizes 1 and 7 are shorter than the 8-byte header of magic and length, and the last is 1 MiB.
    // Each is put in a well-formed host wrapper, so that the junk gets past the host's own
    // decoding to the module.
    for (int size : { 1, 7, 64, 4096, 1 << 20 })
    {
        juce::MemoryBlock junk((size_t) size);
        random.fillBitsRandomly(junk.getData(), junk.getSize());
        instance->setStateInformation(hostStateFor(junk).getData(), (int) hostStateFor(junk).getSize());
    }
    // A binary-XML header that claims far more than it holds.
    juce::MemoryBlock lying;
    // The length field claims 2147483632 bytes while only four follow, so a reader that believed
    // it would run far past the block.
    const juce::uint32 magic = 0x21324356, claimed = 0x7ffffff0;
    lying.append(&magic, 4);
    lying.append(&claimed, 4);
    lying.append("<X/>", 4);
    instance->setStateInformation(hostStateFor(lying).getData(), (int) hostStateFor(lying).getSize());
    tavreltest::pumpFor(200);
    // Despite its name, midi holds rendered samples of channel 0: 8 * 256 = 2048 of them.
    const auto midi = render(*instance, 8);
    EXPECT_EQ(midi.size(), (size_t) 8 * kBlock) << "still playing after the hostile states";
    instance->releaseResources();
}

TEST_F(HostedPlugin, TheEditorOpensInAHostWindowOnScreen)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->hasEditor());
    {
        // The inner scope destroys the window before the instance goes.
        juce::DocumentWindow window("TavrelDAW (host)", juce::Colours::darkgrey, juce::DocumentWindow::allButtons);
        auto* editor = instance->createEditorIfNeeded();
        ASSERT_NE(editor, nullptr);
        // Non-owned content leaves deleting the editor to this test; true makes the window take
        // the editor's size.
        window.setContentNonOwned(editor, true);
        window.setTopLeftPosition(20, 20);
        window.setUsingNativeTitleBar(false);
        window.setVisible(true);
        // The message loop has to run for the window to appear and the editor to paint before the
        // screen is captured.
        tavreltest::pumpFor(2500);
        EXPECT_GE(editor->getWidth(), 400) << "the module's editor size reached the host";
        EXPECT_GE(editor->getHeight(), 300);
        const auto folder = desktopinput::screenshotFolder();
        folder.createDirectory();
        const auto file = folder.getChildFile("vst3-hosted-editor.png");
        const auto screen = desktopinput::screenshot();
        ASSERT_TRUE(screen.isValid());
        // Clipped to the screen, so a window larger than the display still gives a valid picture
        // area.
        const auto area = window.getScreenBounds().getIntersection(screen.getBounds());
        ASSERT_TRUE(desktopinput::savePng(screen.getClippedImage(area), file));
        // The module drew its dark page into the host's window: the welcome card's
        // background, not the host window's grey.
        const auto centre = screen.getPixelAt(area.getCentreX(), area.getCentreY());
        // Dark grey has a brightness of about 0.33, so the 0.2 limit tells a drawn page from an
        // empty window.
        EXPECT_LT(centre.getBrightness(), 0.2f) << centre.toDisplayString(true);
        // The window lets go of the editor before it is deleted, and the editor goes before its
        // processor; in another order one of them would keep a pointer to a dead object.
        window.clearContentComponent();
        delete editor;
    }
    // Messages still queued by the closing are handled while the instance is alive.
    tavreltest::pumpFor(200);
    instance.reset();
}
} // namespace

#include "plugins/TavrelDAWPluginScanner.h"

namespace
{
// The program's own out-of-process scan (a real worker process) finds the
// module as the in-process format does.
TEST_F(HostedPlugin, TheProgramsScannerWorkerFindsTheInstrument)
{
    // Set before the scanner is built, so reports land in the test's temporary folder.
    tavreltest::ScopedEnv reports { "TAVRELDAW_PLUGIN_SCAN_REPORT_DIR", (data / "reports").getFullPathName() };
    juce::VST3PluginFormat vst3;
    TavrelDAWPluginScan::TavrelDAWPluginScanner scanner(juce::File(TAVREL_SCAN_WORKER));
    juce::OwnedArray<juce::PluginDescription> found;
    EXPECT_TRUE(scanner.findPluginTypesFor(vst3, found, pluginBundle.getFullPathName()));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->name, "TavrelDAW");
    EXPECT_TRUE(found[0]->isInstrument);
    // A scan in another process must still name the bundle by its full path, the one the host
    // later loads from.
    EXPECT_EQ(found[0]->fileOrIdentifier, pluginBundle.getFullPathName());
    EXPECT_FALSE(scanner.takeScanInconclusive());
}
} // namespace
