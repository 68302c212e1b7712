// What the overlay draws itself: background, top bar, canvas frame and the
// Studio view's cards and captions (the children paint on top). Every
// rectangle comes from the last layout pass.
#include "nord/ui/NordStageEditorOverlay.h"
#include "nord/ui/overlay/OverlayText.h"

#include "engine/TimbresProcessor.h"
#include "nord/ui/overlay/OverlayModelAssembly.h"
#include "ui/skin/TavrelDAWArtwork.h"

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace
{
using overlaytext::accentRed;
const juce::Colour brightTextColour(0xfff5f3f4);
const juce::Colour dimTextColour(0xffa3a1ad);
const juce::Colour hairline = juce::Colours::white.withAlpha(0.07f);

using overlaytext::utf8;

juce::Font font(float height, bool bold, float kerning = 0.0f)
{
    auto f = juce::Font(height, bold ? juce::Font::bold : juce::Font::plain);
    // The kerning factor is a share of the font height, so 0.04 at height 10 adds 0.4 px after a
    // character. Measuring with a font built without the same factor would give a different width
    // from the painted text.
    return kerning != 0.0f ? f.withExtraKerningFactor(kerning) : f;
}

float textWidth(const juce::Font& f, const juce::String& text)
{
    return f.getStringWidthFloat(text);
}

// Rounds to a tenth before picking the sign, so a tiny value can't show as "-0.0": -0.04 rounds to
// negative zero, which compares equal to 0.0 and gives "0.0 dB". 3.14 gives "+3.1 dB"; a negative
// value brings its own minus sign.
juce::String formatDecibels(double db)
{
    const double rounded = std::round(db * 10.0) / 10.0;
    if (rounded == 0.0)
        return "0.0 dB";
    return (rounded > 0.0 ? "+" : "") + juce::String(rounded, 1) + " dB";
}

} // namespace

// The singular is used for exactly one voice, so zero reads "0 vozes". topBarTexts measures this
// same string to decide whether it fits, so the sustain suffix can make the whole text drop out of
// a tight bar.
juce::String Overlay::voiceText() const
{
    auto text = juce::String(nordVoiceTotal) + (nordVoiceTotal == 1 ? " voz" : " vozes");
    if (processor.stageSession().getSustain())
        text << utf8("  \xc2\xb7  SUSTAIN");
    return text;
}

// Paints back to front, each step covering the one before. The size flags are worked out once here
// and handed down; paintStudioCard derives them again from the same 800 and 420 limits, so a
// change to one place must be made in both.
void Overlay::paint(juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const bool narrow = width < 800, low = height < 420;

    // 1. Background.
    g.fillAll(juce::Colour(0xff0b0c10));
    if (fullNord)
    {
        // The radial gradient ends at the default point (0, 0), so its radius is the distance from
        // the centre to the top-left corner and the darkest colour is reached right at the
        // corners. At 1000 x 600 that is about 583 px.
        const auto centre = getLocalBounds().toFloat().getCentre();
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1d2230), centre, juce::Colour(0xff050609), {}, true));
        g.fillAll();
        // The red glow is laid over the first gradient and fades out at 42% of the width from the
        // centre, 420 px in a 1000 px overlay.
        g.setGradientFill(juce::ColourGradient(accentRed.withAlpha(0.13f), centre, juce::Colours::transparentBlack,
                                               centre.translated((float) width * 0.42f, 0.0f), true));
        g.fillAll();
    }

    // 2. Top bar.
    if (!topBarRect.isEmpty())
        paintTopBar(g, narrow, low);

    // 3. Canvas frame.
    if (!canvasFrameRect.isEmpty())
    {
        const auto f = canvasFrameRect.toFloat();
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff171a26), 0.0f, f.getY(), juce::Colour(0xff121520), 0.0f,
                                               f.getBottom(), false));
        g.fillRoundedRectangle(f, 8.0f);
        g.setColour(hairline);
        // Pulling the outline in by half a pixel keeps the 1 px stroke inside the frame instead of
        // straddling its edge.
        g.drawRoundedRectangle(f.reduced(0.5f), 8.0f, 1.0f);
    }

    // 4. Layer-volume labels.
    const std::array<const char*, 3> volumeLabels { "ORG", "PNO", "PAD" };
    // The label order must match the order of groupFaders and layerVolumeLabelRects, since one
    // index picks from all three. The rectangle alone is not enough: a hidden fader also hides its
    // label.
    for (size_t i = 0; i < 3; ++i)
        if (groupFaders[i].isVisible() && !layerVolumeLabelRects[i].isEmpty())
        {
            g.setColour(dimTextColour);
            g.setFont(font(10.0f, true, 0.04f));
            g.drawText(volumeLabels[i], layerVolumeLabelRects[i], juce::Justification::centredRight, false);
        }

    // 5. Studio cards.
    paintStudioView(g, narrow, low);
}

