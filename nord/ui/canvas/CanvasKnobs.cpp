// The panel's knobs, readouts, section and layer edits, and the LIVE MODE
// store. The rules themselves live in PanelKnobEdits, LayerFxEdits and
// PanelReadouts; these members apply them to the canvas's model and the engine.
// Every engine call here is a message-thread setter of the engine's
// stage-keyboard session: values reach the audio thread through the session's
// own hand-overs, so a knob drag never waits on the audio thread.
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/ui/NordEngineStore.h"
#include "nord/ui/canvas/LayerFxEdits.h"
#include "nord/ui/canvas/PanelKnobEdits.h"
#include "nord/ui/canvas/PanelReadouts.h"
#include "ui/skin/TavrelLiveSkin.h"

#include <cmath>

namespace tavreldaw::nord
{
namespace canvasknobs_detail
{
// The panel command codes these edits send (the owner's command set).
constexpr int kSynthUnisonCmd = 14;
constexpr int kAmpEqSwitchCmd = 16;
constexpr int kListStepCmd = 21;

// Indexed by the model number that selectOrganModel clamps to 0..5, so the order and the length of
// six have to stay in step with that clamp.
constexpr const char* kOrganModelNames[6] = { "B3", "VOX", "FARFISA", "PIPE 1", "PIPE 2", "B3 BASS" };
constexpr const char* kPianoTypeNames[6] = { "GRAND", "UPRIGHT", "ELECTRIC", "CLAV", "DIGITAL", "MISC" };
// Indexed by the stored vibrato setting, where V and C alternate: setting 2 is V2 and setting 3 is
// C2. The even entries are the ones stepVibratoChorus picks for the VOX model.
constexpr const char* kVibratoNames[6] = { "V1", "C1", "V2", "C2", "V3", "C3" };
// Positions in kOrganModelNames, compared with organModel to choose how many vibrato settings the
// organ offers.
constexpr int kVox = 1, kFarfisa = 2;

float clamp01(float v) noexcept
{
    return juce::jlimit(0.0f, 1.0f, v);
}

juce::String percentText(float position)
{
    return juce::String(readouts::percentOf(position)) + "%";
}

// The session's record of the edited synth layer, or none without a session.
const Stage4SynthLayer* sessionSynthLayer(const TimbresProcessor* p, int synthLayer)
{
    // An inactive session counts the same as no processor, so callers must handle null before
    // reading a field. The layer index is clamped to the three synth layers rather than rejected.
    if (p == nullptr || !p->stageSession().isActive())
        return nullptr;
    return &p->stageSession().record().program.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)];
}

// The writable twin of the lookup above. Callers here run ensureNordSession first, because without
// an active session this returns null and the edit is dropped.
Stage4SynthLayer* sessionSynthLayer(TimbresProcessor* p, int synthLayer)
{
    if (p == nullptr || !p->stageSession().isActive())
        return nullptr;
    return &p->stageSession().record().program.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)];
}

juce::String labelOf(int controlId)
{
    // Id 0 stands for no control, and ids from controlCount up lie past the end of the table. Both
    // give an empty string, which hoverLabelBounds takes as nothing to show.
    if (controlId <= 0 || controlId >= faithful::controlCount)
        return {};
    const auto* label = faithful::controlTable()[(size_t) controlId].label;
    // The table holds raw UTF-8 bytes. Wrapping the pointer keeps accented letters whole, since a
    // plain char pointer would be read as ASCII.
    return label == nullptr ? juce::String() : juce::String(juce::CharPointer_UTF8(label));
}
} // namespace canvasknobs_detail

namespace knobsd = canvasknobs_detail;

