/*
 * Renders the studio picture with OpenGL: a backdrop frame, a 3-D keyboard with a chord overlay in
 * keyboard mode, and a copy of each frame for the recorder during a take. A 30 Hz timer on the
 * message thread compares the shared piano and studio state with what it last saw and requests a
 * repaint only when something changed, a key is still moving or a take is running. The render
 * callback then draws into an off-screen buffer at the video size, queues that picture if
 * recording, and stretches it onto the component. The two threads share atomics, and the chord
 * reading under a lock. Once an OpenGL step fails, a flag ends rendering and the component falls
 * back to a plain message.
 */
#include "studio/ui/Piano3DView.h"

#include "studio/ui/StudioFrame.h"
#include "studio/ui/StudioLogo.h"
#include "studio/ui/detail/KeyMesh.h"

#include <cmath>

using namespace juce::gl;

namespace
{
const char* const defaultTitle = "Teclado 3D e acordes ao vivo";

// Written for a whole grand piano (body group 0, lid group 89); the studio
// uploads and draws only the keys, with performance = 1.
const char* const vertexShaderSource = R"(
attribute vec3 position;
attribute vec3 normal;
attribute vec3 colour;
attribute float group;
uniform float keys[88];
uniform float performance;
uniform float lidAngle;
uniform vec4 camera;
uniform vec3 focus;
varying vec3 vNormal;
varying vec3 vColour;

vec3 turnX(vec3 v, float angle)
{
    float c = cos(angle);
    float s = sin(angle);
    return vec3(v.x, v.y * c - v.z * s, v.y * s + v.z * c);
}

vec3 turnY(vec3 v, float angle)
{
    float c = cos(angle);
    float s = sin(angle);
    return vec3(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

void main()
{
    vec3 p = position;
    vec3 n = normal;
    float press = 0.0;
    if (group > 0.5 && group < 88.5)
    {
        int k = int(group + 0.5) - 1;
        press = keys[k];
        float angle = press * 0.085;
        vec3 pivot = vec3(0.0, -0.59, 0.99);
        p = turnX(p - pivot, angle) + pivot;
        n = turnX(n, angle);
    }
    else if (group > 88.5)
    {
        vec3 hinge = vec3(-0.78, 0.0, 1.11);
        p = turnY(p - hinge, lidAngle) + hinge;
        n = turnY(n, lidAngle);
    }
    vec3 q = p - focus;
    q.y *= mix(1.0, 0.48, performance);
    float a = camera.x;
    float e = camera.y;
    float xs = cos(a) * q.x + sin(a) * q.y;
    float depth = sin(a) * q.x - cos(a) * q.y;
    float ys = cos(e) * q.z - sin(e) * depth;
    float zs = cos(e) * depth + sin(e) * q.z;
    gl_Position = vec4(xs * camera.z / camera.w, ys * camera.z * mix(1.0, 0.72, performance), -zs * 0.18, 1.0);
    vNormal = n;
    vColour = mix(colour, vec3(0.62, 0.07, 0.17), performance * press * 0.78);
}
)";

// Two directional lights, a tight highlight and a final gamma step (0.4545 is about 1 / 2.2). The
// lacquer factor is 1 where the brightest channel is at most 0.025 and 0 from 0.08 up, so only
// near-black surfaces get the soft reflection. The normal is normalised again because
// interpolation across a triangle shortens it.
const char* const fragmentShaderSource = R"(
varying vec3 vNormal;
varying vec3 vColour;

void main()
{
    vec3 n = normalize(vNormal);
    float diffuse = max(dot(n, normalize(vec3(-1.5, -2.0, 4.0))), 0.0);
    float fill = max(dot(n, normalize(vec3(2.0, 1.0, 1.0))), 0.0);
    float specular = pow(max(dot(n, normalize(vec3(0.1, -0.6, 1.0))), 0.0), 48.0);
    float lacquer = 1.0 - smoothstep(0.025, 0.08, max(max(vColour.r, vColour.g), vColour.b));
    float softbox = pow(max(dot(n, normalize(vec3(-0.7, -0.25, 1.0))), 0.0), 8.0);
    vec3 reflection = vec3(0.014, 0.020, 0.029) + vec3(0.055, 0.065, 0.080) * softbox;
    vec3 c = vColour * (0.32 + 0.75 * diffuse + 0.25 * fill) + lacquer * reflection + vec3(0.12, 0.15, 0.18) * specular;
    gl_FragColor = vec4(pow(max(c, vec3(0.0)), vec3(0.4545)), 1.0);
}
)";
} // namespace

