// The plug-in fault note is read at start from a file anyone could have
// written: any bytes must give a note or none, never a crash or a read past
// the buffer, and a note read back must format and read back the same.
#include "platform/PluginFaultRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto fault = tavrelplatform::PluginFaultRecord::parse(reinterpret_cast<const char*>(data), size);
    if (fault.has_value())
    {
        const auto text = tavrelplatform::PluginFaultRecord::format(*fault);
        const auto again = tavrelplatform::PluginFaultRecord::parse(text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (!again.has_value() || again->fileOrIdentifier != fault->fileOrIdentifier || again->hang != fault->hang
            || again->call != fault->call)
            __builtin_trap();
    }
    return 0;
}
