// The stage-keyboard editor overlay on a real engine: what construction
// builds, the layout at a table of window sizes and views (worked by hand
// from the layout rules), the rows' arithmetic, keys, Full Nord mode and the
// desktop shell, the stop before closing, and what the painter draws.
#include "nord/ui/NordStageEditorOverlay.h"
#include "platform/Utf8Text.h"

#include "engine/TimbresProcessor.h"
#include "nord/panel/PanelParameterPairs.h"
#include "nord/ui/overlay/OverlayRows.h"
#include "support/MessagePump.h"
#include "support/RectanglePrinting.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using tavreldaw::nord::evenRowCells;
using tavreldaw::nord::knobRowSquares;
using R = juce::Rectangle<int>;


namespace
{
using tavrel::text::utf8;

// As the first member of a fixture, this makes the display ready before the members after it are
// built, because C++ constructs members in declaration order. A call in SetUp would come too late:
// by then the engine member already exists.
struct OverlayDisplayFirst
{
    OverlayDisplayFirst() { tavreltest::ensureDisplay(); }
};

// Member order carries the setup here. The display comes first, then the folder, then the three
// variables whose paths are inside it, and only then the engine, which is therefore constructed
// with the variables already set. Destruction runs in reverse, so the engine is gone before the
// variables and the folder object are. A new member that reads the environment belongs below
// `home`.
struct Overlay : ::testing::Test
{
    OverlayDisplayFirst display;
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getChildFile("data").getFullPathName() };
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR",
                                     dir.file().getChildFile("settings").getFullPathName() };
    tavreltest::ScopedEnv home { "HOME", dir.file().getChildFile("home").getFullPathName() };
    TimbresProcessor engine;
    // Held by pointer so that SetUp can build it after creating the home folder and TearDown can
    // destroy it while the engine it refers to is still alive.
    std::unique_ptr<NordStageEditorOverlay> overlay;
    int closes = 0;

    void SetUp() override
    {
        // Only this folder is created by hand, and before the overlay is built. The engine, being
        // a member, was constructed earlier, when the folder did not exist yet.
        dir.file().getChildFile("home").createDirectory();
        overlay = std::make_unique<NordStageEditorOverlay>(engine, 0);
        // The callback only counts and does not delete the overlay, so a test can send Escape or
        // click the Mesa button and go on using the object afterwards.
        overlay->onClose = [this] { ++closes; };
    }
    // Stops the overlay before destroying it. A test may already have called stopForClose()
    // itself, so a second call has to be harmless. The null check matters because googletest runs
    // TearDown even when SetUp ended early with a fatal failure.
    void TearDown() override
    {
        if (overlay != nullptr)
            overlay->stopForClose();
        overlay.reset();
    }
};

// Calls keyPressed() directly, so neither a window nor the keyboard focus is needed. The result
// tells whether the overlay consumed the key: false means it would be offered to the parent
// component.
bool keyPress(NordStageEditorOverlay& o, int code)
{
    return o.keyPressed(juce::KeyPress(code));
}
} // namespace

// ---------------------------------------------------------------- construction

