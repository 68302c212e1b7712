// What a player set up comes back after a quit and a new start of the real
// program, with the same settings folder:
// - a program kept in a bundle that sits inside another bundle, picked in the
//   timbre picker (a real click on the first empty channel's add glyph, the
//   search typed, Return) plays on channel 1; after the restart the channel
//   plays the same program at its piano's pitch, no "timbre nao encontrado"
//   notice stands in the log, and the channel is saved the same way again;
// - a stage-keyboard pad imported from a folder of the player's own (the pad
//   button, "Importar Pad Nord...", the path typed into the file chooser)
//   plays on the pad panel; after the restart the pad button opens the panel
//   again with that pad, which plays at the sample's pitch.
// Screenshots after each restart are left for review.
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
#include "pads/ui/PadPanelLayout.h"
#include "support/JackMidiDevice.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>

namespace restartrestorerun
{
using namespace programrun;
using desktopinput::pause;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kKeyboardName = "Teclado Palco";
constexpr double kRate = 48000.0; // the test's JACK server
constexpr double kMiddleCHz = 261.63;
// How far a measured pitch may lie from the expected one: under a semitone
// (6 %), so a note transposed or read at another root fails. Measured over a
// 0.2 s stretch while the machine ran other tests, the pad came out up to 4 %
// off and the piano 1 %.
constexpr double kPitchTolerance = 0.05;
// The pad's sample: a 441 Hz sine rooted at A4; the panel's key A plays the
// A below it.
constexpr double kPadSampleHz = 441.0, kPadKeyAHz = kPadSampleHz / 2.0;

// A bundle holding nothing but another bundle, which holds a program and the
// piano it names (every key of it one C4 sine stroke). The inner bundle is
// made in a scratch file that is deleted again: only the outer file is left
// to find the program by.
bool writeNestedBundle(const juce::File& outer, const juce::File& scratch)
{
    auto piano = nordtest::sineKeyPiano("Nested Grand", 3000.0, 3.0);
    piano.identifier = 0xC41A;
    nordtest::ProgramFile program;
    program.set(0, 277, 1, 1);                        // the piano section of panel A
    program.set(9, 2, 1, 1).set(9, 6, 7, 100);        // piano A on, its level
    program.set(10, 0, 4, 5).set(10, 20, 32, 0xC41A); // whole keyboard, its file
    if (!nordtest::writeBundle(scratch, { { "Program\\Bank B\\Vigil.ns4p", program.bytes() },
                                          { "Piano\\Nested Grand.npno", piano.bytes() } }))
        return false;
    juce::MemoryBlock inner;
    if (!scratch.loadFileAsData(inner) || !scratch.deleteFile())
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(inner.getData());
    return nordtest::writeBundle(outer, { { "Sets\\Vigil Set.ns4b", Bytes(bytes, bytes + inner.getSize()) } });
}

// The LAYER element of a channel (0-based) in the engine state the program saved last, or null.
std::unique_ptr<juce::XmlElement> savedLayer(const juce::File& settingsDir, int channel)
{
    const auto state = savedchain::savedEngineState(settingsDir);
    if (state == nullptr)
        return nullptr;
    for (auto* layer : state->getChildWithTagNameIterator("LAYER"))
        if (layer->getIntAttribute("index", -1) == channel)
            return std::make_unique<juce::XmlElement>(*layer);
    return nullptr;
}

// The pad's own state (PAD) in the chain the program saved last, or null.
std::unique_ptr<juce::XmlElement> savedPadState(const juce::File& settingsDir)
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings(settingsDir.getChildFile("TavrelDAW.settings"), options);
    const auto chain = settings.getXmlValue("chain");
    juce::MemoryBlock block;
    if (chain == nullptr || !block.fromBase64Encoding(chain->getStringAttribute("padState")))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
}

// The windows of the process that are not among `before`.
std::vector<juce::Rectangle<int>> windowsAdded(pid_t pid, const std::vector<juce::Rectangle<int>>& before)
{
    std::vector<juce::Rectangle<int>> added;
    for (const auto& r : desktopinput::viewableWindowBoundsOf(pid))
        if (std::find(before.begin(), before.end(), r) == before.end())
            added.push_back(r);
    return added;
}

