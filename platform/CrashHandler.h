#pragma once

// Writes a stack trace of a crashing thread to a file descriptor that was
// opened while the program was healthy, then lets the process die with the
// signal's default action (so a core dump or the parent's wait status still
// tells what happened).
//
// Inside the signal handler only async-signal-safe calls run: write(),
// backtrace() (warmed up at install, so it does not load libgcc then),
// backtrace_symbols_fd(), sigaction() and raise(). No allocation, no lock,
// no logger.
//
// Thread contract: install()/uninstall() on the message thread (or the main
// thread before it exists); the handler itself runs on whichever thread
// crashed.
namespace tavrelplatform
{
class CrashHandler
{
public:
    // Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and
    // SIGSYS. The stack goes to logFd (not owned, must stay open until
    // uninstall or process end). header is copied into a fixed buffer
    // (truncated at 255 bytes) and written first, followed by a line end.
    // Returns false when no handler could be installed.
    static bool install(int logFd, const char* header);

    // Opens path for appending (creating it) and installs the handler on it.
    // The descriptor stays open for the life of the process.
    static bool installForFile(const char* path, const char* header);

    // Restores the previous actions; the descriptor is not closed.
    static void uninstall();

    static bool isInstalled() noexcept;

    // Called by the handler first, on the crashing thread, with the signal,
    // the interrupted address and the crashing thread's stack; it must be
    // async-signal-safe (the plug-in fault note is one). Null: none.
    using Note = bool (*)(int signal, const void* interrupted, void* const* frames, int frameCount) noexcept;
    static void setNote(Note note) noexcept;
};
} // namespace tavrelplatform
