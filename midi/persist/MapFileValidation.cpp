/*
 * Decides whether a parsed map tree may be used, with text and attribute rules at the bottom and
 * entry and root rules on top. The root checks test the tags first, then each entry together with
 * its identity, and stop at the first failure. An attribute's form is settled before its value is
 * used, so a fallback matters only where an optional attribute is absent. No state is kept between
 * calls.
 */
#include "midi/persist/MapFileValidation.h"

#include "midi/LearnableCc.h"
#include "midi/MidiAction.h"
#include "midi/MidiRouteKey.h"

#include <cstdint>
#include <set>

bool isStrictIntText(const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::int64_t value = 0;
    int digits = 0;
    for (; !p.isEmpty(); ++p)
    {
        const auto c = *p;
        // The digit limit also guards the arithmetic: ten digits reach at most 9999999999, which
        // fits the 64-bit value, so it cannot overflow before the range test.
        if (c < '0' || c > '9' || ++digits > 10)
            return false;
        value = value * 10 + (c - '0');
    }
    if (digits == 0)
        return false;
    // The sign was stripped, so magnitudes are compared: "-2147483648" passes, while the same
    // digits without the sign are one too many.
    return negative ? value <= 2147483648LL : value <= 2147483647LL;
}

bool hasStrictIntAttribute(const juce::XmlElement& element, const juce::String& name)
{
    return element.hasAttribute(name) && isStrictIntText(element.getStringAttribute(name));
}

int strictIntAttribute(const juce::XmlElement& element, const juce::String& name, int fallback)
{
    if (!hasStrictIntAttribute(element, name))
        return fallback;
    const auto text = element.getStringAttribute(name);
    return (int) text.getLargeIntValue();
}

bool mapChildrenTagged(const juce::XmlElement& root, const juce::String& entryTag, const juce::String& altEntryTag)
{
    if (entryTag.isEmpty())
        return false;
    // JUCE keeps text between elements as a child with an empty tag name, so stray text fails here
    // too. Testing altEntryTag for emptiness first keeps an empty alternative from matching such a
    // child.
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (!child->hasTagName(entryTag) && (altEntryTag.isEmpty() || !child->hasTagName(altEntryTag)))
            return false;
    return true;
}

bool hasValidSourceAndChannel(const juce::XmlElement& entry)
{
    if (entry.getStringAttribute("source").trim().isEmpty() || !hasStrictIntAttribute(entry, "channel"))
        return false;
    const int channel = strictIntAttribute(entry, "channel", 0);
    return channel >= 1 && channel <= 16;
}

namespace
{
// Absent is fine but malformed is not: an arg of "x" rejects the entry instead of quietly becoming
// the fallback.
bool optionalStrictInt(const juce::XmlElement& e, const char* name)
{
    return !e.hasAttribute(name) || hasStrictIntAttribute(e, name);
}

bool validNoteEntry(const juce::XmlElement& e)
{
    if (!e.hasTagName(mapxml::noteEntry) || !hasValidSourceAndChannel(e) || !hasStrictIntAttribute(e, "note")
        || !hasStrictIntAttribute(e, "action") || !optionalStrictInt(e, "arg"))
        return false;
    const int note = strictIntAttribute(e, "note", -1);
    return note >= 0 && note <= 127
           && isValidMapAction(strictIntAttribute(e, "action", 0), strictIntAttribute(e, "arg", -1));
}

bool validCcAction(const juce::XmlElement& e)
{
    if (!hasStrictIntAttribute(e, "cc") || !hasStrictIntAttribute(e, "action") || !optionalStrictInt(e, "arg")
        || !optionalStrictInt(e, "modo"))
        return false;
    const int mode = strictIntAttribute(e, "modo", 0);
    return isLearnableActionCc(strictIntAttribute(e, "cc", -1)) && (mode == 0 || mode == 1)
           && isValidMapAction(strictIntAttribute(e, "action", 0), strictIntAttribute(e, "arg", -1));
}

bool validCcRoute(const juce::XmlElement& e)
{
    if (!hasStrictIntAttribute(e, "cc") || !hasStrictIntAttribute(e, "slot") || !optionalStrictInt(e, "insert")
        || !optionalStrictInt(e, "param"))
        return false;
    // Compared as text, so only "0", "1" or absence (read as "0") passes; "01" or "true" refuses
    // the entry.
    const auto isNote = e.getStringAttribute("isNote", "0");
    if (isNote != "0" && isNote != "1")
        return false;
    const int cc = strictIntAttribute(e, "cc", -1);
    // With isNote 1 the cc attribute carries a note number, so the full 0 to 127 is open; a
    // controller must also be learnable as a parameter.
    if (cc < 0 || cc > 127 || (isNote == "0" && !isLearnableParameterCc(cc)))
        return false;
    const int slot = strictIntAttribute(e, "slot", -2);
    const bool channelSlot = slot >= 0 && slot <= 3;
    if (!channelSlot && slot != -1 && slot != -3 && slot != -4)
        return false;
    const int insert = strictIntAttribute(e, "insert", -1);
    // An insert goes with a channel slot only: slot 2 with insert 57 passes, slot -1 with insert 0
    // fails. The value -1, also used when absent, passes for each accepted slot.
    if (insert != -1 && !(channelSlot && insert >= 0 && insert <= 57))
        return false;
    return isValidTargetIdentity(slot, e.getStringAttribute("id"), e.getStringAttribute("name"));
}
} // namespace

