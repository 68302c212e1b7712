// The setlist editor of the performance session panel: the ten scenes as
// cells, the selected scene's song details and the service's setlist grouped
// by song. Edits change the panel's copies and leave through the callbacks;
// the owner's refresh brings back what the store accepted.
#include "scenes/PerformancePalette.h"
#include "scenes/PerformanceSessionModel.h"
#include "scenes/PerformanceSessionPanel.h"

namespace pal = perfsession::palette;
namespace draw = perfsession::paint;
using perfsession::SetlistLayout;

namespace
{
// The labels drawn above the detail editors, in their order.
const char* const fieldLabels[] = { "MÚSICA", "NOME DA CENA", "TOM", "BPM", "COMPASSO", "SEÇÃO", "TRANSIÇÃO (S)",
                                    "DURAÇÃO (S)" };

// The strip for a card's title, inset 12 at the sides and 5 at the top. Sizes are clamped at zero:
// with maxHeight 17, a card of 200 by 100 gives 176 by 17 and one of 20 by 12 gives 0 by 2.
juce::Rectangle<int> cardTitleArea(juce::Rectangle<int> card, int maxHeight)
{
    return { card.getX() + 12, card.getY() + 5, juce::jmax(card.getWidth() - 24, 0),
             juce::jmin(juce::jmax(card.getHeight() - 10, 0), maxHeight) };
}
} // namespace

// Places the editor's controls from one computed layout, which paintSetlistEditor and
// editorMouseDown then reuse. The layout depends on setlist.size, so an edit that changes the size
// has to run resized before rows are painted or clicked.
void PerformanceSessionPanel::layoutSetlistEditor()
{
    editor = perfsession::layoutSetlist(getLocalBounds(), setlist.size);
    for (int i = 0; i < perfsession::numDetailFields; ++i)
        editors[(size_t) i].setBounds(editor.fields[(size_t) i]);
    editors[serviceNameEditor].setBounds(editor.serviceName);
    const std::pair<ButtonId, juce::Rectangle<int>> placed[] = {
        { saveDetailsButton, editor.saveDetails },     { importServiceButton, editor.importService },
        { exportServiceButton, editor.exportService }, { redoButton, editor.redo },
        { undoButton, editor.undo },                   { deleteSceneButton, editor.deleteScene },
        { captureSceneButton, editor.captureScene },   { loadSceneButton, editor.loadScene },
        { addToSetlistButton, editor.addToSetlist },   { removeButton, editor.remove },
        { moveUpButton, editor.up },                   { moveDownButton, editor.down }
    };
    for (const auto& [id, area] : placed)
        getButton(id).setBounds(area);
}

