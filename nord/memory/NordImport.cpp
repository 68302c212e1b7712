/*
 * Judges a chosen file, works out the numbers of the bank menu and changes the program memory.
 * Nothing is kept here between calls: the facts come from the bundle's entries and from
 * NordProgramMemory, which is asked afresh. The bank found by bundleProgramBank is what
 * describeBankMenu marks and compares with. refusalReason leaves the memory alone, while
 * commitToMemory renames the copy, stores the bank and alters the list, so it belongs after the
 * checks and the questions.
 */
#include "nord/memory/NordImport.h"
#include "platform/OutsideBytesFile.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/memory/NordBackupArchive.h"
#include "nord/memory/NordProgramMemory.h"

#include <set>
#include <vector>

namespace
{
using tavreldaw::nord::BundleEntry;
using tavreldaw::nord::NordFileKind;

bool isBundle(const juce::File& file)
{
    return tavreldaw::nord::isNordBundleExtension(file.getFileExtension());
}

// Live programs count as programs here, unlike in bundleProgramBank and programPositions, which
// look at banked programs alone.
bool isProgramEntry(const BundleEntry& e)
{
    return e.kind == NordFileKind::Program || e.kind == NordFileKind::LiveProgram;
}

// The bank of one program entry: a "Bank X" folder names it, else the header does.
int entryBank(const BundleEntry& e)
{
    const auto path = e.path.replaceCharacter('\\', '/');
    // "Set/Bank C/Pad.ns4p" is cut to "Set/Bank C" and then to "Bank C". With no slash both calls
    // give back the whole string, so a file at the top of the package is tested by its own name,
    // which normally fails the pattern below.
    const auto folder = path.upToLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("/", false, false).trim();
    if (folder.length() == 6 && folder.startsWithIgnoreCase("Bank "))
    {
        // The length test above makes index 5 the last character: "bank c" gives 'C' and so bank
        // 2, while "Bank K" falls through to the header word.
        const auto letter = juce::CharacterFunctions::toUpperCase(folder[5]);
        if (letter >= 'A' && letter <= 'H')
            return (int) (letter - 'A');
    }
    // Larger words wrap into the eight banks, so 10 becomes 2; zero and negative words mean bank
    // A. NordProgramMemory::programBank applies the same folder and header rules, and the two must
    // agree or the menu would mark another bank than the list shows.
    return e.wordA <= 0 ? 0 : e.wordA % 8;
}

// A set, so two programs at one position count once in the menu's total. Words outside 0..63 are
// clamped just as buildProgramList clamps them; otherwise the overlap test in describeBankMenu
// would compare different positions.
std::set<int> programPositions(const std::vector<BundleEntry>& entries)
{
    std::set<int> positions;
    for (const auto& e : entries)
        if (e.kind == NordFileKind::Program)
            positions.insert(juce::jlimit(0, 63, e.wordB));
    return positions;
}

juce::String quoted(const juce::String& name)
{
    return "\"" + name + "\"";
}

// A package passes the backup reader's rules, directory and data alike:
// whatever the memory takes in, a backup can copy later.
juce::String backupReaderReason(const juce::File& file)
{
    std::vector<ZipEntryInfo> entries;
    // The directory is checked first because it also fills `entries`, which the data check below
    // walks.
    if (const auto check = checkZipDirectory(file, entries); check.kind != ZipDirectoryCheck::Kind::none)
        return zipDirectoryRefusal(check);
    // The package is opened a second time for the data, so it can fail here even though its
    // directory was just read. One open stream then serves the whole loop.
    tavrel::outside::RegularFileInput in(file);
    if (!in.openedOk())
        return zipDirectoryRefusal({ ZipDirectoryCheck::Kind::cannotOpen, {} });
    for (const auto& e : entries)
        if (!verifyZipEntryData(in, e))
            return juce::String::fromUTF8("o arquivo ") + quoted(e.name)
                   + juce::String::fromUTF8(" dentro dele está danificado (os dados não conferem)");
    return {};
}

// Programs are a few kilobytes; an entry that claims more is not one, and is
// not read (a hostile archive could claim gigabytes).
constexpr juce::int64 kLargestProgramEntry = tavreldaw::nord::kStage4MaxFileBytes;
} // namespace

