/*
 * Keeps a verified second copy of a map file and uses it to put a damaged main file back. Both
 * directions parse and strictly validate the bytes before writing them, and write those same bytes
 * rather than a new serialisation, so main file and copy can be compared byte for byte.
 */
#include "midi/persist/MapLastGood.h"

#include "midi/persist/DurableFileIo.h"
#include "midi/persist/MapFileValidation.h"
#include "midi/persist/StrictXml.h"

bool refreshLastGoodCopy(const juce::File& mainFile, const juce::File& lastGoodFile, const juce::String& rootTag,
                         const juce::String& entryTag, const juce::String& altEntryTag)
{
    juce::MemoryBlock bytes;
    if (!readFileStable(mainFile, bytes, kMapFileByteLimit))
        return false;
    const auto root = parseXmlBytesStrict(bytes, XmlReadLimits::mapFiles());
    return root != nullptr && validateMapRootStrict(*root, rootTag, entryTag, altEntryTag)
           && writeFileDurably(lastGoodFile, bytes);
}

std::unique_ptr<juce::XmlElement> loadMapWithLastGoodRepair(const juce::File& mainFile, const juce::File& lastGoodFile,
                                                            const juce::String& rootTag, const juce::String& entryTag,
                                                            const juce::String& altEntryTag)
{
    juce::MemoryBlock bytes;
    const auto mainState = classifyMapFile(mainFile, bytes);
    // Returning here leaves a main file that could not be read untouched; going on could write the
    // copy over it. An absent main file does go on and is recreated from a valid copy.
    if (mainState == MapFileState::unreadable)
        return nullptr;
    if (mainState == MapFileState::readable)
        if (auto root = parseXmlBytesStrict(bytes, XmlReadLimits::mapFiles());
            root != nullptr && validateMapRootStrict(*root, rootTag, entryTag, altEntryTag))
            return root;

    juce::MemoryBlock copyBytes;
    if (classifyMapFile(lastGoodFile, copyBytes) != MapFileState::readable)
        return nullptr;
    auto copy = parseXmlBytesStrict(copyBytes, XmlReadLimits::mapFiles());
    if (copy == nullptr || !validateMapRootStrict(*copy, rootTag, entryTag, altEntryTag))
        return nullptr;
    writeFileDurably(mainFile, copyBytes);
    return copy;
}
