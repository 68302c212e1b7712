/*
 * Builds the engine's mixer page, with its channel strips, focus view, master column and the views
 * laid over them, and keeps it in step with the processor. A strip's input arrives in
 * onStripEvent, which sends it to StripActions or opens a view; the engine's change message comes
 * back through changeListenerCallback to refreshChannelStrips, which rewrites the widgets. While
 * widgets are rewritten, suppressControlCallbacks keeps the choosers from acting as if the player
 * had chosen something. Work put off to a later message turn holds a weak pointer to the editor,
 * and the destructor detaches the engine's callbacks before it deletes the helpers they reach.
 */
#include "editor/TimbresEditor.h"
#include "platform/ChooserFolder.h"

#include "engine/ChannelCount.h"
#include "nord/panel/PanelParameterPairs.h"

#include "editor/navigation/ChannelMenu.h"
#include "editor/navigation/ChannelPaging.h"
#include "editor/nordimport/NordFileImport.h"
#include "editor/overlays/ChannelOverlays.h"
#include "editor/overlays/RemoveConfirmation.h"
#include "editor/overlays/SoundFontPresetMenu.h"
#include "editor/strip/StripArtwork.h"
#include "editor/strip/StripColours.h"
#include "editor/strip/StripRefresh.h"
#include "engine/EditorFactory.h"
#include "engine/TimbresProcessor.h"
#include "engine/sources/PadLikeChannel.h"
#include "library/EngineSoundChoices.h"
#include "library/LibraryFolders.h"
#include "library/SoundFontImport.h"
#include "library/SoundNames.h"
#include "library/ui/TimbrePickerHost.h"
#include "master/MasterProcessor.h"
#include "nord/memory/NordProgramMemory.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "organ/ui/TimbresTavrelOrganOverlay.h"

namespace
{
juce::AudioProcessorEditor* makeTimbresEditor(TimbresProcessor& engine)
{
    return new TimbresEditor(engine);
}

using tavrel::engine::isValidChannel;
} // namespace

// Hands the engine a plain function pointer, so engine code can make this editor without naming
// its class. It has to run before an editor is asked for through that maker.
void TimbresEditor::registerAsEngineEditor()
{
    tavrel::engine::setEditorMaker(&makeTimbresEditor);
}

// The order matters. StripActions, the overlays and the picker host come before the strips, whose
// callbacks and first labels go through them; the master column comes next, then the first list
// and refresh, which read all of these. The engine's callbacks into the editor are set last, when
// there is a complete page for them to act on.
TimbresEditor::TimbresEditor(TimbresProcessor& engine) : juce::AudioProcessorEditor(engine), timbresProcessor(engine)
{
    setName("TimbresEditor");
    setWantsKeyboardFocus(true);
    juce::WeakReference<TimbresEditor> weak(this);

    // These lambdas look up overlays and pickerHost when they are called, not now: both pointers
    // are still null here and are filled further down. Nothing may call them before the
    // constructor has got that far.
    StripActions::Host host;
    host.select = [this](int c) { selectChannel(c); };
    host.refreshChannelStrips = [weak] {
        if (weak != nullptr)
            weak->refreshChannelStrips();
    };
    host.closeChannelOverlays = [this](int c) {
        closeInstrumentWindow(c);
        if (overlays->organEditorChannel() == c)
            closeOrganEditor();
        if (overlays->nordEditorChannel() == c)
            closeNordEditor();
    };
    host.openChannelEditor = [weak](int c) {
        if (weak != nullptr)
            weak->openChannelEditor(c);
    };
    host.openOrganEditor = [weak](int c) {
        if (weak != nullptr)
            weak->openOrganEditor(c);
    };
    host.openSoundFontImport = [weak](int c) {
        if (weak != nullptr)
            weak->pickerHost->launchSoundFontImport(c);
    };
    host.openNordImport = [weak](int c) {
        if (weak != nullptr)
            weak->showNordImportChooser(c);
    };
    host.openTimbrePicker = [weak](int c) {
        if (weak != nullptr)
            weak->openTimbrePicker(c);
    };
    host.soundFontFiles = [this] { return pickerHost->soundChoices().soundFontFiles; };
    host.instrumentPlugins = [this] { return choices.instrumentPlugins; };
    host.loadNordFile = [this](int c, int id) { return pickerHost->getNordSounds().load(timbresProcessor, c, id); };
    // The pointer is handed over, not the present value, so the store(false) in the destructor is
    // seen by everyone who was given it.
    host.alive = aliveFlag;
    actions = std::make_unique<StripActions>(engine, std::move(host));

    ChannelOverlays::Host views;
    views.refreshStrips = [weak] {
        if (weak != nullptr)
            weak->refreshChannelStrips();
    };
    views.rebuildTimbreList = [weak] {
        if (weak != nullptr)
            weak->rebuildTimbreList();
    };
    views.showNordImportChooser = [weak](int c) {
        if (weak != nullptr)
            weak->showNordImportChooser(c);
    };
    views.nordShownChanged = [weak] {
        if (weak == nullptr)
            return;
        // The navigation's stage toggle follows the stage-keyboard editor.
        auto* nord = weak->overlays->nordEditor();
        // Set before the two callbacks below, so a listener that asks for the stage view gets the
        // new answer. An editor that exists but is hidden counts as not shown.
        weak->stageView = nord != nullptr && nord->isVisible();
        if (weak->onNordEditorShownChanged)
            weak->onNordEditorShownChanged();
        if (weak->onStageViewChanged)
            weak->onStageViewChanged();
    };
    views.zoneName = [&engine](int c) { return timbreDisplayName(engine.getChannelSoundName(c)).trim(); };
    views.stopPreview = [&engine] { engine.getTimbreAudition().cancel(); };
    overlays = std::make_unique<ChannelOverlays>(*this, engine, std::move(views));
    pickerHost = std::make_unique<TimbrePickerHost>(engine, *this);
    pickerHost->instrumentPlugins = [this] { return choices.instrumentPlugins; };
    pickerHost->drawArtwork = drawTimbreArtwork;
    // The picker and the choosers read one sound list: when it is read again (an
    // import, the library timbres built), the choosers are refilled from it.
    pickerHost->onSoundChoicesChanged = [weak] {
        if (weak != nullptr)
        {
            weak->fillInstrumentChoosers();
            weak->refreshChannelStrips();
        }
    };
    // A sound chosen in the picker other than a library timbre loads as the same
    // choice in the strip's chooser would (an organ then opens its editor).
    pickerHost->applyChoice = [weak](int c, int id) {
        if (weak != nullptr)
            weak->applyPickerChoice(c, id);
    };

    // Listening: the engine (the master column listens to the master processor
    // and the known plug-in list itself).
    engine.addChangeListener(this);

    titleLabel.setText("TAVREL LIVE", juce::dontSendNotification);
    titleLabel.setFont(juce::Font(12.0f, juce::Font::bold).withExtraKerningFactor(0.14f));
    titleLabel.setColour(juce::Label::textColourId, juce::Colour(0xffd92b40).withAlpha(0.92f));
    addAndMakeVisible(titleLabel);

    for (auto* b : { &previousChannelsButton, &nextChannelsButton })
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff282833));
        b->setColour(juce::TextButton::textColourOffId, juce::Colours::white.withAlpha(0.92f));
        b->setWantsKeyboardFocus(false);
        addAndMakeVisible(b);
    }
    previousChannelsButton.setTooltip("Canais anteriores");
    nextChannelsButton.setTooltip("Proximos canais");
    previousChannelsButton.onClick = [this] { scrollChannels(-1); };
    nextChannelsButton.onClick = [this] { scrollChannels(1); };

    statusLabel.setJustificationType(juce::Justification::centredRight);
    statusLabel.setFont(juce::Font(12.0f));
    statusLabel.setColour(juce::Label::textColourId, stripcolours::dimText);
    addAndMakeVisible(statusLabel);

    focusButton.setTooltip("Abrir o canal selecionado em modo focado, sem interromper o audio");
    focusButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff282833));
    focusButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff32323f));
    focusButton.setColour(juce::TextButton::textColourOffId, stripcolours::dimText);
    focusButton.setColour(juce::TextButton::textColourOnId, juce::Colour(0xfff5f3f4));
    focusButton.onClick = [this] { toggleFocusMode(); };
    addAndMakeVisible(focusButton);

    // The strips, channel 0 first, and the chips of the focus view.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& s = strips[(size_t) c];
        // c is captured by value, since the loop counter is gone by the time a strip calls back.
        // The strip is looked up again by number in each meter call.
        s.configure(
            *this, engine, c, [this, c](StripEvent e) { onStripEvent(c, e); },
            [this, c](int meterChannel) { return actions->meterLevel(strips[(size_t) c], meterChannel); },
            [this, c] { return actions->meterActivity(strips[(size_t) c]); });
        updateStripControlPage(c);
        updateChannelGainLabel(c);
        auto& chip = channelButtons[(size_t) c];
        chip.setButtonText("Canal " + juce::String(c + 1));
        chip.setTooltip("Abrir controles do canal " + juce::String(c + 1));
        // With all four colours transparent the chip shows no fill or text of its own and serves
        // for clicks and its tooltip. addChildComponent also leaves it hidden until something
        // makes it visible.
        chip.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        chip.setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        chip.setColour(juce::TextButton::textColourOffId, juce::Colours::transparentBlack);
        chip.setColour(juce::TextButton::textColourOnId, juce::Colours::transparentBlack);
        chip.onClick = [this, c] { selectChannelFromChip(c); };
        addChildComponent(chip);
    }
    masterButton.setTooltip("Abrir controles do master");
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                     juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
        masterButton.setColour(id, juce::Colours::transparentBlack);
    masterButton.onClick = [this] { showMasterControls(); };
    addChildComponent(masterButton);

    // The master column, after the strips.
    master = std::make_unique<MasterColumn>(engine, engine.getMasterProcessor(), engine.getHost()->knownPluginList(),
                                            MasterColumn::Shared { aliveFlag, &suppressControlCallbacks });
    // The column was given the address of suppressControlCallbacks, so a guard raised here is seen
    // there as well. That address is a member of this editor, which is why the column must be gone
    // before the editor is.
    master->addTo(*this);
    master->openPluginEditor = [weak](int slot) {
        if (weak != nullptr)
            weak->openInsertPluginWindow(slot);
    };
    master->closePluginWindow = [weak](int slot) {
        if (weak != nullptr)
            weak->closeInsertPluginWindow(slot);
    };
    master->onPanic = [&engine] { engine.channelLifecycle().panicThroughHost(); };
    master->restoreInstrumentChoices = [weak] {
        if (weak != nullptr)
            weak->rebuildTimbreList();
    };
    master->refreshChannelStrips = [weak] {
        if (weak != nullptr)
            weak->refreshChannelStrips();
    };
    master->relayout = [weak] {
        if (weak != nullptr)
        {
            weak->resized();
            weak->repaint();
        }
    };

    // The choosers are filled before the refresh, because the refresh hands each strip the id of
    // the entry to show, and that entry has to be in the list. setSize follows once every child
    // exists, as it calls resized() straight away.
    rebuildTimbreList();
    refreshChannelStrips();
    setSize(960, 622);

    engine.setEditorCallback(
        [weak, alive = aliveFlag](HostedPluginLocation location, int index, juce::AudioPluginInstance* instance) {
            // Both tests are needed. The weak pointer stays set while the destructor's body is
            // running, whereas the flag turns false partway through it, so a notice sent during
            // the teardown is dropped.
            if (alive->load() && weak != nullptr)
                weak->onProcessorPluginClosing((int) location, index, instance);
        });
    editHistory = ParameterEditHistory::attach(engine.getParameters());
    engine.getNordPanelLink().setChangeCallback([weak](int parameterNumber, float value) {
        if (weak != nullptr)
            weak->applyNordPanelChange(parameterNumber, value);
    });
    engine.getNordPanelLink().setCommandCallback([weak](int command) {
        if (weak != nullptr)
            weak->runNordPanelCommand(command);
    });
}

