/*
 * Turns the engine's live state into one XML tree, and from that tree into the binary block a host
 * stores. A save holds the keeper's I/O lock from start to end and, if hosted plug-ins are
 * present, suspends processing until the last of them has been read. For each insert slot and
 * channel, an identity still waiting from a restore or load is preferred to what is live, so a
 * save made in the middle of a load names what was asked for. A plug-in that throws while giving
 * its state does not stop the save: its id is written with empty state and a failure flag is
 * passed on to the engine.
 */
#include "engine/state/EngineStateWriter.h"

#include "engine/ChannelRecord.h"
#include "engine/KeyboardResponse.h"
#include "engine/detail/ProcessingSuspension.h"
#include "platform/PluginCallTrace.h"
#include "engine/session/NordSessionState.h"
#include "engine/sf2/SoundFontStateEntry.h"
#include "engine/sources/ChannelSources.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/state/EngineStateKeeper.h"
#include "engine/state/HostedPluginSlots.h"
#include "engine/state/StateValues.h"
#include "engine/state/ToneProfileStore.h"
#include "engine/state/detail/LayerAttributes.h"

#include <cmath>
#include <optional>

using namespace tavrel::engine;
using namespace tavrel::engine::state;
namespace la = tavrel::engine::state::detail;

namespace
{
// Gives the parameter in its own units, since getValue() is normalised: a linear range of -12 to
// 12 at 0.75 gives 6. A missing parameter or a non-finite result gives the fallback, so no NaN or
// infinity reaches the XML from here.
float plainValue(const juce::RangedAudioParameter* p, float fallback)
{
    if (p == nullptr)
        return fallback;
    const float v = p->convertFrom0to1(p->getValue());
    return std::isfinite(v) ? v : fallback;
}

// The table entry's kind picks the form in the file. Constants are written as 0 whatever the
// parameter holds, and booleans are judged on the normalised value, with 0.5 already counting as
// on.
void writeAttribute(juce::XmlElement& layer, const la::LayerAttribute& a, const ChannelParameters& params)
{
    using la::Kind;
    const auto* p = la::parameterOf(params, a);
    switch (a.kind)
    {
        case Kind::constant: layer.setAttribute(a.name, 0); break;
        case Kind::boolean: writeBool(layer, a.name, p != nullptr ? p->getValue() >= 0.5f : a.fallback >= 0.5f); break;
        case Kind::integer:
        // Rounded rather than truncated, so a choice that converts to 2.9999 is saved as 3 and not
        // as 2.
        case Kind::choice: layer.setAttribute(a.name, juce::roundToInt(plainValue(p, a.fallback))); break;
        case Kind::real:
        {
            float v = plainValue(p, a.fallback);
            // This one attribute is held to 0..1 on writing: 1.3 becomes 1 and -0.2 becomes 0. NaN
            // has already been replaced in plainValue.
            if (juce::String(a.name) == "rotAmt")
                v = v < 0.0f ? 0.0f : juce::jmin(v, 1.0f);
            writeReal(layer, a.name, v);
            break;
        }
    }
}
} // namespace

// The order matters: tones are captured first, then the globals, profiles, session, inserts and
// layers are written. The tree is returned even when a plug-in failed to give its state; only the
// flag tells the engine so.
std::unique_ptr<juce::XmlElement> EngineStateWriter::createXml()
{
    auto& e = engine;
    std::lock_guard<std::mutex> io(e.getStateKeeper().ioLock());
    bool captureFailed = false;

    // Hosted plug-ins give their state only while they sit out processing.
    // Organs and sample sounds are read as they play (the organ's state is
    // atomics), so a save never costs the playing channels a block.
    std::optional<tavrel::engine::detail::ProcessingSuspension> suspended;
    // When processing is already suspended no guard is made here, so the end of this save does not
    // resume what someone else stopped.
    if (!e.audioProcessor().isSuspended() && e.hasPluginContent())
        suspended.emplace(e.audioProcessor());

    // Comes before the tone profiles are written, so that the saved profiles include what is
    // captured here.
    for (int c = 0; c < kNumChannels; ++c)
        e.captureChannelTone(c);

    auto root = std::make_unique<juce::XmlElement>("TIMBRES2");
    writeRoot(*root);
    e.getToneProfiles().writeTo(*root);
    e.savedNordSession().writeSession(*root);
    writeInserts(*root, captureFailed);
    for (int c = 0; c < kNumChannels; ++c)
        writeLayer(*root, c, captureFailed);

    // Released only after the last layer, because writeLayer also asks hosted instruments for
    // their state.
    suspended.reset();
    e.setCaptureFailedFlag(captureFailed);
    return root;
}

