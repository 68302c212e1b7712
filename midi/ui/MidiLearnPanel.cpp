/*
 * Holds the state of the learn status card and draws it. The show methods turn a learning event
 * into a kind, title, detail and hint and pass them through setStatus, while the device state and
 * mapping count come in separately through setDeviceState. Either path ends in a repaint, and
 * paint asks geometryFor for the rectangles, which depend on the size alone. An empty rectangle
 * there means that the part is not drawn.
 */
#include "midi/ui/MidiLearnPanel.h"

namespace
{
// Literals with accents or symbols must be decoded as UTF-8, since juce::String's plain char
// constructor expects ASCII.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

const juce::Colour cardFill { 0xff21212a };
const juce::Colour textBright { 0xfff5f3f4 };
const juce::Colour textMuted { 0xffa3a1ad };
const juce::Colour green { 0xff3ddc84 };
const juce::Colour red { 0xffff1744 };

// The kerning factor is a proportion of the font height: 0.14 at height 9 spreads the letters by
// about 1.3 px.
juce::Font boldFont(float height, float extraKerning = 0.0f)
{
    juce::Font f(height, juce::Font::bold);
    if (extraKerning != 0.0f)
        f.setExtraKerningFactor(extraKerning);
    return f;
}
} // namespace

MidiLearnPanel::MidiLearnPanel()
{
    setInterceptsMouseClicks(false, false);
    // Gives the card a valid status from the start, so the getters and the first paint don't meet
    // empty texts.
    showPickStep();
}

// Kinds 0 and 1, the two learning steps, fall to the default amber. Kind 2 is a saved mapping, and
// 5 serves both a warning and a mapping that was not saved.
juce::Colour MidiLearnPanel::accentFor(int k)
{
    switch (k)
    {
        case 2:
        case 3: return green;
        case 5: return juce::Colour(0xffff5a6e);
        default: return juce::Colour(0xffffb648);
    }
}

void MidiLearnPanel::setStatus(int newKind, const juce::String& newTitle, const juce::String& newDetail,
                               const juce::String& newHint)
{
    kind = newKind;
    title = newTitle;
    detail = newDetail;
    hint = newHint;
    // The title and description set here are what JUCE hands to screen readers, so they must
    // change together with the painted texts.
    setTitle(title + ": " + detail);
    setDescription(hint);
    repaint();
}

void MidiLearnPanel::showPickStep()
{
    setStatus(0, "PASSO 1", utf8("CLIQUE no controle que você quer comandar"),
              utf8("Fader, knob ou botão — clique no console para selecionar"));
}

void MidiLearnPanel::showMoveControlStep(const juce::String& controlName)
{
    setStatus(1, "PASSO 2", controlName.isEmpty() ? juce::String("Controle selecionado") : controlName + " selecionado",
              "Agora mova um knob ou fader do seu teclado");
}

void MidiLearnPanel::showPlayNoteStep(const juce::String& targetName)
{
    setStatus(1, "PASSO 2", targetName.isEmpty() ? juce::String("Tom do Pad selecionado") : targetName + " selecionado",
              utf8("Agora toque a tecla — ou aperte o pad / pedal"));
}

void MidiLearnPanel::showAttention(const juce::String& newDetail, const juce::String& newHint)
{
    setStatus(5, utf8("ATENÇÃO"), newDetail, newHint);
}

// Builds the hint from device, channel, value and saved state, and the detail from target and
// source. With no device name, channel 1, CC 7, value 64 and saved true, the hint reads
// "Controlador MIDI / Ch 1 / Valor 64/127 / salvo automaticamente" and the detail ends in "CC 7".
// A negative value leaves out the value part.
void MidiLearnPanel::showSignal(const juce::String& targetName, const juce::String& device, int channel, int number,
                                bool isNote, bool saved, int value)
{
    auto line = (device.isEmpty() ? juce::String("Controlador MIDI") : device) + " / Ch " + juce::String(channel);
    if (value >= 0)
        line << " / Valor " << value << "/127";
    line << (saved ? " / salvo automaticamente" : utf8(" / ativo somente nesta sessão"));
    setStatus(saved ? 2 : 5, saved ? juce::String("SALVO") : utf8("NÃO SALVOU"),
              targetName + utf8("  ←  ") + (isNote ? "Nota " : "CC ") + juce::String(number), line);
}

