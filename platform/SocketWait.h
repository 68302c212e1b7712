#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tavrel::net
{
// Waits at most `timeoutMs` until at least one of the sockets has something
// to read: data, its peer's end, or (for a listener) a connection to accept.
// The framework waits on one socket at a time; a server that keeps many
// connections waiting without a thread for each needs all of them at once.
// `readable` gets one flag per socket (an error or a hang-up counts as
// readable: the read that follows says which). Returns the number of sockets
// ready, 0 when the time ran out, -1 on an error of the wait itself. Any thread.
int waitForReadable(const std::vector<juce::StreamingSocket*>& sockets, int timeoutMs, std::vector<char>& readable);
} // namespace tavrel::net
