// Feeds arbitrary bytes to the organ preset decoder. A refused record must
// leave the destination untouched; an accepted one must hold only legal
// parameter values and survive encode and decode unchanged.
#include "organ/engine/OrganPresetCodec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace tavreldaw::organ;

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "organ preset fuzzer: %s\n", what);
    std::abort();
}

OrganPreset sentinel()
{
    OrganPreset p = makeDefaultPreset();
    p.seed = 0x5E5E5E5Eull;
    p.flags = 0xF0;
    p.parameters.fill(-1.0f);
    return p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OrganPreset out = sentinel();
    const auto result = decodePreset(data, size, out);
    if (describePresetResult(result) == nullptr)
        fail("no text for a result");
    if (result != OrganPresetResult::decoded)
    {
        if (!(out == sentinel()))
            fail("a refused record changed the destination");
        return 0;
    }
    if (out.flags > 7 || out.seed == 0 || out.name[63] != 0)
        fail("decoded header out of range");
    for (std::uint16_t i = 0; i < kNumOrganParameters; ++i)
        if (!std::isfinite(out.parameters[i]) || clamp(i, out.parameters[i]) != out.parameters[i])
            fail("decoded parameter not legal");

    uint8_t bytes[kOrganPresetBytes];
    if (!encodePreset(out, bytes, sizeof bytes).success)
        fail("encode refused a decoded preset");
    OrganPreset again;
    if (decodePreset(bytes, sizeof bytes, again) != OrganPresetResult::decoded || !(again == out))
        fail("round trip changed the preset");
    return 0;
}
