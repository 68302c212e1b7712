// The stage-keyboard session: creating, resolving, applying and ending it.
#include "engine/detail/ProcessingLock.h"
#include "engine/session/NordSession.h"

#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/stageorgan/StageOrganBank.h"
#include "engine/sources/PadLikeChannel.h"
#include "nord/engine/curves/NordSynthCurves.h"
#include "nord/engine/formats/NordNameHash.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSplitZones.h"

#include <cmath>

using tavreldaw::nord::NordLayerInstance;
using tavreldaw::nord::Stage4Program;

namespace
{
constexpr int kChannelCount = tavrel::engine::kNumChannels;
// One bit for each engine channel, used to drop stray bits from a channel mask. The shift is
// defined only while the channel count stays below 32.
constexpr std::uint32_t kAllChannels = (1u << kChannelCount) - 1u;

bool validChannel(int c) noexcept
{
    return c >= 0 && c < kChannelCount;
}
int clampChannel(int c) noexcept
{
    return juce::jlimit(0, kChannelCount - 1, c);
}
// The index must already lie in the channel range, since shifting by a negative or too large
// amount is undefined. Callers check it, clamp it or wrap it first.
std::uint32_t bit(int c) noexcept
{
    return 1u << c;
}

// A level 0..127 for a linear gain, as the panel shows it.
int gainToLevel(float gain) noexcept
{
    return juce::jlimit(0, 127, (int) std::lround(NordSynth::gainToControl(gain)));
}

// The channel parameters the session reads, with the values a missing one stands for.
float volumeOf(const tavrel::engine::ChannelParameters& p) noexcept
{
    return tavrel::engine::readFloat(p.vol, 1.0f);
}
bool soundsOn(const tavrel::engine::ChannelParameters& p) noexcept
{
    return tavrel::engine::readBool(p.on, true) && !tavrel::engine::readBool(p.mute, false);
}

// Amp-EQ units (+-60 per +-15 dB) and the mid frequency index (200 Hz .. 8 kHz
// over 0..127, logarithmic) as the channel's parameters hold them.
float unitsToDb(int units) noexcept
{
    // Four units make one dB, so 30 units give 7.5 dB, and dbToUnits brings 7.5 dB back to 30.
    // Values beyond the range stop at +-15 dB.
    return juce::jlimit(-15.0f, 15.0f, (float) units / 60.0f * 15.0f);
}
int dbToUnits(float db) noexcept
{
    return juce::jlimit(-60, 60, (int) std::lround(db / 15.0f * 60.0f));
}
float indexToHz(int index) noexcept
{
    // The factor 40 is 8000 / 200, so the index walks the whole span in equal ratios. Index 0
    // gives 200 Hz, 64 about 1283 Hz and 127 gives 8000 Hz.
    return juce::jlimit(200.0f, 8000.0f, (float) (200.0 * std::pow(40.0, (double) index / 127.0)));
}
int hzToIndex(float hz) noexcept
{
    // A NaN or infinite frequency becomes 850 Hz, the value the channel holds while its amp is
    // off. It must be replaced before the logarithm, because rounding a NaN to an integer has no
    // defined result. 850 Hz lands on index 50.
    const double h = juce::jlimit(200.0, 8000.0, std::isfinite(hz) ? (double) hz : 850.0);
    return juce::jlimit(0, 127, (int) std::lround(std::log(h / 200.0) / std::log(40.0) * 127.0));
}

// A layer's level with its wheel and pedal morphs at their current positions;
// the aftertouch amount only decides whether morphs take part.
int morphedLevel(int level, const NordMorphAmounts& m, float wheel, float pedal) noexcept
{
    // Level 80 with a wheel amount of 40 and the wheel halfway gives 100. The result is not
    // limited here and can leave 0..127, so the caller has to clamp it.
    if (m.isZero())
        return level;
    return (int) std::lround((double) level + (double) m.wheel * wheel + (double) m.pedal * pedal);
}

// The layer's stored effect copy: the program keeps the effects as decoded so
// that turning sharing off gives each section its own back.
NordLayerFxState& storedFx(Stage4Program& p, int type, int index) noexcept
{
    // There are six stored copies against seven section slots: the two organ layers share copy 0,
    // the pianos use 1 and 2, the synths 3 to 5. The index is ignored for the organ and must be in
    // range for the others.
    const int slot = type == NordSession::organ ? 0 : type == NordSession::piano ? 1 + index : 3 + index;
    return p.fxSnapshot[(size_t) slot];
}
} // namespace

#include <cmath>

NordSession::NordSession(TimbresProcessor& e) : engine(e)
{
    // Matches the tempo channelFxTempo reports for a channel out of range, so a channel never
    // given effects reads the same 120.
    fxTempo.fill(120);
}

NordLayerBinder NordSession::binder(NordLayerBinder::Context context) const
{
    return NordLayerBinder(engine, std::move(context));
}

// Flattens section and layer into one index for sectionChannel: organ 0..1, piano 2..3, synth
// 4..6, so synth layer 2 is slot 6. An index the section does not have gives -1, which must be
// tested before it is used as a subscript.
int NordSession::sectionSlot(int type, int index) noexcept
{
    if (index < 0 || index >= layerCount(type))
        return -1;
    return type == organ ? index : type == piano ? 2 + index : 4 + index;
}

//==============================================================================
// Channel facts

void NordSession::handlePerformanceControl(const juce::MidiMessage& message, bool pedalInverted) noexcept
{
    // The 14-bit wheel value rests at 8192, so 0 maps to -1, 8192 to 0 and 16383 to just under +1.
    if (message.isPitchWheel())
        setPitchBend((float) (message.getPitchWheelValue() - 8192) / 8192.0f);
    else if (message.isController())
    {
        const int cc = message.getControllerNumber(), value = message.getControllerValue();
        // Controllers 1, 11, 64 and 121 are the modulation wheel, expression, sustain and reset of
        // all controllers; others change nothing here. An inverted pedal is mirrored before the
        // threshold of 64, so a value of 63 becomes 64 and counts as down, while 64 becomes 63 and
        // counts as up.
        if (cc == 1)
            setModWheel((float) value / 127.0f);
        else if (cc == 11)
            setPedalPosition(value);
        else if (cc == 64)
            setSustain((pedalInverted ? 127 - value : value) >= 64);
        else if (cc == 121)
        {
            // As the layers do on the same message.
            setPitchBend(0.0f);
            setModWheel(0.0f);
            setPedalPosition(0);
            setSustain(false);
        }
    }
}

