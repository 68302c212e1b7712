// Safe expansion of pack parts: hostile archives (escaping paths, links,
// duplicates, size and CRC lies, over-limit counts, Zip64 from Info-ZIP's
// `zip -fz`) are refused whole, with nothing written outside the staging
// folder, nothing left under an entry's name and nothing recorded in the
// journal; good parts expand exactly as their writer made them.
#include "PackFixtures.h"

#include "library/services/PackExtraction.h"
#include "library/services/SafeZipExtract.h"

#include <gtest/gtest.h>

using namespace TavrelDAWServices;
using packtest::sizedEntry;
using packtest::textEntry;
using servicetest::object;

namespace safezipextracttest
{
// Members are built in the order they stand here, and that order matters. The sandbox comes first
// so that HOME, TMPDIR and the data folder point into it before any path is worked out. The
// staging folder stands before the journal because freshJournal is handed it and fills it in while
// the journal is being initialised.
struct PartRun
{
    servicetest::Sandbox sandbox;
    // Two parts, so that a test can run index 1 after, or instead of, index 0.
    LibraryPack pack = packtest::pack("coral", 2, 100000000);
    juce::File staging;
    LibraryResumeJournal journal = packtest::freshJournal(pack, staging);
    juce::StringArray progress;

    juce::Result extract(const juce::File& part, int index = 0)
    {
        // The cancel callback always answers no, so a run ends only by success or refusal. The
        // progress callback drops the fraction and keeps the text, which lets a test compare
        // wording and order. It captures this, which is fine because the context lives no longer
        // than the call.
        const PackInstallContext context { pack, [] { return false; },
                                           [this](double, const juce::String& t) { progress.add(t); } };
        // The index counts from 0 while the messages count from 1: index 0 is reported as "parte
        // 1".
        return extractPart(context, packtest::libraries(), part, staging, journal, index);
    }
    juce::File part(int index) const { return sandbox.root.getChildFile("part-" + juce::String(index) + ".zip"); }
};

// One row of the refusal table. The message is the whole expected text, compared for equality, so
// a row also fixes whether the "Falha ao extrair a parte 1: " prefix is there.
struct HostileCase
{
    const char* label;
    juce::var spec;
    const char* message;
};

// Shared by the rows for bad paths, the link, the library's own marker at the top level and the
// declared size above the limit; the label tells them apart when one fails.
const char* const notAllowed = "Pack contem uma entrada ZIP nao permitida";

std::vector<HostileCase> hostileCases()
{
    using juce::var;
    const auto one = [](const juce::var& e) { return packtest::zipSpec({ e }); };
    // Overwrites one header field of entry 0 so that it disagrees with the data. Taking the spec
    // by value does not copy the object behind the var, so this edits the caller's object too;
    // that does no harm here because each row builds a new spec.
    const auto withPatch = [](juce::var spec, const char* field, juce::int64 value) {
        servicetest::set(spec, "patch",
                         juce::Array<juce::var> { object({ "entry", 0, "field", field, "value", value }) });
        return spec;
    };
    // One entry is really there, but the end record claims 7.
    auto eocd = packtest::zipSpec({ textEntry("a.wav", "x") });
    servicetest::set(eocd, "eocd_count", 7);
    // The link flag is set on an otherwise ordinary 9-byte entry, so the refusal can only come
    // from its type.
    auto link = sizedEntry("link.wav", 9);
    servicetest::set(link, "symlink", true);
    // The numbers sit one step past a limit or the truth. 1073741825 is 1 GiB plus one byte,
    // declared for an entry of only 10 bytes. 5001 is one more than the 5000 the test gives the
    // pack. 999 and 1001 lie on either side of the real 1000 bytes. The "duplicate" row fails only
    // at its second entry, so its first a.wav is already in staging, and the test below allows for
    // that.
    return {
        { "parent", one(textEntry("../x.wav", "x")), notAllowed },
        { "deep parent", one(textEntry("a/../../x.wav", "x")), notAllowed },
        { "backslash parent", one(textEntry("a\\..\\..\\x.wav", "x")), notAllowed },
        { "absolute", one(textEntry("/tmp/x.wav", "x")), notAllowed },
        { "drive", one(textEntry("C:/x.wav", "x")), notAllowed },
        { "empty segment", one(textEntry("a//b.wav", "x")), notAllowed },
        { "dot segment", one(textEntry("a/./b.wav", "x")), notAllowed },
        { "control character", one(textEntry("a/b\x01.wav", "x")), notAllowed },
        { "symbolic link", one(link), notAllowed },
        { "own marker", one(textEntry(".tavreldaw-library.json", "{}")), notAllowed },
        { "over 1 GiB declared", withPatch(one(sizedEntry("big.wav", 10)), "usize", 1073741825), notAllowed },
        { "folder with content", one(textEntry("sounds/", "x")), "Diretorio ZIP declarou conteudo inesperado" },
        { "more than the pack declares", one(sizedEntry("a.wav", 5001)), "Pack expandido excede o tamanho declarado" },
        { "no file", packtest::zipSpec({ textEntry("sounds/", "") }), "Pack nao contem nenhum arquivo instalavel" },
        { "entry count lie", eocd, "Pack possui uma quantidade de arquivos nao permitida" },
        { "duplicate", packtest::zipSpec({ textEntry("a.wav", "1"), textEntry("a.wav", "2") }),
          "Falha ao extrair a parte 1: Pack contem caminho de arquivo duplicado" },
        { "declares fewer bytes", withPatch(one(sizedEntry("a.wav", 1000, true)), "usize", 999),
          "Falha ao extrair a parte 1: ZIP expandiu alem do tamanho declarado ou terminou com erro" },
        { "declares more bytes", withPatch(one(sizedEntry("a.wav", 1000, true)), "usize", 1001),
          "Falha ao extrair a parte 1: ZIP terminou cedo ou falhou ao gravar" },
        { "stored, declares more bytes", withPatch(one(sizedEntry("a.wav", 1000)), "usize", 1001),
          "Falha ao extrair a parte 1: ZIP terminou cedo ou falhou ao gravar" },
        { "wrong CRC", withPatch(one(sizedEntry("a.wav", 1000, true)), "crc", 12345),
          "Falha ao extrair a parte 1: ZIP expandiu alem do tamanho declarado ou terminou com erro" },
    };
}
} // namespace safezipextracttest