TEST_F(Overlay, AFreshOverlayShowsPianoAndTheControlsStartingValues)
{
    auto& o = *overlay;
    EXPECT_EQ(o.activeSection, 1);
    EXPECT_FALSE(o.consoleMode);
    EXPECT_FALSE(o.fullNord);
    EXPECT_FALSE(o.closing);
    EXPECT_TRUE(o.isTimerRunning());
    // Integer division: 15 ticks a second become an interval of 66 ms.
    EXPECT_EQ(o.getTimerInterval(), 1000 / 15);
    EXPECT_TRUE(o.isOpaque());
    EXPECT_TRUE(o.getWantsKeyboardFocus());
    EXPECT_TRUE((bool) o.getProperties()["tavreldawMidiLearnSelfHandled"]);
    const std::array<double, 9> drawbars { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    // Exact comparison of doubles is fine here, as the positions are small whole numbers that a
    // double holds without rounding.
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(o.drawbars[i].getValue(), drawbars[i]) << i;
    EXPECT_EQ(o.resLevelKnob.getValue(), 45.0);
    EXPECT_EQ(o.resLevelKnob.getMaximum(), 150.0);
    EXPECT_EQ(o.resLevelKnob.getTextValueSuffix(), " %");
    EXPECT_EQ(o.envelopeKnobs[1].getValue(), 127.0);
    EXPECT_EQ(o.envelopeKnobs[2].getValue(), 45.0);
    EXPECT_EQ(o.filterKnobs[0].getMinimum(), 13.97);
    EXPECT_EQ(o.filterKnobs[0].getMaximum(), 32000.0);
    EXPECT_EQ(o.eqKnobs[2].getMinimum(), 200.0);
    EXPECT_EQ(o.eqKnobs[2].getMaximum(), 8000.0);
    // The refresh at the end of construction shows the demonstration of an
    // empty engine, and the bindings name the piano section with no channel.
    EXPECT_EQ(o.programText, "Royal Grand 3D");
    EXPECT_EQ(o.libraryText, "Nord Piano Library");
    EXPECT_EQ(o.toneText, "White Grand");
    EXPECT_EQ(o.rangeText, "FULL KEYBOARD");
    EXPECT_EQ(o.filterBinding, (std::array<int, 2> { -1, 0 }));
    EXPECT_EQ(o.eqBinding, (std::array<int, 3> { -1, 1, 0 }));
    EXPECT_EQ(o.reverbPedalPosition, juce::Point<float>(-1.0f, -1.0f));
    EXPECT_TRUE(o.reverbPedalShown && o.padPedalShown);
    EXPECT_FALSE(o.dynCompAvailable);
    EXPECT_TRUE(o.stringResAvailable && o.pedalNoiseAvailable);

    // Everything but the drawn panel waits, hidden, for the first layout.
    EXPECT_TRUE(o.canvas.isVisible());
    for (auto* b : o.topBarButtons())
        EXPECT_FALSE(b->isVisible()) << b->getButtonText();
    // These controls are built by the constructor but get their bounds only in resized(). Were
    // they visible before that, they would have no proper place.
    for (auto* c : o.studioControls())
        EXPECT_FALSE(c->isVisible());
    // The loop above would also pass on an empty list, so the count pins that the buttons really
    // are in it. Adding a button to the bar changes this number.
    EXPECT_EQ(o.topBarButtons().size(), 18u);
}

TEST_F(Overlay, TopBarTextsStylesAndThePanicButton)
{
    auto& o = *overlay;
    const juce::Colour primary(0xff5a1420);
    int primaries = 0;
    // The three buttons checked below all have this colour, yet the bar's list yields two, so one
    // of the three is not part of topBarButtons(). The count also catches a further button given
    // the primary face by mistake.
    for (auto* b : o.topBarButtons())
        if (b->findColour(juce::TextButton::buttonColourId) == primary)
            ++primaries;
    EXPECT_EQ(primaries, 2);
    EXPECT_EQ(o.programsButton.findColour(juce::TextButton::buttonColourId), primary);
    EXPECT_EQ(o.listenButton.findColour(juce::TextButton::buttonColourId), primary);
    EXPECT_EQ(o.sampleEditorButton.findColour(juce::TextButton::buttonColourId), primary);
    EXPECT_EQ(o.programsButton.getButtonText(), utf8("Programas A\xe2\x80\x93H \xe2\x96\xbe"));
    EXPECT_EQ(o.importButton.getButtonText(), utf8("Importar\xe2\x80\xa6"));
    EXPECT_EQ(o.mesaButton.getTooltip(), "Voltar para a Mesa sem interromper o som (Esc)");
    EXPECT_TRUE(o.importButton.getTooltip().contains("\"Update Nord Stage 4 OS\" (.zip do site da Nord)"));
    // The brightText property and the colour go together: a button with it keeps the light text,
    // while one without it, such as consoleButton below, gets the dim grey. setSkinnedToggle()
    // reads the same property when it recolours a button.
    for (auto* b : { &o.camButton, &o.viewWholeButton, &o.learnButton, &o.reverbButton, &o.padButton })
    {
        EXPECT_TRUE((bool) b->getProperties()["brightText"]) << b->getButtonText();
        EXPECT_EQ(b->findColour(juce::TextButton::textColourOffId), juce::Colour(0xfff5f3f4));
    }
    EXPECT_FALSE(o.consoleButton.getProperties().contains("brightText"));
    EXPECT_EQ(o.consoleButton.findColour(juce::TextButton::textColourOffId), juce::Colour(0xffa3a1ad));

    EXPECT_EQ(o.panicButton.getComponentID(), "nordBarPanic");
    EXPECT_EQ(o.panicButton.getProperties()["tavrelSkin"].toString(), "safetyPanic");
    // Two separate switches: the first keeps the button from taking the keyboard focus, the second
    // keeps a mouse press on it from moving the focus at all. With both off, the overlay goes on
    // receiving Escape and the cursor keys after a press.
    EXPECT_FALSE(o.panicButton.getWantsKeyboardFocus());
    EXPECT_FALSE(o.panicButton.getMouseClickGrabsKeyboardFocus());

    EXPECT_EQ(o.fxButtons[0].getTooltip(), o.fxButtons[1].getTooltip());
    EXPECT_EQ(o.fxButtons[2].getTooltip(), "Ativar modulo de efeito Nord Stage 4");
    // A button's index is not its unit number: there are five buttons and unit 2 has none, so from
    // index 2 on the unit is one higher. Button 2 drives unit 3 and button 4 drives unit 5.
    EXPECT_EQ(NordStageEditorOverlay::fxUnitOfButton, (std::array<int, 5> { 0, 1, 3, 4, 5 }));
    EXPECT_TRUE(o.filterOnButton.getClickingTogglesState());
    EXPECT_TRUE(o.eqOnButton.getClickingTogglesState());
    // A tab does not flip its own state, so clicking the active one cannot switch it off. The ON
    // buttons above do flip on each click.
    EXPECT_FALSE(o.sectionTabs[0].getClickingTogglesState());
}

// ---------------------------------------------------------------- rows

TEST(OverlayRows, EvenRowWithRoomSharesTheWidth)
{
    // Two gaps of 6 leave 88 px for three cells, which is 29 each after rounding down. The cells
    // start at 0, 35 and 70, and the last one takes the remainder, 30, so the row ends exactly at
    // the right edge.
    EXPECT_EQ(evenRowCells({ 0, 0, 100, 10 }, 3, 6),
              (std::vector<R> { { 0, 0, 29, 10 }, { 35, 0, 29, 10 }, { 70, 0, 30, 10 } }));
    // One cell has no gap to pay for and gets the whole area, offset included.
    EXPECT_EQ(evenRowCells({ 5, 2, 40, 8 }, 1, 6), (std::vector<R> { { 5, 2, 40, 8 } }));
    // No width or no cells gives an empty list rather than cells of zero size, so callers must not
    // index the result without checking.
    EXPECT_TRUE(evenRowCells({ 0, 0, 0, 10 }, 3, 6).empty());
    EXPECT_TRUE(evenRowCells({ 0, 0, 50, 10 }, 0, 6).empty());
}

TEST(OverlayRows, EvenRowTooNarrowGivesTwentyPixelCellsThenWhatIsLeft)
{
    // An even split would give (50 - 18) / 4 = 8 px, below the 20 px minimum. The gaps are then
    // dropped and each cell takes 20 px or what remains: 20, 20, 10 and 0. The list still has one
    // entry per requested cell, so indexing by cell stays valid.
    EXPECT_EQ(evenRowCells({ 0, 0, 50, 10 }, 4, 6),
              (std::vector<R> { { 0, 0, 20, 10 }, { 20, 0, 20, 10 }, { 40, 0, 10, 10 }, { 50, 0, 0, 10 } }));
}

TEST(OverlayRows, KnobRowCentresSquaresAboveTheirCaptionBand)
{
    // Each knob gets a 100 px column. The caption band takes 26 of the 100 px height, which leaves
    // a 74 px square, centred at (100 - 74) / 2 = 13 from the column's left edge.
    EXPECT_EQ(knobRowSquares({ 0, 0, 300, 100 }, 3, false),
              (std::vector<R> { { 13, 0, 74, 74 }, { 113, 0, 74, 74 }, { 213, 0, 74, 74 } }));
    // Small captions: a 16-px band; a short row keeps the 22-px minimum.
    EXPECT_EQ(knobRowSquares({ 0, 0, 100, 30 }, 2, true), (std::vector<R> { { 14, 0, 22, 22 }, { 64, 0, 22, 22 } }));
}

// ---------------------------------------------------------------- layout table

namespace
{
// One row of the table: the input size and view, then what the layout must produce. Rows are
// filled by position, so a new field has to go into every row at the same place; a bool put in the
// wrong spot still compiles.
struct LayoutCase
{
    const char* name;
    int width, height;
    bool console;
    R topBar, frame, canvas;
    // An empty rectangle stands for a hidden button, matching what shown() returns. This way one
    // comparison checks both visibility and bounds.
    R mesa, fullNord, consoleBtn, prev, next, catalogue;
    // moreShown is true in exactly the rows where at least one of the hidden flags below is set,
    // since whatever left the bar must stay reachable through that button.
    bool studioRowShown, compact, moreShown;
    // Expected contents of topBarOverflow. consoleHidden has to agree with consoleBtn, and
    // studioRowHidden is the opposite of studioRowShown.
    bool releaseHidden, sceneHidden, consoleHidden, listenHidden, importHidden, studioRowHidden;
    R card0, card1;
};

// googletest uses this to print a failing parameter; without it, the struct would be shown as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const LayoutCase& c)
{
    return os << c.name;
}

// The rectangles can be checked by hand. The canvas sits 2 px inside the frame at the sides and 1
// px at top and bottom. The two cards share the frame width less one gap: "wide" gives (1252 - 10)
// / 2 = 621, so card 1 starts at 14 + 621 + 10 = 645. Compact cards have a gap of 6 and the low
// window one of 4. An odd pixel goes to the second card, as in "w799", with 388 and 389.
const LayoutCase layoutCases[] = {
    // 1280 x 800, Studio: the first pass stands (no program memory).
    { "wide",
      1280,
      800,
      false,
      R(0, 0, 1280, 44),
      R(14, 54, 1252, 360),
      R(16, 55, 1248, 358),
      R(1178, 6, 90, 32),
      R(778, 6, 96, 32),
      R(680, 6, 92, 32),
      R(378, 6, 28, 32),
      R(558, 6, 28, 32),
      R(410, 6, 144, 32),
      true,
      false,
      false,
      false,
      false,
      false,
      false,
      false,
      false,
      R(14, 462, 621, 153),
      R(645, 462, 621, 153) },
    // 800 wide: the first pass squeezes "◀" to nothing, so the priority pass runs with wide widths.
    { "w800",
      800,
      600,
      false,
      R(0, 0, 800, 44),
      R(14, 54, 772, 225),
      R(16, 55, 768, 223),
      R(698, 6, 90, 32),
      R(444, 6, 96, 32),
      R(),
      R(154, 6, 28, 32),
      R(322, 6, 28, 32),
      R(186, 6, 132, 32),
      true,
      false,
      true,
      false,
      false,
      true,
      true,
      true,
      false,
      R(14, 327, 381, 121),
      R(405, 327, 381, 121) },
    // 799 wide: narrow widths, always the priority pass.
    { "w799",
      799,
      600,
      false,
      R(0, 0, 799, 44),
      R(6, 54, 787, 229),
      R(8, 55, 783, 227),
      R(725, 6, 68, 32),
      R(423, 6, 78, 32),
      R(345, 6, 74, 32),
      R(101, 6, 28, 32),
      R(241, 6, 28, 32),
      R(133, 6, 104, 32),
      true,
      false,
      true,
      false,
      false,
      false,
      false,
      true,
      false,
      R(6, 331, 388, 120),
      R(404, 331, 389, 120) },
    // 420 high: medium, the first pass stands, the section row shows and the cards go compact.
    { "h420",
      1280,
      420,
      false,
      R(0, 0, 1280, 38),
      R(14, 44, 1252, 141),
      R(16, 45, 1248, 139),
      R(1178, 6, 90, 26),
      R(778, 6, 96, 26),
      R(680, 6, 92, 26),
      R(378, 6, 28, 26),
      R(558, 6, 28, 26),
      R(410, 6, 144, 26),
      true,
      true,
      false,
      false,
      false,
      false,
      false,
      false,
      false,
      R(14, 221, 623, 193),
      R(643, 221, 623, 193) },
    // 419 high: low, no section row, cards with 3-px padding.
    { "h419",
      1280,
      419,
      false,
      R(0, 0, 1280, 28),
      R(14, 31, 1252, 96),
      R(16, 32, 1248, 94),
      R(1178, 4, 90, 20),
      R(722, 4, 96, 20),
      R(624, 4, 92, 20),
      R(334, 4, 28, 20),
      R(502, 4, 28, 20),
      R(366, 4, 132, 20),
      false,
      false,
      true,
      false,
      false,
      false,
      false,
      false,
      true,
      R(14, 131, 624, 135),
      R(642, 131, 624, 135) },
    // Console view at 1280 x 800: the panel takes 78 % and the compact cards follow.
    { "console",
      1280,
      800,
      true,
      R(0, 0, 1280, 44),
      R(14, 54, 1252, 574),
      R(16, 55, 1248, 572),
      R(1178, 6, 90, 32),
      R(778, 6, 96, 32),
      R(680, 6, 92, 32),
      R(378, 6, 28, 32),
      R(558, 6, 28, 32),
      R(410, 6, 144, 32),
      true,
      true,
      false,
      false,
      false,
      false,
      false,
      false,
      false,
      R(14, 666, 623, 124),
      R(643, 666, 623, 124) },
};

// Adds the table row to the fixture, so each size runs on a freshly built engine and overlay and
// no layout state passes from one row to the next.
struct OverlayLayout : Overlay, ::testing::WithParamInterface<LayoutCase>
{};

// Bounds alone would mislead, since a hidden component can keep the rectangle of an earlier
// layout. Hidden therefore maps to the empty rectangle.
R shown(const juce::Component& c)
{
    return c.isVisible() ? c.getBounds() : R();
}
} // namespace

TEST_P(OverlayLayout, BoundsAndOverflowFollowTheRules)
{
    const auto& c = GetParam();
    auto& o = *overlay;
    // The field is set directly, without a click on the Console button, and must be set before the
    // layout runs because resized() reads it.
    o.consoleMode = c.console;
    o.setSize(c.width, c.height);
    // JUCE calls resized() from setSize() only when the size really changes. The explicit call
    // makes sure that a layout with the fields set above has run.
    o.resized();

    EXPECT_EQ(o.topBarRect, c.topBar);
    EXPECT_EQ(o.canvasFrameRect, c.frame);
    EXPECT_EQ(o.canvas.getBounds(), c.canvas);
    EXPECT_EQ(shown(o.mesaButton), c.mesa);
    EXPECT_EQ(shown(o.fullNordButton), c.fullNord);
    EXPECT_EQ(shown(o.consoleButton), c.consoleBtn);
    EXPECT_EQ(shown(o.prevButton), c.prev);
    EXPECT_EQ(shown(o.nextButton), c.next);
    EXPECT_EQ(shown(o.catalogueButton), c.catalogue);
    EXPECT_FALSE(o.programsButton.isVisible()); // no program memory here
    EXPECT_EQ(o.sectionTabs[0].isVisible(), c.studioRowShown);
    EXPECT_EQ(o.compactStudio, c.compact);
    EXPECT_EQ(o.moreButton.isVisible(), c.moreShown);
    const auto& f = o.topBarOverflow;
    EXPECT_EQ(f.releaseHidden, c.releaseHidden);
    EXPECT_EQ(f.sceneHidden, c.sceneHidden);
    EXPECT_EQ(f.consoleHidden, c.consoleHidden);
    EXPECT_EQ(f.listenHidden, c.listenHidden);
    EXPECT_EQ(f.importHidden, c.importHidden);
    EXPECT_EQ(f.studioRowHidden, c.studioRowHidden);
    // Folding the catalogue needs the programs button beside it, which appears only with program
    // memory, so no row of this table can reach it.
    EXPECT_FALSE(f.catalogueFolded);
    EXPECT_EQ(o.cardRects[0], c.card0);
    EXPECT_EQ(o.cardRects[1], c.card1);
    // Nothing placed runs past the overlay.
    for (auto* child : o.getChildren())
        if (child->isVisible())
        {
            // Covers the direct children only. Rectangles that are painted rather than being
            // components, such as cardRects, are not checked here.
            EXPECT_TRUE(o.getLocalBounds().contains(child->getBounds())) << child->getName() << " " << c.name;
        }
}

// The row names become part of the test names, where googletest accepts only letters, digits and
// underscores, each name once. A new row needs a name of that kind, like "w800".
INSTANTIATE_TEST_SUITE_P(Sizes, OverlayLayout, ::testing::ValuesIn(layoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Overlay, WideStudioPianoPlacesEveryCardControl)
{
    auto& o = *overlay;
    o.setSize(1280, 800);
    o.resized();
    // Section row: tabs, three group faders with their labels, two layers.
    EXPECT_EQ(o.sectionTabs[0].getBounds(), R(14, 424, 154, 28));
    // Four tabs of 154 px with gaps of 6: the last one starts at 14 + 3 x 160 = 494.
    EXPECT_EQ(o.sectionTabs[3].getBounds(), R(494, 424, 154, 28));
    // The faders begin 10 px after the last tab ends at 648. Each takes a 30 px label, a 92 px
    // fader and a 6 px gap, a step of 128, which puts the third fader at 688 + 2 x 128 = 944.
    EXPECT_EQ(o.layerVolumeLabelRects[0], R(658, 424, 30, 28));
    EXPECT_EQ(o.groupFaders[0].getBounds(), R(688, 424, 92, 28));
    EXPECT_EQ(o.groupFaders[2].getBounds(), R(944, 424, 92, 28));
    EXPECT_EQ(o.layerButtons[0].getBounds(), R(1046, 424, 108, 28));
    // The second layer ends at 1158 + 108 = 1266, the right edge of the frame, so the row is
    // filled completely.
    EXPECT_EQ(o.layerButtons[1].getBounds(), R(1158, 424, 108, 28));
    EXPECT_FALSE(o.layerButtons[2].isVisible());
    // Card 0: artwork, model row with categories, two rows of voicings.
    EXPECT_EQ(o.artworkRect, R(28, 493, 108, 112));
    EXPECT_EQ(o.modelPrevButton.getBounds(), R(144, 493, 62, 22));
    EXPECT_EQ(o.modelNextButton.getBounds(), R(559, 493, 62, 22));
    // The categories fill the 345 px between the two model buttons with gaps of 2: (345 - 10) / 6
    // rounds down to 55, and the last one takes the 60 that remain.
    EXPECT_EQ(o.pianoCategoryButtons[0].getBounds(), R(210, 493, 55, 22));
    EXPECT_EQ(o.pianoCategoryButtons[5].getBounds(), R(495, 493, 60, 22));
    // The voicings share 477 px with gaps of 5, giving 155, 155 and 157. The second row is 34 + 5
    // = 39 px lower.
    EXPECT_EQ(o.pianoTimbreButtons[0].getBounds(), R(144, 520, 155, 34));
    EXPECT_EQ(o.pianoTimbreButtons[2].getBounds(), R(464, 520, 157, 34));
    EXPECT_EQ(o.pianoTimbreButtons[3].getBounds(), R(144, 559, 155, 34));
    // The EQ card: EQ ON top right, four knobs under a band of at least its height.
    EXPECT_EQ(o.cardRects[2], R(14, 625, 621, 165));
    EXPECT_EQ(o.cardRects[3], R(645, 625, 621, 165));
    EXPECT_EQ(o.eqOnButton.getBounds(), R(1182, 630, 70, 21));
    // Inside the card's 14 px padding each knob has a column of 148 px, so a 96 px square is inset
    // by 26: 645 + 14 + 26 = 685. Three columns further on is 1129.
    EXPECT_EQ(o.eqKnobs[0].getBounds(), R(685, 658, 96, 96));
    EXPECT_EQ(o.eqKnobs[3].getBounds(), R(1129, 658, 96, 96));
    EXPECT_FALSE(o.resLevelKnob.isVisible());
    // The other sections' controls stay hidden.
    EXPECT_FALSE(o.drawbars[0].isVisible());
    EXPECT_FALSE(o.filterKnobs[0].isVisible());
    EXPECT_FALSE(o.fxButtons[0].isVisible());
}

TEST_F(Overlay, SectionTabsSwitchTheStudioCards)
{
    auto& o = *overlay;
    o.setSize(1280, 800);
    o.resized();
    // triggerClick() only posts the click, and the handler runs when the message loop gets to it.
    // The section must therefore be awaited; checking it on the next line would still see the old
    // one.
    o.sectionTabs[0].triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return o.activeSection == 0; }, 2000));
    // Set by the click on a tab, which tells the user's own choice apart from the section the
    // overlay starts with.
    EXPECT_TRUE(o.sectionChosenByUser);
    EXPECT_TRUE(o.drawbars[0].isVisible());
    EXPECT_FALSE(o.pianoTimbreButtons[0].isVisible());
    // ORGAN: card 0 is 52 % of (W - G) and spans the Studio height.
    EXPECT_EQ(o.cardRects[0], R(14, 462, 646, 328));
    // 52 % of 1242 rounds to 646, so the right column starts at 14 + 646 + 10 = 670 and keeps 596
    // px. Its two cards split the height as (328 - 10) / 2 = 159. Index 2 is skipped here: the
    // lower right card is number 3, as on the piano page.
    EXPECT_EQ(o.cardRects[1], R(670, 462, 596, 159));
    EXPECT_EQ(o.cardRects[3], R(670, 631, 596, 159));
    o.sectionTabs[3].triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return o.activeSection == 3; }, 2000));
    EXPECT_TRUE(o.fxButtons[0].isVisible());
    EXPECT_FALSE(o.layerButtons[0].isVisible()); // no layers on FX & SPLITS
}

