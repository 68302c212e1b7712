/*
 * Lays out a titled grid of captioned sliders, each bound to one control id. A group builds its
 * cells from the spec list once, and a cell writes straight to the sink when its slider changes.
 * Values come back through refresh, which looks each cell's id up in the editor state and sets the
 * slider without notifying, so nothing echoes to the sink.
 */
#include "organ/ui/ParameterGroup.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"

namespace tavreldaw::organ
{
ParameterCell::ParameterCell(TavrelOrganParameterSink& s, const juce::String& label, int id, bool linear)
    : sink(s), controlId(id), slider(label, linear, "%")
{
    caption.setText(label, juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centred);
    caption.setFont(juce::Font(9.0f, juce::Font::bold).withExtraKerningFactor(0.13f));
    caption.setColour(juce::Label::textColourId, juce::Colour(palette::secondary));
    // The slider is given the same label, so the caption is kept out of the accessibility tree.
    caption.setAccessible(false);
    addAndMakeVisible(caption);
    // The slider counts in percent while the sink takes a fraction: 45 is sent as 0.45.
    slider.onValueChange = [this] { sink.setControlValue(controlId, (float) slider.getValue() / 100.0f); };
    addAndMakeVisible(slider);
}

void ParameterCell::resized()
{
    auto r = getLocalBounds();
    caption.setBounds(r.removeFromTop(juce::jmin(r.getHeight(), 18)));
    slider.setBounds(r);
}

ParameterGroup::ParameterGroup(TavrelOrganParameterSink& sink, const juce::String& title, const juce::String& subtitle,
                               const std::vector<ParameterSpec>& specs)
    : panel(title, subtitle, false)
{
    addAndMakeVisible(panel);
    for (const auto& s : specs)
    {
        cells.push_back(std::make_unique<ParameterCell>(sink, s.label, s.controlId, s.linear));
        addAndMakeVisible(*cells.back());
    }
}

void ParameterGroup::refresh(const TavrelOrganEditorState& s, juce::Component* focusHome)
{
    for (auto& c : cells)
    {
        // An id outside the controls array shows zero instead of reading past its end.
        const int id = c->getControlId();
        c->getSlider().setNormalised(id >= 0 && id < kOrganControlCount ? s.controls[(size_t) id] : 0.0f,
                                     juce::dontSendNotification);
        setOrganAvailable(*c, isOrganControlAvailable(id, s.family), focusHome);
    }
}

void ParameterGroup::resized()
{
    panel.setBounds(getLocalBounds());
    const int n = (int) cells.size();
    if (n == 0)
        return;
    const auto A = panel.getContentBounds();
    const int W = getWidth(), H = getHeight();
    int columns = W < 360 ? 2 : W < 580 ? juce::jmin(n, 3) : juce::jmin(n, 4);
    if (cells.front()->getHeight() > 0 && H < 150)
        columns = juce::jmin(n, 4);
    // Rounds up so a partial last row still counts: 8 cells in 3 columns need 3 rows.
    const int rows = (n + columns - 1) / columns;
    const int cw = juce::jmax(1, (A.getWidth() - 7 * (columns - 1)) / columns);
    const int ch = juce::jlimit(1, 210, (A.getHeight() - 7 * (rows - 1)) / rows);
    const int gh = rows * (ch + 7) - 7;
    // Cells stop growing at 210 pixels, so the grid can be shorter than the content area; it is
    // then centred vertically, and otherwise starts at the top.
    const int top = gh < A.getHeight() ? A.getY() + A.getHeight() / 2 - gh / 2 : A.getY();
    for (int k = 0; k < n; ++k)
    {
        const int c = k % columns, row = k / columns;
        // The last column absorbs the division remainder. With 346 pixels and 3 columns, cw is 110
        // and the last cell gets 346 - 234 = 112, ending flush with the content edge.
        const int w = c == columns - 1 ? A.getWidth() - (cw + 7) * c : cw;
        cells[(size_t) k]->setBounds(A.getX() + (cw + 7) * c, top + (ch + 7) * row, w, ch);
    }
}
} // namespace tavreldaw::organ
