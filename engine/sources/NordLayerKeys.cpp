/*
 * Saves a channel's stage-keyboard layer as attributes of an XML element and rebuilds it from
 * them. Writing copies the source texts under the sound lock, then adds the settings of the live
 * layer if there is one. Reading resolves the path, loads the file through the sound-file loader
 * and only then lays the saved settings and split over the layer, because they need an instance to
 * act on. The member functions at the end check the channel first; the free writer uses it as an
 * index unchecked.
 */
#include "engine/sources/NordLayerKeys.h"
#include "platform/OutsidePath.h"

#include "engine/TimbresProcessor.h"
#include "engine/session/NordSoundFileLoader.h"
#include "engine/state/StateValues.h"
#include "library/LibraryFolders.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordSplitZones.h"
#include "nord/memory/NordProgramMemory.h"

namespace
{
namespace sv = tavrel::engine::state;

// One field of the split word: its attribute, its lowest bit, its width in bits and the fallback
// for reading. With shift 8 and 4 bits, nordSplitMidPos is (word >> 8) & 15, so it ranges from 0
// to 15.
struct LayerKeysSplitKey
{
    const char* name;
    int shift, bits, fallback;
};

// The fields of the layer engine's packed split word, each under its own key.
constexpr LayerKeysSplitKey kLayerKeysSplit[] = {
    { "nordSplitLoOn", 1, 1, 0 },   { "nordSplitMidOn", 2, 1, 0 },   { "nordSplitHiOn", 3, 1, 0 },
    { "nordSplitLoPos", 4, 4, 2 },  { "nordSplitMidPos", 8, 4, 4 },  { "nordSplitHiPos", 12, 4, 6 },
    { "nordSplitLoWid", 16, 2, 0 }, { "nordSplitMidWid", 18, 2, 0 }, { "nordSplitHiWid", 20, 2, 0 },
    { "nordKbZone", 22, 4, 5 },
};
} // namespace

juce::File resolveSavedNordPath(const juce::String& saved)
{
    const auto text = saved.trim();
    if (text.isEmpty())
        return {};
    // Backslashes count as separators, so "a\..\b" is refused just as "a/../b" is, while a name
    // that merely contains dots, such as "v..2", passes.
    for (const auto& part : juce::StringArray::fromTokens(text.replaceCharacter('\\', '/'), "/", ""))
        if (part.trim() == "..")
            return {};
    const juce::File file = tavrel::paths::storedPath(NordProgramMemory::nordFolder(), text);
    return resolveStoredSamplePath(file);
}

void writeNordLayerKeys(TimbresProcessor& engine, int c, juce::XmlElement& layer)
{
    // Copied inside the lock so that the file and attribute work below runs without holding it.
    juce::String path, subpath;
    {
        auto& sources = engine.channelSources();
        std::lock_guard<std::mutex> sound(sources.soundLock());
        path = sources[(size_t) c].nordPath;
        subpath = sources[(size_t) c].nordSubpath;
    }
    // A channel without a path gets no keys at all; the reader returns false for an element
    // without nordPath.
    if (path.isEmpty())
        return;
    const juce::File file(path);
    const auto nord = NordProgramMemory::nordFolder();
    layer.setAttribute("nordEngine", 1);
    // A path relative to the folder still resolves after the folder has moved; a file elsewhere
    // keeps the path as it stands.
    layer.setAttribute(
        "nordPath", tavrel::paths::isFullPath(path) && file.isAChildOf(nord) ? file.getRelativePathFrom(nord) : path);
    if (subpath.isNotEmpty())
        layer.setAttribute("nordSubpath", subpath);
    // Without a live layer the source keys alone are saved, which is enough for a later read to
    // load the file.
    const auto* instance = engine.nordLayers().layer(c);
    if (instance == nullptr)
        return;
    const auto s = instance->getSettings();
    layer.setAttribute("nordVoicing", s.voicing);
    layer.setAttribute("nordTouch", s.touch);
    layer.setAttribute("nordDynComp", s.dynComp);
    layer.setAttribute("nordUnison", s.unison);
    sv::writeBool(layer, "nordStringRes", s.stringRes != 0);
    layer.setAttribute("nordStringResLevel", (double) s.stringResLevel);
    sv::writeBool(layer, "nordSoftRel", s.softRelease != 0);
    sv::writeBool(layer, "nordPedalNoise", s.pedalNoise != 0);
    // Bit 0 is the split switch. A word of 0x21 has it set, and (0x21 >> 4) & 15 gives 2 for
    // nordSplitLoPos.
    if ((s.splitWord & 1u) != 0)
    {
        layer.setAttribute("nordSplitOn", 1);
        for (const auto& k : kLayerKeysSplit)
            layer.setAttribute(k.name, (int) ((s.splitWord >> k.shift) & ((1u << k.bits) - 1u)));
    }
}

