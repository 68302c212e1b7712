#pragma once

// Says when this process may open a new JACK client after one of its clients
// was told that its server quits.
//
// The JACK library keeps one lock for all clients of a process. A client
// opened while another client's notification thread is still inside its
// shutdown callbacks, or while the quitting server is still answering, was
// seen to leave that lock held for ever: the opening thread (the message
// thread) then hangs. So every client of the program (the audio device and
// the MIDI ports) notes here the thread that told it of the shutdown, and no
// client is opened until each such thread has ended and a pause has passed.
// A thread still running after limitMs is taken as not a shutdown's, so the
// program never stops looking for its server.
//
// The server itself tells its clients first and finishes closing afterwards
// (on a busy machine, seconds later); a client opened meanwhile (a device
// scan's probe) was seen to hang for ever in its own close once that server
// went. So from a shutdown, or from a JACK device found lost, no client is
// opened either while the server's socket that existed then is still there;
// a new server of the same name makes a new socket.
//
// Thread: noteShutdownOnThisThread on any thread (lock-free, atomics only);
// noteServerClosing and mayOpenClient on any thread that opens clients.
namespace JackShutdownGate
{
void noteShutdownOnThisThread() noexcept;
// A client whose notice thread may still call a device the program has let
// go is kept (see main/HeldDeviceManager): no client is opened while one is,
// since opening may discard such a client and cancel its thread anywhere.
void noteClientKept() noexcept;
void noteKeptClientReleased() noexcept;
void noteServerClosing();
// A call of the library's that takes its common lock did not answer: the lock
// may be held for good, and every later opening would hang on it. No client
// is opened from then on (to the end of the process).
void noteLibraryStuck() noexcept;
// The same for a bounded call that may still answer: from its time-out until
// it returns. A call that returns, however late, held no lock for good (on a
// starved machine the library's calls can take many seconds), so the way is
// open again once every such call has returned.
void noteCallUnanswered() noexcept;
void noteCallAnsweredLate() noexcept;
bool libraryStuck() noexcept;
bool mayOpenClient();

// The JACK library ends a client's notification thread by cancelling it,
// asynchronously, when it discards that client (as it does once another
// client of the process opens), even while the thread is inside one of the
// client's callbacks. A cancel that lands inside code that may not be unwound
// through (any noexcept function) ends the process. So the program's code on
// that thread runs between holdCancellation and releaseCancellation: a
// cancel meanwhile waits and acts in releaseCancellation, whose callers must
// therefore let it unwind (no noexcept, no destructor on the way).
int holdCancellation() noexcept;
void releaseCancellation(int held);

// Kernel id of the calling thread (non-zero where there is no such id).
long currentThreadId() noexcept;
// Whether the thread with this kernel id has ended; where that cannot be
// seen, whether settleMs have passed since sinceMs.
bool threadHasEnded(long id, double sinceMs);

constexpr double pauseMs = 1000.0;
constexpr double limitMs = 10000.0;
constexpr double settleMs = 1000.0;
} // namespace JackShutdownGate
