#include "app/PortugueseTexts.h"
#include "support/Utf8.h"
#include "app/audio/AudioDialogLog.h"
#include "app/audio/AudioPageParts.h"
#include "app/audio/AudioSettingsHolder.h"
#include "app/audio/InputLevelBar.h"
#include "editor/velocity/VelocityCurvePanel.h"
#include "engine/TimbresProcessor.h"
#include "main/AudioSetupKeeper.h"
#include "main/MainComponent.h"
#include "platform/AppSettings.h"
#include "platform/OperationCounter.h"
#include "studio/AudioTap.h"

#include "app/LogCapture.h"
#include "main/FakeDeviceType.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using tavreltest::FakeDeviceSpec;
using tavreltest::FakeDeviceType;

namespace
{
using tavreltest::u;

template <typename T>
T* findChild(juce::Component& root, const std::function<bool(T&)>& match)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<T*>(child))
            if (match(*typed))
                return typed;
        if (auto* found = findChild<T>(*child, match))
            return found;
    }
    return nullptr;
}

juce::StringArray labelTexts(juce::Component& root)
{
    juce::StringArray texts;
    std::function<void(juce::Component&)> walk = [&](juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*>(child))
                texts.add(label->getText());
            walk(*child);
        }
    };
    walk(root);
    return texts;
}

FakeDeviceSpec card(const juce::String& name, juce::Array<int> buffers, int defaultBuffer, int ins = 2)
{
    FakeDeviceSpec s;
    s.name = name;
    s.rates = { 48000.0 };
    s.buffers = buffers;
    s.defaultBuffer = defaultBuffer;
    s.inputChannels = ins;
    return s;
}

// A main component on a private JACK dummy server with the application's
// page builders, in QA settings and data folders of its own.
class AudioPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installPortugueseFrameworkTexts();
        jack = std::make_unique<tavreltest::JackDummyServer>(48000, 128);
        TAVREL_SKIP_WITHOUT_JACK(*jack);
        mc = std::make_unique<MainComponent>(false, &counter);
        mc->setAudioPageLink(makeAudioPageLink());
        ASSERT_NE(mc->getAudioHost().getDeviceManager().getCurrentAudioDevice(), nullptr) << logs.getLines().joinIntoString("\n");
    }
    void TearDown() override
    {
        mc.reset();
        jack.reset();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
    }

    AudioSettingsHolder& openPage()
    {
        mc->toggleAudioSettings();
        auto* page = dynamic_cast<AudioSettingsHolder*>(mc->getPageHost().audioSettingsPage());
        EXPECT_NE(page, nullptr);
        return *page;
    }

    // Adds a fake type with one card at 48 kHz (before the page is built: the
    // framework panel lists the types it finds at its construction).
    void addFakeType(const juce::String& typeName, FakeDeviceSpec spec)
    {
        mc->getAudioHost().getDeviceManager().addAudioDeviceType(
            std::make_unique<FakeDeviceType>(typeName, juce::Array<FakeDeviceSpec> { spec }));
        specs.set(typeName, spec.name);
    }
    // Switches the device manager to that type's card at its default buffer.
    void useFakeType(const juce::String& typeName, int buffer)
    {
        auto& dm = mc->getAudioHost().getDeviceManager();
        dm.setCurrentAudioDeviceType(typeName, true);
        auto setup = dm.getAudioDeviceSetup();
        setup.outputDeviceName = specs[typeName];
        setup.bufferSize = buffer;
        setup.sampleRate = 48000.0;
        EXPECT_EQ(dm.setAudioDeviceSetup(setup, true), "");
    }
    juce::StringPairArray specs;

    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    tavreltest::LogCapture logs;
    std::unique_ptr<tavreltest::JackDummyServer> jack;
    OperationCounter counter;
    std::unique_ptr<MainComponent> mc;
};
} // namespace

