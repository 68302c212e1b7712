// Drawing of the key-response panel, its graph and its tiles.
#include "editor/velocity/VelocityCurvePanel.h"
#include "platform/Utf8Text.h"

namespace
{
const juce::Colour accent(0xffff5a6e), hitColour(0xffffb648), lightText(0xfff5f3f4), secondaryText(0xffa3a1ad),
    mutedText(0xff8e8c99), cardFill(0xff0d0d11), cardLine(0xff22222b);

using tavrel::text::utf8;

// Text too wide for its box is squeezed horizontally down to minScale before it is cut with an
// ellipsis, so a long tile description shrinks to 80% width first. Colour and font come from
// whatever the caller set last on g.
void drawFitted(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification j,
                int lines = 1, float minScale = 0.8f)
{
    g.drawFittedText(text, area, j, lines, minScale);
}

// An empty card is skipped, because the layout can leave the graph card with no width or height
// when the tiles take the whole content area. The one-pixel outline is centred on the card's edge,
// so half of it falls outside the rectangle.
void fillCard(juce::Graphics& g, juce::Rectangle<int> card)
{
    if (card.isEmpty())
        return;
    const auto r = card.toFloat();
    g.setColour(cardFill);
    g.fillRoundedRectangle(r, 14.0f);
    g.setColour(cardLine);
    g.drawRoundedRectangle(r, 14.0f, 1.0f);
}

// Takes a diameter, not a radius, and fills with the current colour, so callers must set the
// colour before each disc.
void fillDisc(juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse(juce::Rectangle<float>(diameter, diameter).withCentre(centre));
}
} // namespace

// Reads positions from the stored layout and computes none here, so the layout must be up to date
// before a repaint. The background goes first because it covers the whole panel; the cards go down
// before the texts that lie on them.
void VelocityCurvePanel::paint(juce::Graphics& g)
{
    const auto& l = layout;
    const bool c = l.compact;
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xff14141a));
    g.fillRoundedRectangle(bounds, cornerRadius);
    g.setColour(juce::Colour(0xff2b2b36));
    // A stroke is centred on its path, so pulling the rectangle in by half a pixel keeps the whole
    // one-pixel border inside the component, where it is not clipped.
    g.drawRoundedRectangle(bounds.reduced(0.5f), cornerRadius, 1.0f);

    g.setColour(lightText);
    g.setFont(juce::Font(c ? 16.0f : 24.0f, juce::Font::bold));
    g.drawText("Resposta das teclas", l.title, juce::Justification::centredLeft, true);
    g.setColour(secondaryText);
    g.setFont(juce::Font(c ? 11.5f : 14.0f));
    drawFitted(g, utf8("Desenhe como a força do seu toque vira som."), l.subtitle, juce::Justification::centredLeft);

    g.setColour(cardLine);
    // The divider uses the last pixel row of the header: with a header of 84 it is drawn at y =
    // 83, and the content still starts at 84.
    g.fillRect(0, l.headerHeight - 1, getWidth(), 1);
    if (!l.bottomBar.isEmpty())
        g.fillRect(0, l.bottomBar.getY(), getWidth(), 1);
    fillCard(g, l.graphCard);
    fillCard(g, l.tileCard);

    // A compact layout leaves this rectangle empty, which is what drops the heading there.
    if (!l.tileHeading.isEmpty())
    {
        g.setColour(lightText);
        g.setFont(juce::Font(18.0f, juce::Font::bold));
        drawFitted(g, "Curvas prontas", l.tileHeading, juce::Justification::centredLeft);
    }

    g.setColour(secondaryText);
    g.setFont(juce::Font(c ? 12.0f : 13.5f));
    drawFitted(g, tileName(selectedTile) + ": " + tileDescription(selectedTile), l.description,
               juce::Justification::centredLeft);

    // The colour follows the same state as the panel's selection and hits: light for a selected
    // point, muted before the first hit, the hit colour otherwise. The index is checked against
    // the count as well as zero, so with 3 shown points a selectedPoint of 3 counts as no
    // selection.
    g.setColour(selectedPoint >= 0 && selectedPoint < shownPoints.count ? lightText
                : hitCount == 0                                         ? mutedText
                                                                        : hitColour);
    drawFitted(g, statusText(), l.status, juce::Justification::centredLeft);

    if (!c && !l.hint.isEmpty())
    {
        g.setColour(mutedText);
        g.setFont(juce::Font(13.0f));
        drawFitted(g,
                   "Arraste um ponto para mudar a curva. Puxe a linha para criar um ponto; dois cliques num ponto "
                   "apagam.",
                   l.hint, juce::Justification::centredLeft, 2, 0.9f);
    }
}

