#pragma once

#include "engine/VelocityCurve.h"

#include <juce_graphics/juce_graphics.h>

// The curve shapes the key-response panel offers and draws. Pure functions;
// any thread.
using VelocityPoints = VelocityCurvePoints; // the engine's own record

// A ready-made response applied to one touch velocity: the same function the
// engine plays the `velcurve` choices with, so the tiles show what is heard.
int velocityPowerCurve(int velocity, int type);

// The five ready-made drawn curves (0 "Equilibrada" .. 4 "Sem extremos");
// other numbers give the default curve.
VelocityPoints customCurvePreset(int preset);

// A velocity table drawn into `area`: touch 1..127 left to right, output 1..127
// bottom to top, each entry the mean of its neighbours up to 4 away.
juce::Point<float> smoothedCurvePoint(const VelocityTable& table, juce::Rectangle<float> area, int velocity);
juce::Path buildCurvePath(const VelocityTable& table, juce::Rectangle<float> area);
