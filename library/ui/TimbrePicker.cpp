/*
 * Builds a full-window instrument chooser: a search box, a column of filter buttons, a list of
 * sounds and a pane with details of the selected one. User input changes the model's filter
 * fields, rebuildRows() lets the model work out the visible rows, and updateDetailButtons() then
 * derives the state of the buttons from the selection. Loading, downloading, auditioning and
 * closing are left to callbacks the owner sets, and these are tested before use. The selection
 * lives in the list box as a row number, so code that replaces the rows has to go through
 * rebuildRows(). Painting takes its geometry from the bounds that resized() stored last. The end
 * of the code holds the kind colours and small vector pictures used for channels and sounds.
 */
#include "library/ui/TimbrePicker.h"

#include "ui/skin/NordLookAndFeel.h"

namespace
{
const juce::Colour accent(0xffd92b40), accentPink(0xffff5a6e), muted(0xffa3a1ad), textColour(0xfff5f3f4),
    installedGreen(0xff3ddc84);

juce::Font boldFont(float h) { return juce::Font(h, juce::Font::bold); }

// Whole-pixel trimming that stops at zero.
int less(int value, int amount) { return juce::jmax(0, value - amount); }

// The position in this table is the filter's identity: 0 to 2 are list modes, 3 to 9 are families,
// and the same numbers go into model.mode and model.family and pick the icon. Reordering a caption
// therefore changes what its button does. The text is UTF-8 and has to pass through
// String::fromUTF8.
const char* const filterCaptions[] = { "Todos", "Favoritos", "Recentes", "Pianos", "\xc3\x93rg\xc3\xa3os", "Pads", "Bells",
                                       "Strings", "Leads", "Plugins" };

// Takes the outer radius first, while Path::addStar wants the inner one first, hence the swapped
// arguments in the call.
juce::Path starPath(juce::Point<float> c, float outer, float inner)
{
    juce::Path p;
    p.addStar(c, 5, inner, outer, 0.0f);
    return p;
}

// Draws in whatever colour the caller has set on g, so the caller picks the colour for the on and
// off states. The index is that of filterCaptions; index 9 lands in the default branch.
void drawFilterIcon(juce::Graphics& g, int index, juce::Rectangle<float> r)
{
    const float s = 1.3f;
    juce::Path p;
    switch (index)
    {
        case 0:
            // Three bars, 1.2 px thick, centred at 25, 50 and 75 percent of the height.
            for (int i = 0; i < 3; ++i)
                p.addRectangle(r.getX() + 1, r.getY() + r.getHeight() * (0.25f + 0.25f * (float) i) - 0.6f, r.getWidth() - 2, 1.2f);
            g.fillPath(p);
            return;
        case 1:
            g.strokePath(starPath(r.getCentre(), r.getWidth() * 0.52f, r.getWidth() * 0.22f), juce::PathStrokeType(s));
            return;
        case 2:
            g.drawEllipse(r.reduced(1.5f), s);
            g.drawLine(r.getCentreX(), r.getCentreY(), r.getCentreX(), r.getY() + r.getHeight() * 0.28f, s);
            g.drawLine(r.getCentreX(), r.getCentreY(), r.getRight() - r.getWidth() * 0.3f, r.getCentreY(), s);
            return;
        case 3:
        case 4:
        {
            // Index 3 gets one flat keyboard, index 4 two stacked ones, so the taller pair is
            // trimmed less at the top and bottom.
            auto kb = r.reduced(0.5f, r.getHeight() * (index == 3 ? 0.22f : 0.08f));
            for (int k = 0; k < (index == 3 ? 1 : 2); ++k)
            {
                // removeFromTop() shrinks kb as it goes. With an 18 px icon kb is about 15.1 px
                // high: the first row takes 45 percent (6.8), the gap takes 15 percent of what
                // remains (1.2), and the second row takes the other 7.1. The gap must be cut after
                // the first row and before the second.
                auto row = index == 3 ? kb : kb.removeFromTop(kb.getHeight() * (k == 0 ? 0.45f : 1.0f));
                if (index == 4 && k == 0)
                    kb.removeFromTop(kb.getHeight() * 0.15f);
                g.drawRect(row, s);
                for (int i = 1; i < 4; ++i)
                    g.drawVerticalLine((int) (row.getX() + row.getWidth() * (float) i / 4.0f), row.getY(), row.getBottom());
            }
            return;
        }
        case 5:
        case 8:
            for (int i = 0; i < 5; ++i)
            {
                // Multiplying by 3 modulo 5 shuffles the steps into 0, 3, 1, 4, 2, which gives
                // uneven bar heights of 0.30, 0.72, 0.44, 0.86 and 0.58 of the icon without a
                // table.
                const float h = r.getHeight() * (0.3f + 0.14f * (float) ((i * 3) % 5));
                g.fillRect(r.getX() + r.getWidth() * (0.1f + 0.18f * (float) i), r.getBottom() - h, r.getWidth() * 0.1f, h);
            }
            return;
        case 6:
            p.startNewSubPath(r.getX() + r.getWidth() * 0.2f, r.getBottom() - r.getHeight() * 0.25f);
            p.quadraticTo(r.getX() + r.getWidth() * 0.25f, r.getY(), r.getCentreX(), r.getY() + 1);
            p.quadraticTo(r.getRight() - r.getWidth() * 0.25f, r.getY(), r.getRight() - r.getWidth() * 0.2f,
                          r.getBottom() - r.getHeight() * 0.25f);
            p.closeSubPath();
            g.strokePath(p, juce::PathStrokeType(s));
            g.fillEllipse(r.getCentreX() - 1.5f, r.getBottom() - r.getHeight() * 0.22f, 3.0f, 3.0f);
            return;
        case 7:
            for (int i = 0; i < 4; ++i)
            {
                const float x = r.getX() + r.getWidth() * (0.2f + 0.2f * (float) i);
                g.drawLine(x, r.getBottom() - 1, x + r.getWidth() * 0.15f, r.getY() + 1, s);
            }
            return;
        default:
            g.drawRoundedRectangle(r.reduced(r.getWidth() * 0.22f, r.getHeight() * 0.18f), 2.0f, s);
            g.drawLine(r.getX(), r.getCentreY(), r.getX() + r.getWidth() * 0.22f, r.getCentreY(), s);
            g.drawLine(r.getRight() - r.getWidth() * 0.22f, r.getCentreY(), r.getRight(), r.getCentreY(), s);
            return;
    }
}

// Keeps the text on one line: it is squeezed horizontally down to minScale first and shortened
// with an ellipsis if that is still too wide.
void fitLine(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, float minScale)
{
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1, minScale);
}
} // namespace

//==============================================================================
class TimbrePicker::SearchBox : public juce::TextEditor
{
public:
    explicit SearchBox(TimbrePicker& p) : picker(p) {}
    // The picker sees a key before the editor does, so that the arrows, Enter and Escape steer the
    // list while the caret stays in the search box. Keys it declines are ordinary text editing.
    bool keyPressed(const juce::KeyPress& key) override
    {
        return picker.navigationKey(key) || juce::TextEditor::keyPressed(key);
    }

private:
    TimbrePicker& picker;
};

class TimbrePicker::PickerListBox : public juce::ListBox
{
public:
    // The picker itself is the list's model, which is why its destructor has to unhook it from the
    // list.
    explicit PickerListBox(TimbrePicker& p) : juce::ListBox("timbres", &p), picker(p) {}
    bool keyPressed(const juce::KeyPress& key) override
    {
        if (picker.navigationKey(key))
            return true;
        // Typing in the list goes on in the search box.
        const auto c = key.getTextCharacter();
        // Character codes below 32 are control characters, or 0 for keys without text such as Page
        // Down, and 127 is Delete. Those, and keys pressed with Ctrl, stay with the list box. A
        // space counts as text and goes to the search.
        if (c >= 32 && c != 127 && !key.getModifiers().isCtrlDown())
        {
            auto& box = picker.getSearchBox();
            // Focus moves first so that the following keystrokes reach the box directly; this one
            // has already been delivered to the list and must be inserted by hand. The insertion
            // counts as a text change and so leads to a rebuild of the rows.
            box.grabKeyboardFocus();
            box.insertTextAtCaret(juce::String::charToString(c));
            return true;
        }
        return juce::ListBox::keyPressed(key);
    }

private:
    TimbrePicker& picker;
};

class TimbrePicker::FilterButton : public juce::TextButton
{
public:
    FilterButton(int i) : juce::TextButton(juce::String::fromUTF8(filterCaptions[i])), index(i) {}
    // Position in filterCaptions, fixed for the button's life; updateFilterButtons() compares it
    // with the model's mode or family.
    const int index;

