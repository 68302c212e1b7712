#include "pads/ui/NordPadFormats.h"

#include "library/LibraryFolders.h"

#include <algorithm>
#include <cstring>

namespace
{
// STAND-IN kinds by extension; the formats library reads the head bytes as well.
int standInKindByName(const juce::String& name)
{
    const auto ext = name.fromLastOccurrenceOf(".", false, false).toLowerCase();
    if (!name.containsChar('.'))
        return 0;
    if (ext == "npno" || ext == "npno3" || ext == "npno4")
        return 1;
    if (ext == "nsmp" || ext == "nsmp2")
        return 2;
    if (ext == "nsmp3")
        return 3;
    if (ext == "nsmp4")
        return 4;
    if (ext == "ns4p")
        return 5;
    if (ext == "ns4l")
        return 6;
    if (ext == "ns4y")
        return 7;
    static const juce::StringArray bundles { "zip",        "ns4b",       "ns4pb",      "ns4pbundle", "ns4yb",
                                             "ns4ybundle", "ns4nb",      "ns4nbundle", "ns4ob",      "ns4obundle",
                                             "ns4s",       "ns3b",       "ns2b",       "ne7b",       "ne7pbundle",
                                             "ne7sbundle", "ne7rbundle", "ne6b",       "ne5b",       "np6b",
                                             "np6pbundle", "np5b",       "nw2b",       "nw2pbundle", "no3b",
                                             "no3pbundle", "ng2b",       "ng2pbundle" };
    return bundles.contains(ext) ? 11 : 0;
}

juce::String standInStripExtension(const juce::String& name)
{
    return standInKindByName(name) != 0 ? name.upToLastOccurrenceOf(".", false, false) : name;
}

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

std::vector<NordPadFormats::BundleEntry> standInBundleEntries(const juce::File& bundle)
{
    std::vector<NordPadFormats::BundleEntry> list;
    juce::ZipFile zip(bundle);
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* e = zip.getEntry(i); e != nullptr && !e->filename.endsWithChar('/'))
            list.push_back({ e->filename, {}, standInKindByName(e->filename) });
    return list;
}

bool standInReadEntry(const juce::File& bundle, const juce::String& path, juce::MemoryBlock& out)
{
    juce::ZipFile zip(bundle);
    const auto index = zip.getIndexOfFileName(path.replaceCharacter('\\', '/'));
    if (index < 0)
        return false;
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
    if (in == nullptr)
        return false;
    out.reset();
    in->readIntoMemoryBlock(out);
    return true;
}
} // namespace

NordPadFormats NordPadFormats::standard()
{
    NordPadFormats f;
    f.kindByName = standInKindByName;
    f.classifyData = [](const juce::MemoryBlock* head, const juce::String& ext) {
        if (head != nullptr && head->getSize() >= 4 && std::memcmp(head->getData(), "PK\x03\x04", 4) == 0)
            return 11;
        return standInKindByName("x." + ext);
    };
    f.stripExtension = standInStripExtension;
    f.listBundleEntries = standInBundleEntries;
    f.readBundleEntry = standInReadEntry;
    f.readProgramFile = [](const juce::File&) { return Program {}; };
    f.parseProgram = [](const juce::MemoryBlock&, const juce::String&) { return Program {}; };
    f.loadPreviewSample = [](const juce::File&, int, const juce::String&, PreviewSample&) { return false; };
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
