/*
 * Sends every press through the switch in handle, where a button takes one of a few routes. Layer
 * settings pass editRecord two functions, one that changes the record and one that words the
 * readout from what the record then holds. Other settings step a value held on the canvas and send
 * the result on with sendPanelCommand, and page buttons go through showPage. The name tables are
 * indexed by the stored values, so a table's length, the step count and the clamp in its case have
 * to change together.
 */
#include "nord/ui/canvas/SynthButtonEdits.h"

#include "nord/ui/canvas/ButtonEditContext.h"

namespace tavreldaw::nord
{
namespace synthbuttons_detail
{
// The position in the table is the stored value, so arpMode 1 reads "POLY". A fourth mode would
// also need the modulo 3 and the upper clamp of 2 in case 112 raised.
const char* const arpModes[3] = { "ARP", "POLY", "GATE" };
const char* const arpDirections[4] = { "UP", "DOWN", "UP/DOWN", "RANDOM" };
// Case 119 steps through 5 values and clamps the index to 0..4, which matches these five names.
const char* const lfoWaves[5] = { "TRIANGLE", "SAW DOWN", "SAW UP", "SQUARE", "S&H" };
const char* const lfoDestinations[4] = { "OFF", "OSC CTRL", "PITCH", "FILTER" };

// The prefix brings its own colon and space: "KB HOLD: " with true gives "KB HOLD: ON". It is
// wrapped in a juce::String first because two plain C strings can't be joined with +.
juce::String onOff(const char* prefix, bool on)
{
    return juce::String(prefix) + (on ? "ON" : "OFF");
}
} // namespace synthbuttons_detail

namespace sbd = synthbuttons_detail;

// The change runs at most once and before this returns, so the callers' lambdas may be
// temporaries. Without session operations or a program the change is skipped, yet the after-edit
// and the readout still happen.
void SynthButtonEdits::editRecord(const std::function<void(Stage4SynthLayer&)>& change,
                                  const std::function<juce::String(const Stage4SynthLayer*)>& readout)
{
    auto& c = canvas;
    c.setSectionFocus(2);
    if (auto ops = canvasSessionOps(c))
    {
        // Comes before the program lookup below, so that the lookup runs against an ensured
        // session for this channel.
        c.processor->stageSession().ensureNordSession(c.channel);
        // The clamped index serves both the edit and the apply, so the layer that is changed is
        // the one that is played: a synthLayer of 3 edits and applies layer 2.
        const int layer = juce::jlimit(0, 2, c.synthLayer);
        if (auto* p = canvasSessionProgram(c))
            change(p->synth.layers[(size_t) layer]);
        // The layer's channel plays the record again (its voices take some of
        // these settings only when they are built).
        ops->applyNordSynthLayer(layer);
    }
    c.notifyPanelEdited();
    // Read only after the change, so the text shows the stored value and not the requested one.
    // The record can be null, which is why each readout function has a fallback.
    c.showReadout(readout(c.currentSynthRecord()));
}

// Touches neither the section focus nor a layer record and reports no edit. The pages used here
// are 0 amp envelope, 1 filter, 2 oscillator and 3 vibrato.
void SynthButtonEdits::showPage(int page, const char* readout)
{
    canvas.displayPage = page;
    canvas.showReadout(readout);
}

// True means the press was consumed. Where a button has a second function, alt selects it, while
// dir is the step for the buttons that cycle.
bool SynthButtonEdits::handle(const ButtonPress& press)
{
    auto& c = canvas;
    const bool alt = press.alt;
    const int dir = press.dir;
    switch (press.id)
    {
        case 90:
            c.setSectionFocus(2);
            c.editSection = 2;
            c.showReadout("SYNTH");
            return true;
        case 94:
        case 95:
        // The ids map onto layers 0 to 2, so 95 toggles layer 1.
        case 96: c.toggleSectionOn(2, press.id - 94); return true;
        case 97: // KB HOLD holds every synth layer that is on; the focus stays
            if (auto ops = canvasSessionOps(c))
                ops->setNordSynthKbHold(c.channel, !c.synthKbHold);
            // Flipped after the call above, which passes the negated old flag. Flipping first
            // would make that call send the old state again.
            c.synthKbHold = !c.synthKbHold;
            c.notifyPanelEdited();
            c.showReadout(sbd::onOff("KB HOLD: ", c.synthKbHold));
            return true;
        case 98:
            // Both toggles treat any nonzero value as on: it becomes 0, and 0 becomes 1.
            if (alt)
                editRecord([](Stage4SynthLayer& l) { l.arpKbSync = l.arpKbSync != 0 ? 0 : 1; },
                           [](const Stage4SynthLayer* l) {
                               return sbd::onOff("ARP KB SYNC: ", l != nullptr && l->arpKbSync != 0);
                           });
            else
                editRecord([](Stage4SynthLayer& l) { l.arpOn = l.arpOn != 0 ? 0 : 1; },
                           [](const Stage4SynthLayer* l) {
                               return juce::String(l != nullptr && l->arpOn != 0 ? "ARPEGGIATOR: RUN"
                                                                                 : "ARPEGGIATOR: STOP");
                           });
            return true;
        case 99:
        case 100:
            c.setSectionFocus(2);
            // 99 moves one octave down, 100 one octave up.
            c.shiftOctave(2, press.id == 99 ? -1 : 1);
            return true;
        case 101: // Shift alone opens the browser, not the editor
            c.setSectionFocus(2);
            sendPanelCommand(c, press.rightButton ? PanelCmd::SampleEditor : PanelCmd::SampleBrowser, 0);
            return true;
        case 105:
            c.setSectionFocus(2);
            // Stored before it is sent, so the command carries the new mode and the next press
            // steps on from it.
            c.synthMode = cycleStep(c.synthMode, dir, 4);
            sendPanelCommand(c, PanelCmd::SynthMode, c.synthMode);
            return true;
        case 106:
        case 107:
            c.setSectionFocus(2);
            // Direct choice instead of a step: 106 selects mode 0 and 107 mode 1, whatever dir is.
            c.synthMode = press.id - 106;
            sendPanelCommand(c, PanelCmd::SynthMode, c.synthMode);
            return true;
        case 110:
            c.setSectionFocus(2);
            // No waveform value is held here, so the command carries the step itself, unlike
            // SynthMode, which carries the resulting value.
            sendPanelCommand(c, PanelCmd::WaveformStep, dir);
            return true;
        case 112:
            if (alt)
                editRecord([](Stage4SynthLayer& l) { l.arpPatternOn = l.arpPatternOn != 0 ? 0 : 1; },
                           [](const Stage4SynthLayer* l) {
                               return sbd::onOff("ARP PATTERN: ", l != nullptr && l->arpPatternOn != 0);
                           });
            else // always forward: ARP -> POLY -> GATE -> ARP
                editRecord([](Stage4SynthLayer& l) { l.arpMode = (l.arpMode + 1) % 3; },
                           [](const Stage4SynthLayer* l) {
                               // The clamp keeps a stored value outside 0..2 from reading past the
                               // table; with no record the readout falls back to "ARP".
                               return "ARP MODE: "
                                      + juce::String(
                                          sbd::arpModes[l != nullptr ? juce::jlimit(0, 2, (int) l->arpMode) : 0]);
                           });
            return true;
        case 114:
            // dir is captured by value, and the four steps match the four entries of
            // arpDirections.
            editRecord([dir](Stage4SynthLayer& l) { l.arpDirection = cycleStep(l.arpDirection, dir, 4); },
                       [](const Stage4SynthLayer* l) {
                           return "ARP DIRECTION: "
                                  + juce::String(
                                      sbd::arpDirections[l != nullptr ? juce::jlimit(0, 3, (int) l->arpDirection) : 0]);
                       });
            return true;
        case 115:
            c.setSectionFocus(2);
            c.synthVoice = cycleStep(c.synthVoice, dir, 3);
            sendPanelCommand(c, PanelCmd::SynthVoice, c.synthVoice);
            return true;
        case 117:
            c.setSectionFocus(2);
            c.synthVibrato = cycleStep(c.synthVibrato, dir, 6);
            sendPanelCommand(c, PanelCmd::SynthVibrato, c.synthVibrato);
            return true;
        case 118: showPage(3, "DISPLAY: VIBRATO (RATE / AMOUNT / DELAY)"); return true;
        case 119:
            editRecord([dir](Stage4SynthLayer& l) { l.lfoWave = cycleStep(l.lfoWave, dir, 5); },
                       [](const Stage4SynthLayer* l) {
                           return "LFO WAVE: "
                                  + juce::String(
                                      sbd::lfoWaves[l != nullptr ? juce::jlimit(0, 4, (int) l->lfoWave) : 0]);
                       });
            return true;
        case 122:
            // Four destinations, so the step count is 4 and the readout index is clamped to 0..3.
            editRecord(
                [dir](Stage4SynthLayer& l) { l.lfoDestination = cycleStep(l.lfoDestination, dir, 4); },
                [](const Stage4SynthLayer* l) {
                    return "LFO DEST: "
                           + juce::String(
                               sbd::lfoDestinations[l != nullptr ? juce::jlimit(0, 3, (int) l->lfoDestination) : 0]);
                });
            return true;
        case 123:
            if (alt)
                editRecord([](Stage4SynthLayer& l) { l.modEnvToPitch = l.modEnvToPitch != 0 ? 0 : 1; },
                           [](const Stage4SynthLayer* l) {
                               return sbd::onOff("OSC ENV TO PITCH: ", l != nullptr && l->modEnvToPitch != 0);
                           });
            else
            {
                // editRecord sets the focus for the alt branch; this branch bypasses it and has to
                // set the focus itself.
                c.setSectionFocus(2);
                sendPanelCommand(c, PanelCmd::OscPitchMenu, 0);
            }
            return true;
        case 124:
            if (alt)
                editRecord([](Stage4SynthLayer& l) { l.modEnvVelocity = l.modEnvVelocity != 0 ? 0 : 1; },
                           [](const Stage4SynthLayer* l) {
                               return sbd::onOff("OSC ENV VELOCITY: ", l != nullptr && l->modEnvVelocity != 0);
                           });
            else
                showPage(2, "DISPLAY: OSCILLATOR");
            return true;
        case 127:
            c.setSectionFocus(2);
            c.synthFilterType = cycleStep(c.synthFilterType, dir, 6);
            sendPanelCommand(c, PanelCmd::FilterType, c.synthFilterType);
            return true;
        case 128:
            if (alt)
                editRecord([](Stage4SynthLayer& l) { l.filterEnvVelocity = l.filterEnvVelocity != 0 ? 0 : 1; },
                           [](const Stage4SynthLayer* l) {
                               return sbd::onOff("FILTER ENV VELOCITY: ", l != nullptr && l->filterEnvVelocity != 0);
                           });
            else
                showPage(1, "DISPLAY: FILTER");
            return true;
        case 132:
            c.setSectionFocus(2);
            // The command carries 0, not the new state, so the canvas flips its own flag
            // separately below.
            sendPanelCommand(c, PanelCmd::ToggleFilter, 0);
            c.synthFilterOn = !c.synthFilterOn;
            return true;
        case 133:
            if (alt) // OFF -> 1 -> 2 -> 3 -> OFF
                editRecord([](Stage4SynthLayer& l) { l.ampVelocity = (l.ampVelocity + 1) % 4; },
                           [](const Stage4SynthLayer* l) {
                               // A missing record reads as 0 and shows OFF; a stored 2 shows "AMP
                               // VELOCITY: 2".
                               const int v = l != nullptr ? (int) l->ampVelocity : 0;
                               return v == 0 ? juce::String("AMP VELOCITY: OFF") : "AMP VELOCITY: " + juce::String(v);
                           });
            else
                showPage(0, "DISPLAY: AMP ENVELOPE");
            return true;
        case 134:
            c.setSectionFocus(2);
            c.synthUnison = cycleStep(c.synthUnison, dir, 4);
            sendPanelCommand(c, PanelCmd::SynthUnison, c.synthUnison);
            return true;
        // Ids without a case end here too, even inside the section's range, such as 91 or 113.
        default: return false;
    }
}
} // namespace tavreldaw::nord
