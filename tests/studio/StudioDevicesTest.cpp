#include "studio/ui/StudioDevices.h"

#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using tavrelstudio::StudioDevices;

namespace
{
// Status texts with accents are UTF-8 bytes; juce::String's plain constructor expects ASCII, so
// without this conversion the comparison would be made with wrong characters.
juce::String u8(const char* s)
{
    return juce::String::fromUTF8(s);
}

// The panel's controls and services, as the studio panel gives them.
struct PanelStandIn
{
    PanelStandIn()
    {
        channelCombo.addItem("Entrada 1", 1);
        channelCombo.addItem("Entrada 2", 2);
        channelCombo.setSelectedId(1, juce::dontSendNotification);
        devices = std::make_unique<StudioDevices>(
            StudioDevices::Controls { cameraCombo, cameraButton, refreshButton, microphoneCombo, channelCombo,
                                      microphoneButton, gainSlider, [this](const juce::String& s) { status = s; },
                                      [this] { return takeRunning; }, [this] { ++stops; }, [this] { ++repaints; },
                                      &settings },
            visual, microphoneTap, nullptr);
    }

    juce::ComboBox cameraCombo, microphoneCombo, channelCombo;
    juce::TextButton cameraButton, refreshButton, microphoneButton;
    juce::Slider gainSlider;
    juce::String status;
    bool takeRunning = false;
    int stops = 0, repaints = 0;
    juce::PropertySet settings;
    std::shared_ptr<tavrelstudio::VisualState> visual = tavrelstudio::makeVisualState();
    std::shared_ptr<tavrelstudio::AudioTap> microphoneTap = tavrelstudio::makeAudioTap();
    // Declared last so that it is destroyed first, while the controls and the status string its
    // callbacks write to still exist.
    std::unique_ptr<StudioDevices> devices;
};
} // namespace

TEST(StudioCamera, SyntheticCameraOnAndOff)
{
    tavreltest::ScopedEnv camera("TAVRELDAW_QA_CAMERA", "synthetic");
    PanelStandIn panel;
    panel.devices->refreshDeviceLists();
    ASSERT_EQ(panel.cameraCombo.getNumItems(), 1);
    EXPECT_EQ(panel.cameraCombo.getText(), tavrel::camera::CameraDevice::syntheticCameraName());

    // Opening is only requested here. The waiting text and the disabled button last until the
    // answer arrives, so they are checked before any pumping.
    panel.devices->toggleCamera();
    EXPECT_EQ(panel.status, u8("Permita o acesso à câmera no aviso do sistema."));
    EXPECT_EQ(panel.cameraButton.getButtonText(), "Aguardando...");
    EXPECT_FALSE(panel.cameraButton.isEnabled());
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return panel.devices->isCameraOpen(); }, 5000));
    EXPECT_EQ(panel.status, u8("Câmera ligada. Ajuste o enquadramento na prévia."));
    EXPECT_EQ(panel.cameraButton.getButtonText(), "Desligar webcam");
    EXPECT_TRUE(panel.cameraButton.getToggleState());
    EXPECT_FALSE(panel.cameraCombo.isEnabled());
    EXPECT_FALSE(panel.refreshButton.isEnabled());
    EXPECT_TRUE(panel.visual->cameraOn.load());
    EXPECT_EQ(panel.settings.getValue("liveCam.camera"), tavrel::camera::CameraDevice::syntheticCameraName());
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return panel.visual->cameraFrameCount.load() >= 3; }, 5000));
    {
        const juce::ScopedLock sl(panel.visual->cameraLock);
        EXPECT_EQ(panel.visual->cameraFrame.getWidth(), 1280);
        EXPECT_EQ(panel.visual->cameraFrame.getHeight(), 720);
    }

    // Closing takes effect within the call. The frame count returns to 0 and the image becomes
    // null, so no old picture is left behind.
    panel.devices->toggleCamera();
    EXPECT_FALSE(panel.devices->isCameraOpen());
    EXPECT_FALSE(panel.visual->cameraOn.load());
    EXPECT_EQ(panel.visual->cameraFrameCount.load(), 0u);
    EXPECT_FALSE(panel.visual->cameraFrame.isValid());
    EXPECT_EQ(panel.cameraButton.getButtonText(), "Ligar webcam");
    EXPECT_TRUE(panel.refreshButton.isEnabled());
}

