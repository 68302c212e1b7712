/*
 * Leaves a trace of a worker's crash: an armed handler writes the signal number and a backtrace to
 * a file, then lets the process die. armWorkerCrashText prepares the path in a fixed buffer
 * beforehand, so the handler has no string to build. The armed flag tells the handler whether that
 * buffer may be used.
 */
#include "plugins/WorkerCrashText.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace TavrelDAWPluginScan
{
namespace
{
// Written by the request thread between requests, read by the handler.
char crashPath[4096] = {};
volatile sig_atomic_t armed = 0;

void writeText(int fd, const char* text)
{
    [[maybe_unused]] auto n = ::write(fd, text, std::strlen(text));
}

void onFatalSignal(int sig)
{
    if (armed != 0)
    {
        const int fd = ::open(crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
        {
            writeText(fd, "fatal signal ");
            char number[16];
            // Digits are laid down backwards from the terminator: signal 11 fills number[14] and
            // number[13], and i ends at 13.
            int i = (int) sizeof(number) - 1;
            number[i] = 0;
            int v = sig;
            do
                number[--i] = (char) ('0' + v % 10);
            while ((v /= 10) > 0 && i > 0);
            writeText(fd, number + i);
            writeText(fd, " in scanner worker\n");
            void* frames[64];
            ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), fd);
            ::close(fd);
        }
    }
    // Die of the same signal, as without this handler.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
} // namespace

void installWorkerCrashHandler()
{
    static const bool installed = [] {
        // backtrace() loads its unwinder on first use: not inside the handler.
        void* warmUp[1];
        ::backtrace(warmUp, 1);
        for (int sig : { SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE })
            ::signal(sig, onFatalSignal);
        return true;
    }();
    (void) installed;
}

void armWorkerCrashText(const juce::File& file)
{
    // Disarmed while the path changes, so a crash during the copy never opens a half-written name.
    armed = 0;
    const auto path = file.getFullPathName();
    // The byte count leaves out the terminator, so 4095 bytes is the longest path that fits.
    if (path.isEmpty() || (size_t) path.getNumBytesAsUTF8() >= sizeof(crashPath))
        return;
    std::memcpy(crashPath, path.toRawUTF8(), path.getNumBytesAsUTF8() + 1);
    armed = 1;
}
} // namespace TavrelDAWPluginScan
