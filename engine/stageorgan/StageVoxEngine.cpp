/*
 * Keeps, for each tone generator, a count of the keys and ranks that use it, and derives its level
 * from those counts and the drawbars. A key change collects the altered levels in the pending
 * list; one is written at once and the rest are spread over the deferred queues. Drawbar changes
 * write levels directly after flushing the queues. Step then sums square waves at the current
 * levels, filters them and blends two filter taps.
 */
#include "engine/stageorgan/StageVoxEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kVoxRankOffset[20] = { -12, -5, 0, 7, 7, 12, 12, 16, 19, 19, 24, 24, 24, 28, 28, 31, 36, 36, 40, 48 };
// Ranks each of drawbars 1..7 sets (-1 ends a row).
constexpr int kVoxDrawbarRanks[7][4] = { { 0, -1, -1, -1 }, { 2, -1, -1, -1 }, { 5, -1, -1, -1 }, { 10, -1, -1, -1 },
                                         { 3, 13, -1, -1 }, { 8, 11, 16, -1 }, { 15, 17, 18, 19 } };
constexpr std::int32_t kVoxRankLevel[9] = { 0, 629145, 838860, 1048576, 1258291, 1468006, 1677721, 1887436, 2076180 };
constexpr float kVoxBalance[9][2] = { { 1.0f, 0.0f },         { 1.0f, 0.04145f },     { 0.66681f, 0.0811f },
                                      { 0.66681f, 0.17002f }, { 0.66681f, 0.25061f }, { 0.45238f, 0.25061f },
                                      { 0.30095f, 0.25061f }, { 0.21577f, 0.25061f }, { 0.0f, 0.37584f } };
constexpr std::int32_t kVoxDepth[3] = { 58468 * 256, 96301 * 256, 147639 * 256 };
constexpr std::uint32_t kVoxVibratoRate = 1147648u;
constexpr std::int32_t kVoxKeyLevel = 4161536; // 127 x 32768
constexpr float kVoxOutputLevel = 8.0f;
constexpr float kVoxQ23 = 1.0f / 8388608.0f;

// Two low-pass sections (about 3.5 kHz and 6 kHz at the engine rate), designed once.
struct VoxBiquads
{
    float b[2][3] {}, a[2][2] {};
    VoxBiquads()
    {
        const double fc[2] = { 3500.0, 6000.0 };
        for (int s = 0; s < 2; ++s)
        {
            const double w = 2.0 * 3.14159265358979323846 * fc[s] / tavrel::stageorgan::kEngineRate;
            const double alpha = std::sin(w) / (2.0 * 0.7071);
            const double c = std::cos(w), a0 = 1.0 + alpha;
            b[s][0] = (float) ((1.0 - c) / 2.0 / a0);
            b[s][1] = (float) ((1.0 - c) / a0);
            b[s][2] = b[s][0];
            a[s][0] = (float) (-2.0 * c / a0);
            a[s][1] = (float) ((1.0 - alpha) / a0);
        }
    }
};
const VoxBiquads& voxBiquads()
{
    static const VoxBiquads v;
    return v;
}
} // namespace

int StageVoxEngine::rankOffset(int rank) noexcept
{
    return kVoxRankOffset[std::clamp(rank, 0, kRanks - 1)];
}

// Keys beyond either end repeat the lowest or highest octave. With v = -1 the result is 0 + 11 =
// 11 and with v = -12 it is -11 + 11 = 0; v = 96 gives 84 and v = 108 gives 84 again.
int StageVoxEngine::generatorOf(int key, int rank) noexcept
{
    const int v = key + rankOffset(rank) - 24;
    if (v < 0)
        return (v + 1) % 12 + 11; // C++ remainder keeps the dividend's sign
    if (v >= 96)
        return (v - 96) % 12 + 84;
    return v;
}

