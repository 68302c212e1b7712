#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>

// The process-wide hook through which code that calls into plug-ins reports
// each call (begin, end, info), so a scanner worker can stream where it is
// and say which call failed. With no handler installed nothing is reported.
// Thread: any; the handler is called outside the lock on a copy, so setting or
// clearing it never waits for a running handler.
namespace TavrelDAWPluginScan
{
struct PluginHostEvent
{
    enum Kind
    {
        begin,
        end,
        info
    };
    Kind kind = info;
    juce::String stage, call, detail;
    bool critical = false, success = true;
    int64_t code = 0;
    double elapsedMs = 0.0;
};

class PluginHostDiagnostics
{
public:
    using Handler = std::function<void(const PluginHostEvent&)>;

    static void setHandler(Handler handler);
    static void clearHandler() { setHandler({}); }
    static bool isEnabled();
    static void report(const PluginHostEvent& event);

    // Code reported for a call left without a result (an exception unwound it).
    static constexpr int64_t unwoundCode = std::numeric_limits<int64_t>::min();

    // One host call: reports begin at construction and end once, by `end` or,
    // when the scope is left without one, as unwound.
    class CallScope
    {
    public:
        CallScope(juce::String stage, juce::String call, bool critical, juce::String detail);
        ~CallScope();
        void end(bool success, int64_t code, const juce::String& detail);

    private:
        PluginHostEvent event;
        bool enabled, ended = false;
        double startMs;
        JUCE_DECLARE_NON_COPYABLE(CallScope)
    };

    static void reportInfo(const juce::String& stage, const juce::String& call, int64_t code,
                           const juce::String& detail);
};
} // namespace TavrelDAWPluginScan
