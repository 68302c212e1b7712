/*
 * Runs the backup archive writer on its own thread and hands the result to the message thread. The
 * writer's progress callback both publishes the fraction and tells the writer whether to go on,
 * which is how a stop request reaches it.
 */
#include "nord/ui/NordBackupSaveJob.h"

#include "nord/memory/NordBackupArchive.h"

#include <juce_events/juce_events.h>

namespace tavreldaw::nord
{
NordBackupSaveJob::NordBackupSaveJob() : juce::Thread("TavrelDAW backup Nord") {}

NordBackupSaveJob::~NordBackupSaveJob()
{
    stopThread(stopWaitMs);
}

std::unique_ptr<NordBackupSaveJob> NordBackupSaveJob::create(const NordBackupPlan& plan, const juce::File& target,
                                                             Completion onFinished)
{
    std::unique_ptr<NordBackupSaveJob> job(new NordBackupSaveJob());
    job->entries = plan.entries;
    job->target = target;
    job->onFinished = std::move(onFinished);
    return job;
}

void NordBackupSaveJob::replace(std::unique_ptr<NordBackupSaveJob>& holder, std::unique_ptr<NordBackupSaveJob> next)
{
    // The old thread is stopped before the next job is held, and the assignment then deletes the
    // old job.
    if (holder != nullptr)
        holder->stopThread(stopWaitMs);
    holder = std::move(next);
}

void NordBackupSaveJob::run()
{
    juce::String message;
    const bool ok = writeNordBackupArchive(
        entries, target,
        [this](double fraction) {
            progress.store(fraction);
            return !threadShouldExit();
        },
        message);
    // A stopped job's writer removed its temporary file and left the target
    // alone; whoever stopped it reports that, not the job.
    if (threadShouldExit())
        return;
    // The message captures copies, not `this`, because the job may be deleted before the message
    // runs.
    auto finished = onFinished;
    juce::MessageManager::callAsync([finished, ok, message] {
        if (finished)
            finished(ok, message);
    });
}
} // namespace tavreldaw::nord
