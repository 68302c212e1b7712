/*
 * Passes events about calls into plug-ins to one handler shared by the whole process. CallScope
 * brackets a call with a begin and an end event, both sent through report, and without a handler
 * it stays silent. The handler is read and replaced under handlerLock.
 */
#include "plugins/PluginHostDiagnostics.h"

namespace TavrelDAWPluginScan
{
namespace
{
std::mutex handlerLock;
PluginHostDiagnostics::Handler& currentHandler()
{
    // Built on first use, so it exists even for a call made during static initialisation; callers
    // hold handlerLock.
    static PluginHostDiagnostics::Handler handler;
    return handler;
}
} // namespace

void PluginHostDiagnostics::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(handlerLock);
    currentHandler() = std::move(handler);
}

bool PluginHostDiagnostics::isEnabled()
{
    std::lock_guard<std::mutex> lock(handlerLock);
    return currentHandler() != nullptr;
}

void PluginHostDiagnostics::report(const PluginHostEvent& event)
{
    // The copy is called after the lock is released: a handler that reports or calls setHandler
    // itself would otherwise block on the mutex. A handler just replaced can thus still receive an
    // event.
    Handler copy;
    {
        std::lock_guard<std::mutex> lock(handlerLock);
        copy = currentHandler();
    }
    if (copy)
        copy(event);
}

void PluginHostDiagnostics::reportInfo(const juce::String& stage, const juce::String& call, int64_t code,
                                       const juce::String& detail)
{
    PluginHostEvent e;
    e.kind = PluginHostEvent::info;
    e.stage = stage;
    e.call = call;
    e.code = code;
    e.detail = detail;
    report(e);
}

// `enabled` is sampled once, so a handler installed during the call never sees an end without its
// begin.
PluginHostDiagnostics::CallScope::CallScope(juce::String stage, juce::String call, bool critical, juce::String detail)
    : enabled(isEnabled()), startMs(juce::Time::getMillisecondCounterHiRes())
{
    event.stage = std::move(stage);
    event.call = std::move(call);
    event.critical = critical;
    event.detail = std::move(detail);
    if (enabled)
    {
        event.kind = PluginHostEvent::begin;
        report(event);
    }
}

PluginHostDiagnostics::CallScope::~CallScope()
{
    // Covers an exception or early return that skipped end(), so that a begin is still followed by
    // an end.
    if (!ended)
        end(false, unwoundCode, "call unwound without reporting a result");
}

void PluginHostDiagnostics::CallScope::end(bool success, int64_t code, const juce::String& detail)
{
    if (ended)
        return;
    ended = true;
    if (!enabled)
        return;
    // The event of the begin is reused: stage, call and critical carry over, while the detail is
    // replaced.
    event.kind = PluginHostEvent::end;
    event.success = success;
    event.code = code;
    event.detail = detail;
    event.elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;
    report(event);
}
} // namespace TavrelDAWPluginScan
