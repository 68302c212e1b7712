/*
 * Checks the learn panel at three levels: the texts and kind that each call sets, the rectangles
 * geometryFor gives for a size, and the colours of the painted result. Painting goes into an image
 * in memory, and the sample points come from geometryFor, which must be given the same size as the
 * render they are used on. One panel keeps its state through the whole paint test, so the order of
 * its calls decides what each picture shows.
 */
#include "midi/ui/MidiLearnPanel.h"

#include "Screenshots.h"
#include "support/PngFile.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

using tavreltest::u;

namespace
{
// Paints synchronously, with no window and no message loop. The panel keeps the new size after the
// call, and the image starts out fully transparent.
juce::Image render(MidiLearnPanel& panel, int w, int h)
{
    panel.setSize(w, h);
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    panel.paintEntireComponent(g, true);
    return image;
}


// Colours compared channel by channel, with room for anti-aliasing.
bool near(juce::Colour a, juce::Colour b, int tolerance = 14)
{
    // Alpha is not compared, so a transparent black pixel counts as black. At the default
    // tolerance a channel of 100 matches 114 but not 115.
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// The accent as it shows over the card at 85% alpha.
juce::Colour accentOnCard(int kind)
{
    // The blend runs from the card colour towards the accent, so an accent channel of 255 over the
    // card's 33 comes out at about 222. Comparing with the pure accent would miss by more than the
    // tolerance.
    return juce::Colour(0xff21212a).interpolatedWith(MidiLearnPanel::accentFor(kind), 0.85f);
}

// Some pixel of the area lies near the colour.
bool anyPixelNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // Right and bottom are exclusive, and the tolerance of 20 is wider than the default because
    // thin text and its smoothed edges rarely hit the full colour.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near(image.getPixelAt(x, y), colour, 20))
                return true;
    // An empty area also gives false, so a check that a colour is absent needs a rectangle with
    // pixels in it.
    return false;
}
} // namespace

// The expected strings are UTF-8 bytes and go through u() before they are compared; what only
// names the row in a failure message.
struct StatusCase
{
    const char* what;
    std::function<void(MidiLearnPanel&)> show;
    int kind;
    const char* title;
    const char* detail;
    const char* hint;
};

TEST(MidiLearnPanel, StepsSignalsAndAttentionSetTheirTexts)
{
    // The last three arguments of showSignal are note, saved and value: true, false, -1 gives
    // "Nota 60", "NÃO SALVOU" and no value part, while a value of 0 is still shown as 0/127. Empty
    // names have fallbacks that depend on the step, "Controle selecionado" for a move and "Tom do
    // Pad selecionado" for a note.
    const std::vector<StatusCase> cases {
        { "pick", [](MidiLearnPanel& p) { p.showPickStep(); }, 0, "PASSO 1", "CLIQUE no controle que você quer comandar",
          "Fader, knob ou botão — clique no console para selecionar" },
        { "move", [](MidiLearnPanel& p) { p.showMoveControlStep("Master Volume"); }, 1, "PASSO 2",
          "Master Volume selecionado", "Agora mova um knob ou fader do seu teclado" },
        { "move unnamed", [](MidiLearnPanel& p) { p.showMoveControlStep({}); }, 1, "PASSO 2", "Controle selecionado",
          "Agora mova um knob ou fader do seu teclado" },
        { "note", [](MidiLearnPanel& p) { p.showPlayNoteStep("Cena 2"); }, 1, "PASSO 2", "Cena 2 selecionado",
          "Agora toque a tecla — ou aperte o pad / pedal" },
        { "note unnamed", [](MidiLearnPanel& p) { p.showPlayNoteStep({}); }, 1, "PASSO 2", "Tom do Pad selecionado",
          "Agora toque a tecla — ou aperte o pad / pedal" },
        { "attention", [](MidiLearnPanel& p) { p.showAttention("CC 64 liberado", "pedal"); }, 5, "ATENÇÃO",
          "CC 64 liberado", "pedal" },
        { "saved CC with value",
          [](MidiLearnPanel& p) { p.showSignal("Master", "Teclado", 1, 20, false, true, 90); }, 2, "SALVO",
          "Master  ←  CC 20", "Teclado / Ch 1 / Valor 90/127 / salvo automaticamente" },
        { "unsaved note without value, no device",
          [](MidiLearnPanel& p) { p.showSignal("Cena 1", {}, 16, 60, true, false, -1); }, 5, "NÃO SALVOU",
          "Cena 1  ←  Nota 60", "Controlador MIDI / Ch 16 / ativo somente nesta sessão" },
        { "value 0 is shown", [](MidiLearnPanel& p) { p.showSignal("Pad", "K", 2, 7, false, true, 0); }, 2, "SALVO",
          "Pad  ←  CC 7", "K / Ch 2 / Valor 0/127 / salvo automaticamente" },
    };
    for (const auto& c : cases)
    {
        // Each row gets a new panel, so a text left by an earlier row cannot satisfy a later one.
        MidiLearnPanel panel;
        c.show(panel);
        EXPECT_EQ(panel.getKind(), c.kind) << c.what;
        EXPECT_EQ(panel.getStatusTitle(), u(c.title)) << c.what;
        EXPECT_EQ(panel.getStatusDetail(), u(c.detail)) << c.what;
        EXPECT_EQ(panel.getStatusHint(), u(c.hint)) << c.what;
        // Screen readers get the same lines.
        EXPECT_EQ(panel.getTitle(), u(c.title) + ": " + u(c.detail)) << c.what;
        EXPECT_EQ(panel.getDescription(), u(c.hint)) << c.what;
    }
}

