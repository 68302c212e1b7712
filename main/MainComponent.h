#pragma once

#include "main/AudioHost.h"
#include "main/AudioPageLink.h"
#include "main/DeviceCallbackPath.h"
#include "main/HeaderControls.h"
#include "main/HeaderToggles.h"
#include "main/LearnTargetPick.h"
#include "main/MainKeyHandler.h"
#include "main/MainLayout.h"
#include "main/PageHost.h"
#include "main/SaveAll.h"
#include "main/StageSafety.h"
#include "midi/MidiLearnHostInterface.h"
#include "midi/MidiLearnView.h"
#include "scenes/SceneRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class StageToast;
class OledDisplay;
class StageSafetyDock;
class LiveScenePanel;
class LiveSceneActions;
class ScenesPage;
class SceneStrip;
class SceneStore;
class SceneStoreLink;
class PerformanceDock;
class PerformanceSessionPanel;
class ChannelFxDock;
class ChannelFxSheet;
class MidiLearnPanel;
class MidiMappingPanel;
class MidiLearnConsoleOverlay;
class PadPanel;
class PadEditorPanel;
class MoreSheet;
class PluginManagerWindow;
class LevelMeter;
class RemoteControl;
namespace tavrelstudio { class Window; }

// The main window's content: the header's engine status, the notice banner
// and (as they arrive) the pages of every subsystem, over the audio host that
// owns everything that makes sound. What the audio host does (the graph and its
// slots, the chain, the device callback, stage safety, stems, save-all, the
// header toggles) is reached through getAudioHost(), and the pages and overlays
// the host page opens through getPageHost(); the main component keeps the
// window's own duties: layout, navigation, learn mode, scenes and notices.
//
// Threads: construction, destruction and every public operation run on the
// message thread unless noted.
class MainComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      public TavrelDAWMidiLearnTarget::Host,
                      private MidiLearnView,
                      private AudioHost::View,
                      private PageHost::Owner,
                      private MainKeyHandler::Actions
{
public:
    MainComponent(bool safeMode, OperationCounter* operationCounter);
    ~MainComponent() override;

    // The audio side: the device manager, graph, slots, chain, device callback,
    // MIDI input, loading state and quit flow, stage safety, stems, save-all and
    // the header toggles (main/AudioHost).
    AudioHost& getAudioHost() noexcept { return *host; }
    const AudioHost& getAudioHost() const noexcept { return *host; }
    // The slot pages, plug-in windows, library catalog and audio page over this
    // component (main/PageHost).
    PageHost& getPageHost() noexcept { return pages; }
    const PageHost& getPageHost() const noexcept { return pages; }

    // The notice banner over the top of this component ("Aviso: " + text,
    // 2600 ms), logged as "AVISO: " + text. Message thread.
    void showNotice(const juce::String& text) override;
    // The audio engine status the header shows: "Pronto para tocar" while a
    // device runs, else "Falha de áudio" after a device error, else "Sem áudio".
    juce::String getEngineStatusText() const { return engineStatusLabel.getText(); }

    //==========================================================================
    // The audio and MIDI page (message thread). The application shell hands
    // over its builders right after construction, which also builds the
    // header's audio button and device status bar (see AudioPageLink).
    void setAudioPageLink(AudioPageLink link);
    // Opens the page over the whole component (focused) or deletes it.
    void toggleAudioSettings();
    // Deletes the page when open and repaints the header's audio button.
    void closeAudioSettings();
    // The header's audio button (the shell's, once the link arrived; a plain
    // one before) and the device status bar (none without a link).
    AudioMidiButtonBase* getAudioMidiButton() const noexcept { return &header.audioMidi(); }
    DeviceStatusView* getDeviceInfoBar() const noexcept { return deviceInfoBar.get(); }
    // The header's audio input switch "Entrada de áudio (guitarra/mic)"; the
    // audio page adopts it while open.
    juce::ToggleButton& getAudioInputToggle() noexcept { return header.inputSwitch; }
    // The short display form of a device or port name (the name itself without a link).
    juce::String displayDeviceName(const juce::String& name) const
    {
        return audioPageLink.prettyDeviceName ? audioPageLink.prettyDeviceName(name) : name;
    }
    TimbresProcessor* findTimbresProcessor() const;

    //==========================================================================
    // The header, navigation, pages and overlays (message thread).
    HeaderControls& getHeader() noexcept { return header; }
    const mainlayout::Result& getLayout() const noexcept { return layout; }
    OledDisplay& getOledDisplay() noexcept { return *oled; }

    // The about panel over the content area.
    void toggleAboutPanel() { pages.toggleAboutPanel(layout.content); }
    void openPadEditor(int channelIndex, const juce::String& name);
    void closePadEditor();
    void openScenesPage();
    void closeScenesPage();
    void closePerformancePanel();
    // The performance session panel takes the store's copies (only while it shows).
    void refreshPerformancePanel();
    void updateNavButtonStates();
    // The end of every housekeeping tick: device line, status label and OLED display.
    void refreshHeaderStatus();
    static juce::String channelDisplayName(TimbresProcessor* engine, int channel);
    bool isScenesPageShown() const noexcept { return scenesPageShown; }
    bool isPadEditorShown() const noexcept { return padEditorShown; }
    bool isVisualLearnModeOpen() const noexcept { return visualLearnOpen; }

    // Navigation actions of the header's buttons.
    void showMixerConsole();
    void toggleLiveScenes();
    void showStageView();
    void toggleMidiLearn();
    void togglePadWindow();
    void openPluginManager();
    void openCameraStudio();
    void openMoreSheet();
    // The channel's four inserts full-size over the window (the console's
    // channel effects): selects the channel, replaces an open sheet.
    void openChannelFxSheet(int channel);
    void resetChannelFxSheet();
    ChannelFxSheet* getChannelFxSheet() const noexcept { return channelFxSheet.get(); }

    // Places the stage safety dock where it hides no control (after every
    // layout and whenever the children change).
    void placeSafetyDock();

    //==========================================================================
    // MIDI learn (message thread): the host interface any page reaches by
    // walking up its parents, the open and conclude routines of learn mode and
    // the on-screen pick of a learn target.
    bool isLearnActive() override;
    void setLearnActive(bool active) override;
    bool learnParameter(juce::AudioProcessor* processor, int parameterIndex, const juce::String& name) override;
    bool learnAction(int kind, int argument, const juce::String& name) override;
    // Makes an action the pending learn target, framed at `area` (this
    // component's coordinates) when no component is given.
    bool selectLearnAction(int kind, int argument, const juce::String& name, juce::Component* component,
                           juce::Rectangle<int> area);
    int getLearnResultSerial() override;
    juce::String getLearnResultText() override;
    // Learn mode of the main window: opening makes way for the learn panel and
    // the console overlay; closing drains the gestures still queued, disarms,
    // saves the map pair and puts the window back.
    void openMidiLearnMode();
    void closeMidiLearnMode();
    // The mapping page's "Mapear na tela" and its "Modo de aprendizado" toggle.
    void openQuickLearnMode();
    void setLearnArmedFromMappingPage(bool armed);
    // Keeps plug-in windows above the main window while learn mode is open.
    void setLearnWindowsOnTop(bool on);
    bool isQuickLearnOpen() const noexcept { return quickLearn; }
    void selectLearnControlOnScreen(juce::Component* clicked);
    MidiLearnPanel* getLearnPanel() const noexcept { return learnPanel.get(); }
    MidiMappingPanel* getMappingPanel() const noexcept { return mappingPanel.get(); }
    // The mapping page over the content area, with its catalogue rebuilt from
    // the live maps (once a second while it shows and after every map change).
    void showMappingPage(bool show);
    // "Mapeamentos" beside the learn buttons: ends learn mode and opens the page;
    // the pages and "Mesa" (or "Live") close it again.
    void openMappingPageFromLearn();
    void refreshMappingCommands() override;
    MidiLearnConsoleOverlay* getLearnOverlay() const noexcept { return learnOverlay.get(); }

    //==========================================================================
    // juce::Component
    void paint(juce::Graphics&) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void childrenChanged() override;

    //==========================================================================
    // The header's audio input and bottom dock switches (message thread).
    // Opening the input may fail (a driver without inputs): the switch then goes back off.
    void switchAudioInput(bool wanted);
    // The bottom dock choice, then a new layout.
    void setBottomDock(bool notes);

    // The MIDI maps on disk (message thread): the header's clear button (the
    // first click arms it for 4000 ms, the second clears), the mapping page's
    // "Exportar" and "Importar", and the pair save learn uses for a new binding.
    void clearAllMidiMaps();
    void exportMidiMapBundle();
    void chooseMidiMapImportFile();
    bool saveMidiMapPair();
    //==========================================================================
    // The live scenes (message thread): the store and the window's scene actions.
    SceneStore& getSceneStore() noexcept { return *sceneStore; }
    SceneResult captureScene(int index);
    SceneResult applyScene(int index, int attempt, bool keep);
    // "Salvar": the prepared empty slot, else the filled active one; -1 none.
    int captureForSave();
    void registerTapTempo();
    void confirmDeleteScene(int index);
    void confirmZeroAllTimbres();
    // Service files (message thread): export validates the scenes and chain on
    // disk, then asks where to write; import asks for a file, then checks and
    // writes it. One chooser at a time; its callback does nothing once the
    // component is gone.
    void exportServiceFile();
    void writeServiceFile(const juce::File& target, const juce::String& text);
    void chooseServiceImportFile();
    bool importServiceFile(const juce::File& file);
    // The export's text from the scenes file and chain as written now; empty
    // when either fails to write or read back.
    juce::String prepareServiceFileText();
    // The performance session panel (none without a synth pad): opened over the
    // page area in a view (0 stage, 1 setlist editor); nothing in the window calls it.
    void openPerformancePanel(int viewMode);
    PerformanceSessionPanel* getPerformancePanel() const noexcept { return performancePanel.get(); }
    // The main window's "new scene": prepares the first empty slot, or says all are filled.
    void prepareNewScene();
    LiveScenePanel& getLiveScenePanel() noexcept { return *liveScenes; }
    LiveSceneActions& getLiveSceneActions() noexcept { return *liveActions; }

    //==========================================================================
    // The remote control, off: nothing creates its server and the pairing
    // token stays empty. The JSON body for a request path (the server's
    // threads; see RemoteControl) and a command route run now (message thread).
    juce::String handleRemoteRequest(const juce::String& path);
    void executeRemoteCommand(const juce::String& route);
    RemoteControl& getRemoteControl() noexcept { return *remote; }

private:
    // AudioHost::View
    void showAlert(const juce::String& title, const juce::String& message) override;
    void engineStatusChanged(const juce::String& text, bool running) override;
    void audioFailureTooltipChanged(const juce::String& text) override { header.brandSubtitle.setTooltip(text); }
    // The header's status, and a new layout when the slots changed shape.
    void housekeepingTicked() override;
    void padEditorRequested(int channel, const juce::String& soundName) override { openPadEditor(channel, soundName); }
    void padWindowRequested() override { togglePadWindow(); }
    void engineDetached(TimbresProcessor& engine) override;

    // PageHost::Owner
    juce::Component& pageParent() override { return *this; }
    juce::AudioProcessorGraph& pageGraph() override { return host->getGraph(); }
    juce::AudioProcessorGraph::NodeID slotNode(int slot) override;
    bool isDesktopShell() const override { return layout.desktopShell; }
    void pageChanged(bool shownIsEngine) override;
    void navigationChanged() override;
    void librariesChanged() override;
    void masterViewChanged() override { refreshHeaderStatus(); }
    void openChannelEffects(int channel) override { openChannelFxSheet(channel); }

    // MidiLearnView
    void showPickStep() override;
    void showMoveControlStep(const juce::String& targetName) override;
    void showPlayNoteStep(const juce::String& targetName) override;
    void setLearnStatus(int kind, const juce::String& title, const juce::String& detail,
                        const juce::String& hint) override;
    void showSignal(const juce::String& target, const juce::String& device, int channel, int number, bool isNote,
                    bool saved, int value) override;
    void setMappingCount(int count) override;
    bool isMappingPanelVisible() override;
    void showToast(const juce::String& text, int kind) override;
    void showLearnResult(const juce::String& command, int channel, int number, bool isNote, bool saved) override;
    void highlightTarget(juce::Component* component, juce::Rectangle<int> area, const juce::String& name) override;
    void resetOverlay() override;
    void flashOverlay(const juce::String& text, bool saved) override;

    // MainKeyHandler::Actions
    bool isVisualLearnOpen() const override { return visualLearnOpen; }
    bool isLearnButtonDown() const override;
    void concludeLearn() override;
    void recallSceneShortcut(int sceneIndex) override;
    void stepScene(int direction) override;
    bool isAboutOpen() const override { return pages.isAboutOpen(); }
    void closeAbout() override { pages.closeAbout(); }
    // Escape closes the instrument editor's topmost view first; with none open it
    // stops the pads and recentres MIDI.
    void escapeStop() override;
    void toggleContinuousPad() override;

    void buildHeader();
    void wireNavigation();
    bool consoleShown() const;
    bool singleEngineLayout() const;
    void logNavigation(const juce::String& what) const;
    // Builds the scene store, joins it to the views and posts the start-up reconcile.
    void buildSceneStore();
    // The views take the store's slots and active index.
    void sceneViewsChanged();
    void wireScenesPageAndStrip();
    // The remote control over this window's operations (MainComponentRemote.cpp).
    void buildRemoteControl();
    float sceneViewScale() const;
    // The performance session panel: built once, refreshed from the store, laid out.
    void buildPerformancePanel();
    void pushPerformancePanel();
    void layOutPerformancePanel(juce::Rectangle<int> area);
    // A scene text for the live panel's status line (and the banner while the panel is hidden).
    void showPanelWarning(const juce::String& text);
    // Once at start, after the maps and the scenes were read: names the files
    // this version will neither use nor overwrite.
    void warnDamagedStateFiles();
    // The mapping page's callbacks (MainComponentMapping.cpp).
    void wireMappingPage();
    // A click on a control while the visual learn mode is open picks it as the learn target.
    void pickLearnTarget(juce::Component* clicked);
    // Learn mode's header captions and colour, the clear button's pending
    // click, and the layout done now and once more from the message loop.
    void applyLearnCaptions(bool open);
    void cancelClearConfirmation();
    void relayoutForLearn();
    void wireLearnWidgets();
    void closeMappingPageForLearn();
    // The slot rows' choosers and open buttons as the graph slots hold them.
    void refreshSlotRows();

    struct DescendantMouseWatch : public juce::MouseListener
    {
        explicit DescendantMouseWatch(MainComponent& o) : owner(o) {}
        void mouseDown(const juce::MouseEvent& e) override
        {
            if (e.eventComponent != &owner)
                owner.mouseDown(e);
        }
        // The brand subtitle lies over the brand: the pointer over it is over
        // the brand's hotspot.
        void mouseMove(const juce::MouseEvent& e) override
        {
            if (e.eventComponent == &owner.header.brandSubtitle)
                owner.mouseMove(e);
        }
        void mouseExit(const juce::MouseEvent& e) override
        {
            if (e.eventComponent == &owner.header.brandSubtitle)
                owner.mouseExit(e);
        }
        MainComponent& owner;
    };

    // The status and the banner exist before the host, which reports to them
    // from its constructor on; the host goes first in the destructor.
    juce::Label engineStatusLabel;
    std::unique_ptr<StageToast> noticeBanner;
    std::unique_ptr<AudioHost> host;

    // The window's controls, pages and docks (after the host, before its end).
    HeaderControls header;
    // The shell's builders of the audio page, header button and device bar.
    AudioPageLink audioPageLink;
    std::unique_ptr<DeviceStatusView> deviceInfoBar;
    std::unique_ptr<OledDisplay> oled;
    std::unique_ptr<StageSafetyDock> safetyDock;
    std::unique_ptr<LiveScenePanel> liveScenes;
    std::unique_ptr<ScenesPage> scenesPage;
    std::unique_ptr<SceneStrip> sceneStrip;
    std::unique_ptr<PerformanceDock> performanceDock;
    std::unique_ptr<ChannelFxDock> fxDock;
    std::unique_ptr<MidiLearnPanel> learnPanel;
    std::unique_ptr<MidiMappingPanel> mappingPanel;
    std::unique_ptr<MidiLearnConsoleOverlay> learnOverlay;
    std::unique_ptr<PadPanel> padPanel;
    std::unique_ptr<PadEditorPanel> padEditor;
    std::array<juce::Label, 4> slotLabels;
    std::array<juce::ComboBox, 4> slotChoosers;
    std::array<juce::TextButton, 4> slotOpenButtons;
    juce::Label masterLabel;
    juce::Slider masterSlider;
    std::unique_ptr<LevelMeter> masterMeter;
    std::unique_ptr<MoreSheet> moreSheet;
    std::unique_ptr<ChannelFxSheet> channelFxSheet;
    std::unique_ptr<PluginManagerWindow> pluginManager;
    juce::Component::SafePointer<tavrelstudio::Window> studioWindow;
    std::unique_ptr<tavrelstudio::Window> studioWindowOwned;
    std::unique_ptr<juce::TooltipWindow> tooltips;
    PageHost pages { *this };
    MainKeyHandler keys { *this };
    DescendantMouseWatch mouseWatch { *this };

    mainlayout::Result layout;
    bool scenesPageShown = false, padEditorShown = false, performancePanelShown = false;
    bool hotspotHovered = false, visualLearnOpen = false, quickLearn = false;
    // Whether "Live" was on when learn mode opened.
    bool liveWasOnBeforeLearn = false;
    bool engineRunning = false;
    int activeScene = -1;
    juce::String latencyText, technicalLine;
    bool laidOutSingleEngine = true;
    bool placingSafetyDock = false;
    // Set when destruction begins: the members' removal no longer places the dock.
    bool tearingDown = false;
    // The scene store and its link to the host; gone before the host.
    std::unique_ptr<SceneStoreLink> sceneLink;
    std::unique_ptr<SceneStore> sceneStore;
    std::unique_ptr<juce::FileChooser> serviceChooser;
    // Released before the host: its knobs are attached to the synth pad's parameters.
    std::unique_ptr<PerformanceSessionPanel> performancePanel;
    std::unique_ptr<LiveSceneActions> liveActions;
    // Its server (when someone creates one) ends first in the destructor.
    std::unique_ptr<RemoteControl> remote;
    // QA runs name a channel for the OLED display (TAVRELDAW_QA_OLED_CHANNEL,
    // 0 when unset); 1..14 selects that channel once per run.
    int qaOledChannel = 0;
    bool qaOledChannelApplied = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
