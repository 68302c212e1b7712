// A stage-keyboard backup in the real program: a bundle the test writes into
// the user's stage-keyboard folder (a program naming two pianos, the pianos
// and a sample file, entries stored with backslashes as the keyboard writes
// them). A real click on the first empty channel's add glyph opens the timbre
// picker, which lists the bundle's sounds; typed keys find its piano B and
// Return loads it. A key from a keyboard on JACK then sounds at the program's
// output; after a quit and a new start the channel plays the same piano again. Screenshots of the
// picker listing the stage-keyboard sounds are left for review.
#include "DesktopInput.h"
#include "JackKeyboardRun.h"
#include "MainLayoutOnScreen.h"
#include "OutputLines.h"
#include "OutputListener.h"
#include "ProgramRun.h"
#include "SavedChain.h"
#include "nord/engine/BundleTestWriter.h"
#include "nord/engine/NpnoTestWriter.h"
#include "nord/engine/NsmpTestWriter.h"
#include "nord/engine/Stage4TestWriter.h"
#include "support/JackMidiDevice.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>
#include <thread>

using namespace programrun;

namespace
{
using desktopinput::pause;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kNordRunKeyboard = "Teclado Nord";

// A piano whose every key plays one sine stroke, at C4 unless another pitch
// is given (so that two pianos of a bundle are told apart by ear).
Bytes nordRunPiano(std::uint32_t identifier, const std::string& name, double hz = 0.0)
{
    auto f = nordtest::sineKeyPiano(name, 3000.0, 3.0);
    f.identifier = identifier;
    if (hz > 0.0)
    {
        auto& stroke = f.strokes.front();
        const double rate = nordtest::pianoStrokeRate();
        for (std::size_t i = 0; i < stroke.samples[0].size(); ++i)
        {
            const auto x = (std::int32_t) std::lround(3000.0 * std::sin(2.0 * M_PI * hz * (double) i / rate));
            stroke.samples[0][i] = x;
            stroke.samples[1][i] = x;
        }
    }
    return f.bytes();
}

// The pitches of the backup set's two pianos: C4 and E4.
constexpr double kGrandHz = 261.63, kUprightHz = 329.63;

using nordtest::writeBundle;

bool writeNordRunBundle(const juce::File& bundle)
{
    nordtest::ProgramFile program;
    program.set(0, 277, 1, 1);
    program.set(9, 2, 1, 1).set(9, 6, 7, 100).set(10, 0, 4, 5).set(10, 20, 32, 0xBE0C);
    program.set(9, 1, 1, 1).set(9, 37, 7, 100).set(11, 0, 4, 5).set(11, 20, 32, 0xBE1D);
    nordtest::SineSampleSpec spec;
    spec.loopFrom = 22050;
    const std::vector<std::pair<juce::String, Bytes>> entries {
        { "Piano\\Grand A.npno", nordRunPiano(0xBE0C, "Grand A") },
        { "Piano\\Upright B.npno", nordRunPiano(0xBE1D, "Upright B", kUprightHz) },
        { "Samp Lib\\Warm Pad.nsmp4", nordtest::sineSampleFile(spec) },
        { "Program\\Bank A\\Sunday.ns4p", program.bytes() },
    };
    return writeBundle(bundle, entries);
}

// A whole program: organ A, piano A (its file beside it) and an analog synth
// A on panel A.
bool writeTrioBundle(const juce::File& bundle)
{
    nordtest::ProgramFile program;
    program.set(0, 276, 3, 7);                                                 // the three sections of panel A
    program.set(1, 2, 1, 1).set(1, 6, 7, 100).set(2, 0, 4, 5).set(3, 0, 4, 8); // organ A and its level
    program.set(9, 2, 1, 1).set(9, 6, 7, 100).set(10, 0, 4, 5).set(10, 20, 32, 0xB0A1); // piano A, level, file
    program.set(14, 4, 1, 1).set(14, 10, 7, 100).set(15, 0, 1, 1).set(15, 50, 4, 5);    // synth A, level, analog
    program.set(18, 194, 7, 127); // the synth's amplifier holds while the key is down
    return writeBundle(bundle, { { "Piano\\Grand A.npno", nordRunPiano(0xB0A1, "Grand A") },
                                 { "Program\\Bank A\\Trio.ns4p", program.bytes() } });
}

// An organ-only program (organ A over the whole keyboard, its 16' drawbar out)
// kept as "Hino" in a backup bundle.
bool writeHymnBundle(const juce::File& bundle)
{
    nordtest::ProgramFile program;
    program.set(0, 276, 1, 1);
    program.set(1, 2, 1, 1).set(1, 6, 7, 100);
    program.set(2, 0, 4, 5);
    program.set(3, 0, 4, 8);
    return writeBundle(bundle, { { "Program\\Bank A\\Hino.ns4p", program.bytes() } });
}

// The test synth's description as the framework's scan gives it, or null.
std::unique_ptr<juce::PluginDescription> testSynth()
{
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile(found,
                             juce::File(TAVREL_TEST_VST3_DIR).getChildFile("TavrelTestSynth.vst3").getFullPathName());
    return found.size() == 1 ? std::make_unique<juce::PluginDescription>(*found[0]) : nullptr;
}

// The test synth known to the program's plug-in list, on no channel.
bool saveSynthInPluginList(const juce::File& settingsDir)
{
    const auto synth = testSynth();
    if (synth == nullptr)
        return false;
    juce::KnownPluginList known;
    known.addType(*synth);
    juce::PropertiesFile::Options o;
    o.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings(settingsDir.getChildFile("TavrelDAW.settings"), o);
    settings.setValue("pluginList", known.createXml().get());
    return settings.save();
}

// The level of `samples` at `hz` (a Goertzel filter over the whole take).
double levelAt(const std::vector<float>& samples, double hz, double rate = 48000.0)
{
    const double w = juce::MathConstants<double>::twoPi * hz / rate, k = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (const float x : samples)
    {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return samples.empty() ? 0.0 : 2.0 * std::sqrt(std::max(0.0, power)) / (double) samples.size();
}

} // namespace

// The real program with a keyboard on JACK and the output listened to.
class NordPickerRun : public ProgramRunWithJackKeyboard
{
protected:
    NordPickerRun() : ProgramRunWithJackKeyboard(kNordRunKeyboard) {}

