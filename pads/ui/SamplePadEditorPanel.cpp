/*
 * Keeps a list of sampled pads in step with an engine and loads the chosen one into a channel.
 * refreshPadList fills two parallel arrays, padEntries and padDescriptions, and hands a row to
 * selectPadEntry, which sets selectedRow, the preview and the status. loadSelectedPad acts on that
 * row through the Nord loader, the library's background worker or the import dialog. The panel's
 * channel decides which controls are bound and where a load goes. Engine changes and the timer
 * lead back to refreshPadList, so a row index holds only until the next refresh.
 */
#include "pads/ui/SamplePadEditorPanel.h"
#include "platform/ChooserFolder.h"

#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "library/SoundNames.h"
#include "pads/ui/NordPadFormats.h"
#include "pads/ui/NordPadRows.h"
#include "pads/ui/PadEditorStyles.h"
#include "pads/ui/SamplePadRows.h"

namespace
{
// Starts with a space because it is appended to a sound's name; channels count from 0 here and
// from 1 on screen, so 0 gives " no canal 1".
juce::String channelWord(int channel)
{
    return " no canal " + juce::String(channel + 1);
}
} // namespace

SamplePadEditorPanel::SamplePadEditorPanel()
{
    list.setRowHeight(46);
    list.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff333341));
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setOutlineThickness(1);
    addAndMakeVisible(list);

    padeditorstyle::styleChoiceBox(channelChooser);
    channelChooser.onChange = [this] {
        // Id 0 is the combo box's "nothing selected"; real ids are channel + 1. The flag keeps a
        // rebuild of the items from being taken for a pick by the user.
        if (updatingChannels || channelChooser.getSelectedId() == 0)
            return;
        channel = channelChooser.getSelectedId() - 1;
        rebindAttachments();
        repaint();
    };
    addAndMakeVisible(channelChooser);

    styleSamplePadButton(refreshButton);
    refreshButton.onClick = [this] {
        knownTimbreCount = -1;
        // Asks for a rescan, so Nord files added on disk since the last scan show up; other
        // refreshes reuse the cached scan.
        refreshPadList(true, true);
    };
    addAndMakeVisible(refreshButton);
    styleSamplePadButton(loadButton, juce::Colour(0xffd92b40));
    loadButton.onClick = [this] { loadSelectedPad(); };
    addAndMakeVisible(loadButton);

    const char* tabNames[] = { "Sample", "Filtro Nord", "Amp e EQ" };
    for (int i = 0; i < 3; ++i)
    {
        auto& tab = tabs[(size_t) i];
        tab = std::make_unique<juce::TextButton>(tabNames[i]);
        tab->setClickingTogglesState(true);
        // One shared group id makes the three tabs exclusive: switching one on switches the others
        // off.
        tab->setRadioGroupId(0x504144);
        styleSamplePadButton(*tab);
        tab->setToggleState(i == 0, juce::dontSendNotification);
        tab->onClick = [this, i] { setPage(i); };
        addAndMakeVisible(*tab);
    }

    waveform = std::make_unique<Waveform>();
    addAndMakeVisible(*waveform);
    // The callback looks up onChange when it runs, so the host may assign it after construction.
    controls = std::make_unique<SamplePadChannelControls>(*this, [this] {
        if (onChange)
            onChange();
    });
    controls->addTo(*this);
    // No engine is set yet, so this leaves the controls unbound and disabled until
    // setTimbresProcessor.
    rebindAttachments();
    updateControlVisibility();
}

// The engine is held by a plain pointer and used here, so it must outlive the panel or be taken
// away first with setTimbresProcessor(nullptr).
SamplePadEditorPanel::~SamplePadEditorPanel()
{
    stopTimer();
    if (engine != nullptr)
        engine->removeChangeListener(this);
    importChooser.reset();
    controls.reset(); // its attachments, then the controls they bind
}