bool MidiLearnPanel::setDeviceState(const juce::String& name, bool isConnected, int count)
{
    // Clamped before the comparison, so a count of -1 equals a stored 0 and causes no repaint.
    count = juce::jmax(0, count);
    if (name == deviceName && isConnected == connected && count == mappingCount)
        return false;
    deviceName = name;
    connected = isConnected;
    mappingCount = count;
    repaint();
    return true;
}

bool MidiLearnPanel::setMappingCount(int count)
{
    return setDeviceState(deviceName, connected, count);
}

// Chooses one of three layouts: compact by height first, then wide or narrow by width. At 800 x 60
// from the origin, the card takes x 13 to 181, the counter 711 to 787 and the text area 193 to
// 699. The badge then ends at 265 and the two lines start at 276. Rectangles that a layout doesn't
// use stay empty.
MidiLearnPanel::Geometry MidiLearnPanel::geometryFor(juce::Rectangle<int> b)
{
    Geometry g;
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    if (h < fullFormMinHeight)
    {
        g.compact = true;
        g.compactTitle = { x + 10, y + 2, juce::jmax(0, juce::jmin(w - 20, 80)), juce::jmax(0, h - 4) };
        g.compactDetail = { g.compactTitle.getRight(), y + 2, juce::jmax(0, x + w - 10 - g.compactTitle.getRight()),
                            juce::jmax(0, h - 4) };
        return g;
    }
    const juce::Rectangle<int> content(x + 13, y + 5, juce::jmax(0, w - 26), juce::jmax(0, h - 10));
    g.wide = w >= wideMinWidth;
    if (g.wide)
    {
        auto rest = content;
        // The card takes 21 % of the width within 122 to 178 px: 560 gives 118 and is raised to
        // 122, while 1000 gives 210 and is cut to 178.
        const int cardWidth = juce::jmin(content.getWidth(), juce::jlimit(122, 178, juce::roundToInt(w * 0.21)));
        g.deviceCard = rest.removeFromLeft(cardWidth);
        g.counter = rest.removeFromRight(juce::jmin(76, rest.getWidth()));
        // The 24 px are a 12 px gap on each side, towards the card and towards the counter.
        g.textArea = rest.withTrimmedLeft(12).withWidth(juce::jmax(0, rest.getWidth() - 24));
    }
    else
        g.textArea = { x + 15, content.getY(), juce::jmax(0, w - 30), content.getHeight() };

    const auto& t = g.textArea;
    // Leaves the badge empty, which paint reads as no room for badge, detail and hint.
    if (t.getWidth() <= 0 || t.getHeight() <= 0)
        return g;
    g.badge = { t.getX(), t.getY() + 6, juce::jmin(t.getWidth(), g.wide ? 72 : 80), juce::jmax(0, t.getHeight() - 12) };
    auto lines = t.withLeft(juce::jmin(t.getRight(), g.badge.getRight() + (g.wide ? 11 : 8)));
    // The detail line gets its height first and the hint takes what remains, up to 18 px. In a 50
    // px area that is 24 + 18 = 42 px, centred with 4 px above and below.
    const int detailHeight = juce::jmin(24, juce::roundToInt(lines.getHeight() * 0.56));
    const int hintHeight = juce::jmin(18, lines.getHeight() - detailHeight);
    lines = lines.withSizeKeepingCentre(lines.getWidth(), detailHeight + hintHeight);
    g.detailLine = lines.removeFromTop(detailHeight);
    g.hintLine = lines;
    return g;
}

