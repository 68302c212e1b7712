#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The one reader per process of the synth's operating-system waves: a thread
// named "Nord OS waves" that reads the update file it was handed, logs how many
// waves it found and publishes them to the synth voices (NordSynth's firmware
// wave list, which keeps every published list for the life of the process).
// Every engine of the process shares it through `shared()`; a later engine
// makes a new one once all engines let theirs go.
//
// Thread contract: `handOver` from any thread but the audio thread (it may wait
// for a read under way to end); the hand-over is serialised by a lock of its
// own, so only a new path restarts the reader. `findUpdateFile` reads folders.
class NordFirmwareWavesReader : private juce::Thread
{
public:
    NordFirmwareWavesReader();
    ~NordFirmwareWavesReader() override;

    // The process's reader (made on first need).
    static std::shared_ptr<NordFirmwareWavesReader> shared();

    // Reads `path` on the reader thread unless it is empty or the path last
    // handed over (to any reader of the process). Waits for a read under way.
    void handOver(const juce::String& path);

    // The newest update file ("*Nord Stage 4 OS*" with the extension zip, exe
    // or bin; the later modification time wins) in the library data folders,
    // and, without a stage-keyboard folder override or a QA data folder, in
    // the user's Downloads and Downloads/Nord. Empty when there is none.
    static juce::String findUpdateFile();

    // Waits until the current read, if any, has ended (tests). False on time-out.
    bool waitUntilIdle(int timeoutMs);

private:
    void run() override;

    juce::CriticalSection pathLock;
    juce::String path;
};
