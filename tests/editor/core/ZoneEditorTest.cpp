// The key zone editor: the span of keys it draws, where its keys lie, its three
// drag modes and their snapping to the ends of the MIDI range, drags past the
// keyboard's ends, a click that is not a range, and the panel's quick buttons,
// undo, range text and Escape. Mouse events are given to the keyboard directly
// at the x positions worked out from its key widths.
#include "editor/zones/ZoneEditorPanel.h"
#include "editor/zones/ZoneKeyEditor.h"
#include "editor/zones/ZoneNames.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace
{
// A press, drags and a release at keyboard x positions (y in the middle).
struct ZoneMouse
{
    ZoneKeyEditor& keys;

    juce::MouseEvent at(float x) const
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> p(x, (float) keys.getHeight() * 0.8f);
        return { source,
                 p,
                 juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                 juce::MouseInputSource::defaultPressure,
                 juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation,
                 juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY,
                 &keys,
                 &keys,
                 juce::Time::getCurrentTime(),
                 p,
                 juce::Time::getCurrentTime(),
                 1,
                 false };
    }
    void drag(float from, std::initializer_list<float> through)
    {
        keys.mouseDown(at(from));
        for (float x : through)
            keys.mouseDrag(at(x));
        keys.mouseUp(at(through.size() > 0 ? *(through.end() - 1) : from));
    }
};

// Records what the keyboard reports.
struct ZoneReports
{
    std::optional<std::pair<int, int>> chosen, changing;
    void attach(ZoneKeyEditor& k)
    {
        k.onRangeChosen = [this](int l, int h) { chosen = std::make_pair(l, h); };
        k.onRangeChanging = [this](int l, int h) { changing = std::make_pair(l, h); };
    }
};

// The x in the middle of a white key's lower half, or of a black key.
float zoneKeyCentre(const ZoneKeyEditor& k, int note)
{
    for (const auto& r : ZoneKeyEditor::isBlackKey(note) ? k.getBlackKeys() : k.getWhiteKeys())
        if (r.note == note)
            return r.x + r.width / 2;
    ADD_FAILURE() << "key " << note << " is not drawn";
    return 0.0f;
}

// The mouse events need the framework's desktop, which opens the display once
// per process: the test's own display comes first.
struct ZoneEditorDisplay : ::testing::Test
{
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no X display (Xvfb) available";
    }
};
using ZoneKeyboard = ZoneEditorDisplay;
using ZonePanel = ZoneEditorDisplay;

// A wide keyboard: 1012 px less 6 px on each side leaves 1000 px for the 52
// white keys of A0..C8.
constexpr int wideZoneWidth = 1012, zoneHeight = 160;
constexpr float wideWhite = 1000.0f / 52.0f;
} // namespace

TEST_F(ZoneKeyboard, VisibleSpanFollowsWidthRangeAndWhiteKeys)
{
    struct Case
    {
        int width, low, high, first, last;
    };
    const Case cases[] = {
        { wideZoneWidth, 0, 127, 21, 108 },  // the whole keyboard on a wide one: A0..C8
        { 600, 0, 127, 36, 96 },             // narrower than 700: C2..C7
        { 600, 0, 35, 0, 96 },               // a low split widens the span down to note 0
        { 600, 25, 97, 24, 98 },             // C#1 and C#7 are black: the span moves outward
        { wideZoneWidth, 60, 127, 21, 127 }, // a partial range reaches the end of the MIDI range
        { 699, 48, 72, 36, 96 },
        { 700, 48, 72, 21, 108 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " " + juce::String(c.low) + ".." + juce::String(c.high));
        ZoneKeyEditor keys;
        keys.setRange(c.low, c.high);
        keys.setSize(c.width, zoneHeight);
        EXPECT_EQ(keys.getFirstVisibleKey(), c.first);
        EXPECT_EQ(keys.getLastVisibleKey(), c.last);
    }
    // A range set later that reaches outside the span widens it at once.
    ZoneKeyEditor keys;
    keys.setSize(600, zoneHeight);
    keys.setRange(10, 60);
    EXPECT_EQ(keys.getFirstVisibleKey(), 9); // note 10 (A#-1) is black: the span starts on A-1
}

