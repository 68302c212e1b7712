#include "library/LibraryServices.h"

#include <juce_events/juce_events.h>

namespace TavrelDAWServices
{
juce::String formatByteSize(juce::int64 bytes)
{
    if (bytes <= 0)
        return {};
    const auto withComma = [](double value, const char* unit) {
        return juce::String(value, 1).replaceCharacter('.', ',') + unit;
    };
    if (bytes >= 1000000000)
        return withComma((double) bytes / 1.0e9, " GB");
    if (bytes >= 1000000)
        return withComma((double) bytes / 1.0e6, " MB");
    return juce::String(juce::jmax((juce::int64) 1, (juce::int64) std::llround((double) bytes / 1000.0))) + " KB";
}

LibraryInstaller::LibraryInstaller(LibraryPack p, std::function<void(float, const juce::String&)> pr,
                                   std::function<void(bool, const juce::String&)> c)
    : pack(std::move(p)), progress(std::move(pr)), completion(std::move(c))
{}

LibraryInstaller::~LibraryInstaller() = default;

bool LibraryInstaller::startThread()
{
    return false; // nothing to download from in this build
}

void LibraryInstaller::cancel() {}
} // namespace TavrelDAWServices
