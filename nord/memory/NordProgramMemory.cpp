#include "nord/memory/NordProgramMemory.h"

#include "library/LibraryFolders.h"
#include "platform/AppSettings.h"

namespace NordProgramMemory
{
std::mutex& fileLock()
{
    static std::mutex lock;
    return lock;
}

juce::String& nordFolderOverride()
{
    static juce::String folder;
    return folder;
}

void setNordFolderOverride(const juce::String& folder)
{
    std::lock_guard<std::mutex> held(fileLock());
    nordFolderOverride() = folder.trim();
}

bool hasNordFolderOverride()
{
    std::lock_guard<std::mutex> held(fileLock());
    return nordFolderOverride().isNotEmpty();
}

juce::File nordFolder()
{
    juce::String overrideFolder;
    {
        std::lock_guard<std::mutex> held(fileLock());
        overrideFolder = nordFolderOverride();
    }
    if (overrideFolder.isNotEmpty() && juce::File::isAbsolutePath(overrideFolder))
        return juce::File(overrideFolder);
    return getAppDataFolder().getChildFile("Nord");
}
} // namespace NordProgramMemory

namespace
{
int memoryContentFolderCount(const juce::File& folder)
{
    int n = 0;
    for (const auto& sub : folder.findChildFiles(juce::File::findDirectories, false))
        n += isNordProgramFolderName(sub.getFileName()) ? 1 : 0;
    return n;
}
} // namespace

juce::File findNordLibraryRoot(const juce::File& file)
{
    const auto start = file.isDirectory() ? file : file.getParentDirectory();
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const juce::Array<juce::File> barriers { home, home.getParentDirectory(),
                                             juce::File::getSpecialLocation(juce::File::userDocumentsDirectory),
                                             NordProgramMemory::nordFolder() };
    auto d = start;
    juce::File highest;
    for (int level = 0; level < 4 && isNordProgramFolderName(d.getFileName()); ++level)
    {
        highest = d;
        const auto p = d.getParentDirectory();
        if (p == d || barriers.contains(p))
            break;
        if (memoryContentFolderCount(p) >= 2)
            return p;
        d = p;
    }
    return highest != juce::File() ? highest : start;
}
