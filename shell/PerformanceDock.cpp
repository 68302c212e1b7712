/*
 * Shows live MIDI notes as a piano with a chord reading, a sustain light and two optional buttons.
 * A timer runs tick(), which copies the atomics of the shared PianoVisualState into plain members,
 * eases the key levels toward them, feeds the chord detector and repaints on a change. The paint
 * methods read only those copies, and draw lit keys over a cached image of the resting keyboard.
 * paint() also stores the button and keyboard areas that the mouse handlers test, so clicks follow
 * the last painted layout. The timer starts in visibilityChanged(), not in the constructor.
 */
#include "shell/PerformanceDock.h"

#include "platform/Utf8Text.h"

#include <algorithm>
#include <cmath>

using tavrel::text::utf8;

namespace
{

// The range of an 88-key piano, A0 to C8, which has 52 white keys. Key widths divide by whiteKeys,
// so the three values have to change together.
constexpr int firstKey = 21, lastKey = 108, whiteKeys = 52;
const juce::Colour accent(0xffd92b40), accentLight(0xffff5a6e), accentDark(0xff5a1420);

juce::Font dockFont(float size, bool bold, float kerning = 0.0f)
{
    return juce::Font(size, bold ? juce::Font::bold : juce::Font::plain).withExtraKerningFactor(kerning);
}

// White keys of the piano below this note.
int whitesBelow(int note)
{
    // Middle C (60) gives 23: A0 and B0, then three octaves of seven. For a black key the result
    // includes the white key just to its left.
    int n = 0;
    for (int k = firstKey; k < note; ++k)
        n += PerformanceDock::isBlackKey(k) ? 0 : 1;
    return n;
}

// A white key face: lit by glow and sustain toward the accent, its lip
// shortened and darkened as it is pressed.
void drawAccentButtonFace(juce::Graphics& g, juce::Rectangle<float> r, int note, float keyWidth, float pressed,
                          float glow, float sustain)
{
    juce::Path body;
    body.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), 2.2f, 2.2f, false, false, true, true);
    // Glow is blended first and can reach the full accent; sustain then adds at most 34 %, so a
    // note held by the pedal looks weaker than a pressed key.
    const auto top =
        juce::Colour(0xfff5f2eb).interpolatedWith(accentLight, glow).interpolatedWith(accentLight, 0.34f * sustain);
    const auto bottom =
        juce::Colour(0xffd9d4ca).interpolatedWith(accent, glow).interpolatedWith(accent, 0.34f * sustain);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillPath(body);

    const float lipHeight = 3.0f - 1.5f * pressed;
    const auto lip = r.withTop(r.getBottom() - lipHeight);
    // The radius stays within half the lip's height: fully pressed, the lip is 1.5 px high and the
    // corner 0.75.
    const float corner = juce::jmin(2.2f, lipHeight * 0.5f, lip.getWidth() * 0.5f);
    juce::Path lipPath;
    lipPath.addRoundedRectangle(lip.getX(), lip.getY(), lip.getWidth(), lip.getHeight(), corner, corner, false, false,
                                true, true);
    g.setColour(juce::Colour(0xffb7b1a5)
                    .interpolatedWith(accentDark, 0.75f * pressed)
                    .withMultipliedAlpha(1.0f - 0.3f * sustain));
    g.fillPath(lipPath);

    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.24f), 0.0f, r.getY(),
                                           juce::Colours::transparentBlack, 0.0f, r.getY() + 5.0f, false));
    g.fillRect(r.withHeight(juce::jmin(5.0f, r.getHeight())));

    // Only C keys are labelled, and only when a white key takes at least 14 px, which needs a
    // keyboard of 52 x 14 = 728 px or more.
    if (note % 12 == 0 && keyWidth >= 14.0f)
    {
        const bool middle = note == 60;
        g.setFont(dockFont(juce::jmin(0.42f * keyWidth, 9.0f), middle));
        g.setColour(pressed > 0.5f ? juce::Colours::white.withAlpha(0.92f)
                                   : juce::Colour(middle ? 0xff4d515a : 0xff9c978d));
        const auto label = r.withTrimmedBottom(4.0f);
        // The octave number follows the convention in which note 60 is C4: 60 / 12 - 1 = 4.
        g.drawText("C" + juce::String(note / 12 - 1), label.withTop(label.getBottom() - 11.0f),
                   juce::Justification::centred, false);
    }
}

