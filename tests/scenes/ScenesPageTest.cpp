// The scenes page: its layout rules at the main window's sizes (with a worked
// example), the save confirmation, the song details committed through the
// owner, the steps between recorded scenes, the result notices, clicks on
// the list, and what it paints.
#include "scenes/ScenesPage.h"
#include "SceneViewRig.h"
#include "scenes/SceneDrawing.h"

#include <gtest/gtest.h>

using sceneviewrig::recorded;

namespace scenespagetest
{
// A page whose callbacks write their arguments into the lists below, so a test can see what the
// page asked of its owner. Load and save return answer; the callbacks send nothing back to the
// page, so its scenes stay as they are until a test calls setScenes.
struct Page
{
    // Declared before the page: members are destroyed in reverse order, so JUCE is still running
    // while the page goes down.
    juce::ScopedJuceInitialiser_GUI gui;
    ScenesPage page;
    std::vector<int> loads, saves, deletes;
    std::vector<std::pair<int, SceneSlot>> edits;
    SceneResult answer = SceneResult::Ok;

    explicit Page(const SceneSlots& slots = {}, int active = -1)
    {
        page.onLoadScene = [this](int i) {
            loads.push_back(i);
            return answer;
        };
        page.onSaveScene = [this](int i) {
            saves.push_back(i);
            return answer;
        };
        page.onEditScene = [this](int i, const SceneSlot& s) { edits.emplace_back(i, s); };
        page.onDeleteScene = [this](int i) { deletes.push_back(i); };
        page.getProperties().set("tavrelU", 0.8);
        // A 1280 by 720 window less the 84, 76 and 56 pixels that the size tests take off. Its
        // scale is min(720 / 900, 1280 / 1600) = 0.8, the value set above.
        page.setSize(1196, 588);
        page.setScenes(slots, active);
    }
};

// Scenes 2 and 5 are used, which leaves empty rows before, between and after them for the tests.
SceneSlots twoRecorded()
{
    SceneSlots s {};
    s[2] = recorded("Hino", { "Piano" });
    s[5] = recorded("Ceia", { "Pad" });
    return s;
}
} // namespace scenespagetest

using namespace scenespagetest;

TEST(ScenesPageLayout, WorkedExampleAtFullScale)
{
    // At scale 1 the margins are 28 and 20, so the inner area is 1600 - 56 by 900 - 40 and ends at
    // x 1572, y 880. The buttons and the banner are laid from the right with 8 between them: 1572
    // - 132 = 1440, then 1440 - 8 - 132 = 1300, then 1300 - 8 - 260 = 1032.
    const auto l = computeScenesPageLayout({ 0, 0, 1600, 900 }, 1.0f, true);
    EXPECT_EQ(l.inner, juce::Rectangle<int>(28, 20, 1544, 860));
    EXPECT_EQ(l.nextButton, juce::Rectangle<int>(1440, 29, 132, 44));
    EXPECT_EQ(l.previousButton, juce::Rectangle<int>(1300, 29, 132, 44));
    EXPECT_EQ(l.bannerSlot, juce::Rectangle<int>(1032, 32, 260, 38));
    EXPECT_EQ(l.card, juce::Rectangle<int>(1102, 96, 470, 784));
    EXPECT_EQ(l.list.getRight(), 1082);
    EXPECT_EQ(l.rows[0], juce::Rectangle<int>(28, 96, 1054, 72));
    // A row is 72 high with a gap of 7. The tenth starts at 807 and ends at 879, one pixel inside
    // the area's bottom at 880.
    EXPECT_EQ(l.rows[9].getY(), 96 + 9 * 79);
    EXPECT_EQ(l.notice.getBottom(), 880 - 22);
    EXPECT_EQ(l.clearButton.getWidth(), 96);
    EXPECT_EQ(l.saveButton.getRight(), l.clearButton.getX() - 12);
    // The card is 470 wide with 22 of padding on both sides, so 426 remain; the integer division
    // gives 426 * 2 / 5 = 170.
    EXPECT_EQ(l.key.getWidth(), (470 - 44) * 2 / 5);
    // An empty scene's save button takes the whole row.
    const auto e = computeScenesPageLayout({ 0, 0, 1600, 900 }, 1.0f, false);
    EXPECT_EQ(e.saveButton.getWidth(), 470 - 44);
}

