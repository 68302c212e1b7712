#pragma once

#include "editor/history/ParameterEditHistory.h"
#include "editor/layout/EditorLayout.h"
#include "editor/master/MasterColumn.h"
#include "editor/navigation/LongPressTracker.h"
#include "editor/paint/EditorPainter.h"
#include "editor/strip/ChannelStrip.h"
#include "editor/strip/InstrumentChoices.h"
#include "editor/strip/StripActions.h"
#include "editor/strip/StripRefresh.h"
#include "engine/ChannelCount.h"
#include "engine/TimbresProcessor.h"
#include "library/services/TimbreCatalog.h"
#include "nord/ui/NordStageEditorOverlayFwd.h"
#include "plugins/ui/InsertPluginWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class ChannelOverlays;
class TimbrePickerHost;
class TimbresTavrelOrganOverlay;
class ZoneEditorPanel;

// The instrument engine's editor: the 14 channels as strips in a paged mixer
// view (4 to 8 side by side) or one channel enlarged in the focus view with a
// row of channel chips, selection, the channel menu (right button or a touch
// held 550 ms), paging by the arrow buttons and the wheel, and the reactions to
// the engine's change messages. Each duty lives in its own class (the strips in
// editor/strip, navigation helpers in editor/navigation); this class owns them
// and keeps the operations' public names as forwarders.
//
// The engine creates it (TimbresProcessor::createEditor through the maker that
// registerAsEngineEditor installs) and the main window shows it on its
// instrument page. It writes the engine only through parameters, atomics and
// the engine's own locked operations.
// Thread: message thread only. Callbacks that can outlive it hold a safe
// pointer or `aliveFlag`.
class TimbresEditor : public juce::AudioProcessorEditor, public juce::ChangeListener
{
public:
    using ChannelStrip = tavrel::editor::ChannelStrip;
    using StripEvent = tavrel::editor::StripEvent;
    static constexpr int numChannels = tavrel::engine::kNumChannels;

    explicit TimbresEditor(TimbresProcessor& engine);
    ~TimbresEditor() override;

    // Installs this editor as the one TimbresProcessor::createEditor makes (idempotent).
    static void registerAsEngineEditor();

    // Navigation.
    void selectChannel(int channel);
    void selectChannelFromChip(int channel);
    void showMasterControls();
    void toggleFocusMode();
    void scrollChannels(int delta);
    void clampScroll();
    std::vector<int> visibleChannelOrder() const;
    void showChannelMenu(int channel);
    // The menu's result for a channel (0 dismissed).
    void applyChannelMenuResult(int channel, int id);
    void removeInstrument(int channel);
    // Refresh of every strip and the status line.
    void refreshChannelStrips();
    // Reads the SoundFont folder again and refills every strip's chooser.
    void rebuildTimbreList();
    TimbresProcessor& getTimbresProcessor() noexcept { return timbresProcessor; }
    // A change reported by the stage-keyboard editor: the strips refresh at
    // once, then at most every 120 ms while changes keep coming.
    void requestThrottledStripRefresh() { stripRefreshThrottle.changed(); }

