// TimbresProcessor's stage-keyboard sound operations: the one binding that
// puts a finished layer instance on a channel and leaves the channel in a
// defined state, the channel's stage-keyboard texts, the operating-system wave
// reader and the offline render job.
#include "engine/TimbresProcessor.h"

#include "engine/detail/ProcessingSuspension.h"
#include "engine/session/NordFirmwareWavesReader.h"
#include "engine/sources/ChannelSoundDefaults.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/NordOfflineRender.h"
#include "engine/sources/SoundReloads.h"
#include "nord/engine/layer/NordLayerInstance.h"

using tavrel::engine::isValidChannel;

std::shared_ptr<NordFirmwareWavesReader> TimbresProcessor::getNordFirmwareWavesReader()
{
    return NordFirmwareWavesReader::shared();
}

juce::String TimbresProcessor::findNordOsUpdateFile()
{
    return NordFirmwareWavesReader::findUpdateFile();
}

void TimbresProcessor::postSharedStateJob(const juce::File& file, const juce::String& subpath)
{
    // The preview's job thread renders it; a newer post cancels this one
    // through the job's generation, and the audition checks, cleans and
    // normalises the result before the player takes it.
    audition.post([file, subpath, resolver = nordResolver](juce::AudioBuffer<float>& buffer, double& rate,
                                                           const std::function<bool()>& cancelled) {
        return renderNordSoundFile(file, subpath, resolver, buffer, rate, cancelled);
    });
}

void TimbresProcessor::registerNordFilesAround(const juce::File& file)
{
    nordLibrary.registerFilesAround(file);
}

juce::String TimbresProcessor::getChannelNordSubpath(int channel) const
{
    if (!isValidChannel(channel))
        return {};
    std::lock_guard<std::mutex> lock(sources.soundLock());
    return sources[(size_t) channel].nordSubpath;
}

void TimbresProcessor::setChannelNordSource(int channel, const juce::String& sourcePath, const juce::String& subpath,
                                            const juce::String& displayName, const juce::String& libraryLabel,
                                            const juce::String& category)
{
    if (!isValidChannel(channel))
        return;
    {
        std::lock_guard<std::mutex> sound(sources.soundLock());
        auto& src = sources[(size_t) channel];
        src.categoryText = category.isNotEmpty() ? category : juce::String("PIANOS");
        src.nordPath = sourcePath;
        src.nordSubpath = subpath;
        src.soundName = displayName;
        src.libraryName = libraryLabel;
    }
    getTimbreLoader().reloads().clearParkedSound(channel);
    sendChangeMessage();
}

bool TimbresProcessor::bindNordLayerToChannel(int c, std::unique_ptr<tavreldaw::nord::NordLayerInstance> layer,
                                              const juce::String& sourcePath, const juce::String& subpath,
                                              const juce::String& displayName, const juce::String& libraryLabel,
                                              const juce::String& category, bool userInitiated)
{
    // The layer is the binding's in every case: refused, it goes with this frame.
    if (!isValidChannel(c) || layer == nullptr)
        return false;
    const auto ci = (size_t) c;
    // Another sound for a session channel ends the session (a program load
    // that is rebuilding the session keeps it).
    resetNordSessionForChannel(c);
    nordLayerChannels.setKeyboardHold(c, false);

    // A hosted instrument leaves first (its windows close, its load still in
    // flight drops itself); otherwise a plug-in load started for the channel
    // sees the new generation and discards itself all the same.
    if (getChannelProcessor(c) != nullptr)
        clearChannelInstrumentPlugin(c);
    else
        hostedSlots.advanceGeneration(numInsertSlots + c);

    // Sample set, SoundFont and organ go; the layer slot is replaced below.
    ClearChannelOptions keepLayer;
    keepLayer.keepNord = true;
    clearChannel(c, keepLayer);

    std::shared_ptr<tavreldaw::nord::NordLayerInstance> shared(std::move(layer));
    // The replaced layer is released on this thread once processing runs
    // again: freeing its voices must not keep the audio thread waiting.
    auto replaced = *nordLayerChannels.layerSlot(c);
    {
        std::lock_guard<std::mutex> state(stateLock);
        tavrel::engine::detail::ProcessingSuspension suspended(*this);
        // A bank brings no effects; a program's layer sets its own after this.
        clearChannelFxState(c);
        nordLayerChannels.set(c, std::move(shared));
        sources[ci].nordEnabled = true;
        stripBank.renderState(c).nordMarker = -1;
    }
    replaced.reset();
    sources.markHoldsSound(c);
    setChannelNordSource(c, sourcePath, subpath, displayName, libraryLabel, category);

    if (userInitiated)
    {
        // A person's choice starts from an audible, neutral strip.
        const InternalChange internal(*this);
        stateKeeper.setToneProfileRevision(c, 0);
        const auto& p = channels[ci].params;
        ChannelSoundDefaults::resetChannelFilterParams(p);
        for (auto* q : { p.lcut, p.hcut, p.eqLow, p.eqMid, p.eqHigh })
            tavrel::engine::setParameterValue(q, 0.0f);
        tavrel::engine::setParameterValue(p.aeq, 0.0f);
        tavrel::engine::setParameterValue(p.on, 1.0f);
        tavrel::engine::setParameterValue(p.mute, 0.0f);
        tavrel::engine::setParameterValue(p.solo, 0.0f);
    }
    applyChannelCategoryProfile(c);
    setChannelEqImmediate(c);
    forgetChannelRestoreReference(c);
    sendChangeMessage();
    return true;
}
