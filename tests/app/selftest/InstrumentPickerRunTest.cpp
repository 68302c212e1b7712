#include "DesktopInput.h"
#include "MainLayoutOnScreen.h"
#include "OutputLines.h"
#include "OutputListener.h"
#include "ProgramRun.h"
#include "SavedChain.h"
#include "support/JackMidiDevice.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <map>

using namespace programrun;

namespace pickerrun
{
using desktopinput::pause;
using outputlines::field;
using outputlines::lastLine;
using outputlines::onScreen;
using outputlines::originOf;
using outputlines::waitUntil;

// The add and open buttons of the shown strips (channel 1..14), in the editor's
// coordinates, from the last "TIMBRES_STRIPS:" line.
struct StripButtons
{
    juce::Rectangle<int> add, open;
};
std::map<int, StripButtons> stripButtons(const juce::String& output)
{
    std::map<int, StripButtons> strips;
    juce::StringArray items;
    items.addTokens(lastLine(output, "TIMBRES_STRIPS:"), " ", {});
    for (const auto& item : items)
    {
        juce::StringArray parts;
        parts.addTokens(item, ":", {});
        if (parts.size() < 3)
            continue;
        strips[parts[0].getIntValue()] = { outputlines::rect(parts[1].fromFirstOccurrenceOf("add=", false, false)),
                                           outputlines::rect(parts[2].fromFirstOccurrenceOf("open=", false, false)) };
    }
    return strips;
}

// The screen centre of a strip button of channel (1..14).
juce::Point<int> stripButtonOnScreen(RunningProgram& program, int channel, bool open)
{
    const auto output = program.output();
    const auto strips = stripButtons(output);
    const auto it = strips.find(channel);
    EXPECT_NE(it, strips.end()) << lastLine(output, "TIMBRES_STRIPS:");
    if (it == strips.end())
        return {};
    const auto r = open ? it->second.open : it->second.add;
    EXPECT_FALSE(r.isEmpty()) << lastLine(output, "TIMBRES_STRIPS:");
    return onScreen(output, originOf(lastLine(output, "TIMBRES_LAYOUT: ")), r.getCentre());
}

// From the picker's last "PICKER_LAYOUT:" line: a filter button (0..9) on screen.
juce::Point<int> pickerFilterOnScreen(RunningProgram& program, int filter)
{
    const auto output = program.output();
    const auto line = lastLine(output, "PICKER_LAYOUT: ");
    juce::StringArray filters;
    filters.addTokens(field(line, "filtros"), ";", {});
    EXPECT_EQ(filters.size(), 10) << line;
    const auto r = outputlines::rect(filters[filter]);
    EXPECT_FALSE(r.isEmpty()) << line;
    return onScreen(output, originOf(line), r.getCentre());
}

// A point on the name of a list row (rows of 56 pixels, no section headers).
juce::Point<int> pickerRowOnScreen(RunningProgram& program, int row)
{
    const auto output = program.output();
    const auto line = lastLine(output, "PICKER_LAYOUT: ");
    const auto list = outputlines::rect(field(line, "lista"));
    EXPECT_FALSE(list.isEmpty()) << line;
    return onScreen(output, originOf(line), juce::Point<int>(list.getX() + 120, list.getY() + 28 + 56 * row));
}

void screenshot(const char* name)
{
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile(name)));
}

using savedchain::saveEngineChain;

// How many pixels of the screen rectangle carry the console's error red (0xffd83a3a).
int errorRedPixels(const juce::Image& screen, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection(screen.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = screen.getPixelAt(x, y);
            n += c.getRed() > 150 && c.getGreen() < 100 && c.getBlue() < 100 ? 1 : 0;
        }
    return n;
}

using InstrumentEditorRun = ProgramRun;

