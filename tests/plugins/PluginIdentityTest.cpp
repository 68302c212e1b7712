/*
 * Pins down how a hosted plugin is identified, classified, filtered and labelled, using
 * descriptions built in memory, so no real plugin has to be loaded. The identity cases follow one
 * path: makeDesc fills a description, the canonical text is derived from it, and the id is the
 * hash of that text behind a version prefix. The other cases pass fixed strings or a small
 * KnownPluginList to the helpers. The cases share no state, so they can run in any order.
 */
#include "plugins/PluginIdentity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>

namespace
{
// Fields not set here keep their JUCE defaults, so the manufacturer is empty and isInstrument is
// false until a test changes them.
juce::PluginDescription makeDesc(juce::String format, juce::String file, int uid, int deprecatedUid)
{
    juce::PluginDescription d;
    d.name = "Name";
    d.pluginFormatName = format;
    d.fileOrIdentifier = file;
    d.uniqueId = uid;
    d.deprecatedUid = deprecatedUid;
    return d;
}

// Independent digest: the system's sha256sum over the same bytes.
juce::String sha256OfTextBySystemTool(const juce::String& text)
{
    auto tmp = juce::File::createTempFile(".txt");
    // The two false flags and the null line ending make JUCE write plain UTF-8 with no byte order
    // mark and unchanged line breaks; one extra byte would change the digest.
    tmp.replaceWithText(text, false, false, nullptr);
    juce::ChildProcess p;
    // An empty result tells the caller that the tool could not be started, so the digest
    // comparison is skipped on systems without sha256sum.
    if (!p.start(juce::StringArray { "sha256sum", tmp.getFullPathName() }))
        return {};
    auto out = p.readAllProcessOutput();
    tmp.deleteFile();
    return out.upToFirstOccurrenceOf(" ", false, false).trim();
}
} // namespace

// Each value carries its length: 4 for VST3, 9 for the path, whose escaped backslash is a single
// character, and 2 for ff, which is 255 in hex. The lengths keep a value containing ; or = from
// being read as the start of another field.
TEST(PluginIdentity, CanonicalTextMatchesWorkedExample)
{
    auto d = makeDesc("VST3", "C:\\a.vst3", 255, 0);
    EXPECT_EQ(hostedPluginCanonicalText(d),
              "TavrelDAW-hosted-plugin-v2;format=4:VST3;file=9:C:\\a.vst3;uid=2:ff;deprecatedUid=1:0;");
}

TEST(PluginIdentity, HostedIdIsSha256OfCanonicalText)
{
    auto d = makeDesc("VST3", "/usr/lib/vst3/ZamComp.vst3", -1, 0x1234);
    const auto id = hostedPluginId(d);
    ASSERT_TRUE(id.startsWith("hosted:v2:"));
    // The prefix takes 10 characters and a SHA-256 digest in hex takes 64.
    EXPECT_EQ(id.length(), 10 + 64);
    const auto reference = sha256OfTextBySystemTool(hostedPluginCanonicalText(d));
    if (reference.isNotEmpty())
    {
        EXPECT_EQ(id.substring(10), reference);
    }
    // A negative uid is written as its unsigned 32-bit pattern, so -1 gives eight f digits and no
    // minus sign.
    EXPECT_TRUE(hostedPluginCanonicalText(d).contains("uid=8:ffffffff;"));
}

TEST(PluginIdentity, NonAsciiCountsUtf8Bytes)
{
    // Three characters take 2 + 2 + 1 = 5 bytes in UTF-8; a length counted in characters would
    // give 3.
    auto d = makeDesc("VST3", juce::CharPointer_UTF8("\xc3\xa7\xc3\xa3o"), 0, 0); // "ção"
    EXPECT_TRUE(hostedPluginCanonicalText(d).contains("file=5:"));
    EXPECT_TRUE(hostedPluginCanonicalText(d).contains("uid=1:0;"));
}

TEST(PluginIdentity, IdentityDependsOnlyOnFormatFileAndIds)
{
    const auto base = makeDesc("VST3", "/x/a.vst3", 10, 20);
    auto renamed = base;
    renamed.name = "Other";
    renamed.manufacturerName = "Maker";
    renamed.version = "2.0";
    EXPECT_EQ(hostedPluginId(base), hostedPluginId(renamed));

    // Each variant differs from base in exactly one field (format, file, uniqueId, deprecatedUid),
    // so dropping any of them from the id makes one comparison fail.
    auto variants = std::vector<juce::PluginDescription> { makeDesc("VST", "/x/a.vst3", 10, 20),
                                                           makeDesc("VST3", "/x/b.vst3", 10, 20),
                                                           makeDesc("VST3", "/x/a.vst3", 11, 20),
                                                           makeDesc("VST3", "/x/a.vst3", 10, 21) };
    for (const auto& v : variants)
        EXPECT_NE(hostedPluginId(base), hostedPluginId(v));
}

