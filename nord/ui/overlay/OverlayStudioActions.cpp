// What the Studio view's widgets do to the engine. Every action writes the
// engine and then refreshes, so the widgets always show the engine's value,
// never the click itself.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/layer/NordLayerInstance.h"

#include <cmath>

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace
{
// Selects the field writePianoSetting() changes. The first three take a value, while the last
// three flip the current state and ignore the value.
enum PianoSetting
{
    pianoVoicing,
    pianoTouch,
    pianoDynComp,
    pianoStringRes,
    pianoSoftRelease,
    pianoPedalNoise
};

// Layer lookups by channel accept 0..13; a negative channel stands for a layer that is not bound.
bool validChannel(int c) noexcept
{
    return c >= 0 && c < 14;
}

bool shiftHeld()
{
    return juce::ModifierKeys::currentModifiers.isShiftDown();
}

// The amount a unit takes when it is switched on at 0.
int defaultFxAmount(int unit)
{
    switch (unit)
    {
        case 3: return 58;
        case 4: return 46;
        case 5: return 54;
        default: return 64;
    }
}

// Writes one unit's switch and amount. Units are 0 and 1 for the two mods, 2 amp, 3 compressor, 4
// delay and 5 reverb. The amp has no amount here, and an unknown unit changes nothing.
void setUnit(NordLayerFxState& s, int unit, bool on, int amount)
{
    const auto flag = static_cast<std::uint8_t>(on ? 1 : 0);
    switch (unit)
    {
        case 0: s.mod1On = flag, s.mod1Amount = amount; break;
        case 1: s.mod2On = flag, s.mod2Amount = amount; break;
        case 2: s.ampOn = flag; break;
        case 3: s.compOn = flag, s.compAmount = amount; break;
        case 4: s.delayOn = flag, s.delayMix = amount; break;
        case 5: s.reverbOn = flag, s.reverbAmount = amount; break;
        default: break;
    }
}

// The reading side of setUnit() with the same numbering. The amp reports amount 0, so callers must
// treat unit 2 apart before they read 0 as silent.
std::pair<bool, int> unitState(const NordLayerFxState& s, int unit)
{
    switch (unit)
    {
        case 0: return { s.mod1On != 0, s.mod1Amount };
        case 1: return { s.mod2On != 0, s.mod2Amount };
        case 2: return { s.ampOn != 0, 0 };
        case 3: return { s.compOn != 0, s.compAmount };
        case 4: return { s.delayOn != 0, s.delayMix };
        case 5: return { s.reverbOn != 0, s.reverbAmount };
        default: return { false, 0 };
    }
}
} // namespace

// ---- Piano ----

void Overlay::writePianoSetting(int which, int value)
{
    // Two routes: with a layer instance on the piano channel, its settings are edited and then
    // copied to the program if a session is active. Without an instance, only the program is
    // written, and without a session either nothing happens.
    const int pianoChannel = pianoLayerChannel();
    auto* instance = validChannel(pianoChannel) ? processor.nordLayers().layer(pianoChannel) : nullptr;
    if (instance != nullptr)
    {
        auto s = instance->getSettings();
        switch (which)
        {
            case pianoVoicing: s.voicing = juce::jlimit(0, 5, value); break;
            case pianoTouch: s.touch = juce::jlimit(0, 2, value); break;
            case pianoDynComp: s.dynComp = juce::jlimit(0, 3, value); break;
            // The three switches flip the instance's own state, not a button's, so a stale widget
            // cannot write the wrong value.
            case pianoStringRes: s.stringRes = s.stringRes != 0 ? 0 : 1; break;
            case pianoSoftRelease: s.softRelease = s.softRelease != 0 ? 0 : 1; break;
            case pianoPedalNoise: s.pedalNoise = s.pedalNoise != 0 ? 0 : 1; break;
            default: break;
        }
        instance->setSettings(s); // raises the layer's pending (dirty) flag
        if (processor.stageSession().isActive())
            processor.stageSession().syncNordPianoSettingsFromChannel(pianoLayer, pianoChannel);
        refresh();
        return;
    }
    if (!processor.stageSession().isActive())
        return;
    // setNordPianoSettings() takes the whole group of settings at once, so the current ones are
    // read first and the unchanged ones are passed back as they were.
    const auto l = processor.stageSession().record().program.piano.layers[(size_t) juce::jlimit(0, 1, pianoLayer)];
    int voicing = l.voicing, touch = l.kbTouch, dynComp = l.dynComp;
    bool stringRes = l.stringResonance != 0, softRelease = l.softRelease != 0, pedalNoise = l.pedalNoise != 0;
    switch (which)
    {
        case pianoVoicing: voicing = juce::jlimit(0, 5, value); break;
        case pianoTouch: touch = juce::jlimit(0, 2, value); break;
        case pianoDynComp: dynComp = juce::jlimit(0, 3, value); break;
        case pianoStringRes: stringRes = !stringRes; break;
        case pianoSoftRelease: softRelease = !softRelease; break;
        case pianoPedalNoise: pedalNoise = !pedalNoise; break;
        default: break;
    }
    processor.stageSession().panel().setNordPianoSettings(pianoLayer, voicing, touch, dynComp, l.unison, stringRes, softRelease, pedalNoise);
    refresh();
}