//==============================================================================
void SamplePadEditorPanel::setTimbresProcessor(TimbresProcessor* e)
{
    // Makes the next refresh with an engine scan the disk again, even when the same engine is
    // handed in.
    nordScanned = false;
    if (e == engine)
    {
        if (active)
            refreshAll();
        return;
    }
    // If the visible page had no engine until now, the channel picked meanwhile is restored at the
    // end; in other cases the new engine's own selection wins.
    const int remembered = (active && engine == nullptr) ? channel : -1;
    if (engine != nullptr)
        engine->removeChangeListener(this);
    engine = e;
    // Lets go of the old engine's parameters before the list refreshes below run; the final
    // binding follows once the channel is known.
    controls->rebind(nullptr, channel);
    if (engine != nullptr)
    {
        engine->addChangeListener(this);
        int c = engine->selectedChannel.load();
        // A selection outside 0..13, such as -1, falls back to the first pad-like channel; the
        // clamp below keeps the result in range whatever comes back.
        if (c < 0 || c > 13)
            c = samplepadrows::firstPadLikeChannel(engine->channelSources());
        channel = juce::jlimit(0, 13, c);
    }
    knownTimbreCount = -1;
    refreshChannelList();
    refreshPadList(true, false);
    rebindAttachments();
    repaint();
    if (remembered >= 0)
        selectChannel(remembered);
}

void SamplePadEditorPanel::setActive(bool a)
{
    if (a == active)
        return;
    active = a;
    if (active)
    {
        // Engine changes are ignored while inactive, so the page catches up here before the timer
        // starts.
        refreshAll();
        startTimerHz(12);
    }
    else
        stopTimer();
}

void SamplePadEditorPanel::refreshAll()
{
    refreshChannelList();
    refreshPadList(true, false);
    rebindAttachments();
    repaint();
}

// Shows a channel and, if its sound is in the list, opens the first row of that name. The engine's
// selectedChannel is not touched; only a load writes it. An empty channel or an unlisted sound
// leaves the selected row as it was.
void SamplePadEditorPanel::selectChannel(int c)
{
    channel = juce::jlimit(0, 13, c);
    refreshChannelList();
    rebindAttachments();
    const auto name = channelSoundName();
    if (name.isEmpty())
        return;
    for (int row = 0; row < (int) padEntries.size(); ++row)
        if (padEntries[(size_t) row].name == name)
        {
            list.selectRow(row);
            // The list sends no callback for a row that is already highlighted, so the row is
            // opened explicitly; its status text then names the new channel.
            selectPadEntry(row);
            return;
        }
}

juce::String SamplePadEditorPanel::channelSoundName() const
{
    return engine != nullptr ? engine->channelSources().getSoundName(channel) : juce::String();
}

// Rebuilds the 14 items, since each carries its channel's current sound name. Without an engine
// they all read "Vazio".
void SamplePadEditorPanel::refreshChannelList()
{
    const juce::ScopedValueSetter<bool> guard(updatingChannels, true);
    channelChooser.clear(juce::dontSendNotification);
    for (int n = 1; n <= 14; ++n)
    {
        const auto name = engine != nullptr ? engine->channelSources().getSoundName(n - 1) : juce::String();
        channelChooser.addItem("Canal " + juce::String(n) + juce::String::fromUTF8("  ·  ")
                                   + (name.isNotEmpty() ? timbreDisplayName(name) : juce::String("Vazio")),
                               n);
    }
    channelChooser.setSelectedId(channel + 1, juce::dontSendNotification);
}

// Must follow a change of engine or channel, or the controls would go on editing the previous one.
void SamplePadEditorPanel::rebindAttachments()
{
    controls->rebind(engine, channel);
    setControlsEnabled(engine != nullptr);
}

void SamplePadEditorPanel::setControlsEnabled(bool e)
{
    controls->setEnabled(e);
    // Depends on the list as well, which is why refreshPadList calls this again once the rows are
    // in place.
    loadButton.setEnabled(e && !padEntries.empty());
}

void SamplePadEditorPanel::updateControlVisibility()
{
    waveform->setVisible(page == 0);
    controls->showPage(page);
}

void SamplePadEditorPanel::setPage(int p)
{
    page = juce::jlimit(0, 2, p);
    for (int i = 0; i < 3; ++i)
        tabs[(size_t) i]->setToggleState(i == page, juce::dontSendNotification);
    updateControlVisibility();
    // The waveform takes space on page 0 only and the grid differs per page, so the layout is
    // redone after page has changed; it also rebuilds the labels that paint draws.
    resized();
    repaint(middleCard);
}

