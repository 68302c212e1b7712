#include "library/LibraryServices.h"

#include <juce_events/juce_events.h>

#include <cmath>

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
    // Halves go to the even neighbour (2500 bytes: "2 KB"), the default rounding mode.
    return juce::String(juce::jmax((juce::int64) 1, (juce::int64) std::nearbyint((double) bytes / 1000.0))) + " KB";
}

} // namespace TavrelDAWServices
