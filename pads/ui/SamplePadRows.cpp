/*
 * Filters the timbre list down to unique pads and matches rows against an imported file. The
 * import action travels as an ordinary TimbreEntry told apart by its category alone, so row
 * matching tests for it first. Nothing is kept between calls except that constant marker.
 */
#include "pads/ui/SamplePadRows.h"

#include "engine/ChannelCount.h"
#include "engine/sources/PadLikeChannel.h"
#include "library/SoundNames.h"

namespace samplepadrows
{
const juce::String& importCategory()
{
    static const juce::String marker("__NORD_IMPORT_ACTION__");
    return marker;
}

TimbreEntry makeImportEntry()
{
    TimbreEntry e;
    e.name = "Importar Pad Nord (.nsmp/.nsmp3/.nsmp4/.ns4y/.ns4b)...";
    e.pack = "Nord Stage / Sample Library";
    e.category = importCategory();
    return e;
}

bool isImportEntry(const TimbreEntry& e)
{
    return e.category == importCategory();
}

bool standsForImportedFile(const TimbreEntry& row, const juce::String& rowKey, const juce::File& file,
                           const juce::String& description, const juce::String& name)
{
    if (isImportEntry(row))
        return false;
    // Keeps files[0] below from being read on a row without paths; such a row can match by name
    // only.
    if (row.files.isEmpty())
        return row.name == name;
    if (juce::File(row.files[0]) == file && (description.isEmpty() || rowKey == description))
        return true;
    return row.name == name;
}

std::vector<TimbreEntry> libraryPads(const std::vector<TimbreEntry>& timbres)
{
    std::vector<TimbreEntry> out;
    juce::StringArray keys;
    for (const auto& e : timbres)
    {
        if (!isPadLikeSound(e.name, secondLabel(e), e.category) || e.files.isEmpty())
            continue;
        // The line break keeps "AB" + "C" apart from "A" + "BC". The comparison is case-sensitive,
        // and the first of several equal rows is kept.
        const auto key = secondLabel(e) + "\n" + e.name;
        if (keys.contains(key))
            continue;
        keys.add(key);
        out.push_back(e);
    }
    return out;
}

int firstPadLikeChannel(const ChannelSourceTable& sources)
{
    for (int c = 0; c < tavrel::engine::kNumChannels; ++c)
        if (isPadLikeChannel(sources, c))
            return c;
    return 0;
}
} // namespace samplepadrows