void PerformanceSessionPanel::paintSetlistEditor(juce::Graphics& g)
{
    // The accented letters are spelled as UTF-8 bytes. A hex escape swallows every hex digit that
    // follows it, so a letter from a to f directly after one would need a split literal.
    draw::text(g, perfsession::utf8("SESS\xc3\x83O / SETLIST"), editor.title, pal::text, draw::font(21.0f, true));
    draw::text(g, perfsession::utf8("Organize o culto por m\xc3\xbasicas e cenas; cada cena guarda um snapshot completo."),
               editor.subtitle, pal::muted, draw::font(10.0f, false));

    // The ten scenes of the project.
    if (!editor.scenesCard.isEmpty())
    {
        drawCard(g, editor.scenesCard, false, 8.0f);
        draw::text(g, "CENAS DO PROJETO", cardTitleArea(editor.scenesCard, 17), pal::accent, draw::font(8.5f, true));
        for (int i = 0; i < kSceneSlots; ++i)
        {
            const auto c = editor.cells[(size_t) i];
            if (c.getWidth() <= 0 || c.getHeight() <= 0)
                continue;
            const auto& slot = slots[(size_t) i];
            const bool selected = i == selectedIndex;
            const auto r = c.toFloat();
            g.setGradientFill(juce::ColourGradient(selected ? pal::highlightTop : pal::cardTop, 0.0f, r.getY(),
                                                   selected ? pal::highlightBottom : pal::cardBottom, 0.0f, r.getBottom(),
                                                   false));
            g.fillRoundedRectangle(r, 6.0f);
            g.setColour(selected ? pal::accent.withAlpha(0.72f) : pal::outline);
            g.drawRoundedRectangle(r.reduced(0.5f), 6.0f, selected ? 1.2f : 0.8f);
            // The first match wins: active, prepared, filled, empty. A scene that is both active
            // and filled therefore shows the active colour.
            g.setColour(i == activeIndex ? pal::activeScene
                        : i == targetIndex ? pal::preparedScene
                        : slot.filled      ? pal::accent
                                           : pal::muted);
            g.fillEllipse((float) c.getX() + 8.0f, (float) c.getY() + (float) c.getHeight() / 2.0f - 2.5f, 5.0f, 5.0f);
            // Splits the text height into two lines, the first getting half, but at least 13 while
            // there is room. A cell 40 high leaves 34, split 17 and 17; 22 leaves 16, split 13 and
            // 3; 14 leaves 8 for the first line and nothing for the second.
            const int inner = juce::jmax(c.getHeight() - 6, 0);
            const int a = juce::jmin(inner, juce::jmax(inner / 2, 13));
            const juce::Rectangle<int> first(c.getX() + 18, c.getY() + 3, juce::jmax(c.getWidth() - 36, 0), a);
            // Details can be saved for an unfilled slot, so one that already has a song shows that
            // song instead of SLOT VAZIO.
            const auto title = !slot.filled && slot.song.trim().isEmpty() ? juce::String("SLOT VAZIO")
                                                                          : perfsession::songTitle(slot, i);
            draw::fitted(g, juce::String(i + 1) + "  " + title, first, pal::text, draw::font(9.4f, true));
            draw::fitted(g, slot.filled ? perfsession::sectionTitle(slot, i) : "Cena " + juce::String(i + 1),
                         first.withY(first.getBottom()).withHeight(inner - a), pal::muted, draw::font(8.1f, false));
        }
    }

    // The selected scene's details.
    if (!editor.detailsCard.isEmpty())
    {
        drawCard(g, editor.detailsCard, false, 8.0f);
        const auto title = perfsession::isSlotIndex(selectedIndex) ? "DETALHES DA CENA " + juce::String(selectedIndex + 1)
                                                    : juce::String("DETALHES DA CENA");
        draw::text(g, title, cardTitleArea(editor.detailsCard, 17), pal::accent, draw::font(8.5f, true));
        for (int i = 0; i < perfsession::numDetailFields; ++i)
        {
            const auto f = editor.fields[(size_t) i];
            draw::text(g, perfsession::utf8(fieldLabels[i]), { f.getX(), f.getY() - 13, f.getWidth(), 12 }, pal::muted,
                       draw::font(7.8f, true));
        }
    }

    // The service's setlist.
    if (!editor.setlistCard.isEmpty())
    {
        const auto& k = editor.setlistCard;
        drawCard(g, k, false, 8.0f);
        g.setColour(pal::accent.withAlpha(0.78f));
        g.drawRoundedRectangle(k.toFloat().reduced(0.5f), 8.0f, 1.0f);
        const auto titleArea = cardTitleArea(k, 22);
        draw::text(g, "CULTO / SETLIST", titleArea, pal::accent, draw::font(8.5f, true));
        draw::text(g, perfsession::setlistCountText(slots, setlist), titleArea, pal::muted, draw::font(8.0f, false),
                   juce::Justification::centredRight);

        // Numbers the song blocks, not the distinct songs: for the keys a, a, b, a the rows show
        // 01, a marker, 02 and 03. The count goes up before rows without area are skipped, so the
        // rows that are drawn keep their right number.
        int song = 0;
        for (int p = 0; p < setlist.size; ++p)
        {
            const int s = setlist.scenes[(size_t) p];
            const bool newSong = p == 0 || perfsession::songKey(slots, s) != perfsession::songKey(slots, setlist.scenes[(size_t) p - 1]);
            if (newSong)
                ++song;
            const auto row = editor.rows[(size_t) p];
            if (row.getWidth() <= 0 || row.getHeight() <= 0 || !perfsession::isSlotIndex(s))
                continue;
            if (p == selectedPosition)
            {
                g.setColour(pal::selectedRow);
                g.fillRoundedRectangle(row.toFloat(), 5.0f);
            }
            const int nw = juce::jmin(row.getWidth(), 29);
            draw::text(g, newSong ? juce::String(song).paddedLeft('0', 2) : perfsession::utf8("\xe2\x86\xb3"), row.withWidth(nw),
                       s == activeIndex ? pal::activeScene : pal::accent, draw::font(9.0f, true),
                       juce::Justification::centred);
            juce::Rectangle<int> column(row.getX() + nw + 4, row.getY() + 3, juce::jmax(row.getWidth() - nw - 8, 0),
                                        juce::jmax(row.getHeight() - 6, 0));
            const auto& slot = slots[(size_t) s];
            // removeFromTop shortens column, so a block's first row has the section below the song
            // title, while its later rows give the section the full height.
            if (newSong)
                draw::fitted(g, perfsession::upper(perfsession::songTitle(slot, s)),
                             column.removeFromTop(juce::jmin(column.getHeight(), 13)), pal::accent, draw::font(8.1f, true));
            draw::fitted(g, perfsession::sectionTitle(slot, s), column, pal::text, draw::font(9.8f, true));
        }

        if (setlist.size == 0)
        {
            // The frame starts 64 below the card's top and is 200 less high than the card, down to
            // zero. A card 300 high gives bh 100, with 28 for the title and 60 for the hint; at bh
            // 40 or less the hint has no height and is left out.
            const int bh = juce::jmax(juce::jmax(k.getHeight() - 128, 0) - 72, 0);
            const juce::Rectangle<int> box(k.getX() + 24, k.getY() + 64, juce::jmax(k.getWidth() - 48, 0), bh);
            g.setColour(juce::Colours::white.withAlpha(0.11f));
            g.drawRoundedRectangle(box.toFloat(), 7.0f, 1.0f);
            const int top = juce::jmin(bh, 28);
            draw::text(g, "SETLIST VAZIA", box.withHeight(top), pal::text.withAlpha(0.74f), draw::font(12.0f, true),
                       juce::Justification::centredBottom);
            const juce::Rectangle<int> hint(box.getX() + 14, box.getY() + top + 6, juce::jmax(box.getWidth() - 28, 0),
                                            juce::jmax(bh - top - 12, 0));
            if (!hint.isEmpty())
            {
                g.setColour(pal::muted);
                g.setFont(draw::font(9.5f, false));
                g.drawFittedText(perfsession::utf8("Defina a m\xc3\xbasica da cena e use + SETLIST para montar o culto."), hint,
                                 juce::Justification::centred, 3);
            }
        }
        draw::text(g, perfsession::totalDurationText(slots, setlist), editor.totalDuration, pal::muted,
                   draw::font(8.5f, false));
    }
}