// The real program's console under real pointer and key input through the X
// server: channel 1's "Escolher timbre" opens the timbre picker, "Órgãos" lists
// the organ engine's four models, a double click loads one and its editor
// opens, and a key on a JACK keyboard sounds at the program's output;
// channel 2 takes a SoundFont found by typing its name, and its "SF2" button
// opens the bank's presets, where program 41 is chosen with the arrow keys.
// Screenshots of the picker with the organs, the organ editor and the preset menu.
TEST_F(InstrumentEditorRun, OrganFromThePickerAndASoundFontPresetUnderRealInput)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    ASSERT_TRUE(dataDir.getChildFile("SoundFonts").createDirectory());
    ASSERT_TRUE(timGm.copyFileTo(dataDir.getChildFile("SoundFonts/TimGM6mb.sf2")));
    // A window tall enough for the whole console page (its open buttons lie at the strips' feet).
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x960");
    tavreltest::JackMidiDevice keyboard("Teclado de Teste");
    ASSERT_TRUE(keyboard.ok());
    const int keys = keyboard.addOutput("out");
    ASSERT_GE(keys, 0);

    RunningProgram program(dir / "picker-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    ASSERT_TRUE(program.waitForLine("id=jack:Teclado de Teste:out  -> LIGADA", 15000)) << program.output();
    pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());

    // Channel 1's add button: the picker opens for it.
    desktopinput::click(stripButtonOnScreen(program, 1, false));
    ASSERT_TRUE(program.waitForLine("PICKER_LAYOUT: ", 5000)) << program.output();
    ASSERT_TRUE(program.output().contains("PICKER_LAYOUT: origin=")
                && lastLine(program.output(), "PICKER_LAYOUT: ").contains("canal=1"))
        << program.output();
    pause(300);

    // "Órgãos": the four organ models.
    desktopinput::click(pickerFilterOnScreen(program, 4));
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("PICKER: filtro \xc3\x93rg\xc3\xa3os: 4 timbres"), 5000))
        << program.output();
    pause(300);
    screenshot("picker-orgaos.png");

    // A double click on "Pipe Organ" (the third row) loads it and opens its editor.
    desktopinput::doubleClick(pickerRowOnScreen(program, 2));
    ASSERT_TRUE(
        program.waitForLine(juce::String::fromUTF8("TIMBRES: editor do \xc3\xb3rg\xc3\xa3o aberto no canal 1"), 5000))
        << program.output();
    pause(600);
    screenshot("organ-editor-from-picker.png");

    // Silent until a key is played; then the organ sounds at the program's output.
    {
        OutputListener listener;
        ASSERT_TRUE(listener.connect(15000)) << program.output();
        EXPECT_EQ(listener.waitForSound(800), 0.0) << "sound before any key was played";
        // A key played again when nothing came: a loaded machine's JACK server can
        // skip the cycle that carried it.
        double sound = 0.0;
        for (int attempt = 0; attempt < 4 && sound == 0.0; ++attempt)
        {
            keyboard.play(keys, 0x90, 69, 100);
            sound = listener.waitForSound(2500);
            pause(200);
            keyboard.play(keys, 0x80, 69, 0);
        }
        EXPECT_GT(sound, 0.0) << "the organ did not sound\n" << program.output();
    }

    // Escape closes the organ editor; the console is back.
    desktopinput::pressKey(XK_Escape);
    pause(600);

    // Channel 2: the picker, the SoundFont found by typing, Return loads it.
    desktopinput::click(stripButtonOnScreen(program, 2, false));
    ASSERT_TRUE(waitUntil([&] { return lastLine(program.output(), "PICKER_LAYOUT: ").contains("canal=2"); }, 5000))
        << program.output();
    pause(300);
    for (auto key : { XK_t, XK_i, XK_m, XK_g, XK_m })
        desktopinput::pressKey(key);
    pause(200);
    desktopinput::pressKey(XK_Return);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto strips = stripButtons(program.output());
            const auto it = strips.find(2);
            return it != strips.end() && !it->second.open.isEmpty();
        },
        10000))
        << program.output();
    pause(400);

    // "SF2" opens the presets; with the pointer away from the menu, 40 steps down
    // from the current preset (program 1) and Return choose program 41.
    desktopinput::click(stripButtonOnScreen(program, 2, true));
    ASSERT_TRUE(program.waitForLine("SF2: presets do canal 2 abertos", 5000)) << program.output();
    pause(500);
    screenshot("soundfont-presets.png");
    const auto windows = desktopinput::viewableWindowBoundsOf(program.processId());
    const auto main = desktopinput::windowBoundsOf(program.processId());
    juce::Point<int> away;
    bool found = false;
    for (auto p : { main.getTopLeft() + juce::Point<int>(8, 8), main.getTopRight() + juce::Point<int>(-8, 8),
                    main.getBottomLeft() + juce::Point<int>(8, -8), main.getBottomRight() + juce::Point<int>(-8, -8) })
    {
        bool inMenu = false;
        for (auto w : windows)
            inMenu = inMenu || (w != main && w.contains(p));
        if (!inMenu)
        {
            away = p;
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found) << "the preset menu covers the whole window";
    desktopinput::moveTo(away);
    pause(300);
    for (int i = 0; i < 40; ++i)
        desktopinput::pressKey(XK_Down);
    desktopinput::pressKey(XK_Return);
    EXPECT_TRUE(program.waitForLine("SF2: canal 2 preset 41 \"Violin\"", 5000)) << program.output();
    pause(400);
    screenshot("soundfont-preset-chosen.png");

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    // The chain the quit kept holds what the clicks and keys chose: the organ
    // on channel 1, the bank on channel 2 at its 41st preset (index 40).
    {
        const auto engine = savedchain::savedEngineState(settingsDir);
        ASSERT_NE(engine, nullptr) << settingsValue("chain");
        std::map<int, const juce::XmlElement*> byIndex;
        for (auto* layer : engine->getChildWithTagNameIterator("LAYER"))
            byIndex[layer->getIntAttribute("index", -1)] = layer;
        ASSERT_EQ(byIndex.count(0), 1u) << engine->toString();
        ASSERT_EQ(byIndex.count(1), 1u) << engine->toString();
        EXPECT_TRUE(byIndex[0]->getBoolAttribute("tavrelOrgan")) << engine->toString();
        EXPECT_TRUE(byIndex[1]->getBoolAttribute("soundFont")) << engine->toString();
        EXPECT_TRUE(byIndex[1]->getStringAttribute("sfPath").endsWith("TimGM6mb.sf2")) << engine->toString();
        EXPECT_EQ(byIndex[1]->getIntAttribute("sfPreset", -1), 40) << "the preset chosen was not kept";
    }
    for (auto* shot : { "picker-orgaos.png", "organ-editor-from-picker.png", "soundfont-presets.png" })
        EXPECT_GT(desktopinput::screenshotFolder().getChildFile(shot).getSize(), 1000) << shot;
}

