#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <optional>

// Which plug-in code each thread of the program is running, kept so that a
// plug-in that hangs or crashes can be named:
// - every call into a plug-in that can hang or crash (processing a block,
//   opening its editor, restoring its state, changing a parameter) runs
//   inside a PluginCallScope, which publishes the instance and the kind of
//   call in the thread's own record, lock-free and without allocation (the
//   audio thread uses it for every hosted plug-in, every block);
// - a watchdog on another thread reads the device thread's record and may
//   give a call up (abandon); a call given up never returns into the
//   program: when the plug-in comes back at last, its thread parks for good
//   in the scope's end, so it touches nothing the program has since reused;
// - the crash handler reads the crashing thread's record and the plug-in
//   modules' address ranges from a signal handler.
// The identities (name, file or identifier, module address range) are noted
// on the message thread when an instance is created.
//
// Thread contract: scopes on any thread, wait-free; read and abandon on any
// thread; remember and find on the message thread; the *ForSignal functions
// only read memory and are async-signal-safe.
namespace tavrelplatform
{
enum class PluginCall : int
{
    none = 0,
    process = 1,         // processing an audio block
    editorOpen = 2,      // creating the editor and putting it on the screen
    stateRestore = 3,    // giving the plug-in a saved state
    parameterChange = 4, // setting a parameter
    create = 5,          // making, preparing or activating an instance (factory, initialise, first state sync)
};

// "process", "editor", "state", "parameter", "create"; "other" for none.
const char* pluginCallName(PluginCall call) noexcept;
// The reverse (unknown words give none).
PluginCall pluginCallFromName(const juce::String& name) noexcept;

// One thread's record of the plug-in call it is in.
struct PluginCallRecord
{
    // sequence << 2 | state: 0 idle, 1 in a call, 2 the call was abandoned.
    std::atomic<std::uint64_t> word { 0 };
    std::atomic<const void*> instance { nullptr };
    std::atomic<int> call { 0 };
    std::atomic<std::uint32_t> startedMs { 0 };
    std::atomic<bool> claimed { false };
};

class PluginCallScope
{
public:
    // `instance` may be null for a call into plug-in code whose instance is
    // not known here (the device callback as a whole).
    PluginCallScope(const void* instance, PluginCall call) noexcept;
    // Parks the thread for good when the call was abandoned meanwhile.
    ~PluginCallScope();

private:
    PluginCallRecord* record;
    std::uint64_t mine = 0, previous = 0;
    const void* previousInstance = nullptr;
    int previousCall = 0;
    std::uint32_t previousStart = 0;
    JUCE_DECLARE_NON_COPYABLE(PluginCallScope)
};

namespace plugincalls
{
// The calling thread's record, claimed from a fixed pool on its first use
// and given back when the thread ends; null when the pool is exhausted.
PluginCallRecord* threadRecord() noexcept;
// The calling thread's record if it has one, without claiming (signal handler).
const PluginCallRecord* threadRecordForSignal() noexcept;

struct Snapshot
{
    bool inCall = false;
    std::uint64_t sequence = 0;
    const void* instance = nullptr;
    PluginCall call = PluginCall::none;
    std::uint32_t startedMs = 0; // juce::Time::getMillisecondCounter at its start
};
// A consistent view of the record (retried while the thread changes it).
Snapshot read(const PluginCallRecord& record) noexcept;
// Gives up call `sequence` of the record: true when the record was still in
// that call (its thread then never returns into the program).
bool abandon(PluginCallRecord& record, std::uint64_t sequence) noexcept;
// Whether the call `sequence` of the record was given up.
bool wasAbandoned(const PluginCallRecord& record, std::uint64_t sequence) noexcept;
// How many calls were given up in this process (their threads may hold, for
// good, whatever locks they held when they entered the plug-in).
int abandonedCalls() noexcept;
// Whether a given-up call is inside this instance: it is never to be called
// again (its own locks may be held by the parked call).
bool isAbandonedInstance(const void* instance) noexcept;
// Records claimed now (for tests of the pool).
int claimedRecords() noexcept;
} // namespace plugincalls

namespace pluginidentities
{
struct Identity
{
    juce::String name, fileOrIdentifier;
};

// Notes what an instance is, with the address range of the plug-in's loaded
// module (found by its file or bundle path). The oldest note makes room when
// the table is full. Message thread.
void remember(const void* instance, const juce::String& name, const juce::String& fileOrIdentifier);
std::optional<Identity> find(const void* instance);
// Drops the note of `instance` (one made for an instance being created). Message thread.
void forget(const void* instance);

// Signal handler: the table entry whose module holds `address`, else the
// entry of `instance`; -1 when none. The entry's texts stay readable.
int entryForSignal(const void* address, const void* instance) noexcept;
const char* nameForSignal(int entry) noexcept;
const char* idForSignal(int entry) noexcept;
bool moduleHoldsForSignal(int entry, const void* address) noexcept;
} // namespace pluginidentities
} // namespace tavrelplatform
