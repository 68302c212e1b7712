/*
 * Connects the organ editor to one engine channel, gathering a state snapshot from the organ layer
 * and channel parameters and sending edits back to them. The layer is looked up again on each call
 * because the channel may have no organ or may get another one. Editor-only control values, the
 * status text, favourites and the active preset's labels live in this object and last no longer
 * than it does. Choosing a preset may reload the channel, and changing quality reapplies the
 * organ's whole state under the state lock with processing suspended.
 */
#include "organ/ui/TimbresTavrelOrganUiSink.h"

#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "engine/detail/ProcessingSuspension.h"
#include "engine/sources/OrganChannelLoader.h"
#include "organ/TavrelOrganLayer.h"

#include <cmath>

using namespace tavreldaw::organ;

namespace
{
int roundedClamped(float raw, int lo, int hi)
{
    // With the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    return juce::jlimit(lo, hi, (int) std::nearbyint(raw));
}
} // namespace

TimbresTavrelOrganUiSink::TimbresTavrelOrganUiSink(TimbresProcessor& e, int c)
    : engine(e), channel(juce::jlimit(0, 13, c)), presets(builtInOrganPresets())
{
    // Only the labels are set, from the default preset of the recorded family. Nothing is loaded
    // or sent, so opening the editor leaves the organ as it is.
    const auto id = defaultOrganPresetIdForFamily(recordedFamily());
    for (const auto& p : presets)
        if (p.id == id)
        {
            activeId = p.id;
            activeName = p.name;
            activeCategory = p.category;
        }
}

TavrelOrganLayer* TimbresTavrelOrganUiSink::layer() const noexcept
{
    auto* ch = engine.getChannel(channel);
    return ch != nullptr ? ch->organ.get() : nullptr;
}

// The family field is written by the organ loader on the message thread, the
// thread the sink runs on, so it is read here without the state lock.
int TimbresTavrelOrganUiSink::recordedFamily() const noexcept
{
    auto* ch = engine.getChannel(channel);
    return ch != nullptr ? juce::jlimit(0, 3, ch->organFamily) : 0;
}

void TimbresTavrelOrganUiSink::setRaw(int parameter, float value)
{
    // Without an organ the write is dropped silently.
    if (auto* organ = layer())
        organ->setParameter(parameter, value);
}

TavrelOrganEditorState TimbresTavrelOrganUiSink::getState()
{
    // Starting from the cached copy carries over the editor-only controls and the status text,
    // which nothing below overwrites. Without an organ that copy is returned as it stands, marked
    // as powered off.
    auto s = cached;
    auto* organ = layer();
    if (organ == nullptr)
    {
        s.powered = false;
        return s;
    }
    // The drawbars are parameters 4 to 12, in index order.
    for (int i = 0; i < 9; ++i)
        s.drawbars[(size_t) i] = roundedClamped(organ->getParameter(4 + i), 0, 8);
    const auto& set = organ->getParameters();
    for (int id = 0; id < kOrganControlCount; ++id)
        if (const int p = organControlParameter(id); p >= 0)
            s.controls[(size_t) id] = juce::jlimit(0.0f, 1.0f, set.getNormalized((std::uint16_t) p));
    s.rotarySpeed = roundedClamped(organ->getParameter(44), 0, 3);
    s.quality = roundedClamped(organ->getParameter(1), 0, 2);
    s.percussionEnabled = organ->getParameter(26) >= 0.5f;
    // This parameter is a switch, off for the 2nd harmonic and on for the 3rd;
    // setPercussionHarmonic writes the same mapping.
    s.percussionHarmonic = organ->getParameter(27) >= 0.5f ? 3 : 2;
    s.scannerMode = roundedClamped(organ->getParameter(31), 0, 6);
    s.tonewheelProfile = roundedClamped(organ->getParameter(33), 0, 3);
    s.autoMix = organ->getParameter(59) >= 0.5f;

    // Power is the channel's own on parameter and not an organ parameter; a missing one reads as
    // off.
    const auto* on = engine.channelParameters(channel).on;
    s.powered = on != nullptr && on->get();
    s.family = recordedFamily();

    TavrelOrganStatus status;
    organ->getStatus(status);
    s.notesSounding = status.activeVoices > 0;
    s.midiConnected = true;
    s.cpuPercent = 0.0f;
    s.presetId = activeId;
    s.presetName = activeName;
    s.presetCategory = activeCategory;
    return s;
}

