// The window title bar and its flat buttons.
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/detail/SkinDraw.h"

using namespace juce;
using namespace tavrelskin;

NordLookAndFeel::PremiumTitleBarButton::PremiumTitleBarButton (int k)
    : Button (k == 4 ? "close" : k == 2 ? "maximise" : "minimise"), kind (k)
{
    setWantsKeyboardFocus (false);
}

void NordLookAndFeel::PremiumTitleBarButton::paintButton (Graphics& g, bool over, bool down)
{
    const auto b = getLocalBounds().toFloat();
    if (over || down)
    {
        if (kind == 4)
            g.setColour (argb (0xffb51f38).withAlpha (down ? 0.92f : 0.74f));
        else
            g.setColour (Colours::white.withAlpha (down ? 0.105f : 0.06f));
        g.fillRect (b);
    }
    g.setColour (Colours::white.withAlpha (0.026f));
    g.fillRect (b.getX(), b.getY() + 7.0f, 1.0f, jmax (b.getHeight() - 14.0f, 1.0f));

    g.setColour (Colours::white.withAlpha (! isEnabled() ? 0.28f : over ? 0.94f : 0.7f));
    const float cx = b.getCentreX(), cy = b.getCentreY();
    if (kind == 4)
    {
        g.drawLine (cx - 4.3f, cy - 4.3f, cx + 4.3f, cy + 4.3f, 1.25f);
        g.drawLine (cx + 4.3f, cy - 4.3f, cx - 4.3f, cy + 4.3f, 1.25f);
    }
    else if (kind == 2)
    {
        if (getToggleState())
        {
            g.drawRect (cx - 3.0f, cy - 4.5f, 8.0f, 7.0f, 1.0f);
            g.drawRect (cx - 5.0f, cy - 2.5f, 8.0f, 7.0f, 1.0f);
        }
        else
            g.drawRect (cx - 5.0f, cy - 4.0f, 10.0f, 8.0f, 1.0f);
    }
    else
    {
        g.drawLine (cx - 5.0f, cy + 3.5f, cx + 5.0f, cy + 3.5f, 1.15f);
    }
}

Button* NordLookAndFeel::createDocumentWindowButton (int kind)
{
    return new PremiumTitleBarButton (kind);
}

void NordLookAndFeel::positionDocumentWindowButtons (DocumentWindow&, int x, int y, int w, int h,
                                                     Button* minimise, Button* maximise, Button* close,
                                                     bool onLeft)
{
    constexpr int bw = 46;
    if (onLeft)
    {
        if (close != nullptr) close->setBounds (x, y, bw, h);
        if (maximise != nullptr) maximise->setBounds (x + bw, y, bw, h);
        if (minimise != nullptr) minimise->setBounds (x + 2 * bw, y, bw, h);
        return;
    }
    int right = x + w;
    for (auto* b : { close, maximise, minimise })
        if (b != nullptr)
        {
            right -= bw;
            b->setBounds (right, y, bw, h);
        }
}

void NordLookAndFeel::drawDocumentWindowTitleBar (DocumentWindow& window, Graphics& g, int width, int height,
                                                  int titleSpaceX, int titleSpaceW, const Image* icon, bool)
{
    if (width <= 0 || height <= 0)
        return;
    g.setColour (argb (0xff0a0a0d));
    g.fillRect (0, 0, width, height);
    g.setColour (argb (0xff22222b));
    g.fillRect (0, height - 1, width, 1);

    const int x0 = jmax (titleSpaceX, 10);
    const bool activeWindow = window.isActiveWindow();
    int l;
    if (icon != nullptr && icon->isValid())
    {
        g.setOpacity (activeWindow ? 0.92f : 0.62f);
        g.drawImageWithin (*icon, x0, (height - 18) / 2, 18, 18, RectanglePlacement::centred);
        g.setOpacity (1.0f);
        l = 26;
    }
    else
    {
        g.setColour (argb (0xffff5a6e).withAlpha (0.88f));
        g.fillRoundedRectangle ((float) x0, (float) height / 2.0f - 1.5f, 11.0f, 3.0f, 1.5f);
        l = 18;
    }
    g.setColour (argb (0xfff5f3f4).withAlpha (activeWindow ? 0.92f : 0.54f));
    g.setFont (skinFont (11.5f, true, 0.045f));
    const int w = jmax (1, jmin (titleSpaceX + titleSpaceW, width - 8) - l - x0);
    g.drawFittedText (window.getName(), x0 + l, 0, w, height, Justification::centredLeft, 1, 0.82f);
}
