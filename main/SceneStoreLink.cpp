/*
 * Lets the scene store work on the audio host through three small views: engine, pad and master.
 * Each view holds borrowed pointers that engine(), pad() or master() refills on every call,
 * returning null when the processor is absent. The remaining methods pass requests on to the host
 * or to the window's hooks, which may be unset. Around a recall, the keyboard response is noted
 * before the engine state is loaded and put back after it, and chain saves can be held until the
 * recall is over.
 */
#include "main/SceneStoreLink.h"

#include "editor/TimbresEditor.h"
#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "main/AudioHost.h"
#include "main/ChainPersistence.h"
#include "main/DeviceCallbackPath.h"
#include "main/GraphSlots.h"
#include "main/HeaderToggles.h"
#include "master/MasterProcessor.h"
#include "midi/CcMapDispatch.h"
#include "midi/MidiInputPath.h"
#include "midi/MidiMapEngine.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "platform/BoundedXml.h"

namespace te = tavrel::engine;

namespace
{
// emptyAllChannels clears insert places 0 to 57 with this bound.
constexpr int numInsertSlots = 58;
} // namespace

//==============================================================================
// The instrument engine as the store sees it. Rebound to the current engine
// each time the store asks (a slot may be reloaded between two calls).
struct SceneStoreLink::EngineView final : SceneEngine
{
    // Borrowed and set by engine(). The methods use it without a null test, so the view may be
    // used only after engine() has returned non-null.
    TimbresProcessor* e = nullptr;
    AudioHost* host = nullptr;

    bool isBusy() override { return e->isBusyLoading(); }
    bool hasMissingTarget() override
    {
        // One channel with a failed load is enough to report a missing target.
        for (int c = 0; c < kSceneChannels; ++c)
            if (e->channelSources().hasLoadFailed(c))
                return true;
        return false;
    }
    bool captureState(juce::MemoryBlock& out) override
    {
        try
        {
            e->getStateInformation(out);
            return true;
        }
        catch (...)
        {
            // The state may have been partly written when the exception came, so the block is
            // emptied and no half state is left for the caller.
            out.reset();
            return false;
        }
    }
    bool takeIncompletePluginStateFlag() override { return e->takeCaptureFailedFlag(); }
    bool loadState(const juce::MemoryBlock& state) override
    {
        try
        {
            // True means only that no exception was thrown; failed channel loads are reported
            // separately by hasMissingTarget.
            e->setStateInformation(state.getData(), (int) state.getSize());
            return true;
        }
        catch (...)
        {
            return false;
        }
    }
    // The engine has no flag of its own yet; the keyboard response noted before
    // the load is put back after it instead.
    void setSceneRecallFlag(bool) override {}
    // The engine's own panic: every voice stops now and its output fade (armed
    // here, run by the audio thread) takes the last sample given out down to the
    // new output within a few milliseconds, so nothing clicks and the message
    // thread never waits for a device block. A key played right after the stop
    // starts on the block that carries the fade.
    void panic() override { e->channelLifecycle().panic(); }
    // Copies the velocity curve and pedal settings now and returns a function that puts them back.
    // The caller has to run it after loadState, which may overwrite them.
    std::function<void()> noteKeyboardResponse() override
    {
        const auto& g = e->globalParameters();
        const bool custom = te::readBool(g.velcustomon);
        const int choice = te::readChoice(g.velcurve, 0);
        const auto points = e->keyboardResponse().getDrawnVelocityCurve();
        const auto userText = e->keyboardResponse().getUserVelocityCurveText();
        const bool inverted = te::readBool(g.pedinv);
        // The engine may be destroyed before the function runs, so it is held weakly and the
        // restore then does nothing. The values are captured by copy and do not follow later
        // changes.
        juce::WeakReference<TimbresProcessor> weak(e);
        return [weak, custom, choice, points, userText, inverted] {
            auto* engine = weak.get();
            if (engine == nullptr)
                return;
            const auto& gp = engine->globalParameters();
            engine->keyboardResponse().buildVelocityTable(points);
            engine->keyboardResponse().setUserVelocityCurveText(userText);
            te::setParameterValue(gp.velcurve, (float) juce::jlimit(0, 4, choice));
            te::setParameterValue(gp.velcustomon, custom ? 1.0f : 0.0f);
            // Written only when the load really changed it, so an unchanged pedal setting sends no
            // notification.
            if (te::readBool(gp.pedinv) != inverted)
                te::setParameterValue(gp.pedinv, inverted ? 1.0f : 0.0f);
        };
    }
    // The single place that maps a scene parameter to the engine's own. The result can be null,
    // which hasParam reports and get and set check.
    juce::RangedAudioParameter* param(int c, Param p)
    {
        const auto& cp = e->channelParameters(c);
        switch (p)
        {
            case Param::vol: return cp.vol;
            case Param::transp: return cp.transp;
            case Param::oct: return cp.oct;
            case Param::mute: return cp.mute;
            case Param::solo: return cp.solo;
            case Param::on: return cp.on;
            case Param::rvb:
            default: return cp.rvb;
        }
    }
    bool hasParam(int c, Param p) override { return param(c, p) != nullptr; }
    float get(int c, Param p) override
    {
        auto* r = param(c, p);
        if (r == nullptr)
            return 0.0f;
        // Volume travels as the normalised 0 to 1 value, the others in their real units. set makes
        // the same split, so a value from get can be handed back unchanged.
        return p == Param::vol ? r->getValue() : r->convertFrom0to1(r->getValue());
    }
    void set(int c, Param p, float v) override
    {
        auto* r = param(c, p);
        if (r == nullptr)
            return;
        // setValueNotifyingHost expects 0 to 1, so a volume of 1.5 is stored as 1.0 rather than
        // passed on out of range.
        if (p == Param::vol)
            r->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, v));
        else
            te::setParameterValue(r, v);
    }
    juce::RangedAudioParameter* global(Global g)
    {
        const auto& gp = e->globalParameters();
        // The casts give the three branches one common pointer type. Whatever is neither gain nor
        // gtransp falls through to rvbreturn.
        return g == Global::gain      ? (juce::RangedAudioParameter*) gp.gain
               : g == Global::gtransp ? (juce::RangedAudioParameter*) gp.gtransp
                                      : (juce::RangedAudioParameter*) gp.rvbreturn;
    }
    float getGlobal(Global g, float fallback) override
    {
        auto* r = global(g);
        // The fallback is returned only when the parameter does not exist, and it is not
        // range-checked.
        return r != nullptr ? r->convertFrom0to1(r->getValue()) : fallback;
    }
    void setGlobal(Global g, float v) override { te::setParameterValue(global(g), v); }
    bool channelHoldsSound(int c) override { return e->channelSources().holdsSound(c); }
    bool anySoloActive() override { return e->anySoloActive(); }
    juce::String channelTimbreName(int c) override { return e->getChannelSoundName(c); }
    juce::String pendingTimbreLoadName(int c) override
    {
        // The flag and the name are read under one lock so that they belong to the same sound. The
        // returned string is built before the lock is released; it is empty when no library sound
        // is pending.
        std::lock_guard<std::mutex> lock(e->channelSources().soundLock());
        const auto& s = e->channelSources()[(size_t) c];
        return s.pendingLibrarySound ? s.soundName : juce::String();
    }
    void emptyAllChannels() override
    {
        // Voices are stopped before the inserts and instruments they may be sounding through are
        // cleared.
        e->channelLifecycle().panic();
        for (int i = 0; i < numInsertSlots; ++i)
            e->getHostedPluginSlots().clearInsertSlot(i);
        for (int c = 0; c < kSceneChannels; ++c)
        {
            e->channelLifecycle().clearChannel(c);
            e->getHostedPluginSlots().clearChannelInstrumentPlugin(c); // nothing happens when the channel holds none
            // Defaults come last, once the channel is empty. getDefaultValue is already
            // normalised, which is what setValueNotifyingHost takes, so no conversion is needed.
            for (auto* p : e->channelParameters(c).all())
                if (p != nullptr)
                    p->setValueNotifyingHost(p->getDefaultValue());
        }
    }
};