using namespace safezipextracttest;

TEST(SafeZipExtract, HostileArchivesAreRefusedWithNothingOutsideStagingAndNothingRecorded)
{
    const auto cases = hostileCases();
    // The archives are built in a folder apart from the sandboxes, so that a sandbox listing holds
    // nothing but the one part copied into it.
    tavreltest::TempDir made;
    std::vector<std::pair<juce::File, juce::var>> zips;
    // Each archive is named by its row number and pushed in row order, so zips[i] belongs to
    // cases[i].
    for (size_t i = 0; i < cases.size(); ++i)
        zips.push_back({ made / (juce::String((int) i) + ".zip"), cases[i].spec });
    ASSERT_TRUE(packtest::makeZips(zips));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.label);
        // A new sandbox, staging folder and journal for each row keep the leftovers of one refusal
        // from affecting the next.
        PartRun run;
        // The pack and the journal each hold this size, so both are lowered together. At 5000 the
        // 5001-byte entry is one byte too many, while the 1000-byte rows fit and reach the check
        // they are meant for.
        run.pack.installed_bytes = 5000;
        run.journal.installed_bytes = 5000;
        ASSERT_TRUE(zips[i].first.copyFileTo(run.part(0)));
        // Taken after the part is copied in, so the comparison below also notices a part that was
        // deleted or renamed.
        const auto before = packtest::filesBelow(run.sandbox.root);
        const auto r = run.extract(run.part(0));
        EXPECT_EQ(r.getErrorMessage(), c.message);
        // Nothing appeared anywhere but inside the staging folder.
        juce::StringArray after;
        // The listed paths are relative to the sandbox root. Leaving out the staging prefix keeps
        // every other file, including journals and temporary files beside the staging folder.
        for (const auto& f : packtest::filesBelow(run.sandbox.root))
            if (!f.startsWith("data/Libraries/.installing-coral-1f/"))
                after.add(f);
        EXPECT_EQ(after, before);
        // No file under the entry's own name, no temporary file, no record.
        for (const auto& f : packtest::filesBelow(run.staging))
            EXPECT_TRUE(f == "a.wav" && juce::String(c.label) == "duplicate") << f;
        // The record in memory must stay unset as well as the one on disk: a part marked as
        // extracted would count towards the totals of later parts.
        EXPECT_FALSE(run.journal.parts[0].extracted);
        EXPECT_FALSE(packtest::libraries().getChildFile(".install-resume-coral.json").exists());
        // A refused part stays where it was; only a successful run removes it.
        EXPECT_TRUE(run.part(0).existsAsFile());
    }
}

