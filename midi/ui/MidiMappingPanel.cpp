/*
 * Runs the mapping page: a filtered, scrolling list of commands, an editor for the selected row's
 * binding, and buttons whose work goes to the owner through callbacks. setCommands replaces the
 * catalogue and applyFilter derives visibleRows from it, a list of indexes into commands.
 * selectedRow is such an index too, whereas hoverSlot counts rows on screen from scrollOffset.
 * Edits are not written back to the list; the owner gets a changed copy and supplies a new
 * catalogue. Learn mode and the clear confirmation share one timer, so each checks the other
 * before stopping it.
 */
#include "midi/ui/MidiMappingPanel.h"

#include "midi/ui/detail/MappingPalette.h"

#include <algorithm>

using namespace mappingpalette;

namespace
{
juce::String u8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// Rows are the same command when what drives it and what it drives are the
// same; texts and the derived flags are not compared.
bool sameRow(const MappingCommand& a, const MappingCommand& b)
{
    if (a.typeText != b.typeText || a.midiChannel != b.midiChannel || a.number != b.number || a.mode != b.mode
        || a.kind != b.kind || a.argument != b.argument || a.slot != b.slot || a.insert != b.insert
        || a.pluginId != b.pluginId)
        return false;
    // When b has a parameter id, the ids decide and a changed name doesn't matter. When b has
    // none, a must have none either and the names must match.
    if (b.parameterId.isNotEmpty() ? a.parameterId != b.parameterId
                                   : (a.parameterId.isNotEmpty() || a.parameterName != b.parameterName))
        return false;
    return a.hasBinding == b.hasBinding && a.boundSlot == b.boundSlot && a.boundParameterIndex == b.boundParameterIndex
           && a.boundInsert == b.boundInsert && a.boundParameterId == b.boundParameterId
           && a.boundParameterName == b.boundParameterName && a.boundPluginId == b.boundPluginId
           && a.boundSource == b.boundSource && a.boundSourceName == b.boundSourceName
           && a.boundChannel == b.boundChannel && a.boundNumber == b.boundNumber && a.boundIsNote == b.boundIsNote
           && a.subIndex == b.subIndex;
}

void styleButton(juce::TextButton& b, bool red)
{
    const auto wine = juce::Colour(wineArgb), field = juce::Colour(fieldArgb), text = juce::Colour(textArgb);
    b.setColour(juce::TextButton::buttonColourId, red ? wine.darker(0.24f) : field);
    b.setColour(juce::TextButton::buttonOnColourId, wine);
    b.setColour(juce::TextButton::textColourOffId, red ? juce::Colour(redArgb).brighter(0.12f) : text);
    b.setColour(juce::TextButton::textColourOnId, text);
}

void styleBox(juce::ComboBox& box)
{
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colour(fieldArgb));
    box.setColour(juce::ComboBox::outlineColourId, juce::Colours::white.withAlpha(0.085f));
    box.setColour(juce::ComboBox::textColourId, juce::Colour(textArgb));
    box.setColour(juce::ComboBox::arrowColourId, juce::Colour(redArgb));
}
} // namespace

