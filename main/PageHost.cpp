/*
 * Shows one processor editor at a time inside a viewport and manages the plug-in windows and
 * overlays around it. A slot request closes the current page, remembers the node and builds the
 * new editor from the message loop; closing undoes the same steps and tells the owner. Callbacks
 * that may run late hold a weak reference and look again at what is still open. The owner supplies
 * the parent component, the graph and the slot nodes, and is told of changes so it can lay out
 * again.
 */
#include "main/PageHost.h"

#include "editor/TimbresEditor.h"
#include "engine/TimbresProcessor.h"
#include "library/ui/LibraryCatalogPanel.h"
#include "library/ui/UpdateGate.h"
#include "plugins/ui/PluginWindow.h"
#include "platform/PluginCallTrace.h"
#include "shell/AboutPanel.h"

namespace
{
// Stands in the overlay's place until the audio settings page is joined.
class AudioSettingsPlaceholder : public juce::Component
{
public:
    explicit AudioSettingsPlaceholder(std::function<void()> close) : onClose(std::move(close))
    {
        setName("AudioSettingsHolder");
        setWantsKeyboardFocus(true);
    }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xf00a0a0d));
        g.setColour(juce::Colour(0xfff5f3f4));
        g.setFont(juce::Font(18.0f, juce::Font::bold));
        g.drawFittedText(juce::String::fromUTF8("Áudio e MIDI"), getLocalBounds(), juce::Justification::centred, 1);
    }
    bool keyPressed(const juce::KeyPress& key) override
    {
        if (key != juce::KeyPress::escapeKey)
            return false;
        // Posted because closing deletes this component, which must not happen inside its own key
        // handler. The message loop gets its own copy of the function.
        juce::MessageManager::callAsync(onClose);
        return true;
    }

private:
    std::function<void()> onClose;
};
} // namespace

PageHost::PageHost(Owner& o) : owner(o)
{
    // The engine makes its editor through the editor library's maker.
    TimbresEditor::registerAsEngineEditor();
    titleLabel.setJustificationType(juce::Justification::centredLeft);
    // False leaves ownership with this class: content is a member and must not be deleted by the
    // viewport.
    viewport.setViewedComponent(&content, false);
    viewport.setScrollBarThickness(mainlayout::pageScrollBarThickness);
    auto& parent = owner.pageParent();
    // Added hidden; showEditorForNode() decides which of them appear for a page.
    for (juce::Component* c : { (juce::Component*) &titleLabel, (juce::Component*) &viewport,
                                (juce::Component*) &detachButton, (juce::Component*) &closeButton })
        parent.addChildComponent(c);
    closeButton.onClick = [this] { closeSlotPage(); };
    detachButton.onClick = [this] {
        // Copied first, since closeSlotPage() clears pageNode and openPluginWindow() would then
        // get an empty node and do nothing.
        const auto node = pageNode;
        closeSlotPage();
        openPluginWindow(node);
    };
    makeAudioSettings = [this] {
        juce::WeakReference<PageHost> weak(this);
        return std::make_unique<AudioSettingsPlaceholder>([weak] {
            // The test for an open page matters because this toggles: a second Esc already queued
            // would otherwise open the page again.
            if (weak != nullptr && weak->audioSettings != nullptr)
                weak->toggleAudioSettings();
        });
    };
}

PageHost::~PageHost()
{
    closeEverything();
}

// Can be called repeatedly, as each step accepts that nothing is open; the destructor relies on
// this after an explicit call. An open page still leads to owner.pageChanged(), so the owner must
// be able to take that call.
void PageHost::closeEverything()
{
    pluginWindows.clear();
    closeSlotPage();
    audioSettings.reset();
    about.reset();
    if (catalog != nullptr)
        catalog->shuttingDown = true; // at exit the page waits longer for its installer and refresh
    catalog.reset();
}

TimbresEditor* PageHost::console() const
{
    // Gives null both without a page and when the page shows some other editor.
    return dynamic_cast<TimbresEditor*>(pageEditor.get());
}

void PageHost::showSlotPage(int slot)
{
    const auto node = owner.slotNode(slot);
    if (node == NodeID())
        return;
    // A node detached into its own window is raised there instead of also getting a page.
    if (auto it = pluginWindows.find(node.uid); it != pluginWindows.end())
    {
        it->second->toFront(true);
        return;
    }
    if (pageEditor != nullptr && pageNode == node)
        return;
    closeSlotPage();
    content.setSize(1, 1);
    // If slots 1 and 2 are asked for before the loop runs, the second overwrites the first. The
    // first posted call then shows slot 2 and clears the field, and the second call finds nothing
    // to do.
    pendingPageNode = node;
    juce::WeakReference<PageHost> weak(this);
    juce::MessageManager::callAsync([weak] {
        if (weak == nullptr)
            return;
        const auto pending = weak->pendingPageNode;
        weak->pendingPageNode = {};
        if (pending != NodeID())
            weak->showEditorForNode(pending);
    });
}

