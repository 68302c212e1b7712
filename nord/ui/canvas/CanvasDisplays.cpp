/*
 * Draws the program display, the synth display and the three boxes that float over the panel:
 * hover label, message box and learn bubble. The contents come from canvas members filled
 * elsewhere, such as the texts and values set by applyPanelModel, the preset page set by
 * setPresetBrowserDisplay and the last readout. A readout about a knob, fader, drawbar or wheel is
 * split by oledMessage into title, value and bar for the program display, and paintToast shows
 * other readouts beside their control. The floating boxes get their rectangles from separate const
 * methods, which return an empty one when there is nothing to show.
 */
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include "nord/engine/formats/Stage4Program.h"

#include "nord/panel/PanelDisplayNames.h"
#include "ui/skin/TavrelLiveSkin.h"

#include <cmath>

namespace tavreldaw::nord
{
namespace canvasdisplays_detail
{
const juce::Colour oledInk(0xffd4e4f6);
const juce::Colour synthBlue(0xff9ccbee);

juce::Font skinFont(int style, float height, float kerning = 0.0f)
{
    return TavrelLiveSkin::font(style, height, kerning);
}

// One line of text fitted into a float box (squeezed down to minScale, then cut).
void drawFitted(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
                juce::Justification just, float minScale)
{
    if (text.isEmpty() || box.getWidth() <= 0.0f || box.getHeight() <= 0.0f)
        return;
    juce::GlyphArrangement glyphs;
    // The 1 is the line limit: long text is squeezed instead of wrapped. The glyphs carry their
    // own font but take the colour current in g, so callers set the colour first.
    glyphs.addFittedText(font, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), just, 1, minScale);
    glyphs.draw(g);
}

// Decides which controls report to the program display. It is wider than the set that gets a bar
// in oledMessage: step dials and encoders show only title and value.
bool isKnobKind(faithful::Kind k) noexcept
{
    return k == faithful::Kind::Knob || k == faithful::Kind::MasterKnob || k == faithful::Kind::StepDial
           || k == faithful::Kind::Encoder || k == faithful::Kind::LargeKnob;
}

// The order must match the cases of synthDisplayCell and the label rows in paintSynthDisplay. An
// index out of range is clamped to the nearest end, as in oscName and filterName.
const char* pageName(int page)
{
    static const char* names[] = { "AMP ENVELOPE", "FILTER", "OSCILLATOR", "VIBRATO" };
    return names[juce::jlimit(0, 3, page)];
}

const char* oscName(int category)
{
    static const char* names[] = { "SAMPLE", "ANALOG", "WAVE", "FM" };
    return names[juce::jlimit(0, 3, category)];
}

const char* filterName(int type)
{
    static const char* names[] = { "LP12", "LP24", "LP M", "LP+HP", "BP", "HP" };
    return names[juce::jlimit(0, 5, type)];
}

juce::String percent(float v)
{
    // Clamps before rounding, so 0.456 reads 46% and 1.2 reads 100%.
    return juce::String(juce::roundToInt(juce::jlimit(0.0f, 1.0f, v) * 100.0f)) + "%";
}

// Keeps r inside area (as far as it fits), moving it, never resizing it.
juce::Rectangle<float> keepInside(juce::Rectangle<float> r, juce::Rectangle<float> area)
{
    // The outer jmax makes the left edge win. In an area from 0 to 100, a box 50 wide at 90 moves
    // to 50, while one 120 wide starts at 0 and runs over on the right. The line below treats the
    // top edge the same way.
    r.setX(juce::jmax(area.getX(), juce::jmin(r.getX(), area.getRight() - r.getWidth())));
    r.setY(juce::jmax(area.getY(), juce::jmin(r.getY(), area.getBottom() - r.getHeight())));
    return r;
}
} // namespace canvasdisplays_detail