TEST_F(Overlay, ConsoleButtonSwitchesViewAndText)
{
    auto& o = *overlay;
    o.setSize(1280, 800);
    o.resized();
    o.consoleButton.triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return o.consoleMode; }, 2000));
    // The literal is split because a hex escape takes as many hex digits as follow it: with "dio"
    // attached, the "d" would be read as part of the escape.
    EXPECT_EQ(o.consoleButton.getButtonText(), utf8("Est\xc3\xba"
                                                    "dio"));
    // The height is 78 % of the 736 px between y = 54 and the 10 px margin at the bottom: 574.
    EXPECT_EQ(o.canvasFrameRect, R(14, 54, 1252, 574));
    o.consoleButton.triggerClick();
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return !o.consoleMode; }, 2000));
    EXPECT_EQ(o.consoleButton.getButtonText(), "Console");
    // Going back has to restore exactly the Studio rectangle, so that nothing of the console
    // layout remains.
    EXPECT_EQ(o.canvasFrameRect, R(14, 54, 1252, 360));
}

// ---------------------------------------------------------------- keys and Full Nord

TEST_F(Overlay, EscapeLeavesFullNordFirstThenCloses)
{
    auto& o = *overlay;
    o.setSize(1280, 800);
    // The overlay has no parent in this test, so Full Nord changes only the layout and the texts;
    // moving to another parent is tested further down.
    o.setFullNord(true);
    EXPECT_TRUE(o.fullNord);
    EXPECT_EQ(o.fullNordButton.getButtonText(), "Console");
    EXPECT_EQ(o.fullNordButton.getTooltip(), "Sair do Full Nord (Esc)");
    EXPECT_EQ(o.fullNordButton.findColour(juce::TextButton::textColourOffId), juce::Colour(0xfff5f3f4));
    EXPECT_TRUE(o.canvas.fullPanelMode);
    // Escape goes back one level at a time. The first press is consumed by leaving Full Nord and
    // must not reach onClose, or one key would shut the whole editor.
    EXPECT_TRUE(keyPress(o, juce::KeyPress::escapeKey));
    EXPECT_FALSE(o.fullNord);
    EXPECT_FALSE(o.canvas.fullPanelMode);
    EXPECT_EQ(o.fullNordButton.getButtonText(), "Full Nord");
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(keyPress(o, juce::KeyPress::escapeKey));
    EXPECT_EQ(closes, 1);
}

