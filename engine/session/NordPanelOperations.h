#pragma once

#include "nord/engine/NordLayerFxState.h"

class TimbresProcessor;
class NordSession;

// What the drawn stage-keyboard panel and its overlay do to the session: each
// operation changes the session's program and then pushes the change into the
// engine channel that plays the section, so it is heard at once. Sections are
// addressed as in NordSession: type 0 organ (layer 0..1), 1 piano (0..1),
// 2 synth (0..2). `channel` is the panel's channel; the setters that take it
// start the session on it when there is none yet.
//
// Every setter clamps its arguments, ignores sections that do not exist and,
// when no channel can be found, keeps the new value in the program only.
//
// Thread contract: message thread. The organ parameters, layer settings and
// effect states reach the audio thread through their owners' own hand-overs.
class NordPanelOperations
{
public:
    NordPanelOperations(TimbresProcessor& engine, NordSession& session) : engine(engine), session(session) {}

    // Section buttons, layer switches and level knobs.
    void handleNordPanelButton(int channel, int type, int index);
    void toggleNordSectionLayer(int channel, int type, int index);
    void applyNordPanelValue(int channel, int type, int index, int value);

    // Effects and the program's clock, panel and transpose.
    void setNordSectionFxState(int channel, int type, int index, const NordLayerFxState& state);
    void setNordMasterClock(int channel, int bpm);
    void setNordActivePanel(int channel, int panel);
    void setNordProgramTranspose(int channel, bool on, int semitones);

    // The organ section.
    void setNordDrawbar(int channel, int layer, int drawbar, int value);
    void setNordOrganModel(int channel, int layer, int model);
    void setNordOrganPercussion(int channel, int layer, bool on, bool third, bool fast, bool soft);
    void setNordOrganVibrato(int channel, int layer, bool on, int setting);
    // drive < 0 keeps the stored drive.
    void setNordRotary(int channel, bool on, bool fast, int drive);

    // Piano and synth layers: stored only, used by the section's next load.
    void setNordPianoSettings(int layer, int voicing, int touch, int dynamicCompression, int unison,
                              bool stringResonance, bool softRelease, bool pedalNoise);
    void setNordSynthFilter(int layer, bool on, int type, bool bright, int cutoff, int resonance, int envelopeAmount);
    // Stored and handed to the layer's synth engine at once.
    void setNordSynthParams(int channel, int layer, int attack, int decay, int release, int oscillatorControl,
                            int unison, int vibratoMode, int vibratoAmount, int arpeggiatorMode);

    // Sound choices. An index inside the list picks that entry; otherwise the
    // current one moves by `step`, wrapping both ways. False when the library
    // offers nothing, no channel is found or the load fails (the program keeps
    // the choice in every case).
    bool selectNordPiano(int channel, int layer, int pianoType, int step, int index);
    bool selectNordSynthSound(int channel, int layer, bool useWave, int category, int waveStep, int sampleStep);

    // Copies layer `sourceLayer` over the section's other layers, each keeping
    // its panel switches and keyboard zone; the number of layers overwritten.
    int copyNordSectionLayer(int channel, int type, int sourceLayer);

    // The drawn panel's own names for some of the edits above.
    void setNordOrganParam(int channel, int layer, bool vibratoOn, int vibratoMode)
    {
        setNordOrganVibrato(channel, layer, vibratoOn, vibratoMode);
    }
    // Transpose -6..6; the section routing follows.
    void setNordShift(int channel, bool on, int value) { setNordProgramTranspose(channel, on, value); }
    // SCENE II is the program's second panel.
    void setNordScene(int channel, bool sceneTwo) { setNordActivePanel(channel, sceneTwo ? 1 : 0); }
    int copyNordLayer(int channel, int section, int layer) { return copyNordSectionLayer(channel, section, layer); }
    // Selects a piano type for piano layer 0..1, or steps through its models;
    // true when the layer's type or piano changed.
    bool setNordSectionParams(int channel, int layer, int pianoType, int step, int index);

    // The rotary speaker's stop angle 0..6 (both organ layers' channels take
    // it) and the organ's pitch-stick switch (likewise).
    void setNordRotaryStopAngle(int channel, int angle);
    void setNordOrganPitchStick(int channel, bool on);
    // The master clock's KB sync: 0 off, 1 soft (restart unless near the last
    // key-up phase), 2 on; then the clock state the audio side reads.
    void setNordClockSync(int channel, int mode);
    void updateNordClockSync();
    // KB HOLD for the synth section: every synth layer's channel holds while
    // its layer is on.
    void setNordSynthKbHold(int channel, bool on);
    // The channel of synth layer 0..2 plays its record again (settings that
    // its voices take only when they are built).
    void applyNordSynthLayer(int layer);

    // Tells the host the display name of channel 0..13's sound.
    void reportChannelSoundFile(int channel);

private:
    bool layerActive(int type, int index) const;
    void switchLayerOn(int type, int index);
    // The channel that plays the section (-1 none), or, when the layer is on
    // in the active panel and unbound, the first free channel it was loaded
    // into.
    int bindLayer(int type, int index);
    // The section load into `channel` (the section binds there on success).
    bool loadSection(int channel, int type, int index);
    // The section's level as a gain: the carrier's session gain or the
    // channel's volume.
    void setSectionLevel(int channel, float gain);
    // The layer engine on the channel takes its level from the panel now.
    void markLevelSetByPanel(int channel);
    void pushOrganWord(int channel, int layer);
    void setOrganParameter(int channel, int index, float value);

    TimbresProcessor& engine;
    NordSession& session;
};