//==============================================================================
void SamplePadEditorPanel::refreshPadList(bool keepSelection, bool rescan)
{
    bool remembered = false;
    juce::String keptName, keptLabel, keptDescription;
    // A name alone may occur in more than one row, so the second label and the description are
    // kept too, and all three must match later.
    if (keepSelection && juce::isPositiveAndBelow(selectedRow, (int) padEntries.size()))
    {
        remembered = true;
        keptName = padEntries[(size_t) selectedRow].name;
        keptLabel = samplepadrows::secondLabel(padEntries[(size_t) selectedRow]);
        keptDescription = padDescriptions[selectedRow];
    }
    padEntries.clear();
    padDescriptions.clear();
    // Old indices mean nothing once the rows are gone; -1 also lets selectedRowsChanged accept the
    // same index again.
    selectedRow = -1;
    // The count that timerCallback compares with to notice that the library has grown or shrunk.
    knownTimbreCount = engine != nullptr ? (int) engine->getTimbreLoader().reloads().timbreList().size() : 0;

    if (engine != nullptr)
    {
        for (auto& e : samplepadrows::libraryPads(engine->getTimbreLoader().reloads().timbreList()))
        {
            padEntries.push_back(std::move(e));
            // Each entry needs a description at the same index, empty for library pads, or later
            // rows would be paired with the wrong text.
            padDescriptions.add({});
        }
        if (rescan || !nordScanned)
        {
            auto rows = nordpadrows::scan(NordPadFormats::current());
            nordEntries = std::move(rows.entries);
            nordDescriptions = std::move(rows.descriptions);
            nordScanned = true;
        }
        // Copied rather than moved, so the cached scan can serve the next refresh.
        padEntries.insert(padEntries.end(), nordEntries.begin(), nordEntries.end());
        padDescriptions.addArray(nordDescriptions);
        padEntries.push_back(samplepadrows::makeImportEntry());
        padDescriptions.add({});
    }
    list.updateContent();

    int chosen = -1;
    if (remembered)
        for (int row = 0; row < (int) padEntries.size() && chosen < 0; ++row)
            if (padEntries[(size_t) row].name == keptName
                && samplepadrows::secondLabel(padEntries[(size_t) row]) == keptLabel
                && padDescriptions[row] == keptDescription)
                chosen = row;
    // Skipped when a remembered row has vanished; that case goes straight to row 0.
    if (chosen < 0 && !remembered)
        if (const auto name = channelSoundName(); name.isNotEmpty())
            for (int row = 0; row < (int) padEntries.size() && chosen < 0; ++row)
                if (padEntries[(size_t) row].name == name)
                    chosen = row;
    if (chosen < 0 && !padEntries.empty())
        chosen = 0;
    // Reached only without an engine, since with one the import entry makes the list non-empty.
    if (chosen < 0)
    {
        waveform->clear();
        setStatus("Nenhum pad sampleado instalado", true);
        setControlsEnabled(engine != nullptr);
        repaint();
        return;
    }
    // A library load started from this row is still running: its "Carregando"
    // line stays until the engine reports the outcome.
    const bool keepStatus = remembered && engine != nullptr && engine->getTimbreLoader().pendingLoads() > 0;
    // Saved before selectRow, because both it (through selectedRowsChanged) and selectPadEntry
    // write a new status.
    const auto savedText = statusText;
    const bool savedError = statusIsError;
    list.selectRow(chosen);
    selectPadEntry(chosen);
    if (keepStatus && padEntries[(size_t) chosen].name == keptName)
        setStatus(savedText, savedError);
    setControlsEnabled(engine != nullptr);
}

bool SamplePadEditorPanel::isImportRow(int row) const
{
    return juce::isPositiveAndBelow(row, (int) padEntries.size())
           && samplepadrows::isImportEntry(padEntries[(size_t) row]);
}

juce::String SamplePadEditorPanel::rowDisplayName(int row) const
{
    if (!juce::isPositiveAndBelow(row, (int) padEntries.size()))
        return {};
    const auto& e = padEntries[(size_t) row];
    return samplepadrows::isImportEntry(e) ? e.name : timbreDisplayName(e.name);
}