TEST(StudioCamera, NoCameraAttached)
{
    tavreltest::ScopedEnv camera("TAVRELDAW_QA_CAMERA", "none");
    PanelStandIn panel;
    panel.devices->refreshDeviceLists();
    EXPECT_EQ(panel.cameraCombo.getNumItems(), 0);
    EXPECT_EQ(panel.cameraCombo.getTextWhenNothingSelected(), "Conecte uma webcam");
    panel.devices->toggleCamera();
    EXPECT_EQ(panel.status, "Conecte uma webcam e clique Atualizar.");
    EXPECT_FALSE(panel.devices->isCameraOpen());
}

TEST(StudioCamera, LateDeviceOfAnAbandonedRequestIsNotUsed)
{
    tavreltest::ScopedEnv camera("TAVRELDAW_QA_CAMERA", "synthetic");
    PanelStandIn panel;
    panel.devices->refreshDeviceLists();
    panel.devices->toggleCamera();
    panel.devices->cameraOff(); // before the open answers
    // Gives the pending open time to answer. If that answer were still accepted, it would turn
    // cameraOn or the frame count up again after cameraOff.
    tavreltest::pumpFor(600);
    EXPECT_FALSE(panel.devices->isCameraOpen());
    EXPECT_FALSE(panel.visual->cameraOn.load());
    EXPECT_EQ(panel.visual->cameraFrameCount.load(), 0u);
    EXPECT_EQ(panel.cameraButton.getButtonText(), "Ligar webcam");
}

// A camera that stops delivering images is switched off after 4 s without
// one; a take in performance mode is stopped with it.
TEST(StudioCamera, WatchdogTable)
{
    struct Case
    {
        bool takeRunning, keyboardMode;
        int stops;
    };
    // The take is stopped only when both flags are true. With { true, false, 0 } the camera still
    // goes off, but the stop callback is not called.
    const Case cases[] = { { true, true, 1 }, { true, false, 0 }, { false, true, 0 } };
    for (const auto& c : cases)
    {
        // The wait below is for a count of exactly 4, so it depends on this camera delivering four
        // frames and then falling silent.
        tavreltest::ScopedEnv camera("TAVRELDAW_QA_CAMERA", "synthetic:4");
        PanelStandIn panel;
        panel.takeRunning = c.takeRunning;
        panel.visual->keyboardMode = c.keyboardMode;
        panel.devices->refreshDeviceLists();
        panel.devices->toggleCamera();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return panel.visual->cameraFrameCount.load() == 4; }, 5000));
        // Time is handed to the watchdog, so four seconds pass without waiting. At 3999 ms the
        // camera is still on and at 4001 ms it is off, which brackets the limit to 1 ms on either
        // side.
        const double now = juce::Time::getMillisecondCounterHiRes();
        panel.devices->checkCameraWatchdog(now);
        panel.devices->checkCameraWatchdog(now + 3999.0);
        EXPECT_TRUE(panel.devices->isCameraOpen());
        panel.devices->checkCameraWatchdog(now + 4001.0);
        EXPECT_FALSE(panel.devices->isCameraOpen());
        EXPECT_EQ(panel.status, u8("Câmera interrompida. Ligue novamente para continuar."));
        EXPECT_EQ(panel.stops, c.stops);
    }
}

TEST(StudioMicrophone, NoDeviceChosen)
{
    PanelStandIn panel;
    // Nothing selected in the list (whatever devices this machine has).
    panel.microphoneCombo.clear(juce::dontSendNotification);
    panel.devices->toggleMicrophone();
    EXPECT_EQ(panel.status, "Escolha um microfone disponivel.");
    EXPECT_FALSE(panel.devices->isMicrophoneOn());
}

namespace
{
// The application's own device on the JACK server's "system" device, with
// only its first input in use.
struct MainDevice
{
    juce::String open()
    {
        juce::XmlElement xml("DEVICESETUP");
        xml.setAttribute("deviceType", "JACK");
        xml.setAttribute("audioInputDeviceName", "system");
        xml.setAttribute("audioOutputDeviceName", "system");
        // Channel masks are binary text with the first channel rightmost: "1" is the first input
        // alone, "11" the first two outputs.
        xml.setAttribute("audioDeviceInChans", "1");
        xml.setAttribute("audioDeviceOutChans", "11");
        // Returns JUCE's error text, empty on success. The final false forbids falling back to a
        // default device, so a failure to open "system" is reported.
        return manager.initialise(2, 2, &xml, false);
    }
    juce::AudioDeviceManager manager;
};

// Gives the item id, which setSelectedId takes, not the index. ComboBox ids are non-zero, so 0 can
// mean that the name was not found.
int entryOf(const juce::ComboBox& combo, const juce::String& name)
{
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemText(i) == name)
            return combo.getItemId(i);
    return 0;
}
} // namespace

