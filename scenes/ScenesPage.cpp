/*
 * Shows a copy of the scene records in a list, a detail card and buttons, and passes each user
 * action to a callback. setScenes brings in new records, and the editors and buttons are then
 * filled from the selected one. Typed text lives in the editors until commitDetails hands it over,
 * which happens before the selection moves or a scene is recalled. Each editor remembers the text
 * last filled in or committed, so a refresh can tell unfinished typing from old content. One timer
 * ends both the notice and the armed save confirmation.
 */
#include "scenes/ScenesPage.h"

#include "scenes/SceneDrawing.h"
#include "scenes/SceneViewScale.h"
#include "ui/skin/TavrelLiveSkin.h"

namespace
{
// Key of the property in which each editor keeps its last filled or committed text. An editor
// whose text differs from it holds typing that is not yet committed.
const juce::Identifier written("escrito");
const juce::Colour textColour(0xfff5f3f4);
const juce::Colour accent(0xffd92b40);
const juce::Colour quiet(0xff1c1c24);

// A tempo as a number without trailing zeros ("120", "95.5").
juce::String bpmText(double bpm)
{
    auto s = juce::String(bpm, 3);
    if (s.containsChar('.'))
        s = s.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    return s;
}
} // namespace

ScenesPage::ScenesPage()
{
    setName("ScenesPage");
    loadButton.setButtonText("Carregar agora");
    clearButton.setButtonText("Limpar");
    previousButton.setButtonText(juce::String::fromUTF8("\xe2\x80\xb9 Anterior"));
    nextButton.setButtonText(juce::String::fromUTF8("Pr\xc3\xb3xima \xe2\x80\xba"));
    saveButton.setTooltip(juce::String::fromUTF8("Grava o som que est\xc3\xa1 na mesa agora nesta cena"));
    // A click on a button leaves the keyboard focus where it was (in an editor).
    for (auto* b : { &loadButton, &saveButton, &clearButton, &previousButton, &nextButton })
    {
        b->setWantsKeyboardFocus(false);
        b->setMouseClickGrabsKeyboardFocus(false);
        addAndMakeVisible(*b);
    }
    // The index is read at the time of the click, so the button follows the selection without
    // being wired again.
    loadButton.onClick = [this] { loadScene(selectedIndex); };
    previousButton.onClick = [this] { stepScene(-1); };
    nextButton.onClick = [this] { stepScene(+1); };
    saveButton.onClick = [this] { saveSoundIntoScene(); };
    clearButton.onClick = [this] {
        if (onDeleteScene && isUsed(selectedIndex))
            onDeleteScene(selectedIndex);
    };

    styleEditor(songEditor, juce::String::fromUTF8("Nome da m\xc3\xbasica"));
    styleEditor(sectionEditor, juce::String::fromUTF8("Intro, Verso, Refr\xc3\xa3o\xe2\x80\xa6"));
    styleEditor(keyEditor, {});
    styleEditor(bpmEditor, {});
    styleEditor(meterEditor, {});
    keyEditor.setInputRestrictions(4, "ABCDEFGabcdefg#b");
    bpmEditor.setInputRestrictions(6, "0123456789.");
    meterEditor.setInputRestrictions(5, "0123456789/");
    // No scene is selected yet; selected() clamps -1 to slot 0, so this call is valid before the
    // first setScenes.
    refreshButtons();
}

ScenesPage::~ScenesPage()
{
    stopTimer();
}

void ScenesPage::styleEditor(juce::TextEditor& editor, const juce::String& placeholder)
{
    editor.setMultiLine(false);
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff0d0d11));
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff2b2b36));
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xffff5a6e));
    editor.setColour(juce::TextEditor::textColourId, textColour);
    editor.setColour(juce::TextEditor::highlightColourId, accent.withAlpha(0.45f));
    editor.setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    editor.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xffff8a98));
    if (placeholder.isNotEmpty())
        editor.setTextToShowWhenEmpty(placeholder, juce::Colour(0xff8e8c99));
    // The empty mark matches the empty editor; otherwise the first refresh would take the
    // difference for typing and leave the field alone.
    editor.getProperties().set(written, juce::String());
    editor.onReturnKey = [this] { commitDetails(); };
    editor.onFocusLost = [this] { commitDetails(); };
    editor.onEscapeKey = [this] {
        // The stored text must be put back before the focus goes, because losing focus commits
        // whatever the editors hold.
        fillEditors(false);
        juce::Component::unfocusAllComponents();
    };
    // Added hidden: resized shows the editors once a used scene is selected.
    addChildComponent(editor);
}

