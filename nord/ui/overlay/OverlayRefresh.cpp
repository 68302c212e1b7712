// The overlay's refresh: the engine's state mirrored into the top bar, the
// Studio widgets, the display texts and the canvas's model, 15 times a second
// and after every action. It reads the engine and writes widgets, always
// without notification, so the control handlers are never re-entered; its
// only writes into the engine are the bound channels' values copied back into
// the program (the bindings, OverlayBindings.cpp).
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"
#include "nord/engine/NordModTypeNames.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordSplitZones.h"
#include "nord/memory/NordProgramMemory.h"
#include "nord/ui/overlay/OverlayModelAssembly.h"
#include "nord/ui/overlay/OverlayRefreshCanvas.h"

#include <cmath>

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace overlayrefresh
{
const juce::Colour onFace(0xffd92b40), offFace(0xff20232b);

juce::Colour textOff(const juce::Button& b)
{
    const bool bright = static_cast<bool>(b.getProperties().getWithDefault("brightText", false));
    return juce::Colour(bright ? 0xfff5f3f4 : 0xffa3a1ad);
}

// One of N selected (a selection outside the row selects none).
template <size_t N>
void radio(std::array<juce::TextButton, N>& row, int selected)
{
    // Comparing as int lets -1, or an index past the end, turn the whole row off. Re-enabling each
    // button on every pass undoes any disabling done elsewhere.
    for (size_t i = 0; i < N; ++i)
    {
        auto& b = row[i];
        const bool on = (int) i == selected;
        b.setEnabled(true);
        b.setToggleState(on, juce::dontSendNotification);
        b.setColour(juce::TextButton::buttonColourId, on ? onFace : offFace);
        b.setColour(juce::TextButton::textColourOffId, textOff(b));
    }
}

// EQ ON, FILTER ON, BRIGHT and SOFT RELEASE show their own toggle state.
void ownState(juce::Button& b, bool on)
{
    b.setEnabled(true);
    b.setToggleState(on, juce::dontSendNotification);
    b.setColour(juce::TextButton::buttonColourId, on ? onFace : offFace);
    b.setColour(juce::TextButton::textColourOffId, textOff(b));
}

// Not held by the user: no button down on it and no thumb dragged.
bool isFree(const juce::Slider& s)
{
    return !s.isMouseButtonDown() && s.getThumbBeingDragged() < 0;
}

// Skips a knob the user is holding, because the refresh runs 15 times a second and would otherwise
// pull the thumb back to the engine's value in mid-drag.
void setIfFree(juce::Slider& s, double value)
{
    if (isFree(s))
        s.setValue(value, juce::dontSendNotification);
}

void setTextIfChanged(juce::Button& b, const juce::String& text)
{
    if (b.getButtonText() != text)
        b.setButtonText(text);
}

// Channels 0 to 13 pass; 14 and up are refused like negatives. Call it before using a channel
// number to fetch a layer or a parameter set.
bool validChannel(int c) noexcept
{
    return c >= 0 && c < 14;
}
} // namespace overlayrefresh

juce::String Overlay::formatFrequency(double hz)
{
    // The qualification matters: inside the member, the bare name would find this same method and
    // recurse without end. midiNoteName below is written this way for the same reason.
    return tavreldaw::nord::formatFrequency(hz);
}

juce::String Overlay::midiNoteName(int note)
{
    return tavreldaw::nord::midiNoteName(note);
}

// Empty without an active session. Otherwise the label comes from the program list, and when the
// active index lies outside that list it is worked out from the two position words in the
// program's header.
juce::String Overlay::slotLabel() const
{
    const auto& session = processor.stageSession();
    if (!session.isActive())
        return {};
    const int index = activeProgramIndex(false);
    if (index >= 0 && index < (int) programList.size())
        return programList[(size_t) index].label;
    const auto& header = session.record().program.header;
    return NordProgramMemory::positionLabel((int) header.wordA, (int) header.wordB);
}

