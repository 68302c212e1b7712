/*
 * Runs the recording window: it lays out and paints the controls, keeps their values in the
 * settings file and leads a take from the save dialog to its result. Control callbacks write to a
 * visual state that the preview and the recorder also hold, while the device object drives camera
 * and microphone. A 30 Hz timer polls the rest: it judges whether program audio arrives, enables
 * the record button, feeds the meters and collects a finished take. The recorder pointer carries
 * the take's state: null when idle, unfinished while running, and finished until the timer calls
 * takeFinishedResult, which resets it.
 */
#include "studio/ui/StudioPanel.h"
#include "platform/OutsidePath.h"
#include "platform/ChooserFolder.h"

#include "studio/Mp4VideoWriter.h"
#include "studio/ui/StudioFrame.h"
#include "studio/ui/StudioLogo.h"

#include <cmath>

namespace tavrelstudio
{
namespace
{
// Text with bytes above ASCII has to come through here, because the plain const char* constructor
// of juce::String expects ASCII.
juce::String u8(const char* text)
{
    return juce::String::fromUTF8(text);
}

const juce::Colour panelTextColour(0xfff5f3f4);
const juce::Colour panelSecondaryColour(0xffa3a1ad);

const char* const openInsideText = "Abra a TavrelCam dentro do TavrelDAW para gravar.";

// The step of 1.0 keeps the values to whole percents; code that needs a fraction divides by 100,
// so 85 becomes 0.85.
void styleSlider(juce::Slider& s, double minimum, double maximum)
{
    s.setSliderStyle(juce::Slider::LinearHorizontal);
    s.setTextBoxStyle(juce::Slider::TextBoxRight, false, 55, 24);
    s.setRange(minimum, maximum, 1.0);
    s.setTextValueSuffix("%");
    s.setColour(juce::Slider::textBoxTextColourId, panelTextColour);
}

void styleLabel(juce::Label& l, float size)
{
    l.setFont(juce::Font(size));
    l.setColour(juce::Label::textColourId, panelSecondaryColour);
    l.setJustificationType(juce::Justification::centredLeft);
}

// Drops every ready block of a tap (the consumer side), keeping the ring free.
void discardReadyBlocks(AudioTap& tap)
{
    // finishedRead moves the read position without copying any samples. prepareToRead splits the
    // range in two where the ring wraps, so both parts are counted, and the loop repeats because
    // the writer may add blocks in the meantime.
    while (tap.fifo.getNumReady() > 0)
    {
        int s1 = 0, n1 = 0, s2 = 0, n2 = 0;
        tap.fifo.prepareToRead(tap.fifo.getNumReady(), s1, n1, s2, n2);
        tap.fifo.finishedRead(n1 + n2);
    }
}
} // namespace

// The order of the steps matters: the visual state exists before the preview that holds it, and
// the controls are set up before StudioDevices receives them. The tap and the settings file may be
// null; without a tap the panel still previews but refuses to record, and without a settings file
// it starts from the default values.
Panel::Panel(std::shared_ptr<PianoVisualState> pianoState, std::shared_ptr<AudioTap> tap,
             juce::AudioDeviceManager* mainDevices, juce::Component* ownerComponent, juce::PropertiesFile* settingsFile)
    : piano(std::move(pianoState)), settings(settingsFile), owner(ownerComponent), mainDeviceManager(mainDevices)
{
    // 1.
    setOpaque(true);
    setLookAndFeel(&lookAndFeel);
    visualState = makeVisualState();
    programTap = std::move(tap);
    microphoneTap = makeAudioTap();
    preview = std::make_unique<Piano3DView>(piano, visualState);
    logo = studioLogo();

    // 2.
    buildControls();

    // 3. The device side drives the camera and microphone controls.
    devices = std::make_unique<StudioDevices>(
        StudioDevices::Controls { controls.camera, controls.cameraButton, controls.refresh, controls.microphone,
                                  controls.channel, controls.microphoneButton, controls.microphoneGain,
                                  [this](const juce::String& t) { setStatus(t); },
                                  [this] { return isTakeInProgress(); },
                                  [this] {
                                      // This callback outlives single takes, so the recorder may
                                      // well be null when it runs.
                                      if (recorder != nullptr)
                                          recorder->stop();
                                  },
                                  [this] {
                                      preview->requestRender();
                                      repaint();
                                  },
                                  settings },
        visualState, microphoneTap, mainDeviceManager);
    restoreSettings();

    // 4.
    controls.programGain.setEnabled(programTap != nullptr);
    controls.microphoneGain.setEnabled(false);
    controls.back.setEnabled(ownerPresent());
    if (programTap != nullptr)
        programTap->metering = true;

    // 5.
    setStatus(programTap != nullptr ? u8("Tudo pronto. Toque e grave sua sess\xc3\xa3o.")
                                    : juce::String(openInsideText));

    // 6.
    setPerformanceMode(settings != nullptr && settings->getBoolValue("liveCam.performanceMode", false));
    devices->refreshDeviceLists();
    setSize(1280, 800);
    controls.faceSize.setVisible(!visualState->keyboardMode.load());
    resized();
    // timerCallback uses devices and microphoneTap without null tests, so the timer starts only
    // after both have been created.
    startTimerHz(30);

    // 7.
    controls.record.setEnabled(false);
    if (programTap == nullptr || !ownerPresent())
        controls.record.setButtonText("Abra na DAW");
    // Set last, so that this message replaces the one setPerformanceMode has just written.
    if (!isMp4RecordingAvailable())
        setStatus(mp4RecordingUnavailableStatus());
}

// The recorder goes first, so the stop callback held by StudioDevices finds a null pointer if
// switching off the camera or microphone calls it. The preview is still alive at that point for
// the render callback. The skin is detached at the end because lookAndFeel is a member, and JUCE
// requires that no component still uses a skin when it is destroyed.
Panel::~Panel()
{
    // Waits (bounded) for a running take to end.
    if (recorder != nullptr)
        recorder->stop();
    recorder.reset();
    stopTimer();
    devices->cameraOff();
    devices->microphoneOff();
    if (programTap != nullptr)
        programTap->metering = false;
    if (settings != nullptr)
        settings->saveIfNeeded();
    devices.reset();
    setLookAndFeel(nullptr);
}

// Some callbacks installed here use devices without a null test, and the constructor creates
// devices only after this method. None of them may fire before then.
void Panel::buildControls()
{
    auto& c = controls;
    addAndMakeVisible(*preview);

    c.dawMode.setComponentID("liveCamDawMode");
    c.performanceMode.setComponentID("liveCamPerformanceMode");
    c.performanceMode.setTooltip(u8("Webcam em destaque, acordes e teclas 3D ao vivo com sua marca TavrelDAW."));
    c.cameraButton.getProperties().set("liveCamIcon", "camera");
    c.corner.addItem(u8("Rosto \xc3\xa0 direita"), 1);
    c.corner.addItem(u8("Rosto \xc3\xa0 esquerda"), 2);
    c.faceSize.setTitle("Tamanho da webcam");
    styleSlider(c.faceSize, 18.0, 32.0);
    styleLabel(c.caption, 11.0f);
    // The literal is split because a hex escape takes in all the hex digits that follow it:
    // written in one piece, the "de" of the next letters would become part of the escape. The same
    // split is needed wherever such a letter follows an escape.
    c.programGain.setTitle(u8("Volume da DAW no v\xc3\xad"
                              "deo"));
    c.programGain.setTooltip(u8("Ajusta somente o \xc3\xa1udio do v\xc3\xad"
                                "deo. O volume das caixas n\xc3\xa3o muda."));
    styleSlider(c.programGain, 0.0, 100.0);
    c.channel.setTooltip("Escolha a entrada fisica do microfone na interface.");
    c.channel.addItem("Entrada 1", 1);
    c.channel.addItem("Entrada 2", 2);
    c.microphoneGain.setTitle(u8("Volume do microfone no v\xc3\xad"
                                 "deo"));
    c.microphoneGain.setTooltip(u8("Volume da voz no v\xc3\xad"
                                   "deo, sem retorno nas caixas."));
    styleSlider(c.microphoneGain, 0.0, 100.0);
    c.back.getProperties().set("liveCamIcon", "back");
    c.quality.setTitle(u8("Qualidade do v\xc3\xad"
                          "deo"));
    c.quality.addItem(u8("Full HD \xc2\xb7 1080p"), 1);
    c.quality.addItem(u8("HD \xc2\xb7 720p"), 2);
    c.record.setComponentID("liveCamRecord");
    setRecordButton(u8("Gravar v\xc3\xad"
                       "deo"),
                    "record");
    c.status.setFont(juce::Font(12.0f));
    c.status.setColour(juce::Label::textColourId, panelSecondaryColour);
    c.status.setJustificationType(juce::Justification::centredLeft);
    c.view.getProperties().set("liveCamIcon", "play");

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &c.dawMode, &c.performanceMode,  &c.camera,         &c.cameraButton,
             &c.refresh, &c.corner,           &c.mirror,         &c.faceSize,
             &c.caption, &c.programGain,      &c.programMeter,   &c.microphone,
             &c.channel, &c.microphoneButton, &c.microphoneGain, &c.microphoneMeter,
             &c.back,    &c.quality,          &c.record,         &c.status,
             &c.view })
        addAndMakeVisible(child);
    // The children were built before the studio skin was set on the panel.
    sendLookAndFeelChange();

    // Actions.
    c.dawMode.onClick = [this] { setPerformanceMode(false); };
    c.performanceMode.onClick = [this] { setPerformanceMode(true); };
    c.cameraButton.onClick = [this] { devices->toggleCamera(); };
    c.refresh.onClick = [this] {
        if (!isTakeInProgress() && !permissionPending())
            devices->refreshDeviceLists();
    };
    // The setting stores the item id, not the flag: 1 places the camera on the right, 2 on the
    // left. restoreSettings maps the id back in the same way.
    c.corner.onChange = [this] {
        const int id = controls.corner.getSelectedId();
        visualState->cameraOnRight = id == 1 ? 1 : 0;
        save("corner", id);
        preview->requestRender();
    };
    c.mirror.onClick = [this] {
        visualState->mirror = controls.mirror.getToggleState();
        save("mirror", controls.mirror.getToggleState());
        preview->requestRender();
    };
    // The setting keeps the slider's percent while the visual state takes a fraction: 25 is saved
    // as 25 and used as 0.25.
    c.faceSize.onValueChange = [this] {
        visualState->faceSize = (float) (controls.faceSize.getValue() / 100.0);
        save("faceSize", controls.faceSize.getValue());
        preview->requestRender();
    };
    // Saving is enough here, since startRecording and timerCallback read the gain from the slider
    // itself.
    c.programGain.onValueChange = [this] { save("dawGain", controls.programGain.getValue()); };
    c.channel.onChange = [this] { save("micChannel", controls.channel.getSelectedId()); };
    c.microphoneButton.onClick = [this] { devices->toggleMicrophone(); };
    c.microphoneGain.onValueChange = [this] { save("micGain", controls.microphoneGain.getValue()); };
    c.back.onClick = [this] {
        if (owner != nullptr)
            if (auto* top = owner->getTopLevelComponent())
                top->toFront(true);
    };
    // While a take runs the frame width stays as it was, and the new choice is not saved either.
    c.quality.onChange = [this] {
        if (isTakeInProgress())
            return;
        const int id = controls.quality.getSelectedId();
        visualState->frameWidth = id == 1 ? 1920 : 1280;
        save("quality", id);
        preview->requestRender();
    };
    c.record.onClick = [this] { recordClicked(); };
    // The file may have been moved or deleted since it was recorded, so it is looked up again at
    // the click.
    c.view.onClick = [this] {
        if (lastVideo.existsAsFile())
            lastVideo.startAsProcess();
    };
}

