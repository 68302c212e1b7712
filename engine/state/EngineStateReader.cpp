#include "engine/detail/ProcessingLock.h"
#include "engine/state/EngineStateReader.h"
#include "engine/sources/SoundFontChannelLoads.h"

#include "engine/ChannelRecord.h"
#include "engine/InternalChangeScope.h"
#include "engine/KeyboardResponse.h"
#include "engine/dsp/TavrelReverb.h"
#include "engine/session/NordSessionState.h"
#include "engine/sf2/SoundFontChannelLoader.h"
#include "engine/sf2/SoundFontStateEntry.h"
#include "engine/sources/ChannelSources.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/state/EngineStateKeeper.h"
#include "engine/state/HostedPluginSlots.h"
#include "engine/state/StateValues.h"
#include "engine/state/ToneProfileStore.h"
#include "engine/state/detail/LayerAttributes.h"
#include "engine/sources/NordLayerKeys.h"
#include "library/FileAnswers.h"
#include "library/LibraryFolders.h"
#include "platform/BoundedXml.h"
#include "platform/OutsidePath.h"
#include "platform/OutsideText.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

using namespace tavrel::engine;
using namespace tavrel::engine::state;
namespace la = tavrel::engine::state::detail;

namespace
{
// Sets a parameter through the notifying setter. A value that maps to the normalised
// value the parameter already holds is left alone, so that reading back what was
// written never moves a value by a rounding step.
void setPlain(juce::RangedAudioParameter* p, float value)
{
    if (p == nullptr)
        return;
    if (p->convertTo0to1(p->getNormalisableRange().snapToLegalValue(value)) == p->getValue())
        return;
    setParameterValue(p, value);
}

void readAttribute(const juce::XmlElement& layer, const la::LayerAttribute& a, const ChannelParameters& params)
{
    using la::Kind;
    auto* p = la::parameterOf(params, a);
    switch (a.kind)
    {
        case Kind::constant: setPlain(p, 0.0f); break;
        case Kind::boolean: setPlain(p, state::readBool(layer, a.name, a.fallback >= 0.5f) ? 1.0f : 0.0f); break;
        case Kind::integer:
        case Kind::choice:
            setPlain(p, (float) readIntClamped(layer, a.name, (int) a.fallback, (int) a.lo, (int) a.hi));
            break;
        case Kind::real:
        {
            juce::String name(a.name);
            if (name == "eqMid" && !layer.hasAttribute("eqMid"))
                name = "mid"; // older states
            setPlain(p, readRealGuarded(layer, name, a.fallback, a.lo, a.hi));
            break;
        }
    }
}

bool isRegularFile(const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file(file.getFullPathName().toStdString(), error);
}

} // namespace

std::unique_ptr<juce::XmlElement> EngineStateReader::decodeEnvelope(const void* data, int sizeInBytes)
{
    // The framework's binary XML envelope: magic, text length, UTF-8 text, zero.
    // A block shorter than its declared text is a truncated state and is refused
    // whole (the framework's own reader would parse the cut text and could return
    // a root with half its attributes and none of its children).
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != 0x21324356u)
        return nullptr;
    const auto length = (juce::int64) juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length <= 0 || length > (juce::int64) sizeInBytes - 8)
        return nullptr;
    // Text that is not UTF-8 did not come from a writer of this format, and the
    // framework's strings assume valid sequences (a cut multi-byte sequence would
    // make them read past the text's end): it passes the text door, up to a
    // zero byte as the framework's reader takes it.
    const auto textBytes = tavrel::text::lengthBeforeZero(bytes + 8, (std::size_t) length);
    const auto decoded = tavrel::text::fromOutsideBytes(bytes + 8, textBytes, textBytes);
    if (!decoded)
        return nullptr;
    const auto& text = *decoded;
    // Over-deep nesting would overflow the stack of the framework's recursive
    // parser: the bounded check reads the text first.
    if (!text.trimEnd().endsWithChar('>') || !tavrel::xml::canParse(text))
        return nullptr;
    juce::XmlDocument document(text);
    auto xml = document.getDocumentElement();
    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;
    return xml;
}

void EngineStateReader::read(const void* data, int sizeInBytes)
{
    if (auto xml = decodeEnvelope(data, sizeInBytes))
        restore(*xml);
}