MidiMappingPanel::MidiMappingPanel()
{
    setOpaque(true);
    // These names are also the keys that rows are filtered by: a row belongs to a category when
    // its category text equals the name. Entry 0 stands for all rows and is not compared.
    const char* names[] = { "Todos",         "Transporte", "Mixer",     "Instrumentos",  "Efeitos",
                            "Pad / Trigger", "Macros",     "Navegação", "Live / Sessão", "Revalidar mapas" };
    for (size_t i = 0; i < categories.size(); ++i)
        categories[i].name = u8(names[i]);

    searchBox.setTextToShowWhenEmpty(u8("Buscar: Volume Canal, Pad Contínuo…"),
                                     juce::Colour(greyArgb).withAlpha(0.72f));
    searchBox.setFont(juce::Font(12.5f));
    searchBox.setColour(juce::TextEditor::backgroundColourId, juce::Colour(fieldArgb));
    searchBox.setColour(juce::TextEditor::outlineColourId, juce::Colours::white.withAlpha(0.085f));
    searchBox.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(redArgb).withAlpha(0.72f));
    searchBox.setColour(juce::TextEditor::textColourId, juce::Colour(textArgb));
    searchBox.setColour(juce::TextEditor::highlightColourId, juce::Colour(redArgb).withAlpha(0.3f));
    // A new search gives a different list, so it is shown from its top.
    searchBox.onTextChange = [this] {
        scrollOffset = 0;
        applyFilter();
    };
    addAndMakeVisible(searchBox);

    detectDevicesButton.setButtonText("Detectar dispositivos");
    mapOnScreenButton.setButtonText("Mapear na tela");
    mapOnScreenButton.setTooltip("Voltar ao TavrelDAW, tocar um knob ou fader na tela e mover o controle MIDI");
    learnModeButton.setButtonText("Modo de aprendizado");
    // JUCE flips the toggle state before it calls onClick, so learnClicked reads the new state and
    // not the previous one.
    learnModeButton.setClickingTogglesState(true);
    importButton.setButtonText("Importar");
    exportButton.setButtonText("Exportar");
    clearMapsButton.setButtonText("Limpar mapas");
    armButton.setButtonText("Armar");
    saveButton.setButtonText(u8("Salvar alterações"));
    for (auto* b : { &detectDevicesButton, &mapOnScreenButton, &learnModeButton, &importButton, &exportButton,
                     &clearMapsButton, &armButton, &saveButton })
    {
        styleButton(*b, b == &clearMapsButton || b == &saveButton);
        b->setWantsKeyboardFocus(false);
        addAndMakeVisible(*b);
    }

    typeBox.addItem("CC (Control Change)", 1);
    typeBox.addItem("Nota", 2);
    typeBox.setSelectedId(1, juce::dontSendNotification);
    for (int i = 1; i <= 16; ++i)
        channelBox.addItem("Canal " + juce::String(i), i);
    // A ComboBox reserves id 0 for no selection, so number n has id n + 1: number 0 is id 1 and
    // number 127 is id 128. updateDetail and saveDetailEdits convert in opposite directions.
    for (int i = 1; i <= 128; ++i)
        numberBox.addItem(juce::String(i - 1), i);
    deviceBox.addItem("Qualquer dispositivo", 1);
    deviceBox.setSelectedId(1, juce::dontSendNotification);
    controlBox.addItem("Aguardando MIDI", 1);
    controlBox.setSelectedId(1, juce::dontSendNotification);
    modeBox.addItem("Absoluto", 1);
    modeBox.addItem("Relativo", 2);
    modeBox.addItem("Alternar", 3);
    modeBox.addItem("Momentaneo", 4);
    modeBox.setSelectedId(1, juce::dontSendNotification);
    for (auto* box : { &typeBox, &channelBox, &numberBox, &deviceBox, &controlBox, &modeBox })
    {
        styleBox(*box);
        box->setWantsKeyboardFocus(false);
        addAndMakeVisible(*box);
    }

    detectDevicesButton.onClick = [this] {
        showToast("Procurando controladores MIDI...", 1);
        if (onDetectDevices)
            onDetectDevices();
    };
    mapOnScreenButton.onClick = [this] {
        showToast("Modo rapido: toque um controle na tela e depois mova o MIDI", 2);
        if (onMapOnScreen)
            onMapOnScreen();
    };
    learnModeButton.onClick = [this] { learnClicked(); };
    importButton.onClick = [this] {
        if (onImport)
            onImport();
    };
    exportButton.onClick = [this] {
        if (onExport)
            onExport();
    };
    clearMapsButton.onClick = [this] { clearClicked(); };
    armButton.onClick = [this] {
        // Checked at click time, because the catalogue may have been replaced since the row was
        // selected.
        if (selectedRow >= 0 && selectedRow < (int) commands.size() && onArmCommand)
        {
            // The handler may rebuild the catalogue: it gets a copy of the row.
            const auto row = commands[(size_t) selectedRow];
            onArmCommand(row);
        }
    };
    saveButton.onClick = [this] { saveDetailEdits(); };
    // There are no commands yet, so this call puts the detail controls in their disabled state.
    updateDetail();
}

MidiMappingPanel::~MidiMappingPanel()
{
    stopTimer();
}

std::uint32_t MidiMappingPanel::now()
{
    return juce::Time::getMillisecondCounter();
}

