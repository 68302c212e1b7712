#pragma once

#include <juce_core/juce_core.h>

namespace tavrel::net
{
// Writes the whole buffer to a connected socket, waiting for room at most
// `timeoutMs` in all. A peer that has gone away makes it return false instead
// of raising SIGPIPE, which would end the whole program on POSIX systems (the
// framework's own write sends with the signal on). Any thread that owns the
// socket.
bool sendAll(juce::StreamingSocket& socket, const void* data, int size, int timeoutMs);
} // namespace tavrel::net