void PageHost::offerCurrentMidiInputs()
{
    auto* shown = console();
    if (shown == nullptr || !channelMidiInputs)
        return;
    auto& inputs = shown->midiInputList();
    // Never read yet: the strips' next refresh reads the list anyway.
    if (inputs.readAt == 0 || channelMidiInputs() == inputs.devices)
        return;
    // Zero marks the list as unread, which makes the refresh below fetch it again. With equal
    // lists the method has already returned, so a regular tick does not rebuild the strips.
    inputs.readAt = 0;
    shown->refreshChannelStrips();
}

void PageHost::showEditorForNode(NodeID node)
{
    // Taken and cleared before any return, so the wish never carries over to a later page.
    const bool stageView = std::exchange(openStageViewOnShow, false);
    if (node == pageNode && pageEditor != nullptr)
        return;
    // Comes before the lookup, so a node that has left the graph ends with no page rather than the
    // old one.
    closeSlotPage();
    auto* graphNode = owner.pageGraph().getNodeForId(node);
    if (graphNode == nullptr || graphNode->getProcessor() == nullptr)
        return;
    auto& processor = *graphNode->getProcessor();
    const bool isEngine = dynamic_cast<TimbresProcessor*>(&processor) != nullptr;
    // A hosted plug-in's editor is created and shown (its view attached) here.
    const tavrelplatform::PluginCallScope call(isEngine ? nullptr : &processor,
                                               isEngine ? tavrelplatform::PluginCall::none
                                                        : tavrelplatform::PluginCall::editorOpen);
    juce::AudioProcessorEditor* editor = nullptr;
    if (isEngine)
        editor = processor.createEditor(); // the engine's own editor (registered in the constructor)
    // Reached by hosted plug-ins, and by the engine if it made no editor. The generic editor is
    // the last resort, so from here on there is always an editor to show.
    if (editor == nullptr)
    {
        editor = processor.hasEditor() ? processor.createEditorIfNeeded() : nullptr;
        if (editor == nullptr)
            editor = new juce::GenericAudioProcessorEditor(processor);
    }
    pageEditor.reset(editor);

    juce::WeakReference<PageHost> weak(this);
    if (auto* console = this->console())
    {
        // The console's callbacks go through the weak reference, so one that fires after this
        // object is gone does nothing.
        console->onOpenLibraries = [weak] { if (weak != nullptr) weak->openLibraryCatalog(); };
        console->onStageViewChanged = [weak] { if (weak != nullptr) weak->owner.navigationChanged(); };
        console->onChannelEffects = [weak](int channel) {
            if (weak != nullptr)
                weak->owner.openChannelEffects(channel);
        };
        console->onMasterViewChanged = [weak] { if (weak != nullptr) weak->owner.masterViewChanged(); };
        if (channelMidiInputs)
        {
            // The console read the framework's list while it was built: read
            // the full one now.
            auto& inputs = console->midiInputList();
            inputs.read = [weak] {
                return weak != nullptr && weak->channelMidiInputs ? weak->channelMidiInputs()
                                                                  : juce::Array<juce::MidiDeviceInfo>();
            };
            inputs.readAt = 0;
            console->refreshChannelStrips();
        }
    }
    // Lets an editor that changes its own size be laid out again through
    // componentMovedOrResized().
    editor->addComponentListener(this);
    content.addAndMakeVisible(editor);
    pageNode = node;
    pageEngine = isEngine;
    titleLabel.setText(processor.getName(), juce::dontSendNotification);
    titleLabel.setVisible(!isEngine);
    detachButton.setVisible(!isEngine);
    closeButton.setVisible(!isEngine);
    viewport.setVisible(true);
    // The owner lays out first, because layoutHostedEditor() reads the viewport size and console
    // page that this can change.
    owner.pageChanged(isEngine);
    layoutHostedEditor();
    if (stageView)
        if (auto* c = console())
            c->openStageView();
    // A second notice after the loop has turned. It reads pageEngine at that moment, so a page
    // closed meanwhile is reported as false.
    juce::MessageManager::callAsync([weak] {
        if (weak != nullptr)
            weak->owner.pageChanged(weak->pageEngine);
    });
}