//==============================================================================
void MidiMappingPanel::setCommands(std::vector<MappingCommand> newCommands)
{
    // The new list may have another order, so the selection is carried over by content and not by
    // index. If the row at index 4 is found again at index 6, selectedRow becomes 6. With equal
    // rows the first one wins, and with no match nothing stays selected.
    const bool hadSelection = selectedRow >= 0 && selectedRow < (int) commands.size();
    const auto remembered = hadSelection ? commands[(size_t) selectedRow] : MappingCommand();
    commands = std::move(newCommands);
    selectedRow = -1;
    if (hadSelection)
        for (size_t i = 0; i < commands.size(); ++i)
            if (sameRow(remembered, commands[i]))
            {
                selectedRow = (int) i;
                break;
            }
    categories[0].count = (int) commands.size();
    // Counts cover the whole catalogue, regardless of the search text; a row whose category
    // matches no name is counted only under entry 0.
    for (size_t c = 1; c < categories.size(); ++c)
    {
        categories[c].count = 0;
        for (const auto& row : commands)
            if (row.category == categories[c].name)
                ++categories[c].count;
    }
    repaint(areas.categories);
    // The selection must be restored before this, since applyFilter drops it if the row is
    // filtered out. updateDetail follows because the row's revalidation flag can change while the
    // selection stays.
    applyFilter();
    updateDetail();
}

// A row must pass both tests: the chosen category, and the trimmed search text found in its label,
// control or device text, ignoring case. The catalogue's order is kept. An empty search lets every
// row of the category through.
void MidiMappingPanel::applyFilter()
{
    visibleRows.clear();
    const auto search = searchBox.getText().trim();
    const auto& category = categories[(size_t) juce::jlimit(0, 9, selectedCategory)].name;
    for (size_t i = 0; i < commands.size(); ++i)
    {
        const auto& row = commands[i];
        if (selectedCategory != 0 && row.category != category)
            continue;
        if (search.isNotEmpty() && !row.label.containsIgnoreCase(search) && !row.controlText.containsIgnoreCase(search)
            && !row.deviceText.containsIgnoreCase(search))
            continue;
        visibleRows.push_back((int) i);
    }
    // A row that is no longer listed can't stay selected, or the arm and save buttons would act on
    // something the user doesn't see.
    if (selectedRow >= 0 && std::find(visibleRows.begin(), visibleRows.end(), selectedRow) == visibleRows.end())
    {
        selectedRow = -1;
        updateDetail();
    }
    // A shorter list can leave the offset past its end. With 8 matches and room for 10, the limit
    // is 0 and the list returns to its top.
    scrollOffset = juce::jlimit(0, largestScrollOffset(), scrollOffset);
    hoverSlot = -1;
    repaint(areas.table);
}

void MidiMappingPanel::updateDetail()
{
    const bool valid = selectedRow >= 0 && selectedRow < (int) commands.size();
    for (juce::Component* c :
         { (juce::Component*) &typeBox, (juce::Component*) &channelBox, (juce::Component*) &numberBox,
           (juce::Component*) &deviceBox, (juce::Component*) &controlBox, (juce::Component*) &modeBox,
           (juce::Component*) &armButton, (juce::Component*) &saveButton })
        c->setEnabled(valid);
    if (!valid)
    {
        // Forces a full reload for the next selected row, even if it is the same as the last one
        // shown.
        detailFilled = false;
        saveButton.setButtonText(u8("Salvar alterações"));
        repaint(areas.detail);
        return;
    }
    const auto& row = commands[(size_t) selectedRow];
    saveButton.setButtonText(row.needsRevalidation ? "Confirmar e revalidar" : u8("Salvar alterações"));
    // The catalogue comes again every second: while the same row stays
    // selected with the same binding, what the user is editing stays.
    if (detailFilled && sameRow(row, detailRow))
    {
        repaint(areas.detail);
        return;
    }
    detailFilled = true;
    detailRow = row;
    typeBox.setSelectedId(row.typeText == "Nota" ? 2 : 1, juce::dontSendNotification);
    // The limits guarantee that an item with this id exists, whatever channel, number or mode the
    // row carries.
    channelBox.setSelectedId(juce::jlimit(1, 16, row.midiChannel), juce::dontSendNotification);
    numberBox.setSelectedId(juce::jlimit(0, 127, row.number) + 1, juce::dontSendNotification);
    modeBox.setSelectedId(juce::jlimit(1, 4, row.mode), juce::dontSendNotification);
    // The row's own device text comes first, then the connected device's name, then the text for
    // any device. setText is used because the row's device need not be among the items.
    deviceBox.setText(row.deviceText.isNotEmpty()                  ? row.deviceText
                      : deviceConnected && deviceName.isNotEmpty() ? deviceName
                                                                   : juce::String("Qualquer dispositivo"),
                      juce::dontSendNotification);
    controlBox.setText(row.controlText.isNotEmpty() ? row.controlText : juce::String("Aguardando MIDI"),
                       juce::dontSendNotification);
    repaint(areas.detail);
}