TEST_F(ZoneKeyboard, KeysLieWhereTheWhiteKeyWidthPutsThem)
{
    ZoneKeyEditor keys;
    keys.setSize(wideZoneWidth, zoneHeight);
    ASSERT_EQ(keys.getWhiteKeys().size(), 52u);
    ASSERT_EQ(keys.getBlackKeys().size(), 36u);
    // The range bar is 14 % of 160 = 22.4, clamped to 18: keys start at 5 + 18 + 4.
    EXPECT_FLOAT_EQ(keys.keyArea().getY(), 27.0f);
    EXPECT_FLOAT_EQ(keys.keyArea().getBottom(), 155.0f);
    // C4 has 23 white keys below it in A0..C8 (A0, B0 and three octaves).
    EXPECT_NEAR(keys.keyEdgeX(60, false), 6.0f + 23.0f * wideWhite, 1e-3);
    EXPECT_NEAR(keys.keyEdgeX(60, true), 6.0f + 24.0f * wideWhite, 1e-3);
    // C#4 is centred on the boundary after C4, 0.62 of a white key wide.
    const auto& cs4 = keys.getBlackKeys()[(size_t) 1 + 3 * 5]; // A#0, then five per octave from C1
    EXPECT_EQ(cs4.note, 61);
    EXPECT_NEAR(cs4.width, 0.62f * wideWhite, 1e-3);
    EXPECT_NEAR(cs4.x + cs4.width / 2, 6.0f + 24.0f * wideWhite, 1e-3);
    EXPECT_EQ(keys.keyAt(cs4.x + 1.0f), 61);
    EXPECT_EQ(keys.keyAt(6.0f + 23.0f * wideWhite + 2.0f), 60);
    // Outside every key: the first or the last drawn key.
    EXPECT_EQ(keys.keyAt(-300.0f), 21);
    EXPECT_EQ(keys.keyAt(5000.0f), 108);
    // A keyboard too small for keys draws none; presses land on the first key.
    ZoneKeyEditor tiny;
    tiny.setSize(10, 20);
    EXPECT_TRUE(tiny.getWhiteKeys().empty());
    EXPECT_EQ(tiny.keyAt(5.0f), tiny.getFirstVisibleKey());
}

TEST_F(ZoneKeyboard, NewRangeToTheLastDrawnKeyMeansTheEndOfTheMidiRange)
{
    ZoneEditorPanel panel(3, "Piano", 0, 127);
    panel.setSize(1100, 500);
    auto& keys = panel.getKeyboard();
    std::optional<std::pair<int, int>> applied;
    panel.onApply = [&](int l, int h) { applied = std::make_pair(l, h); };
    EXPECT_EQ(panel.getRangeLabel().getText(), "Todo o teclado");
    ASSERT_EQ(keys.getLastVisibleKey(), 108);

    ZoneMouse mouse { keys };
    // From E2 to C8, the last drawn key.
    mouse.drag(zoneKeyCentre(keys, 40), { zoneKeyCentre(keys, 70), zoneKeyCentre(keys, 108) });
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(*applied, std::make_pair(40, 127));
    EXPECT_EQ(panel.getRangeLabel().getText(), juce::String::fromUTF8("E2  \xe2\x80\x93  G9"));
    // The keyboard keeps the key it shows.
    EXPECT_EQ(keys.getHigh(), 108);
    EXPECT_FALSE(keys.isDragging());
    EXPECT_EQ(keys.getDragMode(), 0);
}

