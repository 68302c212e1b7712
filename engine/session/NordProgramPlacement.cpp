// Which program layer goes to which engine channel.
#include "engine/session/NordProgramPlacement.h"

#include "engine/TimbresProcessor.h"
#include "engine/session/NordLayerBinder.h"
#include "engine/session/NordSession.h"
#include "engine/session/NordSoundFileLoader.h"
#include "nord/engine/NordNsmpSampleBank.h"
#include "nord/engine/layer/NordProgramVoices.h"

using tavrel::engine::isValidChannel;
using tavrel::engine::setParameterValue;
using tavreldaw::nord::NordFileKind;
using tavreldaw::nord::Stage4Program;

namespace
{
// Section slots run 0..6 in this order, and loadWholeProgram places sections in the same order, so
// the lowest active slot that binds gets the carrier channel.
constexpr int kPlacementSections = 7; // organ A, B, piano A, B, synth A, B, C

// Each layer carries one switch per panel. Panel B's counts only when activePanel is exactly 1;
// with any other value panel A's decides.
template <typename Layer>
bool placementLayerOn(const Stage4Program& p, const Layer& l) noexcept
{
    return (p.activePanel == 1 ? l.onPanelB : l.onPanelA) != 0;
}

// Maps a flat slot to a layer of its section: 0..1 organ, 2..3 piano, 4..6 synth. Slot 5, for
// example, asks for synth layer 5 - 4 = 1.
bool placementSectionActive(const Stage4Program& p, int section) noexcept
{
    if (section < 2)
        return p.isOrganLayerActive(section);
    if (section < 4)
        return p.isPianoLayerActive(section - 2);
    return p.isSynthLayerActive(section - 4);
}

bool placementAnyActive(const Stage4Program& p) noexcept
{
    for (int s = 0; s < kPlacementSections; ++s)
        if (placementSectionActive(p, s))
            return true;
    return false;
}

// Reads a parameter in its own units rather than as the host's 0..1 value. A channel without that
// parameter yields `missing`, so callers choose a neutral default such as volume 1 or mute 0.
float placementParam(const juce::RangedAudioParameter* p, float missing)
{
    return p != nullptr ? p->convertFrom0to1(p->getValue()) : missing;
}

juce::String placementOrganName(const Stage4Program& p, int layer)
{
    return p.name + " (Organ " + (layer == 0 ? "A)" : "B)");
}

// The context points at `program` instead of copying it, so the program must outlive the binder's
// use of it. The transposition, by contrast, is worked out here once and does not follow later
// edits.
NordLayerBinder::Context placementContext(TimbresProcessor& engine, const Stage4Program& program,
                                          const juce::String& sourcePath, const juce::String& entryPath,
                                          bool userInitiated)
{
    NordLayerBinder::Context c;
    c.program = &program;
    c.sourcePath = sourcePath;
    c.entryPath = entryPath;
    const auto rs = engine.getNordSoundLoader().renderSettings();
    c.sampleRate = rs.sampleRate;
    c.blockSize = rs.blockSize;
    c.userInitiated = userInitiated;
    c.transposition = NordLayerBinder::transpositionOf(program);
    return c;
}

// The synthesized pad a session's empty sample layer falls back to when the
// library has no samples at all.
void placementFallbackPad(tavreldaw::nord::Stage4SynthLayer& l)
{
    // With oscKind no longer 0, a later load of this layer takes it as a synthesized one and skips
    // the sample search.
    l.oscIsAnalog = 1;
    l.oscKind = 1;
    l.oscGroup = 0;
    l.oscWave = 3;
    l.unison = 2;
    l.ampEnvAttack = 52;
    l.ampEnvDecay = 127;
    l.ampEnvRelease = 78;
    l.filterOn = 1;
    l.filterType = 1;
    l.filterFreq = 68;
}
} // namespace

