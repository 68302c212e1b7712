#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// What crosses the pipe between the program and a scanner worker process: the
// binary request, the one-line XML replies PROGRESS and SCAN_RESULT, and the
// phase names. Pure functions; safe on any thread.
namespace TavrelDAWPluginScan
{
constexpr int scanProtocolVersion = 3;

enum ScanPhase
{
    phaseDiscovery = 1,
    phaseValidation = 2,
    phaseVst3Inventory = 3,
    phaseVst3ClassValidation = 4,
    phaseEnumeration = 5,
};

// "discovery", "validation", "vst3_inventory", "vst3_class_validation",
// "enumeration"; "discovery" for a number outside 1..5.
juce::String scanPhaseName(int phase);

// One request, as both sides hold it in memory.
struct ScanRequest
{
    int phase = phaseDiscovery;
    juce::String token, format, path, description, environment;
    int classIndex = -1;
};

// The request block: int32 protocol, int32 phase, five zero-terminated UTF-8
// strings, int32 class index (little-endian, no padding).
juce::MemoryBlock encodeScanRequest(const ScanRequest& request);

// Reads a request block. `request` keeps whatever fields were read before a
// check failed (phase stays 1 unless a valid one was read); the result is the
// refusal text of the first failed check, empty when the request is accepted.
juce::String decodeScanRequest(const juce::MemoryBlock& block, ScanRequest& request);

// Milliseconds since 1970, "-", a random signed 64-bit number.
juce::String makeScanToken();

// The wire form of a reply: single-line XML with the default declaration.
juce::MemoryBlock encodeReply(const juce::XmlElement& reply);

// A reply as the coordinator reads it: the parsed element, or null when the
// bytes are not XML (an empty result, which nothing trusts).
std::unique_ptr<juce::XmlElement> decodeReply(const juce::MemoryBlock& block);

// A SCAN_RESULT carrying protocol, token, phase, format, path, the class index
// (when 0 or more) and every attribute of the request's ENVIRONMENT element.
std::unique_ptr<juce::XmlElement> startScanResult(const ScanRequest& request);

// The error code of a module the system's loader would not load; its error
// message is the loader's own.
inline constexpr const char* moduleNotLoadedCode = "module_not_loaded";

// Writes the four failure attributes and the status.
void setScanFailure(juce::XmlElement& result, const juce::String& status, const juce::String& stage,
                    const juce::String& call, const juce::String& code, const juce::String& message);

// status plus failureStage "none", errorCode "0", empty errorMessage (and an
// empty failureCall when asked).
void setScanSuccess(juce::XmlElement& result, const juce::String& status, bool withCall);
} // namespace TavrelDAWPluginScan
