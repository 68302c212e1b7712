// The MIDI mapping page: its layout at the main window's sizes (worked
// numbers), its drawing, the gestures that reach its callbacks (mouse, wheel
// and keys through a real window peer), its status line, and the catalogue
// the main window builds from the live maps.
#include "main/MainComponent.h"
#include "main/MappingCatalogue.h"

#include "engine/TimbresProcessor.h"
#include "midi/LearnTargetResolver.h"
#include "midi/MappingEditor.h"
#include "midi/MidiLearn.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapState.h"
#include "midi/ui/MidiMappingPanel.h"
#include "platform/OperationCounter.h"
#include "support/MessagePump.h"
#include "support/PngFile.h"
#include "support/StubProcessor.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace mappingpagetest
{
juce::String u8(const char* text)
{
    return juce::String::fromUTF8(text);
}

juce::File screenshotFile(const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile("screenshots");
    folder.createDirectory();
    return folder.getChildFile(name + ".png");
}

// The catalogue as built without an engine or maps: the fixed rows only.
std::vector<MappingCommand> plainCatalogue()
{
    return MappingCatalogue::build({}).commands;
}

// A component on the (virtual) display, driven through its peer the way the
// windowing system delivers pointer, wheel and key input.
struct Peered
{
    Peered(juce::Component& c, int w, int h) : component(c)
    {
        component.setSize(w, h);
        component.addToDesktop(0);
        component.setVisible(true);
        tavreltest::pumpFor(50);
    }
    ~Peered() { component.removeFromDesktop(); }

    void click(juce::Point<int> at)
    {
        auto* peer = component.getPeer();
        for (const auto mods :
             { juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   time);
            time += 20;
        }
        time += 1000;
        tavreltest::pumpFor(20);
    }
    void click(juce::Component& target)
    {
        click(component.getLocalPoint(&target, target.getLocalBounds().getCentre()));
    }
    void wheel(juce::Point<int> at, float deltaY)
    {
        juce::MouseWheelDetails w { 0.0f, deltaY, false, false, false };
        component.getPeer()->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), time, w);
        time += 200;
        tavreltest::pumpFor(20);
    }
    void type(const juce::String& text)
    {
        for (auto c : text)
            component.getPeer()->handleKeyPress(juce::KeyPress(c, {}, c));
        tavreltest::pumpFor(20);
    }

    juce::Component& component;
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace mappingpagetest

using namespace mappingpagetest;

//==============================================================================
// Worked numbers of the page rules for the page under a 1280 x 720 window's
// header (1280 x 650), then the containment rules at the other window sizes.
TEST(MidiMappingPageLayout, PlacesTheCardsAndRowsByThePageRules)
{
    const auto a = mappinglayout::compute(1280, 650);
    EXPECT_EQ(a.header, juce::Rectangle<int>(10, 9, 1260, 117));
    EXPECT_EQ(a.device, juce::Rectangle<int>(10, 136, 1260, 48));
    EXPECT_EQ(a.categories, juce::Rectangle<int>(10, 194, 196, 447));
    EXPECT_EQ(a.detail, juce::Rectangle<int>(1000, 194, 270, 447));
    EXPECT_EQ(a.table, juce::Rectangle<int>(216, 194, 774, 447));
    EXPECT_EQ(a.toast, juce::Rectangle<int>(40, 71, 470, 19));
    EXPECT_EQ(a.search, juce::Rectangle<int>(225, 203, 756, 34));
    EXPECT_EQ(a.list, juce::Rectangle<int>(225, 273, 756, 359));
    // Device bar from the right: clear 118, export 86, import 86, learn 154, on-screen 132.
    EXPECT_EQ(a.clearMaps.getRight(), 1261);
    EXPECT_EQ(a.clearMaps.getWidth(), 118);
    EXPECT_EQ(a.exportButton.getRight(), a.clearMaps.getX() - 7);
    EXPECT_EQ(a.importButton.getRight(), a.exportButton.getX() - 7);
    EXPECT_EQ(a.learnMode.getRight(), a.importButton.getX() - 9);
    EXPECT_EQ(a.mapOnScreen.getWidth(), 132);
    EXPECT_EQ(a.detectDevices.getX(), a.deviceStatus.getRight() + 8);
    // Rows: 12 or more visible rows are 29 px (359 / 12), one row 38 px.
    EXPECT_EQ(mappinglayout::rowHeight(359, 300), 29);
    EXPECT_EQ(mappinglayout::capacity(359, 300), 12);
    EXPECT_EQ(mappinglayout::rowHeight(359, 1), 38);
    EXPECT_EQ(mappinglayout::rowHeight(20, 1), 29);

    for (const auto size : { juce::Point<int>(1024, 560), juce::Point<int>(1280, 650), juce::Point<int>(1600, 830),
                             juce::Point<int>(1920, 1000) })
    {
        const auto l = mappinglayout::compute(size.x, size.y);
        const juce::Rectangle<int> page(0, 0, size.x, size.y);
        for (const auto& card : { l.header, l.device, l.categories, l.table, l.detail })
        {
            EXPECT_TRUE(page.contains(card)) << size.toString();
            EXPECT_FALSE(card.isEmpty()) << size.toString();
        }
        EXPECT_FALSE(l.categories.intersects(l.table) || l.table.intersects(l.detail)) << size.toString();
        for (const auto& b :
             { l.detectDevices, l.mapOnScreen, l.learnMode, l.importButton, l.exportButton, l.clearMaps })
            EXPECT_TRUE(l.device.contains(b)) << size.toString();
        EXPECT_FALSE(l.detectDevices.intersects(l.mapOnScreen)) << size.toString();
        for (size_t i = 0; i < 6; ++i)
            EXPECT_TRUE(l.detail.contains(l.fieldBoxes[i])) << size.toString();
        EXPECT_TRUE(l.detail.contains(l.save) && l.detail.contains(l.arm)) << size.toString();
        EXPECT_TRUE(l.header.contains(l.toast)) << size.toString();
    }
}

