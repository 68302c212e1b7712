#pragma once

#include "engine/EngineHost.h"
#include "engine/TimbresProcessor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// An instrument engine's host for tests: the plug-in hosting context, the busy
// count and the insert notification are what a test puts here; everything else
// keeps EngineHost's neutral answer. The helpers below change one link of an
// engine's stub host (made on first use) and give it to the engine again, which
// re-reads its links as a real host's attachment does. Message thread.
namespace tavreltest
{
struct EngineHostStub : EngineHost
{
    juce::KnownPluginList* known = nullptr;
    juce::AudioPluginFormatManager* formats = nullptr;
    juce::StringArray* quarantine = nullptr;
    std::atomic<std::uint32_t>* busy = nullptr;
    std::function<void(int slot, juce::AudioPluginInstance* instance)> onInsertRemoved;

    void insertPluginRemoved(int slot, juce::AudioPluginInstance* instance) override
    {
        if (onInsertRemoved)
            onInsertRemoved(slot, instance);
    }
    std::atomic<std::uint32_t>* busyCount() override { return busy; }
    juce::KnownPluginList* knownPluginList() override { return known; }
    juce::AudioPluginFormatManager* pluginFormatManager() override { return formats; }
    juce::StringArray* quarantineMigrationList() override { return quarantine; }
};

inline std::shared_ptr<EngineHostStub> stubHostOf(TimbresProcessor& engine)
{
    if (auto stub = std::dynamic_pointer_cast<EngineHostStub>(engine.getHost()))
        return stub;
    return std::make_shared<EngineHostStub>();
}

inline void setPluginHostingContext(TimbresProcessor& engine, juce::KnownPluginList* known,
                                    juce::AudioPluginFormatManager* formats, juce::StringArray* quarantine)
{
    auto stub = stubHostOf(engine);
    stub->known = known;
    stub->formats = formats;
    stub->quarantine = quarantine;
    engine.setHost(stub);
}

inline void setHostBusyCount(TimbresProcessor& engine, std::atomic<std::uint32_t>* busy)
{
    auto stub = stubHostOf(engine);
    stub->busy = busy;
    engine.setHost(stub);
}

inline void setInsertRemovalCallback(TimbresProcessor& engine,
                                     std::function<void(int, juce::AudioPluginInstance*)> callback)
{
    auto stub = stubHostOf(engine);
    stub->onInsertRemoved = std::move(callback);
    engine.setHost(stub);
}
} // namespace tavreltest