    void paintButton(juce::Graphics& g, bool hovered, bool down) override
    {
        const bool on = getToggleState();
        const bool desktop = isDesktopShell(this);
        auto r = getLocalBounds().toFloat().reduced(1.0f);
        g.setOpacity(isEnabled() ? 1.0f : 0.42f);
        if (on)
        {
            // Families, from index 3 on, light up with a tinted background, while the three modes
            // stay neutral and show their state by a pink icon instead. A mode and a family can be
            // lit together, and this keeps them apart.
            g.setColour(index >= 3 ? accent.withAlpha(0.14f) : juce::Colour(0xff23232c));
            g.fillRoundedRectangle(r, 7.0f);
            // The marker bar is capped at 14 px on the desktop shell; elsewhere it grows with the
            // button. A 40 px button has a 38 px inner area, giving 14 px and 22 px.
            const float barH = desktop ? juce::jmin(r.getHeight() - 8.0f, 14.0f) : r.getHeight() - 16.0f;
            g.setColour(index <= 2 ? muted : accentPink);
            g.fillRoundedRectangle(r.getX(), r.getCentreY() - barH / 2, desktop ? 2.0f : 3.0f, barH, 1.0f);
        }
        else if (hovered || down)
        {
            g.setColour(juce::Colour(0xff23232c));
            g.fillRoundedRectangle(r, 7.0f);
        }
        // The filter column shrinks with the panel, so below 136 px the icon, margins and largest
        // font size are all reduced to leave room for the caption.
        const bool narrow = getWidth() < 136;
        const float icon = narrow ? 15.0f : 18.0f;
        const float ix = r.getX() + (narrow ? 7.0f : 14.0f);
        const auto text = on ? textColour : muted;
        g.setColour((on && index <= 2 ? accentPink : text).withMultipliedAlpha(0.92f));
        drawFilterIcon(g, index, { ix, r.getCentreY() - icon / 2, icon, icon });
        // The font follows the height within limits: a 40 px button gives 0.37 * 38 = 14.06, cut
        // to 14, and a 30 px button gives 10.36, raised to 11.5.
        const float size = juce::jlimit(11.5f, narrow ? 13.0f : 14.0f, 0.37f * r.getHeight());
        g.setColour(text);
        g.setFont(juce::Font(size, on ? juce::Font::bold : juce::Font::plain));
        // Text starts after the icon: 1 + 14 + 18 + 8 = 41 px in a wide button and 1 + 7 + 15 + 5
        // = 28 px in a narrow one.
        const int tx = (int) (ix + icon + (narrow ? 5.0f : 8.0f));
        g.drawFittedText(getButtonText(), tx, 0, juce::jmax(0, getWidth() - tx - 4), getHeight(),
                         juce::Justification::centredLeft, 1, narrow ? 0.86f : 0.94f);
    }
};

//==============================================================================
TimbrePicker::TimbrePicker(std::vector<TimbrePickerEntry> entries, int currentId, juce::StringArray favourites,
                           juce::StringArray recents, bool channelHasOtherContent)
{
    // The model is filled before the widgets exist because the first rebuildRows(), near the end
    // of this constructor, reads these fields.
    model.setEntries(std::move(entries));
    model.currentId = currentId;
    model.favourites = std::move(favourites);
    model.recents = std::move(recents);
    // Ids above 1 are treated as real sounds throughout this class. Id 1 is what the remove button
    // loads, so with id 1 or lower there is something to remove just when the caller says the
    // channel holds other content.
    removeVisible = currentId > 1 || channelHasOtherContent;

    search = std::make_unique<SearchBox>(*this);
    search->setTextToShowWhenEmpty("Buscar instrumento ou biblioteca...", muted.withAlpha(0.65f));
    search->setTitle("Buscar instrumentos");
    search->setFont(juce::Font(15.0f));
    search->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    search->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    search->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    search->setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    search->setColour(juce::TextEditor::textColourId, textColour);
    search->setColour(juce::TextEditor::highlightColourId, accent.withAlpha(0.5f));
    search->setIndents(38, 6);
    // The empty key passed on means that no particular row is asked for; the model decides which
    // row to select under the new search text.
    search->onTextChange = [this] {
        clearSearchButton.setVisible(search->getText().isNotEmpty());
        rebuildRows({});
    };
    addAndMakeVisible(*search);

    clearSearchButton.setTooltip("Limpar busca");
    clearSearchButton.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    clearSearchButton.setColour(juce::TextButton::textColourOffId, muted);
    clearSearchButton.onClick = [this] {
        // The true argument sends a change notification, so onTextChange hides this button and
        // rebuilds the rows. Focus goes back to the box so that typing can go on at once.
        search->setText({}, true);
        search->grabKeyboardFocus();
    };
    // Added without being shown, since the box starts empty. It must be added after the search
    // box, which it overlaps, to lie on top of it and receive the clicks.
    addChildComponent(clearSearchButton);

    for (int i = 0; i < 10; ++i)
    {
        auto* b = filters.add(new FilterButton(i));
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff23232d));
        b->setColour(juce::TextButton::buttonOnColourId, accent.withAlpha(0.85f));
        b->setColour(juce::TextButton::textColourOffId, muted);
        b->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
        b->onClick = [this, i] {
            // A family button toggles: clicking 3 twice sets family to 3 and then back to -1,
            // which means no family. A mode button just selects its mode and cannot be switched
            // off by a second click. The two settings are independent, so Favoritos and Pianos can
            // be combined.
            if (i >= 3)
                model.family = model.family == i ? -1 : i;
            else
                model.mode = i;
            // "Todos" lists every sound: a family the picker opened on goes too.
            if (i == 0)
                model.family = -1;
            // Runs before the log line below, which reads the toggle state to tell whether the
            // filter was switched on or off; the row count there likewise needs the rebuilt rows.
            updateFilterButtons();
            rebuildRows({});
            juce::Logger::writeToLog("PICKER: filtro " + juce::String::fromUTF8(filterCaptions[i])
                                     + (filters[i]->getToggleState() ? "" : " desligado") + ": "
                                     + juce::String(model.soundRowCount()) + " timbres");
        };
        addAndMakeVisible(b);
    }

    list = std::make_unique<PickerListBox>(*this);
    // paintEntryRow() puts the subtitle on a second line just for rows taller than 49 px, so a
    // smaller height here also changes what the rows show.
    list->setRowHeight(56);
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list->setMultipleSelectionEnabled(false);
    list->setWantsKeyboardFocus(true);
    auto& bar = list->getVerticalScrollBar();
    list->getViewport()->setScrollBarThickness(9);
    bar.setColour(juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    bar.setColour(juce::ScrollBar::trackColourId, juce::Colour(0xff1a1a21));
    bar.setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xff7d7b88).withAlpha(0.8f));
    addAndMakeVisible(*list);

    closeButton.setComponentID("timbrePickerClose");
    closeButton.setTooltip("Fechar seletor de instrumento");
    closeButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2b2b37));
    closeButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    // The owner assigns the callbacks after construction, so an unset one has to be harmless; the
    // same test is repeated wherever one is called.
    closeButton.onClick = [this] {
        if (closePicker)
            closePicker();
    };
    addAndMakeVisible(closeButton);

    removeButton.setComponentID("timbrePickerRemove");
    removeButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff1f1f27));
    removeButton.setColour(juce::TextButton::textColourOffId, accentPink.withAlpha(0.85f));
    // Removing the sound has no callback of its own: it is a load of id 1.
    removeButton.onClick = [this] {
        if (loadEntry)
            loadEntry(1);
    };
    addChildComponent(removeButton);
    removeButton.setVisible(removeVisible);

    previewButton.setTitle("Ouvir amostra do timbre");
    // One button both starts and stops. A running audition is stopped whatever is selected;
    // otherwise the selected row must be a sound, not a header, and canAudition must accept its
    // id.
    previewButton.onClick = [this] {
        if (isAuditionBusy && isAuditionBusy())
        {
            if (stopAudition)
                stopAudition();
        }
        else if (const int row = selectedRow(); row >= 0 && !model.rows[(size_t) row].isHeader && model.rows[(size_t) row].id > 1
                                                && canAudition && canAudition(model.rows[(size_t) row].id))
        {
            // The slider reports its value just when it changes, so its current setting is handed
            // over before the start. Otherwise a sample played before the slider was first moved
            // would not use the level shown.
            if (setAuditionVolume)
                setAuditionVolume((float) volumeSlider.getValue());
            if (startAudition)
                startAudition(model.rows[(size_t) row].id);
        }
        // Switches the caption between Ouvir and Parar at once instead of at the next timer tick.
        updateDetailButtons();
    };
    addAndMakeVisible(previewButton);

    // Shares activateRow() with Enter and double click, so on a row that is not installed yet this
    // button starts the download.
    loadButton.onClick = [this] { activateRow(selectedRow()); };
    addAndMakeVisible(loadButton);

    favouriteButton.setColour(juce::TextButton::buttonOnColourId, accent);
    favouriteButton.onClick = [this] {
        toggleFavourite(selectedRow());
        updateDetailButtons();
    };
    addAndMakeVisible(favouriteButton);

    for (auto* b : { &allButton, &installedButton })
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff262630));
        b->setColour(juce::TextButton::buttonOnColourId, accent);
        b->setColour(juce::TextButton::textColourOffId, muted);
        b->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
        // The pair shows one setting, so clicks must not flip a button by themselves; clicking the
        // lit one would otherwise turn both off. The toggle states are set in code, as opposites.
        b->setClickingTogglesState(false);
        addAndMakeVisible(b);
    }
    allButton.onClick = [this] { setInstalledOnly(false); };
    installedButton.onClick = [this] { setInstalledOnly(true); };

    volumeSlider.setComponentID("auditionVolumeSlider");
    // Decibels in whole steps. The value goes to setAuditionVolume in dB, without conversion to a
    // linear gain.
    volumeSlider.setRange(-48.0, -12.0, 1.0);
    volumeSlider.setValue(-24.0, juce::dontSendNotification);
    volumeSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 52, 22);
    volumeSlider.setTextValueSuffix(" dB");
    volumeSlider.setTitle(juce::String::fromUTF8("Volume da pr\xc3\xa9-escuta"));
    volumeSlider.setTooltip(juce::String::fromUTF8("Volume independente da amostra. N\xc3\xa3o altera o canal."));
    volumeSlider.onValueChange = [this] {
        if (setAuditionVolume)
            setAuditionVolume((float) volumeSlider.getValue());
    };
    addAndMakeVisible(volumeSlider);

    statusLabel.setFont(juce::Font(11.5f));
    statusLabel.setColour(juce::Label::textColourId, muted);
    addAndMakeVisible(statusLabel);

    updateFilterButtons();
    allButton.setToggleState(true, juce::dontSendNotification);
    // Polls the audition state five times a second, so the buttons and the status text follow a
    // preview that ends by itself.
    startTimer(200);
    // Calls resized(), which uses the search box, the list and the ten filter buttons, so they
    // must have been created by now. The size is provisional: parentSizeChanged() replaces it with
    // one based on the parent's.
    setSize(1320, 860);
    rebuildRows({});

    pressGuard.onPressTaken = [](int clicks) {
        juce::Logger::writeToLog("PICKER: clique ignorado ao abrir (cliques=" + juce::String(clicks) + ")");
    };
    // Added last so that it lies above the other children; resized() stretches it over the whole
    // component.
    addChildComponent(pressGuard);
    pressGuard.arm(); // the picker is made at the moment it opens
}

