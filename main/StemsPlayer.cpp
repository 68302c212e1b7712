/*
 * Plays a set of audio files together and adds them, with an optional metronome click, to the
 * device's output buffers. Loading gives each file its own transport, with one shared background
 * thread reading ahead for them, and then starts playback. The device callback pulls the
 * transports through a stereo scratch buffer that prepare() must size first. Loading, starting and
 * stopping reach the callback through atomics, while the click position is advanced by the
 * callback itself.
 */
#include "main/StemsPlayer.h"
#include "platform/ChooserFolder.h"

#include "main/detail/GaplessMp3Reader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

StemsPlayer::StemsPlayer()
{
    // The basic formats: WAV, AIFF, FLAC, Ogg Vorbis and MP3 (the framework's
    // own decoder, enabled for the audio-formats module in the build).
    formats.registerBasicFormats();
    for (auto& g : gains)
        g.store(1.0f);
    readAhead.startThread();
    // When the thread could not start, loadFiles gives the transports no read-ahead buffer and
    // they read the file directly.
    readAheadRunning = readAhead.isThreadRunning();
}

StemsPlayer::~StemsPlayer()
{
    stopPlayback();
    // The transports hold plain pointers to the stems' sources and to the read-ahead thread, so
    // they are detached before the thread stops and the members are destroyed.
    for (auto& s : stems)
        s.transport.setSource(nullptr);
    readAhead.stopThread(2000);
    chooser.reset();
}

bool StemsPlayer::isLoaded(int stem) const noexcept
{
    return stem >= 0 && stem < numStems && loaded[(size_t) stem].load() != 0;
}

juce::File StemsPlayer::getFile(int stem) const
{
    return stem >= 0 && stem < numStems ? stems[(size_t) stem].file : juce::File();
}

void StemsPlayer::chooseStems()
{
    chooser = std::make_unique<juce::FileChooser>("Abrir playback / stems (selecione ate 4 arquivos)",
                                                  tavrelplatform::chooserfolder::special(juce::File::userMusicDirectory),
                                                  "*.wav;*.flac;*.mp3;*.aiff");
    // The dialog is asynchronous and the player may be destroyed while it is open; the weak
    // reference then turns the answer into nothing. A cancelled dialog yields an empty list, which
    // loadFiles ignores.
    juce::WeakReference<StemsPlayer> weak(this);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::canSelectMultipleItems,
                         [weak](const juce::FileChooser& fc) {
                             if (auto* self = weak.get())
                             {
                                 self->loadFiles(fc.getResults());
                                 // Not deleted inside its own callback.
                                 juce::MessageManager::callAsync([weak] {
                                     if (auto* s = weak.get())
                                         s->chooser.reset();
                                 });
                             }
                         });
}

// File i goes to stem i, and files beyond numStems are ignored. A missing or unreadable file
// leaves its stem as it was: with the second of three files unreadable, stems 0 and 2 change and
// the result is 2.
int StemsPlayer::loadFiles(const juce::Array<juce::File>& files)
{
    int loadedCount = 0;
    for (int i = 0; i < juce::jmin(files.size(), numStems); ++i)
    {
        const auto& file = files.getReference(i);
        if (!file.existsAsFile())
            continue;
        auto reader = createReader(file);
        if (reader == nullptr)
            continue;
        // Copied now because the next line releases the reader to the source, which deletes it
        // later.
        const double sourceRate = reader->sampleRate;
        auto source = std::make_unique<juce::AudioFormatReaderSource>(reader.release(), true);
        auto& stem = stems[(size_t) i];
        stem.transport.stop();
        // The transport must let go of the old source before the assignment below destroys it.
        stem.transport.setSource(nullptr, 0, nullptr, 0.0, 2);
        stem.source = std::move(source);
        // The read-ahead of 32768 samples is about 0.74 s at 44.1 kHz. Passing the file's own rate
        // lets the transport resample to the device rate.
        stem.transport.setSource(stem.source.get(), readAheadRunning ? 32768 : 0,
                                 readAheadRunning ? &readAhead : nullptr, sourceRate, 2);
        stem.file = file;
        // Set only after the source is in place; the callback skips a stem until it sees this
        // flag.
        loaded[(size_t) i].store(1);
        ++loadedCount;
    }
    if (loadedCount == 0)
        return 0;

    // NaN stands for no scene tempo, and the previous tempo then stays. A finite one is limited,
    // so 20 BPM becomes 30.
    const double sceneBpm = sceneTempo ? sceneTempo() : std::nan("");
    if (std::isfinite(sceneBpm))
        tempo.store(juce::jlimit(30.0, 300.0, sceneBpm));
    clickOn.store(false);
    startPlayback();
    juce::Logger::writeToLog("PLAYBACK: " + juce::String(juce::jmin(files.size(), numStems)) + " stem(s) carregado(s)");
    return loadedCount;
}

std::unique_ptr<juce::AudioFormatReader> StemsPlayer::createReader(const juce::File& file)
{
    return GaplessMp3Reader::open(formats, file);
}