TimbresEditor::~TimbresEditor()
{
    // The history stops watching the parameters before anything else goes.
    editHistory.reset();
    // The overlays' timers read the engine: they go before the rest.
    overlays->closeAllNow();
    // A preview of the picker stops with the editor.
    timbresProcessor.getTimbreAudition().cancel();
    // From here on, callbacks that test the flag do nothing. The change listener and the three
    // engine callbacks are then taken off before the windows, the master column, the picker and
    // the overlays go; in the other order, a call from the engine could reach a helper that has
    // already been deleted.
    aliveFlag->store(false);
    timbresProcessor.removeChangeListener(this);
    timbresProcessor.setEditorCallback({});
    timbresProcessor.getNordPanelLink().setChangeCallback({});
    timbresProcessor.getNordPanelLink().setCommandCallback({});
    for (auto& w : insertPluginWindows)
        w.reset();
    for (auto& w : instrumentPluginWindows)
        w.reset();
    master.reset();
    pickerHost.reset();
    overlays.reset();
    // A meter asks for its level through lambdas that use actions. Dropping the meters in the body
    // means that none is left to ask while the members are being destroyed.
    for (auto& s : strips)
        s.meter.reset();
}

//==============================================================================
// Navigation

tavrel::editor::layout::SessionInfo TimbresEditor::sessionInfo() const
{
    const auto& session = timbresProcessor.stageSession();
    const auto& record = session.record();
    tavrel::editor::layout::SessionInfo info;
    // A session counts only when it is active, has at least one channel in its mask and names a
    // main channel within range. Otherwise the default SessionInfo is returned, so callers need
    // not check the record themselves.
    if (session.isActive() && record.channelMask != 0 && isValidChannel(record.carrierChannel))
    {
        info.active = true;
        info.mainChannel = record.carrierChannel;
        // Keeps bits 0 to 13 and drops the higher ones: a mask of 0xC003 becomes 0x0003, which
        // leaves channels 0 and 1.
        info.channelMask = (std::uint16_t)(record.channelMask & 0x3fffu);
    }
    return info;
}

// Worked out from the session on every call and stored nowhere, so paging follows a program as
// soon as it is loaded or removed.
std::vector<int> TimbresEditor::visibleChannelOrder() const
{
    const auto s = sessionInfo();
    return channelpaging::visibleChannelOrder(s.active, s.mainChannel, s.channelMask);
}

