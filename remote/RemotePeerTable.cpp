/*
 * Keeps connection counts and wrong-token pacing per address under one lock. A successful admit is
 * paired with one leave, while failed records the debt that takeTurn later consults. An entry
 * lasts as long as it has connections or failures to remember; tidy erases it after that.
 */
#include "remote/RemotePeerTable.h"

#include "remote/detail/MillisecondTime.h"

using tavrelremote::detail::reached;

bool RemotePeerTable::admit(const juce::String& peer)
{
    const juce::ScopedLock sl(lock);
    auto& p = peers[peer];
    if (p.connections >= maxConnectionsPerPeer || total >= maxConnections)
    {
        // The lookup above may have just created an empty entry for the refused peer.
        tidy(peer);
        return false;
    }
    ++p.connections;
    ++total;
    return true;
}

void RemotePeerTable::leave(const juce::String& peer)
{
    const juce::ScopedLock sl(lock);
    const auto found = peers.find(peer);
    if (found == peers.end() || found->second.connections <= 0)
        return;
    --found->second.connections;
    --total;
    tidy(peer);
}

int RemotePeerTable::connections(const juce::String& peer) const
{
    const juce::ScopedLock sl(lock);
    const auto found = peers.find(peer);
    return found != peers.end() ? found->second.connections : 0;
}

int RemotePeerTable::totalConnections() const
{
    const juce::ScopedLock sl(lock);
    return total;
}

RemotePeerTable::Peer& RemotePeerTable::entry(const juce::String& peer, juce::uint32 nowMs)
{
    auto& p = peers[peer];
    // The time fields keep their old values; a zero count alone makes takeTurn let the peer
    // through.
    if (p.failures > 0 && reached(nowMs, p.lastFailureMs + forgetFailuresMs))
        p.failures = 0;
    return p;
}

void RemotePeerTable::tidy(const juce::String& peer)
{
    const auto found = peers.find(peer);
    if (found != peers.end() && found->second.connections == 0 && found->second.failures == 0)
        peers.erase(found);
}

bool RemotePeerTable::takeTurn(const juce::String& peer, juce::uint32 nowMs)
{
    const juce::ScopedLock sl(lock);
    auto& p = entry(peer, nowMs);
    if (p.failures == 0 || reached(nowMs, p.debtUntilMs))
        return true;
    if (!reached(nowMs, p.nextTurnMs))
        return false;
    p.nextTurnMs = nowMs + spacing(p.failures);
    return true;
}

void RemotePeerTable::failed(const juce::String& peer, juce::uint32 nowMs)
{
    const juce::ScopedLock sl(lock);
    auto& p = entry(peer, nowMs);
    ++p.failures;
    p.lastFailureMs = nowMs;
    // A running debt is extended, a settled one restarts from now: two first failures at 1000 give
    // 1100, then 1200.
    p.debtUntilMs = (reached(nowMs, p.debtUntilMs) ? nowMs : p.debtUntilMs) + spacing(p.failures);
    const auto next = nowMs + spacing(p.failures);
    // Only ever moves the turn later, so one already reserved further ahead stands.
    if (reached(next, p.nextTurnMs))
        p.nextTurnMs = next;
}

int RemotePeerTable::failures(const juce::String& peer, juce::uint32 nowMs)
{
    const juce::ScopedLock sl(lock);
    const int n = entry(peer, nowMs).failures;
    // Asking about an unknown address creates an entry, removed here; n was copied because the
    // entry may go.
    tidy(peer);
    return n;
}