TEST(SafeZipExtract, EntryPathRules)
{
    // Blanks around a name and backslashes are accepted. One trailing slash marks a folder, so
    // "a/" passes, but "a//" has an empty segment and fails. The marker's name is refused only at
    // the top level, which is why it passes under docs/.
    const struct
    {
        const char* name;
        bool safe;
    } cases[] = { { "a.wav", true },
                  { "sounds/", true },
                  { "sounds/a.wav", true },
                  { " sounds\\a.wav ", true },
                  { "docs/.tavreldaw-library.json", true },
                  { "", false },
                  { "/", false },
                  { "a/", true },
                  { "a//", false },
                  { "..", false },
                  { "a/..", false },
                  { "./a", false },
                  { "a:b", false },
                  { "a\x7f", false },
                  { "a\tb", false } };
    for (const auto& c : cases)
        EXPECT_EQ(isSafeZipEntryPath(c.name), c.safe) << c.name;
    // The length limit is inclusive: 4096 characters pass and 4097 do not.
    EXPECT_TRUE(isSafeZipEntryPath(juce::String::repeatedString("a", 4096)));
    EXPECT_FALSE(isSafeZipEntryPath(juce::String::repeatedString("a", 4097)));
    // Only the last path segment decides, by a leading dot or an installing- or backup- prefix in
    // either letter case. The folders need not exist.
    EXPECT_TRUE(isTemporaryLibraryFolderName(juce::File("/l/.x")));
    EXPECT_TRUE(isTemporaryLibraryFolderName(juce::File("/l/Installing-x")));
    EXPECT_TRUE(isTemporaryLibraryFolderName(juce::File("/l/BACKUP-x")));
    EXPECT_FALSE(isTemporaryLibraryFolderName(juce::File("/l/coral")));
}

TEST(SafeZipExtract, GoodPartExpandsRecordsItselfAndReportsEvery32Entries)
{
    PartRun run;
    // A folder entry and a nested marker come first: the folder counts as an entry but not as a
    // file, and the marker expands like any other file.
    juce::Array<juce::var> entries { textEntry("sounds/", ""), textEntry("docs/.tavreldaw-library.json", "{}") };
    // The loop stops at 34 entries, so i runs from 0 to 31. Sizes go from 100 to 1247 bytes and no
    // two are equal, so contents written under the wrong name would show up as a wrong size.
    for (int i = 0; entries.size() < 34; ++i)
        entries.add(sizedEntry("sounds/deep/n" + juce::String(i) + ".wav", 100 + i * 37, i % 2 == 0));
    ASSERT_TRUE(packtest::makeZips({ { run.part(0), packtest::zipSpec(entries) },
                                     { run.part(1), packtest::zipSpec({ sizedEntry("sounds/deep/n0.wav", 5) }) } }));
    // Info-ZIP's lister of the same archive says what each entry holds.
    juce::String listing;
    ASSERT_EQ(tavreltest::runTool({ "zipinfo", run.part(0).getFullPathName() }, &listing), 0);
    const auto r = run.extract(run.part(0));
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    // A report comes at entry 1, then 32 entries later at 33, and once more at the last entry, 34,
    // although it is off that step.
    EXPECT_EQ(run.progress, juce::StringArray({ "Instalando arquivo 1 de 34 da parte 1...",
                                                "Instalando arquivo 33 de 34 da parte 1...",
                                                "Instalando arquivo 34 de 34 da parte 1..." }));
    juce::int64 bytes = 0;
    int files = 0;
    for (const auto& line : juce::StringArray::fromLines(listing.trim()))
    {
        // A run of blanks gives empty tokens, which are dropped below so that the column numbers
        // hold: the size is the fourth word and the name the last. This works only because no name
        // in the archive contains a blank.
        const auto fields = juce::StringArray::fromTokens(line, " ", "");
        juce::StringArray words;
        for (const auto& f : fields)
            if (f.isNotEmpty())
                words.add(f);
        if (words.size() < 9 || !(line.startsWith("-") || line.startsWith("d")))
            continue; // the header and total lines
        const auto name = words[words.size() - 1];
        const auto size = words[3].getLargeIntValue();
        if (name.endsWith("/"))
        {
            EXPECT_TRUE(run.staging.getChildFile(name).isDirectory()) << name;
            continue;
        }
        EXPECT_EQ(run.staging.getChildFile(name).getSize(), size) << name;
        bytes += size;
        ++files;
    }
    // 34 entries less the one folder. The count also guards the parsing: if the listing had
    // another layout and every line were skipped, the loop would check nothing and this would
    // fail.
    EXPECT_EQ(files, 33);
    EXPECT_EQ(packtest::filesBelow(run.staging).size(), 33);
    const auto& record = run.journal.parts[0];
    EXPECT_TRUE(record.extracted);
    // The folder entry is included here but not in file_count, hence 34 against 33.
    EXPECT_EQ(record.entry_count, 34);
    EXPECT_EQ(record.file_count, 33);
    EXPECT_EQ(record.expanded_bytes, bytes);
    // Reading the journal back from disk shows that the record was saved and not just set in
    // memory.
    LibraryResumeJournal back;
    ASSERT_TRUE(readResumeJournal(packtest::libraries().getChildFile(".install-resume-coral.json"), back));
    EXPECT_TRUE(back.parts[0].extracted);
    EXPECT_FALSE(run.part(0).exists()); // the part file goes once recorded

    // A second part naming a file of the first is a duplicate.
    EXPECT_EQ(run.extract(run.part(1), 1).getErrorMessage(),
              "Falha ao extrair a parte 2: Pack contem caminho de arquivo duplicado");
    EXPECT_FALSE(run.journal.parts[1].extracted);
}