// Opens a row: sets the button text, the preview and a "ready" status. It neither moves the list's
// highlight nor loads anything, so callers that choose a row themselves also call list.selectRow.
// A row out of range changes nothing.
void SamplePadEditorPanel::selectPadEntry(int row)
{
    if (!juce::isPositiveAndBelow(row, (int) padEntries.size()))
        return;
    selectedRow = row;
    if (isImportRow(row))
    {
        loadButton.setButtonText("Importar arquivo");
        waveform->clear();
        setStatus("Importar arquivo Nord para o canal " + juce::String(channel + 1), false);
    }
    else
    {
        const auto& e = padEntries[(size_t) row];
        loadButton.setButtonText("Carregar no canal");
        // An entry without files passes an empty File; the description travels along for Nord
        // sources.
        waveform->setSource(e.files.isEmpty() ? juce::File() : juce::File(e.files[0]), padDescriptions[row]);
        setStatus("Pronto para carregar no canal " + juce::String(channel + 1), false);
    }
    repaint();
}

// Sends the selected row down one of three paths. The import entry opens a dialog and finishes
// later; a Nord file loads before this returns, so its outcome is shown at once; anything else
// goes to the library's worker and shows "Carregando" meanwhile.
void SamplePadEditorPanel::loadSelectedPad()
{
    if (engine == nullptr || !juce::isPositiveAndBelow(selectedRow, (int) padEntries.size()))
    {
        setStatus("Selecione um pad instalado", true);
        repaint();
        return;
    }
    if (isImportRow(selectedRow))
    {
        importNordPadFile();
        return;
    }
    // Set after the import branch, so opening the dialog and cancelling leaves the engine's
    // selected channel alone; a completed import sets it itself.
    engine->selectedChannel.exchange(juce::jlimit(-1, 13, channel));
    const auto& e = padEntries[(size_t) selectedRow];
    const juce::File file = e.files.isEmpty() ? juce::File() : juce::File(e.files[0]);
    // A missing file, or one of kind 0, is left to the library loader.
    if (file.existsAsFile() && nordpadrows::fileKind(NordPadFormats::current(), file) != 0)
        loadNordRow(selectedRow);
    else
    {
        engine->getTimbreLoader().startTimbreLoadWorker(channel, e, true);
        setStatus("Carregando " + rowDisplayName(selectedRow) + channelWord(channel) + juce::String::fromUTF8("…"),
                  false);
    }
    if (onChange)
        onChange();
    repaint();
}

// Expects an engine and a row with at least one file, both checked by loadSelectedPad, which also
// repaints and calls onChange afterwards.
bool SamplePadEditorPanel::loadNordRow(int row)
{
    const auto& e = padEntries[(size_t) row];
    const juce::File file(e.files[0]);
    auto description = padDescriptions[row];
    // The scan's description is preferred; the file is described afresh only when the row has
    // none.
    if (description.isEmpty())
        description = describeNordProgram(file);
    const bool ok = NordPadFormats::current().loadIntoChannel(*engine, channel, file, description);
    rebindAttachments();
    if (ok)
        setStatus("Carregado " + rowDisplayName(row) + channelWord(channel), false);
    else
        setStatus("Falha ao carregar " + e.name, true);
    return ok;
}

juce::String SamplePadEditorPanel::describeNordProgram(const juce::File& file)
{
    return nordpadrows::describeProgram(NordPadFormats::current(), file);
}

void SamplePadEditorPanel::importNordPadFile()
{
    if (engine == nullptr)
        return;
    // Held as a member because launchAsync returns at once and the chooser has to live as long as
    // its dialog.
    importChooser =
        std::make_unique<juce::FileChooser>("Importar Pad Nord (.nsmp, .nsmp2, .nsmp3, .nsmp4, .ns4y, .ns4b, .zip)",
                                            tavrelplatform::chooserfolder::special(juce::File::userDocumentsDirectory),
                                            nordpadrows::wildcards() + ";*.ns4p;*.ns4l;*.zip", true);
    // The dialog may be answered after the panel is gone; the weak reference then reads as null.
    juce::WeakReference<SamplePadEditorPanel> weak(this);
    importChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                               [weak](const juce::FileChooser& chooser) {
                                   if (weak == nullptr)
                                       return;
                                   const auto file = chooser.getResult();
                                   // A cancelled dialog yields an empty File and ends here without
                                   // a status message.
                                   if (file == juce::File() || !file.existsAsFile())
                                       return;
                                   weak->completeNordPadImport(file);
                               });
}

