// Feeds arbitrary bytes, as a section preset file or as a backup or bundle
// that holds presets, to the section preset browser's list and reader, and
// merges what decodes into a program as the browser does. It checks what a
// player browsing presets relies on: no crash, only presets of the section
// are listed, a preset read is never larger than what it comes from allows,
// and a preset that does not decode leaves the channel's program as it was.
//
// The first byte chooses the section (its value mod 3) and whether the rest
// is a loose preset file, a backup (".ns4b") or a program bundle
// (".ns4pbundle") (its value / 3 mod 3); the second chooses the panel and the
// layer of the merge.
#include "../support/FuzzSupport.h"
#include "platform/OutsidePath.h"

#include "nord/engine/formats/Stage4Container.h"
#include "nord/memory/NordSectionMerge.h"
#include "nord/memory/NordSectionPresets.h"

using namespace tavreldaw::nord;

namespace
{
constexpr const char* kName = "section preset fuzzer";

void fail(const char* what)
{
    tavrelfuzz::fail(kName, what);
}

juce::File folder;

const char* extensionOf(int section)
{
    return section == 0 ? ".ns4o" : section == 1 ? ".ns4n" : ".ns4y";
}

bool sameSections(const Stage4Program& a, const Stage4Program& b)
{
    return a.activePanel == b.activePanel && a.organ.layers[0].onPanelA == b.organ.layers[0].onPanelA
           && a.organ.sectionOnPanelA == b.organ.sectionOnPanelA && a.piano.sectionOnPanelA == b.piano.sectionOnPanelA
           && a.synth.sectionOnPanelA == b.synth.sectionOnPanelA
           && a.piano.layers[0].pianoId == b.piano.layers[0].pianoId
           && a.synth.layers[0].oscWave == b.synth.layers[0].oscWave;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = tavrelfuzz::makeRunFolder("section-preset-fuzz").getChildFile("work/Nord");
    folder.createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int section = data[0] % 3;
    const int road = (data[0] / 3) % 3;
    const int panel = data[1] & 1;
    const int layer = section == 0 ? -1 : ((data[1] >> 1) % 4) - 1; // -1: the whole section
    tavrelfuzz::emptyFolder(folder);
    const auto source =
        tavrel::paths::plainChild(folder, road == 0   ? juce::String("Banco A/Preset") + extensionOf(section)
                                          : road == 1 ? juce::String("Backup.ns4b")
                                                      : juce::String("Set.ns4pbundle"));
    source.getParentDirectory().createDirectory();
    if (!source.replaceWithData(data + 2, size - 2) && size > 2)
        fail("the preset file could not be written");

    const auto presets = listSectionPresets({ folder }, section);
    int reads = 0;
    for (const auto& e : presets)
    {
        if (e.file != source)
            fail("a preset was listed from a file the folder does not hold");
        if (e.entryPath.isEmpty() ? !e.file.hasFileExtension(extensionOf(section)) : road == 0)
            fail("a preset of another section or kind was listed");
        if (e.bank < 0 || e.position < 0)
            fail("a preset was listed at a negative bank or position");
        if (++reads > 8)
            break;
        const auto bytes = readSectionPresetBytes(e);
        const auto limit = e.entryPath.isEmpty() ? source.getSize() : 4 * source.getSize() + 1048576;
        if ((juce::int64) bytes.getSize() > limit)
            fail("a preset read grew beyond what its file allows");

        Stage4Program preset;
        if (bytes.getSize() > 0)
            preset = parseStage4Container(bytes.getData(), bytes.getSize(), e.name, nullptr);
        Stage4Program program;
        program.ok = true;
        program.activePanel = panel;
        const auto before = program;
        const bool merged = mergeSectionIntoProgram(program, preset, section, section == 1 ? juce::jmin(layer, 1) : layer,
                                                    0x5a5a5a5au, false);
        if (merged != preset.ok)
            fail("a decoded preset was not merged, or one that did not decode was");
        if (!merged && !sameSections(program, before))
            fail("a refused preset changed the program");
    }
    return 0;
}