    // Strip operations (forwarders to StripActions).
    void applyInstrumentChoice(int channel);
    void applyMidiInputChoice(int channel);
    void applyMidiChannelChoice(int channel);
    void applyZoneChoice(int channel);
    void toggleStripEqPage(int channel);
    void updateStripControlPage(int channel);
    void openSourceEditorOrChooser(int channel);
    void updatePowerButtonText(int channel);
    void updateChannelGainLabel(int channel);
    // Overlays and windows of a channel.
    // Opens the picker on a channel (another channel's moves over to it); asked
    // again for its own channel it closes, unless the second ask comes within
    // 400 ms (a double click, a press that reached both the chooser and the add
    // button), which leaves it open.
    void openTimbrePicker(int channel, int filterIndex = -1);
    static constexpr juce::uint32 pickerReopenGuardMs = 400;
    // The picker's choice of a sound other than a library timbre (the empty channel,
    // an organ model, a SoundFont): selected in the strip's chooser, whose change
    // loads it as the chooser's own choice does.
    void applyPickerChoice(int channel, int id);
    void closeTimbrePicker();
    // Catalog downloads (forwarders to the picker host's downloads).
    void requestTimbreCatalog();
    void showTimbreDownloadDialog(const juce::String& target);
    void startTimbreInstall(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry, const juce::String& key);
    // The "Abrir" dispatch: a SoundFont's preset menu, the stage-keyboard editor,
    // the pad editor of the host, the organ editor or a hosted instrument's window.
    void openChannelEditor(int channel);
    // The preset menu of a SoundFont channel (its presets, the current one ticked)
    // at the strip's open button, and its result (1 + preset index; 0 dismissed).
    void showSoundFontPresetMenu(int channel);
    void applySoundFontPresetChoice(int channel, int result);
    // The organ editor over one organ channel (nothing for other channels), and
    // closing it; a second channel's replaces the first.
    void openOrganEditor(int channel);
    void closeOrganEditor();
    TimbresTavrelOrganOverlay* getOrganOverlay() const noexcept;
    int getOrganOverlayChannel() const noexcept;
    // The stage-keyboard editor of a channel, shown or (for operations that
    // need it without showing it) added hidden; and closing it.
    void openNordEditor(int channel, bool show);
    void closeNordEditor();
    NordStageEditorOverlay* getNordEditor() const noexcept;
    int getNordEditorChannel() const noexcept;
    // The stage-keyboard editor mapped panel controls act on: the open one, else
    // one opened on the program's primary channel or the first channel bound to
    // a stage-keyboard layer; none when no channel plays the stage keyboard.
    NordStageEditorOverlay* findOrOpenNordEditor();
    // The engine's two stage-keyboard panel hooks: a host change of a panel
    // parameter sets that control on the panel; a mapped panel command presses,
    // steps or sets its control. Both find or open the stage-keyboard editor.
    void applyNordPanelChange(int parameterNumber, float value);
    void runNordPanelCommand(int command);
    // The key zone editor of a channel; its choices set the channel's key range.
    void openZoneEditor(int channel);
    void closeZoneEditor();
    ZoneEditorPanel* getZoneEditor() const noexcept;
    int getZoneEditorChannel() const noexcept;
    // Escape: closes the picker, else the zone editor, else a visible
    // stage-keyboard editor, else the organ editor; false when none was open.
    bool closeTopOverlay();
    ChannelOverlays& channelOverlays() noexcept { return *overlays; }
    // The navigation's stage-keyboard entry: the stage-keyboard editor on the
    // session's channel (a first program is loaded into an empty rack).
    void openStageKeyboard();
    // The system file chooser for a stage-keyboard file to import into a channel.
    void showNordImportChooser(int channel);
    bool channelHasInstrument(int channel) const;
    juce::String channelInstrumentName(int channel) const;
    void confirmRemoveInstrument(int channel);
    // The removal dialog's answer (1 removes) for the channel it was opened on.
    void finishInstrumentRemoval(int channel, int result);
    void onProcessorPluginClosing(int kind, int index, juce::AudioPluginInstance* instance);

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // The master column's operations (forwarders to MasterColumn).
    void refreshPluginChoices();
    void reverbSendHint();
    void autoEqLabel();
    void refreshMasterGainLabel();
    void rebuildPluginChoosers();
    void applyMasterInsertChoice(int slot);
    // Insert-slot plug-in windows (every insert slot).
    void openInsertPluginWindow(int slot);
    void closeInsertPluginWindow(int slot);

    // Undo and redo of the player's parameter edits (nothing while there is no history).
    bool canUndo() const { return editHistory != nullptr && editHistory->canUndo(); }
    bool canRedo() const { return editHistory != nullptr && editHistory->canRedo(); }
    void undo();
    void redo();
    void clearEditHistory();

    // Component.
    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void moved() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

    // What the main window uses: the stage view is the stage-keyboard editor
    // shown over the console (openStageKeyboard); closeSubPanel closes the
    // picker and the stage view.
    void openStageView();
    void closeSubPanel();
    bool isStageViewVisible() const noexcept { return stageView; }
    bool isMasterViewOpen() const noexcept { return masterShown; }
    std::function<void()> onOpenLibraries, onStageViewChanged, onNordEditorShownChanged;
    // Whether the plug-in windows stay above the other windows: the host sets it
    // (for instance while the player maps controls) and every open window follows.
    void setPluginWindowsOnTop(bool onTop);
    bool arePluginWindowsOnTop() const noexcept { return pluginWindowsOnTop; }
    std::function<void(int)> onChannelEffects;
    // The master area was opened or closed (isMasterViewOpen tells which).
    std::function<void()> onMasterViewChanged;