void PageHost::closeSlotPage()
{
    if (pageEditor == nullptr)
        return;
    // Detached first so that nothing during the teardown can call back into the layout.
    pageEditor->removeComponentListener(this);
    auto& processor = *pageEditor->getAudioProcessor();
    // createEditorIfNeeded() records its editor as the processor's active one, and that record
    // must be cleared before the editor is deleted. An editor that was not recorded is left out by
    // this test.
    if (processor.getActiveEditor() == pageEditor.get())
        processor.editorBeingDeleted(pageEditor.get());
    pageEditor.reset();
    // Cleared before the owner is told, so hasPage() and getPageNode() already answer for an empty
    // page during pageChanged().
    pageNode = {};
    const bool wasEngine = std::exchange(pageEngine, false);
    titleLabel.setVisible(false);
    viewport.setVisible(false);
    detachButton.setVisible(false);
    closeButton.setVisible(false);
    juce::ignoreUnused(wasEngine);
    owner.pageChanged(false);
}

void PageHost::layoutHostedEditor()
{
    if (pageEditor == nullptr)
        return;
    // While the given width is 0, the console takes the centred path below like any other editor.
    if (console() != nullptr && consolePage.width > 0)
    {
        // The console is laid out for the page it is given, so it fills the
        // page instead of being centred at a size of its own.
        viewport.setScrollBarsShown(consolePage.verticalScrollBar, false);
        content.setSize(consolePage.width, consolePage.height);
        pageEditor->setBounds(0, 0, consolePage.width, consolePage.height);
        return;
    }
    viewport.setScrollBarsShown(true, true);
    // The content is never smaller than the visible area or the editor, so centring cannot push
    // the editor to negative coordinates. With 1000 x 700 visible and an editor of 400 x 900, the
    // content is 1000 x 900 and the editor sits at 300, 0, with the rest reached by scrolling.
    const int w = juce::jmax(viewport.getMaximumVisibleWidth(), pageEditor->getWidth());
    const int h = juce::jmax(viewport.getMaximumVisibleHeight(), pageEditor->getHeight());
    content.setSize(w, h);
    pageEditor->setCentrePosition(w / 2, h / 2);
}

void PageHost::componentMovedOrResized(juce::Component& c, bool, bool resized)
{
    // Moves are ignored because the layout itself moves the editor. Setting the console to the
    // size it already has reports no resize, so the calls come to an end.
    if (resized && &c == pageEditor.get())
        layoutHostedEditor();
}

void PageHost::openPluginWindow(NodeID node)
{
    if (node == NodeID())
        return;
    if (auto it = pluginWindows.find(node.uid); it != pluginWindows.end())
    {
        it->second->toFront(true);
        return;
    }
    auto* graphNode = owner.pageGraph().getNodeForId(node);
    if (graphNode == nullptr || graphNode->getProcessor() == nullptr)
        return;
    juce::WeakReference<PageHost> weak(this);
    auto window = std::make_unique<PluginWindow>(*graphNode, [weak, node] {
        // Erasing the entry deletes the window, so it waits until the window's own close callback
        // has returned.
        juce::MessageManager::callAsync([weak, node] {
            if (weak != nullptr)
                weak->pluginWindows.erase(node.uid);
        });
    });
    // Counted before the new window is added: the first five are offset by 40, 80, 120, 160 and
    // 200 pixels from the parent's corner, and the sixth starts at 40 again.
    const int n = (int) pluginWindows.size();
    const auto origin = owner.pageParent().getScreenPosition() + juce::Point<int>(1, 1) * ((n % 5) * 40 + 40);
    juce::Rectangle<int> bounds(origin.x, origin.y, window->getWidth(), window->getHeight());
    // Keeps the window within the usable area of its display, shrinking it if it is larger than
    // that.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(origin))
        bounds = bounds.constrainedWithin(display->userArea);
    window->setBounds(bounds);
    window->setVisible(true);
    pluginWindows[node.uid] = std::move(window);
}

void PageHost::toggleAudioSettings()
{
    // The catalogue covers the whole window, so the toggle is ignored while it is open.
    if (catalog != nullptr)
        return;
    auto& parent = owner.pageParent();
    if (audioSettings != nullptr)
    {
        audioSettings.reset();
        owner.navigationChanged();
        return;
    }
    // The maker has to return a component, since the result is dereferenced at once.
    audioSettings = makeAudioSettings();
    parent.addAndMakeVisible(*audioSettings);
    audioSettings->setBounds(parent.getLocalBounds());
    audioSettings->toFront(true);
    audioSettings->grabKeyboardFocus();
    owner.navigationChanged();
}

juce::Component* PageHost::aboutPanel() const noexcept
{
    return about.get();
}