void SamplePadEditorPanel::completeNordPadImport(const juce::File& file)
{
    // Checked again because the engine can be replaced or removed while the dialog is open.
    if (engine == nullptr || !file.existsAsFile())
        return;
    auto& formats = NordPadFormats::current();
    // This hook, registerLibraryRoot and stripExtension are optional and tested before use;
    // loadIntoChannel is called untested, so it must be set.
    if (formats.rememberUserFolder)
        formats.rememberUserFolder(file);
    if (formats.registerLibraryRoot)
        formats.registerLibraryRoot(*engine, file);
    engine->selectedChannel.exchange(juce::jlimit(-1, 13, channel));
    const auto description = describeNordProgram(file);
    const bool ok = formats.loadIntoChannel(*engine, channel, file, description);
    refreshChannelList();
    knownTimbreCount = -1;
    // Rescans so that the new file can get a row, and drops the old selection because the loop
    // below looks for the file's own row. If none matches, the row chosen here stays.
    refreshPadList(false, true);
    rebindAttachments();
    const auto name =
        formats.stripExtension ? formats.stripExtension(file.getFileName()) : file.getFileNameWithoutExtension();
    for (int row = 0; row < (int) padEntries.size(); ++row)
        if (samplepadrows::standsForImportedFile(padEntries[(size_t) row], padDescriptions[row], file, description,
                                                 name))
        {
            selectNordImportEntry(row);
            break;
        }
    // Comes after the row is selected, since selectPadEntry would overwrite the outcome with its
    // "ready" text.
    if (ok)
        setStatus("Carregado " + timbreDisplayName(channelSoundName()) + channelWord(channel), false);
    else
        setStatus("Falha ao carregar " + file.getFileName(), true);
    if (onChange)
        onChange();
    repaint();
}

void SamplePadEditorPanel::selectNordImportEntry(int row)
{
    if (!juce::isPositiveAndBelow(row, (int) padEntries.size()))
        return;
    list.selectRow(row, false, true);
    list.scrollToEnsureRowIsOnscreen(row);
    // Needed even after selectRow, which stays silent when the row was already highlighted.
    selectPadEntry(row);
}

// Only stores the text; callers see to the repaint, and what is painted is the value held at that
// time.
void SamplePadEditorPanel::setStatus(const juce::String& text, bool error)
{
    statusText = text;
    statusIsError = error;
}

//==============================================================================
int SamplePadEditorPanel::getNumRows()
{
    return (int) padEntries.size();
}

void SamplePadEditorPanel::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    selectPadEntry(row);
    loadSelectedPad();
}

void SamplePadEditorPanel::selectedRowsChanged(int lastRowSelected)
{
    // A deselection (-1) keeps the last row open for loading. Reopening the current row is skipped
    // because it would replace its status.
    if (lastRowSelected >= 0 && lastRowSelected != selectedRow)
        selectPadEntry(lastRowSelected);
}

// Defers the refresh to a later turn, so the rows are not replaced under a load that still holds a
// reference to one of them. Whether the panel exists and is active is checked when the message
// runs, not when it is posted.
void SamplePadEditorPanel::changeListenerCallback(juce::ChangeBroadcaster*)
{
    juce::WeakReference<SamplePadEditorPanel> weak(this);
    juce::MessageManager::callAsync([weak] {
        if (weak != nullptr && weak->active)
            weak->refreshAll();
    });
}

void SamplePadEditorPanel::timerCallback()
{
    if (!active)
    {
        stopTimer();
        return;
    }
    // An active page can still be hidden by a parent; the list check and the meter then pause.
    if (!isShowing())
        return;
    float level = 0.0f;
    if (engine != nullptr)
    {
        // Only a change in the count triggers the refresh, so an ordinary tick does not rebuild
        // the rows or disturb the selection.
        if ((int) engine->getTimbreLoader().reloads().timbreList().size() != knownTimbreCount)
            refreshPadList(true, false);
        level = juce::jlimit(0.0f, 1.0f, engine->getChannelLevel(channel));
    }
    // Rises at once and falls by 18% a tick: from 1.0 in silence it shows 0.82, 0.67, 0.55 and
    // about 0.09 after a second of 12 ticks.
    meterLevel = juce::jmax(level, meterLevel * 0.82f);
    repaint(meterArea);
}