double NordPanelCanvas::nowMs() const
{
    // Milliseconds from the injected clock when one is set, otherwise from the high-resolution
    // counter. Readout times, delay taps and the auto-store all use this one source, so their
    // differences stay comparable.
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
// Knobs

void NordPanelCanvas::editKnob(int id, float delta)
{
    // Remembered before the delta is checked. splitReadout and readoutBounds later use lastControl
    // to find the bar value and the place on the panel that belong to the text.
    lastControl = id;
    if (!std::isfinite(delta))
        return;
    // Two whole travels reach either end of every range from anywhere; a wheel
    // storm must not overflow the step counts.
    delta = juce::jlimit(-2.0f, 2.0f, delta);
    switch (id)
    {
        case faithful::MasterLevel:
        {
            // Leaving through break skips the readout and leaves masterLevel as it was, so a
            // channel outside 0..13 gives no feedback beyond the final repaint.
            if (processor == nullptr || channel < 0 || channel >= 14)
                break;
            juce::AudioProcessorParameter* volume = processor->channelParameters(channel).vol;
            if (volume == nullptr)
                break;
            // The new value starts from the parameter itself, not from masterLevel, so a change
            // made to the volume elsewhere is carried on from rather than overwritten.
            const float value = knobsd::clamp01(volume->getValue() + delta);
            volume->setValueNotifyingHost(value);
            masterLevel = value;
            showReadout("MASTER LEVEL  " + knobsd::percentText(value));
            break;
        }
        case 5: // ROTARY DRIVE
        {
            // The fractional travel becomes whole steps on the 0..127 scale. The stepped knobs in
            // this switch share the one knobResidue.
            rotaryDrive = juce::jlimit(0, 127, rotaryDrive + knobedits::takeSteps(knobResidue, delta));
            // The setter takes switch, speed and drive together, so the current on and fast states
            // are sent along unchanged with the new drive.
            if (processor != nullptr)
                processor->stageSession().panel().setNordRotary(channel, rotaryOn, rotaryFast, rotaryDrive);
            showReadout("ROTARY DRIVE  " + juce::String(readouts::percentOf127(rotaryDrive)) + "%");
            notifyPanelEdited();
            break;
        }
        case 130:
        case 131:
        case 129:
        case 125:
        {
            // Maps the control id to its synthKnob slot. knobValue holds the same mapping, and the
            // two must agree or the drawn knob and the edited one would differ.
            const int index = id == 130 ? 0 : id == 131 ? 1 : id == 129 ? 2 : 3;
            static const char* names[4] = { "FILTER FREQ  ", "FILTER RES  ", "FILTER ENV AMT  ", "OSC CTRL  " };
            // Runs before the readout, which reads back the value already clamped in synthKnob.
            setSynthKnob(index, delta);
            showReadout(names[index] + knobsd::percentText(synthKnob[(size_t) index]));
            break;
        }
        case 116: // GLIDE
            // The canvas keeps its own clamped copy for drawing, while the callback gets the whole
            // delta: from 0.95 with a delta of 0.2, glide stops at 1.0 but 0.2 is passed on.
            glide = knobsd::clamp01(glide + delta);
            if (onPanelKnob)
                onPanelKnob(PanelKnob::Glide, delta);
            showReadout("GLIDE  " + knobsd::percentText(glide));
            break;
        case 111:
        case 113:
        case 121:
        case 120:
        {
            setFocusedSection(2);
            const int steps = knobedits::takeSteps(knobResidue, delta);
            int value = 0;
            if (processor != nullptr)
            {
                // Has to come before the layer lookup, which yields null as long as the session is
                // inactive.
                processor->stageSession().ensureNordSession(channel);
                if (auto* layer = knobsd::sessionSynthLayer(processor, synthLayer))
                {
                    // The chain of conditions gives a reference to the field itself only while the
                    // four fields share one type. With mixed types it would yield a temporary,
                    // which this reference cannot bind to.
                    auto& field = id == 111   ? layer->arpRate
                                  : id == 113 ? layer->arpRange
                                  : id == 121 ? layer->lfoRate
                                              : layer->lfoAmount;
                    field = juce::jlimit(0, 127, field + steps);
                    // Read back after the clamp, so the readout shows what was stored. If there is
                    // no layer, value stays 0 and the readout says 0.
                    value = field;
                }
                applySynthSection();
            }
            if (id == 111)
                showReadout("ARP RATE  " + juce::String(value));
            else if (id == 113)
                showReadout("ARP RANGE  " + knobedits::arpRangeText(value));
            else if (id == 121)
                showReadout("LFO RATE  " + juce::String(value));
            else
                showReadout("LFO AMOUNT  " + juce::String(value));
            notifyPanelEdited();
            break;
        }
        case 102:
        case 103:
        case 104:
        {
            const int i = id - 102;
            // The page decides what the three encoders edit: page 0 uses synthKnob slots 4 to 6,
            // page 1 slots 0 to 2, page 2 slot 3, glide and unison, page 3 the layer's vibrato
            // fields. encoderValue and encoderValueText repeat this layout and must change with
            // it. For example, id 103 on page 0 edits slot 5.
            const int page = juce::jlimit(0, 3, displayPage);
            if (page == 0)
                setSynthKnob(4 + i, delta);
            else if (page == 1)
                setSynthKnob(i, delta);
            else if (page == 2)
            {
                if (i == 0)
                    setSynthKnob(3, delta);
                else if (i == 1)
                {
                    glide = knobsd::clamp01(glide + delta);
                    if (onPanelKnob)
                        onPanelKnob(PanelKnob::Glide, delta);
                }
                else
                {
                    // Walks the notches one at a time towards zero and sends the resulting unison
                    // value after each. At the limit the same value is sent again: from 2 with two
                    // notches up, 3 goes out twice.
                    for (int n = knobedits::unisonNotches(dialResidue, delta); n != 0; n -= (n > 0 ? 1 : -1))
                    {
                        synthUnison = juce::jlimit(0, 3, synthUnison + (n > 0 ? 1 : -1));
                        if (onPanelCommand)
                            onPanelCommand(static_cast<PanelCmd>(knobsd::kSynthUnisonCmd), synthUnison);
                    }
                }
            }
            else
            {
                setFocusedSection(2);
                const int steps = knobedits::takeSteps(knobResidue, delta);
                if (processor != nullptr)
                {
                    processor->stageSession().ensureNordSession(channel);
                    if (auto* layer = knobsd::sessionSynthLayer(processor, synthLayer))
                    {
                        // Each field has its own range: rate 0..127, amount 0..50, delay 1..30.
                        // encoderValue divides by these same spans, so a changed limit has to be
                        // changed there too.
                        if (i == 0)
                            layer->vibratoRate = juce::jlimit(0, 127, layer->vibratoRate + steps);
                        else if (i == 1)
                            layer->vibratoAmount = juce::jlimit(0, 50, layer->vibratoAmount + steps);
                        else
                            layer->vibratoDelay = juce::jlimit(1, 30, layer->vibratoDelay + steps);
                    }
                    applySynthSection();
                }
            }
            showReadout(encoderLabel(i) + "  " + encoderValueText(i));
            // Page 3 writes straight into the session record, so the edit is announced here. The
            // other pages hand their change to the knob and command callbacks instead.
            if (page == 3)
                notifyPanelEdited();
            break;
        }
        case 141:
        case 142:
        case 151:
        case 152:
        case 161:
        case 175:
        case 176:
        case 202:
            // The edit describes a change in whole steps, and morphSource goes along with it.
            // fxKnobReadout uses the same morphSource, so the text names the target that the edit
            // was built for.
            editLayerFx(layerfx::knobEdit(id, knobedits::takeSteps(knobResidue, delta), morphSource));
            showReadout(fxKnobReadout(layerfx::knobName(id)));
            break;
        case 174: // DELAY TEMPO: its own 14-bit range, no residue
            // A full travel of 1.0 covers the 14-bit range, so even small moves give whole steps:
            // a delta of 0.01 is 163.83 and rounds to 164.
            editLayerFx(layerfx::knobEdit(id, (int) std::lround(delta * 16383.0f), morphSource));
            showReadout(fxKnobReadout("DELAY TIME"));
            break;
        case 189: // COMP AMOUNT: never morphed
            // The -1 takes the place of morphSource, and the readout is likewise shown without
            // going through fxKnobReadout.
            editLayerFx(layerfx::knobEdit(id, knobedits::takeSteps(knobResidue, delta), -1));
            showReadout("COMP AMOUNT");
            break;
        case 163:
        case 164:
        case 162:
        case 165:
        {
            const PanelKnob knob = id == 163   ? PanelKnob::EqBass
                                   : id == 164 ? PanelKnob::EqMid
                                   : id == 162 ? PanelKnob::EqMidFreq
                                               : PanelKnob::EqTreble;
            // The owner is told the raw movement, while the member chosen below is the canvas's
            // own 0..1 copy, which knobValue returns for drawing.
            if (onPanelKnob)
                onPanelKnob(knob, delta);
            float& value = id == 163 ? eqBass : id == 164 ? eqMid : id == 162 ? eqMidFreq : eqTreble;
            value = knobsd::clamp01(value + delta);
            showReadout(id == 163 ? "EQ BASS" : id == 164 ? "EQ MID" : id == 162 ? "EQ MID FREQ" : "EQ TREBLE");
            break;
        }
        default: showReadout(knobsd::labelOf(id) + ": sem motor ligado neste app"); break;
    }
    // Also reached by the cases that broke off early without a readout.
    repaint();
}

// Gives the drawn position as 0..1. setSectionKnob subtracts this from an incoming value to get a
// delta for editKnob, so each scale here must be the inverse of the one used for editing.
float NordPanelCanvas::knobValue(int id) const
{
    switch (id)
    {
        case faithful::MasterLevel: return masterLevel;
        case 5: return (float) rotaryDrive / 127.0f;
        // The dials turn without end stops, so their angle is folded into 0..1 through a sine:
        // angle 0 gives 0.5, and further turning swings between the two ends.
        case faithful::PianoModel: return knobsd::clamp01(0.5f + 0.5f * std::sin(pianoModelDialAngle));
        case faithful::ProgramDial: return knobsd::clamp01(0.5f + 0.5f * std::sin(programDialAngle));
        case 102:
        case 103:
        case 104: return encoderValue(id - 102);
        case 111:
        case 113:
        case 120:
        case 121:
        {
            const auto* layer = knobsd::sessionSynthLayer(processor, synthLayer);
            // Without a session the two rate knobs rest in the middle and the range and amount
            // knobs at zero.
            if (layer == nullptr)
                return id == 111 || id == 121 ? 0.5f : 0.0f;
            const int v = id == 111   ? layer->arpRate
                          : id == 113 ? layer->arpRange
                          : id == 120 ? layer->lfoAmount
                                      : layer->lfoRate;
            return knobsd::clamp01((float) v / 127.0f);
        }
        case 116: return glide;
        case 125: return synthKnob[3];
        case 129: return synthKnob[2];
        case 130: return synthKnob[0];
        case 131: return synthKnob[1];
        case 141:
        case 142:
        case 151:
        case 152:
        case 161:
        case 175:
        case 176:
        case 189:
        case 202: return knobsd::clamp01((float) layerfx::knobBaseValue(id, layerFx) / 127.0f);
        // Delay time is the one effect value on the 14-bit scale, matching the 16383 steps per
        // travel in editKnob.
        case 174: return knobsd::clamp01((float) layerFx.delayTime / 16383.0f);
        case 162: return eqMidFreq;
        case 163: return eqBass;
        case 164: return eqMid;
        case 165: return eqTreble;
        default: return 0.5f;
    }
}

void NordPanelCanvas::stepDial(int id, int step)
{
    lastControl = id;
    if (id == faithful::ProgramDial)
    {
        // Half a radian per step turns the drawn dial, whether or not a callback is there to act
        // on the step.
        programDialAngle += (float) step * 0.5f;
        // A negative list mode means no list is open for the dial, so it steps programs. Otherwise
        // the same step goes out as a list command.
        if (programListMode < 0)
        {
            if (onStepProgram)
                onStepProgram(step);
        }
        else if (onPanelCommand)
            onPanelCommand(static_cast<PanelCmd>(knobsd::kListStepCmd), step);
    }
    else if (id == faithful::PianoModel)
    {
        pianoModelDialAngle += (float) step * 0.5f;
        // The step is relative to the current model within pianoType. The readout and the edit
        // notice follow only if the selection succeeded, though the dial has turned by then in
        // either case.
        if (processor != nullptr && processor->stageSession().panel().selectNordPiano(channel, pianoLayer, pianoType, step, -1))
        {
            showReadout(step < 0 ? "PIANO: MODELO ANTERIOR" : "PIANO: PROXIMO MODELO");
            notifyPanelEdited();
        }
    }
    repaint();
}

juce::String NordPanelCanvas::encoderLabel(int index) const
{
    return knobedits::encoderLabel(displayPage, index);
}

float NordPanelCanvas::encoderValue(int index) const
{
    const int i = juce::jlimit(0, 2, index);
    switch (juce::jlimit(0, 3, displayPage))
    {
        case 0: return synthKnob[(size_t) (4 + i)];
        case 1: return synthKnob[(size_t) i];
        // Unison runs 0..3, so dividing by 3 fills the bar: a setting of 2 gives about 0.67.
        case 2: return i == 0 ? synthKnob[3] : i == 1 ? glide : (float) synthUnison / 3.0f;
        default:
        {
            const auto* layer = knobsd::sessionSynthLayer(processor, synthLayer);
            if (layer == nullptr)
                return 0.0f;
            if (i == 0)
                return knobsd::clamp01((float) layer->vibratoRate / 127.0f);
            if (i == 1)
                return knobsd::clamp01((float) layer->vibratoAmount / 50.0f);
            // The delay starts at 1, not 0, so it is shifted before scaling: 1 gives 0, 30 gives
            // 1, and 16 gives 15/29, about 0.52.
            return knobsd::clamp01((float) (layer->vibratoDelay - 1) / 29.0f);
        }
    }
}

juce::String NordPanelCanvas::encoderValueText(int index) const
{
    const int i = juce::jlimit(0, 2, index);
    const int page = juce::jlimit(0, 3, displayPage);
    if (page == 3)
    {
        const auto* layer = knobsd::sessionSynthLayer(processor, synthLayer);
        if (layer == nullptr)
            return "-";
        if (i == 0)
            return juce::String(layer->vibratoRate);
        if (i == 1)
            return juce::String(layer->vibratoAmount);
        // The stored delay counts tenths of a second, so 12 is shown as 1.2 s.
        return juce::String((double) layer->vibratoDelay * 0.1, 1) + " s";
    }
    if (page == 2 && i == 2)
        return synthUnison == 0 ? juce::String("OFF") : juce::String(synthUnison);
    // The remaining values are 0..1 positions shown on a 0..127 scale. A centred knob gives 63.5,
    // which rounds to 64.
    return juce::String((int) std::lround(encoderValue(i) * 127.0f));
}

void NordPanelCanvas::setSynthKnob(int index, float delta)
{
    // Slots 0 to 6 are the ones the knobs and the encoder pages use. The finite check is repeated
    // so that a direct call cannot store NaN, which would then stick through each later addition.
    if (index < 0 || index > 6 || !std::isfinite(delta))
        return;
    synthKnob[(size_t) index] = knobsd::clamp01(synthKnob[(size_t) index] + delta);
    // The listener gets the index and the unclamped delta, not the resulting position.
    if (onSynthKnob)
        onSynthKnob(index, delta);
    repaint();
}

juce::String NordPanelCanvas::fxKnobReadout(const juce::String& name) const
{
    return readouts::morphPrefixed(name, morphSource);
}

void NordPanelCanvas::applySynthSection()
{
    // Called after fields of the layer record have been changed, so that the panel session takes
    // them up. Writing the record first is what makes the reapplied layer carry the new values.
    if (processor != nullptr)
        processor->stageSession().panel().reapplySynthLayer(synthLayer);
}

//==============================================================================
// Layer effects

int NordPanelCanvas::nextTypeSlot(int slot, int step)
{
    return layerfx::nextTypeSlot(slot, step);
}

void NordPanelCanvas::editLayerFx(const NordLayerFxEdit& edit)
{
    // An edit is a callable, and an empty one is dropped here, so callers can pass on a result
    // without testing it. This method does not touch layerFx itself; the edit runs wherever the
    // callback applies it.
    if (edit && onEditLayerFx)
        onEditLayerFx(edit);
}

void NordPanelCanvas::handleLayerFxControl(int id, bool alt)
{
    lastControl = id;
    if (id == 135) // LAYER EFFECTS: bypass of the shown layer, with memory
    {
        // One bit per effect switch, so 0 means that the shown layer has no effect on.
        const int mask = layerfx::switchMask(layerFx);
        const bool sessionActive = processor != nullptr && processor->stageSession().isActive();
        const juce::String key = sessionActive ? texts.programName + "|" + texts.slotText : juce::String();
        // The remembered masks belong to one program and slot. When the key changes they are
        // cleared, so a press cannot switch on effects remembered from another program.
        if (key != layerKey)
        {
            layerKey = key;
            savedFxMask = {};
        }
        // The organ keeps a single memory for both of its layers, while piano and synth have one
        // for each layer.
        const int section = juce::jlimit(0, 2, editSection);
        const int slot = section == 0 ? 0 : juce::jlimit(0, 2, section == 1 ? pianoLayer : synthLayer);
        auto& saved = savedFxMask[(size_t) section][(size_t) slot];
        int next = 0;
        // With effects on, the mask is stored and next stays 0, which turns everything off. The
        // next press finds mask 0 and restores it: mask 5 is saved, then comes back as 5.
        if (mask != 0)
            saved = mask;
        else
        {
            next = saved;
            // Nothing was remembered for this layer, so there is nothing to bring back. The
            // readout says so and no edit is sent.
            if (next == 0)
            {
                showReadout("LAYER EFFECTS: nenhum efeito para religar nesta camada");
                repaint();
                return;
            }
        }
        // The mask is captured by value, so the edit stays valid even if it is run after this call
        // has returned.
        editLayerFx([next](NordLayerFxState& fx) { layerfx::setSwitches(fx, next); });
        // Bit 2 of the mask is the amp/EQ switch, which is also sent as a panel command. For a
        // restored mask of 5 the bit gives 1, and when bypassing it gives 0.
        if (onPanelCommand)
            onPanelCommand(static_cast<PanelCmd>(knobsd::kAmpEqSwitchCmd), (next >> 2) & 1);
        showReadout(next != 0 ? "LAYER EFFECTS: ON" : "LAYER EFFECTS: OFF");
    }
    else if ((id == 137 && !alt) || id == 138 || id == 139)
        selectFxTarget(id - 137);
    else if (id == 179 && !alt)
        tapDelay();
    else if (auto press = layerfx::buttonEdit(id, alt, layerFx))
    {
        // Ids 137 and 179 arrive here when alt is held, since their plain presses were taken by
        // the branches above. An id with no button edit falls through to the repaint alone.
        editLayerFx(press->edit);
        // Set only for presses that change the amp/EQ switch, which has to reach the panel command
        // as well as the effect state.
        if (press->ampEqSwitch.has_value() && onPanelCommand)
            onPanelCommand(static_cast<PanelCmd>(knobsd::kAmpEqSwitchCmd), *press->ampEqSwitch);
        showReadout(press->readout);
    }
    repaint();
}

void NordPanelCanvas::selectFxTarget(int section)
{
    section = juce::jlimit(0, 2, section);
    // The first press on another section only brings that section into view. A press on the
    // section already shown moves on to its next layer, provided a layer listener is set.
    if (section != editSection)
    {
        setFocusedSection(section);
        editSection = section;
    }
    else if (onLayerSelected)
    {
        // A reference, so the step below changes the section's own selected layer and
        // selectedLayer returns the new one afterwards.
        int& layer = section == 0 ? organLayer : section == 1 ? pianoLayer : synthLayer;
        // Synth goes round its three layers, A to B to C and back to A. Organ and piano flip
        // between A and B.
        layer = section == 2 ? (juce::jlimit(0, 2, layer) + 1) % 3 : (layer == 0 ? 1 : 0);
        setFocusedSection(section);
        onLayerSelected(section, layer);
    }
    const int layer = selectedLayer(section);
    showReadout("LAYER FX: " + readouts::sectionName(section) + " "
                + juce::String::charToString((juce::juce_wchar)('A' + layer)));
}

void NordPanelCanvas::toggleFxTempoSync(int id)
{
    lastControl = id;
    // The new state is worked out from the current layerFx, so the press has to be built before
    // the edit is handed on.
    const auto press = layerfx::tempoSyncEdit(id, layerFx);
    editLayerFx(press.edit);
    showReadout(press.readout);
}

void NordPanelCanvas::tapDelay()
{
    const double now = nowMs();
    const double interval = now - lastDelayTapMs;
    // Stored on every tap, also on one outside the window, so each tap can be the start of the
    // next measurement.
    lastDelayTapMs = now;
    // Under 20 ms counts as a bounce and over 1500 ms as a fresh start; both only show the prompt.
    // Two taps 500 ms apart give 0.5 s, which is converted to the delay's control value.
    if (interval >= 20.0 && interval <= 1500.0)
    {
        const int control = (int) std::lround(NordSynth::delaySecondsToControl((float) (interval / 1000.0)));
        editLayerFx(layerfx::delayTimeEdit(control));
        showReadout("DELAY TAP: " + juce::String((int) std::lround(interval)) + " ms");
    }
    else
        showReadout("DELAY TAP  (toque de novo no tempo)");
    notifyPanelEdited();
}

//==============================================================================
// Readouts

void NordPanelCanvas::showReadout(const juce::String& text)
{
    readoutText = text;
    readoutAlpha = 1.0f;
    // Full alpha and the time of showing are set together, so showing a new text while an old one
    // is fading starts over at full strength.
    readoutShownMs = nowMs();
    repaint();
}

NordPanelCanvas::ReadoutSplit NordPanelCanvas::splitReadout() const
{
    // A bar of -1 means that the control has no position to show.
    float bar = -1.0f;
    int section = 0, layer = 0;
    if (lastControl >= faithful::FirstDrawbar && lastControl <= faithful::LastDrawbar)
        bar = (float) drawbars[(size_t) (lastControl - faithful::FirstDrawbar)] / 8.0f;
    else if (readouts::faderSection(lastControl, section, layer))
        bar = (float) layerLevel[(size_t) readouts::layerIndex(section, layer)] / 127.0f;
    else if (lastControl >= 102 && lastControl <= 104)
        bar = encoderValue(lastControl - 102);
    else if (lastControl == faithful::ModWheel)
        bar = modWheel;
    else if (lastControl > 0 && lastControl < faithful::controlCount)
    {
        // Encoders and drawbars were handled above with their own scales. Of the rest only real
        // knobs get a bar, so buttons and dials show text alone.
        const auto kind = faithful::controlTable()[(size_t) lastControl].kind;
        if (kind == faithful::Kind::Knob || kind == faithful::Kind::MasterKnob || kind == faithful::Kind::LargeKnob)
            bar = knobValue(lastControl);
    }
    // Bass, mid and treble gain are marked bipolar; the mid frequency, id 162, is not.
    const bool bipolar = lastControl == 163 || lastControl == 164 || lastControl == 165;
    const auto s = readouts::splitText(readoutText, bar, bipolar);
    return { s.name, s.value, s.bar, s.bipolar };
}

bool NordPanelCanvas::isContinuousTouch() const
{
    return readouts::isContinuousControl(lastControl);
}

// Maps a rectangle from the panel drawing, whose origin is (21, 97) and width 2130, to the screen.
// At scale 1 with the area at (0, 0), design point (121, 197) lands on (100, 100).
juce::Rectangle<float> NordPanelCanvas::designToScreen(const PanelLayout& layout, juce::Rectangle<float> design) const
{
    if (layout.isEmpty())
        return {};
    const auto centre = design.getCentre();
    auto area = layout.panel;
    bool keyboardArea = true;
    // In the split layout the part above design y 350 is shown as two rows, divided at x 1115. The
    // centre decides for the whole rectangle, so a control near the border is not torn between
    // rows.
    if (layout.split && centre.y < 350.0f)
    {
        area = centre.x >= 1115.0f ? layout.lowerRow : layout.upperRow;
        keyboardArea = false;
    }
    const float scale = area.getWidth() / 2130.0f;
    // The screen height of design y 350, where the keyboard band begins.
    const float line = (350.0f - 97.0f) * scale + area.getY();
    auto map = [&](juce::Point<float> p) {
        juce::Point<float> q((p.x - 21.0f) * scale + area.getX(), (p.y - 97.0f) * scale + area.getY());
        // Below the keyboard line the keyboard band may be squeezed.
        if (keyboardArea && layout.keyboardZoom != 1.0f && q.y > line)
            q.y = line + (q.y - line) * layout.keyboardZoom;
        return q;
    };
    // The corners are mapped separately, so a rectangle crossing the keyboard line is squeezed
    // only in its lower part. With a zoom of 0.5, a corner 100 pixels below the line moves to 50
    // below it.
    return { map(design.getTopLeft()), map(design.getBottomRight()) };
}

juce::Rectangle<float> NordPanelCanvas::controlScreenBounds(const PanelLayout& layout, int id) const
{
    // Unknown ids and an empty layout give an empty rectangle, which also keeps the table index in
    // range.
    if (id <= 0 || id >= faithful::controlCount || layout.isEmpty())
        return {};
    const auto b = faithful::boundsOf(faithful::controlTable()[(size_t) id]);
    return designToScreen(layout, { b.x, b.y, b.w, b.h });
}

juce::Rectangle<float> NordPanelCanvas::hoverLabelBounds(const PanelLayout& layout, int id,
                                                         const juce::Font& font) const
{
    const auto label = knobsd::labelOf(id);
    if (id == 0 || id == faithful::Keyboard || label.isEmpty() || layout.panel.isEmpty())
        return {};
    const auto inset = layout.panel.reduced(4.0f);
    const float a = 1.5f * font.getHeight();
    const float w = juce::jmin(font.getStringWidthFloat(label) + 1.1f * a, inset.getWidth());
    const float h = juce::jmin(a, inset.getHeight());
    const auto c = controlScreenBounds(layout, id);
    // The label sits 5 pixels above the control and flips below it when it would leave the top of
    // the panel.
    float y = c.getY() - a - 5.0f;
    if (y < layout.panel.getY())
        y = c.getBottom() + 5.0f;
    // On a very narrow panel the right limit could fall below the left one. The inner maximum
    // keeps the limits in order, which jlimit requires.
    const float x =
        juce::jlimit(inset.getX(), juce::jmax(inset.getX(), inset.getRight() - w), c.getCentreX() - w / 2.0f);
    y = juce::jlimit(inset.getY(), juce::jmax(inset.getY(), inset.getBottom() - h), y);
    return { x, y, w, h };
}

juce::Rectangle<int> NordPanelCanvas::hoverRepaintBounds(const PanelLayout& layout, int id) const
{
    if (id <= 0 || id >= faithful::controlCount || id == faithful::Keyboard || layout.panel.isEmpty())
        return {};
    const auto b = faithful::boundsOf(faithful::controlTable()[(size_t) id]);
    // Grown by 1.5 design units before mapping, which scales with the panel, and by 2 pixels after
    // it, which does not.
    auto area = designToScreen(layout, juce::Rectangle<float>(b.x, b.y, b.w, b.h).expanded(1.5f)).expanded(2.0f);
    const float areaScale = (layout.split ? layout.upperRow.getWidth() : layout.panel.getWidth()) / 2130.0f;
    // The label's font size depends on the layout: unsplit at a width of 1065 the scale is 0.5,
    // giving 11, which is raised to 13. The label bounds are only right if this matches the size
    // used for drawing it.
    const float size = layout.split ? areaScale * 8.0f : juce::jlimit(13.0f, 16.0f, areaScale * 22.0f);
    const auto label = hoverLabelBounds(layout, id, TavrelLiveSkin::font(2, size, 0.02f));
    if (!label.isEmpty())
        area = area.getUnion(label.expanded(2.0f));
    // Rounds outwards, so pixels that are partly covered at the edges are included in the repaint.
    return area.getSmallestIntegerContainer();
}

juce::Rectangle<int> NordPanelCanvas::stickWheelBounds(const PanelLayout& layout) const
{
    if (layout.isEmpty())
        return {};
    const auto& table = faithful::controlTable();
    const auto s = faithful::boundsOf(table[(size_t) faithful::PitchStick]);
    const auto w = faithful::boundsOf(table[(size_t) faithful::ModWheel]);
    const juce::Rectangle<float> stick(s.x, s.y, s.w, s.h);
    // Extends the wheel to the left by 0.8 of its width and keeps its right edge: x 100 and width
    // 10 become 92 to 110.
    const juce::Rectangle<float> wheel(w.x - 0.8f * w.w, w.y, w.w * 1.8f, w.h);
    // Both are drawn tilted by -0.255 rad about their own centres.
    auto tilted = [](juce::Rectangle<float> r) {
        const auto c = r.getCentre();
        // Gives the upright box around the rotated rectangle, so it is larger than the tilted
        // shape and contains it.
        return r.transformedBy(juce::AffineTransform::rotation(-0.255f, c.x, c.y));
    };
    const auto design = tilted(stick).getUnion(tilted(wheel)).expanded(2.0f);
    return designToScreen(layout, design).expanded(2.0f).getSmallestIntegerContainer();
}

juce::Rectangle<float> NordPanelCanvas::readoutBounds(const PanelLayout& layout) const
{
    // No floating readout for a faded or empty text, nor while the last control is a continuous
    // one.
    if (readoutAlpha <= 0.02f || readoutText.isEmpty() || layout.panel.isEmpty() || isContinuousTouch())
        return {};
    const auto& panel = layout.panel;
    const juce::Rectangle<float> inner(panel.getX() + 6.0f, panel.getY() + 6.0f,
                                       juce::jmax(0.0f, panel.getWidth() - 12.0f),
                                       juce::jmax(0.0f, panel.getHeight() - 12.0f));
    const auto font = TavrelLiveSkin::font(1, 13.5f, 0.02f);
    const float w = juce::jmin(font.getStringWidthFloat(readoutText) + 22.0f, inner.getWidth());
    const float h = juce::jmin(23.0f, inner.getHeight());
    float x = 0.0f, y = 0.0f;
    // With no control to sit beside, or with the large keyboard as the last one, the readout goes
    // to the bottom centre of the panel.
    if (lastControl == 0 || lastControl == faithful::Keyboard)
    {
        x = inner.getCentreX() - w / 2.0f;
        y = inner.getBottom() - 23.0f - 4.0f;
    }
    else
    {
        const auto c = controlScreenBounds(layout, lastControl);
        x = c.getCentreX() - w / 2.0f;
        y = c.getY() - 23.0f - 6.0f;
        if (y < inner.getY())
            y = c.getBottom() + 6.0f;
    }
    // Keeps the box inside the 6 pixel margin for controls near an edge. As in hoverLabelBounds,
    // the inner maximum keeps the limits in order on a tiny panel.
    x = juce::jlimit(inner.getX(), juce::jmax(inner.getX(), inner.getRight() - w), x);
    y = juce::jlimit(inner.getY(), juce::jmax(inner.getY(), inner.getBottom() - h), y);
    return { x, y, w, h };
}

bool NordPanelCanvas::overlapsVisibleArea(juce::Rectangle<float> r) const
{
    // An empty visible area means no restriction is set, so everything counts as visible, even an
    // empty rectangle.
    if (visibleDesignArea.isEmpty())
        return true;
    return !r.isEmpty() && r.intersects(visibleDesignArea);
}

//==============================================================================
// LIVE MODE store

juce::String NordPanelCanvas::programKey() const
{
    if (processor == nullptr || !processor->stageSession().isActive())
        return readouts::programKey({}, {});
    const auto& record = processor->stageSession().record();
    // The container path names the program's source. If it is empty, the sound path of the
    // record's carrier channel is used, and the subpath then tells programs within one source
    // apart.
    juce::String source = record.containerPath;
    if (source.isEmpty())
        source = processor->channelSources().getChannelSoundPath(record.carrierChannel);
    return readouts::programKey(source, record.baseSubpath);
}

void NordPanelCanvas::notifyPanelEdited()
{
    // Called after an edit has been made. In LIVE MODE it arms the delayed store with the current
    // time and the key of the program being edited, before listeners are told.
    if (liveMode)
        liveautostore::arm(autoStoreAtMs, autoStoreSnapshot, nowMs(), programKey());
    if (onPanelChanged)
        onPanelChanged();
    repaint();
}

bool NordPanelCanvas::autoStoreDue() const
{
    return liveautostore::isDue(autoStoreAtMs, nowMs());
}

void NordPanelCanvas::flushAutoStore()
{
    // An injected store takes precedence. Otherwise the default one is built if there is a
    // processor; with neither, flush is handed an empty function.
    liveautostore::StoreFn store = programStore;
    if (!store && processor != nullptr)
        store = [this](juce::String& message) { return ::storeProgram(*processor, message, -1, -1); };
    // Receives both the snapshot kept from arming and the key as it is now. Unless the outcome is
    // Stored, the method ends without a readout or callback.
    const auto outcome = liveautostore::flush(autoStoreAtMs, autoStoreSnapshot, programKey(), store);
    if (outcome.kind != liveautostore::Outcome::Stored)
        return;
    showReadout(outcome.readout);
    // A store can succeed without naming a file, and then there is nothing to report to the
    // listener.
    if (outcome.file != juce::File() && onProgramStored)
        onProgramStored(outcome.file);
}

//==============================================================================
// Sections and layers

juce::String NordPanelCanvas::layerName(int section, int layer)
{
    return readouts::layerName(section, layer);
}

bool NordPanelCanvas::isLayerOn(int section, int layer) const
{
    const int count = section == 2 ? 3 : 2;
    // Section and layer are clamped first, with three layers for synth and two for organ and
    // piano, so a stray number reads a neighbouring layer's state instead of going out of range.
    const int index = readouts::layerIndex(juce::jlimit(0, 2, section), juce::jlimit(0, count - 1, layer));
    return index >= 0 && layerOn[(size_t) index];
}

int NordPanelCanvas::selectedLayer(int section) const
{
    return section == 0 ? organLayer : section == 1 ? pianoLayer : synthLayer;
}

void NordPanelCanvas::setFocusedSection(int section)
{
    // Returning early keeps repeated edits in one section from firing the focus callback again,
    // since editKnob calls this on every movement of a synth knob.
    if (section == sectionFocus)
        return;
    sectionFocus = section;
    if (onSectionFocus)
        onSectionFocus(static_cast<SectionFocus>(section));
    repaint();
}

void NordPanelCanvas::focusLayer(int section, int layer)
{
    if (section == 0)
        organLayer = juce::jlimit(0, 1, layer);
    else if (section == 1)
        pianoLayer = juce::jlimit(0, 1, layer);
    else
        synthLayer = juce::jlimit(0, 2, layer);
    // The layer member is set before both callbacks, so a listener that asks for selectedLayer
    // already sees the new one.
    setFocusedSection(section);
    if (onLayerSelected)
        onLayerSelected(section, layer);
}

void NordPanelCanvas::refreshLayerLevel(int section, int layer, int fallback)
{
    const int index = readouts::layerIndex(section, layer);
    if (index < 0)
        return;
    const bool active = processor != nullptr && processor->stageSession().isNordSectionActive(channel, section, layer);
    // An active layer shows the session's level. An inactive one takes the caller's fallback, so
    // its fader still has a position.
    layerLevel[(size_t) index] = active ? juce::jlimit(0, 127, processor->stageSession().getNordSectionLevel(channel, section, layer))
                                        : juce::jlimit(0, 127, fallback);
    layerOn[(size_t) index] = active;
}

void NordPanelCanvas::toggleSectionLayer(int section, int layer)
{
    focusLayer(section, layer);
    if (onLevelCacheReset)
        onLevelCacheReset();
    if (onSectionsEdited)
        onSectionsEdited();
    if (processor != nullptr)
        processor->stageSession().panel().handleNordPanelButton(channel, section, layer);
    const int index = readouts::layerIndex(section, layer);
    // Read back after the button has been handled, because the session decides whether the layer
    // is now on. The fader's old level is the fallback, so switching a layer off leaves the fader
    // in place.
    refreshLayerLevel(section, layer, index < 0 ? 100 : layerLevel[(size_t) index]);
    showReadout(layerName(section, layer) + (isLayerOn(section, layer) ? ": ON" : ": OFF"));
    notifyPanelEdited();
}

void NordPanelCanvas::stepOctave(int section, int delta)
{
    section = juce::jlimit(0, 2, section);
    // Clamped to four octaves each way, so a further step up from 4 stays at 4. The canvas keeps
    // one shift per section, while the record below holds one per layer.
    const int value = juce::jlimit(-4, 4, octaveShift[(size_t) section] + delta);
    if (processor != nullptr)
    {
        processor->stageSession().ensureNordSession(channel);
        auto& session = processor->stageSession();
        if (session.isActive())
        {
            auto& p = session.record().program;
            if (section == 0)
                p.organ.layers[(size_t) juce::jlimit(0, 1, organLayer)].octaveShift = value;
            else if (section == 1)
                p.piano.layers[(size_t) juce::jlimit(0, 1, pianoLayer)].octaveShift = value;
            else
                p.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)].octaveShift = value;
            // Follows the write to the record, so that the routing is worked out with the new
            // shift.
            processor->stageSession().applyNordSectionRouting();
        }
    }
    octaveShift[(size_t) section] = value;
    // Only the plus sign is added by hand; a negative number brings its own minus.
    showReadout("OITAVA: " + juce::String(value > 0 ? "+" : "") + juce::String(value));
    notifyPanelEdited();
}