// The page over the main window's content area at the window sizes the program runs at.
TEST(ScenesPageLayout, FitsAtTheMainWindowSizes)
{
    struct Case
    {
        int w, h;
    };
    for (const auto c :
         { Case { 1280, 720 }, Case { 1440, 900 }, Case { 1920, 1080 }, Case { 1024, 600 }, Case { 900, 580 } })
    {
        SCOPED_TRACE(juce::String(c.w) + "x" + juce::String(c.h));
        // The smaller ratio sets the scale: 900 by 580 gives min(0.644, 0.5625) = 0.5625 and 1920
        // by 1080 gives 1.2. None of the sizes here reaches the limits 0.44 and 1.4.
        const float u = juce::jlimit(0.44f, 1.4f, juce::jmin(c.h / 900.0f, c.w / 1600.0f));
        const juce::Rectangle<int> bounds(0, 0, c.w - 84, c.h - 76 - 56);
        const auto l = computeScenesPageLayout(bounds, u, true);
        EXPECT_TRUE(bounds.contains(l.card));
        EXPECT_LT(l.list.getRight(), l.card.getX());
        EXPECT_FALSE(l.previousButton.intersects(l.nextButton));
        EXPECT_FALSE(l.bannerSlot.intersects(l.previousButton));
        // getBottom is the first y below a row, so the strict comparison asks for a gap of at
        // least one pixel.
        for (int i = 1; i < kSceneSlots; ++i)
            EXPECT_GT(l.rows[(size_t) i].getY(), l.rows[(size_t) i - 1].getBottom());
        const juce::Rectangle<int> parts[] = { l.song,       l.section,    l.key,         l.bpm,   l.meter,
                                               l.loadButton, l.saveButton, l.clearButton, l.notice };
        for (const auto& a : parts)
        {
            EXPECT_TRUE(l.cardInner.contains(a)) << a.toString();
            for (const auto& b : parts)
                if (&a != &b)
                {
                    EXPECT_FALSE(a.intersects(b)) << a.toString() << " " << b.toString();
                }
        }
    }
}

TEST(ScenesPage, SavingAUsedSceneNeedsASecondPressAnEmptyOneDoesNot)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    Page p(twoRecorded());
    EXPECT_EQ(p.page.getSelectedIndex(), 2) << "the first used scene is selected without an active one";
    EXPECT_EQ(p.page.saveButton.getButtonText(), "Salvar som atual aqui");
    // Calling onClick directly runs the handler at once, with no pointer event or message loop;
    // the first press only arms the confirmation.
    p.page.saveButton.onClick();
    EXPECT_TRUE(p.saves.empty());
    EXPECT_EQ(p.page.saveButton.getButtonText(), "Confirmar: substituir o som");
    p.page.saveButton.onClick();
    EXPECT_EQ(p.saves, std::vector<int>({ 2 }));
    EXPECT_EQ(p.page.getNoticeText(), "Som salvo na cena 03");
    EXPECT_FALSE(p.page.isNoticeError());

    // Armed, then another scene is selected: the confirmation is dropped.
    p.page.saveButton.onClick();
    p.page.selectScene(5);
    p.page.saveButton.onClick();
    // The press on scene 5 armed a confirmation of its own and saved nothing, so the count stays
    // at 1.
    EXPECT_EQ(p.saves.size(), 1u);
    // A refresh drops it as well.
    p.page.setScenes(twoRecorded(), -1);
    // It was armed for scene 5 until the refresh, so this shows the drop and not the starting
    // state.
    EXPECT_FALSE(p.page.isReplaceConfirmationArmed());

    // An empty scene saves at once; its button is red and reads so.
    p.page.selectScene(0);
    EXPECT_EQ(p.page.saveButton.getButtonText(), "Salvar som atual nesta cena");
    EXPECT_EQ(p.page.saveButton.findColour(juce::TextButton::buttonColourId), juce::Colour(0xffd92b40));
    EXPECT_FALSE(p.page.loadButton.isVisible());
    p.page.saveButton.onClick();
    EXPECT_EQ(p.saves, std::vector<int>({ 2, 0 }));
}

