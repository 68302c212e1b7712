// Every ZIP entry name the checks accept lands inside the folder it is
// expanded in, at exactly the folder's path, "/" and the name: a table of
// hostile names (home-folder forms beginning with "~" among them) and a large
// generated set, made of characters and of raw bytes passed through the text
// door. A pack whose entries begin with "~" expands them as plain names.
#include "PackFixtures.h"

#include "library/services/PackExtraction.h"
#include "library/services/SafeZipExtract.h"
#include "platform/OutsideText.h"

#include <gtest/gtest.h>

#include <random>

using namespace TavrelDAWServices;

namespace zipentrynamestest
{
// The name as the checks see it: trimmed, backslashes as "/", no trailing "/".
juce::String expectedRelative(const juce::String& name)
{
    auto path = name.trim().replaceCharacter('\\', '/');
    while (path.endsWithChar('/'))
        path = path.dropLastCharacters(1);
    return path;
}

void expectInside(const juce::File& folder, const juce::String& name)
{
    if (!isSafeZipEntryPath(name))
        return;
    const auto target = zipEntryTarget(folder, name);
    EXPECT_TRUE(liesInsideFolder(target, folder)) << name << " -> " << target.getFullPathName();
    EXPECT_EQ(target.getFullPathName(), folder.getFullPathName() + "/" + expectedRelative(name)) << name;
}
} // namespace zipentrynamestest

using namespace zipentrynamestest;

TEST(ZipEntryNames, EveryAcceptedNameLandsInsideTheFolder)
{
    const juce::File folder("/tmp/tavrel-staging/.installing-coral-1f");
    const char* const table[] = { "~",         "~/",       "~/x.wav",   "~root",   "~root/.ssh/authorized_keys",
                                  "~nobody/x", "~x.wav",   "~~",        "~.",      "~/../x",
                                  " ~/x.wav",  "~\\x.wav", "a/~/b.wav", "a/~root", "$HOME/x",
                                  "%HOME%/x",  "sounds/~", ".~",        "~ /x",    "~\t/x",
                                  "/~/x",      "..~/x",    "~..",       "...",     "a/.../b",
                                  "é/~ç.wav",  "a\\..\\b", "a/b/",      "  a  " };
    int accepted = 0;
    for (const auto* name : table)
    {
        const auto text = juce::String(juce::CharPointer_UTF8(name));
        accepted += isSafeZipEntryPath(text) ? 1 : 0;
        expectInside(folder, text);
    }
    EXPECT_GE(accepted, 20) << "most of the table is accepted: the test is of where they land";

    // Names drawn from the characters that matter to paths.
    static const char* const pieces[] = { "a",        ".",    "/", "\\", "~",  " ",     ":",           "\t",
                                          "\xc3\xa9", "\x7f", "-", "$",  "..", "~root", "\xe2\x80\xae" };
    std::mt19937 random(65);
    int generated = 0;
    for (int i = 0; i < 20000; ++i)
    {
        juce::String name;
        for (int n = 1 + (int) (random() % 8); --n >= 0;)
            name << juce::String(juce::CharPointer_UTF8(pieces[random() % std::size(pieces)]));
        generated += isSafeZipEntryPath(name) ? 1 : 0;
        expectInside(folder, name);
    }
    EXPECT_GT(generated, 1000);

    // Raw bytes, as an archive holds them: only what the door lets through is a name.
    for (int i = 0; i < 20000; ++i)
    {
        std::string bytes((size_t) (1 + random() % 8), '\0');
        for (auto& c : bytes)
            c = random() % 3 == 0 ? (char) (random() % 256) : "a./\\~ \xc3\xa9\xfd"[random() % 10];
        if (const auto name = tavrel::text::fromOutsideBytes(bytes.data(), bytes.size(), 4096))
            expectInside(folder, *name);
    }
}

TEST(ZipEntryNames, APackWithTildeNamesExpandsThemAsPlainNames)
{
    servicetest::Sandbox sandbox;
    auto pack = packtest::pack("coral", 1, 5000);
    juce::File staging;
    auto journal = packtest::freshJournal(pack, staging);
    const auto part = sandbox.root.getChildFile("part-0.zip");
    ASSERT_TRUE(packtest::makeZip(
        part, packtest::zipSpec({ packtest::textEntry("~x.wav", "1"), packtest::textEntry("~/y.wav", "2"),
                                  packtest::textEntry("a/~root/z.wav", "3") })));
    const auto homeBefore = packtest::filesBelow(sandbox.root.getChildFile("home"));
    const PackInstallContext context { pack, [] { return false; }, [](double, const juce::String&) {} };
    const auto r = extractPart(context, packtest::libraries(), part, staging, journal, 0);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ(staging.getChildFile("a/~root/z.wav").loadFileAsString(), "3");
    EXPECT_EQ(juce::File(staging.getFullPathName() + "/~x.wav").loadFileAsString(), "1");
    EXPECT_EQ(juce::File(staging.getFullPathName() + "/~/y.wav").loadFileAsString(), "2");
    EXPECT_EQ(packtest::filesBelow(sandbox.root.getChildFile("home")), homeBefore) << "nothing in the home folder";
}

// One rule for the names of packs, backups and the packages an import takes
// in: a pack refuses what the backup reader refuses (tests/nord/memory's
// import and backup rules run the same names through a real backup).
TEST(ZipEntryNames, APacksNamesFollowTheRuleOfBackupsAndImports)
{
    const std::pair<juce::String, bool> table[] = {
        { "Piano/Grand/bom.npno", true },
        { juce::String("Piano/a") + juce::String::charToString(1) + "b.npno", false },
        { "Piano/a\nb.npno", false },
        { "Piano/" + juce::String::repeatedString("a", 4990) + ".npno", false },
        { "Piano/" + juce::String::repeatedString("a", 4000) + ".npno", true },
        { "Piano/../../fora.npno", false },
        { "C:/fora.npno", false },
        { "Piano/x:y.npno", false },
        { "Piano//x.npno", false },
        { "Piano/./x.npno", false },
        { "Piano/", true },
    };
    for (const auto& [name, accepted] : table)
        EXPECT_EQ(isSafeZipEntryPath(name), accepted) << name.substring(0, 40).quoted();
}
