#pragma once

#include "remote/RemotePeerTable.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The remote control's small HTTP server. It answers every connection with
// one JSON body that its handler gives for the request's path, then closes it.
// Nothing in the program creates one: whoever switches the remote on creates
// it with a port and a handler and starts the thread.
//
// It listens on the loopback interface only (127.0.0.1): a remote on the
// network would need its token sent in the clear, so the server is reachable
// only from this machine.
//
// A client cannot hold the server up. The listening thread waits on the
// listener and on every connection still sending its request at once, so a
// client that sends half a request, or nothing, holds no thread: it has
// requestWaitMs from its connection to send the whole request, then it is
// closed (answered when its request line had come). Only complete requests
// reach the serving threads, which answer them from the handler (a handler
// that waits is bounded by its own rules, see RemoteControl) and write the
// answer within replyWaitMs. One address may hold at most
// RemotePeerTable::maxConnectionsPerPeer connections: a new one takes the
// place of that address's oldest connection still sending its request, and
// is refused only when all of them are already complete. While an address
// owes time for wrong tokens its requests that carry a token are answered one
// turn at a time (RemotePeerTable), a request waiting at most turnWaitMs for
// its turn; a pairing request, which checks no token, never waits.
//
// Threads: the constructor, setHandler and the destructor on any one thread
// (in the program: the message thread); run is the listening thread; the
// handler runs on the serving threads, several at once, and may be replaced
// while they run (it is copied under `lock` for each request). The destructor
// asks every thread to exit before waiting for them, so a handler waiting for
// the message thread gives up.
class TavrelDAWRemoteServer : public juce::Thread
{
public:
    using Handler = std::function<juce::String(const juce::String& path)>;

    // How long a client has, from its connection, to send its whole request,
    // and the longest request kept.
    static constexpr int requestWaitMs = 1500;
    static constexpr int requestBufferSize = 4096;
    // How long writing an answer may take.
    static constexpr int replyWaitMs = 1000;
    // How long a complete request may wait for its address's turn.
    static constexpr int turnWaitMs = 5000;
    // How long the destructor waits for each thread.
    static constexpr int stopWaitMs = 1500;
    static constexpr int servingThreads = 4;

    TavrelDAWRemoteServer(int port, Handler handler);
    // Asks every thread to exit, waits for them (at most stopWaitMs each),
    // closes and deletes the listener and every connection, clears the handler.
    ~TavrelDAWRemoteServer() override;

    void setHandler(Handler newHandler);
    int getPort() const noexcept { return port; }
    // True from the moment the listener accepts connections until the
    // listening thread ends. Any thread.
    bool isListening() const noexcept { return listening.load(); }
    // The connections and wrong-token pacing per address. Any thread.
    RemotePeerTable& peerTable() noexcept { return peers; }

    // Creates the listener (ending silently when the port cannot be opened),
    // then accepts connections, reads their requests and hands each complete
    // one to a serving thread, until asked to exit.
    void run() override;

private:
    class ServingThread;
    struct Client;
    using ClientList = std::vector<std::unique_ptr<Client>>;

    // Takes one connection from the listener; false when it gave none.
    bool accept(ClientList& reading);
    static void readFrom(Client& client);
    // Moves what is complete from `reading` to `waitingForTurn`, closes what
    // ran out of time, and hands over every request whose turn has come.
    void settle(ClientList& reading, ClientList& waitingForTurn);
    std::unique_ptr<Client> takeReadyRequest();
    // Answers one complete request (serving thread).
    void serve(Client& client);

    const int port;
    std::unique_ptr<juce::StreamingSocket> listener;
    juce::CriticalSection lock; // guards handler
    Handler handler;
    RemotePeerTable peers;

    juce::CriticalSection readyLock; // guards ready
    std::deque<std::unique_ptr<Client>> ready;
    juce::WaitableEvent requestReady;
    std::vector<std::unique_ptr<ServingThread>> serving;
    std::atomic<bool> listening { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavrelDAWRemoteServer)
};
