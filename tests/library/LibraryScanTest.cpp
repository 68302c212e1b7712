// The library scan and the timbre index: the Part's naming cases in split mode, a
// library of real audio files (written by sox) in category folders scanned into the
// index, the index file's format and its refusals, and bad input (unreadable files,
// names that are not UTF-8, symbolic-link loops, empty and very large folders).
#include "LibrarySandbox.h"

#include "library/LibraryScan.h"
#include "library/TimbreIndex.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using librarytest::touch;

namespace
{
const LibraryTimbre* find(const std::vector<LibraryTimbre>& list, const juce::String& name)
{
    for (auto& t : list)
        if (t.name == name)
            return &t;
    return nullptr;
}

std::vector<LibraryTimbre> scan(const juce::File& folder)
{
    return scanLibraryRootTimbres(folder, nullptr);
}
} // namespace

TEST(LibraryScan, SplitModeNamesFromThePart)
{
    librarytest::Sandbox box;
    const auto imported = box.live.getChildFile("Imported");
    struct Case
    {
        const char* file;
        const char* timbre;
    };
    const Case cases[] = {
        { "Grand-C3-V5-1.wav", "Grand" },      { "Grand-C-1-V5-1.wav", "Grand" }, { "Pad Warm 60 100.wav", "Pad Warm" },
        { "Pad_Warm_60_200.wav", "Pad Warm" }, { "03 Strings.wav", "Strings" },   { "F#2-3.wav", "Ambiencia" },
    };
    for (auto& c : cases)
        touch(imported.getChildFile(c.file));
    touch(imported.getChildFile("0 Strings.wav"));
    touch(imported.getChildFile("Grand-C3-V0-1.wav"));
    librarytest::LogLines log;
    const auto list = scan(box.live);
    for (auto& c : cases)
    {
        const auto* t = find(list, c.timbre);
        ASSERT_NE(t, nullptr) << c.file;
        bool holds = false;
        for (auto& f : t->files)
            holds = holds || f.getFileName() == c.file;
        EXPECT_TRUE(holds) << c.file;
    }
    EXPECT_EQ(find(list, "Ambiencia")->category, "AMBIENCIAS");
    EXPECT_EQ(find(list, "Grand")->files.size(), 2); // V0 matches no rule
    EXPECT_EQ(find(list, "Pad Warm")->files.size(), 2);
    // Byte order of names.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_LT(std::strcmp(list[i - 1].name.toRawUTF8(), list[i].name.toRawUTF8()), 0);
    const auto line = log.first("arquivo(s) ignorado(s) em " + imported.getFullPathName());
    EXPECT_TRUE(line.startsWith("BIBLIOTECA: 2 arquivo(s) ignorado(s)")) << line;
    EXPECT_TRUE(line.contains("0 Strings.wav")) << line;
    EXPECT_TRUE(line.contains("(nome fora dos padroes reconhecidos)")) << line;
}

TEST(LibraryScan, FolderOf120IsOneTimbreAnd121IsSplit)
{
    librarytest::Sandbox box;
    for (int n : { 120, 121 })
    {
        const auto folder = box.live.getChildFile("Keys " + juce::String(n));
        for (int i = 0; i < n; ++i)
            touch(
                folder.getChildFile("Stage Keys " + juce::String(i % 128) + " " + juce::String(1 + i / 128) + ".wav"));
    }
    const auto list = scan(box.live);
    ASSERT_NE(find(list, "Keys 120"), nullptr);
    EXPECT_EQ(find(list, "Keys 120")->files.size(), 120);
    EXPECT_EQ(find(list, "Keys 120")->category, "EP & TECLAS"); // "keys"
    EXPECT_EQ(find(list, "Keys 121"), nullptr);
    ASSERT_NE(find(list, "Stage Keys"), nullptr);
    EXPECT_EQ(find(list, "Stage Keys")->files.size(), 121);
}

