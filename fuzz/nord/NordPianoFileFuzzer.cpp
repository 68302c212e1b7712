// Feeds arbitrary bytes to the piano file reader and decodes what it accepts:
// a refused file must say why; an accepted one must have zones whose strokes
// lie in the stroke list, and every stroke must decode (with and without its
// loop) without reading outside the file or overflowing.
#include "nord/engine/formats/NpnoBank.h"
#include "nord/engine/formats/NpnoInfo.h"

#include <cstdio>
#include <cstdlib>

using namespace tavreldaw::nord;

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "nord piano file fuzzer: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto info = readNpnoInfo(data, size, "Fuzz.npno");
    (void) info.getDisplayName();

    NpnoBank bank;
    juce::String error;
    if (!bank.loadFromMemory(data, size, "Fuzz.npno", &error))
    {
        if (error.isEmpty())
            fail("a refused piano file gave no error text");
        return 0;
    }
    if (bank.zones.empty() || bank.strokes.empty() || bank.blockWords <= 65)
        fail("a loaded bank without zones, strokes or blocks");
    for (const auto& z : bank.zones)
        if ((std::size_t) z.firstStroke + z.strokeCount > bank.strokes.size() || z.minKey > z.maxKey)
            fail("a zone outside the stroke list");
    for (int key = 0; key < 128; ++key)
    {
        const auto zone = bank.findKeyZone(key);
        if (zone < 0 || (std::size_t) zone >= bank.zones.size())
            fail("a key without a zone");
        (void) bank.findStroke(zone, key, true);
        (void) bank.findCounterpartStroke(zone, key, key & 1);
        (void) bank.findReleaseStroke(zone, key);
    }
    (void) bank.findNearestKind3Stroke(64);
    (void) bank.isAcousticModel();

    // Bounded work per input: a looped stroke never ends by itself.
    std::size_t budget = 200000;
    for (const auto& s : bank.strokes)
        for (const bool loop : { false, true })
        {
            NpnoStrokeDecoder d;
            if (!d.start(bank, s, loop))
                continue;
            std::int32_t l = 0, r = 0;
            std::size_t frames = 0;
            while (budget > 0 && d.nextFrame(l, r))
                ++frames, --budget;
            if (!loop && frames > s.lengthFrames)
                fail("decoded past the stroke's length");
            if (bank.channels == 1 && l != r)
                fail("a mono stroke with two different channels");
        }
    return 0;
}