void NordPanelCanvas::selectOrganModel(int index)
{
    // The clamp also guards the lookup in kOrganModelNames below.
    const int model = juce::jlimit(0, 5, index);
    if (processor != nullptr)
        processor->stageSession().panel().setNordOrganModel(channel, organLayer, model);
    organModel = model;
    showReadout(juce::String("ORGAN MODEL: ") + knobsd::kOrganModelNames[model]);
    notifyPanelEdited();
}

void NordPanelCanvas::selectPianoType(int index)
{
    const int type = juce::jlimit(0, 5, index);
    // The step of 0 selects the type itself rather than moving within it. If the selection fails,
    // pianoType keeps its old value and nothing is announced.
    if (processor == nullptr || !processor->stageSession().panel().selectNordPiano(channel, pianoLayer, type, 0, -1))
        return;
    pianoType = type;
    showReadout(juce::String("PIANO: ") + knobsd::kPianoTypeNames[type]);
    notifyPanelEdited();
}

void NordPanelCanvas::stepVibratoChorus(int delta)
{
    // Position 0 is off, followed by the settings the model offers: three for VOX, four for
    // FARFISA and six for the others.
    const int length = organModel == knobsd::kVox ? 4 : organModel == knobsd::kFarfisa ? 5 : 7;
    const int mode = juce::jlimit(0, 5, vibratoChorusMode);
    int current = 0;
    // Turns the stored setting into a position in that cycle. VOX setting 4 gives position 3,
    // while FARFISA puts any setting above 2 on its last position, 4.
    if (vibratoChorusOn)
        current = organModel == knobsd::kVox       ? mode / 2 + 1
                  : organModel == knobsd::kFarfisa ? (mode > 2 ? 4 : mode + 1)
                                                   : mode + 1;
    // The remainder of a negative number is negative in C++, so the length is added and the
    // remainder taken again. From off, one step back with length 7 goes from -1 to 6, which is C3.
    const int position = ((current + delta) % length + length) % length;
    bool on = false;
    // Kept when the cycle arrives at off, so the previous setting is passed on and stored together
    // with the off state.
    int setting = vibratoChorusMode;
    if (position != 0)
    {
        on = true;
        // The inverse of the mapping above: VOX position 2 gives setting 2, V2, and FARFISA
        // position 4 gives setting 3, C2.
        setting = organModel == knobsd::kVox ? 2 * position - 2 : position - 1;
    }
    if (processor != nullptr)
        processor->stageSession().panel().setNordOrganVibrato(channel, organLayer, on, setting);
    vibratoChorusOn = on;
    vibratoChorusMode = setting;
    showReadout(on ? juce::String("VIB/CHORUS: ") + knobsd::kVibratoNames[juce::jlimit(0, 5, setting)]
                   : juce::String("VIB/CHORUS: OFF"));
    notifyPanelEdited();
}

