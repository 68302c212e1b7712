/*
 * Keeps the program memory in small text files in the Nord folder: the program list, the removed
 * programs, the banks chosen for packages and the user's folders. load reads the first three into
 * a model; the setters load, change one part and write that file back, holding fileLock from the
 * read to the write so that no change is lost. Keys made by entryKey tie the files together, so
 * its format must not change on one side alone. The functions at the end turn a picked file or
 * folder into the root of a Nord library.
 */
#include "nord/memory/NordProgramMemory.h"
#include "platform/OutsidePath.h"

#include "nord/memory/NordWriteLeftovers.h"
#include "nord/memory/detail/MemoryText.h"

#include "library/LibraryFolders.h"
#include "platform/AppSettings.h"

using nordmemory::detail::joinLines;
using nordmemory::detail::linesOf;

// juce::CriticalSection can be entered again by the thread that holds it. The code relies on that:
// addToMemory holds it while load, nordFolder and saveProgramList take it again.
juce::CriticalSection& NordProgramMemory::fileLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// Hands out a reference to shared state, so the caller must hold fileLock while using it, as the
// three functions below do.
juce::String& NordProgramMemory::nordFolderOverride()
{
    static juce::String folder;
    return folder;
}

void NordProgramMemory::setNordFolderOverride(const juce::String& folder)
{
    const juce::ScopedLock held(fileLock());
    nordFolderOverride() = folder.trim();
}

bool NordProgramMemory::hasNordFolderOverride()
{
    const juce::ScopedLock held(fileLock());
    return nordFolderOverride().isNotEmpty();
}

// Copies the override under the lock and touches the disk after releasing it. An override that is
// not a full path is ignored, since juce::File needs an absolute one. The folder is created on the
// way, so callers can read and write in it directly.
juce::File NordProgramMemory::nordFolder()
{
    juce::String overrideFolder;
    {
        const juce::ScopedLock held(fileLock());
        overrideFolder = nordFolderOverride();
    }
    const auto folder = overrideFolder.isNotEmpty() && tavrel::paths::isFullPath(overrideFolder)
                            ? juce::File(overrideFolder)
                            : getAppDataFolder().getChildFile("Nord");
    folder.createDirectory();
    return folder;
}

// "Bank C\Pad.ns4p" in /N/Set.zip gives "/N/Set.zip|bank c/pad.ns4p"; the file part is lowercased
// just where the system ignores case. An empty entryPath leaves the closing "|", which is the key
// of the file as a whole and the prefix of its entries' keys.
juce::String NordProgramMemory::entryKey(const juce::File& file, const juce::String& entryPath)
{
    auto path = file.getFullPathName();
    if (!juce::File::areFileNamesCaseSensitive())
        path = path.toLowerCase();
    return path + "|" + entryPath.replaceCharacter('\\', '/').toLowerCase();
}

bool NordProgramMemory::listContainsPath(const juce::Array<juce::File>& list, const juce::File& file)
{
    // juce::File compares paths by the platform's case rule, which a comparison of plain strings
    // would miss.
    for (const auto& f : list)
        if (f == file)
            return true;
    return false;
}

void NordProgramMemory::clear(NordProgramMemory& model)
{
    model.listExists = false;
    model.paths.clear();
    model.removed.clear();
    model.packageBanks.clear();
}

namespace
{
// The file a line of the memory list names. Lines are read trimmed, so a path
// whose last name ends in blanks ("e /" makes ".../e ") could not come back as
// written: it names the file its trimmed path names, and the list reads the
// same after every save.
juce::File listedFile(const juce::File& folder, const juce::String& line)
{
    auto f = tavrel::paths::storedPath(folder, line);
    // One trim may not be enough: it can leave a closing slash, which juce::File drops, baring
    // another blank. The loop ends when trimming changes nothing.
    for (auto path = f.getFullPathName(); path != path.trim(); path = f.getFullPathName())
        f = juce::File(path.trim());
    return f;
}
} // namespace

