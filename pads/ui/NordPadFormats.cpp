/*
 * Builds the table of functions through which the pad import reaches the stage-keyboard formats,
 * the program memory and the engine. Most entries are thin lambdas that turn library types into
 * the table's plain ints and structs; the file listing runs through the recursive `searchFolder`.
 * Only the preview lambda captures state, a sample index that lives as long as the function does.
 * `standard()` makes a new table on each call, while `current()` keeps a single one for the whole
 * program.
 */
#include "pads/ui/NordPadFormats.h"
#include "platform/OutsideBytesFile.h"
#include "pads/ui/NordPadPreviewSamples.h"

#include "engine/TimbresProcessor.h"
#include "library/LibraryFolders.h"
#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/memory/NordProgramMemory.h"

#include <algorithm>

namespace
{
// Folders the stage-keyboard search passes over: the program memory's scan
// rules (system, development, hidden and messenger folders, where no pad of
// the user's lies and which can be huge), and folders the system hides.
bool skippedFolder(const juce::File& folder)
{
    return folder.isHidden() || !NordProgramMemory::isScannableFolder(folder);
}

// Appends to `out` across calls: this folder's files first, then its sub-folders with `depth` one
// lower, so depth 0 reads this folder alone. The skip rules are applied to sub-folders only; a
// starting folder is searched whatever they say of it.
void searchFolder(const juce::File& folder, const juce::String& wildcards, int depth, int maximum,
                  juce::Array<juce::File>& out)
{
    if (out.size() >= maximum)
        return;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, wildcards))
    {
        // Tested before each add, so `out` never grows past `maximum`. The cap falls in the order
        // the disk gives the files, before `mapNameList` sorts them, so the files kept are not
        // necessarily the first by path.
        if (out.size() >= maximum)
            return;
        // The duplicate check matters when starting folders overlap: a file reached through both a
        // folder and its parent is listed once.
        if (!f.getFileNameWithoutExtension().endsWith(" (importando)") && tavrel::outside::isRegularFile(f))
            out.addIfNotAlreadyThere(f);
    }
    if (depth <= 0)
        return;
    for (const auto& sub : folder.findChildFiles(juce::File::findDirectories, false))
        if (!skippedFolder(sub))
            searchFolder(sub, wildcards, depth - 1, maximum, out);
}

// `p.ok` is tested before the layer query, so a program that failed to parse reports every layer
// inactive.
NordPadFormats::Program programOf(const tavreldaw::nord::Stage4Program& p)
{
    NordPadFormats::Program out;
    out.read = p.ok;
    for (int i = 0; i < 3; ++i)
        out.synthLayerActive[i] = p.ok && p.isSynthLayerActive(i);
    return out;
}
} // namespace

NordPadFormats NordPadFormats::standard()
{
    NordPadFormats f;
    namespace nord = tavreldaw::nord;
    f.kindByName = [](const juce::String& name) { return (int) nord::detectNordFileKindByName(name); };
    f.classifyData = [](const juce::MemoryBlock* head, const juce::String& ext) {
        // A null head stands for a missing file and is passed on as a null pointer with size 0.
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
    // `std::function` copies what it holds, so the shared pointer lets copies of the table use one
    // index instead of each scanning the disk for its own.
    f.loadPreviewSample = [previews = std::make_shared<NordPadPreviewSamples>()](const juce::File& file, int kind,
                                                                                  const juce::String& entry,
                                                                                  PreviewSample& out) {
        const auto bank = previews->load(file, kind, entry);
        return bank != nullptr && NordPadPreviewSamples::previewAudio(*bank, out.name, out.audio);
    };
    f.libraryDataFolders = [] { return nordSearchFolders(); };
    // The folders share one `out`, so `maximum` limits the whole result: if the first folder fills
    // it, later folders add nothing.
    f.mapNameList = [](const juce::Array<juce::File>& folders, const juce::String& wildcards, int depth, int maximum) {
        juce::Array<juce::File> out;
        for (const auto& folder : folders)
            if (folder.isDirectory())
                searchFolder(folder, wildcards, depth, maximum, out);
        std::sort(out.begin(), out.end(),
                  [](const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
        return out;
    };
    f.loadIntoChannel = [](TimbresProcessor& engine, int channel, const juce::File& file,
                           const juce::String& description) {
        return engine.getNordSoundLoader().loadSoundFileIntoChannel(channel, file, description, true);
    };
    f.rememberUserFolder = [](const juce::File& file) { NordProgramMemory::saveUserFolders(file); };
    f.registerLibraryRoot = [](TimbresProcessor& engine, const juce::File& file) {
        engine.nordLibrary().ensureNordFirmwareWaves(NordProgramMemory::resolveNordPath(file));
    };
    return f;
}

NordPadFormats& NordPadFormats::current()
{
    // Returned by mutable reference: an entry replaced here is seen by every later caller until it
    // is set back.
    static NordPadFormats table = standard();
    return table;
}
