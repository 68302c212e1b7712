/*
 * Tests the header's audio button and device bar without a window: properties, fields and sizes
 * are set on the component, then the chosen look, the computed layout, the tooltip or the painted
 * pixels are checked. Pixel checks go through render(), which paints into a transparent image, and
 * near(), which compares colours with a tolerance because of antialiasing and shading. The pixel
 * positions are worked out from the sizes set in each test, so a changed size needs new positions.
 */
#include "app/audio/AudioMidiButton.h"
#include "support/Utf8.h"
#include "app/audio/DeviceInfoBar.h"
#include "ui/skin/NordLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using tavreltest::u;

juce::Image render(juce::Component& c)
{
    // At least 1 x 1, since a JUCE image needs a positive size. It starts cleared to transparent,
    // so any alpha above zero was put there by the component.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// Compares channel by channel, not by overall distance. Only the first colour's alpha is tested,
// so the painted pixel goes first and the reference second; a pixel nothing was drawn on fails
// even against a dark reference.
bool near(juce::Colour a, juce::Colour b, int tolerance = 40)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance && a.getAlpha() > 200;
}
} // namespace

// Which of the four looks the layout's properties choose, in the order the
// button tests them.
TEST(AudioMidiButton, LookFollowsTheLayoutProperties)
{
    // The first two rows show that the rail skin wins over both the ID and the shell flag. The
    // last shows that an unknown skin with an unknown ID falls through to the pill.
    struct Case
    {
        const char* skin;
        const char* id;
        bool desktopShell;
        AudioMidiButton::Look look;
    } cases[] = {
        { "rail", "headerNav", true, AudioMidiButton::Look::rail },
        { "rail", "", false, AudioMidiButton::Look::rail },
        { "", "headerNav", true, AudioMidiButton::Look::desktopHeader },
        { "", "headerNav", false, AudioMidiButton::Look::headerTab },
        { "", "", true, AudioMidiButton::Look::pill },
        { "chip", "outro", false, AudioMidiButton::Look::pill },
    };
    for (const auto& c : cases)
    {
        juce::Component shell;
        // Set on the parent, not on the button: rows three and four differ only in this flag, so
        // the button has to find it through its parent.
        shell.getProperties().set("tavrelDesktopShell", c.desktopShell);
        AudioMidiButton button("Audio / MIDI");
        shell.addAndMakeVisible(button);
        // An empty skin leaves the property unset, so those rows test a button that never had one.
        if (*c.skin != 0)
            button.getProperties().set("tavrelSkin", c.skin);
        button.setComponentID(c.id);
        EXPECT_EQ(button.currentLook(), c.look) << c.skin << " " << c.id << " " << c.desktopShell;
    }
}

// The pill with the page open: the red top bar and outline and the green
// light; closed: the grey outline and the dark light. The light's centre is
// 0.7 r + n + 1 from the left (r = min(h * 0.28, 7), n = clamp(h * 0.1, 2.2, 3.2)).
TEST(AudioMidiButton, PillShowsWhetherThePageIsOpen)
{
    // Outside the loop so that it outlives the buttons: setLookAndFeel takes no ownership.
    NordLookAndFeel skin;
    for (bool open : { true, false })
    {
        AudioMidiButton button(u("Áudio"));
        button.setLookAndFeel(&skin);
        button.setActiveProvider([open] { return open; });
        button.setSize(160, 32);
        const auto image = render(button);
        // For the height of 32: 32 * 0.28 = 8.96 is capped at 7, and 32 * 0.1 = 3.2 sits at its
        // upper limit. The light's centre is then at 4.9 + 3.2 + 1 = 9.1, pixel 9, halfway down at
        // 16.
        const float r = 7.0f, n = 3.2f;
        const int lightX = juce::roundToInt(0.7f * r + n + 1.0f), lightY = 16;
        const auto light = image.getPixelAt(lightX, lightY);
        const auto top = image.getPixelAt(80, 0);
        if (open)
        {
            EXPECT_TRUE(near(light, juce::Colour(0xff3ddc84))) << light.toDisplayString(true);
            EXPECT_TRUE(near(top, juce::Colour(0xffff5a6e))) << top.toDisplayString(true);
        }
        else
        {
            // Narrower than the default tolerance: at 40, a grey 32 darker in each channel would
            // still pass for the unlit light.
            EXPECT_TRUE(near(light, juce::Colour(0xff404958), 12)) << light.toDisplayString(true);
            EXPECT_FALSE(near(top, juce::Colour(0xffff5a6e))) << top.toDisplayString(true);
        }
        button.setLookAndFeel(nullptr);
    }
}

