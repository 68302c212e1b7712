#include "platform/CrashHandler.h"
#include "platform/detail/SignalSafeWrite.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

namespace tavrelplatform
{
namespace
{
using signalsafe::writeAll;
using signalsafe::writeNumber;
using signalsafe::writeText;

constexpr int handledSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS };
constexpr int numSignals = (int) (sizeof(handledSignals) / sizeof(handledSignals[0]));
constexpr int maxFrames = 128;
constexpr size_t altStackSize = 64 * 1024;

std::atomic<int> crashFd { -1 };
std::atomic<CrashHandler::Note> note { nullptr };
std::atomic<bool> installed { false };
std::atomic<bool> handling { false };
char headerText[256] {};
size_t headerLength = 0;
struct sigaction previousActions[numSignals];
// A stack of our own, so a stack overflow can still be reported.
alignas(16) char alternateStack[altStackSize];

void restoreDefault(int sig) noexcept
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

// The address the crashing thread was at (the instruction that faulted, or
// the one after the call that raised the signal).
const void* interruptedAddress(void* context) noexcept
{
#if defined(__x86_64__)
    if (context != nullptr)
        return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void) context;
#endif
    return nullptr;
}

void onCrash(int sig, siginfo_t*, void* context)
{
    // A second crash while reporting (another thread, or the report itself)
    // goes straight to the default action.
    if (handling.exchange(true))
    {
        restoreDefault(sig);
        ::raise(sig);
        return;
    }

    void* stack[maxFrames];
    const int depth = ::backtrace(stack, maxFrames);
    if (auto n = note.load())
        n(sig, interruptedAddress(context), stack, depth);

    const int fd = crashFd.load();
    if (fd >= 0)
    {
        writeAll(fd, headerText, headerLength);
        writeAll(fd, "\n", 1);
        static const char sigLabel[] = "signal=";
        writeAll(fd, sigLabel, sizeof(sigLabel) - 1);
        writeNumber(fd, sig);
        writeAll(fd, "\n", 1);

        ::backtrace_symbols_fd(stack, depth, fd);
        ::fsync(fd);
    }

    // Default action: the process ends with this signal (the restored action
    // takes effect when the handler returns and the faulting instruction runs
    // again, or at once for raised signals).
    restoreDefault(sig);
    ::raise(sig);
}
} // namespace

bool CrashHandler::install(int logFd, const char* header)
{
    if (logFd < 0)
        return false;

    headerLength = 0;
    if (header != nullptr)
    {
        headerLength = std::strlen(header);
        if (headerLength > sizeof(headerText) - 1)
            headerLength = sizeof(headerText) - 1;
        std::memcpy(headerText, header, headerLength);
    }
    headerText[headerLength] = 0;

    // backtrace() loads libgcc on its first call, which allocates: do that now.
    void* warmUp[4];
    (void) ::backtrace(warmUp, 4);

    stack_t altStack;
    std::memset(&altStack, 0, sizeof(altStack));
    altStack.ss_sp = alternateStack;
    altStack.ss_size = altStackSize;
    ::sigaltstack(&altStack, nullptr);

    crashFd.store(logFd);
    handling.store(false);

    bool any = false;
    for (int i = 0; i < numSignals; ++i)
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = onCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        struct sigaction* previous = installed.load() ? nullptr : &previousActions[i];
        if (::sigaction(handledSignals[i], &action, previous) == 0)
            any = true;
    }
    installed.store(any);
    return any;
}

bool CrashHandler::installForFile(const char* path, const char* header)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (! install(fd, header))
    {
        ::close(fd);
        return false;
    }
    return true;
}

void CrashHandler::uninstall()
{
    if (! installed.exchange(false))
        return;
    for (int i = 0; i < numSignals; ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    crashFd.store(-1);
}

void CrashHandler::setNote(Note n) noexcept
{
    note.store(n);
}

bool CrashHandler::isInstalled() noexcept
{
    return installed.load();
}
} // namespace tavrelplatform