void MidiLearnPanel::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    if (bounds.isEmpty())
        return;
    const auto accent = accentFor(kind);

    // 1. The card and its accent bar.
    const auto fb = bounds.toFloat();
    g.setColour(cardFill);
    g.fillRoundedRectangle(fb, 7.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRoundedRectangle(fb.reduced(0.5f), 7.0f, 1.0f);
    g.setColour(accent.withAlpha(0.85f));
    // The bar stops 8 px short of the rounded corners; the minimum of 1 px keeps its height
    // positive on cards of 16 px or less.
    g.fillRoundedRectangle(fb.getX(), fb.getY() + 8.0f, 2.0f, juce::jmax(1.0f, fb.getHeight() - 16.0f), 1.0f);

    const auto geo = geometryFor(bounds);
    if (geo.compact)
    {
        // 2. One line: title, then detail.
        g.setColour(accent);
        g.setFont(boldFont(10.0f));
        g.drawText(title, geo.compactTitle, juce::Justification::centredLeft, true);
        g.setColour(textBright);
        g.setFont(juce::Font(12.0f));
        g.drawText(detail, geo.compactDetail, juce::Justification::centredLeft, true);
        // The compact form has no badge, card or counter rectangles, so drawing ends here.
        return;
    }

    if (geo.wide)
        paintDeviceCard(g, geo.deviceCard);

    if (!geo.badge.isEmpty())
    {
        // 5. The step badge.
        const auto badge = geo.badge.toFloat();
        g.setColour(accent.withAlpha(0.14f));
        g.fillRoundedRectangle(badge, 4.0f);
        g.setColour(accent.withAlpha(0.72f));
        g.drawRoundedRectangle(badge.reduced(0.5f), 4.0f, 1.0f);
        g.setColour(accent);
        g.setFont(boldFont(9.0f, 0.14f));
        g.drawText(title, geo.badge, juce::Justification::centred, true);

        // 6. Detail and hint: squeezed onto one line when narrow, cut when wide.
        const auto line = [&](const juce::String& text, juce::Rectangle<int> area) {
            if (geo.wide)
                g.drawText(text, area, juce::Justification::centredLeft, true);
            else
                g.drawFittedText(text, area, juce::Justification::centredLeft, 1, 0.78f);
        };
        g.setColour(textBright);
        g.setFont(boldFont(14.5f));
        line(detail, geo.detailLine);
        g.setColour(textMuted.withMultipliedAlpha(0.78f));
        g.setFont(juce::Font(geo.wide ? 11.0f : 10.5f));
        line(hint, geo.hintLine);
    }

    if (geo.wide)
        paintCounter(g, geo.counter);
}

void MidiLearnPanel::paintDeviceCard(juce::Graphics& g, juce::Rectangle<int> card) const
{
    if (card.isEmpty())
        return;
    // 4. Status dot in its halo, then the connection line and the device.
    const auto dotColour = connected ? green : red;
    const juce::Point<float> centre((float) card.getX() + 7.0f, (float) card.getCentreY());
    g.setColour(dotColour.withAlpha(0.22f));
    g.fillEllipse(juce::Rectangle<float>(14.0f, 14.0f).withCentre(centre));
    g.setColour(dotColour);
    g.fillEllipse(juce::Rectangle<float>(8.0f, 8.0f).withCentre(centre));

    // Both lines are placed from the card's vertical centre: the first covers -15 to -1 and the
    // second -1 to 16, so they stay together at any card height.
    const auto text = card.withTrimmedLeft(17);
    g.setColour(juce::Colours::white.withAlpha(0.48f));
    g.setFont(boldFont(8.5f, 0.14f));
    g.drawText(connected ? "MIDI CONECTADO" : "SEM TECLADO", text.withY(card.getCentreY() - 15).withHeight(14),
               juce::Justification::centredLeft, true);
    g.setColour(juce::Colours::white.withAlpha(connected ? 0.86f : 0.52f));
    g.setFont(boldFont(12.0f));
    g.drawText(connected && deviceName.isNotEmpty() ? deviceName : juce::String("Conecte via USB"),
               text.withY(card.getCentreY() - 1).withHeight(17), juce::Justification::centredLeft, true);
}

void MidiLearnPanel::paintCounter(juce::Graphics& g, juce::Rectangle<int> counter) const
{
    // The separator below is 6 px shorter than the counter, so a height of 6 or less would leave
    // it nothing to draw.
    if (counter.getWidth() <= 0 || counter.getHeight() <= 6)
        return;
    // 7. Separator, count and its unit.
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.fillRect(counter.getX(), counter.getY() + 3, 1, counter.getHeight() - 6);
    auto column = counter.withTrimmedLeft(9);
    // The number takes 60 % of the height up to 24 px, and the unit gets up to 12 px. At height 50
    // that makes a centred 36 px block; at height 20 the number gets 12 px and the unit the
    // remaining 8.
    const int countHeight = juce::jmin(24, juce::roundToInt(column.getHeight() * 0.6));
    column = column.withSizeKeepingCentre(column.getWidth(), juce::jmin(column.getHeight(), countHeight + 12));
    g.setColour(mappingCount >= 1 ? green : textMuted);
    g.setFont(boldFont(17.0f));
    g.drawText(juce::String(mappingCount), column.removeFromTop(countHeight), juce::Justification::centred, false);
    g.setColour(juce::Colours::white.withAlpha(0.42f));
    g.setFont(boldFont(8.0f, 0.14f));
    g.drawText(countUnit(mappingCount), column, juce::Justification::centred, false);
}