// What was heard: its level and its strongest frequency in a band.
struct Heard
{
    double rms = 0.0, hz = 0.0;
};

Heard measure(const std::vector<float>& samples, double lo, double hi)
{
    Heard h;
    if (samples.empty())
        return h;
    h.rms = tavreltest::rms(samples);
    // The loudest stretch of 0.2 s, where the pitch is measured.
    const std::size_t window = (std::size_t)(0.2 * kRate);
    std::size_t best = 0;
    double bestRms = -1.0;
    for (std::size_t at = 0; at + window <= samples.size(); at += window / 2)
        if (const double r = tavreltest::rms(samples, at, at + window); r > bestRms)
            bestRms = r, best = at;
    h.hz = tavreltest::strongestHz(samples, kRate, best, window, lo, hi);
    return h;
}

// The real program with a keyboard on JACK and its output listened to.
class RestartRestoreRun : public ProgramRunWithJackKeyboard
{
protected:
    RestartRestoreRun() : ProgramRunWithJackKeyboard(kKeyboardName) {}

    void quit(RunningProgram& program)
    {
        ASSERT_TRUE(program.closeMainWindow());
        ASSERT_TRUE(program.waitForExit(30000)) << program.output();
        expectCleanEnd(program, program.output());
    }

    // Middle C held for 0.7 s on the JACK keyboard, and what left the program
    // meanwhile. A loaded machine's JACK server can skip cycles and lose a
    // message, so the key is played up to three times, as a player would
    // press it again.
    Heard playMiddleC(OutputListener& listener)
    {
        Heard heard;
        for (int attempt = 0; attempt < 3 && heard.rms < 1.0e-3; ++attempt)
        {
            listener.startCapture((int) (1.2 * kRate));
            keyboard->play(out, 0x90, 60, 100);
            pause(700);
            keyboard->play(out, 0x80, 60, 0);
            heard = measure(listener.waitForCapture(8000), 200.0, 330.0);
            pause(1500); // the stroke dies away
        }
        return heard;
    }

    // The pad panel's key A on screen, from the main window's last layout.
    static juce::Point<int> padKeyAOnScreen(RunningProgram& program)
    {
        const auto l = layoutonscreen::lastLayout(program.output());
        EXPECT_TRUE(l.valid) << program.output();
        const auto r = l.compute();
        const auto panel = r.padPanelSize.withCentre(r.padPanelArea.getCentre()).constrainedWithin(r.padPanelArea);
        const auto cells = padpanellayout::compute(panel.getWidth(), panel.getHeight(), true);
        return l.toScreen(panel.getPosition() + cells.keyCells[9].getCentre().roundToInt());
    }
    static juce::Point<int> padButtonOnScreen(RunningProgram& program)
    {
        const auto l = layoutonscreen::lastLayout(program.output());
        EXPECT_TRUE(l.valid) << program.output();
        return l.centreOnScreen(l.compute().nav[(size_t) mainlayout::navPad]);
    }

    // A click on the open panel's key A and what left the program in the
    // next 1.5 s.
    static Heard playPadKeyA(RunningProgram& program, OutputListener& listener)
    {
        listener.startCapture((int) (1.5 * kRate));
        desktopinput::click(padKeyAOnScreen(program));
        return measure(listener.waitForCapture(8000), 150.0, 300.0);
    }

    // Channel 1's picker opened with a click on its "+", "vigilia" typed and
    // Return: the picker offers the outer bundle as one sound, and loads it.
    static void pickVigiliaOnChannel1(RunningProgram& program)
    {
        desktopinput::click(outputlines::addGlyphOnScreen(program.output()));
        ASSERT_TRUE(program.waitForLine("NORD: seletor de timbres com ", 15000)) << program.output();
        pause(600);
        desktopinput::typeText("vigilia");
        pause(500);
        desktopinput::pressKey(XK_Return);
        ASSERT_TRUE(program.waitForLine("NORD: canal 1 carregou", 10000)) << program.output();
    }