// The page on JACK: the framework panel speaks Portuguese, its test button
// plays the program's own tone (heard at the audio tap), the buffer buttons
// offer JACK's one size, and the audio-open pill is green.
TEST_F(AudioPage, OnJackTheSelectorIsGuardedAndTheTestToneReachesTheTap)
{
    auto& page = openPage();
    EXPECT_TRUE(mc->getAudioHost().getAudioSetupKeeper()->isAudioPageOpen());
    EXPECT_TRUE(mc->getAudioMidiButton()->isActive());
    EXPECT_EQ(page.getBounds(), mc->getLocalBounds());
    page.timerCallback();

    const auto labels = labelTexts(page.getDeviceSelector());
    EXPECT_TRUE(labels.contains("Driver:")) << labels.joinIntoString("|");
    EXPECT_TRUE(labels.contains("Placa de som:")) << labels.joinIntoString("|");
    EXPECT_TRUE(labels.contains("Buffer:")) << labels.joinIntoString("|");

    auto& buffers = page.getBufferButtons();
    ASSERT_NE(buffers.getComboBox(), nullptr);
    EXPECT_TRUE(buffers.isVisible());
    const auto* combo = buffers.getComboBox();
    EXPECT_EQ(buffers.getBounds(),
              page.getDeviceSelector().getLocalArea(combo->getParentComponent(), combo->getBounds()));
    EXPECT_EQ(combo->getAlpha(), 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(buffers.presetButton(i).isEnabled(), BufferSizeButtons::presets[(size_t) i] == 128) << i;
        EXPECT_EQ(buffers.presetButton(i).getToggleState(), BufferSizeButtons::presets[(size_t) i] == 128) << i;
    }
    // 128 / 48000 s = 2.67 ms, shown with one decimal and a comma.
    EXPECT_EQ(buffers.moreButton().getButtonText(), u("2,7 ms ▾"));
    EXPECT_TRUE(page.isAudioOpen());

    auto* test = findChild<juce::TextButton>(page.getDeviceSelector(), [](juce::TextButton& b) {
        return b.getComponentID() == GuardedAudioDeviceSelector::protectedTestButtonId;
    });
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->getButtonText(), "Testar");
    auto tap = mc->getAudioHost().getStudioAudioTap();
    tap->metering.store(true); // the tap keeps a peak only while metering
    tavreltest::pumpFor(300);
    tap->takePeak();
    test->triggerClick();
    float peak = 0.0f;
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return (peak = juce::jmax(peak, tap->takePeak())) > 0.3f; }, 3000))
        << "peak " << peak;
    EXPECT_LT(peak, 0.55f); // half scale

    // JACK's capture ports are its input device, usable once the input switch is on.
    auto& chooser = page.getInputChooser();
    ASSERT_EQ(chooser.getNumItems(), 1);
    EXPECT_EQ(chooser.getItemText(0), "system");
    EXPECT_FALSE(chooser.isEnabled());
    mc->getAudioInputToggle().triggerClick();
    tavreltest::pumpFor(200);
    EXPECT_TRUE(mc->getAudioInputToggle().getToggleState());
    EXPECT_TRUE(chooser.isEnabled());
    page.timerCallback();
    EXPECT_EQ(chooser.getSelectedId(), 1);
    EXPECT_GT(mc->getAudioHost().getDeviceManager().getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 0);
}

// The fault: the page logged its device line every 700 ms for as long as it
// was open. Now a line is written when the device state changes.
TEST_F(AudioPage, DialogLineIsWrittenOnChangesNotOnEveryTick)
{
    auto& page = openPage();
    for (int i = 0; i < 200; ++i) // about 2 h 20 min of ticks... in 140 s steps of 700 ms
        page.timerCallback();
    EXPECT_EQ(logs.count("AUDIO_DIALOG "), 1);
    EXPECT_EQ(logs.find("AUDIO_DIALOG "), u("AUDIO_DIALOG type=\"JACK\" output=\"system\" input=\"\" inChannels=0 "
                                            "buffer=128 rate=48000 open=yes \"system\""));

    addFakeType("Fake", card("Placa", { 256, 512 }, 512));
    useFakeType("Fake", 512);
    for (int i = 0; i < 20; ++i)
        page.timerCallback();
    EXPECT_EQ(logs.count("AUDIO_DIALOG "), 2);
    EXPECT_TRUE(logs.getLines()[logs.getLines().size() - 1].isNotEmpty());
    mc->getAudioHost().getDeviceManager().closeAudioDevice();
    page.timerCallback();
    page.timerCallback();
    EXPECT_EQ(logs.count("AUDIO_DIALOG "), 3);
    EXPECT_TRUE(logs.find("open=NO").startsWith("AUDIO_DIALOG type=\"Fake\""));
}