juce::String NordImportBankMenu::header() const
{
    return juce::String::fromUTF8("Importar para qual banco? (") + juce::String(programCount) + " programas)";
}

juce::String NordImportBankMenu::itemText(int bank) const
{
    // Clamped because it indexes the two eight-element arrays: bank 9 would show the text of bank
    // H.
    const auto i = (size_t) juce::jlimit(0, 7, bank);
    auto text = "Banco " + juce::String::charToString((juce::juce_wchar)('A' + (int) i));
    if ((int) i == packageBank)
        text << "  (o do pacote)";
    text << juce::String::fromUTF8("  \xc2\xb7  ");
    text << (others[i] > 0 ? juce::String(others[i]) + " programas" : juce::String("vazio"));
    if (samePlace[i] > 0)
        text << ", " << juce::String(samePlace[i])
             << juce::String::fromUTF8(" nas mesmas posi\xc3\xa7\xc3\xb5"
                                       "es");
    return text;
}

int NordImportBankMenu::bankForItem(int itemId) const
{
    // Item ids start at 1 because a JUCE menu returns 0 when it is dismissed. With packageBank 2,
    // item 3 gives -1 and item 4 gives 3; the -1 later makes setPackageBank forget a stored choice
    // instead of storing one.
    const int bank = itemId - 1;
    return bank == packageBank ? -1 : bank;
}

namespace NordImport
{
juce::StringArray fileNamesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, "*"))
        names.add(f.getFileName());
    return names;
}

bool isImportCopy(const juce::File& file, const juce::File& nordFolder, const juce::StringArray& namesBefore)
{
    // The name comparison is case-sensitive. An empty File is ruled out first, so a cancelled
    // choice does not count as a copy.
    return file != juce::File() && file.getParentDirectory() == nordFolder
           && !namesBefore.contains(file.getFileName(), false);
}

bool isOsUpdate(const juce::File& file)
{
    return file.getFileName().containsIgnoreCase("Nord Stage 4 OS");
}

int bundleProgramBank(const juce::File& bundle)
{
    // Starts as -1 so that a bundle without banked programs gives the same answer as one with
    // mixed banks. Programs in banks 0, 0 and 2 end the loop at the third.
    int result = -1;
    bool first = true;
    for (const auto& e : tavreldaw::nord::listBundleEntries(bundle))
    {
        if (e.kind != NordFileKind::Program)
            continue;
        const int bank = entryBank(e);
        if (first)
            result = bank;
        else if (bank != result)
            return -1;
        first = false;
    }
    return result;
}

NordImportBankMenu describeBankMenu(const juce::File& package, int packageBank, bool isImportCopy)
{
    NordImportBankMenu menu;
    menu.packageBank = packageBank;
    const auto positions = programPositions(tavreldaw::nord::listBundleEntries(package));
    menu.programCount = (int) positions.size();

    std::vector<NordProgramEntry> bankList, liveList;
    NordProgramMemory::buildProgramList(bankList, liveList);
    // The package's own programs are skipped, so importing it again does not report it as its own
    // neighbour. The range test guards the array indexes. With package positions {0, 11}, memory
    // programs at C:11 and C:12 give others[2] = 2 and samePlace[2] = 1.
    for (const auto& p : bankList)
    {
        if (p.file == package || p.bank < 0 || p.bank > 7)
            continue;
        ++menu.others[(size_t) p.bank];
        if (positions.count(p.position) > 0)
            ++menu.samePlace[(size_t) p.bank];
    }

    NordProgramMemory model;
    NordProgramMemory::load(model);
    // Bank choices are stored under the file's path. A temporary copy has to be looked up under
    // the name it will take, or a choice made for an earlier import of the same package would be
    // missed.
    const auto lookedUp = isImportCopy ? NordProgramMemory::importTargetFile(package) : package;
    menu.chosenBank = NordProgramMemory::bankOfPackage(model, lookedUp, packageBank);
    return menu;
}