// Builds the edited binding in a copy and hands it to the owner, leaving commands untouched.
// Number id 65 with type "Nota" becomes number 64 and the control text "Nota 64". A box with no
// selection reports id 0, which the limits turn into channel 1, number 0 or mode 1.
void MidiMappingPanel::saveDetailEdits()
{
    if (selectedRow < 0 || selectedRow >= (int) commands.size() || !onSaveCommand)
        return;
    auto row = commands[(size_t) selectedRow];
    row.typeText = typeBox.getSelectedId() == 2 ? "Nota" : "CC";
    row.midiChannel = juce::jlimit(1, 16, channelBox.getSelectedId());
    row.number = juce::jlimit(0, 127, numberBox.getSelectedId() - 1);
    row.mode = juce::jlimit(1, 4, modeBox.getSelectedId());
    row.deviceText = deviceBox.getText();
    row.controlText = (row.typeText == "Nota" ? "Nota " : "CC ") + juce::String(row.number);
    onSaveCommand(row);
}

//==============================================================================
void MidiMappingPanel::showToast(const juce::String& text, int kind)
{
    toastText = text;
    // Kind 2 marks prompts that wait for a control to be moved. Leaving learn mode replaces the
    // toast only when it is of this kind, so a result of kind 3 or 4 stays readable.
    toastKind = kind;
    toastTime = now();
    repaintToast();
}

void MidiMappingPanel::repaintToast()
{
    // Grown by 8 px; a side that would leave the page stays at its edge.
    const auto grown = areas.toast.expanded(8).getIntersection(getLocalBounds());
    repaint(grown);
}

// Sets the state, button and toast together, without triggering the button's own click handler.
// With notify false the owner isn't called, which learnClicked relies on because it makes that
// call itself.
void MidiMappingPanel::showLearnPrompt(bool on, bool notify)
{
    learnActive = on;
    learnModeButton.setToggleState(on, juce::dontSendNotification);
    learnStartTime = now();
    if (on)
    {
        showToast(selectedRow < 0 ? "Selecione um comando e mova um controle MIDI"
                                  : "Mova o controle que voce quer mapear",
                  2);
        // The timer may already be running for a pending clear confirmation; it is then left at
        // its current rate.
        if (!isTimerRunning())
            startTimerHz(24);
    }
    else
    {
        if (toastKind == 2)
            showToast("Modo de aprendizado pausado", 0);
        // A pending confirmation still needs ticks to reach its deadline, so the timer goes on
        // running for it.
        if (!clearPending)
            stopTimer();
    }
    if (notify && onLearnModeChanged)
        onLearnModeChanged(on);
}

// For a learn mode that has ended elsewhere: it resets the page's state but doesn't call
// onLearnModeChanged, so an owner that closes learning is not called back.
void MidiMappingPanel::enterLearnClosedState()
{
    learnActive = false;
    learnModeButton.setToggleState(false, juce::dontSendNotification);
    toastTime = now();
    if (toastKind == 2)
        showToast("Modo de aprendizado pausado", 0);
    if (!clearPending)
        stopTimer();
}

void MidiMappingPanel::showLearnResult(const juce::String& targetName, int channel, int number, bool saved, bool isNote)
{
    showToast((saved ? juce::String("Mapeamento salvo: ") : u8("Mapeado nesta sessão: ")) + targetName + u8("  •  Ch ")
                  + juce::String(channel) + u8("  •  ") + (isNote ? "Nota " : "CC ") + juce::String(number),
              saved ? 3 : 4);
}

void MidiMappingPanel::setDevice(const juce::String& name, bool connected)
{
    // Repeated calls with the same device change nothing. Without this check each one would reset
    // the box and wipe the device text loaded from the selected row.
    if (name == deviceName && connected == deviceConnected && deviceBox.getNumItems() == 1)
        return;
    deviceName = name;
    deviceConnected = connected;
    deviceBox.clear(juce::dontSendNotification);
    deviceBox.addItem(connected && name.isNotEmpty() ? name : juce::String("Qualquer dispositivo"), 1);
    deviceBox.setSelectedId(1, juce::dontSendNotification);
    repaint(areas.device);
}

void MidiMappingPanel::setMappingCount(int count)
{
    mappingCount = juce::jmax(0, count);
    repaint(areas.device);
}

