/*
 * Paints the device status from the shared fields record and turns a click into a call of onClick.
 * paint asks currentForm which layout applies, splits the bounds into sections and hands each to
 * the section painter of that layout. The section painters get their values as arguments and do
 * not read fields themselves. refreshStatusText builds the tooltip from the same record,
 * separately from painting. Hover state is not stored: the mouse handlers request a repaint and
 * paint asks isMouseOver.
 */
#include "app/audio/DeviceInfoBar.h"
#include "platform/Utf8Text.h"

#include "app/audio/DeviceDisplayNames.h"
#include "app/audio/detail/SpeakerGlyph.h"
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelLiveSkin.h"

namespace
{
using tavrel::text::utf8;

juce::String orText(const juce::String& value, const juce::String& fallback)
{
    return value.isEmpty() ? fallback : value;
}

// A row section's caption: the connection tag before it, the map count after it.
juce::String rowCaption(const juce::String& caption, const juce::String& tag, int mapCount)
{
    // With tag "USB", caption "TECLADO" and 3 maps the result is "USB TECLADO  •  3 MAPAS"; a
    // count of zero adds nothing.
    auto text = tag.isEmpty() ? caption : tag + " " + caption;
    if (mapCount > 0)
        text << "  " << utf8("•") << "  " << DeviceInfoBar::mapCountText(mapCount);
    return text;
}

// Draws in whatever colour the caller has set: an outline and three key dividers at the quarter
// points, which start 45 % down so that the upper part stays open.
void drawKeyboardIcon(juce::Graphics& g, juce::Rectangle<float> box)
{
    g.drawRoundedRectangle(box.reduced(0.5f), 1.5f, 1.0f);
    const auto step = box.getWidth() / 4.0f;
    for (int i = 1; i < 4; ++i)
        g.drawVerticalLine(juce::roundToInt(box.getX() + step * (float) i), box.getY() + box.getHeight() * 0.45f,
                           box.getBottom() - 1.0f);
}
} // namespace

DeviceInfoBar::DeviceInfoBar()
{
    // The bar itself takes mouse events; the second argument keeps them from any child component.
    setInterceptsMouseClicks(true, false);
}

juce::String DeviceInfoBar::mapCountText(int count)
{
    // Zero takes the plural, "0 MAPAS", but the painters here ask for this text only when the
    // count is above zero.
    return juce::String(count) + (count == 1 ? " MAPA" : " MAPAS");
}

DeviceInfoBar::Form DeviceInfoBar::currentForm() const
{
    // The order of the tests is the precedence: singleMidiForm wins over both other flags, and
    // railForm counts only when desktopForm is set.
    if (fields.singleMidiForm)
        return Form::singleMidiRow;
    if (!fields.desktopForm)
        return Form::twoRows;
    return fields.railForm ? Form::railBar : Form::desktopBar;
}

// Rebuilds the whole tooltip on each call, so it has to run again after fields change. A connected
// keyboard "Abc" with tag "USB" and 2 maps reads "TECLADO (USB): Abc — conectado | 2 mapas MIDI".
// It requests no repaint itself.
void DeviceInfoBar::refreshStatusText()
{
    const auto& f = fields;
    juce::String keyboard = "TECLADO";
    if (f.keyboardTag.isNotEmpty())
        keyboard << " (" << f.keyboardTag << ")";
    keyboard << ": " << orText(f.keyboardName, "Nenhum")
             << (f.keyboardConnected ? utf8(" — conectado") : utf8(" — não conectado"));
    if (f.mapCount > 0)
        keyboard << " | " << f.mapCount << (f.mapCount == 1 ? " mapa MIDI" : " mapas MIDI");

    juce::String audio = utf8("ÁUDIO");
    if (f.audioTag.isNotEmpty())
        audio << " (" << f.audioTag << ")";
    audio << ": " << orText(f.audioName, "Nenhum")
          << (f.audioConnected ? utf8(" — conectado") : utf8(" — não conectado"));

    juce::StringArray lines { keyboard, audio };
    // The three flags together are the condition under which currentForm returns railBar, so the
    // technical line appears only with that form. Keep the two in step.
    if (f.desktopForm && f.railForm && !f.singleMidiForm && f.technicalLine.isNotEmpty())
        lines.add(f.technicalLine);
    setTooltip(lines.joinIntoString("\n"));
}

