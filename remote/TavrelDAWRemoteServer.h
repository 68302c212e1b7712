#pragma once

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
// only from this machine. Connections are answered by a few serving threads,
// so a client that connects and sends nothing holds one of them for at most
// the read wait, never the whole server; at most `maxWaitingConnections` wait
// for a serving thread and any beyond that are closed unanswered.
//
// Threads: the constructor, setHandler and the destructor on any one thread
// (in the program: the message thread); run is the listening thread; the
// handler runs on the serving threads, several at once, and may be replaced
// while they run (it is copied under `lock` for each request). The destructor
// asks every thread to exit before waiting for them, so a handler waiting for
// the message thread (a MessageManagerLock given its own thread) gives up.
class TavrelDAWRemoteServer : public juce::Thread
{
public:
    using Handler = std::function<juce::String(const juce::String& path)>;

    // The port the pairing reply announces.
    static constexpr int announcedPort = 19765;
    // How long a client has to send its request, and the longest request kept.
    static constexpr int requestWaitMs = 1500;
    static constexpr int requestBufferSize = 4096;
    // How long the destructor waits for each thread.
    static constexpr int stopWaitMs = 1500;
    static constexpr int servingThreads = 4;
    static constexpr int maxWaitingConnections = 64;

    TavrelDAWRemoteServer(int port, Handler handler);
    // Asks every thread to exit, waits for them (at most stopWaitMs each),
    // closes and deletes the listener and clears the handler.
    ~TavrelDAWRemoteServer() override;

    void setHandler(Handler newHandler);
    int getPort() const noexcept { return port; }
    // True from the moment the listener accepts connections until the
    // listening thread ends. Any thread.
    bool isListening() const noexcept { return listening.load(); }

    // Creates the listener (ending silently when the port cannot be opened),
    // then accepts connections until asked to exit and hands each one to a
    // serving thread.
    void run() override;

private:
    class ServingThread;

    std::unique_ptr<juce::StreamingSocket> takeWaitingConnection();
    // Reads the request (until its header ends, the buffer is full, the peer
    // stops sending, requestWaitMs passed or, once the request line is in, a
    // short grace for the rest of the header passed), answers it and returns;
    // the caller deletes the connection. Nothing read: no answer.
    void serve(juce::StreamingSocket& connection, juce::Thread& servingThread);

    const int port;
    std::unique_ptr<juce::StreamingSocket> listener;
    juce::CriticalSection lock; // guards handler
    Handler handler;

    juce::CriticalSection waitingLock; // guards waiting
    std::deque<std::unique_ptr<juce::StreamingSocket>> waiting;
    juce::WaitableEvent connectionWaiting;
    std::vector<std::unique_ptr<ServingThread>> serving;
    std::atomic<bool> listening { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavrelDAWRemoteServer)
};