TEST(MidiLearnPanel, StartsAtStepOneAndLetsClicksThrough)
{
    MidiLearnPanel panel;
    EXPECT_EQ(panel.getStatusTitle(), "PASSO 1");
    // Zero takes the plural, like 2; of these counts only 1 takes the singular.
    EXPECT_EQ(MidiLearnPanel::countUnit(0), "MAPAS");
    EXPECT_EQ(MidiLearnPanel::countUnit(1), "MAPA");
    EXPECT_EQ(MidiLearnPanel::countUnit(2), "MAPAS");
    EXPECT_EQ(panel.getMappingCount(), 0);
    EXPECT_FALSE(panel.isConnected());
    // Both flags start as true, so the test passes only if the panel really reports false for
    // itself and for its children.
    bool self = true, children = true;
    panel.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
}

TEST(MidiLearnPanel, DeviceStateRepaintsOnlyWhenAValueChanged)
{
    MidiLearnPanel panel;
    // The result tells whether anything changed, so repeating the same name, connection and count
    // gives false.
    EXPECT_TRUE(panel.setDeviceState("Teclado", true, 2));
    EXPECT_FALSE(panel.setDeviceState("Teclado", true, 2));
    EXPECT_TRUE(panel.setMappingCount(3));
    EXPECT_FALSE(panel.setMappingCount(3));
    EXPECT_TRUE(panel.setMappingCount(-4)); // held at 0
    EXPECT_EQ(panel.getMappingCount(), 0);
    // The name is the same and the count is already 0, so the lost connection alone makes this
    // true.
    EXPECT_TRUE(panel.setDeviceState("Teclado", false, 0));
}

// Below 42 pixels the card is one line; from 560 pixels on it has the device
// card and the counter.
TEST(MidiLearnPanel, FormFollowsHeightAndWidth)
{
    struct Case { int w, h; bool compact, wide; };
    // The sizes sit on both sides of each threshold, 41 and 42 high, 559 and 560 wide. At 900 by
    // 41 the width would be enough for the wide form, but the low height wins and the card and
    // counter stay empty.
    for (const auto c : { Case { 900, 41, true, false }, Case { 900, 42, false, true }, Case { 559, 60, false, false },
                          Case { 560, 60, false, true }, Case { 300, 20, true, false } })
    {
        const auto g = MidiLearnPanel::geometryFor({ 0, 0, c.w, c.h });
        EXPECT_EQ(g.compact, c.compact) << c.w << "x" << c.h;
        EXPECT_EQ(g.wide, c.wide) << c.w << "x" << c.h;
        EXPECT_EQ(!g.deviceCard.isEmpty(), c.wide) << c.w << "x" << c.h;
        EXPECT_EQ(!g.counter.isEmpty(), c.wide) << c.w << "x" << c.h;
    }
    // Narrow: the text area is inset 15 and 30 narrower; the badge is 80 wide.
    const auto narrow = MidiLearnPanel::geometryFor({ 0, 0, 500, 60 });
    EXPECT_EQ(narrow.textArea, juce::Rectangle<int>(15, 5, 470, 50));
    // The badge is centred in the text area: 38 of 50 pixels leave 6 above it, and 5 + 6 gives the
    // top of 11.
    EXPECT_EQ(narrow.badge, juce::Rectangle<int>(15, 11, 80, 38));
    EXPECT_EQ(narrow.detailLine.getX(), 15 + 80 + 8);
    // Wide 1000: card round(210) at 13, counter 76 at the right of the content,
    // text 12 right of the card and 24 narrower than what is left; badge 72.
    const auto wide = MidiLearnPanel::geometryFor({ 0, 0, 1000, 60 });
    EXPECT_EQ(wide.deviceCard, juce::Rectangle<int>(13, 5, 178, 50)); // 210 held at 178
    // The content ends 13 pixels before the right edge, at 987, so the counter starts at 911. With
    // the card ending at 191, the text runs from 203 and is 696 wide.
    EXPECT_EQ(wide.counter, juce::Rectangle<int>(987 - 76, 5, 76, 50));
    EXPECT_EQ(wide.textArea.getX(), 13 + 178 + 12);
    EXPECT_EQ(wide.textArea.getWidth(), (987 - 76) - (13 + 178) - 24);
    EXPECT_EQ(wide.badge.getWidth(), 72);
    EXPECT_EQ(wide.detailLine.getX(), wide.badge.getRight() + 11);
    // These widths fit 21% of the panel, rounded and held between 122 and 178: 1000 gives 210 and
    // is cut to 178, 600 gives 126, and 560 gives 117.6, which rounds to 118 and is raised to 122.
    EXPECT_EQ(MidiLearnPanel::geometryFor({ 0, 0, 600, 60 }).deviceCard.getWidth(), 126); // round(126)
    EXPECT_EQ(MidiLearnPanel::geometryFor({ 0, 0, 560, 60 }).deviceCard.getWidth(), 122);  // 118 held at 122
}