TimbrePicker::~TimbrePicker()
{
    // Stops the polling first, then unhooks the model. The list is destroyed after this body, as a
    // member, and must not call back into a picker that is being torn down.
    stopTimer();
    list->setModel(nullptr);
}

juce::TextEditor& TimbrePicker::getSearchBox() noexcept { return *search; }
juce::ListBox& TimbrePicker::getListBox() noexcept { return *list; }
// Out-of-range indices are clamped, so -1 returns the first button and 12 the last.
juce::Button& TimbrePicker::getFilterButton(int index) noexcept { return *filters[juce::jlimit(0, 9, index)]; }

// -1 stands for no selection and also for a list that has not been created yet. Callers have to
// test for it before indexing model.rows.
int TimbrePicker::selectedRow() const { return list != nullptr ? list->getSelectedRow() : -1; }

// The one route by which changed filters, search text or entries reach the screen. The model
// computes the rows and returns the one to select, or a negative number for none; the list is then
// told the new count, the selection and the scroll position, in that order. keyToSelect names the
// sound to keep selected, and an empty key names none.
void TimbrePicker::rebuildRows(const juce::String& keyToSelect)
{
    // This is a proportion of the scroll range from 0 to 1, not a row number, so after a change in
    // the number of rows a different row can be at the top.
    const auto position = list->getVerticalPosition();
    const bool hadRows = !model.rows.empty();
    const int chosen = model.rebuildRows(search->getText(), keyToSelect);
    // The list must learn the new row count before a row is selected, because it checks the row
    // number against the count it knows.
    list->updateContent();
    if (chosen >= 0)
        list->selectRow(chosen, true, true);
    else
        list->deselectAllRows();
    // A refresh keeps the place where the user was scrolling. The first fill has no such place, so
    // there the chosen row is scrolled into view instead.
    if (hadRows)
        list->setVerticalPosition(position);
    else if (chosen >= 0)
        list->scrollToEnsureRowIsOnscreen(chosen);
    // Needed even though selectedRowsChanged() does the same: the list does not report a change
    // when the selected number stays equal, yet row 4 may now be another sound.
    updateDetailButtons();
    repaint();
}

// Lights at most one mode and one family: with mode 0 and family 5, buttons 0 and 5 are on. No
// notification is sent, since that would run the click handlers that call this method.
void TimbrePicker::updateFilterButtons()
{
    for (auto* b : filters)
        b->setToggleState(b->index > 2 ? b->index == model.family : b->index == model.mode, juce::dontSendNotification);
}

// For choosing a filter from code. Unlike a click it does not toggle: a negative index selects the
// full list and leaves the family alone, 0 to 2 set the mode, and 3 or more set a family, with 12
// cut down to 9. Choosing a family also drops a favourites or recents mode, which could hide its
// sounds.
void TimbrePicker::selectFilter(int index)
{
    if (index < 0)
        model.mode = TimbrePickerModel::all;
    else if (index <= 2)
        model.mode = index;
    else
    {
        model.family = juce::jmin(index, 9);
        model.mode = TimbrePickerModel::all;
    }
    // Sends no notification, so the rows are rebuilt once, below, after the filter is in place.
    // The clear button must then be hidden by hand.
    search->setText({}, false);
    clearSearchButton.setVisible(false);
    updateFilterButtons();
    rebuildRows({});
}

void TimbrePicker::setInstalledOnly(bool installedOnly)
{
    model.installedOnly = installedOnly;
    allButton.setToggleState(!installedOnly, juce::dontSendNotification);
    installedButton.setToggleState(installedOnly, juce::dontSendNotification);
    rebuildRows({});
}

void TimbrePicker::replaceEntries(std::vector<TimbrePickerEntry> entries, int currentId, bool channelHasOtherContent)
{
    const int row = selectedRow();
    // The key is copied as a string before the entries change, because row numbers and references
    // into model.rows do not survive the replacement.
    const auto key = row >= 0 && row < (int) model.rows.size() ? model.rows[(size_t) row].key : juce::String();
    const auto position = list->getVerticalPosition();
    model.setEntries(std::move(entries));
    model.currentId = currentId;
    removeVisible = currentId > 1 || channelHasOtherContent;
    removeButton.setVisible(removeVisible);
    rebuildRows(key);
    // rebuildRows() scrolls to the chosen row if there were no rows before; this puts back the
    // earlier position in that case too.
    list->setVerticalPosition(position);
    // The remove button takes space from the bottom of the filter column, so showing or hiding it
    // calls for a new layout.
    resized();
}

void TimbrePicker::setEntryDownloadState(const juce::String& target, float progress, const juce::String& label, bool available)
{
    // Progress updates change the model in place, with no rebuild, so selection and scrolling stay
    // put. Nothing is redrawn if the model reports no change. The load button catches up at the
    // next timer tick.
    if (model.setEntryDownloadState(target, progress, label, available))
    {
        list->repaint();
        repaint();
    }
}

// Import rows and ids up to 1 have no sample of their own to play. For the rest the owner decides
// through canAudition, and without that callback nothing can be previewed.
bool TimbrePicker::previewable(const TimbrePickerRow& r) const
{
    return !r.isHeader && r.id > 1 && !r.importAction && canAudition && canAudition(r.id);
}

// Recomputes the buttons and the status text from the selection, the model and the audition
// callbacks, with no state of its own. It runs on every timer tick as well as after user actions,
// so it must stay cheap and must not have side effects that add up.
void TimbrePicker::updateDetailButtons()
{
    const int row = selectedRow();
    const TimbrePickerRow* sel = row >= 0 && row < (int) model.rows.size() ? &model.rows[(size_t) row] : nullptr;
    const bool hasEntry = sel != nullptr && !sel->isHeader && sel->id > 1;
    const bool busy = isAuditionBusy && isAuditionBusy();
    // The button stays enabled during playback even if the selected row cannot be previewed, since
    // it is also the way to stop.
    const bool canPreview = (hasEntry && previewable(*sel)) || busy;
    previewButton.setEnabled(canPreview);
    previewButton.setButtonText(busy ? "Parar" : "Ouvir");
    previewButton.setTitle(busy ? juce::String::fromUTF8("Parar pr\xc3\xa9-escuta") : juce::String("Ouvir amostra do timbre"));
    volumeSlider.setEnabled(canPreview);

    // A star belongs to an installed sound, so headers, import rows and sounds still to be
    // downloaded cannot have one.
    const bool starrable = hasEntry && !sel->importAction && !sel->downloadable;
    const bool starred = starrable && model.isFavourite(sel->key);
    favouriteButton.setEnabled(starrable);
    favouriteButton.setToggleState(starred, juce::dontSendNotification);
    favouriteButton.setButtonText(starred ? "Nos favoritos" : "Favoritar");

    // The current sound cannot be loaded again, and a downloadable one needs an available action.
    // While its action is unavailable, the button still reads Baixar but is disabled.
    const bool loadable = hasEntry && sel->id != model.currentId && !(sel->downloadable && !sel->actionAvailable);
    loadButton.setEnabled(loadable);
    // The default caption is replaced by the first case that fits: import, then download, then
    // already on the channel.
    juce::String loadText = channelLabel.isEmpty() ? juce::String("Carregar timbre") : "Carregar no " + channelLabel.toLowerCase();
    if (hasEntry && sel->importAction)
        loadText = "Importar arquivo";
    else if (hasEntry && sel->downloadable)
        loadText = "Baixar";
    else if (hasEntry && sel->id == model.currentId)
        loadText = "No canal";
    loadButton.setButtonText(loadText);
    loadButton.setColour(juce::TextButton::buttonColourId, loadable ? accent : juce::Colour(0xff1c1c24));
    loadButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);

    // The general text stays when nothing fits below. The import case comes first because it
    // explains which file types to choose, told apart by the word nord in the key or the title.
    juce::String status = juce::String::fromUTF8("Pr\xc3\xa9-escuta dispon\xc3\xadvel para timbres com amostras locais");
    if (hasEntry && sel->importAction)
        status = (sel->key.containsIgnoreCase("nord") || sel->title.containsIgnoreCase("nord"))
                     ? "Escolha um arquivo ou pacote Nord (.npno, .nsmp*, .ns4p, .ns4b)."
                     : "Escolha um arquivo SoundFont (.sf2).";
    else if (hasEntry && previewable(*sel))
        status = auditionStatusText ? auditionStatusText() : juce::String();
    else if (hasEntry && sel->downloadable)
        status = "Instale a biblioteca para ouvir suas amostras";
    statusLabel.setText(status, juce::dontSendNotification);
    // The title, section and install state in the pane are painted, not child components, so they
    // need an explicit repaint. It is limited to the pane because this happens at every tick.
    repaint(detailPane);
}