// Selects by scene cell or setlist row, trying the cells first; a click elsewhere keeps the
// selection. Both cases set slot and position together, since the detail editors use selectedIndex
// while removing and moving use selectedPosition.
void PerformanceSessionPanel::editorMouseDown(juce::Point<int> p)
{
    bool hit = false;
    for (int i = 0; i < kSceneSlots && !hit; ++i)
        if (editor.cells[(size_t) i].contains(p))
        {
            selectedIndex = i;
            selectedPosition = setlist.firstPositionOf(i);
            hit = true;
        }
    for (int row = 0; row < setlist.size && !hit; ++row)
        if (editor.rows[(size_t) row].contains(p))
        {
            // Keeps the clicked row, even if the same scene has an earlier entry.
            selectedPosition = row;
            selectedIndex = setlist.scenes[(size_t) row];
            hit = true;
        }
    if (!hit)
        return;
    // Forced, so that clicking the same scene again also replaces unsaved typing with the stored
    // texts.
    loadDetailsEditors(true);
    refreshEditorButtons();
    repaint();
}

// Fills the editors from the selected slot. detailsIndex records whose texts they hold, which lets
// an unforced call tell a mere refresh from a change of scene. Outside the editor view nothing is
// loaded, which is why setViewMode forces a load on entering.
void PerformanceSessionPanel::loadDetailsEditors(bool forced)
{
    if (viewMode != 1 || !perfsession::isSlotIndex(selectedIndex))
        return;
    if (!forced && detailsIndex == selectedIndex)
        return; // text being typed survives a refresh
    const auto texts = perfsession::detailTexts(slots[(size_t) selectedIndex], selectedIndex);
    for (int i = 0; i < perfsession::numDetailFields; ++i)
        editors[(size_t) i].setText(texts[i], juce::dontSendNotification);
    editors[serviceNameEditor].setText(setlist.name, juce::dontSendNotification);
    detailsIndex = selectedIndex;
}

