/*
 * Empties, resets and silences instrument channels, and sets their MIDI input and category tone
 * curve. The methods reach into state owned by the engine, so most of them follow one pattern:
 * check the channel index, take the lock that guards the data, and suspend processing only while
 * changing what the render path reads. Sounds removed from a channel are detached during the
 * suspension and handed over for disposal rather than destroyed on the spot. Panic covers all
 * channels at once, and plug-in resets requested through flags are carried out together in a
 * separate call.
 */
#include "engine/ChannelLifecycle.h"
#include "platform/PluginCallTrace.h"
#include "engine/ChannelCount.h"

#include "engine/TimbresProcessor.h"
#include "engine/detail/ProcessingSuspension.h"
#include "engine/sources/LibraryTimbreLoader.h"

#include <cmath>

using namespace tavrel::engine;

namespace
{
using tavrel::engine::isValidChannel;

using Suspend = tavrel::engine::detail::ProcessingSuspension;

// Under the default rounding mode ties go to the even number, so 62.5 becomes 62 and 63.5 becomes
// 64. It turns a 0..1 pedal position into a 0..127 controller value.
int roundHalfEven(float v) noexcept { return (int) std::nearbyint(v); }
} // namespace

// Empties one channel; the keep options leave the organ, SoundFont or Nord source in place, while
// zones, voices and names go in every case. The state lock is held from the point where it is
// taken to the end, with the sound lock and plug-in lock taken briefly inside it.
void ChannelLifecycle::clearChannel(int c, ClearChannelOptions options)
{
    auto& e = engine;
    e.stageSession().forgetChannel(c);
    const bool keepOrgan = options.keepOrgan, keepSoundFont = options.keepSoundFont, keepNord = options.keepNord;
    if (!isValidChannel(c))
        return;
    auto& sources = e.channelSources();
    auto& src = sources[(size_t) c];

    setParameterValue(e.getChannel(c)->params.solo, 0.0f);
    sources.clearHoldsSound(c);
    e.channelSources().clearLoadFailure(c);

    std::lock_guard<std::mutex> state(e.getStateLock());
    e.channelSources().cancelLibraryLoad(c);
    src.clearCount.fetch_add(1);
    {
        std::lock_guard<std::mutex> sound(sources.soundLock());
        src.restoreReference.clear();
        src.pendingLibrarySound = false;
    }

    // These outlive the suspended block below: what is detached inside it is dealt with once
    // processing runs again, which keeps the silent gap short.
    std::vector<std::unique_ptr<TimbresProcessor::Zone>> takenZones;
    bool zonesParked = false;
    std::unique_ptr<tavrelsf2::SoundFontInstance> retiredSoundFont;
    TavrelOrganLayer* organToReset = nullptr;
    {
        Suspend suspended(e);
        // The organ, bank and layer of the channel stop at once below: the
        // engine's output is carried from its last samples to what the other
        // channels play, as after a panic, instead of stepping (a click).
        fade.arm();
        auto& ch = *e.getChannel(c);
        // The swap leaves the channel with no zones, and the note lookup is rebuilt at once so
        // that it matches the empty list before rendering resumes.
        takenZones.swap(ch.zones);
        ch.rebuildChannelNoteZones();
        auto& rs = e.getChannelStripBank().renderState(c);
        rs.heldNoteCounter = 0;
        e.getChannelStripBank().resetChannelNotes(c);
        rs.instrumentMarker = -1;
        rs.pitchWheelReset.store(false);

        const float release = readFloat(ch.params.release, 0.55f);
        // Only this channel's active voices are let go; the other channels keep sounding.
        for (auto& v : e.getVoiceAllocator().voices)
            if (v.active && v.channel == c)
                VoiceAllocator::stealOrRelease(v, release);

        src.organFlag = false;
        src.categoryGain = 1.0f;
        tavrel::engine::resetChannelDsp(e.getChannelStripBank().dsp(c));

        if (!keepOrgan)
        {
            rs.organResetRequest.store(true);
            // The exchange clears the flag and reports its old value, so the organ volume is
            // applied again only when drawbar mode was really on, and after it has been switched
            // off.
            if (src.nordDrawbarFlag.exchange(false))
                e.applyOrganMidiVolume(c);
            src.organWanted = false;
            rs.organMarker = -1;
            e.getChannelStripBank().clearScratch(c);
            if (ch.organ != nullptr)
            {
                // Suspended here but reset after the block. The channel still owns the organ, so
                // the pointer is only borrowed, and nothing in this method resumes it.
                ch.organ->setSuspended(true);
                organToReset = ch.organ.get();
            }
        }
        if (!keepSoundFont)
        {
            src.soundFontEnabled = false;
            rs.soundFontMarker = -1;
            retiredSoundFont = e.getSoundFontSlots().take(c);
        }
        if (!keepNord)
        {
            e.stageSession().clearChannelFxState(c);
            src.nordEnabled = false;
            rs.nordMarker = -1;
            e.nordLayers().stop(c);
        }
        // The voices released above still read the set until their release ends: it
        // is parked and freed by the retired-set drain, never here.
        zonesParked = e.getTimbreLoader().retireZoneSet(std::move(takenZones));
    }
    // Out of the render path now (organ wanted is off): its engines are
    // cleared with the other channels playing on, not inside the suspension.
    if (organToReset != nullptr)
        organToReset->reset();
    // The drain is scheduled only when the set was really parked.
    if (zonesParked)
        e.getTimbreLoader().scheduleRetiredZoneDrain();
    // With the SoundFont kept, this pointer is still null.
    e.retireSoundFont(std::move(retiredSoundFont));

    {
        // The sound lock comes before processing suspension in the lock order, so
        // the texts are cleared after the suspended section.
        std::lock_guard<std::mutex> sound(sources.soundLock());
        // The paths follow the keep options, so a source that stays also keeps its path; the
        // displayed names are cleared regardless.
        if (!keepSoundFont)
            src.soundFontPath.clear();
        if (!keepNord)
        {
            src.nordPath.clear();
            src.nordSubpath.clear();
        }
        src.soundName.clear();
        src.libraryName.clear();
    }
    // The hosted instrument is not removed by this method, so its presence still counts as a
    // sound. The plug-in lock covers just the look at the pointer.
    bool hasPlugin = false;
    {
        std::lock_guard<std::mutex> plugin(e.getPluginLock());
        hasPlugin = e.getChannel(c)->instrumentPlugin != nullptr;
    }
    // Worked out again from what survived, since the mark was cleared at the start: with keepOrgan
    // set and the organ wanted, the channel still counts as holding a sound.
    sources.setHoldsSound(c, hasPlugin || src.organWanted || src.soundFontEnabled || src.nordEnabled);
    if (!options.keepRestoreReference && !hasPlugin)
        e.channelSources().forgetRestoreReference(c);
    e.sendChangeMessage();
}

