/*
 * Runs a grid of 8 banks with 64 positions each, where programs are heard, selected, removed or
 * given a place. setPrograms sorts the entries into positions and counts the conflicts, which are
 * positions holding two or more programs. Mouse and keys then change the selection or the
 * placement target, updateButtons derives the buttons from that state, and resized lays them out.
 * Requests leave through callbacks, and the owner answers a change by calling setPrograms again.
 * While a backup runs, grid clicks and keys do nothing.
 */
#include "nord/ui/NordProgramMemoryPanel.h"

#include "nord/memory/NordProgramMemory.h"

namespace
{
const juce::Identifier iconProperty("tavrelBtnIcon");

juce::String cutBackupExtension(const juce::String& name)
{
    // At most one extension is cut, in upper or lower case: "Set.NS4B" gives "Set", and a name
    // without one comes back whole.
    for (const auto* extension : { ".ns4pbundle", ".ns4b", ".ns4p" })
        if (name.endsWithIgnoreCase(extension))
            return name.dropLastCharacters(juce::String(extension).length());
    return name;
}

const std::vector<int>& noPrograms()
{
    // programsAt returns a reference, so its empty answer needs a vector that outlives the call.
    static const std::vector<int> none;
    return none;
}
} // namespace

NordProgramMemoryPanel::NordProgramMemoryPanel()
{
    for (int i = 0; i < 8; ++i)
    {
        auto tab = std::make_unique<BankTab>();
        tab->letter = juce::String::charToString((juce::juce_wchar)('A' + i));
        tab->setClickingTogglesState(true);
        tab->setRadioGroupId(tabRadioGroup);
        // The framework also sends a click to the tab its radio group turns
        // off; only the tab turned on selects its bank.
        tab->onClick = [this, i] {
            if (tabs[(size_t) i]->getToggleState())
                selectBank(i);
        };
        addAndMakeVisible(*tab);
        tabs[(size_t) i] = std::move(tab);
    }
    // Sent without notification, so that selectBank does not run while the panel is still being
    // built.
    tabs[0]->setToggleState(true, juce::dontSendNotification);

    const auto button = [this](juce::TextButton& b, const juce::String& text, const juce::String& tooltip) {
        b.setButtonText(text);
        b.setTooltip(tooltip);
        addAndMakeVisible(b);
    };
    button(close, "Fechar", "Esc");
    button(listen, "Ouvir", {});
    button(remove, juce::String::fromUTF8("Tirar da memória"),
           juce::String::fromUTF8("Delete · o programa sai dos bancos; nenhum arquivo é apagado"));
    button(undo, "Desfazer", juce::String::fromUTF8("Ctrl+Z / ⌘Z"));
    button(restore, "Restaurar removidos (0)", {});
    button(save, juce::String::fromUTF8("Salvar backup…"), {});
    button(cancelBackup, "Cancelar", {});
    button(nextConflict, juce::String::fromUTF8("Ir para a próxima"), {});
    save.setColour(juce::TextButton::buttonColourId, juce::Colour(0xFFD92B40));
    nextConflict.setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF2A2112));
    nextConflict.setColour(juce::TextButton::textColourOffId, juce::Colour(0xFFF4B73B));
    nextConflict.setColour(juce::TextButton::textColourOnId, juce::Colour(0xFFF4B73B));

    close.onClick = [this] {
        // The button reads "Cancelar" in this mode. The placement ends before onClose runs, so no
        // place callback is left waiting.
        if (placementMode)
            cancelPlacement();
        if (onClose)
            onClose();
    };
    listen.onClick = [this] {
        if (selection.size() == 1 && onListen)
            onListen(*selection.begin());
    };
    remove.onClick = [this] { removeSelection(); };
    undo.onClick = [this] {
        if (onUndo)
            onUndo();
    };
    restore.onClick = [this] {
        if (onRestoreRemoved)
            onRestoreRemoved();
    };
    // One button serves both modes; updateButtons changes its text and its enabled state to suit.
    save.onClick = [this] {
        if (placementMode)
            confirmPlacement();
        else if (onSaveBackup)
            onSaveBackup();
    };
    cancelBackup.onClick = [this] {
        if (onCancelBackup)
            onCancelBackup();
    };
    nextConflict.onClick = [this] { goToNextConflict(); };

    setWantsKeyboardFocus(true);
    setInterceptsMouseClicks(true, true);
    updateButtons();
    // The backup state can only be asked for through backupProgress, so the timer polls it 15
    // times a second.
    startTimerHz(15);
}