struct SceneStoreLink::PadView final : ScenePad
{
    PadProcessor* p = nullptr;
    int currentKey() override { return p->getKey(); }
    void setKey(int key) override { p->setKey(key); }
    void stop() override
    {
        p->setKey(-1);
        // lastTone is reset together with the key; otherwise it would still hold the tone from
        // before the stop.
        p->lastTone.store(-1);
    }
    float volume() override { return p->getGain(); }
    void setVolume(float v) override { p->setGain(v); }
    float cutoff() override { return p->getCutoff(); }
    void setCutoff(float v) override { p->setCutoff(v); }
    // Limited to one octave either way: 15 becomes 12.
    void setTranspose(int s) override { p->setTranspose(juce::jlimit(-12, 12, s)); }
};

struct SceneStoreLink::MasterView final : SceneMaster
{
    MasterProcessor* m = nullptr;
    // Refilled by master() together with m, because setting the level goes through it while
    // reading the level goes to the processor.
    HeaderToggles* toggles = nullptr;
    float levelDb() override { return m->getMasterDb(); }
    // Through the header's master control, which also keeps the level the chain saves.
    void setLevelDb(float db) override { toggles->setMasterLevel(db); }
    bool autoEq() override { return m->isAutoEqEnabled(); }
    void setAutoEq(bool on) override { m->setAutoEqEnabled(on); }
    bool punch() override { return m->isPunchEnabled(); }
    void setPunch(bool on) override { m->setPunchEnabled(on); }
};

//==============================================================================
SceneStoreLink::SceneStoreLink(AudioHost& h)
    : host(h), engineView(std::make_unique<EngineView>()), padView(std::make_unique<PadView>()),
      masterView(std::make_unique<MasterView>())
{}