juce::Component* PageHost::catalogPanel() const noexcept
{
    return catalog.get();
}

void PageHost::closeAbout()
{
    about.reset();
}

void PageHost::toggleAboutPanel(juce::Rectangle<int> rect)
{
    if (catalog != nullptr)
        return;
    if (about != nullptr)
    {
        about.reset();
        return;
    }
    auto& parent = owner.pageParent();
    about = std::make_unique<AboutPanel>();
    juce::WeakReference<PageHost> weak(this);
    about->onClose = [weak] {
        // Posted because the panel is still running its own callback when it asks to be deleted.
        juce::MessageManager::callAsync([weak] { if (weak != nullptr) weak->about.reset(); });
    };
    about->onCheckForUpdates = [weak] {
        if (weak != nullptr && weak->about != nullptr)
            weak->about->setUpdateCheckRunning(true);
        TavrelDAWDesktopUpdate::runUpdateGate([weak](int installerStarted) {
            // Runs when the check ends, by which time About may be closed, so the panel is tested
            // again below. The quit does not depend on the panel: a started installer ends the
            // program either way.
            if (installerStarted != 0)
            {
                // The installer replaces and relaunches the program: quit the normal way.
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
                return;
            }
            if (weak != nullptr && weak->about != nullptr)
                weak->about->showUpdateCheckFinished();
        });
    };
    parent.addAndMakeVisible(*about);
    if (rect.isEmpty())
        rect = parent.getLocalBounds();
    // Shrinks the panel to fit with 4 pixels to spare on each side, and never enlarges it. A 600 x
    // 800 panel in a 500 x 408 area gives the smaller of 492/600 and 400/800, so 0.5.
    const float s = juce::jmin(juce::jmax(1, rect.getWidth() - 8) / (float) about->getWidth(),
                               juce::jmax(1, rect.getHeight() - 8) / (float) about->getHeight(), 1.0f);
    if (s < 0.999f)
        about->setTransform(juce::AffineTransform::scale(s));
    const int w = (int) (about->getWidth() * s), h = (int) (about->getHeight() * s);
    const int x = rect.getX() + juce::jmax(2, (rect.getWidth() - w) / 2);
    const int y = rect.getY() + juce::jmax(2, (rect.getHeight() - h) / 2);
    // The transform also scales the position, so it is divided out here. In the example, with the
    // area at 0, 0, the panel should appear at 100, 4 and is therefore placed at 200, 8.
    about->setTopLeftPosition((int) (x / s), (int) (y / s));
    about->toFront(false);
}

void PageHost::openLibraryCatalog()
{
    if (catalog != nullptr)
        return;
    // The catalogue replaces the other overlays, and their toggles do nothing until it closes.
    audioSettings.reset();
    about.reset();
    auto& parent = owner.pageParent();
    catalog = std::make_unique<LibraryCatalogPanel>();
    juce::WeakReference<PageHost> weak(this);
    catalog->onClose = [weak] {
        juce::MessageManager::callAsync([weak] {
            if (weak == nullptr)
                return;
            weak->catalog.reset();
            // Told after the reset, so isCatalogOpen() is already false when the owner updates its
            // toggles.
            weak->owner.navigationChanged();
        });
    };
    catalog->onLibraryChanged = [weak] { if (weak != nullptr) weak->owner.librariesChanged(); };
    parent.addAndMakeVisible(*catalog);
    owner.navigationChanged();
    catalog->setBounds(parent.getLocalBounds());
    catalog->toFront(true);
    catalog->grabKeyboardFocus();
}

void PageHost::raiseOverlays()
{
    // Raised in this order, so a later entry ends above an earlier one: About lies over the audio
    // settings. Focus stays where it is.
    for (juce::Component* c : { audioSettings.get(), (juce::Component*) about.get(), (juce::Component*) catalog.get() })
        if (c != nullptr && c->isVisible())
            c->toFront(false);
}

void PageHost::setOverlayBounds(juce::Rectangle<int> bounds)
{
    // About is left out because toggleAboutPanel() gives it a scaled size and place of its own.
    for (juce::Component* c : { audioSettings.get(), (juce::Component*) catalog.get() })
        if (c != nullptr)
            c->setBounds(bounds);
}

void PageHost::setPluginWindowsOnTop(bool on)
{
    // The map is ordered by node uid, so after raising, the window with the highest uid is on top.
    for (auto& [uid, window] : pluginWindows)
    {
        juce::ignoreUnused(uid);
        if (window == nullptr)
            continue;
        window->setAlwaysOnTop(on);
        if (on)
            window->toFront(false);
    }
}
