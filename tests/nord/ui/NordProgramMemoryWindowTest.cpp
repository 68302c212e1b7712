// The memory panel as a player uses it: fed from a real stage-keyboard folder
// (two backups with a repeated position, a stored program), in a window on the
// X display, driven by mouse and key events through the window's peer, with the
// memory actions behind it writing the real memory files; a picture of each
// state goes to "screenshots" beside the test binary.
#include "nord/ui/NordProgramMemoryEditing.h"
#include "nord/ui/NordProgramMemoryPanel.h"

#include "engine/TimbresProcessor.h"
#include "nord/memory/MemoryTestSupport.h"
#include "nord/memory/NordProgramMemory.h"
#include "support/MessagePump.h"
#include "support/WindowPaints.h"
#include "ui/skin/NordLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::File screenshotFile(const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile("screenshots");
    folder.createDirectory();
    return folder.getChildFile(name + ".png");
}

void savePicture(juce::Component& c, const juce::String& name)
{
    const auto image = c.createComponentSnapshot(c.getLocalBounds());
    juce::FileOutputStream out(screenshotFile(name));
    out.setPosition(0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream(image, out);
}

memorytest::PackageEntry programEntry(const juce::String& path, int bank, int position)
{
    return { path, memorytest::block(memorytest::organProgram(bank, position)) };
}

// A window of its own holding the panel; input goes through its peer.
struct PanelWindow
{
    NordLookAndFeel lf;
    juce::Component content;
    NordProgramMemoryPanel panel;
    juce::int64 time = juce::Time::currentTimeMillis();
    bool focused = false;

    PanelWindow()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lf);
        content.setOpaque(true);
        content.setWantsKeyboardFocus(true);
        content.setBounds(0, 0, 1100, 720);
        content.addAndMakeVisible(panel);
        panel.setBounds(content.getLocalBounds());
        content.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        content.setVisible(true);
        content.toFront(true);
        focused = tavreltest::holdFocus(content);
    }
    ~PanelWindow()
    {
        content.removeFromDesktop();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    juce::ComponentPeer& peer() { return *content.getPeer(); }

    void send(juce::Point<int> at, juce::ModifierKeys mods)
    {
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
        time += 20;
    }
    // Keys held during the click (Shift) are in the framework's current
    // modifiers, as the windowing system's event handler leaves them.
    void click(juce::Point<int> at, juce::ModifierKeys held = {}, int times = 1)
    {
        juce::ModifierKeys::currentModifiers = held;
        send(at, held);
        for (int i = 0; i < times; ++i)
        {
            send(at, held.withFlags(juce::ModifierKeys::leftButtonModifier));
            send(at, held);
        }
        juce::ModifierKeys::currentModifiers = {};
        time += 1000; // the next click is not a double click
        tavreltest::pumpFor(40);
    }
    void drag(juce::Point<int> from, juce::Point<int> to)
    {
        const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        send(from, {});
        send(from, left);
        for (int i = 1; i <= 6; ++i)
            send(from + (to - from) * i / 6, left);
        send(to, {});
        time += 1000;
        tavreltest::pumpFor(40);
    }
    // A key for the panel. Should the window's own late focus events have taken
    // the focus away, the user clicks the panel again first (at `refocusAt`, a
    // position where a click changes nothing).
    void key(const juce::KeyPress& k, int refocusAt = 40)
    {
        if (!panel.hasKeyboardFocus(false))
            focusPanel(refocusAt);
        peer().handleKeyPress(k);
        tavreltest::pumpFor(40);
    }
    // Clicks an empty position until the panel holds the keyboard focus. Without
    // a window manager the X server's focus events of the window's own mapping
    // can still arrive under load and take the focus the click gave; a user
    // would click again.
    bool focusPanel(int emptyPosition)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            tavreltest::holdFocus(content, 3000);
            click(cell(emptyPosition));
            if (tavreltest::pumpUntil([this] { return panel.hasKeyboardFocus(false); }, 1000))
                return true;
        }
        return false;
    }
    juce::Point<int> cell(int position)
    {
        return content.getLocalPoint(&panel, panel.getLayout().cells[(size_t) position].getCentre());
    }
    juce::Point<int> centreOf(juce::Component& c) { return content.getLocalPoint(&c, c.getLocalBounds().getCentre()); }
};

