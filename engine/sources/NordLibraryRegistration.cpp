/*
 * Finds what is worth indexing near a given place and feeds it to the library resolver. The full
 * pass sends data folders, program folders and the extra folder through scanWithSurroundings,
 * which scans the folder itself and then registers what collectNordFilesAround gathers near it.
 * The initialised flag goes up after these scans and before the wave reader gets its file.
 */
#include "engine/sources/NordLibraryRegistration.h"
#include "platform/OutsideBytesFile.h"

#include "library/LibraryFolders.h"
#include "nord/memory/NordProgramMemory.h"

namespace
{
// Each ending is listed in both cases because wildcard matching follows the platform's file-name
// case rule; where case counts, a mixed form such as ".Nsmp" is not matched.
const char* const kNordFilesAroundWildcards = "*.ns4b;*.ns4pb;*.ns4pbundle;*.ns4yb;*.ns4ybundle;*.ns4s;*.npno;*.npdl;*.nsmp;"
                                              "*.nsmp2;*.nsmp3;*.nsmp4;*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;"
                                              "*.NS4S;*.NPNO;*.NPDL;*.NSMP;*.NSMP2;*.NSMP3;*.NSMP4";

bool nordRegSameFolder(const juce::File& a, const juce::File& b)
{
    return a.getFullPathName() == b.getFullPathName();
}

bool nordRegListsFolder(const juce::Array<juce::File>& list, const juce::File& f)
{
    for (const auto& x : list)
        if (nordRegSameFolder(x, f))
            return true;
    return false;
}
} // namespace

NordLibraryRegistration::NordLibraryRegistration(std::shared_ptr<tavreldaw::nord::NordLibraryResolver> r)
    : resolver(std::move(r))
{
}

bool NordLibraryRegistration::isNordBankFolderName(const juce::String& name)
{
    // The length test comes first so that n[5] exists. "bank c" passes; "Bank I" and "Bank 10" do
    // not.
    const auto n = name.trim();
    if (n.length() != 6 || !n.startsWithIgnoreCase("Bank "))
        return false;
    const auto c = juce::CharacterFunctions::toUpperCase(n[5]);
    return c >= 'A' && c <= 'H';
}

juce::Array<juce::File> NordLibraryRegistration::collectNordFilesAround(const juce::File& file)
{
    juce::Array<juce::File> folders, files;
    if (file == juce::File())
        return folders;
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    auto d = file.isDirectory() ? file : file.getParentDirectory();
    // Climbs one folder per turn. For a file in "Lib/Bank A", the first turn has d at "Bank A" and
    // gathers from "Lib".
    for (int level = 0; level < 4; ++level)
    {
        const auto p = d.getParentDirectory();
        // A root is its own parent, so the climb ends there.
        if (!d.isDirectory() || nordRegSameFolder(p, d) || !p.isDirectory())
            break;
        const bool pIsRoot = nordRegSameFolder(p.getParentDirectory(), p);
        // Only the parent of a program or bank folder is searched, and not when it is a root, the
        // home folder, the folder above that or the temp folder, where unrelated files would be
        // swept in.
        if ((isNordProgramFolderName(d.getFileName()) || isNordBankFolderName(d.getFileName())) && !pIsRoot
            && !nordRegSameFolder(p, home) && !nordRegSameFolder(p, home.getParentDirectory()) && !nordRegSameFolder(p, temp))
        {
            for (const auto& f : p.findChildFiles(juce::File::findFiles, false, kNordFilesAroundWildcards))
                if (!files.contains(f) && tavrel::outside::isRegularFile(f))
                    files.add(f);
            for (const auto& sub : p.findChildFiles(juce::File::findDirectories, false))
                if (isNordProgramFolderName(sub.getFileName()) && !folders.contains(sub))
                    folders.add(sub);
        }
        d = p;
    }
    folders.addArray(files);
    return folders;
}

void NordLibraryRegistration::registerFilesAround(const juce::File& file)
{
    for (const auto& f : collectNordFilesAround(file))
    {
        if (f.isDirectory())
            tavreldaw::nord::scanNordLibrary(*resolver, f, 3);
        else
            tavreldaw::nord::scanNordLibraryFiles(*resolver, f);
    }
}

// The walk starts at the folder itself, so one with a bank or program name also brings in its
// neighbours.
void NordLibraryRegistration::scanWithSurroundings(const juce::File& folder, int depth)
{
    tavreldaw::nord::scanNordLibrary(*resolver, folder, depth);
    registerFilesAround(folder);
}

void NordLibraryRegistration::ensureNordFirmwareWaves(const juce::File& extra)
{
    // Kept for the second loop, which passes over a program folder that is one of these or lies
    // directly inside one.
    const auto dataFolders = nordSearchFolders();
    for (const auto& folder : dataFolders)
        if (folder.isDirectory())
            scanWithSurroundings(folder, 4);
    // With the stage-keyboard folder overridden the user chose where the
    // library is: the program folders found elsewhere stay out.
    if (!NordProgramMemory::hasNordFolderOverride())
        for (const auto& folder : findNordProgramFolders())
            if (folder.isDirectory() && !nordRegListsFolder(dataFolders, folder)
                && !nordRegListsFolder(dataFolders, folder.getParentDirectory()))
                scanWithSurroundings(folder, 3);
    if (extra.isDirectory())
        scanWithSurroundings(extra, 3);
    // Raised even when no folder was found, and paired with the acquire load in isInitialised.
    initialised.store(true, std::memory_order_release);
    wavesReader->handOver(NordFirmwareWavesReader::findUpdateFile());
}
