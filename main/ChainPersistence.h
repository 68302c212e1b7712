#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <memory>

class GraphSlots;
class MasterProcessor;
class PadProcessor;
class PadSynthProcessor;

// The "chain" settings value: the input switch, master level and options, the
// two pads' states and what each graph slot holds with its saved state, as one
// CHAIN element. Entries that cannot be loaded (unknown or quarantined
// plug-ins) are kept and written back unchanged. Safe mode never writes it.
// Thread: message thread only.
class ChainPersistence
{
public:
    struct Host
    {
        virtual ~Host() = default;
        virtual juce::PropertiesFile* settingsFile() = 0;
        virtual bool isSafeMode() const = 0;
        virtual bool isClosing() const = 0;
        virtual MasterProcessor* masterProcessor() = 0;
        virtual PadProcessor* padProcessor() = 0;
        virtual PadSynthProcessor* padSynthProcessor() = 0;
        virtual bool inputEnabled() const = 0;
        virtual void setInputEnabled(bool enabled) = 0; // toggle shown without notification
        virtual GraphSlots& graphSlots() = 0;
        virtual juce::AudioProcessorGraph& audioGraph() = 0;
        virtual juce::KnownPluginList& knownPlugins() = 0;
        virtual double lastMidiActivityMs() const { return 0.0; }
        virtual double lastAudibleOutputMs() const { return 0.0; }
    };

    explicit ChainPersistence(Host& host);
    ~ChainPersistence();

    bool saveChainState();
    void restoreChainState();
    bool requestChainSave(bool immediate);
    bool chainHostsPlugins() const;

    // Builds the CHAIN element from the current state (no file access).
    std::unique_ptr<juce::XmlElement> createChainXml();

    const juce::StringArray& getUnsavedPluginNames() const noexcept { return unsavedPluginNames; }
    bool isDirty() const noexcept { return dirty; }

    // After the safe piano replaced slot 0: debounced saves leave the stored
    // chain (the user's own setup) alone until an explicit save (an immediate
    // request or a direct write) stores what plays.
    void keepStoredChain() noexcept { storedChainKept = true; }
    bool isStoredChainKept() const noexcept { return storedChainKept; }

    // After a service import the stored chain is the imported one, read at the
    // next start: no save of this run may replace it, the one at quit included.
    void holdStoredChainUntilRestart() noexcept { heldUntilRestart = true; }

    // Scene applies hold saves while the two generations are equal.
    int sceneApplyGeneration = 0;
    int heldGeneration = -1;

    static constexpr int debounceMs = 2000;

private:
    void scheduledCheck(std::uint64_t serial);

    Host& host;
    juce::StringArray unsavedPluginNames;
    bool dirty = false;
    bool storedChainKept = false;
    bool heldUntilRestart = false;
    std::uint64_t saveSerial = 0;
    std::shared_ptr<ChainPersistence*> self;
};
