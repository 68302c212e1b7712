// Saving a backup from the editor overlay: the job that writes the archive on
// its own thread (progress, completion on the message thread, cancel, and a
// real process killed in the middle of a write), and the overlay's choice of
// target file. Archives are read back with the framework's own ZIP reader.
#include "engine/TimbresProcessor.h"
#include "nord/memory/NordBackupPlan.h"
#include "nord/ui/NordBackupSaveJob.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "support/MessagePump.h"
#include "support/PipedChild.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace backuptest
{
using tavreldaw::nord::NordBackupSaveJob;
using EditorOverlay = tavreldaw::nord::NordStageEditorOverlay<TimbresProcessor>;

NordBackupPlan::Entry memoryEntry(const juce::String& name, const juce::String& text)
{
    NordBackupPlan::Entry e;
    e.archiveName = name;
    e.data.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return e;
}

NordBackupPlan::Entry fileEntry(const juce::String& name, const juce::File& file)
{
    NordBackupPlan::Entry e;
    e.archiveName = name;
    e.sourceFile = file;
    return e;
}

// A file of `bytes` zero bytes that takes no room on disk, so a copy of it
// runs long enough to be stopped in the middle.
juce::File largeSparseFile(const juce::File& file, juce::int64 bytes)
{
    file.create();
    EXPECT_EQ(::truncate(file.getFullPathName().toRawUTF8(), (off_t) bytes), 0);
    return file;
}

juce::MemoryBlock bytesOf(const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    return b;
}

// Every file in the folder, hidden ones included.
juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f :
         folder.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add(f.getFileName());
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
        names.addIfNotAlreadyThere(f.getFileName());
    names.sort(false);
    return names;
}

const char* const kChildEnv = "TAVRELDAW_TEST_BACKUP_CHILD";
constexpr juce::int64 kLargeSource = 768LL * 1024 * 1024;

// The texts of an alert box's buttons, in order.
juce::StringArray buttonTexts(juce::AlertWindow& box)
{
    juce::StringArray texts;
    for (auto* child : box.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child))
            texts.add(b->getButtonText());
    return texts;
}
} // namespace backuptest

using namespace backuptest;

// A job writes the plan's entries, reports its progress up to the whole, and
// posts its completion to the message thread; the framework's ZIP reader
// reads every entry back.
TEST(OverlayBackupJob, WritesTheArchiveReportsProgressAndCompletes)
{
    tavreltest::TempDir dir;
    const auto source = dir / "piano.npno";
    {
        juce::MemoryBlock data(3 * 1024 * 1024 + 17);
        for (size_t i = 0; i < data.getSize(); ++i)
            static_cast<char*>(data.getData())[i] = (char) (i * 31 + 7);
        ASSERT_TRUE(source.replaceWithData(data.getData(), data.getSize()));
    }
    NordBackupPlan plan;
    plan.entries = { memoryEntry("meta.xml", "<meta/>"), memoryEntry("Program/Bank A/Hino.ns4p", "programa"),
                     fileEntry("Piano/Grand.npno", source) };
    const auto target = (dir / "saida").getChildFile("Backup.ns4b");
    target.getParentDirectory().createDirectory();

    bool finished = false, result = false;
    juce::String message = "unset";
    bool onMessageThread = false;
    auto job = NordBackupSaveJob::create(plan, target, [&](bool ok, juce::String text) {
        finished = true;
        result = ok;
        message = text;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    EXPECT_EQ(job->getThreadName(), "TavrelDAW backup Nord");
    EXPECT_EQ(job->progress.load(), 0.0);
    EXPECT_EQ(job->entries.size(), 3u);
    job->startThread(juce::Thread::Priority::background);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return finished; }, 20000));
    EXPECT_TRUE(result) << message;
    EXPECT_TRUE(message.isEmpty());
    EXPECT_TRUE(onMessageThread);
    EXPECT_DOUBLE_EQ(job->progress.load(), 1.0);
    EXPECT_EQ(filesIn(target.getParentDirectory()), juce::StringArray("Backup.ns4b"));

    juce::ZipFile zip(target);
    ASSERT_EQ(zip.getNumEntries(), 3);
    const auto readEntry = [&](const juce::String& name) {
        juce::MemoryBlock out;
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(zip.getIndexOfFileName(name)));
        if (in != nullptr)
            in->readIntoMemoryBlock(out);
        return out;
    };
    EXPECT_EQ(readEntry("meta.xml").toString(), "<meta/>");
    EXPECT_EQ(readEntry("Program/Bank A/Hino.ns4p").toString(), "programa");
    EXPECT_TRUE(readEntry("Piano/Grand.npno") == backuptest::bytesOf(source));
}

