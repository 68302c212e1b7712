#pragma once

#include <atomic>

// The JACK library maps a semaphore of every client that joins the server
// (through shm_open) on each of this process's clients' notice threads, while
// it holds its lock common to all clients of the process. The test binary
// exports a shm_open of its own (JackClientEvictionTest.cpp), so the library
// calls it: a thread picked by a test (or, with anyThread, any thread) is held
// there while it maps the semaphore of a client of the joining name, that is
// inside that lock.
namespace heldmapping
{
constexpr long anyThread = -1;
inline std::atomic<long> thread { 0 }; // kernel id, anyThread, or 0: none
inline std::atomic<bool> holding { false }, held { false };
inline const char* const joiningName = "tavreltest-joining";
} // namespace heldmapping
