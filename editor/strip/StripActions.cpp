/*
 * Turns what the user picks on a strip into engine calls, and decides which of the strip's
 * controls show. The apply methods check the channel, select it through the host, decode the
 * chooser id and then call the engine. SoundFont and plug-in loads finish later and report through
 * lambdas that hold copies of the host callbacks and the alive flag, not this object. The meter
 * functions share the peaks held in the strip.
 */
#include "editor/strip/StripActions.h"
#include "engine/ChannelCount.h"

#include "editor/strip/StripValueText.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "engine/sources/PadLikeChannel.h"
#include "engine/sources/SoundFontChannelLoads.h"
#include "engine/sources/SoundReloads.h"

namespace
{
using tavrel::engine::isValidChannel;

// A callback the host left unset is skipped; calling an empty std::function would throw.
void call(const std::function<void(int)>& f, int c)
{
    if (f)
        f(c);
}

void setNotifying(juce::RangedAudioParameter* p, float value)
{
    if (p != nullptr)
        p->setValueNotifyingHost(p->convertTo0to1(value));
}
} // namespace

StripActions::StripActions(TimbresProcessor& e, Host h) : engine(e), host(std::move(h)) {}

bool StripActions::hasSound(int c) const
{
    // The channel test comes first because shifting by a negative or too large count is undefined.
    return isValidChannel(c) && ((engine.getSoundMask() & (1u << c)) != 0 || engine.getChannelProcessor(c) != nullptr);
}

void StripActions::applyInstrumentChoice(int c, int id)
{
    if (!isValidChannel(c))
        return;
    // Selection precedes the id test, so picking a heading or nothing (id 0) still selects the
    // channel but leaves its sound and overlays alone.
    call(host.select, c);
    if (id >= headerBaseId || id <= 0)
        return;
    call(host.closeChannelOverlays, c);
    auto refresh = [this] {
        if (host.refreshChannelStrips)
            host.refreshChannelStrips();
    };
    if (id == emptyId)
    {
        engine.channelLifecycle().clearChannel(c, {});
        engine.getHostedPluginSlots().clearChannelInstrumentPlugin(c);
        return;
    }
    if (id >= organBaseId && id <= organBaseId + 3)
    {
        if (engine.loadOrganIntoChannel(c, id - organBaseId, nullptr, true))
            call(host.openOrganEditor, c);
        else
            refresh();
        return;
    }
    if (id == soundFontImportId)
        return call(host.openSoundFontImport, c);
    if (id >= soundFontBaseId && id < soundFontImportId)
    {
        const auto files = host.soundFontFiles ? host.soundFontFiles() : juce::Array<juce::File>();
        // Id 450003 is file 3 of the list as it stands now; an index past its end does nothing.
        const int i = id - soundFontBaseId;
        if (i < files.size())
        {
            // The bank is read off the message thread; the channel plays its old
            // sound until the new one is in place.
            auto* e = &engine;
            // Copied out so the completion needs no `this`, which may be gone by the time the load
            // ends.
            auto alive = host.alive;
            auto refreshStrips = host.refreshChannelStrips;
            const auto name = files[i].getFileNameWithoutExtension();
            engine.soundFontLoads().start(c, files[i], 0, true, [e, alive, refreshStrips, c, name](bool ok, const juce::String&) {
                if (ok)
                    return;
                // The channel stays as it was; the status line names the failure.
                e->channelSources().markLoadFailure(c, name);
                // The failure is already recorded with the engine at this point, whatever became
                // of the editor; only the refresh depends on the flag.
                if (refreshStrips && (alive == nullptr || alive->load()))
                    refreshStrips();
            });
        }
        return;
    }
    if (id == nordImportId)
        return call(host.openNordImport, c);
    if (id >= nordBaseId && id < nordImportId)
    {
        // A refusal marks the channel's failure (the status line names it).
        if (host.loadNordFile && !host.loadNordFile(c, id))
            refresh();
        return;
    }
    if (id >= pluginBaseId && id < headerBaseId)
    {
        const auto plugins = host.instrumentPlugins ? host.instrumentPlugins() : juce::Array<juce::PluginDescription>();
        const int i = id - pluginBaseId;
        if (i >= plugins.size())
            return;
        auto alive = host.alive;
        auto refreshStrips = host.refreshChannelStrips;
        auto openEditor = host.openChannelEditor;
        auto* e = &engine;
        juce::WeakReference<TimbresProcessor> weakEngine(&engine);
        const bool started = engine.getHostedPluginSlots().loadInstrumentPluginAsync(
            c, plugins[i], true, {},
            [alive, refreshStrips, openEditor, weakEngine, e, c](bool ok, const juce::String&) {
                // Must come before any use of `e`: the raw pointer is good only while the weak
                // reference still holds the engine.
                if (alive == nullptr || !alive->load() || weakEngine == nullptr)
                    return;
                if (ok)
                {
                    // Only a successful load switches the channel on and lifts its mute and solo;
                    // a failed one leaves all three as they were.
                    const auto& p = e->channelParameters(c);
                    setNotifying(p.on, 1.0f);
                    setNotifying(p.mute, 0.0f);
                    setNotifying(p.solo, 0.0f);
                    if (openEditor)
                        openEditor(c);
                }
                else if (refreshStrips)
                    refreshStrips();
            });
        if (!started)
            refresh();
        return;
    }
    // Comes last because its lower bound also admits the ids of the ranges above. Id 7 is list
    // entry 5; an id past the list's end loads nothing.
    const auto& list = engine.getTimbreLoader().reloads().timbreList();
    if (id >= libraryBaseId && (size_t) (id - libraryBaseId) < list.size())
        engine.getTimbreLoader().startTimbreLoadWorker(c, list[(size_t) (id - libraryBaseId)], true);
}