void Overlay::setLayerButtonState(juce::Button& button, int layerIndex, bool selected, bool on, bool compact)
{
    static const char* const letters[3] = { "A", "B", "C" };
    // An index outside 0..2 is clamped, so the lookup stays inside the table. Layer 1 switched on
    // reads "LAYER B · ON", or "B · ON" in compact width.
    const juce::String letter(letters[juce::jlimit(0, 2, layerIndex)]);
    auto text = compact ? letter : "LAYER " + letter;
    text << juce::String::fromUTF8(on ? " \xc2\xb7 ON" : " \xc2\xb7 OFF");
    overlayrefresh::setTextIfChanged(button, text);
    button.setToggleState(selected, juce::dontSendNotification);
    // Selection and on/off are independent, which gives four faces: bright or dark red for the
    // selected layer, green or grey for the others. A selected layer that is off therefore still
    // stands out.
    const juce::Colour face = selected ? (on ? juce::Colour(0xffd92b40) : juce::Colour(0xff52232c))
                                       : (on ? juce::Colour(0xff21362c) : juce::Colour(0xff1d2028));
    const juce::Colour ink =
        selected ? juce::Colours::white : (on ? juce::Colour(0xff8af2be) : juce::Colour(0xffa3a1ad));
    // Both the normal and the toggled colour slots get the same value, so the look comes from the
    // two flags above and not from the button's own toggle handling.
    button.setColour(juce::TextButton::buttonColourId, face);
    button.setColour(juce::TextButton::buttonOnColourId, face);
    button.setColour(juce::TextButton::textColourOffId, ink);
    button.setColour(juce::TextButton::textColourOnId, ink);
}

// Runs in a fixed order: bind the widgets to the right channels, build a model from the engine,
// write the widgets, let the widgets complete the model, then hand it to the canvas. Each later
// step reads what an earlier one left behind, so the steps cannot be swapped freely.
void Overlay::refresh()
{
    using namespace overlayrefresh;
    if (closing)
        return;

    // The main window's camera: the TavrelCam button reads its recording state.
    if (camButtonTarget != nullptr && camButton.isVisible())
    {
        const bool recording = static_cast<bool>(camButtonTarget->getProperties().getWithDefault("recording", false));
        // The caption and toggle are touched only when the recording state flips. A target without
        // the property counts as not recording.
        if (recording != camButton.getToggleState())
        {
            camButton.setToggleState(recording, juce::dontSendNotification);
            camButton.setButtonText(recording ? juce::String::fromUTF8("\xe2\x97\x8f Gravando")
                                              : juce::String("TavrelCam"));
        }
    }
    if (pedalBar.isVisible() && !pedalBar.isMouseButtonDown())
        pedalBar.setValue(processor.stageSession().getPedalPosition(), false);

    // The old flag is saved and put back at the end instead of being cleared, so a refresh that
    // runs inside another update does not end the outer one's protection early.
    const bool wasUpdating = updatingControls;
    updatingControls = true;
    const bool compact = isCompactWidth();
    const bool programLoaded = processor.stageSession().isActive();

    // Without a program the tab follows the kind of layer the channel plays,
    // until the user picks a section.
    if (!programLoaded && !sectionChosenByUser && validChannel(channel))
        if (const auto* layer = processor.nordLayers().layer(channel))
        {
            // Any layer that is not a synth selects the piano tab, so this automatic choice never
            // lands on the organ.
            const int wanted = layer->kind() == NordLayerInstance::synth ? sectionSynth : sectionPiano;
            if (wanted != activeSection)
            {
                activeSection = wanted;
                if (canvas.sectionFocus != wanted)
                {
                    canvas.sectionFocus = wanted;
                    canvas.repaint();
                }
                rebuildCatalogue();
                resized();
            }
        }

    // Binding comes before any section widget is read or written below: the cutoff knob feeds the
    // context, and the filter and EQ rows later test their bindings to decide where values come
    // from.
    const auto target = targetSection();
    rebindChannelAttachments(synthLayerChannel(),
                             processor.stageSession().resolveNordPanelChannel(channel, target.first, target.second));
    // Set before the hand-over because the focus colour hashed in visualSignature depends on the
    // selected layer. This call does not repaint; a changed selection shows up there as a changed
    // signature.
    setSelectedLayers(canvas, organLayer, pianoLayer, synthLayer);

    OverlayModelAssembly assembly(processor);
    nordVoiceTotal = assembly.nordVoiceTotal();
    radio(sectionTabs, activeSection);

    OverlayModelContext context;
    context.channel = channel;
    context.activeSection = activeSection;
    context.organLayer = organLayer;
    context.pianoLayer = pianoLayer;
    context.synthLayer = synthLayer;
    if (programLoaded)
        context.slotLabel = slotLabel();
    context.cutoffKnobHz = filterKnobs[0].getValue();
    context.fx = targetFxState();

    // Seeded with the texts now on show, so a text that no step below rewrites keeps its present
    // wording when it is copied back to the members.
    OverlayDisplayTexts texts { programText, libraryText, toneText, rangeText };
    auto model = assembly.build(context, texts);
    if (programLoaded)
    {
        // This call refreshes the layer buttons itself, which is why the branch without a program
        // has to do it separately.
        refreshProgramControls(model, compact);
        texts.rangeText = assembly.rangeText();
    }
    else
        refreshLayerButtons(model, compact);

    // Another program on show: a LIVE MODE store armed for the one before is
    // settled now (it drops itself, since that program is no longer active).
    // The program's key, not the text shown, tells: the text also follows
    // the section on show.
    if (const auto shown = canvas.programKey(); shown != shownProgramKey)
    {
        canvas.flushAutoStore();
        shownProgramKey = shown;
    }
    // These must be stored before refreshStudioControls, which starts from the members again and
    // writes its own results to them. Storing them later would undo its piano and synth texts.
    programText = texts.programText;
    libraryText = texts.libraryText;
    toneText = texts.toneText;
    rangeText = texts.rangeText;

    // Takes the model by mutable reference and finishes it from the widgets, so it has to run
    // before the canvas receives the model.
    refreshStudioControls(model, compact);
    refreshGroupFaders(model);
    const auto handOver = handOverPanelModel(*this, canvas, model, canvasSignature);
    lastCanvasHandOver = (int) handOver;
    repaintLog.handedOver(handOver);
    // Moved only after the last reader is done; the local model must not be used below this line.
    lastModel = std::move(model);
    // The programs button names what the channel holds now: a sound loaded
    // over the program on show ("Importar…") ends the program, and the button
    // must not keep offering its position and name.
    if (programsButton.isVisible())
        setTextIfChanged(programsButton, programsButtonText());
    updatingControls = wasUpdating;
    repaintLog.flushIfDue(canvas);
}

