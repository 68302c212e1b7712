// The channel effects dock in the real program under real mouse events: with
// two test effects in the scanned list and channel 1 selected by a click on
// its strip, a click on the dock's add card opens the effect browser, a click
// on a row puts that effect on the channel's first insert (the chain kept at
// the quit holds both effects on channel 1's inserts), and the dock's card
// shows it; the plug-in manager then lists the two effects as cards, and
// Return opens the selected one in a preview window of its own.
#include "ChannelFxDockOnScreen.h"
#include "PluginManagerOnScreen.h"
#include "DesktopInput.h"
#include "EditorOnScreen.h"
#include "OutputLines.h"
#include "SavedChain.h"
#include "MainLayoutOnScreen.h"
#include "ProgramRun.h"
#include "plugins/PluginQuarantine.h"
#include "plugins/ui/ChannelFxDock.h"
#include "plugins/ui/PluginCollectionView.h"
#include "plugins/ui/PluginManagerWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <csignal>

using namespace programrun;

namespace fxdockrun
{
using fxdockonscreen::DockGeometry;
using fxdockonscreen::geometryFor;

class ChannelFxDockRun : public ProgramRunInWindow
{
protected:
    // The scanned list the program reads at start: the two test effects (and
    // the bundles given), with the scan folders given ("enabled|kind|path" lines).
    void writePluginList(const juce::StringArray& extraBundles = {}, const juce::String& scanLocations = {})
    {
        juce::KnownPluginList known;
        juce::VST3PluginFormat vst3;
        juce::StringArray bundles;
        for (auto* name : { "TavrelTestMultiBus", "TavrelTestPlate" })
            bundles.add(juce::File(TAVREL_TEST_VST3_DIR).getChildFile(juce::String(name) + ".vst3").getFullPathName());
        bundles.addArray(extraBundles);
        for (const auto& bundle : bundles)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            vst3.findAllTypesForFile(found, bundle);
            for (auto* d : found)
                known.addType(*d);
        }
        ASSERT_EQ(known.getNumTypes(), bundles.size());
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings(settingsDir.getChildFile("TavrelDAW.settings"), o);
        auto xml = known.createXml();
        settings.setValue("pluginList", xml.get());
        if (scanLocations.isNotEmpty())
            settings.setValue("tavreldawPluginScanLocations", scanLocations);
        ASSERT_TRUE(settings.saveIfNeeded());
    }
};

using pluginmanageronscreen::ManagerGeometry;
using pluginmanageronscreen::managerGeometry;

