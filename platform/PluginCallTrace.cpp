/*
 * Keeps two fixed tables in static memory: which plug-in call each thread is in, and what each
 * noted plug-in is called and where its module is loaded. A PluginCallScope claims its thread's
 * record on first use, publishes the call in it, and puts the outer call back when it ends.
 * Another thread may abandon the call by swapping the record's state word; the scope's end then
 * finds the swap and parks. Identities are noted separately under a pointer, so a signal handler
 * that has only a crash address or a record's instance can look up the texts with plain memory
 * reads.
 */
#include "platform/PluginCallTrace.h"

#include <array>
#include <cstring>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

namespace tavrelplatform
{
namespace
{
// The state sits in the low two bits and the sequence above them: call 5 is 21 while it runs (5 *
// 4 + 1), 22 once abandoned, and 20 while its fields change.
constexpr std::uint64_t stateMask = 3, idle = 0, inCall = 1, abandoned = 2;

//==============================================================================
// Records: a fixed pool, one per thread that has called into a plug-in. The
// thread keeps a plain pointer to its record (initial-exec thread-local
// storage of the executable, readable in a signal handler); a thread key
// gives the record back when the thread ends (low keys need no allocation).
constexpr int poolSize = 512;
std::array<PluginCallRecord, poolSize> pool;
thread_local PluginCallRecord* ownRecord = nullptr;
std::atomic<int> abandonedCount { 0 };
thread_local std::uint64_t ownSequence = 0;

pthread_key_t releaseKey;
bool keyMade = false;
pthread_once_t keyOnce = PTHREAD_ONCE_INIT;

void releaseRecord(void* record)
{
    auto* r = static_cast<PluginCallRecord*>(record);
    // A thread that ends inside an abandoned call never gets here (it parks).
    r->word.store(idle, std::memory_order_relaxed);
    r->instance.store(nullptr, std::memory_order_relaxed);
    r->call.store(0, std::memory_order_relaxed);
    // Last, and with release order: a thread that claims the record afterwards finds it idle and
    // cleared, not half reset.
    r->claimed.store(false, std::memory_order_release);
}

void makeKey()
{
    keyMade = pthread_key_create(&releaseKey, releaseRecord) == 0;
}

// The thread stays where it is, touching nothing, for the rest of the process.
[[noreturn]] void parkForGood() noexcept
{
    for (;;)
        ::sleep(3600);
}

//==============================================================================
// Identities: a fixed table of texts the signal handler can read as they are.
struct IdentityEntry
{
    std::atomic<const void*> instance { nullptr };
    std::atomic<bool> used { false };
    std::uintptr_t moduleStart = 0, moduleEnd = 0;
    std::uint64_t age = 0;
    char name[128] {};
    char id[1024] {};
};

constexpr int identityCount = 256;
std::array<IdentityEntry, identityCount> identities;
std::uint64_t identityClock = 0;

void copyText(char* out, size_t capacity, const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    size_t n = std::strlen(utf8);
    // With a capacity of 128 at most 127 bytes fit. A three-byte character starting at byte 126
    // makes byte 127 a continuation byte, so n steps back to 126 and the character is left out
    // whole. Uncut text has its zero byte at n, which stops the loop at once.
    if (n >= capacity)
        n = capacity - 1;
    // Cut only at a character boundary, and keep the record's lines whole.
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        --n;
    for (size_t i = 0; i < n; ++i)
        out[i] = (utf8[i] == '\n' || utf8[i] == '\r') ? ' ' : utf8[i];
    out[n] = 0;
}

struct ModuleSearch
{
    std::string path;
    bool bundle = false;
    std::uintptr_t start = 0, end = 0;
};

int findModule(struct dl_phdr_info* info, size_t, void* data)
{
    auto& search = *static_cast<ModuleSearch*>(data);
    if (info->dlpi_name == nullptr)
        return 0;
    const std::string name(info->dlpi_name);
    // A bundle is a directory, so a module loaded from below it matches; the added slash keeps
    // /a/Synth.vst3 from matching /a/Synth.vst3x/. A single file must equal the loader's name
    // exactly.
    const bool match = search.bundle ? name.rfind(search.path + "/", 0) == 0 : name == search.path;
    if (!match)
        return 0;
    // The span runs from the lowest to the highest loaded segment: offsets 0 to 0x1000 and 0x2000
    // to 0x2800 over a base B give B to B + 0x2800, gaps included. The end is exclusive.
    std::uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD)
        {
            const auto start = (std::uintptr_t) info->dlpi_addr + (std::uintptr_t) info->dlpi_phdr[i].p_vaddr;
            lo = std::min(lo, start);
            hi = std::max(hi, start + (std::uintptr_t) info->dlpi_phdr[i].p_memsz);
        }
    if (lo < hi)
    {
        search.start = lo;
        search.end = hi;
        return 1;
    }
    return 0;
}
} // namespace