TEST_F(Overlay, CursorKeysAreTheOverlaysAndOtherKeysPassOn)
{
    EXPECT_TRUE(keyPress(*overlay, juce::KeyPress::leftKey));
    EXPECT_TRUE(keyPress(*overlay, juce::KeyPress::rightKey));
    // A key the overlay has no use for must return false; returning true would swallow it before
    // the parent components can handle it.
    EXPECT_FALSE(overlay->keyPressed(juce::KeyPress('a')));
    EXPECT_FALSE(keyPress(*overlay, juce::KeyPress::upKey));
    EXPECT_EQ(closes, 0);
}

TEST_F(Overlay, FullNordMovesToTheDesktopShellAndBack)
{
    juce::Component shell, home;
    // The shell is recognised by this property and not by its class, so a plain component can play
    // its part here.
    shell.getProperties().set("tavrelDesktopShell", true);
    shell.setBounds(0, 0, 1400, 900);
    home.setBounds(100, 50, 1000, 700);
    shell.addAndMakeVisible(home);
    home.addAndMakeVisible(*overlay);
    overlay->setBounds(home.getLocalBounds());

    // Entering moves the overlay from home to the marked ancestor and fills it. homeParent
    // remembers where it came from and is set only while the overlay is away.
    overlay->setFullNord(true);
    EXPECT_EQ(overlay->getParentComponent(), &shell);
    EXPECT_EQ(overlay->getBounds(), shell.getLocalBounds());
    EXPECT_EQ(overlay->homeParent.getComponent(), &home);
    // The shell grows: the overlay follows it.
    shell.setSize(1500, 950);
    EXPECT_EQ(overlay->getBounds(), R(0, 0, 1500, 950));

    overlay->setFullNord(false);
    EXPECT_EQ(overlay->getParentComponent(), &home);
    EXPECT_EQ(overlay->getBounds(), home.getLocalBounds());
    EXPECT_EQ(overlay->homeParent.getComponent(), nullptr);
    // The overlay belongs to the fixture and outlives the two local components, so it is detached
    // before they are destroyed.
    home.removeChildComponent(overlay.get());
}

