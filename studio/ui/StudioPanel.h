#pragma once

#include "studio/AudioTap.h"
#include "studio/PianoVisualState.h"
#include "studio/Recorder.h"
#include "studio/VisualState.h"
#include "studio/ui/LiveCamLookAndFeel.h"
#include "studio/ui/Piano3DView.h"
#include "studio/ui/StudioDevices.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tavrelstudio
{
// The camera studio's page: the user chooses what the video shows (the main
// window with an optional webcam inset, or the webcam over the 3-D keyboard),
// sets up the camera and an optional microphone, sets the two audio levels of
// the video and records. The 3-D view is the live preview and also renders the
// video frames. Laid out in a fixed design space (the window scales it).
// The device side (camera, microphone, their lists and the microphone's audio
// callback) is StudioDevices, owned here and driven with the panel's controls.
// Thread: message thread. The taps and the recorder are read without blocking,
// except that destroying the panel waits (bounded) for a running take.
class Panel : public juce::Component, private juce::Timer
{
public:
    Panel(std::shared_ptr<PianoVisualState> pianoState, std::shared_ptr<AudioTap> programTap,
          juce::AudioDeviceManager* mainDeviceManager, juce::Component* owner, juce::PropertiesFile* settings);
    ~Panel() override;

    void setPerformanceMode(bool on);
    void recordClicked();
    void requestRecording();
    void startRecording(const juce::File& destination);
    // Runs `then` once the current take has finished without error (at once,
    // on the next message-loop turn, when no take runs).
    void finishRecordingThen(std::function<void()> then);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Set by the window: told when "recording now" changes.
    std::function<void(bool)> onRecordingStateChanged;

    // A recorder exists, has started, has not finished and no stop was requested.
    bool isRecordingNow() const;
    // A recorder exists and has not finished.
    bool isTakeInProgress() const;

    // The controls, for the window's tests and the running program's checks.
    struct Controls
    {
        juce::TextButton dawMode { "DAW + webcam" };
        juce::TextButton performanceMode { "Webcam + teclado 3D" };
        juce::ComboBox camera;
        juce::TextButton cameraButton { "Ligar webcam" };
        juce::TextButton refresh { "Atualizar" };
        juce::ComboBox corner;
        juce::ToggleButton mirror { "Espelhar" };
        juce::Slider faceSize;
        juce::Label caption;
        juce::Slider programGain;
        LevelMeter programMeter;
        juce::ComboBox microphone;
        juce::ComboBox channel;
        juce::TextButton microphoneButton { "Ligar mic" };
        juce::Slider microphoneGain;
        LevelMeter microphoneMeter;
        juce::TextButton back { "Voltar para a DAW" };
        juce::ComboBox quality;
        juce::TextButton record;
        juce::Label status;
        juce::TextButton view { juce::String::fromUTF8("Ver v\xc3\xad"
                                                       "deo") };
    };
    Controls& getControls() noexcept { return controls; }
    Piano3DView& getPreview() noexcept { return *preview; }
    VisualState& getVisualState() noexcept { return *visualState; }
    Recorder* getRecorder() noexcept { return recorder.get(); }
    StudioDevices& getDevices() noexcept { return *devices; }
    bool isDawSignalActive() const noexcept { return dawSignalActive; }
    juce::File getLastVideo() const { return lastVideo; }

    // The preview's 16:9 box in a panel of w x h.
    static juce::Rectangle<int> previewBounds(int w, int h) noexcept;
    // The take's clock text, "mm:ss".
    static juce::String clockText(double seconds);

    // The timer's work (30 Hz); public so that tests can step it.
    void timerCallback() override;

private:
    void buildControls();
    void restoreSettings();
    void setStatus(const juce::String& text);
    void save(const juce::String& key, const juce::var& value);
    bool ownerPresent() const { return owner != nullptr; }
    bool permissionPending() const;
    void setRecordButton(const juce::String& text, const juce::String& icon);
    void takeFinishedResult();

    LiveCamLookAndFeel lookAndFeel;
    std::shared_ptr<PianoVisualState> piano;
    std::shared_ptr<VisualState> visualState;
    std::shared_ptr<AudioTap> programTap, microphoneTap;
    juce::PropertiesFile* settings = nullptr;
    juce::Component::SafePointer<juce::Component> owner;
    juce::AudioDeviceManager* mainDeviceManager = nullptr;
    juce::Image logo;
    juce::File lastVideo;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::function<void()> afterFinish;
    bool dawSignalActive = false;
    int64_t lastProgramCallbackCount = 0;
    double lastProgramCallbackTime = 0.0;
    float programLevel = 0.0f, microphoneLevel = 0.0f;
    bool recordingShown = false;
    double nextDeskCaptureMs = 0.0;
    int tickCount = 0;

    std::unique_ptr<Piano3DView> preview;
    Controls controls;
    std::unique_ptr<StudioDevices> devices;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Panel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Panel)
};
} // namespace tavrelstudio
