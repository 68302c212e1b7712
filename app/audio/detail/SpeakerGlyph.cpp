/*
 * Draws a speaker from fractions of the given box, so the shape scales with it; the path runs
 * clockwise from the back plate's upper left corner out to the cone and back.
 */
#include "app/audio/detail/SpeakerGlyph.h"

namespace devicenames
{
void drawSpeakerGlyph(juce::Graphics& g, juce::Rectangle<float> box)
{
    const auto x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    juce::Path body;
    body.startNewSubPath(x, y + h * 0.36f);
    body.lineTo(x + w * 0.24f, y + h * 0.36f);
    body.lineTo(x + w * 0.52f, y + h * 0.1f);
    body.lineTo(x + w * 0.52f, y + h * 0.9f);
    body.lineTo(x + w * 0.24f, y + h * 0.64f);
    body.lineTo(x, y + h * 0.64f);
    body.closeSubPath();
    g.fillPath(body);
    // The line width follows the box but stays at least 1 px, so the sound lines remain visible in
    // small icons.
    const auto stroke = juce::jmax(1.0f, w * 0.09f);
    g.drawLine(x + w * 0.66f, y + h * 0.38f, x + w * 0.66f, y + h * 0.62f, stroke);
    g.drawLine(x + w * 0.82f, y + h * 0.26f, x + w * 0.82f, y + h * 0.74f, stroke);
}
} // namespace devicenames
