#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
class FileChooser;
}

// The stems player: up to four audio files streamed from disk through a
// read-ahead thread and added, sample-accurately, to the device output after
// the graph has run, with an optional metronome click at the active scene's
// tempo. It is the first output stage of the device callback.
//
// Threads: construction, destruction, chooseStems, loadFiles, startPlayback,
// stopPlayback and setClickOn on the message thread; prepare and release at
// device start and stop (the device does not call back meanwhile); mixInto on
// the audio thread (no allocation; the transports copy from their read-ahead
// buffers under the framework's own short transport lock). The loaded flags,
// gains, playing, click and tempo values are atomics. Disk reading happens on
// the "TavrelDAW Playback Read-Ahead" thread.
class StemsPlayer
{
public:
    static constexpr int numStems = 4;

    StemsPlayer();
    ~StemsPlayer();

    // The active scene's tempo in BPM (not finite when there is none); read
    // when stems are loaded. Message thread.
    std::function<double()> sceneTempo;

    // Opens the file chooser; its answer loads the chosen files (loadFiles).
    void chooseStems();
    // Loads the first four files into slots 1..4 in order (unreadable or
    // missing files leave their slot as it was); when any loaded, takes the
    // scene tempo, switches the click off, starts playback and logs. Returns
    // the number of stems loaded.
    int loadFiles(const juce::Array<juce::File>& files);
    // A reader for a stem file, or none when it cannot be read; an MP3 starts
    // and ends where its encoder's tag says the music does (GaplessMp3Reader).
    std::unique_ptr<juce::AudioFormatReader> createReader(const juce::File& file);
    void startPlayback();
    void stopPlayback();
    void setClickOn(bool on) noexcept { clickOn.store(on); }
    bool isClickOn() const noexcept { return clickOn.load(); }
    bool isPlaying() const noexcept { return playing.load(); }
    double getTempo() const noexcept { return tempo.load(); }
    bool isLoaded(int stem) const noexcept;
    juce::File getFile(int stem) const;
    bool isReadAheadRunning() const noexcept { return readAheadRunning; }

    // Device start and stop.
    void prepare(double sampleRate, int bufferSize);
    void release();
    // Audio thread: adds the playing stems and the click into the outputs.
    void mixInto(float* const* outputs, int numOutputs, int numSamples) noexcept;

    static constexpr float clickFirstBeatLevel = 0.055f, clickOtherBeatLevel = 0.035f;
    static constexpr int clickLengthSamples = 48;

private:
    struct Stem
    {
        juce::AudioTransportSource transport;
        std::unique_ptr<juce::AudioFormatReaderSource> source;
        juce::File file;
    };

    void mixStem(Stem& stem, float gain, float* const* outputs, int numOutputs, int numSamples) noexcept;
    void addClick(float* const* outputs, int numOutputs, int numSamples) noexcept;

    juce::AudioFormatManager formats;
    juce::TimeSliceThread readAhead { "TavrelDAW Playback Read-Ahead" };
    bool readAheadRunning = false;
    std::array<Stem, numStems> stems;
    std::array<std::atomic<std::uint8_t>, numStems> loaded {};
    std::array<std::atomic<float>, numStems> gains {};
    std::atomic<bool> playing { false };
    std::atomic<bool> clickOn { false };
    std::atomic<double> tempo { 120.0 };
    std::atomic<bool> clickReset { false };
    std::unique_ptr<juce::FileChooser> chooser;

    // Audio-thread state, set up by prepare.
    juce::AudioBuffer<float> mix;
    int mixCapacity = 0;
    double sampleRate = 44100.0;
    std::int64_t clickPosition = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(StemsPlayer)
    JUCE_DECLARE_NON_COPYABLE(StemsPlayer)
};
