/*
 * Runs the life of the organ, stage-keyboard and zone views, from creation through showOver to
 * deletion. A view's onClose only posts a call through later; the close method then moves the view
 * into retired, and handleAsyncUpdate deletes it, so a view's own close request never destroys it
 * while its code is running. Calls back to the owner go through host, whose functions may be empty
 * and are tested before use. The timer serves only to space out strip refreshes after program
 * loads.
 */
#include "editor/overlays/ChannelOverlays.h"

#include "editor/zones/ZoneEditorPanel.h"
#include "engine/ChannelCount.h"
#include "engine/TimbresProcessor.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "organ/ui/TimbresTavrelOrganOverlay.h"

using tavrel::engine::isValidChannel;

ChannelOverlays::ChannelOverlays(juce::Component& e, TimbresProcessor& p, Host h)
    : editor(e), engine(p), host(std::move(h))
{}

ChannelOverlays::~ChannelOverlays()
{
    // Covers an owner that did not call closeAllNow itself; after an earlier call there is nothing
    // left to close.
    closeAllNow();
}

void ChannelOverlays::later(std::function<void(ChannelOverlays&)> f)
{
    juce::WeakReference<ChannelOverlays> weak(this);
    juce::MessageManager::callAsync([weak, f = std::move(f)] {
        if (weak != nullptr)
            f(*weak);
    });
}

void ChannelOverlays::retire(std::unique_ptr<juce::Component> view)
{
    retired.push_back(std::move(view));
    // Views retired in the same turn share one update, since AsyncUpdater merges triggers that are
    // still pending.
    triggerAsyncUpdate();
}

void ChannelOverlays::handleAsyncUpdate()
{
    // Deleting a view removes it from the editor when it is still there.
    auto going = std::move(retired);
    // The member list is emptied before any view is destroyed, so a retire call made during a
    // destructor goes into a fresh list, not the one being cleared.
    retired.clear();
    going.clear();
    editor.repaint();
}

void ChannelOverlays::closeAllNow()
{
    // The owner is going: nothing is reported back to it any more.
    host = {};
    stopTimer();
    cancelPendingUpdate();
    closeZoneEditor();
    closeNordEditor();
    closeOrganEditor();
    // The close calls above have just filled this list. Clearing it deletes the views now, and the
    // update they triggered would find nothing to do.
    retired.clear();
}

void ChannelOverlays::showOver(juce::Component& view, bool visible)
{
    // A hidden view is still added and sized, so it can be shown later without being built again.
    if (visible)
        editor.addAndMakeVisible(view);
    else
        editor.addChildComponent(view);
    view.setBounds(editor.getLocalBounds());
    if (visible)
    {
        view.toFront(true);
        view.grabKeyboardFocus();
    }
}

void ChannelOverlays::layOut()
{
    // Raising the views in this order makes it the stacking order: organ lowest, then stage
    // keyboard, then zone. Hidden views are resized too, and the false passed to toFront leaves
    // the keyboard focus where it is.
    for (juce::Component* view :
         { (juce::Component*) organ.get(), (juce::Component*) nord.get(), (juce::Component*) zone.get() })
        if (view != nullptr)
        {
            view->setBounds(editor.getLocalBounds());
            if (view->isVisible())
                view->toFront(false);
        }
}

bool ChannelOverlays::holds(const juce::Component* c) const
{
    const juce::Component* views[] = { organ.get(), nord.get(), zone.get() };
    for (const auto* view : views)
        if (view != nullptr && c != nullptr && (c == view || view->isParentOf(c)))
            return true;
    return false;
}

std::vector<juce::Rectangle<int>> ChannelOverlays::visibleBounds() const
{
    std::vector<juce::Rectangle<int>> out;
    // A closed or hidden view adds an empty rectangle instead of being skipped, so there are three
    // entries and each index keeps its view: 0 organ, 1 stage keyboard, 2 zone.
    for (juce::Component* view :
         { (juce::Component*) organ.get(), (juce::Component*) nord.get(), (juce::Component*) zone.get() })
        out.push_back(view != nullptr && view->isVisible() ? view->getBounds() : juce::Rectangle<int>());
    return out;
}

//==============================================================================

void ChannelOverlays::openOrganEditor(int c)
{
    // Refused before anything is closed, so an organ editor open on another channel stays open.
    if (!isValidChannel(c) || !engine.isChannelOrgan(c))
        return;
    if (organ != nullptr && organChannel == c)
    {
        organ->toFront(true);
        return;
    }
    // Must come before the assignment below, because closing resets organChannel to -1.
    closeOrganEditor();
    organChannel = c;
    organ = std::make_unique<TimbresTavrelOrganOverlay>(engine, c);
    organ->onClose = [this] { later([](ChannelOverlays& o) { o.closeOrganEditor(); }); };
    showOver(*organ, true);
    juce::Logger::writeToLog(juce::String::fromUTF8("TIMBRES: editor do \xc3\xb3rg\xc3\xa3o aberto no canal ")
                             + juce::String(c + 1));
    editor.repaint();
}

void ChannelOverlays::closeOrganEditor()
{
    if (organ == nullptr)
        return;
    juce::Logger::writeToLog(juce::String::fromUTF8("TIMBRES: editor do \xc3\xb3rg\xc3\xa3o fechado"));
    organChannel = -1;
    // The view lives on in retired until the update runs, so its own updates are stopped now.
    organ->getEditor().stopUpdates();
    editor.removeChildComponent(organ.get());
    retire(std::move(organ));
    editor.repaint();
}

