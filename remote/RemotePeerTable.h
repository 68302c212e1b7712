#pragma once

#include <juce_core/juce_core.h>

#include <map>

// What the remote control's server keeps per peer address: how many of its
// connections are open (capped, so that one client cannot take every place),
// and the pacing of its wrong tokens. Every wrong token puts the address in
// debt by one spacing (100 ms for its first hundred failures within a minute,
// a second after that); while it owes time, its requests that need a token
// are answered one at a time, a spacing apart, and the debt runs off with the
// clock. A guesser thus gets ten guesses a second (then one), however many it
// sends; honest clients of the same address (every local program shares the
// loopback address) wait only while a guesser keeps the debt up: a single
// wrong token holds them for one spacing, not for a minute. A minute without
// a wrong token forgets the count.
// Thread contract: any thread; every call takes the table's own lock briefly.
class RemotePeerTable
{
public:
    static constexpr int maxConnectionsPerPeer = 32;
    static constexpr int maxConnections = 256;
    static constexpr int quickFailures = 100;
    static constexpr juce::uint32 quickSpacingMs = 100, slowSpacingMs = 1000;
    static constexpr juce::uint32 forgetFailuresMs = 60000;

    // Counts a new connection of `peer`; false when the peer already holds its
    // share or the server is full (the connection is not counted).
    bool admit(const juce::String& peer);
    // A counted connection of `peer` has closed.
    void leave(const juce::String& peer);
    int connections(const juce::String& peer) const;
    int totalConnections() const;

    // Whether a request of `peer` may be answered now. A peer that owes time
    // for wrong tokens takes turns: true reserves the turn and sets the next one.
    bool takeTurn(const juce::String& peer, juce::uint32 nowMs);
    // A request of `peer` was answered with a wrong-token refusal.
    void failed(const juce::String& peer, juce::uint32 nowMs);
    int failures(const juce::String& peer, juce::uint32 nowMs);

private:
    struct Peer
    {
        int connections = 0;
        int failures = 0;
        juce::uint32 lastFailureMs = 0, nextTurnMs = 0;
        juce::uint32 debtUntilMs = 0; // the wrong tokens' debt runs off at this time
    };
    static juce::uint32 spacing(int failures) noexcept
    {
        return failures <= quickFailures ? quickSpacingMs : slowSpacingMs;
    }
    // Drops the failures a minute old, and the entry when nothing is left of it.
    Peer& entry(const juce::String& peer, juce::uint32 nowMs);
    void tidy(const juce::String& peer);

    mutable juce::CriticalSection lock;
    std::map<juce::String, Peer> peers;
    int total = 0;
};