TEST_F(Overlay, FullNordInsideTheShellItselfOnlyChangesTheLayout)
{
    juce::Component shell;
    shell.getProperties().set("tavrelDesktopShell", true);
    shell.setBounds(0, 0, 1200, 800);
    shell.addAndMakeVisible(*overlay);
    overlay->setBounds(shell.getLocalBounds());
    // The overlay is already a direct child of the shell, so there is nowhere to move. homeParent
    // stays null, and leaving Full Nord must then keep the present parent instead of looking for a
    // home.
    overlay->setFullNord(true);
    EXPECT_EQ(overlay->getParentComponent(), &shell);
    EXPECT_EQ(overlay->homeParent.getComponent(), nullptr);
    EXPECT_TRUE(overlay->canvasFrameRect.isEmpty()); // the Full Nord layout has no frame or cards
    EXPECT_TRUE(overlay->cardRects[0].isEmpty());
    overlay->setFullNord(false);
    EXPECT_EQ(overlay->getParentComponent(), &shell);
    // Leaving lays the overlay out again, which brings back the frame rectangle that the Full Nord
    // layout had emptied.
    EXPECT_FALSE(overlay->canvasFrameRect.isEmpty());
    shell.removeChildComponent(overlay.get());
}

TEST_F(Overlay, MesaButtonAsksTheOwnerToClose)
{
    overlay->mesaButton.triggerClick();
    EXPECT_TRUE(tavreltest::pumpUntil([&] { return closes == 1; }, 2000));
}