void TimbresEditor::selectChannel(int c)
{
    const auto s = sessionInfo();
    // The redirect comes before the comparison, so picking a hidden member of a program whose main
    // channel is already selected ends here, with no repaint or relayout.
    c = channelpaging::redirectToSessionMain(c, s.active, s.mainChannel, s.channelMask);
    if (c == selectedChannel || !isValidChannel(c))
        return;
    const int previous = std::exchange(selectedChannel, c);
    // The main window's docks (channel effects) follow the console's choice.
    timbresProcessor.selectedChannel.exchange(c);
    juce::Logger::writeToLog("TIMBRES: canal selecionado " + juce::String(c + 1));
    for (int i = 0; i < numChannels; ++i)
        strips[(size_t) i].channelLabel.setColour(juce::Label::textColourId, i == c ? juce::Colours::white : stripcolours::dimText);
    // Repaints one card with a 4-pixel margin around it and tells whether there was a card to
    // repaint. A channel out of range, or one whose card has no area, gives false.
    auto repaintCard = [this](int channel) {
        if (!isValidChannel(channel))
            return false;
        const auto card = strips[(size_t) channel].bounds;
        if (card.getWidth() <= 0 || card.getHeight() <= 0)
            return false;
        repaint(card.expanded(4));
        return true;
    };
    // Both calls are made before the test. Written as one condition with a short-circuit, the
    // second card would be skipped whenever the first had been repainted. The whole page is
    // repainted only when neither channel has a card.
    const bool a = repaintCard(previous), b = repaintCard(c);
    if (!a && !b)
        repaint();
    juce::WeakReference<TimbresEditor> weak(this);
    // The layout runs in a later message turn, after the click or chooser callback that led here
    // has returned, and the editor may be gone by then. The previous card is repainted after
    // resized(), with the bounds it has just been given.
    juce::MessageManager::callAsync([weak, previous] {
        if (weak == nullptr)
            return;
        weak->resized();
        if (isValidChannel(previous))
            weak->repaint(weak->strips[(size_t) previous].bounds.expanded(4));
    });
}

void TimbresEditor::postRelayout()
{
    juce::WeakReference<TimbresEditor> weak(this);
    juce::MessageManager::callAsync([weak] {
        if (weak != nullptr)
        {
            weak->resized();
            weak->repaint();
        }
    });
}

void TimbresEditor::selectChannelFromChip(int c)
{
    c = channelpaging::redirectToSessionMain(c, false, -1, 0);
    if (!isValidChannel(c))
        return;
    const bool wasMaster = masterShown;
    setMasterShown(false);
    const bool already = c == selectedChannel;
    selectChannel(c);
    // selectChannel returns early for the channel that is already selected and so posts no layout.
    // Leaving the master view for that same channel therefore needs one of its own.
    if (wasMaster && already)
        postRelayout();
}

void TimbresEditor::showMasterControls()
{
    setMasterShown(true);
    repaint();
    postRelayout();
}

void TimbresEditor::setMasterShown(bool shown)
{
    // exchange returns the old value, so the callback runs only on a real change; hiding a master
    // view that is not shown stays silent.
    if (std::exchange(masterShown, shown) != shown && onMasterViewChanged)
        onMasterViewChanged();
}

void TimbresEditor::toggleFocusMode()
{
    focusMode = !focusMode;
    // Both directions leave the master view, so the button leads to the selected channel's sound
    // or back to the mixer, whichever was asked for.
    setMasterShown(false);
    focusButton.setToggleState(focusMode, juce::dontSendNotification);
    focusButton.setButtonText(focusMode ? "Voltar ao mixer" : "Editar som");
    focusButton.setTooltip(focusMode ? "Voltar para a visao geral dos cinco canais"
                                     : "Abrir o canal selecionado em modo focado, sem interromper o audio");
    resized();
    repaint();
}

void TimbresEditor::scrollChannels(int delta)
{
    const int before = firstVisibleIndex;
    firstVisibleIndex += delta;
    clampScroll();
    // At either end of the row the clamp puts the index back where it was, and the page is neither
    // laid out nor painted for nothing.
    if (firstVisibleIndex != before)
    {
        resized();
        repaint();
    }
}

void TimbresEditor::clampScroll()
{
    firstVisibleIndex =
        channelpaging::clampFirstVisible(firstVisibleIndex, (int) visibleChannelOrder().size(), visibleStripCount);
}

bool TimbresEditor::hasSound(int c) const
{
    return actions->hasSound(c);
}

void TimbresEditor::showChannelMenu(int c)
{
    lastMenuChannel = c;
    juce::Logger::writeToLog("TIMBRES: menu do canal " + juce::String(c + 1));
    const int colour = isValidChannel(c) ? timbresProcessor.getChannelColour(c) : -1;
    auto menu = channelmenu::build(c, hasSound(c), colour);
    juce::WeakReference<TimbresEditor> weak(this);
    // The menu returns at once and answers later, hence the weak pointer. The answer 0 means that
    // it was dismissed. c is fixed when the menu opens, so the choice applies to that channel even
    // if another has been selected since.
    menu.showMenuAsync(juce::PopupMenu::Options().withMousePosition().withMinimumWidth(170), [weak, c](int id) {
        if (weak != nullptr && id > 0)
            weak->applyChannelMenuResult(c, id);
    });
}

void TimbresEditor::applyChannelMenuResult(int c, int id)
{
    if (id == channelmenu::removeInstrumentId)
        return removeInstrument(c);
    if (id == channelmenu::changeInstrumentId)
    {
        selectChannel(c);
        if (isValidChannel(c))
            strips[(size_t) c].instrumentChooser.showPopup();
        return;
    }
    const int colour = channelmenu::colourIndexFor(id);
    // Below -1 the id is no colour entry and is ignored. -1 itself goes on to setChannelColour,
    // like the colour numbers from 0 up.
    if (colour < -1 || !isValidChannel(c))
        return;
    timbresProcessor.setChannelColour(c, colour);
    // The message is delivered asynchronously and comes back through changeListenerCallback, which
    // refreshes the strips. The repaint below does not wait for it.
    timbresProcessor.sendChangeMessage();
    repaint();
}

// Removes without asking; confirmRemoveInstrument is the way in that asks first. The plug-in
// window and the organ or stage-keyboard editor of this channel are closed before the engine
// clears it, because they show the very sound or plug-in that is about to go. The strips are
// refreshed last, from the emptied state.
void TimbresEditor::removeInstrument(int c)
{
    if (!isValidChannel(c))
        return;
    selectChannel(c);
    closeInstrumentWindow(c);
    if (overlays->organEditorChannel() == c)
        closeOrganEditor();
    if (overlays->nordEditorChannel() == c)
        closeNordEditor();
    timbresProcessor.channelLifecycle().clearChannel(c, {});
    timbresProcessor.getHostedPluginSlots().clearChannelInstrumentPlugin(c);
    refreshChannelStrips();
}

void TimbresEditor::confirmRemoveInstrument(int c)
{
    if (!isValidChannel(c))
        return;
    if (!channelHasInstrument(c))
        return removeInstrument(c);
    const auto name = channelInstrumentName(c);
    // The question is answered in a later turn, so the channel and the name the player was shown
    // are kept for finishInstrumentRemoval to compare.
    pendingRemoveChannel = c;
    pendingRemoveName = name;
    juce::WeakReference<TimbresEditor> weak(this);
    removeconfirmation::ask(*this, removeconfirmation::textsFor(c, name, c == sessionMainChannel()),
                            [weak, c](int result) {
                                if (weak != nullptr)
                                    weak->finishInstrumentRemoval(c, result);
                            });
}

