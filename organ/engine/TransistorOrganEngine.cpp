#include "organ/engine/TransistorOrganEngine.h"

#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/ProcessorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavreldaw::organ
{
namespace
{
constexpr const char* tabNames[8] = { "Bass 16", "Principal 8", "Reed 8", "Flute 4", "String 4", "Bright 2", "Mixture", "Brilliance" };

// Footage buses (semitone offsets) and each tab's two components: bus and weight.
constexpr int busOffsets[8] = { -12, 0, 12, 24, 19, 28, 31, 36 };
struct Component
{
    int bus;
    float weight; // 0: no such component
};
constexpr Component components[8][2] = {
    { { 0, 1.0f }, { 0, 0.0f } },   { { 1, 1.0f }, { 1, 0.0f } },    { { 1, 0.82f }, { 2, 0.18f } },
    { { 2, 1.0f }, { 2, 0.0f } },   { { 2, 0.8f }, { 3, 0.2f } },    { { 3, 1.0f }, { 3, 0.0f } },
    { { 4, 0.62f }, { 5, 0.38f } }, { { 6, 0.58f }, { 7, 0.42f } },
};

struct Voicing
{
    float square, pulse, saw, gain;
};
struct Profile
{
    Voicing tabs[8];
    float registration[8];
    float lowPassHz, vibratoHz, vibratoCents, outputGain, allpass;
};
constexpr Profile profiles[3] = {
    { { { 0.82f, 0.05f, 0.13f, 0.78f }, { 0.72f, 0.1f, 0.18f, 0.82f }, { 0.08f, 0.76f, 0.16f, 0.74f }, { 0.74f, 0.03f, 0.23f, 0.54f },
        { 0.18f, 0.67f, 0.15f, 0.57f }, { 0.52f, 0.2f, 0.28f, 0.45f }, { 0.4f, 0.26f, 0.34f, 0.35f }, { 0.22f, 0.42f, 0.36f, 0.26f } },
      { 0, 0.88f, 0.62f, 0.5f, 0.7f, 0.25f, 0.35f, 0.15f },
      7600, 7.1f, 13.5f, 1.0f, 0.38f },
    { { { 0.56f, 0.18f, 0.26f, 0.82f }, { 0.42f, 0.24f, 0.34f, 0.84f }, { 0.04f, 0.76f, 0.2f, 0.8f }, { 0.34f, 0.14f, 0.52f, 0.58f },
        { 0.09f, 0.55f, 0.36f, 0.62f }, { 0.26f, 0.34f, 0.4f, 0.52f }, { 0.18f, 0.38f, 0.44f, 0.43f }, { 0.08f, 0.48f, 0.44f, 0.33f } },
      { 0.2f, 0.75f, 0.85f, 0.4f, 0.65f, 0.42f, 0.5f, 0.28f },
      8900, 6.3f, 17.5f, 0.96f, 0.46f },
    { { { 0.76f, 0.04f, 0.2f, 0.78f }, { 0.63f, 0.05f, 0.32f, 0.8f }, { 0.24f, 0.5f, 0.26f, 0.68f }, { 0.5f, 0.01f, 0.49f, 0.56f },
        { 0.32f, 0.42f, 0.26f, 0.52f }, { 0.48f, 0.1f, 0.42f, 0.4f }, { 0.36f, 0.16f, 0.48f, 0.31f }, { 0.2f, 0.22f, 0.58f, 0.22f } },
      { 0.35f, 0.82f, 0.45f, 0.62f, 0.4f, 0.3f, 0.28f, 0.12f },
      6800, 5.7f, 10.5f, 0.92f, 0.33f },
};

// Folds a note into the generator's C1 .. B8, keeping its pitch class.
int foldback(int n) noexcept
{
    if (n < 24)
        n = 35 - ((23 - n) % 12);
    if (n >= 120)
        n = ((n - 120) % 12) + 108;
    return n;
}

constexpr double twoPi = 6.283185307179586476925286766559;

// Eight tones at a time: with AVX one instruction each, else two halves.
// Only used inside the cloned sums (a function passing one would change its
// calling convention with the target).
using Octet = float __attribute__((vector_size(32)));
using OctetMask = std::int32_t __attribute__((vector_size(32)));
} // namespace

TransistorOrganEngine::TransistorOrganEngine() noexcept
{
    std::copy(std::begin(profiles[0].registration), std::end(profiles[0].registration), tabTarget.begin());
    tabCurrent = tabTarget;
}

float TransistorOrganEngine::unit(float x) noexcept { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }

const char* TransistorOrganEngine::getTabName(int tab) noexcept { return tab >= 0 && tab < numTabs ? tabNames[tab] : ""; }

bool TransistorOrganEngine::isConfigValid(const TransistorOrganConfig& c) noexcept
{
    return coeff::within(c.sampleRate, 32000, 384000) && c.maximumBlock >= 1 && c.maximumBlock <= 8192 && c.profile < 3
           && coeff::within(c.trim, 0, 0.25f) && coeff::within(c.drive, 0, 1) && coeff::within(c.stereoWidth, 0, 1)
           && coeff::within(c.vibratoDepth, 0, 1);
}

bool TransistorOrganEngine::prepare(const TransistorOrganConfig& c) noexcept
{
    // 1-2.
    if (!isConfigValid(c) || !tones.prepare(c.sampleRate, c.seed))
        return false;
    config = c;
    const double sr = c.sampleRate;

    // 3: key map and the keys folding onto each footage.
    for (int key = 0; key < 128; ++key)
        for (int t = 0; t < numTabs; ++t)
            for (int ci = 0; ci < 2; ++ci)
            {
                const Component& comp = components[t][ci];
                keyMap[(std::size_t) key][(std::size_t) t][(std::size_t) ci] =
                    comp.weight > 0.0f ? (std::int8_t) foldback(key + busOffsets[comp.bus]) : (std::int8_t) -1;
                keyTones[(std::size_t) key][(std::size_t) (t * 2 + ci)] =
                    (std::uint8_t) (foldback(key + busOffsets[comp.bus]) - TransistorToneGenerator::firstNote);
            }
    // Every tone a key reaches, as the masks the generator is given.
    for (int key = 0; key < 128; ++key)
    {
        std::uint64_t low = 0;
        std::uint32_t high = 0;
        for (const auto& tab : keyMap[(std::size_t) key])
            for (const std::int8_t note : tab)
            {
                if (note < 0)
                    continue;
                if (note < 88)
                    low |= 1ull << (note - 24);
                else
                    high |= 1u << (note - 88);
            }
        keyToneLow[(std::size_t) key] = low;
        keyToneHigh[(std::size_t) key] = high;
    }
    for (int b = 0; b < 8; ++b)
    {
        foldedKeys[b][0] = foldedKeys[b][1] = 0;
        for (int key = 0; key < 128; ++key)
            if (key + busOffsets[b] < 24 || key + busOffsets[b] >= 120)
                foldedKeys[b][key >> 6] |= 1ull << (key & 63);
        // The lowest tone's direct key less whole octaves, down to key 0; the
        // highest twelve's first direct key plus octaves, up to key 127.
        lowFolds[b] = std::max(0, (35 - busOffsets[b]) / 12);
        highFolds[b] = std::max(0, (127 - (108 - busOffsets[b])) / 12);
    }

    // 4-5: coefficients.
    const auto time = [sr](double ms) { return (float) (1.0 - std::exp(-1.0 / (ms * sr / 1000.0))); };
    const auto freq = [sr](double hz) { return (float) (1.0 - std::exp(-twoPi * hz / sr)); };
    const auto decay = [sr](double ms) { return (float) std::exp(std::log(0.001) / (ms * sr / 1000.0)); };
    attackCoefficient = time(0.38);
    releaseCoefficient = time(1.45);
    tabCoefficient = time(12);
    clickLow = freq(720);
    clickHigh = freq(7200);
    clickHeldDecay = decay(5.8);
    clickReleasedDecay = decay(3.6);
    {
        // The samples within which the loudest click a key event can start
        // (0.05 at the top velocity; 0.055 for any byte) falls below the
        // threshold at the slower decay, with room for the float rounding
        // of every step, and the two steps that then leave it at +0.
        const double slower = std::max((double) clickHeldDecay, (double) clickReleasedDecay);
        const double steps = std::ceil(std::log(1e-6 / 0.06) / std::log(slower));
        clickQuietSteps = (std::uint32_t) (steps * 1.01) + 16;
        clicksQuietAfter = quietClicksSkipped ? clickQuietSteps : 0xffffffffu;
    }
    dc = (float) std::exp(-twoPi * 18.0 / sr);
    applyProfileCoefficients();

    // 6.
    prepared = true;
    std::copy(std::begin(profiles[config.profile].registration), std::end(profiles[config.profile].registration), tabTarget.begin());
    reset();
    return true;
}

void TransistorOrganEngine::applyProfileCoefficients() noexcept
{
    const Profile& p = profiles[config.profile];
    const double sr = config.sampleRate;
    leftCoefficient = (float) (1.0 - std::exp(-twoPi * p.lowPassHz / sr));
    rightCoefficient = (float) (1.0 - std::exp(-twoPi * 0.94 * p.lowPassHz / sr));
    allpass = p.allpass;
    const double w = twoPi * p.vibratoHz / sr;
    stepSin = std::sin(w);
    stepCos = std::cos(w);
}

void TransistorOrganEngine::clearOutputStage() noexcept
{
    x1 = y1 = y2prev = y3 = lpL = lpR = apState = 0.0f;
}

void TransistorOrganEngine::reset() noexcept
{
    tones.reset();
    keys.fill(KeyRecord {});
    lanes = KeyLanes {};
    listed.clear();
    toneLow = 0;
    toneHigh = 0;
    tones.setActiveTones(0, 0);
    queue.clear();
    totalSamples = droppedEvents = nonFiniteSamples = 0;
    status = {};
    tabCurrent = tabTarget;
    vibratoCos = 1.0;
    vibratoSin = 0.0;
    vibratoCounter = 0;
    envelopes.fill(0.0f);
    listedMask[0] = listedMask[1] = 0;
    clickQuietFor = 0;
    clearOutputStage();
}

bool TransistorOrganEngine::refuse() noexcept
{
    ++droppedEvents;
    return false;
}

bool TransistorOrganEngine::queueEvent(const OrganEngineEvent& e) noexcept
{
    if (!prepared || e.offset >= config.maximumBlock || !queue.insert(e))
        return refuse();
    return true;
}

bool TransistorOrganEngine::noteOn(int key, int velocity, std::uint32_t offset) noexcept
{
    if (key < 0 || key > 127 || velocity < 1 || velocity > 127)
        return false;
    OrganEngineEvent e;
    e.kind = OrganEngineEvent::noteOn;
    e.key = (std::uint8_t) key;
    e.value = (std::uint8_t) velocity;
    e.offset = offset;
    return queueEvent(e);
}

bool TransistorOrganEngine::noteOff(int key, std::uint32_t offset) noexcept
{
    if (key < 0 || key > 127)
        return false;
    OrganEngineEvent e;
    e.kind = OrganEngineEvent::noteOff;
    e.key = (std::uint8_t) key;
    e.offset = offset;
    return queueEvent(e);
}

bool TransistorOrganEngine::allNotesOff(std::uint32_t offset) noexcept
{
    OrganEngineEvent e;
    e.kind = OrganEngineEvent::allNotesOff;
    e.offset = offset;
    return queueEvent(e);
}

void TransistorOrganEngine::setProfile(int p, bool loadRegistration) noexcept
{
    if (p < 0 || p > 2)
        return;
    config.profile = (std::uint8_t) p;
    applyProfileCoefficients();
    if (loadRegistration)
        loadProfileRegistration();
}

void TransistorOrganEngine::loadProfileRegistration() noexcept
{
    std::copy(std::begin(profiles[config.profile].registration), std::end(profiles[config.profile].registration), tabTarget.begin());
    if (!prepared)
        tabCurrent = tabTarget;
}

void TransistorOrganEngine::setTab(int tab, float level) noexcept
{
    if (tab >= 0 && tab < numTabs)
        tabTarget[(std::size_t) tab] = unit(level);
}

void TransistorOrganEngine::setTrim(float x) noexcept
{
    if (std::isfinite(x))
        config.trim = std::clamp(x, 0.0f, 0.25f);
}

void TransistorOrganEngine::setAttackRelease(float attackMs, float releaseMs) noexcept
{
    if (!prepared)
        return;
    const double a = std::isfinite(attackMs) && attackMs > 0 ? std::clamp((double) attackMs, 0.02, 2000.0) : 0.38;
    const double r = std::isfinite(releaseMs) && releaseMs > 0 ? std::clamp((double) releaseMs, 0.02, 12000.0) : 1.45;
    attackCoefficient = (float) (1.0 - std::exp(-1.0 / (a * config.sampleRate / 1000.0)));
    releaseCoefficient = (float) (1.0 - std::exp(-1.0 / (r * config.sampleRate / 1000.0)));
}

int TransistorOrganEngine::toneOf(int key, int tab, int component) const noexcept
{
    if (key < 0 || key > 127 || tab < 0 || tab >= numTabs || component < 0 || component > 1)
        return -1;
    return keyMap[(std::size_t) key][(std::size_t) tab][(std::size_t) component];
}

void TransistorOrganEngine::addKeyTones(int key, std::uint64_t& low, std::uint32_t& high) const noexcept
{
    low |= keyToneLow[(std::size_t) key];
    high |= keyToneHigh[(std::size_t) key];
}

void TransistorOrganEngine::rebuildToneMasks() noexcept
{
    std::uint64_t low = 0;
    std::uint32_t high = 0;
    for (std::uint64_t p = 0; p < listed.count; ++p)
        addKeyTones(listed.list[p], low, high);
    toneLow = low;
    toneHigh = high;
    tones.setActiveTones(low, high);
}

void TransistorOrganEngine::listToneMasks(int key) noexcept
{
    // A key joining the list only adds tones: in a burst most of its tones
    // are already sounding, and then the generator is left as it is.
    std::uint64_t low = toneLow;
    std::uint32_t high = toneHigh;
    addKeyTones(key, low, high);
    if (low == toneLow && high == toneHigh)
        return;
    toneLow = low;
    toneHigh = high;
    tones.setActiveTones(low, high);
}

void TransistorOrganEngine::release(int key) noexcept
{
    KeyRecord& k = keys[(std::size_t) key];
    if (!k.gate)
        return;
    ++k.triggerCount;
    k.gate = false;
    const std::size_t p = (std::size_t) listed.index[(std::size_t) key];
    lanes.gate[p] = 0;
    lanes.clickLevel[p] = 0.02f;
    lanes.lp1[p] = lanes.lp2[p] = 0.0f;
    lanes.noise[p] = OrganRandom::nonZero(
        OrganRandom::mix64(((std::uint64_t) (key + 1) << 31) ^ config.seed ^ k.triggerCount ^ 0xD1B54A32D192ED03ull));
}

void TransistorOrganEngine::dispatch(const OrganEngineEvent& e) noexcept
{
    if (e.manual != 0)
        return;
    const int key = e.key & 127;
    switch (e.kind)
    {
        case OrganEngineEvent::noteOn:
        {
            if (!listed.contains(key))
            {
                listed.add(key);
                listedMask[key >> 6] |= 1ull << (key & 63);
                lanes.envelope[listed.count - 1] = 0.0f; // a key joins the list silent
                for (std::size_t c = 0; c < placeTones.size(); ++c)
                    placeTones[c][listed.count - 1] = keyTones[(std::size_t) key][c];
                listToneMasks(key);
            }
            KeyRecord& k = keys[(std::size_t) key];
            ++k.triggerCount;
            k.gate = true;
            k.velocity = e.value;
            const std::size_t p = (std::size_t) listed.index[(std::size_t) key];
            lanes.gate[p] = -1;
            lanes.lp1[p] = lanes.lp2[p] = 0.0f;
            lanes.clickLevel[p] = 0.05f * (0.9f + 0.1f * (float) e.value / 127.0f);
            lanes.noise[p] = OrganRandom::nonZero(OrganRandom::mix64(((std::uint64_t) (key + 1) << 32) ^ config.seed ^ k.triggerCount));
            break;
        }
        case OrganEngineEvent::noteOff:
            release(key);
            break;
        case OrganEngineEvent::allNotesOff:
            for (int k = 0; k < 128; ++k)
                release(k);
            break;
        default:
            break;
    }
}

__attribute__((always_inline)) inline bool TransistorOrganEngine::advanceKeys() noexcept
{
    // Every key alike, as one key alone would step: the envelope towards the
    // gate, and while the click sounds, its noise through the two filters.
    // Whether a listed key has finished is found on the way, four at once, so
    // the sum after it need not ask key by key in the samples where none has.
    const std::uint64_t count = listed.count;
    std::uint64_t p = 0;
#if defined(__SSE2__)
    // Eight keys at a time (one register of lanes with AVX, for which the
    // callers are also built), each lane the arithmetic of its own key; only
    // the noise goes as 64-bit lanes, two keys to a register.
    const Octet one = Octet {} + 1.0f, attack = Octet {} + attackCoefficient, decay = Octet {} + releaseCoefficient;
    const Octet low = Octet {} + clickLow, high = Octet {} + clickHigh, quiet = Octet {} + 1e-6f, silent = quiet;
    const Octet heldDecay = Octet {} + clickHeldDecay, releasedDecay = Octet {} + clickReleasedDecay;
    const Octet noiseScale = Octet {} + 0x1.0p-23f;
    const auto select = [](OctetMask m, Octet a, Octet b) __attribute__((always_inline)) {
        return (Octet) ((m & (OctetMask) a) | (~m & (OctetMask) b));
    };
    // xorshift64* by halves: bits 40 .. 63 of the product are bits 8 .. 31 of
    // the high half, which the three lower partial products give exactly.
    const __m128i multiplierLow = _mm_set1_epi64x(0x4F6CDD1Dll), multiplierHigh = _mm_set1_epi64x(0x2545F491ll);
    const auto noiseStep = [&](__m128i& state) __attribute__((always_inline)) {
        __m128i s = state;
        s = _mm_xor_si128(s, _mm_srli_epi64(s, 12));
        s = _mm_xor_si128(s, _mm_slli_epi64(s, 25));
        s = _mm_xor_si128(s, _mm_srli_epi64(s, 27));
        state = s;
        const __m128i lowProduct = _mm_mul_epu32(s, multiplierLow);
        const __m128i cross = _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(s, 32), multiplierLow), _mm_mul_epu32(s, multiplierHigh));
        // Only the low 32 bits of each sum are wanted, so the shift is one of
        // 32-bit lanes: the high lane of each key (bits past those 32) is
        // left out when the four keys' noises are joined, with no mask.
        const __m128i top = _mm_add_epi64(_mm_srli_epi64(lowProduct, 32), cross);
        return _mm_srli_epi32(top, 8); // 24 bits in the low half of each
    };
    // The noise of four keys: each key's state moves on only while its click sounds.
    const auto noiseOfFour = [&](__m128i* noise, __m128 sounding) __attribute__((always_inline)) {
        __m128i n01 = _mm_load_si128(noise), n23 = _mm_load_si128(noise + 1);
        const __m128i was01 = n01, was23 = n23;
        const __m128i r01 = noiseStep(n01), r23 = noiseStep(n23);
        const __m128i s01 = _mm_unpacklo_epi32(_mm_castps_si128(sounding), _mm_castps_si128(sounding));
        const __m128i s23 = _mm_unpackhi_epi32(_mm_castps_si128(sounding), _mm_castps_si128(sounding));
        _mm_store_si128(noise, _mm_or_si128(_mm_and_si128(s01, n01), _mm_andnot_si128(s01, was01)));
        _mm_store_si128(noise + 1, _mm_or_si128(_mm_and_si128(s23, n23), _mm_andnot_si128(s23, was23)));
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(r01), _mm_castsi128_ps(r23), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    OctetMask ended {};
    // finished() of each lane, for the lanes of listed keys only.
    const auto noteEnded = [&](OctetMask done) __attribute__((always_inline)) {
        if (p + 8 > count)
        {
            const OctetMask lane = { 0, 1, 2, 3, 4, 5, 6, 7 };
            done &= lane < (OctetMask {} + (std::int32_t) (count - p));
        }
        ended |= done;
    };
    if (clicksQuiet)
    {
        // Every click has died away and been stepped to silence since the
        // last key event: each lane would keep its noise and filters and
        // give the +0 click and level it already holds, so only the
        // envelopes step.
        for (; p < count; p += 8)
        {
            OctetMask gate;
            Octet envelope;
            std::memcpy(&gate, lanes.gate.data() + p, sizeof gate);
            std::memcpy(&envelope, lanes.envelope.data() + p, sizeof envelope);
            const Octet target = (Octet) (gate & (OctetMask) one);
            envelope = envelope + (target - envelope) * select(gate, attack, decay);
            std::memcpy(lanes.envelope.data() + p, &envelope, sizeof envelope);
            noteEnded(~gate & (envelope < silent));
        }
        const __m128i either = (__m128i) (__builtin_shufflevector(ended, ended, 0, 1, 2, 3) | __builtin_shufflevector(ended, ended, 4, 5, 6, 7));
        return _mm_movemask_ps(_mm_castsi128_ps(either)) != 0;
    }
    for (; p < count; p += 8)
    {
        OctetMask gate;
        Octet envelope, level, lp1, lp2;
        std::memcpy(&gate, lanes.gate.data() + p, sizeof gate);
        std::memcpy(&envelope, lanes.envelope.data() + p, sizeof envelope);
        std::memcpy(&level, lanes.clickLevel.data() + p, sizeof level);
        std::memcpy(&lp1, lanes.lp1.data() + p, sizeof lp1);
        std::memcpy(&lp2, lanes.lp2.data() + p, sizeof lp2);
        const Octet target = (Octet) (gate & (OctetMask) one);
        envelope = envelope + (target - envelope) * select(gate, attack, decay);
        std::memcpy(lanes.envelope.data() + p, &envelope, sizeof envelope);

        // Not below the threshold, as NaN is not.
        const OctetMask sounding = ~(level < quiet);
        __m128 soundingLow, soundingHigh;
        std::memcpy(&soundingLow, &sounding, sizeof soundingLow);
        std::memcpy(&soundingHigh, reinterpret_cast<const char*>(&sounding) + sizeof soundingLow, sizeof soundingHigh);
        __m128i* noise = reinterpret_cast<__m128i*>(lanes.noise.data() + p);
        const __m128i bitsLow = noiseOfFour(noise, soundingLow), bitsHigh = noiseOfFour(noise + 2, soundingHigh);
        OctetMask bits;
        std::memcpy(&bits, &bitsLow, sizeof bitsLow);
        std::memcpy(reinterpret_cast<char*>(&bits) + sizeof bitsLow, &bitsHigh, sizeof bitsHigh);
        const Octet u = __builtin_convertvector(bits, Octet) * noiseScale - one;
        const Octet lp1New = lp1 + (u - lp1) * low;
        const Octet lp2New = lp2 + ((u - lp1New) - lp2) * high;
        const Octet lp1Kept = select(sounding, lp1New, lp1), lp2Kept = select(sounding, lp2New, lp2);
        const Octet click = (Octet) (sounding & (OctetMask) (lp2New * level));
        const Octet levelNew = (Octet) (sounding & (OctetMask) (level * select(gate, heldDecay, releasedDecay)));
        std::memcpy(lanes.lp1.data() + p, &lp1Kept, sizeof lp1Kept);
        std::memcpy(lanes.lp2.data() + p, &lp2Kept, sizeof lp2Kept);
        std::memcpy(lanes.click.data() + p, &click, sizeof click);
        std::memcpy(lanes.clickLevel.data() + p, &levelNew, sizeof levelNew);
        noteEnded(~gate & (envelope < silent) & (levelNew < silent));
    }
    // Both halves joined, then their top bits.
    const __m128i either = (__m128i) (__builtin_shufflevector(ended, ended, 0, 1, 2, 3) | __builtin_shufflevector(ended, ended, 4, 5, 6, 7));
    return _mm_movemask_ps(_mm_castsi128_ps(either)) != 0;
#else
    for (; p < count; ++p)
    {
        const bool gate = lanes.gate[p] != 0;
        lanes.envelope[p] += ((gate ? 1.0f : 0.0f) - lanes.envelope[p]) * (gate ? attackCoefficient : releaseCoefficient);
        if (lanes.clickLevel[p] < 1e-6f)
        {
            lanes.clickLevel[p] = 0.0f;
            lanes.click[p] = 0.0f;
            continue;
        }
        const float u = OrganRandom::nextNoise24(lanes.noise[p]);
        lanes.lp1[p] += (u - lanes.lp1[p]) * clickLow;
        lanes.lp2[p] += ((u - lanes.lp1[p]) - lanes.lp2[p]) * clickHigh;
        lanes.click[p] = lanes.lp2[p] * lanes.clickLevel[p];
        lanes.clickLevel[p] *= gate ? clickHeldDecay : clickReleasedDecay;
    }
    bool ended = false;
    for (p = 0; p < count; ++p)
        ended = ended || finished(p);
    return ended;
#endif
}

