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

// While alive, every operator new on the constructing thread fails with
// std::bad_alloc (the nothrow forms return null): the machine has run out of
// memory as far as that thread can tell. Other threads allocate as usual.
class FailingAllocations
{
public:
    FailingAllocations();
    ~FailingAllocations();

    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// While alive, the constructing thread's allocations are left out of a
// probe's count and counted here instead, so a test can tell the code under
// test from the framework calls it makes. May be nested.
class SetAsideAllocations
{
public:
    SetAsideAllocations();
    ~SetAsideAllocations();
    long count() const;

    SetAsideAllocations(const SetAsideAllocations&) = delete;
    SetAsideAllocations& operator=(const SetAsideAllocations&) = delete;

private:
    long start;
    bool outer;
};

// Fills the C library's current block of exit handlers, so that the next
// registration allocates: a function-local static with a destructor that is
// first built inside a probe (on the audio path) then shows up in its count,
// whatever the program registered before. Does nothing where the C
// allocator is not counted (sanitizer builds).
void fillExitHandlerBlock();
} // namespace tavreltest
