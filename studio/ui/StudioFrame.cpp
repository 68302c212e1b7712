/*
 * Paints the studio's video picture in a fixed space of 1280 x 720 units and takes the main-window
 * snapshots shown in it. captureDawFrame stores a snapshot in the shared VisualState;
 * drawStudioFrame reads that state and paints either the desk or the keyboard layout. Capture and
 * desk drawing both get their areas from layoutStudioFrame, so a snapshot is scaled for the place
 * it will fill. Camera and main-window images have a lock each and are copied out before painting.
 * The chord overlay has to be drawn after the keyboard layout, which fills the whole frame.
 */
#include "studio/ui/StudioFrame.h"

#include "shell/ChordReading.h"

#include <algorithm>
#include <cmath>

namespace tavrelstudio
{
namespace
{
// A reference-counted copy taken under the image's lock (no pixel copy).
juce::Image copyUnder(const juce::CriticalSection& lock, const juce::Image& image)
{
    // The return value is built before the ScopedLock is destroyed, so the copy of the handle is
    // still covered by the lock.
    const juce::ScopedLock sl(lock);
    return image;
}

juce::Font boldFont(float size)
{
    return juce::Font(size, juce::Font::bold);
}
juce::Font plainFont(float size)
{
    return juce::Font(size);
}

// Draws an image scaled to cover the area (cropping what overflows), flipped
// about the area's vertical centre line when mirrored. The caller clips.
void drawCovering(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, bool mirrored)
{
    // fillDestination takes the larger of the two scale factors. A 1280 x 720 image in a 1280 x
    // 508 area keeps scale 1 and overflows by 212 units, 106 above and 106 below.
    const auto placement =
        juce::RectanglePlacement(juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
    auto transform = placement.getTransformToFit(image.getBounds().toFloat(), area);
    // Flipping about the centre keeps the picture in its area: between 0 and 1280, x = 100 moves
    // to 1180. A flip about 0 would move it out of view.
    if (mirrored)
        transform = transform.followedBy(juce::AffineTransform::scale(-1.0f, 1.0f, area.getCentreX(), 0.0f));
    g.drawImageTransformed(image, transform);
}

// The saved state gives the caller its clip region and opacity back. Without a valid logo the spot
// stays empty.
void drawRoundLogo(juce::Graphics& g, const juce::Image& logo, juce::Rectangle<float> circle, float opacity)
{
    if (!logo.isValid())
        return;
    juce::Graphics::ScopedSaveState save(g);
    juce::Path clip;
    clip.addEllipse(circle);
    g.reduceClipRegion(clip);
    g.setOpacity(opacity);
    g.drawImage(logo, circle, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
}
} // namespace

// Splits the area below the header between main window and camera, with 16-unit margins and a
// 16-unit gap. For a 1280-unit frame, faceSize 0.25 and the camera on the right, the inset is 320
// x 240 at (944, 271) and the main window covers x = 16 to 928. On the left, the inset starts at
// 16 and the main window at 352.
StudioFrameLayout layoutStudioFrame(bool cameraShown, float faceSize, bool cameraOnRight) noexcept
{
    StudioFrameLayout l;
    if (!cameraShown)
    {
        l.dawArea = { 16.0f, 78.0f, 1248.0f, 626.0f };
        return l;
    }
    // The clamp keeps the inset between 18 % and 38 % of the frame width, so a faceSize of 0.5
    // acts as 0.38. The inset's height is three quarters of its width.
    const float f = juce::jlimit(0.18f, 0.38f, faceSize) * frame::width;
    const float h = 0.75f * f;
    const float y = (626.0f - h) / 2.0f + 78.0f;
    const float x = cameraOnRight ? frame::width - f - 16.0f : 16.0f;
    l.cameraArea = { x, y, f, h };
    l.dawArea = { cameraOnRight ? 16.0f : f + 32.0f, 78.0f, frame::width - f - 48.0f, 626.0f };
    return l;
}

void drawStudioFrame(juce::Graphics& g, const VisualState& state, const juce::Image& logo)
{
    if (state.keyboardMode.load())
        drawKeyboardLayout(g, state, logo);
    else
        drawDeskLayout(g, state, logo);
}

void drawDeskLayout(juce::Graphics& g, const VisualState& state, const juce::Image& logo)
{
    // 1. Copies taken under the locks; drawing works on the copies.
    const auto desk = copyUnder(state.dawLock, state.dawFrame);
    const auto camera = copyUnder(state.cameraLock, state.cameraFrame);
    // Both tests are needed: StudioDevices raises cameraOn when the device opens, before the first
    // image has arrived, and a copied image may still be valid just after the camera goes off.
    const bool cameraShown = state.cameraOn.load() && camera.isValid();
    const auto l = layoutStudioFrame(cameraShown, state.faceSize.load(), state.cameraOnRight.load() != 0);

    // 2. Background.
    g.fillAll(juce::Colour(0xff0e1014));
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff25171f), 0.0f, 0.0f, juce::Colour(0xff111319), 600.0f, 500.0f, false));
    g.fillAll();

