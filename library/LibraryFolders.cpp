/*
 * Locates library folders by trying fixed names below the data, program and machine folders, and
 * the roots the user lists in a text file. The order of the candidates is the priority: the first
 * existing folder wins, and an empty File means that none was found. On top of these lookups,
 * scanLibraryRoots builds the named list of roots, and nordSearchFolders builds the list that
 * resolveStoredSamplePath walks to find a moved sample again. Results are not cached, so a folder
 * added or removed shows at the next call.
 */
#include "library/LibraryFolders.h"
#include "platform/OutsideBytesFile.h"
#include "platform/OutsidePath.h"

#include "nord/memory/NordProgramMemory.h"
#include "platform/AppSettings.h"
#include "platform/BoundedJson.h"
#include "platform/OutsideText.h"

#include <deque>

namespace tavrel::library
{
juce::File userSettingsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("TavrelDAW");
}

juce::File machineFolder()
{
    return juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory).getChildFile("TavrelDAW");
}

juce::File programFolder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
}
} // namespace tavrel::library

namespace
{
using namespace tavrel::library;

// The user's list of library folders and a pack's marker are a few lines; a
// file far larger is not one of them and is not read.
constexpr std::size_t kListFileLimit = 1 << 20;
constexpr std::size_t kMarkerFileLimit = 1 << 16;

// The order of the arguments decides between several existing folders. Callers compare the result
// with an empty File to see that none exists.
juce::File firstDirectory(std::initializer_list<juce::File> candidates)
{
    for (auto& f : candidates)
        if (f.isDirectory())
            return f;
    return {};
}

bool nameIn(const juce::String& name, const juce::StringArray& names)
{
    for (auto& n : names)
        if (name.equalsIgnoreCase(n))
            return true;
    return false;
}

juce::Array<juce::File> subFolders(const juce::File& folder, bool recursive)
{
    return folder.findChildFiles(juce::File::findDirectories, recursive, "*");
}

// A library whose pads live in a sub-folder is refined to that sub-folder.
juce::File preferPadsSubfolder(const juce::File& folder)
{
    for (auto& sub : subFolders(folder, true))
    {
        const auto name = sub.getFileName();
        if (name.containsIgnoreCase("Pads") && !name.containsIgnoreCase("Drum"))
            return sub;
    }
    return folder;
}

// Paths are compared without regard to case, so the same folder spelled in two ways is listed
// once.
bool containsFolder(const juce::Array<juce::File>& list, const juce::File& f)
{
    for (auto& x : list)
        if (x.getFullPathName().equalsIgnoreCase(f.getFullPathName()))
            return true;
    return false;
}

// The user's stage-keyboard folder, as the program memory keeps it (with its override).
juce::File stageKeyboardFolder()
{
    return NordProgramMemory::nordFolder();
}

// When this variable is set, the user's own root folders and the Downloads folder stay out of the
// stage-keyboard searches, which keeps such a run apart from what the user has there.
bool qaDataFolderSet()
{
    return juce::SystemStats::getEnvironmentVariable("TAVRELDAW_QA_DATA_DIR", {}).trim().isNotEmpty();
}
} // namespace

juce::Array<juce::File> libraryRootFolders()
{
    juce::Array<juce::File> result;
    const auto list = userSettingsFolder().getChildFile("library_root.txt");
    if (!list.existsAsFile())
        return result;
    juce::StringArray lines;
    // When no text comes back, the list counts as empty and the function returns no roots.
    lines.addLines(tavrel::text::readTextFile(list, kListFileLimit).value_or(juce::String()));
    for (auto& raw : lines)
    {
        const auto line = raw.trim();
        // Blank lines and lines starting with "#" are skipped. Relative paths are skipped too,
        // because juce::File expects an absolute path.
        if (line.isEmpty() || line.startsWith("#") || !tavrel::paths::isFullPath(line))
            continue;
        const juce::File folder(line);
        if (folder.isDirectory())
            result.add(folder);
    }
    return result;
}

juce::File firstLibraryRootFolder()
{
    const auto roots = libraryRootFolders();
    return roots.isEmpty() ? juce::File() : roots.getFirst();
}

// The data folder comes before the program folder and that before the machine folder, so a library
// installed for the user hides one shipped beside the program. The deeper search by name, which
// can list many directories, runs only when all seven fixed places fail.
juce::File findLiveLibraryFolder()
{
    const auto data = getAppDataFolder().getChildFile("Libraries");
    const auto program = programFolder();
    if (auto f = firstDirectory({ data.getChildFile("Library"), data.getChildFile("TavrelLive"), data.getChildFile("tavrel-live"),
                                  program.getChildFile("Library"), program.getChildFile("TavrelLive Library"),
                                  program.getChildFile("SAMPLES"), machineFolder().getChildFile("Library") });
        f != juce::File())
        return f;
    return findFolderByNamesDeep({ "SAMPLES", "Samples", "Library", "TavrelLive Library" }, 3);
}

