// The pad panel's own drawing: the card, the title and grip, the banner that
// says what the panel expects or what plays, and the twelve key cells with
// their mappings, computer keys and the playing tone's animation.
#include "pads/PadProcessor.h"
#include "pads/ui/PadPanel.h"
#include "pads/ui/PadPanelLayout.h"
#include "pads/ui/PadToneMenu.h"

namespace
{
using C = juce::Colour;
const C accent(0xfff43f5e), red(0xffe5484d), amber(0xfff59e0b), grey(0xffa3a1ad), green(0xff22c55e);

// Divides each colour channel by 1 + amount and keeps alpha, so 0 returns the colour unchanged and
// larger amounts approach black without reaching it. With 0.34 a channel of 229 becomes about 171.
C darker(C c, float amount)
{
    const float f = 1.0f + amount;
    return C::fromFloatRGBA(c.getFloatRed() / f, c.getFloatGreen() / f, c.getFloatBlue() / f, c.getFloatAlpha());
}

// 0..1..0 over 2.2 s, the breathing of the playing tone.
float pulse()
{
    // The remainder is taken on the integer counter before the conversion, so the phase stays
    // exact however long the machine has run. t = 0 gives 0.5, t = 550 gives 1 and t = 1650 gives
    // 0. The phase comes from the clock alone, so a repaint at any moment lands on the right spot,
    // but nothing here requests that repaint.
    const auto t = (double) (juce::Time::getMillisecondCounter() % 2200u);
    return (float) (0.5 + 0.5 * std::sin(juce::MathConstants<double>::twoPi * t / 2200.0));
}

// Rounds position and size separately, for text boxes that need whole pixels. The right edge can
// therefore differ by a pixel from the rounded float edge: x 10.4 with width 20.4 ends at 30, not
// 31.
juce::Rectangle<int> box(float x, float y, float w, float h)
{
    return { juce::roundToInt(x), juce::roundToInt(y), juce::roundToInt(w), juce::roundToInt(h) };
}

juce::Font captionFont()
{
    // The kerning factor is a share of the font height, so 0.2 adds about 1.9 px after each
    // letter.
    juce::Font f(9.5f, juce::Font::bold);
    f.setExtraKerningFactor(0.2f);
    return f;
}

// The playing state's font ("● TOCANDO"); the caption line leaves its width free.
juce::Font stateFont()
{
    // paintBanner both measures and draws the state text with this font. If the two differed, the
    // width reserved for the text would no longer fit it.
    return juce::Font(9.5f, juce::Font::bold);
}

// "NORD · name" on one line, squeezed a little before it is cut.
void drawNordName(juce::Graphics& g, const juce::String& name, float size, float alpha, juce::Rectangle<int> area,
                  juce::Justification just)
{
    g.setFont(juce::Font(size, juce::Font::bold));
    g.setColour(accent.withAlpha(alpha));
    // One line at most, narrowed down to 85 % of its width; a name that is still too long ends in
    // an ellipsis.
    g.drawFittedText(juce::String::fromUTF8("NORD · ") + name, area, just, 1, 0.85f);
}
} // namespace

