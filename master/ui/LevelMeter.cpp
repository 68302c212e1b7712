/*
 * Draws a one- or two-channel level meter with falling bars, held peaks and a clip or warning
 * badge. Once per frame tick() pulls readings from the source callbacks, moves level and peak in
 * decibels, and asks for a repaint only when the picture would change. Painting reads that state
 * and changes no level or peak, taking one of two looks: large rounded segments, or a fine ladder
 * over a cached backdrop. The repaint tests in tick() mirror the drawing thresholds in the paint
 * code, so the two have to change together.
 */
#include "master/ui/LevelMeter.h"

#include "master/ui/detail/MeterShowing.h"

#include <cmath>

namespace
{
// Stands for silence in the level and peak state. fractionForDb() writes the same 60 out as a
// literal, so a different floor has to be set in both places.
constexpr float floorDb = -60.0f;

juce::Colour argb(juce::uint32 c) { return juce::Colour(c); }

float smoothstep(float s) noexcept { return s * s * (3.0f - 2.0f * s); }

juce::Font boldFont(float size) { return juce::Font(size, juce::Font::bold); }
} // namespace

LevelMeter::LevelMeter(int numChannels, LevelSource level_, ClipSource clip_)
    : channels(juce::jlimit(1, 2, numChannels)), levelSource(std::move(level_)), clipSource(std::move(clip_))
{
    // Rates are given per second and divided by the tick rate: at 60 ticks a second the level
    // falls 0.6 dB and the peak 0.4 dB per tick, after a hold of 90 ticks.
    levelDecayPerTick = 36.0f / (float) refreshHz;
    peakDecayPerTick = 24.0f / (float) refreshHz;
    peakHoldTicksMax = juce::jmax(1, juce::roundToInt((float) refreshHz * 1.5f));
    frames = std::make_unique<MeterFrames>(*this, [this] { return tick(); });
}

LevelMeter::~LevelMeter()
{
    // The frame object holds a callback into tick(), so it goes first, while the members that
    // tick() uses still exist.
    frames.reset();
}

// Having a callback here also changes how tick() treats clipping: the light then follows the clip
// source both on and off, where without one it latches until a click.
void LevelMeter::setOnClipReset(std::function<void()> callback) { onClipReset = std::move(callback); }

// The mere presence of a provider changes the badge's wording and unlit colour, which is why
// ladderBackdropKey() includes it.
void LevelMeter::setWarningProvider(std::function<bool()> provider) { warningProvider = std::move(provider); }

void LevelMeter::setChannelLabelsShown(bool shouldShow)
{
    showChannelLabels = shouldShow;
    clearSegmentCache();
    repaint();
}

void LevelMeter::setSegmentedStyle(bool shouldBeSegmented, float scale)
{
    // An unchanged style returns early, so callers may repeat the call without causing repaints. A
    // new scale alters the segment sizes, which makes the remembered segment states meaningless.
    if (shouldBeSegmented == segmented && scale == uiScale)
        return;
    segmented = shouldBeSegmented;
    uiScale = scale;
    clearSegmentCache();
    repaint();
}

float LevelMeter::fractionForDb(float db) const noexcept
{
    // Linear in decibels: -60 gives 0, maxDb gives 1, and anything outside is held at the nearer
    // end.
    return juce::jlimit(0.0f, 1.0f, (db + 60.0f) / (maxDb + 60.0f));
}

// The remembered states contain pixel positions and segment counts, so they hold for one size,
// scale and label setting only.
void LevelMeter::clearSegmentCache() noexcept { segmentCache = {}; }

void LevelMeter::resized() { clearSegmentCache(); }

void LevelMeter::mouseDown(const juce::MouseEvent&)
{
    // A click matters only while the clip light is on. The owner's latch is reset before the local
    // flag, because with a callback set the next tick copies the source's answer and would light
    // the meter again if that latch were still set.
    if (!clip)
        return;
    if (onClipReset)
        onClipReset();
    clip = false;
    repaint();
}