__attribute__((always_inline)) inline bool TransistorOrganEngine::finished(std::uint64_t p) const noexcept
{
    return lanes.gate[p] == 0 && lanes.envelope[p] < 1e-6f && lanes.clickLevel[p] < 1e-6f;
}

void TransistorOrganEngine::retire(std::uint64_t position) noexcept
{
    const int key = listed.list[position];
    keys[(std::size_t) key] = KeyRecord {};
    envelopes[(std::size_t) (envelopePad + key)] = 0.0f;
    listedMask[key >> 6] &= ~(1ull << (key & 63));
    // The last key's state moves with it.
    const std::size_t last = listed.count - 1;
    lanes.envelope[position] = lanes.envelope[last];
    lanes.clickLevel[position] = lanes.clickLevel[last];
    lanes.lp1[position] = lanes.lp1[last];
    lanes.lp2[position] = lanes.lp2[last];
    lanes.click[position] = lanes.click[last];
    lanes.gate[position] = lanes.gate[last];
    lanes.noise[position] = lanes.noise[last];
    for (auto& tonesOfPlace : placeTones)
        tonesOfPlace[position] = tonesOfPlace[last];
    listed.removeAt(position);
    rebuildToneMasks();
}

TAVREL_AVX_CLONES float TransistorOrganEngine::renderKeys() noexcept
{
    // The tab levels, and so every component's weight and voicing, are the
    // same for all keys this sample: the sounding components are gathered
    // once, and again only when a tab level (or the profile) has moved since;
    // levels at rest would gather the same.
    if (!gatheringHolds(partsGathered))
    {
        const Profile& prof = profiles[config.profile];
        int numParts = 0;
        for (int t = 0; t < numTabs; ++t)
        {
            const float level = tabCurrent[(std::size_t) t];
            if (level < 1e-6f)
                continue;
            const Voicing& v = prof.tabs[t];
            for (int ci = 0; ci < 2; ++ci)
                if (components[t][ci].weight > 0.0f)
                {
                    parts.component[numParts] = t * 2 + ci;
                    parts.weight[numParts] = v.gain * level * components[t][ci].weight;
                    parts.square[numParts] = v.square;
                    parts.pulse[numParts] = v.pulse;
                    parts.saw[numParts] = v.saw;
                    parts.weightLanes[(std::size_t) numParts].fill(parts.weight[numParts]);
                    parts.squareLanes[(std::size_t) numParts].fill(v.square);
                    parts.pulseLanes[(std::size_t) numParts].fill(v.pulse);
                    parts.sawLanes[(std::size_t) numParts].fill(v.saw);
                    ++numParts;
                }
        }
        parts.count = numParts;
        gatheredAt(partsGathered);
    }
    const int numParts = parts.count;
    const int* component = parts.component;
    const float *weight = parts.weight, *square = parts.square, *pulse = parts.pulse, *saw = parts.saw;

    // A key's tab sum reads only the tones, not the key: every listed key's is
    // summed first, eight keys at a time (one register of lanes with AVX),
    // then four, each over its components in order. The tone values are
    // gathered a lane at a time; the tones of each place in the list lie side
    // by side for every component, so one pointer reaches all eight.
    const float* sq = tones.squareOutputs();
    const float* pu = tones.pulseOutputs();
    const float* sa = tones.sawOutputs();
    const std::uint64_t count = listed.count;
    std::uint64_t p = 0;
    if (count >= mixedTonesFrom)
    {
        // A component's voicing is its tab's, so every tone's mix of square,
        // pulse and saw is the same for all the keys and components of a tab
        // that read it: with this many keys each tab mixes all the tones
        // once, and a key's component reads one value instead of three.
        alignas(32) float mixedTones[numTabs][TransistorToneGenerator::numTones];
        const float* mixedOf[numTabs * 2];
        int lastTab = -1;
        for (int i = 0; i < numParts; ++i)
        {
            const int t = component[i] / 2;
            if (t != lastTab)
            {
                lastTab = t;
                Octet s, u, a;
                std::memcpy(&s, parts.squareLanes[i].data(), sizeof s);
                std::memcpy(&u, parts.pulseLanes[i].data(), sizeof u);
                std::memcpy(&a, parts.sawLanes[i].data(), sizeof a);
                for (int n = 0; n < TransistorToneGenerator::numTones; n += 8)
                {
                    Octet x, y, z;
                    std::memcpy(&x, sq + n, sizeof x);
                    std::memcpy(&y, pu + n, sizeof y);
                    std::memcpy(&z, sa + n, sizeof z);
                    const Octet mixed = (s * x + u * y) + a * z;
                    std::memcpy(mixedTones[t] + n, &mixed, sizeof mixed);
                }
            }
            mixedOf[i] = mixedTones[t];
        }
        for (; p + 8 <= count; p += 8)
        {
            Octet tabSum {};
            for (int i = 0; i < numParts; ++i)
            {
                const std::uint8_t* n = placeTones[(std::size_t) component[i]].data() + p;
                const float* m = mixedOf[i];
                const Octet mixed = { m[n[0]], m[n[1]], m[n[2]], m[n[3]], m[n[4]], m[n[5]], m[n[6]], m[n[7]] };
                Octet w;
                std::memcpy(&w, parts.weightLanes[i].data(), sizeof w);
                tabSum = tabSum + w * mixed;
            }
            std::memcpy(tabSums.data() + p, &tabSum, sizeof tabSum);
        }
        for (; p < count; ++p)
        {
            float tabSum = 0.0f;
            for (int i = 0; i < numParts; ++i)
                tabSum += weight[i] * mixedOf[i][placeTones[(std::size_t) component[i]][p]];
            tabSums[p] = tabSum;
        }
    }
    for (; p + 8 <= count; p += 8)
    {
        Octet tabSum {};
        for (int i = 0; i < numParts; ++i)
        {
            const std::uint8_t* n = placeTones[(std::size_t) component[i]].data() + p;
            const Octet x = { sq[n[0]], sq[n[1]], sq[n[2]], sq[n[3]], sq[n[4]], sq[n[5]], sq[n[6]], sq[n[7]] };
            const Octet y = { pu[n[0]], pu[n[1]], pu[n[2]], pu[n[3]], pu[n[4]], pu[n[5]], pu[n[6]], pu[n[7]] };
            const Octet z = { sa[n[0]], sa[n[1]], sa[n[2]], sa[n[3]], sa[n[4]], sa[n[5]], sa[n[6]], sa[n[7]] };
            Octet w, s, u, a;
            std::memcpy(&w, parts.weightLanes[i].data(), sizeof w);
            std::memcpy(&s, parts.squareLanes[i].data(), sizeof s);
            std::memcpy(&u, parts.pulseLanes[i].data(), sizeof u);
            std::memcpy(&a, parts.sawLanes[i].data(), sizeof a);
            const Octet mixed = (s * x + u * y) + a * z;
            tabSum = tabSum + w * mixed;
        }
        std::memcpy(tabSums.data() + p, &tabSum, sizeof tabSum);
    }
#if defined(__SSE2__)
    for (; p + 4 <= count; p += 4)
    {
        __m128 tabSum = _mm_setzero_ps();
        for (int i = 0; i < numParts; ++i)
        {
            const std::uint8_t* n = placeTones[(std::size_t) component[i]].data() + p;
            const __m128 x = _mm_setr_ps(sq[n[0]], sq[n[1]], sq[n[2]], sq[n[3]]);
            const __m128 y = _mm_setr_ps(pu[n[0]], pu[n[1]], pu[n[2]], pu[n[3]]);
            const __m128 z = _mm_setr_ps(sa[n[0]], sa[n[1]], sa[n[2]], sa[n[3]]);
            const __m128 w = _mm_loadu_ps(parts.weightLanes[i].data()), s = _mm_loadu_ps(parts.squareLanes[i].data());
            const __m128 u = _mm_loadu_ps(parts.pulseLanes[i].data()), a = _mm_loadu_ps(parts.sawLanes[i].data());
            const __m128 mixed = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s, x), _mm_mul_ps(u, y)), _mm_mul_ps(a, z));
            tabSum = _mm_add_ps(tabSum, _mm_mul_ps(w, mixed));
        }
        _mm_storeu_ps(tabSums.data() + p, tabSum);
    }