// Paints back to front: card, title, grip, banner, cells. Positions come from the stored
// rectangles and the child widgets' bounds, so those must be up to date before a repaint. The
// child widgets draw themselves afterwards, on top of all this.
void PadPanel::paint(juce::Graphics& g)
{
    const bool flat = desktopShell();
    // Same margin as `outer` in padpanellayout::compute; change both together or the card drifts
    // away from its contents. The margin also leaves room for the shadow, which falls 3 px below
    // the card.
    const auto card = getLocalBounds().toFloat().reduced(compact ? 8.0f : 12.0f);
    if (flat)
    {
        g.setColour(C(0xff1e1e26));
        g.fillRoundedRectangle(card, 14.0f);
        g.setColour(C(0xff3e3e4e));
        // A stroke is centred on its path, so pulling the path in by half a pixel keeps the 1 px
        // line inside the card.
        g.drawRoundedRectangle(card.reduced(0.5f), 14.0f, 1.0f);
    }
    else
    {
        g.setColour(juce::Colours::black.withAlpha(0.46f));
        g.fillRoundedRectangle(card.translated(0.0f, 3.0f), 14.0f);
        g.setGradientFill(
            juce::ColourGradient(C(0xff22222b), 0.0f, card.getY(), C(0xff16161c), 0.0f, card.getBottom(), false));
        g.fillRoundedRectangle(card, 14.0f);
        g.setColour(juce::Colours::white.withAlpha(0.13f));
        // The highlight starts and ends 14 px in, where the rounded corners stop. A card narrower
        // than 28 px gets a width of 0 instead of a negative one.
        g.fillRect(card.getX() + 14.0f, card.getY() + 1.0f, juce::jmax(card.getWidth() - 28.0f, 0.0f), 1.0f);
        g.setColour(juce::Colours::white.withAlpha(0.09f));
        g.drawRoundedRectangle(card.reduced(0.5f), 14.0f, 1.0f);
        // The accent bar takes 22 % of the card's width and stops growing at 88 px, which a 400 px
        // card reaches.
        const float barW = juce::jmin(card.getWidth() * 0.22f, 88.0f);
        g.setColour(C(0xffff5a6e).withAlpha(0.88f));
        g.fillRoundedRectangle(card.getCentreX() - barW / 2.0f, card.getY() + 0.5f, barW, 2.0f, 1.0f);
        // The plate behind the knobs is derived from the widgets' current bounds, so it follows
        // them when the layout moves them. With either knob hidden there is no plate.
        if (volumeKnob.isVisible() && cutoffKnob.isVisible())
        {
            const auto u = volumeKnob.getBounds()
                               .getUnion(cutoffKnob.getBounds())
                               .getUnion(volumeLabel.getBounds())
                               .getUnion(cutoffLabel.getBounds())
                               .toFloat();
            const juce::Rectangle<float> plate(u.getX() - 4.0f, u.getY() - 2.5f, u.getWidth() + 8.0f,
                                               u.getHeight() + 5.0f);
            g.setColour(C(0xff121216).withAlpha(0.82f));
            g.fillRoundedRectangle(plate, 8.0f);
            g.setColour(juce::Colours::white.withAlpha(0.065f));
            g.drawRoundedRectangle(plate.reduced(0.5f), 8.0f, 1.0f);
            g.setColour(juce::Colours::white.withAlpha(0.06f));
            // The divider uses the label's left edge because the label fills its whole column,
            // while the knob is centred in it and starts further right.
            g.fillRect((float) cutoffLabel.getX(), plate.getY() + 5.0f, 1.0f,
                       juce::jmax(plate.getHeight() - 10.0f, 4.0f));
        }
    }
    g.setColour(C(0xfff5f3f4));
    g.setFont(juce::Font(compact ? 15.0f : 18.0f, juce::Font::bold));
    g.drawText(juce::String::fromUTF8(flat ? "Pad Contínuo" : "PAD CONTÍNUO"), titleArea, juce::Justification::centred,
               true);
    g.setColour(grey.withAlpha(0.45f));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            g.fillRect(card.getX() + 20.0f + (float) col * 5.0f, card.getY() + 16.0f + (float) row * 5.0f, 2.2f, 2.2f);

    paintBanner(g);
    for (int i = 0; i < 12; ++i)
        paintKeyCell(g, i);
}