NordProgramMemoryPanel::~NordProgramMemoryPanel()
{
    // An open conflict chooser is modal: left behind, it would hold every other
    // window's input. It ends with the panel (the modal manager deletes it).
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*>(getChildComponent(i)))
        {
            // The loop counts down, so taking a child out does not shift the indices still to be
            // visited.
            removeChildComponent(box);
            box->exitModalState(0);
        }
}

bool NordProgramMemoryPanel::isBackupRunning() const
{
    // No function or a negative value means no backup; 0.0 already counts as running.
    return backupProgress && backupProgress() >= 0.0;
}

const std::vector<int>& NordProgramMemoryPanel::programsAt(int bankIndex, int position) const
{
    // Positions of -1 are expected here: positionAt gives them for a point outside the cells, and
    // mouse handlers pass them on through singleProgramAt.
    if (bankIndex < 0 || bankIndex > 7 || position < 0 || position > 63)
        return noPrograms();
    return positions[(size_t) bankIndex][(size_t) position];
}

void NordProgramMemoryPanel::setPrograms(std::vector<Entry> entries, int removed, bool undoable, int live)
{
    programs = std::move(entries);
    removedCount = removed;
    liveCount = live;
    canUndo = undoable;
    // The selection and the positions hold indices into the old vector, so both are emptied before
    // the new ones go in.
    selection.clear();
    anchor = -1;
    for (auto& b : positions)
        for (auto& p : b)
            p.clear();
    // Values out of range are moved to the nearest place instead of being dropped: bank 9,
    // position 70 lands in bank 7, position 63, and can make a conflict there.
    for (size_t i = 0; i < programs.size(); ++i)
        positions[(size_t) juce::jlimit(0, 7, programs[i].bank)][(size_t) juce::jlimit(0, 63, programs[i].position)]
            .push_back((int) i);

    conflictCount = 0;
    for (size_t b = 0; b < positions.size(); ++b)
    {
        // These count positions, not programs: one position with 3 programs adds 1 to each.
        int used = 0, repeated = 0;
        for (const auto& p : positions[b])
        {
            used += p.empty() ? 0 : 1;
            repeated += p.size() >= 2 ? 1 : 0;
        }
        tabs[b]->used = used;
        tabs[b]->repeated = repeated;
        tabs[b]->repaint();
        conflictCount += repeated;
    }

    // Each source is listed once, so two programs from the same container give one name.
    backupNames.clear();
    for (const auto& e : programs)
        if (e.source.trim().isNotEmpty())
            backupNames.addIfNotAlreadyThere(cutBackupExtension(e.source));

    // resized reads the visibility and text of the action buttons, so updateButtons must run
    // before it. The other methods keep this order too.
    updateButtons();
    resized();
    repaint();
}

void NordProgramMemoryPanel::setStatus(const juce::String& text, bool warning)
{
    statusText = text;
    statusIsWarning = warning;
    repaint();
}

void NordProgramMemoryPanel::setSelected(int index, bool selected)
{
    if (index < 0 || index >= (int) programs.size())
        return;
    // Changes the selection alone; the caller has to refresh the buttons and repaint, as mouseDrag
    // does.
    if (selected)
        selection.insert(index);
    else
        selection.erase(index);
}

void NordProgramMemoryPanel::beginPlacement(const juce::String& programName, int startBank,
                                            std::function<void(int, int)> place)
{
    placementMode = true;
    placementName = programName;
    // With no target yet, "Gravar" stays disabled until a position is clicked.
    placementTarget = -1;
    onPlace = std::move(place);
    selection.clear();
    statusText.clear();
    bank = juce::jlimit(0, 7, startBank);
    tabs[(size_t) bank]->setToggleState(true, juce::dontSendNotification);
    anchor = -1;
    updateButtons();
    resized();
    repaint();
    // JUCE gives keyboard focus only to a component that is on screen.
    if (isShowing())
        grabKeyboardFocus();
}

void NordProgramMemoryPanel::cancelPlacement()
{
    if (!placementMode)
        return;
    placementMode = false;
    placementTarget = -1;
    // The callback is dropped without being called; confirmPlacement moves it out beforehand.
    onPlace = nullptr;
    updateButtons();
    resized();
    repaint();
}

