/*
 * Plays one layer of a program by driving either a piano voice set or a set of synth voices,
 * chosen by layerKind at creation, through one set of calls. Setters change the writer copy and
 * publish it to a mailbox; render takes it from there and, if a change is marked pending, rebuild
 * turns it into voice parameters. Settings published without that mark reach code that reads the
 * mailbox, such as the split test in noteOn, but the voices see them only at the next rebuild.
 * Controller positions are kept in sources and mixed in during rebuild.
 */
#include "nord/engine/layer/NordLayerInstance.h"

#include "nord/engine/layer/NordStoredPlayFields.h"

#include <algorithm>
#include <cmath>

namespace tavreldaw::nord
{
namespace
{
// Output velocity 0..127 of the synth voices for a played velocity 0..127.
constexpr std::uint8_t kSynthVelocityTable[128] = {
    0,   0,   1,   1,   1,   1,   1,   1,   2,   2,   2,   2,   2,   3,   3,   3,   3,   3,   3,   4,   4,   4,
    4,   5,   5,   6,   6,   6,   6,   6,   7,   8,   8,   8,   8,   9,   9,   10,  11,  11,  12,  12,  13,  14,
    14,  15,  16,  16,  17,  18,  19,  19,  20,  21,  22,  24,  24,  25,  26,  27,  29,  30,  31,  32,  32,  35,
    35,  37,  38,  39,  41,  42,  45,  46,  48,  49,  51,  52,  54,  57,  58,  60,  61,  63,  66,  67,  69,  72,
    73,  75,  78,  79,  81,  83,  85,  88,  89,  92,  93,  96,  98,  100, 102, 105, 106, 108, 110, 111, 113, 115,
    117, 119, 120, 121, 122, 123, 124, 125, 126, 126, 127, 127, 127, 127, 127, 127, 127, 127
};

double layerRate(double rate) noexcept { return rate > 8000.0 ? rate : 8000.0; } // NaN fails the test too

float layerFinite(float v, float fallback) noexcept { return std::isfinite(v) ? v : fallback; }

// NaN and infinity become 0 before the clamp, which would not remove a NaN. An infinite level
// therefore gives silence, not 1.5.
float layerClampLevel(float v) noexcept { return std::clamp(layerFinite(v, 0.0f), 0.0f, 1.5f); }

bool layerSplitOn(std::uint32_t word) noexcept
{
    std::int32_t zone = 0;
    return unpackSplitWord(word, zone).enabled != 0;
}
} // namespace

// Returns null without a bank that has samples. The whole record is kept in pianoBase because the
// settings carry only part of it. The voice set receives the record directly, so the settings are
// published without asking for a rebuild.
std::unique_ptr<NordLayerInstance> NordLayerInstance::createPiano(std::shared_ptr<const NordPianoBank> bank,
                                                                  const NordPianoVoiceParameters& record,
                                                                  double sampleRate, int blockSize,
                                                                  const juce::String& name, const juce::String& label)
{
    if (bank == nullptr || !bank->hasSamples())
        return {};
    std::unique_ptr<NordLayerInstance> layer(new NordLayerInstance());
    layer->layerKind = piano;
    layer->name = name;
    layer->label = label.isNotEmpty() ? label : name;
    layer->sampleRate = layerRate(sampleRate);
    layer->blockSize = std::max(1, blockSize);
    layer->pianoBase = record;
    auto& s = layer->writer;
    s.voicing = record.voicing;
    s.touch = record.touch;
    s.dynComp = record.dynComp;
    s.unison = record.unison;
    s.stringRes = record.stringRes ? 1 : 0;
    s.softRelease = record.softRelease ? 1 : 0;
    s.pedalNoise = record.pedalNoise ? 1 : 0;
    s.octaveShift = record.octaveShift;
    // A program without string resonance still keeps a usable level for when
    // the player switches resonance on.
    s.stringResLevel = !(record.stringResLevel > 0.001f) && !record.stringRes ? 0.45f
                                                                               : layerClampLevel(record.stringResLevel);
    s.level = layerClampLevel(record.level);
    // Keeps a share of the bank for clone; this must come before the move into the voice set
    // below.
    layer->bank = bank;
    layer->pianoSet.prepare(layer->sampleRate, layer->blockSize);
    layer->pianoSet.setBank(std::move(bank));
    layer->pianoSet.setParameters(record);
    layer->publish(false);
    // Taken at once, so that noteOn, which reads the split word from the mailbox, finds these
    // settings before the first render.
    layer->takeSettings();
    return layer;
}

// Returns null without voices, or when oscillator kind 0 is chosen and there is no usable sample
// bank. Unlike createPiano it marks a change as pending, because the voices get their settings
// only in rebuild.
std::unique_ptr<NordLayerInstance> NordLayerInstance::createSynth(std::unique_ptr<NordSynthLayerVoices> voices,
                                                                  const NordLayerSettings& settings,
                                                                  bool pitchBendEnabled, double sampleRate,
                                                                  int blockSize, const juce::String& name,
                                                                  const juce::String& label)
{
    if (voices == nullptr || (settings.oscillatorKind == 0 && !voices->hasUsableSampleBank()))
        return {};
    std::unique_ptr<NordLayerInstance> layer(new NordLayerInstance());
    layer->layerKind = synth;
    layer->name = name;
    layer->label = label.isNotEmpty() ? label : juce::String("Nord Synth");
    layer->sampleRate = layerRate(sampleRate);
    layer->blockSize = std::max(1, blockSize);
    layer->synthBendEnabled = pitchBendEnabled;
    layer->writer = settings;
    layer->writer.level = layerClampLevel(settings.level);
    layer->writer.filter = sanitiseFilter(settings.filter);
    layer->synthSet = std::move(voices);
    layer->synthSet->prepare(layer->sampleRate, layer->blockSize);
    layer->publish(true);
    layer->takeSettings();
    return layer;
}

// Builds a separate layer through the same factories, starting from the writer copy, so settings
// that no render has taken yet are included. The name extension and controller positions are added
// afterwards, and the final rebuild applies the morphs before the first render. Returns null if a
// factory does.
std::unique_ptr<NordLayerInstance> NordLayerInstance::clone(double newRate, int newBlockSize) const
{
    if (layerKind == synth)
    {
        // The synth voices run at the host rate: a layer prepared at another
        // rate would play every note off pitch.
        auto voices = synthSet != nullptr ? synthSet->copyUnprepared() : nullptr;
        if (voices == nullptr)
            return {};
        auto layer = createSynth(std::move(voices), writer, synthBendEnabled, newRate, newBlockSize, name, label);
        if (layer == nullptr)
            return {};
        layer->extraName = extraName;
        layer->sources = sources;
        layer->publish(true);
        layer->takeSettings();
        layer->rebuild();
        return layer;
    }
    // Passing true keeps the string resonance level in the record while resonance is off;
    // otherwise it would be 0.
    auto layer = createPiano(bank, pianoRecord(writer, true), newRate, newBlockSize, name, label);
    if (layer == nullptr)
        return {};
    layer->extraName = extraName;
    // The full settings replace those derived from the record. If the split of this layer is off,
    // the copy keeps the split word it got from createPiano.
    const auto word = layer->writer.splitWord;
    layer->writer = writer;
    if (!layerSplitOn(writer.splitWord))
        layer->writer.splitWord = word;
    layer->sources = sources;
    layer->publish(false);
    layer->takeSettings();
    layer->rebuild();
    return layer;
}

//==============================================================================
// Settings

void NordLayerInstance::publish(bool raisePending) noexcept
{
    // The writer copy is published whole. Without the mark, fields read straight from the mailbox,
    // such as the split word, still take effect once render has taken them.
    mailbox.publish(writer);
    if (raisePending)
        markPending();
}

void NordLayerInstance::setSettings(const NordLayerSettings& settings) noexcept
{
    // Nothing is limited here; rebuild clamps the level, octave shift and unison on its own copy
    // when it uses them.
    writer = settings;
    publish(true);
}

void NordLayerInstance::setSplitMask(const NordSplitSettings& split, std::int32_t zoneChoice) noexcept
{
    // No rebuild is needed: noteOn unpacks the split word for each new note, and sounding notes
    // are left alone.
    writer.splitWord = packSplitWord(split, zoneChoice);
    publish(false);
}

// Raises no pending mark, so the new targets act from the next rebuild, for example when a
// controller moves and setSource finds a target.
void NordLayerInstance::setMorphTargets(const NordMorphAmounts& level, const NordMorphAmounts& cutoff,
                                        const NordMorphAmounts& oscControl, const NordMorphAmounts& pan) noexcept
{
    writer.morphTargets[kLevelMorph] = level;
    writer.morphTargets[kFilterFreqMorph] = cutoff;
    writer.morphTargets[kOscControlMorph] = oscControl;
    writer.morphTargets[kPanMorph] = pan;
    writer.levelMorphOff = 0;
    publish(false);
}

void NordLayerInstance::setAmpEnvelope(float attack, float decay, float sustain, float release,
                                       std::uint8_t decayInfinite) noexcept
{
    juce::ignoreUnused(decayInfinite); // the flag stays as the program set it
    writer.ampAttack = std::clamp(layerFinite(attack, 0.0005f), 0.0005f, 45.0f);
    // The negated test also catches NaN, which gives the minimum, while infinity passes it and is
    // limited to 45. The same holds for the release.
    writer.ampDecay = !(decay >= 0.001f) ? 0.001f : std::min(decay, 45.0f);
    writer.ampSustain = std::clamp(layerFinite(sustain, 0.0f), 0.0f, 1.0f);
    writer.ampRelease = !(release >= 0.002f) ? 0.002f : std::min(release, 45.0f);
    publish(true);
}

void NordLayerInstance::applySampleBankSettings(const NsmpPlaySettings& settings) noexcept
{
    if (layerKind != synth || !settings.present || synthSet == nullptr)
        return;
    applyStoredPlayFields(writer, settings);
    // Switched off after the stored fields are applied, so the filter in the writer copy ends up
    // off whatever they contain. A filter given to setFilterSettings still replaces it in rebuild.
    writer.filter.on = 0;
    synthSet->applySampleBankBase(settings);
    publish(true);
}

void NordLayerInstance::setVoiceMode(std::int32_t mode, float glide) noexcept
{
    writer.voiceMode = std::clamp(mode, 0, 2);
    writer.glide = std::clamp(layerFinite(glide, 0.0f), 0.0f, 1.0f);
    publish(true);
}

void NordLayerInstance::setVibrato(std::int32_t mode, float rate, float depth, std::int32_t amount) noexcept
{
    writer.vibratoMode = std::clamp(mode, 0, 5);
    // A rate that is not finite falls back to 5.6 rather than to one of the limits.
    writer.vibratoRate = std::clamp(layerFinite(rate, 5.6f), 0.5f, 14.0f);
    writer.vibratoDepth = std::clamp(layerFinite(depth, 0.0f), 0.0f, 100.0f);
    writer.vibratoAmount = std::clamp(amount, 0, 50);
    publish(true);
}

void NordLayerInstance::setOscillator(std::int32_t kind, std::int32_t group, std::int32_t wave) noexcept
{
    const bool samples = synthSet != nullptr && synthSet->hasUsableSampleBank();
    // Kind 0 needs a usable sample bank, the same rule createSynth applies. Without one the layer
    // falls back to kind 1.
    writer.oscillatorKind = kind == 0 && !samples ? 1 : kind;
    writer.oscillatorGroup = std::clamp(group, 0, 15);
    writer.oscillatorWave = std::clamp(wave, 0, 255);
    publish(true);
}

//==============================================================================
// Rebuild

void NordLayerInstance::takeSettings() noexcept { mailbox.take(); }

// Lays the current settings over pianoBase, so fields set only there, such as pitchBendEnabled,
// keep their program values. With resonance off the level becomes 0 for playing, but survives when
// forClone is set.
NordPianoVoiceParameters NordLayerInstance::pianoRecord(const NordLayerSettings& st, bool forClone) const noexcept
{
    auto r = pianoBase;
    r.voicing = std::clamp(st.voicing, 0, 5);
    r.touch = std::clamp(st.touch, 0, 2);
    r.dynComp = std::clamp(st.dynComp, 0, 3);
    r.unison = std::clamp(st.unison, 0, 3);
    r.stringRes = st.stringRes != 0;
    r.stringResLevel = forClone || st.stringRes != 0 ? layerClampLevel(st.stringResLevel) : 0.0f;
    r.softRelease = st.softRelease != 0;
    r.pedalNoise = st.pedalNoise != 0;
    r.octaveShift = std::clamp(st.octaveShift, -4, 4);
    r.level = layerClampLevel(st.level);
    return r;
}

// Turns the taken settings and controller positions into voice parameters. It works on a copy, so
// its limits do not change the published settings. The morphed level goes to one place only: with
// levelToOutput set the voices get 1 and outputLevel gets m, otherwise the reverse, so it is not
// applied twice.
void NordLayerInstance::rebuild() noexcept
{
    ++rebuilds;
    sources = NordLayerMorph::clamped(sources);
    auto st = mailbox.current();
    st.level = layerClampLevel(st.level);
    const float m = NordLayerMorph::level(st, sources);
    const float voiceLevel = st.levelToOutput != 0 ? 1.0f : m;
    outputLevel = st.levelToOutput != 0 ? m : 1.0f;
    if (layerKind == piano)
    {
        auto r = pianoRecord(st, false);
        r.level = voiceLevel;
        pianoSet.setParameters(r);
        return;
    }
    // Once set, the layer's own filter replaces the one in the settings at each rebuild, so a
    // later setSettings does not undo it.
    if (channelFilterSet)
        st.filter = channelFilter;
    st.octaveShift = std::clamp(st.octaveShift, -6, 6);
    st.unison = std::clamp(st.unison, 0, 3);
    synthSet->setSettings(st, voiceLevel, NordLayerMorph::synthValues(st, sources));
}

//==============================================================================
// Performance

int NordLayerInstance::refreshActive() noexcept
{
    // The count is cached so that noteOn can return it for a note it rejects without asking the
    // voices.
    activeVoices = layerKind == piano ? pianoSet.activeVoiceCount() : synthSet->activeVoiceCount();
    return activeVoices;
}

// Maps a velocity through the table and back to 0..1. Zero, negative and NaN input gives 0. A
// positive input uses at least index 1: 0.001 * 127 rounds to 0 and is raised to 1. The final
// floor keeps the result above 0 even where the table holds 0.
float NordLayerInstance::synthVelocity(float velocity) noexcept
{
    if (!(velocity > 0.0f))
        return 0.0f;
    const int i = std::clamp((int) std::nearbyint(velocity * 127.0f), 1, 127);
    return std::max((float) kSynthVelocityTable[i] / 127.0f, 0.000001f);
}

int NordLayerInstance::noteOn(int note, float velocity, int physicalKey) noexcept
{
    float gain = 1.0f;
    std::int32_t zone = 0;
    const auto split = unpackSplitWord(mailbox.current().splitWord, zone);
    if (split.enabled != 0)
    {
        // The key that was pressed decides the zone if it is known: note 72 played from key 60 is
        // tested at 60. A negative physicalKey means the note itself is used.
        gain = splitZoneGain(split, zone, physicalKey >= 0 ? physicalKey : note);
        // A note outside the zone, or one with a NaN gain, starts no voice. A gain between 0 and 1
        // goes on to the voices with the note.
        if (!(gain > 0.00001f))
            return activeVoices;
    }
    if (layerKind == piano)
        pianoSet.noteOn(note, velocity, gain);
    else
        synthSet->noteOn(note, synthVelocity(velocity), gain);
    return refreshActive();
}

int NordLayerInstance::noteOff(int note) noexcept
{
    // Sent on without a split test, so a note started before the split was changed can still end.
    if (layerKind == piano)
        pianoSet.noteOff(note);
    else
        synthSet->noteOff(note);
    return refreshActive();
}

void NordLayerInstance::setSustain(bool on) noexcept
{
    if (layerKind == piano)
        pianoSet.setSustain(on ? 4 : 0);
    else
        synthSet->setSustain(on);
}

// The piano takes five pedal steps, 0..4, with setSustain using the two ends. The synth only knows
// on and off: steps 3 and 4 hold, 0 to 2 release.
void NordLayerInstance::setSustainLevel(int level) noexcept
{
    level = std::clamp(level, 0, 4);
    if (layerKind == piano)
        pianoSet.setSustain(level);
    else
        synthSet->setSustain(level > 2);
}

void NordLayerInstance::setSostenuto(bool on) noexcept
{
    // A synth layer ignores this pedal, as it does the soft pedal below.
    if (layerKind == piano)
        pianoSet.setSostenuto(on);
}

void NordLayerInstance::setSoftPedal(bool on) noexcept
{
    if (layerKind == piano)
        pianoSet.setSoftPedal(on);
}

void NordLayerInstance::setPitchBend(int value) noexcept
{
    // The factor is 1 / 8192, with 8192 as the centre: 0 gives -1, 8192 gives 0 and 16383 gives
    // just under 1.
    const float b = std::clamp((float) (value - 8192) * 0.0001220703125f, -1.0f, 1.0f);
    // The piano set receives the bend doubled, -2..2, and the synth voices receive -1..1. A layer
    // with bend disabled is sent 0, so no earlier bend remains.
    if (layerKind == piano)
        pianoSet.setPitchBend(pianoBase.pitchBendEnabled ? 2.0f * b : 0.0f);
    else
        synthSet->setPitchBend(synthBendEnabled ? b : 0.0f);
}

// Stores a controller position as 0..1 in the member of sources passed by reference; 127 gives 1.
// A rebuild is requested only if some morph target exists, so moving an unassigned controller does
// not cost one.
void NordLayerInstance::setSource(float& source, int value) noexcept
{
    source = std::clamp((float) value / 127.0f, 0.0f, 1.0f);
    if (hasMorphTargets())
        markPending();
}

// The synth voices also get the position directly, besides the morphs that rebuild computes from
// sources. Aftertouch and pedal work the same way.
void NordLayerInstance::setModWheel(int value) noexcept
{
    setSource(sources.wheel, value);
    if (synthSet != nullptr)
        synthSet->setModWheel(sources.wheel);
}

void NordLayerInstance::setAftertouch(int value) noexcept
{
    setSource(sources.aftertouch, value);
    if (synthSet != nullptr)
        synthSet->setAftertouch(sources.aftertouch);
}

void NordLayerInstance::setPedal(int value) noexcept
{
    setSource(sources.pedal, value);
    if (synthSet != nullptr)
        synthSet->setControlPedal(sources.pedal);
}

void NordLayerInstance::reset() noexcept
{
    if (layerKind == piano)
        pianoSet.reset();
    else
        synthSet->reset();
    lastOutputLeft = lastOutputRight = 0.0f;
    refreshActive();
}

void NordLayerInstance::releaseAllNotes() noexcept
{
    if (layerKind == piano)
        pianoSet.releaseAll();
    else
        synthSet->releaseAll();
    refreshActive();
}

// Takes the newest settings, rebuilds if a change is pending, then lets the voices render into the
// buffers. The settings are taken and the mark handled even when n is 0 or left is null. Returns
// the number of active voices.
int NordLayerInstance::render(float* left, float* right, int n) noexcept
{
    takeSettings();
    // The exchange reads and clears the mark in one step, so a change marked after it is kept for
    // the next call.
    if (pending.exchange(0, std::memory_order_acq_rel) != 0)
        rebuild();
    // Without a right buffer both channels use the left one, and lastOutputRight then copies the
    // left value.
    if (right == nullptr)
        right = left;
    // The buffers may already hold other sound, so the layer's own last sample is found as after
    // minus before: 0.5 before and 0.7 after gives 0.2.
    const float beforeLeft = left != nullptr && n > 0 ? left[n - 1] : 0.0f;
    const float beforeRight = right != nullptr && n > 0 ? right[n - 1] : 0.0f;
    if (n > 0 && left != nullptr)
    {
        if (layerKind == piano)
            pianoSet.render(left, right, n);
        else
            synthSet->render(left, right, n);
        lastOutputLeft = left[n - 1] - beforeLeft;
        lastOutputRight = right != left ? right[n - 1] - beforeRight : lastOutputLeft;
    }
    return refreshActive();
}

bool NordLayerInstance::isSilent() const noexcept
{
    return layerKind == piano ? !pianoSet.isBusy() : synthSet->activeVoiceCount() < 1;
}

// Limits each numeric filter value. Values that are not finite mostly get a default instead of the
// nearest limit: a cutoff of 50000 becomes 32000, but an infinite one becomes 18000. Resonance
// differs: NaN gives 0 and positive infinity gives 1.
NordLayerFilter NordLayerInstance::sanitiseFilter(NordLayerFilter s) noexcept
{
    s.type = std::clamp(s.type, 0, 5);
    s.keyTrack = std::clamp(s.keyTrack, 0, 3);
    s.drive = std::clamp(s.drive, 0, 3);
    s.cutoff = std::isfinite(s.cutoff) ? std::clamp(s.cutoff, 13.97f, 32000.0f) : 18000.0f;
    s.resonance = !(s.resonance >= 0.0f) ? 0.0f : std::min(s.resonance, 1.0f);
    s.envAmount = std::isfinite(s.envAmount) ? std::clamp(s.envAmount, -1.0f, 1.0f) : 0.0f;
    s.envAttack = std::isfinite(s.envAttack) ? std::clamp(s.envAttack, 0.0005f, 45.0f) : 0.001f;
    s.envDecay = std::isfinite(s.envDecay) ? std::clamp(s.envDecay, 0.001f, 45.0f) : 45.0f;
    s.envRelease = std::isfinite(s.envRelease) ? std::clamp(s.envRelease, 0.003f, 45.0f) : 0.55f;
    return s;
}

NordLayerFilter NordLayerInstance::getFilterSettings() const noexcept
{
    // Uses the same priority as rebuild, so the caller sees the filter the synth voices are given.
    return sanitiseFilter(channelFilterSet ? channelFilter : mailbox.current().filter);
}

// Compares the limited input with the filter now in effect and ignores differences within the
// tolerances, so a cutoff of 1000.0005 against 1000 causes no rebuild. In that case the layer's
// own filter is not switched on either, and later filter changes in the settings still apply.
void NordLayerInstance::setFilterSettings(const NordLayerFilter& filter) noexcept
{
    if (layerKind == piano)
        return;
    const auto n = sanitiseFilter(filter);
    const auto c = getFilterSettings();
    const auto near = [](float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; };
    if (n.on == c.on && n.type == c.type && n.keyTrack == c.keyTrack && n.drive == c.drive && n.velocity == c.velocity
        && n.option == c.option && near(n.cutoff, c.cutoff, 0.001f) && near(n.resonance, c.resonance, 0.0001f)
        && near(n.envAmount, c.envAmount, 0.0001f) && near(n.envAttack, c.envAttack, 0.0001f)
        && near(n.envDecay, c.envDecay, 0.0001f) && near(n.envRelease, c.envRelease, 0.0001f))
        return;
    channelFilter = n;
    channelFilterSet = true;
    markPending();
}

// Passes on the voice sets of the first three other layers of the same kind. Null entries, this
// layer itself and layers of the other kind are skipped, and a null list links none. The pointers
// carry no ownership.
void NordLayerInstance::setLinkedInstances(NordLayerInstance* const* layers, int count) noexcept
{
    NordPianoVoiceSet* pianos[3] {};
    NordSynthLayerVoices* synths[3] {};
    int np = 0, ns = 0;
    for (int i = 0; layers != nullptr && i < count; ++i)
    {
        auto* other = layers[i];
        if (other == nullptr || other == this || other->layerKind != layerKind)
            continue;
        if (other->layerKind == piano && np < 3)
            pianos[np++] = &other->pianoSet;
        else if (other->layerKind == synth && ns < 3 && other->synthSet != nullptr)
            synths[ns++] = other->synthSet.get();
    }
    pianoSet.setLinkedSets(pianos, np);
    if (synthSet != nullptr)
        synthSet->setLinked(synths, ns);
}

bool NordLayerInstance::hasMorphTargets() const noexcept
{
    // Looks at the settings last taken from the mailbox, so newly published targets count only
    // after the next take.
    return NordLayerMorph::hasTargets(mailbox.current(), layerKind == synth);
}

void NordLayerInstance::syncToHost(double phase, double beatsPerSample) noexcept
{
    // A piano layer has no synthSet, so this call and the arpeggiator restart do nothing for it.
    if (synthSet != nullptr)
        synthSet->syncToHost(phase, beatsPerSample);
}

void NordLayerInstance::restartArpeggiator() noexcept
{
    if (synthSet != nullptr)
        synthSet->restartArpeggiator();
}

bool NordLayerInstance::isArpeggiatorOn() const noexcept
{
    if (layerKind != synth)
        return false;
    // Either source is enough: after a take the settings can already have the arpeggiator on while
    // the voices still wait for a rebuild.
    return (synthSet != nullptr && synthSet->arpeggiatorOn()) || mailbox.current().arpOn != 0;
}
} // namespace tavreldaw::nord
