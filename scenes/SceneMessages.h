#pragma once

#include "scenes/SceneRecords.h"

// The stage texts of scene results, shared by the scene views and the main
// window's scene shortcuts. Threads: any.
juce::String sceneResultMessage(SceneResult result, int index);
juce::String sceneBusyMessage(SceneResult result, bool byScene, int index);