// The shared action behind Enter, double click, the load button and a click on a row to download.
// Headers and numbers outside the rows, including -1 for no selection, are ignored.
void TimbrePicker::activateRow(int row)
{
    if (row < 0 || row >= (int) model.rows.size())
        return;
    const auto& r = model.rows[(size_t) row];
    if (r.isHeader)
        return;
    // Import rows take this path as well, so the callback receives their id just as it does for a
    // sound. A downloadable row needs both an available action and a target, or nothing happens.
    if (!r.downloadable)
    {
        if (loadEntry)
            loadEntry(r.id);
    }
    else if (r.actionAvailable && r.downloadTarget.isNotEmpty() && downloadEntry)
        downloadEntry(r.downloadTarget);
}

// The model works out the next row and returns a negative number if there is none. Selecting the
// new row also stops a running audition, through selectedRowsChanged().
void TimbrePicker::moveSelection(int delta)
{
    const int next = model.moveSelection(selectedRow(), delta);
    if (next < 0)
        return;
    list->selectRow(next);
    list->scrollToEnsureRowIsOnscreen(next);
}

void TimbrePicker::toggleFavourite(int row)
{
    // The model sets this to the new state: true if the sound has just become a favourite. A false
    // return means the row has no star to change.
    bool added = false;
    if (!model.toggleFavourite(row, added))
        return;
    // Reported before the rebuild below, which can renumber the rows and make row point at another
    // sound.
    if (favouriteChanged)
        favouriteChanged(model.rows[(size_t) row].key, added);
    // In the favourites list a sound that loses its star has to disappear, so the rows are
    // rebuilt. In the other modes the rows stay the same and redrawing the star is enough.
    if (model.mode == TimbrePickerModel::favouritesOnly)
        rebuildRows({});
    else
    {
        list->repaint();
        repaint();
    }
}

// Returns true if the key was used, so the search box and the list know not to handle it too.
// Comparing a KeyPress with a key code matches just when no modifier is held, so Shift+Up, for
// example, passes through.
bool TimbrePicker::navigationKey(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
        moveSelection(key == juce::KeyPress::upKey ? -1 : 1);
    else if (key == juce::KeyPress::returnKey)
        activateRow(selectedRow());
    else if (key == juce::KeyPress::escapeKey)
    {
        if (closePicker)
            closePicker();
    }
    else
        return false;
    return true;
}

void TimbrePicker::timerCallback() { updateDetailButtons(); }

void TimbrePicker::visibilityChanged()
{
    if (isShowing())
        updateDetailButtons();
}

// Catches Escape when the focus is on a child that does not use it, such as a button; JUCE offers
// unused keys to the parent components.
bool TimbrePicker::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (closePicker)
            closePicker();
        return true;
    }
    return false;
}

void TimbrePicker::parentSizeChanged()
{
    // Fills the parent but does not go below 640 by 520, so a smaller parent shows just part of
    // the picker: 600 by 400 still gives 640 by 520.
    if (auto* p = getParentComponent())
        setBounds(0, 0, juce::jmax(640, p->getWidth()), juce::jmax(520, p->getHeight()));
}

//==============================================================================
juce::Rectangle<int> TimbrePicker::panelBounds() const
{
    const int w = getWidth(), h = getHeight();
    // The height is settled first and the width follows at 1.5 times it, as far as the window
    // allows. At the initial 1320 by 860 the height is 832, the width is min(1248, 1284) = 1248,
    // and the centred panel starts at 36, 14.
    const int ph = juce::jlimit(280, 900, h - 28);
    const int pw = juce::jlimit(320, 1380, juce::jmin(juce::roundToInt(1.5 * ph), w - 36));
    return { w / 2 - pw / 2, h / 2 - ph / 2, pw, ph };
}

void TimbrePicker::layoutScopeButtons(juce::Rectangle<int> row, int pairWidth)
{
    // Too narrow for the scope buttons beside a usable search box. Empty bounds hide them, and
    // paint() tests for those bounds before drawing their frame.
    if (row.getWidth() < 416)
    {
        allButton.setBounds({});
        installedButton.setBounds({});
        // With its buttons gone the installed-only filter could no longer be switched off, so it
        // is cleared here. rebuildRows() does not start a layout, so calling it in the middle of
        // resized() does not loop.
        if (model.installedOnly)
        {
            model.installedOnly = false;
            allButton.setToggleState(true, juce::dontSendNotification);
            installedButton.setToggleState(false, juce::dontSendNotification);
            rebuildRows({});
        }
        search->setBounds(row);
        return;
    }
    // The pair width of 196 passed by resized() is 96 + 4 + 96. A 672 px row leaves 672 - 196 - 12
    // = 464 px for the search box.
    auto pair = row.removeFromRight(pairWidth).reduced(0, 3);
    allButton.setBounds(pair.removeFromLeft(96));
    pair.removeFromLeft(4);
    installedButton.setBounds(pair.removeFromLeft(96));
    search->setBounds(row.withWidth(less(row.getWidth(), 12)));
}

// Stores the rectangles that the painting code reads later, besides placing the children.
// Subtractions go through less() or a jmin() with what is left, so that a small panel gives empty
// areas, not negative sizes.
void TimbrePicker::resized()
{
    pressGuard.setBounds(getLocalBounds());
    const auto p = panelBounds();
    closeButton.setBounds(p.getRight() - 54, p.getY() + 18, 40, 40);
    // The header takes up to 62 px. For the 1248 by 832 panel at 36, 14 the content starts at cy =
    // 94 and is 734 px high and 1200 px wide.
    const int hh = juce::jmin(less(p.getHeight(), 36), 62);
    const int cy = p.getY() + 18 + hh, ch = less(less(p.getHeight(), 36), hh), cw = less(p.getWidth(), 48);

    // Detail pane, filled from the bottom up.
    const int dw = juce::jmin(cw * 27 / 100, 300);
    // The pane takes 27 percent of the width, at most 300 px, at the right edge. In the 1200 px
    // example 324 is cut to 300, and the pane starts at x = 960.
    detailPane = { p.getX() + 24 + cw - dw, cy, dw, ch };
    const int ix = detailPane.getX() + 18, iy = detailPane.getY() + 18, iw = less(dw, 36);
    // The height still free inside the pane. bottom(h) returns the lowest strip of that space, so
    // each placed item has to be subtracted from r before the next one is asked for. In the
    // example r starts at 698 and the 40 px load button lands at y = 112 + 698 - 40 = 770.
    int r = less(ch, 36);
    auto bottom = [&](int h) { return juce::Rectangle<int>(ix, iy + r - h, iw, h); };
    const int lh = juce::jmin(r, 40);
    loadButton.setBounds(bottom(lh));
    r = less(r, 40);
    r = less(r, juce::jmin(r, 12));
    const int ph = juce::jmin(r, 36);
    auto previewRow = bottom(ph);
    const bool narrow = iw < 210;
    previewButton.setBounds(previewRow.removeFromLeft(juce::jmin(iw, narrow ? 56 : 88)));
    previewRow.removeFromLeft(narrow ? 8 : 10);
    volumeSlider.setBounds(previewRow);
    // Beside the button there may be too little room for both the track and the number; below 112
    // px the value box goes under the slider.
    if (previewRow.getWidth() < 112)
        volumeSlider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 52, 16);
    else
        volumeSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 52, 22);
    r = less(r, ph);
    r = less(r, juce::jmin(r, 6));
    const int sh = juce::jmin(r, 34);
    statusLabel.setBounds(bottom(sh));
    r = less(r, sh);
    // These 22 px stay clear of controls because paintDetailPane() draws a caption there, placed
    // relative to the status label. The 12 px after them separate the favourite button.
    r = less(r, juce::jmin(r, 22));
    r = less(r, juce::jmin(r, 12));
    const int fh = juce::jmin(r, 36);
    favouriteButton.setBounds(bottom(fh).withWidth(juce::jmin(iw, 150)));
    r = less(r, fh);
    // What is left on top is for the painted artwork and text: 488 px high in the example.
    detailInfo = { ix, iy, iw, less(r, juce::jmin(r, 12)) };

    // Filter column and list column.
    const int lx = p.getX() + 24;
    // The filter column takes a quarter of the space left of the pane, at most 188 px. In the
    // example lw is 884, fw 188 and the gap 24, so the list starts at x = 272 and is 672 px wide,
    // ending 16 px before the pane.
    const int lw = less(cw - dw, juce::jmin(cw - dw, 16));
    const int fw = juce::jmin(lw / 4, 188);
    const int gap = juce::jmin(lw - fw, 24);
    const int listX = lx + fw + gap, listW = less(lw, fw + gap);
    int f = ch;
    // The remove button is taken off the bottom first, and f then holds the height left for the
    // filters.
    if (removeVisible)
    {
        const int rh = juce::jmin(f, 36);
        removeButton.setBounds(lx, cy + f - rh, fw, rh);
        f = less(f, rh);
        f = less(f, juce::jmin(f, 10));
    }
    // 62 equals the 26 px caption plus nine gaps of 4 px. With f = 688 the division gives 62, cut
    // to 40; with f = 348 it gives 28. If even 23 px per button does not fit, left runs out and
    // the last buttons get no height instead of covering the remove button.
    const int buttonH = juce::jlimit(23, 40, (f - 62) / 10);
    int y = cy, left = f;
    for (int i = 0; i < 10; ++i)
    {
        // The caption goes before the first family and separates it from the three modes above.
        if (i == 3)
        {
            const int capH = juce::jmin(left, 26);
            captionArea = { lx + 12, y + 8, less(fw, 12), less(capH, 8) };
            y += capH;
            left = less(left, capH);
        }
        const int bh = juce::jmin(left, buttonH);
        filters[i]->setBounds(lx, y, fw, bh);
        y += bh;
        left = less(left, bh);
        const int g = juce::jmin(left, 4);
        y += g;
        left = less(left, g);
    }

    const juce::Rectangle<int> searchRow(listX, cy, listW, juce::jmin(ch, 44));
    layoutScopeButtons(searchRow, 196);
    // Replaces the indents set in the constructor. The magnifier that paintOverChildren() draws
    // ends about 37 px into the box, so text from 42 px on clears it.
    search->setIndents(42, 10);
    const int l = juce::jmin(search->getWidth(), 40);
    // Sits inside the right end of the search box with a 6 px margin: from right - 34 to right - 6
    // when l is 40.
    clearSearchButton.setBounds(search->getRight() - l + 6, search->getY() + 6, less(l, 12), less(search->getHeight(), 12));
    const int listY = searchRow.getBottom() + juce::jmin(less(ch, searchRow.getHeight()), 16);
    list->setBounds(listX, listY, listW, less(cy + ch, listY));
}

