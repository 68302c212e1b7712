/*
 * Holds the saved bytes in one growing vector, with a single cursor that reading, writing and
 * seeking share. A state just written is therefore read back only after the cursor has been moved
 * to the start, through seek or by setting position directly. The methods keep the cursor between
 * 0 and the size of the vector, and read and write count on that for their pointer arithmetic.
 */
#pragma once

#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <cstring>
#include <vector>

// What a host keeps a plug-in's saved state in: bytes in memory, read and
// written through the SDK's stream interface. Lives on the stack of its user
// (its reference count is not kept).
class HostMemoryStream : public Steinberg::IBStream
{
public:
    // Hands out the object itself for the two interfaces it knows and adds no reference, in line
    // with addRef and release, which answer a fixed 1 and never delete.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        const bool known = std::memcmp(iid, Steinberg::FUnknown_iid, sizeof(Steinberg::TUID)) == 0
                           || std::memcmp(iid, Steinberg::IBStream_iid, sizeof(Steinberg::TUID)) == 0;
        *obj = known ? this : nullptr;
        return known ? Steinberg::kResultOk : Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override
    {
        // The request is cut to what is left: with 10 bytes and the cursor at 8, asking for 4
        // gives 2. At the end, or for a negative count, it gives 0, still with kResultOk, so only
        // numBytesRead tells a short read.
        const auto n = std::max<Steinberg::int64>(
            0, std::min<Steinberg::int64>(numBytes, (Steinberg::int64) bytes.size() - position));
        if (n > 0)
            std::memcpy(buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) n;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;
        // The vector grows but never shrinks here: of 10 bytes, writing 3 at position 4 overwrites
        // in place, while writing 3 at position 10 makes it 13.
        bytes.resize(std::max(bytes.size(), (size_t) (position + numBytes)));
        std::memcpy(bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                       Steinberg::int64* result) override
    {
        // A mode that is neither set nor current counts from the end.
        const Steinberg::int64 base =
            mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : (Steinberg::int64) bytes.size());
        // Clamping to the size means a later write leaves no gap: with 10 bytes, seeking 5 past
        // the end stops at 10.
        position = std::clamp<Steinberg::int64>(base + pos, 0, (Steinberg::int64) bytes.size());
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override
    {
        *pos = position;
        return Steinberg::kResultOk;
    }

    std::vector<char> bytes;
    Steinberg::int64 position = 0;
};