#endif
    for (; p < count; ++p)
    {
        float tabSum = 0.0f;
        for (int i = 0; i < numParts; ++i)
        {
            const int n = placeTones[(std::size_t) component[i]][p];
            tabSum += weight[i] * (square[i] * sq[n] + pulse[i] * pu[n] + saw[i] * sa[n]);
        }
        tabSums[p] = tabSum;
    }

    float sum = 0.0f;
    if (!advanceKeys())
    {
        // No key finishes this sample: the same sum, without asking each.
        for (p = 0; p < count; ++p)
            sum += lanes.envelope[p] * tabSums[p] + lanes.click[p];
        return sum;
    }
    for (p = 0; p < listed.count;)
    {
        sum += lanes.envelope[p] * tabSums[p] + lanes.click[p];
        if (finished(p))
        {
            // The last key moves into this place, and its sum with it.
            tabSums[p] = tabSums[listed.count - 1];
            retire(p);
            continue;
        }
        ++p;
    }
    return sum;
}

float TransistorOrganEngine::foldedLevel(int footage, int tone) const noexcept
{
    // The keys reaching the tone, in list order, summed from zero as the list
    // would meet them; a key without envelope adds nothing.
    const int direct = tone + 24 - busOffsets[footage];
    const int step = tone < 12 ? -12 : 12;
    float level[11];
    int position[11];
    int m = 0;
    for (int key = direct; key >= 0 && key < 128; key += step)
    {
        const float e = envelopes[(std::size_t) (envelopePad + key)];
        if (e == 0.0f)
            continue;
        const int at = listed.index[(std::size_t) key];
        int j = m++;
        for (; j > 0 && position[j - 1] > at; --j)
        {
            position[j] = position[j - 1];
            level[j] = level[j - 1];
        }
        position[j] = at;
        level[j] = e;
    }
    float sum = 0.0f;
    for (int i = 0; i < m; ++i)
        sum += level[i];
    return sum;
}