// A black key: shadow, a body lit toward the accent, a bottom highlight that
// shrinks as the key goes down, and a faint left edge.
void drawAccentGlow(juce::Graphics& g, juce::Rectangle<float> r, float pressed, float glow, float sustain)
{
    g.setColour(juce::Colours::black.withAlpha(0.34f));
    g.fillRoundedRectangle(r.translated(1.3f, 1.2f), 2.0f);
    juce::Path body;
    body.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), 1.8f, 1.8f, false, false, true, true);
    const auto top = juce::Colour(0xff2f2f3b).interpolatedWith(accent, glow).interpolatedWith(accent, 0.5f * sustain);
    const auto bottom =
        juce::Colour(0xff0d0d10).interpolatedWith(accentDark, glow).interpolatedWith(accentDark, 0.5f * sustain);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillPath(body);
    const float m = juce::jmax(0.13f * r.getHeight(), 3.0f);
    // Runs linearly from m at rest to 2 px fully pressed. A key 40 px high has m = 5.2, so half
    // pressed it shows 3.6 px.
    const float highlight = m + (2.0f - m) * pressed;
    g.setColour(juce::Colours::white.withAlpha(0.14f - 0.02f * pressed));
    g.fillRoundedRectangle(r.withTop(r.getBottom() - highlight), 1.2f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.fillRect(r.withWidth(1.0f));
}

juce::String keyName(int note)
{
    // The note must not be negative, since it indexes the table directly. Note 21 gives "A0" and
    // 61 gives "C#4".
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String(names[note % 12]) + juce::String(note / 12 - 1);
}

// Moves level toward target by the factor 1 - e^(-dt/tau), snapping within 0.004.
float approach(float level, float target, double dt, double tauUp, double tauDown)
{
    // Rising and falling have their own time constants, so a key can light quickly and fade
    // slowly.
    const double tau = target > level ? tauUp : tauDown;
    // The exponential makes the speed independent of the timer rate: two steps of dt move the
    // level as far as one step of 2 dt. With tau = 0.045 s, a release step of 1/30 s takes 1.0
    // down to about 0.48.
    level += (target - level) * (float) (1.0 - std::exp(-dt / tau));
    // Without the snap the level would only creep toward the target, and tick(), which compares
    // the two for equality, would stay at the fast rate much longer.
    return std::abs(target - level) < 0.004f ? target : level;
}
} // namespace