// In Full Nord mode the bar gets no background of its own, so the gradients from paint show
// through. The text positions come from topBarTexts, and the fonts set here must match the ones it
// measures with.
void Overlay::paintTopBar(juce::Graphics& g, bool narrow, bool low)
{
    const auto bar = topBarRect;
    if (!fullNord)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1d151a), 0.0f, (float) bar.getY(),
                                               juce::Colour(0xff111318), 0.0f, (float) bar.getBottom(), false));
        g.fillRect(bar);
        g.setColour(accentRed);
        g.fillRect(juce::Rectangle<float>((float) bar.getX(), (float) bar.getY(), (float) bar.getWidth(), 2.5f));
        g.setColour(hairline);
        g.fillRect(bar.getX(), bar.getBottom() - 1, bar.getWidth(), 1);
    }
    else if (!pedalsLabelRect.isEmpty())
    {
        g.setColour(dimTextColour);
        g.setFont(font(narrow ? 11.0f : 12.0f, false));
        g.drawText("Pedais", pedalsLabelRect, juce::Justification::centredRight, false);
    }

    const auto texts = topBarTexts(narrow, low);
    g.setColour(accentRed);
    g.fillRoundedRectangle(texts.logo.toFloat(), 4.5f);
    g.setColour(juce::Colours::white);
    g.setFont(font(low ? 10.5f : 12.0f, true, 0.08f));
    g.drawText("NORD", texts.logo, juce::Justification::centred, false);
    if (texts.titleText.isNotEmpty())
    {
        g.setColour(brightTextColour);
        g.setFont(topBarTitleFont(narrow));
        // Draws into the full titleRoom rather than the measured width. topBarTitle accepts a
        // title that needs squeezing to about 0.88, which stays above the 0.85 limit here, so an
        // accepted title is narrowed rather than cut short.
        g.drawFittedText(texts.titleText, texts.title.withWidth(texts.titleRoom), juce::Justification::centredLeft, 1,
                         0.85f);
    }
    if (!texts.voices.isEmpty())
    {
        g.setColour(dimTextColour);
        g.setFont(font(narrow ? 11.0f : 12.5f, false));
        g.drawText(texts.voiceText, texts.voices, juce::Justification::centredLeft, false);
    }
}