__attribute__((always_inline)) inline void TransistorOrganEngine::foldFootage(int b, float* level, int lowestKey, int highestKey) const noexcept
{
    // Up to two sounding keys on a tone sum the same in any order (and keys
    // without envelope add nothing), so the octaves are added as they lie;
    // a tone with three or more is summed in list order. Only the octaves
    // reaching a listed key are read: beyond the lowest and the highest
    // listed key every envelope is +0, which would add nothing.
    const float* direct = envelopes.data() + envelopePad + 24 - busOffsets[b];
    for (int end = 0; end < 2; ++end)
    {
        const int first = end == 0 ? 0 : TransistorToneGenerator::numTones - 12;
        // An octave's keys run from its nearest to its farthest: the low
        // end's octave o reaches down to 24 - offset - 12 o from
        // 35 - offset - 12 o, the high end's up from 108 - offset + 12 o.
        const int reach = end == 0 ? 35 - busOffsets[b] - lowestKey : highestKey - (108 - busOffsets[b]);
        const int octaves = std::min(end == 0 ? lowFolds[b] : highFolds[b], reach < 0 ? 0 : reach / 12);
        const int step = end == 0 ? -12 : 12;
        if (octaves <= 0)
            continue;
#if defined(__SSE2__)
        const __m128 zero = _mm_setzero_ps();
        const __m128i two = _mm_set1_epi32(2);
        for (int n = first; n < first + 12; n += 4)
        {
            __m128 v = _mm_loadu_ps(direct + n);
            __m128i sounding = _mm_sub_epi32(_mm_setzero_si128(), _mm_castps_si128(_mm_cmpneq_ps(v, zero)));
            for (int o = 1; o <= octaves; ++o)
            {
                const __m128 e = _mm_loadu_ps(direct + n + step * o);
                v = _mm_add_ps(v, e);
                sounding = _mm_sub_epi32(sounding, _mm_castps_si128(_mm_cmpneq_ps(e, zero)));
            }
            _mm_storeu_ps(level + n, v);
            const int crowded = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(sounding, two)));
            if (crowded != 0)
                for (int lane = 0; lane < 4; ++lane)
                    if ((crowded >> lane) & 1)
                        level[n + lane] = foldedLevel(b, n + lane);
        }
