#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

// What a piano file tells about itself in its first bytes: name, second name,
// model, size word, version and category, without loading the strokes.
//
// Thread contract: readNpnoInfo and the helpers are pure (any thread);
// readNpnoInfoFromFile reads a file and shares one process-wide cache under a
// lock held only for the lookup and the insertion (any thread but the audio
// thread).
namespace tavreldaw::nord
{
struct NpnoInfo
{
    bool valid = false;
    std::uint8_t familyCode = 0; // low byte of the header's word A
    std::uint8_t modelType = 0;
    std::uint8_t modelCode2 = 0;
    std::uint16_t version = 0;
    std::uint16_t strokeCount = 0;
    std::int32_t channels = 2;
    std::uint32_t identifier = 0;
    juce::String name, variant, modelName, sizeTag, versionText, category;
    std::int32_t categoryIndex = 0;
    std::int32_t sizeIndex = 0;

    // "Grand · XL · v3.12"; empty when not valid.
    juce::String getDisplayName() const;
    // Sets category and categoryIndex from the model type, else the family code.
    void classify();
};

NpnoInfo readNpnoInfo(const void* bytes, std::size_t length, const juce::String& fileName);
NpnoInfo readNpnoInfoFromFile(const juce::File& file);

// Offset of "CNSP" among offsets 16 .. min(length - 4, 128).
std::optional<std::size_t> findCnspChunk(const void* bytes, std::size_t length) noexcept;
// True for the four piano type tags (case-sensitive).
bool isNpnoTag(const char tag[4]) noexcept;

juce::String normaliseNordName(const juce::String& text);
// Takes a trailing size word off workingCopy; else looks for one in the file name.
juce::String extractNpnoSizeTag(juce::String& workingCopy, const juce::String& fileName);
juce::String expandNpnoModelName(const juce::String& text);

// Header version words of 1000 and above carry the version in their upper bits.
int npnoVersionNumber(std::uint16_t version) noexcept;

// The stored name (chunk bytes 28..123) split at its first "#" into a name and
// a second name; the file name stands in for a missing name.
void splitNpnoStoredName(const std::uint8_t* chunk, const juce::String& fileName, juce::String& name, juce::String& variant);
} // namespace tavreldaw::nord
