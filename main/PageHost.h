#pragma once

#include "main/MainLayout.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

class TimbresEditor;
class AboutPanel;
class LibraryCatalogPanel;
class MoreSheet;

// The page area of the main window and the overlays over it: one processor
// editor at a time (the engine's console, a plug-in's own editor or a generic
// one), plug-ins detached into windows of their own, and the full-window
// audio settings, About and library catalogue overlays. Deletions that a
// component's own callback asks for are posted to the message loop.
// Thread: message thread only.
class PageHost : private juce::ComponentListener
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;

    // What the page host asks of the main component.
    struct Owner
    {
        virtual ~Owner() = default;
        virtual juce::Component& pageParent() = 0;
        virtual juce::AudioProcessorGraph& pageGraph() = 0;
        virtual NodeID slotNode(int slot) = 0;
        virtual bool isDesktopShell() const = 0;
        virtual void pageChanged(bool shownIsEngine) = 0; // lay out and repaint
        virtual void navigationChanged() = 0;             // update the navigation toggles
        virtual void librariesChanged() = 0;
        virtual void masterViewChanged() {} // the instrument editor opened or closed its master area
        virtual void openChannelEffects(int /*channel*/) {} // the console asks for a channel's effects sheet
    };

    explicit PageHost(Owner& owner);
    ~PageHost() override;

    void showSlotPage(int slot);
    void showEditorForNode(NodeID node);
    void closeSlotPage();
    // Before the processors go: every editor, window and overlay is deleted.
    void closeEverything();
    // Places the shown editor in the viewport: the console at the size the
    // window layout gives it, any other editor at its own size, centred.
    void layoutHostedEditor();
    // The console's size from the last window layout (used while it is shown).
    void setConsolePage(mainlayout::ConsolePage page) noexcept { consolePage = page; }
    void openPluginWindow(NodeID node);
    void toggleAudioSettings();
    void toggleAboutPanel(juce::Rectangle<int> contentRect);
    void openLibraryCatalog();

    bool hasPage() const noexcept { return pageEditor != nullptr; }
    bool pageIsEngine() const noexcept { return pageEngine; }
    NodeID getPageNode() const noexcept { return pageNode; }
    TimbresEditor* console() const;
    bool isAudioSettingsOpen() const noexcept { return audioSettings != nullptr; }
    bool isAboutOpen() const noexcept { return about != nullptr; }
    bool isCatalogOpen() const noexcept { return catalog != nullptr; }
    // The open overlays (null when closed), for the safety dock's placement.
    juce::Component* audioSettingsPage() const noexcept { return audioSettings.get(); }
    juce::Component* aboutPanel() const noexcept;
    juce::Component* catalogPanel() const noexcept;
    void closeAbout();
    // Brings the open overlays to the front (after a layout).
    void raiseOverlays();
    // Full-window overlays take the whole bounds.
    void setOverlayBounds(juce::Rectangle<int> bounds);
    // Asked once the console is shown: open its stage-keyboard view.
    bool openStageViewOnShow = false;
    int pluginWindowCount() const noexcept { return (int) pluginWindows.size(); }
    // Keeps the open plug-in windows above the main window (brought to the
    // front without focus when turned on), or lets them go back.
    void setPluginWindowsOnTop(bool on);

    // Builds the audio settings page; the default is a placeholder until the
    // audio settings page is joined here. Esc on it closes it.
    std::function<std::unique_ptr<juce::Component>()> makeAudioSettings;
    // The MIDI inputs the console's channel strips offer: the framework's
    // unless the owner lists more (the JACK ports the program reads are not
    // among the framework's inputs).
    std::function<juce::Array<juce::MidiDeviceInfo>()> channelMidiInputs;
    // When the inputs `channelMidiInputs` lists are no longer those the
    // console's strips offer (a keyboard plugged in or out), the strips read
    // them again now rather than at their next refresh for another reason.
    // Message thread (the owner's housekeeping tick).
    void offerCurrentMidiInputs();

    juce::Label titleLabel;
    juce::Viewport viewport;
    juce::TextButton detachButton { "Destacar" }, closeButton { "Fechar" };

private:
    void componentMovedOrResized(juce::Component&, bool moved, bool resized) override;

    Owner& owner;
    juce::Component content;
    std::unique_ptr<juce::AudioProcessorEditor> pageEditor;
    NodeID pageNode;
    bool pageEngine = false;
    NodeID pendingPageNode;
    std::map<juce::uint32, std::unique_ptr<juce::DocumentWindow>> pluginWindows;
    std::unique_ptr<juce::Component> audioSettings;
    std::unique_ptr<AboutPanel> about;
    std::unique_ptr<LibraryCatalogPanel> catalog;
    juce::Rectangle<int> overlayBounds;
    mainlayout::ConsolePage consolePage;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PageHost)
};
