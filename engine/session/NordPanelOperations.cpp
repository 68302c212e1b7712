// The stage-keyboard panel's edits of the session, pushed into the channels
// that play its sections.
#include "engine/session/NordPanelOperations.h"

#include "engine/TimbresProcessor.h"
#include "engine/session/NordSession.h"
#include "library/SoundNames.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/formats/NordNameHash.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/synth/osc/NordSynthOscillatorCatalogue.h"
#include "organ/engine/TavrelOrganParameterSet.h"

#include <algorithm>
#include <cstring>
#include <utility>

using tavrel::engine::isValidChannel;
using tavrel::engine::readBool;
using tavrel::engine::readFloat;
using tavrel::engine::setParameterValue;
using tavreldaw::nord::NordLayerInstance;
using tavreldaw::nord::Stage4Program;

namespace
{
// The index of an organ layer parameter, read from the organ's own table; -1
// (which the organ ignores) when it has none of that name.
int organParameter(const char* id)
{
    // Compares text, not pointers, since the table holds its own strings. The search runs again on
    // every call, so an id that is misspelt here shows up only as an edit that has no effect.
    for (std::uint16_t i = 0; i < tavreldaw::organ::kNumOrganParameters; ++i)
        if (std::strcmp(tavreldaw::organ::descriptor(i).id, id) == 0)
            return i;
    return -1;
}

// The channel's rotMode choices.
constexpr int kRotarySlow = 0, kRotaryStop = 1, kRotaryFast = 2;

// Scanner mode of the organ layer for the B3 family's six settings
// (V1, C1, V2, C2, V3, C3).
constexpr int kB3Scanner[6] = { 1, 4, 2, 5, 3, 6 };

// The section level knob's default when a layer comes on without a level.
constexpr int kPanelDefaultLevel = 100;

// What every layer of a section shares: panel switches, level and its morphs,
// and the section's own panel switches.
struct LayerView
{
    // These point into the program itself, so a write through a view edits the session. A view is
    // meant for one edit: it is valid only while that program object stays where it is.
    std::uint8_t* onA = nullptr;
    std::uint8_t* onB = nullptr;
    std::int32_t* level = nullptr;
    NordMorphAmounts* morph = nullptr;
    std::uint8_t* sectionA = nullptr;
    std::uint8_t* sectionB = nullptr;
};

// One template serves the three section types, because it uses only member names they share. The
// order in the braces must follow LayerView's fields: onA and onB have the same type, so swapping
// them would still compile. `index` is used unchecked.
template <typename Section>
LayerView viewOf(Section& section, int index)
{
    auto& l = section.layers[(size_t) index];
    return { &l.onPanelA, &l.onPanelB, &l.level, &l.levelMorph, &section.sectionOnPanelA, &section.sectionOnPanelB };
}

// Only for sections that exist (NordSession::sectionSlot >= 0).
LayerView layerView(Stage4Program& p, int type, int index)
{
    if (type == NordSession::organ)
        return viewOf(p.organ, index);
    if (type == NordSession::piano)
        return viewOf(p.piano, index);
    return viewOf(p.synth, index);
}

// The stored copy of a section's effect state: organ, piano layers, synth layers.
int fxSnapshotIndex(int type, int index)
{
    // Both organ layers use entry 0, as they share one effect state. Piano layers take 1 and 2,
    // synth layers 3 to 5: synth layer 2 gives 3 + 2 = 5.
    return type == NordSession::organ ? 0 : type == NordSession::piano ? 1 + index : 3 + index;
}

int wrapPosition(int current, int step, int count)
{
    // With no current entry the first one is taken, whatever the step.
    if (current < 0)
        return 0;
    // A remainder keeps the sign of the dividend, so stepping back from the first entry needs the
    // second line: current 0, step -1, count 5 gives -1, then (-1 + 5) % 5 = 4. `count` must be
    // above zero; the callers return early on an empty list.
    const int moved = (current + step) % count;
    return (moved + count) % count;
}

// The clock-driven parts of a synth layer: its LFO and the bases its morphs
// move from, and the tempo they were built for.
void copyModulation(NordLayerSettings& to, const NordLayerSettings& from)
{
    // Copied field by field, so the rest of the playing layer's settings, such as its envelope, is
    // kept. A new setting that depends on the tempo has to be added here as well, or a clock
    // change will leave it at its old value.
    to.lfoWave = from.lfoWave;
    to.lfoTempoSync = from.lfoTempoSync;
    to.lfoRate = from.lfoRate;
    to.lfoDestination = from.lfoDestination;
    to.lfoAmount = from.lfoAmount;
    to.lfoRateBase = from.lfoRateBase;
    to.lfoAmountBase = from.lfoAmountBase;
    to.lfoDestinationCode = from.lfoDestinationCode;
    to.lfoRateSync = from.lfoRateSync;
    to.tempo = from.tempo;
}

// Kept apart from copyModulation() because setNordSynthParams() replaces the arpeggiator while
// leaving the LFO alone.
void copyArpeggiator(NordLayerSettings& to, const NordLayerSettings& from)
{
    to.arpOn = from.arpOn;
    to.arpTempoSync = from.arpTempoSync;
    to.arpKeySync = from.arpKeySync;
    to.arpMode = from.arpMode;
    to.arpNoteOrder = from.arpNoteOrder;
    to.arpRangeSemitones = from.arpRangeSemitones;
    to.arpGateSmoothing = from.arpGateSmoothing;
    to.arpRate = from.arpRate;
    to.arpRangeBase = from.arpRangeBase;
    to.arpRateBase = from.arpRateBase;
    to.arpRateSync = from.arpRateSync;
}

// Null covers an unbound or invalid channel, a channel without a layer and a layer of another
// kind, so callers can pass a sectionChannel entry without checking it first.
NordLayerInstance* synthLayerOn(TimbresProcessor& engine, int channel)
{
    auto* layer = isValidChannel(channel) ? engine.nordLayers().layer(channel) : nullptr;
    return layer != nullptr && layer->kind() == NordLayerInstance::synth ? layer : nullptr;
}
} // namespace