// Places the texts from left to right: logo, title, voices. A field left empty means that text is
// not painted. Button positions are read live, so the buttons must already be laid out when this
// runs.
Overlay::TopBarTexts Overlay::topBarTexts(bool narrow, bool low)
{
    TopBarTexts t;
    const auto bar = topBarRect;
    if (bar.isEmpty())
        return t;

    // Logo.
    const int logoW = narrow ? 46 : 60, logoH = low ? 20 : 24;
    int logoX = bar.getX() + (narrow ? 8 : 14);
    // When the button sits in the left half of the bar, the logo moves to its right; in the right
    // half it doesn't affect the logo.
    if (mesaButton.isVisible() && mesaButton.getBounds().getCentreX() < bar.getCentreX())
        logoX = mesaButton.getRight() + 10;
    t.logo = { logoX, bar.getCentreY() - logoH / 2, logoW, logoH };

    const auto voices = voiceText();
    const auto voiceFont = font(narrow ? 11.0f : 12.5f, false);

    // The nearest shown button (or bar, or label) right of x.
    auto rightLimit = [this](int x, int margin) {
        // Starts from the bar's own right edge, which is the limit when nothing stands further
        // right. The comparisons are strict, so a component starting at or before x + margin is
        // not counted as an obstacle.
        int limit = topBarRect.getRight();
        for (auto* b : topBarButtons())
            if (b->isVisible() && b->getX() > x + margin)
                limit = juce::jmin(limit, b->getX());
        if (pedalBar.isVisible() && pedalBar.getX() > x + margin)
            limit = juce::jmin(limit, pedalBar.getX());
        // The pedals label is painted text, not a component, so a non-empty rectangle stands in
        // for visibility.
        if (!pedalsLabelRect.isEmpty() && pedalsLabelRect.getX() > x + margin)
            limit = juce::jmin(limit, pedalsLabelRect.getX());
        return limit;
    };

    if (fullNord && programsButton.isVisible())
    {
        // In this mode the voices follow the rightmost program control and there is no title. With
        // the anchor ending at 400 and the next button at 600, the text runs from 412 to 592,
        // which leaves 180 px.
        const auto& anchor = nextButton.isVisible() ? static_cast<juce::Component&>(nextButton) : programsButton;
        const int x = anchor.getRight() + 12;
        const int right = rightLimit(anchor.getRight(), 12) - 8;
        // The voices are shown whole or not at all. If the limit falls left of x the room is
        // negative, the test fails and no inverted rectangle is made.
        if (textWidth(voiceFont, voices) <= (float) (right - x))
        {
            t.voiceText = voices;
            t.voices = { x, bar.getY(), right - x, bar.getHeight() };
        }
        return t;
    }

    // With a wide bar at x = 0 and the logo in its default place, the title starts at 14 + 60 + 12
    // = 86. A button at 500 puts the right end at 492, so 406 px are available; a 200 px title
    // then leaves the voices 190 px from x = 302.
    const int titleX = t.logo.getRight() + (narrow ? 8 : 12);
    const int titleRight = rightLimit(titleX, 0) - 8;
    const int available = titleRight - titleX;
    t.titleText = topBarTitle(available, narrow);
    if (t.titleText.isEmpty())
        return t;
    // Capped at the available room because topBarTitle may return a title slightly wider than it.
    const int w = juce::jmin(available, (int) std::ceil(textWidth(topBarTitleFont(narrow), t.titleText)));
    t.title = { titleX, bar.getY(), w, bar.getHeight() };
    t.titleRoom = available;
    const int voiceX = titleX + w + 16;
    if (textWidth(voiceFont, voices) <= (float) (titleRight - voiceX))
    {
        t.voiceText = voices;
        t.voices = { voiceX, bar.getY(), titleRight - voiceX, bar.getHeight() };
    }
    return t;
}

// Shared by the choice, the measuring and the painting of the title, so the three can't drift
// apart.
juce::Font Overlay::topBarTitleFont(bool narrow)
{
    return font(narrow ? 12.0f : 14.5f, true, 0.03f);
}

// Tries the candidates from longest to shortest and returns the first that fits, or an empty
// string. Without a slot label the program name stands alone and the last candidate, being empty,
// is skipped.
juce::String Overlay::topBarTitle(int available, bool narrow) const
{
    if (available <= 36)
        return {};
    const auto titleFont = topBarTitleFont(narrow);
    const auto position = slotLabel();
    const auto programLine = position.isNotEmpty() ? position + "  " + programText : programText;
    const juce::StringArray candidates { narrow ? programLine : utf8("STAGE 4  \xc2\xb7  ") + programLine, programLine,
                                         position };
    // Dividing by 0.88 lets a title overrun a little, since painting can squeeze it: 300 px of
    // room accepts up to about 340 px of text.
    for (const auto& title : candidates)
        if (title.isNotEmpty() && textWidth(titleFont, title) <= (float) available / 0.88f)
            return title;
    return {};
}

