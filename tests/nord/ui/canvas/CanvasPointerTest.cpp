// The drawn panel under the pointer: which control a point hits, which key of
// the keybed, what a press, a slide, a held touch and the wheel do, and the
// timer that mirrors the engine. Notes are checked where the engine takes
// them: the panel MIDI queue, drained by a real engine's next block.
#include "engine/EngineTestSupport.h"
#include "nord/panel/PanelControlTable.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "studio/PianoVisualState.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

using tavreldaw::nord::NordPanelCanvas;

namespace canvaspointertest
{
// A 2130 x 544 canvas shows the panel one to one: component (0, 0) is design
// (21, 97).
constexpr int panelWidth = 2130, panelHeight = 544;

// Turns a design point into the component point that the pointer calls take. STORE's centre, for
// instance, has to go through here before pressAt, while controlAt and noteAtPanelPoint take the
// design point as it is. The plain subtraction holds for the one-to-one canvas size; at another
// size a scale would be needed too.
juce::Point<float> atDesign(float x, float y)
{
    return { x - 21.0f, y - 97.0f };
}

// The table is indexed directly by control id, with no range check. Going through boundsOf matters
// for round controls: MASTER LEVEL's row holds its centre and radius, not a corner and a size, so
// halving the row's own w and h would give a wrong point there.
juce::Point<float> centreOf(int id)
{
    const auto b = faithful::boundsOf(faithful::controlTable()[(size_t) id]);
    return { b.x + b.w * 0.5f, b.y + b.h * 0.5f };
}

// The keybed's geometry as the panel prints it: white edge n, black key centre j.
float whiteEdge(int n)
{
    // The two outer edges are fixed numbers, not values of the cubic. White key i lies between
    // edge i - 1 and edge i, so the 52 keys 0 to 51 ask for edges -1 to 51, and the first and last
    // of those land on these two branches.
    if (n < 0)
        return 75.0f;
    if (n > 50)
        return 2099.0f;
    const double f = n;
    // Worked values: edge 0 is 117.18, edge 22 about 970.4 and edge 23 about 1008.8, so white key
    // 23 (C4) is some 38 units wide before perspective.
    return (float) (0.00069 * f * f * f - 0.04656 * f * f + 39.47275 * f + 117.1782);
}

// Key 0 is the lone A#0 left of the first C. From key 1 on, the black keys repeat in groups of
// five per octave, each placed at the edge between two white keys plus a small shift.
float blackCentre(int j)
{
    if (j == 0)
        return 119.5082f;
    const int k = (j - 1) % 5, o = (j - 1) / 5;
    // The white key on the left of each black key, counted from C. The 2 is left out because E and
    // F have no black key between them.
    const int whites[] { 0, 1, 3, 4, 5 };
    const float shift[] { -2.92f, 4.12f, -4.7f, 0.43f, 5.69f };
    // For j = 16, k is 0 and o is 3, so the edge is 7 * 3 + 0 + 2 = 23, between C4 and D4. The
    // shift of -2.92 puts the centre of C#4 near 1005.9.
    return whiteEdge(7 * o + whites[k] + 2) + shift[k];
}

// Where a key-bed x (before perspective) is drawn at panel y.
float drawnX(float x, float y)
{
    // The keys spread out from x = 1086 as y grows, and y = 560 is the line where nothing shifts.
    // At y = 580 the factor is 1.0028, so the left end 75 is drawn near 72.1; at y = 450 it is
    // 0.9844, which draws points nearer the middle.
    return (x - 1086.0f) * ((y - 560.0f) * 1.414e-4f + 1.0f) + 1086.0f;
}

// A canvas sized one to one, with seams the test drives: its clock, its
// long-press scheduler (checks wait in a list until the test runs them) and
// whether another finger still touches.
struct PointerRig
{
    // Without an engine the canvas still handles gestures, which is enough for tests that look at
    // its own members. The three seams capture this, so a rig has to stay where it was built; a
    // copy or a move would leave them pointing at the old object.
    explicit PointerRig(TimbresProcessor* engine = nullptr) : canvas(engine, 0)
    {
        canvas.setSize(panelWidth, panelHeight);
        canvas.clock = [this] { return now; };
        canvas.scheduleAfter = [this](int delayMs, std::function<void()> check) {
            pending.push_back({ delayMs, std::move(check) });
        };
        // The source number is ignored: one flag answers for whichever finger the canvas asks
        // about.
        canvas.sourceIsDown = [this](int) { return otherFingerDown; };
    }

    // Runs the checks scheduled so far, as the message loop would after their delay.
    int runHoldChecks()
    {
        int run = 0;
        while (!pending.empty())
        {
            // The check is moved out of the list before it is run, so it stays alive after
            // pop_front, and a check that schedules another one simply lengthens the loop.
            auto next = std::move(pending.front());
            pending.pop_front();
            // The delay is checked for each scheduled check, so a change of the half-second hold
            // shows up in every test that runs its checks through here.
            EXPECT_EQ(next.first, 500);
            next.second();
            ++run;
        }
        return run;
    }

    // Source 0 stands for the first finger and 1 for the second. The left-button flag makes the
    // touch count as a plain press and not as a right click, which would latch a key or choose a
    // second function.
    NordPanelCanvas::PointerEvent touchAt(juce::Point<float> p, int source = 0) const
    {
        return { source, true, p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) };
    }

    NordPanelCanvas canvas;
    // Starts well above zero, so a time stamp of 0 lies far in the past, and moves only when a
    // test changes it. Nothing here depends on how fast the machine runs.
    double now = 100000.0;
    bool otherFingerDown = true;
    std::deque<std::pair<int, std::function<void()>>> pending;
};

// The events of the engine's next block: what the panel queued.
std::vector<std::vector<juce::uint8>> nextBlock(enginetest::OfflineEngine& e)
{
    // Running the block is what empties the queue, so each call returns just the events since the
    // block before. Calling it and dropping the result is a way to discard what has been queued so
    // far.
    e.run();
    std::vector<std::vector<juce::uint8>> out;
    for (const auto& ev : e.renderer->last())
        out.push_back(ev.bytes);
    return out;
}

using Bytes = std::vector<juce::uint8>;

// ---- Hit test ----

struct HitCase
{
    const char* what;
    float x, y;
    // The id that controlAt should return: 0 for no control, and faithful::Keyboard for a point on
    // the keys.
    int expected;
};

class CanvasPointerHit : public ::testing::TestWithParam<HitCase>
{};

TEST_P(CanvasPointerHit, ControlUnderADesignPoint)
{
    const auto& c = GetParam();
    // The canvas has no size and no engine. controlAt takes design coordinates, so it does not
    // need the component's scale.
    NordPanelCanvas canvas(nullptr, 0);
    EXPECT_EQ(canvas.controlAt({ c.x, c.y }), c.expected) << c.what;
}

const faithful::Control& row(int id)
{
    return faithful::controlTable()[(size_t) id];
}