// The model numbers layers in one row of seven: organ 0 and 1, piano 2 and 3, synth 4 to 6. The
// offsets below pick the active section's part of it, so synth layer C is entry 4 + 2 = 6.
void Overlay::refreshLayerButtons(const PanelModel& m, bool compact)
{
    switch (activeSection)
    {
        case sectionOrgan:
            for (int i = 0; i < 2; ++i)
                setLayerButtonState(layerButtons[(size_t) i], i, organLayer == i, m.layerOn[(size_t) i], compact);
            break;
        case sectionPiano:
            for (int i = 0; i < 2; ++i)
                setLayerButtonState(layerButtons[(size_t) i], i, pianoLayer == i, m.layerOn[(size_t) (2 + i)], compact);
            break;
        case sectionSynth:
            for (int i = 0; i < 3; ++i)
                setLayerButtonState(layerButtons[(size_t) i], i, synthLayer == i, m.layerOn[(size_t) (4 + i)], compact);
            break;
        default: break;
    }
}

// Called only while a session is active, since it reads the loaded program's record directly.
// Layer indices are clamped before each lookup, so an out-of-range selection shows the nearest
// valid layer.
void Overlay::refreshProgramControls(const PanelModel& m, bool compact)
{
    using namespace overlayrefresh;
    const auto& p = processor.stageSession().record().program;

    setTextIfChanged(sceneButton, p.activePanel == 1 ? "Scene II" : "Scene I");
    setSkinnedToggle(sceneButton, p.activePanel == 1, true);
    refreshLayerButtons(m, compact);

    const auto& organ = p.organ.layers[(size_t) juce::jlimit(0, 1, organLayer)];
    radio(organModelButtons, organ.model);
    for (size_t i = 0; i < drawbars.size(); ++i)
        setIfFree(drawbars[i], organ.drawbars[i]);
    const bool perc = organ.percussionOn != 0;
    // The three percussion options show their stored values even when percussion is off; the last
    // argument ties them to the main switch. The split zones and the fade button further down are
    // tied to the split switch in the same way.
    setSkinnedToggle(percOnButton, perc, true);
    setSkinnedToggle(percThirdButton, organ.percussionThird != 0, perc);
    setSkinnedToggle(percFastButton, organ.percussionFast != 0, perc);
    setSkinnedToggle(percSoftButton, organ.percussionSoft != 0, perc);
    setSkinnedToggle(vibratoButton, organ.vibratoOn != 0, true);

    // Exactly one of the three is lit: stopped, running slow or running fast. The fast flag is
    // ignored while the rotor is stopped.
    setSkinnedToggle(rotaryButtons[0], !m.rotaryRunning, true);
    setSkinnedToggle(rotaryButtons[1], m.rotaryRunning && !m.rotaryFast, true);
    setSkinnedToggle(rotaryButtons[2], m.rotaryRunning && m.rotaryFast, true);
    // Converts the stored 0..127 to the knob's 0..100: 127 gives 100 and 64 gives about 50.4. The
    // clamp keeps a stray stored value inside the knob's travel.
    setIfFree(driveKnob, juce::jlimit(0, 127, p.organ.rotaryDrive) / 1.27);

    radio(synthEngineButtons, m.synthOscCategory);
    const auto& synth = p.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)];
    // These are the program's stored values. refreshStudioControls runs later in the same pass and
    // overwrites them when the assembly knows the knob positions.
    setIfFree(envelopeKnobs[0], synth.ampEnvAttack);
    setIfFree(envelopeKnobs[1], synth.ampEnvDecay);
    setIfFree(envelopeKnobs[2], synth.ampEnvRelease);
    setIfFree(envelopeKnobs[3], synth.oscControl);

    static const char* const zoneNames[3] = { "LOW", "MID", "HIGH" };
    for (int i = 0; i < 3; ++i)
    {
        juce::String text(zoneNames[i]);
        // Compact width shows only the zone name; otherwise the split point's note follows it.
        if (!compact)
            text << juce::String::fromUTF8(" \xc2\xb7 ") << midiNoteName(splitPointToNote(p.splitPoint[(size_t) i]));
        setTextIfChanged(splitButtons[(size_t) (1 + i)], text);
    }
    const bool split = p.splitOn != 0;
    setSkinnedToggle(splitButtons[0], split, true);
    for (int i = 0; i < 3; ++i)
        setSkinnedToggle(splitButtons[(size_t) (1 + i)], p.splitPointOn[(size_t) i] != 0, split);
    // One button stands for three fades, so the widest decides: fades of 0, 2 and 0 give 2 and
    // light it.
    const int fade = std::max({ p.splitFade[0], p.splitFade[1], p.splitFade[2] });
    setSkinnedToggle(splitButtons[4], fade >= 1, split);

    radio(pianoCategoryButtons, p.piano.layers[(size_t) juce::jlimit(0, 1, pianoLayer)].pianoType);
}

