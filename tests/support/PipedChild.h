#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tavreltest
{
// A child process whose standard output is a pipe this process reads: the
// kill tests wait on it for the child's "about to write" byte.
struct PipedChild
{
    pid_t pid = -1;
    int out = -1;
};

// Starts argv[0] with these arguments and this process's environment, its
// standard output going to the pipe. pid stays -1 when it cannot start.
PipedChild spawnPiped(const std::vector<std::string>& argv);

// Waits for the child's end, closes the pipe and returns the wait status.
int reapPiped(PipedChild& child);
} // namespace tavreltest
