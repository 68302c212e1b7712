#pragma once

#include "shell/ChordReading.h"
#include "studio/VisualState.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavrelstudio
{
// The drawing of one recorded video frame, laid out in a fixed 1280 x 720
// space (the caller scales the context for 1920 x 1080). Two layouts, chosen
// by VisualState::keyboardMode: the main window with the camera as an inset
// ("DAW + webcam"), and the camera above a 3-D keyboard with the live chord
// reading ("Webcam + teclado 3D").
// Thread: the drawing functions run on the OpenGL render thread (or any thread
// drawing into an image); they copy each shared image under its lock first and
// never hold a lock while drawing. captureDawFrame runs on the message thread.
namespace frame
{
constexpr float width = 1280.0f;
constexpr float height = 720.0f;
// Where the 3-D view draws its keyboard image over the keyboard bed.
inline juce::Rectangle<float> keyboardImageArea()
{
    return { 42.0f, 548.0f, 1196.0f, 154.0f };
}
} // namespace frame

struct StudioFrameLayout
{
    juce::Rectangle<float> dawArea;    // the main-window snapshot's area
    juce::Rectangle<float> cameraArea; // empty when the camera is not shown
};

// The camera and main-window rectangles; faceSize is a fraction of the width,
// clamped to 0.18..0.38.
StudioFrameLayout layoutStudioFrame(bool cameraShown, float faceSize, bool cameraOnRight) noexcept;

// The whole frame of the current mode (without the 3-D keyboard image and the
// chord overlay, which the 3-D view adds in keyboard mode).
void drawStudioFrame(juce::Graphics& g, const VisualState& state, const juce::Image& logo);
void drawDeskLayout(juce::Graphics& g, const VisualState& state, const juce::Image& logo);
void drawKeyboardLayout(juce::Graphics& g, const VisualState& state, const juce::Image& logo);

// The live chord reading under the camera in keyboard mode.
void drawChordOverlay(juce::Graphics& g, const ChordReading& reading, bool sustain);
// The main line's text size for a chord name: long names (16 characters or
// more) are drawn smaller so that slash chords with extensions still fit.
float chordNameFontSize(const juce::String& name) noexcept;
// Caption above the main line and the right caption, by reading kind.
juce::String chordCaption(const ChordReading& reading);
juce::String chordNotesCaption(const ChordReading& reading);

// The studio panel's card style.
void drawPanelCard(juce::Graphics& g, juce::Rectangle<float> r);
// A small camera outline in the current colour.
void drawCameraGlyph(juce::Graphics& g, juce::Rectangle<float> r);

// The main-window snapshot shown by the DAW layout. Takes a snapshot of the
// main component at the scale the frame needs, at most every 33..200 ms
// (five times what the last snapshot cost), and stores it in the visual state.
// Thread: message thread.
struct DeskCaptureInput
{
    juce::Component* mainComponent = nullptr;
    bool panelShowing = false;
    bool recorderRunning = false;
};
// True when a snapshot was taken.
bool captureDawFrame(VisualState& state, const DeskCaptureInput& input, double nowMs, double& nextDeskCaptureMs);
// The snapshot scale for a main component of the given size.
float deskCaptureScale(int frameWidth, juce::Rectangle<float> dawArea, int componentWidth,
                       int componentHeight) noexcept;
// The next capture time after a snapshot that took tookMs.
double nextDeskCaptureTime(double nowMs, double tookMs) noexcept;
} // namespace tavrelstudio
