#include "organ/engine/WorshipLayerSynth.h"

#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/ProcessorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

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

float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

// Smoother time constants, ms.
constexpr double levelMs = 34, weightMs = 95, widthMs = 90, cutMs = 85, spaceMs = 110;
constexpr double intensityMs = 120, normalisationMs = 140, expressionMs = 18, masterMs = 45, duckingMs = 160,
                 autoDuckMs = 240;

// Eight lanes of floats, one per voice of a group. Each operation is the same
// single precision operation on every lane as the scalar one on its voice,
// so the bits are those of the voice-by-voice arithmetic. The helpers are
// always inlined: eight lanes by value, out of line, would pass through
// memory in the build without AVX (the compiler warns of that at the end of
// the file).
#if defined(__GNUC__) // and clang
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
using Vec = float __attribute__((vector_size(32)));
using VecMask = std::int32_t __attribute__((vector_size(32)));
using VecBits = std::uint32_t __attribute__((vector_size(32)));
// Four of them, half a group.
using Quad = float __attribute__((vector_size(16)));
using QuadMask = std::int32_t __attribute__((vector_size(16)));

inline __attribute__((always_inline)) Vec splat(float x) noexcept { return Vec {} + x; }
inline __attribute__((always_inline)) Vec select(VecMask m, Vec a, Vec b) noexcept
{
    return (Vec) (((VecMask) a & m) | ((VecMask) b & ~m));
}

// Voices 0 .. 3 and 4 .. 7 of a group.
inline __attribute__((always_inline)) Quad lowHalf(Vec v) noexcept { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
inline __attribute__((always_inline)) Quad highHalf(Vec v) noexcept { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }

// Bit j set for a true lane j.
inline __attribute__((always_inline)) unsigned quadBits(QuadMask m) noexcept
{
#if defined(__SSE__)
    return (unsigned) __builtin_ia32_movmskps((Quad) m); // every lane's top bit at once
#else
    return (m[0] != 0 ? 1u : 0u) | (m[1] != 0 ? 2u : 0u) | (m[2] != 0 ? 4u : 0u) | (m[3] != 0 ? 8u : 0u);
#endif
}
inline __attribute__((always_inline)) unsigned laneBits(VecMask m) noexcept
{
    return quadBits(__builtin_shufflevector(m, m, 0, 1, 2, 3)) | quadBits(__builtin_shufflevector(m, m, 4, 5, 6, 7)) << 4;
}
// Both halves at once: a lane of either sets the top bit of their union.
inline __attribute__((always_inline)) bool anyLane(VecMask m) noexcept
{
    return quadBits(__builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7)) != 0;
}