// The controls are set without notification, so their callbacks neither save the values back nor
// ask for a render. For this reason the visual state has to be set by hand next to the control it
// follows.
void Panel::restoreSettings()
{
    auto& c = controls;
    const auto value = [this](const char* key, const juce::var& fallback) {
        return settings != nullptr ? settings->getValue(juce::String("liveCam.") + key, fallback.toString())
                                   : fallback.toString();
    };
    // A missing key gives the fallback. Stored text that holds no number reads as 0.0, which the
    // limits on the item ids below raise to 1.
    const auto number = [&](const char* key, double fallback) {
        return settings != nullptr && settings->containsKey(juce::String("liveCam.") + key)
                   ? value(key, fallback).getDoubleValue()
                   : fallback;
    };
    const auto last = settings != nullptr ? settings->getValue("liveCam.lastVideo") : juce::String();
    // juce::File expects an absolute path, so other text, including the empty string of a first
    // run, gives an empty File. That one never exists as a file and leaves the view button
    // disabled.
    lastVideo = tavrel::paths::isFullPath(last) ? juce::File(last) : juce::File();
    c.view.setEnabled(lastVideo.existsAsFile());

    const int quality = juce::jlimit(1, 2, (int) number("quality", 1));
    c.quality.setSelectedId(quality, juce::dontSendNotification);
    visualState->frameWidth = quality == 1 ? 1920 : 1280;
    const int corner = juce::jlimit(1, 2, (int) number("corner", 1));
    c.corner.setSelectedId(corner, juce::dontSendNotification);
    visualState->cameraOnRight = corner == 1 ? 1 : 0;
    const bool mirror = settings != nullptr ? settings->getBoolValue("liveCam.mirror", true) : true;
    c.mirror.setToggleState(mirror, juce::dontSendNotification);
    visualState->mirror = mirror;
    c.faceSize.setValue(number("faceSize", 18.0), juce::dontSendNotification);
    // The slider is read back instead of the stored number because its range clips the value: a
    // stored 40 becomes 32, and the visual state gets 0.32.
    visualState->faceSize = (float) (c.faceSize.getValue() / 100.0);
    c.programGain.setValue(number("dawGain", 85.0), juce::dontSendNotification);
    c.microphoneGain.setValue(number("micGain", 75.0), juce::dontSendNotification);
    c.channel.setSelectedId(juce::jlimit(1, 2, (int) number("micChannel", 1)), juce::dontSendNotification);
}