void EngineStateReader::restore(const juce::XmlElement& root)
{
    const bool modern = root.hasTagName("TIMBRES2");
    if (!modern && !root.hasTagName("TIMBRES"))
        return;
    auto& e = engine;
    std::lock_guard<std::mutex> io(e.getStateKeeper().ioLock());
    // The whole restore counts as the program's change: parameter-touch listeners stay quiet.
    const InternalChangeScope<EngineStateAccess> scope(e);

    std::array<const juce::XmlElement*, kNumChannels> layers {};
    std::array<const juce::XmlElement*, kNumInsertSlots> inserts {};
    if (modern)
        for (auto* child : root.getChildIterator())
        {
            if (child->hasTagName("LAYER"))
            {
                const int index = readInt(*child, "index", -1);
                if (index >= 0 && index < kNumChannels && layers[(size_t) index] == nullptr)
                    layers[(size_t) index] = child;
            }
            else if (child->hasTagName("INSERT"))
            {
                const int slot = readInt(*child, "slot", -1);
                if (slot >= 0 && slot < kNumInsertSlots && inserts[(size_t) slot] == nullptr)
                    inserts[(size_t) slot] = child;
            }
        }

    // Every channel's restore reference comes into force with the saved texts.
    auto& sources = e.channelSources();
    {
        std::lock_guard<std::mutex> sound(sources.soundLock());
        for (int c = 0; c < kNumChannels; ++c)
        {
            const auto ci = (size_t) c;
            sources[ci].restoredSource = true;
            sources[ci].pendingLibrarySound = false;
            auto& ref = sources[ci].restoreReference;
            ref.clear();
            ref.add({});
            ref.add({});
            ref.add({});
            ref.add({});
            if (const auto* l = layers[ci])
            {
                ref.set(0, l->getStringAttribute("timbre"));
                ref.set(1, l->getStringAttribute("lib"));
                ref.set(2, l->getStringAttribute("vstId"));
                ref.set(3, l->getStringAttribute("vstState"));
            }
            else if (!modern && c == 0)
                ref.set(0, root.getStringAttribute("timbre"));
        }
    }
    for (int c = 0; c < kNumChannels; ++c)
        e.getStateKeeper().setPendingToneProfileRevision(
            c, layers[(size_t) c] != nullptr ? readIntClamped(*layers[(size_t) c], "toneProfileRevision", 0, 0, 1000000) : 0);

    // Loads still in flight belong to the state being replaced.
    auto& slots = e.getHostedPluginSlots();
    for (int c = 0; c < kNumChannels; ++c)
    {
        if (auto& token = sources[(size_t) c].libraryLoadToken)
            token->store(true);
        e.getTimbreLoader().dropChannelRequest(c);
        e.getTimbreLoader().reloads().clearParkedSound(c);
        slots.advanceGeneration(kNumInsertSlots + c);
        std::lock_guard<std::mutex> sound(sources.soundLock());
        e.setInstrumentLoadInFlight(c, false);
    }
    for (int s = 0; s < kNumInsertSlots; ++s)
    {
        slots.advanceGeneration(s);
        e.getInsertSlot(s)->loadInFlight.store(false);
        e.getInsertSlot(s)->awaitingRestore.store(false);
    }
    for (int s = 0; s < kNumInsertSlots; ++s)
        if (inserts[(size_t) s] == nullptr)
        {
            e.getInsertSlot(s)->route.store(0);
            slots.clearInsertSlot(s);
        }

    e.getToneProfiles().clearAll();
    // States written before the stage organ keys had their schema carry the
    // organ of a stage organ channel only in the engine that played it: taken
    // now, before the reset, and given back once the session is rebuilt.
    auto& nord = e.savedNordSession();
    NordSessionState::LegacyOrganStates legacyOrgans;
    if (modern && !root.hasAttribute("nordB3Schema"))
        legacyOrgans = nord.captureLegacyOrganStates(layers);
    // A live session ends here, before any channel is cleared or placed: ended
    // later through its carrier, it would clear its other channels and put their
    // key ranges back to the full keyboard in the middle of the restore.
    nord.clearSession();

    for (int c = 0; c < kNumChannels; ++c)
        e.resetChannelToDefaults(c);

    if (modern)
        readRoot(root);
    else
    {
        readLegacy(root);
        return;
    }

    readInserts(inserts.data());

    {
        std::lock_guard<std::mutex> sound(sources.soundLock());
        for (int c = 0; c < kNumChannels; ++c)
            slots.clearChannelPending(c);
    }
    e.getStateKeeper().dropAllKeptSources();

    const bool trustTranspose = readInt(root, "transposeSchema", 0) >= 1;
    const bool rackSchema = readInt(root, "nordRackSchema", 0) >= 1;
    for (int c = 0; c < kNumChannels; ++c)
    {
        const auto* layer = layers[(size_t) c];
        if (layer == nullptr)
        {
            emptyChannel(c);
            continue;
        }
        readLayer(c, *layer, trustTranspose);
        chooseSource(c, *layer);
    }
    repairMidiChannels();

    // The session after the channels: its sections load only into channels
    // their own keys left without a sound.
    if (const auto* session = root.getChildByName("NORD_SESSION"))
        nord.readSession(*session, rackSchema);
    nord.restoreLegacyOrganStates(legacyOrgans, layers);
    for (int c = 0; c < kNumChannels; ++c)
        nord.readChannelFx(c, layers[(size_t) c], rackSchema);
    e.broadcastChange();
}

