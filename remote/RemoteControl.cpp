/*
 * Answers request paths and carries out the commands they name. A path passes the token check,
 * then is either answered from the status snapshot or queued by route for the message thread, so
 * an ok reply means the command was queued, not that it has run. Status requests and the message
 * thread meet at a generation counter under statusLock: a request notes the counter, asks for a
 * refresh and waits for the counter to move.
 */
#include "remote/RemoteControl.h"

#include "platform/LogLine.h"
#include "remote/RemoteProtocol.h"

#include <chrono>

RemoteControl::RemoteControl(Context context) : ctx(std::move(context))
{
    // In the body: the weak reference's master is built after every member.
    self = this;
}

RemoteControl::~RemoteControl()
{
    server.reset();
    // Callbacks still queued hold weak copies; clearing the master makes their get() return null
    // before the members go.
    masterReference.clear();
}

void RemoteControl::setPairingToken(const juce::String& token)
{
    const juce::ScopedLock sl(tokenLock);
    pairingToken = token;
}

juce::String RemoteControl::getPairingToken() const
{
    const juce::ScopedLock sl(tokenLock);
    return pairingToken;
}

void RemoteControl::setServer(std::unique_ptr<TavrelDAWRemoteServer> newServer)
{
    // The assignment destroys a previous server before the new port is stored. With null, the
    // pairing answer goes back to defaultPort.
    server = std::move(newServer);
    announcedPort.store(server != nullptr ? server->getPort() : tavrelremote::defaultPort);
    if (server != nullptr)
        refreshStatus();
}

juce::String RemoteControl::handleRequest(const juce::String& path)
{
    const auto request = tavrelremote::splitPath(path);
    if (!tavrelremote::routeNeedsToken(path))
        return tavrelremote::pairingBody(announcedPort.load());

    if (!tavrelremote::tokenAccepted(request.token, getPairingToken()))
        return tavrelremote::tokenRequiredBody;

    if (request.route == "/status")
        return snapshotReply();

    // Only the route travels on; the query and its token end here. An unknown route is queued and
    // answered ok too, and executeCommand then matches nothing for it.
    juce::MessageManager::callAsync([weak = self, route = request.route] {
        if (auto* remote = weak.get())
            remote->executeCommand(route);
    });
    return tavrelremote::okBody;
}

tavrelremote::RemoteStatus RemoteControl::readStatus() const
{
    // No active scene and an index outside 0..9 both fall back to scene 0, so sceneNumber stays
    // within 1..10: index 4 reports 5, index -1 reports 1.
    int active = ctx.activeSceneIndex ? ctx.activeSceneIndex() : -1;
    if (active < 0 || active > 9)
        active = 0;
    const Scene scene = ctx.scene ? ctx.scene(active) : Scene {};

    tavrelremote::RemoteStatus status;
    status.sceneNumber = active + 1;
    status.song = scene.song;
    status.section = scene.section;
    status.key = scene.key;
    status.bpm = scene.bpm;
    status.playback = ctx.isPlaybackRunning && ctx.isPlaybackRunning();
    status.click = ctx.isClickOn && ctx.isClickOn();
    status.safeMode = ctx.isSafeMode && ctx.isSafeMode();
    return status;
}

void RemoteControl::refreshStatus()
{
    // Cleared before the state is read: a request arriving during the read then queues another
    // refresh instead of relying on one that may have read older values.
    refreshQueued = false;
    const auto status = readStatus();
    {
        const std::lock_guard<std::mutex> sl(statusLock);
        snapshot = status;
        haveSnapshot = true;
        // Moves even when the status is unchanged, because waiters look for a newer snapshot, not
        // a different one.
        ++snapshotGeneration;
    }
    statusTaken.notify_all();
}

void RemoteControl::requestStatusRefresh()
{
    // Of several threads arriving together, exchange lets one see false and queue the call.
    if (refreshQueued.exchange(true))
        return; // one is on its way: it serves every request waiting now
    juce::MessageManager::callAsync([weak = self] {
        if (auto* remote = weak.get())
            remote->refreshStatus();
    });
}