// Puts parameters, colour, routing, source flags and strip state back to their starting values
// under the state lock. It does not touch zones, playing voices or the hosted instrument;
// clearChannel is the method that empties zones and releases voices.
void ChannelLifecycle::resetChannelToDefaults(int c)
{
    if (!isValidChannel(c))
        return;
    auto& e = engine;
    const auto ci = (size_t) c;
    std::lock_guard<std::mutex> state(e.getStateLock());

    // Read before the effects chain is reset below, so the pedal position can be handed back
    // afterwards: 0.5 gives 63.5, which rounds to 64.
    const int keepPedal = roundHalfEven(127.0f * e.getChannelStripBank().effectsChain(c).getMorphSources().z);

    for (auto* p : e.getChannel(c)->params.all())
        if (p != nullptr)
            p->setValueNotifyingHost(p->getDefaultValue());

    e.setChannelColour(c, -1);
    auto& sources = e.channelSources();
    auto& src = sources[ci];
    {
        std::lock_guard<std::mutex> sound(sources.soundLock());
        src.categoryText.clear();
        src.soundFontPath.clear();
        src.nordPath.clear();
    }
    src.organFlag = false;
    src.organWanted = false;
    auto& rs = e.getChannelStripBank().renderState(c);
    rs.organResetRequest.store(true);
    src.nordDrawbarFlag.store(false);
    rs.resetMarkers();
    src.soundFontEnabled = false;
    src.nordEnabled = false;
    e.nordLayers().stop(c);
    src.categoryGain = 1.0f;

    {
        std::lock_guard<std::mutex> routing(e.getChannelRouting().lock());
        auto& r = e.getChannelRouting().routing(c);
        r.midiDevice.clear();
        r.midiChannel.store(0);
        // With this mark off, the next setChannelMidiInput may choose a MIDI channel by itself
        // again.
        r.midiChannelUserSet = false;
        r.noteLow.store(0);
        r.noteHigh.store(127);
        // Collected under the same lock, after the fields are written, so the list is built from
        // the new routing.
        e.getChannelRouting().collectChannelMidiInputs();
    }

    // The bank leaves with its flag; it is retired after processing resumes.
    std::unique_ptr<tavrelsf2::SoundFontInstance> retiredSoundFont;
    {
        Suspend suspended(e);
        retiredSoundFont = e.getSoundFontSlots().take(c);
        tavrel::engine::resetChannelDsp(e.getChannelStripBank().dsp(c));
        e.getChannelStripBank().autoEq(c).setCoefficients(makeCategoryProfile({}, e.getEngineSampleRate()));
        e.getChannelStripBank().autoEq(c).clearState();
        e.getChannelStripBank().effectsChain(c).clearFxState();
        e.getChannelStripBank().effectsChain(c).reset();
        // Must follow reset, or the restored pedal position could be lost again.
        e.getChannelStripBank().effectsChain(c).setPedal(keepPedal);
    }
    e.retireSoundFont(std::move(retiredSoundFont));
}

