/*
 * Copies engine state into the canvas on a timer and repaints what changed. tick runs pollEngine
 * first, then tends the tile strips, the LIVE summary and the automatic store. pollEngine compares
 * engine values with the copies the canvas holds, collects what moved in flags, and chooses the
 * next timer rate from whether anything still animates. Both return at once while the canvas is
 * closing.
 */
#include "nord/ui/canvas/PanelPoll.h"

#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "studio/PianoVisualState.h"

#include <cmath>

namespace tavreldaw::nord
{
// Maps design rectangles, widened by grow, to component pixels and returns their union rounded
// outwards, so no partly covered edge pixel stays stale. At a panel width of 1065 the factor e is
// 0.5, so x 121 with grow 2 lands 49 pixels right of the panel's left edge.
juce::Rectangle<int> PanelPoll::areaOfControls(std::initializer_list<int> ids, float grow) const
{
    const auto layout = canvas.computeLayout();
    juce::Rectangle<float> area;
    for (const int id : ids)
    {
        const auto b = faithful::boundsOf(faithful::controlTable()[(size_t) id]);
        auto panel = layout.panel;
        // In the split layout a control belongs to the keyboard panel when its centre has y 350 or
        // more, otherwise to one of two rows divided at x 1115; only the keyboard panel is
        // stretched by keyboardZoom.
        if (layout.split)
            panel = b.y + b.h * 0.5f >= 350.0f ? layout.panel
                                               : (b.x + b.w * 0.5f >= 1115.0f ? layout.lowerRow : layout.upperRow);
        const float e = panel.getWidth() / 2130.0f;
        const float v = layout.split && panel == layout.panel ? layout.keyboardZoom : 1.0f;
        const juce::Rectangle<float> r(panel.getX() + (b.x - grow - 21.0f) * e,
                                       panel.getY() + (b.y - grow - 97.0f) * e * v, (b.w + 2 * grow) * e,
                                       (b.h + 2 * grow) * e * v);
        area = area.isEmpty() ? r : area.getUnion(r);
    }
    return area.getSmallestIntegerContainer();
}

void PanelPoll::pollEngine()
{
    if (canvas.closing)
        return;
    const double now = canvas.nowMs();
    bool animating = false, keysChanged = false;
    auto* engine = canvas.processor;

    // Keys: what the engine's MIDI paths hold, sustain and strike.
    const auto visual = engine != nullptr ? engine->getPianoVisualState() : nullptr;
    for (int note = 21; note <= 108; ++note)
    {
        const auto n = (size_t) note;
        auto& flash = canvas.keyFlash[n];
        if (flash > 0.01f)
        {
            flash *= 0.84f;
            // Snapping to 0 ends the flash; decay stops at 0.01, so a small remainder would keep
            // the fast timer running for good. A flash from 1 lasts 25 polls.
            if (flash < 0.015f)
                flash = 0.0f;
            keysChanged = true;
        }
        if (visual != nullptr)
        {
            const bool down = visual->isKeyDown(note), sounding = visual->isSounding(note);
            if (down != canvas.keyDown[n] || sounding != canvas.keySustained[n])
            {
                canvas.keyDown[n] = down;
                canvas.keySustained[n] = sounding;
                keysChanged = true;
            }
            // This is a note-on count, so a key struck again between two polls still flashes
            // although its down state looks unchanged.
            const float level = (float) visual->noteOnCounts[n].load(std::memory_order_relaxed);
            if (level != canvas.keyLevel[n])
            {
                canvas.keyLevel[n] = level;
                // The first poll just records the counts, or keys played before it would all flash
                // at once.
                if (canvas.polledOnce)
                {
                    flash = 1.0f;
                    keysChanged = true;
                }
            }
        }
        if (flash > 0.0f || canvas.keyDown[n] || canvas.keySustained[n] || canvas.mouseHeldNote[n])
            animating = true;
    }
    canvas.polledOnce = true;

    // Pitch stick and modulation wheel.
    bool stickMoved = false;
    if (engine != nullptr)
    {
        auto& display = engine->getControllerDisplay();
        const float bend = display.bend.load(), wheel = display.modulation.load();
        if (std::abs(bend - canvas.pitchStick) > 0.004f || std::abs(wheel - canvas.modWheel) > 0.004f)
        {
            // While pitchBent is set the canvas keeps its own stick position; the wheel follows
            // the engine regardless.
            if (!canvas.pitchBent)
                canvas.pitchStick = bend;
            canvas.modWheel = wheel;
            stickMoved = !canvas.computeLayout().split; // the split layout does not show them
        }
        // The channel's level on the MASTER LEVEL knob.
        if (canvas.channel >= 0 && canvas.channel < 14)
            if (auto* vol = engine->channelParameters(canvas.channel).vol)
            {
                const float level = static_cast<const juce::AudioProcessorParameter&>(*vol).getValue();
                if (std::abs(level - canvas.masterLevel) > 0.003f)
                {
                    canvas.masterLevel = level;
                    canvas.repaint(areaOfControls({ faithful::MasterLevel }, 1.5f));
                }
            }
    }

    // The readout stays for 1100 ms, then fades out over 300 ms.
    if (canvas.readoutAlpha > 0.0f)
    {
        const double elapsed = now - canvas.readoutShownMs;
        // At 1250 ms, for example, the alpha is 1 - 150 / 300 = 0.5.
        const float d = elapsed <= 1100.0 ? 1.0f : (float) juce::jmax(1.0 - (elapsed - 1100.0) / 300.0, 0.0);
        if (std::abs(d - canvas.readoutAlpha) > 0.001f)
        {
            canvas.readoutAlpha = d;
            canvas.repaint();
        }
        animating = true;
    }

    // The learn bubble: a confirmed one goes after 2500 ms; a waiting one pulses.
    if (canvas.hintControl != 0 || canvas.hintText.isNotEmpty())
    {
        if (canvas.hintExpires && now - canvas.hintShownMs >= 2500.0)
        {
            canvas.hintControl = 0;
            canvas.hintText.clear();
            canvas.hintExpires = false;
        }
        // Repaints on every poll for the pulse, and once more after clearing so the bubble
        // disappears.
        canvas.repaint();
    }

    const int hz = animating || canvas.dragMode != 0 ? busyHz : idleHz;
    if (hz != canvas.timerHz)
    {
        canvas.timerHz = hz;
        canvas.startTimerHz(hz);
    }
    if (keysChanged)
    {
        const auto layout = canvas.computeLayout();
        canvas.repaint(juce::Rectangle<float>(layout.panel.getX(), layout.keyboardTop, layout.panel.getWidth(),
                                              juce::jmax(layout.panel.getBottom() - layout.keyboardTop, 0.0f))
                           .getSmallestIntegerContainer());
    }
    if (stickMoved)
        canvas.repaint(areaOfControls({ faithful::PitchStick, faithful::ModWheel }, 2.0f));
}

void PanelPoll::tick()
{
    if (canvas.closing)
        return;
    pollEngine();
    const double now = canvas.nowMs();
    // Keep the strips the current layout draws most recently used; a strip
    // nobody drew for 15 s gives its images back (its key stays).
    if (canvas.painted && canvas.isShowing())
        canvas.prepareTileStrips();
    // Must follow prepareTileStrips: a strip still on screen but last drawn over 15 s ago would
    // otherwise lose its images.
    canvas.freeIdleTiles();
    if (canvas.liveSummaryDueMs > 0.0 && now >= canvas.liveSummaryDueMs)
        canvas.showLiveSummary();
    // LIVE MODE keeps every edit: the store armed by the last edit runs here
    // once its time has come (it drops itself when another program is active).
    if (canvas.autoStoreDue())
        canvas.flushAutoStore();
}
} // namespace tavreldaw::nord