// The whole catalogue drawn at the main window's sizes: the page background
// in its colour, a selected row in wine red, the status line's dot green for
// a success; pictures left for review.
TEST(MidiMappingPageLayout, PaintsThePageAtTheMainWindowSizes)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    for (const auto size : { juce::Point<int>(1280, 650), juce::Point<int>(1600, 830), juce::Point<int>(1024, 560) })
    {
        MidiMappingPanel page;
        page.setSize(size.x, size.y);
        page.setCommands(plainCatalogue());
        Peered on(page, size.x, size.y);
        on.click(page.rowBounds(1).getCentre());
        page.showToast("Mapeamento salvo: teste", 3);
        const auto image = page.createComponentSnapshot(page.getLocalBounds(), true, 1.0f);
        tavreltest::writePng(image,
                             screenshotFile("mapping-page-" + juce::String(size.x) + "x" + juce::String(size.y)));
        const auto corner = image.getPixelAt(size.x - 2, size.y - 2);
        EXPECT_EQ(corner.getARGB(), 0xff0b0b0eu) << corner.toString();
        const auto selected = image.getPixelAt(page.rowBounds(1).getX() + 40, page.rowBounds(1).getY() + 3);
        EXPECT_GT(selected.getRed(), selected.getGreen() + 20) << selected.toString();
        const auto toast = page.getAreas().toast;
        const auto dot = image.getPixelAt(toast.getX() + 11, toast.getCentreY());
        EXPECT_GT(dot.getGreen(), dot.getRed() + 40) << dot.toString();
        // No row fits the search: "Nenhum comando encontrado", no scrollbar.
        page.searchBox.setText("nada disso existe", true);
        tavreltest::pumpFor(20); // the editor reports a change asynchronously
        EXPECT_TRUE(page.getVisibleRows().empty());
    }
}

//==============================================================================
TEST(MidiMappingPage, SearchAndCategoriesFilterTheCatalogue)
{
    MidiMappingPanel page;
    page.setSize(1280, 650);
    page.setCommands(plainCatalogue());
    const auto& cats = page.getCategories();
    EXPECT_EQ(cats[0].name, "Todos");
    EXPECT_EQ(cats[0].count, (int) page.getCommands().size());
    EXPECT_EQ(cats[7].name, u8("Navegação"));
    EXPECT_EQ(cats[7].count, 0);
    EXPECT_EQ(cats[1].count, 3); // PANIC, Tap tempo, Alternar sustain

    // "canal 1" in any case: channels 1 and 10 to 14 of the 17 per-channel kinds of rows.
    page.searchBox.setText("CANAL 1", true);
    tavreltest::pumpFor(20); // the editor reports a change asynchronously
    EXPECT_EQ(page.getVisibleRows().size(), 6u * 17u);
    for (const int i : page.getVisibleRows())
        EXPECT_TRUE(page.getCommands()[(size_t) i].label.containsIgnoreCase("canal 1"));
    page.searchBox.setText("", true);
    tavreltest::pumpFor(20); // the editor reports a change asynchronously
    EXPECT_EQ(page.getVisibleRows().size(), page.getCommands().size());
}

