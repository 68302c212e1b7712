// The editor overlay's reverb pedal on a real engine: its State read from the
// engine's reverb parameters, its moves written back inside change gestures,
// and, with a reverb VST3 of our own hosted in a master slot (it has
// "EFFECT TYPE" and "CLOUD_Decay"-style parameters and writes its own value
// texts), the pedal's moves reaching that plug-in's parameters and the pedal
// showing the plug-in's name and texts.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "support/TestEnv.h"
#include "tests/engine/hosted/TestPlugins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tavreldaw::nord::reverbKnobText;
using tavreldaw::nord::TavrelReverbPedal;

namespace
{
juce::String orpUtf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

float orpPlain(const juce::RangedAudioParameter* p)
{
    return p->convertFrom0to1(p->getValue());
}

void orpSetPlain(juce::RangedAudioParameter* p, float v)
{
    p->setValueNotifyingHost(p->convertTo0to1(v));
}

juce::AudioProcessorParameter* orpParameterNamed(juce::AudioProcessor* p, const juce::String& name)
{
    if (p != nullptr)
        for (auto* q : p->getParameters())
            if (q->getName(64) == name)
                return q;
    return nullptr;
}

struct OverlayReverbDisplayFirst
{
    OverlayReverbDisplayFirst() { tavreltest::ensureDisplay(); }
};

struct ReverbPedalOnTheEngine : ::testing::Test
{
    OverlayReverbDisplayFirst display;
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getChildFile("data").getFullPathName() };
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR",
                                     dir.file().getChildFile("settings").getFullPathName() };
    tavreltest::ScopedEnv home { "HOME", dir.file().getChildFile("home").getFullPathName() };
    hostedtest::Hosting hosting;
    TimbresProcessor engine;
    std::unique_ptr<NordStageEditorOverlay> overlay;

    void SetUp() override
    {
        dir.file().getChildFile("home").createDirectory();
        hosting.link(engine);
        engine.prepareToPlay(48000.0, 256);
    }
    void makeOverlay()
    {
        overlay = std::make_unique<NordStageEditorOverlay>(engine, 0);
        overlay->setBounds(0, 0, 1000, 500);
        pedal().stopTimer(); // the tests poll it themselves
        pedal().setBounds(0, 0, 240, 360);
    }
    void TearDown() override
    {
        if (overlay != nullptr)
            overlay->stopForClose();
        overlay.reset();
        engine.releaseResources();
    }
    TavrelReverbPedal& pedal() { return overlay->reverbPedal; }
    const tavrel::engine::GlobalParameters& g() const { return engine.globalParameters(); }
};

TEST_F(ReverbPedalOnTheEngine, StateComesFromTheEngineReverb)
{
    makeOverlay();
    orpSetPlain(g().rvbdecay, 0.3f);
    orpSetPlain(g().rvbpredelay, 0.75f);
    orpSetPlain(g().rvbreturn, 0.4f);
    orpSetPlain(g().rvbtone, 0.62f);
    orpSetPlain(g().rvbmod, 0.0f);
    orpSetPlain(g().rvbon, 0.0f);
    orpSetPlain(g().rvbhold, 1.0f);
    engine.getReverbLink().setReverbPreset(8);

    const auto s = overlay->reverbPedalState();
    EXPECT_EQ(s.machine, 8);
    EXPECT_NEAR(s.decay, 0.3f, 1e-6f);
    EXPECT_NEAR(s.preDelay, 0.75f, 1e-6f);
    EXPECT_NEAR(s.mix, 0.4f, 1e-6f);
    EXPECT_NEAR(s.tone, 0.62f, 1e-6f);
    EXPECT_NEAR(s.mod, 0.0f, 1e-6f);
    EXPECT_FALSE(s.on);
    EXPECT_TRUE(s.hold);
    EXPECT_TRUE(s.pluginName.isEmpty());
    // No plug-in: the texts come from the pedal's own table.
    EXPECT_EQ(s.valueTexts[1], "+70 ms");
    EXPECT_EQ(s.valueTexts[2], "40 %");
    EXPECT_EQ(s.valueTexts[3], "aberto 2");
    EXPECT_EQ(s.valueTexts[4], orpUtf8("\xc3\x97"
                                       "0,0"));

    pedal().getState = [this] { return overlay->reverbPedalState(); };
    pedal().timerCallback();
    EXPECT_EQ(pedal().displayTexts().main, "HALL");
    EXPECT_EQ(pedal().displayTexts().status, "HOLD");
}