// "Áudio" on an 80 px pill: light, speaker and label, no keyboard glyph; a
// longer label on a wide pill adds the keyboard glyph between speaker and label.
TEST(AudioMidiButton, KeyboardGlyphOnlyForLongerLabelsOnWidePills)
{
    // At 160 px two rows differ only in the label, and "Áudio / MIDI" comes at 160 and 89 px, so
    // each condition for the glyph is tested by itself. At 40 px the label goes too.
    struct Case
    {
        float w;
        const char* label;
        bool keyboard, text;
    } cases[] = {
        { 80.0f, "Áudio", false, true },         { 160.0f, "Áudio", false, true },
        { 160.0f, "Áudio / MIDI", true, true },  { 89.0f, "Áudio / MIDI", false, true },
        { 40.0f, "Áudio / MIDI", false, false },
    };
    for (const auto& c : cases)
    {
        const auto layout = AudioMidiButton::pillLayout(c.w, 32.0f, u(c.label), false);
        EXPECT_NEAR(layout.lightCentre.x, 0.7f * 7.0f + 3.2f + 1.0f, 1e-4f);
        // 32 * 0.46 = 14.72, inside the limits of 10 and 16. The speaker follows the height alone,
        // so it is the same in each row, even at 40 px.
        EXPECT_FLOAT_EQ(layout.speaker.getWidth(), juce::jlimit(10.0f, 16.0f, 32.0f * 0.46f));
        EXPECT_EQ(!layout.keyboard.isEmpty(), c.keyboard) << c.w << " " << c.label;
        EXPECT_EQ(!layout.label.isEmpty(), c.text) << c.w << " " << c.label;
        if (c.keyboard)
        {
            EXPECT_GT(layout.label.getX(), layout.keyboard.getRight());
        }
        else if (c.text)
        {
            EXPECT_GT(layout.label.getX(), layout.speaker.getRight());
        }
    }
    // Pressed, everything sits 1 px lower.
    EXPECT_FLOAT_EQ(AudioMidiButton::pillLayout(80.0f, 32.0f, u("Áudio"), true).lightCentre.y, 17.0f);
}

// The header tab: the red underline 12 px in from each side while the page is
// open, none while closed.
TEST(AudioMidiButton, HeaderTabUnderlinesTheOpenPage)
{
    for (bool open : { true, false })
    {
        AudioMidiButton button("Audio / MIDI");
        button.setComponentID("headerNav");
        button.setLabel(u("Áudio / MIDI"));
        button.setActiveProvider([open] { return open; });
        button.setSize(150, 40);
        // An assertion that stops the test, because the pixel positions below mean something only
        // for this look.
        ASSERT_EQ(button.currentLook(), AudioMidiButton::Look::headerTab);
        const auto image = render(button);
        // The middle of the 150 px width, three rows above the bottom edge of the 40 px height.
        const auto underline = image.getPixelAt(75, 37);
        EXPECT_EQ(near(underline, juce::Colour(0xffff5a6e)), open) << underline.toDisplayString(true);
        EXPECT_EQ(image.getPixelAt(8, 37).getAlpha(), 0) << open; // outside the 12 px insets
    }
}

