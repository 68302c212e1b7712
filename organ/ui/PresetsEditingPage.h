#pragma once

#include "organ/ui/EditingPageBase.h"
#include "organ/ui/PresetButton.h"

#include <memory>
#include <vector>

namespace tavreldaw::organ
{
// The preset list as cards, with a text search and a category filter; a tap
// loads a preset through the sink. Message thread.
class PresetsEditingPage : public EditingPageBase
{
public:
    explicit PresetsEditingPage(TavrelOrganParameterSink& sink);
    void update(const TavrelOrganEditorState& state, const std::vector<TavrelOrganPreset>& presets);
    void applyFilter();
    // Whether a preset shows for the query (any case, trimmed) and the
    // category selection ("Todas", "Favoritos" or a category).
    static bool matches(const TavrelOrganPreset& p, const juce::String& query, const juce::String& category);

    juce::TextEditor& getSearchField() noexcept { return search; }
    juce::ComboBox& getCategoryBox() noexcept { return category; }
    int getNumButtons() const noexcept { return (int) buttons.size(); }
    PresetButton& getButton(int i) { return *buttons[(size_t) i]; }
    void resized() override;

private:
    TavrelOrganParameterSink& sink;
    juce::TextEditor search;
    juce::ComboBox category;
    std::vector<TavrelOrganPreset> presets;
    std::vector<std::unique_ptr<PresetButton>> buttons;
    juce::String activeId;
};
} // namespace tavreldaw::organ
