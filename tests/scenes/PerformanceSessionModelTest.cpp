// The rules of the performance session panel that need no window: scene
// texts, neighbours in the setlist, song blocks and the setlist editor's edits,
// checked against the worked cases of the product description.
#include "scenes/PerformanceSessionLayout.h"
#include "scenes/PerformanceSessionModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace perfsessionmodeltest
{
using namespace perfsession;

// An ordinary function despite its name: with the parentheses, u8("x") is a call, while u8"x"
// would be a prefixed literal. It reads the accented literals of this file as UTF-8.
juce::String u8(const char* s)
{
    return juce::String::fromUTF8(s);
}

// Entries are appended through size, as the setlist is a fixed array with a count. Nothing checks
// the capacity, so pass at most kSetlistCapacity slots. A pos of -1 means no current entry.
SceneSetlist listOf(std::initializer_list<int> scenes, int pos = -1)
{
    SceneSetlist s;
    for (int slot : scenes)
        s.scenes[(size_t) s.size++] = slot;
    s.pos = pos;
    return s;
}

std::vector<int> entries(const SceneSetlist& s)
{
    // Takes the first size entries and ignores the unused rest of the array. The braces select the
    // vector's iterator-range constructor, since the iterators don't convert to int.
    return { s.scenes.begin(), s.scenes.begin() + s.size };
}

// A1 (slot 0), A2 (1), A3 (2) of song "Alfa"; B1 (3) of "Beta"; C1 (4) of "Gama".
SceneSlots songs()
{
    SceneSlots slots {};
    // The three spellings of the first song differ in case and in a trailing space on purpose:
    // grouping has to see them as one.
    const char* songNames[] = { "Alfa", "alfa ", "ALFA", "Beta", "Gama" };
    for (int i = 0; i < 5; ++i)
    {
        slots[(size_t) i].filled = true;
        slots[(size_t) i].song = songNames[i];
    }
    return slots;
}
// Slot indices in the order of songNames above; a change there has to be made here too.
constexpr int A1 = 0, A2 = 1, A3 = 2, B1 = 3, C1 = 4;

TEST(PerformanceSessionModel, SceneTextsFallBackToNameAndNumber)
{
    SceneSlot s;
    EXPECT_EQ(sceneDisplayName(s, 2), "Cena 3");
    EXPECT_EQ(songTitle(s, 0), u8("Música 1"));
    EXPECT_EQ(sectionTitle(s, 0), "Cena 1");
    // Trimmed and compared without case this is just the default word "Cena", so it counts as no
    // section and the scene's name is shown instead.
    s.section = "  cENA ";
    s.name = u8(" Ofertório ");
    EXPECT_EQ(sectionTitle(s, 0), u8("Ofertório"));
    // With no song set the title falls back to the trimmed name, and to the numbered default when
    // that is empty as well.
    EXPECT_EQ(songTitle(s, 0), u8("Ofertório"));
    s.section = u8("Refrão");
    s.song = "Grande";
    EXPECT_EQ(sectionTitle(s, 0), u8("Refrão"));
    EXPECT_EQ(songTitle(s, 0), "Grande");
}

TEST(PerformanceSessionModel, SongKeysGroupBySongOnlyWhenThereIsOne)
{
    SceneSlots slots = songs();
    EXPECT_EQ(songKey(slots, A1), songKey(slots, A2));
    // Keys are trimmed and in lower case, which is how "Alfa", "alfa " and "ALFA" meet.
    EXPECT_EQ(songKey(slots, A1), "alfa");
    EXPECT_EQ(songKey(slots, 7), "#7"); // no song: a block of its own
    EXPECT_NE(songKey(slots, 7), songKey(slots, 8));
    // There are ten slots, so 10 and -1 lie just outside on either side. They give an empty key
    // instead of reading past the array.
    EXPECT_EQ(songKey(slots, 10), "");
    EXPECT_EQ(songKey(slots, -1), "");
    // Accented letters change case too, so "Ação" and "AÇÃO" are one song.
    slots[8].song = u8("Ação de Graças");
    slots[9].song = u8("AÇÃO DE GRAÇAS");
    EXPECT_EQ(songKey(slots, 8), songKey(slots, 9));
    // The two exceptions of the Latin-1 range. Capitals lie 32 below their small letters there,
    // but that step would turn ÿ into ß and ÷ into ×, so both must stay as they are.
    EXPECT_EQ(upper(u8("música ÿ 1÷2 são")), u8("MÚSICA ÿ 1÷2 SÃO"));
}

// A setlist with entries decides the order alone; an empty one falls back to the filled slots 1, 3
// and 7. Neither order wraps: past the end the answer is -1.
TEST(PerformanceSessionModel, NeighboursFollowTheSetlistOrTheFilledSlots)
{
    SceneSlots slots {};
    for (int i : { 1, 3, 7 })
        slots[(size_t) i].filled = true;
    // An active scene of -1, or one outside the list such as 5, has no place to step from, so
    // forward starts at the first entry. For -1, backward starts at the last. With an empty list,
    // 3 forward gives 7, skipping the unfilled slots between.
    struct Case
    {
        std::vector<int> list;
        int active, direction, expected;
    } cases[] = {
        { { 3, 7 }, 7, -1, 3 }, { { 3, 7 }, 7, +1, -1 }, { { 3, 7 }, 3, +1, 7 }, { { 3, 7 }, -1, +1, 3 },
        { { 3, 7 }, -1, -1, 7 }, { { 3, 7 }, 5, +1, 3 }, { {}, -1, +1, 1 },      { {}, -1, -1, 7 },
        { {}, 3, +1, 7 },        { {}, 3, -1, 1 },       { {}, 7, +1, -1 },      { {}, 1, -1, -1 },
    };
    for (const auto& c : cases)
    {
        SceneSetlist list;
        for (int slot : c.list)
            list.scenes[(size_t) list.size++] = slot;
        EXPECT_EQ(nextSetlistScene(slots, list, c.active, c.direction), c.expected)
            << "active " << c.active << " direction " << c.direction << " size " << list.size;
    }
}

TEST(PerformanceSessionModel, AddingASceneJoinsItsSongsBlock)
{
    const auto slots = songs();
    auto list = listOf({ A1, B1 });
    // The returned value is the index the scene ended up at: right after A1, ahead of Beta.
    EXPECT_EQ(addToSetlist(list, slots, A2), 1);
    EXPECT_EQ(entries(list), (std::vector<int> { A1, A2, B1 }));

    // The song is split in two here, and the new scene goes after its last member, A3 at index 2,
    // not after the first.
    list = listOf({ A1, B1, A3 });
    EXPECT_EQ(addToSetlist(list, slots, A2), 3);
    EXPECT_EQ(entries(list), (std::vector<int> { A1, B1, A3, A2 }));

    // A slot already present, and a full list, append nothing.
    list = listOf({ A1, B1 });
    // A scene already in the list answers with its present index, so the caller can select it
    // without telling the cases apart.
    EXPECT_EQ(addToSetlist(list, slots, B1), 1);
    EXPECT_EQ(list.size, 2);
    SceneSetlist full;
    full.size = kSetlistCapacity;
    // Filled with a scene other than A1, so the refusal comes from the lack of room and not from a
    // duplicate.
    full.scenes.fill(C1);
    EXPECT_EQ(addToSetlist(full, slots, A1), -1);
    EXPECT_EQ(full.size, kSetlistCapacity);
}

TEST(PerformanceSessionModel, TheCurrentPositionFollowsItsEntryWhenASceneJoinsItsSong)
{
    const auto slots = songs();
    auto list = listOf({ A1, B1, C1 }, 1); // B1 current
    addToSetlist(list, slots, A2);         // [A1, A2, B1, C1]
    EXPECT_EQ(list.pos, 2);
    list = listOf({ A1, B1, C1 }, 0);
    // The new entry goes in at index 1, behind the current one, so this position must not shift.
    addToSetlist(list, slots, A2);
    EXPECT_EQ(list.pos, 0);
}

TEST(PerformanceSessionModel, SongBlocksMoveWhole)
{
    const auto slots = songs();
    // Three blocks: A1 with A2, B1, and C1. Moving B1 up carries it over both Alfa scenes at once,
    // from index 2 to 0. Position 1 is inside the first block, so it can't go up although an entry
    // stands above it. Position 4 is past the end. A refused move leaves the list untouched.
    struct Case
    {
        int position, direction;
        std::vector<int> expected;
        bool moved;
    } cases[] = {
        { 2, -1, { B1, A1, A2, C1 }, true }, { 2, +1, { A1, A2, C1, B1 }, true }, { 0, +1, { B1, A1, A2, C1 }, true },
        { 1, -1, { A1, A2, B1, C1 }, false }, { 3, +1, { A1, A2, B1, C1 }, false }, { 4, +1, { A1, A2, B1, C1 }, false },
    };
    for (const auto& c : cases)
    {
        auto list = listOf({ A1, A2, B1, C1 });
        EXPECT_EQ(moveSongBlock(list, slots, c.position, c.direction), c.moved) << c.position << " " << c.direction;
        EXPECT_EQ(entries(list), c.expected) << c.position << " " << c.direction;
    }
    auto list = listOf({ A1, A2, B1, C1 });
    // First and last index of the block, both included; asking from its second entry finds the
    // start too.
    EXPECT_EQ(songBlockAt(slots, list, 1), std::make_pair(0, 1));
    EXPECT_EQ(songBlockAt(slots, list, 4), std::make_pair(-1, -1));
    EXPECT_EQ(countSetlistSongs(slots, list), 3);
}

TEST(PerformanceSessionModel, ScenesWithoutSongNeverGroup)
{
    // Both songs are empty strings, which would match if compared directly. The keys "#5" and "#6"
    // keep the scenes apart, so each is its own block and counts as a song.
    SceneSlots slots {};
    slots[5].filled = slots[6].filled = true;
    auto list = listOf({ 5, 6 });
    EXPECT_EQ(songBlockAt(slots, list, 0), std::make_pair(0, 0));
    EXPECT_EQ(countSetlistSongs(slots, list), 2);
}

TEST(PerformanceSessionModel, TotalsAndCountsRead)
{
    auto slots = songs();
    slots[A1].duration = 125.0;
    slots[B1].duration = 180.4;
    // 125 + 180.4 = 305.4 seconds, shown as 5 minutes and 5 seconds without the fraction.
    EXPECT_EQ(totalDurationText(slots, listOf({ A1, B1 })), u8("DURAÇÃO TOTAL  5:05"));
    slots[A1].duration = 3600.0 * 2;
    // Minutes run on past 59: two hours read as 120:00, with no field for hours.
    EXPECT_EQ(totalDurationText(slots, listOf({ A1 })), u8("DURAÇÃO TOTAL  120:00"));
    EXPECT_EQ(totalDurationText(slots, SceneSetlist {}), u8("DURAÇÃO TOTAL  0:00"));
    // Alfa, Beta and Gama make three songs, and the scenes 5, 6 and 7 without a song add one each.
    EXPECT_EQ(setlistCountText(slots, listOf({ A1, A2, B1, C1, 5, 6, 7 })), u8("6 músicas  •  7 cenas"));
    EXPECT_EQ(setlistCountText(slots, listOf({ A1 })), u8("1 música  •  1 cenas"));
}

// Tempo is 60000 divided by the milliseconds between taps, so 500 ms gives 120. Intervals from 200
// to 2000 ms count, both ends included; 150 and 2500 give 0, meaning no tempo. A last time of 0
// stands for no earlier tap, so { 0, 500 } gives 0 as well.
TEST(PerformanceSessionModel, OneTapIntervalGivesTheTempo)
{
    struct Case
    {
        juce::uint32 last, now;
        double tempo;
    } cases[] = { { 1000, 1500, 120.0 }, { 1000, 1150, 0.0 }, { 1000, 3500, 0.0 }, { 1000, 1250, 240.0 },
                  { 0, 500, 0.0 },       { 1000, 1200, 300.0 }, { 1000, 3000, 30.0 },
                  { 0xffffff00u, 0x000000f4u, 120.0 } }; // 500 ms across the counter's wrap
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(tapTempo(c.last, c.now), c.tempo) << c.last << " -> " << c.now;
}

TEST(PerformanceSessionModel, DetailTextsRoundTripWithTheStoresLimits)
{
    SceneSlot slot;
    slot.duration = 90.0;
    slot.bpm = 95.5;
    auto texts = detailTexts(slot, 4);
    // The order is song, name, key, tempo, meter, section, transition and duration.
    // applyDetailTexts reads the same positions back, so the two must change together.
    EXPECT_EQ(texts, juce::StringArray({ "", "Cena 5", "C", "95.5", "4/4", "Cena", "0.35", "90" }));

    const struct
    {
        const char* bpm;
        double stored;
    } bpms[] = { { "abc", 30.0 }, { "500", 300.0 }, { "95.5", 95.5 } };
    // Text that is no number ends at the lower limit of 30, and 500 is cut to the upper limit of
    // 300. Each round edits a fresh slot, so no earlier value can show through.
    for (const auto& b : bpms)
    {
        texts.set(bpmField, b.bpm);
        SceneSlot edited;
        applyDetailTexts(edited, texts);
        EXPECT_DOUBLE_EQ(edited.bpm, b.stored) << b.bpm;
        EXPECT_EQ(edited.name, "Cena 5"); // an unnamed scene keeps the name it shows
    }
    // Eight fields in the same order, each empty or out of range. The long song is cut to 56
    // characters, the empty key, meter and section return to their defaults, the transition of 99
    // is held at 15 and the negative duration at 0.
    texts = { " " + juce::String::repeatedString("x", 60), "", "", "", "", "", "99", "-3" };
    SceneSlot edited;
    applyDetailTexts(edited, texts);
    EXPECT_EQ(edited.song.length(), 56);
    EXPECT_EQ(edited.key, "C");
    EXPECT_EQ(edited.meter, "4/4");
    EXPECT_EQ(edited.section, "Cena");
    EXPECT_DOUBLE_EQ(edited.transition, 15.0);
    EXPECT_DOUBLE_EQ(edited.duration, 0.0);
    EXPECT_EQ(serviceName("   "), "Culto atual");
    EXPECT_EQ(serviceName(juce::String::repeatedString("y", 80)).length(), 64);
}

//==============================================================================
// Layouts at worked sizes.
TEST(PerformanceSessionLayout, StageViewAtAWorkedSize)
{
    // 1000 x 600: content 980 x 582 from (10, 9); right column round(225.4) = 225
    // at x 765; left column 746; header 142 high (30% of 582 is 174, above 142).
    const auto s = layoutStage({ 0, 0, 1000, 600 });
    EXPECT_EQ(s.header, Rect(10, 9, 746, 142));
    EXPECT_EQ(s.padCard, Rect(765, 9, 225, 128)); // 29% of 582 = 168 -> 128
    // Starts 9 below the pad card, 9 + 128 + 9 = 146, and runs to the content's bottom at 591, so
    // the column has no gap left over.
    EXPECT_EQ(s.actionsCard, Rect(765, 146, 225, 445));
    // Scene cards: a row 45 high ending 2 below the header's bottom, 728 wide, thirds of 714.
    EXPECT_EQ(s.previousCard, Rect(19, 108, 238, 41));
    // Two gaps of 7 come out of 728, leaving 714 or 238 per card. Each card starts 245 after the
    // one before: 19, 264, 509.
    EXPECT_EQ(s.currentCard, Rect(264, 108, 238, 41));
    EXPECT_EQ(s.nextCard, Rect(509, 108, 238, 41));
    // Below the header: 431 left; macros 56% = 241 -> 158; layers the rest after 9.
    EXPECT_EQ(s.macrosCard, Rect(10, 160, 746, 158));
    EXPECT_EQ(s.layersCard, Rect(10, 327, 746, 264));
    EXPECT_EQ(s.knobs[0], Rect(24, 184, 137, 110));
    // Four knob columns of 145 start at x 20, and the pad volume takes the fifth, which gets the
    // spare pixel and is 146 wide. It is inset by 7 on each side.
    EXPECT_EQ(s.padVolume, Rect(20 + 4 * 145 + 7, 185, 146 - 14, 108));
    EXPECT_EQ(s.tiles[0], Rect(18, 346, 178, 226)); // (730 - 18) / 4
    EXPECT_EQ(s.playback, Rect(777, 16, 201, 27));
    EXPECT_EQ(s.padWindow, Rect(777, 78, 201, 27));
    EXPECT_EQ(s.panic, Rect(775, 170, 99, 127)); // rows of (397 - 14) / 3
}

TEST(PerformanceSessionLayout, TheHeaderAlwaysHasRoomForTheSection)
{
    // The tallest header card (142) leaves 68 pixels above the scene cards:
    // 18 : 43 : 24 : 20 scaled to them.
    const auto s = layoutStage({ 0, 0, 1000, 600 });
    const auto lines = stageHeaderLines(s.header);
    // The four heights add up to 105, so each is scaled by 68 / 105 and rounded down: 18 gives 11,
    // 43 gives 27, 24 gives 15.
    EXPECT_EQ(lines[0], Rect(28, 21, 710, 11));
    EXPECT_EQ(lines[1].getHeight(), 27);
    EXPECT_EQ(lines[2].getHeight(), 15);
    // The last line takes what is left, 68 - 53 = 15, and not its scaled 12, so the pixels lost to
    // rounding end up here.
    EXPECT_EQ(lines[3], Rect(28, 21 + 53, 710, 15));
    EXPECT_LE(lines[3].getBottom(), s.previousCard.getY());
    // A taller card keeps the lines at their own heights.
    const auto tall = stageHeaderLines({ 0, 0, 400, 300 });
    EXPECT_EQ(tall[1].getHeight(), 43);
    // Without scaling the first three lines use 18 + 43 + 24 = 85, and the last again gets the
    // whole remainder.
    EXPECT_EQ(tall[3].getHeight(), 300 - 24 - 50 - 85);
}

// At 200 wide the content is 180, all of it used by the right column. The left side must shrink to
// zero width and never below, since a negative size would spread to each rectangle derived from
// it.
TEST(PerformanceSessionLayout, ANarrowPanelGivesTheRightColumnEverything)
{
    const Rect bounds(0, 0, 200, 500);
    const auto s = layoutStage(bounds);
    EXPECT_EQ(s.padCard.getWidth(), 180);
    EXPECT_EQ(s.header.getWidth(), 0);
    for (const auto& r : { s.header, s.previousCard, s.currentCard, s.nextCard, s.macrosCard, s.layersCard, s.padCard,
                           s.actionsCard, s.panic, s.tapTempo, s.sustain, s.safePiano, s.stageTest, s.minus, s.plus })
    {
        EXPECT_GE(r.getWidth(), 0);
        EXPECT_GE(r.getHeight(), 0);
        EXPECT_TRUE(r.isEmpty() || bounds.contains(r)) << r.toString();
    }
}

TEST(PerformanceSessionLayout, SetlistEditorAtAWorkedSize)
{
    // 1000 x 600: content 976 x 584 from (12, 8); title 28, subtitle 20, gap 5:
    // body 531 high at y 61. Setlist card round(273.28) = 273 wide.
    const auto s = layoutSetlist({ 0, 0, 1000, 600 }, 3);
    EXPECT_EQ(s.setlistCard, Rect(715, 61, 273, 531));
    EXPECT_EQ(s.scenesCard, Rect(12, 61, 693, 130));
    EXPECT_EQ(s.detailsCard, Rect(12, 201, 693, 391));
    EXPECT_EQ(s.cells[0], Rect(21, 84, 131, 39));
    // Five cells per row with gaps of 5, so steps of 136 across and 44 down; cell 9 is the fifth
    // of the second row.
    EXPECT_EQ(s.cells[9], Rect(21 + 4 * 136, 84 + 44, 131, 39));
    EXPECT_EQ(s.serviceName, Rect(725, 92, 253, 29));
    // The nine buttons want 961 + 48 pixels of gaps in 673: each takes 625 / 961
    // of its widest, and "+ SETLIST" keeps its place at the left edge.
    EXPECT_EQ(s.saveDetails, Rect(22 + 673 - 87, 201 + 24 + 343 - 34, 87, 34));
    // 122 x 625 / 961 is 79.3, rounded down. Rounding down keeps the sum of the widths within the
    // row.
    EXPECT_EQ(s.loadScene.getWidth(), 79);
    EXPECT_EQ(s.addToSetlist, Rect(22, 534, 66, 34));
    EXPECT_GE(s.loadScene.getX() - s.addToSetlist.getRight(), 6);
    // List: 469 - 29 - 6 - 34 - 27 = 373, less 5: 368; rows of min(368 / 3, 46) = 46.
    EXPECT_EQ(s.rows[0], Rect(725, 127, 253, 46));
    // Two rows of 46 below the first, 127 + 92. With three entries, rows[3] stays empty although
    // the list has height to spare.
    EXPECT_EQ(s.rows[2], Rect(725, 219, 253, 46));
    EXPECT_TRUE(s.rows[3].isEmpty());
    EXPECT_EQ(s.down, Rect(725 + 253 - 34, 92 + 469 - 34, 34, 34));
}

TEST(PerformanceSessionLayout, WideEnoughButtonRowsKeepTheirWidestSizes)
{
    // 1700 wide: the details card's inner width is 1346, room for all nine.
    const auto s = layoutSetlist({ 0, 0, 1700, 800 }, 0);
    EXPECT_EQ(s.saveDetails.getWidth(), 135);
    EXPECT_EQ(s.loadScene.getWidth(), 122);
    EXPECT_EQ(s.addToSetlist.getWidth(), 102);
    // The row is laid against the card's right inner edge, so spare width collects on the left.
    EXPECT_EQ(s.saveDetails.getRight(), s.detailsCard.getRight() - 10);
}

TEST(PerformanceSessionLayout, RowsThatDoNotFitGetNoHeight)
{
    // 368 pixels shared by 64 entries would give 5 each, so the row height stops at its minimum of
    // 28 and the later rows have to go without.
    const auto s = layoutSetlist({ 0, 0, 1000, 600 }, 64);
    int shown = 0;
    for (const auto& r : s.rows)
        if (r.getHeight() > 0)
        {
            // Thirteen whole rows take 364 pixels and the fourteenth is cut to the last 4, so
            // nothing reaches into the total duration below.
            ++shown;
            EXPECT_LE(r.getBottom(), s.totalDuration.getY());
        }
    EXPECT_EQ(shown, (368 + 27) / 28); // 28-pixel rows, the last one cut
    EXPECT_EQ(s.rows[63].getHeight(), 0);
}
} // namespace perfsessionmodeltest
