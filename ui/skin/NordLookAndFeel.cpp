/*
 * Gives the program its dark palette and its typefaces by overriding JUCE's stock look, and
 * answers whether a component sits inside a desktop shell. The base class is built from a
 * nine-colour scheme, then the constructor replaces single colours by identifier. Painting code
 * reads them back through findColour, as the button painters do for their text colours, so a
 * change here reaches them too. The shell question is settled by a property looked up through the
 * chain of parents.
 */
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelLiveSkin.h"
#include "ui/skin/detail/SkinDraw.h"

using namespace juce;

namespace
{
// The values are matched by position to JUCE's scheme slots: window, widget and menu background,
// outline, default text, default fill, highlighted text, highlighted fill, menu text. Swapping two
// compiles but recolours the program.
LookAndFeel_V4::ColourScheme darkScheme()
{
    return { 0xff0a0a0d, 0xff1c1c24, 0xff14141a, 0xff2b2b36, 0xfff5f3f4,
             0xffd92b40, 0xffffffff, 0xffd92b40, 0xfff5f3f4 };
}

// Starts at the component itself, and the nearest one carrying the property decides, even when its
// value is false: a false panel inside a true window gives false. A null component, or a chain
// without the property, gives the fallback.
bool walkDesktopShell (const Component* c, bool fallback)
{
    static const Identifier key ("tavrelDesktopShell");
    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        if (const auto* v = p->getProperties().getVarPointer (key))
            return static_cast<bool> (*v);
    return fallback;
}
} // namespace

// Differs from the next function only when nothing is marked: this one then says true, the other
// false. A component not yet added to its parent can therefore get opposite answers from the two.
bool isDesktopShell (const Component* c) { return walkDesktopShell (c, true); }
bool isDesktopShellComponent (const Component* c) { return walkDesktopShell (c, false); }

