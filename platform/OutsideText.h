#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// The one way bytes from outside the running program (files, archives,
// servers, hosts, devices, child processes) become a juce::String.
//
// The framework's UTF-8 constructors copy whatever they are given: a broken
// sequence stays in the string, and later its walkers step past the end of
// the text (a damaged archive name corrupted the heap; a manifest's last byte
// was read past its buffer before its signature was checked). Here the bytes
// are measured against a cap first, then checked as well-formed UTF-8 in the
// strict sense of the Unicode standard (no overlong forms, no surrogates,
// nothing above U+10FFFF) with no zero byte inside, and only then copied.
// Whatever comes out of this door is valid text, so every check after it may
// rely on that.
//
// Threads: pure functions, any thread but the audio thread (they allocate).
namespace tavrel::text
{
// What to do with bytes that are not well-formed UTF-8.
enum class OtherBytes
{
    refuse, // no text at all (the usual answer: the format says UTF-8)
    latin1  // each byte one character: formats whose older writers used a one-byte code page
};

// The text of `size` bytes, or nothing when they are more than `cap`, hold a
// zero byte, or are not UTF-8 (unless `other` says how to read them).
std::optional<juce::String> fromOutsideBytes(const void* bytes, std::size_t size, std::size_t cap,
                                             OtherBytes other = OtherBytes::refuse);

// How many of the bytes come before the first zero byte (all when none is):
// for text fields that a zero byte ends, as C strings and the framework's
// binary envelopes do.
std::size_t lengthBeforeZero(const void* bytes, std::size_t size) noexcept;

// Well-formed UTF-8 without a zero byte.
bool isWellFormedUtf8(const void* bytes, std::size_t size) noexcept;

// A whole file of at most `cap` bytes, read without ever holding more than
// cap + 1 bytes, through the door; a leading UTF-8 byte-order mark is dropped
// and one of UTF-16 has the rest read as UTF-16 (strictly: no lone surrogate,
// no zero character), as the framework's own text loading does. Nothing for a
// missing, unreadable or oversized file or one that is not such text.
std::optional<juce::String> readTextFile(const juce::File& file, std::size_t cap);
// The same for a stream read to its end.
std::optional<juce::String> readTextStream(juce::InputStream& stream, std::size_t cap);
} // namespace tavrel::text