void StageVoxEngine::reset() noexcept
{
    (void) voxBiquads(); // built before the first block, never on the audio thread
    queues.clear();
    masters.reset();
    masters.setPitchFactor(kPitchCentre);
    masters.setVibrato(kVoxVibratoRate, 0);
    down.fill(false);
    keyLevel.fill(0);
    keysDown = 0;
    for (auto& r : rankUse)
        r.fill(0);
    use.fill(0);
    summed.fill(0);
    level.fill(0);
    pendingCount = 0;
    rankLevel.fill(0);
    drawbar.fill(0);
    // These match drawbar value 0 in the balance table. They have to, because applyWord skips a
    // drawbar whose value equals the stored one.
    balanceFiltered = mixFiltered = 1.0f;
    balanceDirect = mixDirect = 0.0f;
    depthWord = 0;
    onePole = 0.0f;
    biquadState.fill(0.0f);
    converter.clear();
}

// Each rank in use counts once, however many keys feed it, and the key level is averaged, so extra
// keys on the same rank do not make a generator louder. One rank at full drawbar gives 2076180 *
// 4161536 >> 23 = 1029979. The early return also prevents a division by zero, and the cap keeps
// the result within 23 bits.
std::int32_t StageVoxEngine::computeLevel(int g) const noexcept
{
    if (use[(size_t) g] <= 0)
        return 0;
    std::int64_t sum = 0;
    for (int r = 0; r < kRanks; ++r)
        if (rankUse[(size_t) g][(size_t) r] > 0)
            sum += rankLevel[(size_t) r];
    const std::int64_t keyAverage = summed[(size_t) g] / use[(size_t) g];
    return (std::int32_t) std::min<std::int64_t>((sum * keyAverage) >> 23, 0x7FFFFF);
}

void StageVoxEngine::applyWord(const std::array<int, 9>& drawbars, std::uint64_t word) noexcept
{
    const bool vibrato = ((word >> 40) & 1) != 0;
    // Three depths exist, so selector values 3..7 use the last; depth 0 turns the vibrato off.
    depthWord = vibrato ? kVoxDepth[std::min((int) ((word >> 41) & 7), 2)] : 0;
    masters.setVibrato(kVoxVibratoRate, depthWord);
    for (int d = 0; d < 9; ++d)
    {
        const int v = std::clamp(drawbars[(size_t) d], 0, 8);
        if (v == drawbar[(size_t) d])
            continue;
        drawbar[(size_t) d] = v;
        if (d == 7)
            continue; // stored only
        if (d == 8)
        {
            balanceFiltered = kVoxBalance[v][0];
            balanceDirect = kVoxBalance[v][1];
            continue;
        }
        for (int r : kVoxDrawbarRanks[d])
            if (r >= 0)
                rankLevel[(size_t) r] = kVoxRankLevel[v];
        // Pending writes would now carry stale levels: store them in order first.
        for (int q = 0; q < tavrel::stageorgan::StageDeferredQueues::kQueues; ++q)
            queues.flush(queues.currentQueue() + q);
        // Only generators that this drawbar feeds through a held key are recomputed; the others
        // keep their level.
        for (int g = 0; g < kGenerators; ++g)
        {
            if (use[(size_t) g] <= 0)
                continue;
            bool fed = false;
            for (int r : kVoxDrawbarRanks[d])
                fed = fed || (r >= 0 && rankUse[(size_t) g][(size_t) r] > 0);
            if (fed)
                level[(size_t) g] = computeLevel(g);
        }
    }
}

// The counts are updated even for silent ranks, so that a drawbar pulled later finds the keys
// already held.
void StageVoxEngine::changeKey(int key, bool isDown) noexcept
{
    pendingCount = 0;
    for (int r = 0; r < kRanks; ++r)
    {
        const auto g = (size_t) generatorOf(key, r);
        if (isDown)
        {
            ++rankUse[g][(size_t) r];
            ++use[g];
            summed[g] += keyLevel[(size_t) key];
        }
        else
        {
            if (rankUse[g][(size_t) r] > 0)
                --rankUse[g][(size_t) r];
            use[g] = std::max(use[g] - 1, 0);
            summed[g] = std::max<std::int64_t>(summed[g] - keyLevel[(size_t) key], 0);
        }
        // Ranks that no drawbar sets, such as 1 and 4, stay at level 0: they count towards use but
        // never request a write.
        if (rankLevel[(size_t) r] == 0)
            continue;
        const std::int32_t v = computeLevel((int) g);
        bool merged = false;
        // Two ranks of one key can share a generator (10 and 11 both have offset 24). The later
        // value includes both ranks, so it replaces the earlier entry.
        for (int i = 0; i < pendingCount; ++i)
            if (pending[(size_t) i].generator == (int) g)
            {
                pending[(size_t) i].value = v;
                merged = true;
            }
        if (!merged && v != level[g] && pendingCount < kMaxPending)
            pending[(size_t) pendingCount++] = { (int) g, v };
    }
    distribute(key, isDown);
}

