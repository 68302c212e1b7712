#pragma once

#include "nord/ui/NordStageEditorOverlayFwd.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class TimbresProcessor;
class TimbresTavrelOrganOverlay;
class ZoneEditorPanel;

// The full-editor views the instrument editor opens over one of its channels:
// the organ editor, the stage-keyboard editor and the key zone editor, at most
// one of each kind, each for the channel it was opened on. Opening one on
// another channel closes the previous one first. Closing takes the view out of
// its member at once (its channel becomes -1) and deletes it in a later turn of
// the message loop, so a view can ask to close from its own button or key.
// The organ and stage-keyboard views leave the editor at once; the zone editor
// stays on screen until it is deleted.
// Thread: message thread.
class ChannelOverlays : private juce::AsyncUpdater, private juce::Timer
{
public:
    // What the views ask of the instrument editor.
    struct Host
    {
        std::function<void()> refreshStrips;
        std::function<void()> rebuildTimbreList;
        std::function<void(int channel)> showNordImportChooser;
        // After the stage-keyboard editor was shown or closed.
        std::function<void()> nordShownChanged;
        // The name the zone editor shows for a channel.
        std::function<juce::String(int channel)> zoneName;
        std::function<void()> stopPreview;
    };
    static constexpr int stripRefreshIntervalMs = 120;

    ChannelOverlays(juce::Component& editor, TimbresProcessor& engine, Host host);
    ~ChannelOverlays() override;

    void openOrganEditor(int channel);
    void closeOrganEditor();
    void openNordEditor(int channel, bool show);
    void closeNordEditor();
    void openZoneEditor(int channel);
    void closeZoneEditor();
    // Closes the zone editor, else a visible stage-keyboard editor, else the
    // organ editor; false when none was open.
    bool closeTopOverlay();
    // Closes every view and deletes them now (the editor goes).
    void closeAllNow();

    TimbresTavrelOrganOverlay* organEditor() const noexcept { return organ.get(); }
    int organEditorChannel() const noexcept { return organChannel; }
    NordStageEditorOverlay* nordEditor() const noexcept { return nord.get(); }
    int nordEditorChannel() const noexcept { return nordChannel; }
    ZoneEditorPanel* zoneEditor() const noexcept { return zone.get(); }
    int zoneEditorChannel() const noexcept { return zoneChannel; }
    // Closed views waiting for their deletion.
    int retiredCount() const noexcept { return (int) retired.size(); }

    // Keeps the open views over the whole editor after its layout.
    void layOut();
    // Whether a component is one of the open views or lies inside one.
    bool holds(const juce::Component* c) const;
    // The bounds of the visible views (organ, stage keyboard, zone), for painting.
    std::vector<juce::Rectangle<int>> visibleBounds() const;

private:
    void retire(std::unique_ptr<juce::Component> view);
    void handleAsyncUpdate() override;
    void timerCallback() override;
    // Refreshes the strips at most every 120 ms for the stage-keyboard editor.
    void throttledStripRefresh();
    void showOver(juce::Component& view, bool visible);
    // Runs `f` on this object in the next message-loop turn, if it still exists.
    void later(std::function<void(ChannelOverlays&)> f);

    juce::Component& editor;
    TimbresProcessor& engine;
    Host host;
    std::unique_ptr<TimbresTavrelOrganOverlay> organ;
    std::unique_ptr<NordStageEditorOverlay> nord;
    std::unique_ptr<ZoneEditorPanel> zone;
    int organChannel = -1, nordChannel = -1, zoneChannel = -1;
    std::vector<std::unique_ptr<juce::Component>> retired;
    bool stripRefreshPending = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ChannelOverlays)
    JUCE_DECLARE_NON_COPYABLE(ChannelOverlays)
};