void NordPanelCanvas::setPercussion(bool on, bool third, bool fast, bool soft, const juce::String& text)
{
    // The engine's setter takes the four percussion states at once, so a caller changing one of
    // them must pass the current values of the others.
    if (processor != nullptr)
        processor->stageSession().panel().setNordOrganPercussion(channel, organLayer, on, third, fast, soft);
    percussionOn = on;
    percussionThird = third;
    percussionFast = fast;
    percussionSoft = soft;
    showReadout(text);
    notifyPanelEdited();
}

int NordPanelCanvas::cyclicStep6(int delta, int current)
{
    return readouts::cyclicStep6(delta, current);
}

//==============================================================================
// MIDI-mapped entry points

void NordPanelCanvas::setSectionKnob(int id, float value)
{
    // Tested before the clamp, since rounding NaN to a step further down has no defined result.
    if (!std::isfinite(value))
        return;
    const float v = knobsd::clamp01(value);
    int section = 0, layer = 0;
    if (readouts::faderSection(id, section, layer))
    {
        const int index = readouts::layerIndex(section, layer);
        const int level = (int) std::lround(v * 127.0f);
        // Compared in whole levels and before lastControl is touched, so a repeated controller
        // value neither moves the readout nor arms the store. A value of 0.5 becomes 63.5 and
        // rounds to 64.
        if (level == layerLevel[(size_t) index])
            return;
        lastControl = id;
        if (onLevelCacheReset)
            onLevelCacheReset();
        if (onSectionsEdited)
            onSectionsEdited();
        bool on = false;
        int shown = level;
        if (processor != nullptr)
        {
            processor->stageSession().panel().applyNordPanelValue(channel, section, layer, level);
            // Asked after the value is applied. The fader then shows the session's own level if
            // the layer is on, and the requested one otherwise.
            on = processor->stageSession().isNordSectionActive(channel, section, layer);
            if (on)
                shown = juce::jlimit(0, 127, processor->stageSession().getNordSectionLevel(channel, section, layer));
        }
        layerLevel[(size_t) index] = shown;
        layerOn[(size_t) index] = on;
        showReadout(layerName(section, layer) + "  " + juce::String(readouts::percentOf(v)) + "%");
        notifyPanelEdited();
        return;
    }
    if (id >= faithful::FirstDrawbar && id <= faithful::LastDrawbar)
    {
        const int drawbar = id - faithful::FirstDrawbar;
        // Nine positions, 0 to 8: a value of 0.3 gives 2.4 and so position 2. Small controller
        // movements within one position are ignored by the next check.
        const int position = (int) std::lround(v * 8.0f);
        if (drawbars[(size_t) drawbar] == position)
            return;
        lastControl = id;
        if (processor != nullptr)
            processor->stageSession().panel().setNordDrawbar(channel, organLayer, drawbar, position);
        drawbars[(size_t) drawbar] = position;
        showReadout("DRAWBAR " + juce::String(drawbar + 1) + ": " + juce::String(position));
        notifyPanelEdited();
        return;
    }
    if (id > 0 && id < faithful::controlCount)
    {
        const auto kind = faithful::controlTable()[(size_t) id].kind;
        if (kind == faithful::Kind::Knob || kind == faithful::Kind::MasterKnob || kind == faithful::Kind::StepDial
            || kind == faithful::Kind::Encoder || kind == faithful::Kind::LargeKnob)
        {
            // An absolute position becomes a relative move, so the other knobs run through the
            // same code as a drag: a knob at 0.25 sent to 0.75 gets a delta of 0.5.
            const float delta = v - knobValue(id);
            // Differences this small are rounding noise, and skipping them keeps a repeated value
            // from raising a readout.
            if (std::abs(delta) >= 1e-4f)
                editKnob(id, delta);
        }
    }
}