void TimbresTavrelOrganUiSink::setDrawbar(int index, int value)
{
    if (index >= 0 && index <= 8)
        setRaw(4 + index, (float) juce::jlimit(0, 8, value));
}

void TimbresTavrelOrganUiSink::setControlValue(int id, float value)
{
    // A non-finite value becomes 0 before it can reach the organ or the cache.
    value = juce::jlimit(0.0f, 1.0f, std::isfinite(value) ? value : 0.0f);
    if (const int p = organControlParameter(id); p >= 0)
    {
        if (auto* organ = layer())
            organ->setParameterNormalized(p, value);
    }
    else if (isOrganControlEditorOnly(id))
        cached.controls[(size_t) id] = value;
}

void TimbresTavrelOrganUiSink::setRotarySpeed(int speed)
{
    if (layer() == nullptr)
        return;
    auto* rotMode = engine.channelParameters(channel).rotMode;
    // The organ's speed and the channel's rotMode choice number the same modes differently: speeds
    // 0, 1 and 2 go with choices 1, 0 and 2. Both are worked out here so that they can be written
    // together.
    const int current = rotMode != nullptr ? rotMode->getIndex() : 1;
    const int family = recordedFamily();
    int value = 0, choice = current;
    switch (speed)
    {
        case 0:
            value = 0;
            choice = 1;
            break;
        case 1:
            value = 1;
            choice = 0;
            break;
        case 2:
            value = 2;
            choice = 2;
            break;
        case 3:
            value = 3;
            // BRAKE has no choice of its own. Families 1 and 2 use the choice that goes with STOP,
            // while 0 and 3 keep the current one and take the early return below.
            choice = (family == 1 || family == 2) ? 1 : current;
            break;
        default: break;
    }
    setRaw(44, (float) value);
    // The render pass exchanges the remembered choice atomically on the audio
    // thread: it is written here with an atomic store as well.
    auto& remembered = engine.getChannelStripBank().renderState(channel).rotaryMarker;
    if (speed == 3 && (family == 0 || family == 3))
    {
        // Only remembered: the rotMode parameter stays, so the render pass sees
        // no change and leaves BRAKE in place.
        remembered.store(choice, std::memory_order_relaxed);
        return;
    }
    if (rotMode == nullptr)
        return;
    // The host expects a value from 0 to 1, so the choice index is converted first.
    rotMode->setValueNotifyingHost(rotMode->convertTo0to1((float) choice));
    remembered.store(choice, std::memory_order_relaxed);
}

void TimbresTavrelOrganUiSink::setPercussionEnabled(bool on)
{
    setRaw(26, on ? 1.0f : 0.0f);
}
void TimbresTavrelOrganUiSink::setPercussionHarmonic(int harmonic)
{
    setRaw(27, harmonic == 2 ? 0.0f : 1.0f);
}
void TimbresTavrelOrganUiSink::setScannerMode(int mode)
{
    setRaw(31, (float) juce::jlimit(0, 6, mode));
}
void TimbresTavrelOrganUiSink::setTonewheelProfile(int profile)
{
    setRaw(33, (float) juce::jlimit(0, 3, profile));
}
void TimbresTavrelOrganUiSink::setAutoMix(bool on)
{
    setRaw(59, on ? 1.0f : 0.0f);
}

void TimbresTavrelOrganUiSink::setPower(bool on)
{
    // Goes through the host parameter, so the host learns of the change, and works whether or not
    // the channel has an organ.
    if (auto* p = engine.channelParameters(channel).on)
        p->setValueNotifyingHost(on ? 1.0f : 0.0f);
}

bool TimbresTavrelOrganUiSink::seamlessFor(int family) const
{
    // Decides whether a preset can be applied to the running organ without a reload. The channel
    // must already hold an organ of the same family, must not be a session channel, and no load
    // may be under way. These tests come first so that the lock is taken only when the label still
    // matters.
    if (!engine.isChannelOrgan(channel) || engine.stageSession().isNordSessionChannel(channel) || engine.isBusyLoading()
        || recordedFamily() != family)
        return false;
    // The engine names the source after its family and records the organ engine
    // as its library; the library label is what marks the built-in organ.
    auto& sources = engine.channelSources();
    // Held until the function returns, so the label cannot change under this lock during the
    // comparison.
    std::lock_guard<std::mutex> lock(sources.soundLock());
    return sources[(size_t) channel].libraryName == kOrganLibraryLabel;
}