void EngineStateReader::readRoot(const juce::XmlElement& root)
{
    auto& e = engine;
    const auto& g = e.globalParameters();
    e.getToneProfiles().readFrom(root);
    if (root.hasAttribute("root"))
    {
        // Only a full path names the folder: a stored "~" is no home folder.
        const auto text = root.getStringAttribute("root");
        const juce::File folder = tavrel::paths::isFullPath(text) ? juce::File(text) : juce::File();
        if (folder != juce::File() && folder.isDirectory() && folder != e.getLibraryRoot())
            e.setLibraryRoot(folder);
    }
    setPlain(g.gain, readRealGuarded(root, "gain", 1.0f, -1.0e9f, 1.0e9f));
    const int gtransp = readIntClamped(root, "gtransp", 0, -12, 12);
    if (readInt(root, "transposeSchema", 0) >= 1)
        setPlain(g.gtransp, (float) gtransp);
    else
    {
        setPlain(g.gtransp, 0.0f);
        if (gtransp != 0)
            juce::Logger::writeToLog("MIDI SAFETY: transpose global legado foi recentralizado; o encoder 8 de builds antigas podia altera-lo sem querer");
    }
    setPlain(g.gsus, state::readBool(root, "gsus", false) ? 1.0f : 0.0f);
    setPlain(g.pedinv, state::readBool(root, "pedinv", false) ? 1.0f : 0.0f);
    if (root.hasAttribute("velpoints"))
    {
        e.keyboardResponse().buildVelocityTable(velocity::parse(root.getStringAttribute("velpoints")));
        e.keyboardResponse().setUserVelocityCurveText(root.getStringAttribute("velmine"));
    }
    const bool custom = state::readBool(root, "velcustom", false);
    setPlain(g.velcustomon, custom ? 1.0f : 0.0f);
    const int curve = readInt(root, "velcurve", 2);
    const int chosen = custom ? readInt(root, "velbase", curve) : curve;
    setPlain(g.velcurve, (float) juce::jlimit(0, 4, chosen));

    setPlain(g.rvbpreset, (float) readIntClamped(root, "rvbpreset", 1, 0, 11));
    e.getReverb().presetIndex.store(juce::jlimit(0, 11, readChoice(g.rvbpreset, 1)));
    setPlain(g.rvbreturn, readRealGuarded(root, "rvbreturn", 0.72f, 0.0f, 1.0f));
    setPlain(g.rvbdecay, readRealGuarded(root, "rvbdecay", 0.5f, 0.0f, 1.0f));
    setPlain(g.rvbpredelay, readRealGuarded(root, "rvbpredelay", 0.5f, 0.0f, 1.0f));
    setPlain(g.rvbtone, readRealGuarded(root, "rvbtone", 0.5f, 0.0f, 1.0f));
    setPlain(g.rvbmod, readRealGuarded(root, "rvbmod", 0.5f, 0.0f, 1.0f));
    setPlain(g.rvbon, state::readBool(root, "rvbon", false) ? 1.0f : 0.0f);
    setPlain(g.rvbhold, state::readBool(root, "rvbhold", false) ? 1.0f : 0.0f);
}