const char* pluginCallName(PluginCall call) noexcept
{
    switch (call)
    {
        case PluginCall::process: return "process";
        case PluginCall::editorOpen: return "editor";
        case PluginCall::stateRestore: return "state";
        case PluginCall::parameterChange: return "parameter";
        case PluginCall::create: return "create";
        case PluginCall::none: break;
    }
    return "other";
}

PluginCall pluginCallFromName(const juce::String& name) noexcept
{
    // Compares with pluginCallName's own words so that both directions agree; a new kind must be
    // added to this list, or its word reads back as none.
    for (auto call : { PluginCall::process, PluginCall::editorOpen, PluginCall::stateRestore, PluginCall::parameterChange,
                       PluginCall::create })
        if (name == pluginCallName(call))
            return call;
    return PluginCall::none;
}

//==============================================================================
PluginCallRecord* plugincalls::threadRecord() noexcept
{
    if (ownRecord != nullptr)
        return ownRecord;
    pthread_once(&keyOnce, makeKey);
    for (auto& r : pool)
    {
        bool expected = false;
        // The plain load skips taken slots cheaply; the exchange decides between two threads that
        // both saw the slot free.
        if (!r.claimed.load(std::memory_order_relaxed) && r.claimed.compare_exchange_strong(expected, true))
        {
            // Without a key the record still works but is not given back when its thread ends.
            if (keyMade)
                pthread_setspecific(releaseKey, &r);
            ownRecord = &r;
            return ownRecord;
        }
    }
    return nullptr;
}

const PluginCallRecord* plugincalls::threadRecordForSignal() noexcept
{
    return ownRecord;
}

plugincalls::Snapshot plugincalls::read(const PluginCallRecord& record) noexcept
{
    Snapshot s;
    // Bounded so that a reader cannot spin for ever against a thread that makes calls without
    // pause; after 64 tries the answer is an empty snapshot, which reads as not in a call.
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const auto before = record.word.load(std::memory_order_acquire);
        s.instance = record.instance.load(std::memory_order_acquire);
        s.call = static_cast<PluginCall>(record.call.load(std::memory_order_acquire));
        s.startedMs = record.startedMs.load(std::memory_order_acquire);
        const auto after = record.word.load(std::memory_order_acquire);
        if (before == after)
        {
            s.inCall = (before & stateMask) == inCall;
            s.sequence = before >> 2;
            return s;
        }
    }
    return {};
}

bool plugincalls::abandon(PluginCallRecord& record, std::uint64_t sequence) noexcept
{
    auto expected = (sequence << 2) | inCall;
    // Succeeds only while the word is still this very call, running: a call that has ended, an
    // inner call on top, or an earlier abandon all make it fail, so one call is counted once.
    if (!record.word.compare_exchange_strong(expected, (sequence << 2) | abandoned, std::memory_order_acq_rel))
        return false;
    abandonedCount.fetch_add(1);
    return true;
}

int plugincalls::abandonedCalls() noexcept
{
    return abandonedCount.load();
}

bool plugincalls::isAbandonedInstance(const void* instance) noexcept
{
    if (instance == nullptr || abandonedCount.load() == 0)
        return false;
    for (const auto& r : pool)
        if (r.claimed.load(std::memory_order_relaxed) && (r.word.load(std::memory_order_acquire) & stateMask) == abandoned
            && r.instance.load(std::memory_order_acquire) == instance)
            return true;
    return false;
}


bool plugincalls::wasAbandoned(const PluginCallRecord& record, std::uint64_t sequence) noexcept
{
    return record.word.load(std::memory_order_acquire) == ((sequence << 2) | abandoned);
}

int plugincalls::claimedRecords() noexcept
{
    int n = 0;
    for (const auto& r : pool)
        n += r.claimed.load(std::memory_order_relaxed) ? 1 : 0;
    return n;
}

PluginCallScope::PluginCallScope(const void* instance, PluginCall call) noexcept : record(plugincalls::threadRecord())
{
    if (record == nullptr)
        return;
    // Saved for the destructor, because calls nest: a device callback with a null instance
    // (sequence 1, word 5) may call a plug-in (sequence 2, word 9), and ending the inner call
    // brings 5 back.
    previous = record->word.load(std::memory_order_relaxed);
    previousInstance = record->instance.load(std::memory_order_relaxed);
    previousCall = record->call.load(std::memory_order_relaxed);
    previousStart = record->startedMs.load(std::memory_order_relaxed);
    mine = ((++ownSequence) << 2) | inCall;
    // The word changes first and last, so a reader that sees the same word
    // before and after its reads saw one call's fields.
    record->word.store(mine & ~stateMask, std::memory_order_release);
    record->instance.store(instance, std::memory_order_release);
    record->call.store(static_cast<int>(call), std::memory_order_release);
    record->startedMs.store(juce::Time::getMillisecondCounter(), std::memory_order_release);
    record->word.store(mine, std::memory_order_release);
}