// Shows one state at a time, the first that applies: waiting for a computer key, MIDI learn, edit
// mode, nothing playing, playing. The flags can be set together, so the order of the early returns
// decides which prompt wins; a prompt hides the playing tone.
void PadPanel::paintBanner(juce::Graphics& g)
{
    const auto B = bannerArea;
    // compute leaves the banner empty when the key cells need its height, and then no prompt is
    // drawn either.
    if (B.getWidth() <= 0.0f || B.getHeight() <= 0.0f)
        return;
    const bool flat = desktopShell();
    const int X = juce::roundToInt(B.getX()), Y = juce::roundToInt(B.getY());
    const int W = juce::roundToInt(B.getWidth()), H = juce::roundToInt(B.getHeight());
    float corner = 8.0f;
    if (flat)
    {
        g.setColour(C(0xff18181f));
        g.fillRoundedRectangle(B, 8.0f);
        // This colour is not used in the branch: it is left set for the frame drawn after the if,
        // as is the one at the end of the other branch.
        g.setColour(juce::Colours::white.withAlpha(0.055f));
    }
    else
    {
        corner = 9.0f;
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        g.fillRoundedRectangle(B.translated(0.0f, 1.5f), 9.0f);
        g.setGradientFill(
            juce::ColourGradient(C(0xff0c1512), 0.0f, B.getY(), C(0xff070a09), 0.0f, B.getBottom(), false));
        g.fillRoundedRectangle(B, 9.0f);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
    }
    g.drawRoundedRectangle(B.getX() + 0.5f, B.getY() + 0.5f, juce::jmax(0.0f, B.getWidth() - 1.0f),
                           juce::jmax(0.0f, B.getHeight() - 1.0f), corner, 1.0f);

    const int t = juce::jmax(W - 28, 0);
    // Texts keep 14 px free on each side. The caption line is 11 px high, or less in a low banner:
    // a height of 24 leaves 8.
    const juce::Rectangle<int> caption(X + 14, Y + 8, t, juce::jmin(juce::jmax(H - 16, 0), 11));
    const juce::Rectangle<int> message(X + 14, Y + 4, t, juce::jmax(H - 8, 0));
    auto captionAndMessage = [&](C colour, const juce::String& cap, const juce::String& msg) {
        g.setFont(captionFont());
        g.setColour(colour);
        g.drawText(cap, caption, juce::Justification::centredLeft, true);
        g.setFont(juce::Font(12.5f));
        g.setColour(juce::Colours::white.withAlpha(0.9f));
        g.drawText(msg, message, juce::Justification::centred, true);
    };
    // Tone 0 is a valid tone, so "none" is -1 and the test must include 0.
    if (awaitingKeyTone >= 0)
    {
        captionAndMessage(amber, "ATRIBUIR TECLA",
                          "Aperte a tecla do tom " + padKeyName(awaitingKeyTone) + "   (ESC cancela)");
        return;
    }
    if (learnActive)
    {
        captionAndMessage(C(0xffff5a6e), "MAPEAR NOTAS", "Clique no tom que quer mapear");
        return;
    }
    if (editMode)
    {
        captionAndMessage(amber, "CONFIGURAR", juce::String::fromUTF8("Clique num tom para configurá-lo"));
        return;
    }
    // The null check has to come first, since the panel also runs without a processor. An empty
    // name then stands for "no pad loaded" in both branches below.
    const auto name = processor != nullptr && processor->isLoaded() ? processor->getPadName() : juce::String();
    if (currentKey < 0)
    {
        juce::Rectangle<int> hint(X, Y, W, H);
        if (name.isNotEmpty())
        {
            if (H >= 38)
                drawNordName(g, name, 9.5f, 0.9f, { X + 14, Y + 6, t, juce::jmin(juce::jmax(H - 12, 0), 13) },
                             juce::Justification::centred);
            // Starting the box 10 px lower moves the centred hint down by 5 px, clear of the pad
            // name above it.
            hint = { X, Y + 10, W, juce::jmax(H - 10, 0) };
        }
        g.setFont(juce::Font(compact ? 12.0f : 13.5f));
        g.setColour(grey.withAlpha(0.75f));
        g.drawText(juce::String::fromUTF8("Escolha o tom da música"), hint, juce::Justification::centred, true);
        return;
    }
    const auto stateText = juce::String::fromUTF8(playSource == 3 ? "● TOCANDO • MIDI" : "● TOCANDO");
    // The text is measured first because its width changes with the MIDI suffix, and the pad name
    // gets what is left. Rounding up keeps the whole-pixel width from falling short of the text.
    const auto line = padpanellayout::playingCaption(B, juce::roundToInt(std::ceil(
                                                            stateFont().getStringWidthFloat(stateText))));
    g.setFont(captionFont());
    g.setColour(grey);
    g.drawText("TOM", line.tom, juce::Justification::centredLeft, true);
    if (name.isNotEmpty() && !line.name.isEmpty())
        drawNordName(g, name, 9.0f, 0.88f, line.name, juce::Justification::centredRight);
    g.setFont(juce::Font(compact ? 24.0f : 30.0f, juce::Font::bold));
    const juce::Rectangle<int> whole(X, Y, W, H);
    // A red copy one pixel lower, painted first, gives the tone name a soft edge.
    if (!flat)
    {
        g.setColour(red.withAlpha(0.35f));
        g.drawText(padKeyName(currentKey), whole.translated(0, 1), juce::Justification::centred, true);
    }
    g.setColour(accent);
    g.drawText(padKeyName(currentKey), whole, juce::Justification::centred, true);
    // The large tone name changed the font, so it must be set back to the one the state text was
    // measured with.
    g.setFont(stateFont());
    g.setColour(green);
    g.drawText(stateText, line.state, juce::Justification::centredRight, true);
}