void EngineStateReader::readInserts(const juce::XmlElement* const* inserts)
{
    auto& e = engine;
    auto& slots = e.getHostedPluginSlots();
    {
        const tavrel::engine::detail::ProcessingLock processing(e.audioProcessor().getCallbackLock());
        for (int s = 0; s < kNumInsertSlots; ++s)
            slots.clearInsertPending(s);
    }
    for (int s = 0; s < kNumInsertSlots; ++s)
    {
        const auto* x = inserts[s];
        if (x == nullptr)
            continue;
        auto& slot = *e.getInsertSlot(s);
        const auto routeText = x->getStringAttribute("route");
        slot.route.store(routeText == "send" ? 1 : routeText == "insert" ? 0 : -1);
        slot.bypass.store(state::readBool(*x, "bypass", false));
        HostedPluginSlots::PendingIdentity identity;
        identity.id = x->getStringAttribute("id");
        identity.stateText = x->getStringAttribute("state");
        slots.setInsertPending(s, identity);

        juce::MemoryBlock block;
        const bool stateGood = identity.stateText.isEmpty() || block.fromBase64Encoding(identity.stateText);
        std::unique_ptr<juce::PluginDescription> description;
        if (e.getKnownPluginList() != nullptr && identity.id.isNotEmpty())
            description = e.getKnownPluginList()->getTypeForIdentifierString(identity.id);
        bool started = false;
        if (stateGood && description != nullptr && !slots.isPluginBlocked(*description))
        {
            slot.awaitingRestore.store(true);
            started = slots.loadInsertPluginAsync(s, *description, block, {}, true);
            if (started)
            {
                // The load names the description's identity; keep the saved state text
                // so that a save made while it runs writes what was read.
                auto pending = slots.getInsertPending(s);
                pending.stateText = identity.stateText;
                slots.setInsertPending(s, pending);
            }
        }
        if (!started)
        {
            slots.clearInsertSlot(s);
            slot.route.store(routeText == "send" ? 1 : routeText == "insert" ? 0 : -1);
            slot.bypass.store(state::readBool(*x, "bypass", false));
            identity.pending = description != nullptr;
            if (description != nullptr)
            {
                identity.hasDescription = true;
                identity.description = *description;
            }
            slots.setInsertPending(s, identity);
        }
    }
    e.refreshHostedReverbSlot();
}

void EngineStateReader::readLayer(int c, const juce::XmlElement& layer, bool trustTranspose)
{
    auto& e = engine;
    const auto& params = e.channelParameters(c);
    for (const auto& a : la::layerAttributesHead())
    {
        if (juce::String(a.name) == "transp" && !trustTranspose)
            setPlain(params.transp, 0.0f);
        else
            readAttribute(layer, a, params);
    }
    for (const auto& a : la::layerAttributesTail())
        readAttribute(layer, a, params);
    e.setChannelColour(c, readInt(layer, "cor", -1));

    std::lock_guard<std::mutex> routing(e.getRoutingLock());
    auto& r = e.routing(c);
    r.midiDevice = layer.getStringAttribute("midiDev");
    const int midiCh = readIntClamped(layer, "midiCh", 0, 0, 16);
    r.midiChannel.store(midiCh);
    r.midiChannelUserSet = midiCh >= 1 && state::readBool(layer, "midiChUser", false);
    const int lo = readIntClamped(layer, "noteLo", 0, 0, 127);
    int hi = readInt(layer, "noteHi", 127);
    hi = hi < lo ? lo : juce::jmin(hi, 127);
    r.noteLow.store(lo);
    r.noteHigh.store(hi);
}

void EngineStateReader::emptyChannel(int c)
{
    // A hosted instrument goes too: under the restored setup it would keep playing a
    // channel the setup leaves empty. Removed first, while the restore reference is
    // still in force, so that no tone profile is captured for it mid-restore.
    if (engine.getChannelProcessor(c) != nullptr)
        engine.clearChannelInstrumentPlugin(c);
    engine.clearChannel(c);
}