//==============================================================================
// Shared steps

bool NordPanelOperations::layerActive(int type, int index) const
{
    // Answers from the stored program alone. A layer can be active here and still have no channel,
    // for instance when none was free.
    const auto& p = session.record().program;
    return type == NordSession::organ   ? p.isOrganLayerActive(index)
           : type == NordSession::piano ? p.isPianoLayerActive(index)
                                        : p.isSynthLayerActive(index);
}

// Sets the switches of the panel in use and leaves the other panel's as they are. The section's
// switch goes on together with the layer's. Only the record changes, so the caller has to load or
// apply the layer afterwards.
void NordPanelOperations::switchLayerOn(int type, int index)
{
    auto& p = session.record().program;
    const auto v = layerView(p, type, index);
    if (p.activePanel == 1)
        *v.onB = 1, *v.sectionB = 1;
    else
        *v.onA = 1, *v.sectionA = 1;
}

bool NordPanelOperations::loadSection(int channel, int type, int index)
{
    // A failed load returns before the binding and the mask are written here.
    if (!session.placement().loadNordSessionSectionIntoChannel(channel, type, index))
        return false;
    // The section is played there now, whatever the load recorded.
    auto& rec = session.record();
    // The mask has one bit per channel: channel 5 adds 1 << 5 = 32. `channel` must be valid by
    // this point, since shifting by a negative count is undefined.
    rec.sectionChannel[(size_t) NordSession::sectionSlot(type, index)] = channel;
    rec.channelMask |= 1u << channel;
    return true;
}

// Returns the layer's channel and looks for one only when the layer is active but unbound. A layer
// that is off therefore takes up no channel when one of its controls moves; the result is negative
// and the edit stays in the record.
int NordPanelOperations::bindLayer(int type, int index)
{
    const auto& rec = session.record();
    const int bound = rec.sectionChannel[(size_t) NordSession::sectionSlot(type, index)];
    if (bound >= 0 || !layerActive(type, index))
        return bound;
    const int free = session.findFreeChannel(rec.carrierChannel);
    return free >= 0 && loadSection(free, type, index) ? free : -1;
}

// The carrier is tested first, because its section level is held in carrierGain and its own volume
// parameter must not be overwritten. Both callers run updateNordSessionChannels() afterwards.
void NordPanelOperations::setSectionLevel(int channel, float gain)
{
    auto& rec = session.record();
    if (channel == rec.carrierChannel)
        rec.carrierGain = gain;
    else if (isValidChannel(channel))
        setParameterValue(engine.channelParameters(channel).vol, gain);
}

// Both callers arrive with the record's level morph empty, and this passes the same state on to
// the layer that was already built, so that the level set by hand stands.
void NordPanelOperations::markLevelSetByPanel(int channel)
{
    auto* layer = isValidChannel(channel) ? engine.nordLayers().layer(channel) : nullptr;
    if (layer == nullptr)
        return;
    // `auto` makes a copy here, so the change reaches the layer only through setSettings() below.
    auto settings = layer->getSettings();
    settings.levelMorphOff = 1;
    layer->setSettings(settings); // publishes and marks the layer for a rebuild
}

// Reads the organ section from the record, so an edit must be stored before this is called. With
// no valid channel nothing is sent and the stored edit remains.
void NordPanelOperations::pushOrganWord(int channel, int layer)
{
    if (isValidChannel(channel))
        session.applyNordOrganDrawbars(channel, session.record().program.organ, layer, false);
}

// Does nothing for an unbound channel or one whose record has no organ, which lets
// setNordOrganVibrato() pass its sectionChannel entry as it is.
void NordPanelOperations::setOrganParameter(int channel, int index, float value)
{
    auto* record = isValidChannel(channel) ? engine.getChannel(channel) : nullptr;
    if (record != nullptr && record->organ != nullptr)
        record->organ->setParameter(index, value);
}

//==============================================================================
// Buttons, layer switches and level knobs

void NordPanelOperations::handleNordPanelButton(int channel, int type, int index)
{
    // The routes are tried in order. A session that is exclusive or already plays the section has
    // its program edited. Failing that, a channel found for the section has its on switch flipped,
    // or the pad is switched through the host's callbacks. What is left goes to
    // toggleNordSectionLayer(), which can start a session.
    if (NordSession::sectionSlot(type, index) < 0)
        return;
    if (session.isActive())
    {
        const auto& rec = session.record();
        if (rec.exclusive || rec.sectionChannel[(size_t) NordSession::sectionSlot(type, index)] >= 0)
        {
            toggleNordSectionLayer(channel, type, index);
            return;
        }
    }
    const int target = session.resolveNordPanelChannel(channel, type, index);
    if (target < 0)
    {
        const auto& pads = session.getPadHostCallbacks();
        // Without a padActive callback the pad's state can't be asked, so the button then only
        // switches it on.
        if (session.isNordSectionOnPad(channel, type, index) && pads.setPadActive)
            pads.setPadActive(pads.padActive ? !pads.padActive() : true);
        else
            toggleNordSectionLayer(channel, type, index);
    }
    else
    {
        const auto& params = engine.channelParameters(target);
        // Read before `on` is written, as the tests below need the state from before the press.
        const bool wasActive = session.isNordSectionActive(channel, type, index);
        setParameterValue(params.on, wasActive ? 0.0f : 1.0f);
        if (!wasActive)
        {
            // Switching on also has to make the channel audible: mute is lifted, and a volume of
            // practically zero is replaced by the default level. A higher volume is kept.
            setParameterValue(params.mute, 0.0f);
            if (params.vol != nullptr && readFloat(params.vol, 1.0f) <= 0.0005f)
                setParameterValue(params.vol, NordSynth::controlToGain((float) kPanelDefaultLevel));
        }
    }
    engine.sendChangeMessage();
}