// Runs with or without a loaded program, so each group of widgets is written only when the
// assembly reports values for it. Groups left alone keep what a binding or refreshProgramControls
// gave them.
void Overlay::refreshStudioControls(PanelModel& m, bool compact)
{
    using namespace overlayrefresh;
    const bool programLoaded = processor.stageSession().isActive();
    OverlayModelAssembly assembly(processor);
    OverlayModelContext context;
    // Only the selection is filled in here. The slot label, the cutoff and the effect record were
    // used by the build in refresh and keep their defaults in this context.
    context.channel = channel;
    context.activeSection = activeSection;
    context.organLayer = organLayer;
    context.pianoLayer = pianoLayer;
    context.synthLayer = synthLayer;

    // Effects of the target section.
    setTextIfChanged(fxButtons[0],
                     compact ? juce::String("FX 1") : "FX1 " + juce::String(getMod1TypeName(m.fx.mod1Type)));
    setTextIfChanged(fxButtons[1],
                     compact ? juce::String("FX 2") : "FX2 " + juce::String(getMod2TypeName(m.fx.mod2Type)));
    // Both arrays follow the order of fxButtons and fxKnobs: mod 1, mod 2, compressor, delay,
    // reverb. Changing one order means changing all four.
    const bool unitOn[5] = { m.fx.mod1On != 0, m.fx.mod2On != 0, m.fx.compOn != 0, m.fx.delayOn != 0,
                             m.fx.reverbOn != 0 };
    const int amount[5] = { m.fx.mod1Amount, m.fx.mod2Amount, m.fx.compAmount, m.fx.delayMix, m.fx.reverbAmount };
    for (size_t i = 0; i < 5; ++i)
    {
        setSkinnedToggle(fxButtons[i], unitOn[i], true);
        setIfFree(fxKnobs[i], amount[i] / 1.27);
    }

    // Piano rows.
    OverlayDisplayTexts texts { programText, libraryText, toneText, rangeText };
    const auto piano = assembly.pianoDetails(context, m, texts);
    if (piano.present)
    {
        // When availability is not known, the flags from the last pass that knew it stay in force,
        // so the N/A captions below do not flicker.
        if (piano.availabilityKnown)
        {
            dynCompAvailable = piano.dynCompAvailable;
            stringResAvailable = piano.stringResAvailable;
            pedalNoiseAvailable = piano.pedalNoiseAvailable;
        }
        radio(pianoTimbreButtons, piano.voicing);
        radio(kbTouchButtons, piano.touch);
        radio(dynCompButtons, piano.dynComp);
        // The piano and the synth share this row of buttons. The piano writes it only on its own
        // tab, and a synth value of 0 or more, written further down, has the last word.
        if (activeSection == sectionPiano)
            radio(unisonButtons, piano.unison);
        setTextIfChanged(stringResButton, stringResAvailable ? "STRING RES" : "STRING RES (N/A)");
        setSkinnedToggle(stringResButton, piano.stringResOn, stringResAvailable);
        ownState(softReleaseButton, piano.softReleaseOn);
        setTextIfChanged(pedalNoiseButton, pedalNoiseAvailable ? "PEDAL NOISE" : "PEDAL NOISE (N/A)");
        setSkinnedToggle(pedalNoiseButton, piano.pedalNoiseOn, pedalNoiseAvailable);
        // While the knob is held, its enabled state is left alone as well as its value, so it
        // cannot be disabled under the user's hand. A negative percentage means no known level and
        // leaves the position as it is.
        if (isFree(resLevelKnob))
        {
            resLevelKnob.setEnabled(stringResAvailable && piano.stringResOn);
            if (piano.resLevelPercent >= 0.0)
                resLevelKnob.setValue(piano.resLevelPercent, juce::dontSendNotification);
        }
    }

    // Synth rows.
    const auto synth = assembly.synthDetails(context, m, texts);
    if (synth.knobsKnown)
    {
        setIfFree(envelopeKnobs[0], synth.attack);
        setIfFree(envelopeKnobs[1], synth.decay);
        setIfFree(envelopeKnobs[2], synth.release);
        setIfFree(envelopeKnobs[3], synth.oscCtrl);
    }
    if (synth.unisonRow >= 0)
        radio(unisonButtons, synth.unisonRow);
    programText = texts.programText;
    libraryText = texts.libraryText;
    toneText = texts.toneText;

    // Filter rows: from the program unless the widgets follow a channel.
    const auto filter = assembly.filterValues(context, filterBinding[0] >= 0);
    if (filter.type >= 0)
        radio(filterTypeButtons, filter.type);
    if (filter.switchesKnown)
    {
        // Only the toggle states change here; the matching colours are set by ownState at the end
        // of the method.
        filterOnButton.setToggleState(filter.on, juce::dontSendNotification);
        brightButton.setToggleState(filter.bright, juce::dontSendNotification);
    }
    if (filter.knobsKnown)
    {
        setIfFree(filterKnobs[0], filter.cutoffHz);
        setIfFree(filterKnobs[1], filter.resonance);
        setIfFree(filterKnobs[2], filter.envAmount);
    }

    // Stage EQ: from the target's effect record unless it follows a channel.
    if (eqBinding[0] < 0)
    {
        // Gains are stored in quarter steps: 20 becomes 5.0, and anything beyond 60 either way
        // stops at 15. The frequency knob sits at index 2, between mid and treble, hence the jump
        // to index 3.
        eqOnButton.setToggleState(m.fx.ampOn != 0, juce::dontSendNotification);
        setIfFree(eqKnobs[0], juce::jlimit(-15.0, 15.0, m.fx.eqBass / 4.0));
        setIfFree(eqKnobs[1], juce::jlimit(-15.0, 15.0, m.fx.eqMid / 4.0));
        setIfFree(eqKnobs[3], juce::jlimit(-15.0, 15.0, m.fx.eqTreble / 4.0));
        // A logarithmic scale from 200 to 8000 Hz, a ratio of 40: 0 gives 200, 64 gives about 1283
        // and 127 gives 8000. completeModelFromWidgets uses the inverse, so both must change
        // together.
        const double midHz = 200.0 * std::pow(40.0, juce::jlimit(0, 127, m.fx.eqMidFreq) / 127.0);
        setIfFree(eqKnobs[2], juce::jlimit(200.0, 8000.0, midHz));
    }

    // Has to follow every widget write above, because it reads the knobs and toggles back into the
    // model.
    completeModelFromWidgets(m);
    if (!programLoaded)
        m.programName = programText;
    // Feeding each button its own state back looks redundant, but it brings the colours into line
    // with a toggle that was changed by a channel binding or by the writes above.
    ownState(eqOnButton, eqOnButton.getToggleState());
    ownState(filterOnButton, filterOnButton.getToggleState());
    ownState(brightButton, brightButton.getToggleState());
}