juce::Rectangle<int> TimbrePicker::headerSlotBounds() const
{
    const auto p = panelBounds();
    const auto countText = juce::String(model.soundRowCount()) + " timbres";
    // The count is painted right-aligned, ending 76 px before the panel edge, so d is about where
    // its text begins.
    const int d = p.getRight() - juce::Font(11.5f).getStringWidth(countText) - 76;
    // Repeats the offsets and fonts that paint() uses for the title and the channel label; a
    // change there has to be made here as well.
    const int titleEnd = p.getX() + 22 + boldFont(22.0f).getStringWidth("Escolher timbre") + 14
                         + (channelLabel.isNotEmpty() ? boldFont(12.0f).getStringWidth(channelLabel) + 22 : 0);
    // Uses the free space between 48 and 88 px. The lower limit holds even when the header is too
    // crowded for it.
    const int w = juce::jlimit(48, 88, d - titleEnd - 16);
    return { d - w - 10, p.getY() + 10, w, 44 };
}

juce::Colour TimbrePicker::accentFor(int kind) const { return kindColour ? kindColour(kind) : muted; }

//==============================================================================
void TimbrePicker::paint(juce::Graphics& g)
{
    const bool desktop = isDesktopShell(this);
    g.fillAll(juce::Colours::black.withAlpha(desktop ? 0.58f : 0.78f));
    const auto p = panelBounds();
    const auto pf = p.toFloat();
    if (desktop)
    {
        g.setColour(juce::Colour(0xff1e1e26));
        g.fillRoundedRectangle(pf, 14.0f);
        g.setColour(juce::Colour(0xff3e3e4e));
        g.drawRoundedRectangle(pf, 14.0f, 1.0f);
    }
    else
    {
        g.setColour(juce::Colours::black.withAlpha(0.55f));
        g.fillRoundedRectangle(pf.expanded(1.5f), 15.5f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff22222b), 0, pf.getY(), juce::Colour(0xff16161c), 0, pf.getBottom(), false));
        g.fillRoundedRectangle(pf, 14.0f);
        g.setColour(juce::Colours::white.withAlpha(0.11f));
        g.fillRect(pf.getX() + 14, pf.getY(), pf.getWidth() - 28, 1.0f);
        const float barW = juce::jlimit(64.0f, 160.0f, pf.getWidth() * 0.18f);
        g.setColour(accentPink.withAlpha(0.88f));
        g.fillRoundedRectangle(pf.getCentreX() - barW / 2, pf.getY(), barW, 2.5f, 1.25f);
        g.setColour(juce::Colours::white.withAlpha(0.095f));
        g.drawRoundedRectangle(pf, 14.0f, 1.0f);
    }
    // Follows the filter column: in a 1248 px panel it is 196, so the desktop divider is 220 px
    // from the panel edge, between the buttons ending at 212 and the list starting at 236.
    const float inset = juce::jmin(0.23f * pf.getWidth(), 196.0f);
    if (desktop)
    {
        g.setColour(juce::Colours::white.withAlpha(0.055f));
        g.fillRect(pf.getX() + 16 + inset + 8, pf.getY() + 84, 1.0f, juce::jmax(0.0f, pf.getHeight() - 100 - 10));
    }
    else
    {
        g.setColour(juce::Colour(0xff0a0a0d).withAlpha(0.55f));
        g.fillRoundedRectangle(pf.getX() + 16, pf.getY() + 84, inset, juce::jmax(0.0f, pf.getHeight() - 100), 9.0f);
    }
    // Painted as a background here, so the pane's buttons and slider, being children, are drawn
    // over it.
    if (!detailPane.isEmpty())
        paintDetailPane(g);

    g.setColour(juce::Colours::white);
    g.setFont(boldFont(22.0f));
    g.drawText("Escolher timbre", p.getX() + 22, p.getY() + 14, less(p.getWidth(), 44), 36, juce::Justification::centredLeft);
    const auto slot = headerSlotBounds();
    if (channelLabel.isNotEmpty())
    {
        const int px = p.getX() + 22 + boldFont(22.0f).getStringWidth("Escolher timbre") + 14;
        const int pw = boldFont(12.0f).getStringWidth(channelLabel) + 22;
        const juce::Rectangle<float> pill((float) px, (float) p.getY() + 14 + 3, (float) pw, 30.0f);
        if (desktop)
        {
            g.setColour(juce::Colour(0xff2c2c38));
            g.fillRoundedRectangle(pill, 6.0f);
        }
        else
        {
            g.setColour(accent.withAlpha(0.22f));
            g.fillRoundedRectangle(pill, 15.0f);
            g.setColour(accentPink.withAlpha(0.48f));
            g.drawRoundedRectangle(pill, 15.0f, 1.0f);
        }
        g.setColour(juce::Colours::white);
        g.setFont(boldFont(12.0f));
        g.drawText(channelLabel, pill.toNearestInt(), juce::Justification::centred);
        const int cx = px + pw + 12;
        // The current sound's name is shown just when at least 88 px remain between the channel
        // label and the header slot; otherwise the header does without it.
        if (slot.getX() - 8 - cx >= 88)
        {
            g.setColour(muted);
            g.setFont(juce::Font(13.5f));
            const juce::String prefix("Atual: ");
            const int prefixW = juce::Font(13.5f).getStringWidth(prefix);
            g.drawText(prefix, cx, p.getY() + 14, prefixW, 36, juce::Justification::centredLeft);
            g.setColour(textColour);
            g.setFont(boldFont(13.5f));
            fitLine(g, currentName.isEmpty() ? juce::String("Canal vazio") : currentName,
                    { cx + prefixW, p.getY() + 14, less(slot.getX() - 8, cx + prefixW), 36 }, 0.75f);
        }
    }

    // The search box and the list have transparent backgrounds, so their frames and fills are
    // drawn here, behind them.
    const auto sb = search->getBounds().toFloat();
    g.setColour(juce::Colour(desktop ? 0xff18181f : 0xff101014));
    g.fillRoundedRectangle(sb, 8.0f);
    g.setColour(search->hasKeyboardFocus(true) ? (desktop ? juce::Colour(0xffff6b7d) : accentPink) : juce::Colours::white.withAlpha(0.1f));
    g.drawRoundedRectangle(sb, 8.0f, 1.0f);
    if (!allButton.getBounds().isEmpty())
    {
        // Joins both buttons into one frame that is 3 px wider on each side and 2.5 px taller
        // above and below.
        auto scope = allButton.getBounds().getUnion(installedButton.getBounds()).toFloat();
        scope = scope.withX(scope.getX() - 3).withY(scope.getY() - 2.5f).withWidth(scope.getWidth() + 6).withHeight(scope.getHeight() + 5);
        g.setColour(juce::Colour(0xff0f0f13));
        g.fillRoundedRectangle(scope, 8.0f);
        g.setColour(juce::Colours::white.withAlpha(0.07f));
        g.drawRoundedRectangle(scope, 8.0f, 1.0f);
    }
    const auto lb = list->getBounds();
    if (!desktop)
    {
        g.setColour(juce::Colour(0xff121216));
        g.fillRoundedRectangle(lb.toFloat(), 7.5f);
        g.setColour(juce::Colours::white.withAlpha(0.075f));
        g.drawRoundedRectangle(lb.toFloat(), 7.5f, 1.0f);
    }
    // Visible through the list, which is transparent and has no rows to draw at this point.
    if (model.rows.empty())
    {
        g.setColour(muted.withAlpha(0.8f));
        g.setFont(boldFont(15.0f));
        const int mid = lb.getCentreY();
        g.drawText("Nenhum timbre encontrado", lb.getX(), lb.getY(), lb.getWidth(), less(mid, lb.getY()),
                   juce::Justification::centredBottom);
        juce::String hint = juce::String::fromUTF8("N\xc3\xa3o h\xc3\xa1 timbres dispon\xc3\xadveis neste filtro");
        // The first matching reason wins. An empty favourites or recents list explains itself even
        // if there is search text as well, and installed-only is named just when the search box is
        // blank.
        if (model.mode == TimbrePickerModel::favouritesOnly)
            hint = juce::String::fromUTF8("Marque a estrela de um timbre para adicion\xc3\xa1-lo aos favoritos");
        else if (model.mode == TimbrePickerModel::recentsOnly)
            hint = juce::String::fromUTF8("Os timbres escolhidos recentemente aparecer\xc3\xa3o aqui");
        else if (search->getText().trim().isNotEmpty())
            hint = juce::String::fromUTF8("Tente outro termo de busca ou remova o filtro de fam\xc3\xadlia");
        else if (model.installedOnly)
            hint = juce::String::fromUTF8("Escolha \"Todos\" para ver tamb\xc3\xa9m os que ainda n\xc3\xa3o est\xc3\xa3o instalados");
        g.setColour(muted.withAlpha(0.55f));
        g.setFont(juce::Font(12.5f));
        g.drawText(hint, lb.getX(), mid + 6, lb.getWidth(), 20, juce::Justification::centredTop);
    }
    const juce::String suffix = model.mode == TimbrePickerModel::favouritesOnly ? " favoritos"
                                : model.mode == TimbrePickerModel::recentsOnly  ? " recentes"
                                                                                : " timbres";
    g.setColour(muted);
    g.setFont(juce::Font(11.5f));
    // The area ends 76 px from the panel's right edge, clear of the close button, which begins at
    // 54 px. headerSlotBounds() relies on the same 76.
    g.drawText(juce::String(model.soundRowCount()) + suffix, p.getRight() - 204, p.getY() + 22, 128, 26,
               juce::Justification::centredRight);
}