void NordProgramMemoryPanel::confirmPlacement()
{
    // The target holds bank and position in one number, bank * 64 + position, so valid values end
    // at 8 * 64 - 1 = 511.
    if (!placementMode || placementTarget < 0 || placementTarget >= 512)
        return;
    // The callback and the target are saved first, because cancelPlacement clears both. The call
    // comes last, with the mode already ended, so it may start another placement. Target 130 gives
    // bank 2, position 2.
    auto place = std::move(onPlace);
    onPlace = nullptr;
    const int target = placementTarget;
    cancelPlacement();
    if (place)
        place(target / 64, target % 64);
}

void NordProgramMemoryPanel::removeSelection()
{
    // The selection is not cleared here. setPrograms does that when the owner refills the panel,
    // so a removal that failed leaves it in place.
    if (!selection.empty() && onRemove)
        onRemove(std::vector<int>(selection.begin(), selection.end()));
}

void NordProgramMemoryPanel::selectBank(int b)
{
    bank = juce::jlimit(0, 7, b);
    tabs[(size_t) bank]->setToggleState(true, juce::dontSendNotification);
    // The anchor belongs to the bank being left, and a Shift range must not start from it in
    // another. The selection stays, so it can span several banks.
    anchor = -1;
    repaint();
}

int NordProgramMemoryPanel::positionAt(juce::Point<int> point) const
{
    for (int p = 0; p < 64; ++p)
        if (layout.cells[(size_t) p].contains(point))
            return p;
    return -1;
}

int NordProgramMemoryPanel::singleProgramAt(int position) const
{
    const auto& list = programsAt(bank, position);
    // An empty position and a conflict both give -1, which keeps conflicts out of drags, Shift
    // ranges and Ctrl+A.
    return list.size() == 1 ? list.front() : -1;
}

void NordProgramMemoryPanel::openConflictChooser(int p)
{
    // Remembered so that goToNextConflict goes on from here.
    focused = p;
    auto chooser = std::make_unique<ConflictChooser>(*this, bank, p, programsAt(bank, p));
    // The box takes over the chooser and becomes a child of this panel, which is how the
    // destructor finds it.
    juce::CallOutBox::launchAsynchronously(std::move(chooser), layout.cells[(size_t) juce::jlimit(0, 63, p)], this);
}

void NordProgramMemoryPanel::goToNextConflict()
{
    // The search starts just after the focused position and wraps round: from bank 7, position 63
    // the start is 512, and 512 % 512 is 0, the first position of bank A. The last of the 512
    // steps is the focused position itself, so a lone conflict is found again.
    const int start = bank * 64 + juce::jmax(focused, 0) + 1;
    for (int k = 0; k < 512; ++k)
    {
        const int q = (start + k) % 512;
        if (positions[(size_t) (q / 64)][(size_t) (q % 64)].size() < 2)
            continue;
        bank = q / 64;
        tabs[(size_t) bank]->setToggleState(true, juce::dontSendNotification);
        anchor = -1;
        repaint();
        openConflictChooser(q % 64);
        return;
    }
}

void NordProgramMemoryPanel::updateButtons()
{
    const bool running = isBackupRunning();
    const bool normal = !placementMode;
    const int selected = (int) selection.size();

    close.setButtonText(placementMode ? "Cancelar" : "Fechar");
    // A running backup blocks closing, but in placement mode the button must stay free to cancel.
    close.setEnabled(placementMode || !running);

    listen.setVisible(normal && !running);
    listen.setEnabled(selected == 1);

    remove.setButtonText(juce::String::fromUTF8("Tirar da memória")
                         + (selected > 0 ? " (" + juce::String(selected) + ")" : juce::String()));
    remove.setVisible(normal && !running);
    remove.setEnabled(selected > 0);

    undo.setVisible(normal && !running);
    undo.setEnabled(canUndo);

    restore.setButtonText("Restaurar removidos (" + juce::String(removedCount) + ")");
    restore.setVisible(normal && removedCount >= 1 && !running);

    if (placementMode)
    {
        save.setButtonText(placementTarget >= 0
                               ? "Gravar em "
                                     + NordProgramMemory::positionLabel(placementTarget / 64, placementTarget % 64)
                               : juce::String("Gravar"));
        save.setEnabled(placementTarget >= 0);
        save.getProperties().remove(iconProperty);
    }
    else
    {
        save.setButtonText(juce::String::fromUTF8("Salvar backup…"));
        // A backup can be saved only when no position holds two programs, so a single conflict
        // disables the button and gives it the lock icon.
        save.setEnabled(!running && !programs.empty() && conflictCount == 0);
        if (conflictCount > 0)
            save.getProperties().set(iconProperty, "lock");
        else
            save.getProperties().remove(iconProperty);
    }
    save.repaint();

    cancelBackup.setVisible(normal && running);
    nextConflict.setVisible(conflictCount > 0 && !running && normal);
    // The tabs are locked during a backup, as the arrow keys are in keyPressed.
    for (auto& tab : tabs)
        tab->setEnabled(placementMode || !running);
}