// The prefix has to match the one restoreSettings reads with. Without a settings file a choice
// lasts only as long as the panel.
void Panel::save(const juce::String& key, const juce::var& value)
{
    if (settings != nullptr)
        settings->setValue("liveCam." + key, value);
}

void Panel::setStatus(const juce::String& text)
{
    controls.status.setText(text, juce::dontSendNotification);
}

// Changing a component property does not redraw the button, so the new icon needs the explicit
// repaint.
void Panel::setRecordButton(const juce::String& text, const juce::String& icon)
{
    controls.record.setButtonText(text);
    controls.record.getProperties().set("liveCamIcon", icon);
    controls.record.repaint();
}

bool Panel::permissionPending() const
{
    return devices != nullptr && (devices->isCameraPermissionPending() || devices->isMicrophonePermissionPending());
}

// True from the start of a take until its file is finished, including the time before recording
// proper and the closing phase. Use this to lock things a take depends on.
bool Panel::isTakeInProgress() const
{
    return recorder != nullptr && !recorder->finished();
}

// Narrower than isTakeInProgress: it turns false as soon as a stop is requested, although the take
// is still being closed.
bool Panel::isRecordingNow() const
{
    return recorder != nullptr && !recorder->finished() && recorder->started() && !recorder->stopRequested();
}

