/*
 * Checks how known plugins and quarantined paths become the rows of the plugin list. Each test
 * fills a PluginListInputs, calls buildPluginListEntries and looks at the order, the grouping or
 * the variant that represents a group. Two parameterised tables test the key and label helpers
 * directly on a single hand-made entry. Grouping rests on a key of maker, cleaned name and role,
 * and the same key selects a chosen format.
 */
#include "plugins/PluginListEntry.h"

#include <gtest/gtest.h>

namespace
{
// Without a file, the path is built from name and format, so "Reverb" as VST becomes
// /p/Reverb.vst. Formats of one product therefore get different paths, while uniqueId depends on
// the name alone.
juce::PluginDescription desc(const char* name, const char* maker, const char* format, bool instrument = false,
                             const char* file = nullptr, const char* category = "")
{
    juce::PluginDescription d;
    d.name = name;
    d.manufacturerName = maker;
    d.pluginFormatName = format;
    d.isInstrument = instrument;
    d.category = category;
    d.fileOrIdentifier =
        file != nullptr ? juce::String(file) : "/p/" + juce::String(name) + "." + juce::String(format).toLowerCase();
    d.uniqueId = (int) juce::String(name).hashCode();
    return d;
}

juce::StringArray names(const std::vector<PluginListEntry>& entries)
{
    juce::StringArray out;
    for (const auto& e : entries)
        out.add(entryDisplayName(e));
    return out;
}
} // namespace

struct KeyCase
{
    const char* name;
    const char* maker;
    bool instrument;
    const char* key;
};

class PluginListGroupKey : public ::testing::TestWithParam<KeyCase>
{};

TEST_P(PluginListGroupKey, StripsFormatSuffixesAndKeepsTheRole)
{
    PluginListEntry e;
    // The format is fixed at VST3 for the whole table, so the "- AU" row shows that the suffix is
    // removed because of its text, not because it matches the plugin's format.
    e.description = desc(GetParam().name, GetParam().maker, "VST3", GetParam().instrument);
    EXPECT_EQ(entryGroupKey(e), juce::String(GetParam().key));
}

// Maker and name are trimmed and lowercased, and the role ends the key so that an instrument and
// an effect of the same name stay apart. Only one suffix is removed: "Reverb (AU) - vst3" loses "-
// vst3" and keeps "(au)".
INSTANTIATE_TEST_SUITE_P(Table, PluginListGroupKey,
                         ::testing::Values(KeyCase { "Reverb (VST3)", " Acme ", false, "acme:reverb:effect" },
                                           KeyCase { "Reverb - AU", "Acme", false, "acme:reverb:effect" },
                                           KeyCase { "  REVERB ", "ACME", false, "acme:reverb:effect" },
                                           KeyCase { "Piano (vst)", "Acme", true, "acme:piano:instrument" },
                                           KeyCase { "Reverb (AU) - vst3", "Acme", false, "acme:reverb (au):effect" }));

struct LabelCase
{
    const char* failedId;
    const char* display;
    const char* format;
};

class PluginListFailedLabels : public ::testing::TestWithParam<LabelCase>
{};

TEST_P(PluginListFailedLabels, NameAndFormatComeFromTheQuarantinedText)
{
    PluginListEntry e;
    e.failed = true;
    e.failedId = GetParam().failedId;
    EXPECT_EQ(entryDisplayName(e), juce::String(GetParam().display));
    EXPECT_EQ(entryFormatLabel(e), juce::String(GetParam().format));
    EXPECT_EQ(entryKindLabel(e), "Falha na verificacao");
    // The key holds the failed id exactly as given, without the lowercasing used for known
    // plugins.
    EXPECT_EQ(entryGroupKey(e), "error:" + juce::String(GetParam().failedId));
}

// The name is what follows the last slash or backslash, and the whole text when nothing follows
// it, as with /x/. The format comes from the extension in any case, or from the AudioUnit prefix,
// and falls back to "Plugin".
INSTANTIATE_TEST_SUITE_P(Table, PluginListFailedLabels,
                         ::testing::Values(LabelCase { "/usr/lib/vst3/Bad.vst3", "Bad.vst3", "VST3" },
                                           LabelCase { "C:\\Plugins\\Old.DLL", "Old.DLL", "VST2" },
                                           LabelCase { "AudioUnit:Synths/aumu,abcd,efgh", "aumu,abcd,efgh", "AU" },
                                           LabelCase { "/x/", "/x/", "Plugin" }));

TEST(PluginListEntries, FormatsOfOneProductFormOneEntryThatStandsForVst3)
{
    PluginListInputs in;
    in.known = { desc("Reverb", "Acme", "VST"), desc("Reverb (VST3)", "Acme", "VST3"),
                 desc("Reverb - AU", "Acme", "AudioUnit"), desc("Reverb", "Acme", "VST3", true) };
    const auto entries = buildPluginListEntries(in);
    ASSERT_EQ(entries.size(), 2u); // the instrument variant is a product of its own
    // The entry is picked by role, so this test doesn't depend on how the two rows are sorted.
    const auto& effect = entries[0].description.isInstrument ? entries[1] : entries[0];
    EXPECT_EQ(effect.formats.size(), 3);
    EXPECT_EQ(effect.description.pluginFormatName, "VST3");
    EXPECT_EQ(entryFormatLabel(effect), "VST / VST3 / AU");
    EXPECT_EQ(entryKindLabel(effect), "Efeito");
}

