#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while a probe is alive
// (the test binary replaces the global operator new).
namespace sf2test
{
class AllocationProbe
{
public:
    AllocationProbe();
    ~AllocationProbe();
    size_t count() const;
};
} // namespace sf2test