void Overlay::setPianoVoicing(int value)
{
    writePianoSetting(pianoVoicing, value);
}
void Overlay::setPianoTouch(int value)
{
    writePianoSetting(pianoTouch, value);
}
void Overlay::setPianoDynComp(int value)
{
    writePianoSetting(pianoDynComp, value);
}
void Overlay::toggleStringRes()
{
    // The 0 is a filler: a switch flips whatever is stored.
    writePianoSetting(pianoStringRes, 0);
}
void Overlay::toggleSoftRelease()
{
    writePianoSetting(pianoSoftRelease, 0);
}
void Overlay::togglePedalNoise()
{
    writePianoSetting(pianoPedalNoise, 0);
}

// `kind` 2 means the synth and any other value the piano. The value is limited to 0..3.
void Overlay::setUnison(int value, int kind)
{
    value = juce::jlimit(0, 3, value);
    const bool synth = kind == 2;
    auto& session = processor.stageSession();
    const int target = synth ? synthLayerChannel() : pianoLayerChannel();
    if (auto* instance = validChannel(target) ? processor.nordLayers().layer(target) : nullptr)
    {
        auto s = instance->getSettings();
        s.unison = value;
        instance->setSettings(s);
        // A piano edit ends here, since the sync carries the instance's settings to the program. A
        // synth edit goes on, because its program value is written separately below.
        if (!synth)
        {
            if (session.isActive())
                processor.stageSession().syncNordPianoSettingsFromChannel(pianoLayer, target);
            refresh();
            return;
        }
    }
    if (!session.isActive())
    {
        refresh();
        return;
    }
    const auto& p = session.record().program;
    if (synth)
    {
        // Only unison changes; the envelope, oscillator, vibrato and arpeggiator values are handed
        // back from the program.
        const auto& l = p.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)];
        processor.stageSession().panel().setNordSynthParams(channel, synthLayer, l.ampEnvAttack, l.ampEnvDecay, l.ampEnvRelease, l.oscControl,
                                     value, l.vibratoMode, l.vibratoAmount, l.arpMode);
    }
    else
    {
        const auto& l = p.piano.layers[(size_t) juce::jlimit(0, 1, pianoLayer)];
        processor.stageSession().panel().setNordPianoSettings(pianoLayer, l.voicing, l.kbTouch, l.dynComp, value, l.stringResonance != 0,
                                       l.softRelease != 0, l.pedalNoise != 0);
    }
    refresh();
}

// Takes the knob's percent, where 100 is a level of 1.0, and caps it at 1.5. While the controls
// are being updated the value is ignored.
void Overlay::setStringResLevel(double percent)
{
    if (updatingControls)
        return;
    const int pianoChannel = pianoLayerChannel();
    auto& session = processor.stageSession();
    if (auto* instance = validChannel(pianoChannel) ? processor.nordLayers().layer(pianoChannel) : nullptr)
    {
        auto s = instance->getSettings();
        s.stringResLevel = (float) juce::jlimit(0.0, 1.5, percent / 100.0);
        // Raising the level past 1 percent also switches the resonance on, as it would otherwise
        // stay silent. Lowering it again does not switch it off.
        if (s.stringResLevel > 0.01f && s.stringRes == 0)
            s.stringRes = 1;
        instance->setSettings(s);
        if (session.isActive())
            processor.stageSession().syncNordPianoSettingsFromChannel(pianoLayer, pianoChannel);
    }
    else if (session.isActive())
    {
        const auto l = session.record().program.piano.layers[(size_t) juce::jlimit(0, 1, pianoLayer)];
        // Without an instance the level itself is not passed on; the percent only decides whether
        // the resonance is switched on, and one already on stays on.
        processor.stageSession().panel().setNordPianoSettings(pianoLayer, l.voicing, l.kbTouch, l.dynComp, l.unison,
                                       l.stringResonance != 0 || percent > 1.0, l.softRelease != 0, l.pedalNoise != 0);
    }
    refresh();
}

// ---- Organ ----