// A channel counts as occupied as soon as one of four kinds of source is there: a sound, a hosted
// processor, an enabled Nord source or a stage organ. The range check has to come first, because
// the mask shift and the array access depend on it.
bool NordSession::isOccupied(int c) const noexcept
{
    if (!validChannel(c))
        return false;
    return (engine.channelSources().soundMask() & bit(c)) != 0 || engine.getChannelProcessor(c) != nullptr
           || engine.channelSources()[(size_t) c].nordEnabled || isStageOrgan(c);
}

bool NordSession::isStageOrgan(int c) const noexcept
{
    return validChannel(c) && engine.stageOrgans().channel(c).isActive();
}

// Null for an index out of range as well as for a channel without a Nord layer, so callers can
// pass an unbound slot's -1 and test just the pointer.
NordLayerInstance* NordSession::layerOf(int c) const noexcept
{
    return validChannel(c) ? engine.nordLayers().layer(c) : nullptr;
}

// Tells whether a channel outside the session could stand in for a section on the panel. A Nord
// layer is judged by its kind. Without one, a stage organ answers for the organ, a pad-like
// channel for the synth, and whatever else is occupied for the piano.
bool NordSession::qualifies(int c, int type) const
{
    if (!isOccupied(c))
        return false;
    // Channels the session already owns are found through their slot. Offering them here too would
    // show one channel under two sections.
    if (current.active && (current.channelMask & bit(c)) != 0)
        return false;
    if (type == organ)
        return isStageOrgan(c);
    const auto* layer = layerOf(c);
    if (type == piano)
        return layer != nullptr ? layer->kind() == NordLayerInstance::piano
                                : !isStageOrgan(c) && !isPadLikeChannel(engine.channelSources(), c);
    if (type == synth)
        return layer != nullptr ? layer->kind() == NordLayerInstance::synth
                                : !isStageOrgan(c) && isPadLikeChannel(engine.channelSources(), c);
    return false;
}

bool NordSession::isLayerActive(int type, int index) const noexcept
{
    const auto& p = current.program;
    return type == organ   ? p.isOrganLayerActive(index)
           : type == piano ? p.isPianoLayerActive(index)
                           : p.isSynthLayerActive(index);
}

// Free for placing a layer is a different test from not being occupied: it looks at the session
// mask, the sound mask and the hosted processor, and does not consult nordEnabled or the stage
// organ.
bool NordSession::isPlacedFree(int c) const noexcept
{
    return (current.channelMask & bit(c)) == 0 && (engine.channelSources().soundMask() & bit(c)) == 0
           && engine.getChannelProcessor(c) == nullptr;
}

// True when the session was opened on a channel that none of its layers has taken yet and that
// holds a plug-in or is still loading one. A pending load counts too, because the plug-in would
// otherwise arrive on the strip later.
bool NordSession::carrierHeldByInstrument() const noexcept
{
    const int c = current.carrierChannel;
    return validChannel(c) && (current.channelMask & bit(c)) == 0
           && (engine.getChannelProcessor(c) != nullptr || engine.getHostedPluginSlots().isInstrumentLoadInFlight(c));
}

void NordSession::resetKeyRange(int c)
{
    engine.getChannelRouting().setKeyRange(c, 0, 127);
    engine.sendChangeMessage();
}

//==============================================================================
// Creating, resolving and ending

