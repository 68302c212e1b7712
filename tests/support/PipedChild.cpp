/*
 * Carries a child's output back over a pipe, which reapPiped closes.
 */
#include "PipedChild.h"

#include "TiedChild.h"

#include <sys/wait.h>
#include <unistd.h>

namespace tavreltest
{
PipedChild spawnPiped(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return {};
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    PipedChild c;
    // The parent closes its write end next; while it stayed open, reading out would never meet end
    // of file.
    c.pid = spawnTied(argv, ChildActions().close(fds[0]).dup2(fds[1], 1));
    ::close(fds[1]);
    c.out = fds[0];
    return c;
}

int reapPiped(PipedChild& child)
{
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.out);
    return status;
}
} // namespace tavreltest
