/*
 * Runs each bank read on a detached thread and brings the result back through the message queue.
 * begin takes a token from the host, fills a Job and launches run; run loads the bank and posts
 * finish, which installs it only if the token is still the channel's newest and the host agrees. A
 * Job shares ownership of what the thread uses and refers to the owner only weakly, so a blocked
 * thread can outlast this object. The count of running reads, kept under its mutex, is what stop
 * waits on.
 */
#include "engine/sources/SoundFontChannelLoads.h"

#include <chrono>
#include <thread>

struct SoundFontChannelLoads::Reads
{
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;            // lock
    std::atomic<bool> leaving { false }; // the engine is going: results are dropped
};

struct SoundFontChannelLoads::Job
{
    juce::WeakReference<SoundFontChannelLoads> owner;
    std::shared_ptr<Reads> reads;
    std::shared_ptr<tavrelsf2::SoundFontBankCache> banks;
    int channel = 0;
    juce::File file;
    int presetIndex = 0;
    double rate = 0.0;
    bool applyDefaults = true, restoring = false;
    std::uint64_t token = 0;
    Done done;
    tavrelsf2::SoundFontChannelLoad load;
};

SoundFontChannelLoads::SoundFontChannelLoads(Host h, std::shared_ptr<tavrelsf2::SoundFontBankCache> b)
    : host(std::move(h)), banks(std::move(b)), reads(std::make_shared<Reads>())
{
}

SoundFontChannelLoads::~SoundFontChannelLoads()
{
    stop();
}

void SoundFontChannelLoads::stop()
{
    // A second call, such as the destructor's after an explicit stop, returns at once and doesn't
    // wait again.
    if (reads->leaving.exchange(true))
        return;
    // A read of a bank that never answers must not hold the quit: after the
    // bound its thread is left to end (or not) on its own; it holds nothing of ours.
    std::unique_lock<std::mutex> held(reads->lock);
    if (!reads->ended.wait_for(held, std::chrono::milliseconds(quitWaitMs), [this] { return reads->running == 0; }))
        juce::Logger::writeToLog("SF2: leitura de banco ainda em curso ao sair; seguindo sem ela");
}

bool SoundFontChannelLoads::start(int channel, const juce::File& file, int presetIndex, bool applyDefaults, Done done)
{
    return begin(channel, file, presetIndex, applyDefaults, false, std::move(done));
}

bool SoundFontChannelLoads::startRestore(int channel, const juce::File& file, int presetIndex, Done done)
{
    return begin(channel, file, presetIndex, false, true, std::move(done));
}

bool SoundFontChannelLoads::holdsBankOf(const juce::File& file) const
{
    return banks != nullptr && banks->holdsBankOf(file.getFullPathName());
}

bool SoundFontChannelLoads::begin(int channel, const juce::File& file, int presetIndex, bool applyDefaults,
                                  bool restoring, Done done)
{
    if (!tavrel::engine::isValidChannel(channel) || reads->leaving.load())
        return false;
    auto job = std::make_shared<Job>();
    job->restoring = restoring;
    job->owner = this;
    job->reads = reads;
    job->banks = banks;
    job->channel = channel;
    job->file = file;
    job->presetIndex = presetIndex;
    job->rate = host.engineRate ? host.engineRate() : 0.0;
    job->applyDefaults = applyDefaults;
    job->done = std::move(done);
    // Taken before the thread starts, so the host has already been told to supersede earlier loads
    // even if the launch fails.
    job->token = host.supersede ? host.supersede(channel) : 0;
    {
        // Counted before the launch, so the thread's decrement can't come first.
        std::lock_guard<std::mutex> held(reads->lock);
        ++reads->running;
    }
    try
    {
        std::thread(run, job).detach();
    }
    catch (...)
    {
        std::lock_guard<std::mutex> held(reads->lock);
        --reads->running;
        reads->ended.notify_all();
        juce::Logger::writeToLog("SF2: nao foi possivel iniciar a leitura de " + file.getFullPathName());
        return false;
    }
    // Storing after the launch is still in time: finish runs on the message thread, which is busy
    // here until begin returns.
    newest[(size_t) channel].store(job->token);
    if (host.changed)
        host.changed();
    return true;
}

void SoundFontChannelLoads::run(std::shared_ptr<Job> job)
{
    juce::Thread::setCurrentThreadName("TavrelDAW SF2");
    try
    {
        job->load = tavrelsf2::loadSoundFontForChannel(job->file, job->presetIndex, job->rate, job->banks.get());
    }
    catch (...)
    {
        // Whatever was thrown is reported as out of memory; an exception escaping the thread
        // function would end the program.
        job->load = {};
        job->load.errorText = tavrelsf2::describeSoundFontLoadError(tavrelsf2::SoundFontLoadError::outOfMemory);
    }
    // Copied out because the job is released before the count goes down.
    auto reads = job->reads;
    // The bank goes to the message thread; when there is none to take it (the
    // program is ending), it is freed here, off the audio thread.
    if (!reads->leaving.load())
        juce::MessageManager::callAsync([job] {
            // Tested on the message thread, where the owner is also destroyed, so it can't vanish
            // between the test and the call.
            if (auto* owner = job->owner.get())
                owner->finish(*job);
        });
    // Let go before the read counts as ended: if nothing was posted, this job's hold on the bank
    // is gone by the time stop wakes.
    job.reset();
    std::lock_guard<std::mutex> held(reads->lock);
    --reads->running;
    reads->ended.notify_all();
}

void SoundFontChannelLoads::finish(Job& job)
{
    // The engine is going: nothing more is installed.
    if (reads->leaving.load())
        return;
    const auto c = (size_t) job.channel;
    const bool current = newest[c].load() == job.token && (!host.isCurrent || host.isCurrent(job.channel, job.token));
    // A newer load's token stays: if this job carries 5 and newest holds 7, the 7 remains and this
    // bank is dropped.
    if (newest[c].load() == job.token)
        newest[c].store(0);
    if (!current)
    {
        // Another choice came after this one: its bank is let go, here, off the audio thread.
        job.load = {};
        if (host.changed)
            host.changed();
        return;
    }
    // Copied first, because the load is moved into install below and done still needs the text.
    const auto errorText = job.load.errorText;
    const bool installed = job.load.succeeded() && host.install
                           && host.install(job.channel, job.file, std::move(job.load), job.applyDefaults, job.restoring);
    if (job.done)
        job.done(installed, errorText);
    if (host.changed)
        host.changed();
}

bool SoundFontChannelLoads::isLoading(int channel) const
{
    if (!tavrel::engine::isValidChannel(channel) || reads->leaving.load())
        return false;
    const auto token = newest[(size_t) channel].load();
    // A stored token can outlive its claim: another sound may have superseded the load before its
    // read ended, so the host is asked too.
    return token != 0 && (!host.isCurrent || host.isCurrent(channel, token));
}

int SoundFontChannelLoads::channelsLoading() const
{
    int n = 0;
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
        n += isLoading(c) ? 1 : 0;
    return n;
}

int SoundFontChannelLoads::readsInFlight() const
{
    std::lock_guard<std::mutex> held(reads->lock);
    return reads->running;
}