void NordSession::ensureNordSession(int channel)
{
    // A running session is kept whatever channel is asked for. Otherwise a record is built from
    // the carrier, whose sound becomes layer 0 of the matching section. A carrier with neither a
    // Nord layer nor a stage organ still yields an active session, but with an empty channel mask.
    if (current.active)
        return;
    if (!engine.nordLibrary().isInitialised())
        engine.nordLibrary().ensureNordFirmwareWaves({});

    const int carrier = clampChannel(channel);
    const auto& params = engine.channelParameters(carrier);
    // Volume and switches are read now because the carrier's strip is opened further down; reading
    // them later would give full volume and switched on.
    const float vol = volumeOf(params);
    const int level = gainToLevel(vol);
    const std::uint8_t sounds = soundsOn(params) ? 1 : 0;

    NordSessionRecord r;
    r.active = true;
    // Leaves unbound sections open to channels outside the session: with exclusive set,
    // resolveNordPanelChannel answers -1 for them instead of searching.
    r.exclusive = false;
    r.program.ok = true;
    r.program.kind = tavreldaw::nord::NordFileKind::Program;
    r.carrierChannel = carrier;
    r.carrierGain = vol;
    const auto name = engine.channelSources().getSoundName(carrier);
    r.program.name = name.isNotEmpty() ? name : juce::String("Live Worship");

    // Starting values for every synth layer, including those that have no channel yet. If the
    // carrier is a synth, its own level, unison, oscillator, effects and filter replace those of
    // layer 0 below, while the envelope values stay.
    for (auto& l : r.program.synth.layers)
    {
        l.ampEnvAttack = 42;
        l.ampEnvDecay = 127;
        l.ampEnvRelease = 74;
        l.unison = 2;
        l.filterOn = 1;
        l.filterType = 1;
        l.filterFreq = 86;
        l.fx.reverbOn = 1;
        l.fx.reverbAmount = 64;
        l.fx.reverbType = 4;
    }
    // Each section's stored effect copy starts as its effects do.
    {
        // Has to follow the loop above, or the stored copies would lack the reverb just switched
        // on. The order of fxRecords must match the slots storedFx uses, since both index
        // fxSnapshot.
        const auto records = r.program.fxRecords();
        for (size_t i = 0; i < records.size(); ++i)
            r.program.fxSnapshot[i] = *records[i];
    }

    const auto snapshot = snapshotNordLayerState(carrier);
    auto& program = r.program;
    if (const auto* layer = layerOf(carrier); layer != nullptr && layer->kind() == NordLayerInstance::synth)
    {
        const auto settings = layer->getSettings();
        // A usable sample bank decides whether the layer is recorded as sampled, found again
        // through the hash of its name, or as analog, described by its oscillator kind, group and
        // wave.
        const bool hasBank = layer->synthVoices() != nullptr && layer->synthVoices()->hasUsableSampleBank();
        r.channelMask |= bit(carrier);
        r.sectionChannel[(size_t) sectionSlot(synth, 0)] = carrier;
        auto& l = program.synth.layers[0];
        // The carrier's on and mute state moves into the panel switches. A muted carrier therefore
        // becomes a layer that is switched off, not one that plays as soon as the session opens.
        program.synth.sectionOnPanelA = program.synth.sectionOnPanelB = sounds;
        l.onPanelA = l.onPanelB = sounds;
        l.level = level;
        l.unison = settings.unison;
        l.oscIsAnalog = hasBank ? 0 : 1;
        l.oscKind = juce::jlimit(0, 4, (int) settings.oscillatorKind);
        l.oscGroup = settings.oscillatorGroup;
        l.oscWave = settings.oscillatorWave;
        l.fx = snapshot;
        storedFx(program, synth, 0) = snapshot;
        if (hasBank)
            l.sampleId = tavreldaw::nord::hashNordLibraryName(layer->getName());
    }
    else if (layer != nullptr && layer->kind() == NordLayerInstance::piano)
    {
        const auto settings = layer->getSettings();
        r.channelMask |= bit(carrier);
        r.sectionChannel[(size_t) sectionSlot(piano, 0)] = carrier;
        auto& l = program.piano.layers[0];
        program.piano.sectionOnPanelA = program.piano.sectionOnPanelB = sounds;
        l.onPanelA = l.onPanelB = sounds;
        l.level = level;
        l.voicing = settings.voicing;
        l.kbTouch = settings.touch;
        l.dynComp = settings.dynComp;
        l.unison = settings.unison;
        l.stringResonance = settings.stringRes;
        l.softRelease = settings.softRelease;
        l.pedalNoise = settings.pedalNoise;
        l.fx = snapshot;
        storedFx(program, piano, 0) = snapshot;
        // The program refers to a piano by the hash of its library name, so the identifier comes
        // from the loaded layer's name and not from a path.
        l.pianoId = tavreldaw::nord::hashNordLibraryName(layer->getName());
    }
    else if (isStageOrgan(carrier))
    {
        r.channelMask |= bit(carrier);
        r.sectionChannel[(size_t) sectionSlot(organ, 0)] = carrier;
        auto& l = program.organ.layers[0];
        program.organ.sectionOnPanelA = program.organ.sectionOnPanelB = sounds;
        l.onPanelA = l.onPanelB = sounds;
        l.level = level;
        program.organ.fx = snapshot;
        storedFx(program, organ, 0) = snapshot;
    }

    // Done only for a carrier that became a layer; a channel the session could not adopt keeps its
    // own volume and switches. With a volume of 0.5, the strip goes to 1.0 and carrierGain holds
    // 0.5, so the loudness is not applied twice.
    if ((r.channelMask & bit(carrier)) != 0)
    {
        // The carrier's loudness now comes from its session gain.
        tavrel::engine::setParameterValue(params.vol, 1.0f);
        // On and mute now live in the layer's panel switches. Left closed, the strip would keep
        // the layer silent after it is switched on in the program, because applyNordSession does
        // not touch the carrier's switch.
        tavrel::engine::setParameterValue(params.on, 1.0f);
        tavrel::engine::setParameterValue(params.mute, 0.0f);
    }

    // The record must be in place before the filter is read back, since
    // syncNordSynthFilterFromChannel writes into the current program and does nothing without an
    // active session. The derived values are published last, from the finished record.
    current = std::move(r);
    derived.sectionSoloMask.store(0, std::memory_order_relaxed);
    if (current.sectionChannel[(size_t) sectionSlot(synth, 0)] == carrier)
        syncNordSynthFilterFromChannel(0, carrier);
    updateNordSessionChannels();
}

// Finds the channel a panel section shows. A bound slot wins. Otherwise the index counts through
// the qualifying channels outside the session, the panel's current channel first and the rest in
// ascending order. Returns -1 for an invalid layer or when too few channels qualify.
int NordSession::resolveNordPanelChannel(int currentChannel, int type, int index) const
{
    const int slot = sectionSlot(type, index);
    if (slot < 0)
        return -1;
    if (current.active)
    {
        const int bound = current.sectionChannel[(size_t) slot];
        if (bound >= 0 || current.exclusive)
            return bound;
        // Among the section's unbound layers, this one's rank.
        int rank = index;
        // Bound lower layers take no channel from the search, so they must not be counted. With
        // piano 0 bound and piano 1 not, index 1 becomes rank 0 and gets the first qualifying
        // channel instead of the second.
        for (int lower = 0; lower < index; ++lower)
            if (current.sectionChannel[(size_t) sectionSlot(type, lower)] >= 0)
                --rank;
        index = rank;
    }
    if (currentChannel >= 0 && currentChannel < kChannelCount && qualifies(currentChannel, type))
    {
        if (index == 0)
            return currentChannel;
        --index;
    }
    for (int c = 0; c < kChannelCount; ++c)
    {
        // The current channel has had its turn above, and counting it again would shift the rank
        // of all that follow.
        if (c == currentChannel || (current.active && (current.channelMask & bit(c)) != 0))
            continue;
        if (!qualifies(c, type))
            continue;
        if (index == 0)
            return c;
        --index;
    }
    return -1;
}