//==============================================================================
bool LevelMeter::tick()
{
    // One frame step. A hidden or empty meter is put to the floor once and then idles; the first
    // tick after it shows again only drains the sources; later ticks do the real update. The
    // result says whether anything is still going on.
    if (getWidth() <= 0 || getHeight() <= 0 || !meterShowing::isShowing(*this))
    {
        // resetPending marks the reset as done, so the listener gets its zero once and not on
        // every hidden tick. The clip flag is left alone and outlives hiding.
        if (resetPending)
            return false;
        level.fill(floorDb);
        peak.fill(floorDb);
        shownLevel.fill(floorDb);
        shownPeak.fill(floorDb);
        holdTicks.fill(0);
        clearSegmentCache();
        warning = false;
        resetPending = true;
        if (onLevelChanged)
            onLevelChanged(0.0f);
        return false;
    }

    if (resetPending)
    {
        // Throw away whatever the sources gathered while the meter was hidden.
        resetPending = false;
        if (clipSource)
            clipSource();
        if (levelSource)
            for (int c = 0; c < channels; ++c)
                levelSource(c);
        // No reading was used in this tick, so it reports activity to have the next one measure
        // afresh.
        return true;
    }

    bool fullRepaint = false;
    if (clipSource)
    {
        const bool answer = clipSource();
        if (onClipReset)
        {
            // The owner's latch is the truth.
            if (answer != clip)
            {
                clip = answer;
                fullRepaint = true;
            }
        }
        else if (answer && !clip)
        {
            // Without an owner's latch a single positive answer is enough, and later negative ones
            // do not clear it; mouseDown() does.
            clip = true;
            fullRepaint = true;
        }
    }
    if (warningProvider)
    {
        const bool answer = warningProvider();
        if (answer != warning)
        {
            warning = answer;
            fullRepaint = true;
        }
    }

    bool silent = true;
    bool due = false;
    bool moving = false; // something coming in, or a level or peak still falling
    for (int c = 0; c < channels; ++c)
    {
        const auto i = (size_t) c;
        const float v = levelSource ? levelSource(c) : 0.0f;
        // Judged before this tick's decay, so the tick that brings a value down to the floor still
        // counts as movement. The threshold 0.00001 is -100 dB, so input too quiet to show still
        // keeps the meter running.
        moving = moving || v > 0.00001f || level[i] > floorDb || peak[i] > floorDb;
        // Written as a negation so that a NaN reading counts as silence, as it also does in the
        // conversion below. The shown values must be at the floor too, otherwise the last redraw
        // that empties the bar could be skipped.
        if (!(v > 0.00001f) && level[i] <= floorDb && peak[i] <= floorDb && shownLevel[i] <= floorDb
            && shownPeak[i] <= floorDb)
        {
            holdTicks[i] = 0;
            continue;
        }
        silent = false;
        // An infinite reading (never sent by the master) is shown as a very loud one.
        const float d = v > 0.00001f ? juce::jlimit(floorDb, 40.0f, 20.0f * std::log10(v)) : floorDb;

        if (d > level[i])
        {
            // Below 40 ticks a second the level jumps straight to the reading; at faster rates it
            // covers 86 % of the distance each tick. From -60 to a steady -10 dB it passes -17,
            // -10.98 and -10.14, and on the fourth tick the rest is under 0.08 dB and is snapped
            // away.
            const float factor = refreshHz < 40 ? 1.0f : 0.86f;
            level[i] += (d - level[i]) * factor;
            if (d - level[i] < 0.08f)
                level[i] = d;
        }
        else
            level[i] = juce::jmax(floorDb, level[i] - levelDecayPerTick);

        if (d > peak[i])
        {
            // Peaks rise without smoothing and restart the hold. A reading merely equal to the
            // peak does not restart it; the fall begins only once the count has reached zero.
            peak[i] = d;
            holdTicks[i] = peakHoldTicksMax;
        }
        else if (holdTicks[i] > 0)
            --holdTicks[i];
        else
            peak[i] = juce::jmax(floorDb, peak[i] - peakDecayPerTick);

        if (segmented)
        {
            // This look compares finished drawing states, so the shown values simply follow and
            // reach the floor together with the real ones.
            shownLevel[i] = level[i];
            shownPeak[i] = peak[i];
            const auto state = segmentStateFor(c);
            if (!(state == segmentCache[i]))
            {
                segmentCache[i] = state;
                due = true;
            }
        }
        else
        {
            // These are the limits at which the paint code starts drawing the bar and the peak
            // line. A fall from -59.9 to -60 dB is less than the 0.16 dB step below, yet it must
            // redraw or the lowest stripe would stay lit.
            const bool crossed = (level[i] > -59.95f) != (shownLevel[i] > -59.95f)
                                 || (peak[i] > -59.5f) != (shownPeak[i] > -59.5f);
            if (crossed || std::abs(level[i] - shownLevel[i]) > 0.16f || std::abs(peak[i] - shownPeak[i]) > 0.3f)
            {
                due = true;
                shownLevel[i] = level[i];
                shownPeak[i] = peak[i];
            }
        }
    }

    // The clip outline and the badge lie outside the bar region, so a change of either needs the
    // whole component; moving ladder bars need just their part.
    if (fullRepaint || (due && segmented))
        repaint();
    else if (due)
        repaint(ladderBarRepaintArea());

    if (onLevelChanged && !(silent && lastReportedLevel == 0.0f))
    {
        float m = 0.0f;
        for (int c = 0; c < channels; ++c)
            m = juce::jmax(m, fractionForDb(level[(size_t) c]));
        // The listener gets the loudest channel's fraction in coarse steps. The second condition
        // covers the end of a fade: from 0.05 to 0.015 is a change of only 0.035, but it is still
        // reported, so the listener is not left at 0.05.
        if (std::abs(m - lastReportedLevel) > 0.04f || (m < 0.02f && lastReportedLevel > 0.02f))
        {
            lastReportedLevel = m;
            onLevelChanged(m);
        }
    }
    // Shown values may stop a hair above the floor (they follow in steps):
    // with nothing coming in and nothing left to draw, the meter rests.
    return moving || fullRepaint || due;
}

