#pragma once

#include <juce_core/juce_core.h>

// Which processes may be writing a folder right now, told apart by something
// other than the age of what they wrote: every process that writes the folder
// holds a shared lock (flock) on a lock file in it for the rest of its life.
// The system lets go of the lock when the process ends, however it ends (a
// SIGKILL or a crash included), so a process that finds it can take the lock
// alone knows that no writer of the folder is alive, and that every temporary
// file there is a dead writer's leftover, however new.
//
// The lock file is opened without following a symbolic link, without blocking
// and without being passed on to programs this process starts; one that is
// not a regular file, or that cannot be opened, counts as held by another.
//
// Threads: any thread but the audio thread; never waits on another process
// (a lock taken for a moment by a starting process is tried again a few times
// over at most a second).
namespace tavrel::claims
{
// This process's claim on the lock file, taken at the first call and kept for
// the process's life; later calls take nothing new. True when, at that first
// call, no other living process held a claim on it.
bool claimForLife(const juce::File& lockFile);
} // namespace tavrel::claims
