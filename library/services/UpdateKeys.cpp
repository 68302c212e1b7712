// The update key table. The three keys come from the build configuration
// (TAVREL_UPDATE_PUBLIC_KEYS, or development keys that the configuration
// makes in the build folder); library/CMakeLists.txt passes them to this file.
#include "library/services/SignedPolicyEnvelope.h"

#ifndef TAVREL_UPDATE_KEY_1
#error "the build configuration gives the update keys"
#endif

namespace TavrelDAWServices
{
namespace
{
struct KeyEntry
{
    const char* id;
    const char* base64;
};

constexpr KeyEntry kUpdateKeys[] = {
    { "tavreldaw-update-2026-01", TAVREL_UPDATE_KEY_1 },
    { "tavreldaw-update-2026-08", TAVREL_UPDATE_KEY_2 },
    { "tavreldaw-update-2026-11", TAVREL_UPDATE_KEY_3 },
};
} // namespace

juce::String updatePublicKey(const juce::String& keyId)
{
    for (const auto& k : kUpdateKeys)
        if (keyId == k.id)
            return k.base64;
    return {};
}

juce::StringArray updateKeyIds()
{
    juce::StringArray ids;
    for (const auto& k : kUpdateKeys)
        ids.add(k.id);
    return ids;
}
} // namespace TavrelDAWServices