//==============================================================================
void ScenesPage::setScenes(const SceneSlots& newRecords, int newActiveIndex)
{
    records = newRecords;
    activeIndex = newActiveIndex;
    bool selectionChanged = false;
    // This runs while there is no valid selection, as on the first call. The active scene is
    // preferred, then the first filled one, then slot 0; later refreshes leave the user's
    // selection alone.
    if (selectedIndex < 0 || selectedIndex >= kSceneSlots)
    {
        int pick = 0;
        if (activeIndex >= 0 && activeIndex < kSceneSlots)
            pick = activeIndex;
        else
            for (int i = 0; i < kSceneSlots; ++i)
                if (records[(size_t) i].filled)
                {
                    pick = i;
                    break;
                }
        selectedIndex = pick;
        selectionChanged = true;
    }
    // New records end a pending confirmation, since the scene it was given for may no longer hold
    // the same sound.
    if (confirmReplaceArmed)
    {
        dropConfirmation();
        refreshButtons();
    }
    // After a new pick the editors belong to another scene, so their text is replaced; otherwise
    // unfinished typing survives the refresh.
    fillEditors(!selectionChanged);
    // Whether the selected scene is used changes which controls show and how wide the save button
    // is, so the layout is redone with the data.
    resized();
    repaint();
}

void ScenesPage::dropConfirmation()
{
    confirmReplaceArmed = false;
    confirmTarget = -1;
}

void ScenesPage::setEditorText(juce::TextEditor& editor, const juce::String& value, bool keepTyping)
{
    const auto shown = editor.getText();
    // If the mark says "120" and the editor shows "12", the user is in the middle of an edit and
    // neither text nor mark is touched.
    if (keepTyping && shown != editor.getProperties()[written].toString())
        return;
    if (shown != value)
        editor.setText(value, false);
    editor.getProperties().set(written, value);
}

void ScenesPage::fillEditors(bool keepTyping)
{
    const auto& r = selected();
    // An unused scene has no details to edit, so the fields are emptied even when keepTyping is
    // set.
    if (!r.filled)
    {
        for (auto* e : { &songEditor, &sectionEditor, &keyEditor, &bpmEditor, &meterEditor })
        {
            e->setText({}, false);
            e->getProperties().set(written, juce::String());
        }
        return;
    }
    setEditorText(songEditor, r.song.isNotEmpty() ? r.song : r.name, keepTyping);
    // "Cena" stands for no section and is shown as an empty field, so that the placeholder
    // appears; commitDetails turns an empty field back into "Cena".
    setEditorText(sectionEditor, r.section == "Cena" ? juce::String() : r.section, keepTyping);
    setEditorText(keyEditor, r.key, keepTyping);
    setEditorText(bpmEditor, bpmText(r.bpm), keepTyping);
    setEditorText(meterEditor, r.meter, keepTyping);
}

void ScenesPage::commitDetails()
{
    if (!selected().filled || !onEditScene)
        return;
    // The texts are marked as committed before the callback. If the owner then calls setScenes,
    // the editors accept the stored values, which is how a refused or altered edit shows up on
    // screen.
    for (auto* e : { &songEditor, &sectionEditor, &keyEditor, &bpmEditor, &meterEditor })
        e->getProperties().set(written, e->getText());
    const auto& before = selected();
    // The edit goes into a copy, so fields without an editor pass through unchanged and records
    // stay as the owner gave them.
    SceneSlot copy = before;
    copy.song = songEditor.getText().trim();
    copy.section = sectionEditor.getText().trim();
    if (copy.section.isEmpty())
        copy.section = "Cena";
    copy.key = keyEditor.getText().trim();
    if (copy.key.isEmpty())
        copy.key = "C";
    const double typed = bpmEditor.getText().getDoubleValue();
    // Empty or unreadable text gives 0 and keeps the old tempo, while a positive number is
    // clamped: "20" becomes 30.
    copy.bpm = juce::jlimit(30.0, 300.0, typed > 0.0 ? typed : before.bpm);
    const auto meter = meterEditor.getText().trim();
    // A meter without a slash is ignored: typing "34" over "3/4" keeps "3/4".
    copy.meter = meter.containsChar('/') ? meter : before.meter;
    // Return and focus loss can both commit the same text, so the owner is called only for a real
    // difference. Nothing reads before after the call, as it refers into records, which setScenes
    // may overwrite.
    if (copy.song != before.song || copy.section != before.section || copy.key != before.key || copy.bpm != before.bpm
        || copy.meter != before.meter)
        onEditScene(selectedIndex, copy);
}