// Buffer presets against a driver's offered sizes (fake device types).
TEST_F(AudioPage, BufferButtonsFollowTheOfferedSizes)
{
    struct Case
    {
        juce::Array<int> offered;
        int current;
        std::array<bool, 4> enabled;
        std::array<bool, 4> on;
        const char* more;
    } cases[] = {
        { { 32, 64, 128, 256, 512, 1024 },
          1024,
          { true, true, true, true },
          { false, false, false, false },
          "1024 · 21,3 ms ▾" },
        { { 480 }, 480, { false, false, false, false }, { false, false, false, false }, "480 · 10,0 ms ▾" },
        { { 64, 256 }, 256, { true, false, true, false }, { false, false, true, false }, "5,3 ms ▾" },
    };
    int n = 0;
    for (const auto& c : cases)
        addFakeType("Fake" + juce::String(++n), card("Placa", c.offered, c.current));
    addFakeType("Fake9", card("Placa", { 64, 128, 256, 512 }, 512));
    auto& page = openPage();
    n = 0;
    for (const auto& c : cases)
    {
        useFakeType("Fake" + juce::String(++n), c.current);
        tavreltest::pumpFor(100); // the panel rebuilds on the manager's (asynchronous) change message
        page.timerCallback();     // restyle and cover the new list
        auto& buffers = page.getBufferButtons();
        ASSERT_NE(buffers.getComboBox(), nullptr) << n;
        EXPECT_EQ(buffers.getComboBox()->getNumItems(), c.offered.size());
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(buffers.presetButton(i).isEnabled(), c.enabled[(size_t) i]) << n << " " << i;
            EXPECT_EQ(buffers.presetButton(i).getToggleState(), c.on[(size_t) i]) << n << " " << i;
        }
        EXPECT_EQ(buffers.moreButton().getButtonText(), u(c.more)) << n;
        EXPECT_TRUE(buffers.moreButton().isEnabled());
        EXPECT_TRUE(labelTexts(page.getDeviceSelector()).contains("Buffer:"));
    }

    // A preset click applies the size to the device at once.
    useFakeType("Fake9", 512);
    tavreltest::pumpFor(100);
    page.timerCallback();
    page.getBufferButtons().presetButton(1).triggerClick();
    tavreltest::pumpFor(50);
    EXPECT_EQ(mc->getAudioHost().getDeviceManager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    EXPECT_TRUE(page.getBufferButtons().presetButton(1).getToggleState());
}

// The input chooser lists the driver's inputs and is usable only while the
// audio input switch is on; a choice opens that input.
TEST_F(AudioPage, InputChooserFollowsTheInputSwitch)
{
    auto& page = openPage();
    auto& dm = mc->getAudioHost().getDeviceManager();
    auto spec = card("Placa A", { 256 }, 256);
    auto other = card("Placa B", { 256 }, 256);
    auto type = std::make_unique<FakeDeviceType>("Fake", juce::Array<FakeDeviceSpec> { spec, other });
    dm.addAudioDeviceType(std::move(type));
    dm.setCurrentAudioDeviceType("Fake", true);
    page.refreshInputs();

    auto& chooser = page.getInputChooser();
    ASSERT_EQ(chooser.getNumItems(), 2);
    EXPECT_EQ(chooser.getItemText(0), "Placa A");
    EXPECT_FALSE(chooser.isEnabled()); // the input switch is off
    EXPECT_EQ(chooser.getTextWhenNothingSelected(), "Escolha a entrada");

    auto& toggle = mc->getAudioInputToggle();
    EXPECT_EQ(toggle.getParentComponent(), &page);
    EXPECT_EQ(toggle.getButtonText(), u("Usar entrada de áudio"));
    toggle.triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_TRUE(toggle.getToggleState());
    EXPECT_TRUE(chooser.isEnabled());

    chooser.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(dm.getAudioDeviceSetup().inputDeviceName, "Placa B");
    EXPECT_EQ(logs.count("AUDIO_INPUT device=\"Placa B\""), 1);
    EXPECT_EQ(chooser.getSelectedId(), 2);

    // Where the switch lies on the page, in the main component's coordinates.
    const auto switchCentre = mc->getLocalPoint(&page, toggle.getBounds().getCentre());
    mc->closeAudioSettings();
    tavreltest::pumpFor(50);
    // Closed, the page lets the switch go: no parent, so nothing of it shows
    // or takes a press over the console where it sat.
    EXPECT_EQ(toggle.getParentComponent(), nullptr);
    EXPECT_FALSE(toggle.isShowing());
    EXPECT_EQ(toggle.getButtonText(), u("Entrada de áudio (guitarra/mic)"));
    mc->setVisible(true); // a hit test finds only visible components
    auto* under = mc->getComponentAt(switchCentre);
    EXPECT_NE(under, nullptr);
    EXPECT_TRUE(under != &toggle && (under == nullptr || !toggle.isParentOf(under)));
    // Open again, the page adopts the one switch again.
    auto& reopened = openPage();
    EXPECT_EQ(toggle.getParentComponent(), &reopened);
    EXPECT_TRUE(toggle.isVisible());
}