// Defaulted here, where the three view types are complete; the unique_ptr members need that to
// delete them.
SceneStoreLink::~SceneStoreLink() = default;

// The same view object is returned each time, so a pointer kept from an earlier call follows the
// latest rebinding, and its engine is null if this call finds none. Ask again rather than keep it.
SceneEngine* SceneStoreLink::engine()
{
    engineView->e = host.getGraphSlots().firstEngine();
    engineView->host = &host;
    return engineView->e != nullptr ? engineView.get() : nullptr;
}

ScenePad* SceneStoreLink::pad()
{
    padView->p = host.getPadProcessor();
    return padView->p != nullptr ? padView.get() : nullptr;
}

SceneMaster* SceneStoreLink::master()
{
    masterView->m = host.getMasterProcessor();
    masterView->toggles = &host.getHeaderToggles();
    return masterView->m != nullptr ? masterView.get() : nullptr;
}

void SceneStoreLink::showMasterFader(float db)
{
    // With the hook unset the request is dropped quietly. The other window notifications below
    // follow the same pattern.
    if (window.showMasterFader)
        window.showMasterFader(db);
}

void SceneStoreLink::resendSustainState(int channel, double timeSeconds)
{
    host.getMidiMapEngine().getInputPath().resendSustainState(channel, timeSeconds);
}

void SceneStoreLink::clearPickupState()
{
    host.getMidiMapEngine().getCcMapDispatch().clearPickupStates();
}

void SceneStoreLink::clearEditorHistory()
{
    // There are two histories to clear: that of the engine's open editor and the one behind the
    // window's hook. With no editor open, the cast yields null and only the hook is called.
    if (auto* e = host.getGraphSlots().firstEngine())
        if (auto* editor = dynamic_cast<TimbresEditor*>(e->getActiveEditor()))
            editor->clearEditHistory();
    if (window.clearEditorHistory)
        window.clearEditorHistory();
}

void SceneStoreLink::refreshPadPanel()
{
    if (window.refreshPadPanel)
        window.refreshPadPanel();
}

void SceneStoreLink::resetMidiTransport(bool keepPads)
{
    host.resetMidiTransport(keepPads);
}

void SceneStoreLink::stopSynthPad()
{
    if (auto* synth = host.getPadSynthProcessor())
    {
        // The release request is raised before the engine is switched off, so it is already in
        // place when the switch takes effect.
        synth->releaseAllRequest.store(true);
        synth->setEngineEnabled(false);
    }
}

bool SceneStoreLink::saveChainState()
{
    return host.saveChainState();
}

void SceneStoreLink::setChainSavesHeld(bool held)
{
    auto& chain = host.getChainPersistence();
    if (held)
    {
        // The hold is recorded as the current scene-apply generation rather than as a plain flag;
        // -1 below stands for no hold.
        chain.heldGeneration = chain.sceneApplyGeneration;
        return;
    }
    // Lifted before the save is requested; in the other order the request would be made with the
    // hold still set.
    chain.heldGeneration = -1;
    // A save asked for while the recall ran is made now.
    if (chain.isDirty())
        host.requestChainSave(true);
}

void SceneStoreLink::scenesChanged()
{
    if (window.scenesChanged)
        window.scenesChanged();
}

void SceneStoreLink::panelTargetChanged(int slot)
{
    if (window.panelTargetChanged)
        window.panelTargetChanged(slot);
}

void SceneStoreLink::panelWarning(const juce::String& text)
{
    if (window.panelWarning)
        window.panelWarning(text);
}

void SceneStoreLink::showLiveWarning(const juce::String& text)
{
    if (window.showLiveWarning)
        window.showLiveWarning(text);
}

void SceneStoreLink::repaintSceneArea()
{
    if (window.repaintSceneArea)
        window.repaintSceneArea();
}

bool SceneStoreLink::performancePanelVisible()
{
    // An unset hook counts as a hidden panel.
    return window.performancePanelVisible && window.performancePanelVisible();
}

void SceneStoreLink::performancePanelChanged()
{
    if (window.performancePanelChanged)
        window.performancePanelChanged();
}

bool SceneStoreLink::isClosing()
{
    return host.isClosing();
}

std::unique_ptr<juce::XmlElement> SceneStoreLink::legacySettingsScenes()
{
    auto* settings = host.getSettingsFile();
    // No settings file gives null, so the caller cannot tell it from a settings file without
    // usable scenes.
    return settings != nullptr ? tavrel::xml::parseValue(*settings, "liveScenes") : nullptr;
}

bool SceneStoreLink::removeLegacySettingsScenes()
{
    auto* settings = host.getSettingsFile();
    if (settings == nullptr)
        return false;
    settings->removeValue("liveScenes");
    settings->removeValue("liveSceneActive");
    // Both keys are removed before the one save, so they leave the disk together. saveIfNeeded is
    // also true when nothing had to be written, so repeating the call after a success is harmless.
    return settings->saveIfNeeded();
}
