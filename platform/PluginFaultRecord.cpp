#include "platform/PluginFaultRecord.h"
#include "platform/OutsideBytes.h"
#include "platform/OutsideText.h"
#include "platform/detail/SignalSafeWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tavrelplatform
{
namespace
{
using signalsafe::writeAll;
using signalsafe::writeNumber;
using signalsafe::writeText;

constexpr const char* header = "TAVREL_PLUGIN_FAULT 1";
// How many stack frames (after the interrupted address) may decide that a
// crash lies in a plug-in: a plug-in that crashes inside a C library call
// (a copy through a bad pointer) still has its own frame right above.
constexpr int framesLooked = 8;

char armedPath[4096] = {};
std::atomic<bool> armed { false };

} // namespace

void PluginFaultRecord::arm(const juce::File& file)
{
    armed.store(false);
    const auto path = file.getFullPathName();
    if (path.isEmpty() || (size_t) path.getNumBytesAsUTF8() >= sizeof(armedPath))
        return;
    std::memcpy(armedPath, path.toRawUTF8(), path.getNumBytesAsUTF8() + 1);
    armed.store(true);
}

juce::File PluginFaultRecord::armedFile()
{
    return armed.load() ? juce::File(juce::String::fromUTF8(armedPath)) : juce::File();
}

bool PluginFaultRecord::noteCrashFromSignal(int signal, const void* interrupted, void* const* frames,
                                            int frameCount) noexcept
{
    if (!armed.load())
        return false;
    int entry = pluginidentities::entryForSignal(interrupted, nullptr);
    for (int i = 0; entry < 0 && frames != nullptr && i < frameCount && i < framesLooked; ++i)
        entry = pluginidentities::entryForSignal(frames[i], nullptr);

    plugincalls::Snapshot now;
    if (const auto* record = plugincalls::threadRecordForSignal())
        now = plugincalls::read(*record);
    const int callEntry = now.inCall && now.instance != nullptr ? pluginidentities::entryForSignal(nullptr, now.instance) : -1;
    // An instance being made is named by its creation's own note: its module
    // may have been loaded inside that call, after any address was noted.
    if (now.call == PluginCall::create && callEntry >= 0)
        entry = callEntry;
    if (entry < 0)
    {
        // Not a plug-in's doing: a note an earlier hang left is not this end's.
        ::unlink(armedPath);
        return false;
    }

    // The call the thread was making, when it was a call into that plug-in
    // (or the device callback, whose plug-in calls are all processing).
    auto call = PluginCall::none;
    if (now.inCall && (now.instance == nullptr || callEntry == entry))
        call = now.call;

    const int fd = ::open(armedPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    writeText(fd, header);
    writeText(fd, "\nkind=crash\ncall=");
    writeText(fd, pluginCallName(call));
    writeText(fd, "\nsignal=");
    writeNumber(fd, signal);
    writeText(fd, "\nname=");
    writeText(fd, pluginidentities::nameForSignal(entry));
    writeText(fd, "\nid=");
    writeText(fd, pluginidentities::idForSignal(entry));
    writeText(fd, "\nend\n");
    ::fsync(fd);
    ::close(fd);
    return true;
}

juce::String PluginFaultRecord::format(const Fault& fault)
{
    auto oneLine = [](const juce::String& s) { return s.replaceCharacters("\r\n", "  "); };
    juce::String text;
    text << header << "\nkind=" << (fault.hang ? "hang" : "crash") << "\ncall=" << pluginCallName(fault.call)
         << "\nsignal=" << fault.signal << "\nname=" << oneLine(fault.name) << "\nid=" << oneLine(fault.fileOrIdentifier)
         << "\nend\n";
    return text;
}

bool PluginFaultRecord::writeHang(const juce::String& name, const juce::String& id, PluginCall call)
{
    const auto file = armedFile();
    if (file == juce::File())
        return false;
    Fault f;
    f.hang = true;
    f.call = call;
    f.name = name;
    f.fileOrIdentifier = id;
    return file.replaceWithText(format(f), false, false, "\n");
}

std::optional<PluginFaultRecord::Fault> PluginFaultRecord::read(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!tavrel::outside::readFile(file, (juce::int64) maxBytes, bytes))
        return std::nullopt;
    return parse(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

std::optional<PluginFaultRecord::Fault> PluginFaultRecord::parse(const char* bytes, std::size_t size)
{
    if (bytes == nullptr || size == 0 || size > maxBytes)
        return std::nullopt;
    // Outside bytes become text through the one door: well-formed UTF-8
    // without a zero byte, or nothing.
    const auto decoded = tavrel::text::fromOutsideBytes(bytes, size, maxBytes);
    if (!decoded)
        return std::nullopt;
    const auto& text = *decoded;
    juce::StringArray lines;
    lines.addLines(text);
    if (lines.size() < 2 || lines[0] != header)
        return std::nullopt;
    Fault f;
    bool kindSeen = false, ended = false;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        if (ended)
        {
            if (line.isNotEmpty())
                return std::nullopt;
            continue;
        }
        if (line == "end")
        {
            ended = true;
            continue;
        }
        const auto key = line.upToFirstOccurrenceOf("=", false, false);
        const auto value = line.fromFirstOccurrenceOf("=", false, false);
        if (!line.containsChar('='))
            return std::nullopt;
        if (key == "kind")
        {
            if (value != "crash" && value != "hang")
                return std::nullopt;
            f.hang = value == "hang";
            kindSeen = true;
        }
        else if (key == "call")
            f.call = pluginCallFromName(value);
        else if (key == "signal")
            f.signal = juce::jlimit(0, 128, value.getIntValue());
        else if (key == "name")
            f.name = value.trim();
        else if (key == "id")
            f.fileOrIdentifier = value.trim();
    }
    if (!ended || !kindSeen || f.fileOrIdentifier.isEmpty())
        return std::nullopt;
    return f;
}
} // namespace tavrelplatform