// Cards 0 to 2 and their captions depend on the active section, while card 3 is common to them
// all. There is no check of the view mode here: empty rectangles and hidden knobs make the helpers
// draw nothing.
void Overlay::paintStudioView(juce::Graphics& g, bool narrow, bool low)
{
    const bool small = low || compactStudio;
    const auto dot = utf8("  \xc2\xb7  ");
    const auto eqTitle = narrow ? juce::String("STAGE AMP / EQ") : juce::String("STAGE AMP / 3-BAND EQUALIZER");
    // Room for the EQ switch at the right of the title band, so the title ends 8 px before it.
    const int eqInset = eqOnButton.isVisible() ? eqOnButton.getWidth() + 8 : 0;
    // A hidden slider keeps its old bounds, so without the visibility test its caption could
    // appear under nothing.
    auto caption = [&](juce::Slider& s, const juce::String& name, const juce::String& value) {
        if (s.isVisible())
            paintKnobCaption(g, s.getBounds(), name, value, small);
    };

    if (activeSection == sectionPiano)
    {
        paintStudioCard(g, cardRects[0], "PIANO TIMBRE / MODELO", libraryText, 0);
        paintStudioCard(g, cardRects[1], "KB TOUCH" + dot + "DYN COMP" + dot + "UNISON",
                        dynCompAvailable ? "ELECTRIC / TINE" : "ACOUSTIC HAMMER", 0);
        paintStudioCard(g, cardRects[2], narrow ? "STRING RES & PEDALS" : "ACOUSTIC STRING RESONANCE & PEDALS",
                        stringResAvailable ? "AMOSTRAS DE PEDAL" : "MODELO DIRETO", 0);
        if (!artworkRect.isEmpty())
            paintArtworkTile(g, artworkRect, toneText, pianoTypeShown);
        paintRowLabel(g, rowLabelRects[0], narrow ? "TOUCH" : "KB TOUCH");
        paintRowLabel(g, rowLabelRects[1], narrow ? "COMP" : "DYN COMP");
        paintRowLabel(g, rowLabelRects[2], "UNISON");
        caption(resLevelKnob, "RES LEVEL", juce::String(juce::roundToInt(resLevelKnob.getValue())) + "%");
    }
    else if (activeSection == sectionSynth)
    {
        paintStudioCard(g, cardRects[0], "NORD SYNTH / SAMPLE ENGINE", libraryText, 0);
        paintStudioCard(g, cardRects[1], "LADDER / SVF FILTER", "FILTRO DEDICADO", 0);
        paintStudioCard(g, cardRects[2], "AMP ENVELOPE & OSC CTRL", "MODULACAO EM TEMPO REAL", 0);
        paintRowLabel(g, rowLabelRects[2], narrow ? "UNISON" : "SYNTH UNISON");
        if (filterKnobs[0].isVisible())
        {
            caption(filterKnobs[0], "CUTOFF", formatFrequency(filterKnobs[0].getValue()));
            // The filter knobs for resonance and envelope amount hold fractions, so 0.35 is shown
            // as 35%.
            caption(filterKnobs[1], narrow ? "RESO" : "RESONANCE",
                    juce::String(juce::roundToInt(filterKnobs[1].getValue() * 100.0)) + "%");
            caption(filterKnobs[2], "ENV AMT", juce::String(juce::roundToInt(filterKnobs[2].getValue() * 100.0)) + "%");
        }
        if (envelopeKnobs[0].isVisible())
        {
            caption(envelopeKnobs[0], "ATTACK", juce::String(juce::roundToInt(envelopeKnobs[0].getValue())));
            // The top of the decay range is shown as a sustain setting: 126 reads "SUSTAIN FULL",
            // while 100 reads "DECAY 100".
            const double decay = envelopeKnobs[1].getValue();
            if (decay >= 125.0)
                caption(envelopeKnobs[1], "SUSTAIN", "FULL");
            else
                caption(envelopeKnobs[1], "DECAY", juce::String(juce::roundToInt(decay)));
            caption(envelopeKnobs[2], "RELEASE", juce::String(juce::roundToInt(envelopeKnobs[2].getValue())));
            // Dividing by 1.27 turns a 0..127 value into a percentage: 127 gives 100% and 64 gives
            // 50%. The other three envelope captions show the plain number.
            caption(envelopeKnobs[3], "OSC CTRL",
                    juce::String(juce::roundToInt(envelopeKnobs[3].getValue() / 1.27)) + "%");
        }
    }
    else if (activeSection == sectionOrgan)
    {
        // Joins the rounded drawbar values in order with no separator, so 8, 8, 8 followed by six
        // zeros reads "888000000".
        juce::String registration;
        for (auto& d : drawbars)
            registration << juce::String(juce::roundToInt(d.getValue()));
        paintStudioCard(g, cardRects[0], "NORD C2D ORGAN & 9 DRAWBARS", "REGISTRO: " + registration, 0);
        paintStudioCard(g, cardRects[1], "PERCUSSION, VIBRATO & ROTARY", "LESLIE SPEAKER", 0);
        const std::array<const char*, 9> footage {
            "16'", "5\xe2\x85\x93'", "8'", "4'", "2\xe2\x85\x94'", "2'", "1\xe2\x85\x97'", "1\xe2\x85\x93'", "1'"
        };
        // Set after the cards because paintStudioCard leaves its own font and colour in the
        // graphics context.
        g.setFont(font(9.0f, true));
        g.setColour(dimTextColour);
        // The index also picks from the footage table, which needs an entry for each drawbar.
        for (size_t i = 0; i < drawbars.size(); ++i)
            if (drawbars[i].isVisible())
            {
                const auto b = drawbars[i].getBounds();
                g.drawText(utf8(footage[i]), juce::Rectangle<int>(b.getX() - 4, b.getBottom(), b.getWidth() + 8, 14),
                           juce::Justification::centred, false);
            }
        caption(driveKnob, "DRIVE", juce::String(juce::roundToInt(driveKnob.getValue())) + "%");
    }
    else
    {
        paintStudioCard(g, cardRects[0], "NORD STAGE 4 MULTI-EFFECTS",
                        utf8("FX1 \xc2\xb7 FX2 \xc2\xb7 COMP \xc2\xb7 DELAY \xc2\xb7 REVERB"), 0);
        paintStudioCard(g, cardRects[1], "KEYBOARD SPLITS, CROSSFADE & TRANSPOSE", rangeText, 0);
        const std::array<const char*, 5> names { "FX 1", "FX 2", "COMP", "DELAY", "REVERB" };
        // The names array must have at least as many entries as there are effect knobs, in the
        // same order.
        for (size_t i = 0; i < fxKnobs.size(); ++i)
            caption(fxKnobs[i], names[i], juce::String(juce::roundToInt(fxKnobs[i].getValue())) + "%");
    }

    paintStudioCard(g, cardRects[3], eqTitle, {}, eqInset);
    if (eqKnobs[0].isVisible())
    {
        caption(eqKnobs[0], "BASS", formatDecibels(eqKnobs[0].getValue()));
        caption(eqKnobs[1], "MID", formatDecibels(eqKnobs[1].getValue()));
        caption(eqKnobs[2], narrow ? "FREQ" : "MID FREQ", formatFrequency(eqKnobs[2].getValue()));
        caption(eqKnobs[3], "TREBLE", formatDecibels(eqKnobs[3].getValue()));
    }
}

