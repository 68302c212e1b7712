#include "engine/voice/PublishedScratch.h"

#include "engine/dsp/SilentBuffer.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

#include <semaphore.h>

// One thread serves every scratch of the process. It sleeps on a semaphore,
// which a borrow that found too little room posts (sem_post neither locks nor
// allocates), and while replaced buffers wait to be freed it looks again every
// kRetiredRetryMs. It runs while at least one scratch serves, and the last one
// to go joins it: a plug-in module holding engines can then be unloaded with
// no thread left in its code.
class PublishedScratch::Service
{
public:
    static Service& get()
    {
        static Service* const instance = new Service();
        return *instance;
    }

    void add(PublishedScratch& scratch)
    {
        const std::lock_guard<std::mutex> life(lifecycle);
        {
            const std::lock_guard<std::mutex> lock(membersLock);
            if (std::find(members.begin(), members.end(), &scratch) == members.end())
                members.push_back(&scratch);
        }
        if (!worker.joinable())
        {
            quit.store(false);
            worker = std::thread([this] { run(); });
        }
    }

    // Once this returns the thread no longer touches `scratch`.
    void remove(PublishedScratch& scratch)
    {
        const std::lock_guard<std::mutex> life(lifecycle);
        bool last = false;
        {
            const std::lock_guard<std::mutex> lock(membersLock);
            members.erase(std::remove(members.begin(), members.end(), &scratch), members.end());
            last = members.empty();
        }
        if (last && worker.joinable())
        {
            quit.store(true);
            ::sem_post(&asked);
            worker.join();
        }
    }

    void wake() noexcept { ::sem_post(&asked); }

private:
    Service() { ::sem_init(&asked, 0, 0); }

    void run()
    {
        juce::Thread::setCurrentThreadName("Tavrel scratch");
        bool retiredLeft = false;
        while (!quit.load())
        {
            if (retiredLeft)
                waitAtMost(kRetiredRetryMs);
            else
                while (::sem_wait(&asked) != 0 && errno == EINTR)
                {
                }
            if (quit.load())
                break;
            // Posts that came while this pass runs are seen by it.
            while (::sem_trywait(&asked) == 0)
            {
            }
            retiredLeft = false;
            const std::lock_guard<std::mutex> lock(membersLock);
            for (auto* scratch : members)
            {
                scratch->wakeAsked.store(false);
                scratch->serviceRequests();
                retiredLeft = retiredLeft || scratch->retiredCount() > 0;
            }
        }
    }

    void waitAtMost(int ms)
    {
        timespec until {};
        ::clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += (long) ms * 1000000L;
        until.tv_sec += until.tv_nsec / 1000000000L;
        until.tv_nsec %= 1000000000L;
        while (::sem_timedwait(&asked, &until) != 0 && errno == EINTR)
        {
        }
    }

    sem_t asked {};
    std::atomic<bool> quit { false };
    std::mutex lifecycle; // add and remove, so the thread starts and ends once each time
    std::mutex membersLock; // the members, between add/remove and a serving pass
    std::vector<PublishedScratch*> members;
    std::thread worker;
};

PublishedScratch::~PublishedScratch()
{
    if (serving.load())
        Service::get().remove(*this);
    // No borrower is left once the owner goes: everything is freed here.
    current.store(nullptr);
    // A buffer a parked audio thread may still write into is let go of, not freed.
    if (Block* kept = stranded.load())
    {
        for (auto& b : retired)
            if (b.get() == kept)
                (void) b.release();
        if (owned.get() == kept)
            (void) owned.release();
    }
    retired.clear();
    owned.reset();
}

void PublishedScratch::startServing()
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || serving.load())
        return;
    Service::get().add(*this);
    serving.store(true);
    // Whatever a block asked for before is served now.
    Service::get().wake();
}

juce::AudioBuffer<float>* PublishedScratch::Borrowed::get() const noexcept
{
    return block != nullptr ? &block->buffer : nullptr;
}

PublishedScratch::Borrowed::~Borrowed()
{
    if (owner != nullptr)
        owner->release();
}

