// A second program on the map pair for the tests, started as a real child
// process:
//   hold <folder> <ms>  begins a pair transaction on the folder's quartet,
//                       creates <folder>/held, keeps the lock for ms, commits;
//   begin <folder>      tries to begin one; prints "begin=<0|1> ms=<elapsed>".
#include "midi/MidiMapPairTransaction.h"

#include <cstdio>

namespace
{
juce::File ccFile(const juce::File& folder) { return folder.getChildFile("midi-cc-map.xml"); }
juce::File noteFile(const juce::File& folder) { return folder.getChildFile("midi-note-map.xml"); }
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
        if (! t.begin("save-midi-map-pair"))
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
    return 2;
}