struct MemoryOnScreen : ::testing::Test
{
    memorytest::DataFolder data;
    TimbresProcessor engine;
    std::unique_ptr<NordProgramMemoryEditing> editing;
    std::unique_ptr<PanelWindow> window;
    juce::File culto, ensaio, solo;
    std::vector<int> heard;
    int closes = 0;
    juce::StringArray messages;

    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
        const auto nord = data.nord();
        culto = memorytest::writePackage(
            nord.getChildFile("Backups/culto.ns4b"),
            { programEntry("Program/Bank A/Hino.ns4p", 0, 0), programEntry("Program/Bank A/Gloria.ns4p", 0, 1),
              programEntry("Program/Bank A/Santo.ns4p", 0, 2), programEntry("Program/Bank A/Aleluia.ns4p", 0, 9) });
        ensaio = memorytest::writePackage(
            nord.getChildFile("Backups/ensaio.ns4b"),
            { programEntry("Program/Bank A/Gloria Ensaio.ns4p", 0, 1), programEntry("Program/Bank C/Paz.ns4p", 0, 0) });
        solo = memorytest::writeFile(nord.getChildFile("Bank B/Solo.ns4p"), memorytest::organProgram(1, 5));

        editing = std::make_unique<NordProgramMemoryEditing>(engine);
        window = std::make_unique<PanelWindow>();
        auto& panel = window->panel;
        editing->connectPanel(panel);
        panel.onListen = [this](int i) { heard.push_back(i); };
        panel.onClose = [this] { ++closes; };
        editing->onShowMessage = [this](const juce::String& m) { messages.add(m); };
        editing->rebuildLists();
        editing->reloadProgramMemory();
        tavreltest::pumpFor(60);
    }
    void TearDown() override
    {
        window.reset();
        editing.reset();
    }
    int indexOf(const juce::String& name) const
    {
        const auto& programs = window->panel.getPrograms();
        for (size_t i = 0; i < programs.size(); ++i)
            if (programs[i].name == name)
                return (int) i;
        return -1;
    }
    NordProgramMemoryPanel::ConflictChooser* chooser()
    {
        for (auto* c : window->panel.getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*>(c))
                for (auto* inner : box->getChildren())
                    if (auto* found = dynamic_cast<NordProgramMemoryPanel::ConflictChooser*>(inner))
                        return found;
        return nullptr;
    }
};
} // namespace

