#include "engine/stageorgan/StageFarfisaEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Tab order: BASS16, STR16, FLUTE8, OBOE8, TRMP8, STR8, FLUTE4, STR4, 2 2/3.
constexpr int kFarfisaFootage[9] = { -12, -12, 0, 0, 0, 0, 12, 12, 19 };
constexpr int kFarfisaGroupOfTab[9] = { 0, 0, 1, 1, 1, 1, 2, 2, 3 };
constexpr std::int32_t kFarfisaKeyLevel = 260096; // 127 x 2048
constexpr float kFarfisaFilterSmoothing = 0.9977f;

// Voicing table: each entry depends on some tabs and stores, for every
// combination of their states, one value into its word.
struct FarfisaVoicingEntry
{
    int tabs[4]; // tab indices, -1 unused
    int count;
    int kind;  // 0 group filter coefficient, 1 tab gain, 2 output level
    int index; // group or tab
};

constexpr FarfisaVoicingEntry kFarfisaVoicing[] = {
    { { 0, 1, -1, -1 }, 2, 0, 0 },  { { 2, 3, 4, 5 }, 4, 0, 1 },   { { 6, 7, -1, -1 }, 2, 0, 2 },
    { { 8, -1, -1, -1 }, 1, 0, 3 }, { { 0, 1, -1, -1 }, 2, 1, 0 }, { { 1, 0, -1, -1 }, 2, 1, 1 },
    { { 2, 5, -1, -1 }, 2, 1, 2 },  { { 3, 4, -1, -1 }, 2, 1, 3 }, { { 4, 3, -1, -1 }, 2, 1, 4 },
    { { 5, 2, -1, -1 }, 2, 1, 5 },  { { 6, 7, -1, -1 }, 2, 1, 6 }, { { 7, 6, -1, -1 }, 2, 1, 7 },
    { { 8, -1, -1, -1 }, 1, 1, 8 }, { { 2, 3, 4, 5 }, 4, 2, 0 },
};

// The value an entry stores for a combination of its tabs (bit i: tab i of the entry on).
float farfisaVoicingValue(const FarfisaVoicingEntry& e, int combo) noexcept
{
    int on = 0;
    for (int i = 0; i < e.count; ++i)
        on += (combo >> i) & 1;
    switch (e.kind)
    {
        case 0: // brighter filters as more tabs of the group speak together
            return std::min(0.25f + 0.12f * (float) on + ((combo & 1) != 0 && e.index == 1 ? -0.08f : 0.0f), 0.9f);
        case 1: // a tab sounds when on; a partner tab on takes some of its share
            return (combo & 1) == 0 ? 0.0f : ((combo & 2) != 0 ? 0.8f : 1.0f);
        default: // fuller registrations are mixed down a little
            return 1.0f / (1.0f + 0.15f * (float) on);
    }
}
} // namespace

int StageFarfisaEngine::tabMaskOf(const std::array<int, 9>& drawbars) noexcept
{
    int mask = 0;
    for (int n = 0; n < kTabs; ++n)
        if (drawbars[(size_t) n] >= 4)
            mask |= 1 << n;
    return mask;
}

void StageFarfisaEngine::reset() noexcept
{
    queues.clear();
    masters.reset();
    masters.setPitchFactor(kPitchCentre);
    down.fill(false);
    keyLevel.fill(0);
    voiceLevel.fill(0);
    keysDown = 0;
    tabs = 0;
    rateWord = 989440;
    depthWord = 0;
    masters.setVibrato(rateWord, depthWord);
    filterTarget.fill(0.25f);
    filterCoeff.fill(0.25f);
    filterState.fill(0.0f);
    tabGain.fill(0.0f);
    outputLevel = 1.0f;
    converter.clear();
}