// Rates how well a sample name suits a worship pad; higher is better and negative is possible. The
// match is case-sensitive against lower-case words, so the caller must lower-case the text first.
// Each word group counts once, however many of its words occur.
int NordProgramPlacement::padScore(const juce::String& text)
{
    const auto has = [&text](std::initializer_list<const char*> words) {
        for (const auto* w : words)
            if (text.contains(w))
                return true;
        return false;
    };
    const bool warm = has({ "warm" }), worship = has({ "worship" });
    // Both words together give 105, the plain sum of 45 and 60. "warm worship pad" reaches 105 +
    // 40 = 145, "soft string pad" 40 + 24 = 64, and "bass pad" 40 - 80 = -40.
    int score = warm && worship ? 105 : warm ? 45 : worship ? 60 : 0;
    if (has({ "pad" }))
        score += 40;
    if (has({ "ambient", "atmos", "shimmer" }))
        score += 32;
    if (has({ "string", "choir", "soft" }))
        score += 24;
    if (has({ "drum", "perc", "sfx", "bass", "brass", "clav" }))
        score -= 80;
    return score;
}

// Must run before anything is bound to the carrier, because binding moves its fader and the finish
// methods put these values back. An out-of-range carrier is clamped to a real channel. The routing
// fields are read under the routing lock so that device and MIDI channel belong together.
NordProgramPlacement::CarrierState NordProgramPlacement::saveCarrierState(int carrier) const
{
    CarrierState s;
    s.channel = juce::jlimit(0, tavrel::engine::kNumChannels - 1, carrier);
    const auto& p = engine.channelParameters(s.channel);
    s.vol = placementParam(p.vol, 1.0f);
    s.on = placementParam(p.on, 1.0f) >= 0.5f;
    s.mute = placementParam(p.mute, 0.0f) >= 0.5f;
    s.solo = placementParam(p.solo, 0.0f) >= 0.5f;
    std::lock_guard<std::mutex> lock(engine.getChannelRouting().lock());
    const auto& r = engine.getChannelRouting().routing(s.channel);
    s.midiDevice = r.midiDevice;
    s.midiChannel = r.midiChannel.load();
    s.midiChannelUserSet = r.midiChannelUserSet;
    return s;
}

// Picks the channel for the next section, or -1 when none is left. Until one section has been
// placed the answer stays the carrier, so a failed first section does not cost the program its
// carrier.
int NordProgramPlacement::nextFreeProgramChannel(int carrier, std::uint32_t oldMask, std::uint32_t used,
                                                 int placed) const
{
    if (placed == 0)
        return carrier;
    const int n = tavrel::engine::kNumChannels;
    for (int step = 1; step < n; ++step)
    {
        // The search starts just after the carrier and wraps: with 14 channels and carrier 12 it
        // tries 13, then 0, 1 and so on. It stops before coming back to the carrier.
        const int c = (carrier + step) % n;
        const auto bit = 1u << c;
        if ((used & bit) != 0)
            continue;
        // A channel of the session being replaced may be taken although it still holds its old
        // sound. Other channels must have neither a sound nor a processor, so the user's own
        // channels are not overwritten.
        if ((oldMask & bit) != 0)
            return c;
        if (engine.channelSources().holdsSound(c) || engine.getChannelProcessor(c) != nullptr)
            continue;
        return c;
    }
    return -1;
}

// Lets a section's channel listen to the same device and MIDI channel as the carrier, so one
// keyboard plays the whole program. Returns true only when the MIDI channel number changed, not
// for a new device alone. It takes the routing lock itself, so a caller must not already hold it.
bool NordProgramPlacement::followCarrierMidi(int channel, const CarrierState& carrier)
{
    std::lock_guard<std::mutex> lock(engine.getChannelRouting().lock());
    auto& r = engine.getChannelRouting().routing(channel);
    const bool changed = r.midiChannel.load() != carrier.midiChannel;
    r.midiDevice = carrier.midiDevice;
    r.midiChannel.store(carrier.midiChannel);
    r.midiChannelUserSet = carrier.midiChannelUserSet;
    return changed;
}