std::vector<HitCase> hitCases()
{
    // The & belongs to master alone; store, organA, led17 and stick are copies of their rows. For
    // master, x and y are the centre and w the radius, while the others have their top left corner
    // in x and y.
    const auto &master = row(3), store = row(68), organA = row(9), led17 = row(17), stick = row(1);
    return {
        { "MASTER LEVEL's centre", master.x, master.y, 3 },
        { "inside MASTER LEVEL's reach (radius + 1.8)", master.x + master.w + 1.7f, master.y, 3 },
        { "just past MASTER LEVEL's reach", master.x + master.w + 1.9f, master.y, 0 },
        { "STORE's middle", store.x + store.w / 2, store.y + store.h / 2, 68 },
        { "0.7 left of STORE (grown by 0.8)", store.x - 0.7f, store.y + 2.0f, 68 },
        { "6 units beside the ORGAN A fader", organA.x - 6.0f, organA.y + organA.h / 2, 9 },
        { "7 units above the ORGAN A fader", organA.x + 1.0f, organA.y - 7.0f, 9 },
        { "on the edge shared by two LEDs: the higher id", led17.x + 1.0f, led17.y + led17.h, 19 },
        { "the pitch stick's centre", stick.x + stick.w / 2, stick.y + stick.h / 2, 1 },
        { "open panel above the effects", 1500.0f, 120.0f, 0 },
        { "a white key", 1086.0f, 580.0f, faithful::Keyboard },
        { "the keybed band left of the keys", 50.0f, 580.0f, 0 },
        { "not a number", std::nanf(""), 200.0f, 0 },
    };
}
// The cases are numbered by their place in the list, so the LED edge is .../7, and inserting a row
// renumbers those after it. The what text printed on failure is the steadier way to find a case.
INSTANTIATE_TEST_SUITE_P(Table, CanvasPointerHit, ::testing::ValuesIn(hitCases()));

// ---- Keybed notes ----

TEST(CanvasPointer, KeybedNotesFollowThePrintedKeys)
{
    NordPanelCanvas canvas(nullptr, 0);
    const float front = 580.0f, back = 450.0f;
    // White key i spans edge(i - 1) to edge(i): A0, B0, C4 and C8.
    for (const auto& [white, note] : std::vector<std::pair<int, int>> { { 0, 21 }, { 1, 23 }, { 23, 60 }, { 51, 108 } })
    {
        // For C4 the middle is (970.4 + 1008.8) / 2 = 989.6, drawn at about 989.3 on the front
        // line. Without drawnX the error would grow towards both ends of the keybed.
        const float middle = (whiteEdge(white - 1) + whiteEdge(white)) / 2;
        EXPECT_EQ(canvas.noteAtPanelPoint({ drawnX(middle, front), front }), note) << "white key " << white;
    }
    // Black keys in the back zone: A#0 (key 0) and C#4 (key 16).
    EXPECT_EQ(canvas.noteAtPanelPoint({ drawnX(blackCentre(0), back), back }), 22);
    // The centre of C#4, 1005.9, lies just left of the edge at 1008.8. In the front zone, where
    // there are no black keys, the same x therefore belongs to C4 and not to D4.
    EXPECT_EQ(canvas.noteAtPanelPoint({ drawnX(blackCentre(16), back), back }), 61);
    // The same x in front of the black keys is the white key below.
    EXPECT_EQ(canvas.noteAtPanelPoint({ drawnX(blackCentre(16), front), front }), 60);
    // Outside the keys.
    EXPECT_EQ(canvas.noteAtPanelPoint({ 1086.0f, 371.0f }), -1);
    // The keys run from y = 372 to y = 601, so 371 is one unit above them and 604 three units past
    // their front.
    EXPECT_EQ(canvas.noteAtPanelPoint({ 1086.0f, 604.0f }), -1);
    // The leftmost key begins near x = 72.1 on this line, so 60 is beside it and the answer is -1,
    // not the nearest key.
    EXPECT_EQ(canvas.noteAtPanelPoint({ 60.0f, front }), -1);
}

// ---- Keybed → the engine's panel MIDI queue ----