void NordPanelOperations::toggleNordSectionLayer(int channel, int type, int index)
{
    session.ensureNordSession(channel);
    if (!session.isActive() || NordSession::sectionSlot(type, index) < 0)
        return;
    auto& p = session.record().program;
    const auto v = layerView(p, type, index);
    // Taken before the switch is written, since everything below depends on the old state.
    const bool wasActive = layerActive(type, index);
    const bool panelB = p.activePanel == 1;
    (panelB ? *v.onB : *v.onA) = wasActive ? 0 : 1;
    bool raised = false;
    if (!wasActive)
    {
        (panelB ? *v.sectionB : *v.sectionA) = 1;
        // A layer coming on at 4 or less with no morph would be next to silent, so it gets the
        // default: 3 becomes 100, while 5 stays 5. With a morph set, the low level is left as it
        // is, because the morph can move it.
        if (*v.level <= 4 && v.morph->isZero())
        {
            *v.level = kPanelDefaultLevel;
            raised = true;
        }
    }
    session.applyNordSession();

    // Looked up after applyNordSession() and not before, so that a channel bound during that call
    // is the one whose level is set.
    const int bound = session.record().sectionChannel[(size_t) NordSession::sectionSlot(type, index)];
    if (raised && bound >= 0)
    {
        // Needed only when the level was raised here; otherwise the stored level was not touched.
        markLevelSetByPanel(bound);
        setSectionLevel(bound, NordSynth::controlToGain((float) kPanelDefaultLevel));
        session.updateNordSessionChannels();
        engine.sendChangeMessage();
    }
}

void NordPanelOperations::applyNordPanelValue(int channel, int type, int index, int value)
{
    const int slot = NordSession::sectionSlot(type, index);
    if (slot < 0)
        return;
    // Clamped before the gain is derived, so 140 gives the same gain and the same stored level as
    // 127.
    value = juce::jlimit(0, 127, value);
    const float gain = NordSynth::controlToGain((float) value);

    // The session takes the knob when it is exclusive or already plays this section. Otherwise the
    // value is offered to a channel found for the section, then to the pad, and only after both
    // does a session come into play.
    const bool sessionPath =
        session.isActive() && (session.record().exclusive || session.record().sectionChannel[(size_t) slot] >= 0);
    if (!sessionPath)
    {
        if (const int target = session.resolveNordPanelChannel(channel, type, index); target >= 0)
        {
            const auto& params = engine.channelParameters(target);
            setParameterValue(params.vol, gain);
            // At 0 only the volume changes and the switches stay as they are. Any value above 0
            // also switches the channel on and lifts its mute, each written only if it differs.
            if (value > 0)
            {
                if (!readBool(params.on, true))
                    setParameterValue(params.on, 1.0f);
                if (readBool(params.mute, false))
                    setParameterValue(params.mute, 0.0f);
            }
            engine.sendChangeMessage();
            return;
        }
        const auto& pads = session.getPadHostCallbacks();
        if (session.isNordSectionOnPad(channel, type, index) && pads.setPadLevel)
        {
            // The pad is woken from 5 upwards, and only if the host can both report and set its
            // state. The level is sent in either case, so 4 changes the level of a pad that stays
            // off.
            if (value > 4 && pads.setPadActive && pads.padActive && !pads.padActive())
                pads.setPadActive(true);
            pads.setPadLevel(value);
            engine.sendChangeMessage();
            return;
        }
        if (!session.isActive() && value < 5)
            return; // nothing to play the value and too low to start a session
        session.ensureNordSession(channel);
        if (!session.isActive())
            return;
    }

    auto& p = session.record().program;
    const auto v = layerView(p, type, index);
    // 5 is the lowest value that switches a layer on, in line with toggleNordSectionLayer(), which
    // treats 4 and below as too low. Level and morph are stored before the session is applied, so
    // that it is applied with the new value.
    if (value >= 5 && !layerActive(type, index))
    {
        *v.level = value;
        *v.morph = {};
        switchLayerOn(type, index);
        session.applyNordSession();
    }
    // A low value never switches the layer on; it only turns it down.
    *v.level = value;
    *v.morph = {};
    const int bound = session.record().sectionChannel[(size_t) slot];
    if (type == NordSession::organ && isValidChannel(bound))
        session.setChannelOrganMorphWord(bound, value, 0, 0, 0);
    // An unbound layer keeps the value in the record only. A bound one gets it here for low values
    // too: 3 on a playing layer turns it down without switching it off.
    if (bound >= 0)
    {
        markLevelSetByPanel(bound);
        setSectionLevel(bound, gain);
        session.updateNordSessionChannels();
    }
    engine.sendChangeMessage();
}

//==============================================================================
// Effects, clock, panel and transpose

