#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PianoVisualState; // studio/PianoVisualState.h (written by the engine's MIDI pass)
class MasterProcessor;  // master/ (kept only for the instrument editor's master area)

// The 14-channel instrument engine ("timbres"): one audio processor that sits in the
// main graph as "internal:timbres" and is the base of the plug-in build's instrument.
//
// Thread contract: construction, destruction, the host-link setters and every
// configuration call run on the message thread. processBlock runs on the audio
// thread and takes none of the engine's own locks.
class TimbresProcessor : public juce::AudioProcessor,
                         public juce::ChangeBroadcaster
{
public:
    static constexpr int numTimbreChannels = 14;
    static constexpr int numInsertSlots = 58;

    // The fifteen callbacks of the pad bridge, installed by the main component in one
    // assignment. The engine only stores them; the stage-keyboard panel and overlay call
    // them on the message thread. Each returns its neutral value while the host closes.
    struct HostCallbacks
    {
        std::function<bool()> padResumable;              // 0
        std::function<bool()> anyPadOn;                  // 1
        std::function<int()> padLevel;                   // 2: 0..127
        std::function<void(int)> setPadLevel;            // 3: 0..127
        std::function<void(bool)> setPadsOn;             // 4
        std::function<juce::String()> padStatusText;     // 5
        std::function<int()> currentPadKey;              // 6: -1 = none
        std::function<int()> scenePadKey;                // 7
        std::function<void(int)> setPadKey;              // 8
        std::function<bool()> padSamplesAvailable;       // 9
        std::function<void()> openPadWindow;             // 10
        std::function<float()> padVolume;                // 11: 0.9 without a pad
        std::function<bool(float)> setPadVolume;         // 12
        std::function<float()> padCutoff;                // 13: 1.0 without a pad
        std::function<bool(float)> setPadCutoff;         // 14: 0..1
    };

    // The three single callbacks.
    using InsertRemovalCallback = std::function<void(int slotIndex, juce::AudioPluginInstance* instance)>;
    using PadEditorCallback = std::function<void(int channel, const juce::String& soundName)>;
    using PadPanicCallback = std::function<void()>;

    TimbresProcessor();
    ~TimbresProcessor() override;

    //==============================================================================
    // Host links (message thread; set after construction, before the engine enters
    // the graph, and cleared again when the host detaches it).
    void setHostCallbacks(HostCallbacks callbacks);
    HostCallbacks getHostCallbacks() const;
    void setInsertRemovalCallback(InsertRemovalCallback callback);
    void setPadEditorCallback(PadEditorCallback callback);
    void setPadPanicCallback(PadPanicCallback callback);
    PadEditorCallback getPadEditorCallback() const;
    PadPanicCallback getPadPanicCallback() const;

    // The host's shared keyboard state (may be null). The engine's own is always there.
    void setHostPianoVisualState(std::shared_ptr<PianoVisualState> state);
    std::shared_ptr<PianoVisualState> getHostPianoVisualState() const;
    std::shared_ptr<PianoVisualState> getPianoVisualState() const noexcept { return pianoVisualState; }

    // The host's slot-table generation, incremented on every insert change (null = none).
    void setSlotTableGeneration(std::atomic<std::uint64_t>* generation) noexcept;
    std::atomic<std::uint64_t>* getSlotTableGeneration() const noexcept;
    // The host's count of operations in flight (bit 31 = closing); retired plug-ins are
    // freed only while bits 0..30 read 0 (null = none).
    void setHostBusyCount(std::atomic<std::uint32_t>* busyCount) noexcept;
    // The main window's master processor (null = none).
    void setMasterProcessor(MasterProcessor* master) noexcept;
    MasterProcessor* getMasterProcessor() const noexcept;
    // Plug-in hosting context (known-plug-in list, format manager, quarantine migration list).
    void setPluginHostingContext(juce::KnownPluginList* list,
                                 juce::AudioPluginFormatManager* formats,
                                 juce::StringArray* quarantineMigration) noexcept;

    //==============================================================================
    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

private:
    mutable std::mutex callbackLock;
    HostCallbacks hostCallbacks;
    InsertRemovalCallback insertRemovalCallback;
    PadEditorCallback padEditorCallback;
    PadPanicCallback padPanicCallback;

    std::shared_ptr<PianoVisualState> pianoVisualState;
    std::shared_ptr<PianoVisualState> hostPianoVisualState;
    std::atomic<std::atomic<std::uint64_t>*> slotTableGeneration { nullptr };
    std::atomic<std::atomic<std::uint32_t>*> hostBusyCount { nullptr };
    std::atomic<MasterProcessor*> masterProcessor { nullptr };
    juce::KnownPluginList* knownPluginList = nullptr;
    juce::AudioPluginFormatManager* pluginFormatManager = nullptr;
    juce::StringArray* quarantineMigrationList = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TimbresProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimbresProcessor)
};