// The mode cannot change during a take, since the recorder works on the same visual state. The
// constructor also calls this to apply the stored mode, so saving writes the same value back once
// at startup.
void Panel::setPerformanceMode(bool on)
{
    if (isTakeInProgress())
        return;
    visualState->keyboardMode = on;
    save("performanceMode", on);
    controls.dawMode.setToggleState(!on, juce::dontSendNotification);
    controls.performanceMode.setToggleState(on, juce::dontSendNotification);
    controls.corner.setEnabled(!on);
    // paint writes a longer line of text where this slider stands in keyboard mode, so the two
    // must not be visible together.
    controls.faceSize.setVisible(!on);
    // A due time of zero already lies in the past, so the next timer tick need not wait out the
    // interval left from the last snapshot.
    nextDeskCaptureMs = 0.0;
    preview->requestRender();
    repaint();
    if (programTap != nullptr && ownerPresent())
    {
        if (!on)
            setStatus(u8("Mesa completa pronta. A webcam \xc3\xa9 opcional neste modo."));
        else if (devices != nullptr && devices->isCameraOpen())
            setStatus(u8("Toque e grave. Acordes, notas e sustain aparecem no v\xc3\xad"
                         "deo."));
        else
            setStatus("Ligue a webcam e toque: acordes e teclas acompanham seu MIDI.");
    }
    else
    {
        setStatus(openInsideText);
    }
}

// One button both starts and stops. After a stop it stays disabled until the timer finds the
// recorder finished; takeFinishedResult then restores its text and icon.
void Panel::recordClicked()
{
    if (recorder == nullptr || recorder->finished())
    {
        requestRecording();
        return;
    }
    recorder->stop();
    controls.record.setEnabled(false);
    controls.record.setButtonText("Finalizando...");
}

// Makes the checks that need no destination and then opens the save dialog. The first check that
// fails writes its reason to the status line and ends the request, so no dialog appears.
void Panel::requestRecording()
{
    // 1.-4.
    if (programTap == nullptr || !ownerPresent() || !dawSignalActive)
        return setStatus("Abra o Studio na DAW com o dispositivo de audio ativo.");
    // An open camera is not enough in keyboard mode: at least one frame must have been counted.
    // The desk layout can be recorded without a camera.
    if (visualState->keyboardMode.load() && !(devices->isCameraOpen() && visualState->cameraFrameCount.load() > 0))
        return setStatus("Ligue a webcam antes de gravar neste modo.");
    // A take needs one source that can be heard: with the DAW at 0 percent, the microphone has to
    // be on and its gain above 0.
    if (controls.programGain.getValue() <= 0.0
        && (!devices->isMicrophoneOn() || controls.microphoneGain.getValue() <= 0.0))
        return setStatus("Aumente o volume da DAW ou ligue o microfone antes de gravar.");
    if (permissionPending())
        return setStatus(u8("Conclua a permiss\xc3\xa3o da c\xc3\xa2mera ou do microfone antes de gravar."));

    // 5. The save dialog.
    const auto name = "TavrelDAW-" + juce::Time::getCurrentTime().formatted("%Y-%m-%d-%H%M%S") + ".mp4";
    const auto folder = lastVideo.existsAsFile() ? lastVideo.getParentDirectory()
                                                 : tavrelplatform::chooserfolder::special(juce::File::userMoviesDirectory);
    // launchAsync returns at once and the chooser has to live until its callback runs, so it is
    // held in a member instead of a local variable.
    fileChooser = std::make_unique<juce::FileChooser>("Salvar video TavrelDAW", tavrel::paths::plainChild(folder, name),
                                                      "*.mp4", true);
    // The panel may be deleted while the dialog is open; the safe pointer then turns null and the
    // callback does nothing.
    juce::Component::SafePointer<Panel> safe(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                             [safe](const juce::FileChooser& chooser) {
                                 if (safe == nullptr)
                                     return;
                                 const auto chosen = chooser.getResult();
                                 // An empty File means that the dialog was cancelled. Another
                                 // ending is replaced, so "take.mov" is recorded as "take.mp4".
                                 if (chosen != juce::File())
                                     safe->startRecording(chosen.withFileExtension("mp4"));
                             });
}