// Stopping a running job (the panel's "Cancelar" replaces it with nothing)
// leaves the earlier archive byte for byte, no temporary file beside it, and
// no completion.
TEST(OverlayBackupJob, ACancelledJobLeavesTheOldArchiveAndNoTemporaryFile)
{
    tavreltest::TempDir dir;
    const auto folder = dir / "backups";
    folder.createDirectory();
    const auto target = folder.getChildFile("Culto.ns4b");
    const juce::String old("o backup de domingo");
    ASSERT_TRUE(target.replaceWithText(old));
    const auto source = largeSparseFile(dir / "grande.nsmp", kLargeSource);

    NordBackupPlan plan;
    plan.entries = { memoryEntry("meta.xml", "<meta/>"), fileEntry("Samples/Grande.nsmp", source) };
    bool finished = false;
    std::unique_ptr<NordBackupSaveJob> holder;
    NordBackupSaveJob::replace(holder,
                               NordBackupSaveJob::create(plan, target, [&](bool, juce::String) { finished = true; }));
    auto* job = holder.get();
    job->startThread(juce::Thread::Priority::background);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return job->progress.load() > 0.0; }, 10000));
    EXPECT_TRUE(job->isThreadRunning()) << "the copy must still be running when it is cancelled";
    NordBackupSaveJob::replace(holder, nullptr);
    EXPECT_EQ(holder, nullptr);
    tavreltest::pumpFor(200);
    EXPECT_FALSE(finished);
    EXPECT_EQ(target.loadFileAsString(), old);
    EXPECT_EQ(filesIn(folder), juce::StringArray("Culto.ns4b"));
}

// The child half of the kill test: writes one backup of a large sample when
// the parent asks through the environment (target and source paths).
TEST(OverlayBackupChild, WritesOneBackupWhenAsked)
{
    const char* request = std::getenv(kChildEnv);
    if (request == nullptr)
        GTEST_SKIP() << "run by OverlayBackupKill as a child process";
    const auto parts = juce::StringArray::fromTokens(juce::String::fromUTF8(request), "|", {});
    ASSERT_EQ(parts.size(), 2);
    NordBackupPlan plan;
    plan.entries = { memoryEntry("meta.xml", "<meta/>"), fileEntry("Samples/Grande.nsmp", juce::File(parts[1])) };
    auto job = NordBackupSaveJob::create(plan, juce::File(parts[0]), nullptr);
    job->startThread(juce::Thread::Priority::background);
    job->waitForThreadToExit(-1);
}