TEST(CanvasPointer, KeybedClickQueuesNoteOnAndOffOnChannelOne)
{
    enginetest::OfflineEngine e;
    // nextBlock looks at the last block alone, so whatever the engine puts out in this first one
    // cannot turn up in the comparisons below.
    e.run();
    PointerRig rig(e.engine.get());
    const float y = 580.0f;
    // Edges 22 and 23 enclose white key 23, which is C4. The other tests pick their keys in the
    // same way: 23 and 24 enclose D4, 24 and 25 E4.
    const float c4 = drawnX((whiteEdge(22) + whiteEdge(23)) / 2, y);
    rig.canvas.pressAt(atDesign(c4, y), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    // Velocity grows towards the front of the key: (580 − 372) / 213 of 68, plus 54.
    EXPECT_EQ(nextBlock(e), (std::vector<Bytes> { { 0x90, 60, 120 } }));
    // Read after nextBlock, when the engine has taken the note.
    EXPECT_TRUE(e.engine->getPianoVisualState()->isKeyDown(60));
    // The canvas draws from its own keyDown copy, which a poll refreshes from the engine. The test
    // calls the poll itself because no message loop runs the timer here.
    rig.canvas.pollEngineState();
    EXPECT_TRUE(rig.canvas.keyDown[60]);
    rig.canvas.endGesture();
    EXPECT_EQ(nextBlock(e), (std::vector<Bytes> { { 0x80, 60, 0 } }));
    // -1 means that the pointer holds no note; 0 could not serve, being a valid MIDI note number.
    EXPECT_EQ(rig.canvas.mouseNote, -1);
}

TEST(CanvasPointer, GlissandoMovesTheNoteAndReleasesItBelowTheKeybed)
{
    enginetest::OfflineEngine e;
    e.run();
    PointerRig rig(e.engine.get());
    const auto mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const float y = 580.0f;
    rig.canvas.pressAt(atDesign(drawnX((whiteEdge(22) + whiteEdge(23)) / 2, y), y), mods); // C4
    rig.canvas.dragTo(atDesign(drawnX((whiteEdge(23) + whiteEdge(24)) / 2, y), y), mods);  // D4
    // The old note ends before the new one starts, and the drag queues both in that order.
    // Reversing them would overlap C4 and D4 for a moment. Both velocities are 120 because the
    // drag stays at y = 580: 208 / 213 * 68 + 54 is 120.4.
    EXPECT_EQ(nextBlock(e), (std::vector<Bytes> { { 0x90, 60, 120 }, { 0x80, 60, 0 }, { 0x90, 62, 120 } }));
    // Between the keys' front (601) and 627 the note stays; beyond 627 it ends.
    rig.canvas.dragTo(atDesign(drawnX((whiteEdge(23) + whiteEdge(24)) / 2, 615.0f), 615.0f), mods);
    EXPECT_TRUE(nextBlock(e).empty());
    EXPECT_EQ(rig.canvas.mouseNote, 62);
    // The point lies below F4, past the limit of 627, so the drag ends D4 without starting the key
    // above the pointer.
    rig.canvas.dragTo(atDesign(drawnX((whiteEdge(25) + whiteEdge(26)) / 2, 640.0f), 640.0f), mods);
    EXPECT_EQ(nextBlock(e), (std::vector<Bytes> { { 0x80, 62, 0 } }));
    // Further moves below the keybed play nothing again.
    rig.canvas.dragTo(atDesign(drawnX((whiteEdge(27) + whiteEdge(28)) / 2, 650.0f), 650.0f), mods);
    EXPECT_TRUE(nextBlock(e).empty());
    // D4 has already been ended by the drag, so the release must not queue a second note off.
    rig.canvas.endGesture();
    EXPECT_TRUE(nextBlock(e).empty());
}

TEST(CanvasPointer, RightClickLatchesAKeyAndASecondReleasesIt)
{
    enginetest::OfflineEngine e;
    e.run();
    PointerRig rig(e.engine.get());
    const auto right = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    const float y = 580.0f;
    const auto c4 = atDesign(drawnX((whiteEdge(22) + whiteEdge(23)) / 2, y), y);
    // The right button turns the press into a toggle. The note then belongs to the latch and no
    // longer to the gesture, which is why the endGesture that follows leaves it sounding.
    rig.canvas.pressAt(c4, right);
    rig.canvas.endGesture();
    EXPECT_EQ(nextBlock(e), (std::vector<Bytes> { { 0x90, 60, 120 } })) << "the release keeps a latched key";
    EXPECT_EQ(rig.canvas.readoutText, "HOLD: C4");
    // The same key is now latched, so this press and release queue its note off and no new note
    // on.
    rig.canvas.pressAt(c4, right);
    rig.canvas.endGesture();
    EXPECT_EQ(nextBlock(e), (std::vector<Bytes> { { 0x80, 60, 0 } }));
    EXPECT_EQ(rig.canvas.readoutText, "SOLTO: C4");
}

// ---- Held notes and close ----

TEST(CanvasPointer, CommittingWithNothingHeldSendsNothing)
{
    enginetest::OfflineEngine e;
    e.run();
    PointerRig rig(e.engine.get());
    // This may be called when nothing is pending, and must then leave the queue empty, with no
    // stray note on or off.
    rig.canvas.commitPendingNote();
    EXPECT_TRUE(nextBlock(e).empty());
}

TEST(CanvasPointer, HeldNotesAndTheBendEndWhenThePanelCloses)
{
    enginetest::OfflineEngine e;
    e.run();
    PointerRig rig(e.engine.get());
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const float y = 580.0f;
    rig.canvas.pressAt(atDesign(drawnX((whiteEdge(22) + whiteEdge(23)) / 2, y), y),
                       juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)); // C4 latched
    rig.canvas.endGesture();
    // Now two notes sound for different reasons: C4 through the latch and E4 through a gesture
    // that is still open. close has to find both.
    rig.canvas.pressAt(atDesign(drawnX((whiteEdge(24) + whiteEdge(25)) / 2, y), y), left); // E4 under the pointer
    // Drops the two note ons, so the comparison after close sees just what close sends.
    nextBlock(e);
    // Setting the flag by hand avoids the bend messages that a real stick move would queue.
    rig.canvas.pitchBent = true; // the stick was moved on the panel
    rig.canvas.close();
    // The note under the pointer ends first, then the latched one, then the bend is centred. The
    // bytes 0 and 64 are the low and high 7 bits of 64 * 128 = 8192, the middle of the 14-bit
    // range.
    EXPECT_EQ(nextBlock(e), (std::vector<Bytes> { { 0x80, 64, 0 }, { 0x80, 60, 0 }, { 0xE0, 0, 64 } }));
    EXPECT_TRUE(rig.canvas.closing);
    EXPECT_FALSE(rig.canvas.isTimerRunning());
    // After close the ticks do nothing and nothing more reaches the engine.
    rig.canvas.readoutAlpha = 1.0f;
    // With the clock at 100000 this readout is far older than 1400 ms, so a working tick would
    // fade it out. An alpha that stays at 1 shows that the tick returned early.
    rig.canvas.readoutShownMs = 0.0;
    rig.canvas.timerCallback();
    EXPECT_EQ(rig.canvas.readoutAlpha, 1.0f);
    rig.canvas.endGesture();
    rig.canvas.commitPendingNote();
    // A press that arrives after close must not start a note, since nothing would be left to end
    // it.
    rig.canvas.pressAt(atDesign(drawnX((whiteEdge(26) + whiteEdge(27)) / 2, y), y), left);
    rig.canvas.endGesture();
    EXPECT_TRUE(nextBlock(e).empty());
}