// Both pointers must be non-null: piano is read right here and studio on every visible timer tick.
// The strike counters are copied before attachTo, since rendering can begin on another thread from
// then on.
Piano3DView::Piano3DView(std::shared_ptr<PianoVisualState> p, std::shared_ptr<tavrelstudio::VisualState> s)
    : piano(std::move(p)), studio(std::move(s)), logo(tavrelstudio::studioLogo())
{
    setComponentID("liveCamKeyboard");
    setTitle(defaultTitle);
    setInterceptsMouseClicks(false, false);
    // Old strikes are not replayed when the studio opens.
    for (int k = 0; k < 88; ++k)
    {
        // MIDI note 21 is the lowest piano key, so k = 0 to 87 covers notes 21 to 108. The timer
        // and the animation keep separate counters because they run on different threads.
        const auto n = (size_t) (21 + k);
        timerNoteOnCounts[(size_t) k] = piano->noteOnCounts[n].load(std::memory_order_relaxed);
        animation.seenNoteOnCount[(size_t) k] = timerNoteOnCounts[(size_t) k];
    }
    context.setComponentPaintingEnabled(false);
    // Without continuous repainting, a frame is drawn when one is requested, which timerCallback
    // does.
    context.setContinuousRepainting(false);
    context.setMultisamplingEnabled(false);
    // JUCE needs the renderer set before the context is attached.
    context.setRenderer(this);
    context.attachTo(*this);
    startTimerHz(30);
}

Piano3DView::~Piano3DView()
{
    // The timer goes first so that no tick can use the context while it closes. Detaching here, in
    // the destructor's body, lets openGLContextClosing free the GL objects while the members still
    // exist.
    stopTimer();
    context.detach();
}

juce::Rectangle<int> Piano3DView::frameSizeFor(int frameWidth) noexcept
{
    // Every width other than 1280 becomes 1920, so the result is either 1280 x 720 or 1920 x 1080.
    const int w = frameWidth == 1280 ? 1280 : 1920;
    return { w, w * 9 / 16 };
}

juce::Rectangle<int> Piano3DView::keyboardImageSizeFor(int frameWidth) noexcept
{
    // The keyboard strip is 1196 x 154 in the 1280 layout. At 1920 the factor is 1.5, which gives
    // 1794 x 231.
    const float k = (float) frameSizeFor(frameWidth).getWidth() / 1280.0f;
    return { juce::roundToInt(1196.0f * k), juce::roundToInt(154.0f * k) };
}

juce::String Piano3DView::titleFor(const ChordReading& reading)
{
    // An empty name wins over the kind, and an unknown kind also falls back to the default title.
    // Kind 3 with the name "C" gives "Acorde: C".
    if (reading.name.isEmpty())
        return defaultTitle;
    switch (reading.kind)
    {
        case 3: return "Acorde: " + reading.name;
        case 1: return "Nota: " + reading.name;
        case 2: return "Intervalo: " + reading.name;
        case 4: return "Notas: " + reading.name;
        default: return defaultTitle;
    }
}

void Piano3DView::paint(juce::Graphics& g)
{
    // Only reached once OpenGL failed and component painting was switched on.
    g.fillAll(juce::Colour(0xff13171f));
    g.setColour(juce::Colours::white);
    g.setFont(15.0f);
    g.drawText(juce::String::fromUTF8("Studio: imagem indispon\xc3\xadvel nesta GPU"), getLocalBounds(),
               juce::Justification::centred);
}