void Overlay::toggleOrganPercussion(int which)
{
    // Order is on, third, fast, soft, matching both `which` and the arguments below. Without an
    // active session all four start as off, so the press switches just one on.
    std::array<bool, 4> flags {};
    const auto& session = processor.stageSession();
    if (session.isActive())
    {
        const auto& l = session.record().program.organ.layers[(size_t) juce::jlimit(0, 1, organLayer)];
        flags = { l.percussionOn != 0, l.percussionThird != 0, l.percussionFast != 0, l.percussionSoft != 0 };
    }
    if (which < 0 || which > 3)
        return;
    flags[(size_t) which] = !flags[(size_t) which];
    processor.stageSession().panel().setNordOrganPercussion(channel, organLayer, flags[0], flags[1], flags[2], flags[3]);
    refresh();
}

void Overlay::toggleOrganVibrato()
{
    bool on = false;
    // The mode used when no session is active. Otherwise it comes from the field that belongs to
    // the layer's organ model, since each model keeps its own vibrato mode.
    int mode = 2;
    const auto& session = processor.stageSession();
    if (session.isActive())
    {
        const auto& organ = session.record().program.organ;
        const auto& l = organ.layers[(size_t) juce::jlimit(0, 1, organLayer)];
        on = l.vibratoOn != 0;
        mode = l.model == 1 ? organ.vibratoModeVox : l.model == 2 ? organ.vibratoModeFarfisa : organ.vibratoModeB3;
    }
    processor.stageSession().panel().setNordOrganVibrato(channel, organLayer, !on, mode);
    refresh();
}

// Choosing a speed also starts the rotary, as the second argument is fixed to true. The factor
// 1.27 turns the drive knob's 0..100 into 0..127, so 40 becomes 51.
void Overlay::setRotarySpeed(bool fast)
{
    processor.stageSession().panel().setNordRotary(channel, true, fast, (int) std::lround(driveKnob.getValue() * 1.27));
    refresh();
}

// ---- Effects ----

void Overlay::toggleFxUnit(int unit)
{
    auto state = targetFxState();
    auto [on, amount] = unitState(state, unit);
    on = !on;
    // Switching off keeps the amount for the next time. Switching on at 0 would have no audible
    // effect, so a default steps in; the amp has no amount in this scheme and is left out.
    if (on && amount == 0 && unit != 2)
        amount = defaultFxAmount(unit);
    setUnit(state, unit, on, amount);
    const auto [kind, layer] = targetSection();
    processor.stageSession().panel().setNordSectionFxState(channel, kind, layer, state);
    refresh();
}

// The amount also drives the switch: 25 percent becomes 32 and turns the unit on, 0 turns it off.
// Unit 2 is refused because setUnit() would touch only its switch.
void Overlay::setFxAmount(int unit, double percent)
{
    if (updatingControls || unit == 2)
        return;
    const int level = juce::jlimit(0, 127, (int) std::lround(percent / 100.0 * 127.0));
    auto state = targetFxState();
    setUnit(state, unit, level > 0, level);
    const auto [kind, layer] = targetSection();
    processor.stageSession().panel().setNordSectionFxState(channel, kind, layer, state);
    refresh();
}

// ---- Splits and transpose ----

void Overlay::pressSplitButton(int index, bool shift)
{
    // The split data lives in the session's record, so a session is requested first and the press
    // is dropped if none became active.
    processor.stageSession().ensureNordSession(channel);
    auto& session = processor.stageSession();
    if (!session.isActive())
        return;
    auto& p = session.record().program;
    bool splitOn = p.splitOn != 0;
    bool low = p.splitPointOn[0] != 0, mid = p.splitPointOn[1] != 0, high = p.splitPointOn[2] != 0;
    // A reference into the record: changes to the points take effect in place, while the on flags
    // are worked on as copies and stored at the end.
    auto& pt = p.splitPoint;
    // Brings stored points into the 11 positions 0..10 before they are stepped and compared.
    for (auto& v : pt)
        v = juce::jlimit(0, 10, v);
    switch (index)
    {
        case 0:
            if (splitOn)
                splitOn = false;
            else
            {
                splitOn = true;
                // A split without any point would divide nothing, so the middle point is switched
                // on.
                if (!low && !mid && !high)
                    mid = true;
            }
            break;
        case 1:
            splitOn = true;
            // A plain press flips the point. With shift the point is switched on and moved up one
            // position, from 10 back to 0. Both also turn the split on.
            if (!shift)
                low = !low;
            else
            {
                low = true;
                pt[0] = (pt[0] + 1) % 11;
                // Keeps low <= mid <= high by pushing the upper points along: 4, 4, 6 becomes 5,
                // 5, 6.
                pt[1] = std::max(pt[1], pt[0]);
                pt[2] = std::max(pt[2], pt[1]);
            }
            break;
        case 2:
            splitOn = true;
            if (!shift)
                mid = !mid;
            else
            {
                mid = true;
                pt[1] = (pt[1] + 1) % 11;
                // The middle point can collide on both sides. Rising, it pushes the high point up;
                // wrapping from 10 to 0, it pulls the low point down to 0.
                pt[0] = std::min(pt[0], pt[1]);
                pt[2] = std::max(pt[2], pt[1]);
            }
            break;
        case 3:
            splitOn = true;
            if (!shift)
                high = !high;
            else
            {
                high = true;
                pt[2] = (pt[2] + 1) % 11;
                // The lower points follow downwards here, the middle one first because the low one
                // is compared with it. Wrapping the high point to 0 takes all three to 0.
                pt[1] = std::min(pt[1], pt[2]);
                pt[0] = std::min(pt[0], pt[1]);
            }
            break;
        case 4:
        {
            // Steps the fade width through 0, 1, 2 and back to 0. The third point's width is the
            // reference, and all three are set to the result, so unequal widths become equal.
            const int width = (juce::jlimit(0, 2, p.splitFade[2]) + 1) % 3;
            p.splitFade = { width, width, width };
            break;
        }
        default: return;
    }
    p.splitOn = splitOn ? 1 : 0;
    p.splitPointOn = { (std::uint8_t)(low ? 1 : 0), (std::uint8_t)(mid ? 1 : 0), (std::uint8_t)(high ? 1 : 0) };
    // Routing is applied only once the points, flags and fades are all stored, as the call takes
    // no arguments.
    processor.stageSession().applyNordSectionRouting();
    refresh();
}