void StripActions::applyMidiInputChoice(ChannelStrip& strip)
{
    const int c = strip.channel;
    if (!isValidChannel(c))
        return;
    call(host.select, c);
    const int k = strip.midiInputChooser.getSelectedId();
    juce::String identifier;
    // Item 1 (all inputs) and no selection leave the identifier empty. Item 4 is entry 2 of
    // `midiInputIds`, the numbering `fillMidiInputs` keeps in step.
    if (k >= 2)
    {
        if (k - 2 >= strip.midiInputIds.size())
            return;
        identifier = strip.midiInputIds[k - 2];
    }
    engine.channelLifecycle().setChannelMidiInput(c, identifier);
}

void StripActions::applyMidiChannelChoice(int c, int k)
{
    if (!isValidChannel(c))
        return;
    call(host.select, c);
    // Items 1 to 17 become 0 to 16, the reverse of what `refreshStrip` selects; no selection gives
    // -1, which is raised to 0.
    const int m = juce::jlimit(0, 16, k - 1);
    // Read before the write, so that picking the same channel again does not reapply the organ's
    // MIDI volume.
    const int old = engine.getChannelRouting().routing(c).midiChannel.load();
    engine.getChannelRouting().setMidiChannel(c, m); // takes the routing lock, recollects the inputs in use
    if (m != old)
        engine.applyOrganMidiVolume(c);
    engine.sendChangeMessage();
}

juce::Range<int> StripActions::zoneRange(int id)
{
    static const int table[7][2] = {
        { 0, 127 }, { 0, 47 }, { 48, 127 }, { 0, 59 }, { 60, 127 }, { 0, 71 }, { 72, 127 }
    };
    if (id < 1 || id > 7)
        return {};
    // The end is the last key itself, not one past it as juce::Range usually means: preset 2 gives
    // 0 and 47, and key 47 belongs to the zone.
    return { table[id - 1][0], table[id - 1][1] };
}

void StripActions::applyZoneChoice(int c, int id)
{
    if (!isValidChannel(c))
        return;
    call(host.select, c);
    if (id < 1 || id > 7)
        return;
    const auto r = zoneRange(id);
    engine.getChannelRouting().setKeyRange(c, r.getStart(), r.getEnd());
    engine.sendChangeMessage();
}

