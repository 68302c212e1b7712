#pragma once

// Opening a file only when it is a regular file, with nothing but the C
// library, for readers built without the framework (the SoundFont reader and
// its fuzzer). The type is checked on the open descriptor, and the open never
// waits: a FIFO, a device or a socket where a file belongs is refused at once.
//
// Threads: any thread but the audio thread.
namespace tavrel::outside
{
// A blocking, read-only descriptor of the regular file at `path`, or -1 (a
// missing or unreadable file, or anything that is not a regular file).
// Symbolic links are followed, as opening a file by name does.
int openRegularDescriptor(const char* path);
} // namespace tavrel::outside
