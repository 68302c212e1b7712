/*
 * Creates FIFOs and times a reader that may block on them. The reader runs on a worker thread that
 * sets a flag when it returns; the caller polls that flag, and past the deadline keeps releasing
 * the reader until the thread can be joined.
 */
#include "FifoReader.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tavreltest
{
bool makeFifo(const juce::File& path)
{
    // mkfifo does not create missing folders, and it fails if the path already exists.
    path.getParentDirectory().createDirectory();
    return ::mkfifo(path.getFullPathName().toRawUTF8(), 0600) == 0;
}

bool returnsWithin(std::chrono::milliseconds deadline, const juce::Array<juce::File>& fifos,
                   const std::function<void()>& reader)
{
    struct Shared
    {
        std::atomic<bool> done { false };
    };
    auto shared = std::make_shared<Shared>();
    std::thread worker([shared, reader] {
        reader();
        shared->done.store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    while (!shared->done.load() && std::chrono::steady_clock::now() - start < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Taken before the release loop, so a reader that returns only because of it still yields
    // false.
    const bool prompt = shared->done.load();
    // A writer that comes and goes: an open waiting for one returns, and a
    // read sees the end of the stream.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!shared->done.load())
    {
        for (const auto& fifo : fifos)
        {
            // With O_NONBLOCK, opening a FIFO that has no reader fails at once instead of blocking
            // this thread too.
            const int fd = ::open(fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
        if (std::chrono::steady_clock::now() > giveUpAt)
        {
            std::fprintf(stderr, "A reader is still held by a FIFO after a minute; ending the tests.\n");
            // The worker cannot be joined here, and destroying a joinable std::thread calls
            // std::terminate; _Exit leaves without running destructors.
            std::_Exit(70);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    return prompt;
}
} // namespace tavreltest