TEST_F(ChannelFxDockRun, AddCardOpensTheBrowserAndARowFillsTheFirstInsert)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    writePluginList();
    RunningProgram program(dir / "run.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    ASSERT_TRUE(program.waitForLine("TIMBRES_LAYOUT: origin=", 20000)) << program.output();
    desktopinput::pause(2500);

    // Channel 1 chosen as a player chooses it: a press on its strip's card (its top margin).
    {
        const auto editor = editoronscreen::lastEditorLayout(program.output());
        ASSERT_TRUE(editor.valid && !editor.card.isEmpty()) << program.output();
        desktopinput::click(editor.screen(editor.card.getTopLeft() + juce::Point<int>(12, 3)));
        ASSERT_TRUE(program.waitForLine("TIMBRES: canal selecionado 1", 5000)) << program.output();
        desktopinput::pause(600);
    }

    const auto l = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(l.valid);
    const auto r = l.compute();
    ASSERT_TRUE(r.desktopShell);
    ASSERT_FALSE(r.bottomDock.isEmpty());
    const juce::Rectangle<int> main(0, 0, l.input.width, l.input.height);
    const auto g = geometryFor(r.bottomDock, main, 2, 0);
    ASSERT_FALSE(g.firstRow.isEmpty());
    EXPECT_TRUE(
        desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("channel-fx-dock-empty.png")));

    desktopinput::click(l.centreOnScreen(g.addCard));
    desktopinput::pause(800);
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("channel-fx-browser.png")));

    // Rows are in natural order: "TavrelTest Multi Bus" before "TavrelTest Plate".
    desktopinput::click(l.centreOnScreen(g.firstRow.withTrimmedLeft(60).withTrimmedRight(140)));
    ASSERT_TRUE(program.waitForLine("FX_DOCK: insert channel=1 slot=1 name=TavrelTest Multi Bus", 15000))
        << program.output();
    desktopinput::pause(600);
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("channel-fx-dock.png")));

    // The next add goes into the second insert.
    const auto second = geometryFor(r.bottomDock, main, 2, 1);
    desktopinput::click(l.centreOnScreen(second.addCard));
    desktopinput::pause(800);
    desktopinput::click(l.centreOnScreen(second.firstRow.translated(0, 60).withTrimmedLeft(60).withTrimmedRight(140)));
    ASSERT_TRUE(program.waitForLine("FX_DOCK: insert channel=1 slot=2 name=TavrelTest Plate", 15000))
        << program.output();
    desktopinput::pause(600);
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("channel-fx-dock-two.png")));

    // In MIDI learn mode the first insert's power button picks its on/off
    // command as the learn target instead of switching it.
    desktopinput::click(l.centreOnScreen(r.nav[(size_t) mainlayout::navMidi]));
    ASSERT_TRUE(program.waitForLine("MIDI MAP: modo de aprendizado visual aberto", 5000)) << program.output();
    desktopinput::pause(800);
    const auto learning = layoutonscreen::lastLayout(program.output());
    const auto learnDock = geometryFor(learning.compute().bottomDock, main, 2, 2);
    desktopinput::click(learning.centreOnScreen(learnDock.firstPower));
    ASSERT_TRUE(program.waitForLine(juce::String::fromUTF8("MIDI MAP: ação selecionada: Liga/desliga TavrelTest Multi "
                                                           "Bus  Canal 1 (kind=12 arg=202)"),
                                    5000))
        << program.output();
    EXPECT_TRUE(
        desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("channel-fx-learn-bypass.png")));
    desktopinput::click(learning.centreOnScreen(learning.compute().nav[(size_t) mainlayout::navMidi]));
    ASSERT_TRUE(program.waitForLine("NAV: Mapear MIDI concluido", 5000)) << program.output();
    desktopinput::pause(800);

    // The manager lists the same two effects as cards.
    desktopinput::click(l.centreOnScreen(r.nav[(size_t) mainlayout::navPlugins]));
    ASSERT_TRUE(program.waitForLine("NAV: Plugins", 5000)) << program.output();
    desktopinput::pause(1200);
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("plugin-manager.png")));

    // Return in the search field opens the selected card in a preview window
    // (the multi-bus effect has no editor of its own: the generic one).
    const auto window = PluginManagerWindow::sizeFor(desktopinput::screenBounds());
    desktopinput::click({ window.getX() + 265 + 120, window.getY() + 44 });
    desktopinput::pause(300);
    desktopinput::pressKey(XK_Return);
    EXPECT_TRUE(outputlines::waitUntil(
        [&] { return program.windowTitles().joinIntoString("|").contains("TavrelTest Multi Bus"); }, 10000))
        << "no preview window: " << program.windowTitles().joinIntoString("|") << "\n" << program.output();
    desktopinput::pause(500);
    EXPECT_TRUE(desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("plugin-preview.png")));
    EXPECT_FALSE(program.output().contains("PLUGIN_PREVIEW open_failed")) << program.output();

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
    // The quit kept channel 1's inserts: its first two hosted slots (2 and 3)
    // hold the two effects in the order they were clicked.
    const auto engine = savedchain::savedEngineState(settingsDir);
    ASSERT_NE(engine, nullptr) << settingsValue("chain");
    juce::String inserts;
    for (auto* insert : engine->getChildWithTagNameIterator("INSERT"))
        inserts << insert->getIntAttribute("slot", -1) << "=" << insert->getStringAttribute("id") << "\n";
    EXPECT_TRUE(inserts.contains("2=VST3-TavrelTest Multi Bus-")) << inserts;
    EXPECT_TRUE(inserts.contains("3=VST3-TavrelTest Plate-")) << inserts;
}
// The manager's sidebar, detail pane and header under real events: the
// location tabs filter the cards by the kind of folder they lie in (checked
// through "Mostrar no Explorer", whose request a self-test run logs instead
// of starting a file manager), the gear opens the options menu, and the
// header's "X" ends the modal manager so the main window answers again.
TEST_F(ChannelFxDockRun, ManagerLocationTabsRevealAndClose)
{
    if (!desktopinput::available())
        GTEST_SKIP() << "no XTest extension on the display";
    const juce::File zam("/usr/lib/vst3/ZamComp.vst3");
    if (!zam.isDirectory())
        GTEST_SKIP() << "zam-plugins is not installed";
    // The test bundles' folder is the user's own; zam's is a system default.
    writePluginList({ zam.getFullPathName() }, "1|1|" + juce::String(TAVREL_TEST_VST3_DIR));
    RunningProgram program(dir / "manager.txt");
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForLine("console=1", 60000)) << program.output();
    desktopinput::pause(2500);
    const auto l = layoutonscreen::lastLayout(program.output());
    ASSERT_TRUE(l.valid);
    const auto r = l.compute();
    desktopinput::click(l.centreOnScreen(r.nav[(size_t) mainlayout::navPlugins]));
    ASSERT_TRUE(program.waitForLine("NAV: Plugins", 5000)) << program.output();
    const auto m = managerGeometry();
    ASSERT_TRUE(desktopinput::waitForWindowAt(program.processId(), m.window, 10000)) << m.window.toString();

    // "Personalizado": the two test effects; the first is selected.
    desktopinput::click(m.locationTab[2].getCentre());
    desktopinput::pause(500);
    EXPECT_TRUE(desktopinput::saveScreenshot(
        desktopinput::screenshotFolder().getChildFile("plugin-manager-location-personalizado.png")));
    desktopinput::click(m.reveal.getCentre());
    ASSERT_TRUE(program.waitForLine("REVEAL: " + juce::String(TAVREL_TEST_VST3_DIR) + "/TavrelTest", 5000))
        << program.output();
    EXPECT_FALSE(program.output().contains("REVEAL: " + zam.getFullPathName()));

    // "Padrão do sistema": zam only.
    desktopinput::click(m.locationTab[1].getCentre());
    desktopinput::pause(500);
    EXPECT_TRUE(desktopinput::saveScreenshot(
        desktopinput::screenshotFolder().getChildFile("plugin-manager-location-padrao.png")));
    desktopinput::click(m.reveal.getCentre());
    ASSERT_TRUE(program.waitForLine("REVEAL: " + zam.getFullPathName(), 5000)) << program.output();

    // The gear's options menu, then its dismissal.
    const auto withoutMenu = desktopinput::viewableWindowBoundsOf(program.processId()).size(); // main, manager
    desktopinput::click(m.gear.getCentre());
    EXPECT_TRUE(desktopinput::waitForMoreWindowsThan(program.processId(), withoutMenu, 10000)) << "no menu opened";
    EXPECT_TRUE(
        desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("plugin-manager-options.png")));
    desktopinput::pressKey(XK_Escape);
    EXPECT_TRUE(desktopinput::waitForAtMostWindows(program.processId(), withoutMenu, 10000)) << "the menu stayed open";

    // "+ Adicionar pasta" asks for a folder in a chooser of its own; dismissed,
    // it leaves the folders as they were.
    const auto before = desktopinput::viewableWindowBoundsOf(program.processId()).size();
    desktopinput::click(m.addFolder.getCentre());
    EXPECT_TRUE(desktopinput::waitForMoreWindowsThan(program.processId(), before, 10000)) << "no folder chooser";
    EXPECT_TRUE(
        desktopinput::saveScreenshot(desktopinput::screenshotFolder().getChildFile("plugin-manager-add-folder.png")));
    desktopinput::pressKey(XK_Escape);
    EXPECT_TRUE(desktopinput::waitForAtMostWindows(program.processId(), before, 10000)) << "the chooser stayed open";
    EXPECT_EQ(desktopinput::viewableWindowBoundsOf(program.processId()).size(), before);

    // The header's "X" closes the manager; the main window's rail answers again.
    desktopinput::click(m.close.getCentre());
    EXPECT_TRUE(desktopinput::waitForWindowGone(program.processId(), m.window, 10000)) << "the manager stayed open";
    desktopinput::click(l.centreOnScreen(r.nav[(size_t) mainlayout::navPlugins]));
    const auto opened = [&] {
        return program.output().indexOf("NAV: Plugins") != program.output().lastIndexOf("NAV: Plugins");
    };
    for (int wait = 0; wait < 50 && !opened(); ++wait)
        desktopinput::pause(100);
    EXPECT_TRUE(opened()) << program.output();

    program.sendSignal(SIGTERM);
    ASSERT_TRUE(program.waitForExit(30000)) << program.output();
}
} // namespace fxdockrun