TEST(SafeZipExtract, EntryCountsAddUpOverThePartsOfThePack)
{
    PartRun run;
    // The journal is filled in by hand as if part 1 had been expanded, which avoids building an
    // archive of a quarter of a million entries.
    run.journal.parts[0].extracted = true;
    run.journal.parts[0].entry_count = 249999;
    run.journal.parts[0].file_count = 1;
    run.journal.parts[0].expanded_bytes = 10;
    ASSERT_TRUE(packtest::makePlainZip(run.part(1), { { "a.wav", "1" }, { "b.wav", "2" } }));
    EXPECT_EQ(run.extract(run.part(1), 1).getErrorMessage(), "Pack possui uma quantidade de arquivos nao permitida");
    // The limit is 250000 and inclusive: 249999 + 2 = 250001 was refused above, and 249998 + 2 =
    // 250000 passes. The same part can be used again because a refusal leaves it in place.
    run.journal.parts[0].entry_count = 249998;
    EXPECT_TRUE(run.extract(run.part(1), 1).wasOk());
}

TEST(SafeZipExtract, Zip64ArchivesOfInfoZipExpandAndHostileOnesAreRefused)
{
    PartRun run;
    const auto tree = run.sandbox.root.getChildFile("tree");
    ASSERT_TRUE(tree.getChildFile("xx").createDirectory().wasOk());
    // The fixed seed gives the same bytes on each run, and random bytes hardly compress, so the
    // archive carries a real amount of data.
    juce::Random random(7);
    juce::MemoryBlock noise(300000);
    random.fillBitsRandomly(noise.getData(), noise.getSize());
    ASSERT_TRUE(tree.getChildFile("xx/b.wav").replaceWithData(noise.getData(), noise.getSize()));
    ASSERT_TRUE(tree.getChildFile("xx/c.wav").replaceWithText("piano"));
    // Changing into the tree first makes the stored names start with xx/ instead of a full path.
    // The archive is written outside the tree, so zip cannot pick up its own output.
    const auto zip64 = [&](const juce::File& out) {
        return tavreltest::runTool(
                   { "sh", "-c",
                     "cd \"" + tree.getFullPathName() + "\" && zip -q -fz -r \"" + out.getFullPathName() + "\" xx" })
               == 0;
    };
    ASSERT_TRUE(zip64(run.part(0)));
    // Loaded now because the successful run further down removes the part file.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(run.part(0).loadFileAsData(bytes));
    // Info-ZIP's own lister: the entries need a Zip64 reader (version 4.5).
    juce::String info;
    ASSERT_EQ(tavreltest::runTool({ "zipinfo", "-v", run.part(0).getFullPathName() }, &info), 0);
    // Without this check, a zip command that wrote an ordinary archive would let the test pass
    // while leaving Zip64 untried.
    ASSERT_TRUE(info.contains("minimum software version required to extract:   4.5")) << info;
    const auto hostile = run.sandbox.root.getChildFile("hostile.zip");
    juce::MemoryBlock patched(bytes);
    {
        auto* p = static_cast<char*>(patched.getData());
        int replaced = 0;
        // The bound i + 8 keeps the comparison inside the block. Old and new name are both 8 bytes
        // long, so no length or offset in the archive has to change.
        for (size_t i = 0; i + 8 <= patched.getSize(); ++i)
            if (std::memcmp(p + i, "xx/b.wav", 8) == 0)
            {
                std::memcpy(p + i, "../b.wav", 8);
                ++replaced;
            }
        ASSERT_EQ(replaced, 2); // the local header and the central record
    }
    ASSERT_TRUE(hostile.replaceWithData(patched.getData(), patched.getSize()));

    // The altered archive goes first, while staging is still empty, so the check for leftovers
    // means something. The good part then expands with the same journal and staging, which shows
    // that the refusal left nothing in its way.
    EXPECT_EQ(run.extract(hostile).getErrorMessage(), notAllowed);
    EXPECT_FALSE(run.staging.getChildFile("../b.wav").exists());
    EXPECT_TRUE(packtest::filesBelow(run.staging).isEmpty());

    const auto r = run.extract(run.part(0));
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ(packtest::sha256Of(run.staging.getChildFile("xx/b.wav")),
              packtest::sha256Of(tree.getChildFile("xx/b.wav")));
    EXPECT_EQ(run.staging.getChildFile("xx/c.wav").loadFileAsString(), "piano");
}

