/*
 * Shows the presets as a filtered grid of cards and loads one when it is tapped. An update stores
 * the list, binds each preset to the button at the same index and runs the filter; the filter sets
 * visibility and then lays the page out again, using only the visible buttons. Search text and
 * category changes enter at the filter step and work on the stored list, so they need no new
 * state.
 */
#include "organ/ui/PresetsEditingPage.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

namespace tavreldaw::organ
{
PresetsEditingPage::PresetsEditingPage(TavrelOrganParameterSink& s)
    : EditingPageBase(
        juce::String::fromUTF8("Memória de performance"), "Presets",
        "Troque sons sem cortar notas no mesmo motor (Classic e Gospel, ou Worship); mudar de motor corta as notas."),
      sink(s)
{
    search.setTitle("Buscar presets");
    search.setTooltip("Buscar presets");
    search.setDescription("Buscar pelo nome, categoria ou tags do preset");
    search.setTextToShowWhenEmpty("Buscar preset, tag ou categoria", juce::Colour(0xff737b87));
    search.onTextChange = [this] { applyFilter(); };
    addAndMakeVisible(search);
    category.setTitle("Categoria do preset");
    category.setDescription("Filtrar presets pela categoria");
    category.setTooltip("Filtrar por categoria");
    category.addItemList({ "Todas", "Classic", "Gospel", "Worship", "Pipe", "Transistor", "Favoritos" }, 1);
    category.onChange = [this] { applyFilter(); };
    // The async notification reaches onChange later from the message loop, not inside this
    // constructor.
    category.setSelectedId(1, juce::sendNotificationAsync);
    addAndMakeVisible(category);
}

bool PresetsEditingPage::matches(const TavrelOrganPreset& p, const juce::String& query, const juce::String& selection)
{
    // The query is searched in name, category and tags joined by spaces, and an empty query
    // matches every preset. " Gos " becomes "gos" and finds the category Gospel. Text and category
    // must both match.
    const auto q = query.trim().toLowerCase();
    const bool text = q.isEmpty() || (p.name + " " + p.category + " " + p.tags).toLowerCase().contains(q);
    const bool cat = selection == "Todas" || (selection == "Favoritos" && p.favourite) || p.category == selection;
    return text && cat;
}

void PresetsEditingPage::update(const TavrelOrganEditorState& state, const std::vector<TavrelOrganPreset>& list)
{
    // Buttons are rebuilt only when the count changes; otherwise they are reused for whatever
    // presets now sit at their indices.
    if (buttons.size() != list.size())
    {
        buttons.clear();
        for (size_t i = 0; i < list.size(); ++i)
        {
            auto b = std::make_unique<PresetButton>();
            auto* raw = b.get();
            // The preset id is read at click time, because a reused button may hold a different
            // preset by then. A release that ends a touch scroll does not load anything.
            b->onClick = [this, raw] {
                if (!isTouchScrollInProgress(*raw))
                    sink.selectPreset(raw->getPreset().id);
            };
            // Added hidden; applyFilter decides what shows.
            addChildComponent(*b);
            buttons.push_back(std::move(b));
        }
    }
    presets = list;
    activeId = state.presetId;
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& b = *buttons[i];
        const auto& p = presets[i];
        b.setPreset(p);
        b.setTitle("Preset " + p.name);
        b.setDescription(p.category + ". " + p.tags);
        b.setTooltip("Load " + p.name);
        b.setToggleState(p.id == activeId, juce::dontSendNotification);
        // Needed because setPreset only stores the preset, and a changed name or favourite mark
        // would otherwise stay undrawn.
        b.repaint();
    }
    applyFilter();
}

void PresetsEditingPage::applyFilter()
{
    const auto selection = category.getText();
    for (size_t i = 0; i < buttons.size() && i < presets.size(); ++i)
        buttons[i]->setVisible(matches(presets[i], search.getText(), selection));
    // Lays out again so the remaining cards close the gaps left by hidden ones.
    resized();
}

void PresetsEditingPage::resized()
{
    const auto a = getContentBounds();
    const int pw = getWidth();
    // Under 500 pixels the search field and category box are stacked in a band of 100 (46, a gap
    // of 6, then 48); wider pages put them side by side in 50.
    const int band = juce::jmin(a.getHeight(), pw < 500 ? 100 : 50);
    auto top = juce::Rectangle<int>(a.getX(), a.getY(), a.getWidth(), band);
    if (pw >= 500)
    {
        search.setBounds(top.removeFromLeft(a.getWidth() * 2 / 3));
        top.removeFromLeft(juce::jmin(9, top.getWidth()));
        category.setBounds(top);
    }
    else
    {
        search.setBounds(top.removeFromTop(juce::jmin(band, 46)));
        top.removeFromTop(juce::jmin(top.getHeight(), 6));
        category.setBounds(top);
    }
    const int gap = juce::jmin(a.getHeight() - band, 9);
    auto grid = a.withTrimmedTop(band + juce::jmax(0, gap));
    std::vector<PresetButton*> shown;
    for (auto& b : buttons)
        if (b->isVisible())
            shown.push_back(b.get());
    if (shown.empty())
        return;
    const int columns = pw < 620 ? 1 : 2;
    const int cw = juce::jmax(1, columns == 2 ? (grid.getWidth() - 9) / 2 : grid.getWidth());
    const int rows = ((int) shown.size() + columns - 1) / columns;
    // Rows share the height but never go below 86 pixels, so a long list runs past the grid area
    // instead of squashing its cards. Five cards in 2 columns make 3 rows; a height of 400 gives
    // (400 - 18) / 3 = 127 each.
    const int rh = juce::jmax(86, (grid.getHeight() - 9 * (rows - 1)) / rows);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const int c = (int) i % columns, r = (int) i / columns;
        const int x = grid.getX() + c * (cw + 9);
        // The last column reaches the right edge and takes any odd pixel: a width of 500 gives 245
        // and 246.
        const int w = c == columns - 1 ? grid.getRight() - x : cw;
        shown[i]->setBounds(x, grid.getY() + r * (rh + 9), w, rh);
    }
}
} // namespace tavreldaw::organ