// A real process killed with SIGKILL while it writes a backup over an
// existing one: the existing archive is still there, byte for byte.
TEST(OverlayBackupKill, AKilledWriterLeavesTheOldArchiveIntact)
{
    tavreltest::TempDir dir;
    const auto folder = dir / "backups";
    folder.createDirectory();
    const auto target = folder.getChildFile("Culto.ns4b");
    const juce::String old("o backup de domingo, inteiro");
    ASSERT_TRUE(target.replaceWithText(old));
    const auto source = largeSparseFile(dir / "grande.nsmp", kLargeSource);

    tavreltest::ScopedEnv request(kChildEnv, target.getFullPathName() + "|" + source.getFullPathName());
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    auto child =
        tavreltest::spawnPiped({ self.toStdString(), "--gtest_filter=OverlayBackupChild.WritesOneBackupWhenAsked" });
    ASSERT_GT(child.pid, 0);

    // Wait for the writer's temporary file beside the target to hold a few megabytes.
    const auto writing = [&] {
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
            if (f != target && f.getSize() > 4 * 1024 * 1024)
                return true;
        return false;
    };
    const auto until = juce::Time::getMillisecondCounter() + 30000;
    while (!writing() && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep(2);
    const bool caughtWriting = writing();
    ::kill(child.pid, SIGKILL);
    const int status = tavreltest::reapPiped(child);
    ASSERT_TRUE(caughtWriting) << "the child never started writing";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended before the kill";
    EXPECT_EQ(target.loadFileAsString(), old);
}

// The overlay's side: the proposed name, the added extension, the refusal of
// a file the backup reads from, and one job at a time.
TEST(OverlayBackupFlow, TargetNamesRefusalAndOneJobAtATime)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv homeEnv("HOME", dir.file().getFullPathName());
    tavreltest::ScopedEnv dataEnv("TAVRELDAW_QA_DATA_DIR", (dir / "data").getFullPathName());
    tavreltest::ensureDisplay();

    const auto day = juce::Time(2026, 4, 7, 10, 30); // 7 May 2026 (months from 0)
    NordBackupPlan withBase;
    withBase.baseBackup = (dir / "Nord").getChildFile("Meu Backup.ns4b");
    // A fresh home has no Documents folder: the name goes to the home folder,
    // where it can be written, and to Documents once that exists. A backup
    // whose folder went is proposed there too.
    NordBackupPlan withoutBase;
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    ASSERT_FALSE(documents.exists());
    EXPECT_EQ(EditorOverlay::defaultBackupTarget(withoutBase, day),
              dir.file().getChildFile("Backup Nord TavrelDAW 2026-05-07.ns4b"));
    EXPECT_EQ(EditorOverlay::defaultBackupTarget(withBase, day),
              dir.file().getChildFile("Meu Backup (TavrelDAW) 2026-05-07.ns4b"));
    ASSERT_TRUE(documents.createDirectory().wasOk());
    EXPECT_EQ(EditorOverlay::defaultBackupTarget(withoutBase, day),
              documents.getChildFile("Backup Nord TavrelDAW 2026-05-07.ns4b"));
    ASSERT_TRUE((dir / "Nord").createDirectory().wasOk());
    EXPECT_EQ(EditorOverlay::defaultBackupTarget(withBase, day),
              (dir / "Nord").getChildFile("Meu Backup (TavrelDAW) 2026-05-07.ns4b"));

    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 256);
    {
        EditorOverlay overlay(engine, 0);
        overlay.stopTimer();
        overlay.getCanvas().stopTimer();

        auto plan = std::make_shared<NordBackupPlan>();
        plan->entries = { memoryEntry("meta.xml", "<meta/>") };
        plan->programCount = 1;
        const auto base = dir / "Base.ns4b";
        ASSERT_TRUE(base.replaceWithText("base"));
        plan->sourceFiles.add(base.getFullPathName());

        // The base backup itself: refused with the message, nothing written.
        overlay.backupTargetChosen(plan, base);
        tavreltest::pumpFor(50);
        auto* box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getName(), "Salvar backup");
        EXPECT_EQ(buttonTexts(*box), juce::StringArray("Entendi"));
        box->exitModalState(0);
        tavreltest::pumpFor(50);
        EXPECT_EQ(overlay.backupJob, nullptr);
        EXPECT_EQ(base.loadFileAsString(), "base");

        // A name without extension gets ".ns4b"; the completion removes the job.
        overlay.memoryPanel = std::make_unique<NordProgramMemoryPanel>();
        overlay.backupTargetChosen(plan, dir / "Novo");
        ASSERT_NE(overlay.backupJob, nullptr);
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return overlay.backupJob == nullptr; }, 10000));
        EXPECT_TRUE((dir / "Novo.ns4b").existsAsFile());
        tavreltest::pumpFor(50);
        box = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getName(), "Backup salvo");
        EXPECT_EQ(buttonTexts(*box), juce::StringArray("Mostrar na pasta", "OK"));
        box->exitModalState(0);
        tavreltest::pumpFor(50);
        const auto size = (dir / "Novo.ns4b").getSize();
        ASSERT_LT(size, 1024);
        EXPECT_EQ(overlay.memoryPanel->getStatusText(),
                  juce::String::fromUTF8("Backup salvo: Novo.ns4b \xc2\xb7 1 programas, 0 pianos / samples \xc2\xb7 ")
                      + juce::String(size) + " bytes");
        overlay.backupFinished(false, "Falha ao copiar Grand.npno", dir / "Novo.ns4b", 1, 0);
        EXPECT_EQ(overlay.memoryPanel->getStatusText(), "Falha ao copiar Grand.npno");
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << "a failure shows no box";

        // While a job runs, another "Salvar backup…" leaves it alone.
        const auto slow = largeSparseFile(dir / "lento.nsmp", kLargeSource);
        auto slowPlan = std::make_shared<NordBackupPlan>();
        slowPlan->entries = { fileEntry("Samples/Lento.nsmp", slow) };
        overlay.backupTargetChosen(slowPlan, dir / "Lento.ns4b");
        auto* running = overlay.backupJob.get();
        ASSERT_NE(running, nullptr);
        overlay.saveBackup();
        EXPECT_EQ(overlay.backupJob.get(), running);
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    } // the overlay stops its job as it goes
    EXPECT_FALSE((dir / "Lento.ns4b").exists());
    engine.releaseResources();
}
