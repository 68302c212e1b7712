/*
 * Draws the organ editor's buttons and sliders in its fixed palette and holds helpers for its
 * controls. The constructor sets the default colours that stock JUCE drawing looks up, while the
 * draw methods mostly take palette colours directly and scale text, strokes and knobs with the
 * control's size. Buttons and the sliders drawn here share one focus ring. The last two functions
 * tell whether a tap belongs to a scroll and switch a control's availability.
 */
#include "organ/ui/TavrelOrganLookAndFeel.h"
#include "ui/skin/ScrollMotionWatch.h"

namespace tavreldaw::organ
{
using juce::Colour;

TavrelOrganLookAndFeel::TavrelOrganLookAndFeel()
{
    using namespace palette;
    setColour(juce::TextButton::buttonColourId, Colour(cardAccent));
    setColour(juce::TextButton::buttonOnColourId, Colour(red));
    setColour(juce::TextButton::textColourOffId, Colour(secondary));
    setColour(juce::TextButton::textColourOnId, Colour(primary));
    setColour(juce::Slider::backgroundColourId, Colour(body));
    setColour(juce::Slider::trackColourId, Colour(amber));
    setColour(juce::Slider::thumbColourId, Colour(gold));
    setColour(juce::Slider::textBoxTextColourId, Colour(primary));
    setColour(juce::Slider::textBoxBackgroundColourId, Colour(well));
    setColour(juce::Slider::textBoxOutlineColourId, Colour(outline));
    setColour(juce::Label::textColourId, Colour(primary));
    setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::backgroundColourId, Colour(well));
    setColour(juce::TextEditor::textColourId, Colour(primary));
    setColour(juce::TextEditor::highlightColourId, Colour(red).withAlpha(0.55f));
    setColour(juce::TextEditor::outlineColourId, Colour(outline));
    setColour(juce::TextEditor::focusedOutlineColourId, Colour(focus));
    setColour(juce::ComboBox::backgroundColourId, Colour(well));
    setColour(juce::ComboBox::textColourId, Colour(primary));
    setColour(juce::ComboBox::outlineColourId, Colour(outline));
    setColour(juce::ComboBox::arrowColourId, Colour(gold));
}

void drawOrganFocusRing(juce::Graphics& g, juce::Rectangle<float> area, float radius)
{
    g.setColour(Colour(palette::focus));
    // The 2 pixel stroke is centred on the reduced edge, so it ends half a pixel inside area and
    // isn't clipped when area is the whole control.
    g.drawRoundedRectangle(area.reduced(1.5f), radius, 2.0f);
}

void TavrelOrganLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& b, const Colour&, bool over,
                                                  bool down)
{
    const bool on = b.getToggleState();
    // The order sets the priority: a toggled button stays red under the mouse and darkens only
    // when pressed; on an untoggled one, pressed wins over hover.
    Colour face = on     ? Colour(down ? palette::redPressed : palette::red)
                  : down ? Colour(palette::body).brighter(0.12f)
                  : over ? Colour(palette::body)
                         : Colour(palette::cardAccent);
    const auto r = b.getLocalBounds().toFloat().reduced(1.0f);
    g.setColour(face);
    g.fillRoundedRectangle(r, 6.0f);
    g.setColour(on ? Colour(palette::red).brighter(0.28f) : Colour(palette::outline));
    g.drawRoundedRectangle(r, 6.0f, 1.0f);
    if (b.hasKeyboardFocus(true))
        drawOrganFocusRing(g, r, 6.0f);
}

void TavrelOrganLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const bool compact = b.getWidth() < 72 || b.getHeight() < 40;
    // The off colour goes through findColour, so a single button can override it; the on colour is
    // fixed.
    g.setColour(b.getToggleState() ? Colour(palette::primary) : b.findColour(juce::TextButton::textColourOffId));
    // The font is 28% of the height within limits: 52 high gives 14.56, held to 14; 30 high is
    // compact and gives 8.4.
    g.setFont(juce::Font(juce::jlimit(compact ? 8.0f : 10.0f, 14.0f, 0.28f * (float) b.getHeight()), juce::Font::bold)
                  .withExtraKerningFactor(0.13f));
    const int inset = compact ? 2 : 6;
    g.drawFittedText(b.getButtonText(), inset, 2, b.getWidth() - 2 * inset, b.getHeight() - 4,
                     juce::Justification::centred, 1, compact ? 0.45f : 0.7f);
}

void TavrelOrganLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int w, int h, float pos, float start,
                                              float end, juce::Slider& s)
{
    // All sizes derive from the shorter side less 10: a 90 by 90 area gives diameter d 80, stroke
    // st 6, arc radius 34 and a knob 58.4 wide. The 3 pixel floor on st keeps the arc visible on
    // small knobs.
    const float d = (float) juce::jmin(w, h) - 10.0f, r = d / 2.0f, st = juce::jmax(0.075f * d, 3.0f);
    const float cx = (float) x + (float) w / 2.0f, cy = (float) y + (float) h / 2.0f, a = start + pos * (end - start);
    const juce::PathStrokeType stroke(st, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track, value;
    track.addCentredArc(cx, cy, r - st, r - st, 0.0f, start, end, true);
    value.addCentredArc(cx, cy, r - st, r - st, 0.0f, start, a, true);
    g.setColour(Colour(palette::body));
    g.strokePath(track, stroke);
    g.setColour(Colour(palette::amber));
    g.strokePath(value, stroke);
    // With st at its floor of 3, a d below 10.8 would make this negative, hence the zero limit.
    const float k = juce::jmax(0.0f, d - 3.6f * st);
    const juce::Rectangle<float> knob(cx - r + 1.8f * st, cy - r + 1.8f * st, k, k);
    g.setGradientFill(juce::ColourGradient(Colour(palette::body).brighter(0.16f), 0.0f, knob.getY(),
                                           Colour(palette::well), 0.0f, knob.getBottom(), false));
    g.fillEllipse(knob);
    g.setColour(Colour(palette::muted));
    g.drawEllipse(knob, 1.0f);
    const auto kc = knob.getCentre();
    g.setColour(Colour(palette::gold));
    // Angles run clockwise from the top, as in addCentredArc, so x takes the sine and y the
    // negated cosine.
    g.drawLine(kc.x, kc.y, kc.x + std::sin(a) * 0.38f * k, kc.y - std::cos(a) * 0.38f * k,
               juce::jmax(0.035f * d, 2.0f));
    if (s.hasKeyboardFocus(true))
        drawOrganFocusRing(g, s.getLocalBounds().toFloat(), 6.0f);
}

void TavrelOrganLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int w, int h, float pos, float minPos,
                                              float maxPos, juce::Slider::SliderStyle style, juce::Slider& s)
{
    // Only these styles get the custom bar; the rest keep the stock V4 drawing with the colours
    // set in the constructor.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar
        && style != juce::Slider::LinearBarVertical)
    {
        LookAndFeel_V4::drawLinearSlider(g, x, y, w, h, pos, minPos, maxPos, style, s);
        return;
    }
    const float t = juce::jlimit(4.0f, 8.0f, 0.16f * (float) h), cy = (float) y + (float) h / 2.0f;
    const float left = (float) x + 8.0f, tw = (float) w - 16.0f;
    g.setColour(Colour(palette::body));
    g.fillRoundedRectangle(left, cy - t / 2.0f, tw, t, t / 2.0f);
    // The filled part can't leave the track, and the inner jmax keeps the limits in order when the
    // area is under 16 wide and tw is negative.
    const float v = juce::jlimit(left, left + juce::jmax(0.0f, tw), pos);
    g.setColour(Colour(palette::amber));
    g.fillRoundedRectangle(left, cy - t / 2.0f, v - left, t, t / 2.0f);
    const float dw = juce::jlimit(14.0f, 22.0f, 0.46f * (float) h);
    g.setColour(Colour(palette::gold));
    g.fillEllipse(pos - dw / 2.0f, cy - dw / 2.0f, dw, dw);
    if (s.hasKeyboardFocus(true))
        drawOrganFocusRing(g, s.getLocalBounds().toFloat(), 6.0f);
}

bool isTouchScrollInProgress(const juce::Component& c)
{
    auto* vp = c.findParentComponentOfClass<juce::Viewport>();
    // With no enclosing viewport there is no scroll to end, so the tap counts.
    if (vp == nullptr)
        return false;
    if (vp->isCurrentlyScrollingOnDrag())
        return true;
    // A tap just after the page moved ends a fling rather than pressing.
    if (ScrollMotionWatch::wasScrollingRecently(*vp))
        return true;
    // The flag is a property on the viewport; where it was never set, the default false lets the
    // tap count.
    return (bool) vp->getProperties().getWithDefault("tavreldawTouchBeganMoving", false);
}

void setOrganAvailable(juce::Component& c, bool available, juce::Component* focusHome)
{
    // Focus moves while the control is still enabled, and the true also catches focus held by a
    // child component. Without a focusHome it is not moved here.
    if (!available && focusHome != nullptr && c.hasKeyboardFocus(true))
        focusHome->grabKeyboardFocus();
    c.setEnabled(available);
    c.setAlpha(available ? 1.0f : kUnavailableAlpha);
}
} // namespace tavreldaw::organ
