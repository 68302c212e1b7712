/*
 * Opens, watches and closes the webcam and a separate voice microphone, and keeps their buttons
 * and combo boxes in step. Switching a device on is asynchronous: the click locks the controls and
 * asks for permission, the answer leads to opening the device, and the result unlocks the
 * controls. A request number per device ties these steps together; raising it makes answers still
 * on their way stale. Camera images go to the shared visual state, whose frame counter feeds the
 * watchdog, while microphone blocks go to the tap. refreshDeviceLists has to run before a
 * microphone can be chosen.
 */
#include "studio/ui/StudioDevices.h"

#include <algorithm>

namespace tavrelstudio
{
namespace
{
// Accented texts pass through here because a juce::String built straight from a char pointer
// expects plain ASCII.
juce::String text(const char* utf8)
{
    return juce::String::fromUTF8(utf8);
}

// checkCameraWatchdog subtracts a time taken here from the one its caller passes, so both have to
// come from this same counter.
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

StudioDevices::StudioDevices(Controls c, std::shared_ptr<VisualState> vs, std::shared_ptr<AudioTap> tap,
                             juce::AudioDeviceManager* mainManager)
    : controls(std::move(c)), visualState(std::move(vs)), microphoneTap(std::move(tap)), mainDeviceManager(mainManager)
{}

// cameraOff and microphoneOff are not reused here because both write to the controls. The visual
// state and the tap are shared and can outlive this object, so their flags are lowered as well.
StudioDevices::~StudioDevices()
{
    // The controls may already be gone: only the devices are closed here.
    ++cameraRequestId;
    ++microphoneRequestId;
    if (camera != nullptr)
    {
        camera->removeListener(this);
        camera.reset();
    }
    if (visualState != nullptr)
        visualState->cameraOn = false;
    if (microphoneTap != nullptr)
        microphoneTap->recording = false;
    microphoneManager.removeAudioCallback(this);
    microphoneManager.closeAudioDevice();
}

void StudioDevices::setStatus(const juce::String& t)
{
    if (controls.setStatus)
        controls.setStatus(t);
}

bool StudioDevices::takeRunning() const
{
    // Calling an empty std::function throws, so a missing handler is tested for and counts as no
    // take running.
    return controls.takeRunning && controls.takeRunning();
}

void StudioDevices::refreshDeviceLists()
{
    // The name is read before the list is cleared, since clearing loses the selection. The text in
    // the box wins over the saved setting, which is used when the box is still empty.
    auto rememberedCamera = controls.cameraCombo.getText();
    if (rememberedCamera.isEmpty() && controls.settings != nullptr)
        rememberedCamera = controls.settings->getValue("liveCam.camera", {});
    controls.cameraCombo.clear(juce::dontSendNotification);
    const auto cameras = tavrel::camera::CameraDevice::getAvailableDevices();
    for (int i = 0; i < cameras.size(); ++i)
        controls.cameraCombo.addItem(cameras[i], i + 1);
    // indexOf gives -1 for a camera that is gone, and max(0, -1) + 1 selects id 1, the first one.
    // A remembered camera at index 2 gets id 3. Ids start at 1 because JUCE keeps 0 for nothing
    // selected.
    if (cameras.isEmpty())
        controls.cameraCombo.setTextWhenNothingSelected("Conecte uma webcam");
    else
        controls.cameraCombo.setSelectedId(std::max(0, cameras.indexOf(rememberedCamera)) + 1,
                                           juce::dontSendNotification);

    auto rememberedMicrophone = controls.microphoneCombo.getText();
    if (rememberedMicrophone.isEmpty() && controls.settings != nullptr)
        rememberedMicrophone = controls.settings->getValue("liveCam.microphone", {});
    controls.microphoneCombo.clear(juce::dontSendNotification);
    // Item id n in the box stands for microphoneDevices[n - 1], which toggleMicrophone relies on,
    // so the vector and the box are rebuilt together.
    microphoneDevices.clear();
    for (auto* type : microphoneManager.getAvailableDeviceTypes())
    {
        // JUCE requires a scan before the names are read. The argument true below asks for input
        // devices.
        type->scanForDevices();
        for (const auto& name : type->getDeviceNames(true))
        {
            microphoneDevices.push_back({ type->getTypeName(), name });
            controls.microphoneCombo.addItem(name, (int) microphoneDevices.size());
        }
    }
    if (microphoneDevices.empty())
        controls.microphoneCombo.setTextWhenNothingSelected("Conecte um microfone");
    else
    {
        int chosen = 0;
        // The type is not compared, so when two types list the same name the first entry is
        // selected. Without a match, chosen stays 0.
        for (size_t i = 0; i < microphoneDevices.size(); ++i)
            if (microphoneDevices[i].deviceName == rememberedMicrophone)
            {
                chosen = (int) i;
                break;
            }
        controls.microphoneCombo.setSelectedId(chosen + 1, juce::dontSendNotification);
    }
}

void StudioDevices::toggleCamera()
{
    if (cameraPermissionPending)
        return;
    if (camera != nullptr)
    {
        cameraOff();
        return;
    }
    if (controls.cameraCombo.getSelectedId() <= 0)
    {
        setStatus("Conecte uma webcam e clique Atualizar.");
        return;
    }
    const auto name = controls.cameraCombo.getText();
    cameraPermissionPending = true;
    // If this is request 5 and cameraOff raises the number to 6 while the system is asking, the
    // answer carrying 5 no longer matches and is dropped.
    const auto requestId = ++cameraRequestId;
    controls.cameraButton.setEnabled(false);
    controls.cameraCombo.setEnabled(false);
    controls.refreshButton.setEnabled(false);
    controls.cameraButton.setButtonText("Aguardando...");
    setStatus(text("Permita o acesso à câmera no aviso do sistema."));
    // The answer may come after this object is destroyed; the weak reference then reads as null.
    juce::WeakReference<StudioDevices> self(this);
    juce::RuntimePermissions::request(juce::RuntimePermissions::camera, [self, name, requestId](bool) {
        // This system asks no permission: the answer is always a grant.
        if (self != nullptr && self->cameraRequestId == requestId)
            self->openCameraAfterPermission(name, requestId);
    });
}

// The camera is looked up again by name because the device list can change between the click and
// the answer, and an older index could then point to another camera.
void StudioDevices::openCameraAfterPermission(const juce::String& name, int64_t requestId)
{
    const auto index = tavrel::camera::CameraDevice::getAvailableDevices().indexOf(name);
    if (index < 0)
    {
        updateCameraButtons();
        setStatus(text("A câmera foi desconectada. Atualize a lista."));
        return;
    }
    juce::WeakReference<StudioDevices> self(this);
    // Opening takes time too, so the request number is checked again on arrival. The callback owns
    // the raw device: it either deletes it or hands it to cameraOpened, which keeps it.
    tavrel::camera::CameraDevice::openDeviceAsync(
        index,
        [self, name, requestId](tavrel::camera::CameraDevice* device, const juce::String& error) {
            if (self == nullptr || self->cameraRequestId != requestId)
            {
                delete device; // an abandoned request's late device is never used
                return;
            }
            self->cameraOpened(device, error, name, requestId);
        },
        320, 240, 1280, 720, false);
}

void StudioDevices::cameraOpened(tavrel::camera::CameraDevice* device, const juce::String& error,
                                 const juce::String& name, int64_t)
{
    if (camera != nullptr)
        camera->removeListener(this);
    // Has to precede updateCameraButtons, which reads camera to choose between the on and off
    // look. A null device is the failure case.
    camera.reset(device);
    updateCameraButtons();
    if (camera != nullptr)
    {
        camera->addListener(this);
        visualState->cameraOn = true;
        // Saved once the camera is open, so a failed attempt does not replace the remembered name.
        if (controls.settings != nullptr)
            controls.settings->setValue("liveCam.camera", name);
        // Starts the watchdog's clock, giving the first image the full 4000 ms instead of
        // measuring from an earlier session.
        lastCameraFrameTime = nowMs();
        setStatus(text("Câmera ligada. Ajuste o enquadramento na prévia."));
        if (controls.repaintViews)
            controls.repaintViews();
    }
    else
        setStatus(error.isNotEmpty() ? error : text("Não foi possível abrir a câmera."));
}

// Ends a request, successful or not, and derives the controls from whether a camera is open.
// Refreshing stays blocked while a camera is open, a take runs or a microphone request is pending.
void StudioDevices::updateCameraButtons()
{
    cameraPermissionPending = false;
    const bool open = camera != nullptr;
    controls.cameraButton.setEnabled(true);
    controls.cameraCombo.setEnabled(!open);
    controls.cameraButton.setButtonText(open ? "Desligar webcam" : "Ligar webcam");
    controls.cameraButton.setToggleState(open, juce::dontSendNotification);
    controls.refreshButton.setEnabled(!open && !takeRunning() && !microphonePermissionPending);
}

void StudioDevices::cameraOff()
{
    ++cameraRequestId;
    cameraPermissionPending = false;
    // cameraOn falls first, so drawing changes to the layout without a camera before the image
    // goes. The device is closed before the slot is emptied; otherwise a last image could fill it
    // again.
    visualState->cameraOn = false;
    if (camera != nullptr)
    {
        camera->removeListener(this);
        camera.reset();
    }
    {
        const juce::ScopedLock sl(visualState->cameraLock);
        visualState->cameraFrameCount = 0;
        visualState->cameraFrame = {};
    }
    controls.cameraButton.setButtonText("Ligar webcam");
    controls.cameraButton.setToggleState(false, juce::dontSendNotification);
    controls.cameraButton.setEnabled(true);
    controls.cameraCombo.setEnabled(true);
    controls.refreshButton.setEnabled(!takeRunning() && !microphonePermissionPending);
    if (controls.repaintViews)
        controls.repaintViews();
}

void StudioDevices::imageReceived(const juce::Image& image)
{
    {
        const juce::ScopedLock sl(visualState->cameraLock);
        visualState->cameraFrame = image;
    }
    // Raised after the image is stored, so a reader that sees the new count also finds the new
    // image.
    visualState->cameraFrameCount.fetch_add(1);
}

void StudioDevices::checkCameraWatchdog(double now)
{
    if (camera == nullptr)
        return;
    const auto count = visualState->cameraFrameCount.load();
    // Tests for a different count, not a larger one: cameraOff sets the counter back to 0 but
    // leaves lastCameraFrameCount alone. After 300 images, a new session's count of 1 still
    // registers as progress.
    if (count != lastCameraFrameCount)
    {
        lastCameraFrameCount = count;
        lastCameraFrameTime = now;
    }
    // With the last progress noted at 10000, a check at 14000 does nothing yet and one at 14001
    // switches the camera off.
    if (now - lastCameraFrameTime > cameraWatchdogMs)
    {
        // In keyboard mode the camera fills the upper picture, so the take ends with it. In the
        // desk layout the take goes on and the main-window picture widens.
        if (takeRunning() && visualState->keyboardMode.load() && controls.stopRecorder)
            controls.stopRecorder();
        cameraOff();
        setStatus(text("Câmera interrompida. Ligue novamente para continuar."));
    }
}

// While a take runs the microphone can be switched neither on nor off here, unlike the camera.
void StudioDevices::toggleMicrophone()
{
    if (takeRunning() || microphonePermissionPending)
        return;
    if (microphoneOn)
    {
        setStatus("Microfone desligado.");
        microphoneOff();
        return;
    }
    const int item = controls.microphoneCombo.getSelectedId() - 1;
    if (item < 0 || item >= (int) microphoneDevices.size())
    {
        setStatus("Escolha um microfone disponivel.");
        return;
    }
    const auto device = microphoneDevices[(size_t) item];
    // Id 1 is channel 0 and id 2 is channel 1; with nothing selected, max(0, -1) falls back to
    // channel 0.
    const int channel = std::max(0, controls.channelCombo.getSelectedId() - 1);
    const auto requestId = ++microphoneRequestId;
    microphonePermissionPending = true;
    controls.microphoneButton.setButtonText("Aguardando...");
    setStatus("Permita o microfone no aviso do sistema.");
    controls.microphoneButton.setEnabled(false);
    controls.microphoneCombo.setEnabled(false);
    controls.channelCombo.setEnabled(false);
    controls.refreshButton.setEnabled(false);
    juce::WeakReference<StudioDevices> self(this);
    juce::RuntimePermissions::request(juce::RuntimePermissions::recordAudio, [self, device, channel, requestId](bool) {
        if (self != nullptr && self->microphoneRequestId == requestId)
            self->openMicrophoneAfterPermission(device.typeName, device.deviceName, channel, requestId);
    });
}

// The controls are restored before anything can fail, so the early returns leave a usable panel. A
// take may have started while the system was asking; the microphone then stays off.
void StudioDevices::openMicrophoneAfterPermission(const juce::String& typeName, const juce::String& deviceName,
                                                  int channel, int64_t)
{
    microphonePermissionPending = false;
    const bool running = takeRunning();
    controls.microphoneButton.setButtonText("Ligar mic");
    controls.microphoneButton.setEnabled(!running);
    controls.microphoneCombo.setEnabled(true);
    controls.channelCombo.setEnabled(true);
    controls.refreshButton.setEnabled(camera == nullptr && !running && !cameraPermissionPending);
    if (running)
        return;

    juce::BigInteger inputs;
    inputs.setBit(channel);
    double rate = 0.0;
    int bufferSize = 0;
    if (mainDeviceManager != nullptr)
    {
        const auto mainSetup = mainDeviceManager->getAudioDeviceSetup();
        // If the main audio uses a device of this name, its rate and buffer size are requested
        // here too, so the two managers do not ask one device for different settings. Otherwise
        // the zeros leave the choice to JUCE.
        if (deviceName == mainSetup.outputDeviceName || deviceName == mainSetup.inputDeviceName)
        {
            rate = mainSetup.sampleRate;
            bufferSize = mainSetup.bufferSize;
        }
        if (deviceName == mainSetup.inputDeviceName)
        {
            auto active = mainSetup.inputChannels;
            // The running device knows which inputs are really active; the stored setup serves
            // when no device is open.
            if (auto* device = mainDeviceManager->getCurrentAudioDevice())
                active = device->getActiveInputChannels();
            if (active[channel])
            {
                setStatus("Essa entrada ja esta no audio da DAW. Escolha outra para a voz separada.");
                return;
            }
        }
    }

    // This is the form in which AudioDeviceManager saves its own state. The channel mask is
    // written in base 2, so channel 0 becomes "1" and channel 1 becomes "10".
    juce::XmlElement xml("DEVICESETUP");
    xml.setAttribute("deviceType", typeName);
    xml.setAttribute("audioInputDeviceName", deviceName);
    xml.setAttribute("audioOutputDeviceName", juce::String());
    xml.setAttribute("audioDeviceInChans", inputs.toString(2));
    xml.setAttribute("audioDeviceOutChans", "0");
    xml.setAttribute("audioDeviceRate", rate);
    xml.setAttribute("audioDeviceBufferSize", bufferSize);
    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.inputDeviceName = deviceName;
    preferred.outputDeviceName = {};
    preferred.inputChannels = inputs;
    preferred.outputChannels = {};
    preferred.useDefaultInputChannels = false;
    preferred.useDefaultOutputChannels = false;
    preferred.sampleRate = rate;
    preferred.bufferSize = bufferSize;
    // The argument false forbids falling back to a default device: if the chosen microphone cannot
    // be opened, an error text comes back instead of another microphone.
    const auto error = microphoneManager.initialise(1, 0, &xml, false, deviceName, &preferred);
    if (error.isNotEmpty())
    {
        setStatus(error);
        return;
    }
    // Adding the callback to an open device calls audioDeviceAboutToStart, so the tap learns the
    // sample rate before its recording flag is raised.
    microphoneManager.addAudioCallback(this);
    microphoneOn = true;
    microphoneTap->recording = true;
    controls.microphoneButton.setButtonText("Desligar mic");
    controls.microphoneButton.setToggleState(true, juce::dontSendNotification);
    if (controls.settings != nullptr)
        controls.settings->setValue("liveCam.microphone", deviceName);
    controls.microphoneCombo.setEnabled(false);
    controls.channelCombo.setEnabled(false);
    controls.microphoneGainSlider.setEnabled(true);
    setStatus(text("Microfone ligado. Sua voz entra no vídeo."));
}

// Undoes the start in reverse: the tap stops recording, the callback is removed, the device
// closes. Raising the number also drops a pending permission answer.
void StudioDevices::microphoneOff()
{
    ++microphoneRequestId;
    microphonePermissionPending = false;
    microphoneTap->recording = false;
    microphoneManager.removeAudioCallback(this);
    microphoneManager.closeAudioDevice();
    microphoneOn = false;
    controls.microphoneButton.setButtonText("Ligar mic");
    controls.microphoneButton.setToggleState(false, juce::dontSendNotification);
    controls.microphoneButton.setEnabled(!takeRunning());
    controls.microphoneCombo.setEnabled(true);
    controls.channelCombo.setEnabled(true);
    controls.microphoneGainSlider.setEnabled(false);
}

void StudioDevices::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    // Reads the rate the device really runs at, which may differ from the requested one.
    if (device != nullptr)
        microphoneTap->deviceStarting(device->getCurrentSampleRate());
}

void StudioDevices::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                                     int numOutputs, int numSamples,
                                                     const juce::AudioIODeviceCallbackContext&)
{
    // The microphone's device never sounds.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear(outputs[c], numSamples);
    if (inputs == nullptr || numInputs <= 0 || numSamples <= 0)
        return;
    microphoneTap->push(inputs, numInputs, numSamples);
}
} // namespace tavrelstudio
