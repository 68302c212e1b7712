// Test-only program: installs the crash handler on a log file and then
// crashes on purpose, so the test can read what the handler wrote.
//   tavrel_crash_child <log file> segv|abort|thread|overflow|overflow-thread
//   tavrel_crash_child <log file> module|host|create <module> <fault note>
// The last ones load the module (a stand-in for a plug-in's), note it as a
// plug-in, arm the plug-in fault note and crash inside the module while
// opening its "editor" (module), or in the program's own code (host); or
// (create) load it inside the scope that makes a plug-in instance, with no
// identity noted before, and crash in it there.
#include "platform/CrashHandler.h"
#include "platform/PluginCreationScope.h"
#include "platform/PluginFaultRecord.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// External linkage and not inlined, so the frames are named in the stack.
void crashHere(volatile int* where);
void crashByMode(const char* mode);
int overflowStack(int depth, int limit);

__attribute__((noinline)) void crashHere(volatile int* where)
{
    *where = 42;
}

// Recurses until the thread's stack runs out (the limit is never reached);
// the work after the call keeps it from becoming a loop.
__attribute__((noinline)) int overflowStack(int depth, int limit)
{
    volatile char frame[512];
    frame[0] = (char) depth;
    if (depth >= limit)
        return frame[0];
    return overflowStack(depth + 1, limit) + frame[0];
}

__attribute__((noinline)) void crashByMode(const char* mode)
{
    if (std::strcmp(mode, "overflow") == 0)
    {
        std::printf("%d\n", overflowStack(0, std::atoi("2000000000")));
        return;
    }
    if (std::strcmp(mode, "abort") == 0)
        std::abort();
    volatile int* nowhere = nullptr;
    crashHere(nowhere);
}

// As a host makes a plug-in's instance: the module is loaded inside the
// creation, so no address of it was known before.
int crashWhileCreating(const char* module, const char* note)
{
    tavrelplatform::PluginFaultRecord::arm(juce::File(juce::String::fromUTF8(note)));
    tavrelplatform::CrashHandler::setNote(&tavrelplatform::PluginFaultRecord::noteCrashFromSignal);
    std::printf("armed\n");
    std::fflush(stdout);
    const tavrelplatform::PluginCreationScope creating("Modulo de Teste", juce::String::fromUTF8(module));
    void* handle = ::dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return 4;
    auto* crash = reinterpret_cast<void (*)()>(::dlsym(handle, "tavrelCrashInModule"));
    if (crash == nullptr)
        return 5;
    crash();
    return 0;
}

int crashAsPlugin(const char* mode, const char* module, const char* note)
{
    void* handle = ::dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return 4;
    auto* crash = reinterpret_cast<void (*)()>(::dlsym(handle, "tavrelCrashInModule"));
    if (crash == nullptr)
        return 5;
    static int instance = 0; // stands in for the plug-in instance
    tavrelplatform::pluginidentities::remember(&instance, "Modulo de Teste", juce::String::fromUTF8(module));
    tavrelplatform::PluginFaultRecord::arm(juce::File(juce::String::fromUTF8(note)));
    tavrelplatform::CrashHandler::setNote(&tavrelplatform::PluginFaultRecord::noteCrashFromSignal);
    std::printf("armed\n");
    std::fflush(stdout);
    const tavrelplatform::PluginCallScope call(&instance, tavrelplatform::PluginCall::editorOpen);
    if (std::strcmp(mode, "module") == 0)
        crash();
    else
        crashByMode("segv");
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    if (! tavrelplatform::CrashHandler::installForFile(argv[1], "CRASH: excecao nao tratada; pilha:"))
        return 3;
    if (argc >= 5 && std::strcmp(argv[2], "create") == 0)
        return crashWhileCreating(argv[3], argv[4]);
    if (argc >= 5 && (std::strcmp(argv[2], "module") == 0 || std::strcmp(argv[2], "host") == 0))
        return crashAsPlugin(argv[2], argv[3], argv[4]);
    std::printf("armed\n");
    std::fflush(stdout);

    if (std::strcmp(argv[2], "thread") == 0 || std::strcmp(argv[2], "overflow-thread") == 0)
    {
        // A second thread, started the ordinary way, after the handler was installed.
        const char* mode = std::strcmp(argv[2], "thread") == 0 ? "segv" : "overflow";
        std::thread worker([mode] { crashByMode(mode); });
        worker.join();
        return 0;
    }
    crashByMode(argv[2]);
    return 0;
}
