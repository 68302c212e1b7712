#pragma once

// How the instrument editor owns and drives this class (message thread):
// TimbresEditor holds one `MasterColumn master` member, constructed after its own
// `suppressControlCallbacks` and `aliveFlag` as
// `master(processor, processor.getMasterProcessor(), processor.getHost()->knownPluginList(),
// { aliveFlag, &suppressControlCallbacks })`, at the point of its construction where the
// master column is built (after the strips). It then calls `master.addTo(*this)`
// (every control becomes a direct child of the editor, hidden where the column
// wants it hidden) and sets the callbacks below: openPluginEditor / closePluginWindow
// to its plug-in window operations for an insert slot, onPanic to the host's panic
// handler when there is one, and for rebuildPluginChoosers the strip steps
// (rememberInstrumentChoices, restoreInstrumentChoices = rebuildTimbreList plus the
// strips' 500000 + i selections, refreshChannelStrips, relayout = resized + repaint).
// The column listens to the master processor and to the known plug-in list itself,
// so the editor's changeListenerCallback only handles the engine. The editor's
// forwarders are one line each: refreshPluginChoices, reverbSendHint, autoEqLabel,
// refreshMasterGainLabel, rebuildPluginChoosers, applyMasterInsertChoice(slot).
// Its strip refresh calls `if (master.refreshFromEngine()) resized();` (mix
// inserts, send hint and reverb preset of the refresh). Its layout calls
// `master.setLayoutFacts(wideMixerLayout, getHeight())` and then places the public
// controls below in editor coordinates (or `master.layoutColumn(area)` for a
// plain stack). Its destructor needs nothing: the column detaches itself.

#include "engine/ChannelCount.h"
#include "engine/TimbresProcessor.h"
#include "master/ui/LevelMeter.h"
#include "master/ui/LimiterReductionMeter.h"
#include "ui/skin/TransposeKnobLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class MasterProcessor;

// The master column of the instrument editor: master level with its meters,
// global transpose, sustain and pedal inversion, the master's Auto EQ and Punch,
// PANIC, the global reverb (preset, return, editor) and the two master insert
// slots with their send/insert mode. It owns these controls (public, so that the
// editor's layout and painting can place and read them) and keeps the insert
// choosers in step with the engine and the known plug-in list.
//
// Thread contract: message thread only. It writes the engine through its
// parameters (attachments), its own locked operations and the master's atomic
// switches; the meters read atomics the audio thread writes. Takes no lock itself
// (the engine's pending-description reads take the engine's slot locks).
class MasterColumn : private juce::ChangeListener
{
public:
    static constexpr int numMasterInserts = tavrel::engine::kMasterInsertSlots;
    static constexpr int reverbPresetCount = 12;

    // State shared with the editor: the flag that its destructor clears (callbacks
    // that may outlive it test it) and its chooser suppress flag. Either may be
    // left empty, then the column keeps its own.
    struct Shared
    {
        std::shared_ptr<std::atomic<bool>> aliveFlag;
        bool* suppressControlCallbacks = nullptr;
    };

    // `master` and `knownPlugins` may be null: then the fader, meters and master
    // switches stay unbound, and only loaded or loading plug-ins are offered.
    MasterColumn(TimbresProcessor& engine, MasterProcessor* master, juce::KnownPluginList* knownPlugins,
                 Shared shared);
    MasterColumn(TimbresProcessor& engine, MasterProcessor* master, juce::KnownPluginList* knownPlugins);
    ~MasterColumn() override;

    // Adds every control to `parent` (the editor); the reverb preset chooser, its
    // edit button and the return slider and caption are added hidden.
    void addTo(juce::Component& parent);
    // A plain top-to-bottom stack of the controls in `area` (parent coordinates).
    void layoutColumn(juce::Rectangle<int> area);
    // What the editor's layout decided and autoEqLabel reads.
    void setLayoutFacts(bool wideMixerLayout, int editorHeight);