void NordPanelOperations::setNordSectionFxState(int channel, int type, int index, const NordLayerFxState& state)
{
    const int slot = NordSession::sectionSlot(type, index);
    if (slot < 0)
        return;
    // Without a session there is no program to store the state in, and unlike most setters here
    // this one doesn't start a session. The state goes straight to the channel found for the
    // section, at the tempo its effects already use, or at 120 if it has none.
    if (!session.isActive())
    {
        const int target = session.resolveNordPanelChannel(channel, type, index);
        if (target >= 0)
            session.applyNordFxToChannel(target, state,
                                         session.hasChannelFxState(target) ? session.channelFxTempo(target) : 120);
        return;
    }
    auto& rec = session.record();
    auto& p = rec.program;
    auto& fx = type == NordSession::organ   ? p.organ.fx
               : type == NordSession::piano ? p.piano.layers[(size_t) index].fx
                                            : p.synth.layers[(size_t) index].fx;
    // Stored in the section and in its snapshot, so that the two stay equal. For the organ both
    // layer numbers lead to the same state and to snapshot entry 0.
    fx = state;
    p.fxSnapshot[(size_t) fxSnapshotIndex(type, index)] = state;
    if (type == NordSession::synth)
        session.updateNordTempoSyncMask();
    if (type == NordSession::organ)
    {
        // The organ's one state serves both layers, so each bound organ channel gets it, whichever
        // layer was edited.
        for (const int c : { rec.sectionChannel[0], rec.sectionChannel[1] })
            if (isValidChannel(c))
                session.applyNordFxToChannel(c, state, p.tempo);
    }
    else if (isValidChannel(rec.sectionChannel[(size_t) slot]))
        session.applyNordFxToChannel(rec.sectionChannel[(size_t) slot], state, p.tempo);
}

void NordPanelOperations::setNordMasterClock(int channel, int bpm)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    auto& rec = session.record();
    auto& p = rec.program;
    // The panel's range; a saved session may hold up to 285.
    p.tempo = juce::jlimit(30, 240, bpm);
    session.updateNordTempoSyncMask();
    for (int j = 0; j < 3; ++j)
        if (auto* layer =
                synthLayerOn(engine, rec.sectionChannel[(size_t) NordSession::sectionSlot(NordSession::synth, j)]))
        {
            // The whole layer is built again at the new tempo, but only its LFO and arpeggiator
            // parts are taken over. The other settings of the playing layer survive a clock
            // change.
            const auto built = tavreldaw::nord::buildSynthLayerSettings(p.synth.layers[(size_t) j], p.tempo);
            auto settings = layer->getSettings();
            copyModulation(settings, built);
            copyArpeggiator(settings, built);
            layer->setSettings(settings);
        }
    // Organ A, organ B, piano A, piano B, synth A, B, C.
    const NordLayerFxState* states[7] = { &p.organ.fx,           &p.organ.fx,           &p.piano.layers[0].fx,
                                          &p.piano.layers[1].fx, &p.synth.layers[0].fx, &p.synth.layers[1].fx,
                                          &p.synth.layers[2].fx };
    // `states` must stay in the order of sectionChannel, as one index serves both. Both organ
    // slots point to the same state.
    for (size_t s = 0; s < 7; ++s)
    {
        // Channels without an effect state are passed over, so a new tempo doesn't give them one.
        const int c = rec.sectionChannel[s];
        if (isValidChannel(c) && session.hasChannelFxState(c))
            session.applyNordFxToChannel(c, *states[s], p.tempo);
    }
}

void NordPanelOperations::setNordActivePanel(int channel, int panel)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    auto& p = session.record().program;
    // Every value below 1, negative ones included, selects panel 0. The number is set first
    // because selectActivePanel() takes no argument and has only the program to go by.
    p.activePanel = panel >= 1 ? 1 : 0;
    p.selectActivePanel();
    session.applyNordSession();
}

void NordPanelOperations::setNordProgramTranspose(int channel, bool on, int semitones)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    auto& p = session.record().program;
    // Switch and amount are stored separately, so the amount is kept even with `on` false. It is
    // held to six semitones either way: 9 becomes 6.
    p.transposeOn = on ? 1 : 0;
    p.transpose = juce::jlimit(-6, 6, semitones);
    session.applyNordSectionRouting();
}

//==============================================================================
// The organ section

void NordPanelOperations::setNordDrawbar(int channel, int layer, int drawbar, int value)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    layer = juce::jlimit(0, 1, layer);
    // Nine drawbars, 0 to 8, each with settings 0 to 8. Clamping the drawbar also bounds the
    // offset added to the first table index below.
    drawbar = juce::jlimit(0, 8, drawbar);
    value = juce::jlimit(0, 8, value);
    // Stored before bindLayer(), which may load the layer into a channel from this very record.
    // For a layer that is off and unbound the function ends after this, with the value kept.
    session.record().program.organ.layers[(size_t) layer].drawbars[(size_t) drawbar] = value;
    const int target = bindLayer(NordSession::organ, layer);
    if (!isValidChannel(target))
        return;
    // The upper manual's drawbars follow each other in the table, 16' to 1'.
    if (const int first = organParameter("organ.drawbar.upper.16"); first >= 0)
        setOrganParameter(target, first + drawbar, (float) value);
    pushOrganWord(target, layer);
}

void NordPanelOperations::setNordOrganModel(int channel, int layer, int model)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    layer = juce::jlimit(0, 1, layer);
    auto& rec = session.record();
    rec.program.organ.layers[(size_t) layer].model = juce::jlimit(0, 5, model);
    // Switched on before the load below, so that the load works from a record in which the layer
    // is active.
    if (!layerActive(NordSession::organ, layer))
        switchLayerOn(NordSession::organ, layer);
    // The organ's layers hold the first two slots of sectionChannel, so the layer number serves as
    // the slot.
    int target = rec.sectionChannel[(size_t) layer];
    if (target < 0)
        target = session.findFreeChannel(rec.carrierChannel);
    if (!isValidChannel(target))
        return;
    // Loaded again when already bound too, so the new model's engine is built.
    loadSection(target, NordSession::organ, layer);
    // The carrier's own switch is left alone. Any other channel follows whether its layer is
    // active.
    if (target != rec.carrierChannel && engine.channelParameters(target).on != nullptr)
        setParameterValue(engine.channelParameters(target).on, layerActive(NordSession::organ, layer) ? 1.0f : 0.0f);
    session.updateNordSessionChannels();
}

