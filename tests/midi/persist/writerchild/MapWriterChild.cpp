// Writes one map file durably and exits; the crash test kills it at a random
// moment of the write. Usage: tavrel_map_writer_child <target> <file with the new bytes>
// Prints "R" just before the write starts and "D" once it returned true.
#include "midi/persist/DurableFileIo.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    juce::MemoryBlock bytes;
    if (!juce::File(juce::String::fromUTF8(argv[2])).loadFileAsData(bytes))
        return 3;
    const juce::File target(juce::String::fromUTF8(argv[1]));
    if (::write(1, "R", 1) != 1)
        return 4;
    if (!writeFileDurably(target, bytes))
        return 5;
    return ::write(1, "D", 1) == 1 ? 0 : 6;
}
