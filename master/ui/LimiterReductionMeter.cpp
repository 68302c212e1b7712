/*
 * Turns a stream of gain-reduction readings, in dB and zero or negative, into a falling-stripe
 * gauge with a number under it. Each tick reads the source, moves the live and peak values by
 * fixed steps, and requests a repaint only when they have left the last shown values. Painting
 * changes none of those values: it takes its geometry from one layout helper, draws the backdrop
 * for the active state, then puts reading, stripes, peak marker and scale marks on top. The tick's
 * return value tells the frame driver whether there is still movement to follow.
 */
#include "master/ui/LimiterReductionMeter.h"

#include "master/MasterProcessor.h"
#include "master/ui/detail/MeterShowing.h"

#include <cmath>

namespace
{
juce::Colour reductionArgb(juce::uint32 c) { return juce::Colour(c); }
// Depth in dB at the bottom edge of the bar. Stripes, peak marker and scale marks all divide by
// it, so they stay aligned if it changes.
constexpr float scaleDepthDb = 16.0f;
} // namespace

// The lambda keeps a reference to master, so the processor must outlive this meter.
LimiterReductionMeter::LimiterReductionMeter(MasterProcessor& master)
    : LimiterReductionMeter(ReductionSource([&master] { return master.getGainReductionDb(); }))
{
}

LimiterReductionMeter::LimiterReductionMeter(ReductionSource source) : reductionSource(std::move(source))
{
    // Per-second rates become per-tick steps: at 45 ticks a second, 28 dB/s is about 0.62 dB a
    // tick and a 1.2 s hold is 54 ticks.
    releasePerTick = 28.0f / (float) refreshHz;
    peakReleasePerTick = 16.0f / (float) refreshHz;
    peakHoldTicks = juce::roundToInt((float) refreshHz * 1.2f);
    setTooltip(juce::String(juce::CharPointer_UTF8(
        "REDU\xc3\x87\xc3\x83O DO LIMITER (GR) \xe2\x80\x94 medidor de compress\xc3\xa3o do Master True-Peak contra distor\xc3\xa7\xc3\xa3o")));
    frames = std::make_unique<MeterFrames>(*this, [this] { return tick(); });
}

LimiterReductionMeter::~LimiterReductionMeter()
{
    // The frame callback captures this, so it is released while the members that tick() uses still
    // exist.
    frames.reset();
}

bool LimiterReductionMeter::tick()
{
    if (!meterShowing::isShowing(*this) || getWidth() <= 0 || getHeight() <= 0)
    {
        // Hiding drops the state at once, so a meter shown again starts from zero instead of
        // releasing an old value.
        reduction = peakReduction = 0.0f;
        holdCounter = 0;
        shownReduction = shownPeak = 0.0f;
        return false;
    }

    float gr = reductionSource ? reductionSource() : 0.0f;
    // A reading of minus infinity would stick, because adding the release step to it never brings
    // it back up.
    if (!std::isfinite(gr))
        gr = 0.0f;
    const float c = juce::jmin(gr, 0.0f);

    // More reduction means a more negative number, so "less than" is the attack and the release
    // climbs towards 0, where jmin stops it.
    if (c < reduction)
        reduction = c;
    else
        reduction = juce::jmin(reduction + releasePerTick, 0.0f);

    if (c < peakReduction)
    {
        peakReduction = c;
        // Only a strictly deeper reading restarts the hold; an equal one lets it run down.
        holdCounter = peakHoldTicks;
    }
    else if (holdCounter > 0)
        --holdCounter;
    else
        peakReduction = juce::jmin(peakReduction + peakReleasePerTick, 0.0f);

    const bool moved = std::abs(reduction - shownReduction) > 0.08f || std::abs(peakReduction - shownPeak) > 0.08f;
    // Catches a last step too small for the 0.08 dB threshold: going from a shown -0.05 to 0 would
    // otherwise leave the old picture standing.
    const bool returned = (reduction == 0.0f && shownReduction != 0.0f) || (peakReduction == 0.0f && shownPeak != 0.0f);
    if (moved || returned)
    {
        shownReduction = reduction;
        shownPeak = peakReduction;
        repaint();
    }
    return c < 0.0f || reduction < 0.0f || peakReduction < 0.0f || moved || returned;
}

