/*
 * Builds small piano and sample libraries and checks how the resolver indexes, finds, names, loads
 * and caches their entries. The Library fixture writes generated files to a temporary folder and
 * scans them once, so its tests start from a filled index. A piano lookup tries the index, then
 * the catalogue's name, then the category, and the tests give each stage an identifier that the
 * earlier ones miss. Later tests cover rescans, bundles on disk or in memory, and the limit on
 * cached banks.
 */
#include "NpnoTestWriter.h"
#include "NsmpTestWriter.h"

#include "nord/engine/formats/NordLibraryResolver.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace tavreldaw::nord;

namespace
{
// One strike of 300 frames, with different values on the two channels, is enough for the resolver
// to load a bank. The family word is cut to its low byte.
std::vector<std::uint8_t> pianoBytes(const char* storedName, std::uint32_t identifier, std::uint8_t modelType, std::uint16_t familyWord = 9)
{
    nordtest::PianoFile f;
    f.storedName = storedName;
    f.identifier = identifier;
    f.modelType = modelType;
    f.familyCode = (std::uint8_t) familyWord;
    nordtest::PianoStroke s;
    for (int i = 0; i < 300; ++i)
        s.samples[0].push_back(i % 50), s.samples[1].push_back(-(i % 40));
    f.strokes.push_back(s);
    return f.bytes();
}

std::vector<std::uint8_t> sampleBytes(std::uint16_t wordA, std::uint16_t wordB)
{
    std::vector<std::int32_t> wave;
    for (int i = 0; i < 400; ++i)
        wave.push_back((i * 37) % 500 - 250);
    const auto stream = nordtest::encodeStream(2, { wave }, { { 400, 1, 12 } });
    nordtest::SampleFile f;
    f.add("map", 21, nordtest::newestMap({ { 60, 0, 127, 0, 127, 7 } })).add("stk", 11, nordtest::StkChunk {}.data(stream.bytes));
    auto b = f.bytes();
    // Both words are stored low byte first in bytes 12 to 15, over what the builder put there, so
    // this must follow bytes(). The words 3 and 0 make the number 300 used in the lookups.
    b[12] = (std::uint8_t) wordA, b[13] = (std::uint8_t) (wordA >> 8);
    b[14] = (std::uint8_t) wordB, b[15] = (std::uint8_t) (wordB >> 8);
    return b;
}

// ASSERT_TRUE needs a void function and leaves only this helper on failure; the calling test goes
// on. The parent folder is made first, so paths with subfolders work.
void write(const juce::File& f, const std::vector<std::uint8_t>& b)
{
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE(f.replaceWithData(b.data(), b.size()));
}

struct Library
{
    // Members are destroyed in reverse order, so the folder outlives the resolver that indexed its
    // files.
    tavreltest::TempDir dir;
    NordLibraryResolver resolver;

    Library()
    {
        // The file name and the stored name differ on purpose: lookups can use spellings of the
        // former, while the label comes from the latter.
        write(dir.file().getChildFile("Pianos/Lib__White_Grand_XL_6.3.npno"), pianoBytes("White Grand # XL", 1111, 5));
        write(dir.file().getChildFile("Pianos/Suitcase Mk I.npno"), pianoBytes("Suitcase Mk I", 2222, 2));
        write(dir.file().getChildFile("Samples/Factory__Warm Pad.nsmp4"), sampleBytes(3, 0)); // number 300
        write(dir.file().getChildFile("Samples/deep/too/far.nsmp4"), sampleBytes(1, 1));
        write(dir.file().getChildFile("notes.txt"), { 'x' });
        // A depth of 1 reaches the files directly in Pianos and Samples. Those two pianos and one
        // sample make the index size of 3; the text file is not counted.
        scanNordLibrary(resolver, dir.file(), 1);
    }
};
} // namespace

