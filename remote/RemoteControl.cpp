#include "remote/RemoteControl.h"

#include "platform/LogLine.h"
#include "remote/RemoteProtocol.h"

RemoteControl::RemoteControl(Context context) : ctx(std::move(context))
{
    // In the body: the weak reference's master is built after every member.
    self = this;
}

RemoteControl::~RemoteControl()
{
    server.reset();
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
    server = std::move(newServer);
}

juce::String RemoteControl::handleRequest(const juce::String& path)
{
    const auto request = tavrelremote::splitPath(path);
    if (request.route == "/pair")
        return tavrelremote::pairingBody();

    if (!tavrelremote::tokenAccepted(request.token, getPairingToken()))
        return tavrelremote::tokenRequiredBody;

    if (request.route == "/status")
    {
        const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
        if (!mml.lockWasGained())
            return tavrelremote::busyBody;
        return statusReply();
    }

    juce::MessageManager::callAsync([weak = self, route = request.route] {
        if (auto* remote = weak.get())
            remote->executeCommand(route);
    });
    return tavrelremote::okBody;
}

juce::String RemoteControl::statusReply()
{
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
    return tavrelremote::statusBody(status);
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
        const int n = tavrelremote::sceneRouteNumber(route);
        if (n >= 1 && n <= 10 && ctx.recallSceneShortcut)
            ctx.recallSceneShortcut(n - 1);
    }
}

void RemoteControl::stepThroughSceneOrder(int direction)
{
    if (!ctx.sceneOrder || !ctx.recallSceneShortcut)
        return;
    const SceneOrder order = ctx.sceneOrder();
    const int size = (int) order.scenes.size();
    const bool inside = order.position >= 0 && order.position < size;
    int i = direction > 0 ? (inside ? order.position + 1 : 0) : (inside ? order.position - 1 : size - 1);
    // No wrap-around: the walk stops at either end of the order.
    for (; i >= 0 && i < size; i += direction)
    {
        const int index = order.scenes[(size_t) i];
        if (index < 0 || index > 9 || !ctx.scene || !ctx.scene(index).filled)
            continue;
        ctx.recallSceneShortcut(index);
        return;
    }
}
