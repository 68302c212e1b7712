/*
 * Recalls and edits scenes through the store and checks the outcome in three places: the slots in
 * memory, the scenes file and the fake engine. Fades and taps are timed by advancing the fake
 * host's clock by hand, so levels and tempos can be compared with computed values. Breaking the
 * scenes file shows which operations roll back when a write fails and which keep their change in
 * memory. The history tests depend on the host's panel flag, since nothing is recorded while the
 * panel is hidden.
 */
#include "SceneFakes.h"
#include "scenes/SceneXml.h"

#include <gtest/gtest.h>

using namespace scenetest;

TEST(SceneTransition, FadersGlideOnASmoothstepFromWhereTheyStood)
{
    StoreRig rig;
    auto& e = rig.host.engineFake;
    e.ch[0].sound = true;
    e.ch[0].vol = 0.2f;
    e.ch[1].sound = true;
    e.ch[1].mute = 1.0f; // silent before: fades in from 0
    ASSERT_EQ(rig.capture(0, "A"), SceneResult::Ok);
    e.ch[0].vol = 1.0f;
    e.ch[1].mute = 0.0f;
    e.ch[1].vol = 0.8f;
    ASSERT_EQ(rig.capture(1, "B"), SceneResult::Ok);
    auto d = rig.store->getSlots()[1];
    // The transition is in seconds. Scene 1 fades for one second while scene 0, set below, is
    // applied without a fade and so provides fixed start levels.
    d.transition = 1.0;
    rig.store->updateSceneDetails(1, d);
    d = rig.store->getSlots()[0];
    d.transition = 0.0;
    rig.store->updateSceneDetails(0, d);
    ASSERT_EQ(rig.store->applyScene(0, 0, false), SceneResult::Ok);
    rig.host.advance(0);
    EXPECT_FLOAT_EQ(e.ch[0].vol, 0.2f);
    EXPECT_FLOAT_EQ(e.ch[1].mute, 1.0f);

    // Taken before the recall, so the times in the loop count from the start of the fade.
    const double t0 = rig.host.clockMs;
    ASSERT_EQ(rig.store->applyScene(1, 0, false), SceneResult::Ok);
    EXPECT_FLOAT_EQ(e.ch[0].vol, 0.2f); // back at the start values
    EXPECT_FLOAT_EQ(e.ch[1].vol, 0.0f);
    EXPECT_FLOAT_EQ(e.ch[1].mute, 0.0f); // switches are set at once
    EXPECT_TRUE(rig.host.chainHeld);
    for (double at : { 160.0, 496.0, 800.0 })
    {
        // advance takes a step and not a point in time. For 496 ms the clock already stands at
        // 160, so it moves by 336.
        rig.host.advance(at - (rig.host.clockMs - t0));
        // The curve takes the elapsed share of the one-second fade. At 800 ms a smoothstep gives
        // 0.896, so channel 0 stands at 0.2 + 0.8 * 0.896 = 0.917.
        const float c = scenetransition::curve((float) (at / 1000.0));
        EXPECT_NEAR(e.ch[0].vol, 0.2f + 0.8f * c, 1e-4f) << at;
        EXPECT_NEAR(e.ch[1].vol, 0.8f * c, 1e-4f) << at;
    }
    // This brings the fade to 1100 ms, past its end, where the target is reached exactly and the
    // hold on the chain is released.
    rig.host.advance(300);
    EXPECT_FLOAT_EQ(e.ch[0].vol, 1.0f);
    EXPECT_FALSE(rig.host.chainHeld);
}

TEST(SceneTransition, ASecondRecallTakesOverFromTheCurrentFaders)
{
    StoreRig rig;
    auto& e = rig.host.engineFake;
    e.ch[0].sound = true;
    e.ch[0].vol = 0.0f;
    ASSERT_EQ(rig.capture(0, "A"), SceneResult::Ok);
    e.ch[0].vol = 1.0f;
    ASSERT_EQ(rig.capture(1, "B"), SceneResult::Ok);
    e.ch[0].vol = 0.5f;
    ASSERT_EQ(rig.capture(2, "C"), SceneResult::Ok);
    for (int i : { 0, 1, 2 })
    {
        auto d = rig.store->getSlots()[(size_t) i];
        // Scene 0 is set at once to give a known start, and the other two take two seconds, long
        // enough to be interrupted.
        d.transition = i == 0 ? 0.0 : 2.0;
        rig.store->updateSceneDetails(i, d);
    }
    rig.store->applyScene(0, 0, false);
    rig.host.advance(0);
    rig.store->applyScene(1, 0, false);
    rig.host.advance(208);
    const float mid = e.ch[0].vol;
    EXPECT_GT(mid, 0.0f);
    // After 208 of 2000 ms a smoothstep has reached about 0.03. A straight line would be at 0.104
    // and fail this limit.
    EXPECT_LT(mid, 0.1f);
    rig.store->applyScene(2, 0, false);
    // The new fade starts at the level the first one had reached. A start from either scene's
    // stored level would be heard as a jump.
    EXPECT_FLOAT_EQ(e.ch[0].vol, mid);
    rig.host.advance(2100);
    EXPECT_FLOAT_EQ(e.ch[0].vol, 0.5f);
}

