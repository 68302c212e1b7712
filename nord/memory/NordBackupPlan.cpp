/*
 * Turns the program list into the ordered entry list of one backup archive, without writing to
 * disk. Position conflicts are refused first, then the base backup's other entries are carried
 * over, followed by the programs, the sounds those programs need, and meta.xml at the end.
 * PlanBuilder holds what the stages share: cached archive listings, archive names already taken
 * and sound file names already included. The order matters, because each stage checks its
 * additions against what earlier ones recorded. Large data stays on disk: entries mostly point to
 * a source, and bytes are held in memory just for re-stamped programs and meta.xml.
 */
#include "nord/memory/NordBackupPlan.h"

#include "nord/memory/NordBackupArchive.h"
#include "nord/memory/NordProgramLocation.h"
#include "nord/memory/NordProgramMemory.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/Stage4Container.h"
#include "platform/OutsideBytes.h"
#include "platform/OutsideText.h"

#include <algorithm>
#include <map>
#include <set>

juce::String defaultNordBackupMeta()
{
    // The text contains "<backup", so holdsBackupMeta accepts it when a backup written with it
    // later serves as a source.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<backup file_version=\"1\" backup_format_version=\"1\" product_id=\"46\" product_version=\"146\" "
           "product_build=\"2820\" product_content_version=\"0\" manager_version=\"902\" manager_build=\"1372\"/>";
}

// The two readers address the program differently: the direct one uses the directory record in
// entry, the bundle reader looks up program.entryPath again. Both must name the same program. An
// empty result from the bundle reader counts as a failure, and out is meaningful only when this
// returns true.
bool readPackagedProgram(const NordProgramEntry& program, const ZipEntryInfo& entry, juce::MemoryBlock& out)
{
    if (readStoredZipEntry(program.file, entry, out))
        return true;
    tavreldaw::nord::NordBundleArchive bundle;
    return bundle.open(program.file) && bundle.readEntryByPath(program.entryPath, out) && out.getSize() > 0;
}

namespace
{
// One use of a piano or sample by a program layer. collectSounds fills it by position (number,
// pianoType, keyWord, piano), so the field order must not change without changing those lists.
struct SoundReference
{
    std::uint32_t number = 0;
    int pianoType = -1; // -1 for samples
    int keyWord = 0;    // 0 for pianos
    bool piano = false;
};

// Clamped to the eight banks, 0 to 7: 2 gives "C" and 9 gives "H". The location stamp clamps the
// bank to the same range, so folder and stamp agree.
juce::String bankLetter(int bank)
{
    return juce::String::charToString((juce::juce_wchar)('A' + juce::jlimit(0, 7, bank)));
}

// Accepts both separators, since stored paths may use either. A path with no separator comes back
// whole.
juce::String afterLastSlash(const juce::String& path)
{
    return path.replaceCharacter('\\', '/').fromLastOccurrenceOf("/", false, false);
}

// Keeps the dot, so the result can be appended to a name directly: "Soft.Pad.ns4p" gives ".ns4p",
// and a name with no dot gives an empty string.
juce::String extensionOf(const juce::String& fileName)
{
    const int dot = fileName.lastIndexOfChar('.');
    return dot < 0 ? juce::String() : fileName.substring(dot);
}

const char* pianoTypeFolder(int type)
{
    static const char* folders[] = { "Grand", "Upright", "Electric", "Clavinet", "Digital", "Misc" };
    return folders[juce::jlimit(0, 5, type)];
}

// A text search, not an XML parse: bytes that cannot be turned into text fail, and so does a
// meta.xml from another kind of package that has no "<backup" in it.
bool holdsBackupMeta(const juce::MemoryBlock& bytes)
{
    const auto text = tavrel::text::fromOutsideBytes(bytes.getData(), bytes.getSize(), bytes.getSize());
    return text && text->contains("<backup");
}

// One build's state: the archive listings (each read once), the names used in
// the new archive and the piano and sample file names already in it.
class PlanBuilder
{
public:
    PlanBuilder(NordBackupPlan& p, juce::String& m) : plan(p), message(m) {}

