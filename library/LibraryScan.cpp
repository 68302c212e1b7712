/*
 * Walks library folders and turns their audio files into timbres, either one per folder or several
 * split by file name. scanTimbreFolder lists a folder, picks one of the two ways, then descends
 * with the category it found, appending to one shared output vector. scanLibraryRootTimbres sorts
 * the result of one root, and rebuildTimbreIndex joins the roots, using a stored index when it may
 * and saving a new one after a complete scan. The cancel flag is polled between folders and roots,
 * so a cancelled call returns a partial list.
 */
#include "library/LibraryScan.h"
#include "platform/OutsideBytesFile.h"

#include "library/LibraryFolders.h"
#include "library/SoundNames.h"
#include "library/TimbreIndex.h"
#include "platform/BoundedJson.h"
#include "platform/OutsideText.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{
// A timbre folder's side-car JSON names it in a few lines.
constexpr std::size_t kSideCarLimit = 1 << 20;

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

bool isAudioFileName(const juce::String& name)
{
    for (auto* ext : { ".aif", ".aiff", ".wav", ".flac" })
        if (name.endsWithIgnoreCase(ext))
            return true;
    return false;
}

// One directory listing in file-system order: the audio files, the first "*.json"
// file and the sub-folders.
struct Listing
{
    // The unreadable files are kept apart only so that they can be counted and logged; they never
    // become part of a timbre.
    juce::Array<juce::File> audio, unreadable, folders;
    juce::File sideCar;
};

Listing listFolder(const juce::File& folder)
{
    Listing l;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        const auto name = f.getFileName();
        if (entry.isDirectory())
        {
            l.folders.add(f);
            continue;
        }
        // A pipe, a device or a socket is no sound file: never listed, never
        // opened. (A dangling link is no such thing: it is reported unreadable.)
        if (f.exists() && !tavrel::outside::isRegularFile(f))
            continue;
        if (isAudioFileName(name))
        {
            // A name the file system cannot give back (bytes that are not UTF-8) or a
            // file without read access is left out of the timbre.
            if (f.hasReadAccess())
                l.audio.add(f);
            else
                l.unreadable.add(f);
        }
        else if (l.sideCar == juce::File() && name.endsWithIgnoreCase(".json"))
            l.sideCar = f;
    }
    return l;
}

// A symbolic link that leads back to the folder being scanned or to one above it
// would be walked again and again until the depth limit.
bool isLinkLoop(const juce::File& sub, const juce::File& folder)
{
    if (!sub.isSymbolicLink())
        return false;
    // For a folder that is no link, getLinkedTarget returns the folder itself. Example: in /a/b a
    // link to /a is a loop because /a/b lies below /a, while a link to /a/c is followed.
    const auto target = sub.getLinkedTarget();
    const auto here = folder.getLinkedTarget();
    return target == here || here.isAChildOf(target);
}

// The count can exceed the names given: 7 files with 5 names end in ", ...".
void logNames(const juce::String& prefix, int count, const juce::StringArray& names)
{
    juce::Logger::writeToLog(prefix + names.joinIntoString(", ") + (count > names.size() ? ", ..." : ""));
}

// The timbre name a file carries in split mode, or empty.
juce::String splitName(const juce::String& base, juce::String& category)
{
    // The patterns are tried in order and the first that fits decides the name. The category is
    // overwritten only for a bare note name, so the caller's value stands in the other cases.
    juce::String name;
    int note = 0, velocity = 0;
    if (parseSampleNameNoteAndVLayer(base, name, note, velocity)
        || (base.containsChar(' ') && parseSampleNameNoteAndVelocity(base, ' ', name, note, velocity))
        || parseSampleNameNoteAndVelocity(base, '_', name, note, velocity))
        return name;
    int digits = 0;
    while (digits < base.length() && juce::CharacterFunctions::isDigit(base[digits]))
        ++digits;
    // Handles a leading number followed by a name: "12 Strings" gives 12 x 3 + 21 = 57, below 128,
    // so the name is "Strings". The highest number accepted is 35 (126), as 36 gives 129. The
    // limit of 18 digits keeps the conversion within 64 bits.
    if (digits >= 1 && base.length() > digits && digits <= 18)
    {
        const auto n = base.substring(0, digits).getLargeIntValue();
        const auto rest = base.substring(digits).trim();
        if (n > 0 && rest.isNotEmpty() && juce::CharacterFunctions::isLetter(rest[0]) && n * 3 + 21 < 128)
            return rest;
    }
    // A file named by a note alone has no timbre name, so all such files of a folder fall into one
    // shared timbre.
    if (parseSampleNoteName(base, note))
    {
        category = "AMBIENCIAS";
        return "Ambiencia";
    }
    return {};
}

// Groups the files by the name they carry, so the samples of one instrument become one timbre
// however they are mixed in the folder. Files without a recognised name are left out, and at most
// five of them are named in the log.
void scanSplit(const juce::File& folder, const juce::String& category, const juce::Array<juce::File>& audio,
               std::vector<LibraryTimbre>& out)
{
    std::map<std::string, LibraryTimbre> byName; // byte order of the UTF-8 names
    int ignored = 0;
    juce::StringArray remembered;
    for (auto& f : audio)
    {
        juce::String ownCategory = category;
        const auto name = splitName(f.getFileNameWithoutExtension(), ownCategory);
        if (name.isEmpty())
        {
            ++ignored;
            if (remembered.size() < 5)
                remembered.add(f.getFileName());
            continue;
        }
        auto& t = byName[name.toStdString()];
        // The map has just created this entry if it has no files, so the first file of a name sets
        // the name and category for the group.
        if (t.files.isEmpty())
        {
            t.name = name;
            t.category = ownCategory;
        }
        t.files.add(f);
    }
    if (ignored > 0)
        logNames("BIBLIOTECA: " + juce::String(ignored) + " arquivo(s) ignorado(s) em " + folder.getFullPathName()
                     + " (nome fora dos padroes reconhecidos): ",
                 ignored, remembered);
    for (auto& [key, t] : byName)
        out.push_back(std::move(t));
}