// A hidden view returns before updating any of the remembered values, so whatever changed
// meanwhile is noticed on the first visible tick.
void Piano3DView::timerCallback()
{
    // 1.
    if (!isShowing())
        return;
    // The flag is raised in the OpenGL callbacks and acted on here, on the message thread.
    // Stopping the timer makes the failure final: no later tick asks for a frame.
    if (glFailed.load())
    {
        context.setComponentPaintingEnabled(true);
        stopTimer();
        repaint();
        return;
    }
    bool changed = false;

    // 2. Mode switch: a fresh reading.
    const bool keyboardMode = studio->keyboardMode.load();
    if (keyboardMode != lastKeyboardMode)
    {
        lastKeyboardMode = keyboardMode;
        // The detector starts over and the shared reading is emptied, so returning to keyboard
        // mode doesn't show the chord from the last visit.
        detector.reset();
        {
            const juce::ScopedLock sl(readingLock);
            renderReading = ChordReading {};
        }
        setTitle(defaultTitle);
        setDescription({});
        changed = true;
    }

    // 3. Chord reading and sustain.
    if (keyboardMode)
    {
        // The detector gets a plain snapshot of all 128 notes, so the values can't change under it
        // while it analyses. Any non-zero entry counts as sounding.
        bool sounding[128] {};
        for (size_t n = 0; n < 128; ++n)
            sounding[n] = piano->soundingChannels[n].load(std::memory_order_relaxed) != 0;
        if (detector.analyse(sounding, juce::Time::getMillisecondCounterHiRes()))
        {
            // One copy is taken out of the detector first. The lock then covers a single
            // assignment, and the title and description come from the same reading that is drawn.
            const ChordReading reading = detector;
            {
                const juce::ScopedLock sl(readingLock);
                renderReading = reading;
            }
            setTitle(titleFor(reading));
            setDescription(reading.notes);
            changed = true;
        }
        const bool sustain = piano->sustainChannels.load(std::memory_order_relaxed) != 0;
        // exchange stores the new state and returns the old one, so a change is noticed once. The
        // render thread reads sustainShown for the overlay.
        if (sustainShown.exchange(sustain) != sustain)
            changed = true;
    }

    // 4. Keys.
    for (int k = 0; k < 88; ++k)
    {
        const auto n = (size_t) (21 + k);
        const auto count = piano->noteOnCounts[n].load(std::memory_order_relaxed);
        const auto held = piano->heldChannels[n].load(std::memory_order_relaxed);
        // The strike count catches notes too short for the held state to show: a key pressed and
        // released between two ticks reads as not held both times, but its count has gone from,
        // say, 5 to 6.
        if (count != timerNoteOnCounts[(size_t) k] || held != timerHeld[(size_t) k])
        {
            timerNoteOnCounts[(size_t) k] = count;
            timerHeld[(size_t) k] = held;
            changed = true;
        }
    }

    // 5. New pictures, or a take that needs every frame.
    const auto cameraFrames = studio->cameraFrameCount.load();
    const auto dawFrames = studio->dawFrameCount.load();
    // While recording, every visible tick requests a frame, so a still picture also keeps feeding
    // the video.
    if (cameraFrames != lastCameraFrames || dawFrames != lastDawFrames || studio->recording.load())
        changed = true;
    lastCameraFrames = cameraFrames;
    lastDawFrames = dawFrames;

    // 6.
    if (changed || animating.load())
        context.triggerRepaint();
}

bool Piano3DView::buildShader()
{
    // The program stays local until it has linked. After a failure shader is still null, and
    // renderOpenGL returns on that.
    auto program = std::make_unique<juce::OpenGLShaderProgram>(context);
    if (!program->addVertexShader(vertexShaderSource) || !program->addFragmentShader(fragmentShaderSource)
        || !program->link())
    {
        juce::Logger::writeToLog("Piano 3D shader: " + program->getLastError());
        return false;
    }
    shader = std::move(program);
    return true;
}