namespace
{
// The gauge's rows for its bounds: badge on top, reading at the bottom, the
// stripe bar in between (empty when too small).
struct GaugeLayout
{
    juce::Rectangle<float> bounds, badge, valueRow, bar;
    bool barDrawn = false;
};

// Rows are cut in order of priority and the bar gets what is left. At 200 high: 12 for the badge
// row, 1 gap, 17 for the reading, 170 for the bar area, so a 166 high bar. Below a height of 40 no
// bar is drawn.
GaugeLayout gaugeLayout(juce::Rectangle<float> bounds) noexcept
{
    GaugeLayout l;
    l.bounds = bounds;
    const float w = bounds.getWidth(), h = bounds.getHeight();
    auto area = bounds;
    const auto row = area.removeFromTop(juce::jmin(h, 12.0f));
    l.badge = {row.getX() + 3.0f, row.getY() + 2.0f, juce::jmax(w - 6.0f, 0.0f), juce::jmax(row.getHeight() - 4.0f, 0.0f)};
    area.removeFromTop(juce::jmin(area.getHeight(), 1.0f));
    l.valueRow = area.removeFromBottom(juce::jmin(area.getHeight(), 17.0f));
    const auto barArea = area;
    l.barDrawn = barArea.getWidth() >= 4.0f && barArea.getHeight() >= 10.0f;
    l.bar = {bounds.getX() + 2.5f, barArea.getY() + 2.0f, juce::jmax(w - 5.0f, 0.0f),
             juce::jmax(barArea.getHeight() - 4.0f, 0.0f)};
    return l;
}
} // namespace

// What is drawn here may vary only with size and isActive(), the values paint() passes to the
// backdrop; any further dependency needs its own key value.
void LimiterReductionMeter::paintBackdrop(juce::Graphics& g) const
{
    const auto l = gaugeLayout(getLocalBounds().toFloat());
    const auto bounds = l.bounds;
    const bool active = isActive();

    // Background and outline.
    g.setGradientFill(juce::ColourGradient(reductionArgb(0xff151014), bounds.getX(), bounds.getY(), reductionArgb(0xff050607),
                                           bounds.getRight(), bounds.getBottom(), true));
    g.fillRoundedRectangle(bounds, 4.0f);
    const auto outline = bounds.withSizeKeepingCentre(bounds.getWidth() - 1.0f, bounds.getHeight() - 1.0f);
    if (active)
    {
        g.setColour(reductionArgb(0xffffb020).withAlpha(0.45f));
        g.drawRoundedRectangle(outline, 4.0f, 1.2f);
    }
    else
    {
        g.setColour(juce::Colours::white.withAlpha(0.028f));
        g.drawRoundedRectangle(outline, 4.0f, 0.8f);
    }

    // "GR" badge.
    g.setColour(active ? reductionArgb(0xffffb020) : reductionArgb(0xff28241b));
    g.fillRoundedRectangle(l.badge, 2.5f);
    if (active)
    {
        g.setColour(reductionArgb(0xffffb020).withAlpha(0.35f));
        g.drawRoundedRectangle(l.badge.expanded(1.0f), 3.0f, 1.0f);
    }
    {
        juce::Font font(7.5f, juce::Font::bold);
        font.setExtraKerningFactor(0.08f);
        g.setFont(font);
        g.setColour(active ? reductionArgb(0xff1a1207) : juce::Colours::white.withAlpha(0.4f));
        g.drawText("GR", l.badge, juce::Justification::centred, false);
    }

    // Empty bar.
    if (!l.barDrawn)
        return;
    const auto bar = l.bar;
    g.setGradientFill(juce::ColourGradient(reductionArgb(0xff1b1014), bar.getX(), bar.getY(), reductionArgb(0xff08090c), bar.getRight(),
                                           bar.getY(), false));
    g.fillRoundedRectangle(bar, 2.0f);
    g.setColour(juce::Colours::white.withAlpha(0.03f));
    g.drawRoundedRectangle(bar.reduced(0.35f), 2.0f, 0.7f);
}

