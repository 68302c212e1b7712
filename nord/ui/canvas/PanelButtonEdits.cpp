/*
 * Turns a numbered panel button press into an edit of the session program and of the canvas fields
 * that mirror it. The press goes to an organ, piano or program handler by id range, and the
 * handler's bool tells the caller whether the id was taken. Edits reach the engine through the
 * session ops, the stage session's panel or a PanelCmd, while the canvas keeps its own copy for
 * drawing and for working out the next toggle. Many branches compute the new value from the old
 * canvas field, send it, and then store it, so moving the store above the send would invert what
 * is sent. Without a processor, most of these branches still update the canvas and its readout.
 */
#include "nord/ui/canvas/PanelButtonEdits.h"

#include "nord/ui/NordEngineStore.h"
#include "nord/ui/canvas/ButtonEditContext.h"

namespace tavreldaw::nord
{
namespace panelbuttons_detail
{
// Indexed by the model code, not by button position, so the order must agree with the values in
// selectorCodes.
const char* const organModels[6] = { "B3", "VOX", "FARFISA", "PIPE 1", "PIPE 2", "B3 BASS" };
const char* const pianoTypes[6] = { "GRAND", "UPRIGHT", "ELECTRIC", "CLAV", "DIGITAL", "MISC" };
const char* const touches[3] = { "LIGHT", "NORMAL", "HEAVY" };
const char* const morphSources[3] = { "WHEEL", "AFTER TOUCH", "CTRL PEDAL" };
const char* const sections[3] = { "ORGAN", "PIANO", "SYNTH" };
// The six LEDs of a 2 x 3 selector, in id order, stand for these codes.
const int selectorCodes[6] = { 2, 3, 1, 4, 0, 5 };

// Tap tempo: taps closer than this, or further apart, restart the averaging.
constexpr double shortestTapMs = 250.0, longestTapMs = 2000.0;
} // namespace panelbuttons_detail

namespace pbd = panelbuttons_detail;

// The ranges are only a first filter: an id such as 5 or 57 lies inside one but has no case in its
// handler, which then returns false just as an id outside the ranges does.
bool PanelButtonEdits::handle(const ButtonPress& press)
{
    if (press.id >= 4 && press.id <= 28)
        return organ(press);
    if (press.id >= 38 && press.id <= 60)
        return piano(press);
    if ((press.id >= 61 && press.id <= 89) || press.id == 140)
        return programArea(press);
    return false;
}

// Used where a press changed panel state. Branches that merely move focus or show information call
// showReadout directly and so send no edit notification.
void PanelButtonEdits::finish(const juce::String& readout)
{
    canvas.showReadout(readout);
    canvas.notifyPanelEdited();
}

//==============================================================================
// Organ section

bool PanelButtonEdits::organ(const ButtonPress& press)
{
    auto& c = canvas;
    // Can be empty, so each use below tests it first; the canvas and readout are updated either
    // way.
    auto ops = canvasSessionOps(c);
    switch (press.id)
    {
        case 4: // ROTARY ORGAN
            if (press.alt)
            {
                const auto* p = canvasSessionProgram(c);
                // With no program the mic counts as not close, so the first press selects close.
                const bool closeMic = !(p != nullptr && p->organ.rotaryCloseMic != 0);
                if (c.processor != nullptr)
                {
                    c.processor->stageSession().ensureNordSession(c.channel);
                    // Looked up again because the lookup above ran before ensureNordSession and
                    // may have returned null.
                    if (auto* session = canvasSessionProgram(c))
                    {
                        session->organ.rotaryCloseMic = closeMic ? 1 : 0;
                        // Sends the on and fast values the program already holds, so changing the
                        // mic does not disturb the rotor.
                        c.processor->stageSession().panel().setNordRotary(c.channel, session->organ.rotaryOn != 0,
                                                   session->organ.rotaryFast != 0, -1);
                    }
                }
                finish(closeMic ? "ROTARY MIC: CLOSE" : "ROTARY MIC: AMBIENT");
            }
            else
            {
                // Captured before the flip below, because the readout needs the state from before
                // the press.
                const bool wasStopped = !c.rotaryOn;
                if (c.processor != nullptr)
                    c.processor->stageSession().panel().setNordRotary(c.channel, !c.rotaryOn, c.rotaryFast, -1);
                c.rotaryOn = !c.rotaryOn;
                finish(wasStopped ? "ROTARY: ON" : "ROTARY: STOP");
            }
            return true;
        case 6: // ROTARY STOP MODE
            if (press.alt)
            {
                const auto* p = canvasSessionProgram(c);
                // Steps through 0 to 6 and wraps, with 0 shown as FREE. A stored 6 gives (6 + 1) %
                // 7 = 0, an out-of-range 9 is first clamped to 6 and also gives 0, and a missing
                // program gives 1.
                const int angle = p != nullptr ? (juce::jlimit(0, 6, (int) p->organ.rotaryStopAngle) + 1) % 7 : 1;
                if (ops)
                    ops->setNordRotaryStopAngle(c.channel, angle);
                finish(angle == 0 ? juce::String("ROTARY STOP: FREE") : "ROTARY STOP: ANGLE " + juce::String(angle));
            }
            else
            {
                const bool wasOff = !c.rotaryStopMode;
                if (c.processor != nullptr)
                {
                    c.processor->stageSession().ensureNordSession(c.channel);
                    if (auto* session = canvasSessionProgram(c))
                    {
                        session->organ.rotaryStopModeSlow = c.rotaryStopMode ? 0 : 1;
                        c.processor->stageSession().panel().setNordRotary(c.channel, session->organ.rotaryOn != 0,
                                                   session->organ.rotaryFast != 0, -1);
                    }
                }
                c.rotaryStopMode = !c.rotaryStopMode;
                finish(wasOff ? "ROTARY STOP MODE: FAST/STOP" : "ROTARY STOP MODE: FAST/SLOW");
            }
            return true;
        case 7: // ROTARY SLOW/FAST: a stopped rotor starts slow
        {
            // Fast needs a rotor that is already on and slow. Stopped goes to slow, slow to fast,
            // and fast back to slow; the press also switches the rotor on in each case. With stop
            // mode set, the slow state is announced as STOP.
            const bool fast = c.rotaryOn && !c.rotaryFast;
            if (c.processor != nullptr)
                c.processor->stageSession().panel().setNordRotary(c.channel, true, fast, -1);
            c.rotaryOn = true;
            c.rotaryFast = fast;
            finish(fast ? "ROTARY: FAST" : c.rotaryStopMode ? "ROTARY: STOP" : "ROTARY: SLOW");
            return true;
        }
        case 8: // ORGAN
            // Section 0 is the organ, 1 the piano and 2 the synth, the same numbering as the
            // sections table.
            c.setSectionFocus(0);
            c.editSection = 0;
            c.showReadout("ORGAN");
            return true;
        case 11: c.toggleSectionOn(0, 0); return true;
        case 12: // ORGAN B, or the organ's pitch stick
            if (press.alt)
            {
                // The canvas holds no mirror for this switch, so the state comes from the program,
                // and a missing program counts as off.
                const auto* p = canvasSessionProgram(c);
                const bool on = !(p != nullptr && p->organ.organPitchStickOn != 0);
                if (ops)
                    ops->setNordOrganPitchStick(c.channel, on);
                finish(on ? "ORGAN PSTICK: ON" : "ORGAN PSTICK: OFF");
            }
            else
                c.toggleSectionOn(0, 1);
            return true;
        case 13: c.selectOrganPreset(press.alt); return true;
        case 14:
        case 15:
            c.setSectionFocus(0);
            c.shiftOctave(0, press.id == 14 ? -1 : 1);
            return true;
        case 16:
            c.setSectionFocus(0);
            c.setOrganModel(cycleStep(c.organModel, press.dir, 6));
            return true;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
        {
            c.setSectionFocus(0);
            // Maps LED position to model code: id 19 is index 2, which gives code 1, VOX. The case
            // labels keep the index within 0 to 5.
            const int model = pbd::selectorCodes[press.id - 17];
            if (c.processor != nullptr)
                c.processor->stageSession().panel().setNordOrganModel(c.channel, c.organLayer, model);
            c.organModel = model;
            finish("ORGAN MODEL: " + juce::String(pbd::organModels[model]));
            return true;
        }
        case 23:
            c.setSectionFocus(0);
            c.cycleVibratoChorus(press.dir);
            return true;
        case 24:
            c.setSectionFocus(0);
            // The negated flag is sent with the current mode, so switching the effect off keeps
            // its mode for the next time it is switched on.
            if (ops)
                ops->setNordOrganParam(c.channel, c.organLayer, !c.vibratoChorusOn, c.vibratoChorusMode);
            c.vibratoChorusOn = !c.vibratoChorusOn;
            finish(c.vibratoChorusOn ? "VIB/CHORUS: ON" : "VIB/CHORUS: OFF");
            return true;
        case 25:
            c.setSectionFocus(0);
            // setPercussion takes the whole state in the order on, third, fast, soft. This case
            // and the three after it negate one argument and pass the other three unchanged. The
            // label is chosen from the same negated flag, so the two must be edited together.
            c.setPercussion(c.percussionOn, c.percussionThird, c.percussionFast, !c.percussionSoft,
                            !c.percussionSoft ? "PERCUSSION: SOFT" : "PERCUSSION: NORMAL");
            return true;
        case 26:
            c.setSectionFocus(0);
            c.setPercussion(c.percussionOn, c.percussionThird, !c.percussionFast, c.percussionSoft,
                            !c.percussionFast ? "PERCUSSION: DECAY FAST" : "PERCUSSION: DECAY SLOW");
            return true;
        case 27:
            c.setSectionFocus(0);
            c.setPercussion(c.percussionOn, !c.percussionThird, c.percussionFast, c.percussionSoft,
                            !c.percussionThird ? "PERCUSSION: THIRD" : "PERCUSSION: SECOND");
            return true;
        case 28:
            c.setSectionFocus(0);
            c.setPercussion(!c.percussionOn, c.percussionThird, c.percussionFast, c.percussionSoft,
                            !c.percussionOn ? "PERCUSSION: ON" : "PERCUSSION: OFF");
            return true;
        default: return false;
    }
}

//==============================================================================
// Piano section

bool PanelButtonEdits::piano(const ButtonPress& press)
{
    auto& c = canvas;
    const int id = press.id;
    // The layer switches and the info button return before setSectionFocus below, so this handler
    // does not move the focus for them.
    if (id == 41 || id == 42)
    {
        c.toggleSectionOn(1, id - 41);
        return true;
    }
    if (id == 56)
    {
        pianoInfo();
        return true;
    }
    // Keeps unknown ids away from the switch, whose default case indexes selectorCodes with id -
    // 50. Id 57 would read index 7 of a six-entry table, and id 39 would read index -11. A new
    // button needs its id added here as well as a case.
    const bool known = id == 38 || (id >= 43 && id <= 55) || (id >= 58 && id <= 60);
    if (!known)
        return false;
    c.setSectionFocus(1);
    switch (id)
    {
        case 38:
            c.editSection = 1;
            c.showReadout("PIANO");
            break;
        case 43: // ACOUSTICS: (string res, soft release) counts through 0..3
            if (press.alt)
                sendPanelCommand(c, PanelCmd::TogglePedalNoise, 0);
            else
            {
                // Packs the two flags into one number, string resonance as bit 1 and soft release
                // as bit 0, so that adding one walks through the four combinations.
                const int from = (c.pianoStringRes ? 2 : 0) + (c.pianoSoftRelease ? 1 : 0);
                const int to = (from + 1) % 4;
                // The commands are toggles, so one is sent just for a bit that differs. From 0 to
                // 1 sends soft release alone; from 1 (binary 01) to 2 (binary 10) both bits differ
                // and both are sent; from 3 back to 0 both are sent again.
                if (((from ^ to) & 1) != 0)
                    sendPanelCommand(c, PanelCmd::ToggleSoftRelease, 0);
                if (((from ^ to) & 2) != 0)
                    sendPanelCommand(c, PanelCmd::ToggleStringRes, 0);
                c.pianoStringRes = (to & 2) != 0;
                c.pianoSoftRelease = (to & 1) != 0;
            }
            break;
        case 44:
            sendPanelCommand(c, PanelCmd::ToggleSoftRelease, 0);
            c.pianoSoftRelease = !c.pianoSoftRelease;
            break;
        case 45:
            sendPanelCommand(c, PanelCmd::ToggleStringRes, 0);
            c.pianoStringRes = !c.pianoStringRes;
            break;
        case 46:
            sendPanelCommand(c, PanelCmd::TogglePedalNoise, 0);
            c.pedalNoiseOn = !c.pedalNoiseOn;
            break;
        case 47:
            // Unlike the toggles above, this command carries the resulting value, so the canvas
            // field is stepped first and then sent. Touch, dynamic compression and timbre work the
            // same way with their own counts.
            c.pianoUnison = cycleStep(c.pianoUnison, press.dir, 4);
            sendPanelCommand(c, PanelCmd::PianoUnison, c.pianoUnison);
            break;
        case 48:
            c.pianoTouch = cycleStep(c.pianoTouch, press.dir, 3);
            sendPanelCommand(c, PanelCmd::PianoTouch, c.pianoTouch);
            break;
        case 49:
            c.pianoDynComp = cycleStep(c.pianoDynComp, press.dir, 4);
            sendPanelCommand(c, PanelCmd::PianoDynComp, c.pianoDynComp);
            break;
        case 58:
            c.pianoTimbre = cycleStep(c.pianoTimbre, press.dir, 6);
            sendPanelCommand(c, PanelCmd::PianoTimbre, c.pianoTimbre);
            break;
        case 59:
        case 60: c.shiftOctave(1, id == 59 ? -1 : 1); break;
        default: // 50..55: the PIANO SELECT LEDs
            // Same LED order as the organ selector: id 50 gives code 2, ELECTRIC, and id 53 gives
            // code 4, DIGITAL.
            c.selectPianoType(pbd::selectorCodes[id - 50]);
            break;
    }
    return true;
}

// Builds a one-line summary without changing any state. The name and the missing-sample note come
// from canvas texts; type, touch and compression come from the program and are left out when there
// is none.
void PanelButtonEdits::pianoInfo()
{
    auto& c = canvas;
    auto text =
        "PIANO " + juce::String::charToString((juce::juce_wchar)('A' + c.pianoLayer)) + ": " + c.texts.pianoName;
    if (c.texts.pianoMissing)
        text << " (FALTA NA BIBLIOTECA"
             << (c.texts.pianoSubstitute.isNotEmpty() ? ": TOCA " + c.texts.pianoSubstitute : juce::String()) << ")";
    if (const auto* p = canvasSessionProgram(c))
    {
        // The clamps here and below keep the layer, type and touch values inside their arrays even
        // if a stored value is out of range.
        const auto& l = p->piano.layers[(size_t) juce::jlimit(0, 1, c.pianoLayer)];
        text << " - " << pbd::pianoTypes[juce::jlimit(0, 5, (int) l.pianoType)] << " - TOUCH "
             << pbd::touches[juce::jlimit(0, 2, (int) l.kbTouch)] << " - DYN COMP " << (int) l.dynComp;
        if (l.stringResonance != 0)
            text << " - STRING RES";
    }
    c.showReadout(text);
}

//==============================================================================
// Program and global area

bool PanelButtonEdits::programArea(const ButtonPress& press)
{
    auto& c = canvas;
    const int id = press.id;
    // A non-negative mode means a program list is showing, which changes the meaning of the page
    // buttons 73 and 74, the number buttons 78 to 85, and button 89.
    const bool listOpen = c.programListMode >= 0;
    switch (id)
    {
        case 61:
        case 62:
        case 63:
        {
            const int source = id - 61;
            // Pressing the source that is already selected clears it to -1. With source 1 active,
            // id 62 gives MORPH: OFF, while id 61 switches straight to WHEEL.
            c.morphSource = c.morphSource == source ? -1 : source;
            c.showReadout(c.morphSource < 0
                              ? juce::String("MORPH: OFF")
                              : "MORPH " + juce::String(pbd::morphSources[source]) + " -> " + "gire um knob de efeito");
            return true;
        }
        case 64: toggleSplit(); return true;
        case 65: masterClock(press.alt); return true;
        case 66:
        {
            // The amount is sent along with the switch and is kept while transpose is off. In the
            // readout 3 appears as +3, while 0 and negative values get no added sign.
            if (auto ops = canvasSessionOps(c))
                ops->setNordShift(c.channel, !c.transposeOn, c.transposeValue);
            c.transposeOn = !c.transposeOn;
            finish(c.transposeOn
                       ? "TRANSPOSE: " + juce::String(c.transposeValue >= 1 ? "+" : "") + juce::String(c.transposeValue)
                       : juce::String("TRANSPOSE: OFF"));
            return true;
        }
        case 67:
        case 77:
            if (c.onOpenProgramMenu)
                c.onOpenProgramMenu();
            return true;
        case 68: store(press.alt); return true;
        case 69:
        case 70:
        case 71:
        {
            const int section = id - 69;
            // Packs section and alt into one number: the organ gives 0 with or without alt, the
            // piano 2 or 3, the synth 4 or 5.
            sendPanelCommand(c, PanelCmd::LibraryAction, section * 2 + (section > 0 && press.alt ? 1 : 0));
            return true;
        }
        case 73:
        case 74:
            // With the list open the buttons move by eight entries; otherwise they turn one page.
            if (listOpen)
                sendPanelCommand(c, PanelCmd::ListStep, id == 73 ? -8 : 8);
            else
                sendPanelCommand(c, PanelCmd::ListPage, id == 73 ? -1 : 1);
            return true;
        case 75:
            c.liveMode = !c.liveMode;
            c.autoStoreAtMs = 0.0;
            c.showReadout(c.liveMode ? "LIVE MODE: ON - edicoes gravadas sozinhas" : "LIVE MODE: OFF");
            return true;
        case 76:
        {
            // Kept because both the new scene and the readout depend on the scene before the
            // press. A value other than 1 leads to scene 1, shown as SCENE II.
            const int old = c.scene;
            if (auto ops = canvasSessionOps(c))
                ops->setNordScene(c.channel, old != 1);
            c.scene = old != 1 ? 1 : 0;
            finish(old == 1 ? "SCENE I" : "SCENE II");
            return true;
        }
        case 86: c.soloSection(1); return true;
        case 87: c.soloSection(2); return true;
        case 88: // MON/COPY: the focused section's edited layer over its other layers
        {
            // A focus other than organ or piano falls through to the synth, which keeps the index
            // valid for the sections table.
            const int section = c.sectionFocus == 0 ? 0 : c.sectionFocus == 1 ? 1 : 2;
            const int layer = c.layerIndexOf(section);
            // Stays 0 when there are no session ops, and the readout then reports 0 camadas. One
            // copy from the first piano layer reads COPY: PIANO A -> 1 camada.
            int copied = 0;
            if (auto ops = canvasSessionOps(c))
                copied = ops->copyNordLayer(c.channel, section, layer);
            c.showReadout("COPY: " + juce::String(pbd::sections[section]) + " "
                          + juce::String::charToString((juce::juce_wchar)('A' + layer)) + " -> " + juce::String(copied)
                          + (copied == 1 ? " camada" : " camadas"));
            c.notifyPanelEdited();
            return true;
        }
        case 89:
            if (listOpen)
                sendPanelCommand(c, PanelCmd::ListExit, press.alt ? 0 : 1);
            else
                sendPanelCommand(c, PanelCmd::Exit, 0);
            return true;
        case 140: // SHIFT: leaves morph assignment and the vibrato page
            c.morphSource = -1;
            // Pages 0 to 2 are left as they are and a higher page drops to 2.
            c.displayPage = std::min(c.displayPage, 2);
            sendPanelCommand(c, PanelCmd::Exit, 0);
            c.showReadout("EXIT");
            return true;
        default: break;
    }
    if (id >= 78 && id <= 85)
    {
        // Lists and the callback take a zero-based number, while the readout counts from one: id
        // 80 sends 2 and shows PROGRAMA 3.
        const int n = id - 78;
        if (listOpen)
            sendPanelCommand(c, PanelCmd::ListPick, n);
        else
        {
            if (c.onSelectProgramNumber)
                c.onSelectProgramNumber(n);
            c.showReadout("PROGRAMA " + juce::String(n + 1));
        }
        return true;
    }
    return false;
}

// Flips the split on a local copy, writes that copy to the program, and stores it in the canvas
// last, so canvas and session start from the same record. Turning the split off keeps the zones
// and points for the next time.
void PanelButtonEdits::toggleSplit()
{
    auto& c = canvas;
    auto record = c.split;
    record.on = record.on != 0 ? 0 : 1;
    // A split switched on with no zone enabled would divide nothing, so the middle zone is
    // enabled.
    if (record.on != 0 && record.zoneOn[0] == 0 && record.zoneOn[1] == 0 && record.zoneOn[2] == 0)
        record.zoneOn[1] = 1;
    if (c.processor != nullptr)
    {
        c.processor->stageSession().ensureNordSession(c.channel);
        if (auto* p = canvasSessionProgram(c))
        {
            p->splitOn = record.on;
            for (size_t i = 0; i < 3; ++i)
            {
                p->splitPointOn[i] = record.zoneOn[i];
                // Clamped for the program only; the canvas record keeps the values it had.
                p->splitPoint[i] = juce::jlimit(0, 10, record.point[i]);
                p->splitFade[i] = juce::jlimit(0, 2, record.fade[i]);
            }
            // Runs after the loop so that routing is worked out from the complete split settings,
            // not from a half-written set.
            c.processor->stageSession().applyNordSectionRouting();
        }
    }
    c.split = record;
    finish(record.on != 0 ? "SPLIT: ON" : "SPLIT: OFF");
}

// With alt, steps the keyboard sync mode; without it, treats the press as one tap of a tempo.
void PanelButtonEdits::masterClock(bool alt)
{
    auto& c = canvas;
    if (alt)
    {
        // KB sync cycles OFF -> ON -> SOFT -> OFF.
        const int current =
            canvasSessionProgram(c) != nullptr ? c.processor->stageSession().values().clockMode.load() : 0;
        // The codes are 0 for off, 1 for soft and 2 for on, so the cycle runs 0, 2, 1, 0. The
        // names table below is ordered by code, not by cycle.
        const int next = current == 0 ? 2 : current == 2 ? 1 : 0;
        if (auto ops = canvasSessionOps(c))
            ops->setNordClockSync(c.channel, next);
        static const char* const names[3] = { "OFF", "SOFT (so depois de uma seminima)", "ON" };
        finish("MASTER CLOCK KB SYNC: " + juce::String(names[next]));
        return;
    }
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double diff = now - c.lastTapMs;
    // Stored before the range test, so a rejected tap still starts the next interval. After a long
    // pause, the first tap resets the average and the second sets a tempo.
    c.lastTapMs = now;
    // Both limits are accepted, so one interval gives from 30 BPM at 2000 ms to 240 BPM at 250 ms.
    // A rejected tap leaves the tempo alone and just shows it.
    if (diff < pbd::shortestTapMs || diff > pbd::longestTapMs)
        c.tapIntervalMs = 0.0;
    else
    {
        // Zero means there is no average yet. Otherwise the newest interval counts for half: 500
        // ms gives 120 BPM, and a following 600 ms makes the average 550 ms, which rounds to 109
        // BPM.
        c.tapIntervalMs = c.tapIntervalMs <= 0.0 ? diff : (c.tapIntervalMs + diff) * 0.5;
        const int bpm = juce::roundToInt(60000.0 / c.tapIntervalMs);
        if (c.processor != nullptr)
            c.processor->stageSession().panel().setNordMasterClock(c.channel, bpm);
        const auto* p = canvasSessionProgram(c);
        // Read back from the program instead of using bpm, so the canvas shows the tempo the
        // session really holds, or 120 without a program.
        c.clockBpm = p != nullptr ? (int) p->tempo : 120;
        c.notifyPanelEdited();
    }
    const auto* p = canvasSessionProgram(c);
    c.showReadout("MASTER CLOCK: " + juce::String(p != nullptr ? (int) p->tempo : 120) + " BPM  (clique no ritmo)");
}

// With alt, hands over to the store-as callback if one is set. Otherwise it stores directly, and
// without a processor it returns with no readout.
void PanelButtonEdits::store(bool alt)
{
    auto& c = canvas;
    if (alt)
    {
        if (c.onStoreAs)
            c.onStoreAs();
        return;
    }
    if (c.processor == nullptr)
        return;
    juce::String message;
    const auto file = storeProgram(*c.processor, message, -1, -1);
    // Reset whatever the outcome of the store, as the live mode button also does.
    c.autoStoreAtMs = 0.0;
    c.showReadout(message);
    // An empty path means there is no file to report, so the callback is skipped although the
    // message has been shown.
    if (file.getFullPathName().isNotEmpty() && c.onProgramStored)
        c.onProgramStored(file);
}
} // namespace tavreldaw::nord
