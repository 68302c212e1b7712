// Banks A to H as the editor shows them: the programs of the memory list (or,
// in automatic mode, of the folder scan) placed by bank and position.
#include "nord/memory/NordBackupArchive.h"
#include "nord/memory/NordProgramMemory.h"
#include "platform/OutsideBytesFile.h"

#include "nord/memory/detail/ScanRules.h"

#include "library/LibraryFolders.h"
#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"

#include <algorithm>
#include <cstring>

namespace
{
// Both words stay 0 when the header cannot be read, which places the program at A:11.
struct HeaderWords
{
    int bank = 0, position = 0;
};

// The bank and position words of a single program file's header (0 when it
// has none).
HeaderWords readHeaderWords(const juce::File& file)
{
    HeaderWords words;
    tavrel::outside::RegularFileInput in(file);
    if (!in.openedOk())
        return words;
    std::uint8_t head[32] {};
    const int got = in.read(head, (int) sizeof(head));
    // At least 24 bytes are asked for, the same minimum stampProgramLocation needs. The words are
    // little-endian: bytes 02 00 0B 00 from offset 12 give bank 2 and position 11, shown as C:24.
    if (got >= 24 && std::memcmp(head, "CBIN", 4) == 0)
    {
        words.bank = head[12] | (head[13] << 8);
        words.position = head[14] | (head[15] << 8);
    }
    return words;
}

// Makes names comparable for the claims in buildProgramList: characters a file name cannot hold
// are dropped and case is ignored, so a program inside a package matches the file it was saved as.
juce::String legalName(const juce::String& name)
{
    return juce::File::createLegalFileName(name).toLowerCase();
}
} // namespace

juce::String NordProgramMemory::positionLabel(int bank, int position)
{
    // Only the low byte counts, and what is left above 63 becomes 63: 70 gives 63, and 256 gives
    // 0. Pages and slots are then written from 1, so position 0 is "11", 11 is "24" and 63 is
    // "88". The bank wraps too, 9 becoming B.
    int p = position & 0xFF;
    if (p >= 64)
        p = 63;
    return juce::String::charToString((juce::juce_wchar)('A' + (bank & 7))) + ":" + juce::String(p / 8 + 1)
           + juce::String(p % 8 + 1);
}

// Settles the bank from the weakest source to the strongest: the header word, then a "Bank X"
// folder, then the bank the user chose for the package. The last applies to package entries alone;
// an empty entryPath marks a single file, which stops at the folder.
int NordProgramMemory::programBank(const juce::File& file, const juce::String& entryPath, int headerBank,
                                   const NordProgramMemory* model)
{
    juce::String folderName;
    if (entryPath.isNotEmpty())
    {
        const auto path = entryPath.replaceCharacter('\\', '/');
        // "Set/Bank C/Pad.ns4p" leaves "Bank C". A path without a slash comes through both calls
        // whole.
        folderName = path.upToLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("/", false, false);
    }
    else
    {
        folderName = file.getParentDirectory().getFileName();
    }
    folderName = folderName.trim();

    int bank = headerBank <= 0 ? 0 : (headerBank & 7);
    if (folderName.length() == 6 && folderName.startsWithIgnoreCase("Bank "))
    {
        const auto letter = juce::CharacterFunctions::toUpperCase(folderName[5]);
        if (letter >= 'A' && letter <= 'H')
            bank = (int) (letter - 'A');
    }
    if (entryPath.isEmpty())
        return bank;
    // Callers that loop over entries pass their model. Without one, the other overload reads the
    // memory's files from disk again for this single answer.
    return model != nullptr ? bankOfPackage(*model, file, bank) : bankOfPackage(file, bank);
}

// Returns true when a saved list is in force and false when the folders were scanned. The two
// limits bound the scan; a saved list is returned whole.
bool NordProgramMemory::listMemoryFiles(juce::Array<juce::File>& programFiles, juce::Array<juce::File>& packageFiles,
                                        int programLimit, int packageLimit)
{
    programFiles.clear();
    packageFiles.clear();
    NordProgramMemory model;
    load(model);
    if (model.listExists)
    {
        for (const auto& f : model.paths)
        {
            // A listed file that is missing, perhaps on an unplugged drive, is passed over but
            // stays in the list, so it shows again when it returns.
            if (!f.existsAsFile())
                continue;
            if (f.hasFileExtension("ns4p;ns4l"))
                programFiles.add(f);
            else if (tavreldaw::nord::isNordBundleExtension(f.getFileExtension()))
                packageFiles.add(f);
        }
        return true;
    }

    const auto folders = findNordProgramFolders();
    const juce::String programWildcard = "*.ns4p;*.NS4P;*.ns4l;*.NS4L";
    juce::StringArray found;
    for (const auto& folder : folders)
    {
        // `found` is shared by all the folders, so programLimit is a total and not a limit per
        // folder.
        if (found.size() >= programLimit)
            break;
        if (!folder.isDirectory())
            continue;
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, programWildcard))
        {
            // Half-finished imports and leftover temporary files carry program extensions too and
            // would show up as programs. The path test catches folders that overlap.
            if (nordmemory::detail::isImportInProgress(f) || nordmemory::detail::isLeftoverTemporaryFile(f)
                || found.contains(f.getFullPathName()) || !tavrel::outside::isRegularFile(f))
                continue;
            found.add(f.getFullPathName());
            if (found.size() >= programLimit)
                break;
        }
        for (const auto& sub : folder.findChildFiles(juce::File::findDirectories, false, "*"))
        {
            if (found.size() >= programLimit)
                break;
            if (isScannableFolder(sub))
                scanFolderTree(sub, 2, programWildcard, programLimit, found);
        }
    }
    // Sorted after the limit has been applied: the order of the result is stable, but which files
    // got in depends on the order of the scan.
    found.sortNatural();
    for (const auto& p : found)
        programFiles.add(juce::File(p));
    // A package the backup reader refuses is left out: it would block every
    // later backup of the memory, and the import refuses it by the same rules.
    for (const auto& f : mapNameList(folders, packageWildcard(), 3, packageLimit))
    {
        std::vector<ZipEntryInfo> entries;
        if (checkZipDirectory(f, entries).kind == ZipDirectoryCheck::Kind::none)
            packageFiles.add(f);
    }
    return false;
}

