/*
 * Builds the service addresses from two hosts, each of which an environment variable can replace.
 * The service host feeds the Android addresses and the update authority feeds the desktop one, so
 * the two overrides act independently. Nothing is cached.
 */
#include "library/services/ServiceEndpoints.h"

namespace TavrelDAWServices::endpoints
{
namespace
{
constexpr const char* kServiceHost = "servicos.tavreldaw.com.br";
constexpr const char* kUpdateDomain = "tavreldaw.com.br";

juce::String overrideOr(const char* variable, const char* fallback)
{
    const auto value = juce::SystemStats::getEnvironmentVariable(variable, {}).trim();
    // "localhost:8443" is taken; "Localhost" is refused for its capital letter and the built-in
    // host is used.
    return value.isNotEmpty() && isValidAuthority(value) ? value : juce::String(fallback);
}
} // namespace

bool isValidAuthority(const juce::String& text)
{
    const auto host = text.upToFirstOccurrenceOf(":", false, false);
    // Emptiness needs its own test because containsOnly accepts an empty text. Barring "/" and "@"
    // keeps an override from adding a path or user name to the addresses.
    if (host.isEmpty() || !host.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789.-"))
        return false;
    if (!text.containsChar(':'))
        return true;
    const auto port = text.fromFirstOccurrenceOf(":", false, false);
    // Five digits at most keep getIntValue within int range: "99999" converts and then fails the
    // limit. A second colon, as in "a:1:2", fails the digit test.
    return port.isNotEmpty() && port.length() <= 5 && port.containsOnly("0123456789") && port.getIntValue() > 0
           && port.getIntValue() <= 65535;
}

juce::String serviceHost()
{
    return overrideOr("TAVRELDAW_QA_SERVICE_HOST", kServiceHost);
}

juce::String updateAuthority()
{
    return overrideOr("TAVRELDAW_QA_UPDATE_HOST", kUpdateDomain);
}

juce::String updateDomain()
{
    return updateAuthority().upToFirstOccurrenceOf(":", false, false);
}

juce::String productId()
{
    return "br.com.tavreldaw.desktop";
}

juce::String androidPackageId()
{
    return "br.com.tavreldaw.app";
}

juce::String storePageUrl()
{
    // The id here repeats androidPackageId(); change both together.
    return "https://play.google.com/store/apps/details?id=br.com.tavreldaw.app";
}

juce::String updatePolicyUrl()
{
    return "https://" + serviceHost() + "/app/android/update-policy-v3.json";
}

juce::String manifestUrl()
{
    return "https://" + serviceHost() + "/app/android/manifest.json";
}

juce::String desktopPolicyUrl()
{
    return "https://" + updateAuthority() + "/app/desktop/update-policy-v1.json";
}
} // namespace TavrelDAWServices::endpoints