juce::Rectangle<int> LevelMeter::ladderBarRepaintArea() const noexcept
{
    const int w = getWidth(), h = getHeight();
    // The top margin equals the badge row plus its 1 px spacer in ladderLayout(): 9 + 1 when
    // narrow, 12 + 1 otherwise. With peak values shown the region runs down to the bottom edge,
    // since that row changes with the peaks.
    const int t = hasBadge() ? (w <= 30 ? 10 : 13) : 1;
    const int b = (showChannelLabels && channels == 2 && !showPeakValues) ? 13 : 1;
    juce::Rectangle<int> area(1, t, w - 2, h - t - b);
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return getLocalBounds();
    return area;
}

//==============================================================================
LevelMeter::SegmentLayout LevelMeter::segmentLayout() const noexcept
{
    // Sizes scale with uiScale but have lower limits, so small meters stay legible. Both
    // segmentStateFor() and paintSegmented() take their geometry from here, which keeps the change
    // test in line with the picture.
    SegmentLayout s;
    const float u = uiScale;
    auto area = getLocalBounds().toFloat();
    const float gap = channels == 2 ? juce::jmax(6.0f * u, 2.0f) : 0.0f;
    if (showChannelLabels && channels == 2)
        s.labelRow = area.removeFromBottom(juce::jmin(area.getHeight(), juce::jmax(20.0f * u, 12.0f)));
    s.barArea = area;
    s.segmentHeight = juce::jmax(7.0f * u, 3.0f);
    const float segGap = juce::jmax(3.0f * u, 1.5f);
    s.pitch = s.segmentHeight + segGap;
    // The topmost segment needs no gap above it, so one gap is added before dividing: at scale 1 a
    // height of 200 gives 203 / 10, hence 20 segments. At least one remains however low the meter
    // is.
    s.count = juce::jmax((int) ((area.getHeight() + segGap) / s.pitch), 1);
    const float barWidth = (area.getWidth() - gap * (float) (channels - 1)) / (float) channels;
    for (int c = 0; c < channels; ++c)
        s.bars[(size_t) c] = {area.getX() + (float) c * (barWidth + gap), area.getY(), barWidth, area.getHeight()};
    return s;
}