    // 3. Header.
    drawRoundLogo(g, logo, { 20.0f, 17.0f, 40.0f, 40.0f }, 1.0f);
    g.setColour(juce::Colour(0xffeeeef2));
    g.setFont(boldFont(18.0f));
    g.drawText("TAVRELDAW", juce::Rectangle<float>(72.0f, 25.0f, 240.0f, 23.0f), juce::Justification::centredLeft,
               false);
    g.setColour(juce::Colour(0xffdd526f));
    drawCameraGlyph(g, { 1147.0f, 27.0f, 19.0f, 18.0f });
    g.setFont(boldFont(11.0f));
    g.drawText("LIVE CAM", juce::Rectangle<float>(1178.0f, 23.0f, 86.0f, 26.0f), juce::Justification::centredLeft,
               false);
    g.setColour(juce::Colour(0xff2d2a32));
    g.fillRect(16.0f, 66.0f, 1248.0f, 1.0f);
    g.setColour(juce::Colour(0xffe8496a));
    g.fillRect(16.0f, 66.0f, 52.0f, 1.0f);

    // 4. Main-window area.
    g.setColour(juce::Colour(0xff090b0f));
    g.fillRoundedRectangle(l.dawArea, 10.0f);
    if (desk.isValid())
    {
        // Keeps the window's proportions, so a window of another shape leaves dark bars on two
        // sides. The inset of 2 leaves a rim of the background around the picture.
        g.drawImage(desk, l.dawArea.reduced(2.0f), juce::RectanglePlacement::centred);
    }
    else
    {
        g.setColour(juce::Colour(0xffb9b7c2));
        g.setFont(plainFont(19.0f));
        g.drawText("Sua DAW aparece aqui", l.dawArea, juce::Justification::centred, false);
    }

    // 5. Camera inset.
    if (cameraShown)
    {
        const auto c = l.cameraArea;
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        // Shift and growth add up to an uneven shadow that reaches 15 units left, 5 right, 12 up
        // and 8 down past the inset.
        g.fillRoundedRectangle(c.translated(-5.0f, -2.0f).expanded(10.0f), 16.0f);
        g.setColour(juce::Colour(0xff5b3747));
        // The outline is 1.5 wide and centred 1.5 outside the inset, so it covers 0.75 to 2.25
        // units beyond the edge and the camera picture does not paint over it.
        g.drawRoundedRectangle(c.expanded(1.5f), 13.0f, 1.5f);
        // The clip rounds the corners and cuts off what drawCovering lets overflow; it has to be
        // set before the image is drawn.
        juce::Graphics::ScopedSaveState save(g);
        juce::Path clip;
        clip.addRoundedRectangle(c, 12.0f);
        g.reduceClipRegion(clip);
        drawCovering(g, camera, c, state.mirror.load());
    }
}