// ---------------------------------------------------------------- stop and close

TEST_F(Overlay, StopForCloseMakesTimersAndCallbacksInert)
{
    auto& o = *overlay;
    int loaded = 0;
    o.onProgramLoaded = [&] { ++loaded; };
    o.onImportRequest = [](int) {};
    o.onMemoryChanged = [] {};
    // These callbacks and the two pedal timers are set by hand so that the checks after the stop
    // mean something: an unset callback or a timer that never ran would pass them anyway.
    o.padPedal.getState = [] { return tavreldaw::nord::TavrelPadPedal::State {}; };
    o.padPedal.startTimerHz(20);
    o.reverbPedal.startTimerHz(20);
    ASSERT_FALSE(engine.getNordPanelParameters().empty());

    // While running, a tick mirrors the drawn panel into the host parameters.
    auto* parameter = engine.getNordPanelParameters().front();
    // 0.123 is a marker that the panel does not produce. If it is replaced, the tick wrote to the
    // parameter; the same marker is used after the stop to show that a tick no longer does.
    parameter->setStoredValue(0.123f);
    // The tick is called directly, so the test does not depend on the timer or on how busy the
    // machine is.
    o.timerCallback();
    const float mirrored = parameter->getValue();
    EXPECT_NE(mirrored, 0.123f);
    // The 16' drawbar (panel control 29) reads drawbar x 0.125: 8 gives 1.0, 3 gives 0.375.
    NordPanelParameter* drawbar16 = nullptr;
    // Looked up by parameter number and not by position, so the order of the engine's list does
    // not matter.
    for (auto* p : engine.getNordPanelParameters())
        if (p->getPanelParameterId() == faithful::parameterNumberOf(29))
            drawbar16 = p;
    ASSERT_NE(drawbar16, nullptr);
    // The panel shows the engine's drawbars (the refresh brings them), so the
    // engine is where the value is changed.
    o.timerCallback();
    EXPECT_FLOAT_EQ(drawbar16->getValue(), 1.0f);
    // Sets the first drawbar to 3 in the engine. One tick then does both steps: it brings the
    // value into canvas.drawbars and mirrors it to the host parameter as 3 x 0.125 = 0.375.
    engine.stageSession().panel().setNordDrawbar(0, 0, 0, 3);
    o.timerCallback();
    ASSERT_EQ(o.canvas.drawbars[0], 3);
    EXPECT_FLOAT_EQ(drawbar16->getValue(), 0.375f);

    o.stopForClose();
    EXPECT_TRUE(o.closing);
    EXPECT_FALSE(o.isTimerRunning());
    EXPECT_FALSE(o.canvas.isTimerRunning());
    EXPECT_FALSE(o.padPedal.isTimerRunning());
    EXPECT_FALSE(o.reverbPedal.isTimerRunning());
    EXPECT_FALSE(o.padPedal.getState);
    EXPECT_FALSE(o.onClose);
    EXPECT_FALSE(o.onImportRequest);
    EXPECT_FALSE(o.onMemoryChanged);
    EXPECT_TRUE(o.onProgramLoaded); // kept
    // While running, both bindings held -1 only in their first entry. After the stop each entry is
    // -1, so a late change of a knob has no target left.
    EXPECT_EQ(o.filterBinding, (std::array<int, 2> { -1, -1 }));
    EXPECT_EQ(o.eqBinding, (std::array<int, 3> { -1, -1, -1 }));
    for (const auto& slot : o.parameterAttachments)
        EXPECT_TRUE(slot.isEmpty());

    // After the stop a tick writes nothing and keys close nothing.
    parameter->setStoredValue(0.123f);
    // The timer is stopped, but calling the tick by hand shows that the callback itself also does
    // nothing once `closing` is set.
    o.timerCallback();
    EXPECT_EQ(parameter->getValue(), 0.123f);
    // Escape is still consumed after the stop, although it closes nothing, so it does not travel
    // on to the parent.
    EXPECT_TRUE(keyPress(o, juce::KeyPress::escapeKey));
    EXPECT_EQ(closes, 0);
    o.mesaButton.triggerClick();
    // The condition never holds, so this simply runs the message loop for 50 ms. The posted click
    // is delivered in that time; without it the count below would be zero whatever the button
    // does.
    tavreltest::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(closes, 0);
    // A second stop changes nothing.
    o.stopForClose();
    EXPECT_TRUE(o.closing);
    // onProgramLoaded is kept by the stop, but neither the stop nor the ticks may call it.
    EXPECT_EQ(loaded, 0);
}