#else
        for (int n = first; n < first + 12; ++n)
        {
            float v = direct[n];
            int sounding = v != 0.0f ? 1 : 0;
            for (int o = 1; o <= octaves; ++o)
            {
                const float e = direct[n + step * o];
                v += e;
                sounding += e != 0.0f ? 1 : 0;
            }
            level[n] = sounding > 2 ? foldedLevel(b, n) : v;
        }
#endif
    }
}

bool TransistorOrganEngine::gatheringHolds(const GatheredAt& g) const noexcept
{
    return g.known && g.profile == config.profile && std::memcmp(g.tabs.data(), tabCurrent.data(), sizeof tabCurrent) == 0;
}

void TransistorOrganEngine::gatheredAt(GatheredAt& g) const noexcept
{
    g.known = true;
    g.profile = config.profile;
    g.tabs = tabCurrent;
}

TAVREL_AVX_CLONES float TransistorOrganEngine::renderBuses() noexcept
{
    // Every key steps at once; the buses read the envelopes by key.
    float sum = 0.0f;
    if (!advanceKeys())
    {
        // No key finishes this sample: the same sums, without asking each,
        // four keys to a turn of the loop.
        const std::uint64_t count = listed.count;
        float* const byKey = envelopes.data() + envelopePad;
#pragma GCC unroll 4
        for (std::uint64_t p = 0; p < count; ++p)
        {
            sum += lanes.click[p];
            byKey[listed.list[p]] = lanes.envelope[p];
        }
    }
    else
        for (std::uint64_t p = 0; p < listed.count;)
        {
            sum += lanes.click[p];
            if (finished(p))
            {
                retire(p);
                continue;
            }
            envelopes[(std::size_t) (envelopePad + listed.list[p])] = lanes.envelope[p];
            ++p;
        }

    // Each tab component weights its footage bus: gather the square, pulse and
    // saw weight of every bus, then one pass over the 96 tones for all buses.
    // The weights are gathered again only when a tab level (or the profile)
    // has moved since; levels at rest would gather the same.
    if (!gatheringHolds(busesGathered))
    {
        const Profile& prof = profiles[config.profile];
        float weight[8][3] {};
        for (int t = 0; t < numTabs; ++t)
        {
            const float level = tabCurrent[(std::size_t) t];
            if (level < 1e-6f)
                continue;
            const Voicing& v = prof.tabs[t];
            for (const Component& comp : components[t])
            {
                const float g = comp.weight * v.gain * level;
                weight[comp.bus][0] += g * v.square;
                weight[comp.bus][1] += g * v.pulse;
                weight[comp.bus][2] += g * v.saw;
            }
        }
        int weighted = 0;
        for (int b = 0; b < 8; ++b)
        {
            if (weight[b][0] == 0.0f && weight[b][1] == 0.0f && weight[b][2] == 0.0f)
                continue;
            busWeights.bus[weighted] = b;
            busWeights.square[weighted] = weight[b][0];
            busWeights.pulse[weighted] = weight[b][1];
            busWeights.saw[weighted] = weight[b][2];
            ++weighted;
        }
        busWeights.count = weighted;
        gatheredAt(busesGathered);
    }
    const float* levels[8];
    const float *ws = busWeights.square, *wp = busWeights.pulse, *ww = busWeights.saw;
    const int numBuses = busWeights.count;
    // The lowest and highest listed keys, for the folded footages (which
    // are only folded while a key is listed).
    const int lowestKey = listedMask[0] != 0 ? __builtin_ctzll(listedMask[0]) : listedMask[1] != 0 ? 64 + __builtin_ctzll(listedMask[1]) : 0;
    const int highestKey = listedMask[1] != 0 ? 127 - __builtin_clzll(listedMask[1]) : listedMask[0] != 0 ? 63 - __builtin_clzll(listedMask[0]) : 127;
    for (int i = 0; i < numBuses; ++i)
    {
        const int b = busWeights.bus[i];
        const float* direct = envelopes.data() + envelopePad + 24 - busOffsets[b];
        if (((foldedKeys[b][0] & listedMask[0]) | (foldedKeys[b][1] & listedMask[1])) != 0)
        {
            // A folded key sounds: the ends of the footage take it in.
            float* level = bus[(std::size_t) b].data();
            std::copy(direct, direct + TransistorToneGenerator::numTones, level);
            foldFootage(b, level, lowestKey, highestKey);
            direct = level;
        }
        levels[i] = direct;
    }
    const float* sq = tones.squareOutputs();
    const float* pu = tones.pulseOutputs();
    const float* sa = tones.sawOutputs();
    // Every tone sums its buses in bus order, as one pass per bus would.
    alignas(32) std::array<float, TransistorToneGenerator::numTones> acc;
    Octet s8[8], p8[8], a8[8];
    for (int i = 0; i < numBuses; ++i)
    {
        s8[i] = Octet {} + ws[i];
        p8[i] = Octet {} + wp[i];
        a8[i] = Octet {} + ww[i];
    }
    // Half the tones at a time, six runs of eight, with each run's sum held
    // in a register while the buses go by.
    static_assert(TransistorToneGenerator::numTones == 96, "two halves of six runs");
    for (int first = 0; first < TransistorToneGenerator::numTones; first += 48)
    {
        Octet a0 {}, a1 {}, a2 {}, a3 {}, a4 {}, a5 {};
        for (int i = 0; i < numBuses; ++i)
        {
            const Octet s = s8[i], u = p8[i], w = a8[i];
            const float* level = levels[i] + first;
            const auto term = [&](int n) __attribute__((always_inline)) {
                Octet x, y, z, l;
                std::memcpy(&x, sq + first + n, sizeof x);
                std::memcpy(&y, pu + first + n, sizeof y);
                std::memcpy(&z, sa + first + n, sizeof z);
                std::memcpy(&l, level + n, sizeof l);
                return l * ((s * x + u * y) + w * z);
            };
            a0 = a0 + term(0);
            a1 = a1 + term(8);
            a2 = a2 + term(16);
            a3 = a3 + term(24);
            a4 = a4 + term(32);
            a5 = a5 + term(40);
        }
        std::memcpy(acc.data() + first, &a0, sizeof a0);
        std::memcpy(acc.data() + first + 8, &a1, sizeof a1);
        std::memcpy(acc.data() + first + 16, &a2, sizeof a2);
        std::memcpy(acc.data() + first + 24, &a3, sizeof a3);
        std::memcpy(acc.data() + first + 32, &a4, sizeof a4);
        std::memcpy(acc.data() + first + 40, &a5, sizeof a5);
    }
    for (float a : acc)
        sum += a;
    return sum;
}