NordLookAndFeel::NordLookAndFeel() : LookAndFeel_V4 (darkScheme())
{
    // Four identifiers get a first value early and their final value near the
    // end of the sequence; the later one wins.
    setColour (ComboBox::arrowColourId, Colour (0xffff5a6e));
    setColour (ComboBox::textColourId, Colour (0xfff2efe6));
    setColour (PopupMenu::backgroundColourId, Colour (0xff14141a));
    setColour (PopupMenu::highlightedBackgroundColourId, Colour (0xff4a1622));

    setColour (TextButton::buttonColourId, Colour (0xff1c1c24));
    setColour (TextButton::buttonOnColourId, Colour (0xffd92b40));
    setColour (TextButton::textColourOffId, Colour (0xfff5f3f4));
    setColour (TextButton::textColourOnId, Colour (0xffffffff));
    setColour (ComboBox::backgroundColourId, Colour (0xff0d0d10));
    setColour (ComboBox::outlineColourId, Colour (0xff000000));
    setColour (PopupMenu::textColourId, Colour (0xfff5f3f4));
    setColour (PopupMenu::highlightedTextColourId, Colour (0xffffffff));
    setColour (PopupMenu::headerTextColourId, Colour (0xffa3a1ad));
    setColour (TableHeaderComponent::textColourId, Colour (0xffa3a1ad));
    setColour (TableHeaderComponent::backgroundColourId, Colour (0xff25252e));
    setColour (TableHeaderComponent::outlineColourId, Colour (0xff2b2b36));
    setColour (TableHeaderComponent::highlightColourId, Colour (0xff30303d));
    setColour (Slider::thumbColourId, Colour (0xffff5a6e));
    setColour (Slider::trackColourId, Colour (0xff3c3c4c));
    setColour (Slider::rotarySliderFillColourId, Colour (0xffff5a6e));
    setColour (Slider::backgroundColourId, Colour (0xff1c1c24));
    setColour (Slider::textBoxTextColourId, Colour (0xfff5f3f4));
    // Alpha zero, so the slider's text box shows no outline.
    setColour (Slider::textBoxOutlineColourId, Colour (0x00000000));
    setColour (ToggleButton::textColourId, Colour (0xffffffff));
    setColour (ToggleButton::tickColourId, Colour (0xffffffff));
    setColour (ToggleButton::tickDisabledColourId, Colour (0xffffffff).withAlpha (0.6f));
    setColour (Label::textColourId, Colour (0xfff5f3f4));
    setColour (ScrollBar::thumbColourId, Colour (0xff4a4a5e));
    setColour (ScrollBar::trackColourId, Colour (0xff1b1b22));
    setColour (AlertWindow::backgroundColourId, Colour (0xff14141a));
    setColour (ListBox::backgroundColourId, Colour (0xff14141a));
    setColour (ResizableWindow::backgroundColourId, Colour (0xff0a0a0d));
    setColour (DocumentWindow::textColourId, Colour (0xfff5f3f4));
    setColour (TextEditor::backgroundColourId, Colour (0xff1c1c23));
    setColour (TextEditor::textColourId, Colour (0xfff5f3f4));
    setColour (TextEditor::highlightColourId, Colour (0xffd92b40).withAlpha (0.32f));
    setColour (TextEditor::highlightedTextColourId, Colour (0xfff5f3f4));
    setColour (CaretComponent::caretColourId, Colour (0xfff5f3f4));
    setColour (TextEditor::outlineColourId, Colour (0xff2b2b36).withAlpha (0.75f));
    setColour (TextEditor::focusedOutlineColourId, Colour (0xffff6b7d));
    setColour (TooltipWindow::backgroundColourId, Colour (0xff1c1c24));
    setColour (TooltipWindow::textColourId, Colour (0xfff5f3f4));
    setColour (TooltipWindow::outlineColourId, Colour (0xff444456));

    // setColour replaces what an identifier held, so these four lines must stay below the first
    // ones: arrows end as 0xffa3a1ad, not 0xffff5a6e.
    setColour (ComboBox::arrowColourId, Colour (0xffa3a1ad));
    setColour (ComboBox::textColourId, Colour (0xfff5f3f4));
    // At 0.99 the colour no longer counts as opaque for JUCE.
    setColour (PopupMenu::backgroundColourId, Colour (0xff1c1c24).withAlpha (0.99f));
    setColour (PopupMenu::highlightedBackgroundColourId, Colour (0xff23232c));
}

// Only JUCE's two generic names are mapped to the skin's faces. Bold matters for the sans-serif
// one alone; monospaced text gets the same face in any style.
Typeface::Ptr NordLookAndFeel::getTypefaceForFont (const Font& f)
{
    const auto& name = f.getTypefaceName();
    Typeface::Ptr t;
    if (name == Font::getDefaultSansSerifFontName())
        t = TavrelLiveSkin::typefaceFor (f.isBold() ? TavrelLiveSkin::Face::bold : TavrelLiveSkin::Face::regular);
    else if (name == Font::getDefaultMonospacedFontName())
        t = TavrelLiveSkin::typefaceFor (TavrelLiveSkin::Face::monoSemiBold);

    // Reached with null when the font names another typeface or the skin gives none; JUCE's own
    // lookup then answers.
    if (t != nullptr)
        return t;
    return LookAndFeel_V4::getTypefaceForFont (f);
}

// The button's component ID, not this method, picks the icon: only the ID "navSave" gets the save
// layout.
void NordLookAndFeel::drawSaveIcon (Graphics& g, Button& button, bool down, bool active)
{
    // A desktop header button carries the same icon and label layout as the
    // navigation buttons of the desktop shell.
    ignoreUnused (down);
    // A button that is not a TextButton gets nothing drawn. Hover is read from the button itself.
    if (auto* tb = dynamic_cast<TextButton*> (&button))
        drawNavButtonContent (g, *tb, button.isOver(), active);
}