bool PerformanceDock::isBlackKey(int note) noexcept
{
    // The second modulo brings negative notes into 0..11, as % keeps the sign in C++: -1 becomes
    // 11.
    const int pc = ((note % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

PerformanceDock::PerformanceDock(std::shared_ptr<PianoVisualState> state)
    : visualState(std::move(state)),
      logReadings(juce::SystemStats::getEnvironmentVariable("TAVRELDAW_SELFTEST", {}).isNotEmpty())
{
    setComponentID("performanceDock");
    setTitle("Monitor de notas MIDI");
    setDescription("Teclas recebidas, notas sustentadas e leitura de acordes da sessao.");
    setTooltip(utf8("Acompanha as notas MIDI recebidas e o sustain. O nome do acorde descreve as notas tocadas; "
                    "inversões podem ter mais de uma leitura."));
    // The dock takes the clicks itself and its child components get none.
    setInterceptsMouseClicks(true, false);
    setWantsKeyboardFocus(false);
}

PerformanceDock::~PerformanceDock()
{
    // Stops the callbacks before the members they use are destroyed.
    stopTimer();
}

PerformanceDock::Layout PerformanceDock::layoutFor(juce::Rectangle<int> bounds, bool stageShown, bool effectsShown)
{
    // Space is handed out from both ends: the now-playing block at the left, then the stage
    // button, the effects button and the sustain block from the right, and the keys take what
    // remains. The jmin and jmax calls keep widths from going negative in a narrow dock.
    // Rectangles not assigned here keep their default value, which paint() tests with isEmpty().
    Layout l;
    const int x0 = bounds.getX() + 18, y0 = bounds.getY() + 7;
    const int H = juce::jmax(0, bounds.getHeight() - 14), W = juce::jmax(0, bounds.getWidth() - 36);
    const int Lw = juce::jmin(W, 186);
    const int gap = juce::jmin(W - Lw, 16);
    l.nowPlaying = { x0, y0, Lw, H };
    const int start = x0 + Lw + gap;
    // R is the width still free to the right of start, and each block placed below reduces it. At
    // 1000 x 60 with both buttons, start = 220 and R goes 762, 612, 520; the sustain block then
    // starts at x = 626 and the keys get 386 px.
    int R = W - Lw - gap;
    // The stage button is placed first and takes 150 px, so it wins when space is short: with both
    // requested, R from 520 to 569 shows it alone.
    if (stageShown && R > 519)
    {
        const int bh = juce::jmin(H, 34);
        l.stageButton = { start + R - 137, y0 + (H - bh) / 2, 136, bh };
        R -= 138 + juce::jmin(R - 138, 12);
    }
    // Tested on what the stage button left over, so both buttons together need an initial R of at
    // least 570.
    if (effectsShown && R > 419)
    {
        const int bw = juce::jmin(R, 78), bh = juce::jmin(H, 34);
        l.effectsButton = { start + R - bw, y0 + (H - bh) / 2, bw, bh };
        R -= bw + juce::jmin(R - bw, 14);
    }
    const int sustainWidth = juce::jmin(R, 114);
    l.sustain = { start + R - sustainWidth, y0, sustainWidth, H };
    const int rest = R - sustainWidth;
    // Leaves up to 20 px between the keys and the sustain block.
    l.keys = { start, y0, rest - juce::jmin(rest, 20), H };
    return l;
}

juce::Rectangle<float> PerformanceDock::keyboardIn(juce::Rectangle<int> area)
{
    const int c = juce::jmin(area.getHeight(), 46);
    // Wide areas are capped so that the keys keep a piano's proportions: a height of 46 allows
    // 1196 px, and at 28 or less the cap is 740.
    const int d = juce::jmin(area.getWidth(), juce::jmax(26 * c, 740));
    // Below this size the result is empty, which paintKeyboard() takes as nothing to draw and
    // paint() as nothing to click.
    if (d < 120 || c < 12)
        return {};
    // Width and height are whole pixels here, which lets paintKeyboard() cast them back to int
    // without loss.
    return juce::Rectangle<int>(d, c).withCentre(area.getCentre()).toFloat();
}

juce::Rectangle<float> PerformanceDock::keyRect(juce::Rectangle<float> kb, int note)
{
    // A white key fills one unit less a 1 px gap. A black key is 0.64 units wide and centred on
    // the line between its white neighbours, hence the shift of 0.32. On a keyboard 1040 px wide,
    // unit = 20: note 60 starts at 460, and note 61 at 473.6 with its centre at 480.
    const float d = kb.getWidth(), c = kb.getHeight(), unit = d / (float) whiteKeys;
    const float top = kb.getY() + 2.5f;
    const float w = (float) whitesBelow(note);
    if (!isBlackKey(note))
        return { kb.getX() + w * unit, top, juce::jmax(1.0f, unit - 1.0f), c - 2.5f };
    return { kb.getX() + (w - 0.32f) * unit, top, 0.64f * unit, 0.62f * (c - 2.5f) };
}

int PerformanceDock::getSoundingCount() const noexcept
{
    int n = 0;
    // Counts over all MIDI notes, so notes outside the drawn piano are included.
    for (bool s : keySounding)
        n += s ? 1 : 0;
    return n;
}

void PerformanceDock::timerCallback()
{
    tick(juce::Time::getMillisecondCounterHiRes());
}

void PerformanceDock::setRate(int hz)
{
    // Restarting a JUCE timer begins its interval again, so an unchanged rate leaves a running
    // timer alone.
    if (hz != tickHz || !isTimerRunning())
    {
        tickHz = hz;
        startTimerHz(hz);
    }
}

void PerformanceDock::tick(double nowMs)
{
    // The timer keeps running while the dock is visible but not on screen, for example when a
    // parent is hidden; such ticks do no work.
    if (!isShowing() || visualState == nullptr)
        return;
    // The limit of 0.1 s keeps a late tick from jumping through a whole animation, and the lower
    // bound keeps a time that runs backwards from reversing the easing.
    const double dt = juce::jlimit(0.0, 0.1, (nowMs - lastTickMs) / 1000.0);
    lastTickMs = nowMs;
    bool dirty = false, animating = false;
    for (size_t n = 0; n < 128; ++n)
    {
        // A nonzero value means that at least one channel holds the note. The loads are relaxed
        // because each value is used on its own for display; a mix of old and new values is
        // corrected on a later tick.
        const bool held = visualState->heldChannels[n].load(std::memory_order_relaxed) != 0;
        const bool sounding = visualState->soundingChannels[n].load(std::memory_order_relaxed) != 0;
        const uint32_t count = visualState->noteOnCounts[n].load(std::memory_order_relaxed);
        // The counter reveals strikes that the held state misses: a note pressed and released
        // between two ticks, or struck again while held. Testing for inequality instead of
        // greater-than also works after the counter wraps.
        if (count != lastNoteOnCount[n])
        {
            lastNoteOnCount[n] = count;
            strikeFlash[n] = 1.0f;
            dirty = true;
        }
        // The comparison has to come before the two assignments below, which overwrite the
        // previous state.
        dirty = dirty || held != keyHeld[n] || sounding != keySounding[n];
        keyHeld[n] = held;
        keySounding[n] = sounding;
        const float heldTarget = held ? 1.0f : 0.0f, soundingTarget = sounding ? 1.0f : 0.0f;
        // Presses settle faster than releases, and the sounding level fades slowest: from 1 it
        // takes about 1.1 s to come within 0.004 of zero.
        const float h = approach(heldLevel[n], heldTarget, dt, 0.01, 0.045);
        const float s = approach(soundingLevel[n], soundingTarget, dt, 0.02, 0.2);
        dirty = dirty || h != heldLevel[n] || s != soundingLevel[n];
        heldLevel[n] = h;
        soundingLevel[n] = s;
        if (strikeFlash[n] > 0.0f)
        {
            // The flash falls from 1 to the 0.02 cut-off in about 0.35 s. The cut-off sets an
            // exact zero, which ends the animation.
            strikeFlash[n] *= (float) std::exp(-dt / 0.09);
            if (strikeFlash[n] < 0.02f)
                strikeFlash[n] = 0.0f;
            dirty = true;
        }
        // Compared with the targets and not with the previous levels, so the fast rate lasts until
        // the note has fully settled.
        animating = animating || h != heldTarget || s != soundingTarget || strikeFlash[n] > 0.0f;
    }
    const bool sustain = visualState->sustainChannels.load(std::memory_order_relaxed) != 0;
    dirty = dirty || sustain != sustainShown;
    sustainShown = sustain;

    // analyse() takes a plain array, so the flags are copied; the array must hold at least as many
    // entries as keySounding.
    bool flags[128];
    std::copy(keySounding.begin(), keySounding.end(), flags);
    // Runs on each tick that gets this far, even without a note change, because the detector is
    // also given the time. Its true result asks for a repaint.
    if (chordDetector.analyse(flags, nowMs))
    {
        dirty = true;
        if (logReadings && chordDetector.kind != 0)
            juce::Logger::writeToLog("NOTAS: leitura " + chordDetector.name + " (" + chordDetector.description + ")");
    }
    if (dirty)
        repaint();
    // 60 Hz while something is moving, otherwise 30 Hz, which still picks up new notes.
    setRate(animating ? 60 : 30);
}

void PerformanceDock::visibilityChanged()
{
    if (!isVisible())
    {
        stopTimer();
        return;
    }
    // Takes the current counters as already seen, so notes struck while the dock was hidden do not
    // all flash when it appears.
    if (visualState != nullptr)
        for (size_t n = 0; n < 128; ++n)
            lastNoteOnCount[n] = visualState->noteOnCounts[n].load(std::memory_order_relaxed);
    // Restarts the clock, so the hidden time does not count as one long animation step.
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    tickHz = 30;
    startTimerHz(30);
}

void PerformanceDock::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff0f0f13));
    g.setColour(juce::Colour(0xff22222b));
    g.fillRect(0, 0, getWidth(), 1);

    // Each button gets space only when its callback is set; the stage button also needs
    // showStageButton.
    const auto l = layoutFor(getLocalBounds(), onOpenStage != nullptr && showStageButton, onOpenEffects != nullptr);
    stageButtonArea = l.stageButton;
    effectsButtonArea = l.effectsButton;
    // Clicks on a keyboard too small to be drawn do nothing.
    keysArea = keyboardIn(l.keys).isEmpty() ? juce::Rectangle<int>() : l.keys;

    if (!stageButtonArea.isEmpty())
    {
        const auto r = stageButtonArea.toFloat();
        g.setColour(stageHover ? accent.withAlpha(0.22f) : juce::Colour(0xff1e1e26));
        g.fillRoundedRectangle(r, 6.0f);
        g.setColour(accent.withAlpha(stageHover ? 0.95f : 0.7f));
        g.drawRoundedRectangle(r.reduced(0.5f), 6.0f, 1.0f);
        g.setColour(stageHover ? juce::Colours::white : accentLight);
        g.setFont(dockFont(11.0f, true, 0.06f));
        g.drawText("NORD STAGE 4", stageButtonArea, juce::Justification::centred, false);
    }
    if (!effectsButtonArea.isEmpty())
    {
        const auto r = effectsButtonArea.toFloat();
        g.setColour(juce::Colour(0xff1c1c24));
        g.fillRoundedRectangle(r, 6.0f);
        g.setColour(juce::Colour(0xff22222b));
        g.drawRoundedRectangle(r.reduced(0.5f), 6.0f, 1.0f);
        g.setColour(juce::Colour(0xffa3a1ad));
        g.setFont(dockFont(12.5f, false));
        g.drawText(effectsLabel, effectsButtonArea, juce::Justification::centred, false);
    }
    paintNowPlaying(g, l.nowPlaying);
    paintKeyboard(g, l.keys);
    paintSustain(g, l.sustain);
}