// Steps the transpose within -6..6 semitone steps of the stored value and re-applies the routing.
void Overlay::stepTranspose(int step)
{
    processor.stageSession().ensureNordSession(channel);
    auto& session = processor.stageSession();
    if (!session.isActive())
        return;
    auto& p = session.record().program;
    // While transpose is off the stored value is ignored and counting starts at 0: a stored 4 with
    // transpose off and a step of 1 gives 1, not 5. Reaching 0 switches it off.
    const int t = juce::jlimit(-6, 6, p.transposeOn != 0 ? p.transpose + step : step);
    p.transposeOn = t != 0 ? 1 : 0;
    p.transpose = t;
    processor.stageSession().applyNordSectionRouting();
    refresh();
}

// ---- Synth filter and envelope ----

void Overlay::applySynthFilter()
{
    if (updatingControls || closing)
        return;
    // With a binding, the channel already holds the edited values and only needs copying to the
    // program. filterBinding holds the channel first and the layer second, the reverse of the
    // call's arguments.
    if (filterBinding[0] >= 0 && filterBinding[1] >= 0)
        processor.stageSession().syncNordSynthFilterFromChannel(filterBinding[1], filterBinding[0]);
    else if (processor.stageSession().isActive())
    {
        const auto& l =
            processor.stageSession().record().program.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)];
        // Without a binding the widgets are the source. The frequency is converted to its control
        // value, the other two knobs are scaled from 0..1 to 0..127, and the filter type, which
        // has its own buttons, is kept.
        processor.stageSession().panel().setNordSynthFilter(
            synthLayer, filterOnButton.getToggleState(), l.filterType, brightButton.getToggleState(),
            (int) std::lround(NordSynth::frequencyToControl((float) filterKnobs[0].getValue())),
            (int) std::lround(filterKnobs[1].getValue() * 127.0), (int) std::lround(filterKnobs[2].getValue() * 127.0));
    }
    // Redraws just the two toggles instead of calling refresh(), so the knob being turned is not
    // reloaded from the engine.
    setSkinnedToggle(filterOnButton, filterOnButton.getToggleState(), true);
    setSkinnedToggle(brightButton, brightButton.getToggleState(), true);
    repaint();
}