void TimbresEditor::finishInstrumentRemoval(int c, int result)
{
    // Only the question asked last counts: after asking for channel 2 and then channel 5, the
    // answer for 2 finds 5 pending and is dropped. The test for negative numbers is needed because
    // -1 stands for no question, and a c of -1 would otherwise match it.
    if (c < 0 || c != pendingRemoveChannel)
        return;
    // The channel may have received another sound while the question was open. A yes given for one
    // instrument must not remove its successor, so the name has to be the same as the one shown.
    const bool same = channelHasInstrument(c) && channelInstrumentName(c) == pendingRemoveName;
    // The pending question is cleared whatever the answer, so a second result for it finds nothing
    // to act on. It has to stay after the comparison above, which still reads the name.
    pendingRemoveChannel = -1;
    pendingRemoveName.clear();
    if (result == 1 && same)
        removeInstrument(c);
}

//==============================================================================
// Refresh

void TimbresEditor::requestTimbreCatalog()
{
    pickerHost->getDownloads().requestTimbreCatalog();
}

void TimbresEditor::showTimbreDownloadDialog(const juce::String& target)
{
    pickerHost->getDownloads().showTimbreDownloadDialog(target);
}

void TimbresEditor::startTimbreInstall(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry, const juce::String& key)
{
    pickerHost->getDownloads().startTimbreInstall(entry, key);
}

void TimbresEditor::rebuildTimbreList()
{
    // The plug-in list belongs to the master column, so an empty list is used while there is no
    // column. The choices are rebuilt before the rescan, because the picker host reads their
    // plug-ins through its instrumentPlugins callback.
    choices.rebuild(master != nullptr ? master->instrumentPluginChoices : juce::Array<juce::PluginDescription>());
    // Reads the SoundFont folder again; the choosers are refilled from the result.
    pickerHost->rescanSoundChoices();
}

void TimbresEditor::fillInstrumentChoosers()
{
    // Filling a chooser can make it report a change, which onStripEvent drops while this flag is
    // up; without it, a refill could load sounds. The setter puts the former value back at the
    // end, so a fill inside a guarded refresh does not lift the outer guard.
    const juce::ScopedValueSetter<bool> suppress(suppressControlCallbacks, true);
    const auto entries = pickerHost->buildEntries();
    for (auto& s : strips)
        choices.fill(s.instrumentChooser, timbresProcessor, entries);
}

// Rewrites the page from the engine: selection, strips, views that lost their sound, master
// column, status line and finally the layout. It keeps no note of what has changed, so code that
// alters the engine can simply call it afterwards.
void TimbresEditor::refreshChannelStrips()
{
    // A selection on a hidden member of a program's layer group moves to its primary channel.
    if (isValidChannel(selectedChannel))
        selectChannel(selectedChannel);
    // Declared outside the guarded block because the status line below needs it after the guard
    // has been lifted.
    striprefresh::LibraryStatus library;
    {
        const juce::ScopedValueSetter<bool> suppress(suppressControlCallbacks, true);
        striprefresh::StripInputs inputs;
        inputs.anyLoaded = striprefresh::anyChannelLoaded(timbresProcessor);
        library = striprefresh::libraryStatus(timbresProcessor, inputs.anyLoaded, pickerHost->offersAnySound());
        inputs.offerLibraries = library.missing && !wideMixerLayout;
        // The device list is fetched once and serves all strips in this pass. inputs only points
        // to it, so it must not be kept beyond the loop.
        inputs.midiDevices = &midiInputs.current(juce::Time::getMillisecondCounter());
        for (auto& s : strips)
        {
            // A window of an instrument the channel no longer hosts has nothing to show.
            if (timbresProcessor.getChannelProcessor(s.channel) == nullptr)
                instrumentPluginWindows[(size_t) s.channel].reset();
            // 0 means that no plug-in entry fits the channel, and the picker host's id for its
            // sound is used in its place. When there is a plug-in id, it wins.
            const int plugin = choices.pluginId(timbresProcessor, s.channel);
            inputs.chooserId = plugin != 0 ? plugin : pickerHost->currentIdFor(s.channel);
            striprefresh::refreshStrip(s, timbresProcessor, inputs);
            actions->updateStripControlPage(s, wideMixerLayout);
        }
        closeOverlaysOfLostSounds();
    }
    if (master != nullptr)
        master->refreshFromEngine();
    const auto status = striprefresh::statusLine(timbresProcessor, library);
    statusLabel.setText(status.text, juce::dontSendNotification);
    // The same text serves as the tooltip, so a line too long for the label can still be read in
    // full.
    statusLabel.setTooltip(status.text);
    statusColour = status.colour;
    resized();
    repaint();
}

void TimbresEditor::closeOverlaysOfLostSounds()
{
    // The sound changed under an open view (a restore, a program, another
    // window emptied the channel): a view of a sound that is gone closes.
    if (overlays->organEditor() != nullptr)
        if (const int c = overlays->organEditorChannel(); !isValidChannel(c) || !timbresProcessor.isChannelOrgan(c))
            closeOrganEditor();
    // Unlike the organ editor, this one is not closed because its channel is empty:
    // openStageKeyboard may open it on a rack with nothing loaded.
    if (overlays->nordEditor() != nullptr && !isValidChannel(overlays->nordEditorChannel()))
        closeNordEditor();
    // The zone editor needs something to play in the channel: it closes only when there is neither
    // a sound name nor a hosted plug-in, so a channel with just a plug-in keeps it open.
    if (overlays->zoneEditor() != nullptr)
        if (const int c = overlays->zoneEditorChannel(); !isValidChannel(c)
                                                         || (timbresProcessor.getChannelSoundName(c).isEmpty()
                                                             && timbresProcessor.getChannelProcessor(c) == nullptr))
            closeZoneEditor();
}

void TimbresEditor::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &timbresProcessor)
        return;
    // The list is rebuilt only when it differs, since that means another scan of the sound folder.
    // It goes before the refresh, which picks chooser entries by their ids.
    if (choices.timbreListChanged(timbresProcessor))
        rebuildTimbreList();
    refreshChannelStrips();
}

//==============================================================================
// Strip operations

void TimbresEditor::onStripEvent(int c, StripEvent e)
{
    // Only the four chooser events are held back while widgets are being rewritten, since acting
    // on them would change the engine. The gain and power events still pass, so their texts can
    // follow a value set by a refresh.
    const bool chooser = e == StripEvent::instrumentChosen || e == StripEvent::midiInputChosen
                         || e == StripEvent::midiChannelChosen || e == StripEvent::zoneChosen;
    if (chooser && (suppressControlCallbacks || !aliveFlag->load()))
        return;
    switch (e)
    {
        case StripEvent::select: selectChannel(c); break;
        case StripEvent::gainChanged: updateChannelGainLabel(c); break;
        case StripEvent::powerChanged: updatePowerButtonText(c); break;
        case StripEvent::instrumentChosen: applyInstrumentChoice(c); break;
        case StripEvent::instrumentPopup: openTimbrePicker(c); break;
        case StripEvent::midiInputChosen: applyMidiInputChoice(c); break;
        case StripEvent::midiChannelChosen: applyMidiChannelChoice(c); break;
        case StripEvent::zoneChosen: applyZoneChoice(c); break;
        case StripEvent::eqPageToggled: toggleStripEqPage(c); break;
        case StripEvent::openEditor:
            selectChannel(c);
            openChannelEditor(c);
            break;
        case StripEvent::addPressed:
            selectChannel(c);
            openTimbrePicker(c);
            break;
        case StripEvent::zoneEdit:
            if (aliveFlag->load())
            {
                selectChannel(c);
                openZoneEditor(c);
            }
            break;
        case StripEvent::extraAction: openSourceEditorOrChooser(c); break;
        // This button asks before it removes anything, while the entry in the channel menu goes
        // straight to removeInstrument.
        case StripEvent::clearPressed: confirmRemoveInstrument(c); break;
    }
}

