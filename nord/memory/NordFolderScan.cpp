// The bounded folder scan that finds the user's stage-keyboard files, and the
// names an import copy goes by until it is confirmed.
#include "nord/memory/NordProgramMemory.h"
#include "platform/OutsideBytesFile.h"
#include "platform/OutsidePath.h"

#include "nord/memory/detail/ScanRules.h"

#include <unordered_set>

namespace nordmemory::detail
{
// The hidden temporary file of an interrupted write (".<name>_temp<hex><ext>",
// as juce::TemporaryFile names them beside their target): half a file, never a
// program of its own.
bool isLeftoverTemporaryFile(const juce::File& file)
{
    // The dot, the last "_temp" and the hex digits must all be there: ".Grand_temp3fa9.ns4p" is a
    // leftover, while "Grand_temp3fa9.ns4p" and ".Grand_temp.ns4p" are not. A user's own file with
    // "_temp" in its name is thus still found.
    if (!file.getFileName().startsWithChar('.'))
        return false;
    const auto stem = file.getFileNameWithoutExtension();
    const int at = stem.lastIndexOf("_temp");
    if (at < 0)
        return false;
    const auto digits = stem.substring(at + 5);
    return digits.isNotEmpty() && digits.containsOnly("0123456789abcdefABCDEF");
}

bool isImportInProgress(const juce::File& file)
{
    return file.getFileNameWithoutExtension().contains(NordProgramMemory::importMarker);
}
} // namespace nordmemory::detail

// Decides by name first and touches the disk only for folders that pass. The walk asks this about
// subfolders, not about the folder it starts from, so a folder given directly is scanned whatever
// its name.
bool NordProgramMemory::isScannableFolder(const juce::File& folder)
{
    const auto name = folder.getFileName();
    // The dot rule also keeps the walk out of ".anteriores", where commitImportedFile puts
    // replaced files; without it they would show up again as programs.
    if (name.isEmpty() || name.startsWithChar('.') || name.startsWithChar('$'))
        return false;
    if (name.startsWith("__MACOSX") || name.startsWithIgnoreCase("build-") || name.startsWithIgnoreCase("cmake-build-"))
        return false;
    static const juce::StringArray skipped { "node_modules",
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
    // The list is matched against the whole name, ignoring case: "Target" is skipped, "Targets" is
    // not.
    if (skipped.contains(name, true) || name.containsIgnoreCase("Brovantel"))
        return false;
    // A source checkout: its sample folders are test data, not the user's sounds.
    return !folder.getChildFile(".git").exists() && !folder.getChildFile("CMakeLists.txt").existsAsFile();
}

namespace
{
// The walk behind scanFolderTree; `seen` holds the paths of `result`, so that
// a folder of thousands of files is not compared path by path.
void scanFolderTreeInto(const juce::File& folder, int depth, const juce::String& wildcard, int limit,
                        juce::StringArray& result, std::unordered_set<juce::String>& seen)
{
    // Depth counts the levels below this folder: 0 reads its own files, 1 adds its direct
    // subfolders. The limit applies to the whole result, including paths that were there before
    // the call.
    if (result.size() >= limit || !folder.isDirectory() || depth < 0)
        return;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, wildcard, juce::File::FollowSymlinks::yes))
    {
        if (nordmemory::detail::isImportInProgress(f) || nordmemory::detail::isLeftoverTemporaryFile(f)
            || !tavrel::outside::isRegularFile(f))
            continue;
        const auto path = f.getFullPathName();
        // Overlapping folders reach the same file twice. Each path must enter seen and result
        // together, or later checks go wrong.
        if (!seen.insert(path).second)
            continue;
        result.add(path);
        if (result.size() >= limit)
            return;
    }
    if (depth == 0)
        return;
    // Links to folders can form a loop; the shrinking depth is what ends the walk.
    for (const auto& sub : folder.findChildFiles(juce::File::findDirectories, false, "*"))
    {
        if (!NordProgramMemory::isScannableFolder(sub))
            continue;
        scanFolderTreeInto(sub, depth - 1, wildcard, limit, result, seen);
        // Checked after each subfolder so that a full result unwinds all levels at once.
        if (result.size() >= limit)
            return;
    }
}
} // namespace