void StageVoxEngine::distribute(int key, bool isDown) noexcept
{
    if (pendingCount == 0)
        return;
    // Older queued writes for these generators must go first, or they could land after the new
    // values and undo them.
    for (int i = 0; i < pendingCount; ++i)
        queues.drop(&level[(size_t) pending[(size_t) i].generator]);
    // Start from a key-dependent entry, forwards for a key down, backwards for a key up.
    const int start = (key * 7 + pendingCount) % pendingCount;
    // This is the count divided by six, rounded up. Key 60 with 11 changes starts at 420 % 11 = 2
    // and takes two per queue: key down writes entry 2 now, queues 3 and 4, then 5 and 6 in the
    // next; key up goes 2, then 1 and 0, then 10 and 9.
    const int perQueue = std::max(1, (pendingCount + 5) / 6);
    int queue = queues.currentQueue(), inQueue = 0, moves = 0;
    for (int i = 0; i < pendingCount; ++i)
    {
        const int idx = isDown ? (start + i) % pendingCount : (start - i + pendingCount) % pendingCount;
        const auto& p = pending[(size_t) idx];
        if (i == 0)
        {
            level[(size_t) p.generator] = p.value; // the first change sounds at once
            continue;
        }
        queues.push(queue, &level[(size_t) p.generator], p.value);
        if (++inQueue >= perQueue && moves < 5)
        {
            ++queue;
            ++moves;
            inQueue = 0;
        }
    }
    pendingCount = 0;
}

void StageVoxEngine::keyDown(int key) noexcept
{
    if (key < 0 || key > 127 || down[(size_t) key])
        return;
    ++keysDown;
    down[(size_t) key] = true;
    // Set before changeKey, which adds this level to the generator sums.
    keyLevel[(size_t) key] = kVoxKeyLevel;
    changeKey(key, true);
}

void StageVoxEngine::keyUp(int key) noexcept
{
    if (key < 0 || key > 127 || !down[(size_t) key])
        return;
    --keysDown;
    down[(size_t) key] = false;
    // Runs while keyLevel still holds the value to subtract; clearing it first would leave the
    // sums too high.
    changeKey(key, false);
    keyLevel[(size_t) key] = 0;
}

void StageVoxEngine::allKeysUp() noexcept
{
    for (int k = 0; k < 128; ++k)
        keyUp(k);
}

void StageVoxEngine::step(float (&out)[1][2]) noexcept
{
    queues.beforeStep();
    masters.beginStep();
    const auto& bq = voxBiquads();
    for (int s = 0; s < 2; ++s)
    {
        masters.advance();
        float sum = 0.0f;
        for (int g = 0; g < kGenerators; ++g)
            if (level[(size_t) g] != 0)
                sum +=
                    tavrel::stageorgan::dividerSquare(masters.notePhase(g + 24)) * (float) level[(size_t) g] * kVoxQ23;
        // This tap feeds both the two filter sections and the direct part of the mix.
        onePole += 0.45f * (sum - onePole);
        float x = onePole;
        for (int k = 0; k < 2; ++k)
        {
            auto& z1 = biquadState[(size_t) (2 * k)];
            auto& z2 = biquadState[(size_t) (2 * k + 1)];
            // The order matters: y needs the old z1, and the new z1 needs the old z2, so z2 is
            // updated last.
            const float y = bq.b[k][0] * x + z1;
            z1 = bq.b[k][1] * x - bq.a[k][0] * y + z2;
            z2 = bq.b[k][2] * x - bq.a[k][1] * y;
            x = y;
        }
        // The balance glides by a thousandth of the difference per sample, so moving the ninth
        // drawbar causes no step in the sound.
        mixFiltered += 0.001f * (balanceFiltered - mixFiltered);
        mixDirect += 0.001f * (balanceDirect - mixDirect);
        out[0][s] = (mixFiltered * x + mixDirect * onePole) * 0.090075f * kVoxOutputLevel;
    }
}