void PerformanceDock::paintNowPlaying(juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour(juce::Colour(0xff8e8c99));
    g.setFont(dockFont(8.8f, true, 0.14f));
    // removeFromTop() shrinks area, so the text below uses what is left under the caption.
    g.drawText("TOCANDO AGORA", area.removeFromTop(juce::jmin(area.getHeight(), 13)), juce::Justification::centredLeft,
               false);
    if (chordDetector.kind == 0)
    {
        g.setColour(juce::Colour(0xffa3a1ad));
        g.setFont(dockFont(12.0f, false));
        g.drawFittedText("Aguardando notas", area, juce::Justification::centredLeft, 1, 0.65f);
        return;
    }
    // Keeps 13 px for the note list when there is room: an area 46 px high has 33 left after the
    // caption, giving 20 to the name and 13 to the notes. In a low area the name comes first, with
    // up to 12 px.
    const int nameHeight = juce::jmin(area.getHeight(), juce::jmax(area.getHeight() - 13, 12));
    g.setColour(juce::Colour(0xfff5f3f4));
    g.setFont(dockFont(17.0f, true));
    g.drawFittedText(chordDetector.name, area.removeFromTop(nameHeight), juce::Justification::centredLeft, 1, 0.65f);
    juce::StringArray keys;
    // Lists at most the six lowest sounding notes within the piano's range.
    for (int n = firstKey; n <= lastKey && keys.size() < 6; ++n)
        if (keySounding[(size_t) n])
            keys.add(keyName(n));
    g.setColour(juce::Colour(0xffa3a1ad));
    g.setFont(dockFont(9.6f, false));
    g.drawFittedText(keys.joinIntoString(utf8(" · ")), area, juce::Justification::centredLeft, 1, 0.8f);
}