void TimbresEditor::applyInstrumentChoice(int c)
{
    if (isValidChannel(c))
        actions->applyInstrumentChoice(c, strips[(size_t) c].instrumentChooser.getSelectedId());
}
void TimbresEditor::applyMidiInputChoice(int c)
{
    if (isValidChannel(c))
        actions->applyMidiInputChoice(strips[(size_t) c]);
}
void TimbresEditor::applyMidiChannelChoice(int c)
{
    if (isValidChannel(c))
        actions->applyMidiChannelChoice(c, strips[(size_t) c].midiChannelChooser.getSelectedId());
}
void TimbresEditor::applyZoneChoice(int c)
{
    if (isValidChannel(c))
        actions->applyZoneChoice(c, strips[(size_t) c].zoneChooser.getSelectedId());
}
void TimbresEditor::toggleStripEqPage(int c)
{
    if (!isValidChannel(c))
        return;
    // The page decides which controls the strip shows, so the editor is laid out again afterwards.
    actions->toggleStripEqPage(strips[(size_t) c], wideMixerLayout);
    resized();
    repaint();
}
void TimbresEditor::updateStripControlPage(int c)
{
    if (isValidChannel(c))
        actions->updateStripControlPage(strips[(size_t) c], wideMixerLayout);
}
void TimbresEditor::openSourceEditorOrChooser(int c)
{
    actions->openSourceEditorOrChooser(c);
}
void TimbresEditor::updatePowerButtonText(int c)
{
    if (isValidChannel(c))
        StripActions::updatePowerButtonText(strips[(size_t) c]);
}
void TimbresEditor::updateChannelGainLabel(int c)
{
    if (isValidChannel(c))
        StripActions::updateChannelGainLabel(strips[(size_t) c]);
}

// Opens the picker for a channel, or closes it when it is already open there and no filter is
// asked for. A filterIndex of 0 or more never closes it: the request goes on to the picker host,
// so an open picker can be switched to another filter.
void TimbresEditor::openTimbrePicker(int c, int filterIndex)
{
    if (!isValidChannel(c) || !aliveFlag->load())
        return;
    const auto now = juce::Time::getMillisecondCounter();
    if (pickerHost->getOpenPicker() != nullptr && pickerHost->getOpenChannel() == c && filterIndex < 0)
    {
        // A second request for the same channel closes the picker, unless it comes within
        // pickerReopenGuardMs of the opening. One press that reports itself twice would otherwise
        // shut the picker it had just opened. Either way the request ends here.
        if (now - pickerOpenedAt >= pickerReopenGuardMs)
            closeTimbrePicker();
        return;
    }
    // Has to be read before the picker is opened, because afterwards the two cases look alike.
    // When only the filter changes, the entries, the subtitle and the opening time are left as
    // they are.
    const bool opening = pickerHost->getOpenPicker() == nullptr || pickerHost->getOpenChannel() != c;
    selectChannel(c);
    pickerHost->openTimbrePicker(c, filterIndex);
    auto* picker = pickerHost->getOpenPicker();
    if (!opening || picker == nullptr)
        return;
    pickerOpenedAt = now;
    // The picker starts from what the strip shows: the chooser's entry, and its
    // text as the subtitle; the remove button follows whether the channel holds
    // an instrument at all (a loaded sound, a plug-in or the program).
    // A chooser that shows its sound's own name (a SoundFont preset, a sound the
    // list leaves out) has no item selected: the host's id of the sound stands.
    const auto& chooser = strips[(size_t) c].instrumentChooser;
    const int shown = chooser.getSelectedId();
    picker->replaceEntries(pickerHost->buildEntries(), shown != 0 ? shown : pickerHost->currentIdFor(c),
                           channelHasInstrument(c));
    const auto text = chooser.getText();
    // The chooser's text for an empty channel is no sound name, so the subtitle stays blank.
    picker->currentName = text == "(vazio)" ? juce::String() : text;
    picker->repaint();
}

void TimbresEditor::applyPickerChoice(int c, int id)
{
    if (!isValidChannel(c) || !aliveFlag->load())
        return;
    // Emptying the session's main channel takes the whole program out: it asks first.
    if (id == StripActions::emptyId && c == sessionMainChannel())
    {
        // The chooser has not been touched at this point, so a no leaves the strip showing its
        // program. The picker closes first, to leave the page free for the question.
        closeTimbrePicker();
        confirmRemoveInstrument(c);
        return;
    }
    auto& chooser = strips[(size_t) c].instrumentChooser;
    if (chooser.getSelectedId() != id)
    {
        // The chooser's change handler loads the sound (applyInstrumentChoice).
        chooser.setSelectedId(id, juce::sendNotificationSync);
        return;
    }
    // The chooser already shows it, so it sends no change: emptying still empties,
    // and an organ chosen again opens its editor rather than starting over.
    if (id == StripActions::emptyId)
        applyInstrumentChoice(c);
    else if (EngineSoundChoices::isOrganId(id))
        openOrganEditor(c);
}

// Tries the kinds of sound in a fixed order and stops at the first that fits: SoundFont,
// stage-keyboard program, pad or ambience sound, organ, hosted plug-in. A channel that fits none
// of them does nothing.
void TimbresEditor::openChannelEditor(int c)
{
    if (!isValidChannel(c))
        return;
    if (timbresProcessor.getSoundFontSlots().get(c) != nullptr)
        return showSoundFontPresetMenu(c);
    const auto& session = timbresProcessor.stageSession();
    // A member of the active program opens the program's editor even without a layer bound to it.
    // With a mask of 0b0110, channels 1 and 2 are members; for channel 2 the tested bit is 1 << 2
    // = 4, which is set.
    if (timbresProcessor.hasNordLayerBound(c)
        || (session.isActive() && (session.record().channelMask & (1u << c)) != 0))
        return openNordEditor(c, true);
    auto* plugin = timbresProcessor.getChannelProcessor(c);
    // A pad or ambience sound is shaped in the host's pad editor.
    if (plugin == nullptr && !timbresProcessor.isChannelOrgan(c)
        && isPadLikeChannel(timbresProcessor.channelSources(), c))
        return timbresProcessor.stageSession().panel().reportChannelSoundFile(c);
    if (timbresProcessor.isChannelOrgan(c))
        return openOrganEditor(c);
    // A window that is already open is only brought forward. It cannot be a leftover for long,
    // since refreshChannelStrips drops the window of a channel that no longer hosts a plug-in.
    if (auto& window = instrumentPluginWindows[(size_t) c]; window != nullptr)
    {
        window->toFront(true);
        return;
    }
    // The closing function keeps only the channel number and is handed the editor when it runs, so
    // the window holds no plain pointer to the editor.
    if (plugin != nullptr)
        showPluginWindow(instrumentPluginWindows[(size_t) c], *plugin,
                         [c](TimbresEditor& e) { e.closeInstrumentWindow(c); });
}