TEST(LibraryScan, MacosxFoldersAndDepthAndSideCars)
{
    librarytest::Sandbox box;
    touch(box.live.getChildFile("__MACOSX/Ghost/a.wav"));
    touch(box.live.getChildFile("__macosx/Kept/a.wav"));
    auto deep = box.live;
    for (int level = 1; level <= 7; ++level)
    {
        deep = deep.getChildFile("L" + juce::String(level));
        touch(deep.getChildFile("x.wav"));
    }
    // A side-car names the timbre and gives a category the folder lacks.
    const auto side = box.live.getChildFile("Vox 1");
    touch(side.getChildFile("v.flac"));
    side.getChildFile("info.json").replaceWithText(R"({"name":"Choir Ahh","category":"Pad"})");
    const auto list = scan(box.live);
    EXPECT_EQ(find(list, "Ghost"), nullptr);
    EXPECT_NE(find(list, "Kept"), nullptr);
    EXPECT_NE(find(list, "L6"), nullptr);
    EXPECT_EQ(find(list, "L7"), nullptr); // the eighth level is not walked
    ASSERT_NE(find(list, "Choir Ahh"), nullptr);
    EXPECT_EQ(find(list, "Choir Ahh")->category, "PADS");
}

// A library laid out as users have it: category folders, one timbre per folder in
// WAV, FLAC and AIFF (Ogg Vorbis files are not library samples: the scan lists
// .aif, .aiff, .wav and .flac only), a timbre profile file, an installed pack.
TEST(LibraryScan, GeneratedLibraryIsIndexedAndTheIndexIsReused)
{
    if (!librarytest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    librarytest::Sandbox box;
    const auto piano = box.live.getChildFile("Pianos/Concert Grand");
    for (auto* n : { "Concert Grand-C3-V100-1.wav", "Concert Grand-C4-V100-1.wav" })
        ASSERT_TRUE(librarytest::soxTone(piano.getChildFile(n)));
    piano.getChildFile("tavreldaw-timbre.json").replaceWithText(R"({"tone":{"octave":1}})");
    ASSERT_TRUE(librarytest::soxTone(box.live.getChildFile("Pads/Warm Air/Warm Air C3.flac")));
    ASSERT_TRUE(librarytest::soxTone(box.live.getChildFile("Strings/Cello Section/cello.aiff")));
    ASSERT_TRUE(librarytest::soxTone(box.live.getChildFile("Ambient/Choir Drone/drone.ogg")));
    const auto pack = box.root.getChildFile("data/Libraries/worship-pads");
    ASSERT_TRUE(librarytest::soxTone(pack.getChildFile("Shimmer/shimmer.wav")));
    pack.getChildFile(".tavreldaw-library.json")
        .replaceWithText(R"({"id":"worship-pads","name":"Worship Pads","version":2})");

    librarytest::LogLines log;
    const auto list = rebuildTimbreIndex(nullptr, true);
    ASSERT_EQ(list.size(), 4u);
    struct Expect
    {
        const char* name;
        const char* category;
        const char* library;
        int files;
    };
    for (auto e :
         { Expect { "Concert Grand", "PIANOS", "Tavrel Live", 2 }, Expect { "Warm Air", "PADS", "Tavrel Live", 1 },
           Expect { "Cello Section", "STRINGS", "Tavrel Live", 1 }, Expect { "Shimmer", "PADS", "Worship Pads", 1 } })
    {
        const auto* t = find(list, e.name);
        ASSERT_NE(t, nullptr) << e.name;
        EXPECT_EQ(t->category, e.category) << e.name;
        EXPECT_EQ(t->library, e.library) << e.name;
        EXPECT_EQ(t->files.size(), e.files) << e.name;
    }
    EXPECT_EQ(find(list, "Choir Drone"), nullptr);
    EXPECT_EQ(log.count("BIBLIOTECA: indice atualizado (4 timbres)"), 1);

    // The index file: header as the format says, in the user settings folder.
    const auto index = box.settings().getChildFile("timbre-index-v3.bin");
    ASSERT_TRUE(index.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(index.loadFileAsData(bytes));
    EXPECT_EQ(juce::String::fromUTF8((const char*) bytes.getData(), 4), "XIDC");
    EXPECT_EQ(juce::ByteOrder::littleEndianInt((const char*) bytes.getData() + 4), 3u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt((const char*) bytes.getData() + 16), 4u);

    // Reused while the roots are unchanged.
    const auto again = rebuildTimbreIndex(nullptr, true);
    EXPECT_EQ(again.size(), 4u);
    EXPECT_EQ(log.count("BIBLIOTECA: indice rapido carregado (4 timbres, 5 samples)"), 1);

    // A new top-level folder makes it stale; a deleted first file rejects it whole.
    ASSERT_TRUE(librarytest::soxTone(box.live.getChildFile("Bells/Tubular/t.wav")));
    box.live.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(5));
    EXPECT_EQ(rebuildTimbreIndex(nullptr, true).size(), 5u);
    EXPECT_EQ(log.count("indice atualizado (5 timbres)"), 1);
    box.live.getChildFile("Bells/Tubular/t.wav").deleteFile();
    std::vector<LibraryTimbre> loaded;
    EXPECT_FALSE(TimbreIndex::load(scanLibraryRoots(), loaded));
    EXPECT_TRUE(loaded.empty());
}

TEST(LibraryScan, CancelledRebuildLeavesTheIndexUntouched)
{
    librarytest::Sandbox box;
    touch(box.live.getChildFile("Pads/Air/a.wav"));
    std::atomic<bool> cancel { true };
    EXPECT_TRUE(rebuildTimbreIndex(&cancel, false).empty());
    EXPECT_FALSE(box.settings().getChildFile("timbre-index-v3.bin").exists());
    cancel = false;
    EXPECT_EQ(rebuildTimbreIndex(&cancel, false).size(), 1u);
    EXPECT_TRUE(box.settings().getChildFile("timbre-index-v3.bin").exists());
}

TEST(LibraryScan, IndexFileRefusals)
{
    librarytest::Sandbox box;
    const auto wav = touch(box.live.getChildFile("Pads/Air/a.wav"));
    EXPECT_EQ(TimbreIndex::rootsFingerprint({}), 0x14650fb0739d0383ull);
    const std::uint64_t fp = 42;
    std::vector<LibraryTimbre> list { { "Air", { wav }, "PADS", "Tavrel Live" } };
    const auto good = TimbreIndex::serialise(fp, list);
    std::vector<LibraryTimbre> out;
    std::int64_t samples = 0;
    ASSERT_TRUE(TimbreIndex::parse(good.getData(), good.getSize(), fp, out, samples));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].files[0], wav);
    EXPECT_FALSE(TimbreIndex::parse(good.getData(), good.getSize(), fp + 1, out, samples)); // other roots

    auto mutated = [&](std::function<void(juce::MemoryBlock&)> change) {
        auto copy = good;
        change(copy);
        std::vector<LibraryTimbre> o;
        std::int64_t s = 0;
        return TimbreIndex::parse(copy.getData(), copy.getSize(), fp, o, s);
    };
    auto putInt = [](juce::MemoryBlock& b, size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + (size_t) i] = (char) ((v >> (8 * i)) & 0xff);
    };
    EXPECT_FALSE(mutated([](juce::MemoryBlock& b) { b[0] = 'Y'; }));                 // magic
    EXPECT_FALSE(mutated([&](juce::MemoryBlock& b) { putInt(b, 4, 2); }));           // version
    EXPECT_FALSE(mutated([&](juce::MemoryBlock& b) { putInt(b, 16, 50001); }));      // N
    EXPECT_FALSE(mutated([&](juce::MemoryBlock& b) { putInt(b, 16, 2); }));          // data ends early
    EXPECT_FALSE(mutated([](juce::MemoryBlock& b) { b.setSize(b.getSize() - 3); })); // truncated path
    EXPECT_FALSE(mutated([](juce::MemoryBlock& b) { b.setSize(20); }));              // below 24 bytes
    const auto countAt = (size_t) (20 + 4 + 5 + 12); // "Air", "PADS", "Tavrel Live" with their zero bytes
    EXPECT_FALSE(mutated([&](juce::MemoryBlock& b) { putInt(b, countAt, 0); })); // no files
    std::vector<LibraryTimbre> relative { { "Air", { juce::File(wav) }, "PADS", "Tavrel Live" } };
    auto rel = TimbreIndex::serialise(fp, relative);
    const auto pathAt = countAt + 4;
    rel[pathAt] = 'x'; // "xtmp/..." is not absolute
    EXPECT_FALSE(TimbreIndex::parse(rel.getData(), rel.getSize(), fp, out, samples));
}