// The level bar's segments from the worked example: a 93 px bar has 10; a
// level of 0.25 lights 5 (all green), 1.0 lights all 10, the last two red.
TEST(InputLevelBar, SegmentsAndColours)
{
    EXPECT_EQ(InputLevelBar::segmentCount(93), 10);
    EXPECT_EQ(InputLevelBar::segmentCount(0), 1);
    EXPECT_EQ(InputLevelBar::litSegments(0.25f, 10), 5);
    EXPECT_EQ(InputLevelBar::litSegments(1.0f, 10), 10);
    EXPECT_EQ(InputLevelBar::litSegments(2.0f, 10), 10);
    EXPECT_EQ(InputLevelBar::litSegments(-1.0f, 10), 0);
    EXPECT_EQ(InputLevelBar::litSegments(0.0625f, 10), 2); // 2.5 rounds to the even 2

    InputLevelBar bar(new juce::AudioDeviceManager::LevelMeter());
    bar.setSize(93, 8);
    bar.timerCallback(); // a silent meter reads 0
    EXPECT_EQ(bar.getLastLevel(), 0.0f);
    for (float level : { 0.25f, 1.0f })
    {
        bar.takeLevel(level);
        juce::Image image(juce::Image::ARGB, 93, 8, true);
        juce::Graphics g(image);
        bar.paintEntireComponent(g, false);
        const auto lit = InputLevelBar::litSegments(bar.getLastLevel(), 10);
        EXPECT_EQ(lit, level < 0.5f ? 5 : 10) << bar.getLastLevel();
        for (int i = 0; i < 10; ++i)
        {
            const auto colour = image.getPixelAt(9 * i + 3, 4);
            const auto expected =
                i >= lit ? juce::Colour(0xff23232c) : (i < 8 ? juce::Colour(0xff3ddc84) : juce::Colour(0xffff5a6e));
            EXPECT_EQ(colour, expected) << level << " " << i;
        }
    }
}