void TimbresEditor::showSoundFontPresetMenu(int c)
{
    if (!isValidChannel(c) || !aliveFlag->load())
        return;
    const auto names = timbresProcessor.getSoundFontPresetNames(c);
    if (names.isEmpty())
        return;
    const int current = timbresProcessor.getSoundFontPreset(c);
    auto menu = soundfontpresets::buildMenu(names, current);
    juce::Logger::writeToLog("SF2: presets do canal " + juce::String(c + 1) + " abertos (" + juce::String(names.size())
                             + ")");
    juce::WeakReference<TimbresEditor> weak(this);
    // The menu's callback keeps the keys, so they live as long as the menu can take a key.
    auto keys = std::make_shared<soundfontpresets::ArrowKeys>(current);
    menu.showMenuAsync(soundfontpresets::menuOptions(strips[(size_t) c].openButton, current),
                       [weak, c, keys](int result) {
                           if (weak != nullptr)
                               weak->applySoundFontPresetChoice(c, result);
                       });
    // showMenuAsync returns as soon as the menu is up, and the arrow keys can be attached only to
    // a menu that is already open.
    keys->attachToOpenMenu();
}

void TimbresEditor::applySoundFontPresetChoice(int c, int result)
{
    // 0: the menu was dismissed.
    if (result < 1 || !isValidChannel(c) || !aliveFlag->load())
        return;
    // Menu ids start at 1 because 0 is the answer of a dismissed menu, while presets count from 0:
    // the first item, id 1, selects preset 0.
    timbresProcessor.setSoundFontPreset(c, result - 1);
    refreshChannelStrips();
}

void TimbresEditor::openOrganEditor(int c)
{
    if (!isValidChannel(c) || !aliveFlag->load() || !timbresProcessor.isChannelOrgan(c))
        return;
    selectChannel(c);
    overlays->openOrganEditor(c);
}

void TimbresEditor::closeOrganEditor()
{
    overlays->closeOrganEditor();
}

TimbresTavrelOrganOverlay* TimbresEditor::getOrganOverlay() const noexcept
{
    return overlays->organEditor();
}

int TimbresEditor::getOrganOverlayChannel() const noexcept
{
    return overlays->organEditorChannel();
}

// Does not ask for a program in the channel, unlike openOrganEditor, which turns away a channel
// without an organ. openStageKeyboard depends on this when nothing is loaded.
void TimbresEditor::openNordEditor(int c, bool show)
{
    if (isValidChannel(c) && aliveFlag->load())
        overlays->openNordEditor(c, show);
}

void TimbresEditor::closeNordEditor()
{
    overlays->closeNordEditor();
}

NordStageEditorOverlay* TimbresEditor::getNordEditor() const noexcept
{
    return overlays->nordEditor();
}

int TimbresEditor::getNordEditorChannel() const noexcept
{
    return overlays->nordEditorChannel();
}

// Despite being a lookup, this may open the editor. It takes the one that is already there, shown
// or not; failing that, it opens one on the active session's main channel, or else on the lowest
// channel with a bound layer. With none of these it returns null, so callers must test the result.
NordStageEditorOverlay* TimbresEditor::findOrOpenNordEditor()
{
    if (auto* open = overlays->nordEditor())
        return open;
    int c = -1;
    const auto& session = timbresProcessor.stageSession();
    if (session.isActive() && session.record().channelMask != 0 && isValidChannel(session.record().carrierChannel))
        c = session.record().carrierChannel;
    // The test c < 0 ends the loop at the first match and skips it altogether when the session has
    // already given a channel.
    for (int i = 0; i < numChannels && c < 0; ++i)
        if (timbresProcessor.hasNordLayerBound(i))
            c = i;
    if (c < 0)
        return nullptr;
    openNordEditor(c, true);
    return overlays->nordEditor();
}

void TimbresEditor::applyNordPanelChange(int parameterNumber, float value)
{
    auto* overlay = findOrOpenNordEditor();
    // An editor on its way out still exists for a while and would be found above, so its flag is
    // tested before its canvas is touched.
    if (overlay == nullptr || overlay->closing)
        return;
    // The table turns the engine's parameter number into a control of the drawn panel. The first
    // matching pair ends the search; one with control 0 has no knob to move, and a number that is
    // not in the table is ignored.
    for (const auto& pair : faithful::controlParameterPairs())
        if (pair.parameterNumber == parameterNumber)
        {
            if (pair.controlId != 0)
                overlay->getCanvas().setSectionKnob(pair.controlId, value);
            return;
        }
}

void TimbresEditor::runNordPanelCommand(int command)
{
    if (auto* overlay = findOrOpenNordEditor())
        overlay->runPanelAction(command);
}

void TimbresEditor::openZoneEditor(int c)
{
    if (isValidChannel(c) && aliveFlag->load())
        overlays->openZoneEditor(c);
}

void TimbresEditor::closeZoneEditor()
{
    overlays->closeZoneEditor();
}

ZoneEditorPanel* TimbresEditor::getZoneEditor() const noexcept
{
    return overlays->zoneEditor();
}

int TimbresEditor::getZoneEditorChannel() const noexcept
{
    return overlays->zoneEditorChannel();
}

void TimbresEditor::closeTimbrePicker()
{
    pickerHost->closeTimbrePicker();
}

// Closes one view at a time, the picker before those held by the overlays, and returns whether one
// was closed. keyPressed passes that on, so Escape reaches the window only when nothing was open
// here.
bool TimbresEditor::closeTopOverlay()
{
    if (pickerHost->getOpenPicker() != nullptr)
    {
        closeTimbrePicker();
        return true;
    }
    return overlays->closeTopOverlay();
}

// Returns -1 when no program is loaded. The main channel itself is returned as the record has it,
// without a range check, so a caller that wants to index with it has to call isValidChannel first.
int TimbresEditor::sessionMainChannel() const
{
    const auto& session = timbresProcessor.stageSession();
    if (!session.isActive() || session.record().channelMask == 0)
        return -1;
    return session.record().carrierChannel;
}

bool TimbresEditor::channelHasInstrument(int c) const
{
    if (!isValidChannel(c))
        return false;
    // Any one of three things is enough: the channel's bit in the sound mask, a hosted plug-in, or
    // being the program's main channel. With a mask of 0b0101, channels 0 and 2 pass on the first
    // test. The main channel counts even when its own bit is clear, since removing it takes out
    // the whole program.
    return (timbresProcessor.getSoundMask() & (1u << c)) != 0 || timbresProcessor.getChannelProcessor(c) != nullptr
           || c == sessionMainChannel();
}

// Looks for a name in order: the program's, for its main channel; the loaded sound's; the
// plug-in's. Blank names are passed over. The result is also what finishInstrumentRemoval
// compares, so changing this order changes which answers count as being about the same instrument.
juce::String TimbresEditor::channelInstrumentName(int c) const
{
    if (!isValidChannel(c))
        return {};
    juce::String name;
    if (c == sessionMainChannel())
        name = timbresProcessor.stageSession().record().program.name;
    if (name.trim().isEmpty())
        name = timbresProcessor.getChannelSoundName(c);
    name = name.trim();
    if (name.isEmpty())
        if (auto* plugin = timbresProcessor.getChannelProcessor(c))
            name = plugin->getName();
    return name;
}

