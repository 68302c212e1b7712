#include "tests/engine/hosted/TestPlugins.h"

#include <gtest/gtest.h>

namespace
{
// What the VST3 host reads from each test bundle: the variant's name, its role
// and its channel counts. The other tests rely on these.
TEST(TestPlugins, EachBundleScansAsItsOwnPlugin)
{
    struct Case
    {
        const char* bundle;
        const char* name;
        bool instrument;
        int inputs, outputs;
    };
    const Case cases[] = {
        { "TavrelTestSynth", "TavrelTest Synth", true, 0, 2 },
        { "TavrelTestMonoSynth", "TavrelTest Mono Synth", true, 0, 1 },
        { "TavrelTestMultiOut", "TavrelTest Multi Out", true, 0, 16 },
        { "TavrelTestKontakt", "TavrelTest Kontakt Multi", true, 0, 16 },
        { "TavrelTestMultiBus", "TavrelTest Multi Bus", false, 10, 10 },
        { "TavrelTestBigSky", "TavrelTest BigSky", false, 2, 2 },
        { "TavrelTestPlate", "TavrelTest Plate", false, 2, 2 },
        { "TavrelTestMeter", "TavrelTest Meter", false, 2, 0 },
        { "TavrelTestMuteSynth", "TavrelTest Mute Synth", true, 2, 0 },
    };
    hostedtest::Hosting hosting;
    juce::StringArray identifiers;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bundle);
        ASSERT_TRUE(hostedtest::bundle(c.bundle).isDirectory());
        auto d = hosting.scan(c.bundle);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->name, c.name);
        EXPECT_EQ(d->isInstrument, c.instrument);
        EXPECT_EQ(d->numInputChannels, c.inputs);
        EXPECT_EQ(d->numOutputChannels, c.outputs);
        EXPECT_EQ(d->pluginFormatName, "VST3");
        identifiers.addIfNotAlreadyThere(d->createIdentifierString());
    }
    // Every bundle is a plug-in of its own for the known list and the saved state.
    EXPECT_EQ(identifiers.size(), (int) std::size(cases));
}
} // namespace
