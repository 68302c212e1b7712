/*
 * Keeps process-wide atomics recording shutdown notices, clients kept back and library calls that
 * did not answer, and turns them into one yes or no for opening a client. The note functions fill
 * these records; mayOpenClient reads them, marking threads it finds ended and dropping records
 * that have run out. It is therefore a poll: the pause after a thread's end starts at the call
 * that first sees that end, so a caller refused once has to ask again.
 */
#include "platform/JackShutdownGate.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <string>

#include <cstdio>
#include <cstdlib>

#if JUCE_LINUX
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace
{
// One entry per client that may be told of the same shutdown (audio device,
// MIDI inputs, MIDI output, a spare); a full table reuses the oldest entry.
struct Shutdown
{
    std::atomic<long> thread { 0 }; // 0: free
    std::atomic<double> notedAtMs { 0.0 };
    std::atomic<double> endedAtMs { -1.0 }; // when the thread was first seen ended
};
std::array<Shutdown, 4> shutdowns;

// The server socket that existed when a shutdown or a lost device was noted
// (its inode; 0 for none) and when.
std::atomic<unsigned long> closingSocket { 0 };
std::atomic<double> closingSinceMs { 0.0 };

std::atomic<int> clientsKept { 0 };
std::atomic<bool> stuckLibrary { false };
std::atomic<int> callsUnanswered { 0 };

// The default server's socket (JACK 2 on Linux): its inode, 0 when absent.
unsigned long serverSocketInode() noexcept
{
#if JUCE_LINUX
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    // With no name set, or an empty one, user id 1000 gives /dev/shm/jack_default_1000_0.
    char path[256];
    std::snprintf(path, sizeof(path), "/dev/shm/jack_%s_%u_0", name != nullptr && *name != 0 ? name : "default",
                  (unsigned) ::getuid());
    struct stat info {};
    return ::stat(path, &info) == 0 ? (unsigned long) info.st_ino : 0;
#else
    return 0;
#endif
}

double nowMs() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

int JackShutdownGate::holdCancellation() noexcept
{
#if JUCE_LINUX
    // Returning the earlier state lets holds nest: an inner release restores "disabled", and a
    // waiting cancel acts at the outermost one.
    int previous = PTHREAD_CANCEL_ENABLE;
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    return previous;
#else
    return 0;
#endif
}

void JackShutdownGate::releaseCancellation(int held)
{
#if JUCE_LINUX
    int ignored = 0;
    ::pthread_setcancelstate(held, &ignored); // a waiting cancel acts here
#else
    juce::ignoreUnused(held);
#endif
}

long JackShutdownGate::currentThreadId() noexcept
{
#if JUCE_LINUX
    return (long) ::syscall(SYS_gettid);
#else
    // Must not be 0, which marks a free table entry.
    return 1;
#endif
}

bool JackShutdownGate::threadHasEnded(long id, double sinceMs)
{
#if JUCE_LINUX
    juce::ignoreUnused(sinceMs);
    const auto task = "/proc/self/task/" + std::to_string(id);
    return ::access(task.c_str(), F_OK) != 0;
#else
    juce::ignoreUnused(id);
    return nowMs() - sinceMs >= settleMs;
#endif
}

void JackShutdownGate::noteServerClosing()
{
    if (const auto inode = serverSocketInode(); inode != 0)
    {
        // The time goes in before the inode, so a reader that sees the new inode also sees its
        // time.
        closingSinceMs.store(nowMs());
        closingSocket.store(inode);
    }
}

void JackShutdownGate::noteShutdownOnThisThread() noexcept
{
    noteServerClosing();
    const auto id = currentThreadId();
    Shutdown* slot = &shutdowns[0];
    for (auto& s : shutdowns)
    {
        const auto thread = s.thread.load();
        if (thread == id)
            return; // the same thread's second callback
        if (thread == 0 || s.notedAtMs.load() < slot->notedAtMs.load())
            slot = &s;
        if (thread == 0)
            break;
    }
    slot->endedAtMs.store(-1.0);
    slot->notedAtMs.store(nowMs());
    // Stored last, with release: mayOpenClient's acquire load of the id then also sees the two
    // times written above.
    slot->thread.store(id, std::memory_order_release);
}

void JackShutdownGate::noteClientKept() noexcept
{
    clientsKept.fetch_add(1);
}

void JackShutdownGate::noteKeptClientReleased() noexcept
{
    clientsKept.fetch_sub(1);
}

void JackShutdownGate::noteLibraryStuck() noexcept
{
    stuckLibrary.store(true);
}

void JackShutdownGate::noteCallUnanswered() noexcept
{
    callsUnanswered.fetch_add(1);
}

void JackShutdownGate::noteCallAnsweredLate() noexcept
{
    callsUnanswered.fetch_sub(1);
}

bool JackShutdownGate::libraryStuck() noexcept
{
    return stuckLibrary.load() || callsUnanswered.load() > 0;
}

bool JackShutdownGate::mayOpenClient()
{
    if (libraryStuck())
        return false;
    // A refusal from here on does not return early, so the socket record and the table are still
    // brought up to date by this call.
    bool may = clientsKept.load() <= 0;
    const auto now = nowMs();
    if (const auto socket = closingSocket.load(); socket != 0)
    {
        // An inode of 0 (socket gone) or a different one (new server) ends the wait before
        // limitMs.
        if (now - closingSinceMs.load() < limitMs && serverSocketInode() == socket)
            may = false;
        else
            closingSocket.store(0);
    }
    for (auto& s : shutdowns)
    {
        const auto thread = s.thread.load(std::memory_order_acquire);
        if (thread == 0)
            continue;
        const auto noted = s.notedAtMs.load();
        if (now - noted >= limitMs)
        {
            // Frees the entry only if it still holds this id; one reused meanwhile for another
            // thread stays.
            auto expected = thread;
            s.thread.compare_exchange_strong(expected, 0);
            continue;
        }
        // Noted at 0 ms and first seen ended at 400, the entry blocks until a call at 1400 or
        // later; never seen ended, until 10000.
        if (s.endedAtMs.load() < 0.0 && threadHasEnded(thread, noted))
            s.endedAtMs.store(now);
        const auto ended = s.endedAtMs.load();
        if (ended >= 0.0 && now - ended >= pauseMs)
        {
            auto expected = thread;
            s.thread.compare_exchange_strong(expected, 0);
            continue;
        }
        may = false;
    }
    return may;
}