void Piano3DView::newOpenGLContextCreated()
{
    if (!buildShader())
    {
        glFailed.store(true);
        return;
    }
    // The mesh is uploaded once per context. Only vertexCount is kept for drawing, because key
    // movement comes from the uniforms and not from new vertex data.
    const auto& vertices = tavrelstudio::keymesh::keyVertices();
    vertexCount = (int) vertices.size();
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr) (vertices.size() * sizeof(tavrelstudio::keymesh::Vertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // A location is -1 when the linked program has no such active attribute; drawKeys skips those.
    const auto id = shader->getProgramID();
    attrPosition = glGetAttribLocation(id, "position");
    attrNormal = glGetAttribLocation(id, "normal");
    attrColour = glGetAttribLocation(id, "colour");
    attrGroup = glGetAttribLocation(id, "group");
    // Uniforms are bound to this one linked program, so they are made anew with each context and
    // released before the shader.
    const auto uniform = [this](const char* name) {
        return std::make_unique<juce::OpenGLShaderProgram::Uniform>(*shader, name);
    };
    uKeys = uniform("keys");
    uPerformance = uniform("performance");
    uLidAngle = uniform("lidAngle");
    uCamera = uniform("camera");
    uFocus = uniform("focus");
}

void Piano3DView::openGLContextClosing()
{
    releaseGl();
}

void Piano3DView::releaseGl()
{
    // Handles are set to 0 after deletion, so a second call deletes nothing twice and a new
    // context starts from a clean state. Must run while the context is active.
    if (depthBuffer != 0)
        glDeleteRenderbuffers(1, &depthBuffer);
    depthBuffer = 0;
    keyboardImage = {};
    frameBuffer.release();
    uKeys.reset();
    uPerformance.reset();
    uLidAngle.reset();
    uCamera.reset();
    uFocus.reset();
    shader.reset();
    if (vertexBuffer != 0)
        glDeleteBuffers(1, &vertexBuffer);
    vertexBuffer = 0;
}

bool Piano3DView::renderKeyboardImage(int frameWidth)
{
    const auto size = keyboardImageSizeFor(frameWidth);
    // The image and its depth buffer are rebuilt together, and only on first use or when the width
    // changes; the height follows from the width.
    if (!keyboardImage.isValid() || keyboardImage.getWidth() != size.getWidth())
    {
        if (depthBuffer != 0)
            glDeleteRenderbuffers(1, &depthBuffer);
        // Zeroed at once, so that an early return below doesn't leave the id of a deleted buffer
        // for releaseGl.
        depthBuffer = 0;
        keyboardImage =
            juce::Image(juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::OpenGLImageType());
        auto* fb = juce::OpenGLImageType::getFrameBufferFrom(keyboardImage);
        if (fb == nullptr || !fb->makeCurrentRenderingTarget())
            return false;
        glGenRenderbuffers(1, &depthBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size.getWidth(), size.getHeight());
        // The depth buffer is attached to the image's own frame buffer. Without one the depth test
        // would let everything pass, and keys would cover each other in drawing order.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        fb->releaseAsRenderingTarget();
        if (!complete)
            return false;
    }
    auto* fb = juce::OpenGLImageType::getFrameBufferFrom(keyboardImage);
    if (fb == nullptr || !fb->makeCurrentRenderingTarget())
        return false;
    // The viewport must match the image, not the window. The scissor test is turned off because
    // glClear obeys it and could leave old pixels behind. Clearing to alpha 0 lets the studio
    // frame show around the keys.
    glViewport(0, 0, size.getWidth(), size.getHeight());
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawKeys(size.getWidth(), size.getHeight());
    // Turned off again because the 2-D drawing that follows shares this context.
    glDisable(GL_DEPTH_TEST);
    fb->releaseAsRenderingTarget();
    return true;
}

void Piano3DView::drawKeys(int width, int height)
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    shader->use();
    uPerformance->set(1.0f);
    // A vertex of group g, from 1 to 88, reads keys[g - 1]. A press of 1 turns the key by 0.085
    // rad, about 4.9 degrees, and blends its colour 78 % towards dark red.
    uKeys->set(animation.keyPress.data(), (GLsizei) animation.keyPress.size());
    uLidAngle->set(-0.837758f);
    uFocus->set(0.0f, -0.792f, 1.003f);
    // In shader order: turn, tilt (1 rad, about 57 degrees), scale and aspect ratio. The aspect is
    // about 7.77 for both 1196 x 154 and 1794 x 231, so the keys look the same at either size.
    uCamera->set(0.0f, 1.0f, 10.3f, (float) width / (float) std::max(height, 1));

    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    const auto stride = (GLsizei) sizeof(tavrelstudio::keymesh::Vertex);
    // Offsets count floats: position at 0, normal at 3, colour at 6 and group at 9, the last being
    // byte 36. They must match the layout of keymesh::Vertex, and the vertex buffer must be bound
    // when this runs.
    const auto attach = [stride](GLint location, int size, size_t offset) {
        if (location < 0)
            return;
        glVertexAttribPointer((GLuint) location, size, GL_FLOAT, GL_FALSE, stride,
                              (const void*) (offset * sizeof(float)));
        glEnableVertexAttribArray((GLuint) location);
    };
    attach(attrPosition, 3, 0);
    attach(attrNormal, 3, 3);
    attach(attrColour, 3, 6);
    attach(attrGroup, 1, 9);
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    // Arrays, buffer and program are released so that JUCE's own drawing doesn't inherit them.
    for (auto location : { attrPosition, attrNormal, attrColour, attrGroup })
        if (location >= 0)
            glDisableVertexAttribArray((GLuint) location);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}

