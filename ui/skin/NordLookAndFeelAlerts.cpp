// Alert windows: the framework's box, with the icon drawn at the skin's icon
// size in the column the framework keeps free for it left of the text.
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/detail/SkinDraw.h"

using namespace juce;
using namespace tavrelskin;

namespace
{
// The framework lays out an alert with an icon column of this width left of
// its text (fixed in AlertWindow::updateLayout) and starts the text 30 pixels
// from the top.
constexpr int frameworkIconColumn = 80;
constexpr int frameworkTextTop = 30;
} // namespace

Rectangle<float> NordLookAndFeel::alertIconArea (Rectangle<int> alertBounds)
{
    // Centred in the icon column, beside the first (title) line of the text.
    const float left = (float) alertBounds.getX() + ((float) frameworkIconColumn - textIconSize) * 0.5f;
    const float top = (float) frameworkTextTop + 1.0f;
    return { left, top, textIconSize, textIconSize };
}

void NordLookAndFeel::drawAlertBox (Graphics& g, AlertWindow& alert, const Rectangle<int>& textArea,
                                    TextLayout& textLayout)
{
    ignoreUnused (textArea);
    const float cornerSize = 4.0f;
    g.setColour (alert.findColour (AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    int iconSpaceUsed = 0;
    const auto type = alert.getAlertType();
    if (type != MessageBoxIconType::NoIcon)
    {
        const auto area = alertIconArea (bounds);
        if (type == MessageBoxIconType::WarningIcon)
        {
            g.setColour (argb (0xfff4b73b));
            drawIcon (g, "navSaveFailed", area, false);
        }
        else
        {
            // Information and question: the character in a ring, line work as thin as the icons'.
            g.setColour (argb (0xffa3a1ad));
            g.drawEllipse (area.reduced (1.0f), 1.35f);
            g.setFont (Font (textIconSize * 0.7f, Font::bold));
            g.drawText (type == MessageBoxIconType::InfoIcon ? "i" : "?", area, Justification::centred, false);
        }
        iconSpaceUsed = frameworkIconColumn;
    }

    g.setColour (alert.findColour (AlertWindow::textColourId));
    const Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, frameworkTextTop, bounds.getWidth(),
                                     bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}