// The three names and their order must stay the same as the first three candidates in
// findLiveLibraryFolder. When none of them exists, the main library falls through to a folder
// named after its id, like any other library, so the result need not exist yet.
juce::File installedLibraryFolder(const juce::String& libraryId)
{
    const auto data = getAppDataFolder().getChildFile("Libraries");
    if (libraryId.equalsIgnoreCase("tavrel-live"))
        if (auto f = firstDirectory(
                { data.getChildFile("Library"), data.getChildFile("TavrelLive"), data.getChildFile("tavrel-live") });
            f != juce::File())
            return f;
    return tavrel::paths::plainChild(data, libraryId);
}

// The user's roots are searched first, then the program folder, then the machine folder. Within
// one root its own name is tested before its children, and the children follow the order of names,
// so an earlier name wins inside a root but an earlier root wins over an earlier name.
juce::File findFolderByNames(const juce::StringArray& names)
{
    for (auto& root : libraryRootFolders())
    {
        if (nameIn(root.getFileName(), names))
            return root;
        for (auto& n : names)
            if (tavrel::paths::plainChild(root, n).isDirectory())
                return tavrel::paths::plainChild(root, n);
    }
    for (auto& n : names)
        if (tavrel::paths::plainChild(programFolder(), n).isDirectory())
            return tavrel::paths::plainChild(programFolder(), n);
    for (auto& n : names)
        if (tavrel::paths::plainChild(machineFolder(), n).isDirectory())
            return tavrel::paths::plainChild(machineFolder(), n);
    return {};
}

// Searches level by level, so a match near a root wins over a deeper one. With depth 3 it lists
// the children, grandchildren and great-grandchildren of the roots; only the user's roots are
// searched this way, while the program and machine folders get just the direct lookup above.
juce::File findFolderByNamesDeep(const juce::StringArray& names, int depth)
{
    if (auto f = findFolderByNames(names); f.isDirectory())
        return f;
    auto level = libraryRootFolders();
    if (level.isEmpty())
        return {};
    for (int d = 0; d < depth; ++d)
    {
        juce::Array<juce::File> next;
        for (auto& folder : level)
            for (auto& sub : subFolders(folder, false))
            {
                for (auto& n : names)
                    if (sub.getFileName().equalsIgnoreCase(n))
                        return sub;
                // Kept for the next round; a match further along this level still returns before
                // any of these folders is opened.
                next.add(sub);
            }
        if (next.isEmpty())
            return {};
        level = next;
    }
    return {};
}

// The program and machine folders are returned as they are. Only a library found below the first
// user root is refined to its "Samples" folder.
juce::File zoravekLibraryFolder()
{
    const auto program = programFolder();
    if (auto f = firstDirectory({ program.getChildFile("Library2"), program.getChildFile("ZORAVEK"),
                                  machineFolder().getChildFile("Library2") });
        f != juce::File())
        return f;
    const auto root = firstLibraryRootFolder();
    if (root.isDirectory())
        for (auto* n : { "Library2", "ZORAVEK" })
        {
            const auto base = tavrel::paths::plainChild(root, n);
            if (!base.isDirectory())
                continue;
            // The first folder named "Samples" at any depth is taken. Without one the base itself
            // is returned, and the second name is not tried.
            for (auto& sub : subFolders(base, true))
                if (sub.getFileName().equalsIgnoreCase("Samples"))
                    return sub;
            return base;
        }
    return {};
}

juce::File worshipLibraryFolder()
{
    const auto program = programFolder();
    auto found = firstDirectory({ program.getChildFile("Library3"), program.getChildFile("Worship"),
                                  machineFolder().getChildFile("Library3") });
    // The user's root is consulted only when neither the program nor the machine folder has the
    // library, and only the first listed root counts.
    if (found == juce::File())
        if (const auto root = firstLibraryRootFolder(); root.isDirectory())
            found = firstDirectory({ root.getChildFile("Library3"), root.getChildFile("Worship") });
    return found == juce::File() ? juce::File() : preferPadsSubfolder(found);
}

juce::File trimondLibraryFolder()
{
    const auto program = programFolder();
    return firstDirectory({ program.getChildFile("Library4"), program.getChildFile("Trimond"),
                            machineFolder().getChildFile("Library4") });
}