bool TransistorOrganEngine::process(float* left, float* right, std::uint64_t n) noexcept
{
    // 1.
    if (!prepared || n > config.maximumBlock || (n > 0 && left == nullptr))
        return false;
    if (queue.reaches(n))
    {
        queue.clear();
        return false;
    }

    // 2. The clicks rest through a block in which no key event sets one
    // going, once every one has been stepped to silence.
    clicksQuiet = queue.size() == 0 && clickQuietFor >= clicksQuietAfter;
    const Profile& prof = profiles[config.profile];
    std::uint64_t next = 0;
    OrganBlockMeter meter;
    for (std::uint64_t j = 0; j < n; ++j)
    {
        while (next < queue.size() && queue[next].offset == j)
            dispatch(queue[next++]);

        for (int t = 0; t < numTabs; ++t)
            tabCurrent[(std::size_t) t] += (tabTarget[(std::size_t) t] - tabCurrent[(std::size_t) t]) * tabCoefficient;

        const double s = vibratoSin;
        const double c = vibratoCos * stepCos - vibratoSin * stepSin;
        vibratoSin = vibratoSin * stepCos + vibratoCos * stepSin;
        vibratoCos = c;
        if (++vibratoCounter >= 4096)
        {
            vibratoCounter = 0;
            const double len = std::sqrt(std::max(1e-6, vibratoCos * vibratoCos + vibratoSin * vibratoSin));
            vibratoCos /= len;
            vibratoSin /= len;
        }
        double factor = 1.0;
        if (config.vibratoEnabled && config.vibratoDepth > 0.0f)
        {
            const double x = s * prof.vibratoCents * config.vibratoDepth * 0.69314718055994530942 / 1200.0;
            factor = 1.0 + x + x * x / 2.0 + x * x * x / 6.0;
        }
        tones.tick(factor);

        const std::uint64_t k = listed.count;
        const bool throughBuses = k > 0 && (int) k >= busThreshold;
        float sum = k == 0 ? 0.0f : !throughBuses ? renderKeys() : renderBuses();
        sum *= prof.outputGain;

        // Output stage.
        const float yy1 = dc * y1 + (sum - x1);
        x1 = sum;
        y1 = yy1;
        const float y2 = std::tanh((3.2f * config.drive + 1.0f) * config.trim * yy1);
        y3 = dc * y3 + (y2 - y2prev);
        y2prev = y2;
        lpL += (y3 - lpL) * leftCoefficient;
        const float ap = apState - allpass * y3;
        apState = y3 + allpass * ap;
        const float inR = y3 + config.stereoWidth * (ap - y3);
        lpR += (inR - lpR) * rightCoefficient;
        const float vL = 0.92f * lpL, vR = 0.92f * lpR;
        float L = 0.98f * vL / std::sqrt(1.0f + vL * vL);
        float R = 0.98f * vR / std::sqrt(1.0f + vR * vR);
        if (!std::isfinite(L) || !std::isfinite(R))
        {
            L = R = 0.0f;
            ++nonFiniteSamples;
        }
        L = std::clamp(L, -0.999f, 0.999f);
        R = std::clamp(R, -0.999f, 0.999f);

        left[j] = L;
        if (right != nullptr)
        {
            right[j] = R;
            meter.addStereo(L, R);
        }
        else
            meter.addMono(L);
    }

    // 3. Samples stepped since the last key event (any event counts).
    if (queue.size() > 0)
        clickQuietFor = (std::uint32_t) (n - queue[queue.size() - 1].offset);
    else if (clickQuietFor < clicksQuietAfter)
        clickQuietFor = (std::uint32_t) std::min<std::uint64_t>((std::uint64_t) clickQuietFor + n, clicksQuietAfter);
    totalSamples += n;
    status.totalSamples = totalSamples;
    status.droppedEvents = droppedEvents;
    status.nonFiniteSamples = nonFiniteSamples;
    status.activeKeys = (std::uint32_t) listed.count;
    status.peak = meter.peakOf(n);
    status.mean = meter.mean(n);
    status.rms = meter.rms(n);
    queue.clear();
    return true;
}
} // namespace tavreldaw::organ