// Assigns a MIDI device and, unless the user has fixed the MIDI channel, chooses one. Layers on
// the same device share a number; otherwise a free one is looked for. An empty device name gives
// 0.
void ChannelLifecycle::setChannelMidiInput(int c, const juce::String& name)
{
    if (!isValidChannel(c))
        return;
    auto& e = engine;
    const auto device = name.trim();
    int oldChannel = 0, newChannel = 0;
    {
        std::lock_guard<std::mutex> routing(e.getChannelRouting().lock());
        auto& r = e.getChannelRouting().routing(c);
        oldChannel = r.midiChannel.load();
        r.midiDevice = device;
        // A channel number set by the user survives any device change, including the removal of
        // the device.
        if (!r.midiChannelUserSet)
        {
            if (device.isNotEmpty())
            {
                // Joins the first other channel on this device that already has a number: if index
                // 2 plays from it on MIDI channel 3, index 5 gets 3 as well and both sound
                // together.
                int chosen = 0;
                for (int j = 0; j < kNumChannels && chosen == 0; ++j)
                    if (j != c && e.getChannelRouting().routing(j).midiDevice == device && e.getChannelRouting().routing(j).midiChannel.load() >= 1)
                        chosen = e.getChannelRouting().routing(j).midiChannel.load();
                if (chosen == 0)
                {
                    // Indexed directly by MIDI channel, 1 to 16, with place 0 absorbing channels
                    // that have none. The clamp keeps a stray value inside the array.
                    std::array<bool, 17> taken {};
                    for (int j = 0; j < kNumChannels; ++j)
                        taken[(size_t) juce::jlimit(0, 16, e.getChannelRouting().routing(j).midiChannel.load())] = true;
                    // The preferred number is the channel's own position: index 4 asks for 5, and
                    // if that is taken it gets the lowest free number instead.
                    if (!taken[(size_t) (c + 1)])
                        chosen = c + 1;
                    else
                    {
                        for (int m = 1; m <= 16 && chosen == 0; ++m)
                            if (!taken[(size_t) m])
                                chosen = m;
                        if (chosen == 0)
                            chosen = (c % 16) + 1;
                    }
                }
                r.midiChannel.store(chosen);
            }
            else
                r.midiChannel.store(0);
        }
        newChannel = r.midiChannel.load();
        e.getChannelRouting().collectChannelMidiInputs();
    }
    // Done after the routing lock is released, and only for a real change of number, so choosing
    // another device with the same number does not trigger a reset.
    if (newChannel != oldChannel)
    {
        e.getMidiPrePass().requestChannelReset(c);
        e.applyOrganMidiVolume(c);
    }
    e.sendChangeMessage();
}