// Reduces a channel to what the segmented look would draw, so that tick() can skip repaints in
// which no pixel would differ. The lit test must match the one in paintSegmented().
LevelMeter::SegmentState LevelMeter::segmentStateFor(int channel) const noexcept
{
    const auto s = segmentLayout();
    const auto i = (size_t) channel;
    const float barH = s.barArea.getHeight();
    SegmentState st;
    st.litCount = 0;
    if (barH > 0.0f && level[i] > -59.95f)
        for (int k = 0; k < s.count; ++k)
        {
            // A segment lights once the level reaches its lower edge: with a pitch of 10 in a
            // height of 200, segment 5 starts at fraction 0.25. The 0.01 dB of slack absorbs
            // rounding at the edge.
            const float fb = (float) k * s.pitch / barH;
            if (level[i] + 0.01f >= dbForFraction(fb))
                st.litCount = k + 1;
        }
    // -1 means that no peak line is drawn.
    st.peakY = peak[i] > -59.5f ? s.barArea.getBottom() - fractionForDb(peak[i]) * barH : -1.0f;
    st.peakAtCeiling = peak[i] >= -0.05f;
    return st;
}

void LevelMeter::paint(juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    if (segmented)
        paintSegmented(g);
    else
        paintLadder(g);
}

void LevelMeter::paintSegmented(juce::Graphics& g)
{
    const auto s = segmentLayout();
    const float barH = s.barArea.getHeight();
    const float bottom = s.barArea.getBottom();
    for (int c = 0; c < channels; ++c)
    {
        const auto i = (size_t) c;
        const auto bar = s.bars[i];
        for (int k = 0; k < s.count; ++k)
        {
            const float segBottom = bottom - (float) k * s.pitch;
            const juce::Rectangle<float> seg(bar.getX(), segBottom - s.segmentHeight, bar.getWidth(), s.segmentHeight);
            const float fb = barH > 0.0f ? (bottom - segBottom) / barH : 0.0f;
            const float fm = barH > 0.0f ? (bottom - seg.getCentreY()) / barH : 0.0f;
            const bool lit = level[i] > -59.95f && level[i] + 0.01f >= dbForFraction(fb);
            // The colour goes by the height of the segment's centre, not by the level. With 20
            // segments in a height of 200, number 11 (0.57) is green, 12 (0.62) amber and 17
            // (0.87) red.
            auto colour = fm >= 0.82f ? argb(0xfff2495c) : fm >= 0.6f ? argb(0xfff4b73b) : argb(0xff2fcb74);
            g.setColour(lit ? colour : colour.withAlpha(0.12f));
            g.fillRoundedRectangle(seg, juce::jmax(0.18f * s.segmentHeight, 1.0f));
        }
        if (peak[i] > -59.5f)
        {
            const float y = bottom - fractionForDb(peak[i]) * barH;
            // Clipping to the bar area cuts off the half of the line that would stick out at full
            // scale or at the floor.
            auto line = juce::Rectangle<float>(bar.getX(), y - 1.0f, bar.getWidth(), 2.0f).getIntersection(s.barArea);
            g.setColour(peak[i] >= -0.05f ? argb(0xfff2495c) : juce::Colours::white.withAlpha(0.85f));
            g.fillRect(line);
        }
    }
    if (clip)
    {
        g.setColour(argb(0xffff1744).withAlpha(0.9f));
        g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(0.75f), 3.0f, 1.5f);
    }
    if (!s.labelRow.isEmpty())
    {
        // The label row is filled in only for two channels, so both bars exist here.
        g.setColour(argb(0xffa3a1ad));
        g.setFont(boldFont(juce::jmax(14.0f * uiScale, 9.0f)));
        const char* names[2] = {"L", "R"};
        for (int c = 0; c < 2; ++c)
        {
            const auto bar = s.bars[(size_t) c];
            g.drawText(names[c], juce::Rectangle<float>(bar.getX(), s.labelRow.getY(), bar.getWidth(), s.labelRow.getHeight()),
                       juce::Justification::centred, false);
        }
    }
}

