#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>

// Whether the audio path skips work on silence that cannot change what it
// outputs (a limiter at rest on digital silence, a silent output that needs
// no guard scan, and so on). Every such skip must give the same samples as
// full processing, so this switch exists only to prove it: a render with
// skipping off is the reference a render with skipping on is compared
// against, sample for sample.
//
// On by default. TAVRELDAW_SKIP_SILENCE set to "0" or "false" turns it off
// for the whole process; the environment is read once, when the program
// loads. Units that keep their own copy (a limiter) read the switch when
// they are built.
// Threads: any; the value is a relaxed atomic, read on the audio thread
// without waiting.
namespace tavrelplatform
{
class SilenceSkipping
{
public:
    static bool isOn() noexcept { return state().load(std::memory_order_relaxed); }
    // For comparisons (tests, benchmarks): set before building what reads it.
    static void setOn(bool on) noexcept { state().store(on, std::memory_order_relaxed); }

private:
    static bool fromEnvironment() noexcept
    {
        const char* v = std::getenv("TAVRELDAW_SKIP_SILENCE");
        return v == nullptr || (std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0);
    }
    static std::atomic<bool>& state() noexcept { return flag; }
    // Built when the program loads, never first on the audio thread.
    static inline std::atomic<bool> flag { fromEnvironment() };
};
} // namespace tavrelplatform
