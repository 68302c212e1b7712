#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstring>

namespace tavrel::engine::detail
{
// Reserves storage for `bytes` of a MIDI buffer's events and writes every
// byte past the events it holds, which it keeps. Storage the allocator takes
// fresh from the system only gets its pages where it is first written: left
// alone, the first burst of a session to reach that far would take those
// faults on the audio thread, several in one block.
// Thread contract: off the audio thread, or where the buffer may grow anyway.
inline void reserveWritten(juce::MidiBuffer& buffer, std::size_t bytes)
{
    buffer.ensureSize(bytes);
    const auto used = (std::size_t) buffer.data.size();
    if (bytes > used)
        std::memset(buffer.data.getRawDataPointer() + used, 0, bytes - used);
}
} // namespace tavrel::engine::detail