TEST(CanvasPointer, DestroyingThePanelWithAKeyDownEndsTheKey)
{
    enginetest::OfflineEngine e;
    e.run();
    {
        // The inner scope destroys the rig while the engine lives on, so the note off queued by
        // the canvas's destructor can still be read from the next block.
        PointerRig rig(e.engine.get());
        const float y = 580.0f;
        rig.canvas.pressAt(atDesign(drawnX((whiteEdge(22) + whiteEdge(23)) / 2, y), y),
                           juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        // Takes the note on out of the queue, which leaves the note off as the one event expected
        // after the scope.
        nextBlock(e);
    }
    EXPECT_EQ(nextBlock(e), (std::vector<Bytes> { { 0x80, 60, 0 } }));
}

// ---- Touch ----

TEST(CanvasPointer, ASecondFingerIsIgnoredWhileTheFirstPlays)
{
    PointerRig rig;
    const auto bar3 = centreOf(31);
    rig.canvas.pointerDown(rig.touchAt(atDesign(bar3.x, bar3.y)));
    // Mode 4 is a drawbar drag. Control ids 29 and up map to drawbars[0] and up, so 31 is
    // drawbars[2] and 33 is drawbars[4].
    ASSERT_EQ(rig.canvas.dragMode, 4);
    // Read after the press, because the press itself may already have moved the drawbar.
    const int pulled = rig.canvas.drawbars[2];
    const auto bar5 = centreOf(33);
    // Source 1 presses while the rig reports source 0 as still down, so the canvas keeps its
    // gesture and drops this press and the drag after it.
    rig.canvas.pointerDown(rig.touchAt(atDesign(bar5.x, bar5.y - 20.0f), 1));
    rig.canvas.pointerDrag(rig.touchAt(atDesign(bar5.x, bar5.y + 20.0f), 1));
    EXPECT_EQ(rig.canvas.dragControl, 31);
    EXPECT_EQ(rig.canvas.drawbars[4], 0) << "the second finger moved a drawbar";
    // The first finger still drags its drawbar: 16 units further down is two steps out.
    rig.canvas.pointerDrag(rig.touchAt(atDesign(bar3.x, bar3.y + 16.0f)));
    // One step is 8 units. The minimum covers a drawbar that is already nearly out: from 7, two
    // steps still end at 8.
    EXPECT_EQ(rig.canvas.drawbars[2], juce::jmin(pulled + 2, 8));
    rig.canvas.pointerUp(rig.touchAt(atDesign(bar3.x, bar3.y + 16.0f)));
    EXPECT_EQ(rig.canvas.dragMode, 0);
}

TEST(CanvasPointer, AStaleFingerGivesWayWhenItNoLongerTouches)
{
    PointerRig rig;
    // The canvas asks this when a second source presses. A first finger whose release never
    // arrived would otherwise block the panel for good.
    rig.otherFingerDown = false;
    const auto bar3 = centreOf(31);
    rig.canvas.pointerDown(rig.touchAt(atDesign(bar3.x, bar3.y)));
    const auto bar5 = centreOf(33);
    rig.canvas.pointerDown(rig.touchAt(atDesign(bar5.x, bar5.y), 1));
    EXPECT_EQ(rig.canvas.dragControl, 33);
}

TEST(CanvasPointer, ATapThatSlidesElevenPixelsDoesNotFire)
{
    PointerRig rig;
    int storeAs = 0;
    rig.canvas.onStoreAs = [&storeAs] { ++storeAs; };
    const auto store = atDesign(centreOf(68).x, centreOf(68).y);
    // A touch on a button does three separate things: it shows the pressed face, schedules the
    // hold check and leaves the action for the release. The hold can then replace the action
    // instead of following it.
    rig.canvas.pointerDown(rig.touchAt(store));
    EXPECT_EQ(rig.canvas.pressedControl, 68) << "the pressed face shows";
    EXPECT_EQ(rig.canvas.lastControl, 0) << "a tap waits for its release";
    // The limit lies between the 9 pixels that still fire further down and the 11 here.
    rig.canvas.pointerDrag(rig.touchAt(store + juce::Point<float>(11.0f, 0.0f)));
    rig.canvas.pointerUp(rig.touchAt(store + juce::Point<float>(11.0f, 0.0f)));
    EXPECT_EQ(rig.canvas.lastControl, 0) << "the slide fired STORE";
    EXPECT_EQ(rig.canvas.pressedControl, 0);
    // The check stays scheduled after the slide and the release. It is not withdrawn; it has to
    // notice by itself that its touch is over.
    EXPECT_EQ(rig.runHoldChecks(), 1);
    EXPECT_EQ(storeAs, 0);

    // Nine pixels is still a tap: STORE fires on release.
    rig.canvas.pointerDown(rig.touchAt(store));
    rig.canvas.pointerDrag(rig.touchAt(store + juce::Point<float>(9.0f, 0.0f)));
    rig.canvas.pointerUp(rig.touchAt(store + juce::Point<float>(9.0f, 0.0f)));
    EXPECT_EQ(rig.canvas.lastControl, 68);
    rig.runHoldChecks();
    EXPECT_EQ(storeAs, 0);
}

TEST(CanvasPointer, ATouchHeldHalfASecondOnStoreIsStoreAs)
{
    PointerRig rig;
    int storeAs = 0;
    rig.canvas.onStoreAs = [&storeAs] { ++storeAs; };
    const auto store = atDesign(centreOf(68).x, centreOf(68).y);
    rig.canvas.pointerDown(rig.touchAt(store));
    // The check runs while the finger is still down, so it acts as the hold. It also uses up the
    // touch, and the release below must not fire STORE AS again.
    EXPECT_EQ(rig.runHoldChecks(), 1);
    EXPECT_EQ(storeAs, 1);
    rig.canvas.pointerUp(rig.touchAt(store));
    EXPECT_EQ(storeAs, 1) << "the release fired again";

    // Released before the check: a plain STORE, and the late check does nothing.
    rig.canvas.lastControl = 0;
    // lastControl was cleared first, so finding 68 there later can come only from this second tap.
    rig.canvas.pointerDown(rig.touchAt(store));
    rig.canvas.pointerUp(rig.touchAt(store));
    EXPECT_EQ(rig.canvas.lastControl, 68);
    rig.runHoldChecks();
    EXPECT_EQ(storeAs, 1);
}

TEST(CanvasPointer, AKnobTouchDragsAtOnceAndAHeldOneSwitchesItsSecondFunction)
{
    PointerRig rig;
    const auto rate = atDesign(centreOf(141).x, centreOf(141).y); // MOD 1 RATE
    rig.canvas.pointerDown(rig.touchAt(rate));
    // A knob cannot wait to see whether a touch is a tap, as a button does, so its drag starts on
    // the way down. The hold check is scheduled all the same.
    EXPECT_EQ(rig.canvas.dragMode, 6) << "a knob turns from the first touch";
    rig.canvas.pointerDrag(rig.touchAt(rate + juce::Point<float>(0.0f, -30.0f)));
    EXPECT_EQ(rig.canvas.dragMode, 6) << "a knob keeps turning whatever the movement";
    // The touch is still down when the check runs, so the 30 pixels of movement are the one thing
    // that keeps it from switching the tempo sync.
    rig.runHoldChecks();
    EXPECT_EQ(rig.canvas.layerFx.mod1TempoSync, 0) << "a moved touch is not a hold";
    rig.canvas.pointerUp(rig.touchAt(rate + juce::Point<float>(0.0f, -30.0f)));

    // The same touch without movement: now the check switches MST CLK on.
    rig.canvas.pointerDown(rig.touchAt(rate));
    rig.runHoldChecks();
    EXPECT_EQ(rig.canvas.layerFx.mod1TempoSync, 1);
    EXPECT_EQ(rig.canvas.readoutText, "MOD 1 MST CLK: ON");
    rig.canvas.pointerUp(rig.touchAt(rate));
}

TEST(CanvasPointer, ACheckForAnEarlierPressDoesNothing)
{
    PointerRig rig;
    int storeAs = 0;
    rig.canvas.onStoreAs = [&storeAs] { ++storeAs; };
    const auto store = atDesign(centreOf(68).x, centreOf(68).y);
    rig.canvas.pointerDown(rig.touchAt(store));
    // The first check is taken out by hand and the list cleared, so runHoldChecks below finds just
    // the second press's check.
    auto first = std::move(rig.pending.front());
    rig.pending.clear();
    rig.canvas.pointerUp(rig.touchAt(store));
    rig.canvas.pointerDown(rig.touchAt(store));
    // Both presses are on STORE and a finger is down, so comparing the control or the down state
    // would not tell them apart. A check has to know which press it was made for.
    first.second(); // the first press's check arrives during the second press
    EXPECT_EQ(storeAs, 0);
    rig.runHoldChecks();
    EXPECT_EQ(storeAs, 1);
}

TEST(CanvasPointer, TouchAssistanceMovesOnlyClearAndAllowedTouches)
{
    PointerRig rig;
    // Three pixels under ORGAN PRESET, nothing else near: pulled onto it.
    const auto preset = faithful::boundsOf(faithful::controlTable()[13]);
    const auto below = atDesign(preset.x + preset.w / 2, preset.y + preset.h + 3.0f);
    // Makes sure the point really misses every control, or the pull would prove nothing.
    // touchAssistPoint works in component coordinates and controlAt in panel ones, hence the
    // conversion.
    ASSERT_EQ(rig.canvas.controlAt(rig.canvas.componentToPanel(below)), 0);
    const auto moved = rig.canvas.touchAssistPoint(below);
    EXPECT_EQ(rig.canvas.controlAt(rig.canvas.componentToPanel(moved)), 13);

    // Half-way between PERC SOFT and PERC FAST: equally near, left alone.
    const auto soft = faithful::boundsOf(faithful::controlTable()[25]);
    const auto fast = faithful::boundsOf(faithful::controlTable()[26]);
    const auto between = atDesign((soft.x + soft.w + fast.x) / 2, soft.y + soft.h / 2);
    ASSERT_EQ(rig.canvas.controlAt(rig.canvas.componentToPanel(between)), 0);
    // Compared exactly: a touch that is left alone comes back as the very same point, with no
    // rounding from a trip through panel coordinates.
    EXPECT_EQ(rig.canvas.touchAssistPoint(between), between);

    // Three pixels under PAGE +, clearly nearest to it: never pulled onto it.
    const auto page = faithful::boundsOf(faithful::controlTable()[74]);
    const auto beside = atDesign(page.x + page.w / 2, page.y + page.h + 3.0f);
    ASSERT_EQ(rig.canvas.controlAt(rig.canvas.componentToPanel(beside)), 0);
    EXPECT_EQ(rig.canvas.touchAssistPoint(beside), beside);
}

// ---- Wheel ----

TEST(CanvasPointer, WheelRules)
{
    PointerRig rig;
    const auto organA = atDesign(centreOf(9).x, centreOf(9).y);
    // Mostly sideways: nothing.
    rig.canvas.pointerWheel(organA, 0.3f, 0.1f);
    EXPECT_EQ(rig.canvas.layerLevel[0], 100);
    EXPECT_EQ(rig.canvas.lastControl, 0);
    // A small step on a fader still moves it two levels.
    rig.canvas.pointerWheel(organA, 0.0f, 0.05f);
    EXPECT_EQ(rig.canvas.layerLevel[0], 102);
    EXPECT_EQ(rig.canvas.sectionFocus, 0);
    EXPECT_EQ(rig.canvas.readoutText, "ORGAN A  80%");
    // A big one moves it by 14 per unit of wheel.
    rig.canvas.pointerWheel(organA, 0.0f, -0.5f);
    EXPECT_EQ(rig.canvas.layerLevel[0], 95);
    // Wheel up pushes a drawbar in.
    const auto bar1 = atDesign(centreOf(29).x, centreOf(29).y);
    rig.canvas.pointerWheel(bar1, 0.0f, 0.2f);
    EXPECT_EQ(rig.canvas.drawbars[0], 7);
    EXPECT_EQ(rig.canvas.readoutText, "DRAWBAR 1: 7");
    // TRANSPOSE steps by one and stops at +6.
    const auto transpose = atDesign(centreOf(66).x, centreOf(66).y);
    // From 0, six notches reach +6 and the other two meet the stop. The size of the wheel move
    // does not matter here: 0.4 is one step.
    for (int i = 0; i < 8; ++i)
        rig.canvas.pointerWheel(transpose, 0.0f, 0.4f);
    EXPECT_EQ(rig.canvas.transposeValue, 6);
    EXPECT_TRUE(rig.canvas.transposeOn);
    EXPECT_EQ(rig.canvas.readoutText, "TRANSPOSE: +6");
    // Off every control: nothing.
    rig.canvas.lastControl = 0;
    rig.canvas.pointerWheel(atDesign(1500.0f, 120.0f), 0.0f, 1.0f);
    EXPECT_EQ(rig.canvas.lastControl, 0);
}

// What holds the panel (a page that scrolls): counts the wheel that reaches it.
struct WheelHolder : juce::Component
{
    int wheels = 0;
    // Counts the event and does not pass it on. JUCE's default handler hands an unused wheel to
    // the parent, which is the way it gets here from the canvas.
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
};

void wheelOver(juce::Component& c, juce::Point<float> p)
{
    // The braces zero the other fields; without them deltaX and the flags would hold indeterminate
    // values, and a large deltaX could make the move count as sideways.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;
    juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                       juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 0, false);
    // Calls the handler directly, so no window or event dispatch is needed.
    c.mouseWheelMove(e, wheel);
}