//==============================================================================
void MidiMappingPanel::learnClicked()
{
    const bool on = learnModeButton.getToggleState();
    showLearnPrompt(on, false);
    if (onLearnModeChanged)
        onLearnModeChanged(on);
    // The owner hears that learning is on before it gets the row, so a command selected earlier is
    // offered as the target without another click on it.
    if (on && selectedRow >= 0 && selectedRow < (int) commands.size() && onCommandSelected)
    {
        const auto row = commands[(size_t) selectedRow];
        onCommandSelected(row);
    }
}

// Clearing takes two clicks. The first changes the button text, opens a 4.2 second window and
// calls onClearMaps(false); a second click within it calls onClearMaps(true). After confirmation
// the next timer tick stops the timer, unless learn mode is on.
void MidiMappingPanel::clearClicked()
{
    if (!clearPending)
    {
        clearPending = true;
        clearMapsButton.setButtonText("Confirmar limpeza");
        showToast("Clique novamente para apagar todos os mapas", 4);
        clearDeadline = now() + 4200;
        startTimerHz(12);
        if (onClearMaps)
            onClearMaps(false);
        return;
    }
    clearPending = false;
    clearMapsButton.setButtonText("Limpar mapas");
    if (onClearMaps)
        onClearMaps(true);
}

void MidiMappingPanel::timerCallback()
{
    // The millisecond counter wraps at 32 bits, so the signed difference is tested and not the
    // plain order. With now at 0xFFFFFFF0 and a deadline of 0x64, the difference is -116, which
    // still counts as waiting.
    if (clearPending && (std::int32_t)(now() - clearDeadline) >= 0)
    {
        clearPending = false;
        clearMapsButton.setButtonText("Limpar mapas");
        showToast("Limpeza cancelada", 0);
    }
    if (learnActive)
        repaintToast();
    else if (!clearPending)
        stopTimer();
}

//==============================================================================
void MidiMappingPanel::resized()
{
    areas = mappinglayout::compute(getWidth(), getHeight());
    searchBox.setBounds(areas.search);
    detectDevicesButton.setBounds(areas.detectDevices);
    mapOnScreenButton.setBounds(areas.mapOnScreen);
    learnModeButton.setBounds(areas.learnMode);
    importButton.setBounds(areas.importButton);
    exportButton.setBounds(areas.exportButton);
    clearMapsButton.setBounds(areas.clearMaps);
    // This order must match that of areas.fieldBoxes, as the two are paired by index.
    juce::ComboBox* boxes[] = { &typeBox, &channelBox, &numberBox, &deviceBox, &controlBox, &modeBox };
    for (size_t i = 0; i < 6; ++i)
        boxes[i]->setBounds(areas.fieldBoxes[i]);
    armButton.setBounds(areas.arm);
    saveButton.setBounds(areas.save);
    // A taller list can show more rows, which lowers the largest valid offset.
    scrollOffset = juce::jlimit(0, largestScrollOffset(), scrollOffset);
}

int MidiMappingPanel::visibleRowCapacity() const
{
    return mappinglayout::capacity(areas.list.getHeight(), (int) visibleRows.size());
}

// Returns a slot on screen, not a command index; the caller adds scrollOffset and looks it up in
// visibleRows. Points outside the list or below its last row give -1.
int MidiMappingPanel::rowAtPoint(juce::Point<int> p) const
{
    if (!areas.list.contains(p))
        return -1;
    const int slot =
        (p.y - areas.list.getY()) / mappinglayout::rowHeight(areas.list.getHeight(), (int) visibleRows.size());
    return slot < juce::jmin(visibleRowCapacity(), (int) visibleRows.size()) ? slot : -1;
}

juce::Rectangle<int> MidiMappingPanel::rowBounds(int slot) const
{
    return mappinglayout::rowBounds(areas.list, (int) visibleRows.size(), slot);
}

// 50 matching rows with room for 12 give 38, the offset at which the last row is at the bottom; a
// list that fits gives 0.
int MidiMappingPanel::largestScrollOffset() const
{
    return juce::jmax(0, (int) visibleRows.size() - visibleRowCapacity());
}

