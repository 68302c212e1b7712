/*
 * Brings MIDI source texts to one spelling and compares the keys built from them, strictly or
 * loosely. The ordering and sameKey work on the stored source bytes without normalising, so two
 * spellings of one source are different keys there. matches normalises both sources first and can
 * fall back on the device name, which is why it needs the list of present inputs.
 */
#include "midi/MidiRouteKey.h"

#include <cstring>

namespace
{
bool startsWithIgnoringCase(const juce::String& text, const char* prefix)
{
    return text.startsWithIgnoreCase(prefix);
}
} // namespace

juce::String normaliseMidiSourceId(const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return {};
    // Tested before the plain "midi:" case, which would match too and keep the outer prefix:
    // "MIDI:tavreldaw:Pad" must become "tavreldaw:Pad".
    if (startsWithIgnoringCase(t, "midi:tavreldaw:"))
        return "tavreldaw:" + t.substring(15);
    if (startsWithIgnoringCase(t, "midi:"))
        return "midi:" + t.substring(5);
    if (startsWithIgnoringCase(t, "tavreldaw:"))
        return "tavreldaw:" + t.substring(10);
    return "midi:" + t;
}

std::uint64_t fnv1a64(const void* bytes, std::size_t length) noexcept
{
    std::uint64_t h = 0x14650fb0739d0383ull;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i)
    {
        // The xor comes before the multiply, as FNV-1a requires; with length 0 the starting value
        // is returned unchanged.
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

bool MidiRouteKey::isValid() const noexcept
{
    return source.isNotEmpty() && channel >= 1 && channel <= 16 && number >= 0 && number <= 127;
}

bool MidiRouteKey::less(const MidiRouteKey& a, const MidiRouteKey& b) noexcept
{
    const auto* sa = a.source.toRawUTF8();
    const auto* sb = b.source.toRawUTF8();
    const int c = std::strcmp(sa, sb); // strcmp compares as unsigned char: UTF-8 byte order
    if (c != 0)
        return c < 0;
    if (a.channel != b.channel)
        return a.channel < b.channel;
    if (a.number != b.number)
        return a.number < b.number;
    // Equal keys give false in both directions, as a strict ordering needs.
    return ! a.isNote && b.isNote;
}

bool MidiRouteKey::sameKey(const MidiRouteKey& other) const noexcept
{
    return channel == other.channel && number == other.number && isNote == other.isNote
           && std::strcmp(source.toRawUTF8(), other.source.toRawUTF8()) == 0;
}

bool MidiRouteKey::matches(const MidiRouteKey& other, const std::vector<MidiInputDeviceEntry>& inputs,
                           bool compareIsNote) const
{
    if (channel != other.channel || number != other.number)
        return false;
    if (compareIsNote && isNote != other.isNote)
        return false;
    if (normaliseMidiSourceId(source) == normaliseMidiSourceId(other.source))
        return true;

    const auto a = sourceName.trim();
    const auto b = other.sourceName.trim();
    if (a.isEmpty() || b.isEmpty() || ! a.equalsIgnoreCase(b))
        return false;
    // A name held by two present inputs cannot tell them apart, so 2 carriers fail, and so does 0.
    int carriers = 0;
    for (const auto& in : inputs)
        if (in.name.trim().equalsIgnoreCase(a))
            ++carriers;
    return carriers == 1;
}