void PerformanceDock::rebuildKeyboardCache(int d, int c, float scale)
{
    // Stores the values that paintKeyboard() compares, so the image is rebuilt only when one of
    // them changes.
    cachedWidth = d;
    cachedHeight = c;
    cachedScale = scale;
    // The frame adds 4 px at the left and right and 3 px above and below, and the whole is stored
    // in physical pixels. A 1040 x 46 keyboard at scale 1.5 gives an image of 1572 x 78.
    keyboardCache = juce::Image(juce::Image::ARGB, juce::roundToInt((float) (d + 8) * scale),
                                juce::roundToInt((float) (c + 6) * scale), true);
    juce::Graphics g(keyboardCache);
    g.addTransform(juce::AffineTransform::scale(scale));
    g.setColour(juce::Colour(0xff07080a));
    g.fillRoundedRectangle(1.0f, 1.0f, (float) d + 6.0f, (float) c + 4.0f, 5.0f);
    g.setColour(accent.withAlpha(0.82f));
    g.fillRect(4.0f, 3.0f, (float) d, 2.0f);
    // The offset 4, 3 must match the one paintKeyboard() subtracts when it draws the image;
    // otherwise lit keys would not cover the resting ones.
    const juce::Rectangle<float> kb(4.0f, 3.0f, (float) d, (float) c);
    const float unit = (float) d / (float) whiteKeys;
    // White keys first, because the black keys overlap them.
    for (int n = firstKey; n <= lastKey; ++n)
        if (!isBlackKey(n))
            drawAccentButtonFace(g, keyRect(kb, n), n, unit, 0.0f, 0.0f, 0.0f);
    for (int n = firstKey; n <= lastKey; ++n)
        if (isBlackKey(n))
            drawAccentGlow(g, keyRect(kb, n), 0.0f, 0.0f, 0.0f);
}

