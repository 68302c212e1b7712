// Feeds arbitrary bytes to the reader of the live scenes file. Whatever it
// accepts must hold only values inside the records' limits, and writing what
// it read and reading that again must give the same scenes. The same bytes
// also test the bounded XML reader against the framework's parser.
#include "platform/BoundedXml.h"
#include "scenes/LiveScenesFile.h"
#include "scenes/SceneXml.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "scenes file fuzzer: %s\n", what);
    std::abort();
}

// The run's scratch folder in the system's temporary folder; it goes when the
// run ends (a run that crashes leaves it with what the crash wrote).
struct ScratchFolder
{
    ScratchFolder() { dir.createDirectory(); }
    ~ScratchFolder() { dir.deleteRecursively(); }
    const juce::File dir = juce::File::createTempFile("scenes-fuzz");
};

const juce::File& folder()
{
    static const ScratchFolder scratch;
    return scratch.dir;
}

void checkLimits(const LiveScenesFile::Loaded& l)
{
    if (l.active < -1 || l.active > 9 || (l.active >= 0 && !l.slots[(size_t) l.active].filled))
        fail("active index out of range or on an empty slot");
    for (const auto& s : l.slots)
    {
        if (!(s.bpm >= 30.0 && s.bpm <= 300.0) || !(s.duration >= 0.0 && s.duration <= 86400.0)
            || !(s.transition >= 0.0 && s.transition <= 15.0))
            fail("tempo, duration or transition out of range");
        if (s.padKey < -1 || s.padKey > 11)
            fail("pad key out of range");
        if (s.engineSha256.isNotEmpty()
            && (!isScenePageName(s.engineSha256) || s.engineSha256 != s.engineSha256.toLowerCase()))
            fail("page name not 64 lower-case hexadecimal digits");
        if (s.song.length() > 56 || s.key.length() > 8 || s.meter.length() > 8 || s.section.length() > 28)
            fail("text over its limit");
        for (const auto& c : s.channels)
            if (c.transp < -24 || c.transp > 24 || c.oct < -4 || c.oct > 4)
                fail("channel transpose or octave out of range");
    }
    const auto& set = l.setlist;
    if (set.size < 0 || set.size > kSetlistCapacity || set.pos < -1 || set.pos >= std::max(set.size, 1)
        || (set.size == 0 && set.pos != -1) || set.name.isEmpty() || set.name.length() > 64)
        fail("setlist out of range");
    for (int i = 0; i < set.size; ++i)
        if (set.scenes[(size_t) i] < 0 || set.scenes[(size_t) i] > 9)
            fail("setlist entry out of range");
}
LiveScenesFile::Loaded roundTrip(const LiveScenesFile::Loaded& in)
{
    const auto again = folder().getChildFile("again.xml");
    LiveScenesFile writer(again, [](const juce::String&) {});
    if (!writer.save(in.slots, in.setlist, in.active))
        fail("what was read could not be written");
    LiveScenesFile reader(again, [](const juce::String&) {});
    auto back = reader.load(nullptr);
    if (!back.found || reader.isWriteSuspended())
        fail("what was written could not be read");
    checkLimits(back);
    return back;
}

int depthOf(const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (!child->isTextElement())
            deepest = std::max(deepest, depthOf(*child));
    return deepest + 1;
}

// The promise of the bounded XML reader every outside document goes through:
// what its scan lets through, the framework's parser reads as a whole tree no
// deeper than the bound.
void checkBoundedReader(const uint8_t* data, size_t size)
{
    tavrel::xml::Bounds bounds;
    bounds.maxDepth = 6;
    if (!tavrel::xml::canParse(reinterpret_cast<const char*>(data), size, bounds))
        return;
    juce::XmlDocument parser(juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int) size));
    const auto tree = parser.getDocumentElement();
    if (tree == nullptr || depthOf(*tree) > bounds.maxDepth)
        fail("the bounded reader let through what the parser reads otherwise");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkBoundedReader(data, size);
    const auto target = folder().getChildFile("live-scenes.xml");
    target.replaceWithData(data, size);
    LiveScenesFile file(target, [](const juce::String&) {});
    const auto loaded = file.load(nullptr);
    for (const auto& copy : folder().findChildFiles(juce::File::findFiles, false, "live-scenes.xml.corrupt-*"))
        copy.deleteFile();
    if (!loaded.found || file.isWriteSuspended())
        return 0;
    checkLimits(loaded);

    // Written and read back, the scenes keep their texts and flags; a value
    // rounded by the first write stays as it is from then on.
    const auto back = roundTrip(loaded);
    const auto twice = roundTrip(back);
    for (int i = 0; i < kSceneSlots; ++i)
    {
        const auto &a = loaded.slots[(size_t) i], &b = back.slots[(size_t) i];
        if (a.filled != b.filled || a.name != b.name || a.song != b.song || a.engineSha256 != b.engineSha256)
            fail("written and read back, a scene's texts changed");
    }
    if (makeLiveScenesXml(back.slots, back.setlist, back.active)->toString()
        != makeLiveScenesXml(twice.slots, twice.setlist, twice.active)->toString())
        fail("written and read back twice, the scenes changed");
    return 0;
}
