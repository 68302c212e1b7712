#pragma once

#include <juce_core/juce_core.h>

// The maker's web service as the library services see it: the service host of
// the Android channel's policy, manifest and packs, the update domain of the
// desktop updater, and the fixed identifiers the signed documents must name.
// Hosts are build constants. Tests point them at their own local service with
// TAVRELDAW_QA_SERVICE_HOST and TAVRELDAW_QA_UPDATE_HOST ("host" or
// "host:port", lower-case letters, digits, "." and "-"); a malformed override is
// ignored. Every request is a plain HTTPS GET without credentials.
// Thread: any (reads the environment at each call).
namespace TavrelDAWServices::endpoints
{
// "host" or "host:port" of the service that publishes policy v3, manifest and packs.
juce::String serviceHost();
// "host" or "host:port" that serves the desktop policy; its host part is the update domain.
juce::String updateAuthority();
// The update domain: the host of updateAuthority() without its port.
juce::String updateDomain();

// The desktop application's product identifier ("product_id" of the desktop policy).
juce::String productId();
// The Android application's identifier ("package_id" of policy v3 and the manifest).
juce::String androidPackageId();
// The store page of the Android application (a "play_store_url" that is always allowed).
juce::String storePageUrl();

// Full addresses.
juce::String updatePolicyUrl();  // policy v3
juce::String manifestUrl();      // published manifest
juce::String desktopPolicyUrl(); // desktop policy v1

// True for "host" or "host:port" as the overrides accept it.
bool isValidAuthority(const juce::String& text);
} // namespace TavrelDAWServices::endpoints
