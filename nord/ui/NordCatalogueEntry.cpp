/*
 * Gathers the sounds one channel can load into a single sorted list. Entries of the bundle named
 * by contentPath go in first, then loose files from the data folders, with pianos reduced to one
 * per name. Each entry gets an order number as it is added, and the final sort relies on it to
 * keep the groups apart, so new groups must choose their number with the others in mind.
 */
#include "nord/ui/NordCatalogueEntry.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NpnoInfo.h"
#include "nord/memory/NordProgramMemory.h"
#include "platform/OutsidePath.h"

#include <algorithm>
#include <map>

namespace tavreldaw::nord
{
namespace
{
constexpr int catalogueFileLimit = 500;
constexpr int catalogueFolderDepth = 3;

const char* const cataloguePianoWildcard = "*.npno;*.NPNO";
const char* const catalogueSampleWildcard =
    "*.nsmp;*.nsmp2;*.nsmp3;*.nsmp4;*.ns4y;*.NSMP;*.NSMP2;*.NSMP3;*.NSMP4;*.NS4Y;*.ns4b;*.ns4pb;*.ns4pbundle;*.ns4yb;"
    "*.ns4ybundle;*.ns4nb;*.ns4nbundle;*.ns4ob;*.ns4obundle;*.ns4s;*.ns3b;*.ns2b;*.ne7b;*.ne7pbundle;*.ne7sbundle;"
    "*.ne7rbundle;*.ne6b;*.ne5b;*.np6b;*.np6pbundle;*.np5b;*.nw2b;*.nw2pbundle;*.no3b;*.no3pbundle;*.ng2b;"
    "*.ng2pbundle;*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;*.NS4NB;*.NS4NBUNDLE;*.NS4OB;*.NS4OBUNDLE;*.NS4S;"
    "*.NS3B;*.NS2B;*.NE7B;*.NE7PBUNDLE;*.NE7SBUNDLE;*.NE7RBUNDLE;*.NE6B;*.NE5B;*.NP6B;*.NP6PBUNDLE;*.NP5B;*.NW2B;"
    "*.NW2PBUNDLE;*.NO3B;*.NO3PBUNDLE;*.NG2B;*.NG2PBUNDLE";

void addCatalogueBundleEntries(const juce::String& contentPath, std::vector<NordCatalogueEntry>& out)
{
    // juce::File expects an absolute path, so an empty or relative one is turned away before the
    // File is built.
    if (contentPath.isEmpty() || !tavrel::paths::isFullPath(contentPath))
        return;
    const juce::File bundle(contentPath);
    if (!bundle.existsAsFile() || detectNordFileKind(bundle) != NordFileKind::Bundle)
        return;
    for (const auto& e : listBundleEntries(bundle))
    {
        if (e.kind == NordFileKind::Unknown || e.kind == NordFileKind::SystemSettings)
            continue;
        const bool program = e.kind == NordFileKind::Program || e.kind == NordFileKind::LiveProgram;
        NordCatalogueEntry entry;
        entry.file = bundle;
        entry.innerPath = e.path;
        entry.name = e.name;
        // The folder part goes first so that a dot in a folder name is not taken for the
        // extension: "a.b/Strings.nsmp4" gives "NSMP4". The dot is tested because
        // fromLastOccurrenceOf returns the whole text when it finds none.
        const auto fileName = e.path.fromLastOccurrenceOf("/", false, false);
        entry.detail = fileName.containsChar('.') ? fileName.fromLastOccurrenceOf(".", false, false).toUpperCase()
                                                  : juce::String();
        entry.group = program ? "BUNDLE PROGRAMS" : e.kind == NordFileKind::Piano ? "BUNDLE PIANOS" : "BUNDLE SAMPLES";
        // Both values lie below the loose files' numbers (10 and up), which puts the bundle at the
        // top of the list.
        entry.order = program ? 0 : 1;
        out.push_back(entry);
    }
}

// Whether `candidate` is the better file of two pianos of one name: larger
// size, then the newer version.
bool isBetterCataloguePiano(const NordCatalogueEntry& candidate, int candidateVersion, const NordCatalogueEntry& held,
                            int heldVersion)
{
    // Both comparisons are strict, so with equal size and version the piano found first stays.
    if (candidate.sizeRank != held.sizeRank)
        return candidate.sizeRank > held.sizeRank;
    return candidateVersion > heldVersion;
}
} // namespace

std::vector<NordCatalogueEntry> buildNordCatalogue(bool sampleMode, const juce::String& contentPath,
                                                   const juce::Array<juce::File>& dataFolders)
{
    std::vector<NordCatalogueEntry> out;
    // sampleMode does not filter the bundle: its programs, pianos and samples are listed in either
    // mode. They are not entered in pianoByName, so a loose piano of the same name appears beside
    // them.
    addCatalogueBundleEntries(contentPath, out);

    const auto files =
        NordProgramMemory::mapNameList(dataFolders, sampleMode ? catalogueSampleWildcard : cataloguePianoWildcard,
                                       catalogueFolderDepth, catalogueFileLimit);
    // Pianos by lower-cased name: where the entry sits and its version.
    std::map<juce::String, std::pair<size_t, int>> pianoByName;
    for (const auto& file : files)
    {
        // Bundles lying in the data folders are passed over; only contentPath brings in bundle
        // entries.
        if (isNordBundleExtension(file.getFileExtension()))
            continue;
        NordCatalogueEntry entry;
        entry.file = file;
        if (!sampleMode)
        {
            const auto info = readNpnoInfoFromFile(file);
            // A piano without a stored name goes by its file name, and that name is also what
            // duplicates are matched on.
            entry.name = info.name.isNotEmpty() ? info.name : stripNordFileExtension(file.getFileName());
            entry.detail = info.getDisplayName();
            entry.group = info.category.isNotEmpty() ? info.category.toUpperCase() : juce::String("PIANO");
            entry.order = 10 + (int) info.categoryIndex;
            entry.sizeRank = (int) info.sizeIndex;
            // An unset version (all bits on) counts as none.
            const int version = info.valid && info.version != 0xFFFF ? (int) info.version : 0;
            const auto key = entry.name.toLowerCase();
            const auto seen = pianoByName.find(key);
            if (seen == pianoByName.end())
            {
                // out.size() is read before the push, so it is the index the new entry will get.
                // An index stays right when the vector grows, where a pointer would not.
                pianoByName[key] = { out.size(), version };
                out.push_back(entry);
            }
            else if (isBetterCataloguePiano(entry, version, out[seen->second.first], seen->second.second))
            {
                // The entry and its version change together, so that a third file of this name is
                // compared with the one now held.
                out[seen->second.first] = entry;
                seen->second.second = version;
            }
            continue;
        }
        entry.name = stripNordFileExtension(file.getFileName());
        entry.detail = file.getFileExtension().substring(1).toUpperCase();
        entry.group = "NORD SAMPLES / PADS";
        entry.order = 20;
        out.push_back(entry);
    }

    // Natural comparison puts "Grand 2" before "Grand 10". Entries equal in order, name and size
    // rank keep the sequence in which they were added, because the sort is stable.
    std::stable_sort(out.begin(), out.end(), [](const NordCatalogueEntry& a, const NordCatalogueEntry& b) {
        if (a.order != b.order)
            return a.order < b.order;
        const int byName = a.name.compareNatural(b.name, false);
        if (byName != 0)
            return byName < 0;
        return a.sizeRank > b.sizeRank;
    });
    return out;
}
} // namespace tavreldaw::nord
