#include "TiedChild.h"

#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <signal.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace tavreltest
{
ChildActions& ChildActions::open(int fd, const std::string& path, int flags, int mode)
{
    actions.push_back({ Action::openFile, fd, -1, flags, mode, path });
    return *this;
}

ChildActions& ChildActions::dup2(int from, int to)
{
    actions.push_back({ Action::duplicate, from, to, 0, 0, {} });
    return *this;
}

ChildActions& ChildActions::close(int fd)
{
    actions.push_back({ Action::closeOne, fd, -1, 0, 0, {} });
    return *this;
}

ChildActions& ChildActions::closeFrom(int fd)
{
    actions.push_back({ Action::closeAbove, fd, -1, 0, 0, {} });
    return *this;
}

ChildActions& ChildActions::newProcessGroup()
{
    actions.push_back({ Action::ownGroup, -1, -1, 0, 0, {} });
    return *this;
}

void tieToParent(pid_t parent)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(127); // the parent is already gone: nothing to run for
}

namespace
{
// Only async-signal-safe calls between fork and exec: the forking process has
// other threads, whose locks (the allocator's among them) the child inherits
// held. Everything the child reads was built before the fork.
[[noreturn]] void becomeChild(pid_t parent, const char* program, char* const* argv, const ChildActions& actions)
{
    tieToParent(parent);
    for (const auto& a : actions.list())
    {
        switch (a.kind)
        {
            case ChildActions::Action::openFile:
            {
                const int fd = ::open(a.path.c_str(), a.flags, a.mode);
                if (fd < 0)
                    ::_exit(127);
                if (fd != a.fd)
                {
                    if (::dup2(fd, a.fd) < 0)
                        ::_exit(127);
                    ::close(fd);
                }
                break;
            }
            case ChildActions::Action::duplicate:
                if (::dup2(a.fd, a.other) < 0)
                    ::_exit(127);
                if (a.fd == a.other)
                    ::fcntl(a.fd, F_SETFD, 0); // kept across exec, as posix_spawn does
                break;
            case ChildActions::Action::closeOne: ::close(a.fd); break;
            case ChildActions::Action::closeAbove: ::closefrom(a.fd); break;
            case ChildActions::Action::ownGroup: ::setpgid(0, 0); break;
        }
    }
    // The forking thread blocks these while it waits for work; the program
    // gets the usual signal mask.
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    ::execvp(program, argv);
    ::_exit(127);
}

// The one thread that forks every child. Never destroyed: it must outlive
// everything that may still start a child while the process ends.
class Spawner
{
public:
    static Spawner& get()
    {
        static Spawner* one = new Spawner();
        return *one;
    }

    pid_t run(std::function<pid_t()> job)
    {
        std::unique_lock<std::mutex> hold(lock);
        const auto ticket = ++issued;
        jobs.push_back({ ticket, std::move(job) });
        wake.notify_all();
        done.wait(hold, [&] { return results.count(ticket) != 0; });
        const auto pid = results[ticket];
        results.erase(ticket);
        return pid;
    }

private:
    Spawner()
    {
        std::thread([this] { loop(); }).detach();
    }

    void loop()
    {
        // Signals meant for the test's own threads are not taken here.
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        for (;;)
        {
            std::unique_lock<std::mutex> hold(lock);
            wake.wait(hold, [this] { return !jobs.empty(); });
            auto job = std::move(jobs.front());
            jobs.pop_front();
            hold.unlock();
            const pid_t pid = job.second();
            hold.lock();
            results[job.first] = pid;
            done.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake, done;
    std::deque<std::pair<unsigned long, std::function<pid_t()>>> jobs;
    std::map<unsigned long, pid_t> results;
    unsigned long issued = 0;
};
} // namespace

pid_t spawnTied(const std::vector<std::string>& argv, const ChildActions& actions, const std::string& program)
{
    if (argv.empty())
        return -1;
    const std::string path = program.empty() ? argv[0] : program;
    std::vector<std::string> copy(argv);
    std::vector<char*> pointers;
    for (auto& a : copy)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t parent = ::getpid();
    return Spawner::get().run([&] {
        const pid_t pid = ::fork();
        if (pid == 0)
            becomeChild(parent, path.c_str(), pointers.data(), actions);
        return pid;
    });
}
} // namespace tavreltest