TEST(NordLibraryResolver, ScanAndLookUpByIdentifierCatalogueAndCategory)
{
    Library lib;
    EXPECT_EQ(lib.resolver.size(), 3u); // the file two folders down is past depth 1

    // Category -1 stands for no category, so a hit here rests on the identifier alone.
    const auto byId = lib.resolver.findPianoEntry(2222, -1);
    ASSERT_TRUE(byId.has_value());
    EXPECT_EQ(byId->name, "Suitcase Mk I");
    EXPECT_EQ(byId->category, 2);
    // By the hash of a spelling of its name.
    EXPECT_EQ(lib.resolver.findPianoEntry(hashNordLibraryName("White Grand XL 6.3"), -1)->identifier, 1111u);
    // Unknown to the index, known to the catalogue: "white grand" by name.
    EXPECT_EQ(lib.resolver.findPianoEntry(79517330u, -1)->identifier, 1111u);
    // Neither: the first piano of the category.
    EXPECT_EQ(lib.resolver.findPianoEntry(999, 2)->identifier, 2222u);
    EXPECT_FALSE(lib.resolver.findPianoEntry(999, 4).has_value());

    // The label is the stored name "White Grand # XL" without its mark. The next three lines step
    // down through the fallbacks: the catalogue's name, a name for the category, and a general
    // name when the category is not known either.
    EXPECT_EQ(lib.resolver.getPianoDisplayName(1111, -1), "White Grand XL");
    EXPECT_EQ(lib.resolver.getPianoDisplayName(1770716052u, -1), "Soft Grand");
    EXPECT_EQ(lib.resolver.getPianoDisplayName(999, 4), "DigiGrand 1");
    EXPECT_EQ(lib.resolver.getPianoDisplayName(999, 7), "Nord Grand");

    const auto sample = lib.resolver.findSampleEntry(0, 300);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(lib.resolver.getSampleDisplayName(0, 300), "Warm Pad");
    // A number that is not in the library is shown as part of the label, except 0, which gives the
    // plain name.
    EXPECT_EQ(lib.resolver.getSampleDisplayName(0, 301), "Sample #301");
    EXPECT_EQ(lib.resolver.getSampleDisplayName(0, 0), "Nord Sample");

    EXPECT_EQ(lib.resolver.listPianoEntries(-1).size(), 2u);
    EXPECT_EQ(lib.resolver.listPianoEntries(0).size(), 1u);
    EXPECT_EQ(lib.resolver.listSampleEntries().size(), 1u);

    const auto piano = lib.resolver.loadPianoBank(*byId);
    ASSERT_NE(piano, nullptr);
    EXPECT_TRUE(piano->loaded);
    EXPECT_EQ(lib.resolver.loadPianoBank(*byId), piano); // cached
    const auto pad = lib.resolver.loadSampleBank(*sample);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->samples.size(), 1u);
}

// The substitute notice: a catalogue piano the library lacks, named by the
// catalogue, with the installed piano of its category that plays instead.
TEST(NordLibraryResolver, EntryInfoOfMissingCataloguePianos)
{
    Library lib;
    struct Case
    {
        std::uint32_t identifier;
        int category;
        bool valid;
        const char* name;
        const char* subtitle;
    };
    // The fourth row is not in the index, but its catalogue name "white grand" matches the
    // installed piano 1111, so there is nothing to report. The third is valid with an empty
    // subtitle because category 3 has no piano to play instead.
    for (const auto& c : { Case { 1770716052u, 0, true, "Soft Grand", "White Grand XL" },  // catalogue, not installed
                           Case { 4256537213u, 2, true, "Vibraphone", "Suitcase Mk I" },    // electric: the suitcase plays
                           Case { 550238836u, 3, true, "Clavinet D6", "" },                // no clavinet installed
                           Case { 79517330u, 0, false, "", "" },                          // installed under its catalogue name
                           Case { 2222u, 2, false, "", "" },                               // in the index
                           Case { 999u, 0, false, "", "" } })                              // unknown to both
    {
        const auto info = lib.resolver.getEntryInfo(c.identifier, c.category);
        EXPECT_EQ(info.valid, c.valid) << c.identifier;
        EXPECT_EQ(info.name, c.name) << c.identifier;
        EXPECT_EQ(info.subtitle, c.subtitle) << c.identifier;
    }
}

TEST(NordLibraryResolver, RescansOnlyChangedFiles)
{
    Library lib;
    // The fixture has already scanned this folder, so this is a second pass over unchanged files
    // and must add nothing.
    scanNordLibrary(lib.resolver, lib.dir.file(), 1);
    EXPECT_EQ(lib.resolver.size(), 3u);
    const auto touched = lib.dir.file().getChildFile("Pianos/Suitcase Mk I.npno");
    // Five seconds ahead of now differs from the recorded time even on a file system that stores
    // coarse times.
    ASSERT_TRUE(touched.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(5)));
    scanNordLibrary(lib.resolver, lib.dir.file(), 1);
    // The changed file gets a new entry beside its old one, 3 + 1 = 4, and the listing below
    // merges the two by label.
    EXPECT_EQ(lib.resolver.size(), 4u);
    EXPECT_EQ(lib.resolver.listPianoEntries(-1).size(), 2u); // the same label is listed once
}