void NordProgramMemoryPanel::resized()
{
    const bool running = isBackupRunning();
    nordmemorypanel::LayoutFacts facts;
    facts.bounds = getLocalBounds();
    facts.backupRunning = running;
    facts.banner = conflictCount > 0 && !running && !placementMode;
    facts.missingBox = conflictCount > 0 && !placementMode;
    // The order ties each button to its entry in actionWidths and layout.actions, so both loops
    // must use this same array. A hidden button reports width 0.
    juce::TextButton* actions[] = { &restore, &undo, &remove, &listen };
    for (size_t i = 0; i < 4; ++i)
        facts.actionWidths[i] =
            actions[i]->isVisible() ? nordmemorypanel::actionButtonWidth(actions[i]->getBestWidthForHeight(44)) : 0;
    layout = nordmemorypanel::computeLayout(facts);

    close.setBounds(layout.close);
    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i]->setBounds(layout.tabs[i]);
    save.setBounds(layout.save);
    cancelBackup.setBounds(cancelBackup.isVisible() ? layout.cancelBackup : juce::Rectangle<int>());
    for (size_t i = 0; i < 4; ++i)
        actions[i]->setBounds(layout.actions[i]);
    nextConflict.setBounds(facts.banner ? layout.next : juce::Rectangle<int>());
    // The same condition as in updateButtons, so the button and its banner come and go together.
    nextConflict.setVisible(facts.banner);

    // Where the first place and the action buttons lie, for a run's log.
    if (isShowing())
    {
        auto rect = [](juce::Rectangle<int> r) {
            return juce::String(r.getX()) + "," + juce::String(r.getY()) + "," + juce::String(r.getWidth()) + ","
                   + juce::String(r.getHeight());
        };
        // The logged rectangles are relative to the panel: with an origin of 100,50, a cell at
        // 20,30 is at 120,80 on the screen.
        const auto origin = localPointToGlobal(juce::Point<int>());
        juce::Logger::writeToLog("NORD_MEMORIA: origin=" + juce::String(origin.x) + "," + juce::String(origin.y)
                                 + " lugar1=" + rect(layout.cells[0]) + " tirar=" + rect(remove.getBounds())
                                 + " desfazer=" + rect(undo.getBounds()));
    }
}

void NordProgramMemoryPanel::mouseMove(const juce::MouseEvent& e)
{
    const int p = positionAt(e.getPosition());
    // The grid is repainted only when the mouse reaches another position, not on each movement.
    // getTooltip reads the same field.
    if (p != hover)
    {
        hover = p;
        repaint(layout.grid);
    }
}

void NordProgramMemoryPanel::mouseExit(const juce::MouseEvent&)
{
    hover = -1;
    repaint(layout.grid);
}