// Runs after a successful bind and writes into the record being built, not the session's. The mask
// bit set here is what stops nextFreeProgramChannel from handing out the channel again.
void NordProgramPlacement::finishProgramSectionChannel(NordSessionRecord& record, int channel,
                                                       const CarrierState& carrier, bool userInitiated)
{
    record.channelMask |= 1u << channel;
    const auto& p = engine.channelParameters(channel);
    if (channel == carrier.channel)
    {
        // The binding has just set the carrier's fader to its section's level:
        // that becomes the session's gain, and the fader goes back to unity
        // (a person's load) or to where it was (a restore).
        record.carrierGain = placementParam(p.vol, 1.0f);
        // If the fader stood at 0.5 and the binding set it to 0.8, the session gain becomes 0.8
        // and the fader ends at 1.0 for a person's load or 0.5 for a restore. The gain must be
        // read before this write.
        setParameterValue(p.vol, userInitiated ? 1.0f : carrier.vol);
        setParameterValue(p.on, userInitiated || carrier.on ? 1.0f : 0.0f);
        setParameterValue(p.mute, !userInitiated && carrier.mute ? 1.0f : 0.0f);
        setParameterValue(p.solo, !userInitiated && carrier.solo ? 1.0f : 0.0f);
        return;
    }
    // The fader is left alone here: on channels other than the carrier the volume itself is the
    // section's level.
    setParameterValue(p.on, 1.0f);
    setParameterValue(p.mute, 0.0f);
    setParameterValue(p.solo, 0.0f);
    if (followCarrierMidi(channel, carrier))
        engine.applyOrganMidiVolume(channel);
}

// The counterpart for one section added to a running session. It writes straight into the
// session's record, and the carrier always gets its earlier fader and switches back, since the
// user is already playing through it.
void NordProgramPlacement::finishSessionSectionChannel(int channel, const CarrierState& carrier)
{
    auto& record = session.record();
    record.channelMask |= 1u << channel;
    const auto& p = engine.channelParameters(channel);
    if (channel == carrier.channel)
    {
        record.carrierGain = placementParam(p.vol, 1.0f);
        setParameterValue(p.vol, carrier.vol);
        setParameterValue(p.on, carrier.on ? 1.0f : 0.0f);
        setParameterValue(p.mute, carrier.mute ? 1.0f : 0.0f);
        setParameterValue(p.solo, carrier.solo ? 1.0f : 0.0f);
    }
    else
    {
        setParameterValue(p.mute, 0.0f);
        setParameterValue(p.solo, 0.0f);
        // This has to come before the lock below: followCarrierMidi locks the same non-recursive
        // mutex and would deadlock if it were already held.
        followCarrierMidi(channel, carrier);
        std::lock_guard<std::mutex> lock(engine.getChannelRouting().lock());
        engine.getChannelRouting().collectChannelMidiInputs();
    }
    session.updateNordSessionChannels();
}

