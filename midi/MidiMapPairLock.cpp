/*
 * Takes and releases the two halves of the pair lock and keeps the owner's id beside them. enter
 * spends one timeout on both: the inter-process lock gets what the wait for the process section
 * left. Lock objects of one name find the same section through a registry of weak pointers.
 */
#include "midi/MidiMapPairLock.h"

#include <map>

MidiMapPairLock::MidiMapPairLock(const juce::String& lockName)
    : name(lockName), processSection(sharedSectionFor(lockName)), crossProcess(lockName)
{}

MidiMapPairLock::~MidiMapPairLock() = default;

// The order of the two paths counts: swapped, they give different text to hash.
juce::String MidiMapPairLock::lockNameFor(const juce::File& ccMapFile, const juce::File& noteMapFile)
{
    const auto text = ccMapFile.getFullPathName() + "|" + noteMapFile.getFullPathName();
    return "TavrelDAW-MidiMapPair-" + juce::String::toHexString((juce::int64) text.hashCode64());
}

std::shared_ptr<juce::CriticalSection> MidiMapPairLock::sharedSectionFor(const juce::String& lockName)
{
    // Function-local statics: created on first use, alive until the process ends.
    static juce::CriticalSection registryLock;
    static std::map<juce::String, std::weak_ptr<juce::CriticalSection>> registry;
    const juce::ScopedLock sl(registryLock);
    // A new name gives an empty slot and a dead section an expired one; both are filled below.
    auto& slot = registry[lockName];
    if (auto existing = slot.lock())
        return existing;
    auto made = std::make_shared<juce::CriticalSection>();
    slot = made;
    return made;
}

bool MidiMapPairLock::enter(int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int remaining = -1;
    if (timeoutMs < 0)
        processSection->enter();
    else
    {
        // Polled rather than blocking, so the timeout holds while another
        // thread of this process keeps the section.
        while (!processSection->tryEnter())
        {
            // Tested after a failed try, so a timeout of 0 still makes one attempt.
            if (juce::Time::getMillisecondCounterHiRes() - start >= timeoutMs)
                return false;
            juce::Thread::sleep(1);
        }
        // With a timeout of 5000 and 1200 ms spent, 3800 remain. The floor of 0 matters because a
        // negative value would wait without limit.
        const auto elapsed = (int) (juce::Time::getMillisecondCounterHiRes() - start);
        remaining = juce::jmax(0, timeoutMs - elapsed);
    }
    if (!crossProcess.enter(remaining))
    {
        // Without this the thread would keep the section although enter reported failure.
        processSection->exit();
        return false;
    }
    return true;
}

void MidiMapPairLock::exit()
{
    crossProcess.exit();
    processSection->exit();
}

juce::String MidiMapPairLock::getOwner() const
{
    const juce::ScopedLock sl(ownerGuard);
    return owner;
}

void MidiMapPairLock::setOwner(const juce::String& id)
{
    const juce::ScopedLock sl(ownerGuard);
    owner = id;
}

void MidiMapPairLock::clearOwnerIf(const juce::String& token)
{
    const juce::ScopedLock sl(ownerGuard);
    if (owner == token)
        owner.clear();
}

bool MidiMapPairLock::claimOwner(const juce::String& id)
{
    const juce::ScopedLock sl(ownerGuard);
    if (owner.isNotEmpty())
        return false;
    owner = id;
    return true;
}

std::unique_ptr<MidiMapPairLock> makeMidiMapPairLock(const juce::File& ccMapFile, const juce::File& noteMapFile)
{
    return std::make_unique<MidiMapPairLock>(MidiMapPairLock::lockNameFor(ccMapFile, noteMapFile));
}
