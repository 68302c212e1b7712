#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

// Writing the files the stage-keyboard tests make for themselves: one file of
// bytes, and a bundle (a ZIP archive made by the framework's writer, entry
// names stored exactly as given, backslashes included).
namespace nordtest
{
inline bool writeFileBytes(const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithData(bytes.data(), bytes.size());
}

// A ZIP archive of (stored name, bytes) pairs, in that order; a file already
// there is replaced (the output stream would append to it).
inline bool writeBundle(const juce::File& file,
                        const std::vector<std::pair<juce::String, std::vector<std::uint8_t>>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, bytes] : entries)
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 9, name,
                         juce::Time::getCurrentTime());
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && builder.writeToStream(out, nullptr);
}
} // namespace nordtest