void Overlay::applySynthEnvelope(int knob)
{
    if (updatingControls)
        return;
    const auto& session = processor.stageSession();
    const int synthChannel = synthLayerChannel();
    auto* instance = validChannel(synthChannel) ? processor.nordLayers().layer(synthChannel) : nullptr;
    const auto knobValue = [this](int k) { return (int) std::lround(envelopeKnobs[(size_t) k].getValue()); };
    if (session.isActive())
    {
        const auto& l = session.record().program.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)];
        // The instance's unison goes first, because that is where setUnison() writes before it
        // updates the program. The program's own value serves when there is no instance.
        const int unison = instance != nullptr ? instance->getSettings().unison : juce::jlimit(0, 3, l.unison);
        // All four knobs are sent together whichever one moved, so `knob` matters only in the
        // branch without a session.
        processor.stageSession().panel().setNordSynthParams(channel, synthLayer, knobValue(0), knobValue(1), knobValue(2), knobValue(3),
                                     unison, l.vibratoMode, l.vibratoAmount, l.arpMode);
    }
    else if (instance != nullptr && instance->kind() == NordLayerInstance::synth && knob >= 0 && knob <= 3)
    {
        // Without a program the layer's own envelope is edited in place.
        const int v = knobValue(knob);
        // Only the oscillator control is stored as 0..1; the envelope knobs are converted from
        // their 0..127 value to times below.
        const float unit = juce::jlimit(0.0f, 1.0f, (float) v / 127.0f);
        auto s = instance->getSettings();
        if (knob == 3)
        {
            s.oscillatorControl = unit;
            instance->setSettings(s);
        }
        else
        {
            float attack = s.ampAttack, decay = s.ampDecay, sustain = s.ampSustain, release = s.ampRelease;
            std::uint8_t infinite = s.ampDecayInfinite;
            if (knob == 0)
                attack = NordSynth::controlToAttackTime(v);
            else if (knob == 1)
            {
                // The decay curve can report an endless hold besides a time, and that flag must
                // travel with the time. Release uses the same curve without asking for the flag.
                bool hold = false;
                decay = NordSynth::controlToDecayTime(v, &hold);
                infinite = hold ? 1 : 0;
            }
            else
                release = NordSynth::controlToDecayTime(v);
            // The envelope is set as a whole, so the stages that did not move, including the
            // sustain that has no knob here, are passed back from the settings.
            instance->setAmpEnvelope(attack, decay, sustain, release, infinite);
        }
    }
    refresh();
}

// ---- Stage EQ ----

void Overlay::applyStudioEq()
{
    if (updatingControls || closing)
        return;
    // As with the filter, a complete binding means the values are copied from the channel, and the
    // widgets are read only without one. The channel is entry 0 but goes last in the call.
    if (eqBinding[0] >= 0 && eqBinding[1] >= 0 && eqBinding[2] >= 0)
        processor.stageSession().syncNordAmpEqFromChannel(eqBinding[1], eqBinding[2], eqBinding[0]);
    else if (processor.stageSession().isActive())
    {
        auto state = targetFxState();
        // Converts -15..15 dB to -60..60, four steps per dB: 6 dB becomes 24. Values beyond the
        // range are clamped.
        const auto quarter = [](double dB) { return juce::jlimit(-60, 60, (int) std::lround(dB / 15.0 * 60.0)); };
        state.ampOn = eqOnButton.getToggleState() ? 1 : 0;
        state.eqBass = quarter(eqKnobs[0].getValue());
        state.eqMid = quarter(eqKnobs[1].getValue());
        // The treble gain is knob 3, because knob 2 is the mid frequency.
        state.eqTreble = quarter(eqKnobs[3].getValue());
        const double f = juce::jlimit(200.0, 8000.0, eqKnobs[2].getValue());
        // Logarithmic scale from 200 to 8000 Hz, a ratio of 40, onto 0..127: 200 gives 0, 500
        // gives 32 and 8000 gives 127. The clamp above keeps the logarithm's argument at 1 or
        // more.
        state.eqMidFreq = juce::jlimit(0, 127, (int) std::lround(std::log(f / 200.0) / std::log(40.0) * 127.0));
        const auto [kind, layer] = targetSection();
        processor.stageSession().panel().setNordSectionFxState(channel, kind, layer, state);
    }
    setSkinnedToggle(eqOnButton, eqOnButton.getToggleState(), true);
    repaint();
}

// ---- Panel knobs and dispatcher values ----

void Overlay::nudgeSynthKnob(int knob, float delta)
{
    // A delta of 1.0 spans the whole 0..127 range, so 0.1 moves a knob by 12.7.
    const auto step127 = [delta](double v) { return juce::jlimit(0.0, 127.0, v + (double) delta * 127.0); };
    switch (knob)
    {
        case 0:
        {
            // The cutoff is nudged on its control scale and then turned back into a frequency, so
            // equal nudges follow the curve of the control and not equal steps in Hz.
            const double control = step127(NordSynth::frequencyToControl((float) filterKnobs[0].getValue()));
            // The synchronous notification runs onValueChange before setValue() returns, so the
            // edit has gone through applySynthFilter() by the time the channel is synced at the
            // end.
            filterKnobs[0].setValue(NordSynth::controlToFrequency((float) control), juce::sendNotificationSync);
            break;
        }
        case 1:
        case 2:
        {
            auto& k = filterKnobs[(size_t) knob];
            k.setValue(juce::jlimit(0.0, 1.0, k.getValue() + (double) delta), juce::sendNotificationSync);
            break;
        }
        case 3: envelopeKnobs[3].setValue(step127(envelopeKnobs[3].getValue()), juce::sendNotificationSync); break;
        case 4:
        case 5:
        case 6:
        {
            // Knobs 4, 5 and 6 are envelope knobs 0, 1 and 2: attack, decay and release. Knob 3 is
            // the oscillator control above.
            auto& k = envelopeKnobs[(size_t) (knob - 4)];
            k.setValue(step127(k.getValue()), juce::sendNotificationSync);
            break;
        }
        default: return;
    }
    // Only the filter knobs, 0 to 2, need this copy from the bound channel; envelope edits reach
    // the program through applySynthEnvelope().
    if (knob <= 2)
        if (const int s = synthLayerChannel(); s >= 0)
            processor.stageSession().syncNordSynthFilterFromChannel(synthLayer, s);
}

