// The bounded fuzz runs of the program memory's readers (fuzz/memory): its
// four text files, and section presets as loose files and inside backups and
// bundles, from the corpus kept in the tree and, for presets, from presets and
// archives the tests' own writers make.
#include "MemoryTestSupport.h"

#include "support/BoundedFuzzRun.h"

#include <gtest/gtest.h>

namespace
{
tavreltest::BoundedFuzzRun memoryRun(const char* fuzzer, const char* corpus, const char* mark)
{
    tavreltest::BoundedFuzzRun r;
    r.fuzzer = juce::String("memory/") + fuzzer;
    r.keptCorpus = juce::String("fuzz/memory/corpus/") + corpus;
    r.failureMark = mark;
    r.maxLen = 16384;
    return r;
}

// One seed: the section and road byte, the panel and layer byte, the file.
void seed(const juce::File& dir, const juce::String& name, int section, int road, int choice,
          const juce::MemoryBlock& file)
{
    juce::MemoryBlock b;
    b.append("\0\0", 2);
    b[0] = (char) (section + 3 * road);
    b[1] = (char) choice;
    b.append(file.getData(), file.getSize());
    ASSERT_TRUE(dir.getChildFile(name).replaceWithData(b.getData(), b.getSize()));
}
} // namespace

TEST(MemoryFuzz, TextFilesSurviveABoundedFuzzRun)
{
    memoryRun("memory_text_fuzzer", "memory-text", "memory text fuzzer:").run();
}

TEST(MemoryFuzz, SectionPresetsSurviveABoundedFuzzRun)
{
    tavreltest::TempDir seeds, work;
    const std::vector<std::vector<std::size_t>> blocks { { 17, 2, 22, 1, 2, 22, 1, 52 },
                                                         { 9, 9, 9, 52, 52 },
                                                         { 26, 47, 47, 47, 44, 44, 44, 52, 52, 52 } };
    const char* tags[] = { "ns4o", "ns4n", "ns4y" };
    std::vector<memorytest::PackageEntry> entries;
    for (int section = 0; section < 3; ++section)
    {
        auto preset = nordtest::ProgramFile::withBlocks(blocks[(size_t) section], tags[section]).noise(5 + section);
        preset.wordA = 2;
        preset.wordB = (std::uint16_t) section;
        const auto bytes = memorytest::block(preset.bytes());
        seed(seeds.file(), "loose" + juce::String(section), section, 0, section * 3, bytes);
        entries.push_back({ juce::String("Presets/Preset ") + tags[section] + "." + tags[section], bytes, section == 1 ? 9 : 0 });
    }
    entries.push_back({ "meta.xml", memorytest::block({ '<', 'b', 'a', 'c', 'k', 'u', 'p', '/', '>' }) });
    juce::MemoryBlock archive;
    memorytest::writePackage(work / "Backup.ns4b", entries).loadFileAsData(archive);
    for (int section = 0; section < 3; ++section)
        seed(seeds.file(), "backup" + juce::String(section), section, 1 + section % 2, 1 + 2 * section, archive);
    memoryRun("section_preset_fuzzer", "section-preset", "section preset fuzzer:").run(seeds.file());
}