// Paints back to front: grid, diagonal, curve, hit markers, point handles, captions. The handles
// come after the markers so that a hit landing on a point does not cover it, and the rotated
// caption comes last because its transform affects whatever follows.
void VelocityCurvePanel::Graph::paint(juce::Graphics& g)
{
    const auto plot = plotArea();
    const bool c = panel.isCompact();

    for (int i = 0; i <= 8; ++i)
    {
        const float alpha = i % 4 == 0 ? 0.11f : (i % 2 == 0 ? 0.065f : 0.035f);
        g.setColour(juce::Colours::white.withAlpha(alpha));
        g.fillRect(juce::Rectangle<float>(plot.getX() + plot.getWidth() * (float) i / 8.0f - 0.5f, plot.getY(), 1.0f,
                                          plot.getHeight()));
        g.fillRect(juce::Rectangle<float>(plot.getX(), plot.getY() + plot.getHeight() * (float) i / 8.0f - 0.5f,
                                          plot.getWidth(), 1.0f));
    }

    {
        // The diagonal marks the response where output equals touch. Both axes of the curve run
        // from 1 to 127, so a table that returns its input lies exactly on this line.
        juce::Path diagonal, dashed;
        diagonal.startNewSubPath(plot.getBottomLeft());
        diagonal.lineTo(plot.getTopRight());
        const float dashes[] = { 4.0f, 5.0f };
        // Dashes are 4 long with gaps of 5, and the final 2 is the number of entries in that
        // array. The result is the outline of the dashes, which is why it is filled and not
        // stroked.
        juce::PathStrokeType(1.0f).createDashedStroke(dashed, diagonal, dashes, 2);
        g.setColour(juce::Colours::white.withAlpha(0.17f));
        g.fillPath(dashed);
    }

    // The curve starts at the plot's left edge and ends at its right edge, so adding the two
    // bottom corners encloses the region under it. This is done on a copy: closing the curve
    // itself would make the stroke below run along the bottom and sides too.
    const auto curve = buildCurvePath(panel.displayTable, plot);
    auto area = curve;
    area.lineTo(plot.getBottomRight());
    area.lineTo(plot.getBottomLeft());
    area.closeSubPath();
    g.setColour(accent.withAlpha(0.075f));
    g.fillPath(area);
    g.setColour(accent);
    g.strokePath(curve, juce::PathStrokeType(2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Hit markers, oldest first, on the displayed curve.
    const auto now = juce::Time::getMillisecondCounter();
    // Entry 0 is the newest hit, so counting down puts it on top of the older ones.
    for (int i = panel.hitCount - 1; i >= 0; --i)
    {
        const auto hit = panel.hitHistory[(size_t) i];
        const auto elapsed = now - hit.timeMs;
        const float age = (float) elapsed / (float) hitFadeMs;
        const auto at = curvePointPosition(hit.velocity);
        // Older hits are small dots that fade out and then vanish: at half of hitFadeMs the alpha
        // is 0.5 * 0.45 = 0.225. Entry 0 skips this branch and gets the large marker below.
        if (i > 0)
        {
            if (elapsed < hitFadeMs)
            {
                g.setColour(hitColour.withAlpha((1.0f - age) * 0.45f));
                fillDisc(g, at, 7.0f);
            }
            continue;
        }
        // The clamp stops at 0 once the fade time has passed, and the fixed parts of the alphas
        // then remain. The guide lines go from 0.5 down to 0.16 and the disc from 1.0 down to 0.6,
        // while the halo disappears, so the last hit stays readable.
        const float e = juce::jlimit(0.0f, 1.0f, 1.0f - age);
        g.setColour(hitColour.withAlpha(e * 0.34f + 0.16f));
        // Guide lines run from the marker down to the touch axis and left to the output axis. The
        // lower limit of 0 avoids a negative size when the marker lies outside the plot.
        g.fillRect(juce::Rectangle<float>(at.x - 0.5f, at.y, 1.0f, juce::jmax(0.0f, plot.getBottom() - at.y)));
        g.fillRect(juce::Rectangle<float>(plot.getX(), at.y - 0.5f, juce::jmax(0.0f, at.x - plot.getX()), 1.0f));
        g.setColour(hitColour.withAlpha(e * 0.22f));
        fillDisc(g, at, 26.0f);
        // A 14-pixel disc in the card colour under the 10-pixel one leaves a 2-pixel dark ring
        // that separates the marker from the curve.
        g.setColour(cardFill);
        fillDisc(g, at, 14.0f);
        g.setColour(hitColour.withAlpha(e * 0.4f + 0.6f));
        fillDisc(g, at, 10.0f);
    }

    const auto& pts = panel.shownPoints;
    for (int i = 0; i < pts.count; ++i)
    {
        const bool selected = i == panel.selectedPoint;
        // Only the point's touch value is passed on. The handle's height therefore comes from
        // curvePointPosition and not from the output stored with the point.
        const auto at = curvePointPosition(pts.points[(size_t) i][0]);
        g.setColour(cardFill);
        fillDisc(g, at, selected ? 20.0f : 15.0f);
        g.setColour(selected ? juce::Colours::white : juce::Colours::white.withAlpha(0.92f));
        fillDisc(g, at, selected ? 16.0f : 11.0f);
        if (selected)
        {
            g.setColour(accent);
            fillDisc(g, at, 10.0f);
        }
    }

    g.setColour(mutedText);
    g.setFont(juce::Font(c ? 10.0f : 11.0f));
    // The captions share the strip between the plot and the component's bottom edge, told apart by
    // alignment alone. If the plot reaches the bottom, the strip's height is 0 instead of
    // negative.
    const auto row = juce::Rectangle<float>(plot.getX(), plot.getBottom(), plot.getWidth(),
                                            juce::jmax(0.0f, (float) getHeight() - plot.getBottom()))
                         .toNearestInt();
    g.drawText("suave", row, juce::Justification::centredLeft, false);
    g.drawText("forte", row, juce::Justification::centredRight, false);
    g.drawText("SEU TOQUE", row, juce::Justification::centred, false);
    // The pivot sits in the middle of the left margin, one pixel further left, level with the
    // plot's centre. Turning by minus 90 degrees makes the caption read upwards, so the unrotated
    // rectangle is as wide as the plot is high.
    const juce::Point<float> pivot(plot.getX() / 2.0f - 1.0f, plot.getCentreY());
    // Restores the transform when the function ends. Drawing added after this point would be
    // rotated too, so it belongs above.
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, pivot.x, pivot.y));
    g.drawText("SOM QUE SAI", juce::Rectangle<float>(plot.getHeight(), 14.0f).withCentre(pivot),
               juce::Justification::centred, false);
}