void EngineStateReader::chooseSource(int c, const juce::XmlElement& layer)
{
    auto& e = engine;
    const auto ci = (size_t) c;
    const bool organ = state::readBool(layer, "tavrelOrgan", false);
    const bool soundFont = state::readBool(layer, "soundFont", false);
    const bool nord = state::readBool(layer, "nordEngine", false);
    const auto vstId = layer.getStringAttribute("vstId");
    const auto timbre = layer.getStringAttribute("timbre");

    if (organ && e.restoreOrganChannel(c, layer))
    {
        e.channelSources().forgetRestoreReference(c);
        e.getStateKeeper().setPendingToneProfileRevision(c, 0);
        return;
    }
    juce::String failedBank; // a saved bank that could not be loaded, named for the user
    const auto savedNordFile = nord && !organ ? resolveSavedNordPath(layer.getStringAttribute("nordPath")) : juce::File();
    if (nord && !organ && savedNordFile.existsAsFile() && !fileanswers::answersForRestore(savedNordFile))
    {
        // A saved file behind a share that does not answer: the start goes on
        // without it, the channel keeps its other settings and its keys are
        // kept for the next save, and the player is told which file held it.
        const auto fileName = savedNordFile.getFileName();
        juce::Logger::writeToLog("NORD: canal " + juce::String(c + 1) + ": " + savedNordFile.getFullPathName()
                                 + juce::String::fromUTF8(" n\xc3\xa3o respondeu; restaurado sem o som"));
        failedBank = (timbre.isNotEmpty() ? timbre + ": " : juce::String()) + "O arquivo " + fileName
                     + juce::String::fromUTF8(" n\xc3\xa3o respondeu");
    }
    else if (nord && !organ)
    {
        if (e.readNordLayerKeys(c, layer))
        {
            e.channelSources().forgetRestoreReference(c);
            e.getStateKeeper().setPendingToneProfileRevision(c, 0);
            return;
        }
        // A stage-keyboard file that is gone or unreadable: its keys are kept for
        // the next save, and a session section bound to the channel is loaded
        // into it once the session is rebuilt.
        failedBank = timbre.isNotEmpty() ? timbre : juce::File(layer.getStringAttribute("nordPath")).getFileName();
    }
    if (soundFont && !organ && !nord)
    {
        tavrelsf2::SoundFontStateEntry entry;
        if (tavrelsf2::SoundFontStateEntry::readFrom(layer, entry))
        {
            const auto folder = e.soundFontFolder();
            const auto file = entry.resolve(folder, [](const juce::File& f) { return resolveStoredSamplePath(f); });
            // A bank still in memory (a recalled scene's) is in place before the
            // restore goes on, so the recall plays in its first block. A saved path
            // names a bank file; a pipe or a device named there would block the
            // restore or stream without end, so only a regular file is read.
            auto& loads = e.soundFontLoads();
            if (loads.holdsBankOf(file) && isRegularFile(file)
                && e.loadSoundFontIntoChannel(c, file, entry.sfPreset, false))
            {
                e.getStateKeeper().setPendingToneProfileRevision(c, 0);
                return;
            }
            // Any other bank is read off the message thread (a share that stalls
            // must not hold the start). Meanwhile the channel is empty, a save
            // writes back the source as read, and the restore goes on around it.
            if (file != juce::File())
            {
                emptyChannel(c);
                e.channelSources().forgetRestoreReference(c);
                e.getStateKeeper().setPendingToneProfileRevision(c, 0);
                e.getStateKeeper().keepUnloadedSource(c, layer, false);
                auto* access = &e;
                const auto name = tavrelsf2::soundFontDisplayName(file);
                if (loads.startRestore(c, file, entry.sfPreset, [access, c, name](bool installed, const juce::String&) {
                        if (installed)
                            access->getStateKeeper().dropKeptSource(c);
                        else
                            access->markChannelLoadFailure(c, name);
                    }))
                    return;
            }
            juce::Logger::writeToLog("SF2: falha ao carregar " + file.getFullPathName());
            failedBank = tavrelsf2::soundFontDisplayName(file);
        }
        // A bank that cannot be loaded falls through: its saved entry is kept as read.
    }
    if (organ || soundFont || nord)
    {
        // This engine has no loader for these sources yet: the channel is emptied and
        // the saved source attributes are kept for the next save.
        emptyChannel(c);
        e.channelSources().forgetRestoreReference(c);
        e.getStateKeeper().setPendingToneProfileRevision(c, 0);
        e.getStateKeeper().keepUnloadedSource(c, layer, organ);
        if (failedBank.isNotEmpty())
            e.markChannelLoadFailure(c, failedBank); // after the emptying, which clears it
        return;
    }
    if (vstId.isNotEmpty())
    {
        HostedPluginSlots::PendingIdentity identity;
        identity.id = vstId;
        identity.stateText = layer.getStringAttribute("vstState");
        juce::MemoryBlock block;
        const bool stateGood = identity.stateText.isEmpty() || block.fromBase64Encoding(identity.stateText);
        std::unique_ptr<juce::PluginDescription> description;
        if (e.getKnownPluginList() != nullptr)
            description = e.getKnownPluginList()->getTypeForIdentifierString(vstId);
        if (stateGood && description != nullptr && !e.getHostedPluginSlots().isPluginBlocked(*description)
            && e.getHostedPluginSlots().loadInstrumentPluginAsync(c, *description, false, block, {}))
        {
            // While it loads (or if it fails) a save writes the saved texts back.
            auto pending = e.getHostedPluginSlots().getChannelPending(c);
            if (pending.id.isNotEmpty())
            {
                pending.stateText = identity.stateText;
                e.getHostedPluginSlots().setChannelPending(c, pending);
            }
            return;
        }
        // Unknown, blocked or undecodable: kept as the pending identity.
        if (description != nullptr)
        {
            identity.hasDescription = true;
            identity.description = *description;
            identity.pending = true;
        }
        emptyChannel(c);
        e.getHostedPluginSlots().setChannelPending(c, identity);
        auto& sources = e.channelSources();
        std::lock_guard<std::mutex> sound(sources.soundLock());
        e.setInstrumentLoadInFlight(c, false);
        auto& ref = sources[ci].restoreReference;
        ref.clear();
        ref.add({});
        ref.add({});
        ref.add(vstId);
        ref.add(identity.stateText);
        sources[ci].restoredSource = true;
        return;
    }
    if (timbre.isNotEmpty())
    {
        // Loaded now when the timbre list knows it, else parked until the list arrives;
        // the restore reference names it for a save until the sound is on the channel.
        e.scheduleChannelReload(c, timbre, layer.getStringAttribute("lib"));
        return;
    }
    emptyChannel(c);
}