    static void screenshot(const char* name)
    {
        EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile(name)));
    }
};

TEST_F(RestartRestoreRun, ProgramOfABundleInsideABundlePlaysOnItsChannelAgainAfterARestart)
{
    const auto outer = dataDir.getChildFile("Nord/Backup/Vigilia.ns4b");
    ASSERT_TRUE(writeNestedBundle(outer, dir / "scratch.ns4b"));
    const juce::String subpath = "Sets/Vigil Set.ns4b/Program/Bank B/Vigil.ns4p#PIANO=0";
    std::unique_ptr<juce::XmlElement> firstLayer;
    {
        RunningProgram program(dir / "nested-run.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(pickVigiliaOnChannel1(program));
        pause(500);
        const auto heard = playMiddleC(listener);
        EXPECT_GT(heard.rms, 1.0e-3) << "the picked program never reached the output\n" << program.output();
        EXPECT_NEAR(heard.hz, kMiddleCHz, kMiddleCHz * kPitchTolerance);
        quit(program);
        if (HasFatalFailure())
            return;
        // Saved as the outer file (relative to the stage-keyboard folder) and the path through the inner bundle.
        firstLayer = savedLayer(settingsDir, 0);
        ASSERT_NE(firstLayer, nullptr) << "channel 1 is not in the saved state";
        EXPECT_EQ(firstLayer->getStringAttribute("nordPath"), "Backup/Vigilia.ns4b") << firstLayer->toString();
        EXPECT_EQ(firstLayer->getStringAttribute("nordSubpath"), subpath) << firstLayer->toString();
    }
    {
        RunningProgram program(dir / "nested-restart.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        const auto heard = playMiddleC(listener);
        EXPECT_GT(heard.rms, 1.0e-3) << "the restored program is silent\n" << program.output();
        EXPECT_NEAR(heard.hz, kMiddleCHz, kMiddleCHz * kPitchTolerance);
        screenshot("programa-pacote-interno-reiniciado.png");
        const auto output = program.output();
        EXPECT_FALSE(output.contains("timbre nao encontrado")) << output;
        EXPECT_FALSE(output.contains("NORD: canal 1 carregou")) << "restored without a new choice";
        EXPECT_FALSE(output.contains(juce::String::fromUTF8("NORD: canal 1 n\xc3\xa3o restaurado"))) << output;
        quit(program);
        if (HasFatalFailure())
            return;
        // Saved again as it was: the same file, path and sound.
        const auto layer = savedLayer(settingsDir, 0);
        ASSERT_NE(layer, nullptr) << "channel 1 is not in the saved state";
        for (const char* key : { "nordPath", "nordSubpath", "timbre" })
            EXPECT_EQ(layer->getStringAttribute(key), firstLayer->getStringAttribute(key)) << key;
    }
}

// The same program saved on channel 1, then a start where its file no longer
// answers (every read of it holds for good, as behind a share that stopped
// answering): the window comes and the quit runs, the log names the file that
// did not answer, channel 1 is silent, and the next save still names the file
// and the path inside it, so the channel finds its sound again.
TEST_F(RestartRestoreRun, AStartWhoseSavedProgramFileDoesNotAnswerStillComesAndKeepsTheChannel)
{
    const auto outer = dataDir.getChildFile("Nord/Backup/Vigilia.ns4b");
    ASSERT_TRUE(writeNestedBundle(outer, dir / "scratch.ns4b"));
    std::unique_ptr<juce::XmlElement> firstLayer;
    {
        RunningProgram program(dir / "answering-run.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(pickVigiliaOnChannel1(program));
        quit(program);
        if (HasFatalFailure())
            return;
        firstLayer = savedLayer(settingsDir, 0);
        ASSERT_NE(firstLayer, nullptr) << "channel 1 is not in the saved state";
        ASSERT_EQ(firstLayer->getStringAttribute("nordPath"), "Backup/Vigilia.ns4b") << firstLayer->toString();
    }
    {
        tavreltest::ScopedEnv stalled { "TAVRELDAW_QA_STALLED_FILE", outer.getFileName() };
        RunningProgram program(dir / "stalled-restart.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        auto output = program.output();
        EXPECT_TRUE(output.contains("QA: leitura parada de " + outer.getFullPathName())) << "the file was never read";
        EXPECT_TRUE(output.contains(juce::String::fromUTF8("Vigilia.ns4b n\xc3\xa3o respondeu"))) << output;
        const auto heard = playMiddleC(listener);
        EXPECT_LT(heard.rms, 1.0e-3) << "channel 1 plays a file that never answered";
        quit(program);
        if (HasFatalFailure())
            return;
        // The sound's name is the file's own and comes back with it.
        const auto layer = savedLayer(settingsDir, 0);
        ASSERT_NE(layer, nullptr) << "channel 1 is not in the saved state";
        for (const char* key : { "nordEngine", "nordPath", "nordSubpath" })
            EXPECT_EQ(layer->getStringAttribute(key), firstLayer->getStringAttribute(key)) << key;
    }
}

TEST_F(RestartRestoreRun, PadImportedFromAFolderOfThePlayersOwnIsBackAfterARestart)
{
    // The player's own folder under the documents folder, where the file
    // chooser opens; neither a stage-keyboard nor a library folder.
    const auto documents = homeDir.getChildFile("Documents");
    const auto pad = documents.getChildFile("meus pads/pad quente.nsmp4");
    nordtest::SineSampleSpec spec;
    spec.hz = kPadSampleHz;
    spec.frames = 44100;
    spec.loopFrom = 22050;
    ASSERT_TRUE(nordtest::writeFileBytes(pad, nordtest::sineSampleFile(spec)));
    {
        RunningProgram program(dir / "pad-run.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        // No pad is installed: the pad button offers the import ("i" is the
        // box's key for "Importar Pad Nord...").
        auto before = desktopinput::viewableWindowBoundsOf(program.processId());
        desktopinput::click(padButtonOnScreen(program));
        ASSERT_TRUE(program.waitForLine("PAD_CONTINUO: showPadWindow visible=0", 5000)) << program.output();
        pause(800);
        ASSERT_EQ(windowsAdded(program.processId(), before).size(), 1u) << "no box about the missing pad";
        screenshot("pad-importar-caixa.png");
        before = desktopinput::viewableWindowBoundsOf(program.processId());
        desktopinput::pressKey(XK_i);
        pause(1200);
        // The framework's file chooser: its file name box (22 px high) stands
        // 5 px above the 46 px row of its buttons, across the middle.
        const auto chooser = windowsAdded(program.processId(), before);
        ASSERT_EQ(chooser.size(), 1u) << "no file chooser";
        desktopinput::click({ chooser[0].getCentreX(), chooser[0].getBottom() - 62 });
        pause(300);
        desktopinput::typeText("meus pads/pad quente.nsmp4");
        screenshot("pad-importar-arquivo.png");
        desktopinput::pressKey(XK_Return); // into the folder, the file chosen
        pause(400);
        desktopinput::pressKey(XK_Return); // opened
        ASSERT_TRUE(program.waitForLine("PAD_CONTINUO: painel aberto", 10000)) << program.output();
        pause(800);
        const auto heard = playPadKeyA(program, listener);
        EXPECT_GT(heard.rms, 1.0e-3) << "the imported pad never reached the output\n" << program.output();
        EXPECT_NEAR(heard.hz, kPadKeyAHz, kPadKeyAHz * kPitchTolerance);
        quit(program);
        if (HasFatalFailure())
            return;
        const auto state = savedPadState(settingsDir);
        ASSERT_NE(state, nullptr) << settingsValue("chain");
        EXPECT_EQ(state->getStringAttribute("nordPadPath"), pad.getFullPathName()) << state->toString();
    }
    {
        RunningProgram program(dir / "pad-restart.txt");
        OutputListener listener;
        startProgram(program, listener);
        if (HasFatalFailure())
            return;
        // The pad is there: the button opens the panel, no box about a missing pad.
        desktopinput::click(padButtonOnScreen(program));
        ASSERT_TRUE(program.waitForLine("PAD_CONTINUO: painel aberto", 5000)) << "the pad was not restored\n"
                                                                              << program.output();
        pause(800);
        const auto heard = playPadKeyA(program, listener);
        EXPECT_GT(heard.rms, 1.0e-3) << "the restored pad is silent\n" << program.output();
        EXPECT_NEAR(heard.hz, kPadKeyAHz, kPadKeyAHz * kPitchTolerance);
        screenshot("pad-importado-reiniciado.png");
        quit(program);
        if (HasFatalFailure())
            return;
        const auto state = savedPadState(settingsDir);
        ASSERT_NE(state, nullptr) << settingsValue("chain");
        EXPECT_EQ(state->getStringAttribute("nordPadPath"), pad.getFullPathName()) << state->toString();
    }
}

// A fresh account has no Documents folder: the pad import's file chooser then
// opens in the home folder with an empty name box, so the path the player
// types from there opens the pad (a chooser started in the missing folder
// would show "Documents" in the box, and the typed path would follow it).
TEST_F(RestartRestoreRun, PadImportChooserOpensInTheHomeFolderWhenThereIsNoDocumentsFolder)
{
    ASSERT_FALSE(homeDir.getChildFile("Documents").exists());
    const auto pad = homeDir.getChildFile("meus pads/pad quente.nsmp4");
    nordtest::SineSampleSpec spec;
    spec.hz = kPadSampleHz;
    spec.frames = 44100;
    spec.loopFrom = 22050;
    ASSERT_TRUE(nordtest::writeFileBytes(pad, nordtest::sineSampleFile(spec)));

    RunningProgram program(dir / "pad-sem-documentos.txt");
    OutputListener listener;
    startProgram(program, listener);
    if (HasFatalFailure())
        return;
    auto before = desktopinput::viewableWindowBoundsOf(program.processId());
    desktopinput::click(padButtonOnScreen(program));
    ASSERT_TRUE(program.waitForLine("PAD_CONTINUO: showPadWindow visible=0", 5000)) << program.output();
    pause(800);
    ASSERT_EQ(windowsAdded(program.processId(), before).size(), 1u) << "no box about the missing pad";
    before = desktopinput::viewableWindowBoundsOf(program.processId());
    desktopinput::pressKey(XK_i);
    pause(1200);
    const auto chooser = windowsAdded(program.processId(), before);
    ASSERT_EQ(chooser.size(), 1u) << "no file chooser";
    screenshot("pad-importar-sem-documentos.png");
    // The name box starts empty: no light text pixels along its middle, from
    // past its label to its right end.
    {
        const auto shot = desktopinput::screenshot();
        const auto& c = chooser[0];
        int light = 0;
        for (int y = c.getBottom() - 69; y <= c.getBottom() - 55; ++y)
            for (int x = c.getX() + c.getWidth() * 9 / 100; x < c.getRight() - 20; ++x)
            {
                const auto p = shot.getPixelAt(x, y);
                light += juce::jmin(p.getRed(), p.getGreen(), p.getBlue()) > 150 ? 1 : 0;
            }
        EXPECT_LT(light, 20) << "the chooser's name box is not empty (" << light << " light pixels)";
    }
    desktopinput::click({ chooser[0].getCentreX(), chooser[0].getBottom() - 62 });
    pause(300);
    desktopinput::typeText("meus pads/pad quente.nsmp4");
    desktopinput::pressKey(XK_Return);
    pause(400);
    desktopinput::pressKey(XK_Return);
    EXPECT_TRUE(program.waitForLine("PAD_CONTINUO: painel aberto", 10000))
        << "the typed path did not open the pad\n" << program.output();
    EXPECT_FALSE(homeDir.getChildFile("Documents").exists());
    if (!HasFailure())
    {
        pause(800);
        const auto heard = playPadKeyA(program, listener);
        EXPECT_GT(heard.rms, 1.0e-3) << "the imported pad never reached the output\n" << program.output();
    }
    else
    {
        desktopinput::pressKey(XK_Escape);
        pause(300);
        desktopinput::pressKey(XK_Escape);
    }
    quit(program);
}
} // namespace restartrestorerun