// The program decides first: a layer active there is reported active even before it has a channel.
// An inactive layer that is bound, or that belongs to an exclusive session, is off. Anything else
// takes the switches of the channel standing in for it, and at last the pad's state.
bool NordSession::isNordSectionActive(int currentChannel, int type, int index) const
{
    const int slot = sectionSlot(type, index);
    if (slot < 0)
        return false;
    if (current.active)
    {
        if (isLayerActive(type, index))
            return true;
        if (current.exclusive || current.sectionChannel[(size_t) slot] >= 0)
            return false;
    }
    const int c = resolveNordPanelChannel(currentChannel, type, index);
    if (c >= 0)
        return soundsOn(engine.channelParameters(c));
    if (isNordSectionOnPad(currentChannel, type, index) && pads.padActive)
        return pads.padActive();
    return false;
}

// The pad stands in for synth layer 0 alone, and just when neither the session nor a qualifying
// channel provides that layer. The callbacks are optional, so an unset padAvailable means there is
// no pad.
bool NordSession::isNordSectionOnPad(int currentChannel, int type, int index) const
{
    if (type != synth || index != 0)
        return false;
    if (current.active && (current.exclusive || current.sectionChannel[(size_t) sectionSlot(synth, 0)] >= 0))
        return false;
    if (currentChannel >= 0 && currentChannel < kChannelCount && qualifies(currentChannel, synth))
        return false;
    for (int c = 0; c < kChannelCount; ++c)
        if (c != currentChannel && !(current.active && (current.channelMask & bit(c)) != 0) && qualifies(c, synth))
            return false;
    return pads.padAvailable && pads.padAvailable();
}

int NordSession::getNordSectionLevel(int currentChannel, int type, int index) const
{
    const int slot = sectionSlot(type, index);
    if (slot < 0)
        return 0;
    // Session levels come from the program with the controllers applied, not from the channel's
    // volume. An organ layer at 70 with a pedal amount of 30 shows 100 with the pedal fully down;
    // at 110 it would reach 140 and is clamped to 127.
    if (current.active && (current.sectionChannel[(size_t) slot] >= 0 || current.exclusive))
    {
        const float wheelNow = juce::jlimit(0.0f, 1.0f, getModWheel());
        const float pedalNow = juce::jlimit(0.0f, 1.0f, (float) getPedalPosition() / 127.0f);
        const auto& p = current.program;
        int level = 0;
        if (type == organ)
        {
            const auto& l = p.organ.layers[(size_t) index];
            level = morphedLevel(l.level, l.levelMorph, wheelNow, pedalNow);
        }
        else
        {
            const int plain =
                type == piano ? p.piano.layers[(size_t) index].level : p.synth.layers[(size_t) index].level;
            const auto& morph =
                type == piano ? p.piano.layers[(size_t) index].levelMorph : p.synth.layers[(size_t) index].levelMorph;
            // A layer that moves its own level shows the stored value; the controllers are added
            // just for one that does not, or when no layer is loaded on the channel.
            const auto* layer = layerOf(current.sectionChannel[(size_t) slot]);
            level =
                layer != nullptr && appliesLevelMorph(*layer) ? plain : morphedLevel(plain, morph, wheelNow, pedalNow);
        }
        return juce::jlimit(0, 127, level);
    }
    const int c = resolveNordPanelChannel(currentChannel, type, index);
    if (c >= 0)
        return gainToLevel(volumeOf(engine.channelParameters(c)));
    if (isNordSectionOnPad(currentChannel, type, index) && pads.padLevel)
        return juce::jlimit(0, 127, pads.padLevel());
    return 0;
}

bool NordSession::appliesLevelMorph(const NordLayerInstance& layer) noexcept
{
    // The layer moves its own level with its morphs unless the engine took the
    // level over; the panel then shows the stored level alone.
    const auto settings = layer.getSettings();
    return settings.levelMorphOff == 0 && !settings.morphTargets[(size_t) kLevelMorph].isZero();
}

// Searches upwards from the start channel and wraps, so from channel 3 it tries 3 to the last,
// then 0 to 2. A carrier held by a plug-in is returned although it is not free, because the
// session is meant to take over that strip. Returns -1 when all are taken.
int NordSession::findFreeChannel(int startChannel) const
{
    const int s = clampChannel(startChannel);
    if (current.active && s == current.carrierChannel && carrierHeldByInstrument())
        return s;
    for (int k = 0; k < kChannelCount; ++k)
    {
        const int c = (s + k) % kChannelCount;
        if (isPlacedFree(c))
            return c;
    }
    return -1;
}

// True for the carrier alone, and just while the session owns at least one channel; the session's
// other channels answer false.
bool NordSession::isNordSessionChannel(int channel) const noexcept
{
    return validChannel(channel) && current.active && current.channelMask != 0 && current.carrierChannel == channel;
}

// Ends the session when the given channel is its carrier or one of its layers. The other session
// channels are emptied, while the given one keeps its sound and just gets the whole keyboard back.
// During a rebuild nothing happens, so loading a program does not end the session it is building.
void NordSession::resetNordSessionForChannel(int channel)
{
    if (rebuilding || !current.active || !validChannel(channel))
        return;
    if (channel != current.carrierChannel && (current.channelMask & bit(channel)) == 0)
        return;
    // Clearing a channel may lead back into this method or forgetChannel, and the scope makes such
    // a nested call leave early. The old mask is saved before the record is emptied, because it is
    // the list of channels to clear.
    const RebuildScope scope(*this);
    const std::uint32_t oldMask = current.channelMask;
    current = NordSessionRecord {};
    updateNordSessionChannels();
    for (int c = 0; c < kChannelCount; ++c)
        if (c != channel && (oldMask & bit(c)) != 0)
        {
            engine.channelLifecycle().clearChannel(c);
            resetKeyRange(c);
        }
    resetKeyRange(channel);
    // The channel still carries the effects the session gave it. The flag lasts until new effects
    // are set, the state is forgotten or clearChannelFxStale is called.
    fxStale[(size_t) channel] = true;
}