// A bank copied into the SoundFont folder while the program runs: channel 1's
// "Escolher timbre" opens the picker, which reads the folder again (off the
// window's thread) and offers it; typing its name and Return load it, and the
// strip shows the bank's "SF2" button.
TEST_F(InstrumentEditorRun, ABankCopiedInWhileTheProgramRunsIsOfferedWhenThePickerOpens)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    ASSERT_TRUE(dataDir.getChildFile("SoundFonts").createDirectory());
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x960");

    RunningProgram program(dir / "picker-new-bank-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());

    ASSERT_TRUE(timGm.copyFileTo(dataDir.getChildFile("SoundFonts/Nova Banca.sf2")));
    desktopinput::click(stripButtonOnScreen(program, 1, false));
    ASSERT_TRUE(waitUntil([&] { return lastLine(program.output(), "PICKER_LAYOUT: ").contains("canal=1"); }, 5000))
        << program.output();
    ASSERT_TRUE(program.waitForLine("SF2: pasta de SoundFonts lida: 1 arquivos", 10000)) << program.output();
    pause(300);
    for (auto key : { XK_n, XK_o, XK_v, XK_a })
        desktopinput::pressKey(key);
    pause(200);
    desktopinput::pressKey(XK_Return);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto strips = stripButtons(program.output());
            const auto it = strips.find(1);
            return it != strips.end() && !it->second.open.isEmpty();
        },
        10000))
        << program.output();

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