void NordProgramMemory::load(NordProgramMemory& model)
{
    const juce::ScopedLock held(fileLock());
    // Cleared first, so a file that is missing leaves its part of the model empty instead of
    // keeping values from an earlier load.
    clear(model);
    const auto folder = nordFolder();
    // Before the first read of the run: nothing of this process writes yet.
    NordWriteLeftovers::removeAtStart(folder);

    if (const auto file = tavrel::paths::plainChild(folder, removedListName); file.existsAsFile())
        for (const auto& line : linesOf(file))
        {
            // A line without "|" has no entry part and cannot be a key.
            if (!line.containsChar('|') || line.startsWithChar('#'))
                continue;
            // saveRemoved writes keys with full paths, which come back unchanged. A relative
            // "Set.zip|Bank C/Pad.ns4p" goes through entryKey, so it matches the keys
            // buildProgramList looks up.
            const auto package = line.upToFirstOccurrenceOf("|", false, false);
            // A hand-written absolute line is taken as it stands; a relative one
            // is made into the key the program would have.
            if (tavrel::paths::isFullPath(package))
                model.removed.insert(line);
            else
                model.removed.insert(entryKey(tavrel::paths::plainChild(folder, package),
                                              line.fromFirstOccurrenceOf("|", false, false)));
        }

    if (const auto file = tavrel::paths::plainChild(folder, packageBanksName); file.existsAsFile())
        for (const auto& line : linesOf(file))
        {
            // The form is letter, "|", key: "C|/N/Set.zip|" stores 2 under "/N/Set.zip|". The
            // heading line fails the test at index 1, where it has a blank. If a key appears
            // twice, the later line wins.
            if (line.length() <= 3 || line[1] != '|')
                continue;
            const auto letter = juce::CharacterFunctions::toUpperCase(line[0]);
            if (letter < 'A' || letter > 'H')
                continue;
            model.packageBanks[line.substring(2)] = (int) (letter - 'A');
        }

    if (const auto file = tavrel::paths::plainChild(folder, programListName); file.existsAsFile())
    {
        // Set by the file's mere existence. A list with no paths is still in force and means an
        // empty memory, not automatic mode.
        model.listExists = true;
        for (const auto& line : linesOf(file))
        {
            if (line.isEmpty() || line.startsWithChar('#') || line.startsWithChar('$'))
                continue;
            const auto f = listedFile(folder, line);
            // Duplicates are dropped here, so a path written twice does not yield its programs
            // twice.
            if (!listContainsPath(model.paths, f))
                model.paths.add(f);
        }
    }
}

// The key has an empty entry part, so one choice covers the whole package. defaultBank comes back
// when nothing was chosen.
int NordProgramMemory::bankOfPackage(const NordProgramMemory& model, const juce::File& package, int defaultBank)
{
    const auto found = model.packageBanks.find(entryKey(package, {}));
    return found != model.packageBanks.end() ? found->second : defaultBank;
}

int NordProgramMemory::bankOfPackage(const juce::File& package, int defaultBank)
{
    NordProgramMemory model;
    load(model);
    return bankOfPackage(model, package, defaultBank);
}

// Writes a temporary file and moves it over the target once it is complete, so a failed write
// leaves the earlier content in place. It takes no lock itself; the savers here hold fileLock
// around it.
bool NordProgramMemory::writeTextFile(const juce::File& target, const void* bytes, std::size_t count)
{
    // A start of another process must tell this write's temporary file from a
    // dead writer's leftover.
    NordWriteLeftovers::claimFolder(nordFolder());
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    const auto& tempFile = temp.getFile();
    bool written = false;
    {
        // The inner scope closes the stream before the move, since Windows does not replace a
        // target from a file that is still open.
        juce::FileOutputStream out(tempFile, 16384);
        if (out.openedOk())
        {
            if (count > 0)
                out.write(bytes, count);
            out.flush();
            written = out.getStatus().wasOk();
        }
    }
    // The size is compared as well as the status, so a file cut short does not replace a good one.
    // A count of 0 is valid and gives an empty file.
    const bool replaced =
        written && tempFile.getSize() == (juce::int64) count && temp.overwriteTargetFileWithTemporary();
    temp.deleteTemporaryFile();
    return replaced;
}

namespace
{
// The parent folder is made first; a folder that cannot be made fails the write.
bool writeLines(const juce::File& target, const juce::StringArray& lines, bool finalLineFeed)
{
    if (!target.getParentDirectory().createDirectory().wasOk())
        return false;
    // Built in memory first, because writeTextFile needs the exact byte count to check the result.
    juce::MemoryOutputStream text(256);
    text << joinLines(lines, finalLineFeed);
    return NordProgramMemory::writeTextFile(target, text.getData(), text.getDataSize());
}

// A file that is already absent counts as success, so clearing an empty setting does not report a
// failure.
bool deleteIfPresent(const juce::File& file)
{
    return !file.exists() || (file.deleteFile() && !file.exists());
}
} // namespace

