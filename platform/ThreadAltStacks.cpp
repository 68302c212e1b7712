// Every thread started in this process gets an alternate signal stack of its
// own, so the crash handler (platform/CrashHandler) can still run and report
// when a thread overflows its stack: without one the kernel has nowhere to
// put the handler's frame and ends the process silently. An alternate stack
// belongs to one thread and a new thread starts without any, so the stack is
// set up by the thread itself, first thing, and released when it ends.
//
// The program's threads are started by the framework (its threads and
// thread pools), by the standard library and by libraries such as the JACK
// client, all through pthread_create; this file defines pthread_create in the
// executable, starts the thread through the C library's own, and runs the
// set-up before the thread's body. It is linked into the program (not into
// the libraries), and left out of sanitizer builds, whose runtimes define
// pthread_create themselves.
//
// Thread contract: runs on whichever thread creates a thread and on the new
// thread before its body; no lock is taken (pthread_once for the key).

#if ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// As large as the one the crash handler gives the installing thread: enough
// for the handler, backtrace() and the unwinder.
constexpr size_t altStackBytes = 64 * 1024;

pthread_key_t releaseKey;
pthread_once_t releaseKeyOnce = PTHREAD_ONCE_INIT;
bool releaseKeyMade = false;

size_t pageBytes()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? (size_t) page : 4096;
}

// Runs at the end of the thread that set the stack up (key destructor).
void releaseAltStack(void* mapping)
{
    stack_t off {};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(mapping, pageBytes() + altStackBytes);
}

void makeReleaseKey()
{
    releaseKeyMade = ::pthread_key_create(&releaseKey, releaseAltStack) == 0;
}

void giveThisThreadAnAltStack()
{
    stack_t current {};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
        return; // it has one already

    ::pthread_once(&releaseKeyOnce, makeReleaseKey);
    if (! releaseKeyMade)
        return; // it could never be released: no stack rather than a leak per thread

    const size_t page = pageBytes();
    void* mapping = ::mmap(nullptr, page + altStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                           -1, 0);
    if (mapping == MAP_FAILED)
        return;
    // A guard page below it: a handler that overflows the alternate stack
    // faults instead of writing over whatever lies beneath.
    ::mprotect(mapping, page, PROT_NONE);

    stack_t stack {};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = altStackBytes;
    if (::sigaltstack(&stack, nullptr) != 0 || ::pthread_setspecific(releaseKey, mapping) != 0)
    {
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(mapping, page + altStackBytes);
    }
}

struct ThreadStart
{
    void* (*body)(void*);
    void* argument;
};

void* startWithAltStack(void* start)
{
    const ThreadStart s = *static_cast<ThreadStart*>(start);
    std::free(start);
    giveThisThreadAnAltStack();
    return s.body(s.argument);
}

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFunction systemCreate()
{
    static std::atomic<CreateFunction> found { nullptr };
    auto f = found.load(std::memory_order_acquire);
    if (f == nullptr)
    {
        f = reinterpret_cast<CreateFunction>(::dlsym(RTLD_NEXT, "pthread_create"));
        found.store(f, std::memory_order_release);
    }
    return f;
}
} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument) noexcept
{
    const auto create = systemCreate();
    if (create == nullptr)
        return EAGAIN;

    auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    if (start == nullptr)
        return create(thread, attributes, body, argument); // no stack of its own, but the thread starts
    start->body = body;
    start->argument = argument;

    const int result = create(thread, attributes, startWithAltStack, start);
    if (result != 0)
        std::free(start);
    return result;
}

#endif