// The magnifier is drawn after the children so that it lies on top of the search box, in the room
// its left indent keeps free.
void TimbrePicker::paintOverChildren(juce::Graphics& g)
{
    const bool desktop = isDesktopShell(this);
    const auto sb = search->getBounds().toFloat();
    const float x = sb.getX() + 16, y = sb.getCentreY() - 8.96f;
    g.setColour(muted);
    g.drawEllipse(x, y, 16.0f, 16.0f, desktop ? 1.4f : 2.2f);
    g.drawLine(x + 15, y + 15, x + 21, y + 21, desktop ? 1.4f : 1.8f);
}

void TimbrePicker::paintDetailPane(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff0f0f13));
    g.fillRoundedRectangle(detailPane.toFloat(), 10.0f);
    g.setColour(juce::Colour(0xff22222b));
    g.drawRoundedRectangle(detailPane.toFloat(), 10.0f, 1.0f);
    g.setColour(juce::Colour(0xff8e8c99));
    g.setFont(boldFont(8.8f).withExtraKerningFactor(0.14f));
    if (!captionArea.isEmpty())
        g.drawText("CATEGORIAS", captionArea, juce::Justification::centredLeft);
    // Tied to the status label so that it falls in the 22 px resized() left above it.
    g.drawText(juce::String::fromUTF8("PR\xc3\x89VIA"), previewButton.getX(), statusLabel.getY() - 22, 120, 16,
               juce::Justification::centredLeft);

    const int row = selectedRow();
    auto info = detailInfo;
    if (row < 0 || row >= (int) model.rows.size() || model.rows[(size_t) row].isHeader)
    {
        g.setColour(muted);
        g.setFont(juce::Font(13.0f));
        g.drawFittedText("Escolha um timbre na lista para ver os detalhes, ouvir e carregar.", info.removeFromTop(60),
                         juce::Justification::topLeft, 3);
        return;
    }
    const auto& r = model.rows[(size_t) row];
    juce::String section;
    // Rows do not carry their section, so the nearest header above is looked up: with headers at 0
    // and 5, row 7 belongs to the one at 5. With no header above, the section line is left out.
    for (int i = row - 1; i >= 0; --i)
        if (model.rows[(size_t) i].isHeader)
        {
            section = model.rows[(size_t) i].title;
            break;
        }
    // The picture is the largest square that leaves 92 px for the text below and is at most 190
    // px; 264 by 488 gives 190. At 47 px or less it is dropped.
    const int l = juce::jmin(info.getHeight() - 92, info.getWidth(), 190);
    if (l > 47 && drawArtwork && r.kind != 0 && !r.importAction)
    {
        const juce::Rectangle<float> square((float) (info.getCentreX() - l / 2), (float) info.getY(), (float) l, (float) l);
        g.setColour(juce::Colour(0xff14141a));
        g.fillRoundedRectangle(square, 10.0f);
        // A row without its own artwork key is looked up by its title; paintEntryRow() does the
        // same, so the list and the pane ask for the same picture.
        drawArtwork(g, square.reduced((float) l * 0.08f), r.kind, r.artworkKey.isNotEmpty() ? r.artworkKey : r.title);
        info.removeFromTop(l);
        info.removeFromTop(juce::jmin(info.getHeight(), 14));
    }
    g.setColour(juce::Colours::white);
    g.setFont(boldFont(19.0f));
    fitLine(g, r.title, info.removeFromTop(26), 0.8f);
    g.setColour(muted);
    g.setFont(juce::Font(12.0f));
    if (section.isNotEmpty())
        fitLine(g, section, info.removeFromTop(18), 0.8f);
    if (r.subtitle.isNotEmpty())
        fitLine(g, r.subtitle, info.removeFromTop(18), 0.8f);
    info.removeFromTop(juce::jmin(info.getHeight(), 6));
    // Exactly one state line is shown, in this order. A refusal is reported just for sounds that
    // are neither imports nor still to be downloaded.
    if (r.importAction)
        g.drawText("Importar de um arquivo", info.removeFromTop(18), juce::Justification::centredLeft);
    else if (r.downloadable)
        g.drawText(juce::String::fromUTF8("Ainda n\xc3\xa3o instalado"), info.removeFromTop(18), juce::Justification::centredLeft);
    else if (r.refusal.isNotEmpty())
    {
        g.setColour(accentPink);
        g.drawText("Recusado", info.removeFromTop(18), juce::Justification::centredLeft);
    }
    else
    {
        g.setColour(installedGreen);
        g.drawText("Instalado neste computador", info.removeFromTop(18), juce::Justification::centredLeft);
    }
}

//==============================================================================
int TimbrePicker::getNumRows() { return (int) model.rows.size(); }

void TimbrePicker::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A repaint can arrive with a row number the model no longer has, in the time between a change
    // of rows and the list learning of it.
    if (row < 0 || row >= (int) model.rows.size())
        return;
    const bool desktop = isDesktopShell(this);
    const auto& r = model.rows[(size_t) row];
    if (r.isHeader)
    {
        g.setColour(desktop ? muted : juce::Colours::white.withAlpha(0.5f));
        g.setFont(boldFont(desktop ? 11.0f : 10.0f).withExtraKerningFactor(desktop ? 0.025f : 0.16f));
        g.drawText(r.title, 8, 0, less(width, 16), height, juce::Justification::centredLeft, true);
        g.setColour(juce::Colours::white.withAlpha(0.08f));
        g.fillRect(8, height - 1, less(width, 16), 1);
        return;
    }
    paintEntryRow(g, r, width, height, selected, desktop);
}