// Decides whether one layer or a whole program is loaded. A layer selector in the subpath wins
// over the file's kind, then the single-section presets are tried, and the rest goes to
// loadWholeProgram.
bool NordProgramPlacement::loadProgram(int channel, const Stage4Program& stored, const juce::File& source,
                                       const juce::String& subpath, bool userInitiated)
{
    if (!isValidChannel(channel))
        return false;
    // A copy, because the panel may be switched below while the stored program must stay as it is.
    // The binder's context points at this copy, which lives until the function returns.
    auto p = stored;
    // A whole program whose selected panel is empty plays panel B, or else panel A.
    if (p.kind == NordFileKind::Program || p.kind == NordFileKind::LiveProgram)
        if (!placementAnyActive(p))
        {
            p.activePanel = 1;
            if (!placementAnyActive(p))
                p.activePanel = 0;
        }

    // The first '#' separates the entry's path from the selector: "bank/x#PIANO=1" gives entry
    // path "bank/x", selector "PIANO=1" and layer number 1. A selector without digits after '='
    // gives layer 0.
    const int hash = subpath.indexOfChar('#');
    const auto selector = hash < 0 ? juce::String() : subpath.substring(hash + 1);
    const auto entryPath = hash < 0 ? subpath : subpath.substring(0, hash);
    const auto sourcePath = source == juce::File() ? juce::String() : source.getFullPathName();
    const auto context = placementContext(engine, p, sourcePath, entryPath, userInitiated);
    NordLayerBinder binder(engine, context);
    const int layerNumber = selector.fromFirstOccurrenceOf("=", false, false).getIntValue();

    if (selector.startsWith("PIANO="))
    {
        engine.stageSession().resetNordSessionForChannel(channel);
        return binder.bindProgramPianoLayer(channel, layerNumber, false);
    }
    if (selector.startsWith("SYNTH="))
    {
        engine.stageSession().resetNordSessionForChannel(channel);
        return binder.bindProgramSynthLayer(channel, layerNumber, false);
    }
    if (p.kind == NordFileKind::OrganPreset)
    {
        engine.stageSession().resetNordSessionForChannel(channel);
        // Layer B is used only when it is on and A is off. With both on or both off, layer A is
        // loaded.
        const int layer = !placementLayerOn(p, p.organ.layers[0]) && placementLayerOn(p, p.organ.layers[1]) ? 1 : 0;
        return binder.applyNordOrganToChannel(channel, p.organ, layer, p.name, nullptr, 0, p.tempo);
    }
    if (p.kind == NordFileKind::PianoPreset)
    {
        engine.stageSession().resetNordSessionForChannel(channel);
        const int layer = !placementLayerOn(p, p.piano.layers[0]) && placementLayerOn(p, p.piano.layers[1]) ? 1 : 0;
        return binder.bindProgramPianoLayer(channel, layer, false);
    }
    if (p.kind == NordFileKind::SynthPreset)
    {
        engine.stageSession().resetNordSessionForChannel(channel);
        int layer = 0;
        // Counting down lets the lowest switched-on layer win: with B and C on, layer ends as 1.
        // With none on it stays 0.
        for (int i = 2; i >= 0; --i)
            if (placementLayerOn(p, p.synth.layers[(size_t) i]))
                layer = i;
        return binder.bindProgramSynthLayer(channel, layer, false);
    }
    return loadWholeProgram(channel, p, source, entryPath, userInitiated);
}

