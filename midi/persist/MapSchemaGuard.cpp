/*
 * Detects map files whose schema is above the one this code understands, so that callers can
 * refuse to write before either map is touched.
 */
#include "midi/persist/MapSchemaGuard.h"

#include "midi/persist/MapFileValidation.h"
#include "midi/persist/StrictXml.h"

juce::File lastGoodFileFor(const juce::File& mapFile)
{
    return mapFile.getSiblingFile(mapFile.getFileName() + ".last-good");
}

bool fileHasFutureSchema(const juce::String& rootTag, const juce::File& file)
{
    const auto root = parseXmlFileStrict(file, XmlReadLimits::mapFiles());
    // The tag is tested too, so a foreign root with schema 2 does not count as a newer map.
    return root != nullptr && root->hasTagName(rootTag) && root->getIntAttribute("schema", 1) > 1;
}

bool hasFutureMidiMapSchema(const juce::File& ccMapFile, const juce::File& noteMapFile)
{
    return fileHasFutureSchema(mapxml::ccRoot, ccMapFile)
           || fileHasFutureSchema(mapxml::ccRoot, lastGoodFileFor(ccMapFile))
           || fileHasFutureSchema(mapxml::noteRoot, noteMapFile)
           || fileHasFutureSchema(mapxml::noteRoot, lastGoodFileFor(noteMapFile));
}
