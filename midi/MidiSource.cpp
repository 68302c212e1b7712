/*
 * Builds the source record of an input once, with its normalised id, and lends its bytes out as
 * key views.
 */
#include "midi/MidiSource.h"
#include "midi/MidiRouteKey.h"

#include <cstring>

MidiSource MidiSource::fromDevice(const juce::String& identifier, const juce::String& name)
{
    MidiSource s;
    s.identifier = identifier;
    s.name = name;
    // A device without an identifier shares the id "midi:unknown" with messages that came from no
    // device.
    s.sourceId = normaliseMidiSourceId(identifier.isEmpty() ? juce::String("unknown") : identifier);
    return s;
}

const MidiSource& MidiSource::unknown()
{
    static const MidiSource s = [] {
        MidiSource u;
        u.sourceId = normaliseMidiSourceId("unknown");
        return u;
    }();
    return s;
}

tavrelmidi::KeyView MidiSource::keyView(int channel, int number, bool isNote) const noexcept
{
    tavrelmidi::KeyView k;
    k.source = sourceId.toRawUTF8();
    // Lengths count UTF-8 bytes, not characters, so an accented letter counts as two.
    k.sourceLength = std::strlen(k.source);
    k.channel = channel;
    k.number = number;
    k.isNote = isNote;
    k.name = name.toRawUTF8();
    k.nameLength = std::strlen(k.name);
    return k;
}
