#include "engine/TimbresProcessor.h"

TimbresProcessor::TimbresProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Saida", juce::AudioChannelSet::stereo(), true))
{
}

TimbresProcessor::~TimbresProcessor()
{
    masterReference.clear();
}

void TimbresProcessor::setHostCallbacks(HostCallbacks callbacks)
{
    std::lock_guard<std::mutex> lock(callbackLock);
    hostCallbacks = std::move(callbacks);
}

TimbresProcessor::HostCallbacks TimbresProcessor::getHostCallbacks() const
{
    std::lock_guard<std::mutex> lock(callbackLock);
    return hostCallbacks;
}

void TimbresProcessor::setInsertRemovalCallback(InsertRemovalCallback callback)
{
    std::lock_guard<std::mutex> lock(callbackLock);
    insertRemovalCallback = std::move(callback);
}

void TimbresProcessor::setPadEditorCallback(PadEditorCallback callback)
{
    std::lock_guard<std::mutex> lock(callbackLock);
    padEditorCallback = std::move(callback);
}

void TimbresProcessor::setPadPanicCallback(PadPanicCallback callback)
{
    std::lock_guard<std::mutex> lock(callbackLock);
    padPanicCallback = std::move(callback);
}

TimbresProcessor::PadEditorCallback TimbresProcessor::getPadEditorCallback() const
{
    std::lock_guard<std::mutex> lock(callbackLock);
    return padEditorCallback;
}

TimbresProcessor::PadPanicCallback TimbresProcessor::getPadPanicCallback() const
{
    std::lock_guard<std::mutex> lock(callbackLock);
    return padPanicCallback;
}

void TimbresProcessor::setHostPianoVisualState(std::shared_ptr<PianoVisualState> state)
{
    std::atomic_store(&hostPianoVisualState, std::move(state));
}

std::shared_ptr<PianoVisualState> TimbresProcessor::getHostPianoVisualState() const
{
    return std::atomic_load(&hostPianoVisualState);
}

void TimbresProcessor::setSlotTableGeneration(std::atomic<std::uint64_t>* generation) noexcept
{
    slotTableGeneration.store(generation);
}

std::atomic<std::uint64_t>* TimbresProcessor::getSlotTableGeneration() const noexcept
{
    return slotTableGeneration.load();
}

void TimbresProcessor::setHostBusyCount(std::atomic<std::uint32_t>* busyCount) noexcept
{
    hostBusyCount.store(busyCount);
}

void TimbresProcessor::setMasterProcessor(MasterProcessor* master) noexcept
{
    masterProcessor.store(master);
}

MasterProcessor* TimbresProcessor::getMasterProcessor() const noexcept
{
    return masterProcessor.load();
}

void TimbresProcessor::setPluginHostingContext(juce::KnownPluginList* list,
                                               juce::AudioPluginFormatManager* formats,
                                               juce::StringArray* quarantineMigration) noexcept
{
    knownPluginList = list;
    pluginFormatManager = formats;
    quarantineMigrationList = quarantineMigration;
}

const juce::String TimbresProcessor::getName() const { return "Tavrel Live"; }

void TimbresProcessor::prepareToPlay(double, int) {}
void TimbresProcessor::releaseResources() {}

bool TimbresProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainInputChannelSet().isDisabled();
}

void TimbresProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

double TimbresProcessor::getTailLengthSeconds() const { return 0.0; }
void TimbresProcessor::getStateInformation(juce::MemoryBlock&) {}
void TimbresProcessor::setStateInformation(const void*, int) {}