void NordSession::forgetChannel(int channel)
{
    if (!validChannel(channel) || !current.active)
        return;
    // The carrier's reload ends the session; a program load under way keeps
    // the record as it builds it.
    if (channel == current.carrierChannel)
        resetNordSessionForChannel(channel);
    if (rebuilding || !current.active || (current.channelMask & bit(channel)) == 0)
        return;
    // Only this channel leaves; its slots go back to -1 so that the panel and applyNordSession
    // treat the layer as unbound. When the last channel goes, the session ends with it.
    current.channelMask &= ~bit(channel);
    for (auto& s : current.sectionChannel)
        if (s == channel)
            s = -1;
    if (current.channelMask == 0)
        current.active = false;
    updateNordSessionChannels();
}

void NordSession::replaceRecord(const NordSessionRecord& r)
{
    current = r;
    updateNordSessionChannels();
}

//==============================================================================
// Derived values

void NordSession::updateNordSessionChannels()
{
    // Tempo and rotary values are refreshed before the session test, so they also return to their
    // idle state when a session ends. Whatever changes the record has to call this method, or the
    // derived values keep describing the old one.
    updateNordTempoSyncMask();
    computeNordRotaryValue();
    derived.rotaryEffects.store(current.active && current.program.shareFxGroup[2] != 0, std::memory_order_relaxed);

    const std::uint32_t mask = current.channelMask & kAllChannels;
    if (current.active && mask != 0)
    {
        // Channels start as enabled so that those outside the session are not silenced. Each bound
        // slot then sets its channel from the program: slot 5, for example, is synth layer 1.
        std::array<bool, kChannels> enabled {};
        enabled.fill(true);
        for (int slot = 0; slot < 7; ++slot)
        {
            const int c = current.sectionChannel[(size_t) slot];
            if (!validChannel(c))
                continue;
            const int type = slot < 2 ? organ : slot < 4 ? piano : synth;
            const int index = slot < 2 ? slot : slot < 4 ? slot - 2 : slot - 4;
            enabled[(size_t) c] = isLayerActive(type, index);
        }
        const int carrier = clampChannel(current.carrierChannel);
        for (int c = 0; c < kChannels; ++c)
        {
            derived.sectionEnabled[(size_t) c].store(enabled[(size_t) c], std::memory_order_relaxed);
            derived.sessionGain[(size_t) c].store(c == carrier ? current.carrierGain : 1.0f, std::memory_order_relaxed);
        }
        derived.gainChannel.store(carrier, std::memory_order_relaxed);
        derived.gainMask.store(mask, std::memory_order_relaxed);
        // The flag is stored last and with release order, so a reader that acquires it as true
        // also sees the gains, switches and mask written before it.
        derived.gainsValid.store(true, std::memory_order_release);
        return;
    }
    // Without a session the flag goes down first, then the values return to neutral: everything
    // enabled at gain 1.
    derived.gainsValid.store(false, std::memory_order_release);
    derived.gainMask.store(0, std::memory_order_relaxed);
    for (int c = 0; c < kChannels; ++c)
    {
        derived.sectionEnabled[(size_t) c].store(true, std::memory_order_relaxed);
        derived.sessionGain[(size_t) c].store(1.0f, std::memory_order_relaxed);
    }
}

// Marks the channels whose synth layer follows the clock through its LFO, its arpeggiator or a
// clocked effect. A bound layer on channel 5 with arpeggiator sync sets bit 5, that is 0x20,
// whether or not the layer is switched on.
void NordSession::updateNordTempoSyncMask()
{
    if (!current.active)
    {
        derived.tempoSyncMask.store(0, std::memory_order_relaxed);
        return;
    }
    std::uint32_t mask = 0;
    for (int j = 0; j < 3; ++j)
    {
        const int c = current.sectionChannel[(size_t) sectionSlot(synth, j)];
        if (!validChannel(c))
            continue;
        const auto& layer = current.program.synth.layers[(size_t) j];
        // The tempo effects: the chorus-like and tremolo kinds that run on the clock.
        const int type = layer.fx.mod1Type;
        const bool clockedEffect = layer.fx.mod1On != 0 && layer.fx.mod1TempoSync != 0
                                   && ((type >= 0 && type <= 3) || type == 8 || type == 10);
        if (layer.lfoTempoSync != 0 || layer.arpTempoSync != 0 || clockedEffect)
            mask |= bit(c);
    }
    // The clock's key-sync mode is the session's own setting (the panel's);
    // the program brings the tempo.
    derived.tempo.store(current.program.tempo, std::memory_order_relaxed);
    derived.tempoSyncMask.store(mask, std::memory_order_relaxed);
}

bool NordSession::computeNordRotaryValue()
{
    const auto& o = current.program.organ;
    const bool option = o.rotaryCloseMic != 0;
    // Fast wins over the stop mode. Otherwise a zero rotaryStopModeSlow gives the middle value 64
    // and a non-zero one gives 0.
    const std::uint32_t speed = o.rotaryFast != 0 ? 127u : o.rotaryStopModeSlow == 0 ? 64u : 0u;
    // Packed into one word so that a reader gets all rotary settings from a single load: speed in
    // bits 0..6, drive from bit 8, stop angle from bit 16, close mic in bit 20. Fast with drive
    // 10, angle 2 and close mic gives 0x120A7F. The limits keep one field from spilling into the
    // next.
    const std::uint32_t word = speed | (std::uint32_t) juce::jlimit(0, 127, o.rotaryDrive) << 8
                               | (std::uint32_t) juce::jlimit(0, 7, o.rotaryStopAngle) << 16 | (option ? 1u : 0u) << 20;
    derived.rotaryWord.store(word, std::memory_order_relaxed);
    return option;
}

//==============================================================================
// Pushing the program into the channels