// The painted card: accent bar, device dot and counter colours, at the sizes
// the main window gives the panel; one screenshot per form.
TEST(MidiLearnPanel, PaintsTheCardDotAndCounterInTheirColours)
{
    MidiLearnPanel panel;
    panel.setDeviceState("Teclado de Teste", true, 1);
    auto image = render(panel, 1580, 56);
    tavreltest::writePng(image, midiuitest::screenshotFile("learn-panel-wide"));
    const auto geo = MidiLearnPanel::geometryFor({ 0, 0, 1580, 56 });
    // Half the height of 56 is 28, so this samples the accent bar at the middle of the left edge.
    // The next point, at y 3, lies above the content, which starts at 5, and shows the bare card.
    EXPECT_TRUE(near(image.getPixelAt(0, 28), accentOnCard(0))) << image.getPixelAt(0, 28).toDisplayString(true);
    EXPECT_TRUE(near(image.getPixelAt(40, 3), juce::Colour(0xff21212a)));
    EXPECT_TRUE(near(image.getPixelAt(geo.deviceCard.getX() + 7, geo.deviceCard.getCentreY()), juce::Colour(0xff3ddc84)));
    EXPECT_TRUE(anyPixelNear(image, geo.counter.withTrimmedLeft(9), juce::Colour(0xff3ddc84)));
    EXPECT_TRUE(anyPixelNear(image, geo.badge.reduced(3), juce::Colour(0xffffb648)));

    // No keyboard, no maps: red dot, grey count; a refusal turns the bar red.
    panel.setDeviceState({}, false, 0);
    panel.showAttention("Controle 20 não foi mapeado", "reservado");
    image = render(panel, 1580, 56);
    EXPECT_TRUE(near(image.getPixelAt(geo.deviceCard.getX() + 7, geo.deviceCard.getCentreY()), juce::Colour(0xffff1744)));
    EXPECT_FALSE(anyPixelNear(image, geo.counter.withTrimmedLeft(9), juce::Colour(0xff3ddc84)));
    // Finding grey as well as no green shows that the count is drawn in another colour and not
    // just missing.
    EXPECT_TRUE(anyPixelNear(image, geo.counter.withTrimmedLeft(9), juce::Colour(0xffa3a1ad)));
    EXPECT_TRUE(near(image.getPixelAt(0, 28), accentOnCard(5)));
    tavreltest::writePng(image, midiuitest::screenshotFile("learn-panel-attention"));

    panel.showSignal("Master", "Teclado", 1, 20, false, true, 90);
    image = render(panel, 940, 56);
    EXPECT_TRUE(near(image.getPixelAt(0, 28), accentOnCard(2)));
    tavreltest::writePng(image, midiuitest::screenshotFile("learn-panel-saved"));

    // Narrow and compact forms draw nothing in the counter's place.
    panel.setMappingCount(4);
    image = render(panel, 540, 56);
    EXPECT_FALSE(anyPixelNear(image, { 540 - 60, 10, 40, 36 }, juce::Colour(0xff3ddc84)));
    tavreltest::writePng(image, midiuitest::screenshotFile("learn-panel-narrow"));
    panel.showPickStep();
    image = render(panel, 700, 34);
    // A height of 34 is under 42, so the compact form applies although 700 is wide enough for the
    // wide one. The call to showPickStep is needed first, because the panel still shows the saved
    // signal and its other accent.
    EXPECT_TRUE(anyPixelNear(image, MidiLearnPanel::geometryFor({ 0, 0, 700, 34 }).compactTitle, juce::Colour(0xffffb648)));
    tavreltest::writePng(image, midiuitest::screenshotFile("learn-panel-compact"));
}
