#pragma once

#include "shell/ChordReading.h"
#include "studio/PianoVisualState.h"
#include "studio/VisualState.h"
#include "studio/ui/detail/KeyAnimation.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <memory>

// The camera studio's OpenGL surface. Every frame it renders the whole video
// picture off screen at the recording size (1920 x 1080, or 1280 x 720 when the
// studio's frameWidth is 1280): the main-window snapshot with the camera inset,
// or in keyboard mode the camera over an 88-key keyboard drawn in 3-D (pressed
// keys go down and turn red) with the live chord reading. It copies the frame
// to the screen and, while the studio records, reads it back and queues it for
// the recorder.
// Threads: the timer (30 Hz) on the message thread decides when to render;
// rendering on the context's render thread. The chord reading crosses under
// readingLock; the rest is atomic or owned by one thread.
class Piano3DView : public juce::Component, public juce::OpenGLRenderer, private juce::Timer
{
public:
    Piano3DView(std::shared_ptr<PianoVisualState> piano, std::shared_ptr<tavrelstudio::VisualState> studio);
    ~Piano3DView() override;

    void paint(juce::Graphics& g) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // Renders once more as soon as possible (message thread).
    void requestRender() { context.triggerRepaint(); }
    bool hasFailed() const noexcept { return glFailed.load(); }
    // Frames rendered since creation (for the studio's tests and logs).
    int64_t renderedFrames() const noexcept { return framesRendered.load(); }

    // The frame size for a studio frame width: 1280 x 720 or 1920 x 1080.
    static juce::Rectangle<int> frameSizeFor(int frameWidth) noexcept;
    // The keyboard image's size at a frame width (1196 x 154 scaled by W / 1280).
    static juce::Rectangle<int> keyboardImageSizeFor(int frameWidth) noexcept;
    // The title shown for a reading (an accessible title of the view).
    static juce::String titleFor(const ChordReading& reading);

private:
    void timerCallback() override;
    bool buildShader();
    void releaseGl();
    bool renderKeyboardImage(int frameWidth);
    void drawKeys(int width, int height);
    void queueRecordedFrame(int width, int height);

    std::shared_ptr<PianoVisualState> piano;
    std::shared_ptr<tavrelstudio::VisualState> studio;

    juce::OpenGLContext context;
    juce::OpenGLFrameBuffer frameBuffer;
    juce::Image keyboardImage;
    GLuint depthBuffer = 0;
    juce::Image logo;

    std::unique_ptr<juce::OpenGLShaderProgram> shader;
    GLuint vertexBuffer = 0;
    int vertexCount = 0;
    GLint attrPosition = -1, attrNormal = -1, attrColour = -1, attrGroup = -1;
    std::unique_ptr<juce::OpenGLShaderProgram::Uniform> uKeys, uPerformance, uLidAngle, uCamera, uFocus;

    // Message thread only.
    ChordDetector detector;
    std::array<uint32_t, 88> timerNoteOnCounts {};
    std::array<uint32_t, 88> timerHeld {};
    uint64_t lastCameraFrames = 0, lastDawFrames = 0;
    bool lastKeyboardMode = false;

    juce::CriticalSection readingLock;
    ChordReading renderReading; // guarded by readingLock

    // Render thread only.
    tavrelstudio::KeyAnimation animation;
    bool renderedKeyboardMode = false;
    double lastStepMs = 0.0;

    std::atomic<bool> sustainShown { false };
    std::atomic<bool> animating { false };
    std::atomic<bool> glFailed { false };
    std::atomic<int64_t> framesRendered { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Piano3DView)
};