// Derives the enabled states from the selection and the setlist, so it has to run after either
// changes. Undo and redo are set through setHistoryButtons instead.
void PerformanceSessionPanel::refreshEditorButtons()
{
    const bool valid = perfsession::isSlotIndex(selectedIndex);
    const bool filled = valid && slots[(size_t) selectedIndex].filled;
    const bool positionValid = selectedPosition >= 0 && selectedPosition < setlist.size;
    const auto [first, last] = perfsession::songBlockAt(slots, setlist, selectedPosition);
    auto& load = getButton(loadSceneButton);
    load.setEnabled(valid);
    load.setButtonText(valid && !filled ? "PREPARAR NOVA" : "CARREGAR CENA");
    getButton(deleteSceneButton).setEnabled(filled);
    getButton(addToSetlistButton).setEnabled(filled && setlist.firstPositionOf(selectedIndex) < 0);
    getButton(removeButton).setEnabled(positionValid);
    // A block can move up unless it starts the list, and down unless it ends it: in a list of 5,
    // the block 2 to 4 can move up, but 4 + 1 is not below 5. An invalid position yields (-1, -1),
    // for which the second test alone would pass in a non-empty list, hence positionValid.
    getButton(moveUpButton).setEnabled(positionValid && first > 0);
    getButton(moveDownButton).setEnabled(positionValid && last + 1 < setlist.size);
    getButton(captureSceneButton).setEnabled(valid);
    getButton(saveDetailsButton).setEnabled(valid);
}

// Gathers the texts in the order applyDetailTexts expects, changes the panel's own copy and
// reports it, then commits the service name too.
void PerformanceSessionPanel::saveDetails()
{
    if (!perfsession::isSlotIndex(selectedIndex))
        return;
    juce::StringArray texts;
    for (int i = 0; i < perfsession::numDetailFields; ++i)
        texts.add(editors[(size_t) i].getText());
    // A reference into slots: the owner receives the panel's own record, and a setScenes call from
    // inside the callback overwrites it while the owner still holds the reference.
    auto& slot = slots[(size_t) selectedIndex];
    perfsession::applyDetailTexts(slot, texts);
    if (onEditScene)
        onEditScene(selectedIndex, slot);
    commitSetlistName();
    repaint();
}

// Compares the cleaned name with the stored one, so Return, focus loss and saveDetails can all
// call it without sending the same change twice.
void PerformanceSessionPanel::commitSetlistName()
{
    const auto name = perfsession::serviceName(editors[serviceNameEditor].getText());
    if (name == setlist.name)
        return;
    setlist.name = name;
    if (onSetlistChanged)
        onSetlistChanged(setlist);
    repaint(editor.setlistCard);
}

void PerformanceSessionPanel::addSelectedToSetlist()
{
    if (!perfsession::isSlotIndex(selectedIndex))
        return;
    // The returned position becomes the selection; it is -1 when the slot could not be added.
    selectedPosition = perfsession::addToSetlist(setlist, slots, selectedIndex);
    if (onSetlistChanged)
        onSetlistChanged(setlist);
    refreshEditorButtons();
    resized();
    repaint();
}

void PerformanceSessionPanel::removeSelectedPosition()
{
    if (selectedPosition < 0 || selectedPosition >= setlist.size)
        return;
    setlist.removeAt(selectedPosition);
    // The position number stays, so the entry that followed is selected next; past the end it
    // falls back to the last entry, and to -1 when the list is empty.
    selectedPosition = juce::jmin(selectedPosition, setlist.size - 1);
    setlistEdited();
}

void PerformanceSessionPanel::moveSelectedSong(int direction)
{
    if (selectedPosition < 0 || selectedPosition >= setlist.size)
        return;
    // Remembered before the move because positions change with it; the selection is found again by
    // slot afterwards, as pos is by the active scene.
    const int slot = setlist.scenes[(size_t) selectedPosition];
    if (!perfsession::moveSongBlock(setlist, slots, selectedPosition, direction))
        return;
    if (perfsession::isSlotIndex(activeIndex))
        if (const int p = setlist.firstPositionOf(activeIndex); p >= 0)
            setlist.pos = p;
    selectedPosition = setlist.firstPositionOf(slot);
    setlistEdited();
}

// The callback comes first, because the owner may answer it with setScenes; the buttons and the
// layout are then computed from the setlist that results.
void PerformanceSessionPanel::setlistEdited()
{
    if (onSetlistChanged)
        onSetlistChanged(setlist);
    refreshEditorButtons();
    resized();
    repaint();
}