// Each gesture on the page reaches its callback with the row it names.
TEST(MidiMappingPage, GesturesReachTheirCallbacks)
{
    // The framework's file choosers ("Importar", "Exportar") centre on the screen:
    // without one the test is skipped as a whole, never cut short.
    if (!tavreltest::ensureDisplay() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    MidiMappingPanel page;
    Peered on(page, 1280, 650);
    page.setCommands(plainCatalogue());
    juce::StringArray calls;
    page.onCommandSelected = [&](const MappingCommand& c) { calls.add("select " + c.label); };
    page.onCommandAction = [&](const MappingCommand& c) { calls.add("action " + c.label); };
    page.onArmCommand = [&](const MappingCommand& c) { calls.add("arm " + c.label); };
    page.onSaveCommand = [&](const MappingCommand& c) {
        calls.add("save " + c.label + " ch" + juce::String(c.midiChannel) + " " + c.controlText + " " + c.typeText);
    };
    page.onClearMaps = [&](bool confirmed) { calls.add(confirmed ? "clear yes" : "clear no"); };
    page.onLearnModeChanged = [&](bool on) { calls.add(on ? "learn on" : "learn off"); };
    page.onImport = [&] { calls.add("import"); };
    page.onExport = [&] { calls.add("export"); };
    page.onDetectDevices = [&] { calls.add("detect"); };
    page.onMapOnScreen = [&] { calls.add("on screen"); };

    // Without a selection the editor does nothing and is disabled.
    EXPECT_FALSE(page.armButton.isEnabled());
    EXPECT_FALSE(page.saveButton.isEnabled());

    // Category "Transporte", then its rows: PANIC, Tap tempo, Alternar sustain.
    // Where the categories are is known once the page has been drawn, as on screen.
    juce::ignoreUnused(page.createComponentSnapshot(page.getLocalBounds()));
    ASSERT_EQ(page.getCategoryBounds().size(), 10u);
    on.click(page.getCategoryBounds()[1].getCentre());
    ASSERT_EQ(page.getSelectedCategory(), 1);
    ASSERT_EQ(page.getVisibleRows().size(), 3u);
    const auto row1 = page.rowBounds(1);
    on.click({ row1.getRight() - 10, row1.getCentreY() }); // the action cell
    EXPECT_EQ(page.getSelectedRow(), -1);
    on.click({ row1.getX() + 60, row1.getCentreY() });
    EXPECT_EQ(page.getCommands()[(size_t) page.getSelectedRow()].label, "Tap tempo");
    EXPECT_TRUE(page.saveButton.isEnabled());

    on.click(page.armButton);
    page.channelBox.setSelectedId(5);
    page.numberBox.setSelectedId(65); // number 64
    on.click(page.saveButton);
    on.click(page.learnModeButton);
    EXPECT_TRUE(page.isLearnActive());
    on.click(page.clearMapsButton);
    EXPECT_EQ(page.clearMapsButton.getButtonText(), "Confirmar limpeza");
    on.click(page.clearMapsButton);
    EXPECT_EQ(page.clearMapsButton.getButtonText(), "Limpar mapas");
    on.click(page.importButton);
    on.click(page.exportButton);
    on.click(page.detectDevicesButton);
    EXPECT_EQ(page.getToastKind(), 1);
    on.click(page.mapOnScreenButton);

    const juce::StringArray expected {
        "action Tap tempo", "select Tap tempo", "arm Tap tempo", "save Tap tempo ch5 CC 64 CC",
        "learn on",         "select Tap tempo", "clear no",      "clear yes",
        "import",           "export",           "detect",        "on screen"
    };
    EXPECT_EQ(calls.joinIntoString(" | "), expected.joinIntoString(" | "));

    // Back to "Todos": the wheel moves three rows a notch, never past the ends;
    // typed keys filter the table.
    on.click(page.getCategoryBounds()[0].getCentre());
    const auto middle = page.getAreas().list.getCentre();
    on.wheel(middle, -0.5f);
    EXPECT_EQ(page.getScrollOffset(), 3);
    on.wheel(middle, 0.5f);
    on.wheel(middle, 0.5f);
    EXPECT_EQ(page.getScrollOffset(), 0);
    // A press at the bottom of the scrollbar track shows the last rows.
    const auto list = page.getAreas().list;
    on.click({ list.getRight() - 2, list.getBottom() - 3 });
    EXPECT_EQ(page.getScrollOffset(), (int) page.getVisibleRows().size() - page.visibleRowCapacity());
    on.click(page.searchBox);
    // A window in the background gets no focus from a click: give it as the
    // window manager does when the window comes to the front.
    if (!page.searchBox.hasKeyboardFocus(false))
        page.searchBox.grabKeyboardFocus();
    ASSERT_TRUE(page.searchBox.hasKeyboardFocus(false));
    on.type("panic");
    ASSERT_EQ(page.getVisibleRows().size(), 1u);
    EXPECT_EQ(page.getCommands()[(size_t) page.getVisibleRows()[0]].label, "PANIC");
}

TEST(MidiMappingPage, StatusLineAndLearnPrompts)
{
    MidiMappingPanel page;
    page.setSize(1280, 650);
    page.showLearnResult("Volume  Canal 1", 1, 60, true, true);
    EXPECT_EQ(page.getToastText(), u8("Mapeamento salvo: Volume  Canal 1  •  Ch 1  •  Nota 60"));
    EXPECT_EQ(page.getToastKind(), 3);
    page.showLearnResult("Tap tempo", 2, 20, false, false);
    EXPECT_EQ(page.getToastText(), u8("Mapeado nesta sessão: Tap tempo  •  Ch 2  •  CC 20"));
    EXPECT_EQ(page.getToastKind(), 4);

    bool notified = false;
    page.onLearnModeChanged = [&](bool on) { notified = on; };
    page.showLearnPrompt(true, true);
    EXPECT_TRUE(notified);
    EXPECT_EQ(page.getToastText(), "Selecione um comando e mova um controle MIDI");
    EXPECT_EQ(page.getToastKind(), 2);
    EXPECT_TRUE(page.isTimerRunning());
    page.showLearnPrompt(false, false);
    EXPECT_EQ(page.getToastText(), "Modo de aprendizado pausado");
    EXPECT_EQ(page.getToastKind(), 0);
    EXPECT_FALSE(page.isTimerRunning());

    // Another kind of message stays when learning goes off; a pending clear keeps the timer.
    page.showLearnPrompt(true, false);
    page.showToast("Alvo indisponivel", 4);
    page.clearMapsButton.triggerClick();
    tavreltest::pumpFor(20);
    ASSERT_TRUE(page.isClearPending());
    page.showToast("Alvo indisponivel", 4);
    page.showLearnPrompt(false, false);
    EXPECT_EQ(page.getToastText(), "Alvo indisponivel");
    EXPECT_TRUE(page.isTimerRunning());
}

// The learn prompt's dot pulses with a 1300 ms period (brightest a quarter
// period after learning was switched on, dimmest at three quarters); the
// dot of any other message keeps still.
TEST(MidiMappingPage, LearnPromptDotPulses)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    MidiMappingPanel page;
    page.setSize(1280, 650);
    const auto dot = [&page] {
        const auto toast = page.getAreas().toast;
        return page.createComponentSnapshot(page.getLocalBounds(), true, 1.0f)
            .getPixelAt(toast.getX() + 11, toast.getCentreY());
    };
    const auto at = [](juce::uint32 start, int ms) {
        while ((int) (juce::Time::getMillisecondCounter() - start) < ms)
            juce::Thread::sleep(1);
    };
    page.showLearnPrompt(true, false);
    const auto start = juce::Time::getMillisecondCounter();
    // The dot is read all through one pulse rather than at two set moments,
    // which a busy machine may miss: its brightest and dimmest reads differ.
    int brightest = 0, dimmest = 255;
    juce::String seen;
    while ((int) (juce::Time::getMillisecondCounter() - start) < 1300)
    {
        const auto c = dot();
        brightest = std::max(brightest, (int) c.getRed());
        dimmest = std::min(dimmest, (int) c.getRed());
        seen << c.toString() << " ";
        juce::Thread::sleep(25);
    }
    EXPECT_GT(brightest, dimmest + 30) << seen;

    page.showToast("Mapeamento removido", 3);
    const auto first = dot();
    at(start, 1300 + 325);
    EXPECT_EQ(dot().getARGB(), first.getARGB());
}

