#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Child processes that end with the test process however it ends. Each one
// asks the kernel, between fork and exec, for SIGKILL when its parent goes
// (prctl PR_SET_PDEATHSIG): a test killed with SIGKILL, or crashing, takes its
// X server, JACK server, local service and programs with it, where
// posix_spawn's children would run on for good. The kernel ties a child to the
// thread that forked it, so every child is forked by one thread that lives as
// long as the process: a helper thread that ends (or a test thread) does not
// take the children it started with it.
// Thread: any; spawnTied blocks until the child has been forked.
namespace tavreltest
{
// What happens to the child's open files before exec, in order (as
// posix_spawn's file actions).
class ChildActions
{
public:
    ChildActions& open(int fd, const std::string& path, int flags, int mode = 0644);
    ChildActions& dup2(int from, int to);
    ChildActions& close(int fd);
    // Closes every descriptor from fd on.
    ChildActions& closeFrom(int fd);
    // Makes the child the leader of a process group of its own.
    ChildActions& newProcessGroup();

    struct Action
    {
        enum Kind
        {
            openFile,
            duplicate,
            closeOne,
            closeAbove,
            ownGroup
        } kind;
        int fd = -1, other = -1, flags = 0, mode = 0;
        std::string path;
    };
    const std::vector<Action>& list() const noexcept { return actions; }

private:
    std::vector<Action> actions;
};

// For a child a test forks to run code of its own: the same request, made in
// the child right after fork (and again after a change of user, which clears
// it). parent is the test process's id, taken before the fork; a child whose
// parent is already gone exits at once.
void tieToParent(pid_t parent);

// Starts program (argv[0] when empty; looked up on the PATH when it holds no
// "/") with argv and this process's environment. The child's pid, or -1 when
// it could not be forked. A program that cannot be executed makes the child
// exit with 127.
pid_t spawnTied(const std::vector<std::string>& argv, const ChildActions& actions = {},
                const std::string& program = {});
} // namespace tavreltest