void Piano3DView::queueRecordedFrame(int width, int height)
{
    // A new image for every frame: juce::Image copies share their pixels, so reusing one would
    // overwrite frames still waiting in the queue. It needs no clearing because every row is
    // written.
    juce::Image image(juce::Image::ARGB, width, height, false);
    {
        // The block ends the pixel access before the image is handed to the queue.
        juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
        // Rows come bottom-up from the frame buffer; the recorder wants them top-down.
        juce::HeapBlock<juce::PixelARGB> rows((size_t) width * (size_t) height);
        frameBuffer.readPixels(rows.get(), { 0, 0, width, height });
        for (int y = 0; y < height; ++y)
            std::memcpy(data.getLinePointer(y), rows.get() + (size_t) (height - 1 - y) * (size_t) width,
                        (size_t) width * 4);
    }
    // The time is taken after the pixels have been read back, on the same millisecond counter the
    // animation uses.
    studio->pushFrame(image, juce::Time::getMillisecondCounterHiRes());
}

void Piano3DView::renderOpenGL()
{
    if (glFailed.load() || shader == nullptr)
        return;
    // The width is read once, so a setting changed halfway through can't give the buffer, keys and
    // recorded image different sizes.
    const auto frameSize = frameSizeFor(studio->frameWidth.load());
    const int W = frameSize.getWidth(), H = frameSize.getHeight();

    // 1. The frame buffer at the recording size.
    if (!frameBuffer.isValid() || frameBuffer.getWidth() != W)
    {
        frameBuffer.release();
        if (!frameBuffer.initialise(context, W, H))
        {
            glFailed.store(true);
            return;
        }
    }
    frameBuffer.makeCurrentRenderingTarget();
    juce::OpenGLHelpers::clear(juce::Colour(0xff13171f));
    frameBuffer.releaseAsRenderingTarget();

    // 2. Key animation.
    const bool keyboardMode = studio->keyboardMode.load();
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (keyboardMode)
    {
        // Runs on the first frame after keyboard mode is switched on, before the first step.
        if (!renderedKeyboardMode)
            animation.enter(*piano);
        // Seconds since the last rendered frame, 0 on the very first. lastStepMs also advances
        // outside keyboard mode, so frames drawn there don't add up to one large step on return.
        const double dt = lastStepMs > 0.0 ? (now - lastStepMs) / 1000.0 : 0.0;
        // The result tells the timer whether to keep asking for frames; once it is false, repaints
        // again depend on changes.
        animating.store(animation.step(*piano, dt));
    }
    else
    {
        animating.store(false);
    }
    renderedKeyboardMode = keyboardMode;
    lastStepMs = now;

    // 3. The 3-D keys into their own image.
    if (keyboardMode && !renderKeyboardImage(W))
    {
        glFailed.store(true);
        return;
    }

    // 4. The frame, laid out in 1280 x 720.
    {
        // The block matters: JUCE may hold back batched drawing until the graphics context is
        // destroyed, and the read-back and screen copy below need the finished picture.
        auto glContext = juce::createOpenGLGraphicsContext(context, frameBuffer);
        juce::Graphics g(*glContext);
        // Everything below uses 1280 x 720 coordinates. At a width of 1920 the scale is 1.5, so x
        // = 100 lands on pixel 150.
        g.addTransform(juce::AffineTransform::scale((float) W / 1280.0f));
        tavrelstudio::drawStudioFrame(g, *studio, logo);
        if (keyboardMode)
        {
            // Images are drawn at the current colour's opacity: the frame's
            // last colour is a faint highlight.
            g.setOpacity(1.0f);
            g.drawImage(keyboardImage, tavrelstudio::frame::keyboardImageArea());
            ChordReading reading;
            {
                // Copied under the lock and drawn after it, so the message thread never waits for
                // text rendering.
                const juce::ScopedLock sl(readingLock);
                reading = renderReading;
            }
            tavrelstudio::drawChordOverlay(g, reading, sustainShown.load());
        }
    }

    // 5. A take queues every frame (dropped, never waited for, when full).
    if (studio->recording.load())
        queueRecordedFrame(W, H);

    // 6. To the screen.
    glBindFramebuffer(GL_FRAMEBUFFER, context.getFrameBufferID());
    // The component's size is in logical units: 640 at a rendering scale of 2 is 1280 physical
    // pixels, which the viewport needs.
    const auto scale = (float) context.getRenderingScale();
    const int sw = juce::roundToInt(scale * (float) getWidth()), sh = juce::roundToInt(scale * (float) getHeight());
    glViewport(0, 0, sw, sh);
    glBindTexture(GL_TEXTURE_2D, frameBuffer.getTextureID());
    // Giving the window's size as the texture size stretches the whole frame over the component
    // instead of cropping it.
    context.copyTexture({ 0, 0, sw, sh }, { 0, 0, sw, sh }, sw, sh, false);
    glBindTexture(GL_TEXTURE_2D, 0);
    framesRendered.fetch_add(1);
}