void drawKeyboardLayout(juce::Graphics& g, const VisualState& state, const juce::Image& logo)
{
    // 1.
    const auto camera = copyUnder(state.cameraLock, state.cameraFrame);
    g.fillAll(juce::Colour(0xff101116));

    // 2. Upper picture.
    const juce::Rectangle<float> upper(0.0f, 0.0f, 1280.0f, 508.0f);
    if (state.cameraOn.load() && camera.isValid())
    {
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(upper.toNearestInt());
        drawCovering(g, camera, upper, state.mirror.load());
    }
    else
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff30212c), 120.0f, 0.0f, juce::Colour(0xff12161e),
                                               1000.0f, 500.0f, false));
        g.fillRect(upper);
        g.setColour(juce::Colour(0xffb4a3af));
        drawCameraGlyph(g, { 611.0f, 189.0f, 58.0f, 48.0f });
        g.setColour(juce::Colour(0xfff1edf2));
        g.setFont(boldFont(25.0f));
        g.drawText("Seu palco, seus timbres", juce::Rectangle<float>(0.0f, 266.0f, 1280.0f, 38.0f),
                   juce::Justification::centred, false);
        g.setColour(juce::Colour(0xffa7a3ae));
        g.setFont(plainFont(16.0f));
        // The accented letter is built from its UTF-8 bytes on its own. Written in one literal
        // with "deo", the hex escape would go on into the letters d and e, which are hex digits.
        g.drawText("Ligue a webcam para aparecer no v" + juce::String::fromUTF8("\xc3\xad") + "deo",
                   juce::Rectangle<float>(0.0f, 309.0f, 1280.0f, 28.0f), juce::Justification::centred, false);
    }

    // 3. Brand badge.
    g.setColour(juce::Colour(0x9a101116));
    g.fillRoundedRectangle({ 1050.0f, 24.0f, 206.0f, 58.0f }, 29.0f);
    drawRoundLogo(g, logo, { 1060.0f, 33.0f, 40.0f, 40.0f }, 0.92f);
    g.setColour(juce::Colour(0xf0f5f1f4));
    g.setFont(boldFont(15.0f));
    g.drawText("TAVRELDAW", juce::Rectangle<float>(1110.0f, 37.0f, 132.0f, 30.0f), juce::Justification::centredLeft,
               false);

    // 4. Lower band.
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff111117), 0.0f, 399.0f, juce::Colour(0x00101116), 0.0f, 478.0f, false));
    g.fillRect(0.0f, 399.0f, 1280.0f, 79.0f);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff101116), 0.0f, 478.0f, juce::Colour(0xff221923), 0.0f, 720.0f, false));
    g.fillRect(0.0f, 478.0f, 1280.0f, 242.0f);
    g.setColour(juce::Colour(0xff49313f));
    g.drawLine(42.0f, 478.0f, 1238.0f, 478.0f, 1.0f);
    g.setColour(juce::Colour(0xffed5172));
    g.drawLine(42.0f, 478.0f, 112.0f, 478.0f, 1.0f);
    g.setColour(juce::Colour(0xff49313f).withMultipliedAlpha(0.7f));
    g.drawLine(494.0f, 518.0f, 531.0f, 518.0f, 1.0f);

    // 5. Keyboard bed (the 3-D keyboard image goes over it afterwards).
    const juce::Rectangle<float> bed(36.0f, 546.0f, 1208.0f, 164.0f);
    g.setColour(juce::Colour(0xff080a0e));
    g.fillRoundedRectangle(bed, 9.0f);
    g.setColour(juce::Colour(0xff443340));
    g.drawRoundedRectangle(bed, 9.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.045f));
    g.drawLine(46.0f, 547.0f, 1234.0f, 547.0f, 1.0f);
}

// Names of 16 or more characters start at the smaller size; drawChordOverlay can still squeeze
// them to fit.
float chordNameFontSize(const juce::String& name) noexcept
{
    return name.length() >= 16 ? 28.0f : 34.0f;
}

// Kind 0, when nothing sounds, shares the default text with unexpected values.
juce::String chordCaption(const ChordReading& reading)
{
    switch (reading.kind)
    {
        case 3: return "ACORDE AO VIVO";
        case 2: return "INTERVALO";
        case 1: return "NOTA";
        default: return "TAVRELDAW KEYS";
    }
}