PluginCallScope::~PluginCallScope()
{
    if (record == nullptr)
        return;
    // Only this thread ends its call; the watchdog can only abandon it. If it
    // did, whatever this call would return to may be in use elsewhere now.
    auto expected = mine;
    // The exchange settles the race with abandon: whichever changes the word first wins. Winning
    // here also marks the word idle before the outer call's fields are put back.
    if (!record->word.compare_exchange_strong(expected, mine & ~stateMask, std::memory_order_acq_rel))
        parkForGood();
    record->instance.store(previousInstance, std::memory_order_release);
    record->call.store(previousCall, std::memory_order_release);
    record->startedMs.store(previousStart, std::memory_order_release);
    // The outer call (if any) is current again, with its own sequence.
    record->word.store(previous, std::memory_order_release);
}

//==============================================================================
void pluginidentities::remember(const void* instance, const juce::String& name, const juce::String& fileOrIdentifier)
{
    if (instance == nullptr)
        return;
    IdentityEntry* target = nullptr;
    for (auto& e : identities)
        if (e.instance.load() == instance)
            target = &e;
    if (target == nullptr)
        for (auto& e : identities)
            if (!e.used.load())
            {
                target = &e;
                break;
            }
    if (target == nullptr)
    {
        // Every slot is in use, so the smallest age gives way. Ages come from a counter raised at
        // each note, so the smallest is the note made or renewed longest ago.
        target = &identities[0];
        for (auto& e : identities)
            if (e.age < target->age)
                target = &e;
    }
    // Hidden while it changes: a reader skips an entry without an instance.
    target->instance.store(nullptr, std::memory_order_release);
    target->used.store(true);
    copyText(target->name, sizeof(target->name), name);
    copyText(target->id, sizeof(target->id), fileOrIdentifier);
    ModuleSearch search;
    search.path = fileOrIdentifier.toStdString();
    search.bundle = juce::File::isAbsolutePath(fileOrIdentifier) && juce::File(fileOrIdentifier).isDirectory();
    // Finds only modules already loaded. Without a match the range stays 0 to 0, which no address
    // falls into, and the entry can then be found by its instance alone.
    dl_iterate_phdr(findModule, &search);
    target->moduleStart = search.start;
    target->moduleEnd = search.end;
    target->age = ++identityClock;
    target->instance.store(instance, std::memory_order_release);
}

void pluginidentities::forget(const void* instance)
{
    if (instance == nullptr)
        return;
    for (auto& e : identities)
        if (e.instance.load() == instance)
        {
            // Hidden first: a reader skips an entry without an instance.
            e.instance.store(nullptr, std::memory_order_release);
            e.used.store(false);
        }
}

std::optional<pluginidentities::Identity> pluginidentities::find(const void* instance)
{
    if (instance == nullptr)
        return std::nullopt;
    for (auto& e : identities)
        if (e.instance.load(std::memory_order_acquire) == instance)
            return Identity { juce::String::fromUTF8(e.name), juce::String::fromUTF8(e.id) };
    return std::nullopt;
}

int pluginidentities::entryForSignal(const void* address, const void* instance) noexcept
{
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    // Addresses go first, over the whole table, and the instance is the fallback. Instances of one
    // module share its range, so an address gives the first such entry, which may be another
    // instance of the same plug-in.
    for (int i = 0; i < identityCount; ++i)
        if (identities[(size_t) i].instance.load(std::memory_order_acquire) != nullptr
            && a >= identities[(size_t) i].moduleStart && a < identities[(size_t) i].moduleEnd)
            return i;
    if (instance != nullptr)
        for (int i = 0; i < identityCount; ++i)
            if (identities[(size_t) i].instance.load(std::memory_order_acquire) == instance)
                return i;
    return -1;
}

const char* pluginidentities::nameForSignal(int entry) noexcept
{
    // Takes the -1 of entryForSignal as it is and gives an empty text, so a caller may write the
    // result without a check.
    return entry >= 0 && entry < identityCount ? identities[(size_t) entry].name : "";
}

const char* pluginidentities::idForSignal(int entry) noexcept
{
    return entry >= 0 && entry < identityCount ? identities[(size_t) entry].id : "";
}

bool pluginidentities::moduleHoldsForSignal(int entry, const void* address) noexcept
{
    if (entry < 0 || entry >= identityCount)
        return false;
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    const auto& e = identities[(size_t) entry];
    return a >= e.moduleStart && a < e.moduleEnd;
}
} // namespace tavrelplatform