void PerformanceDock::paintKeyboard(juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto kb = keyboardIn(area);
    if (kb.isEmpty())
        return;
    const int d = (int) kb.getWidth(), c = (int) kb.getHeight();
    float scale = 1.0f;
    // Takes the scale of the display the dock is on, so moving to a display with another scale
    // rebuilds the image at the next paint. Without a display the scale stays 1.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds()))
        scale = (float) display->scale;
    scale = juce::jlimit(1.0f, 3.0f, scale);
    if (d != cachedWidth || c != cachedHeight || scale != cachedScale || !keyboardCache.isValid())
        rebuildKeyboardCache(d, c, scale);
    g.drawImage(keyboardCache, { kb.getX() - 4.0f, kb.getY() - 3.0f, (float) d + 8.0f, (float) c + 6.0f },
                juce::RectanglePlacement::stretchToFit);

    const float unit = (float) d / (float) whiteKeys;
    // Keys at rest are already in the cached image and need no drawing.
    auto lit = [this](int n) {
        const auto i = (size_t) n;
        return heldLevel[i] > 0.001f || soundingLevel[i] > 0.001f || strikeFlash[i] > 0.001f;
    };
    // Splits a note's levels into the three drawing inputs. The sustain part fades in as the key
    // is let go: held 0.25 with sounding 1 gives 0.75, and a fully held key gives 0.
    auto values = [this](int n, float& pressed, float& glow, float& sustain) {
        const auto i = (size_t) n;
        pressed = heldLevel[i];
        glow = juce::jmax(strikeFlash[i], heldLevel[i]);
        sustain = (1.0f - heldLevel[i]) * soundingLevel[i];
    };
    for (int n = firstKey; n <= lastKey; ++n)
        if (!isBlackKey(n) && lit(n))
        {
            float p, gl, s;
            values(n, p, gl, s);
            drawAccentButtonFace(g, keyRect(kb, n), n, unit, p, gl, s);
        }
    // Black keys stay above lit white neighbours.
    for (int n = firstKey; n <= lastKey; ++n)
        if (isBlackKey(n) && (lit(n) || lit(n - 1) || (n < 127 && lit(n + 1))))
        {
            // An unlit black key gets here when a white neighbour is lit; its levels are then near
            // zero, so it is redrawn in its resting look.
            float p, gl, s;
            values(n, p, gl, s);
            drawAccentGlow(g, keyRect(kb, n), p, gl, s);
        }
}