// A saved setup whose SoundFont file and library sound are gone: after the
// notice banner has gone, each of the two channels still tells on screen that
// its sound failed to load (the engine's failure text in red on its strip).
TEST_F(InstrumentEditorRun, RestoredChannelWhoseSoundIsMissingKeepsSayingSo)
{
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    auto soundFont = std::make_unique<juce::XmlElement>("LAYER");
    soundFont->setAttribute("index", 0);
    soundFont->setAttribute("soundFont", 1);
    soundFont->setAttribute("sfPath", (dir / "sumiu/Perdido.sf2").getFullPathName());
    soundFont->setAttribute("sfPreset", 0);
    layers.push_back(std::move(soundFont));
    auto library = std::make_unique<juce::XmlElement>("LAYER");
    library->setAttribute("index", 2);
    library->setAttribute("timbre", "Grand Perdido");
    library->setAttribute("lib", "Tavrel Live");
    layers.push_back(std::move(library));
    ASSERT_TRUE(saveEngineChain(settingsDir, std::move(layers)));
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x960");

    RunningProgram program(dir / "missing-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    const auto banner = juce::String::fromUTF8("AVISO: Falha ao carregar \xe2\x80\x94 Perdido (SF2) (canal 1)");
    ASSERT_TRUE(program.waitForLine(banner, 20000)) << program.output();
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("Falha ao carregar \xe2\x80\x94 Grand Perdido (canal 3)"), 20000))
        << program.output();
    pause(3200); // the banner has gone (2.6 s)
    const auto screen = desktopinput::screenshot();
    ASSERT_TRUE(screen.isValid());
    desktopinput::savePng(screen, desktopinput::screenshotFolder().getChildFile("restored-sound-missing.png"));
    for (int channel : { 1, 3 })
    {
        const auto output = program.output();
        const auto strips = stripButtons(output);
        ASSERT_NE(strips.find(channel), strips.end()) << lastLine(output, "TIMBRES_STRIPS:");
        const auto add = strips.at(channel).add;
        ASSERT_FALSE(add.isEmpty()) << lastLine(output, "TIMBRES_STRIPS:");
        const auto origin = originOf(lastLine(output, "TIMBRES_LAYOUT: "));
        const juce::Rectangle<int> onScreenArea(onScreen(output, origin, add.getTopLeft()),
                                                onScreen(output, origin, add.getBottomRight()));
        EXPECT_GT(errorRedPixels(screen, onScreenArea), 30) << "channel " << channel << " at " << onScreenArea.toString();
    }
    // An empty channel without a failure shows none.
    {
        const auto output = program.output();
        const auto add = stripButtons(output).at(2).add;
        const auto origin = originOf(lastLine(output, "TIMBRES_LAYOUT: "));
        EXPECT_EQ(errorRedPixels(screen, { onScreen(output, origin, add.getTopLeft()),
                                           onScreen(output, origin, add.getBottomRight()) }),
                  0);
    }
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