// Lays a row out from both ends: the picture and the title start at the left, while the star, the
// badge and the action pill are measured back from w. The width u reserved on the right ties the
// two together, so moving something there means checking u too.
void TimbrePicker::paintEntryRow(juce::Graphics& g, const TimbrePickerRow& r, int w, int h, bool selected, bool desktop)
{
    const auto tone = accentFor(r.kind);
    const bool current = r.id == model.currentId;
    const juce::Rectangle<float> back(4.0f, 2.0f, (float) less(w, 8), (float) less(h, 4));
    // A row that is both selected and current takes the selection colours; the badge further down
    // still marks it as current.
    if (selected || current)
    {
        g.setColour(selected ? (desktop ? juce::Colour(0xff332730) : accent.withAlpha(0.16f)) : juce::Colour(0xff1c1c23));
        g.fillRoundedRectangle(back, 7.0f);
        if (!desktop)
        {
            g.setColour((selected ? accentPink : installedGreen).withAlpha(0.3f));
            g.drawRoundedRectangle(back, 7.0f, 0.9f);
        }
        const float barH = desktop ? (float) juce::jmin(h - 12, 20) : (float) (h - 20);
        g.setColour(selected ? accentPink : installedGreen);
        g.fillRoundedRectangle(5.5f, ((float) h - barH) / 2, 2.5f, barH, 1.25f);
    }
    else
    {
        g.setColour(juce::Colours::white.withAlpha(desktop ? 0.035f : 0.045f));
        g.fillRect(14, h - 1, less(w, 28), 1);
    }
    // A 56 px row gives a 42 px picture 7 px from the top, and the text starts at tx = 64.
    const int s = juce::jmin(h - 14, 56);
    const int ty = (h - s) / 2;
    if (!(desktop && drawArtwork))
    {
        g.setColour(tone.withAlpha(desktop ? 0.075f : 0.14f));
        g.fillRoundedRectangle(12.0f, (float) ty, (float) s, (float) s, 7.5f);
    }
    if (r.importAction)
    {
        const juce::Rectangle<float> doc(12.0f + (float) (s - 20) / 2, (float) (h - 24) / 2, 20.0f, 24.0f);
        g.setColour(muted);
        g.drawRoundedRectangle(doc, 3.0f, 1.3f);
        g.drawLine(doc.getCentreX(), doc.getY() + 6, doc.getCentreX(), doc.getBottom() - 6, 1.3f);
        g.drawLine(doc.getCentreX() - 4, doc.getBottom() - 10, doc.getCentreX(), doc.getBottom() - 6, 1.3f);
        g.drawLine(doc.getCentreX() + 4, doc.getBottom() - 10, doc.getCentreX(), doc.getBottom() - 6, 1.3f);
    }
    else if (drawArtwork && r.kind != 0)
        drawArtwork(g, { 14.0f, (float) ty + 2, (float) (s - 4), (float) (s - 4) }, r.kind,
                    r.artworkKey.isNotEmpty() ? r.artworkKey : r.title);
    else if (drawGlyph && r.kind != 0)
        drawGlyph(g, { 15.0f, (float) ty + 3, (float) (s - 6), (float) (s - 6) }, r.kind);

    const auto pillFont = boldFont(9.0f).withExtraKerningFactor(0.14f);
    const int tx = s + 22;
    // A long action text (a failure's reason) keeps to the row's right half
    // and is fitted there: the title is never drawn under it.
    const int pillRoom = juce::jmax(88, (w - tx) / 2);
    // The default 128 holds the state text, which starts at w - 124, and the star. For a row to
    // download it is the width of the action label, at least 88 and at most pillRoom, or a 12 px
    // margin when there is no label.
    int u = 128;
    if (r.downloadable)
        u = r.actionLabel.isNotEmpty()
                ? juce::jmin(juce::jmax(pillFont.getStringWidth(r.actionLabel) + 28, 88), pillRoom)
                : 12;
    const int tw = juce::jmax(w - u - tx, 40);
    g.setColour(selected ? juce::Colours::white : textColour);
    // Title and subtitle form a block of 24 + 2 + 18 = 44 px, centred in the row: at 56 px it
    // starts at y = 6. In lower rows the title alone is centred.
    if (h > 49 && r.subtitle.isNotEmpty())
    {
        g.setFont(boldFont(15.0f));
        g.drawText(r.title, tx, (h - 44) / 2, tw, 24, juce::Justification::centredLeft, true);
        g.setFont(juce::Font(12.0f));
        g.setColour(selected ? juce::Colours::white.withAlpha(0.72f) : muted);
        g.drawText(r.subtitle, tx, (h - 44) / 2 + 26, tw, 18, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setFont(juce::Font(14.5f, selected ? juce::Font::bold : juce::Font::plain));
        g.drawText(r.title, tx, 0, tw, h, juce::Justification::centredLeft, true);
    }

    if (r.downloadable && r.actionLabel.isNotEmpty())
    {
        // Limited to u - 12 and ending at w - 10, so the pill starts at least 2 px to the right of
        // w - u, where the title's area normally ends.
        const int pw = juce::jmin(pillFont.getStringWidth(r.actionLabel) + 16, w - 20, u - 12);
        juce::Rectangle<float> pill((float) (w - 10 - pw), (float) (h - 22) / 2, (float) pw, 22.0f);
        // A negative progress means that no bar is shown; 0 draws the empty track. The pill moves
        // up 2 px to make room for the 3 px bar under it, and the fill is clamped to the track.
        if (r.progress >= 0.0f)
        {
            pill = pill.translated(0, -2);
            g.setColour(juce::Colours::white.withAlpha(0.12f));
            g.fillRoundedRectangle(pill.getX(), pill.getY() + 24, pill.getWidth(), 3.0f, 1.5f);
            g.setColour(accentPink);
            g.fillRoundedRectangle(pill.getX(), pill.getY() + 24, pill.getWidth() * juce::jlimit(0.0f, 1.0f, r.progress), 3.0f, 1.5f);
        }
        g.setColour(r.actionAvailable ? accent.withAlpha(0.88f) : juce::Colour(0xff2d2d39));
        g.fillRoundedRectangle(pill, 11.0f);
        g.setColour(juce::Colours::white.withAlpha(r.actionAvailable ? 1.0f : 0.55f));
        g.setFont(pillFont);
        g.drawFittedText(r.actionLabel, pill.toNearestInt().reduced(6, 0), juce::Justification::centred, 1, 0.8f);
    }
    if (current)
    {
        const auto badgeFont = boldFont(10.0f);
        const juce::String badge = juce::String::fromUTF8("\xe2\x9c\x93 Atual");
        const int bw = badgeFont.getStringWidth(badge) + 18;
        // Ends at w - 42, just left of the star box that starts at w - 38.
        const juce::Rectangle<float> b((float) (w - 42 - bw), (float) (h - 18) / 2, (float) bw, 18.0f);
        if (!desktop)
        {
            g.setColour(installedGreen.withAlpha(0.2f));
            g.fillRoundedRectangle(b, 9.0f);
            g.setColour(installedGreen.withAlpha(0.42f));
            g.drawRoundedRectangle(b, 9.0f, 0.9f);
        }
        g.setColour(installedGreen.brighter(0.15f));
        g.setFont(badgeFont);
        g.drawText(badge, b.toNearestInt(), juce::Justification::centred);
    }
    // What follows is for rows that are not waiting for a download: state text and star. The
    // current row skips the state text because its badge takes that place, and import rows get no
    // star.
    if (r.downloadable)
        return;
    if (!current)
    {
        g.setColour(r.refusal.isNotEmpty() ? accentPink : muted);
        g.setFont(juce::Font(10.5f));
        g.drawText(r.importAction ? "Importar" : r.refusal.isNotEmpty() ? "Recusado" : "Instalado", w - 124, 0, 80, h,
                   juce::Justification::centredRight);
    }
    if (r.importAction)
        return;
    const juce::Rectangle<float> box((float) (w - 38), (float) h / 2 - 13, 28.0f, 26.0f);
    const bool fav = model.isFavourite(r.key);
    if (desktop)
    {
        const auto star = starPath(box.getCentre(), 7.5f, 3.5f);
        if (fav)
        {
            g.setColour(juce::Colour(0xffe5bc75));
            g.fillPath(star);
        }
        else
        {
            g.setColour(muted);
            g.strokePath(star, juce::PathStrokeType(1.15f));
        }
    }
    else
    {
        if (current)
        {
            g.setGradientFill(juce::ColourGradient(juce::Colour(0xff23232d), 0, box.getY(), juce::Colour(0xff0f0f12), 0, box.getBottom(), false));
            g.fillEllipse(box);
            g.setColour(juce::Colours::white.withAlpha(0.13f));
            g.drawEllipse(box, 1.0f);
        }
        g.setColour(fav ? juce::Colour(0xffffc857) : muted.withAlpha(0.72f));
        g.setFont(juce::Font(20.0f));
        g.drawText(juce::String::fromUTF8(fav ? "\xe2\x98\x85" : "\xe2\x98\x86"), box.toNearestInt(), juce::Justification::centred);
    }
}

bool TimbrePicker::inStarZone(const juce::MouseEvent& e) const
{
    // Measured in the list's coordinates, whichever component reported the event. The 58 px
    // include the scroll bar, when shown, and some margin around the 28 px star, so it is easy to
    // hit.
    const auto inList = e.getEventRelativeTo(list.get()).getPosition();
    return inList.x >= list->getWidth() - 58;
}

void TimbrePicker::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    if (row < 0 || row >= (int) model.rows.size())
        return;
    const auto& r = model.rows[(size_t) row];
    if (r.isHeader)
        return;
    // For these rows a single click is enough to start the action. The row is selected first so
    // that the detail pane shows the same sound.
    if (r.downloadable)
    {
        list->selectRow(row);
        activateRow(row);
        return;
    }
    if (!r.importAction && inStarZone(e))
    {
        toggleFavourite(row);
        // The favourite button in the pane shows the same star and has to follow it.
        updateDetailButtons();
        return;
    }
    list->selectRow(row);
}