// The tree is complete before the destination is emptied, so an exception while building it leaves
// the caller's block as it was.
void EngineStateWriter::write(juce::MemoryBlock& destination)
{
    auto root = createXml();
    destination.reset();
    juce::AudioProcessor::copyXmlToBinary(*root, destination);
}

void EngineStateWriter::writeRoot(juce::XmlElement& root)
{
    auto& e = engine;
    const auto& g = e.globalParameters();
    root.setAttribute("toneSchema", 4);
    root.setAttribute("transposeSchema", 1);
    root.setAttribute("nordB3Schema", 1);
    root.setAttribute("nordRackSchema", 1);
    root.setAttribute("root", e.getLibraryRoot().getFullPathName());
    writeReal(root, "gain", readFloat(g.gain, 1.0f));
    root.setAttribute("gtransp", readInt(g.gtransp, 0));
    writeBool(root, "gsus", tavrel::engine::readBool(g.gsus, false));
    writeBool(root, "pedinv", tavrel::engine::readBool(g.pedinv, false));
    // With a custom curve, velcurve is always 2 and the chosen preset survives in velbase: preset
    // 4 with custom on gives velcurve 2 and velbase 4. With custom off, both give 4.
    const bool custom = tavrel::engine::readBool(g.velcustomon, false);
    const int curve = readChoice(g.velcurve, 2);
    root.setAttribute("velcurve", custom ? 2 : curve);
    writeBool(root, "velcustom", custom);
    root.setAttribute("velbase", curve);
    root.setAttribute("velpoints", velocity::format(e.keyboardResponse().getDrawnVelocityCurve()));
    root.setAttribute("velmine", e.keyboardResponse().getUserVelocityCurveText());
    root.setAttribute("rvbpreset", readChoice(g.rvbpreset, 1));
    // NaN and infinities become 0.72 before the limit is applied; a finite 1.5 is saved as 1.
    const float ret = readFloat(g.rvbreturn, 0.72f);
    writeReal(root, "rvbreturn", std::isfinite(ret) ? juce::jlimit(0.0f, 1.0f, ret) : 0.72f);
    writeReal(root, "rvbdecay", readFloat(g.rvbdecay, 0.5f));
    writeReal(root, "rvbpredelay", readFloat(g.rvbpredelay, 0.5f));
    writeReal(root, "rvbtone", readFloat(g.rvbtone, 0.5f));
    writeReal(root, "rvbmod", readFloat(g.rvbmod, 0.5f));
    writeBool(root, "rvbon", tavrel::engine::readBool(g.rvbon, false));
    writeBool(root, "rvbhold", tavrel::engine::readBool(g.rvbhold, false));
}

