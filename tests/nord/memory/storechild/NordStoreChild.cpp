// A process that stores a program and changes the program memory without end,
// for the crash test to kill at any moment: STORE over the program's own file,
// STORE AS to C:22, a removal and its undo, and in turn emptying the memory,
// adding both files back and going back to automatic mode. It prints "R" once
// it is ready. The stage-keyboard folder comes from TAVRELDAW_QA_DATA_DIR, set
// by the test. The session is the store's own view of one (the engine's
// adapter only changes values in memory; every file is written here).
// Two more roles: "backup SOURCE TARGET" writes a backup holding SOURCE to
// TARGET without end, printing "R" once ready and "W" when a write is a
// quarter done; "load" reads the program memory once, as a start does.
#include "nord/memory/MemoryTestSupport.h"

#include "nord/memory/NordBackupArchive.h"
#include "nord/memory/NordProgramMemory.h"
#include "nord/memory/NordProgramStore.h"

#include <unistd.h>

namespace
{
struct ChildSession : NordStoreSession
{
    bool isActive() const override { return true; }
    juce::String programPath() const override { return path; }
    juce::String subpath() const override { return {}; }
    const tavreldaw::nord::Stage4Program& program() const override { return edited; }
    void adoptStoredFile(const juce::File& file, const tavreldaw::nord::CbinHeader& header) override
    {
        path = file.getFullPathName();
        edited.header = header;
    }
    void repointLayerChannels(const juce::File&) override {}
    void markLibraryIndexStale() override {}

    juce::String path;
    tavreldaw::nord::Stage4Program edited;
};

int writeBackupsForEver(const juce::File& source, const juce::File& target)
{
    std::vector<NordBackupPlan::Entry> entries(1);
    entries[0].archiveName = "Piano/" + source.getFileName();
    entries[0].sourceFile = source;
    if (::write(1, "R", 1) != 1)
        return 3;
    for (;;)
    {
        bool told = false;
        juce::String error;
        writeNordBackupArchive(entries, target,
                               [&told](double fraction) {
                                   if (!told && fraction >= 0.25)
                                       told = ::write(1, "W", 1) == 1;
                                   return true;
                               },
                               error);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const auto role = juce::String::fromUTF8(argv[1]);
    if (role == "load")
    {
        NordProgramMemory memory;
        NordProgramMemory::load(memory);
        return 0;
    }
    if (role == "backup" && argc >= 4)
        return writeBackupsForEver(juce::File(juce::String::fromUTF8(argv[2])),
                                   juce::File(juce::String::fromUTF8(argv[3])));
    const juce::File file { juce::String::fromUTF8(argv[1]) };
    ChildSession session;
    session.edited = memorytest::parse(memorytest::bytesOf(file), "Hino");
    const auto moved = NordProgramMemory::nordFolder().getChildFile("Programas gravados/C22/Hino.ns4p");
    const auto movedKey = NordProgramMemory::entryKey(moved, {});
    if (!session.edited.ok || ::write(1, "R", 1) != 1)
        return 3;

    juce::String message;
    for (int i = 0;; ++i)
    {
        session.path = file.getFullPathName();
        session.edited.organ.layers[0].drawbars[0] = i % 9;
        storeProgram(session, message, -1, -1);
        storeProgram(session, message, 2, 9);
        NordProgramMemory::setRemoved({ movedKey }, true);
        NordProgramMemory::setRemoved({ movedKey }, false);
        if (i % 3 == 0)
        {
            if (NordProgramMemory::saveProgramList({}))
                NordProgramMemory::saveRemoved({});
        }
        else if (i % 3 == 1)
        {
            NordProgramMemory::addToMemory(file, false);
            NordProgramMemory::addToMemory(moved, false);
        }
        else
        {
            const juce::ScopedLock held(NordProgramMemory::fileLock());
            if (NordProgramMemory::nordFolder().getChildFile("nord_memoria_programas.txt").deleteFile())
                NordProgramMemory::saveRemoved({});
        }
    }
}