TEST(PluginListEntries, VariantInUseStandsForItsEntryAndChosenFormatWins)
{
    PluginListInputs in;
    in.known = { desc("Piano", "Acme", "VST", true), desc("Piano", "Acme", "VST3", true) };
    // Only the VST variant gets a usage text, and that makes it represent the entry although VST3
    // is otherwise preferred.
    in.usageLabel = [](const juce::PluginDescription& d) {
        return d.pluginFormatName == "VST" ? juce::String("Canal 1") : juce::String();
    };
    auto entries = buildPluginListEntries(in);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].description.pluginFormatName, "VST");
    EXPECT_TRUE(entries[0].inUse);
    EXPECT_EQ(entries[0].usage, "Canal 1");
    // An explicit choice, stored under the group key, outranks the variant in use, so the same
    // inputs now give VST3.
    in.chosenFormats["acme:piano:instrument"] = in.known[1].createIdentifierString();
    entries = buildPluginListEntries(in);
    EXPECT_EQ(entries[0].description.pluginFormatName, "VST3");
}

TEST(PluginListEntries, OnlyUnmatchedQuarantinedPathsBecomeFailedEntriesLast)
{
    PluginListInputs in;
    in.known = { desc("Zeta", "Z", "VST3", false, "/p/Zeta.vst3") };
    // Zeta's path belongs to a known plugin and the blank item is dropped. The three spellings of
    // the Broken path, one of them in the blacklist, collapse into one row that shows the first
    // spelling.
    in.quarantine = { "/p/Zeta.vst3", "/q/Broken.vst3", " ", "/Q/BROKEN.vst3" };
    in.blacklist = { "/q/broken.VST3", "/q/Another.vst3" };
    const auto entries = buildPluginListEntries(in);
    // Failed rows come after the working ones and are sorted by name among themselves, so Zeta
    // stays first despite its letter.
    EXPECT_EQ(names(entries), juce::StringArray({ "Zeta", "Another.vst3", "Broken.vst3" }));
    EXPECT_TRUE(entries[1].failed);
}

TEST(PluginListEntries, RelevanceOrderPutsNamedFavouritesAndRolesInTurn)
{
    PluginListInputs in;
    in.known = { desc("Apple Synth", "Apple", "VST3", true),
                 desc("Delay", "B", "VST3"),
                 desc("Organ", "C", "VST3", true),
                 desc("Keyscape", "S", "VST3", true),
                 desc("Pianoteq 8", "M", "VST3", true),
                 desc("TC BigSky", "U", "VST3"),
                 desc("Chorus", "D", "VST3") };
    // Index 6 is Chorus; inserting or reordering entries in known would mark a different plugin as
    // favourite.
    in.favourites = { in.known[6].createIdentifierString() };
    in.quarantine = { "/a/Aaa.vst3" };
    const auto entries = buildPluginListEntries(in);
    // Three recognised names lead in a ranking that is neither input nor alphabetical order, ahead
    // even of the favourite. Then come the favourite, the other instrument and the other effect.
    // The Apple entry follows them although it is an instrument, and the failed path is last.
    EXPECT_EQ(names(entries), juce::StringArray({ "TC BigSky", "Pianoteq 8", "Keyscape", "Chorus", "Organ", "Delay",
                                                  "Apple Synth", "Aaa.vst3" }));
    EXPECT_TRUE(entries[3].favourite);
}

TEST(PluginListEntries, OtherColumnsSortNaturallyThenByName)
{
    PluginListInputs in;
    // Synth 10 is listed before Synth 9 on purpose: a plain text comparison would keep that order,
    // because "1" sorts before "9", while natural order compares 9 with 10.
    in.known = { desc("Synth 10", "B", "VST3", true), desc("Synth 9", "B", "VST3", true), desc("Amp", "A", "VST3") };
    in.sortColumn = sortByName;
    EXPECT_EQ(names(buildPluginListEntries(in)), juce::StringArray({ "Amp", "Synth 9", "Synth 10" }));
    in.sortColumn = sortByManufacturer;
    // Both synths share maker B, so the name decides between them, again in natural order.
    EXPECT_EQ(names(buildPluginListEntries(in)), juce::StringArray({ "Amp", "Synth 9", "Synth 10" }));
    in.sortColumn = sortByCategory; // "Efeito" < "Instrumento"
    EXPECT_EQ(names(buildPluginListEntries(in)), juce::StringArray({ "Amp", "Synth 9", "Synth 10" }));
}
