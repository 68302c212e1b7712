#pragma once

#include <cstddef>

namespace tavreltest
{
// Counts heap allocations while a probe is alive. A test binary that uses it
// gets a counting global operator new (defined beside the probe), so only
// binaries that ask for the count pay for it.
// ThisThread counts the constructing thread's allocations only (the audio
// path under test runs there); AllThreads counts every thread's.
class AllocationProbe
{
public:
    enum class Scope
    {
        thisThread,
        allThreads
    };

    explicit AllocationProbe(Scope scope = Scope::thisThread);
    ~AllocationProbe();
    long count() const;

    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

private:
    Scope scope;
};
} // namespace tavreltest
