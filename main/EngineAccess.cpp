/*
 * Offers the rest of the program small free functions over the engine, so that callers need not
 * know its inner parts. Most forward a request or read a value; the others search parameters and
 * slots, or install the hooks through which the engine loads piano files. Callers get an engine
 * from a graph processor through asEngine() and pass it on by reference.
 */
#include "main/EngineAccess.h"

#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/NordPianoFiles.h"
#include "library/LibraryFolders.h"
#include "library/SoundNames.h"

namespace engineaccess
{
// Null and processors of another type both give null, so an empty slot needs no check beforehand.
TimbresProcessor* asEngine(juce::AudioProcessor* processor) noexcept
{
    return dynamic_cast<TimbresProcessor*>(processor);
}

int transposeParameterIndex(juce::AudioProcessor& engine)
{
    // The index is the position in the processor's own parameter list; -1 means that no parameter
    // has this ID.
    const auto& params = engine.getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]))
            if (withId->getParameterID() == "gtransp")
                return i;
    return -1;
}

float parameterValue(juce::AudioProcessor& processor, const juce::String& id, float fallback)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
            if (withId->getParameterID() == id)
            {
                // getValue() runs from 0 to 1. A ranged parameter is converted to its own units:
                // 0.75 in a linear range of -12 to 12 gives 6. Other parameters return the raw 0
                // to 1 value, so the caller must know which kind it asks for.
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
                    return ranged->convertFrom0to1(ranged->getValue());
                return p->getValue();
            }
    return fallback;
}

bool soundListScanned(TimbresProcessor& engine) { return engine.soundList().isScanned(); }
bool isBusyLoading(TimbresProcessor& engine) { return engine.isBusyLoading(); }

// Plug-ins can sit in two places, the insert slots and the channels' own processors, and one in
// either is enough. The chain save relies on this to decide whether to suspend the engine.
bool hostsAnyPlugin(TimbresProcessor& engine)
{
    for (int slot = 0; slot < TimbresProcessor::numInsertSlots; ++slot)
        if (auto* insert = engine.getHostedPluginSlots().insertSlots().get(slot); insert != nullptr && insert->instance.load() != nullptr)
            return true;
    for (int channel = 0; channel < TimbresProcessor::numTimbreChannels; ++channel)
        if (engine.getChannelProcessor(channel) != nullptr)
            return true;
    return false;
}

// A retired entry whose instance is null holds nothing and does not count as pending.
bool hasPendingRetires(TimbresProcessor& engine)
{
    for (int slot = 0; slot < TimbresProcessor::numInsertSlots; ++slot)
        if (auto* insert = engine.getHostedPluginSlots().insertSlots().get(slot))
            for (const auto& r : insert->retired)
                if (r.instance != nullptr)
                    return true;
    return false;
}

bool takeCaptureFailedFlag(TimbresProcessor& engine) { return engine.takeCaptureFailedFlag(); }
void panic(TimbresProcessor& engine) { engine.channelLifecycle().panic(); }
void stopPreview(TimbresProcessor& engine) { engine.getTimbreAudition().cancel(); }

void requestStarterSounds(TimbresProcessor& engine)
{
    engine.getTimbreLoader().reloads().requestStarterSounds();
}

void requestSafePiano(TimbresProcessor& engine)
{
    engine.getTimbreLoader().reloads().requestSafePiano();
}

void installPianoLibrary(TimbresProcessor& engine)
{
    auto& reloads = engine.getTimbreLoader().reloads();
    // The folders are looked up on each call, so a change to them shows in the next listing.
    reloads.listPianoFiles = [] { return NordPianoFiles::list(nordSearchFolders()); };
    // The hooks live inside the engine, so the engine outlives every call.
    reloads.loadPianoFile = [e = &engine](int channel, const juce::File& file, bool userInitiated) {
        // Filled in by the loader and used only for the log line; the caller learns of the failure
        // from the false result.
        juce::String why;
        if (e->getNordSoundLoader().loadSoundFileIntoChannel(channel, file, {}, userInitiated, &why))
            return true;
        juce::Logger::writeToLog("NORD: " + file.getFileName() + juce::String::fromUTF8(" n\xc3\xa3o carregou: ")
                                 + why);
        return false;
    };
}

void setLibraryRootForKind(TimbresProcessor& engine, int kind)
{
    // A kind outside 1 to 3 changes nothing, so it does not undo a folder set by an earlier call
    // either.
    switch (kind)
    {
        case 1: engine.soundList().setLibraryRoot(zoravekLibraryFolder()); break;
        case 2: engine.soundList().setLibraryRoot(worshipLibraryFolder()); break;
        case 3: engine.soundList().setLibraryRoot(trimondLibraryFolder()); break;
        default: break; // kind 0 keeps the folder the engine chose at construction
    }
}

int rememberedExpression(TimbresProcessor& engine, int midiChannel)
{
    // MIDI channels count from 1 here but index the array from 0, so this check also keeps the
    // index between 0 and 15.
    if (midiChannel < 1 || midiChannel > 16)
        return -1;
    // The engine keeps the value + 1, 0 meaning none was received.
    return engine.getMidiPrePass().capturedExpression[(size_t) midiChannel - 1].load() - 1;
}

void releaseRetiredPlugins(TimbresProcessor& engine) { engine.getHostedPluginSlots().releaseRetiredPlugins(); }
void applyPendingPluginResets(TimbresProcessor& engine) { engine.channelLifecycle().applyPendingPluginResets(); }

// The counters are read one after another while audio may be running, so they are not a snapshot
// of a single moment.
DiagnosticCounts diagnosticCounts(TimbresProcessor& engine)
{
    DiagnosticCounts c;
    auto& voices = engine.getVoiceAllocator();
    c.steals = voices.voiceSteals.load(std::memory_order_relaxed);
    c.streamMisses = voices.streamMisses.load(std::memory_order_relaxed);
    c.nonFiniteBlocks = engine.getInvalidBlockCount();
    // Only the flag is taken: the peaks stay for the meters that read them.
    for (int channel = 0; channel < TimbresProcessor::numTimbreChannels; ++channel)
        if (engine.getChannelStripBank().renderState(channel).clipped.exchange(false))
            ++c.clippedChannels;
    return c;
}
juce::String channelDisplayName(TimbresProcessor* engine, int channel)
{
    if (engine == nullptr)
        return {};
    // The sound name goes first, then the name of the channel's instrument plug-in. If both are
    // empty, the empty text is returned without formatting, so callers can test for it.
    auto name = engine->getChannelSoundName(channel);
    if (name.isEmpty())
        if (auto* c = engine->getChannel(channel))
            name = c->instrumentPluginName;
    return name.isEmpty() ? name : timbreDisplayName(name);
}
} // namespace engineaccess