void NordPanelOperations::setNordOrganPercussion(int channel, int layer, bool on, bool third, bool fast, bool soft)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    layer = juce::jlimit(0, 1, layer);
    auto& l = session.record().program.organ.layers[(size_t) layer];
    // All four switches are stored before the channel is looked up, so an unbound layer still
    // keeps them.
    l.percussionOn = on ? 1 : 0;
    l.percussionThird = third ? 1 : 0;
    l.percussionFast = fast ? 1 : 0;
    l.percussionSoft = soft ? 1 : 0;
    const int target = session.record().sectionChannel[(size_t) layer];
    if (!isValidChannel(target))
        return;
    // Harmonic, decay and volume are two-way choices: 1 stands for third, fast and soft. They are
    // sent with percussion off as well, so the organ already holds them when it is switched on.
    setOrganParameter(target, organParameter("organ.percussion.enabled"), on ? 1.0f : 0.0f);
    setOrganParameter(target, organParameter("organ.percussion.harmonic"), third ? 1.0f : 0.0f);
    setOrganParameter(target, organParameter("organ.percussion.decay"), fast ? 1.0f : 0.0f);
    setOrganParameter(target, organParameter("organ.percussion.volume"), soft ? 1.0f : 0.0f);
    pushOrganWord(target, layer);
}

void NordPanelOperations::setNordOrganVibrato(int channel, int layer, bool on, int setting)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    layer = juce::jlimit(0, 1, layer);
    auto& rec = session.record();
    auto& organ = rec.program.organ;
    auto& l = organ.layers[(size_t) layer];
    l.vibratoOn = on ? 1 : 0;
    // The setting belongs to the family of the layer's model.
    int scanner = 0;
    if (l.model == 1)
    {
        // The settings fold in pairs onto three: 0 and 1 give 0, 2 and 3 give 1, 4 and 5 give 2.
        // The scanner mode is one higher, so setting 4 is sent as mode 3.
        organ.vibratoModeVox = juce::jlimit(0, 2, setting / 2);
        scanner = organ.vibratoModeVox + 1;
    }
    else if (l.model == 2)
    {
        // Four settings share two scanner modes: 0 and 1 use mode 1, 2 and 3 use mode 3. A setting
        // of 5 is stored as 3.
        organ.vibratoModeFarfisa = juce::jlimit(0, 3, setting);
        scanner = organ.vibratoModeFarfisa < 2 ? 1 : 3;
    }
    else
    {
        // The clamp also keeps the index inside the table's six entries. Setting 1 reads entry 1
        // and gives scanner mode 4.
        organ.vibratoModeB3 = juce::jlimit(0, 5, setting);
        scanner = kB3Scanner[organ.vibratoModeB3];
    }
    // Off is sent as scanner mode 0, while the chosen setting stays in the record.
    setOrganParameter(rec.sectionChannel[(size_t) layer], organParameter("organ.scanner.mode"),
                      on ? (float) scanner : 0.0f);
    // Both words are sent, because the settings are stored once per family for the whole section:
    // a second layer of the same family shares the one just changed.
    pushOrganWord(rec.sectionChannel[0], 0);
    pushOrganWord(rec.sectionChannel[1], 1);
}

void NordPanelOperations::setNordRotary(int channel, bool on, bool fast, int drive)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    auto& rec = session.record();
    auto& organ = rec.program.organ;
    organ.rotaryOn = on ? 1 : 0;
    organ.rotaryFast = fast ? 1 : 0;
    // A negative drive means "keep the stored one", so the switches can be changed without knowing
    // it.
    if (drive >= 0)
        organ.rotaryDrive = std::min(drive, 127);
    // Limited again here, since a drive kept from the program did not pass through the line above.
    const int keptDrive = juce::jlimit(0, 127, organ.rotaryDrive);
    const bool stopped = organ.rotaryStopModeSlow != 0;
    // Fast wins over the stop setting, and off gives stop in any case. With `on` true and `fast`
    // false, rotaryStopModeSlow decides between slow and stop.
    const int mode = on && fast ? kRotaryFast : on && !stopped ? kRotarySlow : kRotaryStop;
    // The close microphone setting uses the full rotary amount, the other one 0.85; off sends 0.
    const float amount = !on ? 0.0f : organ.rotaryCloseMic != 0 ? 1.0f : 0.85f;
    for (const int c : { rec.sectionChannel[0], rec.sectionChannel[1] })
    {
        if (!isValidChannel(c))
            continue;
        // The same drive goes out on two scales: 0 to 127 here and 0 to 1 for the organ parameter,
        // where 64 becomes about 0.504.
        engine.stageOrgans().channel(c).setDrive(keptDrive);
        setOrganParameter(c, organParameter("organ.drive.amount"),
                          juce::jlimit(0.0f, 1.0f, (float) keptDrive / 127.0f));
        setParameterValue(engine.channelParameters(c).rotMode, (float) mode);
        setParameterValue(engine.channelParameters(c).rotAmt, amount);
    }
    session.computeNordRotaryValue();
}

//==============================================================================
// Piano and synth layers

void NordPanelOperations::setNordPianoSettings(int layer, int voicing, int touch, int dynamicCompression, int unison,
                                               bool stringResonance, bool softRelease, bool pedalNoise)
{
    // Edits the record only: nothing is sent to a channel and no session is started. A layer out
    // of range is refused here, where the organ setters clamp it, so a wrong number can't change
    // another layer.
    if (!session.isActive() || layer < 0 || layer > 1)
        return;
    auto& l = session.record().program.piano.layers[(size_t) layer];
    l.voicing = voicing;
    l.kbTouch = juce::jlimit(0, 2, touch);
    l.dynComp = juce::jlimit(0, 3, dynamicCompression);
    l.unison = juce::jlimit(0, 3, unison);
    l.stringResonance = stringResonance ? 1 : 0;
    l.softRelease = softRelease ? 1 : 0;
    l.pedalNoise = pedalNoise ? 1 : 0;
}