// Draws the card body, the red marker and one header band shared by the title on the left and the
// subtitle on the right. A narrow overlay leaves the subtitle out.
void Overlay::paintStudioCard(juce::Graphics& g, juce::Rectangle<int> r, const juce::String& title,
                              const juce::String& subtitle, int rightInset)
{
    if (r.isEmpty())
        return;
    const bool narrow = getWidth() < 800, low = getHeight() < 420;
    const auto f = r.toFloat();
    g.setColour(juce::Colour(0xff14161d));
    g.fillRoundedRectangle(f, low ? 6.5f : 9.0f);
    g.setColour(juce::Colours::white.withAlpha(0.075f));
    g.drawRoundedRectangle(f.reduced(0.5f), low ? 6.5f : 9.0f, 1.0f);
    g.setColour(accentRed);
    g.fillRoundedRectangle((float) r.getX() + (narrow ? 8.0f : 13.0f), (float) r.getY() + (low ? 4.0f : 9.0f), 3.0f,
                           low ? 9.0f : 12.0f, 1.5f);

    const int padding = low ? 3 : (getHeight() < 560 ? 6 : 8);
    int bandWidth = r.getWidth() - (narrow ? 30 : 44);
    // The inset is applied only if more than 40 px would remain for the title. A wide-mode card of
    // 300 px has a 256 px band, and an inset of 68 cuts it to 188; a 140 px card has 96 and keeps
    // it all.
    if (rightInset + 40 < bandWidth)
        bandWidth -= rightInset;
    // The zero floors keep a very small card from giving the band a negative size.
    const juce::Rectangle<int> band(r.getX() + (narrow ? 15 : 22), r.getY() + padding, juce::jmax(0, bandWidth),
                                    juce::jmax(0, juce::jmin(r.getHeight() - 2 * padding, low ? 12 : 16)));
    g.setColour(brightTextColour);
    g.setFont(font(low ? 9.0f : 11.0f, true, 0.05f));
    g.drawFittedText(title, band, juce::Justification::centredLeft, 1, 0.85f);
    if (!narrow && subtitle.isNotEmpty())
    {
        g.setColour(dimTextColour.withAlpha(0.82f));
        g.setFont(font(10.0f, false));
        g.drawText(subtitle, band, juce::Justification::centredRight, true);
    }
}