//==============================================================================

void ChannelOverlays::openNordEditor(int c, bool show)
{
    if (!isValidChannel(c))
        return;
    // A view already on this channel is kept and reused; a missing one or one on another channel
    // is built anew, hidden if show is false.
    if (nord == nullptr || nordChannel != c)
    {
        closeNordEditor();
        nordChannel = c;
        nord = std::make_unique<NordStageEditorOverlay>(engine, c);
        nord->onClose = [this] { later([](ChannelOverlays& o) { o.closeNordEditor(); }); };
        // The chooser opens over the stage-keyboard editor, which stays: the
        // imported sound or program is what the player edits next.
        nord->onImportRequest = [this](int channel) {
            later([channel](ChannelOverlays& o) {
                if (o.host.showNordImportChooser)
                    o.host.showNordImportChooser(channel);
            });
        };
        nord->onProgramLoaded = [this] { throttledStripRefresh(); };
        // A memory change refreshes the list and strips straight away, unlike program loads, which
        // go through the throttle.
        nord->onMemoryChanged = [this] {
            if (host.rebuildTimbreList)
                host.rebuildTimbreList();
            if (host.refreshStrips)
                host.refreshStrips();
        };
        showOver(*nord, show);
        if (show)
        {
            juce::Logger::writeToLog("TIMBRES: editor Nord aberto no canal " + juce::String(c + 1));
            if (host.nordShownChanged)
                host.nordShownChanged();
        }
        return;
    }
    // On an existing view, show = false does nothing; in particular it does not hide it.
    if (!show)
        return;
    // Made visible first, because a component that is not showing cannot take the keyboard focus.
    nord->setVisible(true);
    nord->setBounds(editor.getLocalBounds());
    nord->toFront(true);
    nord->grabKeyboardFocus();
    juce::Logger::writeToLog("TIMBRES: editor Nord aberto no canal " + juce::String(c + 1));
    if (host.nordShownChanged)
        host.nordShownChanged();
}

void ChannelOverlays::closeNordEditor()
{
    if (nord == nullptr)
        return;
    if (host.stopPreview)
        host.stopPreview();
    juce::Logger::writeToLog("TIMBRES: editor Nord fechado");
    nordChannel = -1;
    nord->stopForClose();
    editor.removeChildComponent(nord.get());
    retire(std::move(nord));
    if (host.nordShownChanged)
        host.nordShownChanged();
}

void ChannelOverlays::throttledStripRefresh()
{
    // The first load refreshes at once and starts the timer; later ones only set the flag for the
    // next tick. Loads at 0, 30 and 70 ms give refreshes at about 0 and 120 ms.
    if (isTimerRunning())
    {
        stripRefreshPending = true;
        return;
    }
    if (host.refreshStrips)
        host.refreshStrips();
    startTimer(stripRefreshIntervalMs);
}

void ChannelOverlays::timerCallback()
{
    // A tick with nothing pending stops the timer, so the next load refreshes at once again. The
    // flag is cleared before the refresh, so a load arriving during it is kept for the following
    // tick.
    if (!std::exchange(stripRefreshPending, false))
    {
        stopTimer();
        return;
    }
    if (host.refreshStrips)
        host.refreshStrips();
}

//==============================================================================

void ChannelOverlays::openZoneEditor(int c)
{
    if (!isValidChannel(c))
        return;
    if (zone != nullptr && zoneChannel == c)
    {
        // The edits in progress stay.
        zone->toFront(true);
        return;
    }
    closeZoneEditor();
    zoneChannel = c;
    // The key range is read once, as the panel's starting values; the channel changes only through
    // onApply.
    const auto& routing = engine.getChannelRouting().routing(c);
    zone = std::make_unique<ZoneEditorPanel>(c + 1, host.zoneName ? host.zoneName(c).trim() : juce::String(),
                                             routing.noteLow.load(), routing.noteHigh.load());
    // The channel is captured by value and the range is written directly; applying does not close
    // the panel.
    zone->onApply = [this, c](int low, int high) {
        engine.getChannelRouting().setKeyRange(c, low, high);
        juce::Logger::writeToLog("TIMBRES: zona do canal " + juce::String(c + 1) + " " + juce::String(low) + ".."
                                 + juce::String(high));
        if (host.refreshStrips)
            host.refreshStrips();
    };
    zone->onClose = [this] { later([](ChannelOverlays& o) { o.closeZoneEditor(); }); };
    showOver(*zone, true);
    juce::Logger::writeToLog("TIMBRES: editor de zona aberto no canal " + juce::String(c + 1));
}

void ChannelOverlays::closeZoneEditor()
{
    if (zone == nullptr)
        return;
    juce::Logger::writeToLog("TIMBRES: editor de zona fechado");
    zoneChannel = -1;
    // It stays on screen until its deletion, which takes it out of the editor.
    retire(std::move(zone));
}

bool ChannelOverlays::closeTopOverlay()
{
    // Goes from the top of the stack down and closes one view per call. A hidden stage-keyboard
    // editor is passed over, as closing it would change nothing on screen.
    if (zone != nullptr)
        return closeZoneEditor(), true;
    if (nord != nullptr && nord->isVisible())
        return closeNordEditor(), true;
    if (organ != nullptr)
        return closeOrganEditor(), true;
    return false;
}