TEST(ScenesPage, CommittedDetailsFollowTheRules)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    // The first row of fields is what is typed, the rest what the scene should hold. An empty
    // section or key falls back to Cena or C, tempos are limited to 30 to 300, 0 and "..." leave
    // the stored 120, and a meter without a slash, such as "34", gives 4/4.
    struct Case
    {
        const char *song, *section, *key, *bpm, *meter;
        const char *wantSong, *wantSection, *wantKey;
        double wantBpm;
        const char* wantMeter;
    };
    // The stored scene: song "Hino", section "Cena", key "C", 120 BPM, 4/4.
    const Case cases[] = {
        { "Hino", "", "", "120", "4/4", "Hino", "Cena", "C", 120, "4/4" },
        { " Novo ", "Refrao ", "D#", "0", "6/8", "Novo", "Refrao", "D#", 120, "6/8" },
        { "Hino", "", "C", "400", "34", "Hino", "Cena", "C", 300, "4/4" },
        { "Hino", "", "C", "10", "3/4", "Hino", "Cena", "C", 30, "3/4" },
        { "Hino", "", "C", "...", "", "Hino", "Cena", "C", 120, "4/4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.song + juce::String("|") + c.bpm);
        Page p(twoRecorded());
        // With false, setText sends no change message, so the commit below is what passes the text
        // on.
        p.page.songEditor.setText(c.song, false);
        p.page.sectionEditor.setText(c.section, false);
        p.page.keyEditor.setText(c.key, false);
        p.page.bpmEditor.setText(c.bpm, false);
        p.page.meterEditor.setText(c.meter, false);
        p.page.commitDetails();
        // Compared after the rules are applied: the empty section of the first case and the "..."
        // of the last both end in the stored values, so no edit is expected.
        const bool unchanged = juce::String(c.wantSong) == "Hino" && juce::String(c.wantSection) == "Cena"
                               && juce::String(c.wantKey) == "C" && c.wantBpm == 120
                               && juce::String(c.wantMeter) == "4/4";
        if (unchanged)
        {
            EXPECT_TRUE(p.edits.empty()) << "no change calls nothing";
            continue;
        }
        ASSERT_EQ(p.edits.size(), 1u);
        const auto& [index, s] = p.edits[0];
        EXPECT_EQ(index, 2);
        EXPECT_EQ(s.song, c.wantSong);
        EXPECT_EQ(s.section, c.wantSection);
        EXPECT_EQ(s.key, c.wantKey);
        EXPECT_DOUBLE_EQ(s.bpm, c.wantBpm);
        EXPECT_EQ(s.meter, c.wantMeter);
    }
}

TEST(ScenesPage, TypingSurvivesARefreshOfTheSameSceneOnly)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    Page p(twoRecorded());
    EXPECT_EQ(p.page.songEditor.getText(), "Hino");
    EXPECT_EQ(p.page.sectionEditor.getText(), "") << "the default section leaves the placeholder";
    EXPECT_EQ(p.page.bpmEditor.getText(), "120");
    p.page.songEditor.setText("Hin", false);
    // The typed text is not committed yet; the refresh still holds "Hino" and must not write over
    // it.
    p.page.setScenes(twoRecorded(), -1);
    EXPECT_EQ(p.page.songEditor.getText(), "Hin");
    p.page.selectScene(5); // commits "Hin" first
    ASSERT_EQ(p.edits.size(), 1u);
    EXPECT_EQ(p.edits[0].second.song, "Hin");
    EXPECT_EQ(p.page.songEditor.getText(), "Ceia");
    auto slots = twoRecorded();
    // Nothing was typed since scene 5 was selected, so this refresh does reach the fields.
    slots[5].bpm = 95.5;
    p.page.setScenes(slots, -1);
    EXPECT_EQ(p.page.bpmEditor.getText(), "95.5");
}

TEST(ScenesPage, StepsGoToTheNextRecordedSceneWithoutWrapping)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    struct Case
    {
        // With scenes 2 and 5 used, a step past either end recalls nothing. Without a current
        // scene, -1, both directions go to 2, the first used one.
        int current, direction, wantLoad; // -1: nothing recalled
    };
    for (const auto c : { Case { 2, +1, 5 }, Case { 5, +1, -1 }, Case { 5, -1, 2 }, Case { 2, -1, -1 },
                          Case { -1, +1, 2 }, Case { -1, -1, 2 } })
    {
        SCOPED_TRACE(juce::String(c.current) + " " + juce::String(c.direction));
        Page p(twoRecorded(), c.current);
        p.page.currentSceneIndex = [&] { return c.current; };
        (c.direction > 0 ? p.page.nextButton : p.page.previousButton).onClick();
        if (c.wantLoad < 0)
            EXPECT_TRUE(p.loads.empty());
        else
        {
            EXPECT_EQ(p.loads, std::vector<int>({ c.wantLoad }));
            EXPECT_EQ(p.page.getSelectedIndex(), c.wantLoad);
            EXPECT_EQ(p.page.getNoticeText(), "Cena carregada");
        }
    }
}