TEST(SafeZipExtract, StagingWalkRefusesLinksAndWrongMarkers)
{
    PartRun run;
    // create() also makes the missing parent folder, which writing the text alone would not do.
    run.staging.getChildFile("a/b.wav").create();
    run.staging.getChildFile("a/b.wav").replaceWithText("12345");
    StagingStats stats;
    ASSERT_TRUE(validateStaging(run.staging, run.pack, {}, stats).wasOk());
    EXPECT_EQ(stats.fileCount, 1);
    EXPECT_EQ(stats.byteTotal, 5);

    // The id matches and only the version is one too high, so it is the version that causes the
    // refusal.
    run.staging.getChildFile(".tavreldaw-library.json")
        .replaceWithText("{\"id\":\"coral\",\"version\":" + juce::String(run.pack.version + 1) + "}");
    EXPECT_EQ(validateStaging(run.staging, run.pack, {}, stats).getErrorMessage(),
              "Staging contem marker final invalido");
    run.staging.getChildFile(".tavreldaw-library.json")
        .replaceWithText("{\"id\":\"coral\",\"version\":" + juce::String(run.pack.version) + "}");
    ASSERT_TRUE(validateStaging(run.staging, run.pack, {}, stats).wasOk());
    // The same stats object is passed again and still reads 1, so each walk starts its count
    // afresh.
    EXPECT_EQ(stats.fileCount, 1); // the marker is not counted

    ASSERT_TRUE(run.sandbox.root.getChildFile("outside").createDirectory().wasOk());
    // Called on the link's target, with the link to create as the argument. The target is a real
    // folder beside staging, so the refusal is not due to a dangling link.
    ASSERT_TRUE(run.sandbox.root.getChildFile("outside").createSymbolicLink(run.staging.getChildFile("a/l"), true));
    EXPECT_EQ(validateStaging(run.staging, run.pack, {}, stats).getErrorMessage(),
              "Staging contem caminho ou link nao permitido");
    // The link is still there, yet the answer is the cancellation: the callback is asked before
    // the walk gets as far as the link.
    EXPECT_EQ(validateStaging(
                  run.staging, run.pack, [] { return true; }, stats)
                  .getErrorMessage(),
              "Validacao do staging cancelada");
    EXPECT_EQ(validateStaging(run.staging.getChildFile("none"), run.pack, {}, stats).getErrorMessage(),
              "Staging da biblioteca esta ausente");
}