// The dialog can stay open for any length of time, so the running take and the audio signal are
// tested again here instead of relying on requestRecording.
void Panel::startRecording(const juce::File& destination)
{
    // 1.-2.
    if (isTakeInProgress())
        return;
    if (programTap == nullptr || !ownerPresent() || !dawSignalActive)
        return setStatus("O audio da DAW foi desconectado. Verifique Audio / MIDI.");

    // 3.-4.
    recorder = std::make_unique<Recorder>(visualState, programTap, microphoneTap);
    // The recorder receives the gains as numbers, 85 as 0.85, and not the sliders. Moving a slider
    // later would not reach the take, and both are disabled below.
    const bool ok = recorder->start(destination, controls.programGain.getValue() > 0.0, devices->isMicrophoneOn(),
                                    (float) (controls.programGain.getValue() / 100.0),
                                    (float) (controls.microphoneGain.getValue() / 100.0));
    if (!ok)
    {
        // 6.
        setStatus(recorder->getErrorText());
        // The error text is read before this destroys the recorder. With the pointer null again,
        // the timer does not take the failed start for a finished take.
        recorder.reset();
        return;
    }

    // 5.
    setRecordButton("Parar e salvar", "stop");
    // takeFinishedResult has to enable again whatever is disabled here, so a control added to this
    // list must be added there too.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &controls.quality, &controls.dawMode, &controls.performanceMode, &controls.view, &controls.programGain,
             &controls.microphoneGain, &controls.microphoneButton, &controls.refresh })
        c->setEnabled(false);
    // A take in keyboard mode requires the camera, so its button is locked; in desk mode the
    // camera may be switched while recording.
    controls.cameraButton.setEnabled(!visualState->keyboardMode.load());
    preview->requestRender();
}

// Runs the callback once no take is active, and never from inside this call: with nothing to
// finish it is posted to the message queue. After a take that ends with an error the callback is
// dropped without being run. Only one is kept, so a later call replaces an earlier one that is
// still waiting.
void Panel::finishRecordingThen(std::function<void()> then)
{
    if (recorder == nullptr || recorder->finished())
    {
        juce::MessageManager::callAsync(std::move(then));
        return;
    }
    afterFinish = std::move(then);
    recorder->stop();
    controls.record.setEnabled(false);
    controls.record.setButtonText("Finalizando...");
}

// Must be called with a finished recorder, as timerCallback does. The texts and the output file
// are read first, because the recorder is destroyed before the method ends.
void Panel::takeFinishedResult()
{
    const auto error = recorder->getErrorText();
    if (error.isNotEmpty())
    {
        setStatus(error);
    }
    else
    {
        lastVideo = recorder->getOutputFile();
        save("lastVideo", lastVideo.getFullPathName());
        const auto notice = recorder->getNoticeText();
        // A notice takes the place of the usual saved message, but the take still counts as a
        // success and its file becomes the last video.
        setStatus(notice.isNotEmpty() ? notice
                                      : u8("V\xc3\xad"
                                           "deo salvo \xc2\xb7 ")
                                            + lastVideo.getFileName());
        controls.status.setTooltip(lastVideo.getFullPathName());
    }
    setRecordButton(u8("Gravar v\xc3\xad"
                       "deo"),
                    "record");
    controls.quality.setEnabled(true);
    controls.dawMode.setEnabled(true);
    controls.performanceMode.setEnabled(true);
    // These states are worked out anew instead of being put back to what they were, because a
    // device may have gone on or off, or a permission request may have opened, during the take.
    controls.cameraButton.setEnabled(!devices->isCameraPermissionPending());
    controls.view.setEnabled(lastVideo.existsAsFile());
    controls.programGain.setEnabled(programTap != nullptr);
    controls.microphoneGain.setEnabled(devices->isMicrophoneOn());
    controls.microphoneButton.setEnabled(!devices->isMicrophonePermissionPending());
    controls.refresh.setEnabled(!devices->isCameraOpen() && !permissionPending());

    recorder.reset();
    auto then = std::move(afterFinish);
    // A moved-from std::function has an unspecified state, so it is cleared explicitly; otherwise
    // the next take could find a stale callback.
    afterFinish = nullptr;
    // Posted and not called directly, because timerCallback goes on using members after this
    // method returns, and the callback might delete the panel.
    if (error.isEmpty() && then)
        juce::MessageManager::callAsync(std::move(then));
}