// Takes values from the widgets and not from the record, so a knob in the user's hand, which the
// refresh skips, is drawn on the canvas where the hand has put it.
void Overlay::completeModelFromWidgets(PanelModel& m)
{
    const bool programLoaded = processor.stageSession().isActive();
    pianoTypeShown = juce::jlimit(0, 5, m.pianoType);
    const auto unit = [](double v) { return (float) juce::jlimit(0.0, 1.0, v); };
    m.filterCutoff = unit(NordSynth::frequencyToControl((float) filterKnobs[0].getValue()) / 127.0);
    m.filterResonance = unit(filterKnobs[1].getValue());
    m.filterEnvAmount = unit(filterKnobs[2].getValue());
    m.ampAttack = unit(envelopeKnobs[0].getValue() / 127.0);
    m.ampDecay = unit(envelopeKnobs[1].getValue() / 127.0);
    m.ampRelease = unit(envelopeKnobs[2].getValue() / 127.0);
    m.oscCtrl = unit(envelopeKnobs[3].getValue() / 127.0);
    m.targetKind = targetSection().first;
    m.filterOn = filterOnButton.getToggleState();
    m.filterBright = brightButton.getToggleState();
    // The source follows the binding: the program's layer when the filter is not bound to a
    // channel, otherwise the synth channel's parameter. If neither is available, the type set when
    // the model was built stays.
    if (programLoaded && filterBinding[0] < 0)
        m.filterType = juce::jlimit(0, 5,
                                    processor.stageSession()
                                        .record()
                                        .program.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)]
                                        .filterType);
    else if (const int s = synthLayerChannel(); overlayrefresh::validChannel(s))
    {
        if (const auto* type = processor.channelParameters(s).nFilterType)
            m.filterType = juce::jlimit(0, 5, type->getIndex());
    }
    m.eqOn = eqOnButton.getToggleState();
    // Maps the gain range onto 0..1: -15 gives 0, 0 gives 0.5 and 15 gives 1.
    m.eqBass = (float) ((15.0 + eqKnobs[0].getValue()) / 30.0);
    m.eqMid = (float) ((15.0 + eqKnobs[1].getValue()) / 30.0);
    m.eqTreble = (float) ((15.0 + eqKnobs[3].getValue()) / 30.0);
    // Inverse of the 200 to 8000 Hz curve: about 1265 Hz, the geometric middle, gives 0.5. The
    // clamp keeps the logarithm away from zero and negative input.
    m.eqMidFreq = (float) (std::log(juce::jlimit(200.0, 8000.0, eqKnobs[2].getValue()) / 200.0) / std::log(40.0));
}