TEST_F(ReverbPedalOnTheEngine, PedalMovesReachTheEngineReverb)
{
    makeOverlay();
    int gestures = 0;
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        int& count;
        explicit Listener(int& c) : count(c) {}
        void parameterValueChanged(int, float) override {}
        void parameterGestureChanged(int, bool starting) override { count += starting ? 1 : 0; }
    } listener { gestures };
    g().rvbdecay->addListener(&listener);

    // The wheel over DECAY from 0.45 stops at the detent, then goes on to 0.62.
    pedal().setValue(0, 0.45f, false);
    const auto decayKnob = pedal().layout().knobs[0].getCentre();
    pedal().wheelAt(decayKnob, { 0.0f, 1.0f, false, false, false }, 0.0);
    EXPECT_NEAR(orpPlain(g().rvbdecay), 0.5f, 1e-6f);
    pedal().wheelAt(decayKnob, { 0.0f, 1.0f, false, false, false }, 0.0);
    EXPECT_NEAR(orpPlain(g().rvbdecay), 0.62f, 1e-6f);
    EXPECT_EQ(gestures, 3);
    g().rvbdecay->removeListener(&listener);

    pedal().setMachine(9);
    EXPECT_EQ(engine.getReverbLink().getBigSkyEffectType(), 9);
    pedal().onToggleOn(false);
    EXPECT_LT(orpPlain(g().rvbon), 0.5f);
    pedal().onToggleHold(true);
    EXPECT_GT(orpPlain(g().rvbhold), 0.5f);
    // A NaN reaching the engine becomes the middle.
    pedal().onValueChanged(3, std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(orpPlain(g().rvbtone), 0.5f, 1e-6f);
    pedal().onValueChanged(4, 7.0f);
    EXPECT_NEAR(orpPlain(g().rvbmod), 1.0f, 1e-6f);
    // A dragged pedal's place is kept as fractions of the overlay.
    pedal().onMoved({ 100, 50 });
    EXPECT_EQ(overlay->reverbPedalPosition, juce::Point<float>(0.1f, 0.1f));
}

// ---------------------------------------------------------------- with a hosted reverb plug-in

struct ReverbPedalWithPlugin : ReverbPedalOnTheEngine
{
    std::unique_ptr<juce::PluginDescription> reverb;

    void SetUp() override
    {
        ReverbPedalOnTheEngine::SetUp();
        reverb = hosting.scan("TavrelTestBigSkyTexts");
        ASSERT_NE(reverb, nullptr);
        engine.getHostedPluginSlots().setInsertSlotState(0, -1);
        ASSERT_EQ(hostedtest::loadInsert(engine, 0, *reverb), "");
        ASSERT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 0);
        makeOverlay();
        pedal().getState = [this] { return overlay->reverbPedalState(); };
    }
    juce::AudioPluginInstance* plugin() { return engine.getHostedPluginSlots().insertSlots().get(0)->instance.load(); }
    float pluginValue(const char* name)
    {
        auto* p = orpParameterNamed(plugin(), name);
        return p != nullptr ? p->getValue() : -1.0f;
    }
    juce::String pluginText(const char* name)
    {
        auto* p = orpParameterNamed(plugin(), name);
        return p != nullptr ? p->getCurrentValueAsText() : juce::String("<none>");
    }
};

TEST_F(ReverbPedalWithPlugin, PedalMovesReachThePluginsParameters)
{
    pedal().setMachine(1);
    EXPECT_EQ(pluginText("EFFECT TYPE"), "Cloud");

    // DECAY, dragged with the mouse from 0.5 up by 61 px (unit 226: 61 / 203.4 = 0.3).
    const auto k = pedal().layout().knobs[0].getCentre();
    const auto t = juce::Time::getCurrentTime();
    auto ev = [&](juce::Point<float> at) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                                juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &pedal(),
                                &pedal(), t, k, t, 1, at != k);
    };
    pedal().mouseDown(ev(k));
    pedal().mouseDrag(ev(k.translated(0.0f, -61.0f)));
    pedal().mouseUp(ev(k.translated(0.0f, -61.0f)));
    const float decay = 0.5f + 61.0f / 203.4f;
    EXPECT_NEAR(pluginValue("CLOUD_Decay"), decay, 1e-4f);
    EXPECT_NEAR(orpPlain(g().rvbdecay), decay, 1e-4f);

    pedal().setValue(3, 0.3f, true);
    EXPECT_NEAR(pluginValue("CLOUD_Tone"), 0.3f, 1e-4f);
    pedal().setValue(1, 0.9f, true);
    pedal().setValue(4, 0.1f, true);
    EXPECT_NEAR(pluginValue("CLOUD_PreDelay"), 0.9f, 1e-4f);
    EXPECT_NEAR(pluginValue("CLOUD_MOD"), 0.1f, 1e-4f);

    // MIX is the engine's: the plug-in's MIX stays fully wet and no knob of
    // the plug-in whose name merely starts with the machine's moves.
    pedal().setValue(2, 0.4f, false);
    EXPECT_NEAR(orpPlain(g().rvbreturn), 0.4f, 1e-6f);
    EXPECT_NEAR(pluginValue("MIX"), 1.0f, 1e-6f);
    EXPECT_NEAR(pluginValue("CLOUD_Decay"), decay, 1e-4f);

    // Another machine: the pedal's moves reach that machine's parameters.
    pedal().setMachine(3);
    EXPECT_EQ(pluginText("EFFECT TYPE"), "Shimmer");
    EXPECT_EQ(engine.getReverbLink().getBigSkyEffectType(), 3);
    pedal().setValue(0, 0.2f, false);
    EXPECT_NEAR(pluginValue("SHIMMER_Decay"), 0.2f, 1e-4f);
    EXPECT_NEAR(pluginValue("CLOUD_Decay"), decay, 1e-4f);
    pedal().onToggleHold(true);
    EXPECT_NEAR(pluginValue("SHIMMER_Hold"), 1.0f, 1e-6f);
    EXPECT_NEAR(pluginValue("CLOUD_Hold"), 0.5f, 1e-6f); // untouched, at its own default
}