// Builds a fresh record section by section and makes it the session's only at the end. Sections
// that find no channel or fail to bind are left out, so a program can load in part; the result is
// false only when nothing was placed.
bool NordProgramPlacement::loadWholeProgram(int channel, const Stage4Program& p, const juce::File& source,
                                            const juce::String& entryPath, bool userInitiated)
{
    // Reloading onto a channel of the session keeps its carrier and may reuse
    // its channels; a session elsewhere ends, and its carrier is emptied first.
    int carrier = channel;
    std::uint32_t oldMask = 0;
    if (session.isActive())
    {
        const auto& old = session.record();
        if (channel == old.carrierChannel || (old.channelMask & (1u << channel)) != 0)
        {
            carrier = old.carrierChannel;
            oldMask = old.channelMask;
        }
        else
        {
            // Copied out first, because `old` refers to the session's own record, which the reset
            // may change before clearChannel needs the number.
            const int oldCarrier = old.carrierChannel;
            engine.stageSession().resetNordSessionForChannel(oldCarrier);
            engine.channelLifecycle().clearChannel(oldCarrier);
        }
    }

    const auto carrierState = saveCarrierState(carrier);
    NordSession::RebuildScope rebuilding(session);

    NordSessionRecord record;
    record.active = true;
    record.exclusive = true;
    record.program = p;
    record.containerPath = source == juce::File() ? juce::String() : source.getFullPathName();
    record.baseSubpath = entryPath;
    record.carrierChannel = carrier;
    record.carrierGain = 1.0f;

    // The context is built on record.program, not on `p`, and the record stays in place until the
    // last section is bound.
    const auto context = placementContext(engine, record.program, record.containerPath, entryPath, userInitiated);
    NordLayerBinder binder(engine, context);
    const auto split = tavreldaw::nord::programSplitSettings(p);
    int placed = 0;
    for (int section = 0; section < kPlacementSections; ++section)
    {
        if (!placementSectionActive(p, section))
            continue;
        // With organ B, piano A and synth C active and a load onto channel 3, organ B takes 3,
        // piano A takes 4 and synth C takes 5, provided those channels are free.
        const int c = nextFreeProgramChannel(carrier, oldMask, record.channelMask, placed);
        if (c < 0)
            continue;
        bool bound = false;
        if (section < 2)
            bound = binder.applyNordOrganToChannel(c, p.organ, section, placementOrganName(p, section), &split,
                                                   context.transposition, p.tempo);
        else if (section < 4)
            bound = binder.bindProgramPianoLayer(c, section - 2, true);
        else
            bound = binder.bindProgramSynthLayer(c, section - 4, true);
        // Nothing is recorded for a failed section, so its channel stays out of the mask and
        // `placed` does not grow.
        if (!bound)
            continue;
        record.sectionChannel[(size_t) section] = c;
        finishProgramSectionChannel(record, c, carrierState, userInitiated);
        ++placed;
    }
    if (placed == 0)
        return false;

    {
        // The inputs are collected once, after every section has its MIDI routing. The inner block
        // releases the lock before channels are emptied below.
        std::lock_guard<std::mutex> lock(engine.getChannelRouting().lock());
        engine.getChannelRouting().collectChannelMidiInputs();
    }
    // Channels of the old session this program no longer needs are emptied
    // and play the whole keyboard again.
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
    {
        // Only channels in the old mask and not in the new one are cleared: with old channels 0,
        // 1, 2 and new channels 0, 1, just channel 2 is emptied.
        const auto bit = 1u << c;
        if ((oldMask & bit) == 0 || (record.channelMask & bit) != 0)
            continue;
        engine.channelLifecycle().clearChannel(c);
        engine.getChannelRouting().setKeyRange(c, 0, 127);
        engine.sendChangeMessage();
    }
    session.replaceRecord(record);
    // A solo of the old program's channels must not silence the new one.
    session.values().sectionSoloMask.store(0, std::memory_order_relaxed);
    session.updateNordSessionChannels();
    engine.sendChangeMessage();
    return true;
}

