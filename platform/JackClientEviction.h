#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace tavrelplatform
{
// Takes out of its server's graph a JACK client of this process whose process
// thread is stuck for good (a hosted plug-in that never returned), without
// waiting on that thread.
//
// Why not the library's own calls: deactivating or closing a client cancels
// and joins its process thread (it never ends, and a cancel that lands in
// code that may not be unwound ends the process); and a stuck client left in
// the graph is triggered every cycle and never finishes, so the server counts
// an xrun on every cycle and every client downstream of its ports (a
// recorder, a stream) never runs again.
// What is done instead: the server removes a client whose request socket
// hangs up (as when its process dies), and does so from its own thread, so the
// client's request socket is shut down. The server then closes the client's
// notice socket; the library's notice thread of that client would read that
// as the server quitting, mark the server gone for the whole process (the
// next client opened then closes every client the process has) and run the
// framework's shutdown callback, which waits on the lock the stuck thread
// holds. So that thread is parked first, for good, where it waits for notices
// (it holds no lock there).
//
// The framework opens its JACK device's client itself and keeps it private;
// the client is known by the sockets that appear while it opens (see
// openedBy): the one connected to the server's socket carries requests, the
// one bound to the client's own name carries notices.
//
// Thread: the message thread (openedBy around the opening; evictWithin and
// reconnectWithin where the rescue runs); evict and reconnect on any thread,
// one at a time. Linux only; elsewhere every call reports
// nothing found.
class JackClientEviction
{
public:
    struct Link
    {
        int requestSocket = -1;
        int noticeSocket = -1;
        juce::String clientName;
        // The library's thread that reads the notice socket and calls the
        // client's callbacks (kernel id; 0 when it was not found).
        long noticeThread = 0;
    };

    // Whether the client's notice thread has ended (false when unknown):
    // after that the library calls none of the client's callbacks.
    static bool noticeThreadEnded(const Link& link);
    // Whether the client's notice thread waits for the next notice with none
    // arrived: it runs none of the client's callbacks now, and any it runs
    // later sees the callbacks as they are set from here on.
    static bool noticeThreadWaits(const Link& link);

    // Parks the client's notice thread for good where it waits for the next
    // notice, holding none of the library's locks; false when the thread was
    // not back there within waitMs (it is then left as it is). Closing a
    // client cancels its notice thread wherever it stands, and one cancelled
    // while it takes note of a client joining or leaving the server leaves
    // the library's common lock taken for good: that close, and every later
    // opening or closing in the process, then hangs. A parked thread is
    // cancelled harmlessly.
    static bool parkNoticeThread(const Link& link, int waitMs);

    // Runs `open`, which opens one JACK client on this thread, and tells that
    // client's link from the sockets that appeared meanwhile (and its notice
    // thread by the socket it reads); nothing when they do not name exactly
    // one client.
    static std::optional<Link> openedBy(const std::function<void()>& open);

    // One connection a client's port had: its short name ("out_1"), the port
    // at the other end, and which way the sound went.
    struct Connection
    {
        juce::String ownPort;
        juce::String otherPort;
        bool ownIsOutput = true;
    };

    struct Outcome
    {
        bool evicted = false;
        bool answered = true;                // false: the library did not answer in time
        juce::String reason;                 // why not, when not
        std::vector<Connection> connections; // what its ports had just before
    };

    // Takes the stuck client out of the graph and waits (up to waitMs) until
    // its ports are gone. The client's handle must never be used again.
    static Outcome evict(const Link& stuck, int waitMs);

    // Makes the connections again on the ports of the same short names of
    // `clientName`; returns how many hold afterwards.
    static int reconnect(const std::vector<Connection>& connections, const juce::String& clientName);

    // As evict and reconnect, on a thread of their own, waited for up to
    // answerMs: a call of the library's that never returns (a lock of its
    // left taken for good) then holds that thread only, the outcome says it
    // did not answer, and no JACK client is opened in this process until it
    // does return (see JackShutdownGate::noteCallUnanswered), since opening
    // one would wait on the same lock. An eviction that returns after its
    // bound hands its outcome to onLateAnswer, on its own thread.
    static Outcome evictWithin(const Link& stuck, int waitMs, int answerMs,
                               std::function<void(Outcome)> onLateAnswer = {});
    static std::optional<int> reconnectWithin(const std::vector<Connection>& connections,
                                              const juce::String& clientName, int answerMs);

    // Tests only: called on the closing thread just before a graph client of
    // the eviction's own is closed, with that client's notice thread (kernel
    // id, 0 when unknown); an empty function removes it.
    static void setGraphClientClosingHook(std::function<void(long noticeThread)> hook);
    // Tests only: called on the evicting thread once the stuck client's
    // notice thread is parked, just before the server is told the client has
    // gone; an empty function removes it.
    static void setStuckClientParkedHook(std::function<void()> hook);
};
} // namespace tavrelplatform