TEST(ScenesPage, ResultsShowTheirNotices)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    struct Case
    {
        SceneResult result;
        const char* text;
    };
    const Case cases[] = {
        { SceneResult::Busy, "Aguarde o timbre terminar de carregar" },
        { SceneResult::NotSaved, "Não foi possível gravar em disco" },
        { SceneResult::Unavailable, "O motor de som ainda não iniciou" },
        { SceneResult::PageDamaged, "A página desta cena está inválida" },
    };
    for (const auto& c : cases)
    {
        Page p(twoRecorded());
        p.page.showResult(c.result, "ok");
        // The accented texts are UTF-8, so they go through fromUTF8; the plain constructor of
        // juce::String expects ASCII.
        EXPECT_EQ(p.page.getNoticeText(), juce::String::fromUTF8(c.text));
        EXPECT_TRUE(p.page.isNoticeError());
        p.page.showResult(SceneResult::Empty, "ok");
        EXPECT_EQ(p.page.getNoticeText(), juce::String::fromUTF8(c.text)) << "Empty leaves the notice alone";
    }
}

TEST(ScenesPage, AClickOnAUsedRowRecallsOnAnEmptyRowOnlySelects)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    Page p(twoRecorded(), 2);
    // Destroyed before p, so the page leaves the desktop while it still exists.
    sceneviewrig::OnDesktop desk(p.page, 1196, 588, 0.8f);
    const auto l = p.page.computeLayout();
    // The button offers a reload because the selected scene 2 is the active one. After the recall
    // of scene 5 below the text changes, as the callback here does not make 5 active.
    EXPECT_EQ(p.page.loadButton.getButtonText(), "Recarregar");
    desk.move(l.rows[7].getCentre().translated(-4, 0));
    desk.move(l.rows[7].getCentre());
    EXPECT_EQ(p.page.getHoverIndex(), 7);
    desk.click(l.rows[7].getCentre());
    EXPECT_EQ(p.page.getSelectedIndex(), 7);
    EXPECT_TRUE(p.loads.empty());
    desk.click(l.rows[5].getCentre());
    EXPECT_EQ(p.loads, std::vector<int>({ 5 }));
    EXPECT_EQ(p.page.loadButton.getButtonText(), "Carregar agora");
    // The buttons go through the real click path too, and the delete asks the owner.
    const auto used = p.page.computeLayout();
    desk.click(used.clearButton.getCentre());
    EXPECT_EQ(p.deletes, std::vector<int>({ 5 }));
}

TEST(ScenesPage, PaintsOnAirEmptyAndRecordedRows)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    auto slots = twoRecorded();
    slots[2].channels[0].vol = 1.0f;
    Page p(slots, 2);
    const auto l = p.page.computeLayout();
    juce::Image image(juce::Image::ARGB, p.page.getWidth(), p.page.getHeight(), true);
    {
        juce::Graphics g(image);
        p.page.paintEntireComponent(g, false);
    }
    const float u = 0.8f;
    // Just inside the top edge of the number badge, above the number.
    const auto badgeAt = [&](int row) {
        const auto r = l.rows[(size_t) row];
        // At scale 0.8 the badge is 37 pixels, or the row height less 14 when the row is lower
        // than 51. The sample lies on its vertical centre line, 3 pixels below the top.
        const int side = juce::jmin(juce::roundToInt(46 * u), r.getHeight() - juce::roundToInt(18 * u));
        return juce::Point<int>(r.getX() + juce::roundToInt(20 * u) + side / 2, r.getCentreY() - side / 2 + 3);
    };
    EXPECT_EQ(image.getPixelAt(badgeAt(2).x, badgeAt(2).y), juce::Colour(0xffd92b40)) << "on-air badge";
    EXPECT_EQ(image.getPixelAt(badgeAt(5).x, badgeAt(5).y), juce::Colour(0xff0d0d11)) << "recorded badge";
    const auto empty = l.rows[8];
    EXPECT_EQ(image.getPixelAt(empty.getRight() - 30, empty.getY() + 6), juce::Colour(0xff0d0d11)) << "empty row";
    EXPECT_EQ(image.getPixelAt(2, 2), juce::Colour(0xff0a0a0d)) << "page background";
    // The banner's pill carries the on-air red over the page background.
    const auto banner = image.getPixelAt(l.bannerSlot.getRight() - 20, l.bannerSlot.getCentreY());
    // A margin instead of an exact colour, as the pill is laid over the background. The background
    // alone has red 10 and blue 13 and would fail this.
    EXPECT_GT(banner.getRed(), banner.getBlue() + 10);
    sceneviewrig::keepPicture(image, "scenes-page-painted.png");
}