void NordPanelOperations::setNordSynthFilter(int layer, bool on, int type, bool bright, int cutoff, int resonance,
                                             int envelopeAmount)
{
    // Changes the record only, like the piano settings. To bring the filter to a layer that is
    // already playing, call applyNordSynthLayer() afterwards, which loads it again from the
    // record.
    if (!session.isActive() || layer < 0 || layer > 2)
        return;
    auto& l = session.record().program.synth.layers[(size_t) layer];
    l.filterOn = on ? 1 : 0;
    l.filterType = juce::jlimit(0, 5, type);
    l.filterOption = bright ? 1 : 0;
    l.filterFreq = juce::jlimit(0, 127, cutoff);
    l.filterResonance = juce::jlimit(0, 127, resonance);
    l.filterEnvAmount = juce::jlimit(0, 127, envelopeAmount);
}

void NordPanelOperations::setNordSynthParams(int channel, int layer, int attack, int decay, int release,
                                             int oscillatorControl, int unison, int vibratoMode, int vibratoAmount,
                                             int arpeggiatorMode)
{
    layer = juce::jlimit(0, 2, layer);
    // Without a session this scratch layer takes the values, so that the same build below can run
    // on them. It is dropped on return, and `record` may point to it until then.
    tavreldaw::nord::Stage4SynthLayer standalone;
    auto* record = &standalone;
    int target = -1;
    if (session.isActive())
    {
        record = &session.record().program.synth.layers[(size_t) layer];
        target = session.record().sectionChannel[(size_t) NordSession::sectionSlot(NordSession::synth, layer)];
    }
    else
        target = session.resolveNordPanelChannel(channel, NordSession::synth, layer);

    auto& l = *record;
    l.ampEnvAttack = juce::jlimit(0, 127, attack);
    l.ampEnvDecay = juce::jlimit(0, 127, decay);
    l.ampEnvRelease = juce::jlimit(0, 127, release);
    l.oscControl = juce::jlimit(0, 127, oscillatorControl);
    l.unison = juce::jlimit(0, 3, unison);
    l.vibratoMode = juce::jlimit(0, 2, vibratoMode);
    l.vibratoAmount = juce::jlimit(0, 127, vibratoAmount);
    l.arpMode = juce::jlimit(0, 5, arpeggiatorMode);

    auto* instance = synthLayerOn(engine, target);
    if (instance == nullptr)
        return;
    const auto built = tavreldaw::nord::buildSynthLayerSettings(l, 120);
    auto settings = instance->getSettings();
    // Taken over one by one, because the built settings describe a whole layer. Assigning them all
    // would also replace what this call doesn't set, such as the LFO, and without a session those
    // values would come from a default layer.
    settings.ampAttack = built.ampAttack;
    settings.ampDecay = built.ampDecay;
    settings.ampSustain = built.ampSustain;
    settings.ampRelease = built.ampRelease;
    settings.ampDecayInfinite = built.ampDecayInfinite;
    settings.oscillatorControl = juce::jlimit(0.0f, 1.0f, built.oscillatorControl);
    settings.unison = juce::jlimit(0, 3, built.unison);
    settings.vibratoMode = built.vibratoMode;
    settings.vibratoRate = built.vibratoRate;
    settings.vibratoDepth = built.vibratoDepth;
    settings.vibratoAmount = built.vibratoAmount;
    copyArpeggiator(settings, built);
    instance->setSettings(settings);
}

// Brings LFO, arpeggiator and vibrato of a stored layer to the one playing, without loading it
// again. Envelope and oscillator settings are not refreshed here; a caller that changed those in
// the record needs setNordSynthParams() or a new load.
void NordPanelOperations::reapplySynthLayer(int layer)
{
    if (!session.isActive())
        return;
    layer = juce::jlimit(0, 2, layer);
    const auto& rec = session.record();
    auto* instance =
        synthLayerOn(engine, rec.sectionChannel[(size_t) NordSession::sectionSlot(NordSession::synth, layer)]);
    if (instance == nullptr)
        return;
    session.updateNordTempoSyncMask();
    const auto built =
        tavreldaw::nord::buildSynthLayerSettings(rec.program.synth.layers[(size_t) layer], rec.program.tempo);
    auto settings = instance->getSettings();
    copyModulation(settings, built);
    copyArpeggiator(settings, built);
    settings.vibratoMode = built.vibratoMode;
    settings.vibratoRate = built.vibratoRate;
    settings.vibratoDepth = built.vibratoDepth;
    settings.vibratoAmount = built.vibratoAmount;
    settings.vibratoDelay = built.vibratoDelay;
    instance->setSettings(settings);
}