// A first click on "Limpar mapas" that gets no second one within 4200 ms
// lapses: the button reads "Limpar mapas" again and nothing is cleared.
TEST(MidiMappingPage, UnconfirmedClearLapses)
{
    MidiMappingPanel page;
    page.setSize(1280, 650);
    int confirmedClears = 0, clicks = 0;
    page.onClearMaps = [&](bool confirmed) {
        ++clicks;
        confirmedClears += confirmed ? 1 : 0;
    };
    page.clearMapsButton.triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return page.isClearPending(); }, 1000));
    EXPECT_FALSE(tavreltest::pumpUntil([&] { return !page.isClearPending(); }, 4000));
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return !page.isClearPending(); }, 1500));
    EXPECT_EQ(page.getToastText(), "Limpeza cancelada");
    EXPECT_EQ(page.clearMapsButton.getButtonText(), "Limpar mapas");
    EXPECT_FALSE(page.isTimerRunning());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(confirmedClears, 0);
}

// A rebuild keeps the selection on an equal row and drops it when the row's
// binding changed.
TEST(MidiMappingPage, NewCatalogueKeepsOrDropsTheSelection)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    MidiMappingPanel page;
    Peered on(page, 1280, 650);
    auto rows = plainCatalogue();
    page.setCommands(rows);
    page.searchBox.setText("Tap tempo", true);
    tavreltest::pumpFor(20); // the editor reports a change asynchronously
    ASSERT_EQ(page.getVisibleRows().size(), 1u);
    const int index = page.getVisibleRows()[0];
    on.click(page.rowBounds(0).getCentre());
    ASSERT_EQ(page.getSelectedRow(), index);

    // The user's unsaved choice in the editor survives the next rebuilds.
    page.channelBox.setSelectedId(7);
    rows[(size_t) index].label = "Tap tempo (novo nome)"; // labels are not compared
    rows[(size_t) index].mapped = true;
    page.setCommands(rows);
    EXPECT_EQ(page.getSelectedRow(), index);
    EXPECT_TRUE(page.armButton.isEnabled());
    EXPECT_EQ(page.channelBox.getSelectedId(), 7);
    page.setDevice({}, false);
    page.setCommands(rows);
    EXPECT_EQ(page.channelBox.getSelectedId(), 7);

    rows[(size_t) index].number = 20; // a new CC learned for it
    rows[(size_t) index].controlText = "CC 20";
    page.setCommands(rows);
    EXPECT_EQ(page.getSelectedRow(), -1);
    EXPECT_FALSE(page.armButton.isEnabled());
    EXPECT_EQ(page.saveButton.getButtonText(), u8("Salvar alterações"));
}

