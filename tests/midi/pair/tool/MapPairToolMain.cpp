// A second program on the map pair for the tests, started as a real child
// process:
//   hold <folder> <ms>  begins a pair transaction on the folder's quartet,
//                       creates <folder>/held, keeps the lock for ms, commits;
//   begin <folder>      tries to begin one; prints "begin=<0|1> ms=<elapsed>";
//   save <folder> <generation> <entries>
//                       starts up on the folder as the program does (journal
//                       recovery, restores), prints "restored=<generation>",
//                       then saves the pair with every entry of the new
//                       generation.
// With TAVREL_KILL_AFTER_STEP=n the program kills itself (SIGKILL) right after
// its n-th durable step: every fsync and every rename counts, as each one is a
// point where a crash leaves a different state on disk. The steps are counted
// by wrapping the C library's own functions, so the code under test is the
// program's unchanged; the count is printed as "steps=<n>" at a clean end.
#include "../GenerationMaps.h"
#include "midi/MidiMapPairTransaction.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
int stepsTaken = 0;

void durableStepDone()
{
    ++stepsTaken;
    static const int killAt = [] {
        const char* v = std::getenv("TAVREL_KILL_AFTER_STEP");
        return v != nullptr ? std::atoi(v) : 0;
    }();
    if (killAt > 0 && stepsTaken == killAt)
        ::kill(::getpid(), SIGKILL);
}
} // namespace

extern "C" int rename(const char* from, const char* to)
{
    static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    const int r = real(from, to);
    durableStepDone();
    return r;
}

extern "C" int fsync(int fd)
{
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    const int r = real(fd);
    durableStepDone();
    return r;
}

namespace
{
juce::File ccFile(const juce::File& folder)
{
    return folder.getChildFile("midi-cc-map.xml");
}
juce::File noteFile(const juce::File& folder)
{
    return folder.getChildFile("midi-note-map.xml");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const juce::String mode(argv[1]);
    const juce::File folder(juce::String::fromUTF8(argv[2]));
    auto lock = makeMidiMapPairLock(ccFile(folder), noteFile(folder));
    MidiMapPairTransaction t(lock.get(), nullptr, ccFile(folder), noteFile(folder));
    if (mode == "hold")
    {
        if (!t.begin("save-midi-map-pair"))
            return 3;
        folder.getChildFile("held").create();
        juce::Thread::sleep(argc > 3 ? juce::String(argv[3]).getIntValue() : 3000);
        return t.commit() ? 0 : 4;
    }
    if (mode == "begin")
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const bool began = t.begin("save-midi-map-pair");
        std::printf("begin=%d ms=%d\n", began ? 1 : 0, (int) (juce::Time::getMillisecondCounterHiRes() - start));
        std::fflush(stdout);
        if (began)
            t.commit();
        return 0;
    }
    if (mode == "save" && argc >= 5)
    {
        // The program's own persistence, as a second instance would run it.
        MidiMapState state;
        pairtest::QuietMapHost host;
        MidiMapPersistence maps(state, host, folder);
        maps.startUp();
        std::printf("restored=%d\n", pairtest::generationIn(state));
        std::fflush(stdout);
        pairtest::fillGeneration(state, juce::String(argv[3]).getIntValue(), juce::String(argv[4]).getIntValue());
        const bool saved = maps.saveMidiMapPair();
        std::printf("saved=%d steps=%d\n", saved ? 1 : 0, stepsTaken);
        return saved ? 0 : 5;
    }
    return 2;
}