void Overlay::nudgeFxAmount(int unit, float delta)
{
    if (unit < 0 || unit > 5)
        return;
    // Rounded to whole steps: a delta of 0.1 moves the amount by 13, while one below about 0.004
    // does not move it at all.
    const int d = (int) std::lround((double) delta * 127.0);
    auto state = targetFxState();
    if (unit == 2)
    {
        // The EQ unit: switched on, its own amount (the amp's drive) moved.
        state.ampOn = 1;
        state.ampDrive = juce::jlimit(0, 127, state.ampDrive + d);
    }
    else
    {
        // The switch follows the result: an amount of 10 moved by -13 ends at 0 and off, 120 moved
        // by 13 stops at 127 and on. A positive nudge therefore also wakes a unit that was off.
        const int amount = unitState(state, unit).second + d;
        if (amount < 0)
            setUnit(state, unit, false, 0);
        else
            setUnit(state, unit, std::min(amount, 127) > 0, std::min(amount, 127));
    }
    const auto [kind, layer] = targetSection();
    processor.stageSession().panel().setNordSectionFxState(channel, kind, layer, state);
    refresh();
}

void Overlay::nudgeEqKnob(int knob, float delta)
{
    if (knob == 0 || knob == 1 || knob == 3)
    {
        auto& k = eqKnobs[(size_t) knob];
        // The gain knobs cover 30 dB for a delta of 1.0, so 0.1 moves them by 3 dB within the
        // slider's own limits.
        k.setValue(juce::jlimit(k.getMinimum(), k.getMaximum(), k.getValue() + (double) delta * 30.0),
                   juce::sendNotificationSync);
    }
    else if (knob == 2)
    {
        const double f = juce::jlimit(200.0, 8000.0, eqKnobs[2].getValue());
        // The mid frequency moves along the same logarithmic scale applyStudioEq() uses. From 200
        // Hz a delta of 0.25 leads to 200 * 40^0.25, about 503 Hz.
        const double p = juce::jlimit(0.0, 1.0, std::log(f / 200.0) / std::log(40.0) + (double) delta);
        eqKnobs[2].setValue(200.0 * std::pow(40.0, p), juce::sendNotificationSync);
    }
    else if (knob == 4 && processor.stageSession().isActive())
    {
        const auto& l =
            processor.stageSession().record().program.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)];
        // Knob 4 is the vibrato amount. It goes in as the last argument, and the two -1 values
        // leave the vibrato mode and the arpeggiator mode alone.
        setSynthLayerValues(-1, -1, juce::jlimit(0, 127, l.vibratoAmount + (int) std::lround((double) delta * 127.0)));
    }
}

// A negative argument keeps the program's value. `first` is the vibrato mode, `second` the vibrato
// amount and `third` the arpeggiator mode; note that `third` comes before `second` in the
// parameter list.
void Overlay::setSynthLayerValues(int first, int third, int second)
{
    if (!processor.stageSession().isActive())
        return;
    const auto l = processor.stageSession().record().program.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)];
    processor.stageSession().panel().setNordSynthParams(channel, synthLayer, l.ampEnvAttack, l.ampEnvDecay, l.ampEnvRelease, l.oscControl,
                                 l.unison, first < 0 ? l.vibratoMode : first, second < 0 ? l.vibratoAmount : second,
                                 third < 0 ? l.arpMode : third);
    refresh();
}

// ---- Wiring ----

