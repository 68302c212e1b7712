/*
 * Converts the note map to an XML tree and back, keeping no state between calls. On the way out,
 * toXml stamps the root with its header and counts, then adds the entries; mapXmlToText makes text
 * of the finished tree. On the way in, readEntries gets each entry's key from readMapEntryKey and
 * its action from restorableAction, and drops the entry when either is unusable.
 */
#include "midi/persist/NoteMapFile.h"

#include "nord/panel/LearnableNordControl.h"

#include "midi/persist/MapFileValidation.h"

juce::String mapXmlToText(const juce::XmlElement& root)
{
    return root.toString(juce::XmlElement::TextFormat().singleLine());
}

void setMapRootHeader(juce::XmlElement& root, const juce::String& transactionId)
{
    root.setAttribute("schema", 1);
    root.setAttribute("complete", 1);
    // An empty id leaves the attribute out entirely instead of writing an empty one.
    if (transactionId.isNotEmpty())
        root.setAttribute("transactionId", transactionId);
}

void setMapRootCounts(juce::XmlElement& root, int entryCount)
{
    root.setAttribute("entryCount", entryCount);
    // An empty map gives entryCount 0 with explicitEmpty 1; three entries give 3 and 0.
    root.setAttribute("explicitEmpty", entryCount == 0 ? 1 : 0);
}

MidiRouteKey readMapEntryKey(const juce::XmlElement& entry, const char* numberAttribute)
{
    MidiRouteKey key;
    key.source = normaliseMidiSourceId(entry.getStringAttribute("source"));
    key.channel = entry.getIntAttribute("channel", 0);
    // Note 0 is valid, so a missing number must become -1, which the range check in readEntries
    // rejects. The channel default of 0 fails there in the same way.
    key.number = entry.getIntAttribute(numberAttribute, -1);
    key.isNote = false;
    key.sourceName = entry.getStringAttribute("sourceName");
    return key;
}

std::unique_ptr<juce::XmlElement> NoteMapFile::toXml(const std::map<MidiRouteKey, MidiAction>& noteMap,
                                                     const juce::String& transactionId,
                                                     const DeviceNameLookup& deviceNameFor)
{
    auto root = std::make_unique<juce::XmlElement>(mapxml::noteRoot);
    setMapRootHeader(*root, transactionId);
    setMapRootCounts(*root, (int) noteMap.size());
    for (const auto& [key, action] : noteMap)
    {
        auto* e = root->createNewChildElement(mapxml::noteEntry);
        e->setAttribute("source", key.source);
        e->setAttribute("channel", key.channel);
        e->setAttribute("note", key.number);
        e->setAttribute("action", action.kind());
        e->setAttribute("arg", action.argument());
        auto name = key.sourceName.trim();
        // A name stored in the key wins. The lookup is tested first because calling an empty
        // std::function throws.
        if (name.isEmpty() && deviceNameFor)
            name = deviceNameFor(key.source).trim();
        e->setAttribute("sourceName", name);
    }
    return root;
}

MidiAction NoteMapFile::restorableAction(int kind, int argument, const NordControlFilter& nordAccepts)
{
    switch (kind)
    {
        case MidiAction::padTone:
        case MidiAction::scene:
        case MidiAction::padSynthProgram:
            return isValidMapAction(kind, argument) ? MidiAction::make(kind, argument) : MidiAction::nothing();
        case MidiAction::nordControl:
        {
            const bool ok = nordAccepts ? nordAccepts(argument) : faithful::isLearnableNordControl(argument);
            return ok ? MidiAction::make(kind, argument) : MidiAction::nothing();
        }
        case MidiAction::toggle:
            return isValidToggleActionArgument(argument) ? MidiAction::make(kind, argument) : MidiAction::nothing();
        case MidiAction::padStop:
        case MidiAction::panic:
        case MidiAction::nextScene:
        case MidiAction::previousScene:
        case MidiAction::tapTempo:
        case MidiAction::sustain:
        // The file's argument is ignored for these kinds: a panic entry with arg 7 comes back with
        // -1.
        case MidiAction::padSynthSwitch: return MidiAction::make(kind, -1);
        default: return MidiAction::nothing();
    }
}

int NoteMapFile::readEntries(const juce::XmlElement& root, std::map<MidiRouteKey, MidiAction>& noteMap,
                             const NordControlFilter& nordAccepts)
{
    noteMap.clear();
    int kept = 0;
    for (auto* e : root.getChildWithTagNameIterator(mapxml::noteEntry))
    {
        const auto key = readMapEntryKey(*e, "note");
        // Channel 16 with note 127 passes; channel 0 or note 128 skips just this entry and the
        // rest still load.
        if (key.number < 0 || key.number > 127 || key.channel < 1 || key.channel > 16 || key.source.isEmpty())
            continue;
        const auto action =
            restorableAction(e->getIntAttribute("action", 0), e->getIntAttribute("arg", -1), nordAccepts);
        if (action.kind() == MidiAction::none)
            continue;
        // emplace leaves an existing key untouched and reports false, so kept equals the map's
        // size: two entries with one key count as 1.
        if (noteMap.emplace(key, action).second)
            ++kept;
    }
    return kept;
}
