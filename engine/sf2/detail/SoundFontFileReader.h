#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tavrelsf2::detail
{
// A bank file read forward through a buffer (the loader's 64 KiB): the
// tables' small records come out of the buffer, while a read at least as long
// as the buffer (the sample data, most of a bank) goes from the file straight
// into its destination. Reading every sample through the buffer would copy a
// 141 MB bank a second time.
// Thread contract: the loading thread.
class SoundFontFileReader
{
public:
    SoundFontFileReader(juce::InputStream& source, int bufferBytes);

    // Up to `bytes` into `destination`; the number delivered (short at the end
    // of the file or on a read error).
    uint32_t read(void* destination, uint32_t bytes);
    // Moves `bytes` forward; false when the file cannot go there.
    bool skip(uint32_t bytes);
    // Back to the start of the file.
    bool rewind();

private:
    juce::InputStream& file;
    juce::HeapBlock<char> buffer;
    int capacity;
    int next = 0, end = 0; // the buffered bytes not yet delivered: [next, end)

    int readFile(char* destination, int bytes);
};
} // namespace tavrelsf2::detail