//==============================================================================
juce::String LevelMeter::getBadgeText() const
{
    const int w = getWidth();
    // A badge this narrow is a plain coloured strip. Otherwise a warning takes precedence over a
    // clip, and the shortened wording appears only on an unlit badge without a provider.
    if (!hasBadge() || w <= 30)
        return {};
    if (clip && !warning)
        return "CLIP";
    if (warningProvider)
        return "LIM";
    return w < 50 ? "CL" : "CLIP";
}

juce::String LevelMeter::peakText(float peakDb) { return juce::String::fromUTF8(peakTextUtf8(peakDb).data()); }

// Formatted as juce::String (value, 1) does (fixed, one decimal), without a heap string.
MeterTextCache::Text LevelMeter::peakTextUtf8(float peakDb) noexcept
{
    if (peakDb <= -59.5f)
        return meterText("%s", "\xe2\x88\x92\xe2\x88\x9e");
    // Values from zero up carry a plus sign: 0.04 reads +0.0 and -3.26 reads -3.3.
    return meterText(peakDb >= 0.0f ? "+%.1f" : "%.1f", (double) peakDb);
}

juce::Colour LevelMeter::ladderColourForDb(float db) noexcept
{
    struct Band
    {
        float from, to;
        juce::uint32 low, high;
    };
    // Ordered from loud to quiet, because the first band whose lower end is reached wins.
    // Neighbours share the colour at their common edge, so the ramp has no steps below 0 dB. At
    // -10.5 dB the second band is a quarter of the way up, which smoothstep turns into a 16 %
    // blend.
    static const Band bands[] = {{-6.0f, 0.0f, 0xffef4055, 0xffffb020},
                                 {-12.0f, -6.0f, 0xffb6263b, 0xffef4055},
                                 {-30.0f, -12.0f, 0xff741829, 0xffb6263b},
                                 {-60.0f, -30.0f, 0xff43101a, 0xff741829}};
    if (db >= 0.0f)
        return argb(0xffff1744);
    for (const auto& b : bands)
        if (db >= b.from)
            return argb(b.low).interpolatedWith(argb(b.high), smoothstep((db - b.from) / (b.to - b.from)));
    return argb(0xff43101a);
}