//==============================================================================
void ScenesPage::selectScene(int index)
{
    if (index < 0 || index >= kSceneSlots || index == selectedIndex)
        return;
    // This must come before the index changes, because commitDetails stores the editor texts in
    // whichever scene is selected.
    commitDetails();
    selectedIndex = index;
    dropConfirmation();
    refreshButtons();
    fillEditors(false);
    resized();
    repaint();
}

void ScenesPage::recall(int index)
{
    // Pending edits reach the owner before the recall. onLoadScene is called unchecked, so callers
    // test it first.
    commitDetails();
    showResult(onLoadScene(index), "Cena carregada");
}

void ScenesPage::loadScene(int index)
{
    if (!onLoadScene || !isUsed(index))
        return;
    recall(index);
}

void ScenesPage::stepScene(int direction)
{
    const int current = currentSceneIndex ? currentSceneIndex() : activeIndex;
    // With no current scene the search starts at slot 0 and runs upwards, whatever the direction.
    int i = 0;
    if (current >= 0 && current < kSceneSlots)
    {
        i = current + direction;
        // Unused slots are skipped, with no wrap at the ends. With scenes 0, 2 and 5 used, +1 from
        // 2 lands on 5, and +1 from 5 runs out and does nothing.
        while (i >= 0 && i < kSceneSlots && !isUsed(i))
            i += direction;
    }
    else
        while (i < kSceneSlots && !isUsed(i))
            ++i;
    if (i < 0 || i >= kSceneSlots)
        return;
    // The selection moves even when there is no load callback, so the page can still be browsed.
    selectScene(i);
    if (onLoadScene)
        recall(i);
}

void ScenesPage::saveSoundIntoScene()
{
    if (!onSaveScene)
        return;
    // A used scene is overwritten only by a second press while the confirmation is armed for that
    // same scene; an unused one is saved at once.
    if (selected().filled && !confirmationCounts())
    {
        confirmReplaceArmed = true;
        confirmTarget = selectedIndex;
        refreshButtons();
        startTimer(4000);
        repaint();
        return;
    }
    if (confirmReplaceArmed)
    {
        dropConfirmation();
        refreshButtons();
    }
    // Copied first, so the message names the scene that was saved even if the callback changes the
    // selection.
    const int index = selectedIndex;
    showResult(onSaveScene(index), "Som salvo na cena " + scenedraw::twoDigits(index));
}

void ScenesPage::showResult(SceneResult result, const juce::String& successText)
{
    int ms = 5000;
    switch (result)
    {
        case SceneResult::Ok:
            noticeText = successText;
            ms = 3000;
            break;
        case SceneResult::Busy: noticeText = "Aguarde o timbre terminar de carregar"; break;
        case SceneResult::NotSaved:
            noticeText = juce::String::fromUTF8("N\xc3\xa3o foi poss\xc3\xadvel gravar em disco");
            break;
        case SceneResult::Unavailable:
            noticeText = juce::String::fromUTF8("O motor de som ainda n\xc3\xa3o iniciou");
            break;
        case SceneResult::PageDamaged:
            noticeText = juce::String::fromUTF8("A p\xc3\xa1gina desta cena est\xc3\xa1 inv\xc3\xa1lida");
            break;
        case SceneResult::Empty:
        // These results show nothing and leave an earlier notice and its timer running.
        default: return;
    }
    noticeIsError = result != SceneResult::Ok;
    // This restarts the timer shared with the save confirmation, so the last one to start it sets
    // when both end.
    startTimer(ms);
    repaint();
}