// The steps build on one another: the signal is judged before the record button is enabled from
// it, and a finished take is collected before the microphone step, so the same tick can already
// drain the ring again.
void Panel::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();

    // 1. Main-window snapshot for DAW mode.
    captureDawFrame(*visualState, { owner.getComponent(), isShowing(), isTakeInProgress() }, now, nextDeskCaptureMs);

    // 2.
    devices->checkCameraWatchdog(now);

    // 3. Program signal.
    float taken = 0.0f;
    if (programTap != nullptr)
    {
        const auto count = programTap->callbackCount.load();
        if (count != lastProgramCallbackCount)
        {
            lastProgramCallbackCount = count;
            lastProgramCallbackTime = now;
        }
    }
    // The signal is judged by whether the callback count moves, not by loudness, so a silent but
    // running device counts as active. If the count last changed at 5000 ms, the signal holds up
    // to 5999 ms and is lost at 6000 ms. The zero test keeps it off until a change has been noted.
    dawSignalActive = lastProgramCallbackTime > 0.0 && now - lastProgramCallbackTime < 1000.0;
    if (dawSignalActive && programTap != nullptr)
        taken = programTap->takePeak();
    // A peak shows at once and then loses a tenth per tick: 1.0 falls to about 0.48 after seven
    // ticks, roughly a quarter of a second. Without a signal taken is 0, so the level fades out
    // instead of freezing.
    programLevel = std::max(taken, 0.9f * programLevel);

    // 4.
    const bool takeRunning = isTakeInProgress();
    // During a take the button is left alone, because recordClicked disables it after a stop and
    // it has to stay that way until the take is finished.
    if (!takeRunning)
        controls.record.setEnabled(programTap != nullptr && ownerPresent() && dawSignalActive && !permissionPending()
                                   && isMp4RecordingAvailable());

    // 5. A finished take's result.
    if (!takeRunning && recorder != nullptr && recorder->finished())
        takeFinishedResult();

    // 6. The microphone keeps metering between takes.
    if (!isTakeInProgress() && devices->isMicrophoneOn())
    {
        // The ring allows a single reader, and the recorder is given this same tap. The panel
        // therefore empties it only when no take is in progress, so that old blocks do not fill it
        // up.
        microphoneTap->recording = true;
        discardReadyBlocks(*microphoneTap);
    }

    // 7. Status during a take.
    if (isTakeInProgress())
    {
        // The stop test comes first, so a take that has started and is now closing shows the
        // finishing text.
        if (recorder->stopRequested())
            setStatus("Finalizando MP4 com imagem e audio...");
        else if (recorder->started())
            setStatus(u8("Gravando \xc2\xb7 ")
                      + (controls.programGain.getValue() > 0.0
                             ? (devices->isMicrophoneOn() ? juce::String("DAW + voz") : u8("\xc3\x81udio da DAW"))
                             : juce::String("Somente microfone")));
        else
            setStatus("Preparando gravacao... aguarde o contador para comecar a tocar.");
    }

    // 8.
    const bool recordingNow = isRecordingNow();
    if (recordingNow != recordingShown)
    {
        // Keeping the last reported state makes the callback run on a change and not on every
        // tick. It reports false at the stop request, before the file is finished.
        recordingShown = recordingNow;
        if (onRecordingStateChanged)
            onRecordingStateChanged(recordingNow);
    }

    // 9. Meters.
    controls.programMeter.setLevel(
        juce::jlimit(0.0f, 1.0f, (float) controls.programGain.getValue() * programLevel / 100.0f));
    controls.programMeter.repaint();
    const float micTaken = devices->isMicrophoneOn() ? microphoneTap->takePeak() : 0.0f;
    microphoneLevel = std::max(micTaken, 0.9f * microphoneLevel);
    // Like the program meter, this shows the level after the gain: a gain of 50 with a level of
    // 0.8 gives 50 * 0.8 / 100 = 0.4. The limit holds higher results at 1.0.
    controls.microphoneMeter.setLevel(
        juce::jlimit(0.0f, 1.0f, (float) controls.microphoneGain.getValue() * microphoneLevel / 100.0f));
    controls.microphoneMeter.repaint();

    // 10. Caption, badge and clock every sixth tick.
    if (++tickCount > 5)
    {
        tickCount = 0;
        juce::String caption;
        if (programTap == nullptr || !ownerPresent())
            caption = "Abra dentro do TavrelDAW";
        else if (!dawSignalActive)
            caption = u8("Dispositivo de \xc3\xa1udio desconectado");
        else if (controls.programGain.getValue() <= 0.0)
            caption = u8("DAW silenciada no v\xc3\xad"
                         "deo");
        else
            caption = programLevel > 0.001f ? u8("\xc3\x81udio da DAW \xc2\xb7 sinal recebido")
                                            : u8("\xc3\x81udio da DAW \xc2\xb7 pronto para tocar");
        controls.caption.setText(caption, juce::dontSendNotification);
        // Only the badge and the clock are redrawn, not the whole panel. These two rectangles
        // enclose the ones paint uses for them and have to move with them.
        repaint(getWidth() - 230, 20, 210, 50);
        repaint(246, getHeight() - 78, 95, 46);
    }
}

