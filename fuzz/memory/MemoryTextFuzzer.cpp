// Feeds arbitrary bytes to the program memory's four text files (the memory
// list, the removals, the package banks and the user folders) and checks what
// banks A to H rely on: the reader never crashes, what it reads obeys the
// files' rules, and what it read, written back by the program's own writers,
// reads back the same (the memory survives every save unchanged).
//
// The bytes are split at NUL bytes into the four files, in the order
// removals, package banks, memory list, user folders; a missing piece is a
// missing file.
#include "../support/FuzzSupport.h"
#include "platform/OutsidePath.h"

#include "nord/memory/NordProgramMemory.h"
#include "platform/AppSettings.h"

#include <array>

namespace
{
constexpr const char* kName = "memory text fuzzer";

void fail(const char* what)
{
    tavrelfuzz::fail(kName, what);
}

juce::File nord;

const std::array<const char*, 4> fileNames { NordProgramMemory::removedListName, NordProgramMemory::packageBanksName,
                                             NordProgramMemory::programListName,
                                             NordProgramMemory::userFoldersName };

void writeFiles(const uint8_t* data, size_t size)
{
    size_t piece = 0, start = 0;
    for (size_t i = 0; i <= size && piece < fileNames.size(); ++i)
        if (i == size || data[i] == 0)
        {
            const auto file = tavrel::paths::plainChild(nord, fileNames[piece++]);
            juce::FileOutputStream out(file);
            if (!out.openedOk() || !out.write(data + start, i - start))
                fail("a text file could not be written");
            start = i + 1;
        }
}

NordProgramMemory loaded()
{
    NordProgramMemory model;
    NordProgramMemory::load(model);
    return model;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    nord = tavrelfuzz::makeRunFolder("memory-text-fuzz").getChildFile("data/Nord");
    nord.createDirectory();
    NordProgramMemory::setNordFolderOverride(nord.getFullPathName());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tavrelfuzz::emptyFolder(nord);
    writeFiles(data, size);

    const auto model = loaded();
    if (model.listExists != tavrel::paths::plainChild(nord, NordProgramMemory::programListName).existsAsFile())
        fail("the memory list is in force without its file, or not with it");
    for (int i = 0; i < model.paths.size(); ++i)
        for (int j = i + 1; j < model.paths.size(); ++j)
            if (model.paths[i] == model.paths[j])
                fail("the memory list holds a file twice");
    for (const auto& [key, bank] : model.packageBanks)
        if (bank < 0 || bank > 7 || key.length() < 2)
            fail("a package bank outside A to H, or an empty package key");
    for (const auto& key : model.removed)
        if (!key.containsChar('|'))
            fail("a removal without its program key's bar");
    const auto folders = NordProgramMemory::loadUserFolders();
    for (int i = 0; i < folders.size(); ++i)
        if (!isAbsoluteSettingsPath(folders[i]) || folders.indexOf(folders[i]) != i)
            fail("a user folder that is relative or repeated");

    // Written back by the program's writers, the memory reads back the same.
    if (!NordProgramMemory::saveProgramList(model.paths) || !NordProgramMemory::saveRemoved(model.removed))
        fail("the memory could not be written back");
    const juce::File package(nord.getChildFile("Imported.ns4b"));
    if (!NordProgramMemory::setPackageBank(package, 3))
        fail("a package bank could not be written");
    const auto again = loaded();
    if (!again.listExists || again.paths != model.paths)
        fail("the memory list changed on its way through the writer");
    if (again.removed != model.removed)
        fail("the removals changed on their way through the writer");
    auto banks = model.packageBanks;
    banks[NordProgramMemory::entryKey(package, {})] = 3;
    if (again.packageBanks != banks)
        fail("the package banks changed on their way through the writer");
    if (NordProgramMemory::bankOfPackage(again, package, 0) != 3)
        fail("a package's chosen bank is not the one written");
    return 0;
}