float NordPanelCanvas::textWidth(const juce::Font& font, const juce::String& text)
{
    // Measures the text without kerning and adds the spacing by hand: kerning is a fraction of the
    // font height, so 10 characters at height 13.5 and kerning 0.02 add 2.7 pixels.
    const float kerning = font.getExtraKerningFactor();
    return font.withExtraKerningFactor(0.0f).getStringWidthFloat(text)
           + (float) text.length() * kerning * font.getHeight();
}

juce::String NordPanelCanvas::synthTypeTag(const juce::String& synthInfo)
{
    // Takes the first word, cut to six characters: "ANALOG 2" gives "ANALOG". Empty text, or text
    // that starts with a space, falls back to "XL".
    const auto tag = synthInfo.upToFirstOccurrenceOf(" ", false, false).substring(0, 6);
    return tag.isEmpty() ? juce::String("XL") : tag;
}

void NordPanelCanvas::setPresetBrowserDisplay(int menuIndex, bool singleLayer, const juce::String& name,
                                              const juce::String& detail, bool modified)
{
    // A call that changes nothing returns here, so repeated updates cause no repaints.
    if (presetMenu == menuIndex && presetSingleLayer == singleLayer && presetName == name && presetDetail == detail
        && presetModified == modified)
        return;
    presetMenu = menuIndex;
    // A negative index closes the preset page. Forgetting the logged page lets the same one be
    // logged again when it is next opened.
    if (menuIndex < 0)
        presetPageLogged.clear();
    presetSingleLayer = singleLayer;
    presetName = name;
    presetDetail = detail;
    presetModified = modified;
    repaint();
}

NordPanelCanvas::OledMessage NordPanelCanvas::oledMessage() const
{
    OledMessage m;
    // A faded readout gives an inactive message. The id test also guards the table lookup below,
    // where lastControl is the index.
    if (readoutAlpha <= 0.02f || lastControl <= 0 || lastControl >= faithful::controlCount)
        return m;
    const auto kind = faithful::controlTable()[(size_t) lastControl].kind;
    const bool parameter = lastControl == faithful::PitchStick || lastControl == faithful::ModWheel
                           || canvasdisplays_detail::isKnobKind(kind) || kind == faithful::Kind::LevelFader
                           || kind == faithful::Kind::Drawbar;
    if (!parameter)
        return m;
    m.active = true;

    // Title and value: split at the first ": ", or (when missing or later) at the first two spaces.
    const int colon = readoutText.indexOf(": ");
    const int spaces = readoutText.indexOf("  ");
    // Both separators are two characters long, so one skip serves either. "FREQ  64" splits at 4
    // into "FREQ" and "64"; with neither separator the whole text becomes the title.
    int at = colon, skip = 2;
    if (colon < 0 || (spaces >= 0 && spaces < colon))
        at = spaces;
    if (at >= 0)
    {
        m.title = readoutText.substring(0, at).trim();
        m.value = readoutText.substring(at + skip).trim();
    }
    else
        m.title = readoutText.trim();

    // Drawbar ids follow on from FirstDrawbar, so the difference is the array index. Position 6 of
    // 8 gives a bar of 0.75.
    if (kind == faithful::Kind::Drawbar)
        m.progress = (float) juce::jlimit(0, 8, drawbars[(size_t) (lastControl - faithful::FirstDrawbar)]) / 8.0f;
    else if (kind == faithful::Kind::LevelFader)
    {
        // The place in this list is the layer index: control 39 is third and reads layerLevel[2].
        // A level of 127 fills the bar.
        static constexpr int faders[7] = { 9, 10, 39, 40, 91, 92, 93 };
        for (int i = 0; i < 7; ++i)
            if (faders[i] == lastControl)
                m.progress = (float) layerLevel[(size_t) i] / 127.0f;
    }
    else if (lastControl == faithful::ModWheel)
        m.progress = modWheel;
    else if (kind == faithful::Kind::Knob || kind == faithful::Kind::MasterKnob || kind == faithful::Kind::LargeKnob)
        m.progress = knobValue(lastControl);
    // These three controls have their zero in the middle, so their bar grows from the centre and
    // their text is signed.
    m.bipolar = lastControl == 163 || lastControl == 164 || lastControl == 165;
    // Builds a value only when the readout had none. A progress of 0.25 reads 25% normally and
    // (0.25 - 0.5) * 200 = -50% on a bipolar control.
    if (m.value.isEmpty() && m.progress >= 0.0f)
        m.value = m.bipolar ? juce::String(juce::roundToInt((m.progress - 0.5f) * 200.0f)) + "%"
                            : juce::String(juce::roundToInt(m.progress * 100.0f)) + "%";
    return m;
}

