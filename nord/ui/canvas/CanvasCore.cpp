/*
 * Sets up the canvas, copies the engine-side panel model into it and shuts it down without leaving
 * notes sounding. The constructor builds the gesture, touch and poll helpers before starting the
 * timer that drives the canvas. applyPanelModel then refreshes the members the painters read and
 * asks for a repaint only when something differs. Both close and the destructor go through
 * commitPendingNote, which clears what it releases, so running it twice is harmless.
 */
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include "engine/TimbresProcessor.h"
#include "nord/ui/canvas/PanelGesture.h"
#include "nord/ui/canvas/PanelPoll.h"
#include "nord/ui/canvas/PanelTouch.h"

namespace tavreldaw::nord
{
NordPanelCanvas::NordStage4FaithfulCanvas(TimbresProcessor* engine, int engineChannel)
    : processor(engine), channel(engineChannel)
{
    // The delayed call cannot be cancelled and may run after the canvas is gone, so the function
    // passed in must check for that itself.
    scheduleAfter = [](int delayMs, std::function<void()> check) {
        juce::Timer::callAfterDelay(delayMs, std::move(check));
    };
    // Looks the pointer up by its index and asks for its present state, without relying on a
    // mouse-up having arrived. An index that is not found counts as released.
    sourceIsDown = [](int source) {
        for (const auto& s : juce::Desktop::getInstance().getMouseSources())
            if (s.getIndex() == source)
                return s.isDragging() || s.getCurrentModifiers().isAnyMouseButtonDown();
        return false;
    };
    gesture = std::make_unique<PanelGesture>(*this);
    touch = std::make_unique<PanelTouch>(*this);
    poll = std::make_unique<PanelPoll>(*this);
    setOpaque(false);
    timerHz = 30;
    // 33 ms is about 30 ticks a second and has to stay in step with timerHz.
    startTimer(33);
}

NordPanelCanvas::~NordStage4FaithfulCanvas()
{
    // The timer stops first so that no tick meets a half-destroyed canvas. The note-offs then go
    // to the engine, which must therefore outlive the canvas.
    stopTimer();
    commitPendingNote();
}

void NordPanelCanvas::applyPanelModel(const PanelModel& m)
{
    bool changed = false;
    // Copies a value only when it differs and remembers that, so many changes cost one repaint and
    // an unchanged model costs none.
    const auto set = [&changed](auto& member, const auto& value) {
        if (!(member == value))
        {
            member = value;
            changed = true;
        }
    };
    set(texts.slotText, m.slotLabel);
    set(texts.programName, m.programName);
    set(texts.organName, m.organLabel);
    set(texts.pianoName, m.pianoName);
    set(texts.pianoMissing, m.hasPianoSubtitle);
    set(texts.pianoSubstitute, m.pianoSubtitle);
    set(texts.synthName, m.synthName);
    set(texts.synthInfo, m.synthInfo);
    set(scene, m.scene);
    set(clockBpm, m.clockBpm);
    set(layerOn, m.layerOn);
    set(layerLevel, m.layerLevel);
    set(drawbars, m.drawbars);
    set(organModel, m.organModel);
    set(vibratoChorusOn, m.vibratoChorusOn);
    set(percussionOn, m.percussionOn);
    set(rotaryOn, m.rotaryRunning);
    set(rotaryFast, m.rotaryFast);
    set(rotaryStopMode, m.rotaryStopMode);
    set(synthSectionOn, m.synthSectionOn);
    set(pianoType, m.pianoType);
    set(pianoTimbre, m.pianoTimbre);
    set(pianoTouch, m.kbTouch);
    set(pianoStringRes, m.stringResOn);
    set(pianoSoftRelease, m.softReleaseOn);
    set(pedalNoiseOn, m.pedalNoiseOn);
    // The order is a contract with synthDisplayCell: 0-2 are the filter page, 3 is the oscillator
    // control and 4-6 are the amp envelope.
    const std::array<float, 7> knobs { m.filterCutoff, m.filterResonance, m.filterEnvAmount, m.oscCtrl,
                                       m.ampAttack,    m.ampDecay,        m.ampRelease };
    set(synthKnob, knobs);
    set(layerFx, m.fx);
    if (split.on != m.split.on || split.zoneOn != m.split.zoneOn || split.point != m.split.point
        || split.fade != m.split.fade)
    {
        split = m.split;
        changed = true;
    }
    set(keyboardZone, m.layerZone);
    set(percussionThird, m.percussionThird);
    set(percussionFast, m.percussionFast);
    set(percussionSoft, m.percussionSoft);
    set(vibratoChorusMode, m.vibratoChorusMode);
    set(rotaryDrive, m.rotaryDrive);
    set(pianoDynComp, m.dynComp);
    set(pianoUnison, m.unison);
    // Ordered organ, piano, synth, like sectionFocus.
    const std::array<int, 3> octaves { m.organOctave, m.pianoOctave, m.synthOctave };
    set(octaveShift, octaves);
    set(synthOscCategory, m.synthOscCategory);
    set(synthFilterOn, m.filterOn);
    set(filterBright, m.filterBright);
    set(synthFilterType, m.filterType);
    set(envExtraA, m.envExtraA);
    set(envExtraB, m.envExtraB);
    set(synthUnison, m.synthUnison);
    set(envExtraLevel, m.envExtraLevel);
    set(eqOn, m.eqOn);
    set(eqBass, m.eqBass);
    set(eqMid, m.eqMid);
    set(eqMidFreq, m.eqMidFreq);
    set(eqTreble, m.eqTreble);
    set(transposeValue, m.transpose);
    set(transposeOn, m.transposeOn);
    set(editSection, m.targetKind);
    if (changed)
        repaint();
}

void NordPanelCanvas::releaseHeldNotes()
{
    commitPendingNote();
}

void NordPanelCanvas::commitPendingNote()
{
    // Without an engine the messages are dropped, but the held state below is still cleared.
    const auto send = [this](const juce::MidiMessage& m) {
        if (processor != nullptr)
            processor->handleNordPanelMidi(m);
    };
    if (mouseNote >= 0)
    {
        send(juce::MidiMessage::noteOff(1, mouseNote, (juce::uint8) 0));
        mouseNote = -1;
    }
    // Each flag is cleared as it is read, so a later call sends nothing for that note.
    for (int note = 0; note < 128; ++note)
        if (std::exchange(mouseHeldNote[(size_t) note], false))
            send(juce::MidiMessage::noteOff(1, note, (juce::uint8) 0));
    // 8192 is the centre of the 14-bit pitch wheel range (0 to 16383), so the bend returns to
    // neutral.
    if (std::exchange(pitchBent, false))
        send(juce::MidiMessage::pitchWheel(1, 8192));
}

void NordPanelCanvas::close()
{
    commitPendingNote();
    // An edit made in LIVE MODE just before the editor closes is kept: the
    // store it armed runs now instead of being dropped with the timer.
    flushAutoStore();
    closing = true;
    stopTimer();
    // Forgets any drag or press in progress, so that a late pointer event finds nothing to
    // continue.
    dragMode = 0;
    dragControl = 0;
    pressedControl = 0;
    if (touch != nullptr)
        touch->clear();
}
} // namespace tavreldaw::nord