TEST_F(ReverbPedalWithPlugin, PedalShowsThePluginsNameAndItsOwnValueTexts)
{
    pedal().setMachine(1);
    pedal().timerCallback();
    auto s = pedal().currentState();
    EXPECT_EQ(s.pluginName, "TavrelTest BigSky Texts");
    EXPECT_EQ(s.machine, 1);
    // The plug-in's own texts: tone 120 Hz x 160^0.5 = 1517.9 Hz, decay 1 + 9 x 0.5 s.
    EXPECT_EQ(s.valueTexts[3], "1,5 kHz");
    EXPECT_EQ(s.valueTexts[0], "5,5 s");
    // Plain numbers are the plug-in's texts too; MIX has no parameter of its own name.
    EXPECT_EQ(s.valueTexts[1], pluginText("CLOUD_PreDelay"));
    EXPECT_NE(s.valueTexts[2], pluginText("CLOUD_Decay"));
    EXPECT_EQ(s.valueTexts[2], reverbKnobText(2, s.mix));
    EXPECT_EQ(pedal().displayTexts().title, "TAVRELTEST BIGSKY TEXTS (PLUGIN)");
    EXPECT_EQ(pedal().displayTexts().main, "CLOUD");

    // After a move the plug-in's new text arrives with the next poll.
    pedal().setValue(3, 0.3f, false);
    EXPECT_EQ(pedal().displayTexts().main, "1,5 kHz");
    pedal().timerCallback();
    EXPECT_EQ(pedal().currentState().valueTexts[3], "550 Hz");
    EXPECT_EQ(pedal().displayTexts().title, "TONE");
    EXPECT_EQ(pedal().displayTexts().main, "550 Hz");
}
} // namespace

// A plug-in on the send route that has no machine parameter: the pedal shows
// machine 0 and its own texts, and its knobs still reach the engine.
TEST_F(ReverbPedalOnTheEngine, APluginWithoutMachinesShowsMachineZeroAndThePedalsOwnTexts)
{
    auto bus = hosting.scan("TavrelTestMultiBus");
    ASSERT_NE(bus, nullptr);
    engine.getHostedPluginSlots().setInsertSlotState(1, 1);
    ASSERT_EQ(hostedtest::loadInsert(engine, 1, *bus), "");
    ASSERT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 1);
    ASSERT_EQ(engine.getReverbLink().getBigSkyEffectType(), -1);
    makeOverlay();
    pedal().setValue(0, 0.75f, false);
    EXPECT_NEAR(orpPlain(g().rvbdecay), 0.75f, 1e-6f);
    const auto s = overlay->reverbPedalState();
    EXPECT_EQ(s.machine, 0);
    EXPECT_EQ(s.pluginName, "TavrelTest Multi Bus");
    EXPECT_EQ(s.valueTexts[0], orpUtf8("\xc3\x97"
                                       "2,00"));
    EXPECT_EQ(s.valueTexts[3], "neutro");
}

namespace
{
juce::File reverbPedalScreenshot(const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile("screenshots");
    folder.createDirectory();
    return folder.getChildFile(name + ".png");
}

// A window on the X display holding a pedal that carries the overlay's own
// connections; mouse and wheel go through the window's peer.
struct ReverbPedalWindow
{
    juce::Component content;
    TavrelReverbPedal pedal;
    juce::int64 time = juce::Time::currentTimeMillis();