TEST_F(MemoryOnScreen, SelectingResolvingAndUndoingThroughTheWindow)
{
    auto& w = *window;
    auto& panel = w.panel;
    ASSERT_TRUE(w.focused) << "the window did not get the input focus";
    // The grid comes from the real entries: seven programs, A:12 repeated.
    ASSERT_EQ(panel.getPrograms().size(), 7u);
    EXPECT_EQ(panel.getConflictCount(), 1);
    EXPECT_EQ(panel.getPrograms()[(size_t) indexOf("Solo")].source, "gravado no TavrelDAW");
    EXPECT_EQ(panel.getPrograms()[(size_t) indexOf("Paz")].source, "ensaio.ns4b");
    savePicture(w.content, "memoria-conflito");
    const auto picture = w.content.createComponentSnapshot(w.content.getLocalBounds());
    const auto repeatedEdge = picture.getPixelAt(
        w.cell(1).x, w.content.getLocalPoint(&panel, panel.getLayout().cells[1].getPosition()).y + 1);
    EXPECT_GT(repeatedEdge.getRed(), 120) << repeatedEdge.toString(); // amber outline 0xFFF4B73B
    EXPECT_GT(repeatedEdge.getRed(), repeatedEdge.getBlue() + 60) << repeatedEdge.toString();
    EXPECT_FALSE(panel.saveButton().isEnabled());

    // A click selects, Shift+click adds the one-program positions between.
    ASSERT_TRUE(w.focusPanel(40)); // an empty position: the press only takes the focus
    EXPECT_TRUE(panel.getSelection().empty());
    w.click(w.cell(0));
    EXPECT_EQ(panel.getSelection(), std::set<int> { indexOf("Hino") });
    w.click(w.cell(9), juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(panel.getSelection(), (std::set<int> { indexOf("Hino"), indexOf("Santo"), indexOf("Aleluia") }));
    const auto selectedFill =
        w.content.createComponentSnapshot(w.content.getLocalBounds()).getPixelAt(w.cell(2).x + 30, w.cell(2).y + 12);
    EXPECT_GT(selectedFill.getRed(), selectedFill.getGreen() + 30)
        << selectedFill.toString(); // 0xFF5A1420 under the black veil
    savePicture(w.content, "memoria-selecao");

    // Dragging from a selected position takes the ones passed over out.
    w.drag(w.cell(2), w.cell(9));
    EXPECT_EQ(panel.getSelection(), std::set<int> { indexOf("Hino") });
    // Escape clears the selection; a double click asks to hear the program.
    w.key(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(panel.getSelection().empty());
    w.click(w.cell(9), {}, 2);
    EXPECT_EQ(heard, std::vector<int> { indexOf("Aleluia") });

    // The repeated position opens the chooser; keeping "Gloria" takes the other out.
    w.click(w.cell(1));
    ASSERT_TRUE(tavreltest::pumpUntil([this] { return chooser() != nullptr; }, 3000));
    auto* c = chooser();
    tavreltest::pumpFor(100);
    savePicture(w.content, "memoria-escolha");
    const int gloriaRow = panel.programsAt(0, 1)[0] == indexOf("Gloria") ? 0 : 1;
    w.click(w.content.getLocalPoint(c, juce::Point<int>(120, 92 + 64 * gloriaRow + 28)));
    EXPECT_EQ(c->getChosen(), gloriaRow);
    w.click(w.centreOf(c->keep()));
    ASSERT_TRUE(tavreltest::pumpUntil([this] { return chooser() == nullptr; }, 3000));
    EXPECT_EQ(panel.getConflictCount(), 0);
    EXPECT_EQ(panel.getStatusText(), juce::String::fromUTF8("1 programa saiu da memória · nenhum arquivo foi apagado"));
    EXPECT_TRUE(panel.saveButton().isEnabled());
    EXPECT_TRUE(data.nord()
                    .getChildFile("nord_memoria_removidos.txt")
                    .loadFileAsString()
                    .contains(NordProgramMemory::entryKey(ensaio, "Program/Bank A/Gloria Ensaio.ns4p")));
    EXPECT_TRUE(ensaio.existsAsFile());
    savePicture(w.content, "memoria-resolvida");

    // Ctrl+Z brings it back.
    w.key(juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 'z'));
    EXPECT_EQ(panel.getConflictCount(), 1);
    EXPECT_FALSE(data.nord().getChildFile("nord_memoria_removidos.txt").exists());

    // Cursor keys walk the banks, wrapping.
    w.key(juce::KeyPress(juce::KeyPress::leftKey));
    EXPECT_EQ(panel.getBank(), 7);
    w.key(juce::KeyPress(juce::KeyPress::rightKey));
    w.key(juce::KeyPress(juce::KeyPress::rightKey));
    EXPECT_EQ(panel.getBank(), 1);
    w.click(w.centreOf(panel.getTab(2)));
    EXPECT_EQ(panel.getBank(), 2);
}

TEST_F(MemoryOnScreen, StoreAsPlacesTheProgramThroughTheWindow)
{
    auto& w = *window;
    auto& panel = w.panel;
    ASSERT_TRUE(w.focused) << "the window did not get the input focus";
    // The session plays the stored program "Solo" (B:16).
    auto& session = engine.stageSession().record();
    session.active = true;
    session.program = memorytest::parse(memorytest::bytesOf(solo), "Solo");
    session.containerPath = solo.getFullPathName();
    session.channelMask = 1;
    panel.beginPlacement("Solo", 1, [this](int b, int p) { editing->storeProgramAs(b, p); });
    panel.onClose = [this] { ++closes; };
    tavreltest::pumpFor(40);
    EXPECT_EQ(panel.getBank(), 1);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(panel.getTab(t).getToggleState(), t == 1) << "after placement " << t;

    // Bank C, position C:11 where "Paz" is.
    w.click(w.centreOf(panel.getTab(2)));
    EXPECT_EQ(panel.getBank(), 2);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(panel.getTab(t).getToggleState(), t == 2) << t;
    ASSERT_TRUE(w.focusPanel(40));
    EXPECT_EQ(panel.getPlacementTarget(), 2 * 64 + 40); // any position, empty or not, is a target
    w.click(w.cell(0));
    EXPECT_EQ(panel.getPlacementTarget(), 2 * 64);
    EXPECT_EQ(panel.saveButton().getButtonText(), "Gravar em C:11");
    EXPECT_EQ(
        panel.placementText(),
        juce::String::fromUTF8("C:11: Solo fica no lugar de Paz, que sai da memória (o arquivo dele fica no disco)."));
    const auto target =
        w.content.createComponentSnapshot(w.content.getLocalBounds()).getPixelAt(w.cell(0).x + 30, w.cell(0).y + 12);
    EXPECT_GT(target.getRed(), target.getGreen() + 30) << target.toString();
    savePicture(w.content, "memoria-gravar-como");

    w.key(juce::KeyPress(juce::KeyPress::returnKey), 0); // (a click on the target keeps it)
    const auto written = data.nord().getChildFile("Programas gravados/C11/Solo.ns4p");
    EXPECT_TRUE(written.existsAsFile());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "STORE: Solo gravado em C:11");
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(panel.isPlacing());
    // "Paz" left the memory; its backup is untouched. "Solo" now sits at C:11 too.
    EXPECT_TRUE(data.nord()
                    .getChildFile("nord_memoria_removidos.txt")
                    .loadFileAsString()
                    .contains(NordProgramMemory::entryKey(ensaio, "Program/Bank C/Paz.ns4p")));
    EXPECT_EQ(panel.programsAt(2, 0).size(), 1u);
    EXPECT_EQ(panel.getPrograms()[(size_t) panel.programsAt(2, 0)[0]].name, "Solo");
    EXPECT_EQ(panel.getPrograms()[(size_t) panel.programsAt(2, 0)[0]].source, "gravado no TavrelDAW");
}

