#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Runs `call` on a thread of its own and says whether it returned within ms
// (a call that never does keeps its thread, and the test goes on; `call` owns
// what it uses).
inline bool answersWithin(std::function<void()> call, int ms)
{
    struct Shared
    {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, call = std::move(call)] {
        call();
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(shared->lock);
    return shared->done.wait_for(hold, std::chrono::milliseconds(ms), [&] { return shared->finished; });
}
