#include "engine/sources/ChannelSources.h"

namespace
{
std::size_t index(int channel) noexcept { return (std::size_t) juce::jlimit(0, tavrel::engine::kNumChannels - 1, channel); }
} // namespace

juce::String ChannelSourceTable::getSoundName(int channel) const
{
    std::lock_guard<std::mutex> sound(lock);
    return records[index(channel)].soundName;
}

void ChannelSourceTable::setSoundName(int channel, const juce::String& name, const juce::String& library)
{
    auto& r = records[index(channel)];
    std::lock_guard<std::mutex> sound(lock);
    r.soundName = name;
    r.libraryName = library;
}

juce::String ChannelSourceTable::getCategory(int channel) const
{
    std::lock_guard<std::mutex> sound(lock);
    return records[index(channel)].categoryText;
}

void ChannelSourceTable::setCategory(int channel, const juce::String& category)
{
    std::lock_guard<std::mutex> sound(lock);
    records[index(channel)].categoryText = category;
}

void ChannelSourceTable::clearLoadFailure(int channel)
{
    auto& r = records[index(channel)];
    std::lock_guard<std::mutex> sound(lock);
    r.loadFailed.store(false);
    r.loadFailureText.clear();
}

void ChannelSourceTable::markLoadFailure(int channel, const juce::String& soundName)
{
    auto& r = records[index(channel)];
    std::lock_guard<std::mutex> sound(lock);
    r.loadFailed.store(true);
    r.loadFailureText = juce::String::fromUTF8("Falha ao carregar \xe2\x80\x94 ") + soundName;
}

juce::String ChannelSourceTable::getLoadFailureText(int channel) const
{
    std::lock_guard<std::mutex> sound(lock);
    return records[index(channel)].loadFailureText;
}

juce::StringArray ChannelSourceTable::getRestoreReference(int channel) const
{
    const auto& r = records[index(channel)];
    std::lock_guard<std::mutex> sound(lock);
    return r.restoredSource ? r.restoreReference : juce::StringArray();
}

void ChannelSourceTable::keepRestoreReference(int channel, const juce::StringArray& texts)
{
    auto& r = records[index(channel)];
    std::lock_guard<std::mutex> sound(lock);
    r.restoreReference = texts;
    while (r.restoreReference.size() < 4)
        r.restoreReference.add({});
    r.restoredSource = true;
}

void ChannelSourceTable::forgetRestoreReference(int channel)
{
    auto& r = records[index(channel)];
    std::lock_guard<std::mutex> sound(lock);
    r.restoreReference.clear();
    r.restoredSource = false;
}

bool ChannelSourceTable::anyRestoredSource() const
{
    std::lock_guard<std::mutex> sound(lock);
    for (const auto& r : records)
        if (r.restoredSource)
            return true;
    return false;
}

void ChannelSourceTable::cancelLibraryLoad(int channel)
{
    auto& token = records[index(channel)].libraryLoadToken;
    if (token != nullptr)
        token->store(true);
    token = std::make_shared<std::atomic<bool>>(false);
}

void ChannelSourceTable::cancelAllLibraryLoads() noexcept
{
    for (auto& r : records)
        if (r.libraryLoadToken != nullptr)
            r.libraryLoadToken->store(true);
}