// ---- Program display ----

void NordPanelCanvas::paintOled(juce::Graphics& g)
{
    const auto area = controlPanelBounds(77);
    if (area.isEmpty())
        return;
    const auto inner = area.reduced(2.405f, 1.698f);
    // Everything scales with the inner height A. The two header lines take 0.24 A and 0.25 A, the
    // rule sits at 0.515 A and the body starts at 0.555 A, which leaves 0.445 A for three rows or
    // one message.
    const float A = inner.getHeight(), B = 0.24f * A;
    const float x = inner.getX(), w = inner.getWidth();
    const auto fitted = [&g](const juce::String& t, const juce::Font& f, juce::Rectangle<float> r,
                             juce::Justification j,
                             float minScale) { canvasdisplays_detail::drawFitted(g, t, f, r, j, minScale); };

    g.setColour(canvasdisplays_detail::oledInk);
    float ruleTop = 0.0f;
    // The header shows either the program or the preset browser. Both branches use the same line
    // heights, so the rule and the body below do not jump when the browser opens.
    if (presetMenu < 0)
    {
        const juce::Rectangle<float> line1 { x, inner.getY(), w, B };
        fitted(texts.slotText, canvasdisplays_detail::skinFont(1, 1.04f * B), line1, juce::Justification::centredLeft,
               1.0f);
        if (scene == 1)
            fitted("SCENE II", canvasdisplays_detail::skinFont(1, 0.6f * B), line1, juce::Justification::centredRight,
                   1.0f);
        const juce::Rectangle<float> line2 { x, line1.getBottom(), w, 0.25f * A };
        fitted(texts.programName, canvasdisplays_detail::skinFont(1, 0.25f * A), line2,
               juce::Justification::centredLeft, 0.75f);
        ruleTop = line2.getBottom() + 0.025f * A;
    }
    else
    {
        const juce::String titles[] = { "ORGAN PRESET", "PIANO PRESET", "SYNTH PRESET" };
        auto title = titles[juce::jlimit(0, 2, presetMenu)];
        if (presetSingleLayer)
            title << "  -  SINGLE LAYER";
        const juce::Rectangle<float> line1 { x, inner.getY(), w, B };
        fitted(title, canvasdisplays_detail::skinFont(1, 0.8f * B), line1, juce::Justification::centredLeft, 1.0f);
        auto name = presetName.isEmpty() ? juce::String("Nenhum preset na biblioteca") : presetName;
        if (presetModified)
            name << "   e";
        const juce::Rectangle<float> line2 { x, line1.getBottom(), w, 0.25f * A };
        fitted(name, canvasdisplays_detail::skinFont(1, 0.25f * A), line2, juce::Justification::centredLeft, 0.75f);
        ruleTop = line2.getBottom() + 0.025f * A;
        // Painting can happen many times for one page, so the page is logged only when its text
        // differs from the last one logged.
        if (const auto page = title + " | " + name + " | " + presetDetail; page != presetPageLogged)
        {
            presetPageLogged = page;
            juce::Logger::writeToLog("NORD_VISOR: " + page);
        }
    }
    g.setColour(canvasdisplays_detail::oledInk.withAlpha(0.85f));
    // The lower limit of 0.6 keeps the rule visible when the display is drawn very small.
    g.fillRect(x, ruleTop, w, juce::jmax(0.018f * A, 0.6f));
    const float E = ruleTop + 0.04f * A;
    const float bottom = inner.getBottom();

    if (presetMenu >= 0)
    {
        const float F = (bottom - E) / 3.0f;
        const juce::String lines[] = { presetDetail, "DIAL / PAGE: escolher", "EXIT: ok   SHIFT + EXIT: cancelar" };
        for (int i = 0; i < 3; ++i)
        {
            g.setColour(canvasdisplays_detail::oledInk.withAlpha(i == 0 ? 0.95f : 0.62f));
            fitted(lines[i], canvasdisplays_detail::skinFont(0, 0.7f * F), { x, E + F * (float) i, w, F },
                   juce::Justification::centredLeft, 0.7f);
        }
        // The preset page takes over the whole body, so control messages and the section rows wait
        // until it closes.
        return;
    }

    const auto message = oledMessage();
    if (message.active)
    {
        // Heights are shares of the body: title up to 0.32, value up to 0.82, bar from 0.84 to
        // 0.91.
        const float Fp = bottom - E;
        g.setColour(canvasdisplays_detail::oledInk.withAlpha(0.8f));
        fitted(message.title, canvasdisplays_detail::skinFont(0, 0.3f * Fp), { x, E, w, 0.32f * Fp },
               juce::Justification::centredLeft, 0.7f);
        g.setColour(canvasdisplays_detail::oledInk);
        fitted(message.value, canvasdisplays_detail::skinFont(1, 0.5f * Fp), { x, E + 0.32f * Fp, w, 0.5f * Fp },
               juce::Justification::centredLeft, 0.7f);
        // A negative progress means the control has no bar, and only title and value are shown.
        if (message.progress >= 0.0f)
        {
            const juce::Rectangle<float> track { x, bottom - 0.09f * Fp - 0.07f * Fp, w, 0.07f * Fp };
            g.setColour(canvasdisplays_detail::oledInk.withAlpha(0.28f));
            g.fillRect(track);
            g.setColour(canvasdisplays_detail::oledInk);
            const float p = juce::jlimit(0.0f, 1.0f, message.progress);
            if (message.bipolar)
            {
                // Fills between the centre and the value, whichever is further left: p = 0.25
                // covers the second quarter of the track and p = 0.5 gives no width.
                const float a = track.getX() + 0.5f * w, b = track.getX() + p * w;
                g.fillRect(juce::jmin(a, b), track.getY(), std::abs(b - a), track.getHeight());
            }
            else
                g.fillRect(track.withWidth(p * w));
        }
        return;
    }

    const float F = (bottom - E) / 3.0f;
    const float I = 0.864f * F, H = 0.64f * F;
    // The rows are organ, piano and synth in the order of sectionFocus, so the row number alone
    // picks the highlighted one.
    for (int row = 0; row < 3; ++row)
    {
        const juce::Rectangle<float> r { x, E + F * (float) row, w, F };
        if (row == sectionFocus)
        {
            g.setColour(canvasdisplays_detail::oledInk.withAlpha(0.13f));
            g.fillRect(r);
        }
        g.setColour(canvasdisplays_detail::oledInk);
        const juce::Rectangle<float> icon { x + 0.12f * F, r.getCentreY() - H / 2.0f, I, H };
        if (row == 0)
        {
            // Four bars and three gaps of equal width make sevenths. Every second bar is shorter,
            // at 0.7 of the height.
            const float bw = icon.getWidth() / 7.0f;
            for (int i = 0; i < 4; ++i)
            {
                const float bh = (i % 2 == 1) ? icon.getHeight() * 0.7f : icon.getHeight();
                g.fillRect(icon.getX() + bw * 2.0f * (float) i, icon.getBottom() - bh, bw, bh);
            }
        }
        else if (row == 1)
        {
            g.drawRect(icon, juce::jmax(0.12f * H, 0.5f));
            for (int i = 1; i <= 3; ++i)
                g.fillRect(icon.getX() + icon.getWidth() * (float) i / 4.0f - icon.getWidth() * 0.07f, icon.getY(),
                           icon.getWidth() * 0.14f, icon.getHeight() * 0.6f);
        }
        else
        {
            // Starts at mid-height and alternates top and bottom at each quarter of the width.
            juce::Path zig;
            zig.startNewSubPath(icon.getX(), icon.getCentreY());
            for (int i = 1; i <= 4; ++i)
                zig.lineTo(icon.getX() + icon.getWidth() * (float) i / 4.0f,
                           (i % 2 == 1) ? icon.getY() : icon.getBottom());
            g.strokePath(zig, juce::PathStrokeType(juce::jmax(0.14f * H, 0.6f)));
        }
        const float tx = x + 0.5f * F + I;
        auto textBox = juce::Rectangle<float>(tx, r.getY(), inner.getRight() - tx, F);
        const auto font = canvasdisplays_detail::skinFont(0, 0.94f * F);
        if (row == 0)
            fitted(texts.organName, font, textBox, juce::Justification::centredLeft, 0.8f);
        else if (row == 1)
        {
            if (texts.pianoMissing)
            {
                // Cutting the tag off textBox also shortens the room for the piano name, so the
                // two cannot overlap. The tag is filled in the ink colour with dark text, and the
                // ink has to be restored before the name is drawn.
                const auto tag = textBox.removeFromRight(2.5f * F);
                g.fillRect(tag.reduced(0.0f, F * 0.08f));
                g.setColour(juce::Colour(0xff0a1018));
                fitted("FALTA", canvasdisplays_detail::skinFont(1, 0.8f * F), tag, juce::Justification::centred, 0.7f);
                g.setColour(canvasdisplays_detail::oledInk);
            }
            fitted(texts.pianoName, font, textBox, juce::Justification::centredLeft, 0.8f);
        }
        else
        {
            fitted(synthTypeTag(texts.synthInfo), font, textBox, juce::Justification::centredRight, 0.8f);
            fitted(texts.synthName, font, textBox.withTrimmedRight(2.4f * F), juce::Justification::centredLeft, 0.8f);
        }
    }
}