// ---------------------------------------------------------------- painting

TEST_F(Overlay, PainterDrawsBackgroundTopBarFrameAndCards)
{
    auto& o = *overlay;
    o.setSize(1280, 800);
    o.resized();
    juce::Image image(juce::Image::ARGB, 1280, 800, true);
    {
        // The graphics context lives in its own block, so drawing is finished before the pixels
        // are read.
        juce::Graphics g(image);
        // paint() draws the overlay alone, not its child components. That is why the frame can be
        // sampled at (700, 58), a point the canvas would otherwise cover.
        o.paint(g);
    }
    // Background at the bottom margin, the red line along the bar's top, the
    // bar's bottom hairline, the card fill inside card 1 away from its text.
    EXPECT_EQ(image.getPixelAt(2, 797).getARGB(), 0xff0b0c10u);
    EXPECT_EQ(image.getPixelAt(300, 0).getARGB(), 0xffd92b40u);
    EXPECT_EQ(image.getPixelAt(300, 1).getARGB(), 0xffd92b40u);
    EXPECT_EQ(image.getPixelAt(1000, 580).getARGB(), 0xff14161du);
    // The frame behind the panel: its gradient runs 0xff171a26 to 0xff121520.
    const auto frameTop = image.getPixelAt(700, 58);
    // The sample lies 4 px below the top of a 360 px gradient, so the colour is almost the first
    // one; the tolerance of 2 absorbs that small shift and rounding.
    EXPECT_NEAR(frameTop.getRed(), 0x17, 2);
    EXPECT_NEAR(frameTop.getBlue(), 0x26, 2);
    // The logo: accent red 14 px from the left, vertically centred.
    EXPECT_EQ(image.getPixelAt(16, 22).getARGB(), 0xffd92b40u);
}

TEST_F(Overlay, VoiceTextCountsAndShowsSustain)
{
    auto& o = *overlay;
    // The count is written straight into the field, so no notes have to sound. Only exactly 1
    // takes the singular; zero uses the plural.
    o.nordVoiceTotal = 1;
    EXPECT_EQ(o.voiceText(), "1 voz");
    o.nordVoiceTotal = 0;
    EXPECT_EQ(o.voiceText(), "0 vozes");
    o.nordVoiceTotal = 12;
    // The sustain part is read from the engine's session when the text is built, without waiting
    // for a timer tick.
    engine.stageSession().setSustain(true);
    EXPECT_EQ(o.voiceText(), utf8("12 vozes  \xc2\xb7  SUSTAIN"));
    engine.stageSession().setSustain(false);
}

TEST(OverlaySkinnedToggle, FaceAndTextFollowStateAndBrightness)
{
    // This test has no fixture and therefore prepares the display itself before creating buttons.
    tavreltest::ensureDisplay();
    juce::TextButton plain("A"), bright("B");
    bright.getProperties().set("brightText", true);
    // The arguments are the button, the wanted state and whether it is available. The face follows
    // the state, while the text follows brightText alone: a plain button that is on keeps its grey
    // text.
    tavreldaw::nord::setSkinnedToggle(plain, true, true);
    EXPECT_TRUE(plain.getToggleState());
    EXPECT_EQ(plain.findColour(juce::TextButton::buttonColourId), juce::Colour(0xffd92b40));
    EXPECT_EQ(plain.findColour(juce::TextButton::textColourOffId), juce::Colour(0xffa3a1ad));
    tavreldaw::nord::setSkinnedToggle(bright, false, true);
    EXPECT_FALSE(bright.getToggleState());
    EXPECT_EQ(bright.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff20232b));
    EXPECT_EQ(bright.findColour(juce::TextButton::textColourOffId), juce::Colour(0xfff5f3f4));
    // On but disabled: off, the disabled face and text.
    tavreldaw::nord::setSkinnedToggle(plain, true, false);
    // Not being available wins over the wanted state, so the button does not look lit while it
    // cannot be clicked.
    EXPECT_FALSE(plain.getToggleState());
    EXPECT_FALSE(plain.isEnabled());
    EXPECT_EQ(plain.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff181a20));
    EXPECT_EQ(plain.findColour(juce::TextButton::textColourOffId), juce::Colour(0xff7d7b88));
}