void TimbrePicker::listBoxItemDoubleClicked(int row, const juce::MouseEvent& e)
{
    if (row < 0 || row >= (int) model.rows.size())
        return;
    const auto& r = model.rows[(size_t) row];
    // Two quick clicks on the star are two toggles and must not load the sound as well. Rows to
    // download are left out because the single click has already acted.
    if (r.isHeader || r.downloadable || inStarZone(e))
        return;
    activateRow(row);
}

// Runs for selections made by code too, such as a search that moves the selection, so a preview
// does not go on for a sound that is no longer chosen. The stop comes first so that the buttons
// are updated from the new audition state.
void TimbrePicker::selectedRowsChanged(int)
{
    if (stopAudition)
        stopAudition();
    updateDetailButtons();
}

void TimbrePicker::returnKeyPressed(int row) { activateRow(row); }

//==============================================================================
juce::Colour channelPaletteColour(int index)
{
    static const juce::uint32 palette[] = { 0xff66818a, 0xff78678b, 0xffa38a54, 0xff557f76, 0xff94643f, 0xff55728f, 0xff96643f };
    // An index outside 0 to 6 gets the accent colour; the palette does not wrap around, so 7 is
    // accent and not the first entry.
    return index >= 0 && index < 7 ? juce::Colour(palette[index]) : accent;
}

juce::Colour timbreKindColour(int kind)
{
    // Related kinds share a colour. Kind 0, kind 8 and unknown numbers get the same grey as the
    // picker's muted text.
    switch (kind)
    {
        case 1:
        case 9: return juce::Colour(0xff66818a);
        case 2: return juce::Colour(0xff94643f);
        case 3: return juce::Colour(0xff557f76);
        case 4: return juce::Colour(0xff55728f);
        case 5:
        case 6: return juce::Colour(0xff78678b);
        case 7: return juce::Colour(0xffa38a54);
        case 10:
        case 11: return juce::Colour(0xff96643f);
        default: return juce::Colour(0xffa3a1ad);
    }
}

TimbreGlyph::TimbreGlyph()
{
    // A picture only: clicks go to the strip card below it.
    setInterceptsMouseClicks(false, false);
}

// Returns whether anything changed, and repaints just then, so repeated calls with the same values
// cost almost nothing. setKey() follows the same rule.
bool TimbreGlyph::setKindAndActive(int newKind, bool newActive)
{
    if (newKind == kind && newActive == active)
        return false;
    kind = newKind;
    active = newActive;
    repaint();
    return true;
}

bool TimbreGlyph::setKey(const juce::String& newKey)
{
    if (newKey == key)
        return false;
    key = newKey;
    repaint();
    return true;
}

void TimbreGlyph::paint(juce::Graphics& g)
{
    // An inactive glyph, or one whose draw function has not been set, leaves its area empty.
    if (!active || draw == nullptr)
        return;
    draw(g, getLocalBounds().toFloat(), kind, key);
}

// Kind 0 draws nothing. Kinds from 9 up get a filled tile with their own picture, and the others a
// shared dark tile with a light symbol. The tone argument affects kind 9 alone; the other colours
// are fixed here.
void drawTimbreGlyph(juce::Graphics& g, juce::Rectangle<float> r, int kind, juce::Colour tone)
{
    if (kind == 0)
        return;
    // The corner grows with the width up to 8 px: 30 px gives 7.2, and 36 px would give 8.64 and
    // is cut to 8.
    const float corner = juce::jmin(0.24f * r.getWidth(), 8.0f);
    if (kind >= 9)
    {
        g.setColour(kind == 9 ? tone : juce::Colour(kind == 10 ? 0xff2c2c37 : 0xff363645));
        g.fillRoundedRectangle(r, corner);
        const auto in = r.reduced(r.getWidth() * 0.22f, r.getHeight() * 0.23f);
        if (kind == 9)
        {
            g.setColour(juce::Colours::white.withAlpha(0.94f));
            for (int i = 0; i < 4; ++i)
                g.fillRect(in.getX() + in.getWidth() * (0.02f + 0.25f * (float) i), in.getCentreY(), in.getWidth() * 0.2f, in.getHeight() * 0.5f);
            g.setColour(juce::Colours::white.withAlpha(0.88f));
            g.drawLine(in.getX(), in.getBottom() - in.getHeight() * 0.6f, in.getRight(), in.getY(), 1.5f);
        }
        else if (kind == 10)
        {
            static const float heights[] = { 0.30f, 0.62f, 0.96f, 0.56f, 0.34f };
            g.setColour(juce::Colour(0xffe6913f));
            const float full = r.getHeight() * 0.42f;
            // Each bar is a fraction of full and stands on a common base line, half of full below
            // the centre. In a 40 px tile full is 16.8, so the middle bar is about 16.1 px high.
            for (int i = 0; i < 5; ++i)
                g.fillRect(in.getX() + in.getWidth() * 0.2f * (float) i, r.getCentreY() + full / 2 - full * heights[i],
                           in.getWidth() * 0.12f, full * heights[i]);
        }
        else
        {
            // Kind 11 and any higher number end up here.
            juce::Path wave;
            wave.startNewSubPath(in.getX(), in.getCentreY());
            wave.cubicTo(in.getX() + in.getWidth() * 0.3f, in.getY(), in.getX() + in.getWidth() * 0.7f, in.getBottom(), in.getRight(), in.getCentreY());
            g.setColour(accentPink);
            g.strokePath(wave, juce::PathStrokeType(1.8f));
        }
        return;
    }
    g.setColour(juce::Colour(0xff32323f));
    g.fillRoundedRectangle(r, corner);
    g.setColour(juce::Colour(0xff2b2b36));
    g.drawRoundedRectangle(r, corner, 1.0f);
    const auto in = r.reduced(r.getWidth() * 0.22f, r.getHeight() * 0.23f);
    g.setColour(juce::Colour(0xffe4e6ea));
    juce::Path p;
    // Kinds 1 to 3 draw straight onto g and return. The others collect their outline in p and
    // break, so that the one stroke after the switch draws it.
    switch (kind)
    {
        case 1:
            g.drawRect(in, 1.4f);
            for (float x : { 0.30f, 0.52f, 0.74f })
                g.fillRect(in.getX() + in.getWidth() * x - 2, in.getY(), 4.0f, in.getHeight() * 0.55f);
            return;
        case 2:
            // (i * 2) % 4 alternates between 0 and 2, so the bars are 0.4 and 0.7 of the height in
            // turn.
            for (int i = 0; i < 4; ++i)
                g.fillRect(in.getX() + in.getWidth() * (0.1f + 0.22f * (float) i), in.getY(), in.getWidth() * 0.1f,
                           in.getHeight() * (0.4f + 0.15f * (float) ((i * 2) % 4)));
            return;
        case 3:
            for (int i = 0; i < 3; ++i)
                g.drawVerticalLine((int) (in.getX() + in.getWidth() * (0.3f + 0.2f * (float) i)), in.getY(), in.getBottom());
            g.drawLine(in.getX(), in.getBottom(), in.getRight(), in.getY(), 1.6f);
            return;
        case 4:
            p.startNewSubPath(in.getX(), in.getBottom());
            p.lineTo(in.getCentreX(), in.getY());
            p.lineTo(in.getCentreX(), in.getBottom());
            p.lineTo(in.getRight(), in.getY());
            break;
        case 5:
            for (int i = 0; i < 2; ++i)
            {
                const float y = in.getY() + in.getHeight() * (0.35f + 0.3f * (float) i);
                p.startNewSubPath(in.getX(), y);
                p.cubicTo(in.getX() + in.getWidth() * 0.33f, y - 6, in.getX() + in.getWidth() * 0.66f, y + 6, in.getRight(), y);
            }
            break;
        case 6:
            // Three concentric quarter arcs around the lower left corner. JUCE measures angles
            // clockwise from the top, so 0 to halfPi runs from straight up to the right. The last
            // argument starts a new sub-path, without which lines would join the arcs.
            for (int i = 1; i <= 3; ++i)
                p.addCentredArc(in.getX(), in.getBottom(), in.getWidth() * 0.33f * (float) i, in.getHeight() * 0.33f * (float) i, 0.0f,
                                0.0f, juce::MathConstants<float>::halfPi, true);
            break;
        case 7:
            p.startNewSubPath(in.getX() + in.getWidth() * 0.15f, in.getBottom() - 4);
            p.quadraticTo(in.getX() + in.getWidth() * 0.2f, in.getY(), in.getCentreX(), in.getY());
            p.quadraticTo(in.getRight() - in.getWidth() * 0.2f, in.getY(), in.getRight() - in.getWidth() * 0.15f, in.getBottom() - 4);
            p.closeSubPath();
            g.fillEllipse(in.getCentreX() - 2.5f, in.getBottom() - 4, 5.0f, 5.0f);
            break;
        default:
            g.fillEllipse(in.getX(), in.getBottom() - in.getHeight() * 0.35f, in.getWidth() * 0.45f, in.getHeight() * 0.35f);
            p.startNewSubPath(in.getX() + in.getWidth() * 0.45f, in.getBottom() - in.getHeight() * 0.18f);
            p.lineTo(in.getX() + in.getWidth() * 0.45f, in.getY());
            p.lineTo(in.getRight(), in.getY() + in.getHeight() * 0.2f);
            break;
    }
    g.strokePath(p, juce::PathStrokeType(1.6f));
}