// Returns true when the id has a clock function here and was handled, and false to leave the
// control to the caller.
bool NordPanelCanvas::forwardControl(int id)
{
    if (id == 111 || id == 121) // ARP RATE/TIME, LFO RATE: the layer follows the master clock or not
    {
        lastControl = id;
        bool on = false;
        if (processor != nullptr)
        {
            processor->stageSession().ensureNordSession(channel);
            if (auto* layer = knobsd::sessionSynthLayer(processor, synthLayer))
            {
                auto& flag = id == 111 ? layer->arpTempoSync : layer->lfoTempoSync;
                // Any nonzero flag counts as on and becomes 0, so the stored value is 0 or 1 after
                // the toggle.
                flag = (std::uint8_t)(flag != 0 ? 0 : 1);
                processor->stageSession().panel().reapplySynthLayer(synthLayer);
                // Read from the record after the layer has been reapplied. Without a session on
                // stays false, and the readout says OFF.
                on = (id == 111 ? layer->arpTempoSync : layer->lfoTempoSync) != 0;
            }
        }
        notifyPanelEdited();
        showReadout(juce::String(id == 111 ? "ARP MST CLK: " : "LFO MST CLK: ") + (on ? "ON" : "OFF"));
        return true;
    }
    // Of the effect controls, these two have a tempo sync, and toggleFxTempoSync records the
    // control and shows the new state itself.
    if (id == 141 || id == 174)
    {
        toggleFxTempoSync(id);
        return true;
    }
    return false;
}
} // namespace tavreldaw::nord