// ---- Synth display ----

std::pair<float, juce::String> NordPanelCanvas::synthDisplayCell(int page, int i) const
{
    // Returns the bar fraction and the text of cell i, which must be 0 to 2. The fraction is not
    // limited for every page, so paintSynthDisplay clamps it before drawing.
    float v = 0.0f;
    juce::String text;
    switch (page)
    {
        case 0:
            // The envelope values start at index 4 of synthKnob, and the filter values of the next
            // case at 0, as laid out by applyPanelModel.
            v = synthKnob[(size_t) (4 + i)];
            text = canvasdisplays_detail::percent(v);
            break;
        case 1:
            v = synthKnob[(size_t) i];
            text = canvasdisplays_detail::percent(v);
            break;
        case 2:
            // Unison is a step from 0 to 3, so it shows as a plain number while its bar moves in
            // thirds.
            v = i == 0 ? synthKnob[3] : (i == 1 ? glide : (float) synthUnison / 3.0f);
            text = i == 2 ? juce::String(synthUnison) : canvasdisplays_detail::percent(v);
            break;
        default:
        {
            // The vibrato lives only in the program's synth layer.
            const auto* layer = currentSynthRecord();
            // Without an active session there is no layer to read, so the cell shows a dash and an
            // empty bar.
            if (layer == nullptr)
            {
                v = 0.0f;
                text = "-";
            }
            else if (i == 0)
            {
                v = (float) layer->vibratoRate / 127.0f;
                text = juce::String(layer->vibratoRate);
            }
            else if (i == 1)
            {
                v = (float) layer->vibratoAmount / 50.0f;
                text = juce::String(layer->vibratoAmount);
            }
            else
            {
                // The delay counts tenths of a second from 1: a value of 1 reads 0.1 s with an
                // empty bar, 30 reads 3.0 s with a full one.
                v = (float) (layer->vibratoDelay - 1) / 29.0f;
                text = juce::String((double) layer->vibratoDelay / 10.0, 1) + " s";
            }
            break;
        }
    }
    return { v, text };
}