LevelMeter::LadderLayout LevelMeter::ladderLayout() const noexcept
{
    LadderLayout l;
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight();
    l.narrow = w <= 30.0f;
    const float m = channels == 1 ? 3.0f : 5.0f;
    const float badge = hasBadge() ? 13.0f : 0.0f;
    bool keepLabel = showChannelLabels && channels == 2;
    bool keepPeak = showPeakValues && channels == 2;
    // Evaluated anew after each row is dropped. A stereo meter with badge, labels and peak values
    // needs 53 px besides the bars: at a height of 40 that leaves -13, without the peak row 4, and
    // without the labels 17, so the bars alone survive.
    auto barsLeft = [&] { return h - (2.0f * m + badge + (keepLabel ? 13.0f : 0.0f) + (keepPeak ? 17.0f : 0.0f)); };
    if (keepPeak && barsLeft() < 12.0f)
        keepPeak = false;
    if (keepLabel && barsLeft() < 12.0f)
        keepLabel = false;
    l.barsDrawn = barsLeft() >= 3.0f;

    auto area = bounds;
    // The labels are cut off first and so end up below the peak row. The background is taken
    // before the badge is removed and therefore lies behind it.
    if (keepLabel)
        l.labelRow = area.removeFromBottom(juce::jmin(area.getHeight(), 13.0f));
    if (keepPeak)
        l.peakRow = area.removeFromBottom(juce::jmin(area.getHeight(), 17.0f));
    l.background = area;

    if (hasBadge())
    {
        const float rowH = juce::jmin(area.getHeight(), l.narrow ? 9.0f : 12.0f);
        const auto row = area.removeFromTop(rowH);
        l.badge = row.reduced(l.narrow ? 2.5f : 4.0f, l.narrow ? 2.0f : 2.5f);
        area.removeFromTop(juce::jmin(area.getHeight(), 1.0f));
    }
    if (showScale && w >= 34.0f)
        l.scaleColumn = area.removeFromLeft(juce::jmin(w, 14.0f));

    const float inset = l.narrow ? 1.5f : (channels == 1 ? 2.0f : 2.5f);
    auto inner = area.reduced(inset);
    l.barArea = inner;
    if (channels == 1)
        l.bars[0] = inner;
    else
    {
        const float gap = 1.5f;
        // A stereo pair is held at 31 px, or 35 px from an inner width of 52 on, and centred; 31
        // px gives two bars of 14.75. The bar area shrinks to the pair, so ticks and the ceiling
        // line do not run past the bars.
        float pair = inner.getWidth();
        if (pair > 31.0f)
            pair = inner.getWidth() >= 52.0f ? 35.0f : 31.0f;
        const float x = inner.getCentreX() - pair * 0.5f;
        const float bw = (pair - gap) * 0.5f;
        l.bars[0] = {x, inner.getY(), bw, inner.getHeight()};
        l.bars[1] = {x + bw + gap, inner.getY(), bw, inner.getHeight()};
        l.barArea = {x, inner.getY(), pair, inner.getHeight()};
    }
    return l;
}

int LevelMeter::ladderBackdropKey() const noexcept
{
    // Everything besides the size and the clip/warning state that moves the
    // ladder's fixed parts (some of it is set directly by the owner).
    return (showScale ? 1 : 0) | (showPeakValues ? 2 : 0) | (showChannelLabels ? 4 : 0) | (hasBadge() ? 8 : 0)
           | (warningProvider ? 16 : 0) | (channels << 5);
}