//==============================================================================
namespace mappingpagetest
{
MidiRouteKey routeKey(int number, bool isNote = false)
{
    return { "midi:hw:1", 1, number, isNote, "Teclado USB MIDI" };
}
const MappingCommand* findRow(const std::vector<MappingCommand>& rows, const juce::String& label)
{
    for (const auto& r : rows)
        if (r.label == label)
            return &r;
    return nullptr;
}
// A stereo effect in an engine insert, under a name of its own.
struct NamedEffect : tavreltest::StubPluginInstance
{
    NamedEffect()
        : tavreltest::StubPluginInstance(BusesProperties()
                                             .withInput("In", juce::AudioChannelSet::stereo(), true)
                                             .withOutput("Out", juce::AudioChannelSet::stereo(), true))
    {}
    const juce::String getName() const override { return "Eco Teste"; }
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "Eco Teste"; }
};

// The main window over settings and data folders of its own.
struct MainWindowRig
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settingsDir { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv dataDir { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    OperationCounter counter;
    MainComponent mc { false, &counter };
};
} // namespace mappingpagetest

// The catalogue of the running main window lists every command in its
// order, with the binding the live maps hold, and the routes no row shows.
TEST(MappingCatalogue, ListsEveryCommandWithItsBindingFromTheLiveMaps)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    MainWindowRig rig;
    auto& mc = rig.mc;
    auto& page = *mc.getMappingPanel();
    auto* engine = mc.findTimbresProcessor();
    ASSERT_NE(engine, nullptr);
    auto& state = mc.getAudioHost().getMidiMapEngine().getState();
    juce::String slot0Id;
    mc.getAudioHost().getMidiLearn().getEditor().getResolver().resolveLearnTarget(0, -1, slot0Id);
    ASSERT_TRUE(slot0Id.isNotEmpty());

    // While the page is hidden a rebuild changes nothing.
    mc.refreshMappingCommands();
    EXPECT_TRUE(page.getCommands().empty());

    {
        const juce::ScopedLock sl(state.mapDataLock);
        state.ccParameterMap[routeKey(20)] = { -1, -1, -1, "Master", "master", "internal:v1:master" };
        state.ccParameterMap[routeKey(21)] = { 0, 3, -1, "Ch 4 Volume", "vol3", slot0Id };
        state.ccParameterMap[routeKey(22)] = { 2, 0, -1, "Foo", "foo", "hosted:v2:gone" };
        state.ccParameterMap[routeKey(23)] = { 0, 0, -1, "Reverb velho", "rvb5", "internal:v1:slot:antigo" };
        state.ccParameterMap[routeKey(24)] = { 0, 0, -1, "Comp velho", "comp2", "" };
        state.noteMap[routeKey(60)] = MidiAction::make(4, -1);
        CcActionEntry panic;
        panic.action = MidiAction::make(4, 7); // any argument binds the argument-free action
        panic.mode = 1;
        state.ccActionMap[routeKey(30)] = panic;
        CcActionEntry scene;
        scene.action = MidiAction::make(3, 2);
        state.ccActionMap[routeKey(31)] = scene;
    }
    // Channel 2's third effect (insert 2 + 4 x 1 + 2 = 8, command 208) holds a plug-in.
    engine->getHostedPluginSlots().setInsertPlugin(8, std::make_unique<NamedEffect>());
    mc.showMappingPage(true);
    const auto& rows = page.getCommands();

    // The fixed rows, in the catalogue's order.
    juce::StringArray expected;
    const auto channels = [&](const char* name) {
        for (int ch = 1; ch <= 14; ++ch)
            expected.add(u8(name) + "  Canal " + juce::String(ch));
    };
    channels("Volume");
    expected.add(u8("Volume do Pad Contínuo"));
    expected.add(u8("Corte do Pad Contínuo"));
    channels("Reverb");
    channels("Compressão");
    const char* strip[] = { "Liga / desliga", "Mute",     "Solo",     "Oitava",   "Transpose",   "Attack",
                            "Release",        "EQ grave", "EQ medio", "EQ agudo", "Rotary modo", "Rotary intensidade",
                            "Delay" };
    for (int ch = 1; ch <= 14; ++ch)
        for (const char* name : strip)
            expected.add(u8(name) + "  Canal " + juce::String(ch));
    expected.add("Transpose global");
    expected.add("Retorno de reverb");
    expected.add("Volume Master");
    const int macrosAt = expected.size();
    ASSERT_GT((int) rows.size(), macrosAt + 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rows[(size_t) (macrosAt + i)].category, "Macros");
        EXPECT_EQ(rows[(size_t) (macrosAt + i)].slot, -4);
        expected.add(rows[(size_t) (macrosAt + i)].label);
    }
    EXPECT_EQ(rows[(size_t) macrosAt].label, "Pad Macro Ambiencia");
    expected.addArray({ "PANIC", u8("Próxima cena"), "Cena anterior" });
    for (int i = 1; i <= 10; ++i)
        expected.add("Carregar  Cena " + juce::String(i));
    expected.addArray({ "Tap tempo", "Alternar sustain" });
    channels("Soltar notas");
    expected.addArray({ "Auto EQ do master", "Peso do master" });
    for (int i = 0; i < expected.size(); ++i)
        ASSERT_EQ(rows[(size_t) i].label, expected[i]) << "row " << i;

    // Then one row per insert that holds a plug-in, one per stage-keyboard
    // panel entry, then the stored routes no row shows.
    const auto& insertRow = rows[(size_t) expected.size()];
    EXPECT_EQ(insertRow.label, "Liga/desliga  Efeito 3  Canal 2  (Eco Teste)");
    EXPECT_EQ(insertRow.argument, 208);
    EXPECT_EQ(insertRow.kind, 16);
    EXPECT_EQ(insertRow.category, "Efeitos");
    int nord = 0;
    size_t i = (size_t) expected.size() + 1;
    for (; i < rows.size() && rows[i].category.startsWith("Nord "); ++i)
        ++nord;
    EXPECT_EQ(nord, (int) NordPanelLink::panelEntries().size());
    EXPECT_GT(nord, 100);
    std::vector<MappingCommand> extra(rows.begin() + (std::ptrdiff_t) i, rows.end());
    ASSERT_EQ(extra.size(), 3u);
    EXPECT_EQ(extra[0].label, "Mapa pendente (motor indisponivel)  - Foo");
    EXPECT_EQ(extra[0].category, "Mapas pendentes");
    EXPECT_EQ(extra[1].label, "Revalidar identidade  - Reverb velho");
    EXPECT_EQ(extra[1].category, "Revalidar mapas");
    EXPECT_TRUE(extra[1].needsRevalidation);
    EXPECT_EQ(extra[2].label, "Revalidar mapa antigo  - Comp velho");
    EXPECT_TRUE(extra[2].needsRevalidation);
    EXPECT_EQ(extra[2].parameterId, "comp2");
    EXPECT_EQ(extra[2].boundNumber, 24);

    // Bindings from the maps.
    const auto* master = findRow(rows, "Volume Master");
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->mapped);
    EXPECT_EQ(master->controlText, "CC 20");
    EXPECT_EQ(master->deviceText, "Teclado USB MIDI");
    EXPECT_EQ(master->pluginId, "internal:v1:master");
    const auto* volume = findRow(rows, "Volume  Canal 4");
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->mapped && volume->hasBinding);
    EXPECT_EQ(volume->number, 21);
    EXPECT_FALSE(findRow(rows, "Volume  Canal 5")->mapped);
    EXPECT_EQ(findRow(rows, "Volume  Canal 5")->controlText, "");
    const auto* panicRow = findRow(rows, "PANIC");
    EXPECT_EQ(panicRow->typeText, "Nota");
    EXPECT_EQ(panicRow->controlText, "Nota 60");
    EXPECT_TRUE(panicRow->duplicate);
    EXPECT_FALSE(panicRow->hasBinding);
    const auto* scene3 = findRow(rows, "Carregar  Cena 3");
    EXPECT_EQ(scene3->controlText, "CC 31");
    EXPECT_EQ(scene3->mode, 3);
    EXPECT_FALSE(findRow(rows, "Carregar  Cena 2")->mapped);

    // Without an enabled input: "Qualquer dispositivo", not connected; the count of all maps.
    EXPECT_EQ(page.getMappingCount(), 8);
    EXPECT_EQ(page.deviceBox.getText(), "Qualquer dispositivo");
    EXPECT_FALSE(page.isDeviceConnected());
    EXPECT_EQ(page.getCategories()[9].count, 2);
}