// Two rows under the knob, name then value, reaching 10 px past it on both sides. At normal size,
// a knob ending at y = 200 has its name at 199..212 and its value at 212..225, so the layout must
// leave about 25 px below it, or 15 px at the small size.
void Overlay::paintKnobCaption(juce::Graphics& g, juce::Rectangle<int> s, const juce::String& caption,
                               const juce::String& valueText, bool small)
{
    if (s.isEmpty())
        return;
    const int h = small ? 8 : 13;
    const juce::Rectangle<int> captionBand(s.getX() - 10, s.getBottom() - 1, s.getWidth() + 20, h);
    g.setColour(dimTextColour);
    g.setFont(font(small ? 7.8f : 9.2f, true, 0.03f));
    g.drawFittedText(caption, captionBand, juce::Justification::centred, 1, 0.85f);
    g.setColour(brightTextColour);
    g.setFont(font(small ? 8.2f : 10.0f, false));
    g.drawFittedText(valueText, captionBand.translated(0, h), juce::Justification::centred, 1, 0.85f);
}

void Overlay::paintArtworkTile(juce::Graphics& g, juce::Rectangle<int> r, const juce::String& pianoSoundName,
                               int pianoType)
{
    if (r.getWidth() < 16 || r.getHeight() < 16)
        return;
    const auto f = r.toFloat();
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff151923), 0.0f, f.getY(), juce::Colour(0xff0a0c12), 0.0f,
                                           f.getBottom(), false));
    g.fillRoundedRectangle(f, 6.0f);
    g.setColour(accentRed.withAlpha(0.4f));
    g.drawRoundedRectangle(f.reduced(0.5f), 6.0f, 1.0f);
    // The sound's name decides the picture first; the piano type is the fallback when no valid
    // image comes back. Zero and negative types share the first picture, and types above 4 take
    // the last.
    auto image = TavrelDAWArtwork::imageForInstrumentName(pianoSoundName);
    if (!image.isValid())
    {
        if (pianoType <= 0)
            image = TavrelDAWArtwork::nordGrandBlackMedium();
        else if (pianoType == 1)
            image = TavrelDAWArtwork::nordUprightBlackLarge();
        else if (pianoType == 2)
            image = TavrelDAWArtwork::nordRhodesStage();
        else if (pianoType == 3)
            image = TavrelDAWArtwork::nordClavinet();
        else if (pianoType == 4)
            image = TavrelDAWArtwork::nordDigitalPiano();
        else
            image = TavrelDAWArtwork::nordGrandConcert();
    }
    // Drawn last and inset by 3.5 px, so the image lies over the gradient but clear of the border.
    TavrelDAWArtwork::drawFitted(g, image, f.reduced(3.5f));
}

void Overlay::paintRowLabel(juce::Graphics& g, juce::Rectangle<int> r, const juce::String& text)
{
    if (r.isEmpty())
        return;
    g.setColour(dimTextColour);
    // A label column of 55 px or less gets the smaller font before any squeezing is tried.
    g.setFont(font(r.getWidth() <= 55 ? 8.5f : 10.0f, true, 0.04f));
    g.drawFittedText(text, r.withTrimmedRight(3), juce::Justification::centredLeft, 1, 0.85f);
}
} // namespace tavreldaw::nord