// Loads one section of the running session into `channel`, first filling in a piano or sample if
// the layer names none. It needs an active session, and a section that does not exist is refused
// before any layer is indexed.
bool NordProgramPlacement::loadNordSessionSectionIntoChannel(int channel, int type, int index)
{
    if (!session.isActive() || !isValidChannel(channel))
        return false;
    // Declared before heldKeys and therefore destroyed after it, so the held keys are dealt with
    // while the rebuild scope is still open.
    NordSession::RebuildScope rebuilding(session);
    // Keys held meanwhile start once the section's channel is set up.
    const NordSoundFileLoader::HeldKeysAfterSetup heldKeys(engine.getNordSoundLoader());
    // References into the live session: a piano or sample chosen below stays in the program even
    // if the bind then fails.
    auto& record = session.record();
    auto& program = record.program;
    // This is the carrier's state, not that of `channel`: the finish step either restores it or
    // copies its MIDI routing to the new channel.
    const auto carrierState = saveCarrierState(record.carrierChannel);
    const auto context = placementContext(engine, program, record.containerPath, record.baseSubpath, true);
    NordLayerBinder binder(engine, context);
    const int slot = NordSession::sectionSlot(type, index);
    if (slot < 0)
        return false;

    const auto ensureLibrary = [this] {
        if (!engine.nordLibrary().isInitialised())
            engine.nordLibrary().ensureNordFirmwareWaves({});
    };
    const auto resolver = engine.nordLibrary().getNordLibraryResolver();

    bool bound = false;
    if (type == NordSession::organ)
    {
        const auto split = tavreldaw::nord::programSplitSettings(program);
        bound = binder.applyNordOrganToChannel(channel, program.organ, index, placementOrganName(program, index),
                                               &split, context.transposition, program.tempo);
    }
    else if (type == NordSession::piano)
    {
        auto& l = program.piano.layers[(size_t) index];
        if (resolver != nullptr && !resolver->findPianoEntry(l.pianoId, l.pianoType) && l.pianoId == 0)
        {
            // No piano named: the library's first piano of the layer's type
            // (piano B an electric one) that is not already piano A's.
            ensureLibrary();
            auto list = resolver->listPianoEntries(index == 1 ? 2 : l.pianoType);
            if (list.empty())
                list = resolver->listPianoEntries(-1);
            if (list.empty())
                return false;
            // 1 - index is the other piano layer. With ids 0, 41, 57 in the list and 41 on the
            // other layer, 57 is picked; if every entry is unnamed or already taken, the first one
            // stands.
            const auto other = program.piano.layers[(size_t) (1 - index)].pianoId;
            const auto* pick = &list.front();
            for (const auto& e : list)
                if (e.identifier != 0 && e.identifier != other)
                {
                    pick = &e;
                    break;
                }
            l.pianoId = pick->identifier;
            // The type follows the picked piano, which may come from the wider list, so that id
            // and type still match at the next lookup. A negative category leaves the type
            // unchanged.
            if (pick->category >= 0)
                l.pianoType = pick->category;
        }
        bound = binder.bindProgramPianoLayer(channel, index, true);
    }
    else if (type == NordSession::synth)
    {
        auto& l = program.synth.layers[(size_t) index];
        const bool sampleOscillator = l.oscKind == 0;
        // Both flags are taken before the layer is edited and must stay that way: `named` remains
        // false after a sample has been picked below, which later selects the full pad fallback.
        const bool named = l.sampleNumber != 0 || l.sampleId != 0;
        if (sampleOscillator && !named && resolver != nullptr)
        {
            // No sample named: the library sample whose name suits a pad best
            // (the earlier one on ties).
            ensureLibrary();
            // Starting at the lowest int means that even a list of poor matches yields a sample; a
            // lone drum sample at -80 is still chosen.
            int best = std::numeric_limits<int>::min();
            for (const auto& e : resolver->listSampleEntries())
            {
                const int score = padScore((e.name + " " + e.displayName).toLowerCase());
                if (score > best)
                {
                    best = score;
                    l.sampleNumber = (std::uint16_t) e.number;
                    l.sampleId = e.identifier;
                    l.oscIsAnalog = 0;
                    l.oscKind = 0;
                }
            }
        }
        juce::String display;
        if (sampleOscillator)
        {
            // The bank is loaded here only to learn whether it can be; the binder gets the layer,
            // not this result.
            const bool bank =
                resolver != nullptr
                && tavreldaw::nord::loadProgramSampleBank(*resolver, l.sampleId, (int) l.sampleNumber) != nullptr;
            if (!bank)
            {
                // Nothing to play the samples from: the layer plays a
                // synthesized oscillator instead, a warm pad when it had named
                // no sample at all.
                l.oscIsAnalog = 1;
                // A layer that had named a sample changes only its oscillator and keeps its
                // envelope and filter; one that had not gets the whole pad setup, with a display
                // name to match.
                l.oscKind = 1;
                if (!named)
                {
                    placementFallbackPad(l);
                    display = program.name + " - Warm Worship Pad";
                }
            }
        }
        bound = binder.bindProgramSynthLayer(channel, index, true, display);
    }
    if (!bound)
        return false;
    // The slot is assigned only after a successful bind, and before the finish step refreshes the
    // session's channels from the record.
    record.sectionChannel[(size_t) slot] = channel;
    finishSessionSectionChannel(channel, carrierState);
    return true;
}