// Slots with neither a pending identity nor a live instance get no element, so the slot number has
// to be stored with each one.
void EngineStateWriter::writeInserts(juce::XmlElement& root, bool& captureFailed)
{
    auto& e = engine;
    auto& slots = e.getHostedPluginSlots();
    // A first look without the callback lock: with nothing in the slots, the audio callback is not
    // held up at all.
    bool any = false;
    for (int s = 0; s < kNumInsertSlots && !any; ++s)
        any = slots.getInsertPending(s).id.isNotEmpty() || e.getInsertSlot(s)->instance.load() != nullptr;
    if (!any)
        return;
    const tavrel::engine::detail::ProcessingLock processing(e.audioProcessor().getCallbackLock());
    for (int s = 0; s < kNumInsertSlots; ++s)
    {
        auto& slot = *e.getInsertSlot(s);
        const auto pending = slots.getInsertPending(s);
        juce::String id, stateText;
        // Pending wins over the live instance. During a load the slot may still hold the previous
        // plug-in, and after a failed restore it holds none, yet the save must name the one asked
        // for.
        if (pending.id.isNotEmpty())
        {
            id = pending.id;
            stateText = pending.stateText;
        }
        else if (auto* inst = slot.instance.load())
        {
            id = inst->getPluginDescription().createIdentifierString();
            juce::MemoryBlock block;
            try
            {
                // A plug-in stuck in a given-up call is not asked again: it is
                // named with no state (its last saved one stays in the chain file).
                if (!tavrelplatform::plugincalls::isAbandonedInstance(inst))
                    inst->getStateInformation(block);
            }
            catch (...)
            {
                // Whatever the plug-in wrote before throwing is dropped, because half a state
                // could not be told from a whole one later.
                block.reset();
                captureFailed = true;
            }
            // The framework's encoding begins with the byte count, so an empty block would become
            // "0." instead of empty text.
            stateText = block.getSize() > 0 ? block.toBase64Encoding() : juce::String();
        }
        else
            continue;
        auto* x = root.createNewChildElement("INSERT");
        x->setAttribute("slot", s);
        x->setAttribute("id", id);
        x->setAttribute("state", stateText);
        // A route of -1 writes no attribute, which keeps it distinct from both "send" and
        // "insert".
        const int route = slot.route.load();
        if (route == 1)
            x->setAttribute("route", "send");
        else if (route == 0)
            x->setAttribute("route", "insert");
        if (slot.bypass.load())
            x->setAttribute("bypass", 1);
    }
}

