#pragma once

#include "engine/EngineParameters.h"
#include "engine/VelocityCurve.h"

#include <juce_core/juce_core.h>

// The engine's keyboard response: the choice between the five fixed velocity
// curves and the drawn curve (the `velcurve` and `velcustomon` parameters), the
// drawn curve with the table the MIDI pass reads, the eleven presets that set
// both, and the user's own curve text kept with the state ("velmine").
//
// Thread contract: message thread, except the drawn curve's table, which the
// audio thread reads without a lock (DrawnVelocityCurve publishes each entry
// atomically).
class KeyboardResponse
{
public:
    // The global parameters the response reads and sets; they must outlive it.
    explicit KeyboardResponse(const tavrel::engine::GlobalParameters& globals) noexcept : globals(globals) {}

    // 0..4: the velcurve choices; 5: the drawn curve. Notifies the host of
    // every parameter it changes.
    void setKeyboardResponse(int response);
    // Applies preset 0..10 (clamped); a preset that uses the drawn curve
    // installs `editorPoints` first.
    void applyKeyboardResponsePreset(int presetIndex, const VelocityCurvePoints& editorPoints);

    // Installs `points` (normalised) as the drawn curve and its table.
    void buildVelocityTable(const VelocityCurvePoints& points) noexcept;
    VelocityCurvePoints getDrawnVelocityCurve() const noexcept { return drawnCurve.points(); }
    const DrawnVelocityCurve& getDrawnCurveTable() const noexcept { return drawnCurve; }

    // The user's own curve text, stored and given back unchanged.
    juce::String getUserVelocityCurveText() const { return userVelocityCurveText; }
    void setUserVelocityCurveText(const juce::String& text) { userVelocityCurveText = text; }

    // The drawn curve's text form ("in:out" pairs) and table.
    static VelocityCurvePoints parseVelocityPoints(const juce::String& text);
    static VelocityCurvePoints normalizeVelocityPoints(const VelocityCurvePoints& points);
    static VelocityCurvePoints defaultVelocityPoints();
    static VelocityTable velocityPointsToTable(const VelocityCurvePoints& points);
    static juce::String formatVelocityPoints(const VelocityCurvePoints& points);

private:
    const tavrel::engine::GlobalParameters& globals;
    DrawnVelocityCurve drawnCurve;
    juce::String userVelocityCurveText;

    JUCE_DECLARE_NON_COPYABLE(KeyboardResponse)
};