void ScenesPage::timerCallback()
{
    // Stopping here makes the repeating timer fire once per start.
    stopTimer();
    noticeText.clear();
    if (confirmReplaceArmed)
    {
        dropConfirmation();
        refreshButtons();
    }
    repaint();
}

void ScenesPage::refreshButtons()
{
    for (auto* b : { &loadButton, &saveButton, &clearButton, &previousButton, &nextButton })
    {
        b->setLookAndFeel(nullptr);
        b->setColour(juce::TextButton::textColourOffId, textColour);
        b->setColour(juce::TextButton::textColourOnId, textColour);
    }
    loadButton.setColour(juce::TextButton::buttonColourId, accent);
    for (auto* b : { &previousButton, &nextButton, &clearButton })
        b->setColour(juce::TextButton::buttonColourId, quiet);
    const bool confirm = confirmationCounts();
    const bool used = selected().filled;
    // The save button is highlighted when it needs attention: while a confirmation waits, or when
    // the scene is still empty.
    saveButton.setColour(juce::TextButton::buttonColourId, confirm || !used ? accent : quiet);
    saveButton.setButtonText(confirm ? "Confirmar: substituir o som"
                             : used  ? "Salvar som atual aqui"
                                     : "Salvar som atual nesta cena");
    loadButton.setButtonText(selectedIndex == activeIndex ? "Recarregar" : "Carregar agora");
}

//==============================================================================
ScenesPageLayout ScenesPage::computeLayout() const
{
    return computeScenesPageLayout(getLocalBounds(), sceneUiScale(*this), selected().filled);
}

int ScenesPage::rowAt(juce::Point<int> p) const
{
    // Hit testing recomputes the same layout that resized uses, so no stored rectangles can go
    // stale.
    const auto l = computeLayout();
    for (int i = 0; i < kSceneSlots; ++i)
        if (l.rows[(size_t) i].contains(p))
            return i;
    return -1;
}

void ScenesPage::resized()
{
    const float u = sceneUiScale(*this);
    const auto l = computeLayout();
    const bool used = selected().filled;
    const auto font = TavrelLiveSkin::font(1, sceneview::sizeAtLeast(12.0f, 19, u));
    const std::pair<juce::TextEditor*, juce::Rectangle<int>> fields[] = { { &songEditor, l.song },
                                                                          { &sectionEditor, l.section },
                                                                          { &keyEditor, l.key },
                                                                          { &bpmEditor, l.bpm },
                                                                          { &meterEditor, l.meter } };
    for (const auto& [editor, r] : fields)
    {
        editor->setFont(font);
        // setFont affects text entered later, so the existing text needs the new font applied as
        // well.
        editor->applyFontToAllText(font);
        editor->setIndents(sceneview::px(12, u), sceneview::px(8, u));
        editor->setBounds(r);
        editor->setVisible(used);
    }
    loadButton.setBounds(l.loadButton);
    saveButton.setBounds(l.saveButton);
    clearButton.setBounds(l.clearButton);
    previousButton.setBounds(l.previousButton);
    nextButton.setBounds(l.nextButton);
    loadButton.setVisible(used);
    clearButton.setVisible(used);
    refreshButtons();
}

void ScenesPage::mouseMove(const juce::MouseEvent& e)
{
    const int row = rowAt(e.getEventRelativeTo(this).getPosition());
    // Moves within one row stop here, so the page repaints only when the highlighted row changes.
    if (row == hoverIndex)
        return;
    hoverIndex = row;
    setMouseCursor(row >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ScenesPage::mouseExit(const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void ScenesPage::mouseDown(const juce::MouseEvent& e)
{
    const int row = rowAt(e.getEventRelativeTo(this).getPosition());
    if (row < 0)
    {
        // A click beside the list takes the focus from an editor, which commits its text through
        // onFocusLost.
        juce::Component::unfocusAllComponents();
        return;
    }
    selectScene(row);
    // Clicking a used row recalls it even if it was already selected, since selectScene returns
    // early then; an unused row is just selected.
    if (isUsed(row))
        loadScene(row);
}
