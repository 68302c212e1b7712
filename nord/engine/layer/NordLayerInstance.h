#pragma once

#include "nord/engine/effects/NordParameterMailbox.h"
#include "nord/engine/layer/NordLayerMorph.h"
#include "nord/engine/layer/NordLayerSettings.h"
#include "nord/engine/layer/NordSynthLayerVoices.h"
#include "nord/engine/piano/NordPianoVoiceSet.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tavreldaw::nord
{
struct NsmpPlaySettings;

// One piano or synth layer of the stage keyboard on one engine channel: the
// voices, the layer's settings, its split zone and its morphs.
//
// Settings path: the setters (message or loader thread, one writer at a time)
// change the writer's copy of the whole settings record and publish it through
// a wait-free three-slot mailbox; the render takes the latest record at the top
// of the block, and rebuilds the voice parameters from it when `pending` was
// raised (at most once per block). A block therefore never reads a setting that
// is half written.
//
// Thread contract: factories and clone off the audio thread (they allocate);
// the settings operations from one writer thread; the performance operations
// and render on the one thread that renders the layer (the audio thread or a
// layer worker). Nothing allocates after the factory.
class NordLayerInstance
{
public:
    enum Kind : std::uint8_t
    {
        piano = 0,
        synth = 1
    };

    // A piano layer, or empty when the bank is missing or holds no strokes.
    static std::unique_ptr<NordLayerInstance> createPiano(std::shared_ptr<const NordPianoBank> bank,
                                                          const NordPianoVoiceParameters& record, double sampleRate,
                                                          int blockSize, const juce::String& name,
                                                          const juce::String& label);
    // A synth layer playing through `voices` (pitchBendEnabled: the program lets
    // the bend reach the voices), or empty when the settings ask for the sample
    // oscillator and the voices hold no usable sample file.
    static std::unique_ptr<NordLayerInstance> createSynth(std::unique_ptr<NordSynthLayerVoices> voices,
                                                          const NordLayerSettings& settings, bool pitchBendEnabled,
                                                          double sampleRate, int blockSize, const juce::String& name,
                                                          const juce::String& label);
    // The same layer prepared for another rate or block size (no sounding
    // voices, pedals or links carried over); empty when a synth layer's voices
    // cannot be copied. Off the audio thread.
    std::unique_ptr<NordLayerInstance> clone(double sampleRate, int blockSize) const;

    Kind kind() const noexcept { return layerKind; }
    const juce::String& getName() const noexcept { return name; }
    const juce::String& getLabel() const noexcept { return label; }
    juce::String extraName;
    double getSampleRate() const noexcept { return sampleRate; }

    // Settings operations (one writer thread).
    NordLayerSettings getSettings() const noexcept { return writer; }
    // Publishes a whole record and raises `pending`.
    void setSettings(const NordLayerSettings& settings) noexcept;
    void setSplitMask(const NordSplitSettings& split, std::int32_t zoneChoice) noexcept;
    void setMorphTargets(const NordMorphAmounts& level, const NordMorphAmounts& cutoff, const NordMorphAmounts& oscControl,
                         const NordMorphAmounts& pan) noexcept;
    void setAmpEnvelope(float attack, float decay, float sustain, float release, std::uint8_t decayInfinite) noexcept;
    void setVoiceMode(std::int32_t mode, float glide) noexcept;
    void setVibrato(std::int32_t mode, float rate, float depth, std::int32_t amount) noexcept;
    void setOscillator(std::int32_t kind, std::int32_t group, std::int32_t wave) noexcept;
    // A synth layer playing a sample file takes the file's stored play
    // settings: voice, velocity and vibrato modes, its release when known, and
    // the layer's filter off. Nothing for a piano layer or absent settings.
    // Before the layer is bound to a channel (its voices' own record changes).
    void applySampleBankSettings(const NsmpPlaySettings& settings) noexcept;
    void markPending() noexcept { pending.store(1, std::memory_order_release); }

    // Performance operations (rendering thread).
    int noteOn(int note, float velocity, int physicalKey = -1) noexcept;
    int noteOff(int note) noexcept;
    void setSustain(bool on) noexcept;
    void setSustainLevel(int level) noexcept;
    void setSostenuto(bool on) noexcept;
    void setSoftPedal(bool on) noexcept;
    void setPitchBend(int value) noexcept;
    void setModWheel(int value) noexcept;
    void setAftertouch(int value) noexcept;
    void setPedal(int value) noexcept;
    void reset() noexcept;
    void releaseAllNotes() noexcept;
    int render(float* left, float* right, int numSamples) noexcept;
    bool isSilent() const noexcept;
    // A synth layer follows the channel's filter; compared before it counts as a change.
    void setFilterSettings(const NordLayerFilter& filter) noexcept;
    NordLayerFilter getFilterSettings() const noexcept;
    // At most three layers of each kind (the layer itself and nulls skipped); null clears.
    void setLinkedInstances(NordLayerInstance* const* layers, int count) noexcept;
    bool hasMorphTargets() const noexcept;
    // Synth layers: the clock phase before each rendered stretch and the
    // restart at a clock restart point (piano layers ignore both).
    void syncToHost(double phase, double beatsPerSample) noexcept;
    void restartArpeggiator() noexcept;
    // Whether the synth layer's arpeggiator runs (its voices' setting or the
    // layer's own); false for a piano layer.
    bool isArpeggiatorOn() const noexcept;

    int getActiveVoices() const noexcept { return activeVoices; }
    // What the last render added to the last sample of each channel (the engine
    // fades it out when it resets the layer).
    float getLastOutputLeft() const noexcept { return lastOutputLeft; }
    float getLastOutputRight() const noexcept { return lastOutputRight; }
    // The gain the engine applies to the layer's output (1 unless levelToOutput).
    float getOutputLevel() const noexcept { return outputLevel; }
    NordMorphSources getMorphSources() const noexcept { return sources; }
    // The record the rendering thread plays (rendering thread; tests).
    const NordLayerSettings& activeSettings() const noexcept { return mailbox.current(); }
    const NordPianoVoiceSet& pianoVoices() const noexcept { return pianoSet; }
    NordSynthLayerVoices* synthVoices() const noexcept { return synthSet.get(); }
    const NordPianoVoiceParameters& pianoBaseRecord() const noexcept { return pianoBase; }
    // The piano file a piano layer plays (null for a synth layer); a shared
    // reference, so a reload elsewhere cannot free it while a caller reads it.
    std::shared_ptr<const NordPianoBank> getPianoBank() const noexcept { return bank; }
    // How often the voice parameters were rebuilt (rendering thread; tests).
    std::uint32_t rebuildCount() const noexcept { return rebuilds; }

    static NordLayerFilter sanitiseFilter(NordLayerFilter f) noexcept;
    // The synth velocity curve: 0..1 in, 0..1 out (0 stays 0).
    static float synthVelocity(float velocity) noexcept;

private:
    NordLayerInstance() = default;
    void publish(bool raisePending) noexcept;
    void takeSettings() noexcept;
    void rebuild() noexcept;
    NordPianoVoiceParameters pianoRecord(const NordLayerSettings& st, bool forClone) const noexcept;
    int refreshActive() noexcept;
    void setSource(float& source, int value) noexcept;

    Kind layerKind = piano;
    juce::String name, label;
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::shared_ptr<const NordPianoBank> bank;
    NordPianoVoiceParameters pianoBase;
    bool synthBendEnabled = true;
    NordPianoVoiceSet pianoSet;
    std::unique_ptr<NordSynthLayerVoices> synthSet;

    NordLayerSettings writer; // the writer's copy
    NordParameterMailbox<NordLayerSettings> mailbox;
    std::atomic<std::uint8_t> pending { 0 };

    // Rendering thread.
    NordMorphSources sources;
    NordLayerFilter channelFilter;
    bool channelFilterSet = false;
    float outputLevel = 1.0f;
    int activeVoices = 0;
    float lastOutputLeft = 0.0f, lastOutputRight = 0.0f;
    std::uint32_t rebuilds = 0;
};
} // namespace tavreldaw::nord