TEST(SceneTexts, SummaryLevelsAndKeys)
{
    EXPECT_EQ(scenedraw::sceneSoundSummary(recorded("x", { "A", "B", "C", "D", "E" }, 3)).joinIntoString(","),
              "A,B,C,D,E,Pad D#");
    // Keys count from C at 0, so 3 is D# and 11 is B; 14 is above the range and reads as B.
    EXPECT_EQ(scenedraw::keyName(14), "B");
    // Levels are relative to two thirds, the default volume: 1.0 gives 20 * log10(1.5) = 3.5 dB.
    // Zero has no finite logarithm and gets a text of its own.
    EXPECT_EQ(scenedraw::levelText(2.0f / 3.0f), "0.0 dB");
    EXPECT_EQ(scenedraw::levelText(1.0f), "3.5 dB");
    EXPECT_EQ(scenedraw::levelText(0.0f), juce::String::fromUTF8("-\xe2\x88\x9e dB"));
    EXPECT_EQ(scenedraw::twoDigits(9), "10");
    SceneSlot untitled;
    EXPECT_EQ(scenedraw::sceneTitle(untitled, 3), "Cena 4");
}

TEST(ScenesPage, EscapeRestoresTheStoredDetailsAndCommitsNothing)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    Page p(twoRecorded());
    p.page.songEditor.setText("Outro", false);
    p.page.songEditor.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    tavreltest::pumpFor(20); // the editor reports the key through a posted message
    EXPECT_EQ(p.page.songEditor.getText(), "Hino");
    p.page.commitDetails();
    EXPECT_TRUE(p.edits.empty());
    // Return commits what was typed.
    p.page.keyEditor.setText("G", false);
    p.page.keyEditor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    tavreltest::pumpFor(20);
    ASSERT_EQ(p.edits.size(), 1u);
    EXPECT_EQ(p.edits[0].second.key, "G");
}

// Pictures of the page at the main window's sizes, for review, with the
// controls inside the page.
TEST(ScenesPage, PaintsAtTheMainWindowSizes)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    auto slots = twoRecorded();
    slots[5].section = juce::String::fromUTF8("Refr\xc3\xa3o");
    slots[5].padKey = 9;
    for (int c = 0; c < kSceneChannels; ++c)
    {
        slots[2].channels[(size_t) c].on = true;
        slots[2].channels[(size_t) c].timbre = "Timbre " + juce::String(c + 1);
        // Volumes rise evenly from 0 on the first channel to 1.0 on the last; the cast to float
        // keeps the division from being done in integers.
        slots[2].channels[(size_t) c].vol = (float) c / (kSceneChannels - 1);
    }
    for (const auto size : { juce::Point<int>(1280, 720), juce::Point<int>(1920, 1080), juce::Point<int>(1024, 600) })
    {
        const float u = juce::jlimit(0.44f, 1.4f, juce::jmin(size.y / 900.0f, size.x / 1600.0f));
        Page p(slots, 2);
        p.page.getProperties().set("tavrelU", u);
        p.page.setSize(size.x - 84, size.y - 76 - 56);
        for (auto* c : p.page.getChildren())
            if (c->isVisible())
            {
                EXPECT_TRUE(p.page.getLocalBounds().contains(c->getBounds())) << c->getBounds().toString();
            }
        juce::Image image(juce::Image::ARGB, p.page.getWidth(), p.page.getHeight(), true);
        {
            juce::Graphics g(image);
            p.page.paintEntireComponent(g, false);
        }
        // The window size goes into the name, so the three pictures do not replace one another.
        sceneviewrig::keepPicture(image, "scenes-page-" + juce::String(size.x) + "x" + juce::String(size.y) + ".png");
    }
}
