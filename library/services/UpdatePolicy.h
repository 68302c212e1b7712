#pragma once

#include "library/services/BuildVersion.h"
#include "library/services/HttpsJson.h"

#include <juce_core/juce_core.h>

#include <mutex>

// The signed update policy v3 of the Android channel ("update-policy-v3.json"),
// which pins the SHA-256 of the published manifest, and its anti-replay state:
// an older policy, a serial replayed with other content, or a server clock
// that goes backwards is refused; lowering the minimum version needs an
// explicit rollback policy. The state file "android-update-policy-state.json"
// in the "Services" folder records the highest accepted policy and the latest
// trusted time; it is replaced whole (old or new after any crash).
// Lock: updatePolicyStateLock() serialises every read and write of the state
// file and every decision that depends on it; it is never taken twice by one
// thread.
namespace TavrelDAWServices
{
struct AndroidUpdatePolicy
{
    int schemaVersion = 0;
    int policySerial = 0;
    int revokesPolicySerial = 0;
    int latestVersionCode = TAVRELDAW_VERSION_CODE;
    int minimumVersionCode = 1;
    juce::int64 issuedAt = 0;
    juce::int64 expiresAt = 0;
    juce::int64 trustedTime = 0; // the time the policy was judged against, Unix seconds
    juce::String latestVersionName = TAVRELDAW_VERSION_NAME;
    juce::String updateMessage;
    juce::String storeLink = defaultStoreLink();
    juce::String mode;
    juce::String payloadSha256; // of the decoded payload bytes
    juce::String catalogSha256; // lower case
    bool signatureVerified = false;
    bool valid = false;

    // Applies the anti-replay rules against the state (taking the state lock
    // itself) and, where they say so, writes the new state. On refusal the
    // error is set, valid is cleared and the result is false.
    bool acceptUpdatePolicy(bool live, juce::String& error);

    static juce::String defaultStoreLink();
};

struct UpdatePolicyState
{
    int schemaVersion = 0;
    int policySerial = 0;
    int minimumVersionCode = 1;
    juce::int64 trustedTimeEpoch = 0;
    juce::String payloadSha256;
    juce::String catalogSha256;
    bool valid = false;
};

// The result of fetchUpdatePolicy.
struct UpdatePolicyCheck
{
    AndroidUpdatePolicy updatePolicy;
    bool updateLive = false;
    bool updateFromCache = false;
    bool librariesScanned = false;
    bool hasInstalledLibraries = false;
    juce::String updateError;
    int updateStatus = 0;
};

// Fetches policy v3 (live, then "?retry=1"), verifies and accepts it, and
// falls back on the cached copy (7 days) when no live answer was accepted.
// Blocking; worker threads.
UpdatePolicyCheck fetchUpdatePolicy(int budgetMs, HttpsCancelState* cancelState);

// Envelope, signature and payload rules against the trusted time (0 or less:
// the local clock). Every failure returns the defaults with error set. Pure
// apart from the clock.
AndroidUpdatePolicy verifySignedUpdatePolicy(const juce::String& text, juce::String& error, int byteLimit,
                                             juce::int64 trustedTime);

// Callers hold updatePolicyStateLock().
UpdatePolicyState readUpdatePolicyState();
bool writeUpdatePolicyState(const AndroidUpdatePolicy& policy);
juce::File updatePolicyStateFile();
std::mutex& updatePolicyStateLock();

// Text rules shared with the manifest's app fields.
bool isSafeVersionName(const juce::String& text);
bool isSafeCatalogText(const juce::String& text);
bool isSignedApkUrl(const juce::String& text);
// 64 characters of "0123456789abcdef".
bool isLowerHexSha256(const juce::String& text);
} // namespace TavrelDAWServices