bool NordPanelOperations::selectNordPiano(int channel, int layer, int pianoType, int step, int index)
{
    if (!engine.nordLibrary().isInitialised())
        engine.nordLibrary().ensureNordFirmwareWaves(juce::File());
    pianoType = juce::jlimit(0, 5, pianoType);
    const auto resolver = engine.nordLibrary().getNordLibraryResolver();
    if (resolver == nullptr)
        return false;
    // A type without pianos falls back to the list for -1, so stepping can still find something.
    // The type asked for is stored all the same.
    auto pianos = resolver->listPianoEntries(pianoType);
    if (pianos.empty())
        pianos = resolver->listPianoEntries(-1);
    if (pianos.empty())
        return false;

    // Reached only when there is a piano to choose. With an empty list the function has already
    // returned false, without starting a session.
    session.ensureNordSession(channel);
    if (!session.isActive())
        return false;
    layer = juce::jlimit(0, 1, layer);
    auto& rec = session.record();
    auto& l = rec.program.piano.layers[(size_t) layer];
    l.pianoType = pianoType;

    const int count = (int) pianos.size();
    // The stored id may match an entry's own hash or the hash of its name, and either one finds
    // its place. The first match wins; -1 means the stored piano isn't in this list.
    int current = -1;
    for (int i = 0; i < count && current < 0; ++i)
        if (pianos[(size_t) i].hash == l.pianoId
            || tavreldaw::nord::hashNordLibraryName(pianos[(size_t) i].name) == l.pianoId)
            current = i;
    // A usable `index` picks the piano directly and `step` is ignored. Otherwise the step counts
    // from the current piano and wraps: with 5 pianos, current 4 and step 1 give 0. If the current
    // one isn't listed, the first is taken.
    if (index < 0 || index >= count)
        index = wrapPosition(current, step, count);
    l.pianoId = pianos[(size_t) index].hash;
    if (!layerActive(NordSession::piano, layer))
        switchLayerOn(NordSession::piano, layer);

    // The record is complete by now, so the load reads the new id. A layer that is already bound
    // is loaded again into the same channel.
    int target = rec.sectionChannel[(size_t) NordSession::sectionSlot(NordSession::piano, layer)];
    if (target < 0)
        target = session.findFreeChannel(rec.carrierChannel);
    return isValidChannel(target) && loadSection(target, NordSession::piano, layer);
}

bool NordPanelOperations::selectNordSynthSound(int channel, int layer, bool useWave, int category, int waveStep,
                                               int sampleStep)
{
    if (!engine.nordLibrary().isInitialised())
        engine.nordLibrary().ensureNordFirmwareWaves(juce::File());
    // A category whose first group has no waves falls back to samples. Decided before the record
    // is touched, as the oscillator flag below depends on it.
    if (useWave && NordSynth::oscillatorWaveCount(category, 0) <= 0)
        useWave = false;

    session.ensureNordSession(channel);
    if (!session.isActive())
        return false;
    layer = juce::jlimit(0, 2, layer);
    auto& rec = session.record();
    auto& l = rec.program.synth.layers[(size_t) layer];
    l.oscIsAnalog = useWave ? 1 : 0;
    if (!layerActive(NordSession::synth, layer))
        switchLayerOn(NordSession::synth, layer);
    const int bound = rec.sectionChannel[(size_t) NordSession::sectionSlot(NordSession::synth, layer)];
    // Uses the layer's own channel if it has one, otherwise a free one. Called only after the
    // oscillator or sample choice is stored, because the load takes the layer from the record.
    const auto loadInto = [&]() {
        const int target = bound >= 0 ? bound : session.findFreeChannel(rec.carrierChannel);
        return isValidChannel(target) && loadSection(target, NordSession::synth, layer);
    };

    if (useWave)
    {
        const int groups = NordSynth::oscillatorGroupCount(category);
        // Counts at least 1 per group, so the two loops below always move on, even through a group
        // that reports no waves.
        const auto waves = [category](int g) { return std::max(1, NordSynth::oscillatorWaveCount(category, g)); };
        int group = 0, position = 0;
        // Coming from another wave category, the old group and wave mean nothing, so the choice
        // restarts in group 0, at position 2 for category 1 and at 0 for the others. Kind 0 is
        // what the sample path stores, and it leaves group and wave alone, so returning from a
        // sample resumes from them, clamped to this category.
        if (l.oscKind != category && l.oscKind != 0)
            position = category == 1 ? 2 : 0;
        else
        {
            group = juce::jlimit(0, groups - 1, l.oscGroup);
            position = juce::jlimit(0, waves(group) - 1, l.oscWave);
        }
        // The groups form one ring. Say group 0 has 4 waves and group 1, the last, has 3. From
        // group 0, position 3, a step of 1 gives 4, which becomes position 0 of group 1. From
        // group 0, position 0, a step of -1 goes back to group 1 at -1 + 3 = 2.
        position += waveStep;
        while (position < 0)
        {
            group = (group + groups - 1) % groups;
            position += waves(group);
        }
        // The order matters: the count subtracted is that of the group being left, so the group
        // changes last. The backward loop changes the group first, because it adds the count of
        // the group it enters.
        while (position >= waves(group))
        {
            position -= waves(group);
            group = (group + 1) % groups;
        }
        l.oscKind = category;
        l.oscGroup = group;
        l.oscWave = position;
        // A synth layer that is already playing takes the new oscillator directly, with no load.
        // Otherwise the layer is loaded from the record.
        if (auto* instance = synthLayerOn(engine, bound))
        {
            instance->setOscillator(category, group, position);
            return true;
        }
        return loadInto();
    }

    const auto resolver = engine.nordLibrary().getNordLibraryResolver();
    // A missing resolver counts as an empty list, so one test below covers both.
    const auto samples =
        resolver != nullptr ? resolver->listSampleEntries() : std::vector<tavreldaw::nord::NordLibraryEntry> {};
    if (samples.empty())
        return false;
    const int count = (int) samples.size();
    int current = -1;
    for (int i = 0; i < count && current < 0; ++i)
        if (samples[(size_t) i].hash == l.sampleId)
            current = i;
    // The step wraps at both ends of the list. If the stored sample isn't in it, the first one is
    // chosen whatever the step.
    l.sampleId = samples[(size_t) wrapPosition(current, sampleStep, count)].hash;
    l.oscKind = 0;
    return loadInto();
}