// Each group fader shows the loudest level among its layers that are on, and layerWeights holds
// each layer's share of the loudest. Shares are frozen while the fader is dragged, so the balance
// cannot drift as the levels move.
void Overlay::refreshGroupFaders(const PanelModel& m)
{
    const auto& session = processor.stageSession();
    const bool programLoaded = session.isActive();
    const auto& record = session.record();
    static constexpr int first[3] = { 0, 2, 4 }, count[3] = { 2, 2, 3 };
    for (int kind = 0; kind < 3; ++kind)
    {
        int levelMax = 0, rawMax = 0;
        bool anyOn = false;
        std::array<int, 3> raw {};
        std::array<bool, 3> fromProgram {};
        for (int n = 0; n < count[kind]; ++n)
        {
            const int slot = first[kind] + n;
            const bool bound = record.sectionChannel[(size_t) slot] >= 0;
            // A layer's level comes from the program when the layer is bound to a channel or the
            // record is exclusive. Otherwise the session's level for the played channel is used.
            fromProgram[(size_t) n] = programLoaded && (bound || record.exclusive);
            const auto& p = record.program;
            const int own = kind == 0   ? p.organ.layers[(size_t) n].level
                            : kind == 1 ? p.piano.layers[(size_t) n].level
                                        : p.synth.layers[(size_t) n].level;
            raw[(size_t) n] =
                fromProgram[(size_t) n] ? juce::jlimit(0, 127, own) : processor.stageSession().getNordSectionLevel(channel, kind, n);
            // The raw level is stored before this skip, but a layer that is off does not count
            // towards either maximum.
            if (!m.layerOn[(size_t) slot])
                continue;
            anyOn = true;
            levelMax = std::max(levelMax, m.layerLevel[(size_t) slot]);
            rawMax = std::max(rawMax, raw[(size_t) n]);
        }
        // Weights and snapshots use three places per group even where only two layers exist: organ
        // starts at 0, piano at 3, synth at 6. This differs from the packed slot numbers of the
        // model.
        const int w0 = kind * 3;
        if (weightsValid[(size_t) kind] && !groupDragging[(size_t) kind])
            for (int n = 0; n < count[kind]; ++n)
            {
                const int slot = first[kind] + n;
                const bool on = m.layerOn[(size_t) slot];
                const int snap = layerLevelSnapshot[(size_t) (w0 + n)];
                // The weights lapse when a layer was switched, or when a playing layer's level no
                // longer matches the snapshot, meaning something other than the fader moved it. A
                // negative snapshot is not compared.
                if (on != layerActiveSnapshot[(size_t) (w0 + n)] || (on && snap >= 0 && snap != raw[(size_t) n]))
                {
                    weightsValid[(size_t) kind] = false;
                    break;
                }
            }
        // This method only clears the valid flag, so while it is false the shares are worked out
        // afresh on every run.
        if (!groupDragging[(size_t) kind] && !weightsValid[(size_t) kind])
            for (int n = 0; n < count[kind]; ++n)
            {
                const int slot = first[kind] + n;
                float share = 0.0f;
                if (m.layerOn[(size_t) slot])
                {
                    // Levels of 100 and 50 give shares of 1.0 and 0.5.
                    if (rawMax > 0)
                        share = juce::jlimit(0.0f, 1.0f, (float) raw[(size_t) n] / (float) rawMax);
                    else
                    {
                        // With every playing layer at zero there is no ratio to take, so each gets
                        // a full share. The exception is a program layer whose level is morphed:
                        // its zero gets no share, unless the bound layer's levelMorphOff setting
                        // is on.
                        share = 1.0f;
                        const int bound = record.sectionChannel[(size_t) slot];
                        const auto* layer = bound >= 0 ? processor.nordLayers().layer(bound) : nullptr;
                        const bool ownLevel = layer != nullptr && layer->getSettings().levelMorphOff != 0;
                        if (fromProgram[(size_t) n] && !ownLevel)
                        {
                            const auto& p = record.program;
                            bool morphs = false;
                            if (kind == 0)
                                morphs = !p.organ.layers[(size_t) n].levelMorph.isZero();
                            else
                            {
                                const auto& morph = kind == 1 ? p.piano.layers[(size_t) n].levelMorph
                                                              : p.synth.layers[(size_t) n].levelMorph;
                                morphs = morph.wheel != 0 || morph.pedal != 0;
                            }
                            share = morphs ? 0.0f : 1.0f;
                        }
                    }
                }
                layerWeights[(size_t) (w0 + n)] = share;
            }
        auto& fader = groupFaders[(size_t) kind];
        if (!groupDragging[(size_t) kind] && overlayrefresh::isFree(fader))
            fader.setValue(anyOn ? levelMax : 0, juce::dontSendNotification);
    }
}
} // namespace tavreldaw::nord
