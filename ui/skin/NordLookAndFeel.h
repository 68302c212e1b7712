#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program-wide dark skin: a near-black, red-accented look installed as the
// default look and feel. Widgets are styled by their component identifier and
// a few component properties (tavrelDesktopShell above all), never by widget
// subclasses. It holds no data besides the framework colour table filled once
// by the constructor.
// Thread contract: message thread only (paint and layout code).
class NordLookAndFeel : public juce::LookAndFeel_V4
{
public:
    NordLookAndFeel();
    ~NordLookAndFeel() override = default;

    //== icons and button-content painters =====================================
    // The size of the skin's icons beside text (icon buttons at most, alert windows).
    static constexpr float textIconSize = 18.0f;

    // Draws the named vector icon into area in the context's current colour.
    // filledVariant only changes "navLiveCam" (a filled recording dot). Unknown
    // names draw nothing.
    static void drawIcon (juce::Graphics& g, const juce::String& name,
                          juce::Rectangle<float> area, bool filledVariant);

    // Icon and label of a navigation button inside the desktop shell.
    static void drawNavButtonContent (juce::Graphics& g, juce::TextButton& button,
                                      bool highlighted, bool active);

    // Plain text (tavrelPlainText) or icon + text (tavrelBtnIcon); false when the
    // button asks for neither and the caller draws the label itself.
    bool drawPlainOrIconButtonText (juce::Graphics& g, juce::Button& button);

    // Desktop header button content (icon and label), drawn after its background.
    void drawSaveIcon (juce::Graphics& g, juce::Button& button, bool down, bool active);

    //== button helpers ========================================================
    static bool isSolidAccentButton (const juce::Button& button, juce::Colour colour);
    static bool isNavIconOnly (juce::Button& button);
    static juce::Font desktopTextButtonFont (int width, int height);
    // Three-point chevron centred in area: direction 0 points down, positive
    // right, negative left.
    static void drawChevron (juce::Graphics& g, juce::Rectangle<float> area,
                             float direction, float thickness);

    //== menus and tooltips helpers ============================================
    static juce::String displayItemText (const juce::String& text);
    static juce::TextLayout buildTooltipLayout (const juce::String& text, float maxWidth);
    // Section headers of popup menus: item width, height at least 30.
    void getIdealPopupMenuSectionHeaderSize (const juce::String& text, int standardMenuItemHeight,
                                             int& idealWidth, int& idealHeight);

    //== sliders helpers =======================================================
    static juce::Rectangle<float> faderCapBounds (const juce::Slider& slider);

    //== framework overrides ===================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;
    // The framework of this version sizes section headers through the item
    // method (standard height -1) and then grows the answer by a half in height
    // and a quarter in width; this undoes that so headers get the section-header size.
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                               int standardMenuItemHeight, int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                        int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    // The framework's alert box with its icon at the skin's icon size, in the
    // icon column left of the text instead of a large shape under the text.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    // Where drawAlertBox puts the icon, for an alert whose box (less its
    // one-pixel outline) is alertBounds.
    static juce::Rectangle<float> alertIconArea (juce::Rectangle<int> alertBounds);

    // Flat title-bar button (kind: 1 minimise, 2 maximise, 4 close).
    class PremiumTitleBarButton : public juce::Button
    {
    public:
        explicit PremiumTitleBarButton (int kind);
        int getKind() const noexcept { return kind; }
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    private:
        int kind;
    };

    // Header gradient and divider colours offered to panels.
    static juce::Colour headerTopColour()    { return juce::Colour (0xff14141a); }
    static juce::Colour headerBottomColour() { return juce::Colour (0xff0a0a0d); }
    static juce::Colour dividerColour()      { return juce::Colour (0xff22222b); }

private:
    void drawVerticalFader (juce::Graphics&, int x, int y, int width, int height,
                            float sliderPos, juce::Slider&);
    void drawHorizontalMasterFader (juce::Graphics&, int x, int y, int width, int height,
                                    float sliderPos, juce::Slider&);
    void drawDesktopFader (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, juce::Slider&, bool horizontal);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NordLookAndFeel)
};

// Walks from c up through its parents to the first component carrying the
// property tavrelDesktopShell; its value decides. None carries it: true.
bool isDesktopShell (const juce::Component* c);
// The same walk; none carries it: false.
bool isDesktopShellComponent (const juce::Component* c);