int NordPanelOperations::copyNordSectionLayer(int channel, int type, int sourceLayer)
{
    session.ensureNordSession(channel);
    if (!session.isActive() || type < NordSession::organ || type > NordSession::synth)
        return 0;
    const int layers = NordSession::layerCount(type);
    sourceLayer = juce::jlimit(0, layers - 1, sourceLayer);
    auto& rec = session.record();
    auto& p = rec.program;
    int overwritten = 0;
    // Generic, because the three sections are different types that share the member names used
    // here.
    const auto copyOver = [&](auto& section) {
        for (int i = 0; i < layers; ++i)
        {
            if (i == sourceLayer)
                continue;
            auto& target = section.layers[(size_t) i];
            // Copied out by value, since `target` refers to the layer that the assignment below
            // overwrites whole. Panel switches and keyboard zone survive, so each layer keeps
            // whether and where it plays and only its sound changes.
            const auto onA = target.onPanelA, onB = target.onPanelB;
            const auto zone = target.kbZone;
            target = section.layers[(size_t) sourceLayer];
            target.onPanelA = onA;
            target.onPanelB = onB;
            target.kbZone = zone;
            ++overwritten;
        }
    };
    if (type == NordSession::organ)
        copyOver(p.organ);
    else if (type == NordSession::piano)
        copyOver(p.piano);
    else
        copyOver(p.synth);

    // Runs after all the copies are made, so each load reads a finished record. Piano and synth
    // snapshots follow their layers' new effects; the organ's needs no update, as its layers share
    // one state. An unbound layer changes in the record only.
    for (int i = 0; i < layers; ++i)
    {
        if (i == sourceLayer)
            continue;
        if (type == NordSession::piano)
            p.fxSnapshot[(size_t) fxSnapshotIndex(type, i)] = p.piano.layers[(size_t) i].fx;
        else if (type == NordSession::synth)
            p.fxSnapshot[(size_t) fxSnapshotIndex(type, i)] = p.synth.layers[(size_t) i].fx;
        const int bound = rec.sectionChannel[(size_t) NordSession::sectionSlot(type, i)];
        if (isValidChannel(bound))
            loadSection(bound, type, i);
    }
    engine.sendChangeMessage();
    // Counts the layers replaced, whether or not they are bound: copying one of three synth layers
    // returns 2.
    return overwritten;
}

bool NordPanelOperations::setNordSectionParams(int channel, int layer, int pianoType, int step, int index)
{
    layer = juce::jlimit(0, 1, layer);
    // Without a session the pair is { -1, 0 }. selectNordPiano() only stores types from 0 to 5, so
    // a session started by the call below counts as a change.
    const auto before = [this, layer]() -> std::pair<int, std::uint32_t> {
        if (!session.isActive())
            return { -1, 0u };
        const auto& l = session.record().program.piano.layers[(size_t) layer];
        return { l.pianoType, l.pianoId };
    };
    const auto old = before();
    // The result is dropped on purpose of the comparison that follows: this function reports
    // whether the stored choice changed, not whether it was loaded. Choosing the same type and
    // piano again returns false.
    selectNordPiano(channel, layer, pianoType, step, index);
    return before() != old;
}

void NordPanelOperations::setNordRotaryStopAngle(int channel, int angle)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    auto& rec = session.record();
    rec.program.organ.rotaryStopAngle = juce::jlimit(0, 6, angle);
    // The organ word carries the channel's own copy of the angle.
    for (int layer = 0; layer < 2; ++layer)
        pushOrganWord(rec.sectionChannel[(size_t) layer], layer);
    session.computeNordRotaryValue();
}

void NordPanelOperations::setNordOrganPitchStick(int channel, bool on)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    auto& rec = session.record();
    rec.program.organ.organPitchStickOn = on ? 1 : 0;
    // Bound channels get the switch directly; the stored copy above covers a layer that has no
    // channel yet.
    for (const int c : { rec.sectionChannel[0], rec.sectionChannel[1] })
        if (isValidChannel(c))
            engine.stageOrgans().channel(c).setPitchStick(on);
    engine.sendChangeMessage();
}

void NordPanelOperations::setNordClockSync(int channel, int mode)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    // Stored before the update below, so that it runs with the new mode in place. Relaxed order
    // makes only this value atomic; a reader must not take it as a sign that other session data is
    // ready.
    session.values().clockMode.store(juce::jlimit(0, 2, mode), std::memory_order_relaxed);
    updateNordClockSync();
}

void NordPanelOperations::updateNordClockSync()
{
    session.updateNordTempoSyncMask();
}

void NordPanelOperations::setNordSynthKbHold(int channel, bool on)
{
    session.ensureNordSession(channel);
    if (!session.isActive())
        return;
    auto& rec = session.record();
    // The flag belongs to the whole synth section, but a channel gets hold only while its layer is
    // active. With layer B off, pressing hold sends true to bound layers A and C and false to B.
    rec.program.synth.kbHold = on ? 1 : 0;
    for (int j = 0; j < 3; ++j)
    {
        const int c = rec.sectionChannel[(size_t) NordSession::sectionSlot(NordSession::synth, j)];
        if (isValidChannel(c))
            engine.nordLayers().setKeyboardHold(c, on && layerActive(NordSession::synth, j));
    }
}

void NordPanelOperations::applyNordSynthLayer(int layer)
{
    if (!session.isActive() || layer < 0 || layer > 2)
        return;
    // Loads the stored layer again into its own channel, which brings in edits made to the record
    // alone. A layer without a channel is not given one here, but the tempo-sync mask is updated
    // either way.
    const int c = session.record().sectionChannel[(size_t) NordSession::sectionSlot(NordSession::synth, layer)];
    if (synthLayerOn(engine, c) != nullptr)
        loadSection(c, NordSession::synth, layer);
    session.updateNordTempoSyncMask();
}

//==============================================================================

void NordPanelOperations::reportChannelSoundFile(int channel)
{
    // An invalid channel opens no editor.
    if (!isValidChannel(channel))
        return;
    const auto name = engine.getChannelSoundName(channel); // under the channel-texts lock
    engine.getHost()->openPadEditor(channel, timbreDisplayName(name));
}