// Finds a channel for the stage-keyboard editor and opens it there: the program's main channel,
// else the first with a bound layer, else one just loaded into an empty rack, else the selected
// channel. So the editor opens even when no sound could be found.
void TimbresEditor::openStageKeyboard()
{
    if (!aliveFlag->load())
        return;
    int target = sessionMainChannel();
    if (!isValidChannel(target))
    {
        target = -1;
        for (int c = 0; c < numChannels && target < 0; ++c)
            if (timbresProcessor.hasNordLayerBound(c))
                target = c;
    }
    bool anyHeld = false;
    for (int c = 0; c < numChannels; ++c)
        anyHeld = anyHeld || (timbresProcessor.getSoundMask() & (1u << c)) != 0
                  || timbresProcessor.getChannelProcessor(c) != nullptr;
    // Loading a file by itself happens only on a rack with no sound and no plug-in in any channel,
    // so it cannot replace something the player has set up. An override of the program folder also
    // turns it off.
    if (!anyHeld && !NordProgramMemory::hasNordFolderOverride())
    {
        // An empty rack starts with the first program the player keeps.
        const auto folders = nordSearchFolders();
        NordProgramMemory memory;
        NordProgramMemory::load(memory);
        auto sorted = [&folders](const juce::String& wildcard, int depth) {
            juce::StringArray paths;
            for (const auto& f : NordProgramMemory::mapNameList(folders, wildcard, depth, 16))
                paths.add(f.getFullPathName());
            // Sorting makes the choice independent of the order in which the folders are read. The
            // comparison is case-sensitive: within one folder, Z.ns4p comes before a.ns4p.
            paths.sort(false);
            return paths;
        };
        // The file may have gone since it was found, hence the check. It is always loaded into
        // channel 0, which is why target becomes 0 after a success.
        auto load = [this](const juce::File& file) {
            return file.existsAsFile() && timbresProcessor.getNordSoundLoader().loadSoundFileIntoChannel(0, file, {}, true);
        };
        bool loaded = false;
        for (const auto& path : sorted("*.ns4p", 2))
        {
            const juce::File file(path);
            // When the player has a saved list, a file outside it is passed over. Without a list,
            // every file found is a candidate, apart from those marked as removed, which are
            // skipped next.
            if (memory.listExists && !NordProgramMemory::listContainsPath(memory.paths, file))
                continue;
            if (memory.removed.count(NordProgramMemory::entryKey(file, {})) > 0)
                continue;
            // Only the first program that passes both tests is tried. If it fails to load, the
            // search goes on to the pianos and not to the next program.
            loaded = load(file);
            break;
        }
        if (!loaded)
            if (const auto pianos = sorted("*.npno", 3); !pianos.isEmpty())
                loaded = load(juce::File(pianos[0]));
        if (loaded)
        {
            refreshChannelStrips();
            target = 0;
        }
    }
    // Clamps the selection into range, so a selectedChannel of -1 opens the editor on channel 0.
    if (!isValidChannel(target))
        target = juce::jlimit(0, numChannels - 1, selectedChannel);
    openNordEditor(target, true);
}

void TimbresEditor::showNordImportChooser(int c)
{
    if (!isValidChannel(c) || !aliveFlag->load())
        return;
    // The keyboard's extensions are listed in lower and in upper case, so a dialog that matches
    // case-sensitively still offers a file ending in .NS4P.
    static const char* const patterns =
        "*.npno;*.nsmp;*.nsmp2;*.nsmp3;*.nsmp4;*.ns4p;*.ns4l;*.ns4y;*.ns4n;*.ns4o;*.NPNO;*.NSMP;*.NSMP2;*.NSMP3;*."
        "NSMP4;*.NS4P;*.NS4L;*.NS4Y;*.NS4N;*.NS4O;*.ns4b;*.ns4pb;*.ns4pbundle;*.ns4yb;*.ns4ybundle;*.ns4nb;*."
        "ns4nbundle;*.ns4ob;*.ns4obundle;*.ns4s;*.ns3b;*.ns2b;*.ne7b;*.ne7pbundle;*.ne7sbundle;*.ne7rbundle;*.ne6b;*."
        "ne5b;*.np6b;*.np6pbundle;*.np5b;*.nw2b;*.nw2pbundle;*.no3b;*.no3pbundle;*.ng2b;*.ng2pbundle;*.NS4B;*.NS4PB;*."
        "NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;*.NS4NB;*.NS4NBUNDLE;*.NS4OB;*.NS4OBUNDLE;*.NS4S;*.NS3B;*.NS2B;*.NE7B;*."
        "NE7PBUNDLE;*.NE7SBUNDLE;*.NE7RBUNDLE;*.NE6B;*.NE5B;*.NP6B;*.NP6PBUNDLE;*.NP5B;*.NW2B;*.NW2PBUNDLE;*.NO3B;*."
        "NO3PBUNDLE;*.NG2B;*.NG2PBUNDLE;*.zip";
    // Held in a member because launchAsync returns at once, and a JUCE chooser must stay alive
    // while its dialog is open. Asking again replaces, and so deletes, the earlier chooser.
    nordFileChooser = std::make_unique<juce::FileChooser>(
        "Importar arquivo Nord (.npno, .nsmp, .nsmp3, .nsmp4, .ns4p, .ns4y, .ns4n, .ns4o, .ns4b, .ns4pbundle, .zip)",
        tavrelplatform::chooserfolder::special(juce::File::userDocumentsDirectory), patterns);
    // c is fixed when the dialog opens: the file goes to that channel even if the player selects
    // another in the meantime.
    nordFileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                 [editor = nordimport::EditorPointer(this), c](const juce::FileChooser& chooser) {
                                     nordimport::chooserCompleted(editor, c, chooser.getResult());
                                 });
}

// window is a reference to the caller's slot in one of the two window arrays, so what is made here
// is stored there. If the slot already shows this plug-in, its window comes forward; a window for
// another plug-in is deleted before the new one is made.
void TimbresEditor::showPluginWindow(std::unique_ptr<InsertPluginWindow>& window, juce::AudioPluginInstance& plugin,
                                     std::function<void(TimbresEditor&)> close)
{
    if (window != nullptr && window->shows() == &plugin)
    {
        window->toFront(true);
        return;
    }
    window.reset();
    juce::WeakReference<TimbresEditor> weak(this);
    // The window asks to close from its own callback: it goes in a later turn.
    window = std::make_unique<InsertPluginWindow>(plugin, [weak, close] {
        juce::MessageManager::callAsync([weak, close] {
            if (weak != nullptr)
                close(*weak);
        });
    });
    window->setAlwaysOnTop(pluginWindowsOnTop);
    window->setVisible(true);
    // The argument false raises the window without giving it the keyboard focus, whereas the
    // branch for an open window above passes true and takes it.
    if (pluginWindowsOnTop)
        window->toFront(false);
}

// The setting is kept as well as applied, so windows opened later get it from showPluginWindow.
// Turning it off leaves the present stacking as it is.
void TimbresEditor::setPluginWindowsOnTop(bool onTop)
{
    pluginWindowsOnTop = onTop;
    auto apply = [onTop](auto& windows) {
        for (auto& w : windows)
            if (w != nullptr)
            {
                w->setAlwaysOnTop(onTop);
                if (onTop)
                    w->toFront(false);
            }
    };
    apply(instrumentPluginWindows);
    apply(insertPluginWindows);
}

void TimbresEditor::closeInstrumentWindow(int c)
{
    if (isValidChannel(c))
        instrumentPluginWindows[(size_t) c].reset();
}

// The pointer is only lent: the editor owns the window and may delete it on the next refresh, so
// it should not be kept. An invalid channel gives null, as does one without a window.
juce::Component* TimbresEditor::instrumentWindow(int c) const
{
    return isValidChannel(c) ? instrumentPluginWindows[(size_t) c].get() : nullptr;
}