// Selection takes priority over hovering for the fill, and the pressed state is ignored. The
// tile's curve goes through the same buildCurvePath as the big graph, so both show the same
// smoothing.
void VelocityCurvePanel::TileButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const bool selected = panel.getSelectedTile() == index;
    // Half of the thickest outline (1.5) is taken off, so the selected border fits inside the
    // button.
    const auto box = getLocalBounds().toFloat().reduced(0.75f);
    g.setColour(juce::Colour(selected ? 0xff1c1c24 : (highlighted ? 0xff19191f : 0xff14141a)));
    g.fillRoundedRectangle(box, 10.0f);
    g.setColour(selected ? accent : cardLine);
    g.drawRoundedRectangle(box, 10.0f, selected ? 1.5f : 1.0f);

    auto inner = getLocalBounds().reduced(7, 5);
    // The name gets its strip first, up to 15 pixels. In a very low tile it takes all the height,
    // the curve area comes out empty and the check below ends the painting.
    const auto nameArea = inner.removeFromBottom(juce::jmin(15, inner.getHeight()));
    g.setColour(selected ? lightText : secondaryText);
    g.setFont(juce::Font(11.5f, selected ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText(getName(), nameArea, juce::Justification::centred, 1, 0.75f);

    const auto curveArea = inner.reduced(3).toFloat();
    if (curveArea.isEmpty())
        return;
    g.setColour(selected ? accent : secondaryText.withAlpha(0.75f));
    g.strokePath(buildCurvePath(panel.tileTable(index), curveArea),
                 juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
