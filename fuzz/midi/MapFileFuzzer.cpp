// Feeds arbitrary bytes to the map file readers and checks what the player
// relies on when a map file is damaged or hostile: nothing crashes, a file is
// used whole or not at all, and whatever was read writes back to a file that
// passes the strict checks and reads back to the same maps.
//
// The first byte chooses the reader: even for the note map, odd for the CC
// map; the rest is the file's bytes.
#include "midi/persist/CcMapFile.h"
#include "midi/persist/MapFileValidation.h"
#include "midi/persist/NoteMapFile.h"
#include "midi/persist/StrictXml.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void fail(const char* what)
{
    std::fprintf(stderr, "map fuzzer: %s\n", what);
    std::abort();
}

bool learnable(int id)
{
    return id % 7 != 0;
}

bool sameNotes(const std::map<MidiRouteKey, MidiAction>& a, const std::map<MidiRouteKey, MidiAction>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (!x->first.sameKey(y->first) || x->second != y->second)
            return false;
    return true;
}

// The text written for the maps passes every check a reader makes.
std::unique_ptr<juce::XmlElement> writtenAndReadBack(const juce::XmlElement& root, const char* rootTag,
                                                     const char* entryTag, const char* altTag)
{
    const auto text = mapXmlToText(root);
    if (!isXmlTextWithinLimits(text, XmlReadLimits::mapFiles()))
        fail("written text is outside the limits");
    auto back =
        parseXmlBytesStrict(juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()), XmlReadLimits::mapFiles());
    if (back == nullptr || !validateMapRootStrict(*back, rootTag, entryTag, altTag))
        fail("written text fails the strict root check");
    return back;
}

void fuzzNotes(const juce::MemoryBlock& bytes)
{
    const auto root = parseXmlBytesStrict(bytes, XmlReadLimits::mapFiles());
    if (root == nullptr)
        return;
    const bool strict = validateMapRootStrict(*root, mapxml::noteRoot, mapxml::noteEntry, {});
    const bool lenient = validateMapRoot(*root, mapxml::noteRoot, mapxml::noteEntry, {});
    if (strict && !lenient)
        fail("a strictly valid note map fails the lenient check");
    if (!lenient)
        return;
    std::map<MidiRouteKey, MidiAction> map;
    NoteMapFile::readEntries(*root, map, learnable);
    for (const auto& [key, action] : map)
        if (!key.isValid() || !isValidMapAction(action.kind(), action.argument()))
            fail("the note reader kept an entry it cannot run");
    const auto back =
        writtenAndReadBack(*NoteMapFile::toXml(map, "tx", nullptr), mapxml::noteRoot, mapxml::noteEntry, "");
    std::map<MidiRouteKey, MidiAction> again;
    NoteMapFile::readEntries(*back, again, learnable);
    if (!sameNotes(map, again))
        fail("the note map does not read back to itself");
}

void fuzzCc(const juce::MemoryBlock& bytes)
{
    const auto root = parseXmlBytesStrict(bytes, XmlReadLimits::mapFiles());
    if (root == nullptr)
        return;
    const bool strict = validateMapRootStrict(*root, mapxml::ccRoot, mapxml::ccRouteEntry, mapxml::ccActionEntry);
    const bool lenient = validateMapRoot(*root, mapxml::ccRoot, mapxml::ccRouteEntry, mapxml::ccActionEntry);
    if (strict && !lenient)
        fail("a strictly valid CC map fails the lenient check");
    if (!lenient)
        return;
    std::map<MidiRouteKey, MidiTargetRef> routes;
    std::map<MidiRouteKey, CcActionEntry> actions;
    const auto counts = CcMapFile::readEntries(*root, routes, actions, 0, learnable);
    if (counts.discarded != 0)
        fail("a valid CC map lost routes or actions in the reader");
    const auto back = writtenAndReadBack(*CcMapFile::toXml(routes, actions, "tx", nullptr), mapxml::ccRoot,
                                         mapxml::ccRouteEntry, mapxml::ccActionEntry);
    std::map<MidiRouteKey, MidiTargetRef> routesAgain;
    std::map<MidiRouteKey, CcActionEntry> actionsAgain;
    CcMapFile::readEntries(*back, routesAgain, actionsAgain, 0, learnable);
    if (routesAgain.size() != routes.size() || actionsAgain.size() != actions.size())
        fail("the CC map does not read back to itself");
    for (auto x = routes.begin(), y = routesAgain.begin(); x != routes.end(); ++x, ++y)
        if (!x->first.sameKey(y->first) || !x->second.equals(y->second))
            fail("a CC route changed on the way back");
    for (auto x = actions.begin(), y = actionsAgain.begin(); x != actions.end(); ++x, ++y)
        if (!x->first.sameKey(y->first) || x->second.action != y->second.action || x->second.mode != y->second.mode)
            fail("a CC action changed on the way back");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const juce::MemoryBlock bytes(data + 1, size - 1);
    if ((data[0] & 1) == 0)
        fuzzNotes(bytes);
    else
        fuzzCc(bytes);
    return 0;
}
