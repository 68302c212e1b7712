// Where the two on-screen pedals stand in Full Nord mode, and the pad pedal's
// link to the engine's continuous pad.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/TimbresProcessor.h"

#include <cmath>

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

bool Overlay::hasPadEngine() const
{
    return processor.getHost()->hasContinuousPad();
}

bool Overlay::searchPedalPlacement(bool reverbShown, bool padShown, juce::Rectangle<int>& reverbBox,
                                   juce::Rectangle<int>& padBox)
{
    bool fellBack = false;
    const int panelTop = canvas.getY() + (int) std::floor(canvas.panelBounds().getY());
    const auto boxes = pedalplacement::searchPlacement(canvas.pedalRegions(), canvas.getBounds(), panelTop, reverbShown,
                                                       padShown, &fellBack);
    reverbBox = boxes.reverb;
    padBox = boxes.pad;
    return !fellBack;
}

void Overlay::placePedals()
{
    // 1. Which pedals show, and the buttons that switch them.
    const bool padShown = hasPadEngine() && padPedalShown;
    const bool reverbShown = reverbPedalShown;
    setSkinnedToggle(reverbButton, reverbPedalShown || (pedalsCombined && padShown), true);
    setSkinnedToggle(padButton, padShown, true);
    reverbPedal.setVisible(reverbShown);
    padPedal.setVisible(padShown);

    // 2-5. The default boxes, or the region search when one is too small.
    auto boxes = pedalplacement::defaultBoxes(canvas.pedalArea(), reverbShown, padShown);
    const bool searchUsed = (reverbShown && pedalplacement::tooSmallForDefault(boxes.reverb))
                            || (padShown && pedalplacement::tooSmallForDefault(boxes.pad));
    if (searchUsed)
        searchPedalPlacement(reverbShown, padShown, boxes.reverb, boxes.pad);

    // 8. Positions: a dragged pedal's stored place wins; everything stays in the canvas.
    const auto canvasBounds = canvas.getBounds();
    padPedal.dragArea = canvasBounds;
    reverbPedal.dragArea = canvasBounds;
    auto place = [&](juce::Component& pedal, juce::Rectangle<int> box, juce::Point<float> stored) {
        if (pedal.isMouseButtonDown())
            return;
        if (stored.x >= 0.0f)
            box.setPosition(juce::roundToInt((float) getWidth() * stored.x),
                            juce::roundToInt((float) getHeight() * stored.y));
        pedal.setBounds(box.constrainedWithin(canvasBounds));
    };
    if (reverbShown)
        place(reverbPedal, boxes.reverb, reverbPedalPosition);
    if (padShown)
        place(padPedal, boxes.pad, padPedalPosition);

    // 9. How far right the pedals reach, so the two-row panel can stand clear of them.
    bool changed = searchUsed != canvas.obstacleActive;
    canvas.obstacleActive = searchUsed;
    if (canvas.computeLayout().split)
    {
        int right = canvasBounds.getX();
        if (reverbShown)
            right = juce::jmax(right, boxes.reverb.constrainedWithin(canvasBounds).getRight());
        if (padShown)
            right = juce::jmax(right, boxes.pad.constrainedWithin(canvasBounds).getRight());
        const float extent = (float) (right - canvasBounds.getX());
        if (std::abs(extent - canvas.obstacleRight) >= 0.5f)
        {
            canvas.obstacleRight = extent;
            changed = true;
        }
    }
    if (changed)
        canvas.repaint();

    // Where the pedals went, for a run's log (the pad pedal's A key is where a
    // run's click switches the pad on).
    if (isShowing())
    {
        auto rect = [](const juce::Component& c) {
            const auto b = c.isVisible() ? c.getBounds() : juce::Rectangle<int>();
            return juce::String(b.getX()) + "," + juce::String(b.getY()) + "," + juce::String(b.getWidth()) + ","
                   + juce::String(b.getHeight());
        };
        const auto origin = localPointToGlobal(juce::Point<int>());
        const auto keyA = padPedal.getPosition() + padPedal.layout().keys[9].getCentre().roundToInt();
        juce::Logger::writeToLog("NORD_PEDAIS: origin=" + juce::String(origin.x) + "," + juce::String(origin.y)
                                 + " pad=" + rect(padPedal) + " reverb=" + rect(reverbPedal)
                                 + " padA=" + juce::String(keyA.x) + "," + juce::String(keyA.y)
                                 + " busca=" + juce::String(searchUsed ? 1 : 0));
    }
}

void Overlay::wirePadPedal()
{
    // The pedal polls the engine's pad; without a continuous-pad engine it
    // reads the neutral state.
    padPedal.getState = [this] {
        TavrelPadPedal::State s;
        if (closing || !hasPadEngine())
            return s;
        auto host = processor.getHost();
        s.key = host->currentPadKey();
        s.lastKey = host->scenePadKey();
        s.available = host->padSamplesAvailable();
        s.volume = host->padVolume() / 1.5f;
        s.cutoff = host->padCutoff();
        return s;
    };
    padPedal.onKeyChanged = [this](int key) {
        if (!closing)
            processor.getHost()->setPadKey(key);
    };
    padPedal.onValueChanged = [this](int knob, float value) {
        if (closing)
            return;
        if (knob == 0)
            processor.getHost()->setPadVolume(value * 1.5f);
        else if (knob == 1)
            processor.getHost()->setPadCutoff(value);
    };
    padPedal.onActivate = [this] {
        if (!closing)
            processor.getHost()->openPadWindow();
    };
    padPedal.onMoved = [this](juce::Point<int> topLeft) {
        if (closing)
            return;
        const float w = (float) (getWidth() < 2 ? 1 : getWidth()), h = (float) (getHeight() < 2 ? 1 : getHeight());
        padPedalPosition = { (float) topLeft.x / w, (float) topLeft.y / h };
    };
}
} // namespace tavreldaw::nord
