#include "main/HungPluginWatch.h"

#include "engine/ChannelCount.h"
#include "engine/TimbresProcessor.h"
#include "main/DeviceCallbackPath.h"
#include "main/EngineAccess.h"
#include "main/GraphSlots.h"
#include "main/HeldDeviceManager.h"
#include "platform/LogLine.h"
#include "platform/PluginFaultRecord.h"
#include "plugins/PluginFaultReasons.h"
#include "plugins/PluginQuarantine.h"

#include <mutex>
#include <optional>

namespace
{
using tavrel::logging::logLine;
using tavrelplatform::PluginCall;

juce::String insertPlace(int slot)
{
    using namespace tavrel::engine;
    if (slot < kMasterInsertSlots)
        return "Master FX " + juce::String(slot + 1);
    const int c = (slot - kMasterInsertSlots) / kInsertsPerChannel;
    const int k = (slot - kMasterInsertSlots) % kInsertsPerChannel;
    return "canal " + juce::String(c + 1) + ", efeito " + juce::String(k + 1);
}
} // namespace

HungPluginWatch::HungPluginWatch(Context context)
    : juce::Thread("TavrelDAW watchdog"), ctx(std::move(context)), runner(ctx.graph)
{
    startThread();
}

HungPluginWatch::~HungPluginWatch()
{
    alive->store(false);
    stopThread(2000);
}

void HungPluginWatch::run()
{
    while (!threadShouldExit())
    {
        check(juce::Time::getMillisecondCounter());
        wait(pollMs);
    }
}

void HungPluginWatch::check(juce::uint32 now)
{
    auto& path = ctx.path;
    if (!path.inCallback.load(std::memory_order_acquire))
    {
        toldStuckOutside.store(false);
        return;
    }
    if (now - path.callbackStartedMs.load(std::memory_order_relaxed) < stuckAfterMs)
        return;
    auto* record = path.deviceRecord.load(std::memory_order_acquire);
    if (record == nullptr)
        return;
    const auto call = tavrelplatform::plugincalls::read(*record);
    // The call given up already: its thread stays where it is until a new
    // device's blocks take over this path.
    if (tavrelplatform::plugincalls::wasAbandoned(*record, call.sequence))
        return;
    auto alivePtr = alive;
    if (call.inCall && call.instance != nullptr)
    {
        // Either the call ends now by itself or it is given up: one of the two.
        if (!tavrelplatform::plugincalls::abandon(*record, call.sequence))
            return;
        parked.store(true);
        const auto* instance = call.instance;
        const auto kind = call.call;
        juce::MessageManager::callAsync([this, alivePtr, instance, kind] {
            if (alivePtr->load())
                rescue(instance, kind);
        });
        return;
    }
    if (!toldStuckOutside.exchange(true))
        juce::MessageManager::callAsync([this, alivePtr] {
            if (!alivePtr->load())
                return;
            logLine("AUDIO_STUCK: o callback de audio parou fora de um plugin conhecido; nada foi abandonado");
            if (ctx.notify)
                ctx.notify(juce::String::fromUTF8("O áudio parou de responder. Se não voltar, salve o que puder e "
                                                  "reinicie o TavrelDAW."));
        });
}

juce::String HungPluginWatch::placeOf(const void* instance, int& engineSlot) const
{
    using namespace tavrel::engine;
    engineSlot = -1;
    for (int s = 0; s < GraphSlots::numSlots; ++s)
    {
        auto* engine = engineaccess::asEngine(ctx.slots[s].processor.load());
        if (engine == nullptr)
            continue;
        for (int i = 0; i < kNumInsertSlots; ++i)
            if (auto* slot = engine->getHostedPluginSlots().insertSlots().get(i); slot != nullptr && slot->instance.load() == instance)
            {
                engineSlot = s;
                return insertPlace(i);
            }
        std::lock_guard<std::mutex> plugins(engine->getPluginLock());
        for (int c = 0; c < kNumChannels; ++c)
            if (auto* channel = engine->getChannel(c); channel != nullptr && channel->instrumentPlugin.get() == instance)
            {
                engineSlot = s;
                return "canal " + juce::String(c + 1) + ", instrumento";
            }
    }
    return {};
}