void NordProgramMemoryPanel::mouseDown(const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    const int p = positionAt(e.getPosition());
    if (isBackupRunning() || p < 0)
        return;
    if (placementMode)
    {
        // An occupied position is accepted as well. In bank C, index 2, position 5 gives 2 * 64 +
        // 5 = 133.
        placementTarget = bank * 64 + p;
    }
    else
    {
        const auto& list = programsAt(bank, p);
        if (list.empty())
            return;
        if (list.size() >= 2)
        {
            // A press cannot tell which of several programs is meant, so the chooser asks.
            openConflictChooser(p);
            return;
        }
        const int i = list.front();
        // Shift adds the range between anchor and click, both ends included and in either
        // direction: anchor 10 and a click on 7 add 7 to 10. It deselects nothing.
        if (e.mods.isShiftDown() && anchor >= 0)
        {
            for (int q = juce::jmin(anchor, p); q <= juce::jmax(anchor, p); ++q)
                if (const int one = singleProgramAt(q); one >= 0)
                    selection.insert(one);
            dragSelects = true;
        }
        else if (selection.count(i) == 0)
        {
            selection.insert(i);
            dragSelects = true;
        }
        else
        {
            selection.erase(i);
            // The press sets what the drag after it does: one that deselected a program goes on
            // deselecting.
            dragSelects = false;
        }
    }
    anchor = p;
    updateButtons();
    resized();
    repaint();
}

void NordProgramMemoryPanel::mouseDrag(const juce::MouseEvent& e)
{
    if (isBackupRunning() || placementMode)
        return;
    const int i = singleProgramAt(positionAt(e.getPosition()));
    // A program already in the state the drag gives is passed over, so staying on one cell costs
    // no new layout.
    if (i < 0 || (selection.count(i) > 0) == dragSelects)
        return;
    setSelected(i, dragSelects);
    updateButtons();
    resized();
    repaint();
}

void NordProgramMemoryPanel::mouseDoubleClick(const juce::MouseEvent& e)
{
    // Takes the program under the mouse, not the selection, which the two presses have just
    // switched and switched back.
    const int i = singleProgramAt(positionAt(e.getPosition()));
    if (i >= 0 && !placementMode && !isBackupRunning() && onListen)
        onListen(i);
}

bool NordProgramMemoryPanel::keyPressed(const juce::KeyPress& key)
{
    // Returning true uses the key up, so it does not travel on to a parent during a backup.
    if (isBackupRunning())
        return true;
    const int code = key.getKeyCode();
    const bool ctrl = key.getModifiers().isCtrlDown();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // Adding 7 modulo 8 goes back one bank without a negative value: from A, (0 + 7) % 8 is 7,
        // bank H. This comes before the placement check, so the arrows work in both modes.
        selectBank((bank + (code == juce::KeyPress::leftKey ? 7 : 1)) % 8);
        return true;
    }
    if (placementMode)
    {
        if (code == juce::KeyPress::escapeKey)
        {
            cancelPlacement();
            if (onClose)
                onClose();
            return true;
        }
        if (code == juce::KeyPress::returnKey)
        {
            confirmPlacement();
            return true;
        }
        // Delete, Ctrl+Z and Ctrl+A have no effect here while a place is being chosen.
        return false;
    }
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        removeSelection();
        return true;
    }
    const auto letter = juce::CharacterFunctions::toLowerCase((juce::juce_wchar) code);
    if (ctrl && letter == 'z')
    {
        if (undo.isEnabled() && onUndo)
            onUndo();
        return true;
    }
    if (ctrl && letter == 'a')
    {
        // Adds the programs of the bank on show and keeps what is selected in others.
        for (int p = 0; p < 64; ++p)
            if (const int one = singleProgramAt(p); one >= 0)
                selection.insert(one);
        updateButtons();
        resized();
        repaint();
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        // Escape works in two steps: the first press clears the selection, the next one closes the
        // panel.
        if (!selection.empty())
        {
            selection.clear();
            updateButtons();
            resized();
            repaint();
        }
        else if (onClose)
        {
            onClose();
        }
        return true;
    }
    return false;
}

juce::String NordProgramMemoryPanel::getTooltip()
{
    if (hover < 0)
        return {};
    juce::StringArray lines;
    // A conflict gives one line for each of its programs.
    for (const int i : programsAt(bank, hover))
        lines.add(programs[(size_t) i].name + juce::String::fromUTF8("  ·  ") + programs[(size_t) i].source);
    return lines.joinIntoString("\n");
}

void NordProgramMemoryPanel::timerCallback()
{
    const bool running = isBackupRunning();
    // Buttons and layout are redone only when a backup starts or ends.
    if (running != lastBackupRunning)
    {
        lastBackupRunning = running;
        updateButtons();
        resized();
    }
    // While it runs, just the footer strip is redrawn at each tick, 8 pixels taller above and
    // below.
    if (running)
        repaint(layout.footerText.expanded(0, 8));
}