// Its result is cached, so it may depend only on the size, the clip and warning flags and what
// ladderBackdropKey() covers. Anything else read here, such as a level, would freeze in the
// picture.
void LevelMeter::paintLadderBackdrop(juce::Graphics& g, const LadderLayout& l) const
{
    // Background and outline.
    {
        juce::ColourGradient grad(argb(0xff151014), l.background.getX(), l.background.getY(), argb(0xff050607),
                                  l.background.getRight(), l.background.getBottom(), true);
        g.setGradientFill(grad);
        g.fillRoundedRectangle(l.background, 4.0f);
        const auto outline = l.background.withSizeKeepingCentre(l.background.getWidth() - 1.0f,
                                                                 l.background.getHeight() - 1.0f);
        if (clip)
        {
            g.setColour(argb(0xffff1744).withAlpha(0.85f));
            g.drawRoundedRectangle(outline, 4.0f, 1.5f);
        }
        else
        {
            g.setColour(juce::Colours::white.withAlpha(0.028f));
            g.drawRoundedRectangle(outline, 4.0f, 0.8f);
        }
    }

    // Badge.
    if (hasBadge() && !l.badge.isEmpty())
    {
        const bool lit = clip || warning;
        // With both flags set the badge takes the warning's colours, in agreement with
        // getBadgeText().
        const bool clipState = clip && !warning;
        const auto litColour = clipState ? argb(0xffff1744) : argb(0xffffb020);
        const auto unlitColour = warningProvider ? argb(0xff2e2718) : argb(0xff3a2226);
        g.setColour(lit ? litColour : unlitColour);
        g.fillRoundedRectangle(l.badge, l.narrow ? 2.2f : 3.0f);
        if (lit)
        {
            g.setColour(litColour.withAlpha(0.38f));
            g.drawRoundedRectangle(l.badge.expanded(1.2f), l.narrow ? 3.0f : 4.0f, 1.3f);
        }
        const auto text = getBadgeText();
        if (text.isNotEmpty())
        {
            auto font = boldFont(7.5f);
            font.setExtraKerningFactor(0.08f);
            g.setFont(font);
            g.setColour(!lit ? juce::Colours::white.withAlpha(0.34f)
                        : clipState ? juce::Colours::white
                                    : argb(0xff1a1207));
            g.drawText(text, l.badge, juce::Justification::centred, false);
        }
    }

    if (!l.barsDrawn)
        return;

    // Empty bars.
    const float barH = l.barArea.getHeight();
    for (int c = 0; c < channels; ++c)
    {
        const auto bar = l.bars[(size_t) c];
        const float bw = bar.getWidth();
        if (bw <= 0.0f || barH <= 0.0f)
            continue;
        g.setGradientFill(juce::ColourGradient(argb(0xff1b0d12), bar.getX(), bar.getY(), argb(0xff07080a),
                                               bar.getRight(), bar.getY(), false));
        const float corner = juce::jmin(0.24f * bw, 2.0f);
        g.fillRoundedRectangle(bar, corner);
        g.setColour(juce::Colours::white.withAlpha(0.03f));
        g.drawRoundedRectangle(bar.reduced(0.35f), corner, 0.7f);
    }

    // Scale column (beside the bars, so it may be drawn before them).
    if (!l.scaleColumn.isEmpty())
    {
        const float bottom = l.barArea.getBottom();
        g.setFont(juce::Font(7.0f));
        g.setColour(juce::Colours::white.withAlpha(0.44f));
        // Each number's box is 8 px high and begins 4 px above its level, which centres the text
        // on it.
        for (float db : {0.0f, -6.0f, -12.0f, -24.0f, -40.0f})
            g.drawText(juce::String((int) db),
                       juce::Rectangle<float>(l.scaleColumn.getX(), bottom - fractionForDb(db) * barH - 4.0f,
                                              l.scaleColumn.getWidth() - 1.0f, 8.0f),
                       juce::Justification::centredRight, false);
    }

    // Channel labels (below the bars).
    if (!l.labelRow.isEmpty())
    {
        g.setFont(boldFont(10.0f));
        g.setColour(juce::Colours::white.withAlpha(0.45f));
        const char* names[2] = {"L", "R"};
        for (int c = 0; c < channels; ++c)
        {
            const auto bar = l.bars[(size_t) c];
            g.drawText(names[c], juce::Rectangle<float>(bar.getCentreX() - 8.0f, l.labelRow.getY(), 16.0f, l.labelRow.getHeight()),
                       juce::Justification::centred, false);
        }
    }
}