// "Limpar mapas" clicked twice on the page clears both maps on disk through
// the main window's clear confirmation; "Exportar" opens the export chooser.
TEST(MappingCatalogue, ClearButtonOfThePageClearsTheMapsOnDisk)
{
    // The export chooser centres on the screen: without one the test is skipped as a whole.
    if (!tavreltest::ensureDisplay() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    MainWindowRig rig;
    auto& mc = rig.mc;
    const auto& dir = rig.dir;
    Peered on(mc, 1400, 900);
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState(0);
    auto& state = mc.getAudioHost().getMidiMapEngine().getState();
    {
        const juce::ScopedLock sl(state.mapDataLock);
        state.noteMap[routeKey(60)] = MidiAction::make(8, -1);
    }
    ASSERT_TRUE(mc.saveMidiMapPair());
    const auto noteFile = dir.file().getChildFile("midi-note-map.xml");
    ASSERT_TRUE(noteFile.loadFileAsString().contains("note=\"60\"")) << noteFile.loadFileAsString();

    mc.showMappingPage(true);
    auto& page = *mc.getMappingPanel();
    ASSERT_TRUE(page.isShowing());
    EXPECT_EQ(findRow(page.getCommands(), "Tap tempo")->controlText, "Nota 60");
    on.click(page.clearMapsButton);
    tavreltest::pumpFor(100);
    EXPECT_EQ(page.getToastText(), "Clique novamente para apagar todos os mapas");
    on.click(page.clearMapsButton);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return state.countMidiMappings() == 0; }, 3000));
    tavreltest::pumpFor(100);
    EXPECT_EQ(page.getToastText(), "Todos os mapeamentos MIDI foram apagados e salvos");
    EXPECT_FALSE(noteFile.loadFileAsString().contains("note=\"60\""));
    EXPECT_FALSE(findRow(page.getCommands(), "Tap tempo")->mapped);
    tavreltest::writePng(mc.createComponentSnapshot(mc.getLocalBounds()), screenshotFile("mapping-page-main-window"));

    on.click(page.exportButton);
    const bool chooserShown = tavreltest::pumpUntil(
        [] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (desktop.getComponent(i)->getName() == "Exportar mapeamentos MIDI")
                    return true;
            return false;
        },
        3000);
    EXPECT_TRUE(chooserShown);
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState(0);
    tavreltest::pumpFor(100);
}