// Single files go first and record what they claim, then packages fill the places still free.
// Claims are strings of legal name and slot number, so "Warm Pad" at bank 2, position 11 is "warm
// pad|139" (2 * 64 + 11). The result tells whether a saved list is in force.
bool NordProgramMemory::buildProgramList(std::vector<NordProgramEntry>& bankList,
                                         std::vector<NordProgramEntry>& liveList)
{
    using tavreldaw::nord::NordFileKind;
    bankList.clear();
    liveList.clear();
    juce::Array<juce::File> programFiles, packageFiles;
    const bool listed = listMemoryFiles(programFiles, packageFiles, programScanLimit, packageScanLimit);
    NordProgramMemory model;
    // listMemoryFiles loaded its own model, so this is a second read. The list may have changed in
    // between, which is why paths are tested against this model again below.
    load(model);
    const auto nord = nordFolder();

    juce::StringArray singleNames;
    // singleClaims and nordFolderCopies must be complete before they are consulted, hence the
    // separate passes.
    std::set<juce::String> singleClaims, nordFolderCopies, packageClaims;

    struct Candidate
    {
        NordProgramEntry entry;
        juce::String claimWithExtension;
        bool insideNordFolder = false;
        bool live = false;
    };
    // Files are held back here because a copy inside the Nord folder may come later in the order
    // than the outside file it replaces.
    std::vector<Candidate> candidates;

    for (const auto& file : programFiles)
    {
        const auto words = readHeaderWords(file);
        NordProgramEntry e;
        e.file = file;
        e.bank = programBank(file, {}, words.bank, &model);
        e.position = juce::jmin(words.position, 63);
        e.name = tavreldaw::nord::stripNordFileExtension(file.getFileName()).trim();
        e.label = positionLabel(e.bank, e.position);
        const auto legal = legalName(e.name);
        const auto claim = legal + "|" + juce::String(e.bank * 64 + e.position);
        const auto extension = file.getFileExtension().toLowerCase();
        const bool inside = file.isAChildOf(nord);
        // A removed file still claims its name and slot.
        singleNames.add(legal);
        // Without this claim, removing a single file would bring up the package's program of the
        // same name and slot in its place.
        singleClaims.insert(claim);
        // The extension is part of this claim, so a .ns4p file and a .ns4l file of the same name
        // and slot do not hide each other.
        if (inside)
            nordFolderCopies.insert(claim + extension);
        if ((model.listExists && !listContainsPath(model.paths, file)) || model.removed.count(entryKey(file, {})) > 0)
            continue;
        candidates.push_back({ e, claim + extension, inside, extension == ".ns4l" });
    }

    for (const auto& c : candidates)
    {
        // The same program brought into the stage-keyboard folder shows once, as the copy.
        if (!c.insideNordFolder && nordFolderCopies.count(c.claimWithExtension) > 0)
            continue;
        (c.live ? liveList : bankList).push_back(c.entry);
    }

    for (const auto& package : packageFiles)
    {
        if (model.listExists && !listContainsPath(model.paths, package))
            continue;
        for (const auto& entry : tavreldaw::nord::listBundleEntries(package))
        {
            const bool live = entry.kind == NordFileKind::LiveProgram;
            if (entry.kind != NordFileKind::Program && !live)
                continue;
            // Tested before the entry claims anything, so a removed package program leaves its
            // slot open to the same program in a later package.
            if (model.removed.count(entryKey(package, entry.path)) > 0)
                continue;
            NordProgramEntry e;
            e.file = package;
            e.entryPath = entry.path;
            e.name = entry.name.trim();
            e.position = juce::jlimit(0, 63, entry.wordB);
            const auto legal = legalName(e.name);
            if (live)
            {
                // A Live program gives way to a single file of its name at whatever position.
                // Subtracting 64 puts its claim in -64..-1, clear of the 0..511 used by banks A to
                // H, so the two kinds can share one set.
                if (singleNames.contains(legal, true)
                    || !packageClaims.insert(legal + "|" + juce::String(e.position - 64)).second)
                    continue;
                e.bank = 0;
                liveList.push_back(e);
                continue;
            }
            // Must use the same model and rules as the single files above, or equal programs would
            // get different claims and show twice.
            e.bank = programBank(package, entry.path, juce::jmax(0, entry.wordA), &model);
            const auto claim = legal + "|" + juce::String(e.bank * 64 + e.position);
            // A single file in that slot under that name hides the package's
            // program; of two packages the first one wins.
            if (singleClaims.count(claim) > 0 || !packageClaims.insert(claim).second)
                continue;
            e.label = positionLabel(e.bank, e.position);
            bankList.push_back(e);
        }
    }

    // liveList is not sorted: it keeps single files first, then packages in their order. The sort
    // is stable, so entries equal in bank, position and name keep that order here too.
    std::stable_sort(bankList.begin(), bankList.end(), [](const NordProgramEntry& a, const NordProgramEntry& b) {
        if (a.bank != b.bank)
            return a.bank < b.bank;
        if (a.position != b.position)
            return a.position < b.position;
        return a.name.compareNatural(b.name) < 0;
    });
    return listed;
}