// Per frame: one blit of the fixed parts, then only solid rectangles and
// cached readout images, so the steady repaint allocates nothing here.
void LevelMeter::paintLadder(juce::Graphics& g)
{
    const auto l = ladderLayout();

    const int key = ladderBackdropKey();
    // The cache is handed only size and state when drawing, so a change of any other option has to
    // empty it here.
    if (key != ladderBackdropLayout)
    {
        ladderBackdrop.clear();
        ladderBackdropLayout = key;
    }
    const int state = (clip ? 1 : 0) | (warning ? 2 : 0);
    ladderBackdrop.draw(g, getWidth(), getHeight(), state,
                        [this, &l](juce::Graphics& layer, int) { paintLadderBackdrop(layer, l); });

    if (!l.barsDrawn)
        return;

    const float top = l.barArea.getY();
    const float barH = l.barArea.getHeight();
    const float bottom = l.barArea.getBottom();
    auto yForDb = [&](float db) { return bottom - fractionForDb(db) * barH; };

    // Peak-value row.
    if (!l.peakRow.isEmpty())
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto bar = l.bars[(size_t) c];
            const float p = peak[(size_t) c];
            const auto box = juce::Rectangle<float>(bar.getX() - 0.75f, l.peakRow.getY(), bar.getWidth() + 1.5f,
                                                    l.peakRow.getHeight())
                                 .toNearestInt();
            peakTexts.setLayout(peakFont, box.getWidth(), box.getHeight(), 0.72f);
            // Red begins at -0.05 dB, about where the readout rounds to zero, and the peak line
            // below uses the same limit.
            peakTexts.draw(g, peakTextUtf8(p), p >= -0.05f ? argb(0xffff1744) : juce::Colours::white.withAlpha(0.72f),
                           box.getPosition());
        }
    }

    // Lit and unlit stripes and the peak line over the empty bars.
    for (int c = 0; c < channels; ++c)
    {
        const auto i = (size_t) c;
        const auto bar = l.bars[i];
        const float bw = bar.getWidth();
        if (bw <= 0.0f || barH <= 0.0f)
            continue;

        const float sh = bw < 9.0f ? 1.12f : 1.28f;
        const float pitch = sh + 0.5f;
        // The last stripe needs no gap after it: bars 100 px high with a pitch of 1.78 get 100.5 /
        // 1.78, so 56 stripes.
        const int count = juce::jmax(1, (int) ((barH + 0.5f) / pitch));
        for (int k = 0; k < count; ++k)
        {
            const float stripeBottom = bottom - (float) k * pitch;
            const juce::Rectangle<float> stripe(bar.getX(), stripeBottom - sh, bw, sh);
            const float fb = (bottom - stripeBottom) / barH;
            const float fm = (bottom - stripe.getCentreY()) / barH;
            const bool lit = level[i] > -59.95f && level[i] + 0.01f >= dbForFraction(fb);
            if (!lit)
            {
                g.setColour(argb(0xff140d10));
                g.fillRect(stripe);
                continue;
            }
            // Colour and brightness follow the stripe's own height, so a rising level uncovers
            // more stripes without recolouring those already lit.
            const auto colour = ladderColourForDb(dbForFraction(fm)).withMultipliedBrightness(0.62f + 0.38f * fm);
            if (fm > 0.42f)
            {
                // A faint, slightly larger rectangle goes under the stripe, leaving a glow at its
                // rim that grows from 3.5 % opacity at this height to about 10 % at the top.
                g.setColour(colour.withAlpha(0.035f + 0.12f * (fm - 0.42f)));
                g.fillRect(stripe.getX() - 0.55f, stripe.getY() - 0.25f, stripe.getWidth() + 1.1f,
                           stripe.getHeight() + 0.5f);
            }
            g.setColour(colour);
            g.fillRect(stripe);
            if (sh > 1.0f)
            {
                g.setColour(juce::Colours::white.withAlpha(0.075f + 0.085f * fm));
                g.fillRect(stripe.withHeight(juce::jmin(0.24f * sh, 0.55f)));
            }
        }

        if (peak[i] > -59.5f)
        {
            const float y = yForDb(peak[i]);
            g.setColour(peak[i] >= -0.05f ? argb(0xffff1744) : juce::Colours::white);
            g.fillRect(juce::Rectangle<float>(bar.getX(), y - 0.9f, bw, 1.8f).getIntersection(bar));
        }
    }

    // Scale ticks and the -1 dB ceiling line across the bars.
    g.setColour(juce::Colours::white.withAlpha(0.28f));
    for (float db : {-3.0f, -6.0f, -12.0f, -30.0f, -48.0f})
    {
        // Keeps the 1 px tick inside the bars. The inner maximum stops the upper limit from
        // dropping under the lower one when the bars are less than 1 px high.
        const float y = juce::jlimit(top, juce::jmax(top, bottom - 1.0f), yForDb(db) - 0.5f);
        g.fillRect(l.barArea.getX(), y, l.barArea.getWidth(), 1.0f);
    }
    // Drawn last, so it lies over the stripes and any peak line at the same height.
    g.setColour(argb(0xffffd740).withAlpha(0.85f));
    g.fillRect(juce::Rectangle<float>(l.barArea.getX(), yForDb(-1.0f) - 1.1f, l.barArea.getWidth(), 2.2f)
                   .getIntersection(l.barArea));
}