// An empty array still writes the heading, and the file's existence keeps the list in force.
// Saving nothing therefore empties the memory and does not return it to automatic mode.
bool NordProgramMemory::saveProgramList(const juce::Array<juce::File>& files)
{
    const juce::ScopedLock held(fileLock());
    juce::StringArray lines { "# TavrelDAW: backups e programas Nord nos bancos A-H" };
    for (const auto& f : files)
        lines.add(f.getFullPathName());
    return writeLines(tavrel::paths::plainChild(nordFolder(), programListName), lines, true);
}

bool NordProgramMemory::saveRemoved(const std::set<juce::String>& keys)
{
    const juce::ScopedLock held(fileLock());
    const auto target = tavrel::paths::plainChild(nordFolder(), removedListName);
    // With nothing removed the file goes away, which load reads as an empty set.
    if (keys.empty())
        return deleteIfPresent(target);
    juce::StringArray lines { "# TavrelDAW: programas tirados dos bancos A-H (o arquivo continua no disco)" };
    for (const auto& k : keys)
        lines.add(k);
    return writeLines(target, lines, true);
}

bool NordProgramMemory::setRemoved(const juce::StringArray& keys, bool add)
{
    // Held across load and save: a change made by another thread in between would otherwise be
    // overwritten by this older set.
    const juce::ScopedLock held(fileLock());
    NordProgramMemory model;
    load(model);
    auto set = model.removed;
    for (const auto& k : keys)
    {
        if (add)
            set.insert(k);
        else
            set.erase(k);
    }
    return saveRemoved(set);
}

bool NordProgramMemory::setPackageBank(const juce::File& package, int bank)
{
    const juce::ScopedLock held(fileLock());
    NordProgramMemory model;
    load(model);
    auto banks = model.packageBanks;
    const auto key = entryKey(package, {});
    // A bank outside 0..7 erases the choice, so the package goes back to the banks of its folders
    // and headers. Bank 2 is written as "C|" followed by the key.
    if (bank < 0 || bank > 7)
        banks.erase(key);
    else
        banks[key] = bank;
    const auto target = tavrel::paths::plainChild(nordFolder(), packageBanksName);
    if (banks.empty())
        return deleteIfPresent(target);
    juce::StringArray lines {
        "# TavrelDAW: banco escolhido para cada pacote importado (o arquivo do pacote nao muda)"
    };
    for (const auto& [k, b] : banks)
        lines.add(juce::String::charToString((juce::juce_wchar)('A' + b)) + "|" + k);
    return writeLines(target, lines, true);
}

// Joining forgets the removals of this file alone, so a package imported again shows its programs;
// replacing forgets all removals and leaves the file alone in the list.
bool NordProgramMemory::addToMemory(const juce::File& file, bool replace)
{
    const juce::ScopedLock held(fileLock());
    NordProgramMemory model;
    load(model);
    // The closing "|" keeps the match to this file: "/N/Set.zip|" does not match the keys of
    // "/N/Set.zip2".
    const auto prefix = entryKey(file, {});

    auto kept = model.removed;
    // erase returns the next iterator, so the loop steps forward by itself just when it keeps a
    // key.
    for (auto it = kept.begin(); it != kept.end();)
        it = (replace || it->startsWith(prefix)) ? kept.erase(it) : std::next(it);
    if (kept.size() < model.removed.size())
        saveRemoved(kept); // only the memory list counts for the answer

    // Replacing writes a list even in automatic mode, and from then on the folders are no longer
    // scanned for the memory. Joining in automatic mode writes none, since a list with this one
    // file would hide the programs found by scanning.
    if (replace || (model.listExists && !listContainsPath(model.paths, file)))
    {
        juce::Array<juce::File> list;
        if (!replace)
            list = model.paths;
        if (!listContainsPath(list, file))
            list.add(file);
        return saveProgramList(list);
    }
    return true; // automatic mode: the folder scan finds the file
}