void NordSession::applyNordSession()
{
    if (!current.active)
        return;
    auto& p = current.program;
    p.selectActivePanel();
    // Effects are sent again here only if the stored copies are valid and at least one group is
    // shared; otherwise this pass leaves the channels' effects alone.
    const bool pushEffects =
        p.fxSnapshotValid && (p.shareFxGroup[0] != 0 || p.shareFxGroup[1] != 0 || p.shareFxGroup[2] != 0);
    const int carrier = clampChannel(current.carrierChannel);

    // Brings one layer and its channel in line. An active layer without a channel is given one, an
    // inactive one without a channel is left unbound, and a bound one gets its switch and, where
    // needed, its effects. Both searches start at the carrier and wrap.
    const auto place = [&](int type, int index, bool inlineSearch) {
        const int slot = sectionSlot(type, index);
        const bool active = isLayerActive(type, index);
        int c = current.sectionChannel[(size_t) slot];
        if (active && c < 0)
        {
            int offered = -1;
            // A session opened on a plug-in's channel: left there, the plug-in
            // would keep the strip and, restored after the session, end it.
            if (carrierHeldByInstrument())
                offered = carrier;
            else if (!inlineSearch)
                offered = findFreeChannel(carrier);
            else
                for (int k = 0; k < kChannelCount && offered < 0; ++k)
                    if (isPlacedFree((carrier + k) % kChannelCount))
                        offered = (carrier + k) % kChannelCount;
            // The slot and the mask are set after the load succeeds. A failed load leaves the slot
            // at -1, so the next apply tries again. The mask bit must be set before the next layer
            // is placed, or that layer could be offered the same channel.
            if (offered >= 0 && programPlacement.loadNordSessionSectionIntoChannel(offered, type, index))
            {
                current.sectionChannel[(size_t) slot] = offered;
                current.channelMask |= bit(offered);
                c = offered;
            }
        }
        if (!validChannel(c))
            return;
        // The carrier's own switch is left alone; whether its layer sounds is published through
        // sectionEnabled instead.
        if (c != current.carrierChannel)
            tavrel::engine::setParameterValue(engine.channelParameters(c).on, active ? 1.0f : 0.0f);
        if (pushEffects)
        {
            const auto& fx = type == organ   ? p.organ.fx
                             : type == piano ? p.piano.layers[(size_t) index].fx
                                             : p.synth.layers[(size_t) index].fx;
            setChannelFxState(c, fx, p.tempo);
            applyNordAmpEqToChannel(c, fx);
        }
    };
    // The order matters when channels are scarce: organs choose first, then pianos, then synths.
    for (int i = 0; i < 2; ++i)
        place(organ, i, false);
    for (int i = 0; i < 2; ++i)
        place(piano, i, true);
    for (int i = 0; i < 3; ++i)
        place(synth, i, true);

    // Placing layers changes the slots and mask directly, so the derived values are republished
    // once after all seven are done.
    updateNordSessionChannels();
    engine.sendChangeMessage();
}

void NordSession::applyNordSectionRouting()
{
    if (!current.active)
        return;
    const auto& p = current.program;
    // The transposition counts as 0 while its switch is off, so switching it off also resets what
    // an earlier pass wrote to the channels.
    const int transpose = p.transposeOn != 0 ? p.transpose : 0;
    const auto split = tavreldaw::nord::programSplitSettings(p);
    for (int slot = 0; slot < 7; ++slot)
    {
        const int c = current.sectionChannel[(size_t) slot];
        if (!validChannel(c))
            continue;
        int octave = 0, zone = 5;
        if (slot < 2)
            octave = p.organ.layers[(size_t) slot].octaveShift, zone = p.organ.layers[(size_t) slot].kbZone;
        else if (slot < 4)
            octave = p.piano.layers[(size_t) slot - 2].octaveShift, zone = p.piano.layers[(size_t) slot - 2].kbZone;
        else
            octave = p.synth.layers[(size_t) slot - 4].octaveShift, zone = p.synth.layers[(size_t) slot - 4].kbZone;

        const auto& params = engine.channelParameters(c);
        // The channel takes at most two octaves and the layer the rest: a shift of 3 becomes 2 on
        // the channel and 1 in the layer. Sending the full value to both would shift twice. A
        // channel without a Nord layer gets the channel's part alone.
        const int channelOctave = juce::jlimit(-2, 2, octave);
        tavrel::engine::setParameterValue(params.oct, (float) channelOctave);
        tavrel::engine::setParameterValue(params.transp, (float) juce::jlimit(-12, 12, transpose));
        if (auto* layer = layerOf(c))
        {
            layer->setSplitMask(split, zone);
            auto settings = layer->getSettings();
            settings.octaveShift = juce::jlimit(-6, 6, octave - channelOctave);
            layer->setSettings(settings);
        }
        // Without a split the range is written as well, otherwise a channel would stay confined to
        // the zone of an earlier program.
        if (p.splitOn != 0)
        {
            const auto range = computeSplitRange(split, zone);
            engine.getChannelRouting().setKeyRange(c, range.first, range.second);
        }
        else
            resetKeyRange(c);
    }
    engine.sendChangeMessage();
}

//==============================================================================
// Effect hand-over

NordLayerFxState NordSession::snapshotNordLayerState(int channel) const
{
    NordLayerFxState s;
    if (!validChannel(channel))
        return s;
    const auto& params = engine.channelParameters(channel);
    // The mirror holds the full effect state last sent to the channel and is preferred. The
    // channel's three amounts can describe compressor, delay and reverb alone, so the other
    // effects keep their defaults.
    if (fxPresent[(size_t) channel])
        s = fxMirror[(size_t) channel];
    else
    {
        // An amount of 0.5 becomes 64. The switches use their own threshold of 0.005, so 0.004 is
        // reported as off although it rounds to amount 1.
        const auto amount = [](float v) { return juce::jlimit(0, 127, (int) std::lround(v * 127.0f)); };
        const float comp = tavrel::engine::readFloat(params.comp, 0.0f);
        const float dly = tavrel::engine::readFloat(params.dly, 0.0f);
        const float rvb = tavrel::engine::readFloat(params.rvb, 0.0f);
        s.compOn = comp > 0.005f ? 1 : 0;
        s.compAmount = amount(comp);
        s.delayOn = dly > 0.005f ? 1 : 0;
        s.delayMix = amount(dly);
        s.reverbOn = rvb > 0.005f ? 1 : 0;
        s.reverbAmount = amount(rvb);
    }
    // The mirror holds the bands last handed to the channel; without it the
    // channel's own EQ is all there is.
    readAmpEq(channel, s, fxPresent[(size_t) channel]);
    return s;
}

