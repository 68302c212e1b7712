#pragma once

#include <memory>

// The MIDI side's JACK clients at quit. Each close asks the server for an
// answer (a deactivation, a client leaving), which a busy machine's server
// gives seconds late and a stopped one never gives; the quit must not wait
// on it. So from collect() on, the owners of those clients hand them here
// (with their deliveries stopped) instead of deleting them, and after the
// saves closeCollected() lets them go on a worker thread, waiting for them
// at most a bound. A close still under way at the bound is left to the end
// of the process (the server drops a process's clients when it exits, so the
// next start can take their names again). That close may hold the library's
// common lock for good, so from then on no client of the process is opened
// or closed (JackShutdownGate::noteLibraryStuck), the audio device is left
// open for the process's end, and the process ends without its static
// teardown (see leftRunning()).
// Thread: message thread, apart from the worker.
namespace tavrelplatform::jackquitcloses
{
// The longest the quit waits for the collected closes.
constexpr int boundMs = 3000;

// From now on letGo() collects instead of deleting.
void collect();
// Deleted at once, unless collecting: then kept for closeCollected().
void letGo(std::shared_ptr<void> client);
// How many are kept.
int collected() noexcept;
// Lets every collected client go, in the order given, on a worker thread
// (in place when no thread can be started); true when all were gone within
// boundMsGiven. Ends the collecting.
bool closeCollected(int boundMsGiven = boundMs);
// A close was left running at the bound.
bool leftRunning() noexcept;
// Whether the calling thread is the closes' worker: it goes on closing what
// it was given properly after the bound (its own close is the one that may
// hold the library's lock, and a client let go half-closed would still call
// into its freed owner once the server answers).
bool onCloserThread() noexcept;
} // namespace tavrelplatform::jackquitcloses