    explicit ReverbPedalWindow(TavrelReverbPedal& connected)
    {
        pedal.getState = connected.getState;
        pedal.onMachineChanged = connected.onMachineChanged;
        pedal.onValueChanged = connected.onValueChanged;
        pedal.onToggleOn = connected.onToggleOn;
        pedal.onToggleHold = connected.onToggleHold;
        content.setOpaque(true);
        content.setBounds(0, 0, 300, 420);
        content.addAndMakeVisible(pedal);
        pedal.setBounds(20, 20, 240, 360);
        content.addToDesktop(0);
        content.setVisible(true);
    }
    ~ReverbPedalWindow() { content.removeFromDesktop(); }
    juce::ComponentPeer& peer() { return *content.getPeer(); }
    juce::Point<float> at(juce::Rectangle<float> r) { return content.getLocalPoint(&pedal, r.getCentre()); }

    void send(juce::Point<float> p, juce::ModifierKeys mods)
    {
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
        time += 20;
    }
    void click(juce::Point<float> p)
    {
        send(p, {});
        send(p, juce::ModifierKeys::leftButtonModifier);
        send(p, {});
        time += 1000;
        tavreltest::pumpFor(40);
    }
    void drag(juce::Point<float> from, juce::Point<float> to)
    {
        const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
        send(from, {});
        send(from, left);
        for (int i = 1; i <= 5; ++i)
            send(from + (to - from) * ((float) i / 5.0f), left);
        send(to, {});
        time += 1000;
        tavreltest::pumpFor(40);
    }
    void wheel(juce::Point<float> p, float dy)
    {
        send(p, {});
        juce::MouseWheelDetails w {};
        w.deltaY = dy;
        peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p, time, w);
        time += 300;
        tavreltest::pumpFor(150); // slower than one machine step per 120 ms
    }
    void picture(const juce::String& name)
    {
        pedal.timerCallback();
        const auto image = content.createComponentSnapshot(content.getLocalBounds());
        juce::FileOutputStream out(reverbPedalScreenshot(name));
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
};
} // namespace

TEST_F(ReverbPedalWithPlugin, InAWindowTheMouseAndWheelReachThePlugin)
{
    ReverbPedalWindow window(pedal());
    window.pedal.stopTimer();
    window.picture("reverb-pedal-plugin");
    const auto l = window.pedal.layout();

    window.click(window.at(l.machineCells[8])); // HALL
    EXPECT_EQ(pluginText("EFFECT TYPE"), "Hall");
    // Two notches up over the machine list: two machines back.
    window.wheel(window.at(l.machineCells[8]), 0.25f);
    window.wheel(window.at(l.machineCells[8]), 0.25f);
    EXPECT_EQ(pluginText("EFFECT TYPE"), "Reflections");
    EXPECT_EQ(engine.getReverbLink().getBigSkyEffectType(), 6);

    // DECAY up 61 px (unit 226: 0.3 of a turn), then TONE by wheel into its detent.
    window.drag(window.at(l.knobs[0]), window.at(l.knobs[0]).translated(0.0f, -61.0f));
    EXPECT_NEAR(pluginValue("REFLECTIONS_Decay"), 0.5f + 61.0f / 203.4f, 1e-3f);
    window.wheel(window.at(l.knobs[3]), -1.0f);
    EXPECT_NEAR(pluginValue("REFLECTIONS_Tone"), 0.38f, 1e-4f);
    window.picture("reverb-pedal-readout");
    window.wheel(window.at(l.knobs[3]), 1.0f);
    EXPECT_NEAR(pluginValue("REFLECTIONS_Tone"), 0.5f, 1e-4f);

    window.click(window.at(l.holdSwitch));
    EXPECT_NEAR(pluginValue("REFLECTIONS_Hold"), 1.0f, 1e-6f);
    // The engine's reverb starts off: ON switches it on, and again off.
    ASSERT_LT(orpPlain(g().rvbon), 0.5f);
    window.click(window.at(l.onSwitch));
    EXPECT_GT(orpPlain(g().rvbon), 0.5f);
    window.picture("reverb-pedal-on");
    window.click(window.at(l.onSwitch));
    EXPECT_LT(orpPlain(g().rvbon), 0.5f);
    // Once the readout is over the display reads HOLD, even with the reverb off.
    EXPECT_TRUE(tavreltest::pumpUntil(
        [&window] {
            window.pedal.timerCallback();
            return window.pedal.readoutIndex() < 0;
        },
        3000));
    EXPECT_EQ(window.pedal.displayTexts().status, "HOLD");
    EXPECT_EQ(window.pedal.displayTexts().title, "TAVRELTEST BIGSKY TEXTS (PLUGIN)");
    window.picture("reverb-pedal-hold");
}