// Collects the channel's source under short locks first and writes it afterwards. The order of
// preference is the restore reference in force, then a pending plug-in, then what is live, and
// last the source the keeper has kept.
void EngineStateWriter::writeLayer(juce::XmlElement& root, int c, bool& captureFailed)
{
    auto& e = engine;
    const auto ci = (size_t) c;
    auto& ch = *e.getChannel(c);
    auto* layer = root.createNewChildElement("LAYER");
    layer->setAttribute("index", c);
    e.savedNordSession().writeChannelFx(c, *layer);

    juce::String timbre, lib, vstId, vstState;
    bool inForce = false, soundFont = false, nordLayer = false;
    juce::String sfPath;
    auto& sources = e.channelSources();
    const auto& src = sources[ci];
    {
        // Name, library and flags are copied under one hold of the lock, so that they all belong
        // to the same sound.
        std::lock_guard<std::mutex> sound(sources.soundLock());
        timbre = src.soundName;
        lib = src.libraryName;
        inForce = src.restoredSource;
        // A reference in force replaces all four source fields together. The live plug-in, organ
        // and sample-bank branches below are then skipped, so saved and live data do not mix.
        if (inForce)
        {
            const auto& ref = src.restoreReference;
            timbre = ref[0];
            lib = ref[1];
            vstId = ref[2];
            vstState = ref[3];
        }
        soundFont = src.soundFontEnabled && src.soundFontPath.isNotEmpty();
        sfPath = src.soundFontPath;
        nordLayer = src.nordEnabled;
    }
    if (!inForce && timbre.isEmpty())
    {
        // A sound on its way to the empty channel (waiting for the timbre list, or
        // its samples being read) is the channel's sound for a save.
        auto& loader = e.getTimbreLoader();
        const auto& reloads = loader.reloads();
        // A sound waiting for the timbre list is taken before one whose samples are being read.
        if (reloads.getParkedName(c).isNotEmpty())
        {
            timbre = reloads.getParkedName(c);
            lib = reloads.getParkedPack(c);
        }
        else if (const auto loading = loader.getLoadingSound(c); loading.name.isNotEmpty())
        {
            timbre = loading.name;
            lib = loading.path;
        }
    }
    const auto pending = e.getHostedPluginSlots().getChannelPending(c);
    bool hasPlugin = false;
    if (!inForce && pending.id.isEmpty())
    {
        // The plug-in lock keeps the instrument from being swapped out or freed while it gives its
        // state.
        std::lock_guard<std::mutex> plugin(e.getPluginLock());
        if (ch.instrumentPlugin != nullptr)
        {
            hasPlugin = true;
            {
                // The sound lock is taken inside the plug-in lock, the same order as when an
                // instrument is committed. Taking them the other way round could deadlock.
                std::lock_guard<std::mutex> sound(sources.soundLock());
                vstId = ch.instrumentPluginId;
            }
            juce::MemoryBlock block;
            try
            {
                if (!tavrelplatform::plugincalls::isAbandonedInstance(ch.instrumentPlugin.get()))
                    ch.instrumentPlugin->getStateInformation(block);
            }
            catch (...)
            {
                block.reset();
                captureFailed = true;
            }
            vstState = block.getSize() > 0 ? block.toBase64Encoding() : juce::String();
        }
    }
    const bool organ = !inForce && e.isChannelOrgan(c);

    layer->setAttribute("timbre", timbre);
    layer->setAttribute("lib", lib);
    const auto& params = ch.params;
    for (const auto& a : la::layerAttributesHead())
        writeAttribute(*layer, a, params);
    layer->setAttribute("toneProfileRevision", juce::jlimit(0, 1000000, e.getStateKeeper().getToneProfileRevision(c)));
    for (const auto& a : la::layerAttributesTail())
        writeAttribute(*layer, a, params);
    layer->setAttribute("cor", e.getChannelColour(c));
    {
        // Only departures from the full range and from channel 0 are written. A zone from note 48
        // to 127 gives noteLo 48 and no noteHi.
        std::lock_guard<std::mutex> routing(e.getRoutingLock());
        const auto& r = e.routing(c);
        if (r.midiDevice.isNotEmpty())
            layer->setAttribute("midiDev", r.midiDevice);
        const int midiCh = r.midiChannel.load();
        if (midiCh > 0)
        {
            layer->setAttribute("midiCh", midiCh);
            // The user-set mark is written only beside a channel number, since it says nothing
            // without one.
            if (r.midiChannelUserSet)
                layer->setAttribute("midiChUser", 1);
        }
        if (r.noteLow.load() > 0)
            layer->setAttribute("noteLo", r.noteLow.load());
        if (r.noteHigh.load() < 127)
            layer->setAttribute("noteHi", r.noteHigh.load());
    }
    if (organ)
    {
        e.writeOrganChannelState(c, *layer);
        e.savedNordSession().writeNordB3State(c, *layer);
    }
    if (!inForce && nordLayer)
        e.writeNordLayerKeys(c, *layer);
    if (!inForce && soundFont)
    {
        // By reference: relative inside the SoundFonts folder, never the bank's data.
        tavrelsf2::SoundFontStateEntry::forFile(juce::File(sfPath), e.getSoundFontPreset(c), e.soundFontFolder())
            .writeTo(*layer);
    }
    // An organ writes no plug-in keys even when it is played by one. For other channels exactly
    // one of the three origins is used, in the order reference, pending, live.
    if (!organ)
    {
        if (inForce)
        {
            if (vstId.isNotEmpty())
            {
                layer->setAttribute("vstId", vstId);
                layer->setAttribute("vstState", vstState);
            }
        }
        else if (pending.id.isNotEmpty())
        {
            layer->setAttribute("vstId", pending.id);
            layer->setAttribute("vstState", pending.stateText);
        }
        else if (hasPlugin)
        {
            layer->setAttribute("vstId", vstId);
            layer->setAttribute("vstState", vstState);
        }
    }
    // Reached only when no other source was found for the channel, so a kept source cannot
    // overwrite keys already written to this layer.
    if (timbre.isEmpty() && !inForce && !organ && !hasPlugin && pending.id.isEmpty() && !soundFont && !nordLayer)
        e.getStateKeeper().writeKeptSource(c, *layer);
}