bool validateMapEntry(const juce::XmlElement& entry, const juce::String& rootTag)
{
    if (rootTag == mapxml::noteRoot)
        return validNoteEntry(entry);
    if (rootTag != mapxml::ccRoot || !hasValidSourceAndChannel(entry))
        return false;
    if (entry.hasTagName(mapxml::ccActionEntry))
        return validCcAction(entry);
    return entry.hasTagName(mapxml::ccRouteEntry) && validCcRoute(entry);
}

juce::String mapEntryIdentity(const juce::XmlElement& entry, const juce::String& rootTag)
{
    const bool notes = rootTag == mapxml::noteRoot;
    int flag = 1;
    // A CC action and a plain CC route both get flag 0, so with the same source, channel and
    // number they are duplicates: one controller cannot do both. A note route gets 1 and may share
    // the number with either.
    if (!notes)
        flag = entry.hasTagName(mapxml::ccActionEntry) ? 0 : strictIntAttribute(entry, "isNote", 0);
    return normaliseMidiSourceId(entry.getStringAttribute("source")) + "|"
           + juce::String(strictIntAttribute(entry, "channel", 0)) + "|"
           + juce::String(strictIntAttribute(entry, notes ? "note" : "cc", -1)) + "|" + juce::String(flag);
}

bool validateMapEntries(const juce::XmlElement& root, const juce::String& rootTag)
{
    std::set<juce::String> seen;
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (!validateMapEntry(*child, rootTag) || !seen.insert(mapEntryIdentity(*child, rootTag)).second)
            return false;
    return true;
}

bool validateMapRootStrict(const juce::XmlElement& root, const juce::String& rootTag, const juce::String& entryTag,
                           const juce::String& altEntryTag)
{
    if (!root.hasTagName(rootTag))
        return false;
    for (auto* name : { "schema", "complete", "entryCount", "explicitEmpty" })
        if (!hasStrictIntAttribute(root, name))
            return false;
    if (strictIntAttribute(root, "schema", 0) != 1 || strictIntAttribute(root, "complete", 0) != 1)
        return false;
    if (!mapChildrenTagged(root, entryTag, altEntryTag) || !validateMapEntries(root, rootTag))
        return false;
    const int count = strictIntAttribute(root, "entryCount", -1);
    const int explicitEmpty = strictIntAttribute(root, "explicitEmpty", -1);
    // An empty map has to say so twice: entryCount 0 needs explicitEmpty 1, while entryCount 3
    // needs three children and explicitEmpty 0. A file that lost its children but kept its old
    // count is refused.
    return count >= 0 && count == root.getNumChildElements() && explicitEmpty == (count == 0 ? 1 : 0);
}

bool validateMapRoot(const juce::XmlElement& root, const juce::String& rootTag, const juce::String& entryTag,
                     const juce::String& altEntryTag)
{
    if (!root.hasTagName(rootTag))
        return false;
    if (root.hasAttribute("schema") && !hasStrictIntAttribute(root, "schema"))
        return false;
    if (strictIntAttribute(root, "schema", 1) != 1)
        return false;
    if (!mapChildrenTagged(root, entryTag, altEntryTag) || !validateMapEntries(root, rootTag))
        return false;
    // One integrity attribute is enough to demand them all, so a root with entryCount but no
    // complete fails rather than passing as an old file.
    if (root.hasAttribute("complete") || root.hasAttribute("entryCount") || root.hasAttribute("explicitEmpty"))
        return validateMapRootStrict(root, rootTag, entryTag, altEntryTag);
    return root.getNumChildElements() > 0;
}

bool isAmbiguousTransposeTarget(const juce::String& id, const juce::String& name)
{
    return id.isEmpty()
           && (name.containsIgnoreCase("transpose") || name.containsIgnoreCase("transpor")
               || name.containsIgnoreCase(juce::CharPointer_UTF8("transposi\xc3\xa7")));
}

bool isValidTargetIdentity(int slot, const juce::String& id, const juce::String& name)
{
    // Comes before the master exception, so slot -1 with an empty id and the name "Transpose" is
    // refused, while slot -1 with both empty passes.
    if (isAmbiguousTransposeTarget(id, name))
        return false;
    return slot == -1 || id.isNotEmpty() || name.isNotEmpty();
}

// Collects source|channel|note keys from one tree and looks up each note route's cc under the same
// form of key. Sources are normalised on both sides, or two spellings of one device would not
// meet.
bool pairFilesShareNote(const juce::XmlElement& ccRoot, const juce::XmlElement& noteRoot)
{
    std::set<juce::String> notes;
    for (auto* n : noteRoot.getChildWithTagNameIterator(mapxml::noteEntry))
        notes.insert(normaliseMidiSourceId(n->getStringAttribute("source")) + "|"
                     + juce::String(n->getIntAttribute("channel", 0)) + "|"
                     + juce::String(n->getIntAttribute("note", -1)));
    for (auto* m : ccRoot.getChildWithTagNameIterator(mapxml::ccRouteEntry))
        if (m->getIntAttribute("isNote", 0) != 0
            && notes.count(normaliseMidiSourceId(m->getStringAttribute("source")) + "|"
                           + juce::String(m->getIntAttribute("channel", 0)) + "|"
                           + juce::String(m->getIntAttribute("cc", -1)))
                   > 0)
            return true;
    return false;
}