bool readNordLayerKeys(TimbresProcessor& engine, int c, const juce::XmlElement& layer)
{
    const auto file = resolveSavedNordPath(layer.getStringAttribute("nordPath"));
    if (file == juce::File())
        return false;
    const auto subpath = layer.getStringAttribute("nordSubpath");
    // A file from outside the Nord folder: its library folder is offered among
    // the user's folders, as when the file was first picked.
    if (file.existsAsFile() && !file.isAChildOf(NordProgramMemory::nordFolder()))
        NordProgramMemory::saveUserFolders(file);
    auto& loader = engine.getNordSoundLoader();
    // Keys held through the restore start once the saved settings are on the layer.
    const NordSoundFileLoader::HeldKeysAfterSetup heldKeys(loader);
    // The earlier value is put back after the load, whether it succeeded or not, so a caller that
    // had already set the flag keeps it.
    const bool before = loader.isRestoringSampleLibrary();
    loader.setRestoringSampleLibrary(layer.getStringAttribute("lib").startsWith("Nord Sample Library"));
    juce::String problem;
    const bool loaded = engine.getNordSoundLoader().loadSoundFileIntoChannel(c, file, subpath, false, &problem);
    loader.setRestoringSampleLibrary(before);
    if (!loaded)
    {
        juce::Logger::writeToLog("NORD: canal " + juce::String(c + 1)
                                 + juce::String::fromUTF8(" n\xc3\xa3o restaurado: ") + problem);
        return false;
    }
    auto* instance = engine.nordLayers().layer(c);
    // The sound did load, so this counts as success even though there is no layer to take the
    // settings.
    if (instance == nullptr)
        return true;
    auto s = instance->getSettings();
    // An absent key leaves the value the load gave the layer, and the numeric settings are read
    // within fixed limits.
    const auto has = [&layer](const char* key) { return layer.hasAttribute(key); };
    if (has("nordVoicing"))
        s.voicing = sv::readIntClamped(layer, "nordVoicing", 0, 0, 5);
    if (has("nordTouch"))
        s.touch = sv::readIntClamped(layer, "nordTouch", 1, 0, 2);
    if (has("nordDynComp"))
        s.dynComp = sv::readIntClamped(layer, "nordDynComp", 0, 0, 3);
    if (has("nordUnison"))
        s.unison = sv::readIntClamped(layer, "nordUnison", 0, 0, 3);
    if (has("nordStringRes"))
        s.stringRes = sv::readBool(layer, "nordStringRes", true) ? 1 : 0;
    if (has("nordStringResLevel"))
        s.stringResLevel = sv::readRealGuarded(layer, "nordStringResLevel", 0.45f, 0.0f, 1.5f);
    if (has("nordSoftRel"))
        s.softRelease = sv::readBool(layer, "nordSoftRel", false) ? 1 : 0;
    if (has("nordPedalNoise"))
        s.pedalNoise = sv::readBool(layer, "nordPedalNoise", true) ? 1 : 0;
    instance->setSettings(s);
    if (sv::readBool(layer, "nordSplitOn", false))
    {
        // Starts with the switch bit set, then each field is shifted into place. With every
        // fallback in use the word is 0x1406421: positions 2, 4 and 6 at bits 4, 8 and 12, and
        // zone 5 at bit 22.
        std::uint32_t word = 1u;
        for (const auto& k : kLayerKeysSplit)
            word |= ((std::uint32_t) sv::readIntClamped(layer, k.name, k.fallback, 0, (1 << k.bits) - 1)) << k.shift;
        std::int32_t zone = 5;
        const auto split = unpackSplitWord(word, zone);
        instance->setSplitMask(split, zone);
    }
    return true;
}

void TimbresProcessor::writeNordLayerKeys(int channel, juce::XmlElement& layer)
{
    if (tavrel::engine::isValidChannel(channel))
        ::writeNordLayerKeys(*this, channel, layer);
}

bool TimbresProcessor::readNordLayerKeys(int channel, const juce::XmlElement& layer)
{
    return tavrel::engine::isValidChannel(channel) && ::readNordLayerKeys(*this, channel, layer);
}