TEST_F(Overlay, ProgramMemoryAddsTheProgramsButtonAndFoldsTheCatalogueWhenNarrow)
{
    auto& o = *overlay;
    // The field is set directly in place of loading program files, and has to be set before the
    // layout reads it.
    o.memoryPresent = true;
    o.setSize(1280, 800);
    o.resized();
    EXPECT_EQ(o.catalogueButton.getBounds(), R(422, 6, 132, 32));
    // The bar fills leftwards from the next button at 558 with gaps of 4: catalogue 422 to 554,
    // programs 274 to 418, previous 242 to 270. The pedal bar ends 6 px before that. The catalogue
    // has 132 px here against 144 without program memory.
    EXPECT_EQ(o.programsButton.getBounds(), R(274, 6, 144, 32));
    EXPECT_EQ(o.programsButton.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff5a1420));
    EXPECT_EQ(o.prevButton.getBounds(), R(242, 6, 28, 32));
    EXPECT_EQ(o.pedalBar.getBounds(), R(124, 7, 112, 30));
    EXPECT_FALSE(o.moreButton.isVisible());

    // 799 wide: the programs button at its narrow 112 px, the separate
    // catalogue button does not fit and folds into "Mais ▾".
    o.setSize(799, 600);
    o.resized();
    EXPECT_TRUE(o.topBarOverflow.catalogueFolded);
    EXPECT_TRUE(o.topBarOverflow.importHidden);
    EXPECT_FALSE(o.topBarOverflow.consoleHidden);
    EXPECT_FALSE(o.catalogueButton.isVisible());
    // With the catalogue folded, the programs button takes its place beside the next button: 125 +
    // 112 + 4 = 241.
    EXPECT_EQ(o.programsButton.getBounds(), R(125, 6, 112, 32));
    EXPECT_EQ(o.prevButton.getBounds(), R(93, 6, 28, 32));
    EXPECT_EQ(o.moreButton.getBounds(), R(665, 6, 56, 32));
    EXPECT_TRUE(o.moreButton.isVisible());
}

// Whatever the size and with or without program memory, the top bar's buttons
// leave the badge and 12 px after it free (at 940 x 500, the overlay of a
// 1024 x 640 window, the first pass laid "◀" and the catalogue over them).
TEST_F(Overlay, TopBarButtonsNeverCoverTheBadge)
{
    // One overlay goes through the cases in turn, so the list also tests that a layout leaves
    // nothing behind when the window grows again or the program memory disappears.
    auto& o = *overlay;
    struct SizeCase
    {
        int width, height;
        bool memory;
    };
    const SizeCase cases[] = { { 940, 500, false }, { 940, 500, true },  { 1024, 640, false },
                               { 1024, 640, true }, { 984, 560, false }, { 1280, 800, true },
                               { 860, 600, false }, { 799, 600, true },  { 500, 600, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + "x" + juce::String(c.height) + (c.memory ? " memory" : ""));
        o.memoryPresent = c.memory;
        o.setSize(c.width, c.height);
        o.resized();
        const bool narrow = c.width < 800;
        // The reserved strip runs from 14 to 86 in a wide window and from 8 to 66 in a narrow one.
        // These numbers are written out here, so a badge of another size needs them changed too.
        const R badge(narrow ? 8 : 14, 0, (narrow ? 46 : 60) + 12, o.topBarRect.getHeight());
        for (auto* b : o.topBarButtons())
            if (b->isVisible())
            {
                EXPECT_FALSE(b->getBounds().intersects(badge))
                    << b->getButtonText() << " " << b->getBounds().toString();
            }
        // The pedal bar is not in topBarButtons() and is optional, so it is checked separately and
        // only when shown.
        if (o.pedalBar.isVisible())
        {
            EXPECT_FALSE(o.pedalBar.getBounds().intersects(badge)) << o.pedalBar.getBounds().toString();
        }
        // Hiding everything would also keep the badge free. These two lines rule that out: the
        // previous button and at least one way to pick a program must stay.
        EXPECT_TRUE(o.prevButton.isVisible());
        EXPECT_TRUE(o.catalogueButton.isVisible() || o.programsButton.isVisible());
    }
}

TEST_F(Overlay, ANarrowRowKeepsTheAlwaysShownButtonsAndShrinksTheProgramsButton)
{
    auto& o = *overlay;
    o.memoryPresent = true;
    // 500 wide: row 488; spare = 488 - (112 + 68 + 78 + 130 + 12 + 46) = 42 -> nothing optional fits.
    o.setSize(500, 600);
    o.resized();
    // These six stay at this width. An optional button such as Console, 74 px wide in the narrow
    // layout, exceeds the 42 px to spare and goes into the overflow.
    for (auto* b : { &o.mesaButton, &o.fullNordButton, &o.nextButton, &o.programsButton, &o.prevButton, &o.moreButton })
        EXPECT_TRUE(b->isVisible()) << b->getButtonText();
    for (auto* b :
         { &o.consoleButton, &o.sceneButton, &o.releaseButton, &o.listenButton, &o.importButton, &o.catalogueButton })
        EXPECT_FALSE(b->isVisible()) << b->getButtonText();
    EXPECT_EQ(o.programsButton.getWidth(), 112);
    // 400 wide: row 388, spare -58: the programs button shrinks to 112 - 58 = 54, held at 72.
    o.setSize(400, 600);
    o.resized();
    // The minimum of 72 applies even though the row is then too long by arithmetic; the previous
    // button must still be shown.
    EXPECT_EQ(o.programsButton.getWidth(), 72);
    EXPECT_TRUE(o.prevButton.isVisible());
}

TEST_F(Overlay, TopBarTitleFallsBackToWhatFits)
{
    auto& o = *overlay;
    o.programText = "Culto de domingo";
    // The widths are measured with the same font the title uses, so the limits below hold
    // whichever font is installed.
    const auto wide = NordStageEditorOverlay::topBarTitleFont(false);
    const auto full = utf8("STAGE 4  \xc2\xb7  Culto de domingo");
    const float fullWidth = wide.getStringWidthFloat(full);
    const float programWidth = wide.getStringWidthFloat("Culto de domingo");
    // Room for the whole title (squeezed to 0.88 at most).
    EXPECT_EQ(o.topBarTitle((int) std::ceil(fullWidth * 0.88f) + 1, false), full);
    // Not enough for the prefix: the program text alone.
    EXPECT_EQ(o.topBarTitle((int) std::floor(fullWidth * 0.88f) - 2, false), "Culto de domingo");
    // Not enough even for the program text, and no position label: nothing.
    EXPECT_EQ(o.topBarTitle(juce::jmax(37, (int) std::floor(programWidth * 0.88f) - 2), false), juce::String());
    // Narrow windows never prefix the title; an area of 36 px or less shows none.
    EXPECT_EQ(o.topBarTitle(600, true), "Culto de domingo");
    EXPECT_EQ(o.topBarTitle(36, false), juce::String());
}
