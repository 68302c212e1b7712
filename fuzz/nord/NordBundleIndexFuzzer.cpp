// Feeds arbitrary bytes to the bundle reader (as an archive in memory) and to
// the meta.xml reader. Listing and entry reads must stay within their caps.
#include "nord/engine/formats/NordBundleArchive.h"

#include <cstdio>
#include <cstdlib>

using namespace tavreldaw::nord;

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "nord bundle index fuzzer: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto meta = readNordBundleMeta(decodeNordText(reinterpret_cast<const char*>(data), size));
    if (meta.isNordMeta == 0 && !meta.entries.empty())
        fail("entries without an accepted document");

    NordBundleArchive archive;
    juce::String error;
    if (!archive.openFromMemory(data, size, "Fuzz.ns4b", &error))
        return 0;
    int reads = 0;
    for (const auto& e : archive.entries)
    {
        if (e.kind == NordFileKind::Unknown || e.path.endsWithChar('/') || e.path.contains("__MACOSX/"))
            fail("an entry that should have been skipped was listed");
        if (++reads > 16)
            break;
        juce::MemoryBlock block;
        if (archive.readEntry(e.index, block) && (juce::int64) block.getSize() > 4 * (juce::int64) size + 1048576)
            fail("an entry grew beyond its cap");
    }
    return 0;
}