    // Middle C held for a moment; the time it was played.
    double playC4()
    {
        const double at = juce::Time::getMillisecondCounterHiRes();
        keyboard->play(out, 0x90, 60, 100);
        pause(700);
        keyboard->play(out, 0x80, 60, 0);
        return at;
    }
    // Sound after a key, as a player hears it; a loaded machine's JACK server
    // can skip cycles and lose a message, so the key is played up to three
    // times, as a player would press it again.
    bool heardAfterKeys(OutputListener& listener)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const double played = playC4();
            if (listener.waitForSound(3000) > played)
                return true;
        }
        return false;
    }
    // Middle C held while half a second of the output is kept: its level at
    // the grand's pitch and at the upright's.
    std::pair<double, double> pianoLevelsOfC4(OutputListener& listener)
    {
        keyboard->play(out, 0x90, 60, 100);
        pause(200);
        listener.startCapture(24000);
        const auto take = listener.waitForCapture(5000);
        keyboard->play(out, 0x80, 60, 0);
        pause(600);
        return { levelAt(take, kGrandHz), levelAt(take, kUprightHz) };
    }
    // Middle C held while a second of the output is kept: its level at the
    // organ's C3 (its 16' drawbar) and at the synth's C4.
    std::pair<double, double> organAndSynthLevelsOfC4(OutputListener& listener)
    {
        keyboard->play(out, 0x90, 60, 100);
        pause(300);
        listener.startCapture(48000);
        const auto take = listener.waitForCapture(5000);
        keyboard->play(out, 0x80, 60, 0);
        pause(600);
        return { levelAt(take, 130.81), levelAt(take, 261.63) };
    }
    void quit(RunningProgram& program)
    {
        ASSERT_TRUE(program.closeMainWindow());
        ASSERT_TRUE(program.waitForExit(30000)) << program.output();
        expectCleanEnd(program, program.output());
    }
    // Opens the picker from the first empty channel's add glyph and searches.
    void openPickerAndSearch(RunningProgram& program, const juce::String& listed, const char* search,
                             const char* listShot = nullptr)
    {
        const auto add = outputlines::addGlyphOnScreen(program.output());
        ASSERT_NE(add, juce::Point<int>()) << program.output();
        desktopinput::click(add);
        ASSERT_TRUE(program.waitForLine(listed, 15000)) << program.output();
        pause(600);
        if (listShot != nullptr)
        {
            EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile(listShot)));
        }
        desktopinput::typeText(search);
        pause(500);
    }

    // The stage-keyboard session of the state the program saved last, or null.
    std::unique_ptr<juce::XmlElement> savedSession() const
    {
        const auto state = savedchain::savedEngineState(settingsDir);
        const auto* session = state != nullptr ? state->getChildByName("NORD_SESSION") : nullptr;
        return session != nullptr ? std::make_unique<juce::XmlElement>(*session) : nullptr;
    }

    const juce::File shots = desktopinput::screenshotFolder();
};