void EngineStateReader::repairMidiChannels()
{
    auto& e = engine;
    std::lock_guard<std::mutex> routing(e.getRoutingLock());
    for (int c = 0; c < kNumChannels; ++c)
    {
        auto& r = e.routing(c);
        if (r.midiDevice.isEmpty() || r.midiChannel.load() >= 1)
            continue;
        int chosen = 0;
        for (int o = 0; o < kNumChannels && chosen == 0; ++o)
            if (o != c && e.routing(o).midiDevice == r.midiDevice && e.routing(o).midiChannel.load() >= 1)
                chosen = e.routing(o).midiChannel.load();
        if (chosen == 0)
        {
            std::array<bool, 17> used {};
            for (int o = 0; o < kNumChannels; ++o)
            {
                const int m = e.routing(o).midiChannel.load();
                if (m >= 1 && m <= 16)
                    used[(size_t) m] = true;
            }
            chosen = c + 1;
            if (used[(size_t) chosen])
                for (int m = 1; m <= 16; ++m)
                    if (!used[(size_t) m])
                    {
                        chosen = m;
                        break;
                    }
        }
        r.midiChannel.store(chosen);
        if (e.isChannelOrgan(c))
            e.applyOrganMidiVolume(c);
    }
    e.collectChannelMidiInputs();
}

void EngineStateReader::readLegacy(const juce::XmlElement& root)
{
    auto& e = engine;
    const auto& p = e.channelParameters(0);
    setPlain(p.attack, 0.003f);
    setPlain(p.release, 0.55f);
    setPlain(p.eqLow, 0.0f);
    setPlain(p.eqMid, 0.0f);
    setPlain(p.eqHigh, 0.0f);
    setPlain(p.rotMode, 1.0f);
    setPlain(p.rotAmt, 0.0f);
    setPlain(p.transp, (float) readInt(root, "transpose", 0));
    setPlain(p.vol, readRealGuarded(root, "gain", 1.0f, -1.0e9f, 1.0e9f));
    setPlain(p.loop, 0.0f);
    const auto timbre = root.getStringAttribute("timbre");
    if (timbre.isEmpty())
        emptyChannel(0);
    for (int c = 1; c < kNumChannels; ++c)
        emptyChannel(c);
    e.getStateKeeper().dropAllKeptSources();
    if (timbre.isNotEmpty())
        e.scheduleChannelReload(0, timbre, {});
    for (int s = 0; s < kNumInsertSlots; ++s)
        e.getHostedPluginSlots().clearInsertSlot(s);
    e.broadcastChange();
}
