#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

// The process-wide hook through which code that calls into plug-ins announces
// each call that can fail, hang or crash (begin, end, info), so a scanner
// worker can stream where it is and say which call failed. It sits with the
// framework's plug-in hosting code (compiled into the framework library),
// because that code reports its own calls into the plug-in through it.
// With no handler installed a call costs one flag test.
// Thread: any; the handler is called outside the lock on a copy, so setting or
// clearing it never waits for a running handler, and a handler may report.
namespace juce
{
class PluginDescription;

class PluginHostDiagnostics
{
public:
    enum EventKind : int
    {
        begin = 0,
        end = 1,
        info = 2
    };

    struct Event
    {
        using Kind = EventKind;
        static constexpr EventKind begin = EventKind::begin, end = EventKind::end, info = EventKind::info;

        EventKind kind = EventKind::info;
        String stage, call, detail;
        int64_t code = 0;
        int64_t elapsedMs = 0;
        bool success = true;
        bool critical = false;
    };

    using Handler = std::function<void(const Event&)>;

    // Code reported for a call left without a result (an exception unwound it).
    static constexpr int64_t unwoundCode = std::numeric_limits<int64_t>::min();

    static void setHandler(Handler handler);
    static void clearHandler();
    static bool isEnabled() noexcept { return enabled.load(std::memory_order_acquire); }
    static void report(EventKind kind, const String& stage, const String& call, bool success, int64_t code,
                       bool critical, int64_t elapsedMs, const String& detail);

    // One call into plug-in code: reports begin at construction and end once,
    // by `result` or, when the scope is left without one, as unwound. The
    // enabled flag is sampled once, so a handler installed mid-call does not
    // get that call's end.
    class CallScope
    {
    public:
        CallScope(const char* stage, const char* call, bool critical, const String& detail = {});
        ~CallScope();
        void result(bool success, int64_t code, const String& detail);

    private:
        const char* stage;
        const char* call;
        uint32_t startMs;
        bool enabled, critical, finished = false;
        JUCE_DECLARE_NON_COPYABLE(CallScope)
    };

private:
    static std::atomic<bool> enabled;
};

// Class-level operations on a VST3 module for a scanner worker, which checks
// one class of a module at a time (implemented with the framework's VST3
// hosting code).
namespace VST3ClassOperations
{
// -1 when the path cannot hold a VST3 module or no binary of it gave a
// factory; else the sum of its factories' class counts (negative counts as 0).
int countClasses(const String& path);
// The description of class `index` across the module's binaries, when that
// class is an audio processor with a non-zero identifier; else nothing.
std::unique_ptr<PluginDescription> describeClass(const String& path, int index);
} // namespace VST3ClassOperations
} // namespace juce