TEST(PluginIdentity, ClassifyProcessorIdTable)
{
    struct Case { const char* in; const char* out; };
    // An id is converted when its last two dash-separated parts are non-empty hex, which are then
    // lowercased. An empty leading part is accepted, but xyz or an empty hex part leaves the text
    // unchanged. The hosted:v2 row ends in -1-2 and still must not be converted again.
    const Case cases[] = {
        { "VST3-My-Synth-1a2b3c4d-ABCDEF01", "hosted:v1:1a2b3c4d:abcdef01" },
        { "VST3-Synth-xyz-12", "VST3-Synth-xyz-12" },
        { "HOSTED:V2:ab", "HOSTED:V2:ab" },
        { "-a-b", "hosted:v1:a:b" },
        { "a--b", "a--b" },
        { "a-b-", "a-b-" },
        { "", "" },
        { "internal:timbres", "internal:timbres" },
        { "internal:v1:master", "internal:v1:master" },
        { "hosted:v2:abc-1-2", "hosted:v2:abc-1-2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyProcessorId(c.in), juce::String(c.out)) << c.in;
}

TEST(PluginIdentity, CategoryMeansInstrumentTable)
{
    struct Case { const char* category; bool instrument; };
    // The category is split at | , / and ; and each part is compared whole after trimming, so
    // Synthesizer and Instrumental don't count. In the quoted row the quotes keep Synth from
    // standing as a part of its own.
    const Case cases[] = {
        { "Instrument|Synth", true }, { "Fx, Synth", true }, { "Synthesizer", false },
        { "Instrumental", false },    { "", false },         { " VSTi ", true },
        { "Fx/Music Device", true },  { "Fx;Sampler", true }, { "Fx|Delay", false },
        { "\"Fx|Synth\"", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(categoryMeansInstrument(c.category), c.instrument) << c.category;
}

TEST(PluginIdentity, SystemAudioUnitFilter)
{
    // The AudioUnit prefix matches in any case. Ending in appl is not enough, since the aumu unit
    // stays, and neither is the aumx type without appl.
    EXPECT_TRUE(isNonMusicalSystemAudioUnitId("AudioUnit:Mixers/aumx,3dem,appl"));
    EXPECT_TRUE(isNonMusicalSystemAudioUnitId("audiounit:Generators/augn,ttsp,appl"));
    EXPECT_FALSE(isNonMusicalSystemAudioUnitId("AudioUnit:Synths/aumu,dls ,appl"));
    EXPECT_FALSE(isNonMusicalSystemAudioUnitId("AudioUnit:Mixers/aumx,3dem,xyz"));
    EXPECT_FALSE(isNonMusicalSystemAudioUnitId("/usr/lib/vst3/ZamComp.vst3"));

    juce::StringArray ids { "AudioUnit:Panners/aupn,sphr,appl", "/a.vst3", "AudioUnit:Synths/aumu,dls ,appl" };
    EXPECT_EQ(withoutNonMusicalSystemAudioUnits(ids), (juce::StringArray { "/a.vst3", "AudioUnit:Synths/aumu,dls ,appl" }));
}

TEST(PluginIdentity, KnownListOperations)
{
    juce::KnownPluginList list;
    auto synth = makeDesc("VST3", "/s.vst3", 1, 0);
    synth.name = "S";
    synth.category = "Fx|Synth";
    auto fx = makeDesc("VST3", "/f.vst3", 2, 0);
    fx.name = "F";
    fx.category = "Fx";
    auto inst = makeDesc("VST3", "/i.vst3", 3, 0);
    inst.name = "I";
    inst.isInstrument = true;
    inst.category = "Fx";
    list.addType(synth);
    list.addType(fx);
    list.addType(inst);

    // Only the "Fx|Synth" entry changes, hence 1, and the second pass finds nothing left to do. An
    // entry already flagged as an instrument keeps the flag although its category is plain Fx.
    EXPECT_EQ(normaliseInstrumentRoles(list), 1);
    EXPECT_EQ(normaliseInstrumentRoles(list), 0);
    for (const auto& d : list.getTypes())
        EXPECT_EQ(d.isInstrument, d.fileOrIdentifier != "/f.vst3") << d.fileOrIdentifier;

    list.addToBlacklist("AudioUnit:Mixers/aumx,3dem,appl");
    list.addToBlacklist("/Bad.vst3");
    EXPECT_EQ(removeSystemAudioUnitsFromList(list), 1);
    EXPECT_EQ(list.getBlacklistedFiles(), juce::StringArray { "/Bad.vst3" });

    // The last argument turns on case-insensitive matching; an empty id is not quarantined in
    // either case.
    EXPECT_TRUE(isPluginQuarantined(list, "/Bad.vst3", false));
    EXPECT_FALSE(isPluginQuarantined(list, "/bad.vst3", false));
    EXPECT_TRUE(isPluginQuarantined(list, "/bad.vst3", true));
    EXPECT_FALSE(isPluginQuarantined(list, "", true));
}

TEST(PluginIdentity, StripNames)
{
    auto a = makeDesc("VST3", "/a", 1, 0);
    a.name = "Piano";
    auto b = makeDesc("VST", "/b", 2, 0);
    b.name = " Piano ";
    b.manufacturerName = "M";
    auto c = makeDesc("VST3", "/c", 3, 0);
    c.name = "Organ";
    juce::Array<juce::PluginDescription> all { a, b, c };
    // The name " Piano " equals "Piano" once trimmed, so the format and maker are added to tell
    // the two apart, with a placeholder for the empty maker. "Organ" is unique and stays bare.
    EXPECT_EQ(describePluginForStrip(a, all), "Piano [VST3 | Fabricante desconhecido]");
    EXPECT_EQ(describePluginForStrip(c, all), "Organ");
    auto blank = c;
    blank.name = "  ";
    EXPECT_EQ(describePluginForStrip(blank, all), "Plugin");
}
