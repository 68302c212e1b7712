#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The search for a format's candidate plug-in files, run by a worker process
// (enumeration request) on a background thread so the caller stays
// responsive. Thread: the handle is used by one thread (the message thread);
// the job runs on its own thread; they share only the state (atomic cancel
// flag, result under the state's mutex).
namespace TavrelDAWPluginScan
{
struct CandidateSearchResult
{
    juce::StringArray candidates;
    juce::String error; // empty on success
};

// Runs one enumeration request in a fresh worker (`workerExecutable`) over
// `searchPaths`; gives up after `limitMs` or when `cancelled` is set.
CandidateSearchResult runCandidateSearch(const juce::File& workerExecutable, const juce::String& formatName,
                                         const juce::StringArray& searchPaths, const std::atomic<bool>& cancelled,
                                         int limitMs = 120000);

class AsyncCandidateSearch
{
public:
    using SearchFunction = std::function<CandidateSearchResult(const std::atomic<bool>& cancelled)>;

    explicit AsyncCandidateSearch(SearchFunction search);
    ~AsyncCandidateSearch();
    AsyncCandidateSearch(const AsyncCandidateSearch&) = delete;
    AsyncCandidateSearch& operator=(const AsyncCandidateSearch&) = delete;

    // The result once the search ended (returned once); nothing while it runs.
    std::optional<CandidateSearchResult> takeResult();

    struct State
    {
        std::atomic<bool> cancelled { false };
        std::mutex lock;
        std::optional<CandidateSearchResult> result;
    };

private:
    std::shared_ptr<State> state;
};
} // namespace TavrelDAWPluginScan
