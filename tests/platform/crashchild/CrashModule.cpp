// Test-only shared library standing in for a plug-in's module: its one
// function writes through a null pointer, so the crash happens in code that
// lies in a module of its own, as a plug-in's does.
extern "C" __attribute__((visibility("default"), noinline)) void tavrelCrashInModule()
{
    volatile int* nowhere = nullptr;
    *nowhere = 7;
}