void HungPluginWatch::rescue(const void* instance, PluginCall call)
{
    const auto identity = tavrelplatform::pluginidentities::find(instance);
    const auto name = identity.has_value() && identity->name.isNotEmpty() ? identity->name : juce::String("desconhecido");
    const auto id = identity.has_value() ? identity->fileOrIdentifier : juce::String();
    int engineSlot = -1;
    const auto place = placeOf(instance, engineSlot);
    logLine("PLUGIN_HANG name=\"" + name + "\" id=\"" + id + "\" place=\"" + place + "\" call="
            + tavrelplatform::pluginCallName(call) + "; chamada abandonada, thread estacionada");

    // The next start knows it, whatever happens from here.
    tavrelplatform::PluginFaultRecord::writeHang(name, id, call);
    if (auto* settings = ctx.settings != nullptr ? ctx.settings() : nullptr; settings != nullptr && id.isNotEmpty())
        PluginQuarantine(ctx.known, ctx.quarantine, settings)
            .quarantineFault(id, pluginfaults::reasonForFault(true, call));

    // A fresh engine with the state of the one the thread is parked in (the
    // plug-in, now quarantined, stays out of it and keeps its place named).
    bool engineBack = false;
    if (engineSlot >= 0)
        if (auto* parkedEngine = engineaccess::asEngine(ctx.slots[engineSlot].processor.load()))
        {
            juce::MemoryBlock state;
            parkedEngine->getStateInformation(state);
            const int kind = std::max(0, GraphSlots::engineKindOf(ctx.slots[engineSlot].slotId));
            ctx.slots.abandonEngine(engineSlot);
            ctx.slots.loadInternalTimbres(engineSlot, &state, kind);
            engineBack = engineaccess::asEngine(ctx.slots[engineSlot].processor.load()) != nullptr;
            logLine("PLUGIN_HANG motor do slot " + juce::String(engineSlot + 1) + " substituido"
                    + (engineBack ? " (estado restaurado)" : " (falhou)"));
        }

    const bool soundBack = engineBack && reopenDevice();
    juce::String text;
    text << juce::String::fromUTF8("O plugin \"") << name << "\"" << (place.isNotEmpty() ? " (" + place + ")" : juce::String())
         << juce::String::fromUTF8(" parou de responder e travou o som. Ele foi desligado e posto em quarentena "
                                   "(Plugins, \"Com erro\")");
    text << (soundBack ? juce::String::fromUTF8("; o som dos outros canais voltou.")
                       : juce::String::fromUTF8(". O som não pôde voltar sozinho: salve e reinicie o TavrelDAW."));
    if (ctx.notify)
        ctx.notify(text);
}

namespace
{
juce::String evictionLine(const juce::String& client, const tavrelplatform::JackClientEviction::Outcome& eviction)
{
    return "JACK_EVICT client=\"" + client + "\" "
           + (eviction.evicted ? "ok connections=" + juce::String((int) eviction.connections.size())
                               : "error=\"" + eviction.reason + "\"");
}
} // namespace

bool HungPluginWatch::reopenDevice()
{
    using tavrelplatform::JackClientEviction;
    auto& devices = ctx.devices;
    auto setup = devices.getAudioDeviceSetup();
    const auto type = devices.getCurrentAudioDeviceType();
    const auto stuckClient = devices.jackClientOf(devices.getCurrentAudioDevice());
    const int abandonedBefore = devices.getAbandonedDeviceCount();
    // The stuck thread never writes its buffers again; the driver would keep
    // mixing what is left in them.
    ctx.path.silenceLastOutputs();
    // From the next block on, the graph plays without the framework's player
    // (whose lock and the graph's the parked thread holds).
    ctx.path.useGraphCallback(runner);
    // Its callback is stuck: the held device gives it up instead of stopping it.
    devices.closeAudioDevice();
    // A JACK client given up stays in its server's graph, never finishing a
    // cycle: an xrun on every cycle and every client after its ports stopped
    // for good. It leaves the graph before the new one opens (which then
    // takes its name again), and its connections go to the new one.
    std::optional<JackClientEviction::Outcome> eviction;
    if (stuckClient.has_value() && devices.getAbandonedDeviceCount() > abandonedBefore)
    {
        // Its calls run on a thread of their own: one that never answers
        // leaves the message thread free, and no JACK client is opened until
        // it does (it would wait on the same lock). On a starved machine the
        // eviction can simply take longer than its bound: when it answers,
        // the rescue is finished then, on the message thread.
        const auto clientName = stuckClient->clientName;
        auto lateAnswer = [alive = alive, this, setup, type, clientName](JackClientEviction::Outcome late) {
            juce::MessageManager::callAsync([alive, this, setup, type, clientName, late] {
                if (!alive->load())
                    return;
                logLine(evictionLine(clientName, late) + "; resposta tardia");
                finishRescue(setup, type, late);
            });
        };
        eviction = JackClientEviction::evictWithin(*stuckClient, evictWaitMs, evictAnswerMs, lateAnswer);
        logLine(evictionLine(clientName, *eviction)
                + (eviction->answered ? juce::String()
                                      : juce::String("; a biblioteca JACK nao respondeu ainda, nenhum cliente JACK sera "
                                                     "aberto ate ela responder")));
        if (!eviction->answered)
            eviction.reset();
    }
    return finishRescue(setup, type, eviction);
}

bool HungPluginWatch::finishRescue(const juce::AudioDeviceManager::AudioDeviceSetup& setup, const juce::String& type,
                                   std::optional<tavrelplatform::JackClientEviction::Outcome> eviction)
{
    using tavrelplatform::JackClientEviction;
    auto& devices = ctx.devices;
    juce::String error;
    auto* device = devices.getCurrentAudioDevice();
    // After a late answer the device keeper may have opened the device again meanwhile.
    if (device == nullptr || !device->isOpen() || !device->isPlaying())
    {
        error = devices.setAudioDeviceSetup(setup, true);
        device = devices.getCurrentAudioDevice();
    }
    const bool running = device != nullptr && device->isOpen() && device->isPlaying();
    juce::String reconnected;
    if (running && eviction.has_value() && eviction->evicted)
        if (const auto client = devices.jackClientOf(device))
        {
            const auto holding =
                JackClientEviction::reconnectWithin(eviction->connections, client->clientName, evictAnswerMs);
            reconnected << " client=\"" << client->clientName << "\" reconnected="
                        << (holding.has_value() ? juce::String(*holding) : juce::String("sem resposta")) << "/"
                        << (int) eviction->connections.size();
        }
    logLine("AUDIO_RESCUE type=\"" + type + "\" output=\"" + setup.outputDeviceName + "\""
            + (running ? juce::String(" ok") : " error=\"" + error + "\"") + reconnected);
    return running;
}
