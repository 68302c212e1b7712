/*
 * Records a take by writing video frames and up to two audio sources to separate files in a work
 * folder, then exporting them as one MP4. Recorder is a thin front over a shared Take, whose
 * thread does the encoding, the WAV writing and the export. start() prepares the folder and
 * queues, run() switches the sources on once the video file is open, and stop() stamps the end
 * time and lets run() drain what is queued. Frames and audio blocks are placed by their
 * millisecond stamps against the take's start and stop times. The first error recorded ends the
 * take and keeps the work folder.
 */
#include "studio/Recorder.h"
#include "platform/OutsidePath.h"

#include "studio/Mp4VideoWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace tavrelstudio
{
namespace
{
// removeOldWorkFolders finds leftovers by this prefix, so folders made under a different one would
// not be swept.
const juce::String workFolderPrefix(".tavreldaw-recording-");

// "x.mp4" when free, else "x (2).mp4", "x (3).mp4"... (the framework's own
// sibling leaves out the space before the bracket).
juce::File nonexistentSibling(const juce::File& destination)
{
    if (!destination.exists())
        return destination;
    const auto folder = destination.getParentDirectory();
    const auto stem = destination.getFileNameWithoutExtension();
    const auto extension = destination.getFileExtension();
    for (int n = 2;; ++n)
    {
        auto candidate = tavrel::paths::plainChild(folder, stem + " (" + juce::String(n) + ")" + extension);
        if (!candidate.exists())
            return candidate;
    }
}

double nowMs() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

// One WAV file of a take and where its frames fall on the take's time line.
struct RecorderTrackState
{
    // Null until the first block that falls inside the take, which also supplies the format.
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::File file;
    double offsetSeconds = 0.0;
    float gain = 1.0f;
    float peak = 0.0f;
    double sampleRate = 0.0;
    // Stream position the next block must start at; any other value means lost audio.
    int64_t expectedPosition = 0;
    uint64_t generation = 0;
    float runningPeak = 0.0f;
};

// Takes whose owner was destroyed while they were still running: they finish
// on their own thread and are released by a later recorder. Never destroyed at
// exit, so no thread is waited for then.
juce::CriticalSection& leftTakesLock()
{
    static auto* lock = new juce::CriticalSection();
    return *lock;
}

// Access only while holding leftTakesLock().
std::vector<std::shared_ptr<Recorder::Take>>& leftTakes()
{
    static auto* takes = new std::vector<std::shared_ptr<Recorder::Take>>();
    return *takes;
}
} // namespace

// Held by shared_ptr so that it can outlive its Recorder. The lock guards errorText and
// noticeText; flags, times and counters that other threads poll are atomic. The plain settings are
// written by start() before the thread launches.
class Recorder::Take : public juce::Thread
{
public:
    Take(std::shared_ptr<VisualState> vs, std::shared_ptr<AudioTap> program, std::shared_ptr<AudioTap> microphone)
        : juce::Thread("TavrelDAW Video Encoder"), visualState(std::move(vs)), programTap(std::move(program)),
          microphoneTap(std::move(microphone)), exportFunction(exportMp4WithAudio)
    {}

    bool start(const juce::File& destination, bool wantProgram, bool wantMicrophone, float progGain, float micGain);
    void stop();
    void fail(const juce::String& text)
    {
        const juce::ScopedLock sl(lock);
        if (errorText.isEmpty())
            errorText = text;
    }
    bool hasError() const
    {
        const juce::ScopedLock sl(lock);
        return errorText.isNotEmpty();
    }
    void run() override;

    std::atomic<int32_t> framesWritten { 0 };
    std::atomic<double> encodeSeconds { 0.0 };
    std::shared_ptr<VisualState> visualState;
    std::shared_ptr<AudioTap> programTap;
    std::shared_ptr<AudioTap> microphoneTap;
    juce::File outputFile;
    juce::File workFolder;
    juce::CriticalSection lock;
    juce::String errorText;
    juce::String noticeText;
    int32_t width = 1280, height = 720;
    // True before the first start, so stop() on a take that never ran, as the destructor may call
    // it, records no stop time.
    std::atomic<bool> stopRequested { true };
    std::atomic<bool> finished { false };
    std::atomic<bool> started { false };
    std::atomic<double> stopTimeMs { 0.0 };
    // 0.0 means that the sources have not been switched on yet; elapsedSeconds() relies on it.
    std::atomic<double> startTimeMs { 0.0 };
    bool recordProgram = false, recordMicrophone = false;
    float programGain = 1.0f, microphoneGain = 1.0f;
    int64_t programDropBaseline = 0, microphoneDropBaseline = 0;
    ExportFunction exportFunction;

private:
    // Empties the queue from the reading side, one block at a time, without looking at the
    // contents.
    static void discardReady(AudioTap* tap)
    {
        if (tap == nullptr)
            return;
        int s1, n1, s2, n2;
        for (;;)
        {
            tap->fifo.prepareToRead(1, s1, n1, s2, n2);
            if (n1 + n2 < 1)
                return;
            tap->fifo.finishedRead(1);
        }
    }
    void switchSourcesOff()
    {
        visualState->recording = false;
        if (programTap != nullptr)
            programTap->recording = false;
        if (microphoneTap != nullptr)
            microphoneTap->recording = false;
    }
    bool writeTapBlock(RecorderTrackState& state, const AudioTap::Block& block, const juce::File& file, float gain);
    void writeTap(AudioTap& tap, RecorderTrackState& state, const juce::File& file, float gain,
                  const juce::String& failureText);
    void writePendingAudio();

    RecorderTrackState programTrack, microphoneTrack;
};

bool Recorder::Take::start(const juce::File& destination, bool wantProgram, bool wantMicrophone, float progGain,
                           float micGain)
{
    if (isThreadRunning() || !isMp4RecordingAvailable())
        return false;
    if ((wantProgram && programTap == nullptr) || (wantMicrophone && microphoneTap == nullptr))
    {
        fail("A fonte de audio selecionada nao esta conectada.");
        return false;
    }
    // One audible source is enough. A second source with gain 0 is still recorded as long as the
    // first has a gain above 0.
    if (!((wantProgram && progGain > 0.0f) || (wantMicrophone && micGain > 0.0f)))
    {
        fail("Selecione uma fonte de audio com volume antes de gravar.");
        return false;
    }
    // Any frame width other than 1280 is recorded as 1920 × 1080.
    if (visualState->frameWidth.load() == 1280)
    {
        width = 1280;
        height = 720;
    }
    else
    {
        width = 1920;
        height = 1080;
    }
    outputFile = nonexistentSibling(destination);
    const auto folder = outputFile.getParentDirectory();
    removeOldWorkFolders(folder, juce::Time::getCurrentTime());
    // Placed beside the output file so that the final move stays on one volume. The random name
    // keeps takes in the same folder apart.
    workFolder = tavrel::paths::plainChild(folder, workFolderPrefix + juce::Uuid().toString());
    if (auto r = workFolder.createDirectory(); r.failed())
    {
        fail(r.getErrorMessage());
        return false;
    }
    recordProgram = wantProgram && programTap != nullptr;
    recordMicrophone = wantMicrophone && microphoneTap != nullptr;
    programGain = progGain;
    microphoneGain = micGain;

    // These must be reset before startThread(), since run() reads stopRequested early and would
    // treat an old value as a cancelled take.
    stopRequested = false;
    finished = false;
    started = false;
    framesWritten = 0;
    stopTimeMs = 0.0;
    startTimeMs = 0.0;
    // The taps are switched off before the queues are emptied, so that leftovers of an earlier
    // take do not reach this one.
    if (programTap != nullptr)
        programTap->recording = false;
    if (microphoneTap != nullptr)
        microphoneTap->recording = false;
    discardReady(programTap.get());
    discardReady(microphoneTap.get());
    visualState->discardFrames();
    startThread();
    return true;
}

void Recorder::Take::stop()
{
    // The exchange lets only the first call stamp the stop time; later calls just repeat the
    // switching off.
    if (!stopRequested.exchange(true))
        stopTimeMs = nowMs();
    switchSourcesOff();
    // Cuts short the wait in run(), so the stop is noticed at once.
    notify();
}

bool Recorder::Take::writeTapBlock(RecorderTrackState& state, const AudioTap::Block& block, const juce::File& file,
                                   float gain)
{
    // 0.0 tells framesInsideTake that there is no end yet.
    const double limit = stopRequested.load() ? stopTimeMs.load() : 0.0;
    const auto range = framesInsideTake(startTimeMs.load(), limit, block);
    // A block wholly outside the take is skipped and counts as success.
    if (range.first >= range.last)
        return true;

    if (state.writer == nullptr)
    {
        auto stream = std::make_unique<juce::FileOutputStream>(file, 32768);
        if (stream->failedToOpen())
            return false;
        juce::WavAudioFormat wav;
        // JUCE takes over the stream only if a writer is returned; on failure the unique_ptr still
        // owns and frees it.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), block.sampleRate, 2, 24, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns it now
        state.writer = std::move(writer);
        state.sampleRate = block.sampleRate;
        state.generation = block.generation;
        state.expectedPosition = block.position + range.first;
        state.file = file;
        // Where this file begins on the take's time line. A block starting 10 ms after the take
        // gives 0.01. One starting 4 ms before it at 48000 Hz has first = 192, so -0.004 + 0.004
        // gives 0; max removes a tiny negative rounding rest.
        state.offsetSeconds =
            std::max(0.0, (block.startTimeMs - startTimeMs.load()) / 1000.0 + range.first / block.sampleRate);
        state.gain = gain;
        state.peak = 0.0f;
    }
    // A WAV file has a single sample rate, and positions are only compared within one generation,
    // so a change ends the take.
    if (block.generation != state.generation || block.sampleRate != state.sampleRate)
    {
        fail("O dispositivo de audio mudou durante a gravacao. Os arquivos parciais foram preservados.");
        return false;
    }
    // A first block at position 1000 with 512 frames and first = 192 sets 1192 when the file is
    // opened and 1512 after writing, so the next block has to start at 1512.
    if (block.position + range.first != state.expectedPosition)
    {
        fail("Houve perda de blocos de audio. Os arquivos parciais foram preservados.");
        return false;
    }
    // Samples are stored without the gain, which travels with the track to the export function.
    const float* channels[] = { block.left + range.first, block.right + range.first };
    if (!state.writer->writeFromFloatArrays(channels, 2, range.last - range.first))
        return false;
    for (int i = range.first; i < range.last; ++i)
        state.runningPeak = std::max(state.runningPeak, std::max(std::abs(block.left[i]), std::abs(block.right[i])));
    state.peak = state.runningPeak;
    state.expectedPosition = block.position + range.last;
    return true;
}

void Recorder::Take::writeTap(AudioTap& tap, RecorderTrackState& state, const juce::File& file, float gain,
                              const juce::String& failureText)
{
    int s1, n1, s2, n2;
    for (;;)
    {
        tap.fifo.prepareToRead(1, s1, n1, s2, n2);
        if (n1 + n2 < 1)
            return;
        const auto& block = tap.blocks[(size_t) (n1 > 0 ? s1 : s2)];
        // A later failure never replaces the first one (fail keeps the first).
        if (!writeTapBlock(state, block, file, gain))
            fail(failureText);
        // Released only after the block has been written, because the producer may then reuse the
        // slot. A failed block is released too, so the queue still drains.
        tap.fifo.finishedRead(1);
    }
}

void Recorder::Take::writePendingAudio()
{
    if (recordProgram)
        writeTap(*programTap, programTrack, workFolder.getChildFile("daw.wav"), programGain,
                 "Nao foi possivel gravar o audio da DAW.");
    if (recordMicrophone)
        writeTap(*microphoneTap, microphoneTrack, workFolder.getChildFile("microfone.wav"), microphoneGain,
                 "Nao foi possivel gravar o microfone.");
}

// Runs the whole take: open the video, switch the sources on, move frames and audio until stopped
// or failed, close the files, then export. Failures are noted through fail() and the closing steps
// still run, so partial files are finished as far as possible.
void Recorder::Take::run()
{
    programTrack = {};
    microphoneTrack = {};
    const auto videoFile = workFolder.getChildFile("video.mov");
    // Created on this thread because the writer refuses calls from any other.
    auto writer = Mp4VideoWriter::create();
    if (auto r = writer->open(videoFile, width, height); r.failed())
        fail(r.getErrorMessage());
    else if (stopRequested.load())
        fail("Gravacao cancelada antes de iniciar.");
    else
    {
        discardReady(programTap.get());
        discardReady(microphoneTap.get());
        // Only drops after this point count against the take, so the baselines are read before the
        // taps are switched on.
        programDropBaseline = programTap != nullptr ? programTap->droppedBlocks.load() : 0;
        microphoneDropBaseline = microphoneTap != nullptr ? microphoneTap->droppedBlocks.load() : 0;
        // Set before the sources are switched on, so that whatever they deliver can be placed
        // against it.
        startTimeMs = nowMs();
        if (programTap != nullptr)
            programTap->recording = recordProgram;
        if (microphoneTap != nullptr)
            microphoneTap->recording = recordMicrophone;
        visualState->recording = true;
        started = true;
        // A stop() that came while the sources were being switched on may have had its switching
        // off undone. Calling it again repeats that and keeps the first stop time.
        if (stopRequested.load())
            stop();
    }

    bool anyFrame = false;
    double lastFrameSeconds = 0.0;
    while (!hasError())
    {
        writePendingAudio();
        VisualState::Frame frame;
        if (visualState->popFrame(frame))
        {
            const bool stopping = stopRequested.load();
            // After a stop the frame queue is still drained, but frames stamped later than the
            // stop are dropped.
            if (!stopping || frame.timeMs <= stopTimeMs.load())
            {
                double seconds = (frame.timeMs - startTimeMs.load()) / 1000.0;
                // The first frame is moved to 0 so that the video covers the take from its start.
                // With a start at 1000 ms, a first frame at 1040 ms gets 0 and a next one at 1073
                // ms gets 0.073.
                if (seconds <= 0.0 || !anyFrame)
                    seconds = 0.0;
                if (auto r = writer->writeFrame(frame.image, seconds); r.failed())
                {
                    fail(r.getErrorMessage());
                    break;
                }
                framesWritten.fetch_add(1);
                encodeSeconds = writer->getEncodeSeconds();
                lastFrameSeconds = std::max(lastFrameSeconds, seconds);
                anyFrame = true;
            }
        }
        else
        {
            if (stopRequested.load())
                break;
            wait(3);
        }
    }

    // Reached when an error ended the loop: the take still needs an end time for trimming the
    // audio and for the duration.
    if (!stopRequested.load())
    {
        stopRequested = true;
        stopTimeMs = nowMs();
        switchSourcesOff();
    }
    // Blocks captured before the stop may still be queued; writeTapBlock trims them to the stop
    // time.
    writePendingAudio();
    // Destroying the writers completes the WAV files, which has to happen before the export reads
    // them.
    programTrack.writer.reset();
    microphoneTrack.writer.reset();

    // The baselines belong to this take only if it got as far as switching the sources on.
    if (started.load())
    {
        if ((recordProgram && programTap->droppedBlocks.load() != programDropBaseline)
            || (recordMicrophone && microphoneTap->droppedBlocks.load() != microphoneDropBaseline))
            fail("Perda de audio durante a gravacao; arquivos parciais preservados.");
    }
    // The track's file is set only when a WAV was opened, so an empty one means no block fell
    // inside the take. This text appears only if no earlier error was recorded.
    if (recordProgram && !programTrack.file.existsAsFile())
        fail("Nenhum audio chegou da DAW. Abra o Studio dentro do TavrelDAW.");
    if (recordMicrophone && !microphoneTrack.file.existsAsFile())
        fail("Nenhum audio chegou do microfone.");
    if (framesWritten.load() <= 0)
        fail("Nenhum quadro foi recebido. Deixe a janela do Studio visivel durante a gravacao.");

    const double duration = takeDuration(started.load() ? startTimeMs.load() : 0.0,
                                         started.load() ? stopTimeMs.load() : 0.0, lastFrameSeconds, anyFrame);
    // finish() refuses a video without frames. It is called even after an error, so that the
    // partial video is closed properly.
    if (framesWritten.load() > 0)
        if (auto r = writer->finish(duration); r.failed())
            fail(r.getErrorMessage());

    if (!hasError())
    {
        std::vector<RecordedTrack> tracks;
        for (auto* t : { &programTrack, &microphoneTrack })
            if (t->file.existsAsFile())
                tracks.push_back({ t->file, t->offsetSeconds, t->gain, t->peak });
        const auto finalFile = workFolder.getChildFile("final.mp4");
        auto r = exportFunction ? exportFunction(videoFile, tracks, finalFile, duration)
                                : juce::Result::fail("Nao foi possivel preparar a exportacao MP4");
        // The output name is filled only after a successful export. On failure the work folder
        // stays, since it holds the partial files.
        if (r.wasOk() && !finalFile.moveFileTo(outputFile))
            r = juce::Result::fail("Nao foi possivel mover o video para a pasta escolhida.");
        if (r.failed())
            fail(r.getErrorMessage());
        else
            workFolder.deleteRecursively(false);
    }

    if (!hasError())
    {
        // The peaks are measured before gain, so a source turned down to 0 is not reported as
        // silent. If both are silent, the DAW text is shown.
        const bool programSilent = recordProgram && programTrack.peak < 1e-7f;
        const bool microphoneSilent = recordMicrophone && microphoneTrack.peak < 1e-7f;
        if (programSilent || microphoneSilent)
        {
            const juce::ScopedLock sl(lock);
            noticeText = programSilent ? juce::String::fromUTF8(
                             "V\xc3\xad"
                             "deo salvo, mas n\xc3\xa3o houve sinal da DAW. Confira o instrumento e o MIDI.")
                                       : juce::String::fromUTF8("V\xc3\xad"
                                                                "deo salvo, mas o microfone n\xc3\xa3o recebeu sinal. "
                                                                "Confira a entrada selecionada.");
        }
    }
    writer.reset();
    // Set last, so that whoever polls finished() finds the files closed and the texts final.
    finished = true;
}

// ---------------------------------------------------------------------------

Recorder::Recorder(std::shared_ptr<VisualState> visualState, std::shared_ptr<AudioTap> programTap,
                   std::shared_ptr<AudioTap> microphoneTap)
    : take(std::make_shared<Take>(std::move(visualState), std::move(programTap), std::move(microphoneTap)))
{
    // Each new recorder releases the left-over takes whose threads have ended; destroying those
    // does not wait.
    const juce::ScopedLock sl(leftTakesLock());
    auto& left = leftTakes();
    left.erase(std::remove_if(left.begin(), left.end(), [](const auto& t) { return !t->isThreadRunning(); }),
               left.end());
}

Recorder::~Recorder()
{
    take->stop();
    // Waiting without limit would freeze the window behind a hung export; a
    // take still running after the wait finishes on its own thread and keeps
    // its work folder if it fails.
    if (!take->waitForThreadToExit(destructorWaitMs))
    {
        juce::Logger::writeToLog("STUDIO: a gravacao ainda nao terminou; ela continua em segundo plano.");
        const juce::ScopedLock sl(leftTakesLock());
        // This second reference keeps the take alive after the recorder's own one is gone.
        leftTakes().push_back(take);
    }
}

bool Recorder::start(const juce::File& destination, bool recordProgram, bool recordMicrophone, float programGain,
                     float microphoneGain)
{
    return take->start(destination, recordProgram, recordMicrophone, programGain, microphoneGain);
}

void Recorder::stop()
{
    take->stop();
}

// Also ends a running take, because the loop in run() checks for an error on each pass.
void Recorder::fail(const juce::String& text)
{
    take->fail(text);
}

bool Recorder::finished() const noexcept
{
    return take->finished.load();
}

bool Recorder::started() const noexcept
{
    return take->started.load();
}

bool Recorder::stopRequested() const noexcept
{
    return take->stopRequested.load();
}

juce::String Recorder::getErrorText() const
{
    const juce::ScopedLock sl(take->lock);
    return take->errorText;
}

juce::String Recorder::getNoticeText() const
{
    const juce::ScopedLock sl(take->lock);
    return take->noticeText;
}

juce::File Recorder::getOutputFile() const
{
    // Read without the lock: start() sets it before launching the thread and run() leaves it
    // unchanged.
    return take->outputFile;
}

juce::File Recorder::getWorkFolder() const
{
    return take->workFolder;
}

int Recorder::getFramesWritten() const noexcept
{
    return take->framesWritten.load();
}

double Recorder::getEncodeSeconds() const noexcept
{
    return take->encodeSeconds.load();
}

// Stays at 0 until the sources are switched on, then follows the clock and freezes at the stop
// time.
double Recorder::elapsedSeconds() const noexcept
{
    const double start = take->startTimeMs.load();
    if (start == 0.0)
        return 0.0;
    const double end = take->stopRequested.load() ? take->stopTimeMs.load() : nowMs();
    return std::max(0.0, end - start) / 1000.0;
}

// To be set before start(), as run() reads it without a lock. An empty function makes the export
// fail with a message.
void Recorder::setExportFunction(ExportFunction f)
{
    take->exportFunction = std::move(f);
}

// Returns the half-open range of frames inside the take. A block at 1000 ms with 480 frames at
// 48000 Hz, a take start of 1004 and a limit of 1006 give first = 192 and last = 288. A block
// wholly before the start gives first = last = 480, which is empty.
Recorder::FrameRange Recorder::framesInsideTake(double takeStartMs, double limitMs,
                                                const AudioTap::Block& block) noexcept
{
    const int n = block.numSamples;
    const double rate = block.sampleRate;
    FrameRange range;
    range.first = (int) std::clamp(std::ceil((takeStartMs - block.startTimeMs) * rate / 1000.0), 0.0, (double) n);
    range.last = n;
    if (limitMs > 0.0 && limitMs < block.startTimeMs + n * 1000.0 / rate)
        range.last = (int) std::clamp(std::floor((limitMs - block.startTimeMs) * rate / 1000.0), 0.0, (double) n);
    return range;
}

// The last frame is granted at least 1/30 s. Start 1000, stop 3000 and a last frame at 1.99 s give
// max(2.0, 2.023) = 2.023, which keeps the end after the last frame, as Mp4VideoWriter::finish
// demands.
double Recorder::takeDuration(double startTimeMs, double stopTimeMs, double lastFrameSeconds, bool anyFrame) noexcept
{
    const double wall = startTimeMs > 0.0 ? std::max(0.0, (stopTimeMs - startTimeMs) / 1000.0) : 0.0;
    return anyFrame ? std::max(wall, lastFrameSeconds + 1.0 / 30.0) : wall;
}

int Recorder::removeOldWorkFolders(const juce::File& folder, juce::Time now)
{
    int removed = 0;
    // Folders changed within the last 24 hours are kept, since they may belong to a running take
    // or hold files from a recent failure.
    const auto cutoff = now - juce::RelativeTime::seconds(86400.0);
    for (const auto& child : folder.findChildFiles(juce::File::findDirectories, false, workFolderPrefix + "*",
                                                   juce::File::FollowSymlinks::no))
    {
        // A link with a work folder's name is left alone: deleting through it
        // would reach whatever folder it points to.
        if (child.isSymbolicLink() || !child.getFileName().startsWith(workFolderPrefix))
            continue;
        // false keeps the deletion from following links inside the folder. Only folders deleted
        // completely are counted.
        if (child.getLastModificationTime() < cutoff && child.deleteRecursively(false))
            ++removed;
    }
    return removed;
}
} // namespace tavrelstudio
