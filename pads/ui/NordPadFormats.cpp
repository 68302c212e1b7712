#include "pads/ui/NordPadFormats.h"

#include "library/LibraryFolders.h"
#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NsmpBank.h"
#include "nord/engine/formats/Stage4Container.h"

#include <algorithm>

namespace
{
// Folders the stage-keyboard search passes over: system, development, hidden
// and messenger folders, where no pad of the user's lies and which can be huge.
bool skippedFolder(const juce::File& folder)
{
    const auto n = folder.getFileName();
    static const juce::StringArray names { "node_modules",
                                           "AppData",
                                           "CMakeFiles",
                                           "JUCE",
                                           "ThirdParty",
                                           "Windows",
                                           "Program Files",
                                           "Program Files (x86)",
                                           "ProgramData",
                                           "System Volume Information",
                                           "Telegram Desktop",
                                           "WhatsApp",
                                           "Standalone",
                                           "VST3",
                                           "venv",
                                           "target",
                                           "obj" };
    return folder.isHidden() || n.startsWith(".") || n.startsWith("$") || n.startsWith("__MACOSX")
           || n.startsWith("build-") || n.startsWith("cmake-build-") || names.contains(n) || n.contains("Brovantel")
           || folder.getChildFile(".git").exists() || folder.getChildFile("CMakeLists.txt").existsAsFile();
}

void searchFolder(const juce::File& folder, const juce::String& wildcards, int depth, int maximum,
                  juce::Array<juce::File>& out)
{
    if (out.size() >= maximum)
        return;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, wildcards))
    {
        if (out.size() >= maximum)
            return;
        if (!f.getFileNameWithoutExtension().endsWith(" (importando)"))
            out.addIfNotAlreadyThere(f);
    }
    if (depth <= 0)
        return;
    for (const auto& sub : folder.findChildFiles(juce::File::findDirectories, false))
        if (!skippedFolder(sub))
            searchFolder(sub, wildcards, depth - 1, maximum, out);
}

NordPadFormats::Program programOf(const tavreldaw::nord::Stage4Program& p)
{
    NordPadFormats::Program out;
    out.read = p.ok;
    for (int i = 0; i < 3; ++i)
        out.synthLayerActive[i] = p.ok && p.isSynthLayerActive(i);
    return out;
}
// Sample sets larger than this are not previewed (decoding them would hold
// the message thread too long).
constexpr std::int64_t padPreviewMaxBytes = 64 * 1024 * 1024;

bool isSampleKind(int kind)
{
    return kind >= 2 && kind <= 4;
}

// A loaded sample set's preview: the zone that plays key 60 at velocity 100,
// else the middle zone of the list.
bool previewOfBank(const tavreldaw::nord::NsmpBank& bank, NordPadFormats::PreviewSample& out)
{
    if (!bank.loaded || bank.zones.empty())
        return false;
    const auto* zone = bank.findZone(60, 100);
    if (zone == nullptr)
        zone = &bank.zones[bank.zones.size() / 2];
    const auto* sample = bank.getZoneSample(*zone);
    if (sample == nullptr)
        return false;
    out.name = bank.name;
    out.audio.makeCopyOf(sample->audio);
    return true;
}

// Sample files, and sample entries of a bundle. A program's sample is found
// through the library resolver and the program memory, which the pad import
// does not reach yet: programs give no preview.
bool loadSamplePreview(const juce::File& file, int kind, const juce::String& entry,
                       NordPadFormats::PreviewSample& out)
{
    namespace nord = tavreldaw::nord;
    nord::NsmpBank bank;
    if (isSampleKind(kind))
        return file.getSize() <= padPreviewMaxBytes && bank.loadFile(file) && previewOfBank(bank, out);
    if (kind != (int) nord::NordFileKind::Bundle || entry.isEmpty()
        || !isSampleKind((int) nord::detectNordFileKindByName(entry)))
        return false;
    nord::NordBundleArchive archive;
    juce::MemoryBlock data;
    if (!archive.open(file) || !archive.readEntryByPath(entry, data) || (std::int64_t) data.getSize() > padPreviewMaxBytes)
        return false;
    return bank.loadFromMemory(data.getData(), data.getSize(), entry.fromLastOccurrenceOf("/", false, false), nullptr)
           && previewOfBank(bank, out);
}
} // namespace

NordPadFormats NordPadFormats::standard()
{
    NordPadFormats f;
    namespace nord = tavreldaw::nord;
    f.kindByName = [](const juce::String& name) { return (int) nord::detectNordFileKindByName(name); };
    f.classifyData = [](const juce::MemoryBlock* head, const juce::String& ext) {
        const auto* bytes = head != nullptr ? head->getData() : nullptr;
        return (int) nord::classifyNordFileData(bytes, head != nullptr ? head->getSize() : 0, "." + ext);
    };
    f.stripExtension = [](const juce::String& name) { return nord::stripNordFileExtension(name); };
    f.listBundleEntries = [](const juce::File& bundle) {
        std::vector<BundleEntry> list;
        for (const auto& e : nord::listBundleEntries(bundle))
            list.push_back({ e.path, e.name, (int) e.kind });
        return list;
    };
    f.readBundleEntry = [](const juce::File& bundle, const juce::String& path, juce::MemoryBlock& out) {
        nord::NordBundleArchive archive;
        return archive.open(bundle) && archive.readEntryByPath(path, out);
    };
    f.readProgramFile = [](const juce::File& file) { return programOf(nord::readStage4ProgramFile(file)); };
    f.parseProgram = [](const juce::MemoryBlock& data, const juce::String& name) {
        return programOf(nord::parseStage4Container(data.getData(), data.getSize(), name));
    };
    f.loadPreviewSample = loadSamplePreview;
    f.libraryDataFolders = [] { return nordSearchFolders(); };
    f.mapNameList = [](const juce::Array<juce::File>& folders, const juce::String& wildcards, int depth, int maximum) {
        juce::Array<juce::File> out;
        for (const auto& folder : folders)
            if (folder.isDirectory())
                searchFolder(folder, wildcards, depth, maximum, out);
        std::sort(out.begin(), out.end(),
                  [](const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
        return out;
    };
    f.loadIntoChannel = [](TimbresProcessor&, int, const juce::File&, const juce::String&) { return false; };
    return f;
}

NordPadFormats& NordPadFormats::current()
{
    static NordPadFormats table = standard();
    return table;
}
