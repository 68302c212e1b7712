// Merging one section of a preset into a program: the switch rules per panel,
// layer mode, the preset-name hashes and restoring, on programs built in code.
// Each layer's level marks where its settings came from (program layers 10 +
// j, preset layers 50 + j), so a case shows which record each layer holds.
#include "nord/memory/NordSectionMerge.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace
{
using tavreldaw::nord::Stage4Program;

using Pair = std::array<int, 2>; // panel A, panel B

struct SwitchSet
{
    Pair section;
    std::array<Pair, 3> layers; // the organ and the piano use the first two
};

struct MergeCase
{
    const char* name;
    int section;
    int layer;
    bool restore;
    bool panelB;
    SwitchSet program, preset, expected;
    std::array<int, 3> expectedLevels;
    std::array<std::uint32_t, 3> expectedHashes; // piano and synth only
};

constexpr std::uint32_t kNameHash = 0xC0FFEEu;
constexpr std::array<std::uint32_t, 3> kProgramHashes { 111u, 112u, 113u };
constexpr std::array<std::uint32_t, 3> kPresetHashes { 901u, 902u, 903u };

int layerCount(int section)
{
    return section == 2 ? 3 : 2;
}

// The section's switches and levels, whatever the section.
template <typename Fn>
void forSection(Stage4Program& p, int section, Fn&& fn)
{
    if (section == 0)
        fn(p.organ);
    else if (section == 1)
        fn(p.piano);
    else
        fn(p.synth);
}

void writeSwitches(Stage4Program& p, int section, const SwitchSet& s, int levelBase)
{
    forSection(p, section, [&](auto& sec) {
        sec.sectionOnPanelA = (std::uint8_t) s.section[0];
        sec.sectionOnPanelB = (std::uint8_t) s.section[1];
        for (size_t j = 0; j < sec.layers.size(); ++j)
        {
            sec.layers[j].onPanelA = (std::uint8_t) s.layers[j][0];
            sec.layers[j].onPanelB = (std::uint8_t) s.layers[j][1];
            sec.layers[j].level = levelBase + (int) j;
        }
    });
}

Stage4Program makeProgram(const MergeCase& c, const SwitchSet& s, int levelBase, bool asPreset)
{
    Stage4Program p;
    p.ok = true;
    p.activePanel = asPreset ? 0 : (c.panelB ? 1 : 0);
    writeSwitches(p, c.section, s, levelBase);
    const auto& hashes = asPreset ? kPresetHashes : kProgramHashes;
    p.pianoSectionWord = { hashes[0], hashes[1] };
    p.synthSectionWord = hashes;
    return p;
}

class SectionMergeRules : public testing::TestWithParam<MergeCase>
{};

TEST_P(SectionMergeRules, SwitchesLevelsAndHashes)
{
    const auto& c = GetParam();
    auto program = makeProgram(c, c.program, 10, false);
    const auto preset = makeProgram(c, c.preset, 50, true);
    ASSERT_TRUE(tavreldaw::nord::mergeSectionIntoProgram(program, preset, c.section, c.layer, kNameHash, c.restore));

    forSection(program, c.section, [&](auto& sec) {
        EXPECT_EQ(sec.sectionOnPanelA, c.expected.section[0]) << "section A";
        EXPECT_EQ(sec.sectionOnPanelB, c.expected.section[1]) << "section B";
        for (int j = 0; j < layerCount(c.section); ++j)
        {
            EXPECT_EQ(sec.layers[(size_t) j].onPanelA, c.expected.layers[(size_t) j][0]) << "layer " << j << " A";
            EXPECT_EQ(sec.layers[(size_t) j].onPanelB, c.expected.layers[(size_t) j][1]) << "layer " << j << " B";
            EXPECT_EQ(sec.layers[(size_t) j].level, c.expectedLevels[(size_t) j]) << "layer " << j;
        }
    });
    if (c.section == 1)
    {
        EXPECT_EQ(program.pianoSectionWord[0], c.expectedHashes[0]);
        EXPECT_EQ(program.pianoSectionWord[1], c.expectedHashes[1]);
    }
    if (c.section == 2)
    {
        for (size_t j = 0; j < 3; ++j)
            EXPECT_EQ(program.synthSectionWord[j], c.expectedHashes[j]) << j;
    }
    // The other sections' hashes are never touched.
    if (c.section != 1)
    {
        EXPECT_EQ(program.pianoSectionWord[0], kProgramHashes[0]);
    }
    if (c.section != 2)
    {
        EXPECT_EQ(program.synthSectionWord[0], kProgramHashes[0]);
    }
}

constexpr std::uint32_t H = kNameHash;

const MergeCase kMergeCases[] = {
    // The active panel takes the preset's panel-A choice, the other panel
    // keeps the program's; the section then plays in the active panel.
    { "OrganWholeInPanelA",
      0,
      -1,
      false,
      false,
      { { 0, 1 }, { { { 0, 1 }, { 1, 0 } } } },
      { { 0, 1 }, { { { 1, 1 }, { 0, 1 } } } },
      { { 1, 1 }, { { { 1, 1 }, { 0, 0 } } } },
      { 50, 51, 0 },
      {} },
    { "OrganWholeInPanelB",
      0,
      -1,
      false,
      true,
      { { 1, 0 }, { { { 1, 0 }, { 0, 0 } } } },
      { { 1, 1 }, { { { 0, 1 }, { 1, 1 } } } },
      { { 1, 1 }, { { { 1, 0 }, { 0, 1 } } } },
      { 50, 51, 0 },
      {} },
    // The organ has no layer mode: a layer asks for the whole section.
    { "OrganIgnoresTheLayer",
      0,
      1,
      false,
      false,
      { { 0, 0 }, { { { 0, 0 }, { 0, 0 } } } },
      { { 1, 1 }, { { { 1, 0 }, { 0, 0 } } } },
      { { 1, 0 }, { { { 1, 0 }, { 0, 0 } } } },
      { 50, 51, 0 },
      {} },
    // Piano layer B while panel B plays: the preset's first layer on in panel
    // A (its layer B here) fills layer B, whose B switch goes on; both A
    // switches stay; only layer B remembers the preset.
    { "PianoLayerBInPanelB",
      1,
      1,
      false,
      true,
      { { 1, 0 }, { { { 1, 0 }, { 1, 0 } } } },
      { { 1, 1 }, { { { 0, 1 }, { 1, 0 } } } },
      { { 1, 1 }, { { { 1, 0 }, { 1, 1 } } } },
      { 10, 51, 0 },
      { kProgramHashes[0], H, 0 } },
    // No preset layer on in panel A: its first layer is taken.
    { "PianoLayerFromAPresetWithNoLayerOn",
      1,
      0,
      false,
      false,
      { { 0, 1 }, { { { 0, 1 }, { 0, 0 } } } },
      { { 1, 1 }, { { { 0, 1 }, { 0, 0 } } } },
      { { 1, 1 }, { { { 1, 1 }, { 0, 0 } } } },
      { 50, 11, 0 },
      { H, kProgramHashes[1], 0 } },
    { "PianoWholeInPanelA",
      1,
      -1,
      false,
      false,
      { { 0, 0 }, { { { 0, 1 }, { 1, 1 } } } },
      { { 1, 1 }, { { { 1, 0 }, { 0, 0 } } } },
      { { 1, 0 }, { { { 1, 1 }, { 0, 1 } } } },
      { 50, 51, 0 },
      { H, H, 0 } },
    // A synth layer past C counts as C.
    { "SynthLayerPastCCountsAsC",
      2,
      5,
      false,
      false,
      { { 1, 0 }, { { { 1, 0 }, { 0, 0 }, { 0, 1 } } } },
      { { 1, 1 }, { { { 0, 0 }, { 0, 1 }, { 1, 0 } } } },
      { { 1, 0 }, { { { 1, 0 }, { 0, 0 }, { 1, 1 } } } },
      { 10, 11, 52 },
      { kProgramHashes[0], kProgramHashes[1], H } },
    { "SynthWholeInPanelB",
      2,
      -1,
      false,
      true,
      { { 0, 0 }, { { { 1, 1 }, { 1, 0 }, { 0, 0 } } } },
      { { 1, 1 }, { { { 1, 0 }, { 0, 0 }, { 1, 1 } } } },
      { { 0, 1 }, { { { 1, 1 }, { 1, 0 }, { 0, 1 } } } },
      { 50, 51, 52 },
      { H, H, H } },
    // Restoring copies the saved section back as it was: switches off stay
    // off, the saved hashes come back.
    { "PianoRestore",
      1,
      -1,
      true,
      true,
      { { 1, 1 }, { { { 1, 1 }, { 1, 1 } } } },
      { { 0, 1 }, { { { 0, 0 }, { 1, 0 } } } },
      { { 0, 1 }, { { { 0, 0 }, { 1, 0 } } } },
      { 50, 51, 0 },
      { kPresetHashes[0], kPresetHashes[1], 0 } },
    { "SynthRestoreIgnoresTheLayer",
      2,
      1,
      true,
      false,
      { { 1, 1 }, { { { 1, 1 }, { 1, 1 }, { 1, 1 } } } },
      { { 0, 0 }, { { { 0, 1 }, { 0, 0 }, { 1, 0 } } } },
      { { 0, 0 }, { { { 0, 1 }, { 0, 0 }, { 1, 0 } } } },
      { 50, 51, 52 },
      kPresetHashes },
    { "OrganRestore",
      0,
      -1,
      true,
      false,
      { { 1, 1 }, { { { 1, 1 }, { 1, 1 } } } },
      { { 0, 0 }, { { { 0, 0 }, { 0, 1 } } } },
      { { 0, 0 }, { { { 0, 0 }, { 0, 1 } } } },
      { 50, 51, 0 },
      {} },
};

INSTANTIATE_TEST_SUITE_P(Rules, SectionMergeRules, testing::ValuesIn(kMergeCases),
                         [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// A fourth section and an unread preset change nothing.
TEST(SectionMerge, RefusesAFourthSectionAndAnUnreadPreset)
{
    Stage4Program program;
    program.ok = true;
    program.piano.layers[0].level = 33;
    Stage4Program preset;
    preset.ok = true;
    preset.piano.layers[0].level = 77;
    EXPECT_FALSE(tavreldaw::nord::mergeSectionIntoProgram(program, preset, 3, -1, 1, false));
    preset.ok = false;
    EXPECT_FALSE(tavreldaw::nord::mergeSectionIntoProgram(program, preset, 1, -1, 1, false));
    EXPECT_EQ(program.piano.layers[0].level, 33);
    EXPECT_EQ(program.pianoSectionWord[0], 0u);
}

// The per-layer effect copies (what a panel change restores) follow the
// merge, so selecting a panel afterwards keeps the preset's effects.
TEST(SectionMerge, EffectCopiesFollowTheMergedLayer)
{
    Stage4Program program;
    program.ok = true;
    program.fxSnapshotValid = true;
    program.synth.layers[1].fx.reverbOn = 0;
    program.fxSnapshot[4].reverbOn = 0;
    Stage4Program preset;
    preset.ok = true;
    preset.synth.layers[0].onPanelA = 1;
    preset.synth.layers[0].fx.reverbOn = 1;
    ASSERT_TRUE(tavreldaw::nord::mergeSectionIntoProgram(program, preset, 2, 1, 7, false));
    program.selectActivePanel();
    EXPECT_EQ(program.synth.layers[1].fx.reverbOn, 1);
    EXPECT_EQ(program.fxSnapshot[4].reverbOn, 1);
}
} // namespace