TEST(CanvasPointer, TheWheelOffEveryControlGoesOnToWhatHoldsThePanel)
{
    PointerRig rig;
    WheelHolder holder;
    holder.setSize(panelWidth, panelHeight);
    holder.addAndMakeVisible(rig.canvas);
    // On a drawbar the panel keeps the wheel and pushes the drawbar in.
    wheelOver(rig.canvas, atDesign(centreOf(29).x, centreOf(29).y));
    EXPECT_EQ(rig.canvas.drawbars[0], 7);
    EXPECT_EQ(holder.wheels, 0);
    // Off every control it goes on.
    wheelOver(rig.canvas, atDesign(1500.0f, 120.0f));
    EXPECT_EQ(holder.wheels, 1);
    // The holder was declared after the rig and is destroyed first, so the canvas is detached
    // before that.
    holder.removeChildComponent(&rig.canvas);
}

// ---- Press rules ----

TEST(CanvasPointer, AFaderGrabbedByItsCapKeepsItUnderThePointer)
{
    PointerRig rig;
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const auto& fader = faithful::controlTable()[39]; // PIANO A at level 100
    // The cap is 13.7943 high and its centre stays half of that, 6.89715, inside both ends of the
    // track. Level 0 is thus 6.9 above the bottom, and level 100 lies 100 / 127, or 79 %, of the
    // remaining travel higher.
    const float capCentre = fader.y + fader.h - 6.89715f - (fader.h - 13.7943f) * 100.0f / 127.0f;
    const float x = fader.x + fader.w / 2;
    // Four units below the cap's centre is still on the cap, whose half height is 6.9. The offset
    // is kept for the gesture; jumping to the pointer would lower the level at once.
    rig.canvas.pressAt(atDesign(x, capCentre + 4.0f), left);
    EXPECT_EQ(rig.canvas.layerLevel[2], 100) << "grabbing the cap does not move it";
    EXPECT_EQ(rig.canvas.readoutText, "PIANO A  79%");
    rig.canvas.endGesture();
    // A press on the track away from the cap jumps there: the bottom is 0.
    rig.canvas.pressAt(atDesign(x, fader.y + fader.h), left);
    EXPECT_EQ(rig.canvas.layerLevel[2], 0);
    rig.canvas.endGesture();
}

