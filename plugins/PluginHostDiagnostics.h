#pragma once

#include "platform/framework/PluginHostDiagnostics.h"

// The scanner's names for the framework-side host-call diagnostics hook.
namespace TavrelDAWPluginScan
{
using PluginHostDiagnostics = juce::PluginHostDiagnostics;
using PluginHostEvent = juce::PluginHostDiagnostics::Event;
} // namespace TavrelDAWPluginScan