TEST_F(NordPickerRun, BundlePianoPickedInThePickerPlaysAndComesBackAfterARestart)
{
    ASSERT_TRUE(writeNordRunBundle(dataDir.getChildFile("Nord/Backup/Backup Set.ns4b")));
    {
        RunningProgram program(dir / "picker-run.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        playC4();
        EXPECT_EQ(listener.waitForSound(800), 0.0) << "silent while the channel is empty";

        // The bundle's two pianos, its sample and its program.
        openPickerAndSearch(program, "NORD: seletor de timbres com 4 sons do Nord Stage 4", "upright",
                            "nord-picker-lista.png");
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-picker-busca.png")));
        desktopinput::pressKey(XK_Return);
        ASSERT_TRUE(program.waitForLine("NORD: canal 1 carregou", 10000)) << program.output();
        pause(500);
        EXPECT_TRUE(heardAfterKeys(listener)) << "the picked piano never reached the output\n" << program.output();
        {
            const auto [grand, upright] = pianoLevelsOfC4(listener);
            EXPECT_GT(upright, 4.0 * grand) << "grand " << grand << ", upright " << upright;
        }
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-picker-carregado.png")));
        quit(program);
        if (HasFatalFailure())
            return;
    }
    {
        RunningProgram program(dir / "picker-restart.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(heardAfterKeys(listener)) << "the restored piano is silent\n" << program.output();
        // The piano picked ("Upright B", at E4) came back, not another of the bundle.
        const auto [grand, upright] = pianoLevelsOfC4(listener);
        EXPECT_GT(upright, 4.0 * grand) << "grand " << grand << ", upright " << upright << "\n" << program.output();
        EXPECT_FALSE(program.output().contains("NORD: canal 1")) << "restored without a new choice";
        quit(program);
    }
}

// A whole program picked in the picker spreads its organ, piano and synth
// layers over channels 1 to 3 as one session; it plays, is saved on quit,
// and after a new start the same session (same channels, same program) plays
// again and is saved the same way.
TEST_F(NordPickerRun, WholeProgramPickedComesBackAsTheSameSessionAfterARestart)
{
    ASSERT_TRUE(writeTrioBundle(dataDir.getChildFile("Nord/Backup/Culto.ns4b")));
    std::unique_ptr<juce::XmlElement> firstSession;
    {
        RunningProgram program(dir / "trio-run.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        openPickerAndSearch(program, "NORD: seletor de timbres com ", "trio");
        if (HasFatalFailure())
            return;
        desktopinput::pressKey(XK_Return); // the first row: the whole program
        ASSERT_TRUE(program.waitForLine("NORD: canal 1 carregou Trio (Organ A)", 10000)) << program.output();
        pause(800);
        EXPECT_TRUE(heardAfterKeys(listener)) << "the program never reached the output\n" << program.output();
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-programa-canais.png")));
        quit(program);
        if (HasFatalFailure())
            return;
        const auto session = savedSession();
        ASSERT_NE(session, nullptr) << "no stage-keyboard session in the saved state";
        EXPECT_EQ(session->getIntAttribute("baseLayer", -1), 0);
        EXPECT_EQ(session->getIntAttribute("org0Ch", -1), 0);
        EXPECT_EQ(session->getIntAttribute("pno0Ch", -1), 1);
        EXPECT_EQ(session->getIntAttribute("syn0Ch", -1), 2);
        EXPECT_EQ(session->getStringAttribute("name"), "Trio");
        firstSession = std::make_unique<juce::XmlElement>(*session);
    }
    {
        RunningProgram program(dir / "trio-restart.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(heardAfterKeys(listener)) << "the restored program is silent\n" << program.output();
        EXPECT_FALSE(program.output().contains("NORD: canal 1 carregou")) << "restored without a new choice";
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("nord-programa-restaurado.png")));
        quit(program);
        if (HasFatalFailure())
            return;
        const auto session = savedSession();
        ASSERT_NE(session, nullptr) << "no stage-keyboard session in the saved state";
        EXPECT_TRUE(session->isEquivalentTo(firstSession.get(), false))
            << session->toString() << "\nagainst\n" << firstSession->toString();
    }
}

// A program picked for a channel that holds a VST3 instrument the player
// chose in the picker a moment before (its editor opened beside the console)
// takes the channel: middle C then sounds an octave down, as the program's
// organ plays it on its 16' drawbar, not at the synth's middle C; the strip's
// open button opens the stage-keyboard editor; and so after a quit and a new
// start.
TEST_F(NordPickerRun, ProgramPickedOverAPluginChosenInThePickerTakesTheChannel)
{
    ASSERT_TRUE(writeHymnBundle(dataDir.getChildFile("Nord/Backup/Culto.ns4b")));
    ASSERT_TRUE(saveSynthInPluginList(settingsDir));
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x960");
    {
        RunningProgram program(dir / "picked-plugin-run.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        // "Escolher timbre": the synth found by typing, Return loads it.
        openPickerAndSearch(program, "PICKER_LAYOUT: ", "tavreltest synth");
        if (HasFatalFailure())
            return;
        desktopinput::pressKey(XK_Return);
        ASSERT_TRUE(outputlines::waitUntil(
            [&] { return outputlines::stripControlOnScreen(program.output(), 1, "chooser") != juce::Point<int>(); },
            20000))
            << program.output();
        pause(1500);
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("plugin-escolhido.png")));
        const auto synth = organAndSynthLevelsOfC4(listener);
        EXPECT_GT(synth.second, 4.0 * synth.first) << "the synth is not what plays";
        desktopinput::focusWindowOf(program.processId());

        const auto chooser = outputlines::stripControlOnScreen(program.output(), 1, "chooser");
        desktopinput::click(chooser);
        ASSERT_TRUE(outputlines::waitUntil(
            [&] { return outputlines::countOf(program.output(), "PICKER_LAYOUT: ") >= 2; }, 15000))
            << program.output();
        pause(600);
        desktopinput::typeText("hino");
        pause(500);
        desktopinput::pressKey(XK_Return);
        ASSERT_TRUE(program.waitForLine("NORD: canal 1 carregou Hino", 10000)) << program.output();
        pause(1000);
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("programa-sobre-plugin-escolhido.png")));
        const auto organ = organAndSynthLevelsOfC4(listener);
        EXPECT_GT(organ.first, 4.0 * organ.second)
            << "the organ is not what plays: C3 " << organ.first << ", C4 " << organ.second;

        const auto open = outputlines::stripControlOnScreen(program.output(), 1, "open");
        ASSERT_NE(open, juce::Point<int>()) << program.output();
        desktopinput::click(open);
        EXPECT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)) << program.output();
        pause(500);
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("programa-sobre-plugin-abrir.png")));
        desktopinput::pressKey(XK_Escape);
        pause(500);
        quit(program);
        if (HasFatalFailure())
            return;
        const auto session = savedSession();
        ASSERT_NE(session, nullptr) << "no stage-keyboard session in the saved state";
    }
    {
        RunningProgram program(dir / "picked-plugin-restart.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        pause(1500);
        const auto organ = organAndSynthLevelsOfC4(listener);
        EXPECT_GT(organ.first, 4.0 * organ.second)
            << "the organ is not what plays after the restart: C3 " << organ.first << ", C4 " << organ.second << "\n"
            << program.output();
        const auto open = outputlines::stripControlOnScreen(program.output(), 1, "open");
        ASSERT_NE(open, juce::Point<int>()) << program.output();
        desktopinput::click(open);
        EXPECT_TRUE(program.waitForLine("TIMBRES: editor Nord aberto no canal 1", 8000)) << program.output();
        pause(500);
        desktopinput::pressKey(XK_Escape);
        pause(500);
        quit(program);
    }
}