TEST_F(ZoneKeyboard, EdgeDragsSnapOnlyTheEdgeTheyMoveAndStopAtTheOtherEdge)
{
    struct Case
    {
        const char* what;
        int low, high;
        int pressNote;
        bool pressRightEdge;
        float dragX; // < 0: the first drawn key's middle; > 2000: beyond the right end
        int dragNote;
        std::pair<int, int> chosen;
        std::pair<int, int> shown;
    };
    const Case cases[] = {
        // The low edge dragged onto the first drawn key means note 0.
        { "low edge to the first key", 48, 72, 48, false, 0, 21, { 0, 72 }, { 21, 72 } },
        // The low edge dragged past the keyboard's left end: clamped to the first key, then 0.
        { "low edge past the left end", 48, 72, 48, false, -400.0f, -1, { 0, 72 }, { 21, 72 } },
        // The high edge dragged past the right end: clamped to the last key, then 127.
        { "high edge past the right end", 48, 72, 72, true, 4000.0f, -1, { 48, 127 }, { 48, 108 } },
        // Moving the low edge does not snap a high edge that sits on the last key.
        { "low edge with high on the last key", 48, 108, 48, false, 0, 60, { 60, 108 }, { 60, 108 } },
        // The high edge dragged left below the low edge stops at the low note.
        { "high edge below low", 60, 72, 72, true, 0, 40, { 60, 60 }, { 60, 60 } },
        // The low edge dragged right above the high edge stops at the high note.
        { "low edge above high", 60, 72, 60, false, 0, 90, { 72, 72 }, { 72, 72 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZoneKeyEditor keys;
        keys.setSize(wideZoneWidth, zoneHeight);
        keys.setRange(c.low, c.high);
        ZoneReports reports;
        reports.attach(keys);
        ZoneMouse mouse { keys };
        const float press = keys.keyEdgeX(c.pressNote, c.pressRightEdge) + (c.pressRightEdge ? -3.0f : 3.0f);
        const float to = c.dragNote >= 0 ? zoneKeyCentre(keys, c.dragNote) : c.dragX;
        keys.mouseDown(mouse.at(press));
        EXPECT_EQ(keys.getDragMode(), c.pressRightEdge ? ZoneKeyEditor::highEdge : ZoneKeyEditor::lowEdge);
        keys.mouseDrag(mouse.at(to));
        keys.mouseUp(mouse.at(to));
        ASSERT_TRUE(reports.chosen.has_value());
        EXPECT_EQ(*reports.chosen, c.chosen);
        EXPECT_EQ(std::make_pair(keys.getLow(), keys.getHigh()), c.shown);
    }
}

TEST_F(ZoneKeyboard, NewRangePastBothEndsIsClampedToTheWholeKeyboard)
{
    ZoneKeyEditor keys;
    keys.setSize(wideZoneWidth, zoneHeight);
    keys.setRange(60, 72);
    ZoneReports reports;
    reports.attach(keys);
    ZoneMouse mouse { keys };
    // A new range from C6 dragged far past the left end: C6 down to note 0.
    mouse.drag(zoneKeyCentre(keys, 84), { 300.0f, -2000.0f });
    ASSERT_TRUE(reports.chosen.has_value());
    EXPECT_EQ(*reports.chosen, std::make_pair(0, 84));
    // Then from A0 far past the right end: the whole MIDI range.
    reports.chosen.reset();
    keys.setRange(48, 60);
    mouse.drag(zoneKeyCentre(keys, 21), { 9000.0f });
    ASSERT_TRUE(reports.chosen.has_value());
    EXPECT_EQ(*reports.chosen, std::make_pair(0, 127));
    EXPECT_EQ(keys.getLow(), 21);
    EXPECT_EQ(keys.getHigh(), 108);
}

TEST_F(ZoneKeyboard, AClickOnOneKeyKeepsThePreviousRangeAndChoosesNothing)
{
    ZoneKeyEditor keys;
    keys.setSize(wideZoneWidth, zoneHeight);
    keys.setRange(48, 59);
    ZoneReports reports;
    reports.attach(keys);
    ZoneMouse mouse { keys };
    mouse.drag(zoneKeyCentre(keys, 84), {});
    EXPECT_FALSE(reports.chosen.has_value());
    ASSERT_TRUE(reports.changing.has_value());
    EXPECT_EQ(*reports.changing, std::make_pair(48, 59));
    EXPECT_EQ(keys.getLow(), 48);
    EXPECT_EQ(keys.getHigh(), 59);
    // A range set by the program is clamped, high never below low.
    keys.setRange(-20, 300);
    EXPECT_EQ(std::make_pair(keys.getLow(), keys.getHigh()), std::make_pair(0, 127));
    keys.setRange(90, 30);
    EXPECT_EQ(std::make_pair(keys.getLow(), keys.getHigh()), std::make_pair(90, 90));
}

TEST_F(ZonePanel, QuickButtonsUndoRangeTextAndEscape)
{
    ZoneEditorPanel panel(5, "  Pad  ", 36, 59);
    panel.setSize(1100, 500);
    std::vector<std::pair<int, int>> applied;
    int closes = 0;
    panel.onApply = [&](int l, int h) { applied.emplace_back(l, h); };
    panel.onClose = [&] { ++closes; };
    EXPECT_EQ(panel.getRangeLabel().getText(), juce::String::fromUTF8("C2  \xe2\x80\x93  B3"));
    ASSERT_EQ(panel.getQuickButtonCount(), 7);
    const char* texts[] = {
        "Todo o teclado", "Abaixo de C3", "De C3", "Abaixo de C4", "De C4", "Abaixo de C5", "De C5"
    };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(panel.getQuickButton(i).getButtonText(), texts[i]);

    // "De C4" applies 60..127 and names C4 and G9.
    panel.getQuickButton(4).onClick();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied.back(), std::make_pair(60, 127));
    EXPECT_EQ(panel.getRangeLabel().getText(), juce::String::fromUTF8("C4  \xe2\x80\x93  G9"));
    panel.getQuickButton(1).onClick();
    EXPECT_EQ(applied.back(), std::make_pair(0, 47));
    // "DESFAZER" goes back to the range the panel opened with, not the previous button's.
    panel.getUndoButton().onClick();
    EXPECT_EQ(applied.back(), std::make_pair(36, 59));
    EXPECT_EQ(panel.getKeyboard().getLow(), 36);
    EXPECT_EQ(panel.getKeyboard().getHigh(), 59);

    // Escape asks to close and is consumed; other keys are not.
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(panel.keyPressed(juce::KeyPress('a')));
    panel.getBackButton().onClick();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(panel.getBackButton().getButtonText(), juce::String::fromUTF8("\xe2\x86\x90  MIXER"));
}

TEST_F(ZonePanel, NoteNamesAndRangeTexts)
{
    EXPECT_EQ(zonenames::noteName(60), "C4");
    EXPECT_EQ(zonenames::noteName(48), "C3");
    EXPECT_EQ(zonenames::noteName(21), "A0");
    EXPECT_EQ(zonenames::noteName(127), "G9");
    EXPECT_EQ(zonenames::noteName(61), "C#4");
    EXPECT_EQ(zonenames::noteName(0), "C-1");
    EXPECT_EQ(zonenames::rangeText(0, 127), "Todo o teclado");
    EXPECT_EQ(zonenames::rangeText(-3, 200), "Todo o teclado");
    // A one-key range names the same note twice.
    EXPECT_EQ(zonenames::rangeText(60, 60), juce::String::fromUTF8("C4  \xe2\x80\x93  C4"));
}