void NordProgramMemory::scanFolderTree(const juce::File& folder, int depth, const juce::String& wildcard, int limit,
                                       juce::StringArray& result)
{
    // Seeded with the paths already in result, so repeated calls on one list neither add
    // duplicates nor restart the limit.
    std::unordered_set<juce::String> seen(result.begin(), result.end());
    scanFolderTreeInto(folder, depth, wildcard, limit, result, seen);
}

// The folders share one list and one limit, so earlier folders have priority: with a limit of 200,
// a first folder giving 150 files leaves room for 50 from the rest.
juce::Array<juce::File> NordProgramMemory::mapNameList(const juce::Array<juce::File>& folders,
                                                       const juce::String& wildcard, int depth, int limit)
{
    juce::StringArray paths;
    for (const auto& folder : folders)
        scanFolderTree(folder, depth, wildcard, limit, paths);
    // Natural order puts "Pad 2" before "Pad 10". Sorting comes after the limit, so it changes the
    // order but not which files were taken.
    paths.sortNatural();
    juce::Array<juce::File> files;
    for (const auto& p : paths)
        files.add(juce::File(p));
    return files;
}

juce::String NordProgramMemory::packageWildcard()
{
    static const juce::StringArray extensions {
        ".ns4b",       ".ns4pb",      ".ns4pbundle", ".ns4yb",      ".ns4ybundle", ".ns4nb",      ".ns4nbundle",
        ".ns4ob",      ".ns4obundle", ".ns4s",       ".ns3b",       ".ns2b",       ".ne7b",       ".ne7pbundle",
        ".ne7sbundle", ".ne7rbundle", ".ne6b",       ".ne5b",       ".np6b",       ".np6pbundle", ".np5b",
        ".nw2b",       ".nw2pbundle", ".no3b",       ".no3pbundle", ".ng2b",       ".ng2pbundle"
    };
    juce::StringArray patterns;
    for (const auto& e : extensions)
        patterns.add("*" + e);
    // Wildcards respect case where the file system does, so upper-case names such as "SET.NS4B"
    // need patterns of their own.
    for (const auto& e : extensions)
        patterns.add("*" + e.toUpperCase());
    return patterns.joinIntoString(";");
}

// A file without the marker is returned unchanged, which commitImportedFile reads as nothing to
// do. The marker has to end the stem, since its length is cut from the end, and the extension is
// then put back.
juce::File NordProgramMemory::importTargetFile(const juce::File& file)
{
    const auto stem = file.getFileNameWithoutExtension();
    if (!stem.contains(importMarker))
        return file;
    const int markerLength = juce::String(importMarker).length();
    return file.getSiblingFile(stem.dropLastCharacters(markerLength) + file.getFileExtension());
}

// Returns where the imported file is afterwards: the target on success, the marked file when a
// move fails. Callers must go on with the returned file, because after success the old path is
// gone.
juce::File NordProgramMemory::commitImportedFile(const juce::File& file)
{
    const auto target = importTargetFile(file);
    if (target == file || !file.existsAsFile())
        return file;
    // The file that had the name goes to ".anteriores" first; the imported one
    // takes the name only after that, and on failure the kept one comes back.
    juce::File kept;
    // JUCE's moveFileTo deletes an existing destination, so without this step the earlier file
    // would be lost. The same behaviour means ".anteriores" keeps one copy per name, the latest
    // replaced.
    if (target.exists())
    {
        const auto keepFolder = target.getSiblingFile(".anteriores");
        const auto keep = tavrel::paths::plainChild(keepFolder, target.getFileName());
        // If the earlier file cannot be put aside, the import stays under its marked name and the
        // target is left in place.
        if (!keepFolder.createDirectory().wasOk() || !target.moveFileTo(keep))
            return file;
        kept = keep;
    }
    if (file.moveFileTo(target))
        return target;
    // An empty kept means that no file had the name, so there is nothing to put back.
    if (kept != juce::File())
        kept.moveFileTo(target);
    return file;
}

// Must not run while an import into this folder awaits confirmation, because its copies carry the
// same marker and would be deleted. Subfolders are not searched.
void NordProgramMemory::removeStaleImportFiles(const juce::File& folder)
{
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "*"))
        if (nordmemory::detail::isImportInProgress(f)
            || (f.getFileName().startsWith(".import_") && f.getFileExtension().equalsIgnoreCase(".tmp")))
            f.deleteFile();
}