// The row's remove cell of the running main window deletes the binding in a
// checkpointed pair write: the map file on disk loses it; when the file was
// changed behind the program's back, nothing is removed or written and the
// player is told the removal could not start safely.
TEST(MappingCatalogue, RemoveCellDeletesOnDiskOrRefusesWhenTheFilesChanged)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no display";
    MainWindowRig rig;
    auto& mc = rig.mc;
    Peered on(mc, 1400, 900);
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState(0);
    auto& state = mc.getAudioHost().getMidiMapEngine().getState();
    const auto bindTapTempo = [&] {
        {
            const juce::ScopedLock sl(state.mapDataLock);
            state.noteMap[routeKey(60)] = MidiAction::make(8, -1);
        }
        state.bumpNoteMap();
        return mc.saveMidiMapPair();
    };
    ASSERT_TRUE(bindTapTempo());
    const auto noteFile = rig.dir.file().getChildFile("midi-note-map.xml");
    ASSERT_TRUE(noteFile.loadFileAsString().contains("note=\"60\""));

    mc.showMappingPage(true);
    auto& page = *mc.getMappingPanel();
    ASSERT_TRUE(page.isShowing());
    juce::ignoreUnused(mc.createComponentSnapshot(mc.getLocalBounds()));
    const auto removeTapTempo = [&] {
        on.click(mc.getLocalPoint(&page, page.getCategoryBounds()[1].getCentre()));
        const auto row = page.rowBounds(1); // Transporte: PANIC, Tap tempo, Alternar sustain
        ASSERT_EQ(page.getCommands()[(size_t) page.getVisibleRows()[1]].label, "Tap tempo");
        on.click(mc.getLocalPoint(&page, juce::Point<int>(row.getRight() - 10, row.getCentreY())));
        tavreltest::pumpFor(100);
    };
    removeTapTempo();
    EXPECT_EQ(page.getToastText(), "Mapeamento removido");
    EXPECT_FALSE(noteFile.loadFileAsString().contains("note=\"60\""));
    EXPECT_FALSE(findRow(page.getCommands(), "Tap tempo")->mapped);

    // Bound again, then the note map is replaced by another program.
    ASSERT_TRUE(bindTapTempo());
    const juce::String foreign = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NOTEMAP schema=\"1\"/>";
    ASSERT_TRUE(noteFile.replaceWithText(foreign));
    const auto written = noteFile.loadFileAsString();
    mc.refreshMappingCommands();
    removeTapTempo();
    EXPECT_EQ(page.getToastText(), juce::String::fromUTF8("Não foi possível iniciar a remoção com segurança"));
    EXPECT_EQ(noteFile.loadFileAsString(), written);
    EXPECT_TRUE(findRow(page.getCommands(), "Tap tempo")->mapped);
    tavreltest::writePng(mc.createComponentSnapshot(mc.getLocalBounds()), screenshotFile("mapping-page-remove-refused"));
}
