#include "engine/sources/NordSoundList.h"

#include "engine/sources/NordSoundFileLoader.h"
#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/Stage4Container.h"

#include <algorithm>

using tavreldaw::nord::NordFileKind;

namespace
{
namespace nord = tavreldaw::nord;

bool soundListIsSound(NordFileKind k)
{
    return k >= NordFileKind::Piano && k <= NordFileKind::OrganPreset;
}

bool soundListIsWholeProgram(NordFileKind k)
{
    return k == NordFileKind::Program || k == NordFileKind::LiveProgram;
}

// The whole program and, when it has more than one active layer, each active
// piano and synth layer on its own.
void soundListAddProgram(std::vector<NordSoundListEntry>& out, const juce::File& file, const juce::String& entryPath,
                         const nord::Stage4Program& parsed, NordFileKind kind, const juce::String& container,
                         const juce::String& fallbackName)
{
    const auto name = parsed.ok && parsed.name.trim().isNotEmpty() ? parsed.name.trim() : fallbackName;
    out.push_back({ file, entryPath, name, container, (int) kind, 0 });
    if (!parsed.ok || !soundListIsWholeProgram(kind))
        return;
    auto p = parsed;
    const auto active = [&p] {
        int n = 0;
        for (int i = 0; i < 2; ++i)
            n += (p.isOrganLayerActive(i) ? 1 : 0) + (p.isPianoLayerActive(i) ? 1 : 0);
        for (int i = 0; i < 3; ++i)
            n += p.isSynthLayerActive(i) ? 1 : 0;
        return n;
    };
    for (const int panel : { 1, 0 })
        if (active() == 0)
            p.activePanel = panel;
    if (active() < 2)
        return;
    const char* letters = "ABC";
    for (int i = 0; i < 2; ++i)
        if (p.isPianoLayerActive(i))
            out.push_back({ file, entryPath + "#PIANO=" + juce::String(i),
                            name + juce::String::fromUTF8(" \xc2\xb7 Piano ") + juce::String::charToString(letters[i]),
                            container, (int) NordFileKind::PianoPreset, 1 });
    for (int i = 0; i < 3; ++i)
        if (p.isSynthLayerActive(i))
            out.push_back({ file, entryPath + "#SYNTH=" + juce::String(i),
                            name + juce::String::fromUTF8(" \xc2\xb7 Synth ") + juce::String::charToString(letters[i]),
                            container, (int) NordFileKind::SynthPreset, 2 });
}

void soundListSearch(const juce::File& folder, int depth, int maximum, juce::Array<juce::File>& out)
{
    if (out.size() >= maximum)
        return;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, NordSoundList::wildcards()))
        if (out.size() < maximum)
            out.addIfNotAlreadyThere(f);
    if (depth <= 0)
        return;
    for (const auto& sub : folder.findChildFiles(juce::File::findDirectories, false))
        if (!sub.isHidden() && !sub.getFileName().startsWithChar('.'))
            soundListSearch(sub, depth - 1, maximum, out);
}
} // namespace

namespace NordSoundList
{
const juce::String& wildcards()
{
    static const juce::String list(
        "*.npno;*.npdl;*.nsmp;*.nsmp2;*.nsmp3;*.nsmp4;*.ns4p;*.ns4l;*.ns4y;*.ns4n;*.ns4o;*.ns4b;*.ns4pb;*.ns4pbundle;"
        "*.ns4yb;*.ns4ybundle;*.ns4nb;*.ns4nbundle;*.ns4ob;*.ns4obundle;*.ns4s;*.NPNO;*.NPDL;*.NSMP;*.NSMP2;*.NSMP3;"
        "*.NSMP4;*.NS4P;*.NS4L;*.NS4Y;*.NS4N;*.NS4O;*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;*.NS4NB;"
        "*.NS4NBUNDLE;*.NS4OB;*.NS4OBUNDLE;*.NS4S");
    return list;
}

std::vector<NordSoundListEntry> soundsOfFile(const juce::File& file)
{
    std::vector<NordSoundListEntry> out;
    if (!file.existsAsFile())
        return out;
    const auto kind = nord::detectNordFileKind(file);
    const auto bare = nord::stripNordFileExtension(file.getFileName());
    if (kind == NordFileKind::Bundle)
    {
        nord::NordBundleArchive archive;
        if (!archive.open(file))
            return out;
        for (const auto& e : archive.entries)
        {
            if (!soundListIsSound(e.kind) || !NordSoundFileLoader::isSafeEntryPath(e.path))
                continue;
            const auto container = file.getFileName() + juce::String::fromUTF8(" \xc2\xb7 ") + e.path;
            if (e.kind >= NordFileKind::Program && e.size > 0 && e.size <= NordSoundFileLoader::kMaxProgramFileBytes)
            {
                juce::MemoryBlock data;
                const auto parsed = archive.readEntry(e.index, data)
                                        ? nord::parseStage4Container(data.getData(), data.getSize(), e.path)
                                        : nord::Stage4Program {};
                soundListAddProgram(out, file, e.path, parsed, e.kind, container, e.name);
            }
            else
                out.push_back({ file, e.path, e.name, container, (int) e.kind, 0 });
        }
        return out;
    }
    if (!soundListIsSound(kind))
        return out;
    if (kind >= NordFileKind::Program)
    {
        const auto parsed = file.getSize() <= NordSoundFileLoader::kMaxProgramFileBytes
                                ? nord::readStage4ProgramFile(file)
                                : nord::Stage4Program {};
        soundListAddProgram(out, file, {}, parsed, kind, file.getFileName(), bare);
        return out;
    }
    out.push_back({ file, {}, bare, file.getFileName(), (int) kind, 0 });
    return out;
}

std::vector<NordSoundListEntry> scan(const juce::Array<juce::File>& folders, int depth, int maximumFiles,
                                     int maximumSounds)
{
    juce::Array<juce::File> files;
    for (const auto& folder : folders)
        if (folder.isDirectory())
            soundListSearch(folder, depth, maximumFiles, files);
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    std::vector<NordSoundListEntry> out;
    for (const auto& f : files)
    {
        for (auto& e : soundsOfFile(f))
        {
            if ((int) out.size() >= maximumSounds)
                return out;
            out.push_back(std::move(e));
        }
    }
    return out;
}
} // namespace NordSoundList