    // Null means the archive was refused. The returned pointer, and pointers to entries in the
    // list, stay valid for the builder's life: std::map never moves its nodes on insertion and a
    // filled list is not changed again. buildNordBackupPlan relies on this when it keeps baseMeta
    // while listing further archives.
    const std::vector<ZipEntryInfo>* listing(const juce::File& archive)
    {
        const auto key = archive.getFullPathName();
        if (const auto found = listings.find(key); found != listings.end())
            return found->second.ok ? &found->second.entries : nullptr;
        // The slot is created before the read, so a refusal is remembered too and a bad archive is
        // not opened again for every program or sound that refers to it.
        auto& slot = listings[key];
        juce::String error;
        slot.ok = readZipDirectory(archive, slot.entries, error);
        if (!slot.ok)
        {
            // The first refusal is kept, so later ones do not hide it.
            if (message.isEmpty())
                message = error;
            return nullptr;
        }
        // An archive counts as a source as soon as it is listed, even if no entry is copied from
        // it in the end.
        plan.sourceFiles.addIfNotAlreadyThere(key);
        return &slot.entries;
    }

    // Case and the direction of the slashes in name are ignored, because a program's stored path
    // may differ from the directory's spelling in both.
    static const ZipEntryInfo* findEntry(const std::vector<ZipEntryInfo>& list, const juce::String& name)
    {
        const auto wanted = name.replaceCharacter('\\', '/');
        for (const auto& e : list)
            if (e.name.equalsIgnoreCase(wanted))
                return &e;
        return nullptr;
    }

    // Two separate sets: used() and use() work on full archive names, present() and markPresent()
    // on bare sound file names, so a sound already included under another folder is still
    // recognised. Both fold case, as a file system that ignores case would.
    bool used(const juce::String& name) const { return usedNames.count(name.toLowerCase()) > 0; }
    void use(const juce::String& name) { usedNames.insert(name.toLowerCase()); }
    bool present(const juce::String& fileName) const { return presentSounds.count(fileName.toLowerCase()) > 0; }
    void markPresent(const juce::String& fileName) { presentSounds.insert(fileName.toLowerCase()); }

    // Does not test whether the name is free; the caller does that where a clash is possible. The
    // directory record is copied into the plan, which therefore outlives the builder and its
    // listings.
    void addRawCopy(const juce::String& name, const juce::File& archive, const ZipEntryInfo& entry)
    {
        NordBackupPlan::Entry e;
        e.archiveName = name;
        e.sourceArchive = archive;
        e.sourceEntry = entry;
        plan.entries.push_back(std::move(e));
        use(name);
    }

    NordBackupPlan& plan;
    juce::String& message;

private:
    struct Listing
    {
        bool ok = false;
        std::vector<ZipEntryInfo> entries;
    };
    std::map<juce::String, Listing> listings;
    std::set<juce::String> usedNames, presentSounds;
};

// "Estas posições têm mais de um programa ..." for up to six positions; empty when every position holds one.
juce::String conflictMessage(const std::vector<NordProgramEntry>& programs)
{
    // Bank and position share one key, which is split again below: bank 2, position 5 gives 2 * 64
    // + 5 = 133, then 133 / 64 = 2 and 133 % 64 = 5. This needs positions from 0 to 63. The map
    // also puts the message in bank order.
    std::map<int, juce::StringArray> byPosition;
    for (const auto& p : programs)
        byPosition[p.bank * 64 + p.position].add(p.name);
    juce::StringArray lines;
    for (const auto& [key, names] : byPosition)
    {
        if (names.size() < 2)
            continue;
        lines.add(NordProgramMemory::positionLabel(key / 64, key % 64) + "  " + names.joinIntoString(" / "));
        if (lines.size() == 6)
            break;
    }
    if (lines.isEmpty())
        return {};
    return juce::String::fromUTF8("Estas posições têm mais de um programa (backups somados):\n\n")
           + lines.joinIntoString("\n")
           + juce::String::fromUTF8("\n\nNo Nord cada posição guarda um programa só. Remova um de cada posição "
                                    "(marcadas em amarelo) e salve de novo.");
}

// The pianos and samples a program's switched-on layers use.
void collectSounds(const juce::MemoryBlock& bytes, const juce::String& displayName, std::vector<SoundReference>& out)
{
    // A program that cannot be parsed adds no sounds and does not stop the plan.
    const auto program = tavreldaw::nord::parseStage4Container(bytes.getData(), bytes.getSize(), displayName);
    if (!program.ok)
        return;
    // A layer counts when it is on in either panel, and an id of 0 means it has no piano.
    for (const auto& layer : program.piano.layers)
        if ((layer.onPanelA || layer.onPanelB) && layer.pianoId != 0)
            out.push_back({ layer.pianoId, layer.pianoType, 0, true });
    // Samples are taken only from layers whose oscKind is 0; for other kinds sampleId is not
    // looked at.
    for (const auto& layer : program.synth.layers)
        if ((layer.onPanelA || layer.onPanelB) && layer.oscKind == 0 && layer.sampleId != 0)
            out.push_back({ layer.sampleId, -1, layer.sampleNumber, false });
}
} // namespace