// The MIDI switch list: rebuilt only when the inputs change, states re-read
// from the device manager (an input that cannot be opened stays off), the
// toggle reported with the identifier.
TEST(MidiInputSwitches, RebuildsOnNewInputsAndReadsStatesFromTheManager)
{
    juce::AudioDeviceManager dm;
    MidiInputSwitches list;
    list.setSize(400, 44);
    juce::Array<juce::MidiDeviceInfo> devices;
    devices.add(juce::MidiDeviceInfo("Piano de Palco", "id-piano"));
    devices.add(juce::MidiDeviceInfo("Launchkey 49", "id-lk"));
    std::vector<std::pair<juce::String, bool>> toggled;
    list.onToggle = [&](const juce::String& id, bool on) { toggled.emplace_back(id, on); };

    list.update({}, dm, false);
    EXPECT_EQ(list.getNumSwitches(), 0);
    EXPECT_EQ(list.listHeight(), 44);

    list.update(devices, dm, false);
    ASSERT_EQ(list.getNumSwitches(), 2);
    EXPECT_EQ(list.getHeight(), 88);
    auto* first = list.getSwitch(0);
    EXPECT_EQ(first->getButtonText(), "Piano de Palco");
    EXPECT_EQ(first->getBounds(), juce::Rectangle<int>(12, 4, 400 - 116, 36));
    EXPECT_EQ(list.getSwitch(1)->getBounds(), juce::Rectangle<int>(12, 48, 400 - 116, 36));

    list.update(devices, dm, true);
    EXPECT_EQ(list.getSwitch(0), first); // same inputs: same switches
    EXPECT_TRUE(list.hasRecentActivity());

    list.getSwitch(1)->triggerClick();
    tavreltest::pumpFor(20);
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0].first, "id-lk");
    EXPECT_TRUE(toggled[0].second);
    list.update(devices, dm, true); // no such port here: the manager has it off
    EXPECT_FALSE(list.getSwitch(1)->getToggleState());
    EXPECT_EQ(list.getFirstEnabledRow(), -1);

    devices.remove(0);
    list.update(devices, dm, false);
    EXPECT_EQ(list.getNumSwitches(), 1);
    EXPECT_EQ(list.getSwitch(0)->getButtonText(), "Launchkey 49");
}

// The card geometry and the two layouts at the sizes of the examples.
TEST_F(AudioPage, LayoutAtTheExampleSizes)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> card;
        bool cards, pill;
    } cases[] = {
        { 2000, 1200, { 340, 210, 1320, 780 }, true, true },
        { 1280, 720, { 20, 16, 1240, 688 }, true, true },
        { 979, 600, { 20, 16, 939, 568 }, false, true },
        { 659, 480, { 20, 16, 619, 448 }, false, false },
    };
    auto& page = openPage();
    for (const auto& c : cases)
    {
        page.setSize(c.w, c.h);
        EXPECT_EQ(page.getCardBounds(), c.card) << c.w;
        EXPECT_EQ(!page.getSectionCards()[0].isEmpty(), c.cards) << c.w;
        EXPECT_EQ(!page.getStatusPill().isEmpty(), c.pill) << c.w;
        EXPECT_EQ(page.getHints().empty(), !c.cards) << c.w;
        EXPECT_EQ(page.getLevelBar().isVisible(), c.cards) << c.w;
        EXPECT_EQ(page.getDoneButton().getRight(), c.card.getRight() - 24) << c.w;
    }
}

// Each way out closes the page (posted, as the close button does); a press
// inside the card does not. Closing saves the setup and the button goes idle.
TEST_F(AudioPage, ClosesOnEscapeDoneCloseAndBackdrop)
{
    for (int way = 0; way < 4; ++way)
    {
        auto& page = openPage();
        page.setSize(1280, 720);
        if (way == 0)
        {
            EXPECT_TRUE(page.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
            EXPECT_FALSE(page.keyPressed(juce::KeyPress('a')));
        }
        else if (way == 1)
            page.getDoneButton().triggerClick();
        else if (way == 2)
            page.getCloseButton().triggerClick();
        else
        {
            const auto inside = juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), { 640.0f, 360.0f },
                                                 {}, 1.0f, 0, 0, 0, 0, &page, &page, juce::Time::getCurrentTime(),
                                                 { 640.0f, 360.0f }, juce::Time::getCurrentTime(), 1, false);
            page.mouseDown(inside);
            tavreltest::pumpFor(50);
            ASSERT_TRUE(mc->getPageHost().isAudioSettingsOpen());
            const auto outside = inside.withNewPosition(juce::Point<float>(5.0f, 5.0f));
            page.mouseDown(outside);
        }
        EXPECT_TRUE(tavreltest::pumpUntil([&] { return !mc->getPageHost().isAudioSettingsOpen(); }, 2000)) << way;
        EXPECT_FALSE(mc->getAudioHost().getAudioSetupKeeper()->isAudioPageOpen());
        EXPECT_FALSE(mc->getAudioMidiButton()->isActive());
    }
    EXPECT_TRUE(mc->getAudioHost().getSettingsFile()->getValue("audioSetup").contains("JACK"));
}

