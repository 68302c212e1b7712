#pragma once

#include "ui/skin/NordLookAndFeel.h"

// The embedded typefaces and the live-stage variant of the skin used by the
// stage and mixer panels. A component opts into a style with the property
// tavrelSkin (plus tavrelU and a few state properties); without it the
// component is drawn exactly as by the dark skin.
// Thread contract: message thread only (the shared instance is created with
// thread-safe static initialisation).
namespace TavrelLiveSkin
{
enum class Face : int
{
    regular = 0,                  // Barlow Regular
    semiBold = 1,                 // Barlow SemiBold
    bold = 2,                     // Barlow Bold
    condensedBold = 3,            // Barlow Condensed Bold
    condensedExtraBold = 4,       // Barlow Condensed ExtraBold
    condensedExtraBoldItalic = 5, // Barlow Condensed ExtraBold Italic
    monoSemiBold = 6              // JetBrains Mono SemiBold
};

constexpr int numFaces = 7;

// The cached typeface of a face, the cache being built on the first call (each
// font file parsed once per process). Null when that face's data failed.
juce::Typeface::Ptr typefaceFor (Face face);

// Number of typeface objects built so far in this process (each face once).
int typefaceCreationCount();

// A font on the face's typeface (the framework default when it failed), pixel
// height max(size, 1) * 1.2, extra kerning factor extraKerning.
juce::Font font (Face face, float size, float extraKerning = 0.0f);
inline juce::Font font (int face, float size, float extraKerning = 0.0f)
{
    return font (static_cast<Face> (face), size, extraKerning);
}

// The live-stage skin (styles: rail, switch, mute, solo, edit, panic, primary,
// arrow, chip, pill, safetyPanic, safetyAction; faders channelFader and
// masterFader; label style hidden; combo boxes with any style).
class LookAndFeel : public NordLookAndFeel
{
public:
    LookAndFeel() = default;
    ~LookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
};

// The one shared instance, created on first use, destroyed at program exit.
LookAndFeel& getSharedLookAndFeel();

// tavrelSkin of the component as a string ("" when absent).
juce::String styleOf (const juce::Component& c);
// tavrelU of the component, default 1, clamped to 0.3..2.
float scaleOf (const juce::Component& c);
// Rail rule: tavrelActiveOverride if present, else the toggle state when
// tavrelActiveFromToggle is true, else tavrelActive.
bool isRailActive (const juce::Button& b);

// The 160 x 160 grain texture tiled over panel bodies (built once).
juce::Image buildGrainTexture();
const juce::Image& grainTexture();
} // namespace TavrelLiveSkin

// Switches a component to a live-skin style (on) or back to the dark skin (off).
void applyLiveSkinStyle (juce::Component& c, const juce::String& style, float scale, bool on);

// Width of the bounding box of all glyphs of text laid out on one line from
// (0, 0), whitespace included.
float measureTextWidth (const juce::Font& font, const juce::String& text);