// The microphone on the application's own device: the input the application
// uses is refused, the other one opens at the application's rate and block
// size and feeds the microphone tap with mono blocks (both channels equal).
TEST(StudioMicrophoneOnJack, SharedDeviceInputs)
{
    if (!juce::File("/usr/bin/jackd").existsAsFile())
        GTEST_SKIP() << "jackd2 is needed for a JACK server";
    tavreltest::JackDummyServer jack(48000, 256);
    TAVREL_SKIP_WITHOUT_JACK(jack);
    MainDevice main;
    ASSERT_EQ(main.open(), "");
    ASSERT_NE(main.manager.getCurrentAudioDevice(), nullptr);

    // Declared after main and so destroyed before it, because its StudioDevices is given a pointer
    // to main.manager.
    PanelStandIn panel;
    panel.devices = std::make_unique<StudioDevices>(
        StudioDevices::Controls { panel.cameraCombo, panel.cameraButton, panel.refreshButton, panel.microphoneCombo,
                                  panel.channelCombo, panel.microphoneButton, panel.gainSlider,
                                  [&panel](const juce::String& s) { panel.status = s; }, [] { return false; }, [] {},
                                  [] {}, &panel.settings },
        panel.visual, panel.microphoneTap, &main.manager);
    panel.devices->refreshDeviceLists();
    const int system = entryOf(panel.microphoneCombo, "system");
    ASSERT_GT(system, 0);
    panel.microphoneCombo.setSelectedId(system, juce::dontSendNotification);

    // Id 1 is the first input, the one bit set in the application's input mask "1", so this
    // request clashes with it.
    panel.channelCombo.setSelectedId(1, juce::dontSendNotification);
    panel.devices->toggleMicrophone();
    EXPECT_EQ(panel.status, "Essa entrada ja esta no audio da DAW. Escolha outra para a voz separada.");
    EXPECT_FALSE(panel.devices->isMicrophoneOn());
    EXPECT_EQ(panel.microphoneButton.getButtonText(), "Ligar mic");

    // Id 2 is the second input, outside the application's mask. Its bit alone prints as "10" in
    // base 2, the active mask expected below.
    panel.channelCombo.setSelectedId(2, juce::dontSendNotification);
    panel.devices->toggleMicrophone();
    ASSERT_TRUE(panel.devices->isMicrophoneOn()) << panel.status;
    EXPECT_EQ(panel.status, u8("Microfone ligado. Sua voz entra no vídeo."));
    EXPECT_EQ(panel.microphoneButton.getButtonText(), "Desligar mic");
    EXPECT_TRUE(panel.gainSlider.isEnabled());
    EXPECT_EQ(panel.settings.getValue("liveCam.microphone"), "system");
    auto* mic = panel.devices->getMicrophoneManager().getCurrentAudioDevice();
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(mic->getCurrentSampleRate(), main.manager.getCurrentAudioDevice()->getCurrentSampleRate());
    EXPECT_EQ(mic->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ(mic->getActiveInputChannels().toString(2), "10");

    ASSERT_TRUE(tavreltest::pumpUntil([&] { return panel.microphoneTap->fifo.getNumReady() >= 2; }, 5000));
    int s1, n1, s2, n2;
    // The fifo counts blocks, not samples. A single slot cannot wrap round the end, so s1 alone is
    // the index to read.
    panel.microphoneTap->fifo.prepareToRead(1, s1, n1, s2, n2);
    const auto& block = panel.microphoneTap->blocks[(size_t) s1];
    EXPECT_EQ(block.numSamples, 256);
    EXPECT_EQ(block.sampleRate, 48000.0);
    EXPECT_TRUE(std::equal(block.left, block.left + block.numSamples, block.right));
    // Gives the slot back to the writer, so block must not be read after this.
    panel.microphoneTap->fifo.finishedRead(1);

    panel.devices->toggleMicrophone();
    EXPECT_EQ(panel.status, "Microfone desligado.");
    EXPECT_FALSE(panel.devices->isMicrophoneOn());
    EXPECT_FALSE(panel.microphoneTap->recording.load());
    EXPECT_EQ(panel.devices->getMicrophoneManager().getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE(panel.gainSlider.isEnabled());
}
