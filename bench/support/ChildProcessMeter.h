#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrelbench
{
// What one finished program cost, from the kernel's accounting of the child.
struct ChildRun
{
    double seconds = -1;    // wall time from start to exit
    double cpuSeconds = -1; // user plus system time
    double peakMiB = -1;    // peak resident memory
    bool ok = false;        // exited with status 0
    double userSeconds = -1;   // the two parts of cpuSeconds
    double systemSeconds = -1;
};

// Runs programs to their end and measures them. The programs are started by a
// small helper process forked when start() is called, which a benchmark's main
// does before it loads anything: the kernel counts a child's peak memory from
// the memory it was forked with, so a child forked from a benchmark that had
// loaded a bank would carry that bank in its figure.
// Thread contract: one thread, the benchmark's.
class ChildProcessMeter
{
public:
    void start()
    {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            close(down[1]);
            close(up[0]);
            serve(down[0], up[1]);
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        toHelper = down[1];
        fromHelper = up[0];
    }

    // Runs argv (argv[0] an absolute path) with standard output discarded.
    // `core` >= 0 pins the program to that processor.
    ChildRun run(const std::vector<std::string>& args, int core = -1) const
    {
        ChildRun r;
        if (pid <= 0)
            return r;
        std::string message = std::to_string(core) + '\0';
        for (const auto& a : args)
            message += a + '\0';
        const auto size = static_cast<uint32_t>(message.size());
        if (!writeAll(toHelper, &size, sizeof size) || !writeAll(toHelper, message.data(), size)
            || !readAll(fromHelper, &r, sizeof r))
            return {};
        return r;
    }

    // The highest-numbered processor this process may run on (a pinned pair of
    // runs shares it), or -1.
    static int lastAllowedCore()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return -1;
        for (int c = CPU_SETSIZE - 1; c >= 0; --c)
            if (CPU_ISSET(c, &set))
                return c;
        return -1;
    }

private:
    pid_t pid = -1;
    int toHelper = -1, fromHelper = -1;

    // Moves all n bytes through read() or write(), however many calls it takes.
    template <typename Transfer, typename Byte>
    static bool transferAll(Transfer transfer, int fd, Byte* p, size_t n)
    {
        while (n > 0)
        {
            const auto done = transfer(fd, p, n);
            if (done <= 0)
                return false;
            p += done;
            n -= size_t(done);
        }
        return true;
    }
    static bool writeAll(int fd, const void* data, size_t n)
    {
        return transferAll(::write, fd, static_cast<const char*>(data), n);
    }
    static bool readAll(int fd, void* data, size_t n) { return transferAll(::read, fd, static_cast<char*>(data), n); }

    static double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

    // The helper: runs each program it is sent and answers with its figures.
    static void serve(int in, int out)
    {
        for (;;)
        {
            uint32_t size = 0;
            if (!readAll(in, &size, sizeof size))
                return;
            std::string message(size, '\0');
            if (!readAll(in, message.data(), size))
                return;
            std::vector<char*> argv;
            for (size_t at = 0; at < message.size(); at = message.find('\0', at) + 1)
                argv.push_back(message.data() + at);
            const int core = argv.empty() ? -1 : std::atoi(argv.front());
            if (!argv.empty())
                argv.erase(argv.begin());
            argv.push_back(nullptr);
            ChildRun r;
            const auto start = std::chrono::steady_clock::now();
            const pid_t child = fork();
            if (child == 0)
            {
                if (core >= 0)
                {
                    cpu_set_t set;
                    CPU_ZERO(&set);
                    CPU_SET(core, &set);
                    sched_setaffinity(0, sizeof set, &set);
                }
                const int devNull = open("/dev/null", O_WRONLY);
                dup2(devNull, 1);
                dup2(devNull, 2);
                execv(argv[0], argv.data());
                _exit(127);
            }
            int status = 0;
            rusage usage {};
            if (child > 0 && wait4(child, &status, 0, &usage) == child)
            {
                r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                r.userSeconds = seconds(usage.ru_utime);
                r.systemSeconds = seconds(usage.ru_stime);
                r.cpuSeconds = r.userSeconds + r.systemSeconds;
                r.peakMiB = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
                r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            if (!writeAll(out, &r, sizeof r))
                return;
        }
    }
};
} // namespace tavrelbench