// Kind 1 takes the default here. An interval shows its own description in capitals instead of a
// fixed text.
juce::String chordNotesCaption(const ChordReading& reading)
{
    switch (reading.kind)
    {
        case 0: return "NOTAS AO VIVO";
        case 2: return reading.description.toUpperCase();
        case 3: return "NOTAS DO ACORDE";
        default: return "NOTAS TOCADAS";
    }
}

// Draws two columns, the reading on the left and its notes in the middle, plus a badge on the
// right. Kind 0 swaps both texts for idle phrases but keeps the same boxes, so nothing moves when
// a note starts.
void drawChordOverlay(juce::Graphics& g, const ChordReading& reading, bool sustain)
{
    const bool sounding = reading.kind != 0;

    // 1. Caption.
    g.setColour(juce::Colour(0xffbba4b4));
    g.setFont(boldFont(10.0f));
    g.drawText(chordCaption(reading), juce::Rectangle<float>(44.0f, 485.0f, 452.0f, 16.0f),
               juce::Justification::centredLeft, false);

    // 2. Main line.
    const juce::Rectangle<int> mainLine(43, 500, 458, 42);
    if (sounding)
    {
        const auto name = reading.name;
        g.setColour(juce::Colour(0xfff8eff5));
        g.setFont(boldFont(chordNameFontSize(name)));
        // One line at most: text that is too wide is squeezed horizontally to no less than 65 % of
        // its width before it is cut short.
        g.drawFittedText(name, mainLine, juce::Justification::centredLeft, 1, 0.65f);
    }
    else
    {
        g.setColour(juce::Colour(0xffc1b7c4));
        g.setFont(boldFont(26.0f));
        // The literal is split because a hex escape takes in as many hex digits as follow it, and
        // the letter a after \xa7 would count as one.
        g.drawFittedText(juce::String::fromUTF8("Toque para come\xc3\xa7"
                                                "ar"),
                         mainLine, juce::Justification::centredLeft, 1, 0.65f);
    }

    // 3. Right caption.
    g.setColour(juce::Colour(0xffa797a8));
    g.setFont(boldFont(10.0f));
    g.drawText(chordNotesCaption(reading), juce::Rectangle<float>(542.0f, 486.0f, 500.0f, 16.0f),
               juce::Justification::centredLeft, false);

    // 4. Notes line.
    const juce::Rectangle<int> notesLine(542, 505, 560, 29);
    g.setFont(boldFont(16.0f));
    if (sounding)
    {
        g.setColour(juce::Colour(0xfff2afc4));
        g.drawFittedText(reading.notes, notesLine, juce::Justification::centredLeft, 1, 0.68f);
    }
    else
    {
        g.setColour(juce::Colour(0xffa698a9));
        g.drawFittedText("Seu teclado. Seu som. Sua identidade.", notesLine, juce::Justification::centredLeft, 1,
                         0.68f);
    }

    // 5. Badge.
    const juce::Rectangle<float> badge(1123.0f, 501.0f, 112.0f, 28.0f);
    g.setColour(juce::Colour(sustain ? 0xff4b263c : 0xff25212b));
    g.fillRoundedRectangle(badge, 14.0f);
    g.setColour(juce::Colour(sustain ? 0xfff595b3 : 0xffa99dae));
    g.setFont(boldFont(10.0f));
    g.drawText(sustain ? "SUSTAIN" : "88 TECLAS", badge, juce::Justification::centred, false);
}

void drawPanelCard(juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour(juce::Colour(0xff14141a));
    g.fillRoundedRectangle(r, 14.0f);
    g.setColour(juce::Colour(0xff2b2b36).withMultipliedAlpha(0.6f));
    // The half-unit inset keeps the 1-unit border, which is centred on its path, inside r.
    g.drawRoundedRectangle(r.reduced(0.5f), 14.0f, 1.0f);
}