TEST(AudioMidiButton, ZeroSizeDrawsNothing)
{
    AudioMidiButton button(u("Áudio"));
    // Active, so that the open page's extra marks would have to be held back too.
    button.setActive(true);
    for (auto size : { juce::Point<int>(0, 30), juce::Point<int>(90, 0) })
    {
        button.setSize(size.x, size.y);
        // The image has pixels although the button has no area, so anything drawn at the origin in
        // spite of the empty size would show. paintButton is called directly to reach the button's
        // own drawing code.
        juce::Image image(juce::Image::ARGB, 4, 4, true);
        juce::Graphics g(image);
        button.paintButton(g, false, false);
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                EXPECT_EQ(image.getPixelAt(x, y).getAlpha(), 0);
    }
}

TEST(AudioMidiButton, ActiveStateComesFromTheProviderWhenSet)
{
    AudioMidiButton button("Audio / MIDI");
    EXPECT_FALSE(button.isActive());
    button.setActive(true);
    EXPECT_TRUE(button.isActive());
    bool open = false;
    button.setActiveProvider([&open] { return open; });
    // The provider's answer replaces the true stored by setActive above.
    EXPECT_FALSE(button.isActive());
    // Only the captured variable changes here, so isActive() must ask the provider at each call
    // and not keep an earlier answer.
    open = true;
    EXPECT_TRUE(button.isActive());
    EXPECT_EQ(button.getLabel(), "Audio / MIDI");
    // A click must not flip the button by itself; whether it looks active is decided by the page's
    // state.
    EXPECT_FALSE(button.getClickingTogglesState());
}

//==============================================================================
TEST(DeviceInfoBar, FormFollowsTheLayoutFlags)
{
    // The single MIDI form wins over the other two flags. The rail flag counts only together with
    // the desktop flag: alone it still gives two rows.
    struct Case
    {
        bool single, desktop, rail;
        DeviceInfoBar::Form form;
    } cases[] = {
        { true, true, true, DeviceInfoBar::Form::singleMidiRow },
        { true, false, false, DeviceInfoBar::Form::singleMidiRow },
        { false, false, true, DeviceInfoBar::Form::twoRows },
        { false, false, false, DeviceInfoBar::Form::twoRows },
        { false, true, false, DeviceInfoBar::Form::desktopBar },
        { false, true, true, DeviceInfoBar::Form::railBar },
    };
    for (const auto& c : cases)
    {
        DeviceInfoBar bar;
        bar.fields.singleMidiForm = c.single;
        bar.fields.desktopForm = c.desktop;
        bar.fields.railForm = c.rail;
        EXPECT_EQ(bar.currentForm(), c.form) << c.single << c.desktop << c.rail;
    }
}

