/*
 * Turns the route and action maps into one XML tree and back. Writing puts the entry count in the
 * root, then the routes, then the actions, and gives each entry a device name. Reading empties
 * both maps and judges each element by itself, so a bad entry costs only that entry. The helper
 * that reads a route just fills in fields; the range and target checks come afterwards in
 * readEntries.
 */
#include "midi/persist/CcMapFile.h"

#include "midi/LearnableCc.h"
#include "midi/persist/MapFileValidation.h"
#include "plugins/PluginIdentity.h"

namespace
{
juce::String writtenDeviceName(const MidiRouteKey& key, const NoteMapFile::DeviceNameLookup& deviceNameFor)
{
    auto name = key.sourceName.trim();
    // The name held in the key wins; the lookup is asked only when that name is blank, and an
    // unset lookup leaves it empty.
    if (name.isEmpty() && deviceNameFor)
        name = deviceNameFor(key.source).trim();
    return name;
}
} // namespace

void appendMapEntryXml(juce::XmlElement& root, const MidiRouteKey& key, const MidiTargetRef& target,
                       const juce::String& deviceName)
{
    auto* e = root.createNewChildElement(mapxml::ccRouteEntry);
    e->setAttribute("source", key.source);
    e->setAttribute("channel", key.channel);
    e->setAttribute("cc", key.number);
    e->setAttribute("isNote", key.isNote ? 1 : 0);
    e->setAttribute("slot", target.slot);
    e->setAttribute("param", target.param);
    e->setAttribute("insert", target.insert);
    e->setAttribute("name", target.name);
    e->setAttribute("id", target.id);
    if (target.pluginId.isNotEmpty())
        e->setAttribute("pluginId", target.pluginId);
    e->setAttribute("sourceName", deviceName);
}

bool readMapEntryXml(const juce::XmlElement& element, MidiRouteKey& key, MidiTargetRef& target)
{
    if (!element.hasTagName(mapxml::ccRouteEntry))
        return false;
    key.source = normaliseMidiSourceId(element.getStringAttribute("source"));
    // The defaults for channel and cc lie outside 1..16 and 0..127, so readEntries discards a
    // route that lacks either attribute.
    key.channel = element.getIntAttribute("channel", 0);
    key.number = element.getIntAttribute("cc", -1);
    key.isNote = element.getIntAttribute("isNote", 0) != 0;
    key.sourceName = element.getStringAttribute("sourceName");
    // A missing slot becomes -2 rather than -1, because readEntries accepts -1 without an id or
    // name. An element with no slot, id or name is therefore discarded.
    target.slot = element.getIntAttribute("slot", -2);
    target.param = element.getIntAttribute("param", -1);
    target.insert = element.getIntAttribute("insert", -1);
    target.name = element.getStringAttribute("name");
    target.id = element.getStringAttribute("id");
    target.pluginId = classifyProcessorId(element.getStringAttribute("pluginId"));
    return true;
}

std::unique_ptr<juce::XmlElement> CcMapFile::toXml(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                                                   const std::map<MidiRouteKey, CcActionEntry>& actions,
                                                   const juce::String& transactionId,
                                                   const NoteMapFile::DeviceNameLookup& deviceNameFor)
{
    auto root = std::make_unique<juce::XmlElement>(mapxml::ccRoot);
    setMapRootHeader(*root, transactionId);
    int count = (int) routes.size();
    // Actions of kind none are not counted because the loop below does not write them: 3 routes
    // and 2 actions, one of them none, give 4.
    for (const auto& entry : actions)
        count += entry.second.action.kind() != MidiAction::none ? 1 : 0;
    setMapRootCounts(*root, count);
    for (const auto& [key, target] : routes)
        appendMapEntryXml(*root, key, target, writtenDeviceName(key, deviceNameFor));
    for (const auto& [key, entry] : actions)
    {
        if (entry.action.kind() == MidiAction::none)
            continue;
        auto* e = root->createNewChildElement(mapxml::ccActionEntry);
        e->setAttribute("source", key.source);
        e->setAttribute("channel", key.channel);
        e->setAttribute("cc", key.number);
        e->setAttribute("action", entry.action.kind());
        e->setAttribute("arg", entry.action.argument());
        e->setAttribute("modo", entry.mode);
        e->setAttribute("sourceName", writtenDeviceName(key, deviceNameFor));
    }
    return root;
}

CcMapFile::ReadCounts CcMapFile::readEntries(const juce::XmlElement& root,
                                             std::map<MidiRouteKey, MidiTargetRef>& routes,
                                             std::map<MidiRouteKey, CcActionEntry>& actions, std::uint32_t nowMs,
                                             const NoteMapFile::NordControlFilter& nordAccepts)
{
    routes.clear();
    actions.clear();
    ReadCounts counts;
    for (auto* e : root.getChildWithTagNameIterator(mapxml::ccRouteEntry))
    {
        MidiRouteKey key;
        MidiTargetRef target;
        // The result can be ignored: the iterator yields only elements with the tag this function
        // tests for.
        readMapEntryXml(*e, key, target);
        // The learnable test applies to controllers only; a note route needs just a number in
        // 0..127.
        const bool valid = key.source.isNotEmpty() && key.channel >= 1 && key.channel <= 16 && key.number >= 0
                           && key.number <= 127 && (key.isNote || isLearnableParameterCc(key.number))
                           && !isAmbiguousTransposeTarget(target.id, target.name)
                           && (target.slot == -1 || target.id.isNotEmpty() || target.name.isNotEmpty());
        // emplace does not overwrite, so of two routes with the same key the first in the file
        // stays and the second counts as discarded.
        if (valid && routes.emplace(key, target).second)
            ++counts.restored;
        else
            ++counts.discarded;
    }
    for (auto* e : root.getChildWithTagNameIterator(mapxml::ccActionEntry))
    {
        const auto key = readMapEntryKey(*e, "cc");
        // Actions rejected here or for kind none are skipped without touching either count, so
        // restored plus discarded can be less than the number of elements.
        if (key.source.isEmpty() || key.channel < 1 || key.channel > 16 || !isLearnableActionCc(key.number))
            continue;
        CcActionEntry entry;
        entry.action =
            NoteMapFile::restorableAction(e->getIntAttribute("action", 0), e->getIntAttribute("arg", -1), nordAccepts);
        if (entry.action.kind() == MidiAction::none)
            continue;
        // Only 1 is kept; a missing modo or a value such as 7 becomes 0.
        entry.mode = e->getIntAttribute("modo", 0) == 1 ? 1 : 0;
        // Armed before emplace because the map stores a copy of entry; arming it afterwards would
        // not reach the stored classifier.
        entry.classifier.armSuppressFirst(nowMs);
        entry.learnedAsButton = false;
        if (actions.emplace(key, entry).second)
            ++counts.restored;
        else
            ++counts.discarded;
    }
    return counts;
}
