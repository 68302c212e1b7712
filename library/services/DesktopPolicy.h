#pragma once

#include "platform/HttpsStream.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace TavrelDAWServices
{
struct HttpsCancelState;
}

// The desktop update policy ("update-policy-v1.json" on the update domain):
// fetched and verified at launch by the update gate, it says whether this
// build is up to date, may update, or must update, and names the installer by
// address, size and SHA-256. The update state ("update-state.json" in the
// user's application-data folder "TavrelDAW", never the data-folder override)
// keeps the highest accepted policy serial and the digest of the last
// installer started.
// Thread: the fetch runs on the gate's worker thread; the state is written
// there (a higher serial) or on the message thread (after a start), never at
// the same time.
namespace TavrelDAWDesktopUpdate
{
struct DesktopUpdatePolicy
{
    int schemaVersion = 0;
    int policySerial = 0;
    int revokedSerial = 0;
    int latestVersionCode = 0;
    int minimumVersionCode = 0;
    juce::int64 issuedAt = 0;
    juce::int64 expiresAt = 0;
    juce::String mode;
    juce::String latestVersionName;
    juce::String updateMessage;
    juce::String installerUrl;    // empty when no installer is published
    juce::String installerSha256; // 64 lower-case hexadecimal characters, or empty
    juce::int64 installerBytes = 0;
    bool valid = false;

    bool hasInstaller() const;
};

struct DesktopUpdateState
{
    juce::int64 highestPolicySerial = 0;
    juce::String lastInstalledSha256;
};

// What the fetch decided.
enum Decision
{
    upToDate = 0,       // nothing newer than this build
    optionalUpdate = 1, // newer, not enforced (or enforced but not installable again)
    requiredUpdate = 2, // below the published minimum, with an installer
    noPolicy = 3        // no usable policy; the error text says why
};

juce::File updateStateFile();
DesktopUpdateState readUpdateState();
// Replaces the file through a temporary sibling. A failure is written to the
// log (the next run would otherwise accept an older policy again) and returned.
bool writeUpdateState(const DesktopUpdateState& state);

// https, the update domain or one of its sub-domains, no user name.
bool isAllowedInstallerUrl(const juce::String& url);

// Envelope, signature and payload rules; raises the stored highest serial.
bool parseSignedPolicy(const juce::String& text, DesktopUpdatePolicy& policy, juce::String& error);

// The time the policy fetch may spend, over all its attempts and the body:
// the program's start waits for it, so no server may hold it longer.
constexpr int kPolicyFetchBudgetMs = 8000;

// Fetches (within the budget, at most 3 attempts), verifies and decides.
// Blocking; worker thread. The gate always uses kPolicyFetchBudgetMs; the
// tests give a shorter budget to see it end without waiting 8 s.
int fetchPolicy(DesktopUpdatePolicy& policy, juce::String& error, int budgetMs = kPolicyFetchBudgetMs);

// Opens a GET on an allowed update address, following at most maxRedirects
// redirects, each of which must again be an allowed update address (a refused
// redirect comes back as its 3xx answer). Each connection gets the options'
// time limits. Null when no connection was made. The cancel state, when
// given, reaches the stream that is open at the moment.
std::unique_ptr<tavrelplatform::HttpsStream> openUpdateStream(const juce::String& url,
                                                              const tavrelplatform::HttpsStream::Options& options,
                                                              int maxRedirects,
                                                              TavrelDAWServices::HttpsCancelState* cancel);
} // namespace TavrelDAWDesktopUpdate