void StripActions::updateStripControlPage(ChannelStrip& s, bool wide)
{
    const int c = s.channel;
    if (!isValidChannel(c))
        return;
    bool named = false, soundFont = false;
    {
        auto& sources = engine.channelSources();
        // The name and the flag are copied under one lock so they describe the same sound; the
        // lock is released before any component is touched.
        std::lock_guard<std::mutex> lock(sources.soundLock());
        named = sources[(size_t) c].soundName.isNotEmpty();
        soundFont = sources[(size_t) c].soundFontEnabled;
    }
    const bool hosted = engine.getChannelProcessor(c) != nullptr;
    const bool sound = named || hosted;
    const bool organ = engine.isChannelOrgan(c);
    const bool rotaryApplies = organ || s.showsRotary;
    const bool nord = engine.hasNordLayerBound(c);
    const bool fx = sound && !s.showEqPage;
    using K = ChannelStrip::Knob;
    auto show = [&](int k, bool visible) {
        s.knob(k).setVisible(visible);
        s.knobCaption(k).setVisible(visible);
    };
    show(K::comp, fx);
    show(K::reverb, fx);
    show(K::delay, fx);
    show(K::rotary, fx && rotaryApplies);
    s.rotarySpeedChooser.setVisible(fx && rotaryApplies);
    // Attack and release show just for the channel's own plain sounds, not for a plug-in, organ,
    // SoundFont or stage-keyboard layer.
    const bool envelope = fx && !(hosted || organ || soundFont || nord);
    show(K::attack, envelope);
    show(K::release, envelope);
    for (int k : { (int) K::low, (int) K::mid, (int) K::high })
        show(k, sound && s.showEqPage);
    s.eqPageButton.setVisible(sound);
    // The button names the page a click leads to, not the one showing.
    s.eqPageButton.setButtonText(!s.showEqPage ? "EQ" : wide ? "Efeitos" : "ENV");
}

void StripActions::toggleStripEqPage(ChannelStrip& s, bool wide)
{
    s.showEqPage = !s.showEqPage;
    updateStripControlPage(s, wide);
}

void StripActions::openSourceEditorOrChooser(int c)
{
    if (!isValidChannel(c))
        return;
    call(host.select, c);
    bool soundFont = false;
    {
        auto& sources = engine.channelSources();
        std::lock_guard<std::mutex> lock(sources.soundLock());
        soundFont = sources[(size_t) c].soundFontEnabled;
    }
    const bool editor = engine.getChannelProcessor(c) != nullptr || soundFont || engine.hasNordLayerBound(c)
                        || engine.nordLayers().isNordLayerChannel(c) || engine.isChannelOrgan(c)
                        || isPadLikeChannel(engine.channelSources(), c);
    call(editor ? host.openChannelEditor : host.openTimbrePicker, c);
}

void StripActions::updatePowerButtonText(ChannelStrip& s)
{
    s.powerButton.setButtonText(s.powerButton.getToggleState() ? "ON" : "OFF");
    if (auto* parent = s.powerButton.getParentComponent(); parent != nullptr && !s.bounds.isEmpty())
        parent->repaint(s.bounds);
}

void StripActions::updateChannelGainLabel(ChannelStrip& s)
{
    const auto r = stripvalue::gainReadout(s.fader.getValue());
    s.gainLabel.setText(r.text, juce::dontSendNotification);
    s.gainLabel.setColour(juce::Label::textColourId, r.colour);
    s.gainLabel.repaint();
}

float StripActions::meterLevel(ChannelStrip& s, int meterChannel)
{
    // Taking the peaks consumes them, so meter 0 fetches both sides and meter 1 returns the held
    // right one. Ask for 0 first in each round, or the right side lags; an invalid channel keeps
    // the last values.
    if (meterChannel == 0 && isValidChannel(s.channel))
    {
        const auto peaks = engine.getChannelStripBank().renderState(s.channel).takePeaks();
        s.heldLeft = peaks.left;
        s.heldRight = peaks.right;
    }
    return meterChannel == 0 ? s.heldLeft : s.heldRight;
}

// Looks at the peaks the last `meterLevel` call for meter 0 held, so it has to follow that call;
// the threshold 1.0e-4 is about -80 dB.
bool StripActions::meterActivity(ChannelStrip& s)
{
    // The engine keeps no separate note-activity flag: the channel is active while
    // its meter took a sound from it.
    return s.heldLeft > 1.0e-4f || s.heldRight > 1.0e-4f;
}
