#pragma once

#include "platform/PluginCallTrace.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// The crash-safe note of a plug-in that ended the program: a small text file
// in the settings folder that the next start reads, so that it can name the
// plug-in, keep it out (quarantine) and not count that end as one of the
// program's own (boot recovery's strikes and safe mode are for those).
//
//   TAVREL_PLUGIN_FAULT 1
//   kind=crash            ("crash" or "hang")
//   call=editor           (process, editor, state, parameter or other)
//   signal=11             (0 for a hang)
//   name=<plug-in name>
//   id=<file or identifier>
//   end
//
// A crash writes it from the crash handler when the crashing code lies in a
// plug-in's module (the interrupted address or one of the first frames of
// its stack), with open/write/fsync/close only; a crash anywhere else removes
// an older note, so that end counts as the program's. A hang is written by
// the watchdog that named the plug-in; a clean shutdown removes the file.
//
// Thread contract: arm and writeHang on the message thread; noteCrashFromSignal
// from a signal handler (async-signal-safe); read and parse on any thread.
namespace tavrelplatform
{
class PluginFaultRecord
{
public:
    struct Fault
    {
        bool hang = false;
        PluginCall call = PluginCall::none;
        int signal = 0;
        juce::String name, fileOrIdentifier;
    };

    static constexpr std::size_t maxBytes = 8192;

    // The file later notes go to (copied into a fixed buffer). An empty file disarms.
    static void arm(const juce::File& file);
    static juce::File armedFile();

    // In the crash handler: writes the note when one of the addresses (the
    // interrupted one first) lies in a noted plug-in's module, with the
    // crashing thread's current call when it was a call into that plug-in.
    // Otherwise removes an older note. True when a note was written.
    static bool noteCrashFromSignal(int signal, const void* interrupted, void* const* frames, int frameCount) noexcept;

    // The watchdog's note of a plug-in that stopped the audio thread.
    static bool writeHang(const juce::String& name, const juce::String& fileOrIdentifier, PluginCall call);

    // The note in a file of at most maxBytes; none when missing or malformed.
    static std::optional<Fault> read(const juce::File& file);
    // The note in these bytes (strict: the header, valid UTF-8, known kind,
    // a file or identifier, and the closing "end" line).
    static std::optional<Fault> parse(const char* bytes, std::size_t size);
    // The text of a note (what writeHang and the crash handler write).
    static juce::String format(const Fault& fault);
};
} // namespace tavrelplatform