// Fits a 16:9 picture into the preview card and centres it in the space. For 1280 x 800 the space
// is b = 872 by a = 426, so the width is min(757, 872) = 757, the height 426, and the picture
// starts at (93, 198). For 900 x 800 the width is the limit: b = 492 gives 492 x 277 at (36, 272).
juce::Rectangle<int> Panel::previewBounds(int w, int h) noexcept
{
    int a = std::max(h - 374, 0);
    if (h < 351)
        a = 0;
    const int b = w - 384 > 360 ? w - 408 : 336;
    const int width = std::min(juce::roundToInt((double) a * 16.0 / 9.0), b);
    const int height = juce::roundToInt((double) width * 9.0 / 16.0);
    return { (b - width) / 2 + 36, (a - height) / 2 + 198, width, height };
}

// Fractions are cut off and negative times count as zero. Minutes do not roll over into hours:
// 125.9 gives "02:05" and 3725 gives "62:05".
juce::String Panel::clockText(double seconds)
{
    const int total = std::max(0, (int) seconds);
    return juce::String(total / 60).paddedLeft('0', 2) + ":" + juce::String(total % 60).paddedLeft('0', 2);
}

// The right column is tied to the right edge and the bottom rows to the bottom edge. The numbers
// match the cards and texts that paint draws, so a change here usually needs one there.
void Panel::resized()
{
    const int W = getWidth(), H = getHeight();
    auto& c = controls;
    c.dawMode.setBounds(40, 144, 170, 32);
    c.performanceMode.setBounds(218, 144, 220, 32);
    preview->setBounds(previewBounds(W, H));
    c.camera.setBounds(W - 322, 146, 280, 34);
    c.cameraButton.setBounds(W - 322, 192, 188, 34);
    c.refresh.setBounds(W - 124, 192, 82, 34);
    c.corner.setBounds(W - 322, 239, 140, 32);
    c.mirror.setBounds(W - 168, 240, 126, 30);
    c.faceSize.setBounds(W - 244, 282, 202, 30);
    c.caption.setBounds(W - 326, 397, 284, 20);
    c.programGain.setBounds(W - 322, 423, 280, 30);
    c.programMeter.setBounds(W - 322, 455, 280, 18);
    c.microphone.setBounds(W - 322, 507, 280, 32);
    c.channel.setBounds(W - 322, 551, 126, 32);
    c.microphoneButton.setBounds(W - 186, 551, 144, 32);
    c.microphoneGain.setBounds(W - 322, 590, 280, 28);
    c.microphoneMeter.setBounds(W - 322, 622, 280, 16);
    c.back.setBounds(24, H - 145, 172, 34);
    // The test is the one behind the card width in paint, so the box ends at the card's right
    // edge: at W = 1280 both end at 920, and from W = 744 downwards both stay at 384.
    c.quality.setBounds(W - 384 > 360 ? W - 550 : 194, H - 145, 190, 34);
    c.record.setBounds(24, H - 77, 210, 48);
    c.status.setBounds(350, H - 82, W - 544, 57);
    c.view.setBounds(W - 176, H - 72, 152, 38);
}

