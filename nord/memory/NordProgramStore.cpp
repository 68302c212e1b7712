/*
 * Takes the session's edited program, patches it over the bytes it was loaded from, stamps a bank
 * and position into the header and writes the result as a loose program file. The original is read
 * again from disk or from its package, since the patch needs those bytes as its base. Control runs
 * straight down storeProgram, and each refusal leaves through failed(). The session is told about
 * the new file only after the write has succeeded.
 */
#include "nord/memory/NordProgramStore.h"
#include "nord/memory/NordWriteLeftovers.h"
#include "platform/OutsidePath.h"

#include "nord/memory/NordProgramLocation.h"
#include "nord/memory/NordProgramMemory.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/formats/Stage4ProgramWriter.h"
#include "platform/OutsideBytes.h"

#include <vector>

namespace
{
// The first earlier version of a file, kept beside the memory: copied to a
// hidden temporary file that takes the backup's name only when it is whole.
bool keepEarlierVersion(const juce::File& target, const juce::File& backup)
{
    if (!backup.getParentDirectory().createDirectory().wasOk())
        return false;
    NordWriteLeftovers::claimFolder(NordProgramMemory::nordFolder());
    juce::TemporaryFile temp(backup, juce::TemporaryFile::useHiddenFile);
    // The tests run in order and stop at the first failure, so a short copy never reaches the step
    // that gives it the backup's name.
    const bool kept = target.copyFileTo(temp.getFile()) && temp.getFile().getSize() == target.getSize()
                      && temp.overwriteTargetFileWithTemporary();
    temp.deleteTemporaryFile();
    return kept;
}

// Lets a refusal set the reason and return the empty file in one statement.
juce::File failed(juce::String& message, const juce::String& text)
{
    message = text;
    return {};
}
} // namespace

juce::File storeProgram(NordStoreSession& session, juce::String& message, int bank, int position)
{
    using namespace tavreldaw::nord;
    message.clear();
    if (!session.isActive())
        return failed(message, "STORE: nenhum programa Nord ativo");
    const auto path = session.programPath();
    if (path.isEmpty())
        return failed(message, "STORE: este som nao veio de um programa do banco - escolha um programa para gravar");

    const auto nord = NordProgramMemory::nordFolder();
    const auto programFile = tavrel::paths::storedPath(nord, path);
    // Drops the layer suffix: "x/Lead.ns4p#1" gives "x/Lead.ns4p", and a sub-path without "#"
    // stays whole.
    const auto entryPath = session.subpath().upToFirstOccurrenceOf("#", false, false);

    juce::MemoryBlock original;
    if (isNordBundleExtension(programFile.getFileExtension()))
    {
        NordBundleArchive bundle;
        if (entryPath.isEmpty() || !bundle.open(programFile)
            || !bundle.readEntryByPath(entryPath, original, kStage4MaxFileBytes))
            return failed(message, "STORE: programa nao encontrado dentro do bundle");
    }
    // A program is a few kilobytes: a file far larger is not read.
    else if (!tavrel::outside::readFile(programFile, kStage4MaxFileBytes, original))
    {
        return failed(message, "STORE: nao consegui ler o programa original");
    }
    const auto* bytes = static_cast<const std::uint8_t*>(original.getData());
    const std::vector<std::uint8_t> existing(bytes, bytes + original.getSize());

    auto patched = patchStage4ProgramRecord(session.program(), existing);
    // An empty result is how the patch step reports a refusal.
    if (patched.empty())
        return failed(message, "STORE: so programas .ns4p do Stage 4 podem ser gravados");

    // The program's own place: a bank folder or the package's chosen bank counts.
    const auto header = readCbinHeader(existing.data(), existing.size());
    const int ownBank = NordProgramMemory::programBank(programFile, entryPath, header.wordA);
    // A header position above 63 is held at 63, so 70 is stored as 63.
    const int ownPosition = juce::jmin<int>(header.wordB, 63);
    const int targetBank = bank >= 0 && bank <= 7 ? bank : ownBank;
    const int targetPosition = position >= 0 && position <= 63 ? position : ownPosition;
    if (!stampProgramLocation(patched.data(), patched.size(), targetBank, targetPosition))
        return failed(message, "STORE: cabecalho do programa invalido");

    const auto& program = session.program();
    const bool live = program.kind == NordFileKind::LiveProgram;
    // Live programs are labelled by position alone, counted from 1: position 2 gives "Live 3".
    const auto label = live ? "Live " + juce::String(targetPosition + 1)
                            : NordProgramMemory::positionLabel(targetBank, targetPosition);
    const auto displayName = program.name.isNotEmpty() ? program.name : juce::String("Programa");

    juce::File target;
    // Overwriting in place needs a loose file inside the folder whose slot does not change. A
    // package entry, a file from elsewhere or a move from position 5 to 6 goes to "Programas
    // gravados", leaving the source file as it was.
    if (programFile.isAChildOf(nord) && programFile.hasFileExtension("ns4p;ns4l") && targetBank == ownBank
        && targetPosition == ownPosition)
        target = programFile;
    else
        target = tavrel::paths::plainChild(
            tavrel::paths::plainChild(nord.getChildFile("Programas gravados"), label.removeCharacters(":")),
            juce::File::createLegalFileName(displayName) + (live ? ".ns4l" : ".ns4p"));

    if (target.exists())
    {
        const auto backup =
            tavrel::paths::plainChild(nord.getChildFile(".store-backup"), target.getRelativePathFrom(nord));
        // An existing backup is left alone, so a second or third STORE over the same file still
        // keeps the oldest version.
        if (!backup.exists() && !keepEarlierVersion(target, backup))
            return failed(message, "STORE: nao consegui guardar a versao anterior; nada foi gravado");
    }
    if (!target.getParentDirectory().createDirectory().wasOk()
        || !NordProgramMemory::writeTextFile(target, patched.data(), patched.size()))
        return failed(message, "STORE: NAO GRAVOU " + target.getFileName()
                                   + " (falha ao escrever; disco cheio?). Nada foi alterado");

    // By now the program is on disk, so a failed list update only adds a warning to the success
    // message.
    const bool listed = NordProgramMemory::addToMemory(target, false);
    // The header is read back from the stamped bytes, so the session gets the new bank and
    // position.
    session.adoptStoredFile(target, readCbinHeader(patched.data(), patched.size()));
    session.repointLayerChannels(target);
    session.markLibraryIndexStale();
    message = "STORE: " + displayName + " gravado em " + label;
    if (!listed)
        message << ", mas a lista dos bancos NAO foi atualizada (disco cheio?)";
    return target;
}
