// The organ word: packing an organ layer, the reset rules of the packer, the
// reverse mapping, and the reading of model groups above 4.
#include "engine/stageorgan/StageOrganWord.h"
#include "StageOrganRig.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

using namespace tavrel::stageorgan;
using stageorgantest::sectionFor;

TEST(StageOrganWord, PacksDrawbarsClampedFlagsModeAndGroup)
{
    auto s = sectionFor(0, { -3, 9, 8, 0, 1, 2, 3, 4, 15 });
    s.layers[0].percussionOn = 1;
    s.layers[0].percussionSoft = 1;
    s.layers[0].vibratoOn = 1;
    s.vibratoModeB3 = 9; // clamped to 5
    const auto w = packWord(s, 0);
    ASSERT_TRUE(w.has_value());
    // Drawbars 0,8,8,0,1,2,3,4,8 in nibbles; bits 36 and 39 and 40; mode 5 at 41.
    const std::uint64_t expected = 0x843210880ull | (1ull << 36) | (1ull << 39) | (1ull << 40) | (5ull << 41);
    EXPECT_EQ(*w, expected);
}

TEST(StageOrganWord, ModelGroupsBassBitAndFamilyModes)
{
    struct Case
    {
        int model;
        std::uint32_t group;
        bool bass;
        int mode; // packed vibrato mode for section modes B3 7, Vox 7, Farfisa 7
    };
    const Case cases[] = { { 0, 0, false, 5 }, { 1, 3, false, 2 }, { 2, 4, false, 3 },
                           { 3, 1, false, 5 }, { 4, 2, false, 5 }, { 5, 0, true, 5 } };
    for (const auto& c : cases)
    {
        auto s = sectionFor(c.model, { 8, 8, 8, 0, 0, 0, 0, 0, 0 });
        s.vibratoModeB3 = s.vibratoModeVox = s.vibratoModeFarfisa = 7;
        s.layers[0].percussionOn = 1;
        const auto w = *packWord(s, 0);
        const auto f = unpackWord(w);
        SCOPED_TRACE(c.model);
        EXPECT_EQ(f.group, c.group);
        EXPECT_EQ(f.bass, c.bass);
        EXPECT_EQ(f.vibratoMode, c.mode);
        EXPECT_EQ(f.percussionOn, c.model != 5); // "B3 Bass" never carries percussion
        EXPECT_EQ(modelOfWord(w), c.model);
    }
}

TEST(StageOrganWord, UnpackPassesStoredDrawbarsThroughAndKeepsBassPercussion)
{
    tavreldaw::nord::Stage4OrganLayer layer;
    tavreldaw::nord::Stage4OrganSection section;
    layer.percussionOn = 1;
    const std::uint64_t word = 0xFull | (0xCull << 32) | (1ull << 44) | (3ull << 41) | (1ull << 38);
    unpackIntoLayer(word, 0, layer, section);
    EXPECT_EQ(layer.model, 5);
    EXPECT_EQ(layer.drawbars[0], 15);
    EXPECT_EQ(layer.drawbars[8], 12);
    EXPECT_EQ(layer.percussionOn, 1); // model 5 leaves the flag alone
    EXPECT_EQ(layer.percussionFast, 1);
    EXPECT_EQ(section.vibratoModeB3, 3);
    // A morph word with an upper bit set carries three signed morph values.
    const std::uint64_t morph = (1ull << 40) | (0xFEull << 8) | (0x05ull << 16) | (0x80ull << 24);
    unpackIntoLayer(word, morph, layer, section);
    EXPECT_EQ(layer.levelMorph.wheel, -2);
    EXPECT_EQ(layer.levelMorph.aftertouch, 5);
    EXPECT_EQ(layer.levelMorph.pedal, -128);
}

