/*
 * Folds two parameters into one response number, where 5 means `velcustomon` is on and 0 to 4 is
 * the `velcurve` index, and writes a parameter only when its value differs; curve work is passed
 * on to the `velocity` functions.
 */
#include "engine/KeyboardResponse.h"

using namespace tavrel::engine;

void KeyboardResponse::setKeyboardResponse(int response)
{
    // 5 leaves `velcurve` alone, so the last fixed choice stays stored beneath the drawn curve.
    // Other values are clamped: 7 becomes 4.
    if (response != 5)
    {
        response = juce::jlimit(0, 4, response);
        if (readChoice(globals.velcurve, 2) != response)
            setParameterValue(globals.velcurve, (float) response);
    }
    const bool drawn = response == 5;
    if (drawn != readBool(globals.velcustomon, false))
        setParameterValue(globals.velcustomon, drawn ? 1.0f : 0.0f);
}

void KeyboardResponse::applyKeyboardResponsePreset(int presetIndex, const VelocityCurvePoints& editorPoints)
{
    const auto& preset = velocity::keyboardResponsePresets()[(size_t) juce::jlimit(0, 10, presetIndex)];
    // Done before the comparison below, so new points are installed even when the drawn curve is
    // already selected.
    if (preset.mode == -1)
        buildVelocityTable(editorPoints);
    const int wanted = preset.mode == -1 ? 5 : preset.mode;
    // With `velcustomon` on and `velcurve` at 2, this gives 5; a preset wanting 2 then only
    // switches `velcustomon` off.
    const int current = readBool(globals.velcustomon, false) ? 5 : readChoice(globals.velcurve, 2);
    if (wanted != current)
        setKeyboardResponse(wanted);
}

void KeyboardResponse::buildVelocityTable(const VelocityCurvePoints& points) noexcept
{
    velocity::install(drawnCurve, points);
}

VelocityCurvePoints KeyboardResponse::parseVelocityPoints(const juce::String& text) { return velocity::parse(text); }
VelocityCurvePoints KeyboardResponse::normalizeVelocityPoints(const VelocityCurvePoints& p) { return velocity::normalize(p); }
VelocityCurvePoints KeyboardResponse::defaultVelocityPoints() { return velocity::defaultPoints(); }
VelocityTable KeyboardResponse::velocityPointsToTable(const VelocityCurvePoints& p) { return velocity::toTable(p); }
juce::String KeyboardResponse::formatVelocityPoints(const VelocityCurvePoints& p) { return velocity::format(p); }