void NordSession::readAmpEq(int channel, NordLayerFxState& s, bool keepBandsWhileOff) const noexcept
{
    const auto& params = engine.channelParameters(channel);
    s.ampOn = tavrel::engine::readBool(params.nAmpEqOn, false) ? 1 : 0;
    // A channel whose amp is off holds the neutral EQ, not the program's: bands
    // already known stay as they were until the amp is on again.
    if (s.ampOn == 0 && keepBandsWhileOff)
        return;
    // Reached with the amp on, or with it off when the caller has no earlier bands worth keeping.
    s.eqBass = dbToUnits(tavrel::engine::readFloat(params.nAmpBass, 0.0f));
    s.eqMid = dbToUnits(tavrel::engine::readFloat(params.nAmpMid, 0.0f));
    s.eqTreble = dbToUnits(tavrel::engine::readFloat(params.nAmpTreble, 0.0f));
    s.eqMidFreq = hzToIndex(tavrel::engine::readFloat(params.nAmpMidHz, 850.0f));
}

// The one place where a channel's effect chain and its mirror are set together, so
// snapshotNordLayerState can later report what the chain was given.
void NordSession::setChannelFxState(int channel, const NordLayerFxState& state, int tempo)
{
    if (!validChannel(channel))
        return;
    {
        // The callback lock covers just the hand-over to the chain and is released before the
        // bookkeeping, keeping the time the audio callback may wait short. The chain gets a tempo
        // limited to 30..300, while the mirror below keeps the value as passed.
        const tavrel::engine::detail::ProcessingLock lock(engine.getCallbackLock());
        engine.getChannelStripBank().effectsChain(channel).setFxState(state, (double) juce::jlimit(30, 300, tempo));
    }
    const auto c = (size_t) channel;
    fxMirror[c] = state;
    fxPresent[c] = true;
    fxTempo[c] = tempo;
    fxStale[c] = false;
    engine.getTimbreLoader().captureChannelMixState(channel);
}

// The full hand-over of a layer's effects. The channel's own compressor, delay and reverb go to
// zero so that they do not add to the ones in the state. applyNordSession uses the two inner steps
// directly and leaves those parameters as they are.
void NordSession::applyNordFxToChannel(int channel, const NordLayerFxState& state, int tempo)
{
    if (!validChannel(channel))
        return;
    const auto& params = engine.channelParameters(channel);
    for (auto* p : { params.comp, params.dly, params.rvb })
        tavrel::engine::setParameterValue(p, 0.0f);
    setChannelFxState(channel, state, tempo);
    // A stage organ keeps its rotary amount; on other channels it is reset.
    if (!isStageOrgan(channel))
        tavrel::engine::setParameterValue(params.rotAmt, 0.0f);
    applyNordAmpEqToChannel(channel, state);
}

void NordSession::applyNordAmpEqToChannel(int channel, const NordLayerFxState& state)
{
    if (!validChannel(channel))
        return;
    const auto& params = engine.channelParameters(channel);
    // An amp that is off writes a flat EQ at 850 Hz, which erases the program's bands from the
    // channel. They survive in the program and the mirror, which is why readAmpEq can be told not
    // to read them back while the amp is off.
    const bool on = state.ampOn != 0;
    tavrel::engine::setParameterValue(params.nAmpEqOn, on ? 1.0f : 0.0f);
    tavrel::engine::setParameterValue(params.nAmpBass, on ? unitsToDb(state.eqBass) : 0.0f);
    tavrel::engine::setParameterValue(params.nAmpMid, on ? unitsToDb(state.eqMid) : 0.0f);
    tavrel::engine::setParameterValue(params.nAmpTreble, on ? unitsToDb(state.eqTreble) : 0.0f);
    tavrel::engine::setParameterValue(params.nAmpMidHz, on ? indexToHz(state.eqMidFreq) : 850.0f);
}

// Takes an EQ change made on the channel back into the program. The index does not matter for the
// organ, whose layers share one effect state; an index outside the piano or synth range changes
// nothing. The stored copies in fxSnapshot are not touched.
void NordSession::syncNordAmpEqFromChannel(int type, int index, int channel)
{
    if (!current.active || !validChannel(channel))
        return;
    NordLayerFxState* fx = nullptr;
    if (type == organ)
        fx = &current.program.organ.fx;
    else if (type == piano && index >= 0 && index < 2)
        fx = &current.program.piano.layers[(size_t) index].fx;
    else if (type == synth && index >= 0 && index < 3)
        fx = &current.program.synth.layers[(size_t) index].fx;
    if (fx != nullptr)
        readAmpEq(channel, *fx, true);
}

// Copies the same settings ensureNordSession takes when it adopts a piano. Without it, changes
// made on the playing layer would be missing from the program and lost at its next reload.
void NordSession::syncNordPianoSettingsFromChannel(int layer, int channel)
{
    if (!current.active || layer < 0 || layer > 1)
        return;
    const auto* instance = layerOf(channel);
    if (instance == nullptr || instance->kind() != NordLayerInstance::piano)
        return;
    const auto s = instance->getSettings();
    auto& l = current.program.piano.layers[(size_t) layer];
    l.voicing = s.voicing;
    l.kbTouch = s.touch;
    l.dynComp = s.dynComp;
    l.unison = s.unison;
    l.stringResonance = s.stringRes;
    l.softRelease = s.softRelease;
    l.pedalNoise = s.pedalNoise;
}

