// The main window's side of the remote control: its requests and commands
// reach the window's own operations (stage safety, stems, live scenes).
#include "main/MainComponent.h"

#include "main/DeviceCallbackPath.h"
#include "main/StemsPlayer.h"
#include "remote/RemoteControl.h"
#include "scenes/SceneStore.h"

void MainComponent::buildRemoteControl()
{
    RemoteControl::Context c;
    c.isSafeMode = [this] { return host->isSafeMode(); };
    c.isPlaybackRunning = [this] { return host->getDeviceCallbackPath().getStems().isPlaying(); };
    // The stems player's metronome is the program's click.
    c.isClickOn = [this] { return host->getDeviceCallbackPath().getStems().isClickOn(); };
    c.setClickOn = [this](bool on) { host->getDeviceCallbackPath().getStems().setClickOn(on); };
    c.activeSceneIndex = [this] { return sceneStore->getActiveScene(); };
    c.scene = [this](int index) {
        RemoteControl::Scene scene;
        if (index >= 0 && index < kSceneSlots)
        {
            const auto& slot = sceneStore->getSlots()[(size_t) index];
            scene.filled = slot.filled;
            scene.song = slot.song;
            scene.section = slot.section;
            scene.key = slot.key;
            scene.bpm = slot.bpm;
        }
        return scene;
    };
    c.sceneOrder = [this] {
        const auto& setlist = sceneStore->getSetlist();
        RemoteControl::SceneOrder order;
        const int size = juce::jlimit(0, kSetlistCapacity, setlist.size);
        order.scenes.assign(setlist.scenes.begin(), setlist.scenes.begin() + size);
        order.position = setlist.pos;
        return order;
    };
    // The remote panic is the pads' stop with the MIDI recentre (without the
    // safety dock's log line and learn offer).
    c.stopPadsAndRecentre = [this] { host->getStageSafety().stopPadsAndRecentre(false); };
    c.loadSafePiano = [this] { host->getStageSafety().loadSafePiano(); };
    c.startPlayback = [this] { host->getDeviceCallbackPath().getStems().startPlayback(); };
    c.stopPlaybackStems = [this] { host->getDeviceCallbackPath().getStems().stopPlayback(); };
    c.recallSceneShortcut = [this](int index) { recallSceneShortcut(index); };
    remote = std::make_unique<RemoteControl>(std::move(c));
}

juce::String MainComponent::handleRemoteRequest(const juce::String& path)
{
    return remote->handleRequest(path);
}

void MainComponent::executeRemoteCommand(const juce::String& route)
{
    remote->executeCommand(route);
}