    //==============================================================================
    // Operations
    // Rebuilds effectPluginChoices and instrumentPluginChoices.
    void refreshPluginChoices();
    // After a plug-in list change: refills the insert choosers and restores every selection.
    void rebuildPluginChoosers();
    // A master insert chooser changed (slot 0 or 1).
    void applyMasterInsertChoice(int slot);
    // Texts, colours and tooltips of both mode buttons.
    void reverbSendHint();
    // Texts of the Auto EQ and Punch buttons.
    void autoEqLabel();
    // Colour of the master fader's value text by level.
    void refreshMasterGainLabel();
    // The master processor changed: fader and switches follow it without writing back.
    void masterChanged();
    // Insert choosers and edit buttons from the slots; true when an edit button
    // appeared or went (the editor then lays out again).
    bool syncInsertChoosers();
    // Reverb preset chooser from the hosted reverb's effect type.
    void syncReverbPresetChooser();
    // The strip refresh's share: syncInsertChoosers, reverbSendHint, syncReverbPresetChooser.
    bool refreshFromEngine();

    // The chooser text of entry `index` of `choices` (name, qualified when the
    // name repeats in the list).
    static juce::String insertChoiceText(const juce::Array<juce::PluginDescription>& choices, int index);
    // Whether slot 0 or 1 works in send mode (mode 1, or automatic with a "bigsky" plug-in).
    bool isSendMode(int slot) const;
    // Whether every channel's reverb send is below 0.0005.
    bool channelsSendNothing() const;

    //==============================================================================
    // Callbacks to the editor (each may be empty).
    std::function<void(int slot)> openPluginEditor;
    std::function<void(int slot)> closePluginWindow;
    std::function<void()> onPanic;
    std::function<void()> rememberInstrumentChoices;
    std::function<void()> restoreInstrumentChoices;
    std::function<void()> refreshChannelStrips;
    std::function<void()> relayout;

    //==============================================================================
    // Controls, in construction order.
    TransposeKnobLookAndFeel transposeKnobLook; // outlives the knob that draws with it
    juce::Label masterLabel;
    juce::Slider masterFader;
    std::unique_ptr<LevelMeter> masterMeter;
    std::unique_ptr<LimiterReductionMeter> limiterMeter;
    juce::TextButton panicButton;
    juce::Slider globalTransposeKnob;
    juce::Label globalTransposeLabel;
    juce::ComboBox reverbPresetChooser;
    juce::TextButton reverbEditButton;
    juce::Slider reverbReturnSlider;
    juce::Label reverbReturnLabel;
    juce::ToggleButton globalSustainButton;
    juce::ToggleButton pedalInvertButton;
    juce::TextButton masterAutoEqButton;
    juce::TextButton masterPunchButton;
    juce::Label masterFxLabel;
    std::array<juce::ComboBox, numMasterInserts> masterInsertChoosers;
    std::array<juce::TextButton, numMasterInserts> masterInsertEditButtons;
    std::array<juce::TextButton, numMasterInserts> masterInsertModeButtons;
    std::array<juce::Label, 3> masterSlotLabels;

    juce::Array<juce::PluginDescription> effectPluginChoices;
    juce::Array<juce::PluginDescription> instrumentPluginChoices;

    bool suppressMasterFaderCallback = false;

private:
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void buildMasterBus();
    void buildUtilityControls();
    void buildInsertRows();
    void fillInsertChooser(int slot);
    void masterSwitchClicked(juce::TextButton& button, bool autoEq);
    bool& suppressFlag() noexcept { return suppressControlCallbacks != nullptr ? *suppressControlCallbacks : ownSuppress; }
    bool alive() const noexcept { return aliveFlag->load() && selfAlive->load(); }
    // Both flags, for callbacks that may run after the editor or the column is gone.
    struct AliveGuard
    {
        std::shared_ptr<std::atomic<bool>> editor, column;
        bool operator()() const noexcept { return editor->load() && column->load(); }
    };
    AliveGuard guard() const { return { aliveFlag, selfAlive }; }
    const juce::AudioPluginInstance* slotPlugin(int slot) const;
    int choiceIndexOf(const juce::String& identifier) const;

    TimbresProcessor& engine;
    MasterProcessor* master = nullptr;
    juce::KnownPluginList* knownPlugins = nullptr;
    std::shared_ptr<std::atomic<bool>> aliveFlag;
    std::shared_ptr<std::atomic<bool>> selfAlive = std::make_shared<std::atomic<bool>>(true);
    bool* suppressControlCallbacks = nullptr;
    bool ownSuppress = false;
    bool wideLayout = false;
    int hostHeight = 0;
    bool lastPedalInverted = false;

    // Destroyed before the controls they drive.
    std::unique_ptr<juce::SliderParameterAttachment> transposeAttachment, reverbReturnAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> sustainAttachment, pedalInvertAttachment;

    JUCE_DECLARE_NON_COPYABLE(MasterColumn)
};