// Groups above 4 never come from the packer, only from stored words. Both
// readings take them as the Farfisa group, so such a word plays the model it
// unpacks to (and keeps playing it after a save and restore repacks it).
TEST(StageOrganWord, GroupAboveFourIsFarfisaWhenUnpackedAndWhenRendered)
{
    for (std::uint32_t g = 4; g < 8; ++g)
    {
        const std::uint64_t word = (std::uint64_t) g << kWordGroupShift | (8ull << 8);
        EXPECT_EQ(modelOfWord(word), 2) << g;
        EXPECT_EQ(engineForGroup(g), StageEngineKind::farfisa) << g;
    }
    // A channel given such a word with only its Farfisa engine made sounds.
    stageorgantest::StageRig rig;
    rig.channel().storeWord((7ull << kWordGroupShift) | (8ull << 8), StageEngineKind::farfisa, rig.rate, true, 0, 0,
                            false);
    ASSERT_EQ(rig.channel().pipe(), nullptr);
    const auto out = rig.play(rig.blocksFor(0.3), { stageorgantest::noteOn(69) });
    EXPECT_TRUE(out.produced.back());
    EXPECT_GT(tavreltest::rms(out.left), 1e-3);
}

TEST(StageOrganWord, ResetRequestsFollowModelGroupChanges)
{
    stageorgantest::StageRig rig;
    auto& ch = rig.channel();
    auto s = sectionFor(3, { 0, 0, 8, 0, 0, 0, 0, 0, 0 });
    rig.apply(s);
    EXPECT_TRUE(ch.isActive());
    EXPECT_TRUE(ch.resetRequested()); // a new group
    rig.play(1);
    EXPECT_FALSE(ch.resetRequested()); // the renderer took it

    struct Step
    {
        int model;
        bool reset;
    };
    // Same group: no reset; "Pipe 1" to "Pipe 2": reset; "B3" to "B3 Bass": none.
    const Step steps[] = {
        { 3, false }, { 4, true }, { 0, true }, { 5, false }, { 0, false }, { 1, true }, { 2, true }
    };
    for (const auto& st : steps)
    {
        const auto count = ch.changeCount();
        s.layers[0].model = st.model;
        rig.apply(s);
        EXPECT_EQ(ch.changeCount(), count + 1) << st.model;
        EXPECT_EQ(ch.resetRequested(), st.reset) << st.model;
        rig.play(1);
    }
    // Engines stay in their slots when the model moves on.
    EXPECT_NE(ch.pipe(), nullptr);
    EXPECT_NE(ch.b3(), nullptr);
    EXPECT_NE(ch.vox(), nullptr);
    EXPECT_NE(ch.farfisa(), nullptr);
    // A forced apply always resets.
    rig.apply(s, true);
    EXPECT_TRUE(ch.resetRequested());
}

TEST(StageOrganWord, ModelOutsideRangeHandsTheChannelBackAndKeepsTheWord)
{
    for (int bad : { 6, -1 })
    {
        stageorgantest::StageRig rig;
        auto s = sectionFor(0, { 8, 8, 8, 0, 0, 0, 0, 0, 0 });
        rig.apply(s);
        rig.play(1);
        const auto word = rig.channel().word();
        s.layers[0].model = bad;
        const auto r = rig.bank.apply(0, s, 0, false);
        EXPECT_EQ(r.applied, StageOrganBank::Applied::handedBack);
        EXPECT_TRUE(r.wasStage);
        EXPECT_FALSE(rig.channel().isActive());
        EXPECT_TRUE(rig.channel().resetRequested());
        EXPECT_EQ(rig.channel().word(), word);
        EXPECT_FALSE(rig.bank.apply(0, s, 0, false).wasStage);
    }
    // Channels outside 0..13 are ignored.
    StageOrganBank bank;
    EXPECT_EQ(bank.apply(14, sectionFor(0, {}), 0, false).applied, StageOrganBank::Applied::ignored);
    EXPECT_EQ(bank.apply(-1, sectionFor(0, {}), 0, false).applied, StageOrganBank::Applied::ignored);
}