// Uses the colour already set on g, so callers choose it first. The body takes the left 72 % of r;
// the lens narrows from 64 % of the height at the right edge to 24 % where it meets the body.
void drawCameraGlyph(juce::Graphics& g, juce::Rectangle<float> r)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    g.drawRoundedRectangle({ x + 0.5f, y + 0.16f * h, 0.72f * w - 1.0f, 0.68f * h }, 0.12f * h, 1.0f);
    juce::Path lens;
    lens.startNewSubPath(r.getRight(), y + 0.18f * h);
    lens.lineTo(x + 0.72f * w, y + 0.5f * h - 0.12f * h);
    lens.lineTo(x + 0.72f * w, y + 0.5f * h + 0.12f * h);
    lens.lineTo(r.getRight(), y + 0.82f * h);
    lens.closeSubPath();
    g.strokePath(lens, juce::PathStrokeType(1.2f));
}

// Finds the scale at which the whole component fits its area in real frame pixels. With
// frame::width at 1280, a 1920 frame gives k = 1.5; for a 1248 x 626 area and a 1600 x 900 window,
// sx is 1.17 and sy about 1.04, so 1.04 is used. The cap of 2 limits the cost for small windows,
// and max(..., 1) prevents division by zero.
float deskCaptureScale(int frameWidth, juce::Rectangle<float> dawArea, int componentWidth, int componentHeight) noexcept
{
    const float k = (float) frameWidth / frame::width;
    const float sx = k * dawArea.getWidth() / (float) std::max(componentWidth, 1);
    const float sy = k * dawArea.getHeight() / (float) std::max(componentHeight, 1);
    return std::min({ sx, sy, 2.0f });
}

// Waits five times the cost of the last snapshot, within limits: 10 ms gives 50 ms, 4 ms is raised
// to 33 ms, and 60 ms is cut to 200 ms.
double nextDeskCaptureTime(double nowMs, double tookMs) noexcept
{
    return nowMs + juce::jlimit(33.0, 200.0, 5.0 * tookMs);
}

// Returns true when a new snapshot was stored. nextDeskCaptureMs belongs to the caller and must
// persist between calls; a refused call leaves it unchanged. Because it paints a component, it has
// to run on the message thread.
bool captureDawFrame(VisualState& state, const DeskCaptureInput& input, double nowMs, double& nextDeskCaptureMs)
{
    // 1. Nothing to do.
    auto* main = input.mainComponent;
    // Keyboard mode does not show the main window, so no snapshot is taken for it. A running
    // recorder keeps captures going even when the panel is hidden.
    if (state.keyboardMode.load() || nowMs < nextDeskCaptureMs || main == nullptr
        || (!input.panelShowing && !input.recorderRunning) || main->getWidth() <= 0 || main->getHeight() <= 0)
        return false;

    // 2. Scale for the area the snapshot fills.
    const bool cameraShown = state.cameraOn.load() && copyUnder(state.cameraLock, state.cameraFrame).isValid();
    // Uses the same camera test as drawDeskLayout, since the main-window area shrinks when the
    // inset appears.
    const auto l = layoutStudioFrame(cameraShown, state.faceSize.load(), state.cameraOnRight.load() != 0);
    const float scale = deskCaptureScale(state.frameWidth.load(), l.dawArea, main->getWidth(), main->getHeight());

    // 3. Snapshot, children included, timed.
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    // The slow painting happens before dawLock is taken, so the drawing side waits for no more
    // than the handle assignment below.
    auto shot = main->createComponentSnapshot(main->getLocalBounds(), true, scale);
    const double took = juce::Time::getMillisecondCounterHiRes() - t0;

    // 4. A slow machine captures less often.
    nextDeskCaptureMs = nextDeskCaptureTime(nowMs, took);

    // 5. Publish (the count change makes the 3-D view redraw).
    {
        const juce::ScopedLock sl(state.dawLock);
        state.dawFrame = shot;
    }
    // Raised after the image is in place, so whoever reacts to the new count finds the new
    // snapshot.
    state.dawFrameCount.fetch_add(1);
    return true;
}
} // namespace tavrelstudio