// Builds the tone curve of a category as a chain of filters for the given sample rate. Names are
// matched exactly, case included, and any other text gets the general curve at the end. The
// coefficients depend on the rate, so a profile fits only the rate it was made for.
std::vector<FilterCascade::Coefficients::Ptr> ChannelLifecycle::makeCategoryProfile(const juce::String& category, double fs)
{
    using C = juce::dsp::IIR::Coefficients<float>;
    // Keeps the high shelves below half the sample rate: at 44100 Hz the limit is 11000, at 22050
    // Hz it is 9922.5, which then also replaces the 10000 Hz corner.
    const double L = juce::jmin(0.45 * fs, 11000.0);
    // JUCE expects a linear gain factor, not decibels: -3 dB becomes about 0.708.
    auto db = [](double d) { return (float) std::pow(10.0, d / 20.0); };
    // A Q of 0.707 gives the Butterworth response, flat without a bump at the corner.
    auto hp = [fs](double f) { return C::makeHighPass(fs, (float) f, (float) (1.0 / std::sqrt(2.0))); };
    auto peak = [fs, db](double f, double q, double g) { return C::makePeakFilter(fs, (float) f, (float) q, db(g)); };
    auto shelf = [fs, db](double f, double q, double g) { return C::makeHighShelf(fs, (float) f, (float) q, db(g)); };

    std::vector<FilterCascade::Coefficients::Ptr> list;
    if (category == "PIANOS")
        list = { hp(80), peak(250, 2, -3), peak(3500, 1, 2), shelf(juce::jmin(L, 10000.0), 0.7, 2) };
    else if (category == "EP & TECLAS")
        list = { hp(80), peak(500, 4, -3), peak(3000, 1.2, 2), shelf(L, 0.7, 1.5) };
    else if (category == "PADS" || category == "AMBIENCIAS")
        list = { hp(140), peak(700, 1.2, -2.5), shelf(juce::jmin(L, 10000.0), 0.7, 2.5) };
    else if (category == "ORGAOS")
        list = { hp(100), peak(280, 1, 1.5), peak(4000, 1.5, -1.5), shelf(juce::jmin(L, 10000.0), 0.7, 2) };
    else if (category == "STRINGS")
        list = { hp(100), peak(250, 1, 1), peak(3500, 1.2, 1), shelf(juce::jmin(L, 8500.0), 0.7, -2) };
    else if (category == "LEADS & SYNTHS")
        list = { hp(100), peak(1500, 1, 2), peak(3500, 1.2, 1.5) };
    else
        list = { hp(80), peak(250, 1.5, -2), peak(3500, 1, 1.5) };
    return list;
}

void ChannelLifecycle::setChannelCategory(int c, const juce::String& category)
{
    if (!isValidChannel(c))
        return;
    // Stored first, because the profile step reads the category back from the channel sources.
    engine.channelSources().setCategory(c, category);
    applyChannelCategoryProfile(c);
}

void ChannelLifecycle::setChannelEqImmediate(int c)
{
    auto* renderer = engine.getChannelRenderer();
    if (!isValidChannel(c) || renderer == nullptr)
        return;
    const auto& p = engine.channelParameters(c);
    // A missing parameter counts as 0.
    auto value = [](const juce::AudioParameterFloat* q) { return q != nullptr ? q->get() : 0.0f; };
    renderer->requestEqImmediate(c, value(p.eqLow), value(p.eqMid), value(p.eqHigh));
}

void ChannelLifecycle::applyChannelCategoryProfile(int c)
{
    if (!isValidChannel(c))
        return;
    auto& e = engine;
    // Built before the suspension, so the output pauses just for the swap. The filter memory is
    // then cleared because it was produced by the old coefficients.
    const auto profile = makeCategoryProfile(e.channelSources().getCategory(c), e.getEngineSampleRate());
    Suspend suspended(e);
    e.getChannelStripBank().autoEq(c).setCoefficients(profile);
    e.getChannelStripBank().autoEq(c).clearState();
}

void ChannelLifecycle::panicThroughHost()
{
    // The host gets the first chance; the local panic runs only when it returns false.
    if (!engine.getHost()->padPanic())
        panic();
}

