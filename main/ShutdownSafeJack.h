#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// Keeps a JACK device whose server quit alive for the rest of the run.
//
// The framework's JACK device registers two shutdown callbacks with its JACK
// client, and a server that quits calls both, one after the other, on the
// client's notification thread: the first ("server has been closed") closes
// the device, and once it returns the client finds its socket gone and calls
// the second, which closes the device again. The first call forgets the
// client before closing, so the device can no longer unregister those
// callbacks. The audio keeper sees the closed device and has the device
// manager delete it; when that falls between the two calls, the second runs
// on a deleted object ("pure virtual method called", and the program aborts).
//
// install() puts a JACK type in the manager whose devices wrap the
// framework's: a wrapped device that its server closed is not deleted with its
// wrapper but kept until the process ends, so a late call from the dead client
// lands on a live, closed object. A device the program closes itself is
// deleted as usual. Callbacks see the wrapper as their device.
//
// Thread: install and the devices' open, close, start and stop on the message
// thread (as the device manager calls them); the relay between the framework
// device and the manager's callback runs on JACK's threads.
namespace ShutdownSafeJack
{
// Replaces the manager's JACK type (before any device is opened). Returns
// false when the manager has no JACK type; the manager is then unchanged.
bool install(juce::AudioDeviceManager& manager);
// Devices kept because their server closed them, since the process started.
int keptDeviceCount() noexcept;
} // namespace ShutdownSafeJack