bool memoryHasOtherPrograms(const juce::File& file)
{
    juce::Array<juce::File> programs, packages;
    // A limit of 2 per kind is enough for a yes or no: at most one of the two can be `file`
    // itself, so the other settles it without a full scan.
    const bool listInForce = NordProgramMemory::listMemoryFiles(programs, packages, 2, 2);
    if (!listInForce)
    {
        // Automatic mode: the file's own folder tree counts as the memory too.
        const juce::Array<juce::File> roots { NordProgramMemory::resolveNordPath(file) };
        programs.addArray(NordProgramMemory::mapNameList(roots, "*.ns4p;*.NS4P;*.ns4l;*.NS4L", 3, 2));
        packages.addArray(NordProgramMemory::mapNameList(roots, NordProgramMemory::packageWildcard(), 3, 2));
    }
    for (const auto* list : { &programs, &packages })
        for (const auto& f : *list)
            if (f != file)
                return true;
    return false;
}

bool asksReplaceOrJoin(const juce::File& file)
{
    if (!isBundle(file))
        return false;
    // Tested before the memory is searched, so a package of pianos or samples alone causes no
    // folder scan.
    bool hasPrograms = false;
    for (const auto& e : tavreldaw::nord::listBundleEntries(file))
        hasPrograms = hasPrograms || isProgramEntry(e);
    return hasPrograms && memoryHasOtherPrograms(file);
}

juce::String refusalReason(const juce::File& file)
{
    if (!file.existsAsFile())
        return juce::String::fromUTF8("o arquivo não existe mais");
    // Comes before anything opens the file, because opening a pipe for reading can block until
    // something writes to it.
    if (!tavrel::outside::isRegularFile(file))
        return juce::String::fromUTF8("não é um arquivo comum (é um pipe, um dispositivo ou um socket)");
    if (isBundle(file))
    {
        if (const auto reason = backupReaderReason(file); reason.isNotEmpty())
            return reason;
        tavreldaw::nord::NordBundleArchive archive;
        if (!archive.open(file))
            return juce::String::fromUTF8("não é um pacote do Nord legível (arquivo cortado ou de outro tipo)");
        for (const auto& e : archive.entries)
        {
            if (!isProgramEntry(e))
                continue;
            // The declared size is tested before readEntry, so an absurd claim is refused before
            // memory is set aside for it.
            if (e.size <= 0 || e.size > kLargestProgramEntry)
                return juce::String::fromUTF8("o programa \"") + e.path
                       + juce::String::fromUTF8("\" declara um tamanho impossível");
            juce::MemoryBlock bytes;
            if (!archive.readEntry(e.index, bytes))
                return juce::String::fromUTF8("o programa \"") + e.path + juce::String::fromUTF8("\" está cortado");
            // Live programs must be readable but are not parsed as a container; the same holds for
            // a single .ns4l file, which passes the extension test below.
            if (e.kind == NordFileKind::Program
                && !tavreldaw::nord::parseStage4Container(bytes.getData(), bytes.getSize(), e.path).ok)
                return juce::String::fromUTF8("o programa \"") + e.path + juce::String::fromUTF8("\" está danificado");
        }
        return {};
    }
    if (file.hasFileExtension("ns4p") && !tavreldaw::nord::readStage4ProgramFile(file).ok)
        return juce::String::fromUTF8("não é um programa do Nord legível");
    return {};
}

juce::String refusalMessage(const juce::File& file, const juce::String& reason)
{
    return juce::String::fromUTF8("Não consegui importar ") + file.getFileName() + ": " + reason
           + juce::String::fromUTF8(".\n\nNada mudou: o que já estava na memória continua igual.");
}

Committed commitToMemory(const NordImportRequest& request, bool replace)
{
    Committed result;
    result.file = request.file;
    if (request.isImportCopy)
    {
        // The rename comes first because the bank choice and the memory list are both stored by
        // path. Stored under the temporary name, they would point at a file that no longer exists.
        result.file = NordProgramMemory::commitImportedFile(request.file);
        // A file that already has its final name is its own import target. If the target still
        // differs, the rename did not happen, and the copy is deleted before any list is touched.
        if (NordProgramMemory::importTargetFile(result.file) != result.file)
        {
            result.file.deleteFile();
            result.message = juce::String::fromUTF8(
                "Não consegui trocar o arquivo (falta espaço?). Nada mudou: o que já estava na memória continua igual.");
            return result;
        }
    }
    // No value means no bank menu was shown, and an earlier choice stays; -1 is a real answer and
    // erases it.
    if (request.bank.has_value())
        NordProgramMemory::setPackageBank(result.file, *request.bank);
    NordProgramMemory::addToMemory(result.file, replace);
    result.ok = true;
    return result;
}
} // namespace NordImport