PublishedScratch::Borrowed PublishedScratch::borrow(int wantedChannels, int wantedSamples) noexcept
{
    // The mark is set before the published pointer is read again: a growing
    // thread that swapped after the mark sees it and keeps the old buffer; one
    // that swapped before it is seen here, and the newer buffer is taken.
    // A borrow that never ended belongs to an audio thread parked inside a
    // given-up plug-in call, whose plug-in may still write into that buffer:
    // it is kept for good rather than freed under it.
    if (Block* unfinished = held.load())
        stranded.store(unfinished);
    Block* block = current.load();
    for (;;)
    {
        held.store(block);
        Block* again = current.load();
        if (again == block)
            break;
        block = again;
    }
    if (block != nullptr && block->channels >= wantedChannels && block->samples >= wantedSamples)
        return Borrowed(this, block);
    raise(wantChannels, wantedChannels);
    raise(wantSamples, wantedSamples);
    held.store(nullptr);
    if (serving.load() && !wakeAsked.exchange(true))
        Service::get().wake();
    return Borrowed(nullptr, nullptr);
}

void PublishedScratch::release() noexcept
{
    held.store(nullptr);
}

void PublishedScratch::raise(std::atomic<int>& value, int to) noexcept
{
    int seen = value.load(std::memory_order_relaxed);
    while (seen < to && !value.compare_exchange_weak(seen, to, std::memory_order_relaxed))
    {
    }
}

void PublishedScratch::reserve(int wantedChannels, int wantedSamples)
{
    const std::lock_guard<std::mutex> lock(growLock);
    const int haveChannels = publishedChannels.load(), haveSamples = publishedSamples.load();
    const int c = std::max({ 1, wantedChannels, haveChannels });
    const int n = std::max({ kMinSamples, wantedSamples, haveSamples });
    if (owned == nullptr || c > haveChannels || n > haveSamples)
    {
        auto block = std::make_unique<Block>();
        prepareSilentBuffer(block->buffer, c, n);
        block->channels = c;
        block->samples = n;
        // The old buffer stays in the retire list until the audio thread is
        // seen not to hold it (reserving room there first: the swap itself
        // must not fail half-way).
        retired.reserve(retired.size() + 1);
        current.store(block.get());
        if (owned != nullptr)
            retired.push_back(std::move(owned));
        owned = std::move(block);
        publishedChannels.store(c);
        publishedSamples.store(n);
        // What the blocks asked for is now there; a wider request raised
        // meanwhile still shows.
        if (wantChannels.load() <= c && wantSamples.load() <= n)
        {
            wantChannels.store(0);
            wantSamples.store(0);
        }
    }
    collectLocked();
}

bool PublishedScratch::serviceRequests()
{
    const int askedChannels = wantChannels.load(), askedSamples = wantSamples.load();
    if (askedChannels > channels() || askedSamples > samples())
    {
        try
        {
            reserve(askedChannels, askedSamples);
            return true;
        }
        catch (...)
        {
        }
    }
    collectRetired();
    return false;
}

void PublishedScratch::collectRetired()
{
    const std::lock_guard<std::mutex> lock(growLock);
    collectLocked();
}

void PublishedScratch::collectLocked()
{
    // The mark is read before the stranded one, the reverse of the order in
    // which a borrow moves a mark there, so a buffer passing between them is seen.
    Block* inUse = held.load();
    Block* kept = stranded.load();
    retired.erase(std::remove_if(retired.begin(), retired.end(),
                                 [inUse, kept](const auto& b) { return b.get() != inUse && b.get() != kept; }),
                  retired.end());
    retiredSize.store((int) retired.size(), std::memory_order_relaxed);
}

const void* PublishedScratch::arrayMemory() const noexcept
{
    const std::lock_guard<std::mutex> lock(growLock);
    const Block* block = current.load();
    return block != nullptr ? (const void*) block->buffer.getArrayOfReadPointers() : nullptr;
}

const float* PublishedScratch::channelMemory() const noexcept
{
    const std::lock_guard<std::mutex> lock(growLock);
    const Block* block = current.load();
    return block != nullptr ? block->buffer.getReadPointer(0) : nullptr;
}