void NordPanelCanvas::paintSynthDisplay(juce::Graphics& g)
{
    const auto area = controlPanelBounds(101);
    if (area.isEmpty())
        return;
    const auto inner = area.reduced(2.4f, 1.6f);
    // The title strip, name and info line fill about 0.58 of the height from the top, and the
    // cells take 0.34 from the bottom, so the two groups stay apart.
    const float e = inner.getHeight(), f = 0.16f * e, u = 0.26f * e;
    // The clamped page is used for the title, labels and values alike, so they cannot disagree and
    // the label table is never read out of range.
    const int page = juce::jlimit(0, 3, displayPage);

    const juce::Rectangle<float> header { inner.getX(), inner.getY(), inner.getWidth(), f };
    g.setColour(canvasdisplays_detail::synthBlue);
    g.fillRoundedRectangle(header, 1.0f);
    g.setColour(juce::Colour(0xff081018));
    canvasdisplays_detail::drawFitted(g, canvasdisplays_detail::pageName(page),
                                      canvasdisplays_detail::skinFont(1, 0.74f * f), header,
                                      juce::Justification::centred, 0.7f);

    const juce::Rectangle<float> nameBox { inner.getX() + 1.0f, inner.getY() + f + 0.8f, inner.getWidth() - 2.0f, u };
    g.setColour(juce::Colours::white);
    canvasdisplays_detail::drawFitted(g, texts.synthName, canvasdisplays_detail::skinFont(1, 0.86f * u), nameBox,
                                      juce::Justification::centredLeft, 0.8f);
    juce::String info;
    info << canvasdisplays_detail::oscName(synthOscCategory) << juce::String(juce::CharPointer_UTF8("  \xc2\xb7  "))
         << canvasdisplays_detail::filterName(synthFilterType);
    if (!synthFilterOn)
        info << " (OFF)";
    g.setColour(juce::Colour(0xffc7d3e0));
    canvasdisplays_detail::drawFitted(g, info, canvasdisplays_detail::skinFont(0, 0.52f * u),
                                      nameBox.translated(0.0f, u).withHeight(0.6f * u),
                                      juce::Justification::centredLeft, 0.7f);

    const float Hc = 0.34f * e;
    // Each cell is a third of the width less 2.4, and the 1.2 added to its x centres it in that
    // third.
    const float cellW = inner.getWidth() / 3.0f - 2.4f;
    static const char* labels[4][3] = { { "ATTACK", "DECAY", "RELEASE" },
                                        { "FREQ", "RES", "ENV AMT" },
                                        { "OSC CTRL", "GLIDE", "UNISON" },
                                        { "VIB RATE", "VIB AMOUNT", "VIB DELAY" } };
    for (int i = 0; i < 3; ++i)
    {
        const auto [v, text] = synthDisplayCell(page, i);
        const juce::Rectangle<float> cell { inner.getX() + (float) i * (inner.getWidth() / 3.0f) + 1.2f,
                                            inner.getBottom() - Hc, cellW, Hc };
        const auto plate = cell.withHeight(0.34f * Hc);
        g.setColour(juce::Colours::white.withAlpha(0.9f));
        g.fillRoundedRectangle(plate, 1.0f);
        g.setColour(juce::Colour(0xff0a1118));
        canvasdisplays_detail::drawFitted(g, labels[page][i], canvasdisplays_detail::skinFont(1, 0.28f * Hc), plate,
                                          juce::Justification::centred, 0.6f);
        g.setColour(juce::Colours::white);
        canvasdisplays_detail::drawFitted(g, text, canvasdisplays_detail::skinFont(1, 0.42f * Hc),
                                          { cell.getX(), plate.getBottom(), cell.getWidth(), 0.48f * Hc },
                                          juce::Justification::centred, 0.7f);
        const juce::Rectangle<float> track { cell.getX(), cell.getBottom() - 1.2f, cell.getWidth(), 1.2f };
        g.setColour(juce::Colour(0x66ffffff));
        g.fillRect(track);
        g.setColour(canvasdisplays_detail::synthBlue);
        g.fillRect(track.withWidth(juce::jlimit(0.0f, 1.0f, v) * track.getWidth()));
    }
}