void MidiMappingPanel::scrollToTrackPosition(int y)
{
    const int largest = largestScrollOffset();
    const int trackHeight = juce::jmax(0, areas.list.getHeight() - 6);
    if (largest <= 0 || trackHeight <= 1)
        return;
    // The track is the list less 3 px at each end. With a list 306 px high and a largest offset of
    // 20, a point 153 px down gives 150 / 300 = 0.5 and offset 10. Points beyond the ends are
    // limited to 0 and 1.
    const double f = juce::jlimit(0.0, 1.0, (double) (y - areas.list.getY() - 3) / trackHeight);
    scrollOffset = juce::jlimit(0, largest, juce::roundToInt(largest * f));
    hoverSlot = -1;
    repaintList();
}

// The index must be valid in commands, as it is used without a check; mouseDown takes it from
// visibleRows, which applyFilter rebuilds for each new catalogue.
void MidiMappingPanel::selectRow(int commandIndex)
{
    selectedRow = commandIndex;
    detailFilled = false; // a click on a row shows its stored binding again
    updateDetail();
    const auto& row = commands[(size_t) commandIndex];
    if (learnActive)
        showToast("Mova o controle que voce quer mapear para " + row.label, 2);
    // The handler may rebuild the catalogue: hand it a copy.
    const auto copy = row;
    if (onCommandSelected)
        onCommandSelected(copy);
    repaintList();
    repaint(areas.detail);
}

// Areas are tested from the most specific to the least: categories, then the scrollbar strip, then
// the action strip at a row's right end, then the row itself. The scrollbar takes the last 12 px
// of the list, and only when the rows don't all fit; otherwise those pixels belong to the row.
void MidiMappingPanel::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (areas.categories.contains(p))
    {
        for (size_t i = 0; i < categoryBounds.size(); ++i)
            if (categoryBounds[i].contains(p))
            {
                if (i < categories.size())
                {
                    selectedCategory = (int) i;
                    scrollOffset = 0;
                    applyFilter();
                }
                break;
            }
        repaint(areas.categories);
        return;
    }
    const auto list = areas.list;
    if (p.x >= list.getRight() - juce::jmin(list.getWidth(), 12) && list.contains(p)
        && visibleRowCapacity() < (int) visibleRows.size())
    {
        draggingScrollbar = true;
        scrollToTrackPosition(p.y);
        return;
    }
    const int slot = rowAtPoint(p);
    if (slot < 0 || scrollOffset + slot >= (int) visibleRows.size())
        return;
    // With scrollOffset 10, slot 2 reads visibleRows[12], and the value there, say 37, is the
    // index into commands.
    const int index = visibleRows[(size_t) (scrollOffset + slot)];
    const auto bounds = rowBounds(slot);
    // The last 31 px of a row trigger its action and leave the selection as it is. In a row ending
    // at x = 600 the strip starts at 569.
    if (p.x >= bounds.getRight() - juce::jmin(bounds.getWidth(), 31))
    {
        const auto copy = commands[(size_t) index];
        if (onCommandAction)
            onCommandAction(copy);
        return;
    }
    selectRow(index);
}

void MidiMappingPanel::mouseDrag(const juce::MouseEvent& e)
{
    // Only the press has to start on the scrollbar; after that the pointer may leave the strip,
    // since just its height counts until mouseUp.
    if (draggingScrollbar)
        scrollToTrackPosition(e.getPosition().y);
}

void MidiMappingPanel::mouseUp(const juce::MouseEvent&)
{
    draggingScrollbar = false;
}

void MidiMappingPanel::mouseMove(const juce::MouseEvent& e)
{
    const int slot = rowAtPoint(e.getPosition());
    // The pointer moves many times within one row, so the list is repainted only when the slot
    // changes.
    if (slot != hoverSlot)
    {
        hoverSlot = slot;
        repaintList();
    }
}

void MidiMappingPanel::mouseExit(const juce::MouseEvent&)
{
    hoverSlot = -1;
    repaintList();
}

void MidiMappingPanel::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (visibleRows.empty())
        return;
    // The axis with the larger movement wins, so sideways scrolling works too, and a reversed
    // wheel setting is undone. Only the sign is used after that: each event moves three rows, so a
    // large and a small delta scroll equally far.
    float delta = std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        delta = -delta;
    if (delta == 0.0f)
        return;
    const int next = juce::jlimit(0, largestScrollOffset(), scrollOffset + (delta > 0 ? -3 : 3));
    if (next != scrollOffset)
    {
        scrollOffset = next;
        // After scrolling, the same slot shows another row, so the highlight is removed until the
        // pointer moves again.
        hoverSlot = -1;
        repaintList();
    }
}