void StemsPlayer::startPlayback()
{
    bool any = false;
    for (size_t i = 0; i < stems.size(); ++i)
        any = any || loaded[i].load() != 0;
    if (any)
    {
        // The callback owns the click position, so a restart is only requested here, before
        // playing is set, and the first mixed block begins on beat one.
        clickReset.store(true);
        for (auto& s : stems)
            if (s.source != nullptr)
                s.transport.start();
    }
    // With no stem loaded this stores false, and mixInto then adds neither stems nor click.
    playing.store(any);
    juce::Logger::writeToLog("PLAYBACK: iniciado");
}

void StemsPlayer::stopPlayback()
{
    // A playing transport's stop() waits a while for the callback to pull its fading last block.
    // mixInto does that only while playing is true, so the flag is cleared afterwards.
    for (auto& s : stems)
        s.transport.stop();
    playing.store(false);
}

void StemsPlayer::prepare(double rate, int bufferSize)
{
    const int capacity = juce::jmax(bufferSize, 2048);
    if (capacity != mixCapacity || mix.getNumChannels() != 2)
    {
        // Storage rounded up to a multiple of 4 samples.
        mix.setSize(2, (capacity + 3) & ~3, false, true, false);
        // Keeps the unrounded size, which mixStem uses as its chunk limit: 2050 samples are stored
        // as 2052 but used as 2050.
        mixCapacity = capacity;
    }
    mix.clear();
    for (auto& s : stems)
        s.transport.prepareToPlay(capacity, rate);
    sampleRate = rate;
    clickPosition = 0;
}

void StemsPlayer::release()
{
    for (auto& s : stems)
        s.transport.releaseResources();
}

void StemsPlayer::mixInto(float* const* outputs, int numOutputs, int numSamples) noexcept
{
    // A capacity below 1 must be refused, because the loop in mixStem advances by it and would
    // never end.
    if (!playing.load(std::memory_order_relaxed) || outputs == nullptr || numOutputs <= 0 || numSamples <= 0
        || mixCapacity < 1)
        return;
    if (clickReset.exchange(false))
        clickPosition = 0;

    for (size_t i = 0; i < stems.size(); ++i)
        if (loaded[i].load(std::memory_order_acquire) != 0)
            mixStem(stems[i], gains[i].load(std::memory_order_relaxed), outputs, numOutputs, numSamples);

    addClick(outputs, numOutputs, numSamples);
}

// Blocks larger than the scratch buffer are split: 5000 samples with a capacity of 2048 run as
// 2048, 2048 and 904. Outputs past the second receive the right channel.
void StemsPlayer::mixStem(Stem& stem, float gain, float* const* outputs, int numOutputs, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += mixCapacity)
    {
        const int chunk = juce::jmin(mixCapacity, numSamples - start);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::clear(mix.getWritePointer(c), chunk);
        juce::AudioSourceChannelInfo info(&mix, 0, chunk);
        stem.transport.getNextAudioBlock(info);
        for (int c = 0; c < 2; ++c)
        {
            auto* d = mix.getWritePointer(c);
            // NaN and infinity become silence, so a damaged file cannot pass them on to the shared
            // output. The limit is far above full scale and leaves normal peaks alone.
            for (int n = 0; n < chunk; ++n)
                d[n] = std::isfinite(d[n]) ? juce::jlimit(-24.0f, 24.0f, d[n]) : 0.0f;
        }
        // A mono stem reaches every output through channel 0 of the mix
        // (the transport copies a mono source into both channels).
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::addWithMultiply(outputs[c] + start, mix.getReadPointer(juce::jmin(c, 1)),
                                                             gain, chunk);
    }
}

void StemsPlayer::addClick(float* const* outputs, int numOutputs, int numSamples) noexcept
{
    if (!clickOn.load(std::memory_order_relaxed))
    {
        // The position keeps counting while the click is off, so switching it on during playback
        // lands on the running beat.
        clickPosition += numSamples;
        return;
    }
    // At 48 kHz and 120 BPM a beat lasts 24000 samples. The lower bound of 1 prevents a division
    // by zero when the rate is 0.
    const double samplesPerBeat = juce::jmax(sampleRate * 60.0 / tempo.load(std::memory_order_relaxed), 1.0);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto n = (double) clickPosition++;
        // Beat and phase come from the whole position, so no rounding error builds up. With 24000
        // samples per beat, position 100000 is beat 4 at phase 4000, and beat 4 is again the first
        // of its bar.
        const auto beat = std::floor(n / samplesPerBeat);
        const double phase = n - beat * samplesPerBeat;
        if (phase >= clickLengthSamples)
            continue;
        const bool first = std::fmod(beat, 4.0) == 0.0;
        // The level falls in a straight line from full at phase 0 towards zero at
        // clickLengthSamples; halfway through it is half.
        const float value =
            (first ? clickFirstBeatLevel : clickOtherBeatLevel) * (1.0f - (float) (phase / clickLengthSamples));
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                outputs[c][i] += value;
    }
}
