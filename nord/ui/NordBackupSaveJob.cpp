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
    if (holder != nullptr)
        holder->stopThread(stopWaitMs);
    holder = std::move(next);
}

void NordBackupSaveJob::run() {}
} // namespace tavreldaw::nord