void DeviceInfoBar::mouseEnter(const juce::MouseEvent&)
{
    // The cursor is chosen on entry because onClick may be set or cleared later; a change made
    // while the pointer is inside shows at the next entry. The repaint brings up the hover tint of
    // the desktop and rail forms.
    setMouseCursor(onClick ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void DeviceInfoBar::mouseExit(const juce::MouseEvent&)
{
    // Without this repaint the hover tint would stay after the pointer has left.
    repaint();
}

void DeviceInfoBar::mouseUp(const juce::MouseEvent& e)
{
    // JUCE sends mouseUp to the component where the press began, even when the release is
    // elsewhere, hence the bounds test. The modifiers still include the button being released, so
    // the left button test works here.
    if (onClick && e.mods.isLeftButtonDown() && !e.mouseWasDraggedSinceMouseDown()
        && getLocalBounds().contains(e.getPosition()))
        onClick();
}

void DeviceInfoBar::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    const auto& f = fields;
    const bool clickable = static_cast<bool>(onClick);

    switch (currentForm())
    {
        case Form::singleMidiRow:
        {
            const auto caption = rowCaption("MIDI", f.keyboardTag, f.mapCount);
            // Below 38 px there is room for one line only, so the name is shortened; from 38 px up
            // the full name may wrap onto two lines.
            const bool low = h < 38;
            const auto name = orText(f.keyboardName, "Nenhum");
            paintRowSection(g, getLocalBounds(), caption, low ? devicenames::shortMidiName(name) : name,
                            f.keyboardConnected, true, f.midiActivity, low ? 1 : 2);
            return;
        }
        case Form::twoRows:
        {
            const auto caption = rowCaption("TECLADO", f.keyboardTag, f.mapCount);
            auto area = getLocalBounds();
            // Two equal halves with an 8 px gap: 208 px gives 100 + 8 + 100. An odd pixel falls to
            // the audio half, which takes what is left.
            const auto keyboardArea = area.removeFromLeft(juce::jmin(w, (w - 8) / 2));
            area.removeFromLeft(8);
            paintRowSection(g, keyboardArea, caption, orText(f.keyboardName, "Nenhum"), f.keyboardConnected, true,
                            f.midiActivity, 1);
            // The map count belongs to the keyboard, so the audio section passes 0 and its caption
            // shows none. It also passes no activity.
            paintRowSection(g, area, rowCaption(utf8("ÁUDIO"), f.audioTag, 0), orText(f.audioName, "Nenhum"),
                            f.audioConnected, false, false, 1);
            return;
        }
        case Form::desktopBar:
        {
            // The tint goes down before the divider and the sections, so it stays behind them, and
            // it appears only when a click would do something.
            if (clickable && isMouseOver())
            {
                g.setColour(juce::Colours::white.withAlpha(0.025f));
                g.fillRoundedRectangle(getLocalBounds().toFloat().reduced(1.0f, 2.0f), 8.0f);
            }
            // The divider is inset by a quarter of the height, at most 13 px: a height of 40 gives
            // a 20 px line, a height of 60 a 34 px line.
            const float d = juce::jmin((float) h / 4.0f, 13.0f);
            g.setColour(juce::Colours::white.withAlpha(0.075f));
            g.fillRect(juce::Rectangle<float>((float) (w / 2), d, 1.0f, juce::jmax(0.0f, (float) h - 2.0f * d)));
            auto area = getLocalBounds();
            const auto left = area.removeFromLeft(w / 2);
            paintDesktopSection(g, left, "TECLADO", orText(f.keyboardName, utf8("Não conectado")), f.keyboardConnected,
                                false, f.midiActivity, f.mapCount, clickable);
            paintDesktopSection(g, area, utf8("SAÍDA DE ÁUDIO"), orText(f.audioName, utf8("Não conectado")),
                                f.audioConnected, true, false, 0, clickable);
            return;
        }
        case Form::railBar:
        {
            // Up to a height of 36 the card fills the bar less 1 px; above that it stays 35 px
            // high and is centred, so a height of 50 puts its top at 7.5.
            const float cardH = h <= 36 ? (float) h - 1.0f : 35.0f;
            // The half pixel offset at the left puts the centre of the 1 px outline mid-pixel,
            // which keeps that edge sharp.
            const auto card = juce::Rectangle<float>(0.5f, ((float) h - cardH) * 0.5f, (float) w - 1.0f, cardH);
            g.setColour(juce::Colour(0xff14141a));
            g.fillRoundedRectangle(card, 8.0f);
            if (clickable && isMouseOver())
            {
                g.setColour(juce::Colours::white.withAlpha(0.03f));
                g.fillRoundedRectangle(card, 8.0f);
            }
            g.setColour(juce::Colour(0xff2b2b36));
            g.drawRoundedRectangle(card, 8.0f, 1.0f);

            const float wp = (float) w - 1.0f;
            // Keyboard and audio take 37 % each and the latency section gets the rest, about 26 %:
            // for a width of 1001 that is 370, 370 and roughly 260. The rest is not computed
            // separately, so rounding leaves no gap at the right.
            const float first = juce::jmin(wp, 0.37f * wp);
            const float second = juce::jmin(wp - first, 0.37f * wp);
            const auto cardInt = card.toNearestInt();
            auto rest = cardInt;
            const auto a = rest.removeFromLeft(juce::roundToInt(first));
            const auto b = rest.removeFromLeft(juce::roundToInt(second));
            g.setColour(juce::Colour(0xff2b2b36));
            // The dividers stand at the right edges of the first two sections and stop 1 px short
            // of the card's top and bottom, clear of its outline.
            for (auto x : { a.getRight(), b.getRight() })
                g.fillRect(juce::Rectangle<float>((float) x, card.getY() + 1.0f, 1.0f, card.getHeight() - 2.0f));
            paintRailSection(g, a, "TECLADO", orText(f.keyboardName, utf8("Não conectado")), f.keyboardConnected,
                             "navInstruments", false, f.mapCount);
            paintRailSection(g, b, utf8("SAÍDA DE ÁUDIO"), orText(f.audioName, utf8("Não conectado")), f.audioConnected,
                             "navSpeaker", false, 0);
            // Latency has no connected flag, so a non-empty text counts as active; an empty one
            // shows a dash in the dimmer colours.
            paintRailSection(g, rest, utf8("LATÊNCIA"), orText(f.latencyText, utf8("—")), f.latencyText.isNotEmpty(),
                             "gauge", true, 0);
            return;
        }
    }
}

// Draws one rounded box: a status lamp above an icon in a left column, caption and value to its
// right. The lamp and icon are centred on the column and placed around the vertical centre, so
// their size does not follow the row's height.
void DeviceInfoBar::paintRowSection(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption,
                                    const juce::String& value, bool connected, bool keyboardIcon, bool activity,
                                    int valueLines)
{
    const auto shape = juce::Rectangle<float>((float) area.getX() + 0.5f, (float) area.getY() + 1.5f,
                                              (float) area.getWidth() - 1.0f, (float) area.getHeight() - 3.0f);
    g.setColour(juce::Colour(0xff14141a));
    g.fillRoundedRectangle(shape, 7.0f);
    g.setColour(juce::Colour(0xff22222b));
    g.drawRoundedRectangle(shape, 7.0f, 1.0f);

    // The column is 20 px wide from an area width of 36 up and shrinks below that. Under 16 px it
    // would be negative, which is why its later uses clamp it to 0.
    const int columnW = juce::jmin(20, area.getWidth() - 16);
    const float columnX = (float) area.getX() + 8.0f;
    const float cy = (float) area.getCentreY();
    // Activity takes precedence over the connected colour, so incoming MIDI brightens the lamp
    // whatever the connected flag says.
    const auto dot =
        activity ? juce::Colour(0xff3ddc84).brighter(0.25f) : juce::Colour(connected ? 0xff5fd08a : 0xff6a6d75);
    const float dotX = columnX + (float) juce::jmax(0, columnW) * 0.5f;
    const float dotY = cy - 9.0f;
    // The 12 px halo is painted first so that the 7 px lamp lies on top of it.
    g.setColour(dot.withAlpha(0.25f));
    g.fillEllipse(dotX - 6.0f, dotY - 6.0f, 12.0f, 12.0f);
    g.setColour(dot);
    g.fillEllipse(dotX - 3.5f, dotY - 3.5f, 7.0f, 7.0f);
    g.setColour(juce::Colours::white.withAlpha(connected ? 0.55f : 0.3f));
    if (keyboardIcon)
        drawKeyboardIcon(g, { dotX - 6.5f, cy + 2.0f, 13.0f, 11.0f });
    else
        devicenames::drawSpeakerGlyph(g, { dotX - 6.5f, cy + 2.0f, 13.0f, 11.0f });

    // Text starts 34 px from the left with the full column (8 + 20 + 6). When nothing is left for
    // it, the box, lamp and icon already drawn stand alone.
    auto text = area.withLeft(area.getX() + 8 + juce::jmax(0, columnW) + 6).reduced(0, 5);
    if (text.getWidth() <= 0)
        return;
    const auto captionArea = text.removeFromTop(10);
    g.setColour(juce::Colours::white.withAlpha(0.68f));
    g.setFont(juce::Font(9.2f, juce::Font::bold).withExtraKerningFactor(0.1f));
    g.drawText(caption, captionArea, juce::Justification::bottomLeft, true);
    g.setColour(juce::Colours::white.withAlpha(connected ? 0.92f : 0.34f));
    g.setFont(juce::Font(valueLines == 1 ? 11.6f : 10.5f, juce::Font::bold));
    // The value may be squeezed to 68 % of its width before it is cut with an ellipsis; the
    // smaller font above is for the two-line case.
    g.drawFittedText(value, text, juce::Justification::centredLeft, valueLines, 0.68f);
}

// Draws half of the desktop bar by cutting pieces off content in a fixed order: icon, chevron,
// then caption and value. Later choices depend on the width the earlier ones left, so reordering
// the steps changes what fits.
void DeviceInfoBar::paintDesktopSection(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption,
                                        const juce::String& value, bool connected, bool isAudio, bool activity,
                                        int mapCount, bool clickable)
{
    const int margin = area.getWidth() < 155 ? 9 : 14;
    const int c = area.getWidth() - 2 * margin;
    const int h = area.getHeight();
    if (c <= 0 || h <= 0)
        return;
    const auto status = juce::Colour(connected ? 0xff64d8ad : 0xffd7ac70);
    auto content = area.reduced(margin, 0);

    // The icon needs 110 px of inner width and a height of 32. Without it the status colour moves
    // to a small dot in front of the value, so the connection state is shown either way.
    const bool withIcon = c >= 110 && h >= 32;
    if (withIcon)
    {
        const auto icon =
            juce::Rectangle<float>((float) content.getX(), (float) content.getCentreY() - 8.0f, 20.0f, 16.0f);
        g.setColour(juce::Colours::white.withAlpha(connected ? 0.68f : 0.4f));
        if (isAudio)
            devicenames::drawSpeakerGlyph(g, icon);
        else
            drawKeyboardIcon(g, icon.reduced(1.0f, 2.0f));
        // The status dot sits on the icon's lower right corner in layers: the activity halo, a
        // dark disc that separates dot and icon, then the coloured dot. The order matters because
        // each covers the one before.
        const auto corner = icon.getBottomRight();
        if (activity)
        {
            g.setColour(status.withAlpha(0.17f));
            g.fillEllipse(corner.x - 5.0f, corner.y - 5.0f, 10.0f, 10.0f);
        }
        g.setColour(juce::Colour(0xff191920));
        g.fillEllipse(corner.x - 4.0f, corner.y - 4.0f, 8.0f, 8.0f);
        g.setColour(status);
        g.fillEllipse(corner.x - 2.5f, corner.y - 2.5f, 5.0f, 5.0f);
        // The icon is 20 px wide, but 33 px are taken off, which leaves room for the dot hanging
        // over its edge and a gap before the text.
        content.removeFromLeft(juce::jmin(c, 23));
        content.removeFromLeft(juce::jmin(content.getWidth(), 10));
    }

    // The chevron signals that the bar can be clicked. It costs 15 px, so it is left out when
    // fewer than 130 px remain.
    if (clickable && content.getWidth() >= 130)
    {
        const auto reserve = content.removeFromRight(juce::jmin(content.getWidth(), 10)).toFloat();
        content.removeFromRight(juce::jmin(content.getWidth(), 5));
        g.setColour(juce::Colours::white.withAlpha(0.24f));
        NordLookAndFeel::drawChevron(g, reserve.withSizeKeepingCentre(6.0f, 6.0f), 1.0f, 1.2f);
    }

    auto shownCaption = caption;
    // The test uses the width left after icon and chevron. An area of 160 x 40 has 132 px inside
    // its margins and 99 after the icon, so it gets the short caption.
    if (content.getWidth() < 115)
        shownCaption = isAudio ? juce::String::fromUTF8("ÁUDIO") : juce::String("MIDI");

    // A full block is 32 px: 12 for the caption, 2 of gap and 18 for the value. A height of 24
    // leaves 10 for the value.
    const int block = juce::jmin(h, 32);
    auto textBlock = content.withSizeKeepingCentre(content.getWidth(), block);
    auto captionLine = textBlock.removeFromTop(juce::jmin(block, 12));
    textBlock.removeFromTop(2);

    if (mapCount > 0)
    {
        const auto pillText = mapCountText(mapCount);
        const juce::Font pillFont(8.6f, juce::Font::bold);
        const int available = captionLine.getWidth();
        // The pill fits its text plus 10 px but takes at most 58 % of the caption line, so the
        // caption keeps some room: on a 100 px line the pill stops at 58.
        const int pillW = juce::jmin(pillFont.getStringWidth(pillText) + 10, (int) (available * 0.58f), available);
        const auto pill = captionLine.removeFromRight(pillW);
        captionLine.removeFromRight(juce::jmin(captionLine.getWidth(), 5));
        g.setColour(juce::Colours::white.withAlpha(0.055f));
        g.fillRoundedRectangle(pill.toFloat(), 3.0f);
        g.setColour(juce::Colours::white.withAlpha(0.57f));
        g.setFont(pillFont);
        g.drawText(pillText, pill, juce::Justification::centred, true);
    }

    g.setColour(juce::Colours::white.withAlpha(0.43f));
    g.setFont(juce::Font(8.6f, juce::Font::bold).withExtraKerningFactor(0.08f));
    g.drawText(shownCaption, captionLine, juce::Justification::centredLeft, true);

    if (!withIcon)
    {
        const auto dotColumn = textBlock.removeFromLeft(juce::jmin(textBlock.getWidth(), 9)).toFloat();
        g.setColour(status);
        g.fillEllipse(dotColumn.getX(), dotColumn.getCentreY() - 2.0f, 4.0f, 4.0f);
    }
    g.setColour(juce::Colour(connected ? 0xffeef1f5 : 0xffa3a1ad));
    g.setFont(juce::Font(13.0f));
    g.drawText(value, textBlock, juce::Justification::centredLeft, true);
}

// Draws one section of the rail card: icon at the left, caption above the centre line, value below
// it. The card's background and dividers come from paint, so this adds only the content.
void DeviceInfoBar::paintRailSection(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& caption,
                                     const juce::String& value, bool active, const juce::String& icon, bool emphasised,
                                     int mapCount)
{
    const auto iconColour = juce::Colour(active ? 0xffa3a1ad : 0xff8e8c99);
    const auto iconBox =
        juce::Rectangle<float>((float) area.getX() + 12.0f, (float) area.getCentreY() - 8.0f, 16.0f, 16.0f);
    g.setColour(iconColour);
    // The gauge is drawn here by hand; any other name is passed on to NordLookAndFeel::drawIcon.
    if (icon == "gauge")
    {
        juce::Path arc;
        const auto centre = iconBox.getCentre().translated(0.0f, 3.0f);
        // JUCE measures arc angles clockwise from twelve o'clock, so minus to plus half pi is the
        // upper semicircle. The centre is lowered by 3 px because only that upper half is drawn.
        arc.addCentredArc(centre.x, centre.y, 6.5f, 6.5f, 0.0f, -juce::MathConstants<float>::halfPi,
                          juce::MathConstants<float>::halfPi, true);
        g.strokePath(arc, juce::PathStrokeType(1.35f));
        g.drawLine(centre.x, centre.y, centre.x + 3.5f, centre.y - 4.0f, 1.35f);
    }
    else
    {
        NordLookAndFeel::drawIcon(g, icon, iconBox, false);
    }

    const int textX = juce::roundToInt(iconBox.getRight()) + 8;
    // Text begins 36 px into the section and ends 6 px before its right edge, so 200 px leave 158;
    // the clamp stops narrow sections from giving a negative width.
    const int textW = juce::jmax(0, area.getRight() - textX - 6);
    auto captionLine = juce::Rectangle<int>(textX, area.getCentreY() - 12, textW, 10);
    const auto captionFont = TavrelLiveSkin::font(1, 8.8f, 0.1f);
    g.setColour(juce::Colour(0xff8e8c99));
    g.setFont(captionFont);
    if (mapCount > 0)
    {
        const auto count = mapCountText(mapCount);
        // The count is cut from the right of the line before the caption is drawn, so a long
        // caption ends in an ellipsis instead of running under it.
        const int countW = juce::jmin(captionLine.getWidth(), captionFont.getStringWidth(count) + 2);
        g.drawText(count, captionLine.removeFromRight(countW), juce::Justification::centredRight, false);
    }
    g.drawText(caption, captionLine, juce::Justification::centredLeft, true);

    const auto valueLine = juce::Rectangle<int>(textX, area.getCentreY(), textW, 13);
    g.setColour(juce::Colour(active ? 0xfff5f3f4 : 0xffa3a1ad));
    g.setFont(emphasised ? TavrelLiveSkin::font(6, 10.4f) : TavrelLiveSkin::font(1, 11.2f));
    g.drawText(value, valueLine, juce::Justification::centredLeft, true);
}