juce::String RemoteControl::snapshotReply()
{
    // Waiting on the message thread would block the very thread that has to run the queued
    // refresh.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
        refreshStatus();
    else
    {
        std::uint64_t asked;
        {
            const std::lock_guard<std::mutex> sl(statusLock);
            // Noted before the refresh is requested, so one that finishes before the wait begins
            // still counts: with 7 noted, a counter of 8 skips the loop.
            asked = snapshotGeneration;
        }
        requestStatusRefresh();
        // Waits in short slices: a server shutting down asks its threads to exit.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(statusWaitMs);
        std::unique_lock<std::mutex> sl(statusLock);
        while (snapshotGeneration == asked && std::chrono::steady_clock::now() < until)
        {
            if (juce::Thread::currentThreadShouldExit())
                return tavrelremote::busyBody;
            // Releases statusLock while it sleeps, so refreshStatus can store the snapshot; an
            // early wake-up just tests the loop condition again.
            statusTaken.wait_for(sl, std::chrono::milliseconds(20));
        }
    }
    // The lock used for waiting ended with the else block; std::mutex must not be locked twice by
    // one thread.
    const std::lock_guard<std::mutex> sl(statusLock);
    return haveSnapshot ? tavrelremote::statusBody(snapshot) : juce::String(tavrelremote::busyBody);
}

void RemoteControl::executeCommand(const juce::String& route)
{
    auto run = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    if (route == "/panic")
        run(ctx.stopPadsAndRecentre);
    else if (route == "/safe-piano")
        run(ctx.loadSafePiano);
    else if (route == "/playback/start")
        run(ctx.startPlayback);
    else if (route == "/playback/stop")
    {
        run(ctx.stopPlaybackStems);
        if (ctx.log)
            ctx.log("PLAYBACK: parado");
        else
            tavrel::logging::logLine("PLAYBACK: parado");
    }
    else if (route == "/playback/click/on" || route == "/playback/click/off")
    {
        if (ctx.setClickOn)
            ctx.setClickOn(route.endsWith("/on"));
    }
    else if (route == "/next")
        stepThroughSceneOrder(1);
    else if (route == "/previous")
        stepThroughSceneOrder(-1);
    else if (route.startsWith("/scene/"))
    {
        // "/scene/3" recalls index 2; "/scene/0", "/scene/11" and "/scene/x" (read as 0) recall
        // nothing.
        const int n = tavrelremote::sceneRouteNumber(route);
        if (n >= 1 && n <= 10 && ctx.recallSceneShortcut)
            ctx.recallSceneShortcut(n - 1);
    }
    // What the command changed is what the next status request reads.
    if (server != nullptr)
        refreshStatus();
}

void RemoteControl::stepThroughSceneOrder(int direction)
{
    if (!ctx.sceneOrder || !ctx.recallSceneShortcut)
        return;
    const SceneOrder order = ctx.sceneOrder();
    const int size = (int) order.scenes.size();
    const bool inside = order.position >= 0 && order.position < size;
    // With four scenes and position 1, next starts at 2 and previous at 0. A position outside the
    // list enters from the end that lies behind the step: next at 0, previous at 3.
    int i = direction > 0 ? (inside ? order.position + 1 : 0) : (inside ? order.position - 1 : size - 1);
    // No wrap-around: the walk stops at either end of the order.
    for (; i >= 0 && i < size; i += direction)
    {
        const int index = order.scenes[(size_t) i];
        // Unfilled scenes are passed over: in the order 0, 3, 5 at position 0, next recalls 5 when
        // scene 3 is unfilled.
        if (index < 0 || index > 9 || !ctx.scene || !ctx.scene(index).filled)
            continue;
        ctx.recallSceneShortcut(index);
        return;
    }
}
