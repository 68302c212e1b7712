#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

// Cameras for the studio. The framework has no camera on this system, so the
// studio reaches Video4Linux capture devices through this layer, with the same
// shape as the framework's camera class: a list of names, an asynchronous open
// by index and listeners that receive each image on the camera's own thread.
// With TAVRELDAW_QA_CAMERA=synthetic the list holds one synthetic camera that
// draws a moving test picture (tests and demonstrations without hardware);
// "synthetic:N" stops it after N images, as a camera pulled out, and "none"
// gives an empty list.
namespace tavrel::camera
{
class CameraDevice
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        // Camera thread: one call per captured image (32-bit ARGB).
        virtual void imageReceived(const juce::Image& image) = 0;
    };

    virtual ~CameraDevice() = default;
    virtual juce::String getName() const = 0;
    virtual void addListener(Listener* listener) = 0;
    virtual void removeListener(Listener* listener) = 0;

    static juce::StringArray getAvailableDevices();
    // Opens device `index` of the list on a helper thread and answers on the
    // message thread with the device, or null and an error text.
    using OpenCallback = std::function<void(CameraDevice* device, const juce::String& error)>;
    static void openDeviceAsync(int index, OpenCallback callback, int minWidth, int minHeight, int maxWidth,
                                int maxHeight, bool highQuality);

    // The synthetic camera's name in the list.
    static juce::String syntheticCameraName();
};
} // namespace tavrel::camera