// Per frame: one blit of the fixed parts, then only solid rectangles (cut to
// the bar by hand: a saved clip state would allocate) and a cached reading image.
void LimiterReductionMeter::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if ((float) w < 8.0f || (float) h < 24.0f)
        return;
    const auto l = gaugeLayout(getLocalBounds().toFloat());
    const bool active = isActive();
    backdrop.draw(g, w, h, active ? 1 : 0, [this](juce::Graphics& layer, int) { paintBackdrop(layer); });

    // Reading.
    const auto valueBox = l.valueRow.toNearestInt();
    readings.setLayout(readingFont, valueBox.getWidth(), valueBox.getHeight(), 0.75f);
    readings.draw(g, reductionTextUtf8(reduction),
                  !active ? juce::Colours::white.withAlpha(0.45f)
                  : reduction <= -6.0f ? reductionArgb(0xffff1744)
                                       : reductionArgb(0xffffb020),
                  valueBox.getPosition());

    // Stripes.
    if (!l.barDrawn)
        return;
    const auto bar = l.bar;
    const float barH = bar.getHeight();
    if (barH <= 0.0f)
        return;
    const auto clip = bar.toNearestIntEdges().toFloat();
    auto fill = [&g, clip](juce::Rectangle<float> r) { g.fillRect(r.getIntersection(clip)); };
    // A stripe is 1.3 high with a 0.55 gap. The last one needs no gap, hence the added 0.55: a 166
    // high bar holds 90.
    const int count = juce::jmax((int) ((barH + 0.55f) / 1.85f), 1);
    for (int k = 0; k < count; ++k)
    {
        const juce::Rectangle<float> stripe(bar.getX(), bar.getY() + (float) k * 1.85f, bar.getWidth(), 1.3f);
        const float db = -scaleDepthDb * (stripe.getCentreY() - bar.getY()) / barH;
        const auto colour = db > -3.0f ? reductionArgb(0xffffb020) : db > -6.0f ? reductionArgb(0xffff8810) : reductionArgb(0xffff1744);
        // Stripes light from the top down to the current depth: at -8 dB in a 166 high bar, the
        // first 45 of 90. The second test keeps the top stripe dark for traces such as -0.05 dB.
        const bool lit = reduction <= db + 0.05f && reduction < -0.1f;
        if (lit)
        {
            g.setColour(colour.withAlpha(0.15f));
            fill({stripe.getX() - 0.5f, stripe.getY() - 0.2f, stripe.getWidth() + 1.0f, stripe.getHeight() + 0.4f});
            g.setColour(colour);
            fill(stripe);
            g.setColour(juce::Colours::white.withAlpha(0.16f));
            fill(stripe.withHeight(0.5f));
        }
        else
        {
            g.setColour(reductionArgb(0xff1d191d));
            fill(stripe);
        }
    }
    if (peakReduction < -0.1f)
    {
        // Peaks deeper than 16 dB stay at the bottom edge, where the cut to the bar leaves the
        // marker's upper half visible.
        const float y = bar.getY() + juce::jmin(-peakReduction / scaleDepthDb, 1.0f) * barH;
        g.setColour(juce::Colours::white);
        fill(juce::Rectangle<float>(bar.getX(), y - 0.9f, bar.getWidth(), 1.8f).getIntersection(bar));
    }

    g.setColour(juce::Colours::white.withAlpha(0.22f));
    for (float db : {0.0f, -3.0f, -6.0f, -12.0f})
    {
        const float y = bar.getY() + std::abs(db) / scaleDepthDb * barH;
        g.fillRect(bar.getX(), y, 3.0f, 1.0f);
        g.fillRect(bar.getRight() - 3.0f, y, 3.0f, 1.0f);
    }
}

juce::String LimiterReductionMeter::reductionText(float db)
{
    return juce::String::fromUTF8(reductionTextUtf8(db).data());
}

// Formatted as juce::String (value, 1) does (fixed, one decimal), without a heap string.
MeterTextCache::Text LimiterReductionMeter::reductionTextUtf8(float db) noexcept
{
    // Without the threshold, a value such as -0.04 would print as "-0.0".
    return db <= -0.1f ? meterText("%.1f", (double) db) : meterText("%s", "0.0");
}
