#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The named lock that serialises every write of the map pair between the
// threads of one process and between running instances of the application.
// Two halves, always taken in this order and released in the opposite one:
// a process-wide re-entrant section shared by every lock object of the same
// name in this process, then the framework's inter-process lock. Both are
// re-entrant for the holding thread, so a map saver called inside a
// transaction enters again at once; every successful enter needs one exit.
// owner names the transaction that holds the lock through begin (empty for a
// plain hold or when free); ownerGuard is held only to read or write it.
// Thread: any thread may hold it; the map code uses it on the message thread.
class MidiMapPairLock
{
public:
    explicit MidiMapPairLock(const juce::String& lockName);
    ~MidiMapPairLock();

    // "TavrelDAW-MidiMapPair-" + hex of the 64-bit hash of "<cc path>|<note path>":
    // instances that share a settings folder share the lock.
    static juce::String lockNameFor(const juce::File& ccMapFile, const juce::File& noteMapFile);
    const juce::String& getName() const noexcept { return name; }

    // Waits at most timeoutMs (negative: without limit) for both halves.
    bool enter(int timeoutMs);
    void exit();

    juce::String getOwner() const;
    void setOwner(const juce::String& id);
    // Clears owner when it still names token.
    void clearOwnerIf(const juce::String& token);
    // Sets owner to id when nobody owns the lock; false when someone does.
    bool claimOwner(const juce::String& id);

    // The process section of a lock name; one per name while any lock object
    // of that name lives (entries are never erased).
    static std::shared_ptr<juce::CriticalSection> sharedSectionFor(const juce::String& lockName);

    // A hold for the length of a block: exits when it ends if entering succeeded.
    class Hold
    {
    public:
        Hold(MidiMapPairLock* l, int timeoutMs) : lock(l), held(l != nullptr && l->enter(timeoutMs)) {}
        ~Hold()
        {
            if (held)
                lock->exit();
        }
        bool isHeld() const noexcept { return held; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        MidiMapPairLock* lock;
        bool held;
    };

private:
    const juce::String name;
    std::shared_ptr<juce::CriticalSection> processSection;
    juce::InterProcessLock crossProcess;
    juce::CriticalSection ownerGuard;
    juce::String owner;

    JUCE_DECLARE_NON_COPYABLE(MidiMapPairLock)
};

std::unique_ptr<MidiMapPairLock> makeMidiMapPairLock(const juce::File& ccMapFile, const juce::File& noteMapFile);