// The picker opened on a channel that holds an organ starts on "Órgãos";
// "Todos", clicked, lists every family again (the SoundFont and the import
// actions beside the four organs).
TEST_F(InstrumentEditorRun, TodosAfterOpeningOnAFamilyListsEverySound)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    ASSERT_TRUE(dataDir.getChildFile("SoundFonts").createDirectory());
    ASSERT_TRUE(timGm.copyFileTo(dataDir.getChildFile("SoundFonts/TimGM6mb.sf2")));
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x960");

    RunningProgram program(dir / "todos-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_STRIPS:", 20000)) << program.output();
    pause(2500); // the splash goes
    desktopinput::focusWindowOf(program.processId());

    // An organ on channel 1, from the picker's "Órgãos".
    desktopinput::click(stripButtonOnScreen(program, 1, false));
    ASSERT_TRUE(program.waitForLine("PICKER_LAYOUT: ", 5000)) << program.output();
    pause(300);
    desktopinput::click(pickerFilterOnScreen(program, 4));
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("PICKER: filtro \xc3\x93rg\xc3\xa3os: 4 timbres"), 5000))
        << program.output();
    pause(300);
    desktopinput::doubleClick(pickerRowOnScreen(program, 0));
    ASSERT_TRUE(
        program.waitForLine(juce::String::fromUTF8("TIMBRES: editor do \xc3\xb3rg\xc3\xa3o aberto no canal 1"), 5000))
        << program.output();
    pause(600);
    desktopinput::pressKey(XK_Escape);
    pause(600);

    // Opened again from the organ channel's sound chooser: the organs only.
    const int layouts = outputlines::countOf(program.output(), "PICKER_LAYOUT: ");
    juce::Point<int> chooser;
    {
        const auto output = program.output();
        juce::StringArray items;
        items.addTokens(lastLine(output, "TIMBRES_STRIPS:"), " ", {});
        for (const auto& item : items)
            if (item.startsWith("1:"))
                chooser = onScreen(
                    output, originOf(lastLine(output, "TIMBRES_LAYOUT: ")),
                    outputlines::rect(
                        item.fromFirstOccurrenceOf("chooser=", false, false).upToFirstOccurrenceOf(":", false, false))
                        .getCentre());
    }
    ASSERT_NE(chooser, juce::Point<int>()) << lastLine(program.output(), "TIMBRES_STRIPS:");
    desktopinput::click(chooser);
    ASSERT_TRUE(waitUntil([&] { return outputlines::countOf(program.output(), "PICKER_LAYOUT: ") > layouts; }, 5000))
        << program.output();
    EXPECT_FALSE(lastLine(program.output(), "PICKER_ROWS: ").contains("TimGM6mb"))
        << lastLine(program.output(), "PICKER_ROWS: ");
    pause(300);

    // "Todos": more than the four organs.
    const int filters = outputlines::countOf(program.output(), "PICKER: filtro Todos: ");
    desktopinput::click(pickerFilterOnScreen(program, 0));
    ASSERT_TRUE(
        waitUntil([&] { return outputlines::countOf(program.output(), "PICKER: filtro Todos: ") > filters; }, 5000))
        << program.output();
    const auto todos = lastLine(program.output(), "PICKER: filtro Todos: ");
    EXPECT_GT(todos.getIntValue(), 4) << todos; // the line after its prefix: "N timbres"
    pause(300);
    screenshot("picker-todos.png");

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}
// A SoundFont channel at "Synth Bass 2" (General MIDI program 39): its "SF2"
// button opens the bank's presets, and the arrow keys, pressed as a player
// presses them, walk from the current preset: three steps down reach "Cello"
// (program 42) with the pointer left on the button it clicked; with the
// pointer moved off the menu, three steps up come back to "Synth Bass 2" and
// three steps down reach "Cello" again.
TEST_F(InstrumentEditorRun, PresetMenuArrowKeysWalkFromTheCurrentPreset)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    auto soundFont = std::make_unique<juce::XmlElement>("LAYER");
    soundFont->setAttribute("index", 0);
    soundFont->setAttribute("soundFont", 1);
    soundFont->setAttribute("sfPath", timGm.getFullPathName());
    soundFont->setAttribute("sfPreset", 39);
    layers.push_back(std::move(soundFont));
    ASSERT_TRUE(saveEngineChain(settingsDir, std::move(layers)));
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", "1280x960");

    RunningProgram program(dir / "preset-keys-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(waitUntil([&] { return !stripButtons(program.output())[1].open.isEmpty(); }, 20000))
        << program.output();
    pause(2500); // the splash goes
    ASSERT_TRUE(desktopinput::focusWindowOf(program.processId()));

    struct Walk
    {
        unsigned long key;
        bool pointerAway;
        const char* chosen;
    };
    const Walk walks[] = { { XK_Down, false, "SF2: canal 1 preset 43 \"Cello\"" },
                           { XK_Up, true, "SF2: canal 1 preset 40 \"Synth Bass 2\"" },
                           { XK_Down, true, "SF2: canal 1 preset 43 \"Cello\"" } };
    int opened = 0;
    for (const auto& walk : walks)
    {
        desktopinput::click(stripButtonOnScreen(program, 1, true));
        ASSERT_TRUE(program.waitForCount("SF2: presets do canal 1 abertos", ++opened, 5000)) << program.output();
        pause(500);
        if (walk.pointerAway)
        {
            const auto windows = desktopinput::viewableWindowBoundsOf(program.processId());
            const auto main = desktopinput::windowBoundsOf(program.processId());
            juce::Point<int> away;
            for (auto p :
                 { main.getTopLeft() + juce::Point<int>(8, 8), main.getTopRight() + juce::Point<int>(-8, 8),
                   main.getBottomLeft() + juce::Point<int>(8, -8), main.getBottomRight() + juce::Point<int>(-8, -8) })
            {
                bool inMenu = false;
                for (auto w : windows)
                    inMenu = inMenu || (w != main && w.contains(p));
                if (!inMenu && away == juce::Point<int>())
                    away = p;
            }
            ASSERT_NE(away, juce::Point<int>()) << "the preset menu covers the whole window";
            desktopinput::moveTo(away);
            pause(300);
        }
        for (int i = 0; i < 3; ++i)
            desktopinput::pressKey(walk.key);
        screenshot(walk.key == XK_Up ? "soundfont-presets-up.png" : "soundfont-presets-down.png");
        const int before = outputlines::countOf(program.output(), walk.chosen);
        desktopinput::pressKey(XK_Return);
        EXPECT_TRUE(program.waitForCount(walk.chosen, before + 1, 5000)) << program.output();
        pause(400);
    }

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
    // The chain the quit kept plays the last preset walked to: "Cello", index 42.
    const auto engine = savedchain::savedEngineState(settingsDir);
    ASSERT_NE(engine, nullptr) << settingsValue("chain");
    const juce::XmlElement* channelOne = nullptr;
    for (auto* layer : engine->getChildWithTagNameIterator("LAYER"))
        if (layer->getIntAttribute("index", -1) == 0)
            channelOne = layer;
    ASSERT_NE(channelOne, nullptr) << engine->toString();
    EXPECT_EQ(channelOne->getIntAttribute("sfPreset", -1), 42) << "the preset walked to was not kept";
}
// A restored setup (a SoundFont on channel 1) in a narrow window, where the
// strips' MIDI channel chooser sits in their column, resized to a wide one,
// where it sits in their foot, as a player drags the window's corner, and the
// other way round: once the window has settled, every shown chooser reads
// closed what the first entry of its list reads ("Todos" in the foot,
// "Canal: Todos" in the column).
struct WindowSizes
{
    const char* start;
    int width, height; // the size it is then given
};