// Closes the window of a plug-in that the engine is letting go. Kind 0 means a master insert, with
// index as its slot; kind 1 means a channel's instrument, with index as its channel. The instance
// is compared too, so a window that already shows the plug-in's replacement stays open.
void TimbresEditor::onProcessorPluginClosing(int kind, int index, juce::AudioPluginInstance* instance)
{
    if (!aliveFlag->load() || instance == nullptr)
        return;
    if (kind == 0 && index >= 0 && index < TimbresProcessor::numInsertSlots
        && insertPluginWindows[(size_t) index] != nullptr && insertPluginWindows[(size_t) index]->shows() == instance)
        insertPluginWindows[(size_t) index].reset();
    if (kind == 1 && isValidChannel(index) && instrumentPluginWindows[(size_t) index] != nullptr
        && instrumentPluginWindows[(size_t) index]->shows() == instance)
        instrumentPluginWindows[(size_t) index].reset();
}

//==============================================================================
// Mouse, wheel and keys

void TimbresEditor::mouseDown(const juce::MouseEvent& e)
{
    // The event may come from a child component, with coordinates of its own, while the areas
    // tested below are in the editor's.
    const auto p = e.getEventRelativeTo(this).getPosition();
    if (focusLayoutActive)
    {
        for (int c = 0; c < numChannels; ++c)
            if (strips[(size_t) c].chipArea.contains(p))
                return selectChannelFromChip(c);
        if (masterChipArea.contains(p))
            return showMasterControls();
    }
    for (int c = 0; c < numChannels; ++c)
    {
        auto& s = strips[(size_t) c];
        if (!s.bounds.contains(p))
            continue;
        // The right button opens the menu for the card under it and leaves the selection as it is.
        if (e.mods.isRightButtonDown())
            return showChannelMenu(c);
        selectChannel(c);
        const auto add = s.addButton.getBounds();
        // The add glyph reacts only on a channel whose sound bit is clear and whose add button has
        // been given a size. A press elsewhere on the card goes on to the long-press check.
        if ((timbresProcessor.getSoundMask() & (1u << c)) == 0 && add.getWidth() > 0 && add.getHeight() > 0
            && channelpaging::hitsAddGlyph(p, channelpaging::addGlyphTarget(s.glyphCentre, add)))
            return openTimbrePicker(c);
        // A finger or a pen on the screen (both are direct contact; the framework
        // reports a stylus as a pen); never the mouse.
        if (e.source.isTouch() || e.source.isPen())
            longPress.touchDown(c, p);
        return;
    }
}

void TimbresEditor::mouseDrag(const juce::MouseEvent& e)
{
    longPress.drag(e.getEventRelativeTo(this).getPosition());
}

void TimbresEditor::mouseUp(const juce::MouseEvent&)
{
    // A negative result means that this was no long press, and the selection made in mouseDown is
    // all that happens.
    const int c = longPress.release();
    if (c >= 0)
        showChannelMenu(c);
}

void TimbresEditor::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.getEventRelativeTo(this).getPosition();
    // The wheel pages the channels only over the strips themselves: a view laid
    // over them (the stage-keyboard editor) passes its wheel on to the page.
    const bool overStrips = overlays == nullptr || !overlays->holds(e.originalComponent);
    // Paging needs more channels than fit on the page. Over the strips the wheel is used up here
    // even when the step comes out as 0, so a slight movement does not scroll something behind the
    // page.
    if (overStrips && visibleStripCount < (int) visibleChannelOrder().size() && stripArea.contains(p))
    {
        if (const int step = channelpaging::wheelStep(wheel.deltaX, wheel.deltaY); step != 0)
            scrollChannels(step);
        return;
    }
    juce::AudioProcessorEditor::mouseWheelMove(e, wheel);
}

bool TimbresEditor::keyPressed(const juce::KeyPress& key)
{
    // Escape closes the topmost view; with none open it goes on to the window.
    if (key == juce::KeyPress::escapeKey)
        return closeTopOverlay();
    // Ctrl+Z undoes, Ctrl+Shift+Z redoes; not while the picker is open.
    if (key.getKeyCode() != 'Z' && key.getKeyCode() != 'z')
        return false;
    // Returning false lets the key travel on to the parent components. isCommandDown means Ctrl on
    // Linux and Windows, and Cmd on macOS.
    if (!key.getModifiers().isCommandDown() || pickerHost->getOpenPicker() != nullptr || editHistory == nullptr)
        return false;
    if (key.getModifiers().isShiftDown())
        editHistory->redo();
    else
        editHistory->undo();
    // The shortcut counts as handled even if there was nothing to undo or redo, so it does not go
    // on to the window.
    return true;
}

void TimbresEditor::undo()
{
    // The history is the first thing the destructor drops, so a missing one is treated as having
    // nothing to undo.
    if (editHistory != nullptr)
        editHistory->undo();
}

void TimbresEditor::redo()
{
    if (editHistory != nullptr)
        editHistory->redo();
}

void TimbresEditor::clearEditHistory()
{
    if (editHistory != nullptr)
        editHistory->clear();
}

//==============================================================================
// The master column

void TimbresEditor::refreshPluginChoices()
{
    // Like the five methods after it, this only passes the call on and needs the master column to
    // exist, so none of them may be called before the constructor has made it.
    master->refreshPluginChoices();
}
void TimbresEditor::reverbSendHint()
{
    master->reverbSendHint();
}
void TimbresEditor::autoEqLabel()
{
    master->autoEqLabel();
}
void TimbresEditor::refreshMasterGainLabel()
{
    master->refreshMasterGainLabel();
}
void TimbresEditor::rebuildPluginChoosers()
{
    master->rebuildPluginChoosers();
}
void TimbresEditor::applyMasterInsertChoice(int slot)
{
    master->applyMasterInsertChoice(slot);
}

void TimbresEditor::openInsertPluginWindow(int slot)
{
    if (slot < 0 || slot >= TimbresProcessor::numInsertSlots)
        return;
    auto* slotRecord = timbresProcessor.getHostedPluginSlots().insertSlots().get(slot);
    // The instance pointer is atomic and is read once into a local, so the test and the use below
    // see the same plug-in. An unknown slot and an empty one both end up as null, and no window
    // opens.
    auto* plugin = slotRecord != nullptr ? slotRecord->instance.load() : nullptr;
    if (plugin != nullptr)
        showPluginWindow(insertPluginWindows[(size_t) slot], *plugin,
                         [slot](TimbresEditor& e) { e.closeInsertPluginWindow(slot); });
}

// Removes only the window; the plug-in stays in its slot and can be shown again.
void TimbresEditor::closeInsertPluginWindow(int slot)
{
    if (slot >= 0 && slot < TimbresProcessor::numInsertSlots)
        insertPluginWindows[(size_t) slot].reset();
}

//==============================================================================
// The main window's stage view: the stage-keyboard editor over the console.

void TimbresEditor::openStageView()
{
    // Showing the editor reports the new stage view through onStageViewChanged.
    openStageKeyboard();
}

// Returns the page to the mixer by closing the picker and a visible stage-keyboard editor. One
// that is open but hidden is left alone, and the organ and zone editors are not dealt with here.
void TimbresEditor::closeSubPanel()
{
    pickerHost->closeTimbrePicker();
    // Back to the mixer: the stage view closes too.
    if (auto* nord = overlays->nordEditor(); nord != nullptr && nord->isVisible())
        closeNordEditor();
}
