#pragma once

#include "nord/memory/NordBackupPlan.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tavreldaw::nord
{
// The one worker that writes a backup archive of the program memory. It owns a
// copy of the plan's entries, writes them to `target` through the archive
// writer (a hidden temporary file beside the target that replaces it by one
// rename only once complete) and reports the end on the message thread. A job
// asked to stop leaves the target untouched, removes its temporary file and
// reports nothing.
// Thread: created, replaced and deleted on the message thread; `run` on its
// own thread, touching only its entries, the files on disk and `progress`.
class NordBackupSaveJob : public juce::Thread
{
public:
    static constexpr int stopWaitMs = 15000;
    using Completion = std::function<void(bool success, juce::String message)>;

    // A new job, not yet started, holding a copy of the plan's entries.
    static std::unique_ptr<NordBackupSaveJob> create(const NordBackupPlan& plan, const juce::File& target,
                                                     Completion onFinished);

    // Stops the thread (waiting up to 15000 ms) before the members go.
    ~NordBackupSaveJob() override;

    // Stops and deletes the held job (if any), then holds `next`.
    static void replace(std::unique_ptr<NordBackupSaveJob>& holder, std::unique_ptr<NordBackupSaveJob> next);

    void run() override;

    std::vector<NordBackupPlan::Entry> entries;
    juce::File target;
    // Called on the message thread when the job ends without having been asked to stop.
    Completion onFinished;
    // Fraction 0..1 of the entry data copied so far.
    std::atomic<double> progress { 0.0 };

private:
    NordBackupSaveJob();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NordBackupSaveJob)
};
} // namespace tavreldaw::nord