TEST_F(MemoryOnScreen, EmptyingAsksFirstAndReturnOrEscapeCancel)
{
    auto& panel = window->panel;
    for (const int code : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        int result = -1;
        auto* alert = NordProgramMemoryEditing::showEmptyMemoryQuestion(window->content, [&](int r) { result = r; });
        ASSERT_NE(alert, nullptr);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return alert->getPeer() != nullptr; }, 3000));
        alert->getPeer()->handleKeyPress(juce::KeyPress(code));
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return result >= 0; }, 3000));
        EXPECT_EQ(result, 0) << code;
    }
    EXPECT_FALSE(data.nord().getChildFile("nord_memoria_programas.txt").exists());

    // "Esvaziar" clicked: the memory list in force and empty, every file still there.
    editing->confirmEmptyMemory(window->content);
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE(tavreltest::pumpUntil(
        [&] {
            alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            return alert != nullptr && alert->getPeer() != nullptr;
        },
        3000));
    juce::Button* empty = nullptr;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(child); b != nullptr && b->getButtonText() == "Esvaziar")
            empty = b;
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->getWantsKeyboardFocus());
    const auto at = alert->getLocalPoint(empty, empty->getLocalBounds().getCentre()).toFloat();
    juce::int64 t = juce::Time::currentTimeMillis();
    for (const auto mods :
         { juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        alert->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, t += 20);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return panel.getPrograms().empty(); }, 3000));
    EXPECT_EQ(data.nord().getChildFile("nord_memoria_programas.txt").loadFileAsString(),
              "# TavrelDAW: backups e programas Nord nos bancos A-H\n");
    EXPECT_TRUE(culto.existsAsFile() && ensaio.existsAsFile() && solo.existsAsFile());

    // Automatic mode brings every program of the folders back.
    ASSERT_TRUE(NordProgramMemoryEditing::returnToAutomaticMode());
    editing->programChanged();
    EXPECT_EQ(panel.getPrograms().size(), 7u);
}