// On false the plan may be partly filled, so callers may use it only after true. Refused are
// position conflicts, an unreadable base backup or program package, and a program that has gone or
// cannot be re-stamped. A sound that cannot be found is listed in missingSounds instead.
bool buildNordBackupPlan(const std::vector<NordProgramEntry>& programs, const juce::Array<juce::File>& packageFiles,
                         const tavreldaw::nord::NordLibraryResolver& resolver, NordBackupPlan& plan,
                         juce::String& message)
{
    plan = NordBackupPlan();
    message.clear();

    // Checked before any archive is opened, and it leaves at most one program per position for the
    // sort below.
    if (const auto conflicts = conflictMessage(programs); conflicts.isNotEmpty())
    {
        message = conflicts;
        return false;
    }

    // The base backup: the package most programs come from (the first of equals,
    // and the first package even when none does).
    int best = -1;
    for (const auto& package : packageFiles)
    {
        int count = 0;
        for (const auto& p : programs)
            count += (p.entryPath.isNotEmpty() && p.file == package) ? 1 : 0;
        // Starting from -1 lets a first package with no programs win, and the strict comparison
        // keeps the earlier of equals: counts 3, 5, 5 choose the second package.
        if (count > best)
        {
            best = count;
            plan.baseBackup = package;
        }
    }

    PlanBuilder b(plan, message);
    const ZipEntryInfo* baseMeta = nullptr;
    if (plan.baseBackup != juce::File())
    {
        const auto* base = b.listing(plan.baseBackup);
        if (base == nullptr)
            return false;
        for (const auto& e : *base)
        {
            // Folder records and macOS side files hold nothing the keyboard needs.
            if (e.name.endsWithChar('/') || e.name.startsWithIgnoreCase("__MACOSX/"))
                continue;
            // Set aside rather than copied, so that the new archive gets exactly one meta.xml,
            // added at the end.
            if (e.name.equalsIgnoreCase("meta.xml"))
            {
                baseMeta = &e;
                continue;
            }
            // Programs come from the program list alone; copying these as well would bring back
            // ones the user removed.
            if (e.name.startsWithIgnoreCase("Program/"))
                continue;
            b.addRawCopy(e.name, plan.baseBackup, e);
            if (e.name.startsWithIgnoreCase("Piano/") || e.name.startsWithIgnoreCase("Samp Lib/"))
            {
                // Recorded so that the sound stage does not add the same file a second time.
                b.markPresent(afterLastSlash(e.name));
                ++plan.soundCount;
            }
        }
    }

    auto ordered = programs;
    std::stable_sort(ordered.begin(), ordered.end(), [](const NordProgramEntry& x, const NordProgramEntry& y) {
        return x.bank != y.bank ? x.bank < y.bank : x.position < y.position;
    });

    std::vector<SoundReference> sounds;
    for (const auto& p : ordered)
    {
        const bool packaged = p.entryPath.isNotEmpty();
        const ZipEntryInfo* source = nullptr;
        juce::String innerFileName;
        if (packaged)
        {
            const auto* list = b.listing(p.file);
            if (list == nullptr)
                return false;
            // The directory is read afresh, so a package changed since its programs were listed is
            // noticed here and not during the write.
            source = PlanBuilder::findEntry(*list, p.entryPath);
            if (source == nullptr)
            {
                message = "O programa " + p.name + juce::String::fromUTF8(" não está mais em ") + p.file.getFileName();
                return false;
            }
            innerFileName = afterLastSlash(p.entryPath);
        }
        else if (!p.file.existsAsFile())
        {
            message = "O programa " + p.name + juce::String::fromUTF8(" não está mais em ") + p.file.getFullPathName();
            return false;
        }
        const auto extension = extensionOf(packaged ? innerFileName : p.file.getFileName());

        const auto folder = "Program/Bank " + bankLetter(p.bank) + "/";
        bool restamp = false;
        juce::String name;
        // A program already in its bank's folder keeps its path and can be copied raw. One from
        // another folder gets a new path, and its stored location must change with it.
        if (packaged && p.entryPath.replaceCharacter('\\', '/').startsWithIgnoreCase(folder))
            name = p.entryPath.replaceCharacter('\\', '/');
        else if (packaged)
        {
            name = folder + tavreldaw::nord::stripNordFileExtension(innerFileName) + extension;
            restamp = true;
        }
        else
            name = folder + p.name + extension;
        // The first clash gives "Name (2)", the next "Name (3)". Names carried over from the base
        // backup count as taken too.
        for (int n = 2; b.used(name); ++n)
            name = folder + p.name + " (" + juce::String(n) + ")" + extension;

        juce::MemoryBlock bytes;
        bool haveBytes = false;
        // Stamping edits the program's own bytes, so this case needs them uncompressed in memory
        // and cannot be a raw copy. The short-circuit below keeps the stamp from running on bytes
        // that were not read.
        if (restamp)
        {
            haveBytes = readPackagedProgram(p, *source, bytes);
            if (!haveBytes
                || !stampProgramLocation(static_cast<std::uint8_t*>(bytes.getData()), bytes.getSize(),
                                         juce::jlimit(0, 7, p.bank), juce::jlimit(0, 63, p.position)))
            {
                message =
                    juce::String::fromUTF8("Não consegui ler o programa ") + p.name + " em " + p.file.getFileName();
                return false;
            }
            NordBackupPlan::Entry e;
            e.archiveName = name;
            e.data = bytes;
            plan.entries.push_back(std::move(e));
            b.use(name);
            plan.sourceFiles.addIfNotAlreadyThere(p.file.getFullPathName());
        }
        else if (packaged)
            b.addRawCopy(name, p.file, *source);
        else
        {
            NordBackupPlan::Entry e;
            e.archiveName = name;
            e.sourceFile = p.file;
            plan.entries.push_back(std::move(e));
            b.use(name);
            plan.sourceFiles.addIfNotAlreadyThere(p.file.getFullPathName());
        }
        ++plan.programCount;

        // The base backup's own pianos and samples came with it already.
        if (p.file == plan.baseBackup)
            continue;
        if (!haveBytes)
        {
            // (The re-stamped bytes differ only in their header, which names no sound.)
            haveBytes = packaged ? readPackagedProgram(p, *source, bytes)
                                 : tavrel::outside::readFile(p.file, tavreldaw::nord::kStage4MaxFileBytes, bytes);
        }
        if (haveBytes)
            collectSounds(bytes, p.name, sounds);
    }

    // The flag is part of the key because a piano and a sample may share a number. The first
    // reference wins, so its pianoType and keyWord are the ones used for names and folders below.
    std::set<std::pair<std::uint32_t, bool>> handled;
    for (const auto& s : sounds)
    {
        if (!handled.insert({ s.number, s.piano }).second)
            continue;
        const auto entry = s.piano ? resolver.findPianoEntry(s.number, -1) : resolver.findSampleEntry(s.number, 0);
        if (!entry)
        {
            // When the resolver has no name either, the number stands in, such as "Piano 1234", so
            // the user still sees that something is missing.
            auto name = s.piano ? resolver.getPianoDisplayName(s.number, s.pianoType)
                                : resolver.getSampleDisplayName(s.number, s.keyWord);
            if (name.isEmpty())
                name = (s.piano ? "Piano " : "Sample ") + juce::String((juce::int64) s.number);
            plan.missingSounds.addIfNotAlreadyThere(name);
            continue;
        }
        // A sound inside a bundle is copied raw under the bundle's own entry name, which already
        // carries its folder.
        if (entry->bundleFile != juce::File() && entry->path.isNotEmpty())
        {
            const auto fileName = afterLastSlash(entry->path);
            if (b.present(fileName))
                continue;
            const auto* list = b.listing(entry->bundleFile);
            const auto* inner = list != nullptr ? PlanBuilder::findEntry(*list, entry->path) : nullptr;
            if (inner == nullptr || b.used(inner->name))
                continue;
            b.addRawCopy(inner->name, entry->bundleFile, *inner);
            b.markPresent(fileName);
            ++plan.soundCount;
            continue;
        }
        const auto fileName = entry->file.getFileName();
        if (entry->file == juce::File() || b.present(fileName) || !entry->file.existsAsFile())
            continue;
        juce::String archiveName;
        // The library's category comes before the type stored in the program: category 7 is cut to
        // 5 and gives "Piano/Misc/", while a negative category falls back to pianoType.
        if (s.piano)
            archiveName = juce::String("Piano/")
                          + pianoTypeFolder(entry->category >= 0 ? juce::jmin(entry->category, 5) : s.pianoType) + "/"
                          + fileName;
        else
        {
            // A file in "Samp Lib/Strings" keeps "Strings" as its folder. One lying directly in
            // "Samp Lib", or anywhere else, goes to "User".
            const auto own = entry->file.getParentDirectory();
            const bool inSampLib = own.getParentDirectory().getFileName().equalsIgnoreCase("Samp Lib");
            archiveName = "Samp Lib/" + (inSampLib ? own.getFileName() : juce::String("User")) + "/" + fileName;
        }
        if (b.used(archiveName))
            continue;
        NordBackupPlan::Entry e;
        e.archiveName = archiveName;
        e.sourceFile = entry->file;
        plan.entries.push_back(std::move(e));
        b.use(archiveName);
        b.markPresent(fileName);
        plan.sourceFiles.addIfNotAlreadyThere(entry->file.getFullPathName());
        ++plan.soundCount;
    }

    // meta.xml: the base backup's, else the first package's that is a backup's, else our own.
    juce::MemoryBlock meta;
    // Each condition guards the next: the entry must exist, be stored, match its checksum and look
    // like a backup's. Any failure moves on to the packages below.
    bool haveMeta = baseMeta != nullptr && baseMeta->method == 0 && readStoredZipEntry(plan.baseBackup, *baseMeta, meta)
                    && holdsBackupMeta(meta);
    for (int i = 0; !haveMeta && i < packageFiles.size(); ++i)
        if (const auto* list = b.listing(packageFiles[i]))
            if (const auto* m = PlanBuilder::findEntry(*list, "meta.xml"))
                haveMeta = m->method == 0 && readStoredZipEntry(packageFiles[i], *m, meta) && holdsBackupMeta(meta);
    if (!haveMeta)
    {
        const auto text = defaultNordBackupMeta();
        // The byte count leaves out the terminating zero, which must not end up in the XML file.
        meta = juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    NordBackupPlan::Entry metaEntry;
    metaEntry.archiveName = "meta.xml";
    metaEntry.data = meta;
    plan.entries.push_back(std::move(metaEntry));

    // Optional archives, such as sound bundles and packages tried for meta.xml, may have been
    // refused on the way and left their error here, although the plan succeeded.
    message.clear();
    return true;
}