TEST(SceneEdit, RenameTrimsAndCutsAndIgnoresEmptySlots)
{
    StoreRig rig;
    rig.store->renameScene(0, "Nada");
    EXPECT_FALSE(rig.scenesFile().exists());
    ASSERT_EQ(rig.capture(0, "A"), SceneResult::Ok);
    // Trimming comes before cutting. In the other order the three leading spaces would use up part
    // of the 42 characters and leave only 39.
    rig.store->renameScene(0, "   " + juce::String::repeatedString("x", 60) + "  ");
    EXPECT_EQ(rig.store->getSlots()[0].name, juce::String::repeatedString("x", 42));
    rig.breakScenesFile();
    // The file cannot be written, so the old name returns in memory and the panel gets a warning.
    rig.store->renameScene(0, "Outro");
    EXPECT_EQ(rig.store->getSlots()[0].name, juce::String::repeatedString("x", 42));
    EXPECT_TRUE(rig.host.panelWarnings.contains(juce::String::fromUTF8("N\xc3\x83O GRAVOU NO DISCO")));
}

TEST(SceneEdit, DetailsFillEmptyLabelsAndClampTempo)
{
    StoreRig rig;
    SceneSlot d;
    // A label of blanks counts as empty and gets the default, just like the two empty strings
    // below.
    d.key = " ";
    d.meter = "";
    d.section = "";
    d.bpm = 500;
    d.transition = 99;
    d.song = juce::String::repeatedString("s", 70);
    rig.store->updateSceneDetails(4, d);
    const auto& s = rig.store->getSlots()[4];
    EXPECT_EQ(s.key, "C");
    EXPECT_EQ(s.meter, "4/4");
    EXPECT_EQ(s.section, "Cena");
    EXPECT_DOUBLE_EQ(s.bpm, 300.0);
    EXPECT_DOUBLE_EQ(s.transition, 15.0);
    EXPECT_EQ(s.song.length(), 56);
    // Details are accepted for an empty slot, unlike a rename, but they do not make it a filled
    // one.
    EXPECT_FALSE(s.filled);
}

TEST(SceneEdit, DeletingTheActiveSceneEmptiesTheEngineAndSavesTheChain)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(1, "B"), SceneResult::Ok);
    ASSERT_EQ(rig.capture(2, "C"), SceneResult::Ok);
    // The last capture made scene 2 the active one, so the engine is not playing what is deleted
    // here.
    rig.store->deleteScene(1); // not active: the sound stays
    EXPECT_EQ(rig.host.engineFake.empties, 0);
    EXPECT_EQ(rig.store->getActiveScene(), 2);
    // Only the increase is compared, so saves made by the captures do not matter.
    const int saves = rig.host.chainSaves;
    rig.store->deleteScene(2);
    EXPECT_EQ(rig.host.engineFake.empties, 1);
    EXPECT_EQ(rig.host.chainSaves, saves + 1);
    EXPECT_EQ(rig.store->getActiveScene(), -1);
    EXPECT_TRUE(rig.host.logged("LIVE: cena 3 apagada"));
}

TEST(SceneEdit, DeletingASceneRemovesItFromTheSetlist)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(2, "B"), SceneResult::Ok);
    ASSERT_EQ(rig.capture(5, "C"), SceneResult::Ok);
    SceneSetlist l;
    l.size = 3;
    l.scenes[0] = 2;
    l.scenes[1] = 5;
    l.scenes[2] = 2;
    l.pos = 2;
    // Scene 5 is active because it was captured last, so the position given as 2 is replaced by
    // its place in [2, 5, 2], which is 1.
    rig.store->setSetlist(l);
    EXPECT_EQ(rig.store->getSetlist().pos, 1); // the active scene's first position
    l.pos = 2;
    // Zeroing leaves no active scene, so the same list now keeps the position it was given.
    rig.store->zeroAllTimbres();
    rig.store->setSetlist(l);
    EXPECT_EQ(rig.store->getSetlist().pos, 2);
    // Both entries of scene 2 go, leaving [5], and position 2 no longer exists, so it falls back
    // to 0.
    rig.store->deleteScene(2);
    EXPECT_EQ(rig.store->getSetlist().size, 1);
    EXPECT_EQ(rig.store->getSetlist().scenes[0], 5);
    EXPECT_EQ(rig.store->getSetlist().pos, 0);
    // The file holds the same list.
    SceneSetlist back;
    readSetlistXml(*juce::parseXML(rig.scenesFile()), back);
    EXPECT_EQ(back.size, 1);
    EXPECT_EQ(back.pos, 0);
}

