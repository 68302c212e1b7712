/*
 * Builds the nine drawbars, places them in one or two rows, and passes values both ways between
 * them and the owner. Values set from outside are clamped to 0..8 and reach the drawbars with the
 * caller's notification type, while a change that a drawbar reports leaves through
 * onDrawbarChanged with its index and rounded value. The flag twoRows drives both the placement
 * and the dividing line.
 */
#include "organ/ui/TavrelOrganDrawbarBank.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"
#include "organ/ui/detail/RowLayout.h"

#include <cmath>

namespace tavreldaw::organ
{
TavrelOrganDrawbarBank::TavrelOrganDrawbarBank()
{
    static const char* const footages[9] = { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'" };
    setTitle("Nine harmonic drawbars");
    setDescription("Tonewheel harmonic registration");
    setAccessible(true);
    for (int i = 0; i < 9; ++i)
    {
        auto d = std::make_unique<TavrelOrganDrawbar>(i, footages[i]);
        // The lambda reaches its drawbar through the array because d is moved into it below; with
        // no onDrawbarChanged set, the change is dropped.
        d->onValueChange = [this, i] {
            if (onDrawbarChanged)
                onDrawbarChanged(i, (int) std::lround(drawbars[(size_t) i]->getValue()));
        };
        addAndMakeVisible(*d);
        drawbars[(size_t) i] = std::move(d);
    }
}

void TavrelOrganDrawbarBank::setValues(const std::array<int, 9>& values, juce::NotificationType n)
{
    for (size_t i = 0; i < 9; ++i)
        drawbars[i]->setValue(juce::jlimit(0, 8, values[i]), n);
}

std::array<int, 9> TavrelOrganDrawbarBank::getValues() const
{
    std::array<int, 9> v {};
    for (size_t i = 0; i < 9; ++i)
        v[i] = (int) std::lround(drawbars[i]->getValue());
    return v;
}

void TavrelOrganDrawbarBank::setMarkedDrawbar(int index, bool p)
{
    markedIndex = index;
    pickup = p;
    // At most one drawbar is marked, and pickup shows only on that one; an index outside 0..8,
    // such as -1, clears all marks.
    for (int i = 0; i < 9; ++i)
        drawbars[(size_t) i]->setIndicators(i == index, i == index && p);
}

void TavrelOrganDrawbarBank::setTwoRows(bool two)
{
    if (two == twoRows)
        return;
    twoRows = two;
    resized();
    repaint();
}

juce::Rectangle<int> TavrelOrganDrawbarBank::getDrawbarBounds(int i) const
{
    return i >= 0 && i <= 8 ? drawbars[(size_t) i]->getBounds() : juce::Rectangle<int>();
}

void TavrelOrganDrawbarBank::resized()
{
    auto place = [this](juce::Rectangle<int> row, int first, int n) {
        const auto cells = detail::layOutRow(row, n, 3);
        for (int k = 0; k < n; ++k)
            drawbars[(size_t) (first + k)]->setBounds(cells[(size_t) k]);
    };
    auto area = getLocalBounds();
    if (!twoRows)
    {
        place(area, 0, 9);
        return;
    }
    // The 3 pixel gap comes out before halving: a height of 103 gives 50 for the top row, the gap,
    // then 50 for the bottom one.
    const auto top = area.removeFromTop((getHeight() - 3) / 2);
    area.removeFromTop(juce::jmin(area.getHeight(), 3));
    place(top, 0, 5);
    place(area, 5, 4);
}

void TavrelOrganDrawbarBank::paint(juce::Graphics& g)
{
    if (!twoRows)
        return;
    g.setColour(juce::Colour(palette::outline).withAlpha(0.5f));
    g.drawHorizontalLine(getHeight() / 2, 4.0f, (float) getWidth() - 4.0f);
}
} // namespace tavreldaw::organ
