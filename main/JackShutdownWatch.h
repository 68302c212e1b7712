#pragma once

#include <atomic>

// Says when a device that a JACK server closed by quitting may be deleted.
//
// A quitting server reaches the framework's JACK device twice, on the JACK
// client's notification thread: first the "server has been closed" callback,
// which forgets the client and closes the device (the callback sees the device
// stop there, off the message thread), then, a few milliseconds later, once
// that thread finds its socket gone, the plain shutdown callback, which calls
// the device's close() again. Between the two the server's port disconnection
// arrives too, and the device queues a port update for the message thread.
// So the device must outlive the second call: deleted in between, that call
// runs on a deleted object ("pure virtual method called"). And no new JACK
// client may be opened in this process before the thread is done either:
// opening one (a device scan) first discards the dead client, and doing so
// while its thread is still inside a callback can leave the library's lock
// held for ever; once the dead client is discarded, a port update of the old
// device that still runs asserts inside the library.
//
// The thread ends right after the second callback. The device is therefore
// held until that thread has ended; deleting it then also cancels its queued
// port update, and only after that may a scan open a new client. (Where the
// thread cannot be watched, a settle time stands in for it.) A thread still
// running after releaseLimitMs is taken as not the server's shutdown, so the
// program never stops looking for its device.
//
// Thread: deviceStopped on any thread (the device manager calls its audio
// callback's audioDeviceStopped under its callback lock; lock-free, atomics
// only); the rest on the message thread.
class JackShutdownWatch
{
public:
    // The device stopped calling back. A stop on the message thread is the
    // program's own; one on another thread is the driver's, and that thread
    // is remembered.
    void deviceStopped() noexcept;
    // Whether the closed device may be deleted now: no driver thread stopped
    // it, or that thread has ended, or the limit has passed.
    bool mayRelease() const;
    // The closed device was deleted: the thread is forgotten.
    void released() noexcept;
    // Whether a new client may be opened (a scan): not within scanPauseMs of
    // deleting a device its server closed. The server tells its clients it
    // closes before it has gone, and a client opened on it meanwhile was seen
    // to leave the library's lock held for ever once that server went.
    bool mayScan() const;

    static constexpr double releaseLimitMs = 10000.0;
    // Without a way to see the thread end: the time after the stop at which
    // the second callback has long been delivered.
    static constexpr double settleMs = 1000.0;
    static constexpr double scanPauseMs = 1000.0;

private:
    // Kernel id of the thread that stopped the device (non-zero where there
    // is no such id), 0 for none; written after stoppedAtMs.
    std::atomic<long> stopperThread { 0 };
    std::atomic<double> stoppedAtMs { 0.0 };
    double releasedAtMs = -1.0e12; // message thread only
};
