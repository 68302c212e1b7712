#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The real-time copy of the CC parameter routes: 128 fixed slots that the
// MIDI thread searches and writes without locks or allocation. Each slot keeps
// only the newest value of its control (a mailbox guarded by a per-slot spin
// lock); the message thread drains the values oldest first.
// Threads: storeValue on the MIDI thread (and controller surfaces); the
// rebuild and the drain on the message thread. The rebuild's owner holds the
// MIDI input lock while it rewrites slots and zeroes the generation first, so
// stores in flight are refused.
class CcRouteTable
{
public:
    static constexpr int slotCount = 128;
    static constexpr std::size_t maxSourceBytes = 192;

    enum StoreResult : int
    {
        stored = 0,
        noRoute = 1,       // no such route, or invalid arguments
        otherGeneration = 2, // table of another generation, or the slot changed
        dropped = 3        // lock contended, or a newer value already stored
    };

    CcRouteTable();

    // MIDI thread. Stores the newest value (clamped 0..127) of a routed control.
    int storeValue(const char* source, std::size_t length, int channel, int number, bool isNote, int value,
                   std::uint64_t generation) noexcept;
    // MIDI thread. Whether an active route has this key (no store).
    bool hasRoute(const char* source, std::size_t length, int channel, int number, bool isNote) const noexcept;

    //--- rebuild (message thread, MIDI input lock held by the caller)
    void beginRebuild() noexcept { tableGeneration.store(0, std::memory_order_release); }
    // Writes the key into the slot and returns its new route id (never 0).
    std::uint64_t placeRoute(int slot, const char* source, std::size_t length, int channel, int number,
                             bool isNote) noexcept;
    void clearSlot(int slot) noexcept;
    void finishRebuild(std::uint64_t generation) noexcept { tableGeneration.store(generation, std::memory_order_release); }
    std::uint64_t getGeneration() const noexcept { return tableGeneration.load(std::memory_order_acquire); }
    std::uint64_t routeIdOf(int slot) const noexcept;

    //--- drain (message thread)
    struct Pending
    {
        int slot = -1;
        int value = 0;
        std::uint64_t routeId = 0;
        std::uint64_t generation = 0;
        std::uint64_t publishSequence = 0;
        std::uint64_t storeSequence = 0;
        std::uint32_t presses = 0;
    };
    enum TakeResult : int
    {
        nothingPending = 0,
        taken = 1,
        busy = 2 // a spin lock was held: stop this pass and come back
    };
    // Takes the pending value with the smallest publish sequence.
    int takeOldest(Pending& out) noexcept;
    // The taken value was overtaken by a later store of its slot.
    bool isStale(const Pending& p) const noexcept;
    bool anyPendingOrBusy() noexcept;

    struct Statistics
    {
        std::atomic<std::uint64_t> coalesced { 0 }, droppedStores { 0 }, staleValues { 0 }, overflowEpisodes { 0 };
    };
    Statistics stats;

private:
    struct Slot
    {
        std::atomic<std::uint64_t> rebuildCounter { 0 };
        std::atomic<std::uint64_t> routeId { 0 };
        std::atomic<std::uint64_t> hash { 0 };
        std::atomic<std::uint64_t> length { 0 };
        std::array<std::atomic<std::uint64_t>, maxSourceBytes / 8> words {};
        std::atomic<std::uint64_t> channel { 0 }, number { 0 }, isNote { 0 };
        std::atomic<std::uint64_t> storeSequence { 0 };
        std::atomic<std::uint32_t> spin { 0 };
        // Guarded by spin:
        bool pending = false;
        std::uint16_t pendingIndex = 0;
        std::uint8_t pendingValue = 0;
        std::uint64_t pendingRouteId = 0;
        std::uint64_t pendingGeneration = 0;
        std::uint64_t publishSequence = 0;
        std::uint64_t pendingStoreSequence = 0;
        std::uint32_t coalescedPresses = 0;
    };

    int findSlot(const char* source, std::size_t length, std::uint64_t hash, int channel, int number,
                 bool isNote, std::uint64_t& routeIdOut) const noexcept;
    static bool tryLock(Slot& s) noexcept { return s.spin.exchange(1, std::memory_order_acquire) == 0; }
    static void unlock(Slot& s) noexcept { s.spin.store(0, std::memory_order_release); }

    std::array<Slot, slotCount> slots;
    std::atomic<std::uint64_t> tableGeneration { 0 };
    std::atomic<std::uint64_t> publishCounter { 0 };
};
