#include "organ/engine/WorshipLayerSynth.h"

#include "organ/engine/OrganCoefficients.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tavreldaw::organ
{
namespace
{
struct QualityRow
{
    int voices;
    float gain;
    double detuneCents;
};
constexpr QualityRow qualityRows[3] = { { 16, 0.84f, 0.0 }, { 32, 1.0f, 2.35 }, { 48, 1.08f, 3.65 } };

// SplitMix64's finaliser alone (OrganRandom::mix64 adds the golden step first).
std::uint64_t finalise(std::uint64_t z) noexcept { return OrganRandom::mix64(z - OrganRandom::golden); }

constexpr float rootHalf = 0.70710677f;

float layerFlushTiny(float x) noexcept { return std::fabs(x) < 1e-20f ? 0.0f : x; }
float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

// Smoother time constants, ms.
constexpr double levelMs = 34, weightMs = 95, widthMs = 90, cutMs = 85, spaceMs = 110;
constexpr double intensityMs = 120, normalisationMs = 140, expressionMs = 18, masterMs = 45, duckingMs = 160,
                 autoDuckMs = 240;

// Four lanes of floats, one per layer; the eight layer lanes are two of
// them. Each operation is the same single precision operation on every lane
// as the scalar one on its layer, so the bits are those of the layer-by-layer
// arithmetic.
using Quad = float __attribute__((vector_size(16)));
using QuadMask = std::int32_t __attribute__((vector_size(16)));

Quad load(const std::array<float, 8>& a, std::size_t half) noexcept
{
    Quad v;
    std::memcpy(&v, a.data() + 4 * half, sizeof v);
    return v;
}
void store(std::array<float, 8>& a, std::size_t half, Quad v) noexcept
{
    std::memcpy(a.data() + 4 * half, &v, sizeof v);
}
Quad splat(float x) noexcept { return Quad { x, x, x, x }; }
Quad select(QuadMask m, Quad a, Quad b) noexcept { return (Quad) (((QuadMask) a & m) | ((QuadMask) b & ~m)); }
bool anyLane(QuadMask m) noexcept { return (m[0] | m[1] | m[2] | m[3]) != 0; }

// A smoother whose step left its value as it was, for the same target, is at
// rest: its step is a function of value and target alone, so every later step
// would give those bits again. A float glide often stops short of its target
// like this, more than 1e-8 away, and stays there.
float stepAndNoteRest(ParameterSmoother& s, float& restingTarget) noexcept
{
    const float before = s.current;
    const float after = stepSnapping(s);
    std::uint32_t a, b;
    std::memcpy(&a, &after, sizeof a);
    std::memcpy(&b, &before, sizeof b);
    // A value that moved is no longer the one found at rest before.
    restingTarget = a == b ? s.target : std::numeric_limits<float>::quiet_NaN();
    return after;
}

// The test for rest inline, as the 48 smoothers are mostly at rest.
inline float stepUnlessResting(ParameterSmoother& s, float& restingTarget) noexcept
{
    return s.target == restingTarget ? s.current : stepAndNoteRest(s, restingTarget);
}

void configure(ParameterSmoother& s, double sr, double ms, float value) noexcept
{
    s.coefficient = layerTimeCoefficient(sr, ms);
    s.snap(value);
}
} // namespace

WorshipLayerSynth::WorshipLayerSynth() noexcept
{
    for (int k = 0; k < kNumWorshipLayers; ++k)
        layers[(std::size_t) k].settings = getFactoryLayer(k);
}

bool WorshipLayerSynth::prepare(const WorshipLayerSynthConfig& c) noexcept
{
    // 1-3: validate, copy, quality.
    prepared = false;
    if (!coeff::within(c.sampleRate, 8000.0, 384000.0) || c.maximumBlock == 0)
        return false;
    config = c;
    if (config.quality > 2)
        config.quality = 1;
    if (config.seed == 0)
        config.seed = OrganRandom::tag("WORSHIPL");
    const auto& q = qualityRows[config.quality];
    voiceCount = q.voices;
    qualityGain = q.gain;
    detuneRatio = std::pow(2.0, q.detuneCents / 1200.0);
    const double sr = config.sampleRate;

    // 4: start-phase tables.
    for (std::size_t i = 0; i < sineTable.size(); ++i)
    {
        const double a = coeff::twoPi * (double) i / 1024.0;
        sineTable[i] = (float) std::sin(a);
        cosineTable[i] = (float) std::cos(a);
    }

    // 5: per-note rotations and harmonic limits.
    const double limit = 0.45 * sr;
    for (int n = 0; n < 128; ++n)
    {
        auto& e = notes[(std::size_t) n];
        const double f = 440.0 * std::pow(2.0, (n - 69) / 12.0);
        e.audible = f <= limit;
        e.octaveOk = 2.0 * f <= limit;
        e.thirdOk = 3.0 * f <= limit;
        e.mainRotation = e.secondRotation = Phasor {};
        if (e.audible)
        {
            const double w = coeff::twoPi * f / sr;
            e.mainRotation = { (float) std::sin(w), (float) std::cos(w) };
            e.secondRotation = { (float) std::sin(w * detuneRatio), (float) std::cos(w * detuneRatio) };
        }
    }

    // 6: smoothers at their starting values.
    const auto curves = computeIntensityCurves(intensity);
    for (int k = 0; k < kNumWorshipLayers; ++k)
    {
        auto& L = layers[(std::size_t) k];
        configure(L.level, sr, levelMs, L.settings.enabled ? L.settings.level : 0.0f);
        configure(L.weight, sr, weightMs, curves.weight[(std::size_t) k]);
        configure(L.width, sr, widthMs, L.settings.width);
        configure(L.highCut, sr, cutMs, coeff::onePoleCoefficient(sr, L.settings.highCutHz));
        configure(L.lowCut, sr, cutMs, coeff::onePoleCoefficient(sr, L.settings.lowCutHz));
        configure(L.space, sr, spaceMs, L.settings.space);
    }
    configure(intensitySmoother, sr, intensityMs, intensity);
    configure(normalisation, sr, normalisationMs, curves.normalisation);
    configure(expression, sr, expressionMs, 1.0f);
    configure(master, sr, masterMs, masterLevel);
    configure(duckingSmoother, sr, duckingMs, ducking);
    configure(autoDuckSmoother, sr, autoDuckMs, autoDuck);

    // 7: a stolen voice fades out of the tails over 4 ms.
    tailDecay = (float) std::exp(-1.0 / std::max(0.004 * sr, 1.0));

    // 8.
    prepared = true;
    recomputeTargets();
    reset();
    for (auto& L : layers)
        for (ParameterSmoother* s : { &L.level, &L.weight, &L.width, &L.highCut, &L.lowCut, &L.space })
            s->snap(s->target);
    intensitySmoother.snap(intensitySmoother.target);
    normalisation.snap(normalisation.target);
    master.snap(master.target);
    return true;
}

void WorshipLayerSynth::reset() noexcept
{
    voices.fill(Voice {});
    queue.clear();
    lostRelease.fill(false);
    lostReleaseCount = 0;
    lostReleaseAll = false;
    tailLeft.fill(0.0f);
    tailRight.fill(0.0f);
    noteOnCount = samplesRendered = droppedEvents = stolenVoices = 0;
    status = WorshipLayerStatus {};
    expression.snap(1.0f);
    duckingSmoother.snap(duckingSmoother.target);
    autoDuckSmoother.snap(autoDuckSmoother.target);
    for (auto& L : layers)
    {
        L.y1L = L.y2L = L.y1R = L.y2R = 0.0f;
        L.resting.fill(std::numeric_limits<float>::quiet_NaN());
    }
    globalResting.fill(std::numeric_limits<float>::quiet_NaN());
}

void WorshipLayerSynth::applyLayerTargets(int k, const WorshipIntensityCurves& curves) noexcept
{
    auto& L = layers[(std::size_t) k];
    const auto t = layerTargets(L.settings, k, curves, config.sampleRate);
    L.level.setTargetIfFinite(t.level);
    L.weight.setTargetIfFinite(t.weight);
    L.width.setTargetIfFinite(t.width);
    L.highCut.setTargetIfFinite(t.highCutCoefficient);
    L.lowCut.setTargetIfFinite(t.lowCutCoefficient);
    L.space.setTargetIfFinite(t.space);
    if (std::isfinite(t.attackCoefficient))
        L.attackCoefficient = t.attackCoefficient;
    if (std::isfinite(t.releaseCoefficient))
        L.releaseCoefficient = t.releaseCoefficient;
}

void WorshipLayerSynth::recomputeTargets() noexcept
{
    const auto curves = computeIntensityCurves(intensity);
    intensitySmoother.setTargetIfFinite(intensity);
    normalisation.setTargetIfFinite(curves.normalisation);
    master.setTargetIfFinite(masterLevel);
    for (int k = 0; k < kNumWorshipLayers; ++k)
        applyLayerTargets(k, curves);
}

void WorshipLayerSynth::setLayerSettings(int layer, const WorshipLayerSettings& s) noexcept
{
    if (layer < 0 || layer >= kNumWorshipLayers)
        return;
    layers[(std::size_t) layer].settings = clampLayerSettings(s);
    if (prepared)
        applyLayerTargets(layer, computeIntensityCurves(intensity));
    for (auto& v : voices)
        refreshVoice(v);
}

void WorshipLayerSynth::refreshVoice(Voice& v) const noexcept
{
    const float velocity = (float) v.velocity / 127.0f;
    for (std::size_t k = 0; k < (std::size_t) kNumWorshipLayers; ++k)
    {
        const auto& s = layers[k].settings;
        v.target[k] = v.gate && s.enabled && s.lowKey <= v.note && v.note <= s.highKey ? 1.0f : 0.0f;
        v.velocityScale[k] = 1.0f - (1.0f - velocity) * s.velocitySensitivity;
    }
}

WorshipLayerSettings WorshipLayerSynth::getLayerSettings(int layer) const noexcept
{
    if (layer < 0 || layer >= kNumWorshipLayers)
        return WorshipLayerSettings {};
    return layers[(std::size_t) layer].settings;
}

void WorshipLayerSynth::setIntensity(float x) noexcept
{
    intensity = coeff::limited(x, 0.0f, 1.0f, 0.35f);
    if (prepared)
        recomputeTargets();
}

void WorshipLayerSynth::setMasterLevel(float x) noexcept
{
    masterLevel = coeff::limited(x, 0.0f, 1.0f, 0.72f);
    if (prepared)
        master.setTargetIfFinite(masterLevel);
}

void WorshipLayerSynth::setDucking(float x) noexcept
{
    ducking = coeff::limited(x, 0.0f, 1.0f, 0.0f);
    if (prepared)
        duckingSmoother.setTargetIfFinite(ducking);
}

void WorshipLayerSynth::setAutoDuck(float x) noexcept
{
    autoDuck = coeff::limited(x, 0.5f, 1.05f, 1.0f);
    if (prepared)
        autoDuckSmoother.setTargetIfFinite(autoDuck);
}

bool WorshipLayerSynth::enqueue(const WorshipSynthEvent& e) noexcept
{
    if (queue.insert(e))
        return true;
    ++droppedEvents;
    // A dropped note on only loses a note; a dropped release would leave its
    // voice held for good, so it is kept apart for the end of the block.
    if (e.kind == WorshipSynthEvent::allNotesOff)
        lostReleaseAll = true;
    else if (e.kind == WorshipSynthEvent::noteOff && !lostRelease[(std::size_t) (e.note & 127)])
    {
        lostRelease[(std::size_t) (e.note & 127)] = true;
        ++lostReleaseCount;
    }
    return false;
}

bool WorshipLayerSynth::noteOn(int note, int velocity, std::uint32_t offset) noexcept
{
    if (note < 0 || note > 127 || velocity < 0 || velocity > 127)
        return false;
    if (velocity == 0)
        return noteOff(note, offset);
    WorshipSynthEvent e;
    e.kind = WorshipSynthEvent::noteOn;
    e.note = (std::uint8_t) note;
    e.velocity = (std::uint8_t) velocity;
    e.offset = offset;
    return enqueue(e);
}

bool WorshipLayerSynth::noteOff(int note, std::uint32_t offset) noexcept
{
    if (note < 0 || note > 127)
        return false;
    WorshipSynthEvent e;
    e.kind = WorshipSynthEvent::noteOff;
    e.note = (std::uint8_t) note;
    e.offset = offset;
    return enqueue(e);
}

bool WorshipLayerSynth::allNotesOff(std::uint32_t offset) noexcept
{
    WorshipSynthEvent e;
    e.kind = WorshipSynthEvent::allNotesOff;
    e.offset = offset;
    return enqueue(e);
}

bool WorshipLayerSynth::setExpression(float value, std::uint32_t offset) noexcept
{
    if (std::isnan(value))
        return false;
    WorshipSynthEvent e;
    e.kind = WorshipSynthEvent::expression;
    e.value = std::clamp(value, 0.0f, 1.0f);
    e.offset = offset;
    return enqueue(e);
}

void WorshipLayerSynth::startNote(int note, int velocity) noexcept
{
    // 1: the voice of this note, else a free one, else the quietest.
    int c = -1;
    for (int v = 0; v < voiceCount && c < 0; ++v)
        if (voices[(std::size_t) v].active && voices[(std::size_t) v].note == note)
            c = v;
    for (int v = 0; v < voiceCount && c < 0; ++v)
        if (!voices[(std::size_t) v].active)
            c = v;
    if (c < 0)
    {
        float best = 0.0f;
        for (int v = 0; v < voiceCount; ++v)
        {
            const auto& voice = voices[(std::size_t) v];
            float score = voice.gate ? 2.0f : 0.0f;
            for (std::size_t k = 0; k < (std::size_t) kNumWorshipLayers; ++k)
                score += voice.envelope[k];
            if (c < 0 || score < best)
            {
                best = score;
                c = v;
            }
        }
    }
    if (c < 0)
        return;
    Voice& voice = voices[(std::size_t) c];

    // 2: the same note again keeps its envelopes and phases.
    if (voice.active && voice.note == note)
    {
        voice.gate = true;
        voice.velocity = (std::uint8_t) velocity;
        refreshVoice(voice);
        return;
    }
    // 3: a stolen voice hands its last output to the tails, which fade it out.
    if (voice.active)
    {
        for (std::size_t k = 0; k < (std::size_t) kNumWorshipLayers; ++k)
        {
            tailLeft[k] += voice.lastLeft[k];
            tailRight[k] += voice.lastRight[k];
        }
        ++stolenVoices;
    }

    // 4: a fresh voice with start phases and pan drawn from the seed, the note
    // and the note-on count.
    const auto& entry = notes[(std::size_t) note];
    voice = Voice {};
    voice.active = voice.gate = true;
    voice.note = (std::uint8_t) note;
    voice.velocity = (std::uint8_t) velocity;
    voice.octaveOk = entry.octaveOk;
    voice.thirdOk = entry.thirdOk;
    voice.audible = entry.audible;
    voice.mainRotation = entry.mainRotation;
    voice.secondRotation = entry.secondRotation;
    const std::uint64_t h = ((((std::uint64_t) note << 25) ^ noteOnCount) << 7) ^ config.seed ^ (std::uint64_t) c;
    const std::uint64_t z = finalise(h);
    const auto phasorAt = [this](std::uint64_t index) {
        const float s = sineTable[(std::size_t) (index & 1023)], co = cosineTable[(std::size_t) (index & 1023)];
        return Phasor { std::isfinite(s) ? s : 0.0f, std::isfinite(co) ? co : 1.0f };
    };
    voice.main = phasorAt(z);
    const std::uint64_t z2 = finalise(z ^ OrganRandom::golden);
    voice.second = phasorAt(z2);
    voice.noiseState = (std::uint32_t) z2 != 0 ? (std::uint32_t) z2 : 1u;
    voice.pan = (float) ((double) (std::uint32_t) z * 0x1.0p-31 - 1.0);
    refreshVoice(voice);
    ++noteOnCount;
}

void WorshipLayerSynth::dispatch(const WorshipSynthEvent& e) noexcept
{
    switch (e.kind)
    {
        case WorshipSynthEvent::noteOn:
            startNote(e.note, e.velocity);
            break;
        case WorshipSynthEvent::noteOff:
            for (int v = 0; v < voiceCount; ++v)
                if (voices[(std::size_t) v].active && voices[(std::size_t) v].note == e.note)
                {
                    voices[(std::size_t) v].gate = false;
                    refreshVoice(voices[(std::size_t) v]);
                }
            break;
        case WorshipSynthEvent::allNotesOff:
            for (int v = 0; v < voiceCount; ++v)
            {
                voices[(std::size_t) v].gate = false;
                refreshVoice(voices[(std::size_t) v]);
            }
            break;
        case WorshipSynthEvent::expression:
            expression.target = std::isnan(e.value) ? 1.0f : std::clamp(e.value, 0.0f, 1.0f);
            break;
        default:
            break;
    }
}

void WorshipLayerSynth::render(const HybridRenderBlock& block) noexcept
{
    const std::uint64_t n = block.numSamples;
    if (!prepared || block.left == nullptr || n == 0)
        return;
    const bool mainStereo = block.right != nullptr && block.right != block.left;
    const bool spaceStereo = block.spaceLeft != nullptr && block.spaceRight != nullptr && block.spaceRight != block.spaceLeft;
    const float Q = qualityGain * 0.105f;
    const bool secondPhase = config.quality != 0;
    float mainPeak = 0.0f, spacePeak = 0.0f;

    std::array<float, kNumWorshipLayers> gain {};
    LayerLanes expressionScale {}, accL {}, accR {}, attackLanes {}, releaseLanes {};
    for (std::size_t k = 0; k < (std::size_t) kNumWorshipLayers; ++k)
    {
        attackLanes[k] = layers[k].attackCoefficient;
        releaseLanes[k] = layers[k].releaseCoefficient;
    }
    const Quad attack[2] = { load(attackLanes, 0), load(attackLanes, 1) };
    const Quad release[2] = { load(releaseLanes, 0), load(releaseLanes, 1) };
    const Quad zero = splat(0.0f), half = splat(rootHalf), gainQ = splat(Q);
    const Quad silentBelow = splat(1e-7f), quietBelow = splat(1e-5f);
    std::uint64_t handled = 0;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        // 1: events due at this sample.
        while (handled < queue.size() && queue[handled].offset <= i)
            dispatch(queue[handled++]);

        // 2-3: global and layer smoothers, the layer gains.
        stepUnlessResting(intensitySmoother, globalResting[0]);
        const float N = stepUnlessResting(normalisation, globalResting[1]);
        const float E = stepUnlessResting(expression, globalResting[2]);
        const float M = stepUnlessResting(master, globalResting[3]);
        const float D = stepUnlessResting(duckingSmoother, globalResting[4]);
        const float A = stepUnlessResting(autoDuckSmoother, globalResting[5]);
        const float G = N * M;
        bool widthMoved = false;
        for (std::size_t k = 0; k < (std::size_t) kNumWorshipLayers; ++k)
        {
            auto& L = layers[k];
            const float level = stepUnlessResting(L.level, L.resting[0]);
            const float weight = stepUnlessResting(L.weight, L.resting[1]);
            const float width = stepUnlessResting(L.width, L.resting[2]);
            stepUnlessResting(L.highCut, L.resting[3]);
            stepUnlessResting(L.lowCut, L.resting[4]);
            stepUnlessResting(L.space, L.resting[5]);
            gain[k] = weight * level * (1.0f - D * 0.36f * L.settings.duckSensitivity) * A;
            expressionScale[k] = 1.0f - (1.0f - E) * L.settings.expressionSensitivity;
            widthMoved = widthMoved || !(width == panWidth[k]);
            panWidth[k] = width;
        }
        const Quad expressionLanes[2] = { load(expressionScale, 0), load(expressionScale, 1) };
        Quad sumL[2] = { zero, zero }, sumR[2] = { zero, zero };

        // 4: the voices.
        for (int vi = 0; vi < voiceCount; ++vi)
        {
            Voice& v = voices[(std::size_t) vi];
            if (!v.active)
                continue;
            WorshipVoiceValues x;
            x.z1 = OrganRandom::nextNoise32(v.noiseState);
            x.z2 = OrganRandom::nextNoise32(v.noiseState);
            x.s1 = v.main.s;
            x.c1 = v.main.c;
            x.s2 = secondPhase ? v.second.s : x.s1;
            x.c2 = secondPhase ? v.second.c : x.c1;
            x.h2 = v.octaveOk ? 2.0f * x.s1 * x.c1 : 0.0f;
            x.h3 = v.thirdOk ? 3.0f * x.s1 - 4.0f * x.s1 * x.s1 * x.s1 : 0.0f;
            x.pan = v.pan;
            x.audible = v.audible;
            if (widthMoved || v.panStale)
            {
                for (std::size_t k = 0; k < (std::size_t) kNumWorshipLayers; ++k)
                {
                    const StereoSample pan = layerPanFactors(panWidth[k], v.pan);
                    v.panLeft[k] = pan.left;
                    v.panRight[k] = pan.right;
                }
                v.panStale = false;
            }
            // Every layer's envelope at once; a layer whose envelope has died
            // away with its target at 0 gives nothing and rests at 0.
            Quad env[2];
            QuadMask sounding[2];
            for (std::size_t h = 0; h < 2; ++h)
            {
                const Quad target = load(v.target, h);
                Quad e = load(v.envelope, h);
                e += (target - e) * select(target > e, attack[h], release[h]);
                sounding[h] = (e >= silentBelow) | (target != zero);
                env[h] = e;
            }
            // voiceLayerSample's arithmetic, with its pan factors taken once
            // per width and voice; an inaudible note's recipe is silence.
            // The seven recipes go into the lanes straight from registers:
            // stored one by one and loaded four at once they would stall.
            Quad rawLeft[2] = { zero, zero }, rawRight[2] = { zero, zero };
            if (x.audible)
            {
                const float bloomEnvelope = env[worshipBloom / 4][worshipBloom % 4];
                const StereoSample pad = voiceLayerRecipe(worshipPad, x, bloomEnvelope);
                const StereoSample air = voiceLayerRecipe(worshipAir, x, bloomEnvelope);
                const StereoSample strings = voiceLayerRecipe(worshipStrings, x, bloomEnvelope);
                const StereoSample shimmer = voiceLayerRecipe(worshipShimmer, x, bloomEnvelope);
                const StereoSample octave = voiceLayerRecipe(worshipOctave, x, bloomEnvelope);
                const StereoSample texture = voiceLayerRecipe(worshipTexture, x, bloomEnvelope);
                const StereoSample bloom = voiceLayerRecipe(worshipBloom, x, bloomEnvelope);
                static_assert(kNumWorshipLayers == 7 && worshipBloom == 6, "the lanes below hold the seven layers in order");
                rawLeft[0] = Quad { pad.left, air.left, strings.left, shimmer.left };
                rawLeft[1] = Quad { octave.left, texture.left, bloom.left, 0.0f };
                rawRight[0] = Quad { pad.right, air.right, strings.right, shimmer.right };
                rawRight[1] = Quad { octave.right, texture.right, bloom.right, 0.0f };
            }
            QuadMask loud = {};
            for (std::size_t h = 0; h < 2; ++h)
            {
                const Quad smpL = rawLeft[h] * load(v.panLeft, h) * half;
                const Quad smpR = rawRight[h] * load(v.panRight, h) * half;
                const Quad amp = load(v.velocityScale, h) * env[h] * expressionLanes[h] * gainQ;
                const Quad lastL = select(sounding[h], amp * smpL, zero);
                const Quad lastR = select(sounding[h], amp * smpR, zero);
                const Quad e = select(sounding[h], env[h], zero);
                store(v.envelope, h, e);
                store(v.lastLeft, h, lastL);
                store(v.lastRight, h, lastR);
                // A silent lane adds +0, which changes no sum: a sum starts at
                // +0 and a float sum that comes to zero is +0, never -0.
                sumL[h] += lastL;
                sumR[h] += lastR;
                loud |= e >= quietBelow;
            }
            const bool quiet = !anyLane(loud);
            const auto rotate = [](Phasor& p, const Phasor& r) {
                const float s = p.s * r.c + p.c * r.s;
                p.c = p.c * r.c - p.s * r.s;
                p.s = s;
            };
            rotate(v.main, v.mainRotation);
            if (secondPhase)
                rotate(v.second, v.secondRotation);
            if (++v.renormCounter % 2048 == 0)
                for (Phasor* p : { &v.main, &v.second })
                {
                    const float g = 1.5f - (p->s * p->s + p->c * p->c) * 0.5f;
                    p->s *= g;
                    p->c *= g;
                }
            if (!v.gate && quiet)
                v.active = false;
        }

        for (std::size_t h = 0; h < 2; ++h)
        {
            store(accL, h, sumL[h]);
            store(accR, h, sumR[h]);
        }

        // 5: each layer's band and sends.
        float mainL = 0.0f, mainR = 0.0f, spaceL = 0.0f, spaceR = 0.0f;
        for (std::size_t k = 0; k < (std::size_t) kNumWorshipLayers; ++k)
        {
            auto& L = layers[k];
            const float inL = accL[k] + tailLeft[k];
            const float inR = accR[k] + tailRight[k];
            tailLeft[k] *= tailDecay;
            tailRight[k] *= tailDecay;
            const float a = L.highCut.current, b = L.lowCut.current;
            L.y1L = layerFlushTiny(L.y1L + (inL - L.y1L) * a);
            L.y2L = layerFlushTiny(L.y2L + (L.y1L - L.y2L) * b);
            L.y1R = layerFlushTiny(L.y1R + (inR - L.y1R) * a);
            L.y2R = layerFlushTiny(L.y2R + (L.y1R - L.y2R) * b);
            const float bandL = (L.y1L - L.y2L) * gain[k];
            const float bandR = (L.y1R - L.y2R) * gain[k];
            mainL += bandL;
            mainR += bandR;
            spaceL += bandL * L.space.current;
            spaceR += bandR * L.space.current;
        }

        // 6-7: soft clip, folded to mono where the pair is mono.
        float oL = worshipSoftClip(finiteOrZero(mainL * G), 0.48f, 0.68f);
        float oR = worshipSoftClip(finiteOrZero(mainR * G), 0.48f, 0.68f);
        float sL = worshipSoftClip(finiteOrZero(spaceL * G), 0.34f, 0.5f);
        float sR = worshipSoftClip(finiteOrZero(spaceR * G), 0.34f, 0.5f);
        if (!mainStereo)
            oL = oR = worshipSoftClip((oL + oR) * rootHalf, 0.48f, 0.68f);
        if (block.spaceLeft != nullptr && !spaceStereo)
            sL = sR = worshipSoftClip((sL + sR) * rootHalf, 0.34f, 0.5f);

        // 8: add into the buffers.
        block.left[i] = finiteOrZero(block.left[i]) + oL;
        mainPeak = std::max(mainPeak, std::fabs(oL));
        if (mainStereo)
        {
            block.right[i] = finiteOrZero(block.right[i]) + oR;
            mainPeak = std::max(mainPeak, std::fabs(oR));
        }
        if (block.spaceLeft != nullptr)
        {
            block.spaceLeft[i] = finiteOrZero(block.spaceLeft[i]) + sL;
            spacePeak = std::max(spacePeak, std::fabs(sL));
        }
        if (spaceStereo)
        {
            block.spaceRight[i] = finiteOrZero(block.spaceRight[i]) + sR;
            spacePeak = std::max(spacePeak, std::fabs(sR));
        }
    }

    // Later events wait for the next block.
    queue.consume(handled, n);
    samplesRendered += n;

    // Releases a full queue refused came after everything it held: they end
    // their voices now, so no voice is left held by a key that is up.
    if (lostReleaseAll || lostReleaseCount > 0)
    {
        for (int v = 0; v < voiceCount; ++v)
        {
            auto& voice = voices[(std::size_t) v];
            if (voice.active && (lostReleaseAll || lostRelease[(std::size_t) voice.note]))
            {
                voice.gate = false;
                refreshVoice(voice);
            }
        }
        lostRelease.fill(false);
        lostReleaseCount = 0;
        lostReleaseAll = false;
    }

    status.samplesRendered = samplesRendered;
    status.droppedEvents = droppedEvents;
    status.stolenVoices = stolenVoices;
    status.heldVoices = status.releasingVoices = 0;
    for (int v = 0; v < voiceCount; ++v)
        if (voices[(std::size_t) v].active)
            ++(voices[(std::size_t) v].gate ? status.heldVoices : status.releasingVoices);
    status.pendingEvents = (std::uint32_t) queue.size();
    status.intensity = finiteOrZero(intensitySmoother.current);
    status.mainPeak = finiteOrZero(mainPeak);
    status.spacePeak = finiteOrZero(spacePeak);
}
} // namespace tavreldaw::organ
