// Feeds arbitrary bytes to the sample stream decoder in every header mode and
// channel count, and to the stk chunk reader: decoded values stay within the
// predictor's range and a found sample's audio matches its counts.
#include "nord/engine/formats/NsmpStream.h"

#include <cstdio>
#include <cstdlib>

using namespace tavreldaw::nord;

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "nord sample stream fuzzer: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int mode = 0; mode < 3; ++mode)
        for (int channels = 1; channels <= 2; ++channels)
        {
            const auto r = decodeNsmpStream(data, 0, size, channels, mode);
            if (!r.ok)
                continue;
            for (int c = 0; c < channels; ++c)
                for (const auto v : r.channel[c])
                    if (std::abs(v) > (1 << 26))
                        fail("a value past the predictor's range");
        }
    for (const bool old : { false, true })
        if (const auto s = buildNsmpSample(data, size, 11, old, old ? 0 : 2, true))
            if (s->frames <= 0 || s->audio.getNumSamples() != s->frames || s->markFrame > (std::uint32_t) s->frames)
                fail("a sample whose audio does not match its counts");
    return 0;
}