class MidiChannelChooserRun : public ProgramRun, public ::testing::WithParamInterface<WindowSizes>
{};

TEST_P(MidiChannelChooserRun, TheClosedChooserReadsItsListsEntry)
{
    const auto sizes = GetParam();
    const juce::File timGm("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!timGm.existsAsFile())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    std::vector<std::unique_ptr<juce::XmlElement>> layers;
    auto soundFont = std::make_unique<juce::XmlElement>("LAYER");
    soundFont->setAttribute("index", 0);
    soundFont->setAttribute("soundFont", 1);
    soundFont->setAttribute("sfPath", timGm.getFullPathName());
    soundFont->setAttribute("sfPreset", 0);
    layers.push_back(std::move(soundFont));
    ASSERT_TRUE(saveEngineChain(settingsDir, std::move(layers)));
    tavreltest::ScopedEnv window("TAVRELDAW_QA_WINDOW", sizes.start);

    RunningProgram program(dir / "midi-channel-run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_CANAL_MIDI: 1=", 20000)) << program.output();
    pause(3000); // the splash goes and the restore settles
    // Channel 1's list entry as the first layout names it.
    const auto listEntry = [](const juce::String& line) {
        return line.fromFirstOccurrenceOf(" 1=", false, false)
            .upToFirstOccurrenceOf(";", false, false)
            .fromFirstOccurrenceOf("/", false, false);
    };
    const auto before = lastLine(program.output(), "TIMBRES_CANAL_MIDI:");
    const int layouts = outputlines::countOf(program.output(), "TIMBRES_LAYOUT: ");
    ASSERT_TRUE(desktopinput::resizeWindowOf(program.processId(), sizes.width, sizes.height));
    ASSERT_TRUE(waitUntil([&] { return outputlines::countOf(program.output(), "TIMBRES_LAYOUT: ") > layouts; }, 10000))
        << program.output();
    pause(1500);
    const auto line = lastLine(program.output(), "TIMBRES_CANAL_MIDI:");
    // The resize moved the chooser between the column and the foot.
    EXPECT_NE(listEntry(line), listEntry(before)) << before << "\n" << line;
    juce::StringArray entries;
    entries.addTokens(line, ";", {});
    entries.trim();
    entries.removeEmptyStrings();
    EXPECT_FALSE(entries.isEmpty()) << program.output();
    for (const auto& e : entries)
    {
        const auto texts = e.fromFirstOccurrenceOf("=", false, false);
        EXPECT_EQ(texts.upToFirstOccurrenceOf("/", false, false), texts.fromFirstOccurrenceOf("/", false, false))
            << e << "\n"
            << line;
    }
    screenshot((juce::String("midi-channel-") + sizes.start + "-to-" + juce::String(sizes.width) + "x"
                + juce::String(sizes.height) + ".png")
                   .toRawUTF8());
    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    expectCleanEnd(program, program.output());
}

INSTANTIATE_TEST_SUITE_P(Sizes, MidiChannelChooserRun,
                         ::testing::Values(WindowSizes { "850x650", 1280, 960 }, WindowSizes { "1280x960", 850, 650 }));
} // namespace pickerrun