// Silences the whole engine under one suspension, so no block is rendered with some channels reset
// and others not. Effects, strips and organs are reset directly, while stage organs and channel
// MIDI state are only asked to reset.
void ChannelLifecycle::panic()
{
    auto& e = engine;
    e.getTimbreAudition().cancel();
    Suspend suspended(e);
    fade.arm(); // before the reset, so the first block without the tails joins the last one with them
    e.resetRuntimeMarkers();
    e.getReverb().reset();
    e.getReverbSendBuffer().clear();
    for (int c = 0; c < kNumChannels; ++c)
    {
        tavrel::engine::resetChannelDsp(e.getChannelStripBank().dsp(c));
        // The reset would lose the pedal position, so it is read first and sent back afterwards; a
        // pedal at 0 needs no sending.
        const float z = e.getChannelStripBank().effectsChain(c).getMorphSources().z;
        e.getChannelStripBank().effectsChain(c).reset();
        if (z > 0.0f)
            e.getChannelStripBank().effectsChain(c).setPedal(roundHalfEven(127.0f * z));
        e.getChannelStripBank().autoEq(c).clearState();
        e.getChannelStripBank().compressor(c).reset();
        auto& rs = e.getChannelStripBank().renderState(c);
        rs.compGain = 1.0f;
        rs.compActive = false;
        rs.clearEcho();
    }
    // The three-band EQ and cut filter memories of every channel strip.
    if (auto* renderer = e.getChannelRenderer())
        renderer->resetStripFilters();
    // Every organ stops from power-on state: the reset's MIDI reaches only the
    // keys, pedals and voices an organ still knows of, and a pedal sent again
    // after it would hold the old notes on. Its last output joins the fade.
    for (int c = 0; c < kNumChannels; ++c)
        if (auto* organ = e.getChannel(c)->organ.get())
        {
            // The earlier state is put back, so an organ that clearChannel left suspended does not
            // start running because of a panic.
            const bool wasSuspended = organ->isSuspended();
            organ->setSuspended(true);
            organ->reset();
            organ->setSuspended(wasSuspended);
        }
    // The stage organ models that stand in for a channel's organ likewise.
    for (int c = 0; c < kNumChannels; ++c)
        e.stageOrgans().channel(c).requestReset();
    e.getMidiPrePass().requestAllChannelsReset();
    // Covers the 2 master and 56 channel insert slots, passing over empty ones and abandoned
    // instances. A C++ exception from one plug-in is swallowed so that the rest are still reset.
    for (int s = 0; s < kNumInsertSlots; ++s)
        if (auto* inst = e.getHostedPluginSlots().insertSlots().get(s)->instance.load();
            inst != nullptr && !tavrelplatform::plugincalls::isAbandonedInstance(inst))
        {
            try
            {
                inst->reset();
            }
            catch (...)
            {
            }
        }
}

// Carries out the resets requested through the flags of hosted instruments and insert slots. The
// first pass only looks, so a call with nothing pending returns without suspending the audio.
void ChannelLifecycle::applyPendingPluginResets()
{
    auto& e = engine;
    auto& instrumentResets = e.getHostedPluginSlots().instrumentResetRequests();
    bool any = false;
    for (int c = 0; c < kNumChannels; ++c)
        any = any || instrumentResets[(size_t) c].load();
    for (int s = 0; s < kNumInsertSlots; ++s)
        any = any || e.getHostedPluginSlots().insertSlots().get(s)->resetRequest.load();
    if (!any)
        return;
    Suspend suspended(e);
    {
        std::lock_guard<std::mutex> plugin(e.getPluginLock());
        for (int c = 0; c < kNumChannels; ++c)
            if (instrumentResets[(size_t) c].exchange(false))
                if (auto* inst = e.getChannel(c)->instrumentPlugin.get())
                {
                    try
                    {
                        inst->reset();
                    }
                    catch (...)
                    {
                    }
                }
    }
    // The slots publish their instance through an atomic, so this loop runs after the plug-in lock
    // has been released.
    for (int s = 0; s < kNumInsertSlots; ++s)
        if (e.getHostedPluginSlots().insertSlots().get(s)->resetRequest.exchange(false))
            if (auto* inst = e.getHostedPluginSlots().insertSlots().get(s)->instance.load())
            {
                try
                {
                    inst->reset();
                }
                catch (...)
                {
                }
            }
}
