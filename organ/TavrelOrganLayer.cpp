/*
 * Turns blocks of MIDI into sound from whichever of four organ engines is current, and guards that
 * work against controller calls that prepare, reset or switch the engines. Both sides take the
 * same `busy` flag, so one of them gives way instead of waiting. A block first pushes changed
 * parameters and settings into the current engine, then takes in its events. It then either rests
 * in exact silence or runs sub-blocks that dispatch events, render and apply the smoothed gain.
 * Setters only write shared atomics and change counters, which the next block compares with what
 * it last pushed. Rendering relies on an earlier successful prepare.
 */
#include "organ/TavrelOrganLayer.h"

#include "organ/OrganGainStage.h"

#include <algorithm>
#include <cmath>

namespace tavreldaw::organ
{
namespace
{
// Both ends are inclusive, so a sample rate of exactly 32000 or 192000 passes; NaN and infinities
// are refused.
bool finiteWithin(double v, double lo, double hi) noexcept { return std::isfinite(v) && v >= lo && v <= hi; }
} // namespace

// exchange returns the flag's earlier value: 0 means this scope took it, 1 means someone else
// holds it, and writing 1 over 1 leaves that holder undisturbed.
TavrelOrganLayer::ControlScope::ControlScope(std::atomic<std::int32_t>& flag) noexcept : busy(flag), owned(flag.exchange(1) == 0) {}

TavrelOrganLayer::ControlScope::~ControlScope()
{
    // A scope that failed to take the flag must not clear it, or it would let a block in while the
    // real holder is still at work. The release order makes this scope's plain member writes
    // visible to the next taker.
    if (owned)
        busy.store(0, std::memory_order_release);
}

bool TavrelOrganConfig::isValid() const noexcept
{
    // The integers are unsigned, so only block size needs a lower bound. The seed is not tested
    // because every value is usable, 0 included.
    return finiteWithin(sampleRate, 32000.0, 192000.0) && maxBlock >= 1 && maxBlock <= kMaximumBlock && quality <= 2
           && family <= 3 && finiteWithin(transistorTrim, 0.0, 0.25) && finiteWithin(pipeTrim, 0.0, 0.25)
           && finiteWithin(pipeTuningA, 400.0, 480.0) && finiteWithin(pipeStereoWidth, 0.0, 1.0);
}

void TavrelOrganLayer::Snapshot::zero() noexcept
{
    // Each counter is cleared on its own, so a status reader running at the same moment may see
    // some old values beside new zeros.
    for (auto* c : { &renderedSamples, &midiMessages, &droppedEvents, &rejectedEvents, &ignoredEvents, &pitchBendEvents, &nonFiniteSamples })
        c->store(0, std::memory_order_relaxed);
    pendingEvents.store(0, std::memory_order_relaxed);
    activeVoices.store(0, std::memory_order_relaxed);
    outputPeak.store(0.0f, std::memory_order_relaxed);
}

// The engines are allocated with nothrow because an exception leaving this noexcept constructor
// would end the program; a failed allocation leaves a null pointer instead.
TavrelOrganLayer::TavrelOrganLayer() noexcept
    : pipe(new (std::nothrow) PipeOrganEngine()), hybrid(new (std::nothrow) WorshipHybridEngine())
{
    queue.clear();
}

float TavrelOrganLayer::clampedLevel(const std::atomic<float>& v) const noexcept
{
    return OrganEngineSettings::unit(v.load(std::memory_order_relaxed));
}

// ---------------------------------------------------------------- lifecycle

bool TavrelOrganLayer::prepare(const TavrelOrganConfig& c) noexcept
{
    // The configuration is checked before anything is touched, so a bad one leaves an already
    // prepared layer playing as it was.
    if (!c.isValid())
        return false;
    const ControlScope scope(busy);
    // When the flag was not obtained, && stops here and the current setup stays unchanged.
    return scope.owned && prepareHeld(c);
}

bool TavrelOrganLayer::prepareHeld(const TavrelOrganConfig& c) noexcept
{
    // Both flags go down before the engines are touched. If an engine then refuses, the early
    // return leaves the layer suspended and unprepared, and process gives silence until a later
    // prepare succeeds.
    suspended.store(1);
    prepared.store(0);
    config = c;
    if (config.seed == 0)
        config.seed = kLayerSeed;
    // getStatus reads rate and block size from any thread, so it gets these atomic copies rather
    // than the plain config struct.
    preparedRate.store(config.sampleRate, std::memory_order_relaxed);
    preparedMaxBlock.store(config.maxBlock, std::memory_order_relaxed);
    if (!prepareEngines())
        return false;
    family.store(config.family);
    // Parameters 0 and 1 mirror the configuration. They are set ahead of the loop below because
    // the hybrid core takes its parameter 1 from this set.
    parameters.set(0, (float) config.family);
    parameters.set(1, (float) config.quality);
    // Forgetting what each family last received makes synchroniseFamily push to it again whenever
    // the counters stand at anything but 0.
    lastParameterCount.fill(0);
    lastSettingsRevision.fill(0);
    for (int f = 0; f < 4; ++f)
        synchroniseFamily(f);
    // One-pole smoothing per sample with time constants of 12 ms for volume and expression and 24
    // ms for trim. At 48000 Hz, 0.012 s is 576 samples, giving a coefficient of about 0.00173; the
    // trim's 1152 samples give about half that.
    gainCoefficient = (float) (1.0 - std::exp(-1.0 / std::max(config.sampleRate * 0.012, 1.0)));
    trimCoefficient = (float) (1.0 - std::exp(-1.0 / std::max(config.sampleRate * 0.024, 1.0)));
    // Current values start on their targets, so the first block does not glide in from levels left
    // by an earlier run.
    volumeCurrent = volumeTarget = clampedLevel(midiVolume);
    expressionCurrent = expressionTarget = clampedLevel(midiExpression);
    trimCurrent = getFamilyTrimGain(getFamily());
    zeroCounters();
    resetEngines();
    snapshot.zero();
    // Set only once everything above is ready. Clearing `suspended` next means a successful
    // prepare also resumes playing, without a call to setSuspended(false).
    prepared.store(1);
    suspended.store(0);
    return true;
}

bool TavrelOrganLayer::prepareEngines() noexcept
{
    // processTaking cuts its sub-blocks with this same formula, and the two must stay equal, or an
    // engine would be asked for more samples than it was prepared for. A maxBlock of 8192 gives
    // 4096 here; 512 stays 512.
    const auto engineBlock = std::min<std::uint64_t>(config.maxBlock, kSubBlock);
    TonewheelOrganConfig tw;
    tw.sampleRate = config.sampleRate;
    tw.maximumBlock = engineBlock;
    tw.seed = config.seed ^ kTonewheelTag;
    tw.quality = config.quality <= 2 ? config.quality : 1;
    if (!tonewheel.prepare(tw))
        return false;

    TransistorOrganConfig tr;
    tr.sampleRate = config.sampleRate;
    tr.maximumBlock = engineBlock;
    tr.seed = config.seed ^ kTransistorTag;
    tr.profile = (std::uint8_t) settings.getTransistorProfile();
    // This trim belongs to the engine and comes from the configuration. The per-family trim from
    // the settings is separate and is applied later by applyOutputGain.
    tr.trim = config.transistorTrim;
    tr.drive = OrganEngineSettings::unit(settings.getTransistorDrive());
    tr.stereoWidth = OrganEngineSettings::unit(settings.getTransistorStereoWidth());
    tr.vibratoDepth = OrganEngineSettings::unit(settings.getTransistorVibratoDepth());
    tr.vibratoEnabled = settings.getTransistorVibratoEnabled();
    if (!transistor.prepare(tr))
        return false;

    // The synchronising, event and rendering methods use these two pointers without a test. They
    // may do so because `prepared` becomes 1 only after this check has passed.
    if (pipe == nullptr || hybrid == nullptr)
        return false;
    PipeOrganConfig pc;
    pc.sampleRate = config.sampleRate;
    pc.maximumBlock = engineBlock;
    pc.seed = config.seed ^ kPipeTag;
    pc.quality = tw.quality;
    // The clamp has to come before the narrowing cast: a stored -1 would otherwise turn into 255,
    // while here it becomes 0.
    pc.temperament = (std::uint8_t) std::clamp(settings.getPipeTemperament(), 0, 3);
    pc.tuningA = config.pipeTuningA;
    pc.trim = config.pipeTrim;
    pc.stereoWidth = config.pipeStereoWidth;
    // The engine loads its default registration here; the stored one follows
    // when synchroniseFamily pushes the pipe settings.
    if (!pipe->prepare(pc))
        return false;

    WorshipHybridConfig hc;
    hc.sampleRate = config.sampleRate;
    hc.maximumBlock = engineBlock;
    hc.seed = config.seed ^ kHybridTag;
    hc.quality = tw.quality;
    return hybrid->prepare(hc);
}

// Callers hold `busy`, since this touches engines and queue that a block would be using. All four
// engines are reset, not just the current one.
void TavrelOrganLayer::resetEngines() noexcept
{
    tonewheel.reset();
    transistor.reset();
    if (pipe != nullptr)
        pipe->reset();
    if (hybrid != nullptr)
        hybrid->reset();
    queue.clear();
    controlsApplied = 0;
    quietSamples = 0;
    // No family is -1, so the next mayRest sees a change and at least one block is computed after
    // a reset.
    lastFamily = -1;
    resting.store(false, std::memory_order_relaxed);
}

void TavrelOrganLayer::zeroCounters() noexcept
{
    // prepare and reset come through here, but setFamily does not, so the counts run on across a
    // change of family.
    counters = OrganQueueCounters {};
    renderedSamples = 0;
    nonFiniteSamples = 0;
}

bool TavrelOrganLayer::reset() noexcept
{
    const ControlScope scope(busy);
    // Unlike prepare, reset does not suspend the layer itself: the caller must have done so, and
    // the layer is still suspended afterwards.
    if (!scope.owned || prepared.load() == 0 || !isSuspended())
        return false;
    resetEngines();
    // The smoothers jump to their targets, as after prepare, so that playing resumes at the right
    // level at once.
    volumeCurrent = volumeTarget = clampedLevel(midiVolume);
    expressionCurrent = expressionTarget = clampedLevel(midiExpression);
    trimCurrent = getFamilyTrimGain(getFamily());
    zeroCounters();
    snapshot.zero();
    return true;
}

bool TavrelOrganLayer::setFamily(int f) noexcept
{
    if (f < 0 || f > 3)
        return false;
    const ControlScope scope(busy);
    if (!scope.owned || prepared.load() == 0 || !isSuspended())
        return false;
    // This also empties the queue, so no event meant for the old family reaches the new one.
    resetEngines();
    family.store(f);
    // getFamily reads `family`, not parameter 0, so this value is only a mirror. It is written
    // before synchroniseFamily so that the push below already includes it.
    parameters.set(0, (float) f);
    synchroniseFamily(f);
    // Only the trim jumps, as it belongs to the new family; volume and expression keep their
    // current values.
    trimCurrent = getFamilyTrimGain(f);
    config.family = (std::uint8_t) f;
    return true;
}

// ---------------------------------------------------------------- parameters

void TavrelOrganLayer::setParameter(int index, float value) noexcept
{
    // The range test must precede the cast to 16 bits, where 65536 would wrap to 0 and overwrite
    // the first parameter.
    if (index >= 0 && index < kNumOrganParameters)
        parameters.set((std::uint16_t) index, value);
}

void TavrelOrganLayer::setParameterNormalized(int index, float value) noexcept
{
    if (index >= 0 && index < kNumOrganParameters)
        parameters.setNormalized((std::uint16_t) index, value);
}

float TavrelOrganLayer::getParameter(int index) const noexcept
{
    // An index out of range reads as 0, which a caller cannot tell from a parameter that holds 0.
    return index >= 0 && index < kNumOrganParameters ? parameters.get((std::uint16_t) index) : 0.0f;
}

void TavrelOrganLayer::setAttackRelease(float attack, float release) noexcept
{
    // 3 ms and 550 ms are the engine's default channel envelope: left at its
    // defaults, a channel does not override the organ engines' own envelopes.
    auto toMs = [](float s, float lo, float hi, float engineDefault) {
        // A result of 0 means "no override", so a time that is not finite leaves the engine's own
        // envelope in force.
        if (!std::isfinite(s))
            return 0.0f;
        const float v = std::clamp(s, lo, hi);
        // Seconds become milliseconds: an attack of 0.01 gives 10, a release of 20 is limited to
        // 12 and gives 12000, and an attack of 0.003 gives 0. The tolerance absorbs float rounding
        // around the default.
        return std::abs(v - engineDefault) <= 1e-6f ? 0.0f : v * 1000.0f;
    };
    parameters.set(64, toMs(attack, 0.001f, 2.0f, 0.003f));
    parameters.set(65, toMs(release, 0.05f, 12.0f, 0.55f));
}

void TavrelOrganLayer::setMidiVolumeExpression(float volume, float expression) noexcept
{
    // The next block picks these up as its targets and glides towards them, so a jump here does
    // not become a step in the sound.
    midiVolume.store(OrganEngineSettings::unit(volume), std::memory_order_relaxed);
    midiExpression.store(OrganEngineSettings::unit(expression), std::memory_order_relaxed);
}

// Brings one engine up to date with the shared parameters and settings, each behind its own
// per-family counter. A family that is not playing simply falls behind and catches up when it is
// next synchronised; an unchanged family costs two comparisons.
void TavrelOrganLayer::synchroniseFamily(int f) noexcept
{
    if (f < 0 || f > 3)
        return;
    const auto fi = (std::size_t) f;
    // The counter is read before the values. A parameter set in between may go out now, but the
    // older count is what gets remembered, so the next block pushes again and nothing is missed.
    const auto c = parameters.getChangeCounter();
    if (c != lastParameterCount[fi])
    {
        std::array<float, kNumOrganParameters> p {};
        parameters.snapshot(p);
        if (f == 0)
        {
            auto& own = tonewheel.getParameters();
            for (std::uint16_t i = 0; i < kNumOrganParameters; ++i)
                own.set(i, p[i]);
            // The tonewheel's own set must name its own family whatever the shared set holds, and
            // its quality follows the prepared configuration rather than shared parameter 1.
            own.set(0, 0.0f);
            own.set(1, (float) config.quality);
        }
        else if (f == 1)
            transistor.setAttackRelease(p[64], p[65]);
        else if (f == 2)
            pipe->setAttackRelease(p[64], p[65]);
        else
        {
            auto& own = hybrid->getActiveCore().getParameters();
            for (std::uint16_t i = 0; i < kNumOrganParameters; ++i)
                own.set(i, p[i]);
            // The hybrid's core is told family 3 for the same reason.
            own.set(0, 3.0f);
            pushHybridParameters(p);
        }
        lastParameterCount[fi] = c;
    }
    // Read ahead of the settings themselves, for the same reason as the parameter counter.
    const auto r = settings.getRevision();
    if (r != lastSettingsRevision[fi])
    {
        if (f == 1)
            pushTransistorSettings();
        else if (f == 2)
            pushPipeSettings();
        else if (f == 3)
        {
            // pushHybridParameters sends parameters and mix settings together, so a change in the
            // settings alone still needs a fresh copy of the parameters.
            std::array<float, kNumOrganParameters> p {};
            parameters.snapshot(p);
            pushHybridParameters(p);
        }
        lastSettingsRevision[fi] = r;
    }
}

void TavrelOrganLayer::pushTransistorSettings() noexcept
{
    const auto& s = settings;
    // The profile goes first, so the stored tabs, vibrato, drive and width written after it have
    // the last word.
    transistor.setProfile(s.getTransistorProfile(), false);
    for (int i = 0; i < OrganEngineSettings::kTabs; ++i)
        transistor.setTab(i, OrganEngineSettings::unit(s.getTransistorTab(i)));
    transistor.setVibratoEnabled(s.getTransistorVibratoEnabled());
    transistor.setVibratoDepth(OrganEngineSettings::unit(s.getTransistorVibratoDepth()));
    transistor.setDrive(OrganEngineSettings::unit(s.getTransistorDrive()));
    transistor.setStereoWidth(OrganEngineSettings::unit(s.getTransistorStereoWidth()));
    transistor.setTrim(config.transistorTrim);
}

void TavrelOrganLayer::pushPipeSettings() noexcept
{
    const auto& s = settings;
    auto& e = *pipe;
    for (int d = 0; d < OrganEngineSettings::kDivisions; ++d)
    {
        for (int r = 0; r < OrganEngineSettings::kRanks; ++r)
            e.setRankLevel(d, r, OrganEngineSettings::unit(s.getPipeRankLevel(d, r)));
        e.setSwell(d, OrganEngineSettings::unit(s.getPipeSwell(d)));
        // The stored rate may lie anywhere in 0.1 .. 12 Hz; the engine keeps its
        // tremulant within the range a real one reaches.
        const float rate = s.getPipeTremulantRate(d);
        // clamp would let NaN through, hence the separate test that falls back to the division's
        // default. A stored 20 Hz goes out as 12, and 0.05 as 0.1.
        e.setTremulant(d, s.getPipeTremulantEnabled(d), OrganEngineSettings::unit(s.getPipeTremulantDepth(d)),
                       std::isfinite(rate) ? std::clamp(rate, 0.1f, 12.0f) : OrganEngineSettings::defaultTremulantRate(d));
        // Each division is offered every other one as a coupling partner; coupling a division to
        // itself is skipped.
        for (int k = 0; k < OrganEngineSettings::kDivisions; ++k)
            if (k != d)
                e.setCoupler(d, k, s.getPipeCoupler(d, k));
    }
    e.setCrescendo(OrganEngineSettings::unit(s.getPipeCrescendo()));
    e.setTemperament(s.getPipeTemperament());
}

void TavrelOrganLayer::pushHybridParameters(const std::array<float, kNumOrganParameters>& p) noexcept
{
    auto& e = *hybrid;
    e.setIntensity(p[53]);
    auto& synth = e.getActiveLayerSynth();
    synth.setDucking(p[58]);
    for (int i = 0; i < 7; ++i)
    {
        // The layer's present settings are read first and only some fields replaced, so the others
        // survive the write below.
        auto l = synth.getLayerSettings(i);
        // Layers 0 to 3 take their levels from parameters 54 to 57. The limit matters: layer 4
        // would read parameter 58, which is the ducking amount. Layers 4 to 6 keep the level they
        // have.
        if (i < 4)
            l.level = p[(std::size_t) (54 + i)];
        l.width = p[60];
        // A channel envelope above 0 wins over the hybrid's own times. With parameter 64 at 10 the
        // attack is 10 ms; at 0, parameter 61 decides. Release works the same way with 65 and 62.
        l.attackMs = p[64] > 0.0f ? p[64] : p[61];
        l.releaseMs = p[65] > 0.0f ? p[65] : p[62];
        l.space = p[63];
        synth.setLayerSettings(i, l);
    }
    auto mix = settings.getHybridAutoMix();
    // Keeps the low four bits only, so a mask of 31 becomes 15.
    mix.sidechainMask &= 15u;
    e.setAutoMixSettings(mix);
    e.setAutoMixInputs(settings.getHybridEnvelopes());
}

// ---------------------------------------------------------------- events

bool TavrelOrganLayer::perform(const OrganMidiEvent& e) noexcept
{
    // Family 0 takes the default branch, which agrees with getFamily reading an out-of-range
    // family as 0.
    switch (getFamily())
    {
        case 1: return performTransistor(e);
        case 2: return performPipe(e);
        case 3: return performHybrid(e);
        default: return performTonewheel(e);
    }
}

void TavrelOrganLayer::drainFamily(int f, std::uint32_t length) noexcept
{
    // The family cannot change while a block holds `busy`: each event goes
    // to its family's perform at once, as perform() would send it.
    switch (f)
    {
        case 1: queue.drainWith(length, [this](const OrganMidiEvent& e) noexcept { return performTransistor(e); }, *this, counters); break;
        case 2: queue.drainWith(length, [this](const OrganMidiEvent& e) noexcept { return performPipe(e); }, *this, counters); break;
        case 3: queue.drainWith(length, [this](const OrganMidiEvent& e) noexcept { return performHybrid(e); }, *this, counters); break;
        default: queue.drainWith(length, [this](const OrganMidiEvent& e) noexcept { return performTonewheel(e); }, *this, counters); break;
    }
}

bool TavrelOrganLayer::performTransistor(const OrganMidiEvent& e) noexcept
{
    const auto at = e.offset;
    // This engine is played from manual 0 alone. Events for other manuals are counted as ignored
    // and reported as handled, not refused.
    if (e.manual != 0)
    {
        ++counters.ignoredEvents;
        return true;
    }
    // The engine is given no pedal call, unlike the tonewheel and hybrid: bookkeep receives the
    // event with ways to start a key, end a key and end them all.
    return queue.bookkeep(
        e, [&](int k, int v) { return transistor.noteOn(k, v, at); }, [&](int k) { return transistor.noteOff(k, at); },
        [&] { return transistor.allNotesOff(at); });
}

bool TavrelOrganLayer::performPipe(const OrganMidiEvent& e) noexcept
{
    // Division m plays manual m; the layer keeps the sustain pedal.
    const int m = e.manual;
    const auto at = e.offset;
    return queue.bookkeep(
        e, [&](int k, int v) { return pipe->noteOn(m, k, v, at); }, [&](int k) { return pipe->noteOff(m, k, at); },
        [&] { return pipe->allNotesOff(m, at); });
}

bool TavrelOrganLayer::performHybrid(const OrganMidiEvent& e) noexcept
{
    const int m = e.manual, key = e.data1;
    const auto at = e.offset;
    switch (e.kind)
    {
        case OrganMidiEvent::noteOn: return hybrid->noteOn(m, key, e.data2, at);
        case OrganMidiEvent::noteOff: return hybrid->noteOff(m, key, at);
        // MIDI pedal values are split at the middle: 63 is up, 64 is down.
        case OrganMidiEvent::sustain: return hybrid->setSustain(m, e.data2 >= 64, at);
        case OrganMidiEvent::allNotesOff:
        case OrganMidiEvent::allSoundOff: return hybrid->allNotesOff(m, at);
        default: return false;
    }
}

bool TavrelOrganLayer::performTonewheel(const OrganMidiEvent& e) noexcept
{
    const int m = e.manual, key = e.data1;
    const auto at = e.offset;
    switch (e.kind)
    {
        case OrganMidiEvent::noteOn: return tonewheel.noteOn(m, key, e.data2, at);
        case OrganMidiEvent::noteOff: return tonewheel.noteOff(m, key, at);
        // The same pedal threshold as for the hybrid; this engine also keeps the pedal itself.
        case OrganMidiEvent::sustain: return tonewheel.setSustain(m, e.data2 >= 64, at);
        case OrganMidiEvent::allNotesOff:
        case OrganMidiEvent::allSoundOff: return tonewheel.allNotesOff(m, at);
        default: return false;
    }
}

// Stores the level beyond the current block. processTaking reloads its targets from these atomics,
// so without this a volume or expression event would be undone at the next block start.
void TavrelOrganLayer::levelChanged(std::uint8_t kind, float value) noexcept
{
    (kind == OrganMidiEvent::volume ? midiVolume : midiExpression).store(value, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- rendering

void TavrelOrganLayer::silence(juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* aux) noexcept
{
    // JUCE marks a cleared buffer and drops the mark when a write pointer is taken, so silence
    // already in place is not written again.
    if (!output.hasBeenCleared())
        output.clear();
    if (aux != nullptr && aux != &output && !aux->hasBeenCleared())
        aux->clear();
}

bool TavrelOrganLayer::renderFamily(int f, float* left, float* right, float* spaceLeft, float* spaceRight, std::uint32_t n) noexcept
{
    switch (f)
    {
        case 1: return transistor.process(left, right, n);
        case 2: return pipe->process(left, right, n);
        // Only the hybrid receives the space pointers. They may be null, as `right` may be for a
        // mono output.
        case 3: return hybrid->process({ left, right, spaceLeft, spaceRight, n });
        default: return tonewheel.process({ left, right, n });
    }
}

bool TavrelOrganLayer::process(juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, juce::AudioBuffer<float>* aux) noexcept
{
    return processTaking(output, midi, aux);
}

bool TavrelOrganLayer::processEvents(juce::AudioBuffer<float>& output, const OrganEventList& events, juce::AudioBuffer<float>* aux) noexcept
{
    return processTaking(output, events, aux);
}

template <typename Midi>
bool TavrelOrganLayer::processTaking(juce::AudioBuffer<float>& output, const Midi& midi, juce::AudioBuffer<float>* aux) noexcept
{
    // Decaying tails reach denormal floats, which are slow on many processors; they are flushed to
    // zero until this block returns.
    juce::ScopedNoDenormals noDenormals;
    // On failure neither the queue nor any counter is touched, since the holder may be using them,
    // and `busy` is left for that holder to clear.
    if (busy.exchange(1) != 0)
    {
        silence(output, aux);
        return false;
    }
    const int n = std::max(0, output.getNumSamples());
    // An auxiliary buffer must be separate from the output and at least as long: 256 samples
    // beside an output of 512 make the whole block silent.
    const bool usable = output.getNumChannels() > 0 && n > 0 && (aux == nullptr || (aux != &output && aux->getNumSamples() >= n));
    if (prepared.load() == 0 || suspended.load() != 0 || !usable)
    {
        // A prepared layer that sits out a block (a save or a restore in
        // progress) keeps the block's releases for the next rendered block, so
        // no key stays held across it; note ons are left out, not played late.
        if (prepared.load() != 0 && usable)
            queue.intake(midi, counters, true);
        silence(output, aux);
        // No scope object releases the flag here, so each return from this point on must clear
        // `busy` first; a path that forgot would silence all later blocks.
        busy.store(0, std::memory_order_release);
        return false;
    }

    const int f = getFamily();
    synchroniseFamily(f);
    // These are the levels at the block's start. Volume and expression events inside the block
    // move the targets later, at their own sample.
    volumeTarget = clampedLevel(midiVolume);
    expressionTarget = clampedLevel(midiExpression);
    // Only channels 0 and 1 are rendered, so the rest are cleared here. This has to happen before
    // the first write pointer is taken, which would drop the cleared mark being tested.
    if (!output.hasBeenCleared())
        for (int ch = 2; ch < output.getNumChannels(); ++ch)
            output.clear(ch, 0, n);
    if (aux != nullptr && !aux->hasBeenCleared())
    {
        if (f == 3)
            for (int ch = 2; ch < aux->getNumChannels(); ++ch)
                aux->clear(ch, 0, n);
        else
            aux->clear();
    }

    queue.intake(midi, counters);
    // Asked after the intake, so that an event arriving in this block is already in the queue and
    // prevents the rest.
    if (mayRest(f, n))
    {
        silence(output, aux);
        restFamily(f, (std::uint64_t) n);
        // Rested samples count as rendered, so the total keeps pace with the audio that was
        // output.
        renderedSamples += (std::uint64_t) n;
        publishStatus(output, n);
        resting.store(true, std::memory_order_relaxed);
        busy.store(0, std::memory_order_release);
        return true;
    }
    resting.store(false, std::memory_order_relaxed);
    // Sub-blocks no longer than the engines were prepared for; any block length works.
    const auto engineBlock = (int) std::min<std::uint64_t>(config.maxBlock, kSubBlock);
    // A layer prepared for 512 renders a block of 1200 as 512, 512 and 176.
    for (int s = 0; s < n; s += engineBlock)
    {
        const int L = std::min(n - s, engineBlock);
        // Control offsets count from the start of a sub-block, so none may carry over into this
        // one.
        queue.clearControls();
        controlsApplied = 0;
        // (An empty queue, nearly every sub-block's, has nothing to drain.)
        if (queue.size() != 0)
            drainFamily(f, (std::uint32_t) L);
        float* left = output.getWritePointer(0, s);
        float* right = output.getNumChannels() > 1 ? output.getWritePointer(1, s) : nullptr;
        float* spaceLeft = nullptr;
        float* spaceRight = nullptr;
        if (f == 3 && aux != nullptr && aux->getNumChannels() > 0)
        {
            // Taking this pointer drops the cleared mark, which is how applyOutputGain knows to
            // scale the sends. For other families the mark stays and the auxiliary buffer is
            // skipped.
            spaceLeft = aux->getWritePointer(0, s);
            spaceRight = aux->getNumChannels() > 1 ? aux->getWritePointer(1, s) : nullptr;
        }
        if (!renderFamily(f, left, right, spaceLeft, spaceRight, (std::uint32_t) L))
        {
            // An engine failure silences the whole block, including sub-blocks already rendered,
            // and the published status stays that of the last completed block.
            silence(output, aux);
            busy.store(0, std::memory_order_release);
            return false;
        }
        applyOutputGain(output, aux, s, L);
    }
    renderedSamples += (std::uint64_t) n;
    // noteQuiet has to measure the peak for its own decision, so its result is reused rather than
    // scanning the output twice.
    publishStatus(noteQuiet(output, aux, n));
    busy.store(0, std::memory_order_release);
    return true;
}

std::uint64_t TavrelOrganLayer::changeRevision(int f) noexcept
{
    // Anything the engine would apply at a block start: the layer's
    // parameters and settings, and the parameters the drawbar cores hold.
    std::uint64_t r = ((std::uint64_t) parameters.getChangeCounter() << 32) ^ (std::uint64_t) settings.getRevision();
    // The two counters fill separate halves of the 64 bits; the odd multiplier spreads the core's
    // counter over all of them, so a change there is unlikely to cancel one in the layer.
    if (f == 0)
        r += (std::uint64_t) tonewheel.getParameters().getChangeCounter() * 0x9E3779B97F4A7C15ull;
    else if (f == 3)
        r += (std::uint64_t) hybrid->getActiveCore().getParameters().getChangeCounter() * 0x9E3779B97F4A7C15ull;
    return r;
}

bool TavrelOrganLayer::mayRest(int f, int n) noexcept
{
    // Comparing also records the new state, so this may be asked only once per block: a second
    // call would find nothing changed. It follows synchroniseFamily, so what that pushed into the
    // core is already included.
    const std::uint64_t revision = changeRevision(f);
    const bool unchanged = revision == lastRevision && f == lastFamily;
    lastRevision = revision;
    lastFamily = f;
    if (!unchanged)
        return false; // one computed block applies the change (a rotor may change speed)
    // At 48000 Hz, 0.25 s is 12000 quiet samples.
    const auto restAfter = (std::uint64_t) (kQuietSecondsBeforeRest * config.sampleRate);
    // Both level glides must have all but ended, since a resting block does not run the smoothing
    // and would freeze them partway.
    return restsWhenSilent && quietSamples >= restAfter && queue.size() == 0 && getActiveVoiceCount() == 0
           && std::abs(volumeTarget - volumeCurrent) < 1.0e-6f && std::abs(expressionTarget - expressionCurrent) < 1.0e-6f
           && n > 0;
}

void TavrelOrganLayer::restFamily(int f, std::uint64_t n) noexcept
{
    // Only the drawbar organs have a rotary cabinet; the other engines hold
    // nothing that moves on its own while no key sounds.
    if (f == 0)
        tonewheel.restFor(n);
    else if (f == 3)
        hybrid->getActiveCore().restFor(n);
}

float TavrelOrganLayer::noteQuiet(const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>* aux, int n) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < std::min(2, output.getNumChannels()); ++c)
        peak = std::max(peak, output.getMagnitude(c, 0, n));
    // The output's peak is set aside before the sends are added: they can delay the rest but do
    // not belong in the reported level.
    const float outputPeak = peak;
    if (aux != nullptr)
        for (int c = 0; c < std::min(2, aux->getNumChannels()); ++c)
            peak = std::max(peak, aux->getMagnitude(c, 0, n));
    // A held key blocks the rest even when volume 0 makes it inaudible, and one audible block
    // starts the wait again. The cap at 2^40 keeps the count from growing without end.
    if (peak < kAudibleLevel && getActiveVoiceCount() == 0)
        quietSamples = std::min<std::uint64_t>(quietSamples + (std::uint64_t) n, 1ull << 40);
    else
        quietSamples = 0;
    return outputPeak;
}

void TavrelOrganLayer::applyOutputGain(juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* aux, int s, int L) noexcept
{
    // Read once per sub-block; the trim smoothing below hides the step when the setting changes.
    const float trimTarget = getFamilyTrimGain(getFamily());
    float* ch[4] = { nullptr, nullptr, nullptr, nullptr };
    int count = 0;
    for (int c = 0; c < std::min(2, output.getNumChannels()); ++c)
        ch[count++] = output.getWritePointer(c, s);
    if (aux != nullptr && !aux->hasBeenCleared())
        for (int c = 0; c < std::min(2, aux->getNumChannels()); ++c)
            ch[count++] = aux->getWritePointer(c, s);
    const std::size_t controls = queue.controlCount();
    // The gains of a stretch first (the smoothing goes a sample at a time, in
    // locals: the gains written meanwhile could otherwise be the members),
    // then each channel through them four samples at a time.
    constexpr int kStretch = 64;
    float gains[kStretch];
    float volume = volumeCurrent, expression = expressionCurrent, trim = trimCurrent;
    float volumeGoal = volumeTarget, expressionGoal = expressionTarget;
    const float gainRate = gainCoefficient, trimRate = trimCoefficient;
    std::size_t applied = controlsApplied;
    for (int from = 0; from < L; from += kStretch)
    {
        const int m = std::min(kStretch, L - from);
        for (int i = 0; i < m; ++i)
        {
            const auto j = (std::uint32_t) (from + i);
            // An event acts from its own sample on: with offset 70 it is applied in the second
            // stretch, at i = 6. Several at one offset are all taken, and the last of each kind
            // wins. The loop depends on the controls being in offset order.
            while (applied < controls && queue.control(applied).offset <= j)
            {
                const auto& ev = queue.control(applied++);
                (ev.kind == OrganMidiEvent::volume ? volumeGoal : expressionGoal) = ev.value;
            }
            // Each sample covers a fixed share of the remaining distance. At 48000 Hz a move from
            // 1 to 0 stands near 0.37 after 576 samples.
            volume += (volumeGoal - volume) * gainRate;
            expression += (expressionGoal - expression) * gainRate;
            trim += (trimTarget - trim) * trimRate;
            gains[i] = expression * volume * trim;
        }
        // All channels share the same gains, so stereo balance holds during a glide. Refused
        // samples are counted per channel: one bad sample in both left and right adds 2.
        for (int c = 0; c < count; ++c)
            nonFiniteSamples += applyGainsCountingNonFinite(ch[c] + from, gains, m);
    }
    volumeCurrent = volume;
    expressionCurrent = expression;
    trimCurrent = trim;
    // The goals are kept so that the next sub-block continues towards them, not towards the level
    // from the block's start.
    volumeTarget = volumeGoal;
    expressionTarget = expressionGoal;
    controlsApplied = applied;
    queue.clearControls();
    controlsApplied = 0;
}

// The unit differs by family: pipes for family 2, keys for the others. The null tests are needed
// because status readers may call this before any successful prepare.
int TavrelOrganLayer::getActiveVoiceCount() const noexcept
{
    switch (getFamily())
    {
        case 1: return (int) transistor.getActiveKeyCount();
        case 2: return pipe != nullptr ? (int) pipe->getActivePipeCount() : 0;
        case 3: return hybrid != nullptr ? (int) hybrid->getStatus().coreSoundingKeys : 0;
        default:
        {
            const auto st = tonewheel.getStatus();
            return (int) (st.soundingKeys[0] + st.soundingKeys[1] + st.soundingKeys[2]);
        }
    }
}

// Serves resting blocks, which skip noteQuiet and so have no peak measured yet.
void TavrelOrganLayer::publishStatus(const juce::AudioBuffer<float>& output, int n) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < std::min(2, output.getNumChannels()); ++c)
        peak = std::max(peak, output.getMagnitude(c, 0, n));
    publishStatus(peak);
}