// Reads the filter from the channel's parameters, not from the layer's settings. A missing cutoff
// counts as 18 kHz. Resonance and envelope amount scale from 0..1, so 0.5 becomes 64, and a
// negative envelope amount is stored as 0.
void NordSession::syncNordSynthFilterFromChannel(int layer, int channel)
{
    if (!current.active || layer < 0 || layer > 2 || !validChannel(channel))
        return;
    const auto& params = engine.channelParameters(channel);
    auto& l = current.program.synth.layers[(size_t) layer];
    l.filterOn = tavrel::engine::readBool(params.nFilterOn, false) ? 1 : 0;
    l.filterType = juce::jlimit(0, 5, tavrel::engine::readChoice(params.nFilterType, 1));
    l.filterOption = tavrel::engine::readBool(params.nFilterBright, false) ? 1 : 0;
    l.filterFreq = juce::jlimit(
        0, 127,
        (int) std::lround(NordSynth::frequencyToControl(tavrel::engine::readFloat(params.nFilterCut, 18000.0f))));
    l.filterResonance =
        juce::jlimit(0, 127, (int) std::lround(tavrel::engine::readFloat(params.nFilterRes, 0.0f) * 127.0f));
    l.filterEnvAmount =
        juce::jlimit(0, 127, (int) std::lround(tavrel::engine::readFloat(params.nFilterEnvAmt, 0.0f) * 127.0f));
}

//==============================================================================
// The per-channel effect mirror

bool NordSession::hasChannelFxState(int c) const noexcept
{
    return c >= 0 && c < kChannels && fxPresent[(size_t) c];
}
// Out of range gives a default state, and a forgotten channel still returns its old one, so ask
// hasChannelFxState first when the difference matters.
NordLayerFxState NordSession::channelFxState(int c) const noexcept
{
    return c >= 0 && c < kChannels ? fxMirror[(size_t) c] : NordLayerFxState {};
}
int NordSession::channelFxTempo(int c) const noexcept
{
    return c >= 0 && c < kChannels ? fxTempo[(size_t) c] : 120;
}
// Drops just the flags: the mirror's contents and the running effect chain stay as they are. Use
// clearChannelFxState when the sound has to change too.
void NordSession::forgetChannelFxState(int c) noexcept
{
    if (c >= 0 && c < kChannels)
    {
        fxPresent[(size_t) c] = false;
        fxStale[(size_t) c] = false;
    }
}
void NordSession::clearChannelFxState(int c)
{
    if (!validChannel(c))
        return;
    {
        // As in setChannelFxState, the lock is held for the chain alone; the mirror's flags are
        // cleared after it is released.
        const tavrel::engine::detail::ProcessingLock lock(engine.getCallbackLock());
        engine.getChannelStripBank().effectsChain(c).clearFxState();
    }
    forgetChannelFxState(c);
}
bool NordSession::isChannelFxStale(int c) const noexcept
{
    return c >= 0 && c < kChannels && fxStale[(size_t) c];
}
void NordSession::clearChannelFxStale(int c) noexcept
{
    if (c >= 0 && c < kChannels)
        fxStale[(size_t) c] = false;
}

void NordSession::setChannelOrganMorphWord(int channel, int level, int wheelAmount, int aftertouchAmount,
                                           int pedalAmount) noexcept
{
    if (!validChannel(channel))
        return;
    // Zero means the organ layer has no level morph, so the level is packed just when at least one
    // amount is non-zero.
    std::uint64_t word = 0;
    if (wheelAmount != 0 || aftertouchAmount != 0 || pedalAmount != 0)
    {
        // Each signed amount is cut to one byte before it is widened; widening a negative value
        // directly would fill the higher fields with ones. Level 100 with wheel -20, aftertouch 0
        // and pedal 30 gives 0x11E00EC64: level in the lowest byte, then wheel, aftertouch and
        // pedal, with bit 32 as a marker.
        const auto amount = [](int v) { return (std::uint64_t)(std::uint8_t)(std::int8_t) juce::jlimit(-127, 127, v); };
        word = (std::uint64_t) juce::jlimit(0, 127, level) | amount(wheelAmount) << 8 | amount(aftertouchAmount) << 16
               | amount(pedalAmount) << 24 | (std::uint64_t) 1 << 32;
    }
    engine.stageOrgans().channel(channel).setMorphWord(word);
}

std::uint64_t NordSession::getChannelOrganMorphWord(int c) const noexcept
{
    return validChannel(c) ? engine.stageOrgans().channel(c).morphWord() : 0;
}

//==============================================================================
// Stage organ words and the session's files

void NordSession::applyNordOrganDrawbars(int channel, const tavreldaw::nord::Stage4OrganSection& section, int layer,
                                         bool forceReset)
{
    if (engine.stageOrgans().apply(channel, section, layer, forceReset).wasStage)
        engine.applyOrganMidiVolume(channel);
}

// Points the session's channels at a new program path. Just the layer selector of the entry is
// kept, so "Songs/Intro#PIANO=1" becomes "#PIANO=1". Session channels without a path or a selector
// are left as they are.
void NordSession::repointNordSessionLayers(const juce::String& path)
{
    const auto mask = current.channelMask;
    auto& sources = engine.channelSources();
    // Held over the whole loop so that another thread taking the same lock does not find some
    // layers on the old path and some on the new, or a path without its matching entry.
    std::lock_guard<std::mutex> held(sources.soundLock());
    for (int c = 0; c < kChannelCount; ++c)
    {
        if ((mask & bit(c)) == 0)
            continue;
        auto& s = sources[(size_t) c];
        if (s.nordPath.isEmpty() || !s.nordSubpath.containsChar('#'))
            continue;
        s.nordPath = path;
        s.nordSubpath = s.nordSubpath.fromFirstOccurrenceOf("#", true, false);
    }
}
