#pragma once

#include <juce_core/juce_core.h>

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

// The reading of one file at a time, each on a thread of its own, waited for a
// bounded time: a file behind a share that stops answering holds its own
// reading only. Its caller goes on without it; when that reading ends at last,
// the result is kept for the next `read` of the same file and `onLateArrival`
// runs (on the reading thread), so the caller can read again and take it.
// Until then a new `read` of that file starts nothing and answers nothing.
//
// A reading owns everything it touches (the caller's closure is copied), so a
// reading left behind may outlive the caller and this object.
//
// Thread contract: `read` from any thread but the audio thread, by any number
// of callers at once (a reading superseded by a newer one may still run).
class BoundedFileReads
{
public:
    explicit BoundedFileReads(std::chrono::milliseconds bound, std::function<void()> onLateArrival = {})
        : bound(bound), shared(std::make_shared<Shared>())
    {
        shared->onLateArrival = std::move(onLateArrival);
    }

    // The result of `reading` for `file`, read now or kept from a late reading;
    // nothing when the reading did not answer within the bound. `what` tells
    // apart different readings of one file.
    template <typename T>
    std::optional<T> read(const juce::File& file, const char* what, std::function<T()> reading)
    {
        const auto key = juce::String(what) + "|" + file.getFullPathName();
        {
            std::lock_guard<std::mutex> held(shared->lock);
            if (const auto kept = shared->arrived.find(key); kept != shared->arrived.end())
            {
                auto* value = std::any_cast<T>(&kept->second);
                std::optional<T> out;
                if (value != nullptr)
                    out = std::move(*value);
                shared->arrived.erase(kept);
                if (out)
                    return out;
            }
            if (shared->pending.count(key) != 0)
                return std::nullopt;
        }
        auto slot = std::make_shared<Slot<T>>();
        try
        {
            std::thread([slot, state = shared, key, reading] {
                T value = reading();
                {
                    std::lock_guard<std::mutex> held(slot->lock);
                    if (!slot->abandoned)
                    {
                        slot->value = std::move(value);
                        slot->answered.notify_all();
                        return;
                    }
                }
                std::function<void()> tell;
                {
                    std::lock_guard<std::mutex> held(state->lock);
                    state->pending.erase(key);
                    state->arrived[key] = std::move(value);
                    tell = state->onLateArrival;
                }
                if (tell)
                    tell();
            }).detach();
        }
        catch (...)
        {
            // No thread to spare: the file is read here, as it would be without this.
            return reading();
        }
        std::unique_lock<std::mutex> held(slot->lock);
        if (slot->answered.wait_for(held, bound, [&] { return slot->value.has_value(); }))
            return std::move(slot->value);
        slot->abandoned = true;
        // Marked while the slot is still held, so the reading's end cannot slip in between.
        std::lock_guard<std::mutex> state(shared->lock);
        shared->pending.insert(key);
        ++late;
        return std::nullopt;
    }

    // How many readings this object left behind.
    int lateReadings() const noexcept { return late.load(); }

private:
    struct Shared
    {
        std::mutex lock;
        std::map<juce::String, std::any> arrived;
        std::set<juce::String> pending;
        std::function<void()> onLateArrival;
    };
    template <typename T>
    struct Slot
    {
        std::mutex lock;
        std::condition_variable answered;
        std::optional<T> value;
        bool abandoned = false;
    };

    std::chrono::milliseconds bound;
    std::shared_ptr<Shared> shared;
    std::atomic<int> late { 0 };
};
