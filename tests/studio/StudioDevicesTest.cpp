#include "studio/ui/StudioDevices.h"

#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using tavrelstudio::StudioDevices;

namespace
{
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
    const Case cases[] = { { true, true, 1 }, { true, false, 0 }, { false, true, 0 } };
    for (const auto& c : cases)
    {
        tavreltest::ScopedEnv camera("TAVRELDAW_QA_CAMERA", "synthetic:4");
        PanelStandIn panel;
        panel.takeRunning = c.takeRunning;
        panel.visual->keyboardMode = c.keyboardMode;
        panel.devices->refreshDeviceLists();
        panel.devices->toggleCamera();
        ASSERT_TRUE(tavreltest::pumpUntil([&] { return panel.visual->cameraFrameCount.load() == 4; }, 5000));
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