// Makes a single timbre of all readable audio files. The side-car can replace the folder name,
// with "name" before "raw_label"; a missing or unusable side-car leaves the folder name in place.
void scanWhole(const juce::File& folder, const juce::String& category, const Listing& l, std::vector<LibraryTimbre>& out)
{
    LibraryTimbre t;
    t.name = folder.getFileName();
    t.category = category;
    if (l.sideCar != juce::File())
    {
        const auto json = tavrel::json::parse(
            tavrel::text::readTextFile(l.sideCar, kSideCarLimit).value_or(juce::String()));
        if (json.getDynamicObject() != nullptr)
        {
            const auto name = json.getProperty("name", {}).toString();
            const auto raw = json.getProperty("raw_label", {}).toString();
            if (name.isNotEmpty())
                t.name = name;
            else if (raw.isNotEmpty())
                t.name = raw;
            // A category from the folder or its parents wins; the side-car only fills a gap.
            if (t.category.isEmpty())
                if (const auto c = categoryFromKeywords(json.getProperty("category", {}).toString()); c.isNotEmpty())
                    t.category = c;
        }
    }
    t.files = l.audio;
    out.push_back(std::move(t));
}
} // namespace

void scanTimbreFolder(const juce::File& folder, const juce::String& inheritedCategory, std::vector<LibraryTimbre>& out,
                      int depth, const std::atomic<bool>* cancel)
{
    // The starting folder has depth 0, so it and six levels below it are scanned. What was added
    // to the output before a cancel stays there.
    if (depth > 6 || cancelled(cancel))
        return;
    if (!folder.hasReadAccess())
    {
        juce::Logger::writeToLog("BIBLIOTECA: pasta sem leitura ignorada: " + folder.getFullPathName());
        return;
    }
    // The folder's own name decides first, and what comes out is handed on, so a sub-folder
    // without a keyword takes the category of the nearest folder above that has one.
    auto category = categoryFromKeywords(folder.getFileName());
    if (category.isEmpty())
        category = inheritedCategory;

    const auto l = listFolder(folder);
    if (!l.unreadable.isEmpty())
    {
        juce::StringArray names;
        for (int i = 0; i < l.unreadable.size() && i < 5; ++i)
            names.add(l.unreadable[i].getFileName());
        logNames("BIBLIOTECA: " + juce::String(l.unreadable.size()) + " arquivo(s) ilegivel(is) ignorado(s) em "
                     + folder.getFullPathName() + ": ",
                 l.unreadable.size(), names);
    }
    if (!l.audio.isEmpty())
    {
        // Exactly 120 files still form one timbre; 121 are split by name, as is a folder called
        // "Imported" of any size.
        if (l.audio.size() > 120 || folder.getFileName().equalsIgnoreCase("Imported"))
            scanSplit(folder, category, l.audio, out);
        else
            scanWhole(folder, category, l, out);
    }
    // Sub-folders are scanned even when this folder gave timbres of its own.
    for (auto& sub : l.folders)
    {
        if (cancelled(cancel))
            return;
        if (sub.getFileName().startsWith("__MACOSX"))
            continue;
        if (isLinkLoop(sub, folder))
        {
            juce::Logger::writeToLog("BIBLIOTECA: link simbolico em ciclo ignorado: " + sub.getFullPathName());
            continue;
        }
        scanTimbreFolder(sub, category, out, depth + 1, cancel);
    }
}

std::vector<LibraryTimbre> scanLibraryRootTimbres(const juce::File& root, const std::atomic<bool>* cancel)
{
    std::vector<LibraryTimbre> out;
    scanTimbreFolder(root, {}, out, 0, cancel);
    // The order is that of the UTF-8 bytes, so "Z" comes before "a"; timbres of equal name keep
    // the order in which they were found.
    std::stable_sort(out.begin(), out.end(), [](const LibraryTimbre& a, const LibraryTimbre& b) {
        return std::strcmp(a.name.toRawUTF8(), b.name.toRawUTF8()) < 0;
    });
    return out;
}

std::vector<LibraryTimbre> rebuildTimbreIndex(const std::atomic<bool>* cancel, bool useCache)
{
    // One lock for the whole process: a second caller waits for the running scan, and with
    // useCache it can then load the index that scan saved.
    static std::mutex indexLock;
    std::lock_guard<std::mutex> lock(indexLock);
    const auto roots = scanLibraryRoots();
    std::vector<LibraryTimbre> list;
    if (useCache && TimbreIndex::load(roots, list))
        return list;
    for (auto& root : roots)
    {
        if (cancelled(cancel))
            return list;
        for (auto& t : scanLibraryRootTimbres(root.folder, cancel))
        {
            t.library = root.name;
            list.push_back(std::move(t));
        }
    }
    // The last root may have been cut short after the check inside the loop. Leaving here keeps a
    // partial list from being saved as the index.
    if (cancelled(cancel))
        return list;
    // An empty result is returned but not saved.
    if (!list.empty())
        TimbreIndex::save(roots, list);
    return list;
}

// Applies the naming rules of split mode to a single file name without its extension; empty when
// no pattern fits. The category found on the way is dropped.
juce::String timbreNameFromSampleFile(const juce::String& baseName)
{
    juce::String category;
    return splitName(baseName, category);
}
