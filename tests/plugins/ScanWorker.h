#pragma once

#include <juce_core/juce_core.h>

// The scanner worker program the plug-in tests start (tavrel_scan_worker).
namespace scantest
{
inline juce::File workerExe()
{
    return juce::File(TAVREL_SCAN_WORKER);
}
} // namespace scantest