void TimbresTavrelOrganUiSink::selectPreset(const juce::String& presetId)
{
    const TavrelOrganPreset* preset = nullptr;
    for (const auto& p : presets)
        if (p.id == presetId)
            preset = &p;
    if (preset == nullptr)
        return;
    const int family = organFamilyForPresetId(presetId);
    // For example, "transistor-sun" asks for family 1, so on a family 0 organ the first test fails
    // and the channel is loaded. If the load is refused the function stops here, before the labels
    // change, and the editor goes on showing the previous preset.
    if (!seamlessFor(family) && !engine.loadOrganIntoChannel(channel, family, nullptr, false))
        return;
    activeId = preset->id;
    activeName = preset->name;
    activeCategory = preset->category;
    // Looked up after the load, because loading may have put a different organ in the channel.
    if (auto* organ = layer())
    {
        for (int i = 0; i < 9; ++i)
            organ->setParameter(4 + i, (float) juce::jlimit(0, 8, preset->drawbars[(size_t) i]));
        // Going through setRotarySpeed instead of writing parameter 44 alone keeps the channel's
        // rotMode choice in step with the organ.
        setRotarySpeed(preset->rotarySpeed);
        organ->setParameterNormalized(53, juce::jlimit(0.0f, 1.0f, preset->worshipIntensity));
    }
}

void TimbresTavrelOrganUiSink::setFavourite(const juce::String& presetId, bool on)
{
    for (auto& p : presets)
        if (p.id == presetId)
            p.favourite = on;
}

bool TimbresTavrelOrganUiSink::applyOrganTree(TavrelOrganLayer& organ, const juce::ValueTree& tree)
{
    return organ.applyStateTree(tree);
}

juce::String TimbresTavrelOrganUiSink::qualityFailureText()
{
    return juce::String::fromUTF8("Qualidade não aplicada; o órgão segue tocando");
}

bool TimbresTavrelOrganUiSink::setQuality(int quality)
{
    if (!engine.isChannelOrgan(channel))
        return false;
    // Taken before the layer is looked up and held to the end, so the pointer and the state it
    // leads to stay under one lock for the whole change.
    std::lock_guard<std::mutex> state(engine.getStateLock());
    auto* organ = layer();
    if (organ == nullptr)
        return false;
    TavrelOrganStatus status;
    organ->getStatus(status);
    // An unprepared organ is refused before anything is suspended, and the status text stays as it
    // was.
    if (!status.prepared)
        return false;

    bool applied = false;
    {
        // The inner block ends the suspension before the status text is set and the change message
        // is sent.
        tavrel::engine::detail::ProcessingSuspension suspended(engine);
        organ->setSuspended(true);
        const auto before = organ->createStateTree();
        // A ValueTree is a reference to shared data, so a plain assignment would also change the
        // quality in the saved tree, and the rollback below would no longer restore the old one.
        auto tree = before.createCopy();
        tree.setProperty("quality", juce::jlimit(0, 2, quality), nullptr);
        applied = applyOrganTree(*organ, tree);
        if (applied)
            for (int f = 0; f < 4; ++f)
                organ->setFamilyTrim(f, 1.0f);
        else
            // A refused tree may have left the parameters half reset: put the
            // organ back as it was, so the player keeps the sound they had.
            applyOrganTree(*organ, before);
        // Reset on both outcomes, because the accepted tree and the rollback each rewrite the
        // organ's state.
        engine.getChannelStripBank().renderState(channel).organMarker.store(-1, std::memory_order_relaxed);
        // Read again because the earlier status dates from before the tree was applied, and the
        // next step depends on the current one.
        organ->getStatus(status);
        // Never leave a prepared organ suspended: that is silence with no message.
        organ->setSuspended(!status.prepared);
    }
    // The text reaches the editor through the cached copy at the next getState. Listeners are told
    // only when the quality was applied.
    cached.statusText = applied ? juce::String("Ready to play") : qualityFailureText();
    if (applied)
        engine.sendChangeMessage();
    return applied;
}