void Overlay::wireStudioActions()
{
    // Wraps an action so that it does nothing once the overlay is closing. It does not test
    // updatingControls, so value handlers wired through it have to do that themselves.
    const auto guarded = [this](std::function<void()> action) {
        return [this, action = std::move(action)] {
            if (!closing)
                action();
        };
    };
    for (size_t i = 0; i < pianoTimbreButtons.size(); ++i)
        pianoTimbreButtons[i].onClick = guarded([this, i] { setPianoVoicing((int) i); });
    for (size_t i = 0; i < kbTouchButtons.size(); ++i)
        kbTouchButtons[i].onClick = guarded([this, i] { setPianoTouch((int) i); });
    for (size_t i = 0; i < dynCompButtons.size(); ++i)
        dynCompButtons[i].onClick = guarded([this, i] { setPianoDynComp((int) i); });
    // activeSection is read at the click, not at wiring time, so the same buttons serve the piano
    // and the synth.
    for (size_t i = 0; i < unisonButtons.size(); ++i)
        unisonButtons[i].onClick = guarded([this, i] { setUnison((int) i, activeSection); });
    stringResButton.onClick = guarded([this] { toggleStringRes(); });
    softReleaseButton.onClick = guarded([this] { toggleSoftRelease(); });
    pedalNoiseButton.onClick = guarded([this] { togglePedalNoise(); });
    // Moving the knob in code also lands here; setStringResLevel() filters those calls by
    // updatingControls.
    resLevelKnob.onValueChange = guarded([this] { setStringResLevel(resLevelKnob.getValue()); });
    for (size_t i = 0; i < pianoCategoryButtons.size(); ++i)
        pianoCategoryButtons[i].onClick = guarded([this, i] {
            // Selects within the category with a step of 0. The refresh and the callback run only
            // when the selection reports success.
            if (processor.stageSession().panel().selectNordPiano(channel, pianoLayer, (int) i, 0, -1))
            {
                refresh();
                if (onProgramLoaded)
                    onProgramLoaded();
            }
        });
    // Steps through the models of the layer's current category, or of category 0 without a
    // session. The button handlers below capture this lambda by value, as it is a local that ends
    // with this function.
    const auto stepModel = [this](int step) {
        const auto& session = processor.stageSession();
        const int category =
            session.isActive()
                ? session.record().program.piano.layers[(size_t) juce::jlimit(0, 1, pianoLayer)].pianoType
                : 0;
        if (processor.stageSession().panel().selectNordPiano(channel, pianoLayer, category, step, -1))
        {
            refresh();
            if (onProgramLoaded)
                onProgramLoaded();
        }
    };
    modelPrevButton.onClick = guarded([stepModel] { stepModel(-1); });
    modelNextButton.onClick = guarded([stepModel] { stepModel(1); });
    sampleEditorButton.onClick = guarded([this] {
        // Falls back to the editor's own channel when the synth layer has none, and the target is
        // settled before onClose runs.
        const int s = synthLayerChannel();
        const int target = s < 0 ? channel : s;
        if (onClose)
            onClose();
        processor.stageSession().panel().reportChannelSoundFile(target);
    });

    // The synth's oscillator: use and type of the selected layer as the session holds it.
    const auto currentOscillator = [this]() -> std::pair<bool, int> {
        const auto& session = processor.stageSession();
        if (!session.isActive())
            return { false, 0 };
        const auto& l = session.record().program.synth.layers[(size_t) juce::jlimit(0, 2, synthLayer)];
        return { l.oscIsAnalog != 0, l.oscKind };
    };
    for (size_t i = 0; i < synthEngineButtons.size(); ++i)
        synthEngineButtons[i].onClick = guarded([this, i, currentOscillator] {
            // Maps the button position to the oscillator type, which is numbered differently: the
            // third button is type 4 and the fourth type 2. The first button passes false for the
            // analog flag, the others true.
            static constexpr int typeOf[4] = { 0, 1, 4, 2 };
            int type = typeOf[i];
            // Repeated FM presses alternate between the two FM types.
            if (i == 3)
            {
                const auto [used, current] = currentOscillator();
                // Type 2 in use becomes 3, and anything else, including 3, becomes 2.
                type = used && current == 2 ? 3 : 2;
            }
            processor.stageSession().panel().selectNordSynthSound(channel, synthLayer, i > 0, type, 0, 0);
            refresh();
            if (onProgramLoaded)
                onProgramLoaded();
        });
    const auto stepWave = [this, currentOscillator](int step) {
        const auto [used, type] = currentOscillator();
        // Passes the current use and type back unchanged, so only the step alters the sound.
        processor.stageSession().panel().selectNordSynthSound(channel, synthLayer, used, type, step, step);
        refresh();
        if (onProgramLoaded)
            onProgramLoaded();
    };
    wavePrevButton.onClick = guarded([stepWave] { stepWave(-1); });
    waveNextButton.onClick = guarded([stepWave] { stepWave(1); });

    // Wired without the guard because applySynthFilter() tests both closing and updatingControls
    // itself.
    filterOnButton.onClick = [this] { applySynthFilter(); };
    brightButton.onClick = [this] { applySynthFilter(); };
    for (auto& k : filterKnobs)
        k.onValueChange = [this] { applySynthFilter(); };
    for (size_t i = 0; i < filterTypeButtons.size(); ++i)
        filterTypeButtons[i].onClick = guarded([this, i] {
            // Without a bound channel the type goes straight to the program along with the other
            // filter widgets. With one, the channel's parameter is written first and the program
            // is then synced from it.
            const int s = synthLayerChannel();
            if (s < 0)
            {
                if (processor.stageSession().isActive())
                    processor.stageSession().panel().setNordSynthFilter(
                        synthLayer, filterOnButton.getToggleState(), (int) i, brightButton.getToggleState(),
                        (int) std::lround(NordSynth::frequencyToControl((float) filterKnobs[0].getValue())),
                        (int) std::lround(filterKnobs[1].getValue() * 127.0),
                        (int) std::lround(filterKnobs[2].getValue() * 127.0));
            }
            else if (validChannel(s))
            {
                if (auto* type = processor.channelParameters(s).nFilterType)
                {
                    // The gesture brackets let a plugin host record the change as one automation
                    // edit.
                    type->beginChangeGesture();
                    *type = (int) i;
                    type->endChangeGesture();
                }
                processor.stageSession().syncNordSynthFilterFromChannel(synthLayer, s);
            }
            refresh();
        });
    for (size_t i = 0; i < envelopeKnobs.size(); ++i)
        envelopeKnobs[i].onValueChange = [this, i] { applySynthEnvelope((int) i); };

    for (size_t i = 0; i < organModelButtons.size(); ++i)
        organModelButtons[i].onClick = guarded([this, i] {
            processor.stageSession().panel().setNordOrganModel(channel, organLayer, (int) i);
            refresh();
            if (onProgramLoaded)
                onProgramLoaded();
        });
    for (size_t i = 0; i < drawbars.size(); ++i)
        drawbars[i].onValueChange = [this, i] {
            // Drawbar moves are written without a refresh, so the sliders are not reloaded in the
            // middle of a drag.
            if (updatingControls || closing)
                return;
            processor.stageSession().panel().setNordDrawbar(channel, organLayer, (int) i, (int) std::lround(drawbars[i].getValue()));
        };
    percOnButton.onClick = guarded([this] { toggleOrganPercussion(0); });
    percThirdButton.onClick = guarded([this] { toggleOrganPercussion(1); });
    percFastButton.onClick = guarded([this] { toggleOrganPercussion(2); });
    percSoftButton.onClick = guarded([this] { toggleOrganPercussion(3); });
    vibratoButton.onClick = guarded([this] { toggleOrganVibrato(); });
    rotaryButtons[0].onClick = guarded([this] {
        const auto& session = processor.stageSession();
        const auto& organ = session.record().program.organ;
        const bool running = session.isActive() && organ.rotaryOn != 0;
        const bool fast = session.isActive() && organ.rotaryFast != 0;
        processor.stageSession().panel().setNordRotary(channel, !running, !fast, (int) std::lround(driveKnob.getValue() * 1.27));
        refresh();
    });
    rotaryButtons[1].onClick = guarded([this] { setRotarySpeed(false); });
    rotaryButtons[2].onClick = guarded([this] { setRotarySpeed(true); });
    driveKnob.onValueChange = [this] {
        if (updatingControls || closing)
            return;
        const auto& session = processor.stageSession();
        const auto& organ = session.record().program.organ;
        // Changing the drive resends the current run state and speed, because the call sets all
        // three. Without a session the rotary counts as running and slow.
        processor.stageSession().panel().setNordRotary(channel, !session.isActive() || organ.rotaryOn != 0,
                                session.isActive() && organ.rotaryFast != 0,
                                (int) std::lround(driveKnob.getValue() * 1.27));
    };

    for (size_t i = 0; i < fxButtons.size(); ++i)
        fxButtons[i].onClick = guarded([this, i] {
            // Buttons and knobs share this table from widget position to unit number. Shift steps
            // the effect type, but only for the two mod units; elsewhere it is ignored and the
            // unit toggles.
            const int unit = fxUnitOfButton[i];
            if (unit <= 1 && shiftHeld())
                stepEffectType(unit, 1);
            else
                toggleFxUnit(unit);
        });
    // The guard covers closing, and setFxAmount() itself drops changes made while the controls are
    // being updated.
    for (size_t i = 0; i < fxKnobs.size(); ++i)
        fxKnobs[i].onValueChange = guarded([this, i] { setFxAmount(fxUnitOfButton[i], fxKnobs[i].getValue()); });

    // Shift is sampled at the click and passed in, so pressSplitButton() does not depend on the
    // keyboard state.
    for (size_t i = 0; i < splitButtons.size(); ++i)
        splitButtons[i].onClick = guarded([this, i] { pressSplitButton((int) i, shiftHeld()); });
    transposeDownButton.onClick = guarded([this] { stepTranspose(-1); });
    transposeUpButton.onClick = guarded([this] { stepTranspose(1); });

    // applyStudioEq() makes its own checks, so these need no guard. The nudges also arrive here,
    // as they move the knobs with a synchronous notification.
    eqOnButton.onClick = [this] { applyStudioEq(); };
    for (auto& k : eqKnobs)
        k.onValueChange = [this] { applyStudioEq(); };
}
} // namespace tavreldaw::nord
