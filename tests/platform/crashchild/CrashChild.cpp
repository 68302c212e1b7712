// Test-only program: installs the crash handler on a log file and then
// crashes on purpose, so the test can read what the handler wrote.
//   tavrel_crash_child <log file> segv|abort|thread
#include "platform/CrashHandler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// External linkage and not inlined, so the frames are named in the stack.
void crashHere(volatile int* where);
void crashByMode(const char* mode);

__attribute__((noinline)) void crashHere(volatile int* where)
{
    *where = 42;
}

__attribute__((noinline)) void crashByMode(const char* mode)
{
    if (std::strcmp(mode, "abort") == 0)
        std::abort();
    volatile int* nowhere = nullptr;
    crashHere(nowhere);
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    if (! tavrelplatform::CrashHandler::installForFile(argv[1], "CRASH: excecao nao tratada; pilha:"))
        return 3;
    std::printf("armed\n");
    std::fflush(stdout);

    if (std::strcmp(argv[2], "thread") == 0)
    {
        std::thread worker([] { crashByMode("segv"); });
        worker.join();
        return 0;
    }
    crashByMode(argv[2]);
    return 0;
}