// Draws one cell from the panel's state and changes none of it. i indexes the cell arrays directly
// and must be 0..11. A cell can be in several states at once; for fill and frame, flash beats
// current and current beats hover.
void PadPanel::paintKeyCell(juce::Graphics& g, int i)
{
    const auto R = keyCells[(size_t) i];
    if (R.getWidth() <= 0.0f || R.getHeight() <= 0.0f)
        return;
    const bool flat = desktopShell();
    const bool current = i == currentKey, flash = i == flashTone, hover = i == hoverKey && !flash;
    // Counted from C at 0, these are the black keys of an octave.
    const bool accidental = i == 1 || i == 3 || i == 6 || i == 8 || i == 10;
    const bool waiting = i == awaitingKeyTone;
    const bool detailed = editMode || learnActive || hover || flash || waiting;
    const auto& mapping = toneMappings[(size_t) i];
    const bool mapped = mapping.label.isNotEmpty();
    // Read once, so the frame and the level bar of this cell breathe in the same phase.
    const float p = pulse();

    // 1. A pressed cell shrinks a little.
    const auto r = flash ? juce::Rectangle<float>(R.getX() + 0.01f * R.getWidth(), R.getY() + 0.01f * R.getHeight(),
                                                  0.98f * R.getWidth(), 0.98f * R.getHeight())
                         : R;
    // 2. Shadow, or the glow of a pressed cell.
    if (!flat)
    {
        if (flash)
        {
            // The glow surrounds the full cell R, not the shrunken r. Its 2.5 px stay within the 5
            // or 7 px gap between cells, so neighbours painted later do not cover it.
            g.setColour(accent.withAlpha(0.26f));
            g.fillRoundedRectangle(R.expanded(2.5f), 10.5f);
        }
        else
        {
            g.setColour(juce::Colours::black.withAlpha(hover ? 0.45f : 0.30f));
            g.fillRoundedRectangle(r.translated(0.0f, hover ? 2.2f : 1.4f), 8.0f);
        }
    }
    // 3. Fill.
    C top, bottom;
    // The hover case computes bottom from top, which works because the comma operator finishes the
    // first assignment before the second starts.
    if (flash)
        top = accent, bottom = red;
    else if (current)
        top = darker(red, flat ? 0.34f : 0.14f), bottom = darker(red, flat ? 0.60f : 0.54f);
    else if (hover)
        top = accidental ? C(0xff1e1e27) : C(0xff25252f), bottom = darker(top, accidental ? 0.22f : 0.2f);
    else if (accidental)
        top = flat ? C(0xff131318) : C(0xff18181f), bottom = flat ? C(0xff0f0f13) : C(0xff101014);
    else
        top = flat ? C(0xff18181e) : C(0xff292934), bottom = flat ? darker(C(0xff18181e), 0.22f) : C(0xff1c1c23);
    // The flat look has no gradient: it uses a single colour 35 % of the way from top to bottom.
    if (flat)
        g.setColour(top.interpolatedWith(bottom, 0.35f));
    else
        g.setGradientFill(juce::ColourGradient(top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle(r, 8.0f);

    // 4. Frame.
    const auto inset = [&](float by) {
        return juce::Rectangle<float>(r.getX() + by, r.getY() + by, juce::jmax(0.0f, r.getWidth() - 2.0f * by),
                                      juce::jmax(0.0f, r.getHeight() - 2.0f * by));
    };
    if (flash)
    {
        g.setColour(juce::Colours::white.withAlpha(0.55f));
        g.drawRoundedRectangle(inset(0.5f), 8.0f, 1.6f);
    }
    else if (current)
    {
        // The alpha swings between 0.36 and 0.56 with the pulse.
        g.setColour(accent.withAlpha(0.36f + 0.2f * p));
        g.drawRoundedRectangle(inset(0.6f), 8.0f, 2.0f);
    }
    else
    {
        if (!flat && !accidental && r.getWidth() > 20.0f)
        {
            g.setColour(juce::Colours::white.withAlpha(0.11f));
            g.fillRect(r.getX() + 8.0f, r.getY() + 1.0f, r.getWidth() - 16.0f, 1.0f);
        }
        if (hover)
        {
            g.setColour(flat ? grey.withAlpha(0.45f) : accent.withAlpha(0.55f));
            g.drawRoundedRectangle(inset(0.5f), 8.0f, flat ? 1.0f : 1.4f);
        }
        else
        {
            g.setColour(juce::Colours::white.withAlpha(0.075f));
            g.drawRoundedRectangle(inset(0.5f), 8.0f, 1.0f);
            // The stripe on the left edge tells mapped tones from unmapped ones: strong when
            // mapped, faint when not, and in the flat look absent when not.
            if (!flat || mapped)
            {
                g.setColour(red.withAlpha(mapped ? 0.55f : 0.18f));
                g.fillRoundedRectangle(r.getX() + 2.0f, r.getY() + 0.3f * r.getHeight(), 3.0f, 0.4f * r.getHeight(),
                                       1.5f);
            }
        }
    }
    // 5. The tone waiting for a computer key.
    if (waiting)
    {
        // Drawn 2 px further in and after the normal frame, so the cell's own state stays visible
        // around it.
        g.setColour(amber.withAlpha(0.85f));
        g.drawRoundedRectangle(inset(2.0f), 6.5f, 1.8f);
    }

    // 6. Texts.
    const bool lit = flash || current;
    const C mainColour = lit ? juce::Colours::white : C(0xfff3f4f6);
    const C secondary = lit ? juce::Colours::white.withAlpha(0.85f) : C(0xff9ca3af);
    const float padX = juce::jmin(0.07f * r.getWidth(), 10.0f), padY = juce::jmin(0.13f * r.getHeight(), 6.0f);
    const auto T = r.reduced(padX, padY);
    // The smaller of the width and height limits wins, kept within 15..32. A cell of 120 x 50
    // gives min(36, 26) = 26.
    const float size = juce::jlimit(15.0f, 32.0f, juce::jmin(0.30f * r.getWidth(), 0.52f * r.getHeight()));
    const auto keyLabel = padtonemenu::computerKeyLabel(getComputerKey(i));
    // A disconnected mapping is tested first, so it stays grey even on a lit cell.
    const auto midiColour = !mapping.connected ? C(0xff9ca3af).withAlpha(0.55f)
                            : lit              ? juce::Colours::white.withAlpha(0.92f)
                                               : accent.withAlpha(r.getHeight() >= 44.0f ? 0.92f : 0.9f);
    const auto name = padKeyName(i);
    // From 44 px up, the mapping and computer key get a row above the name and HOLD one below.
    // Lower cells put everything on one line.
    if (r.getHeight() >= 44.0f)
    {
        auto rest = T;
        const auto topRow = rest.removeFromTop(juce::jmin(rest.getHeight(), 12.0f));
        const auto bottomRow = rest.removeFromBottom(juce::jmin(rest.getHeight(), 12.0f));
        const auto topBox = box(topRow.getX(), topRow.getY(), topRow.getWidth(), topRow.getHeight());
        g.setFont(juce::Font(size, juce::Font::bold));
        g.setColour(mainColour);
        g.drawText(name, box(rest.getX(), rest.getY(), rest.getWidth(), rest.getHeight()), juce::Justification::centred,
                   true);
        juce::Font small(9.0f, juce::Font::bold);
        small.setExtraKerningFactor(0.06f);
        g.setFont(small);
        if (mapped)
        {
            g.setColour(midiColour);
            // The longer form appears only in the detailed states; otherwise the grey colour alone
            // shows that the mapping is not connected.
            g.drawText(detailed ? "MIDI " + mapping.label + (mapping.connected ? "" : " (?)") : mapping.label, topBox,
                       juce::Justification::centredLeft, true);
        }
        g.setColour(secondary);
        g.drawText(keyLabel, topBox, juce::Justification::centredRight, true);
        if (current)
        {
            juce::Font hold(9.0f, juce::Font::bold);
            hold.setExtraKerningFactor(0.14f);
            g.setFont(hold);
            g.setColour(juce::Colours::white.withAlpha(0.95f));
            g.drawText(juce::String::fromUTF8(playSource == 3 ? "HOLD • MIDI" : "HOLD"),
                       box(bottomRow.getX(), bottomRow.getY(), bottomRow.getWidth(), bottomRow.getHeight()),
                       juce::Justification::centredRight, true);
        }
    }
    else
    {
        const auto tb = box(T.getX(), T.getY(), T.getWidth(), T.getHeight());
        g.setFont(juce::Font(size, juce::Font::bold));
        g.setColour(mainColour);
        g.drawText(name, tb, juce::Justification::centred, true);
        g.setFont(juce::Font(8.5f, juce::Font::bold));
        if (mapped)
        {
            g.setColour(midiColour);
            g.drawText(mapping.label, tb, juce::Justification::centredLeft, true);
        }
        g.setColour(current ? juce::Colours::white.withAlpha(0.95f) : secondary);
        // HOLD takes the place of the computer key here, because both use the right end of the
        // single line.
        g.drawText(current ? juce::String("HOLD") : keyLabel, tb, juce::Justification::centredRight, true);
    }

    // 7. The playing tone's level bar.
    if (current)
    {
        // The bar is an animation and measures no sound: its fill runs from 40 % to 95 % of the
        // track with the pulse. A cell 116 px wide has a 100 px track, filled from 40 to 95 px.
        const float hb = juce::jmin(r.getHeight(), 3.0f), track = juce::jmax(r.getWidth() - 16.0f, 0.0f);
        if (track > 0.0f && hb > 0.0f)
        {
            const float y = r.getBottom() - hb - 2.0f;
            g.setColour(juce::Colours::black.withAlpha(0.30f));
            g.fillRoundedRectangle(r.getX() + 8.0f, y, track, hb, 1.5f);
            g.setColour(green.withAlpha(0.55f + 0.3f * p));
            g.fillRoundedRectangle(r.getX() + 8.0f, y, track * (0.4f + 0.55f * p), hb, 1.5f);
        }
    }
}