void StageFarfisaEngine::applyWord(const std::array<int, 9>& drawbars, std::uint64_t word) noexcept
{
    const int mode = std::min((int) ((word >> 41) & 7), 3);
    rateWord = (mode == 1 || mode == 3) ? 1147648u : 989440u;
    depthWord = ((word >> 40) & 1) == 0 ? 0 : (mode >= 2 ? 46390016 : 23070976);
    masters.setVibrato(rateWord, depthWord);
    tabs = tabMaskOf(drawbars);
    for (const auto& e : kFarfisaVoicing)
    {
        int combo = 0;
        for (int i = 0; i < e.count; ++i)
            if ((tabs >> e.tabs[i]) & 1)
                combo |= 1 << i;
        const float v = farfisaVoicingValue(e, combo);
        if (e.kind == 0)
            filterTarget[(size_t) e.index] = v;
        else if (e.kind == 1)
            tabGain[(size_t) e.index] = v;
        else
            outputLevel = v;
    }
}

void StageFarfisaEngine::reassign(int key) noexcept
{
    // Keys below 24, 24..65, 66..108 and above use four divider groups; the
    // key's write goes to the queue of its group, counted from the current one.
    const int group = key < 24 ? 0 : key <= 65 ? 1 : key <= 108 ? 2 : 3;
    const int first = key < 24 ? 0 : 1;
    queues.push(queues.currentQueue() + group - first, &voiceLevel[(size_t) key], keyLevel[(size_t) key]);
}

void StageFarfisaEngine::keyDown(int key) noexcept
{
    if (key < 0 || key > 127 || down[(size_t) key])
        return;
    ++keysDown;
    down[(size_t) key] = true;
    keyLevel[(size_t) key] = kFarfisaKeyLevel;
    reassign(key);
}

void StageFarfisaEngine::keyUp(int key) noexcept
{
    if (key < 0 || key > 127 || !down[(size_t) key])
        return;
    --keysDown;
    down[(size_t) key] = false;
    keyLevel[(size_t) key] = 0;
    reassign(key);
}

void StageFarfisaEngine::allKeysUp() noexcept
{
    down.fill(false);
    keyLevel.fill(0);
    voiceLevel.fill(0);
    keysDown = 0;
    queues.clear();
    filterState.fill(0.0f);
}

void StageFarfisaEngine::step(float (&out)[1][2]) noexcept
{
    queues.beforeStep();
    masters.beginStep();
    for (int g = 0; g < kGroups; ++g)
        filterCoeff[(size_t) g] = kFarfisaFilterSmoothing * filterCoeff[(size_t) g]
                                  + (1.0f - kFarfisaFilterSmoothing) * filterTarget[(size_t) g];
    for (int s = 0; s < 2; ++s)
    {
        masters.advance();
        float group[kGroups] = { 0.0f, 0.0f, 0.0f, 0.0f };
        if (tabs != 0)
            for (int k = 0; k < 128; ++k)
            {
                if (voiceLevel[(size_t) k] == 0)
                    continue;
                const float lv = (float) voiceLevel[(size_t) k] * (1.0f / 8388608.0f);
                for (int t = 0; t < kTabs; ++t)
                {
                    if (tabGain[(size_t) t] == 0.0f)
                        continue;
                    int note = k + kFarfisaFootage[t];
                    while (note > 119)
                        note -= 12;
                    while (note < 12)
                        note += 12;
                    const std::uint32_t ph = masters.notePhase(note);
                    float w;
                    switch (t)
                    {
                        case 2:
                        case 6: w = tavrel::stageorgan::dividerTriangle(ph); break;           // flutes
                        case 3: w = tavrel::stageorgan::dividerPulse(ph, 0x30000000u); break; // oboe
                        case 4: w = tavrel::stageorgan::dividerPulse(ph, 0x50000000u); break; // trumpet
                        case 0:
                        case 8: w = tavrel::stageorgan::dividerSquare(ph); break;
                        default: w = tavrel::stageorgan::dividerSaw(ph); break; // strings
                    }
                    group[kFarfisaGroupOfTab[t]] += w * lv * tabGain[(size_t) t];
                }
            }
        float mix = 0.0f;
        for (int g = 0; g < kGroups; ++g)
        {
            filterState[(size_t) g] += filterCoeff[(size_t) g] * (group[g] - filterState[(size_t) g]);
            mix += filterState[(size_t) g];
        }
        out[0][s] = mix * outputLevel * 2.0f;
    }
}