TEST(NordLibraryResolver, BundlesMetaHashesAndMemoryBundles)
{
    tavreltest::TempDir dir;
    juce::ZipFile::Builder builder;
    const auto piano = pianoBytes("Bundled Grand", 4444, 5);
    // The stream copies the bytes and the builder takes ownership of it. Level 0 stores the entry
    // uncompressed.
    builder.addEntry(new juce::MemoryInputStream(piano.data(), piano.size(), true), 0, "Pianos/Bundled Grand.npno", juce::Time());
    // The hash differs from the 4444 stored inside the piano, which shows which of the two becomes
    // the entry's identifier.
    const juce::String meta = "<backup product_id=\"46\"><file name=\"Pianos/Bundled Grand.npno\" hash=\"0x5555\"/></backup>";
    builder.addEntry(new juce::MemoryInputStream(meta.toRawUTF8(), meta.getNumBytesAsUTF8(), true), 0, "meta.xml", juce::Time());
    juce::MemoryBlock zip;
    {
        // The stream trims the block to its real length when it is destroyed, so the scope has to
        // close before getSize() is used.
        juce::MemoryOutputStream out(zip, false);
        builder.writeToStream(out, nullptr);
    }
    const auto bundleFile = dir.file().getChildFile("Lib.ns4b");
    ASSERT_TRUE(bundleFile.replaceWithData(zip.getData(), zip.getSize()));

    NordLibraryResolver resolver;
    scanNordLibraryFiles(resolver, bundleFile);
    const auto entry = resolver.findPianoEntry(0x5555, -1);
    ASSERT_TRUE(entry.has_value()) << "the meta hash by path is the identifier";
    EXPECT_FALSE(resolver.findPianoEntry(4444, -1).has_value());
    EXPECT_NE(resolver.loadPianoBank(*entry), nullptr);

    auto memory = std::make_shared<NordBundleArchive>();
    ASSERT_TRUE(memory->openFromMemory(zip.getData(), zip.getSize(), "Mem.ns4b"));
    resolver.addMemoryBundle(memory);
    const auto pianos = resolver.listPianoEntries(-1);
    ASSERT_EQ(pianos.size(), 1u); // one label
    NordLibraryEntry inMemory = *entry;
    inMemory.bundleFile = juce::File();
    // The number after the marker is the bundle's position in the order of adding, and the path
    // inside it follows the colon. Clearing bundleFile above leaves this path as the only way to
    // the data.
    inMemory.path = "__MEMBUNDLE__0:Pianos/Bundled Grand.npno";
    juce::MemoryBlock data;
    EXPECT_TRUE(resolver.readEntryData(inMemory, data));
    EXPECT_EQ(data.getSize(), piano.size());
    // The same bundle offered again (a reload, a preview) is kept once.
    auto again = std::make_shared<NordBundleArchive>();
    ASSERT_TRUE(again->openFromMemory(zip.getData(), zip.getSize(), "Mem.ns4b"));
    // One call offers a new object with the same bytes and name, the other the same object again.
    // Neither may take position 1.
    resolver.addMemoryBundle(again);
    resolver.addMemoryBundle(memory);
    inMemory.path = "__MEMBUNDLE__1:Pianos/Bundled Grand.npno";
    EXPECT_FALSE(resolver.readEntryData(inMemory, data)) << "no second copy";
    // No digits, a position past the end, a number too large for an integer, a negative one and a
    // missing colon must each be refused without a read.
    for (const char* bad : { "__MEMBUNDLE__:x", "__MEMBUNDLE__1:x", "__MEMBUNDLE__99999999999999999999:x", "__MEMBUNDLE__-1:x",
                             "__MEMBUNDLE__0x" })
    {
        inMemory.path = bad;
        EXPECT_FALSE(resolver.readEntryData(inMemory, data)) << bad;
    }
}

TEST(NordLibraryResolver, EvictionKeepsBanksInUse)
{
    tavreltest::TempDir dir;
    NordLibraryResolver resolver;
    std::vector<std::shared_ptr<NpnoBank>> held;
    // Seventeen is one more than the cache keeps when banks are idle. The pointers in held mark
    // them as in use, so the count may pass the limit.
    for (int i = 0; i < 17; ++i)
    {
        const auto f = dir.file().getChildFile("Piano " + juce::String(i) + ".npno");
        write(f, pianoBytes("Piano", (std::uint32_t) (100 + i), 5));
        held.push_back(resolver.loadPianoBankByPath(f));
        ASSERT_NE(held.back(), nullptr);
    }
    EXPECT_EQ(resolver.cachedPianoBanks(), 17u);
    held.clear();
    const auto f = dir.file().getChildFile("Last.npno");
    write(f, pianoBytes("Last", 999, 5));
    EXPECT_NE(resolver.loadPianoBankByPath(f), nullptr);
    // With held emptied, loading the last piano makes eighteen, and two idle banks leave to bring
    // the count down to 16.
    EXPECT_EQ(resolver.cachedPianoBanks(), 16u);
    EXPECT_EQ(resolver.loadPianoBankByPath(dir.file().getChildFile("missing.npno")), nullptr);
}