TEST(LibraryScan, BadInputIsSkippedWithALogLineAndTheScanFinishes)
{
    librarytest::Sandbox box;
    const auto odd = box.live.getChildFile("Odd");
    touch(odd.getChildFile("Good Pad 60 100.wav"));
    touch(odd.getChildFile("S\xc3\xa3o Jo\xc3\xa3o 61 100.wav")); // valid UTF-8 with accents
    // A dangling link is a file no one can read.
    ASSERT_TRUE(juce::File("/nonexistent/nowhere.wav").createSymbolicLink(odd.getChildFile("Broken 62 100.wav"), true));
    // A name whose bytes are not UTF-8.
    const auto raw = odd.getFullPathName().toStdString() + "/Bad\xff\xfe 63 100.wav";
    const int fd = ::open(raw.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A symbolic-link loop below a timbre folder, and an empty folder.
    ASSERT_TRUE(odd.createSymbolicLink(odd.getChildFile("loop"), true));
    box.live.getChildFile("Empty").createDirectory();

    librarytest::LogLines log;
    const auto list = scan(box.live);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Odd");
    // The good file, the accented one and the one whose name is not UTF-8 (its bytes
    // are kept, so it can still be opened); the dangling link is left out.
    ASSERT_EQ(list[0].files.size(), 3);
    for (auto& f : list[0].files)
        EXPECT_TRUE(f.existsAsFile()) << f.getFullPathName();
    EXPECT_EQ(log.count("BIBLIOTECA: 1 arquivo(s) ilegivel(is) ignorado(s) em " + odd.getFullPathName()
                        + ": Broken 62 100.wav"),
              1);
    EXPECT_EQ(log.count("BIBLIOTECA: link simbolico em ciclo ignorado: " + odd.getChildFile("loop").getFullPathName()),
              1);
    // The index file is read back through the text door: one that holds a name
    // that is not UTF-8 is refused whole (the library is then scanned again,
    // which finds the file as above); the other names survive it.
    auto data = TimbreIndex::serialise(7, list);
    std::vector<LibraryTimbre> back;
    std::int64_t samples = 0;
    EXPECT_FALSE(TimbreIndex::parse(data.getData(), data.getSize(), 7, back, samples));
    auto textOnly = list;
    for (int i = textOnly[0].files.size(); --i >= 0;)
        if (textOnly[0].files[i].getFileName().startsWith("Bad"))
            textOnly[0].files.remove(i);
    ASSERT_EQ(textOnly[0].files.size(), 2);
    data = TimbreIndex::serialise(7, textOnly);
    ASSERT_TRUE(TimbreIndex::parse(data.getData(), data.getSize(), 7, back, samples));
    ASSERT_EQ(back[0].files.size(), 2);
    for (auto& f : back[0].files)
        EXPECT_TRUE(f.existsAsFile()) << f.getFullPathName();
}

TEST(LibraryScan, UnreadableFolderIsSkipped)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    librarytest::Sandbox box;
    const auto locked = box.live.getChildFile("Locked");
    touch(locked.getChildFile("a.wav"));
    locked.setReadOnly(true);
    ::chmod(locked.getFullPathName().toRawUTF8(), 0);
    librarytest::LogLines log;
    EXPECT_TRUE(scan(box.live).empty());
    ::chmod(locked.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ(log.count("BIBLIOTECA: pasta sem leitura ignorada: " + locked.getFullPathName()), 1);
}

TEST(LibraryScan, ThousandsOfFilesInOneFolder)
{
    librarytest::Sandbox box;
    const auto big = box.live.getChildFile("Big Strings");
    for (int i = 0; i < 3000; ++i)
        touch(big.getChildFile("Strings Ens " + juce::String(i % 128) + " " + juce::String(1 + i / 128) + ".wav"));
    const auto list = scan(box.live);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Strings Ens");
    EXPECT_EQ(list[0].files.size(), 3000);
    EXPECT_EQ(list[0].category, "STRINGS");
}
