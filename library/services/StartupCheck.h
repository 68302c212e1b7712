#pragma once

#include "library/services/HttpsJson.h"
#include "library/services/PublishedManifest.h"
#include "library/services/UpdatePolicy.h"

// What one start-up check learned from the maker's service: the update policy
// and the manifest it accepted (live or from the cache), how each fetch ended,
// and whether any library is installed. A plain value, copied when handed on.
// Outcome codes of both fetches: 0 a live answer was accepted; 1 no answer
// (no connection, budget spent, cancelled); 2 an HTTP status outside 200..299;
// 3 an answer in 200..299 that was rejected.
namespace TavrelDAWServices
{
struct StartupCheck
{
    AndroidUpdatePolicy updatePolicy;
    PublishedManifest manifest;
    bool catalogLive = false;
    bool catalogFromCache = false;
    bool updateLive = false;
    bool updateFromCache = false;
    bool librariesScanned = false;
    bool hasInstalledLibraries = false;
    juce::String catalogError;
    juce::String updateError;
    int catalogStatus = 0;
    int updateStatus = 0;
};

// The policy (within min(budget, 5000) ms), then the manifest under the
// catalogue digest it pins (within the budget, from the end of the policy
// fetch), then the cached manifest of at most 7 days. Writes one summary line
// to the log unless both came live and valid. Blocking; worker threads.
StartupCheck fetchPublishedManifest(int budgetMs, HttpsCancelState* cancelState);
} // namespace TavrelDAWServices
