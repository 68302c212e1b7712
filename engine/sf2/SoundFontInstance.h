#pragma once

#include "engine/sf2/SoundFontStream.h"
#include "engine/sf2/SoundFontSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tavrelsf2
{
// One loaded SoundFont bank of one engine channel: the synthesizer (its first
// MIDI channel only), the bank's preset names and the current preset, with a
// small set of MIDI-like operations and a render call for the channel render
// loop.
//
// Thread contract: loadFromFile runs on the message thread (or any non-audio
// thread). Once published into a channel slot, every other operation is
// called only from the audio thread; none allocates, locks or does I/O. The
// instance is destroyed off the audio thread.
class SoundFontInstance
{
public:
    ~SoundFontInstance();

    // A new instance, or none on any failure (missing file, rate not positive,
    // unreadable or damaged bank, compressed samples, no memory). `error`
    // (optional) says why. voiceLimit is clamped to 16..256.
    static std::unique_ptr<SoundFontInstance> loadFromFile(const juce::File& file, double sampleRate, int voiceLimit,
                                                           SoundFontLoadError* error = nullptr);
    // A new instance playing a bank already read from `file` (another channel's,
    // or one kept after it left its channel): nothing is read from disk.
    static std::unique_ptr<SoundFontInstance> loadFromBank(std::shared_ptr<SoundFontBank> bank,
                                                           const juce::File& file, double sampleRate, int voiceLimit,
                                                           SoundFontLoadError* error = nullptr);

    // Audio thread.
    void programChange(unsigned presetIndex);
    void noteOn(unsigned key, float velocity);
    // The oldest start of the key ends (another note of the key keeps sounding).
    void noteOff(unsigned key);
    // Every voice of the key ends (or waits for the pedal).
    void releaseKey(unsigned key);
    // Whether noteOff or releaseKey of the key would end a sounding voice.
    bool holdsKey(unsigned key) const noexcept;
    void setSustain(bool on);
    void pitchBend(int value14);
    void allSoundOff();
    void allNotesOff();
    // Adds the bank's output into both buffers.
    void render(float* left, float* right, int numSamples);
    bool isIdle() const noexcept;
    int getRegionCount(int presetIndex) const noexcept;

    // Any thread after load (values fixed at load, except the current preset
    // which only the audio thread changes).
    const juce::String& getPath() const noexcept { return path; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getCurrentPreset() const noexcept { return currentPreset; }
    const juce::StringArray& getPresetNames() const noexcept { return presetNames; }
    int getPresetCount() const noexcept { return presetNames.size(); }
    const SoundFontSynth& getSynth() const noexcept { return *synth; }

    static constexpr int scratchSize = 8192;
    static constexpr int chunkSize = scratchSize / 2;
    static constexpr int maxNamedPresets = 65536;

private:
    SoundFontInstance() = default;
    static std::unique_ptr<SoundFontInstance> withSynth(std::unique_ptr<SoundFontSynth> synth, const juce::File& file,
                                                        double sampleRate, int voiceLimit, SoundFontLoadError* error);

    std::unique_ptr<SoundFontSynth> synth;
    juce::String path;
    double sampleRate = 48000.0;
    int currentPreset = -1;
    juce::StringArray presetNames;
    std::vector<float> scratch;
};
} // namespace tavrelsf2