// An empty name reads "Nenhum", an empty tag drops its brackets, and a map count of zero drops the
// whole part after the bar; one map takes the singular, two the plural.
TEST(DeviceInfoBar, TooltipLines)
{
    struct Case
    {
        const char* keyboard;
        const char* keyboardTag;
        bool keyboardConnected;
        int maps;
        const char* audio;
        const char* audioTag;
        bool audioConnected;
        bool rail;
        const char* expected;
    } cases[] = {
        { "Launchkey 49 MK3", "USB", true, 1, "Focusrite", "USB", true, false,
          "TECLADO (USB): Launchkey 49 MK3 — conectado | 1 mapa MIDI\nÁUDIO (USB): Focusrite — conectado" },
        { "Piano", "", true, 2, "system", "", true, false,
          "TECLADO: Piano — conectado | 2 mapas MIDI\nÁUDIO: system — conectado" },
        { "", "", false, 0, "", "", false, false, "TECLADO: Nenhum — não conectado\nÁUDIO: Nenhum — não conectado" },
        // The rail form adds the technical line.
        { "Piano", "BLE", true, 0, "Fones", "BT", true, true,
          "TECLADO (BLE): Piano — conectado\nÁUDIO (BT): Fones — conectado\n48 kHz · 128 amostras" },
    };
    for (const auto& c : cases)
    {
        DeviceInfoBar bar;
        auto& f = bar.fields;
        f.keyboardName = u(c.keyboard);
        f.keyboardTag = c.keyboardTag;
        f.keyboardConnected = c.keyboardConnected;
        f.mapCount = c.maps;
        f.audioName = c.audio;
        f.audioTag = c.audioTag;
        f.audioConnected = c.audioConnected;
        // Both flags come from the same column because the rail form needs the desktop flag as
        // well.
        f.desktopForm = c.rail;
        f.railForm = c.rail;
        // Filled in for each row, so the rows outside the rail form show that the line is left out
        // there, not merely empty.
        f.technicalLine = u("48 kHz · 128 amostras");
        // Called after the fields are filled, so that the tooltip is composed from this row's
        // values.
        bar.refreshStatusText();
        EXPECT_EQ(bar.getTooltip(), u(c.expected));
    }
    // The count has its own wording, in capitals and without "MIDI", unlike the tooltip's "1 mapa
    // MIDI".
    EXPECT_EQ(DeviceInfoBar::mapCountText(1), "1 MAPA");
    EXPECT_EQ(DeviceInfoBar::mapCountText(2), "2 MAPAS");
}

// Every form draws inside its bounds at the header sizes the layouts use, and
// a bar without size draws nothing.
TEST(DeviceInfoBar, EveryFormPaints)
{
    NordLookAndFeel skin;
    // 0 is the single MIDI row, 1 the two rows, 2 the desktop bar and 3 the rail bar, which is why
    // the desktop flag is set from 2 up.
    for (int form = 0; form < 4; ++form)
    {
        DeviceInfoBar bar;
        bar.setLookAndFeel(&skin);
        bar.fields.singleMidiForm = form == 0;
        bar.fields.desktopForm = form >= 2;
        bar.fields.railForm = form == 3;
        bar.fields.keyboardName = "Piano de Palco";
        bar.fields.keyboardConnected = true;
        bar.fields.mapCount = 3;
        bar.onClick = [] {};
        bar.setSize(form == 0 ? 200 : 420, form == 3 ? 44 : 36);
        const auto image = render(bar);
        int painted = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                painted += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        // A low bar: the smallest image has 200 x 36 = 7200 pixels. It tells a drawn form from an
        // empty one and says nothing about how it looks.
        EXPECT_GT(painted, 100) << form;
        bar.setLookAndFeel(nullptr);
    }
}

// A click runs the handler only for the left button, without a drag, released
// inside the bar; without a handler nothing happens.
TEST(DeviceInfoBar, ClickRunsTheHandlerOnlyForARealClickInside)
{
    DeviceInfoBar bar;
    bar.setSize(300, 36);
    int clicks = 0;
    // Hands mouseUp a made-up event, with the press always at the bar's centre. Only the release
    // point, the button and the dragged flag vary, so no real pointer is needed.
    auto release = [&bar](juce::Point<float> at, juce::ModifierKeys mods, bool dragged) {
        const auto now = juce::Time::getCurrentTime();
        bar.mouseUp(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0, 0, 0, 0,
                                     &bar, &bar, now, { 150.0f, 18.0f }, now, 1, dragged));
    };
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    release({ 150.0f, 18.0f }, left, false); // no handler yet
    bar.onClick = [&clicks] { ++clicks; };
    release({ 150.0f, 18.0f }, left, false);
    EXPECT_EQ(clicks, 1);
    // Each of these three releases changes one thing from the click that counted: the dragged
    // flag, though the pointer is where it was pressed; a point 10 px past the 300 px width; the
    // right button. The count must stay at 1.
    release({ 150.0f, 18.0f }, left, true);
    release({ 310.0f, 18.0f }, left, false);
    release({ 150.0f, 18.0f }, right, false);
    EXPECT_EQ(clicks, 1);
}