TEST(SceneEdit, ZeroingWhileTheFileCannotBeWrittenLeavesTheEngine)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(0, "A"), SceneResult::Ok);
    rig.breakScenesFile();
    // The file is written before the engine is emptied. A failed write therefore leaves the sound
    // and the active scene as they were.
    EXPECT_FALSE(rig.store->zeroAllTimbres());
    EXPECT_EQ(rig.host.engineFake.empties, 0);
    EXPECT_EQ(rig.store->getActiveScene(), 0);
    rig.mendScenesFile();
    EXPECT_TRUE(rig.store->zeroAllTimbres());
    EXPECT_EQ(rig.host.engineFake.empties, 1);
    // Zeroing empties the engine only, and the stored scene can still be recalled.
    EXPECT_TRUE(rig.store->getSlots()[0].filled);
    EXPECT_TRUE(rig.host.logged("LIVE: todos os timbres e canais foram zerados"));
}

TEST(TapTempo, AveragesTheLastThreeIntervals)
{
    struct Tap
    {
        std::uint32_t at;
        double tempo;
    };
    // A tempo of 0 means that the tap gave none. At 2100 the gap of 100 ms is too short, and at
    // 4200 the pause is too long. The gap of 400 ms at 4600 then gives 60000 / 400 = 150, so the
    // earlier 500 ms gaps no longer count.
    const Tap taps[] = { { 0, 0 },      { 500, 120 }, { 1000, 120 }, { 1500, 120 },
                         { 2000, 120 }, { 2100, 0 },  { 4200, 0 },   { 4600, 150 } };
    TapTempo t;
    for (const auto& tap : taps)
        EXPECT_NEAR(t.tap(tap.at + 10000u), tap.tempo, 1e-9) << tap.at;
}

TEST(TapTempo, TapsSetTheActiveScenesTempo)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(0, "A"), SceneResult::Ok);
    // Four taps make three equal gaps of 400 ms, whose average gives 150. The last advance comes
    // after the final tap and has no effect on it.
    for (int i = 0; i < 4; ++i)
    {
        rig.store->registerTapTempo();
        rig.host.advance(400);
    }
    EXPECT_DOUBLE_EQ(rig.store->getSlots()[0].bpm, 150.0);
    EXPECT_EQ(juce::parseXML(rig.scenesFile())->getChildElement(0)->getDoubleAttribute("bpm"), 150.0);
}

TEST(SceneHistory, UndoAndRedoTheSceneListWhileThePanelShows)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(0, "A"), SceneResult::Ok);
    rig.host.panelVisible = true;
    // The first refresh records the starting state. Without it the rename would have no earlier
    // step to go back to.
    rig.store->refreshPerformancePanel();
    rig.store->refreshPerformancePanel(); // nothing changed: no step
    EXPECT_EQ(rig.store->history().size(), 1);
    rig.store->renameScene(0, "Nova");
    EXPECT_EQ(rig.store->history().size(), 2);
    rig.store->undoSceneChange();
    EXPECT_EQ(rig.store->getSlots()[0].name, "");
    EXPECT_TRUE(rig.host.logged("LIVE HISTORY: desfazer"));
    // An undo is written to the file as well, so memory and disk stay in step.
    EXPECT_EQ(juce::parseXML(rig.scenesFile())->getChildElement(0)->getStringAttribute("name"), "");
    rig.store->redoSceneChange();
    EXPECT_EQ(rig.store->getSlots()[0].name, "Nova");
    rig.store->undoSceneChange();
    // A new edit after an undo discards the step that could have been redone.
    rig.store->renameScene(0, "Outra");
    EXPECT_FALSE(rig.store->history().canRedo());
    // The names run from "n0" to "n59", more steps than the history keeps, so its size stops at
    // the limit.
    for (int i = 0; i < 60; ++i)
        rig.store->renameScene(0, "n" + juce::String(i));
    EXPECT_EQ(rig.store->history().size(), SceneHistory::maxSteps);
    rig.breakScenesFile();
    rig.store->undoSceneChange();
    // One step back from "n59". Unlike a rename, an undo keeps its result in memory when the file
    // cannot be written, and only logs the failure.
    EXPECT_EQ(rig.store->getSlots()[0].name, "n58");
    EXPECT_TRUE(rig.host.logged("LIVE HISTORY: alteracao aplicada em memoria, mas nao gravada no disco"));
}

TEST(SceneHistory, NothingIsRecordedWhileThePanelIsHidden)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(0, "A"), SceneResult::Ok);
    // The panel flag is left as the rig sets it, and the rename takes effect without adding a
    // step.
    rig.store->renameScene(0, "x");
    EXPECT_EQ(rig.store->history().size(), 0);
}
