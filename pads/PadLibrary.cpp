/*
 * Finds pad samples on disk and maps keys to them. A key becomes a letter plus a semitone offset,
 * and the letter picks the file within a pads folder. The library search tries candidate places in
 * a fixed order, and isPadsFolder decides whether each one counts. Restoring a saved path goes
 * another way: the text is checked, resolved, and then accepted only below one of the allowed
 * folders.
 */
#include "pads/PadLibrary.h"
#include "pads/ImportedPadFolders.h"
#include "platform/OutsidePath.h"

#include "library/LibraryFolders.h"
#include "nord/memory/NordProgramMemory.h"
#include "platform/AppSettings.h"

namespace padlibrary
{
namespace
{
constexpr const char* kKeyLetters = "CCDDEFFGGAAB";
constexpr const char* kLetters = "ABCDEFG";
// The order is a preference: where a pad exists in several formats, findNordPadFile returns the
// first one listed.
const char* const kNordExtensions[] = { ".nsmp4", ".nsmp3", ".nsmp" };

juce::String envPath(const char* name)
{
    return juce::SystemStats::getEnvironmentVariable(name, {}).trim();
}

juce::Array<juce::File> sortedSubFolders(const juce::File& folder)
{
    auto subs = folder.findChildFiles(juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes);
    // Sorting makes the folder that is found independent of the order in which the file system
    // lists entries.
    subs.sort();
    return subs;
}

bool hasAnyNordPad(const juce::File& folder, const juce::String& stem)
{
    for (auto* ext : kNordExtensions)
        if (tavrel::paths::plainChild(folder, stem + ext).existsAsFile())
            return true;
    return false;
}

// Compares whole components, with both slash styles treated alike: "Pads\..\x" is caught, while a
// name such as "take..2" passes.
bool hasComponentDotDot(const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens(path.replaceCharacter('\\', '/'), "/", {});
    return parts.contains("..");
}
} // namespace

char letterForKey(int key) noexcept
{
    // Key 6 gives F here and an offset of 1 below, so it plays the F sample a semitone up.
    return key >= 0 && key <= 11 ? kKeyLetters[key] : 'C';
}

int semitoneOffsetForKey(int key) noexcept
{
    return key == 1 || key == 3 || key == 6 || key == 8 || key == 10 ? 1 : 0;
}

// A and B lie below C, so the rendered notes stay within 57..67. Only capital letters are
// recognised.
int noteForLetter(char letter) noexcept
{
    switch (letter)
    {
        case 'A': return 57;
        case 'B': return 59;
        case 'C': return 60;
        case 'D': return 62;
        case 'E': return 64;
        case 'F': return 65;
        case 'G': return 67;
        default: return 60;
    }
}

bool isPadsFolder(const juce::File& folder)
{
    if (!folder.isDirectory())
        return false;
    bool allWavs = true, allNord = true;
    for (const char* l = kLetters; *l != 0; ++l)
    {
        const auto stem = juce::String("pad_") + *l;
        allWavs = allWavs && tavrel::paths::plainChild(folder, stem + ".wav").existsAsFile();
        // Each letter may use a different extension, but one missing letter rules this layout out.
        // The WAV and the sampler layouts are judged separately, so a mix of both does not
        // qualify.
        allNord = allNord && hasAnyNordPad(folder, stem);
    }
    return allWavs || hasAnyNordPad(folder, "pad") || allNord;
}

juce::File findNordPadFile(const juce::File& folder, char letter)
{
    if (!folder.isDirectory())
        return {};
    // The letter's own file wins over the folder-wide one, which is the fallback for a letter
    // without a file.
    if (letter != 0)
        for (auto* ext : kNordExtensions)
            if (auto f = tavrel::paths::plainChild(folder, juce::String("pad_") + letter + ext); f.existsAsFile())
                return f;
    for (auto* ext : kNordExtensions)
        if (auto f = tavrel::paths::plainChild(folder, juce::String("pad") + ext); f.existsAsFile())
            return f;
    return {};
}

juce::Array<juce::File> userSearchFolders()
{
    // The home override is tested before the data override, so it decides when both are set.
    if (const auto home = envPath("TAVRELDAW_QA_HOME_DIR"); tavrel::paths::isFullPath(home))
    {
        const juce::File h(home);
        return { h, h.getChildFile("Documents"), h.getChildFile("Music") };
    }
    if (envPath("TAVRELDAW_QA_DATA_DIR").isNotEmpty())
        return {};
    return { juce::File::getSpecialLocation(juce::File::userHomeDirectory),
             juce::File::getSpecialLocation(juce::File::userDocumentsDirectory),
             juce::File::getSpecialLocation(juce::File::userMusicDirectory) };
}

juce::File findPadsLibraryFolder()
{
    const auto data = getAppDataFolder();
    if (auto f = data.getChildFile("Libraries").getChildFile("Pads"); isPadsFolder(f))
        return f;
    // A folder found by name still has to hold pads; otherwise the search goes on.
    if (auto f = findFolderByNames({ "Pads", "TavrelDAW Pads" }); isPadsFolder(f))
        return f;
    // Each root is searched two levels down, depth first: a subfolder and its children are tried
    // before the next subfolder.
    for (const auto& root : { data.getChildFile("Libraries"), data })
    {
        if (!root.isDirectory())
            continue;
        if (isPadsFolder(root))
            return root;
        for (const auto& sub : sortedSubFolders(root))
        {
            if (isPadsFolder(sub))
                return sub;
            for (const auto& inner : sortedSubFolders(sub))
                if (isPadsFolder(inner))
                    return inner;
        }
    }
    for (const auto& base : userSearchFolders())
        for (auto* name : { "TavrelDAW Pads", "Pads" })
            if (auto f = tavrel::paths::plainChild(base, name); isPadsFolder(f))
                return f;
    return {};
}

juce::File nordFolder()
{
    return NordProgramMemory::nordFolder();
}

juce::File resolveRestoredPadPath(const juce::String& saved)
{
    const auto text = saved.trim();
    // A saved path never climbs out of the folder it names: ".." anywhere is
    // refused before the path is made absolute (an absolute path with ".."
    // would pass the folder test below while naming a file outside it).
    if (text.isEmpty() || hasComponentDotDot(text))
        return {};
    // Relative text is taken from the stage-keyboard folder. The folder test below runs on the
    // resolved file, so a path remapped to another library is judged by where it ends up.
    const auto file = resolveStoredSamplePath(tavrel::paths::storedPath(nordFolder(), text));
    juce::Array<juce::File> allowed { nordFolder(), getAppDataFolder().getChildFile("Libraries") };
    allowed.addArray(nordSearchFolders());
    allowed.addArray(libraryRootFolders());
    for (const auto& path : importedPadFolders())
        allowed.add(juce::File(path));
    for (const auto& folder : allowed)
        if (file.isAChildOf(folder))
            return file;
    return {};
}
} // namespace padlibrary
