#pragma once

#include "remote/RemoteProtocol.h"
#include "remote/TavrelDAWRemoteServer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// What the remote control does with a request: the pairing answer, the token
// check, the status snapshot of the live scene and the commands (panic, safe
// piano, playback, click, scene steps and recalls), over the program's own
// operations handed in as a Context. It also holds the server's owning pointer
// and the pairing token; nothing in the program creates the server or sets a
// token, so the remote stays off.
//
// While the pairing token is empty every request but "/pair" is refused: a
// server someone switches on without choosing a token does not take commands
// from whoever can reach it.
//
// The status is answered from a snapshot of the program's state that only the
// message thread takes (when the server is set, after every command, and when
// a status request asks for a fresh one): a request waits at most
// statusWaitMs for a fresh snapshot, then answers the newest there is, so a
// busy or frozen message thread never holds a serving thread for long and no
// serving thread ever takes the message-manager lock. Without any snapshot yet
// (or when its thread is asked to exit meanwhile) the answer is busy.
//
// Threads: handleRequest on the server's serving threads (several at once) or
// the message thread (which takes the snapshot itself); it queues every
// command and every snapshot for the message thread through a weak reference,
// so one that arrives after this object is gone does nothing. executeCommand,
// refreshStatus, the constructor, the destructor and setServer on the message
// thread; the token under its own lock and the snapshot under its own, any
// thread.
class RemoteControl
{
public:
    // One live scene as the status and the scene steps read it.
    struct Scene
    {
        bool filled = false;
        juce::String song, section, key;
        double bpm = 120.0;
    };
    // The setlist's order of scene indices (0..9; others are skipped) and its
    // current position.
    struct SceneOrder
    {
        std::vector<int> scenes;
        int position = -1;
    };
    // The program's operations; message thread. Any may be empty: a missing
    // reader gives the default, a missing action does nothing.
    struct Context
    {
        std::function<bool()> isSafeMode, isPlaybackRunning, isClickOn;
        // The active scene index (-1 none).
        std::function<int()> activeSceneIndex;
        std::function<Scene(int index)> scene;
        std::function<SceneOrder()> sceneOrder;
        // Stops both pads (the continuous pad's current and wanted key to none,
        // its loader woken; the synth pad's release request) and recentres the
        // MIDI transport without keeping the pads.
        std::function<void()> stopPadsAndRecentre;
        std::function<void()> loadSafePiano, startPlayback, stopPlaybackStems;
        std::function<void(bool on)> setClickOn;
        std::function<void(int index)> recallSceneShortcut;
        std::function<void(const juce::String&)> log;
    };

    static constexpr int statusWaitMs = 250;

    explicit RemoteControl(Context context);
    // Deletes the server (when present) first: no request runs afterwards.
    ~RemoteControl();

    // The JSON body for a request path.
    juce::String handleRequest(const juce::String& path);
    // Runs a command route now (message thread).
    void executeCommand(const juce::String& route);

    void setPairingToken(const juce::String& token);
    juce::String getPairingToken() const;

    // The server, null unless someone switches the remote on. Setting one
    // takes the first status snapshot, and the pairing answer announces the
    // port it listens on from then on.
    TavrelDAWRemoteServer* getServer() const noexcept { return server.get(); }
    void setServer(std::unique_ptr<TavrelDAWRemoteServer> newServer);

    // Takes a snapshot of the program's state for the status (message thread).
    void refreshStatus();

private:
    tavrelremote::RemoteStatus readStatus() const;
    juce::String snapshotReply();
    void requestStatusRefresh();
    void stepThroughSceneOrder(int direction);

    Context ctx;
    juce::CriticalSection tokenLock;
    juce::String pairingToken;

    std::mutex statusLock; // guards the snapshot and its generation
    std::condition_variable statusTaken;
    tavrelremote::RemoteStatus snapshot;
    bool haveSnapshot = false;
    std::uint64_t snapshotGeneration = 0;
    std::atomic<bool> refreshQueued { false };

    // Made here, on the message thread: copies taken on the serving threads
    // only add a reference.
    juce::WeakReference<RemoteControl> self;
    std::unique_ptr<TavrelDAWRemoteServer> server;
    // The server's port, read by the serving threads.
    std::atomic<int> announcedPort { tavrelremote::defaultPort };

    JUCE_DECLARE_WEAK_REFERENCEABLE(RemoteControl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RemoteControl)
};
