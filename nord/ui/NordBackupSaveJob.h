#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tavreldaw::nord
{
// The one worker that writes a backup archive of the program memory. This is
// the part the editor overlay relies on today: a job is a thread that is
// stopped (waiting up to 15000 ms) before it is deleted, and `replace` swaps
// the overlay's job holder for another, stopping the old one first. The
// archive writing itself comes with the backup flow.
// Thread: created, replaced and deleted on the message thread; `run` on its own.
class NordBackupSaveJob : public juce::Thread
{
public:
    static constexpr int stopWaitMs = 15000;

    NordBackupSaveJob() : juce::Thread("TavrelDAW backup Nord") {}
    ~NordBackupSaveJob() override { stopThread(stopWaitMs); }

    // Stops and deletes the held job (if any), then holds `next`.
    static void replace(std::unique_ptr<NordBackupSaveJob>& holder, std::unique_ptr<NordBackupSaveJob> next)
    {
        if (holder != nullptr)
            holder->stopThread(stopWaitMs);
        holder = std::move(next);
    }

    void run() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NordBackupSaveJob)
};
} // namespace tavreldaw::nord
