#pragma once

#include "platform/StudioCamera.h"
#include "studio/AudioTap.h"
#include "studio/VisualState.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavrelstudio
{
// The studio panel's device side: the camera list and the camera's on/off
// cycle with its watchdog, the microphone list and the microphone's on/off
// cycle on a device manager of its own, and the audio callback that feeds the
// microphone tap. The panel owns one, hands it its controls and forwards the
// device functions to it.
// Threads: message thread, except imageReceived (camera thread) and the audio
// callbacks (the microphone device's thread), which touch only the visual
// state's camera slot and the microphone tap.
class StudioDevices : private tavrel::camera::CameraDevice::Listener, private juce::AudioIODeviceCallback
{
public:
    // The panel's controls and services this side drives.
    struct Controls
    {
        juce::ComboBox& cameraCombo;
        juce::Button& cameraButton;
        juce::Button& refreshButton;
        juce::ComboBox& microphoneCombo;
        juce::ComboBox& channelCombo; // ids 1 "Entrada 1", 2 "Entrada 2"
        juce::Button& microphoneButton;
        juce::Slider& microphoneGainSlider;
        std::function<void(const juce::String&)> setStatus;
        std::function<bool()> takeRunning;     // a recorder exists and has not finished
        std::function<void()> stopRecorder;    // stops the running take
        std::function<void()> repaintViews;    // the 3-D view and the panel
        juce::PropertySet* settings = nullptr; // "liveCam." keys; may be null
    };

    StudioDevices(Controls controls, std::shared_ptr<VisualState> visualState, std::shared_ptr<AudioTap> microphoneTap,
                  juce::AudioDeviceManager* mainDeviceManager);
    ~StudioDevices() override;

    void refreshDeviceLists();
    void toggleCamera();
    void cameraOff();
    void updateCameraButtons();
    void toggleMicrophone();
    void microphoneOff();
    void checkCameraWatchdog(double nowMs);

    bool isCameraOpen() const noexcept { return camera != nullptr; }
    bool isMicrophoneOn() const noexcept { return microphoneOn; }
    bool isCameraPermissionPending() const noexcept { return cameraPermissionPending; }
    bool isMicrophonePermissionPending() const noexcept { return microphonePermissionPending; }
    juce::AudioDeviceManager& getMicrophoneManager() noexcept { return microphoneManager; }

    // Camera thread.
    void imageReceived(const juce::Image& image) override;
    // Microphone device thread.
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override {}

    // Milliseconds without a camera image after which the camera is switched off.
    static constexpr double cameraWatchdogMs = 4000.0;

private:
    struct MicrophoneDevice
    {
        juce::String typeName;
        juce::String deviceName;
    };

    void openCameraAfterPermission(const juce::String& name, int64_t requestId);
    void cameraOpened(tavrel::camera::CameraDevice* device, const juce::String& error, const juce::String& name,
                      int64_t requestId);
    void openMicrophoneAfterPermission(const juce::String& typeName, const juce::String& deviceName, int channel,
                                       int64_t requestId);
    void setStatus(const juce::String& text);
    bool takeRunning() const;

    Controls controls;
    std::shared_ptr<VisualState> visualState;
    std::shared_ptr<AudioTap> microphoneTap;
    std::unique_ptr<tavrel::camera::CameraDevice> camera;
    int64_t cameraRequestId = 0;
    bool cameraPermissionPending = false;
    uint64_t lastCameraFrameCount = 0;
    double lastCameraFrameTime = 0.0;
    juce::AudioDeviceManager microphoneManager;
    std::vector<MicrophoneDevice> microphoneDevices;
    int64_t microphoneRequestId = 0;
    bool microphonePermissionPending = false;
    bool microphoneOn = false;
    juce::AudioDeviceManager* mainDeviceManager = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE(StudioDevices)
    JUCE_DECLARE_NON_COPYABLE(StudioDevices)
};
} // namespace tavrelstudio