// The restart button restarts the driver once however often it is pressed
// meanwhile (disabled, reading "...", until 600 ms after the restart); the
// Launchkey switch is stored in the settings at once; the sustain switch sets
// the engine's pedal inversion.
TEST_F(AudioPage, RestartLaunchkeyAndSustainActAtOnce)
{
    auto& page = openPage();
    auto& restart = page.getRestartButton();
    const auto text = restart.getButtonText();
    EXPECT_EQ(text, u("↻ Reiniciar áudio"));
    restart.triggerClick();
    tavreltest::pumpUntil([&] { return !restart.isEnabled(); }, 1000);
    EXPECT_EQ(restart.getButtonText(), "...");
    restart.triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return restart.isEnabled(); }, 5000));
    EXPECT_EQ(restart.getButtonText(), text);
    tavreltest::pumpFor(700);
    EXPECT_EQ(logs.count("AUDIO_RESTART ready: "), 1);

    EXPECT_TRUE(page.getLaunchkeySwitch().getToggleState());
    page.getLaunchkeySwitch().triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_FALSE(mc->getAudioHost().isLaunchkeyMappingEnabled());
    EXPECT_FALSE(juce::PropertiesFile(settingsFileOptions()).getBoolValue("launchkeyMappingEnabled", true));

    auto* engine = mc->findTimbresProcessor();
    ASSERT_NE(engine, nullptr);
    juce::AudioProcessorParameter* pedinv = nullptr;
    for (auto* p : engine->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
            if (withId->getParameterID() == "pedinv")
                pedinv = p;
    ASSERT_NE(pedinv, nullptr);
    EXPECT_LT(pedinv->getValue(), 0.5f);
    page.getSustainSwitch().triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_GE(pedinv->getValue(), 0.5f);
    EXPECT_TRUE(page.getKeyResponseBox().isEnabled());
}

// The main component reaches the shell's device names through the link.
TEST_F(AudioPage, MainComponentShowsShortDeviceNames)
{
    EXPECT_EQ(mc->displayDeviceName("MIDIIN2 (Piano 88)"), "Piano");
    EXPECT_NE(mc->getDeviceInfoBar(), nullptr);
    EXPECT_EQ(mc->getAudioMidiButton()->getComponentID(), "headerNav");
    // The header layout names it by window mode: "Áudio e MIDI" on the navigation rail.
    EXPECT_TRUE(mc->getLayout().railMode);
    EXPECT_EQ(mc->getAudioMidiButton()->getLabel(), u("Áudio e MIDI"));
    EXPECT_EQ(mc->getAudioMidiButton()->getButtonText(), u("Áudio e MIDI"));
}

// "Editar curva" opens the key-response curve editor over the card, on the
// engine: a tile chosen in it changes the engine, which the page's key-response
// box follows; "Concluir" closes the editor (posted) and the page stays open.
TEST_F(AudioPage, CurveButtonOpensTheCurveEditorOverTheCard)
{
    auto& page = openPage();
    page.setSize(1280, 720);
    ASSERT_TRUE(page.getCurveButton().isEnabled());
    page.getCurveButton().triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return page.getCurveEditor() != nullptr; }, 2000));
    auto* editor = page.getCurveEditor();
    EXPECT_EQ(editor->getBounds(), page.getCardBounds());
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(20, 16, 1240, 688));
    EXPECT_EQ(page.getChildComponent(page.getNumChildComponents() - 1), static_cast<juce::Component*>(editor));

    editor->getTile(4).triggerClick(); // "Fixa"
    tavreltest::pumpFor(50);
    EXPECT_EQ(page.getKeyResponseBox().getSelectedId(), 5);
    page.setSize(1000, 600);
    EXPECT_EQ(editor->getBounds(), page.getCardBounds());

    // Opening again replaces the open editor.
    page.getCurveButton().triggerClick();
    tavreltest::pumpFor(50);
    ASSERT_NE(page.getCurveEditor(), nullptr);
    EXPECT_EQ(page.getCurveEditor()->getSelectedTile(), 4);
    page.getCurveEditor()->getDoneButton().triggerClick();
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return page.getCurveEditor() == nullptr; }, 2000));
    EXPECT_TRUE(mc->getPageHost().isAudioSettingsOpen());
}
