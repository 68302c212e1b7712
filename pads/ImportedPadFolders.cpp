/*
 * Keeps a text file of the folders that imported pads came from. Reading drops unusable and
 * repeated lines, and adding a folder starts from that filtered list, so the next successful write
 * also tidies the file. Both paths take the program memory's file lock.
 */
#include "pads/ImportedPadFolders.h"

#include "nord/memory/NordProgramMemory.h"
#include "nord/memory/detail/MemoryText.h"
#include "platform/AppSettings.h"
#include "platform/OutsidePath.h"

namespace padlibrary
{
juce::StringArray importedPadFolders()
{
    const juce::ScopedLock held(NordProgramMemory::fileLock());
    juce::StringArray result;
    const auto file = tavrel::paths::plainChild(NordProgramMemory::nordFolder(), importedPadFoldersName);
    if (!file.existsAsFile())
        return result;
    for (const auto& line : nordmemory::detail::linesOf(file))
    {
        if (line.isEmpty() || !isAbsoluteSettingsPath(line))
            continue;
        const auto path = juce::File(line).getFullPathName();
        // Case is ignored, so two spellings of one folder give a single entry.
        if (!result.contains(path, true))
            result.add(path);
    }
    return result;
}

bool rememberImportedPad(const juce::File& padFile)
{
    if (padFile.getFullPathName().isEmpty() || !padFile.existsAsFile())
        return false;
    const auto folder = padFile.getParentDirectory();
    const auto nord = NordProgramMemory::nordFolder();
    if (folder == nord || folder.isAChildOf(nord))
        return true;

    // Held from the read to the write, so that two imports cannot lose each other's entry.
    // importedPadFolders takes the lock again, which a JUCE critical section allows on the same
    // thread.
    const juce::ScopedLock held(NordProgramMemory::fileLock());
    auto folders = importedPadFolders();
    if (folders.contains(folder.getFullPathName(), true))
        return true;
    folders.add(folder.getFullPathName());
    const auto text = nordmemory::detail::joinLines(folders, false);
    juce::MemoryOutputStream bytes(256);
    bytes << text;
    // A failed write is only logged: true means the pad file exists, not that its folder was
    // stored.
    if (!NordProgramMemory::writeTextFile(tavrel::paths::plainChild(nord, importedPadFoldersName), bytes.getData(),
                                          bytes.getDataSize()))
        juce::Logger::writeToLog("PAD_CONTINUO: nao gravou pads_importados.txt; a lista anterior continua valendo");
    return true;
}
} // namespace padlibrary