// The panel is marked opaque, so the fill has to cover its whole area first. The recording state
// is read once, which keeps the badge and the clock in agreement within one paint.
void Panel::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const bool recordingNow = isRecordingNow();
    const bool performance = visualState->keyboardMode.load();

    // 1.
    g.fillAll(juce::Colour(0xff0a0a0d));
    g.setColour(juce::Colour(0xff2b2b36));
    g.fillRect(0, 93, W, 1);

    // 2. Logo.
    {
        // The square image is clipped to a circle; the saved state removes the clip again at the
        // end of the block, before the title is drawn.
        juce::Graphics::ScopedSaveState save(g);
        juce::Path circle;
        circle.addEllipse(24.0f, 24.0f, 42.0f, 42.0f);
        g.reduceClipRegion(circle);
        g.drawImage(logo, { 24.0f, 24.0f, 42.0f, 42.0f },
                    juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
    }

    // 3. Title and subtitle.
    g.setColour(panelTextColour);
    g.setFont(juce::Font(24.0f, juce::Font::bold));
    g.drawText("TavrelCam", 80, 17, 260, 35, juce::Justification::centredLeft);
    g.setColour(panelSecondaryColour);
    g.setFont(juce::Font(13.0f));
    g.drawText(u8("Grave sua sess\xc3\xa3o em v\xc3\xad"
                  "deo: a mesa, a webcam e o \xc3\xa1udio"),
               82, 54, 420, 19, juce::Justification::centredLeft);

    // 4. Status badge.
    g.setColour(juce::Colour(recordingNow ? 0xff42212f : 0xff14141a));
    g.fillRoundedRectangle({ (float) W - 218.0f, 30.0f, 194.0f, 30.0f }, 15.0f);
    g.setColour(recordingNow      ? juce::Colour(0xffd92b40)
                : dawSignalActive ? juce::Colour(0xff3ddc84)
                                  : panelSecondaryColour);
    g.fillEllipse((float) W - 204.0f, 42.0f, 6.0f, 6.0f);
    g.setColour(panelTextColour);
    g.setFont(juce::Font(10.5f, juce::Font::bold));
    const auto badge = recordingNow ? juce::String("GRAVANDO")
                                    : (programTap != nullptr && ownerPresent() ? u8("CONECTADO \xc3\x80 SUA DAW")
                                                                               : u8("PR\xc3\x89VIA"));
    g.drawText(badge, W - 188, 30, 164, 30, juce::Justification::centredLeft);

    // 5. Preview card.
    const int cardWidth = std::max(W - 384, 360);
    drawPanelCard(g, juce::Rectangle<int>(24, 100, cardWidth, H - 264).toFloat());
    g.setColour(panelSecondaryColour);
    g.setFont(juce::Font(10.5f, juce::Font::bold));
    g.drawText(u8("PR\xc3\x89VIA DO V\xc3\x8D"
                  "DEO"),
               42, 110, 180, 24, juce::Justification::centredLeft);
    g.setColour(panelTextColour.withAlpha(0.7f));
    const auto previewLabel =
        performance ? u8("Teclas ao vivo \xc2\xb7 88 notas")
                    : (devices->isCameraOpen() ? juce::String("Mesa + webcam") : juce::String("Mesa completa"));
    // The text ends at cardWidth + 6, which is 18 short of the card's right edge, just as the
    // heading on the left starts 18 inside it.
    g.drawText(previewLabel, cardWidth - 144, 110, 150, 24, juce::Justification::centredRight);

    // 6. Right cards.
    drawPanelCard(g, { (float) W - 340.0f, 100.0f, 316.0f, 242.0f });
    drawPanelCard(g, { (float) W - 340.0f, 354.0f, 316.0f, (float) H - 464.0f });
    g.setColour(panelTextColour);
    g.setFont(juce::Font(13.0f, juce::Font::bold));
    g.drawText("Webcam", W - 322, 112, 180, 22, juce::Justification::centredLeft);
    g.drawText(u8("\xc3\x81udio do v\xc3\xad"
                  "deo"),
               W - 322, 366, 200, 22, juce::Justification::centredLeft);
    g.setColour(panelSecondaryColour);
    g.setFont(juce::Font(11.0f));
    // The label "Tamanho" is 78 wide and ends where the size slider begins, at W - 244. The longer
    // text can use the full row because the slider is hidden in keyboard mode.
    if (performance)
        g.drawText("Acordes e notas ao vivo com sustain", W - 322, 282, 280, 30, juce::Justification::centredLeft);
    else
        g.drawText("Tamanho", W - 322, 282, 78, 30, juce::Justification::centredLeft);
    g.drawText("MICROFONE OPCIONAL", W - 322, 482, 220, 20, juce::Justification::centredLeft);
    g.drawText(u8("Sua voz s\xc3\xb3 no v\xc3\xad"
                  "deo, sem retorno nas caixas."),
               W - 322, 646, 280, 20, juce::Justification::centredLeft);

    // 7.
    g.drawText(u8("A mesa continua livre enquanto voc\xc3\xaa grava."), 210, H - 143, std::max(W - 774, 0), 30,
               juce::Justification::centredLeft);
    g.setColour(juce::Colour(0xff2b2b36));
    g.fillRect(24, H - 95, W - 48, 1);

    // 8. The take's clock.
    g.setColour(recordingNow ? juce::Colours::white : panelSecondaryColour);
    g.setFont(juce::Font(21.0f, juce::Font::bold));
    // The recorder exists until its result is taken, so a closing take still shows its time,
    // though in the dimmer colour; afterwards the clock returns to 00:00.
    g.drawText(clockText(recorder != nullptr ? recorder->elapsedSeconds() : 0.0), 250, H - 70, 90, 30,
               juce::Justification::centredLeft);
}
} // namespace tavrelstudio