// ---- Hover label, message box, learn bubble ----

juce::Rectangle<float> NordPanelCanvas::tooltipBounds(const PanelLayout& layout, int id) const
{
    if (id <= 0 || id == faithful::Keyboard || id >= faithful::controlCount || layout.isEmpty())
        return {};
    const auto* label = faithful::controlTable()[(size_t) id].label;
    if (label == nullptr || *label == 0)
        return {};
    // In the split layout the text scales freely with the upper row. Otherwise it is held between
    // 13 and 16 pixels: a panel 1065 wide would give 11 and gets 13.
    const float fh = layout.split ? 8.0f * layout.upperRow.getWidth() / 2130.0f
                                  : juce::jlimit(13.0f, 16.0f, 22.0f * layout.panel.getWidth() / 2130.0f);
    const auto font = canvasdisplays_detail::skinFont(2, fh, 0.02f);
    const float H = 1.5f * fh;
    const float W = textWidth(font, juce::String::fromUTF8(label)) + 1.1f * H;
    const auto control = controlBoundsInComponent(layout, id);
    const auto area = overlayArea(layout);
    // Goes 5 pixels above the control, or below it when there is no room above. keepInside then
    // moves it in from the edges without changing its size.
    juce::Rectangle<float> box { control.getCentreX() - W / 2.0f, control.getY() - 5.0f - H, W, H };
    if (box.getY() < area.getY())
        box.setY(control.getBottom() + 5.0f);
    return canvasdisplays_detail::keepInside(box, area.reduced(4.0f));
}