namespace
{
// The test synth on channel 1 of the chain found at the next start, so that the
// program restores it there.
bool saveSynthOnChannelOne(const juce::File& settingsDir)
{
    const auto synth = testSynth();
    if (synth == nullptr)
        return false;
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    auto layer = std::make_unique<juce::XmlElement>("LAYER");
    layer->setAttribute("index", 0);
    layer->setAttribute("vstId", synth->createIdentifierString());
    layers.push_back(std::move(layer));
    return savedchain::saveEngineChain(settingsDir, std::move(layers));
}

// The kind channel `channel` (1..) names on its strip, from the last "TIMBRES_TIPOS:" line.
juce::String stripKind(const juce::String& output, int channel)
{
    const auto line = outputlines::lastLine(output, "TIMBRES_TIPOS:");
    const auto key = " " + juce::String(channel) + "=";
    if (!line.contains(key))
        return {};
    return line.fromFirstOccurrenceOf(key, false, false).upToFirstOccurrenceOf(";", false, false);
}

// The centre on screen of a control the stage-keyboard editor's last
// "NORD_PAINEL:" line places ("biblioteca", "orgaoA" ...).
juce::Point<int> stagePanelControlOnScreen(const juce::String& output, const juce::String& control)
{
    const auto line = outputlines::lastLine(output, "NORD_PAINEL: ");
    juce::StringArray r;
    r.addTokens(outputlines::field(line, control), ",", {});
    if (r.size() != 4 || r[2].getFloatValue() <= 2.0f)
        return {};
    const juce::Rectangle<float> b(r[0].getFloatValue(), r[1].getFloatValue(), r[2].getFloatValue(),
                                   r[3].getFloatValue());
    return outputlines::onScreen(output, outputlines::originOf(line), b.getCentre());
}

// The centre on screen of a button of the stage-keyboard editor's bar, from its
// last "NORD_BARRA:" line.
juce::Point<int> stageBarButtonOnScreen(const juce::String& output, const juce::String& which)
{
    const auto line = outputlines::lastLine(output, "NORD_BARRA: ");
    const auto r = outputlines::rect(outputlines::field(line, which));
    if (r.isEmpty())
        return {};
    return outputlines::onScreen(output, outputlines::originOf(line), r.getCentre().toFloat());
}
} // namespace