juce::StringArray NordProgramMemory::loadUserFolders()
{
    const juce::ScopedLock held(fileLock());
    juce::StringArray result;
    const auto file = tavrel::paths::plainChild(nordFolder(), userFoldersName);
    if (!file.existsAsFile())
        return result;
    for (const auto& line : linesOf(file))
    {
        if (line.isEmpty() || line.startsWithChar('#') || !isAbsoluteSettingsPath(line))
            continue;
        // Passing through juce::File brings differently written paths to one form before the
        // duplicate test, which ignores case.
        const auto path = juce::File(line).getFullPathName();
        if (!result.contains(path, true))
            result.add(path);
    }
    return result;
}

bool NordProgramMemory::saveUserFolders(const juce::File& picked)
{
    if (picked.getFullPathName().isEmpty())
        return false;
    const auto root = resolveNordPath(picked);
    const auto nord = nordFolder();
    // The Nord folder and anything below it are refused as user folders. The test uses the
    // resolved root, which may lie above the folder that was picked.
    if (!root.isDirectory() || root == nord || root.isAChildOf(nord))
        return false;

    // Taken after resolveNordPath has searched the disk, and held from reading the list to writing
    // it.
    const juce::ScopedLock held(fileLock());
    auto folders = loadUserFolders();
    for (const auto& f : folders)
        if (juce::File(f) == root)
            return true;
    folders.add(root.getFullPathName());
    nord.createDirectory();
    const auto text = joinLines(folders, false);
    juce::MemoryOutputStream bytes(256);
    bytes << text;
    if (!writeTextFile(tavrel::paths::plainChild(nord, userFoldersName), bytes.getData(), bytes.getDataSize()))
        juce::Logger::writeToLog("NORD: nao gravou nord_user_folders.txt; a lista anterior continua valendo");
    return true;
}

// Climbs from the picked place through at most four folders. A parent holding two or more
// recognised folders is taken as the library's root; failing that, the highest recognised folder
// met is used, and failing that the start itself. A path that does not exist is returned as it is.
juce::File NordProgramMemory::resolveNordPath(const juce::File& picked)
{
    if (picked.getFullPathName().isEmpty())
        return {};
    const auto start = picked.existsAsFile() ? picked.getParentDirectory() : picked;
    if (!start.isDirectory())
        return start;

    const auto nord = nordFolder();
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto homeParent = home.getFullPathName().isNotEmpty() ? home.getParentDirectory() : juce::File();
    const auto temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    // Places too broad to be a library: a drive's root, the home folder and its parent, the
    // temporary folder, the Nord folder and the folders above it. Without this, two recognised
    // names in the home folder would make all of it the library.
    const auto isBarrier = [&](const juce::File& f) {
        return f.getParentDirectory() == f || (home != juce::File() && f == home)
               || (homeParent != juce::File() && f == homeParent) || (temp != juce::File() && f == temp) || f == nord
               || nord.isAChildOf(f);
    };

    juce::File best;
    auto current = start;
    for (int step = 0; step < 4; ++step)
    {
        if (!current.isDirectory())
            break;
        const auto parent = current.getParentDirectory();
        if (parent == current || !parent.isDirectory())
            break;
        if (isNordProgramFolderName(current.getFileName()))
        {
            // An unrecognised folder does not end the climb, so a recognised one further up can
            // still take over here.
            best = current;
            if (!isBarrier(parent))
            {
                // The count includes `current`, so 2 means at least one recognised sibling.
                int named = 0;
                for (const auto& sub : parent.findChildFiles(juce::File::findDirectories, false, "*"))
                    named += isNordProgramFolderName(sub.getFileName()) ? 1 : 0;
                if (named >= 2)
                    return parent;
            }
        }
        current = parent;
    }
    return best != juce::File() && best.isDirectory() ? best : start;
}

namespace
{
int contentFolderCount(const juce::File& folder)
{
    int n = 0;
    for (const auto& sub : folder.findChildFiles(juce::File::findDirectories, false))
        n += isNordProgramFolderName(sub.getFileName()) ? 1 : 0;
    return n;
}
} // namespace

// Stricter than resolveNordPath: the climb ends at the first folder whose name is not recognised.
// For /M/Set/X/a.ns4p with X recognised, /M/Set is returned if it holds two recognised folders;
// otherwise the answer is X, unless Set is recognised too and the climb goes on.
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
        // A barrier is not returned even if it holds several recognised folders; the folder just
        // below it stays the answer.
        if (p == d || barriers.contains(p))
            break;
        if (contentFolderCount(p) >= 2)
            return p;
        d = p;
    }
    // `highest` is still empty when the starting folder itself was not recognised.
    return highest != juce::File() ? highest : start;
}