// The values are stored one by one without a lock, so a reader may catch some from this block and
// some from the one before.
void TavrelOrganLayer::publishStatus(float peak) noexcept
{
    constexpr auto r = std::memory_order_relaxed;
    snapshot.outputPeak.store(peak, r);
    snapshot.renderedSamples.store(renderedSamples, r);
    snapshot.midiMessages.store(counters.midiMessages, r);
    snapshot.droppedEvents.store(counters.droppedEvents, r);
    snapshot.rejectedEvents.store(counters.rejectedEvents, r);
    snapshot.ignoredEvents.store(counters.ignoredEvents, r);
    snapshot.pitchBendEvents.store(counters.pitchBendEvents, r);
    snapshot.nonFiniteSamples.store(nonFiniteSamples, r);
    snapshot.pendingEvents.store((std::uint32_t) queue.size(), r);
    snapshot.activeVoices.store(getActiveVoiceCount(), r);
}

void TavrelOrganLayer::getStatus(TavrelOrganStatus& s) const noexcept
{
    constexpr auto r = std::memory_order_relaxed;
    s.renderedSamples = snapshot.renderedSamples.load(r);
    s.midiMessages = snapshot.midiMessages.load(r);
    s.droppedEvents = snapshot.droppedEvents.load(r);
    s.rejectedEvents = snapshot.rejectedEvents.load(r);
    s.ignoredEvents = snapshot.ignoredEvents.load(r);
    s.pitchBendEvents = snapshot.pitchBendEvents.load(r);
    s.nonFiniteSamples = snapshot.nonFiniteSamples.load(r);
    s.pendingEvents = snapshot.pendingEvents.load(r);
    s.activeVoices = snapshot.activeVoices.load(r);
    s.outputPeak = snapshot.outputPeak.load(r);
    s.midiVolume = clampedLevel(midiVolume);
    s.midiExpression = clampedLevel(midiExpression);
    // getFamily limits this to 0 to 3, so the trim lookup below gets a valid index.
    s.family = (std::uint8_t) getFamily();
    s.familyTrim = getFamilyTrimGain(s.family);
    s.prepared = prepared.load() != 0;
    s.suspended = isSuspended();
    s.sampleRate = preparedRate.load(r);
    s.maxBlock = preparedMaxBlock.load(r);
}
} // namespace tavreldaw::organ