    // State read by tests and the main window.
    int getSelectedChannel() const noexcept { return selectedChannel; }
    int getFirstVisibleIndex() const noexcept { return firstVisibleIndex; }
    int getVisibleStripCount() const noexcept { return visibleStripCount; }
    bool isFocusMode() const noexcept { return focusMode; }
    ChannelStrip& strip(int channel) { return strips[(size_t) juce::jlimit(0, numChannels - 1, channel)]; }
    TimbrePickerHost& picker() { return *pickerHost; }
    const InstrumentChoices& instrumentChoices() const noexcept { return choices; }
    juce::Rectangle<int> getStripArea() const noexcept { return stripArea; }
    int channelMenuShownFor() const noexcept { return lastMenuChannel; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    // The MIDI input devices the strips list (tests set its reader).
    striprefresh::MidiInputList& midiInputList() noexcept { return midiInputs; }
    juce::Component* instrumentWindow(int channel) const;

    juce::TextButton previousChannelsButton { juce::String::fromUTF8("\xe2\x80\xb9") },
        nextChannelsButton { juce::String::fromUTF8("\xe2\x80\xba") };
    juce::TextButton focusButton { "Editar som" }, masterButton { "Master" };
    std::array<juce::TextButton, numChannels> channelButtons;
    juce::Label titleLabel, statusLabel;
    // The master column (built after the strips) and the edit history (last).
    std::unique_ptr<MasterColumn> master;
    std::unique_ptr<ParameterEditHistory> editHistory;

private:
    void onStripEvent(int channel, StripEvent event);
    void fillInstrumentChoosers();
    tavrel::editor::layout::ChannelFacts layoutFacts(int channel) const;
    // The stage-keyboard program's layer group as the strips see it: its
    // primary channel shows the program, the group's other channels are hidden.
    tavrel::editor::layout::SessionInfo sessionInfo() const;
    void applyLiveSkin(const tavrel::editor::layout::LiveSkinLook& look);
    void postRelayout();
    bool hasSound(int channel) const;
    void closeInstrumentWindow(int channel);
    // Closes the views whose channel lost the sound they show.
    void closeOverlaysOfLostSounds();
    // Shows `plugin`'s window in `window` (brought forward when it already shows it).
    void showPluginWindow(std::unique_ptr<InsertPluginWindow>& window, juce::AudioPluginInstance& plugin,
                          std::function<void(TimbresEditor&)> close);
    void logLayout();
    void fillPaintModel();

    TimbresProcessor& timbresProcessor;
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>>(true);
    int visibleStripCount = 8;
    int firstVisibleIndex = 0;
    juce::Rectangle<int> stripArea, masterChipArea, masterArea;
    std::array<ChannelStrip, numChannels> strips;
    juce::Colour statusColour { 0xff6fcf6f };
    std::array<std::unique_ptr<InsertPluginWindow>, numChannels> instrumentPluginWindows;
    std::array<std::unique_ptr<InsertPluginWindow>, TimbresProcessor::numInsertSlots> insertPluginWindows;
    editorpaint::EditorPainter painter;
    editorpaint::EditorPaintModel paintModel;
    tavrel::editor::layout::MasterColumnLayout masterLayout; // the last pass's master areas
    tavrel::editor::layout::LiveSkinState liveSkin;
    bool suppressControlCallbacks = false;
    bool focusMode = false;
    bool masterShown = false;
    // Changes masterShown and reports a change through onMasterViewChanged.
    void setMasterShown(bool shown);
    bool stageView = false;
    int selectedChannel = -1;
    bool focusLayoutActive = false, wideMixerLayout = false;
    int lastMenuChannel = -1;
    int pendingRemoveChannel = -1;
    juce::uint32 pickerOpenedAt = 0; // millisecond counter at the picker's last opening
    bool pluginWindowsOnTop = true;
    juce::String pendingRemoveName;
    juce::String lastLayoutLine, lastStripsLine;
    LongPressTracker longPress;
    InstrumentChoices choices;
    striprefresh::MidiInputList midiInputs;
    striprefresh::Throttle stripRefreshThrottle { [this] { refreshChannelStrips(); } };
    std::unique_ptr<StripActions> actions;
    std::unique_ptr<TimbrePickerHost> pickerHost;
    std::unique_ptr<ChannelOverlays> overlays;
    std::unique_ptr<juce::FileChooser> nordFileChooser;
    // The stage-keyboard session's main channel while the session holds channels, else -1.
    int sessionMainChannel() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TimbresEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimbresEditor)
};