void PerformanceDock::paintSustain(juce::Graphics& g, juce::Rectangle<int> area)
{
    // The upper part gets half the height but at least 22 px where available: 46 splits into 23
    // and 23. The count below uses what remains.
    auto upper = area.removeFromTop(juce::jmin(area.getHeight(), juce::jmax(area.getHeight() / 2, 22)));
    const auto lightArea = upper.removeFromLeft(juce::jmin(upper.getWidth(), 14)).toFloat();
    const auto centre = lightArea.getCentre();
    if (sustainShown)
    {
        g.setColour(juce::Colour(0xff3ddc84).withAlpha(0.22f));
        g.fillEllipse(juce::Rectangle<float>(15.0f, 15.0f).withCentre(centre));
    }
    // The light and its label change together with the pedal; the wider halo above is drawn first
    // so that the dot stays on top.
    g.setColour(juce::Colour(sustainShown ? 0xff3ddc84 : 0xff3d3d4d));
    g.fillEllipse(juce::Rectangle<float>(7.0f, 7.0f).withCentre(centre));
    g.setColour(juce::Colour(sustainShown ? 0xfff5f3f4 : 0xffa3a1ad));
    g.setFont(dockFont(11.5f, true));
    g.drawText(sustainShown ? "Sustain preso" : "Sustain solto", upper.withTrimmedLeft(4),
               juce::Justification::centredLeft, false);

    const int count = getSoundingCount();
    g.setColour(juce::Colour(0xff7d7b88));
    g.setFont(dockFont(10.5f, false));
    g.drawText(count == 0   ? juce::String("Monitor MIDI")
               : count == 1 ? juce::String("1 nota")
                            : juce::String(count) + " notas",
               area.withTrimmedLeft(16), juce::Justification::centredLeft, false);
}

void PerformanceDock::mouseMove(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const bool overStage = stageButtonArea.contains(p);
    // The keyboard opens the stage as well, so it also shows the hand cursor when that callback is
    // set. The conditions mirror those in mouseUp().
    const bool hand = (onOpenStage != nullptr && (overStage || keysArea.contains(p)))
                      || (onOpenEffects != nullptr && effectsButtonArea.contains(p));
    setMouseCursor(hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints only when the pointer enters or leaves the button, not on each move.
    if (overStage != stageHover)
    {
        stageHover = overStage;
        repaint(stageButtonArea.expanded(4));
    }
}

void PerformanceDock::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
    // Leaving the dock gives no further mouseMove(), so the highlight has to be cleared here.
    if (stageHover)
    {
        stageHover = false;
        repaint(stageButtonArea.expanded(4));
    }
}

void PerformanceDock::mouseUp(const juce::MouseEvent& e)
{
    // A press that turned into a drag does not count as a click.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const auto p = e.getPosition();
    // Checked first and followed by a return, so one click runs at most one callback.
    if (onOpenEffects != nullptr && effectsButtonArea.contains(p))
    {
        onOpenEffects();
        return;
    }
    if (onOpenStage != nullptr && (stageButtonArea.contains(p) || keysArea.contains(p)))
        onOpenStage();
}
