/*
 * Passes reports about calls into plug-ins to one process-wide handler. The mutex guards the
 * handler itself, and the atomic flag mirrors whether one is installed, so report can turn back
 * before it takes the lock or builds an event. CallScope goes through the same report for both its
 * begin and its end.
 */
#include "platform/framework/PluginHostDiagnostics.h"

#include <mutex>

namespace juce
{
namespace
{
std::mutex& handlerLock()
{
    // Built at first use, so it is ready even for a call made during another file's static
    // initialisation.
    static std::mutex lock;
    return lock;
}

PluginHostDiagnostics::Handler& installedHandler()
{
    static PluginHostDiagnostics::Handler handler;
    return handler;
}
} // namespace

std::atomic<bool> PluginHostDiagnostics::enabled { false };

void PluginHostDiagnostics::setHandler(Handler handler)
{
    Handler old;
    {
        std::lock_guard<std::mutex> lock(handlerLock());
        old = std::move(installedHandler());
        installedHandler() = std::move(handler);
        // Stored under the lock, so two concurrent setHandler calls cannot leave the flag
        // disagreeing with the handler.
        enabled.store(installedHandler() != nullptr, std::memory_order_release);
    }
    // The old handler goes outside the lock: its captures may report.
}

void PluginHostDiagnostics::clearHandler()
{
    setHandler({});
}

void PluginHostDiagnostics::report(EventKind kind, const String& stage, const String& call, bool success, int64_t code,
                                   bool critical, int64_t elapsedMs, const String& detail)
{
    if (!isEnabled())
        return;
    Handler copy;
    {
        std::lock_guard<std::mutex> lock(handlerLock());
        copy = installedHandler();
    }
    // The handler may have been cleared since the flag test, and calling an empty std::function
    // throws.
    if (!copy)
        return;
    Event e;
    e.kind = kind;
    e.stage = stage;
    e.call = call;
    e.detail = detail;
    e.code = code;
    e.elapsedMs = elapsedMs;
    e.success = success;
    e.critical = critical;
    copy(e);
}

PluginHostDiagnostics::CallScope::CallScope(const char* stageName, const char* callName, bool isCritical,
                                            const String& detail)
    : stage(stageName), call(callName), startMs(Time::getMillisecondCounter()), enabled(isEnabled()),
      critical(isCritical)
{
    if (enabled)
        report(EventKind::begin, stage, call, true, 0, critical, 0, detail);
}

PluginHostDiagnostics::CallScope::~CallScope()
{
    if (!finished && enabled)
        report(EventKind::end, stage, call, false, unwoundCode, critical,
               (int64_t) (Time::getMillisecondCounter() - startMs), "call unwound without reporting a result");
}

void PluginHostDiagnostics::CallScope::result(bool success, int64_t code, const String& detail)
{
    if (finished)
        return;
    // Set before reporting: if the handler throws, the destructor does not send a second end.
    finished = true;
    // Unsigned subtraction survives a wrap of the counter: start 4294967290 and now 10 give 16 ms.
    if (enabled)
        report(EventKind::end, stage, call, success, code, critical,
               (int64_t) (Time::getMillisecondCounter() - startMs), detail);
}
} // namespace juce