// Eight floats from memory and back, wherever they lie.
inline __attribute__((always_inline)) Vec loadLanes(const float* p) noexcept
{
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline __attribute__((always_inline)) void storeLanes(float* p, Vec v) noexcept { std::memcpy(p, &v, sizeof v); }

// A magnitude below 1e-20 becomes +0 in each lane (NaN stays), as the band
// filters flush their stages.
inline __attribute__((always_inline)) Vec flushTinyLanes(Vec x) noexcept
{
    const Vec magnitude = (Vec) ((VecMask) x & 0x7fffffff);
    return select(magnitude < 1e-20f, Vec {}, x);
}

// Eight voices' values for the layer recipes, a lane each.
struct LaneVoiceValues
{
    Vec s1, c1, s2, c2, h2, h3, z1, z2;
};

// OrganRandom::nextNoise32 in each lane: the same shifts on 32 bits, and the
// same conversion to float, rounding to nearest, and exact scaling.
inline __attribute__((always_inline)) Vec nextNoiseLanes(VecBits& state) noexcept
{
    VecBits s = state;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    state = s;
    return __builtin_convertvector((VecMask) (s ^ 0x80000000u), Vec) * 0x1.0p-31f;
}

// Rows a, b, c, d turned into columns within each half: the low half of
// out[j] is { a[j], b[j], c[j], d[j] } and its high half the same of lane
// j + 4. Only moves, no arithmetic: the four-by-four transpose's unpacking
// and joining, which the processor does on both halves of a register at once.
inline __attribute__((always_inline)) void transposeHalves(Vec a, Vec b, Vec c, Vec d, Vec out[4]) noexcept
{
    const Vec ab = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    const Vec cd = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
    const Vec abHigh = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    const Vec cdHigh = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
    out[0] = __builtin_shufflevector(ab, cd, 0, 1, 8, 9, 4, 5, 12, 13);
    out[1] = __builtin_shufflevector(ab, cd, 2, 3, 10, 11, 6, 7, 14, 15);
    out[2] = __builtin_shufflevector(abHigh, cdHigh, 0, 1, 8, 9, 4, 5, 12, 13);
    out[3] = __builtin_shufflevector(abHigh, cdHigh, 2, 3, 10, 11, 6, 7, 14, 15);
}

// f(k) for each layer k, k a compile-time constant, so each layer's recipe
// and lanes are picked at compile time.
template <typename F>
inline __attribute__((always_inline)) void forEachLayer(F&& f) noexcept
{
    static_assert(kNumWorshipLayers == 7, "one call per layer");
    f(std::integral_constant<std::size_t, 0> {});
    f(std::integral_constant<std::size_t, 1> {});
    f(std::integral_constant<std::size_t, 2> {});
    f(std::integral_constant<std::size_t, 3> {});
    f(std::integral_constant<std::size_t, 4> {});
    f(std::integral_constant<std::size_t, 5> {});
    f(std::integral_constant<std::size_t, 6> {});
}

// A phasor pulled back onto the unit circle, in lane j.
inline __attribute__((always_inline)) void renormalise(Vec& s, Vec& c, int j) noexcept
{
    const float g = 1.5f - (s[j] * s[j] + c[j] * c[j]) * 0.5f;
    s[j] *= g;
    c[j] *= g;
}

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

inline __attribute__((always_inline)) unsigned WorshipLayerSynth::playingNote(const VoiceGroup& g, int note) noexcept
{
    const LaneMask wanted = LaneMask {} + note;
    return laneBits((g.note == wanted) & g.active);
}

WorshipLayerSynth::WorshipLayerSynth() noexcept
{
    for (int k = 0; k < kNumWorshipLayers; ++k)
        layers[(std::size_t) k].settings = getFactoryLayer(k);
    for (int v = 0; v < maxVoices; ++v)
        clearVoice(v);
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
    for (int v = 0; v < maxVoices; ++v)
        clearVoice(v);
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
    for (int v = 0; v < maxVoices; ++v)
        refreshVoice(v);
}

void WorshipLayerSynth::clearVoice(int v) noexcept
{
    VoiceGroup& g = groups[(std::size_t) (v / groupSize)];
    const int j = v % groupSize;
    for (auto* lanes : { &g.envelope, &g.target, &g.velocityScale, &g.panLeft, &g.panRight, &g.lastLeft, &g.lastRight })
        for (auto& l : *lanes)
            l[j] = 0.0f;
    for (Lanes* l : { &g.mainS, &g.mainTurnS, &g.secondS, &g.secondTurnS, &g.pan })
        (*l)[j] = 0.0f;
    for (Lanes* l : { &g.mainC, &g.mainTurnC, &g.secondC, &g.secondTurnC })
        (*l)[j] = 1.0f;
    g.noiseState[j] = 1u;
    g.renormCounter[j] = 0u;
    g.active[j] = g.gate[j] = 0;
    g.octaveOk[j] = g.thirdOk[j] = g.audible[j] = -1;
    g.panStale = true;
    g.someInaudible = anyLane(~g.audible);
    // The cleared lane's counter is furthest from its next renormalising.
    if (g.untilRenorm == 0u)
        g.untilRenorm = 2048u;
    g.note[j] = 0;
    voiceVelocity[(std::size_t) v] = 0;
}

void WorshipLayerSynth::releaseVoice(int v) noexcept
{
    // Every layer's target of a voice without gate is 0; its velocity scales
    // stay as the last refresh took them, for the same velocity and settings.
    VoiceGroup& g = groups[(std::size_t) (v / groupSize)];
    const int j = v % groupSize;
    g.gate[j] = 0;
    for (auto& target : g.target)
        target[j] = 0.0f;
}

void WorshipLayerSynth::refreshVoice(int v) noexcept
{
    VoiceGroup& g = groups[(std::size_t) (v / groupSize)];
    const int j = v % groupSize;
    const int note = g.note[j];
    const bool gate = g.gate[j] != 0;
    const float velocity = (float) voiceVelocity[(std::size_t) v] / 127.0f;
    for (std::size_t k = 0; k < (std::size_t) kNumWorshipLayers; ++k)
    {
        const auto& s = layers[k].settings;
        g.target[k][j] = gate && s.enabled && s.lowKey <= note && note <= s.highKey ? 1.0f : 0.0f;
        g.velocityScale[k][j] = 1.0f - (1.0f - velocity) * s.velocitySensitivity;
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
    // The voices are looked at in order, a group's four at once.
    const int groupCount = voiceCount / groupSize;
    int c = -1;
    for (int gi = 0; gi < groupCount && c < 0; ++gi)
    {
        const unsigned playing = playingNote(groups[(std::size_t) gi], note);
        if (playing != 0)
            c = gi * groupSize + __builtin_ctz(playing);
    }
    for (int gi = 0; gi < groupCount && c < 0; ++gi)
    {
        const unsigned free = ~laneBits(groups[(std::size_t) gi].active) & ((1u << groupSize) - 1u);
        if (free != 0)
            c = gi * groupSize + __builtin_ctz(free);
    }
    if (c < 0)
    {
        // Each voice's score, the layers' envelopes added in layer order in
        // its lane; the first of the lowest wins.
        float best = 0.0f;
        for (int gi = 0; gi < groupCount; ++gi)
        {
            const auto& g = groups[(std::size_t) gi];
            Vec score = select(g.gate, splat(2.0f), splat(0.0f));
            for (std::size_t k = 0; k < (std::size_t) kNumWorshipLayers; ++k)
                score += g.envelope[k];
            for (int j = 0; j < groupSize; ++j)
                if (c < 0 || score[j] < best)
                {
                    best = score[j];
                    c = gi * groupSize + j;
                }
        }
    }
    if (c < 0)
        return;
    VoiceGroup& g = groups[(std::size_t) (c / groupSize)];
    const int j = c % groupSize;

    // 2: the same note again keeps its envelopes and phases.
    if (isActive(c) && g.note[j] == note)
    {
        setGate(c, true);
        voiceVelocity[(std::size_t) c] = (std::uint8_t) velocity;
        refreshVoice(c);
        return;
    }
    // 3: a stolen voice hands its last output to the tails, which fade it out.
    if (isActive(c))
    {
        for (std::size_t k = 0; k < (std::size_t) kNumWorshipLayers; ++k)
        {
            tailLeft[k] += g.lastLeft[k][j];
            tailRight[k] += g.lastRight[k][j];
        }
        ++stolenVoices;
    }

    // 4: a fresh voice with start phases and pan drawn from the seed, the note
    // and the note-on count.
    const auto& entry = notes[(std::size_t) note];
    clearVoice(c);
    g.active[j] = g.gate[j] = -1;
    g.note[j] = note;
    voiceVelocity[(std::size_t) c] = (std::uint8_t) velocity;
    g.octaveOk[j] = entry.octaveOk ? -1 : 0;
    g.thirdOk[j] = entry.thirdOk ? -1 : 0;
    g.audible[j] = entry.audible ? -1 : 0;
    g.someInaudible = anyLane(~g.audible);
    g.mainTurnS[j] = entry.mainRotation.s;
    g.mainTurnC[j] = entry.mainRotation.c;
    g.secondTurnS[j] = entry.secondRotation.s;
    g.secondTurnC[j] = entry.secondRotation.c;
    const std::uint64_t h = ((((std::uint64_t) note << 25) ^ noteOnCount) << 7) ^ config.seed ^ (std::uint64_t) c;
    const std::uint64_t z = finalise(h);
    const auto phasorAt = [this](std::uint64_t index) {
        const float s = sineTable[(std::size_t) (index & 1023)], co = cosineTable[(std::size_t) (index & 1023)];
        return Phasor { std::isfinite(s) ? s : 0.0f, std::isfinite(co) ? co : 1.0f };
    };
    const Phasor main = phasorAt(z);
    g.mainS[j] = main.s;
    g.mainC[j] = main.c;
    const std::uint64_t z2 = finalise(z ^ OrganRandom::golden);
    const Phasor second = phasorAt(z2);
    g.secondS[j] = second.s;
    g.secondC[j] = second.c;
    g.noiseState[j] = (std::uint32_t) z2 != 0 ? (std::uint32_t) z2 : 1u;
    g.pan[j] = (float) ((double) (std::uint32_t) z * 0x1.0p-31 - 1.0);
    refreshVoice(c);
    ++noteOnCount;
}

bool WorshipLayerSynth::allSmoothersResting() const noexcept
{
    const auto rests = [](const ParameterSmoother& s, float restingTarget) { return s.target == restingTarget; };
    bool all = rests(intensitySmoother, globalResting[0]) && rests(normalisation, globalResting[1])
               && rests(expression, globalResting[2]) && rests(master, globalResting[3])
               && rests(duckingSmoother, globalResting[4]) && rests(autoDuckSmoother, globalResting[5]);
    for (const auto& L : layers)
        all = all && rests(L.level, L.resting[0]) && rests(L.weight, L.resting[1]) && rests(L.width, L.resting[2])
              && rests(L.highCut, L.resting[3]) && rests(L.lowCut, L.resting[4]) && rests(L.space, L.resting[5]);
    return all;
}

void WorshipLayerSynth::dispatch(const WorshipSynthEvent& e) noexcept
{
    switch (e.kind)
    {
        case WorshipSynthEvent::noteOn:
            startNote(e.note, e.velocity);
            break;
        case WorshipSynthEvent::noteOff:
            for (int gi = 0; gi < voiceCount / groupSize; ++gi)
                for (unsigned bits = playingNote(groups[(std::size_t) gi], e.note); bits != 0; bits &= bits - 1)
                    releaseVoice(gi * groupSize + __builtin_ctz(bits));
            break;
        case WorshipSynthEvent::allNotesOff:
            for (int v = 0; v < voiceCount; ++v)
                releaseVoice(v);
            break;
        case WorshipSynthEvent::expression:
            expression.target = std::isnan(e.value) ? 1.0f : std::clamp(e.value, 0.0f, 1.0f);
            break;
        default:
            break;
    }
}

TAVREL_AVX_CLONES void WorshipLayerSynth::render(const HybridRenderBlock& block) noexcept
{
    const std::uint64_t n = block.numSamples;
    if (!prepared || block.left == nullptr || n == 0)
        return;
    const bool mainStereo = block.right != nullptr && block.right != block.left;
    const bool spaceStereo = block.spaceLeft != nullptr && block.spaceRight != nullptr && block.spaceRight != block.spaceLeft;
    const float Q = qualityGain * 0.105f;
    const bool secondPhase = config.quality != 0;
    float mainPeak = 0.0f, spacePeak = 0.0f;
    const Vec zero = splat(0.0f);

    std::array<float, kNumWorshipLayers> gain {}, expressionScale {};
    constexpr std::size_t layerCount = (std::size_t) kNumWorshipLayers;
    // Each layer's band filter stages and what the band reads, in the lane
    // of its layer; the eighth lane stays silent.
    Vec y1L = zero, y2L = zero, y1R = zero, y2R = zero;
    for (std::size_t k = 0; k < layerCount; ++k)
    {
        y1L[k] = layers[k].y1L;
        y2L[k] = layers[k].y2L;
        y1R[k] = layers[k].y1R;
        y2R[k] = layers[k].y2R;
    }
    Vec highCutLanes = zero, lowCutLanes = zero, spaceLanes = zero, gainLanes = zero;
    std::array<Vec, layerCount> attack {}, release {}, expressionLanes {};
    for (std::size_t k = 0; k < layerCount; ++k)
    {
        attack[k] = splat(layers[k].attackCoefficient);
        release[k] = splat(layers[k].releaseCoefficient);
    }
    const Vec half = splat(rootHalf), gainQ = splat(Q);
    const Vec silentBelow = splat(1e-7f), quietBelow = splat(1e-5f);
    const int groupCount = voiceCount / groupSize;
    float G = 0.0f;
    bool smoothersResting = false; // found at rest since this block's last smoother step
    std::uint64_t handled = 0;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        // 1: events due at this sample; an expression moves a smoother.
        while (handled < queue.size() && queue[handled].offset <= i)
        {
            smoothersResting = smoothersResting && queue[handled].kind != WorshipSynthEvent::expression;
            dispatch(queue[handled++]);
        }

        // 2-3: global and layer smoothers, the layer gains. Once every
        // smoother rests, each step gives the value it had, so the gains,
        // the expression scales and the widths stay as the last sample left
        // them until an event sets a target.
        bool widthMoved = false;
        if (!smoothersResting)
        {
            stepUnlessResting(intensitySmoother, globalResting[0]);
            const float N = stepUnlessResting(normalisation, globalResting[1]);
            const float E = stepUnlessResting(expression, globalResting[2]);
            const float M = stepUnlessResting(master, globalResting[3]);
            const float D = stepUnlessResting(duckingSmoother, globalResting[4]);
            const float A = stepUnlessResting(autoDuckSmoother, globalResting[5]);
            G = N * M;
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
            for (std::size_t k = 0; k < layerCount; ++k)
            {
                expressionLanes[k] = splat(expressionScale[k]);
                highCutLanes[k] = layers[k].highCut.current;
                lowCutLanes[k] = layers[k].lowCut.current;
                spaceLanes[k] = layers[k].space.current;
                gainLanes[k] = gain[k];
            }
            smoothersResting = allSmoothersResting();
        }
        // Each layer's sum over the voices, in the order of the voices: four
        // layers of the left side and the same four of the right to a
        // vector, the last four with a silent lane.
        const Quad none = {};
        Vec sums[2] = { zero, zero };

        // 4: the voices, eight at a time, each lane doing the arithmetic of
        // its own voice.
        for (int gi = 0; gi < groupCount; ++gi)
        {
            VoiceGroup& v = groups[(std::size_t) gi];
            if (!anyLane(v.active))
                continue;
            // A lane whose voice is not playing computes what its stale
            // values give; nothing reads them before the voice starts afresh,
            // and it adds +0 to the sums, which changes none of them (a sum
            // starts at +0 and a float sum that comes to zero is +0).
            LaneVoiceValues x;
            VecBits noise = v.noiseState;
            x.z1 = nextNoiseLanes(noise);
            x.z2 = nextNoiseLanes(noise);
            v.noiseState = noise;
            x.s1 = v.mainS;
            x.c1 = v.mainC;
            x.s2 = secondPhase ? v.secondS : x.s1;
            x.c2 = secondPhase ? v.secondC : x.c1;
            x.h2 = select(v.octaveOk, 2.0f * x.s1 * x.c1, zero);
            x.h3 = select(v.thirdOk, 3.0f * x.s1 - 4.0f * x.s1 * x.s1 * x.s1, zero);
            if (widthMoved || v.panStale)
            {
                // A voice whose factors are not stale has them for this
                // width already, so taking them again gives the same bits.
                for (std::size_t k = 0; k < layerCount; ++k)
                {
                    const Vec t = panWidth[k] * v.pan * 0.42f;
                    v.panLeft[k] = 1.0f - t;
                    v.panRight[k] = 1.0f + t;
                }
                v.panStale = false;
            }
            // A layer's envelope; a layer whose envelope has died away with
            // its target at 0 gives nothing and rests at 0. A lane whose
            // voice is not playing counts as silent.
            const auto envelopeStep = [&](std::size_t k, Vec& e, VecMask& sounding) __attribute__((always_inline)) {
                const Vec target = v.target[k];
                e = v.envelope[k];
                // The comparison's own lanes pick the rate: one blend where
                // the processor has one, not the three steps of a mask.
                e += (target - e) * (target > e ? attack[k] : release[k]);
                sounding = ((e >= silentBelow) | (target != zero)) & v.active;
            };
            // The bloom's envelope first: every recipe of the bloom reads it.
            Vec bloomEnvelope;
            VecMask bloomSounding;
            envelopeStep((std::size_t) worshipBloom, bloomEnvelope, bloomSounding);
            // Each layer's step, then voiceLayerSample's arithmetic, with its
            // pan factors taken once per width and voice; an inaudible note's
            // recipe is silence.
            const bool someInaudible = v.someInaudible;
            std::array<Vec, layerCount + 1> outL, outR;
            outL[layerCount] = outR[layerCount] = zero;
            VecMask loud = {};
            forEachLayer([&](auto layer) __attribute__((always_inline)) {
                constexpr std::size_t k = decltype(layer)::value;
                Vec env;
                VecMask sounding;
                if constexpr (k == (std::size_t) worshipBloom)
                {
                    env = bloomEnvelope;
                    sounding = bloomSounding;
                }
                else
                    envelopeStep(k, env, sounding);
                Vec rawLeft, rawRight;
                worshipLayerRecipe<Vec>((int) k, x, bloomEnvelope, rawLeft, rawRight);
                if (someInaudible)
                {
                    rawLeft = select(v.audible, rawLeft, zero);
                    rawRight = select(v.audible, rawRight, zero);
                }
                const Vec smpL = rawLeft * v.panLeft[k] * half;
                const Vec smpR = rawRight * v.panRight[k] * half;
                const Vec amp = v.velocityScale[k] * env * expressionLanes[k] * gainQ;
                const Vec lastL = select(sounding, amp * smpL, zero);
                const Vec lastR = select(sounding, amp * smpR, zero);
                const Vec e = select(sounding, env, zero);
                v.envelope[k] = e;
                v.lastLeft[k] = lastL;
                v.lastRight[k] = lastR;
                outL[k] = lastL;
                outR[k] = lastR;
                loud |= e >= quietBelow;
            });
            // Voice after voice into the sums: the vectors of layers turned
            // into vectors of voices, both halves of the group at once.
            // A voice's left and right halves are joined, so one addition
            // takes both sides of four layers.
            for (std::size_t h = 0; h < 2; ++h)
            {
                Vec byVoiceL[4], byVoiceR[4];
                transposeHalves(outL[4 * h], outL[4 * h + 1], outL[4 * h + 2], outL[4 * h + 3], byVoiceL);
                transposeHalves(outR[4 * h], outR[4 * h + 1], outR[4 * h + 2], outR[4 * h + 3], byVoiceR);
                for (int j = 0; j < 4; ++j)
                    sums[h] += __builtin_shufflevector(byVoiceL[j], byVoiceR[j], 0, 1, 2, 3, 8, 9, 10, 11);
                for (int j = 0; j < 4; ++j)
                    sums[h] += __builtin_shufflevector(byVoiceL[j], byVoiceR[j], 4, 5, 6, 7, 12, 13, 14, 15);
            }
            const Vec mainS = v.mainS * v.mainTurnC + v.mainC * v.mainTurnS;
            v.mainC = v.mainC * v.mainTurnC - v.mainS * v.mainTurnS;
            v.mainS = mainS;
            if (secondPhase)
            {
                const Vec secondS = v.secondS * v.secondTurnC + v.secondC * v.secondTurnS;
                v.secondC = v.secondC * v.secondTurnC - v.secondS * v.secondTurnS;
                v.secondS = secondS;
            }
            v.renormCounter += 1u;
            // No lane's counter can come to a multiple of 2048 before the
            // count of renders left runs out.
            if (--v.untilRenorm == 0u)
            {
                const VecBits within = v.renormCounter & 2047u;
                const VecMask renormDue = (VecMask) (within == 0u);
                for (int j = 0; j < groupSize; ++j)
                    if (renormDue[j] != 0)
                    {
                        renormalise(v.mainS, v.mainC, j);
                        renormalise(v.secondS, v.secondC, j);
                    }
                std::uint32_t soonest = 2048u;
                for (int j = 0; j < groupSize; ++j)
                    soonest = std::min(soonest, 2048u - within[j]);
                v.untilRenorm = soonest;
            }
            // A released voice whose every layer has gone quiet ends.
            v.active &= v.gate | loud;
        }

        // 5: each layer's band and sends, the seven layers side by side in
        // the lanes of the sums (the eighth lane silent), each lane the
        // arithmetic of its own layer.
        const Vec inL = __builtin_shufflevector(sums[0], sums[1], 0, 1, 2, 3, 8, 9, 10, 11) + loadLanes(tailLeft.data());
        const Vec inR = __builtin_shufflevector(sums[0], sums[1], 4, 5, 6, 7, 12, 13, 14, 15) + loadLanes(tailRight.data());
        storeLanes(tailLeft.data(), loadLanes(tailLeft.data()) * tailDecay);
        storeLanes(tailRight.data(), loadLanes(tailRight.data()) * tailDecay);
        y1L = flushTinyLanes(y1L + (inL - y1L) * highCutLanes);
        y2L = flushTinyLanes(y2L + (y1L - y2L) * lowCutLanes);
        y1R = flushTinyLanes(y1R + (inR - y1R) * highCutLanes);
        y2R = flushTinyLanes(y2R + (y1R - y2R) * lowCutLanes);
        const Vec bandL = (y1L - y2L) * gainLanes;
        const Vec bandR = (y1R - y2R) * gainLanes;
        // The four sums over the layers, each in layer order from +0, at
        // once: the lanes of layers turned into one vector per layer.
        Vec byLayer[4];
        transposeHalves(bandL, bandR, bandL * spaceLanes, bandR * spaceLanes, byLayer);
        Quad total = none;
        for (int j = 0; j < 4; ++j)
            total += lowHalf(byLayer[j]);
        for (int j = 0; j < 3; ++j)
            total += highHalf(byLayer[j]);
        const float mainL = total[0], mainR = total[1], spaceL = total[2], spaceR = total[3];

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

    for (std::size_t k = 0; k < layerCount; ++k)
    {
        layers[k].y1L = y1L[k];
        layers[k].y2L = y2L[k];
        layers[k].y1R = y1R[k];
        layers[k].y2R = y2R[k];
    }

    // Later events wait for the next block.
    queue.consume(handled, n);
    samplesRendered += n;

    // Releases a full queue refused came after everything it held: they end
    // their voices now, so no voice is left held by a key that is up.
    if (lostReleaseAll || lostReleaseCount > 0)
    {
        for (int v = 0; v < voiceCount; ++v)
            if (isActive(v) && (lostReleaseAll || lostRelease[(std::size_t) (groups[(std::size_t) (v / groupSize)].note[v % groupSize] & 127)]))
                releaseVoice(v);
        lostRelease.fill(false);
        lostReleaseCount = 0;
        lostReleaseAll = false;
    }

    status.samplesRendered = samplesRendered;
    status.droppedEvents = droppedEvents;
    status.stolenVoices = stolenVoices;
    status.heldVoices = status.releasingVoices = 0;
    for (int v = 0; v < voiceCount; ++v)
        if (isActive(v))
            ++(isGated(v) ? status.heldVoices : status.releasingVoices);
    status.pendingEvents = (std::uint32_t) queue.size();
    status.intensity = finiteOrZero(intensitySmoother.current);
    status.mainPeak = finiteOrZero(mainPeak);
    status.spacePeak = finiteOrZero(spacePeak);
}
} // namespace tavreldaw::organ