// The test synth restored at start on channel 1; the navigation's "Stage"
// opens the stage-keyboard editor on it, and a click on the drawn panel's
// ORGAN A switch makes the organ the player's stage sound for the channel:
// the strip names it "STAGE", middle C brings the organ's 16' (C3) to the
// output, "Abrir" opens the stage-keyboard editor and no plug-in window, and
// the save names no plug-in for the channel. After a quit and a new start the
// organ plays there again and the strip still says "STAGE".
TEST_F(NordPickerRun, OrganASwitchedOnInTheStageEditorOfARestoredPluginTakesItsChannel)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    ASSERT_TRUE(saveSynthInPluginList(settingsDir));
    ASSERT_TRUE(saveSynthOnChannelOne(settingsDir));
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x960");
    const juce::String stageOpened = "TIMBRES: editor Nord aberto no canal 1";
    const auto openStripEditor = [&](RunningProgram& program) {
        const int before = outputlines::countOf(program.output(), stageOpened);
        const auto windows = desktopinput::viewableWindowBoundsOf(program.processId()).size();
        const auto open = outputlines::stripControlOnScreen(program.output(), 1, "open");
        ASSERT_NE(open, juce::Point<int>()) << program.output();
        desktopinput::click(open);
        EXPECT_TRUE(outputlines::waitUntil(
            [&] { return outputlines::countOf(program.output(), stageOpened) > before; }, 8000))
            << "\"Abrir\" did not open the stage-keyboard editor\n" << program.output();
        pause(800);
        EXPECT_EQ(desktopinput::viewableWindowBoundsOf(program.processId()).size(), windows)
            << "\"Abrir\" opened a window of its own (the plug-in's editor)";
        desktopinput::pressKey(XK_Escape);
        pause(500);
    };
    {
        RunningProgram program(dir / "stage-organ-over-plugin-run.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(outputlines::waitUntil([&] { return stripKind(program.output(), 1) == "PLUGIN"; }, 20000))
            << "the synth was not restored\n" << program.output();
        pause(800);
        const auto synth = organAndSynthLevelsOfC4(listener);
        ASSERT_GT(synth.second, 4.0 * synth.first) << "the synth is not what plays";
        desktopinput::focusWindowOf(program.processId());

        // "Stage" in the navigation: the stage-keyboard editor on channel 1, in Full Nord.
        const auto l = layoutonscreen::lastLayout(program.output());
        ASSERT_TRUE(l.valid) << program.output();
        const auto r = mainlayout::compute(l.input);
        ASSERT_TRUE(r.navShown[(size_t) mainlayout::navStage]);
        desktopinput::click(l.centreOnScreen(r.nav[(size_t) mainlayout::navStage]));
        ASSERT_TRUE(program.waitForLine(stageOpened, 8000)) << program.output();
        ASSERT_TRUE(program.waitForLine("NORD_BARRA: ", 5000)) << program.output();
        pause(600);
        const int bars = outputlines::countOf(program.output(), "NORD_BARRA: ");
        const auto fullNord = stageBarButtonOnScreen(program.output(), "fullnord");
        ASSERT_NE(fullNord, juce::Point<int>()) << program.output();
        desktopinput::click(fullNord);
        ASSERT_TRUE(outputlines::waitUntil([&] { return outputlines::countOf(program.output(), "NORD_BARRA: ") > bars; },
                                           5000))
            << program.output();
        pause(800);

        // ORGAN A on the drawn panel.
        const auto organA = stagePanelControlOnScreen(program.output(), "orgaoA");
        ASSERT_NE(organA, juce::Point<int>()) << outputlines::lastLine(program.output(), "NORD_PAINEL: ");
        desktopinput::click(organA);
        pause(1500);
        EXPECT_TRUE(desktopinput::saveScreenshot(shots.getChildFile("orgao-a-sobre-plugin.png")));
        // Escape leaves Full Nord, then closes the editor.
        for (int i = 0; i < 4 && !program.output().contains("TIMBRES: editor Nord fechado"); ++i)
        {
            desktopinput::pressKey(XK_Escape);
            program.waitForLine("TIMBRES: editor Nord fechado", 1500);
        }
        ASSERT_TRUE(program.output().contains("TIMBRES: editor Nord fechado")) << program.output();
        pause(800);

        EXPECT_TRUE(outputlines::waitUntil([&] { return stripKind(program.output(), 1) == "STAGE"; }, 5000))
            << "channel 1's strip reads " << stripKind(program.output(), 1) << "\n"
            << outputlines::lastLine(program.output(), "TIMBRES_TIPOS:");
        const auto organ = organAndSynthLevelsOfC4(listener);
        EXPECT_GT(organ.first, 0.25 * organ.second)
            << "no organ at the output: C3 " << organ.first << ", C4 " << organ.second;
        openStripEditor(program);
        quit(program);
        if (HasFatalFailure())
            return;
        ASSERT_NE(savedSession(), nullptr) << "no stage-keyboard session in the saved state";
        const auto state = savedchain::savedEngineState(settingsDir);
        ASSERT_NE(state, nullptr);
        for (auto* layer : state->getChildWithTagNameIterator("LAYER"))
            if (layer->getIntAttribute("index", -1) == 0)
            {
                EXPECT_FALSE(layer->hasAttribute("vstId")) << "the save still names the plug-in on channel 1";
            }
    }
    {
        RunningProgram program(dir / "stage-organ-over-plugin-restart.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        pause(2500); // a plug-in the save still named would arrive meanwhile
        EXPECT_EQ(stripKind(program.output(), 1), "STAGE") << outputlines::lastLine(program.output(), "TIMBRES_TIPOS:");
        const auto organ = organAndSynthLevelsOfC4(listener);
        EXPECT_GT(organ.first, 0.25 * organ.second)
            << "no organ at the output after the restart: C3 " << organ.first << ", C4 " << organ.second << "\n"
            << program.output();
        openStripEditor(program);
        quit(program);
    }
}