TEST(CanvasPointer, PitchStickReturnsToCentreOnRelease)
{
    enginetest::OfflineEngine e;
    e.run();
    PointerRig rig(e.engine.get());
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const auto stick = atDesign(centreOf(1).x, centreOf(1).y);
    rig.canvas.pressAt(stick, left);
    // The range is 3 % of the panel's width: 63.9 pixels here.
    rig.canvas.dragTo(stick + juce::Point<float>(63.9f, 0.0f), left);
    EXPECT_EQ(rig.canvas.readoutText, "PITCH STICK: +2.0 ST");
    rig.canvas.endGesture();
    const auto events = nextBlock(e);
    ASSERT_FALSE(events.empty());
    // The press and the drag may queue bends of their own, so just the last event is checked: the
    // stick has to finish at the centre, 64 * 128 = 8192.
    EXPECT_EQ(events.back(), (Bytes { 0xE0, 0, 64 }));
    EXPECT_EQ(rig.canvas.readoutText, "PITCH STICK: 0");
    EXPECT_FALSE(rig.canvas.pitchBent);
}

TEST(CanvasPointer, LearnModeReportsTheControlAndChangesNothing)
{
    PointerRig rig;
    rig.canvas.learnArmed = true;
    std::vector<std::pair<int, bool>> learned;
    rig.canvas.onLearnControl = [&learned](faithful::Id id, bool secondary) {
        learned.push_back({ (int) id, secondary });
    };
    // Thirty units below the drawbar's centre, a place where an ordinary press could move it. That
    // makes the unchanged 8 at the end meaningful.
    const auto bar1 = atDesign(centreOf(29).x, centreOf(29).y + 30.0f);
    rig.canvas.pressAt(bar1, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    rig.canvas.endGesture();
    // One entry for the whole press and release. The true comes from the right button, which asks
    // for the control's second function.
    EXPECT_EQ(learned, (std::vector<std::pair<int, bool>> { { 29, true } }));
    EXPECT_EQ(rig.canvas.drawbars[0], 8);
}

TEST(CanvasPointer, UnsetCallbacksAreSkipped)
{
    PointerRig rig;
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    // Calling an empty std::function throws, so each callback has to be tested before it is used.
    // The ids cover several kinds of control, among them faders, a drawbar, the wheel, a button
    // and a knob.
    for (const int id : { 9, 10, 39, 91, 29, 2, 68, 141 })
    {
        rig.canvas.pressAt(atDesign(centreOf(id).x, centreOf(id).y), left);
        rig.canvas.dragTo(atDesign(centreOf(id).x, centreOf(id).y + 5.0f), left);
        rig.canvas.endGesture();
    }
    EXPECT_EQ(rig.canvas.dragMode, 0);
}

TEST(CanvasPointer, DoubleClickResetsOnlyASectionLevel)
{
    PointerRig rig;
    std::vector<std::pair<int, int>> selected;
    rig.canvas.onLayerSelected = [&selected](int s, int l) { selected.push_back({ s, l }); };
    // Calls the double-click handler alone, without the presses that would come before it from a
    // real mouse, so what changes below is the work of that handler.
    const auto click = [&rig](int id) {
        const auto p = atDesign(centreOf(id).x, centreOf(id).y);
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e(source, p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, &rig.canvas, &rig.canvas, juce::Time::getCurrentTime(), p,
                                 juce::Time::getCurrentTime(), 2, false);
        rig.canvas.mouseDoubleClick(e);
    };
    // Moved away from 100 beforehand, so the reset can be seen.
    rig.canvas.layerLevel[1] = 40;
    click(31); // a drawbar
    click(68); // a button
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(rig.canvas.readoutText.isEmpty());
    // Control 10 is section 0, layer 1, and its level is layerLevel[1]. Besides setting the level
    // to 100, the double click also selects the layer and moves the focus to its section.
    click(10); // ORGAN B
    EXPECT_EQ(selected, (std::vector<std::pair<int, int>> { { 0, 1 } }));
    EXPECT_EQ(rig.canvas.organLayer, 1);
    EXPECT_EQ(rig.canvas.sectionFocus, 0);
    EXPECT_EQ(rig.canvas.layerLevel[1], 100);
    EXPECT_EQ(rig.canvas.readoutText, "ORGAN B  79% (NOMINAL)");
}

// ---- Timer ----

TEST(CanvasPointer, TimerRunsFastOnlyWhileSomethingMoves)
{
    PointerRig rig;
    EXPECT_EQ(rig.canvas.timerHz, 30);
    // JUCE keeps the interval in whole milliseconds, so 1000 / 30 becomes 33. The rates below are
    // cut in the same way: 41 ms for 24 Hz and 16 ms for 60 Hz.
    EXPECT_EQ(rig.canvas.getTimerInterval(), 33);
    // The rate is chosen again on each poll. With nothing moving, the first one drops it from the
    // starting 30 to 24.
    rig.canvas.pollEngineState();
    EXPECT_EQ(rig.canvas.timerHz, 24);
    EXPECT_EQ(rig.canvas.getTimerInterval(), 1000 / 24);
    rig.canvas.mouseHeldNote[60] = true;
    rig.canvas.pollEngineState();
    EXPECT_EQ(rig.canvas.timerHz, 60);
    EXPECT_EQ(rig.canvas.getTimerInterval(), 1000 / 60);
    // Each cause is cleared before the next is set, so the three of them, a held note, a gesture
    // and a readout, are shown to raise the rate on their own.
    rig.canvas.mouseHeldNote[60] = false;
    rig.canvas.pollEngineState();
    EXPECT_EQ(rig.canvas.timerHz, 24);
    rig.canvas.dragMode = 6; // a gesture in progress
    rig.canvas.pollEngineState();
    EXPECT_EQ(rig.canvas.timerHz, 60);
    rig.canvas.dragMode = 0;
    rig.canvas.readoutAlpha = 1.0f;
    rig.canvas.readoutShownMs = rig.now;
    rig.canvas.pollEngineState();
    EXPECT_EQ(rig.canvas.timerHz, 60) << "a visible readout animates";
}

TEST(CanvasPointer, ReadoutStaysFor1100msAndIsGoneAt1400)
{
    PointerRig rig;
    rig.canvas.readoutAlpha = 1.0f;
    rig.canvas.readoutShownMs = 5000.0;
    // The fade takes the 300 ms from 1100 to 1400. At 1250 it is half done: 1 - 150 / 300 = 0.5.
    const std::pair<double, float> steps[] { { 5000.0 + 1100.0, 1.0f },
                                             { 5000.0 + 1250.0, 0.5f },
                                             { 5000.0 + 1400.0, 0.0f } };
    for (const auto& [at, alpha] : steps)
    {
        rig.now = at;
        rig.canvas.pollEngineState();
        EXPECT_NEAR(rig.canvas.readoutAlpha, alpha, 0.002f) << at;
    }
}

TEST(CanvasPointer, AConfirmedLearnBubbleGoesAfter2500msAndAWaitingOneStays)
{
    PointerRig rig;
    rig.canvas.hintControl = 68;
    rig.canvas.hintText = "ok";
    rig.canvas.hintExpires = true;
    rig.canvas.hintShownMs = rig.now;
    rig.now += 2400.0;
    rig.canvas.pollEngineState();
    EXPECT_EQ(rig.canvas.hintControl, 68);
    // Brings the age to exactly 2500 ms, so the limit itself already counts as expired.
    rig.now += 100.0;
    rig.canvas.pollEngineState();
    EXPECT_EQ(rig.canvas.hintControl, 0);
    rig.canvas.hintControl = 68;
    rig.canvas.hintExpires = false;
    // hintShownMs is unchanged, so the bubble is now more than a minute old; hintExpires alone
    // keeps it on screen.
    rig.now += 60000.0;
    rig.canvas.pollEngineState();
    EXPECT_EQ(rig.canvas.hintControl, 68);
}

TEST(CanvasPointer, KeysFlashOnNewStrikesButNotOnTheFirstPoll)
{
    enginetest::OfflineEngine e;
    e.run();
    // Struck before the canvas exists. Its first poll has to take such keys as already down;
    // otherwise opening the panel during play would flash every held key.
    e.engine->handleNordPanelMidi(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    PointerRig rig(e.engine.get());
    rig.canvas.pollEngineState();
    EXPECT_TRUE(rig.canvas.keyDown[60]);
    for (float f : rig.canvas.keyFlash)
        EXPECT_EQ(f, 0.0f);
    // No block is run before the next poll: the visual state that the canvas reads already has the
    // strike when this call returns.
    e.engine->handleNordPanelMidi(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90));
    rig.canvas.pollEngineState();
    EXPECT_EQ(rig.canvas.keyFlash[64], 1.0f);
    rig.canvas.pollEngineState();
    EXPECT_NEAR(rig.canvas.keyFlash[64], 0.84f, 1e-6f);
    // It decays by 0.84 a tick and is cut below 0.015.
    for (int i = 0; i < 30; ++i)
        rig.canvas.pollEngineState();
    // 0.84 to the 24th power is about 0.0152 and to the 25th about 0.0128, so the flash is cut on
    // the 25th decaying tick. The 31 ticks run here are enough.
    EXPECT_EQ(rig.canvas.keyFlash[64], 0.0f);
}

TEST(CanvasPointer, AStripUnusedFor16sLosesItsImagesButNotItsKey)
{
    PointerRig rig;
    auto& idle = rig.canvas.strips[1];
    idle.scale = 1.5f;
    idle.yTop = 97.0f;
    idle.yBottom = 641.0f;
    idle.tiles = { juce::Image(juce::Image::ARGB, 8, 8, true), juce::Image(juce::Image::ARGB, 8, 8, true) };
    idle.lastUseMs = 1000;
    auto& recent = rig.canvas.strips[2];
    recent.tiles = { juce::Image(juce::Image::ARGB, 8, 8, true) };
    // At the tick this strip has been idle for 17000 - 4000 = 13000 ms and keeps its image. The
    // other has been idle for exactly 16000 ms, which is already enough to lose them.
    recent.lastUseMs = 1000 + 3000;
    rig.now = 1000.0 + 16000.0;
    rig.canvas.timerCallback();
    // The tiles are emptied in place: the list keeps its length, and the scale and the y range
    // stay, so the strip still knows what it covered. The size is asserted first because the next
    // lines index into it.
    ASSERT_EQ(idle.tiles.size(), 2u);
    EXPECT_FALSE(idle.tiles[0].isValid());
    EXPECT_FALSE(idle.tiles[1].isValid());
    EXPECT_EQ(idle.scale, 1.5f);
    EXPECT_EQ(idle.yBottom, 641.0f);
    EXPECT_TRUE(recent.tiles[0].isValid());
}

// ---- The owner's model ----

TEST(CanvasPointer, PanelModelLandsInThePanelsOwnMembers)
{
    NordPanelCanvas canvas(nullptr, 0);
    tavreldaw::nord::PanelModel m;
    m.programName = "Culto";
    m.slotLabel = "B:23";
    m.organLabel = "VOX";
    m.hasPianoSubtitle = true;
    m.pianoSubtitle = "Grand A";
    m.rotaryRunning = false;
    m.kbTouch = 2;
    m.stringResOn = false;
    m.filterResonance = 0.4f;
    m.ampRelease = 0.9f;
    m.fx.delayOn = 1;
    m.layerZone[3] = 2;
    m.dynComp = 3;
    m.unison = 2;
    m.pianoOctave = -2;
    m.filterOn = false;
    m.filterType = 5;
    m.transpose = -3;
    m.targetKind = 2;
    m.eqOn = true;
    // Several fields land under other names or at an index: the piano subtitle sets pianoMissing
    // and pianoSubstitute, resonance and release become synthKnob[1] and [6], the piano octave is
    // octaveShift[1] and targetKind is editSection. A swapped index would still compile, so the
    // values are checked one by one.
    canvas.applyPanelModel(m);
    EXPECT_EQ(canvas.texts.programName, "Culto");
    EXPECT_EQ(canvas.texts.slotText, "B:23");
    EXPECT_EQ(canvas.texts.organName, "VOX");
    EXPECT_TRUE(canvas.texts.pianoMissing);
    EXPECT_EQ(canvas.texts.pianoSubstitute, "Grand A");
    EXPECT_FALSE(canvas.rotaryOn);
    EXPECT_EQ(canvas.pianoTouch, 2);
    EXPECT_FALSE(canvas.pianoStringRes);
    EXPECT_EQ(canvas.synthKnob[1], 0.4f);
    EXPECT_EQ(canvas.synthKnob[6], 0.9f);
    EXPECT_EQ(canvas.layerFx.delayOn, 1);
    EXPECT_EQ(canvas.keyboardZone[3], 2);
    EXPECT_EQ(canvas.pianoDynComp, 3);
    EXPECT_EQ(canvas.pianoUnison, 2);
    EXPECT_EQ(canvas.octaveShift[1], -2);
    EXPECT_FALSE(canvas.synthFilterOn);
    EXPECT_EQ(canvas.synthFilterType, 5);
    EXPECT_EQ(canvas.transposeValue, -3);
    EXPECT_EQ(canvas.editSection, 2);
    EXPECT_TRUE(canvas.eqOn);
}

// ---- Hover and bad input ----

TEST(CanvasPointer, HoverFollowsTheControlUnderTheMouse)
{
    PointerRig rig;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Returns the event it sent, so that the mouseExit call further down can reuse it.
    const auto move = [&](juce::Point<float> p) {
        const juce::MouseEvent e(source, p, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &rig.canvas,
                                 &rig.canvas, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 0, false);
        rig.canvas.mouseMove(e);
        return e;
    };
    move(atDesign(centreOf(68).x, centreOf(68).y));
    EXPECT_EQ(rig.canvas.hoverControl, 68);
    move(atDesign(1086.0f, 580.0f));
    EXPECT_EQ(rig.canvas.hoverControl, 0) << "the keybed has no hover label";
    move(atDesign(centreOf(3).x, centreOf(3).y));
    EXPECT_EQ(rig.canvas.hoverControl, 3);
    // The argument is evaluated first, so the mouse is once more over MASTER LEVEL when the exit
    // arrives and there is a hover to clear.
    rig.canvas.mouseExit(move(atDesign(centreOf(3).x, centreOf(3).y)));
    EXPECT_EQ(rig.canvas.hoverControl, 0);
}

TEST(CanvasPointer, WheelStormsAndWildPointsStayInRange)
{
    PointerRig rig;
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    // Each run of seven moves has three up and four down. Even TRANSPOSE, which goes by single
    // steps, drifts down one per run and reaches its lower stop, while the controls that scale
    // with the wheel are thrown from end to end.
    for (const int id : { 9, 93, 29, 37, 2, 66 })
        for (int i = 0; i < 400; ++i)
            rig.canvas.pointerWheel(atDesign(centreOf(id).x, centreOf(id).y), 0.0f,
                                    (i % 7 < 3 ? 1.0f : -1.0f) * 1000.0f);
    for (int level : rig.canvas.layerLevel)
        EXPECT_TRUE(level >= 0 && level <= 127) << level;
    for (int bar : rig.canvas.drawbars)
        EXPECT_TRUE(bar >= 0 && bar <= 8) << bar;
    EXPECT_TRUE(rig.canvas.modWheel >= 0.0f && rig.canvas.modWheel <= 1.0f);
    EXPECT_TRUE(rig.canvas.transposeValue >= -6 && rig.canvas.transposeValue <= 6);

    // Drags far outside the panel clamp; presses off every control do nothing.
    rig.canvas.pressAt(atDesign(centreOf(31).x, centreOf(31).y), left);
    // Far up pushes the drawbar fully in, to 0, and far down pulls it fully out, to 8. The
    // distance has to be limited before it becomes a step count, as it is far beyond any real
    // drag.
    rig.canvas.dragTo({ 1.0e9f, -1.0e9f }, left);
    EXPECT_EQ(rig.canvas.drawbars[2], 0);
    rig.canvas.dragTo({ -1.0e9f, 1.0e9f }, left);
    EXPECT_EQ(rig.canvas.drawbars[2], 8);
    rig.canvas.endGesture();
    for (const auto p : { juce::Point<float>(-5000.0f, -5000.0f), juce::Point<float>(std::nanf(""), 10.0f),
                          juce::Point<float>(1.0e30f, 1.0e30f) })
    {
        // Cleared for each point, so a control hit by one of them cannot be hidden by what an
        // earlier gesture left there.
        rig.canvas.lastControl = 0;
        rig.canvas.pointerDown(rig.touchAt(p));
        rig.canvas.pointerDrag(rig.touchAt(p));
        rig.canvas.pointerUp(rig.touchAt(p));
        rig.canvas.pointerWheel(p, 0.0f, 1.0f);
        EXPECT_EQ(rig.canvas.lastControl, 0);
        EXPECT_EQ(rig.canvas.dragMode, 0);
    }
}

TEST(CanvasPointer, EditsOnAChannelWithoutAProgramDoNoHarm)
{
    enginetest::OfflineEngine e;
    e.run();
    PointerRig rig(e.engine.get());
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    // One pass gives each control a left drag, a right click and a wheel move, so each of the ways
    // to edit is tried with no program loaded on the channel.
    for (const int id : { 9, 39, 93, 29, 3, 2, 1, 66, 111, 141 })
    {
        const auto p = atDesign(centreOf(id).x, centreOf(id).y);
        rig.canvas.pressAt(p, left);
        rig.canvas.dragTo(p + juce::Point<float>(3.0f, -20.0f), left);
        rig.canvas.endGesture();
        rig.canvas.pressAt(p, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
        rig.canvas.endGesture();
        rig.canvas.pointerWheel(p, 0.0f, 0.3f);
    }
    rig.canvas.timerCallback();
    // Lets the engine take what the edits queued, so trouble that would appear only on its side
    // shows up here too.
    e.run();
    EXPECT_EQ(rig.canvas.dragMode, 0);
    EXPECT_EQ(rig.canvas.mouseNote, -1);
    EXPECT_FALSE(rig.canvas.pitchBent);
}

TEST(CanvasPointer, AHoldCheckForAPanelAlreadyGoneDoesNothing)
{
    // Declared outside the scope so that the check outlives the canvas it was made by.
    std::function<void()> check;
    {
        NordPanelCanvas canvas(nullptr, 0);
        canvas.setSize(panelWidth, panelHeight);
        canvas.scheduleAfter = [&check](int, std::function<void()> c) { check = std::move(c); };
        canvas.pointerDown({ 0, true, atDesign(centreOf(68).x, centreOf(68).y),
                             juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) });
        ASSERT_TRUE(check != nullptr);
    }
    // There is nothing left to compare; the test passes if the call returns. The check has to find
    // out that its canvas is gone before it uses any member of it.
    check(); // the panel was destroyed before its check came due
}

TEST(CanvasPointer, TheLiveSummaryShowsOnlyForTheProgramItWasScheduledFor)
{
    enginetest::OfflineEngine e;
    e.run();
    PointerRig rig(e.engine.get());
    const auto& record = e.engine->stageSession().record();
    // The same form that the canvas compares with: the container's path, a bar and the program's
    // name. Either part differing makes it another program.
    const auto loaded = record.containerPath + "|" + record.program.name;
    rig.canvas.liveSummaryProgramKey = loaded + "another";
    rig.canvas.liveSummaryDueMs = rig.now + 10.0;
    rig.canvas.timerCallback();
    EXPECT_EQ(rig.canvas.liveSummaryDueMs, rig.now + 10.0) << "not due yet";
    // Now equal to the due time, which already counts as due.
    rig.now += 10.0;
    rig.canvas.timerCallback();
    // 0 means that nothing is scheduled. The summary is dropped and not retried, although its key
    // did not match.
    EXPECT_EQ(rig.canvas.liveSummaryDueMs, 0.0);
    EXPECT_TRUE(rig.canvas.readoutText.isEmpty()) << "a summary for another program";
    rig.canvas.liveSummaryProgramKey = loaded;
    rig.canvas.liveSummaryDueMs = rig.now;
    rig.canvas.timerCallback();
    EXPECT_EQ(rig.canvas.liveSummaryDueMs, 0.0);
    EXPECT_TRUE(rig.canvas.readoutText.startsWith("LIVE ")) << rig.canvas.readoutText;
}
} // namespace canvaspointertest