void NordPanelCanvas::paintHoverTooltip(juce::Graphics& g, const PanelLayout& layout)
{
    // Hidden during a drag and while a readout is showing. toastBounds tests the same 0.02 limit
    // the other way round, so label and message box never appear together.
    if (hoverControl <= 0 || hoverControl == faithful::Keyboard || dragMode != 0 || readoutAlpha > 0.02f)
        return;
    const auto box = tooltipBounds(layout, hoverControl);
    if (box.isEmpty())
        return;
    // Recovers the font height from the box, so the 1.5 here has to match the factor in
    // tooltipBounds.
    const float fh = box.getHeight() / 1.5f;
    g.setColour(juce::Colour(0xf20b0d12));
    g.fillRoundedRectangle(box, 0.45f * fh);
    g.setColour(juce::Colours::white.withAlpha(0.22f));
    g.drawRoundedRectangle(box.reduced(0.5f), 0.45f * fh, 1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(canvasdisplays_detail::skinFont(2, fh, 0.02f));
    g.drawText(juce::String::fromUTF8(faithful::controlTable()[(size_t) hoverControl].label), box,
               juce::Justification::centred, false);
}

juce::Rectangle<float> NordPanelCanvas::toastBounds(const PanelLayout& layout) const
{
    // Stays empty while the program display carries the message, so the same readout is not shown
    // twice.
    if (readoutAlpha <= 0.02f || readoutText.isEmpty() || layout.isEmpty() || isOledMessageActive())
        return {};
    const auto area = overlayArea(layout);
    // The 12 matches the 6 pixel margin on both sides used at the end, so even the widest box
    // fits. Longer text is squeezed by paintToast.
    const float W = juce::jmin(textWidth(canvasdisplays_detail::skinFont(1, 13.5f, 0.02f), readoutText) + 22.0f,
                               area.getWidth() - 12.0f);
    constexpr float H = 23.0f;
    juce::Rectangle<float> box;
    const auto control = controlBoundsInComponent(layout, lastControl);
    // Without a visible control to point at, the box goes to the bottom centre of the overlay
    // area.
    if (lastControl > 0 && !control.isEmpty())
    {
        box = { control.getCentreX() - W / 2.0f, control.getY() - 6.0f - H, W, H };
        if (box.getY() < area.getY())
            box.setY(control.getBottom() + 6.0f);
    }
    else
        box = { area.getCentreX() - W / 2.0f, area.getBottom() - 4.0f - H, W, H };
    return canvasdisplays_detail::keepInside(box, area.reduced(6.0f));
}

void NordPanelCanvas::paintToast(juce::Graphics& g, const PanelLayout& layout)
{
    const auto box = toastBounds(layout);
    if (box.isEmpty())
        return;
    // Fill, outline and text are all scaled by this one value, so they fade together; a
    // readoutAlpha above 1 draws as fully opaque.
    const float a = juce::jlimit(0.0f, 1.0f, readoutAlpha);
    g.setColour(juce::Colour(0xff0b0d12).withAlpha(0.93f * a));
    g.fillRoundedRectangle(box, 7.0f);
    g.setColour(juce::Colours::white.withAlpha(0.2f * a));
    g.drawRoundedRectangle(box.reduced(0.5f), 7.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(a));
    canvasdisplays_detail::drawFitted(g, readoutText, canvasdisplays_detail::skinFont(1, 13.5f, 0.02f),
                                      box.reduced(10.0f, 0.0f), juce::Justification::centred, 0.75f);
}

juce::Rectangle<float> NordPanelCanvas::readoutBubbleBounds(const PanelLayout& layout) const
{
    if (hintControl <= 0 || hintText.isEmpty() || layout.isEmpty())
        return {};
    const auto ring = controlBoundsInComponent(layout, hintControl).expanded(4.0f);
    if (ring.isEmpty())
        return {};
    const auto font = canvasdisplays_detail::skinFont(1, 13.5f, 0.02f);
    const float W = juce::jmin(textWidth(font, hintText) + 24.0f, (float) getWidth() - 12.0f);
    constexpr float H = 23.0f;
    auto usable = getLocalBounds().toFloat().reduced(6.0f);
    // In the split layout the bubble must stay above the keyboard. The jmax keeps the usable
    // height from going negative when the keyboard starts very high.
    if (layout.split)
        usable = usable.withBottom(juce::jmax(usable.getY(), layout.keyboardTop));
    // 28 is the box height of 23 plus a gap of 5, the same gap used when the bubble flips below
    // the ring.
    juce::Rectangle<float> box { ring.getCentreX() - W / 2.0f, ring.getY() - 28.0f, W, H };
    if (box.getY() < usable.getY())
        box.setY(ring.getBottom() + 5.0f);
    return canvasdisplays_detail::keepInside(box, usable);
}

void NordPanelCanvas::paintReadoutBubble(juce::Graphics& g, const PanelLayout& layout)
{
    const auto box = readoutBubbleBounds(layout);
    if (box.isEmpty())
        return;
    const auto ring = controlBoundsInComponent(layout, hintControl).expanded(4.0f);
    // A hint that expires is shown in steady green; one that stays is orange and pulses.
    const bool ok = hintExpires;
    auto accent = juce::Colour(ok ? 0xff2ecc71u : 0xffffa800u);
    if (!ok)
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        // The alpha swings between 0.4 and 1.0 about every 785 ms (2 pi / 0.008). It is computed
        // at paint time, so the pulse moves only as often as the canvas is repainted.
        accent = accent.withAlpha((float) (0.7 + 0.3 * std::sin((now - hintShownMs) * 0.008)));
    }
    g.setColour(accent);
    g.drawRoundedRectangle(ring, 5.0f, 2.0f);
    g.setColour(juce::Colour(0xf412151d));
    g.fillRoundedRectangle(box, 6.0f);
    g.setColour(accent.withMultipliedAlpha(0.95f));
    g.drawRoundedRectangle(box.reduced(0.5f), 6.0f, 1.0f);
    g.setColour(ok ? juce::Colour(0xff98ffad) : juce::Colours::white);
    canvasdisplays_detail::drawFitted(g, hintText, canvasdisplays_detail::skinFont(1, 13.5f, 0.02f),
                                      box.reduced(8.0f, 0.0f), juce::Justification::centred, 0.7f);
}
} // namespace tavreldaw::nord