// The four fixed libraries come first under their set names, followed by the installed packs in
// file-system order. The finders can return an empty File, which the add helper drops because it
// is no directory.
std::vector<LibraryRoot> scanLibraryRoots()
{
    std::vector<LibraryRoot> roots;
    auto add = [&roots](const char* name, const juce::File& folder) {
        if (folder.isDirectory())
            roots.push_back({ name, folder });
    };
    add("Tavrel Live", findLiveLibraryFolder());
    add("ZORAVEK", zoravekLibraryFolder());
    add("Worship", worshipLibraryFolder());
    add("TRIMOND", trimondLibraryFolder());

    const auto packs = getAppDataFolder().getChildFile("Libraries");
    if (!packs.isDirectory())
        return roots;
    for (auto& folder : subFolders(packs, false))
    {
        // Folders with a leading dot are not offered as libraries.
        if (folder.getFileName().startsWith("."))
            continue;
        const auto marker = folder.getChildFile(".tavreldaw-library.json");
        if (!marker.existsAsFile())
            continue;
        // The main library can itself lie in this folder and carry a marker. Without this test its
        // timbres would be scanned twice, under two names.
        bool listed = false;
        for (auto& r : roots)
            listed = listed || r.folder == folder;
        if (listed)
            continue;
        const auto json =
            tavrel::json::parse(tavrel::text::readTextFile(marker, kMarkerFileLimit).value_or(juce::String()));
        if (json.getDynamicObject() == nullptr || json.isArray())
            continue;
        const auto id = json.getProperty("id", {}).toString().trim();
        const auto version = json.getProperty("version", {});
        // A marker without an id, or with a missing, zero or negative version, does not make its
        // folder a library.
        if (id.isEmpty() || version.isVoid() || (int) version <= 0)
            continue;
        // The marker's name is optional; the folder name stands in for it.
        auto name = json.getProperty("name", {}).toString().trim();
        if (name.isEmpty())
            name = folder.getFileName();
        roots.push_back({ name, folder });
    }
    return roots;
}

// The result may be a folder that does not exist yet, so callers must test it before reading from
// it.
juce::File packInstallFolder(const TavrelDAWServices::LibraryPack& pack)
{
    const auto libraries = getAppDataFolder().getChildFile("Libraries");
    const auto f = tavrel::paths::plainChild(libraries, pack.install_folder);
    if (f.exists())
        return f;
    // Both pad ids share one older place on disk: a pack "pad-continuos" whose own folder is
    // absent resolves to an existing "pad-continuo" folder.
    if ((pack.id == "pad-continuo" || pack.id == "pad-continuos") && libraries.getChildFile("pad-continuo").isDirectory())
        return libraries.getChildFile("pad-continuo");
    return f;
}

// The order is the search priority, since resolveStoredSamplePath stops at the first hit. The
// stage-keyboard folder is added without a test for existence; every other entry must be a
// directory.
juce::Array<juce::File> nordSearchFolders()
{
    juce::Array<juce::File> list;
    auto add = [&list](const juce::File& f) {
        if (!containsFolder(list, f))
            list.add(f);
    };
    add(stageKeyboardFolder());
    for (auto& f : { machineFolder().getChildFile("Nord"), programFolder().getChildFile("Nord"),
                     getAppDataFolder().getChildFile("Libraries").getChildFile("Nord") })
        if (f.isDirectory())
            add(f);
    if (!qaDataFolderSet())
        for (auto& f : libraryRootFolders())
            if (f.isDirectory())
                add(f);
    // The folders the user picked stage-keyboard files from (nord_user_folders.txt).
    for (auto& path : NordProgramMemory::loadUserFolders())
        if (const juce::File f(path); f.isDirectory())
            add(f);
    return list;
}

// Extends the search folders by up to three fixed names in Downloads. They are added here and not
// in nordSearchFolders, so resolveStoredSamplePath does not look through them.
juce::Array<juce::File> findNordProgramFolders()
{
    auto list = nordSearchFolders();
    if (qaDataFolderSet())
        return list;
    const auto downloads = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Downloads");
    if (!downloads.isDirectory())
        return list;
    for (auto* n : { "Program", "Programs", "Nord" })
    {
        const auto f = tavrel::paths::plainChild(downloads, n);
        if (f.isDirectory() && !containsFolder(list, f))
            list.add(f);
    }
    return list;
}

// The whole name must match, apart from case and outer spaces: " programs " is accepted, "My
// Programs" is not.
bool isNordProgramFolderName(const juce::String& name)
{
    return nameIn(name.trim(), { "Program", "Programs", "Piano", "Pianos", "Samp Lib", "Sample Lib", "Sample", "Samples",
                                 "Synth", "Synths", "Organ", "Organs", "Live", "Preset", "Presets", "Organ Preset",
                                 "Piano Preset", "Synth Preset", "Live Preset" });
}

// Only the file name is compared, never the contents, so with several files of one name the first
// in search order is taken.
juce::File resolveStoredSamplePath(const juce::File& saved)
{
    if (saved.existsAsFile())
        return saved;
    const auto name = saved.getFileName().trim();
    if (name.isEmpty())
        return saved;
    // Breadth-first, at most three levels of sub-folders below each search folder.
    for (auto& top : nordSearchFolders())
    {
        std::deque<std::pair<juce::File, int>> queue { { top, 0 } };
        while (!queue.empty())
        {
            // The pair is copied out before pop_front destroys the queue's own element; a
            // reference here would dangle.
            auto [folder, level] = queue.front();
            queue.pop_front();
            for (auto& f : folder.findChildFiles(juce::File::findFiles, false, "*"))
                if (f.getFileName().equalsIgnoreCase(name)
                    && !f.getFileNameWithoutExtension().endsWith(" (importando)") && tavrel::outside::isRegularFile(f))
                    return f;
            // The search folder is level 0, so folders of level 3 are still searched for files but
            // their sub-folders are not queued.
            if (level < 3)
                for (auto& sub : subFolders(folder, false))
                    queue.push_back({ sub, level + 1 });
        }
    }
    return saved;
}
